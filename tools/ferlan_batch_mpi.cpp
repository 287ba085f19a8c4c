// ferlan-batch-mpi: ferlan-batch's calculation spread over the processes of
// an MPI run, each holding a slab of whole i planes.
//
//   mpirun -np P ferlan-batch-mpi [the options of ferlan-batch]
//
// Rank 0 reads the project and the cell codes as ferlan-batch does, into a
// plan of one byte a cell, and sends each process the codes of its slab;
// each process then sets up its slab (and a halo plane on each side) of the
// new calculation, lights its fire seats and takes the field values of its
// cells, and holds nothing more. The iterations exchange halo planes and pass
// the x sweeps' recurrences along; the results are ferlan-batch's to the
// bit. The dump and the field files are written by every process at its own
// offsets in one file, the probe's rows by the process that holds the cell,
// the heat-release rows by rank 0 from every process's plane sums.
// Bad input ends every process with exit status 2 and one message.
#include <mpi.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfenv>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "batch_setup.h"
#include "mpi/slab_solver.h"
#include "project/atomic_file.h"
#include "project/field_export.h"
#include "project/probe_history.h"
#include "project/project_file.h"
#include "project/run_text.h"

namespace {

using namespace ferlan;
using batch::Options;
using batch::UsageError;

constexpr const char* kProgram = "ferlan-batch-mpi";
constexpr const char* kWhat =
    "Run a fire calculation without the window over the processes of an MPI run\n"
    "(mpirun -np P ferlan-batch-mpi ...), with ferlan-batch's results to the bit.";

// A failure on any process ends all of them: each says whether it failed,
// and the lowest failing rank's message is the one printed.
struct TFailure {
    bool failed = false;
    bool usage = false;
    std::string message;
};

// True when some process failed; then rank 0 prints the first failure's
// message (received from its rank) and every process should end.
bool AnyFailed(const TFailure& mine, int rank, int ranks, MPI_Comm comm) {
    int who = mine.failed ? rank : ranks, first = ranks;
    MPI_Allreduce(&who, &first, 1, MPI_INT, MPI_MIN, comm);
    if (first == ranks) return false;
    int length = int(mine.message.size());
    MPI_Bcast(&length, 1, MPI_INT, first, comm);
    std::string text = mine.message;
    text.resize(size_t(length));
    MPI_Bcast(text.data(), length, MPI_CHAR, first, comm);
    int usage = mine.usage ? 1 : 0;
    MPI_Bcast(&usage, 1, MPI_INT, first, comm);
    if (rank == 0) {
        std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
        if (usage) std::fputs(batch::UsageText(kProgram).c_str(), stderr);
    }
    return true;
}

template <typename F>
TFailure Attempt(F&& f) {
    TFailure r;
    try {
        f();
    } catch (const batch::InputError& e) {
        r = {true, false, e.what()};
    } catch (const UsageError& e) {
        r = {true, true, e.what()};
    } catch (const ProjectError& e) {
        r = {true, false, FileErrorInEnglish(e)};
    } catch (const std::exception& e) {
        r = {true, false, batch::ErrorInEnglish(e)};
    }
    return r;
}

// A file that every process writes its part of: a temporary file beside
// the target, which rank 0 renames once every process has written its part
// without a failure. `write` gives false on a failure of its own writes.
TFailure WriteShared(const mpi::TSlabModel& s, const std::string& path, const std::function<bool(MPI_File)>& write) {
    TFailure r;
    // One temporary name for all, chosen by rank 0.
    long long pid = s.Rank == 0 ? (long long)getpid() : 0;
    MPI_Bcast(&pid, 1, MPI_LONG_LONG, 0, s.Comm);
    const std::string tmp = path + ".tmp" + std::to_string(pid);
    MPI_File file;
    int rc = MPI_File_open(s.Comm, tmp.c_str(), MPI_MODE_CREATE | MPI_MODE_WRONLY, MPI_INFO_NULL, &file);
    if (rc != MPI_SUCCESS) return {true, false, "cannot write '" + path + "'"};
    MPI_File_set_size(file, 0);
    int ok = write(file) ? 1 : 0;
    ok &= MPI_File_sync(file) == MPI_SUCCESS;
    MPI_File_close(&file);
    int all = 0;
    MPI_Allreduce(&ok, &all, 1, MPI_INT, MPI_LAND, s.Comm);
    if (s.Rank == 0) {
        if (!all) {
            std::remove(tmp.c_str());
            r = {true, false, "cannot write '" + path + "'"};
        } else if (std::rename(tmp.c_str(), path.c_str()) != 0) {
            const int e = errno;
            std::remove(tmp.c_str());
            r = {true, false, "cannot write '" + path + "': " + std::strerror(e)};
        }
    }
    return r;
}

// Bytes at an offset, in pieces below 2 GiB, the most one call takes.
bool WriteAt(MPI_File file, MPI_Offset at, const char* data, size_t size) {
    bool ok = true;
    for (size_t done = 0; done < size;) {
        const size_t n = std::min<size_t>(size - done, size_t(1) << 30);
        ok &= MPI_File_write_at(file, at + MPI_Offset(done), data + done, int(n), MPI_CHAR, MPI_STATUS_IGNORE) ==
              MPI_SUCCESS;
        done += n;
    }
    return ok;
}

// The dump as ferlan-batch writes it: each process its planes of each
// field at their offsets, rank 0 the header.
TFailure WriteDump(const mpi::TSlabModel& s, const std::string& path) {
    return WriteShared(s, path, [&](MPI_File file) {
        const MPI_Offset cells = MPI_Offset(s.N1) * s.N2 * s.N3;
        bool ok = true;
        if (s.Rank == 0) {
            const std::string header = batch::DumpHeader(s.N1, s.N2, s.N3);
            ok &= WriteAt(file, 0, header.data(), header.size());
        }
        std::string block;
        for (int f = 0; f < kCheckedFields && !s.Split.empty(); ++f) {
            const mpi::TSlabField& field = mpi::DumpField(s, f);
            block.clear();
            for (int32_t i = s.Split.Lo; i <= s.Split.Hi; ++i)
                batch::AppendDumpPlane(block, field.Local(), i - s.Split.Lo + 1, s.N2, s.N3);
            ok &= WriteAt(file, MPI_Offset(batch::kDumpHeaderBytes) + 8 * (f * cells + MPI_Offset(s.Split.Lo - 1) * s.N2 * s.N3),
                          block.data(), block.size());
        }
        return ok;
    });
}

// The fields as the VTK image file ferlan-batch writes, byte for byte:
// rank 0 writes the text and the byte counts; every array's values go in
// VTK's order (i fastest, image rows upwards), each process writing the runs of its planes
// through a view of the file that shows it only its own cells.
TFailure WriteVtiFile(const mpi::TSlabModel& s, const std::string& path) {
    static_assert(std::endian::native == std::endian::little, "the file's values are written as memory holds them");
    return WriteShared(s, path, [&](MPI_File file) {
        const uint64_t cells = uint64_t(s.N1) * uint64_t(s.N2) * uint64_t(s.N3);
        const std::string header = VtiHeader(s.N1, s.N2, s.N3, kDefaultCellStep);
        MPI_Offset starts[kVtiArrays];
        MPI_Offset at = MPI_Offset(header.size());
        bool ok = true;
        for (int a = 0; a < kVtiArrays; ++a) {
            if (s.Rank == 0) {
                const uint64_t count = VtiArrayBytes(a, cells);
                ok &= WriteAt(file, at, reinterpret_cast<const char*>(&count), 8);
            }
            starts[a] = at + 8;
            at = starts[a] + MPI_Offset(VtiArrayBytes(a, cells));
        }
        if (s.Rank == 0) {
            ok &= WriteAt(file, 0, header.data(), header.size());
            ok &= WriteAt(file, at, kVtiTail, std::strlen(kVtiTail));
        }
        MPI_Datatype triple;
        MPI_Type_contiguous(3, MPI_DOUBLE, &triple);
        MPI_Type_commit(&triple);
        const int planes = s.Split.planes();
        std::vector<double> values;
        std::vector<uint8_t> codes;
        for (int a = 0; a < kVtiArrays; ++a) {
            const MPI_Datatype element = a == 0 ? triple : a == kVtiArrays - 1 ? MPI_UINT8_T : MPI_DOUBLE;
            const void* data = nullptr;
            int count = 0;
            values.clear();
            codes.clear();
            for (int32_t k = 1; k <= s.N3 && planes > 0; ++k)
                for (int32_t r = 1, j = VtiRowJ(r, s.N2); r <= s.N2; ++r, j = VtiRowJ(r, s.N2))
                    for (int32_t i = s.Split.Lo; i <= s.Split.Hi; ++i) {
                        if (a == 0) {
                            values.push_back(s.U1(i, j, k));
                            values.push_back(VtiUpward(s.U2(i, j, k)));
                            values.push_back(s.U3(i, j, k));
                        } else if (a == kVtiArrays - 1) {
                            codes.push_back(s.Cell(i, j, k));
                        } else {
                            values.push_back(mpi::DumpField(s, a + 2)(i, j, k));
                        }
                    }
            if (planes > 0) {
                int sizes[3] = {s.N3, s.N2, s.N1}, sub[3] = {s.N3, s.N2, planes}, from[3] = {0, 0, s.Split.Lo - 1};
                MPI_Datatype view;
                MPI_Type_create_subarray(3, sizes, sub, from, MPI_ORDER_C, element, &view);
                MPI_Type_commit(&view);
                ok &= MPI_File_set_view(file, starts[a], element, view, "native", MPI_INFO_NULL) == MPI_SUCCESS;
                MPI_Type_free(&view);
                data = a == kVtiArrays - 1 ? static_cast<const void*>(codes.data()) : values.data();
                count = s.N3 * s.N2 * planes;
            } else {
                ok &= MPI_File_set_view(file, starts[a], MPI_BYTE, MPI_BYTE, "native", MPI_INFO_NULL) == MPI_SUCCESS;
            }
            ok &= MPI_File_write_all(file, data, count, element, MPI_STATUS_IGNORE) == MPI_SUCCESS;
        }
        MPI_File_set_view(file, 0, MPI_BYTE, MPI_BYTE, "native", MPI_INFO_NULL);
        MPI_Type_free(&triple);
        return ok;
    });
}

// --vtk-every: a field file every N iterations and the collection that
// lists them, rewritten by rank 0 after each file.
struct TSeries {
    std::string Prefix;
    long long Every = 0;
    std::vector<TPvdEntry> Entries;
    bool Due(long long iteration) const { return Every > 0 && iteration % Every == 0; }
    TFailure Write(const mpi::TSlabModel& s, long long iteration, double time) {
        const std::string name = NumberedVtiName(Prefix, iteration);
        TFailure r = WriteVtiFile(s, name);
        if (r.failed || s.Rank != 0) return r;
        Entries.push_back({time, std::filesystem::path(name).filename().string()});
        TMessage error;
        if (!SavePvdFile(Prefix + ".pvd", Entries, error)) return {true, false, EnglishText(error)};
        return r;
    }
};

// Each output's temporary file made beside it and dropped again: a path
// that cannot take its file stops the run before its first iteration.
void TryOutputs(const Options& o) {
    for (const std::string& path : {o.dump, o.vtk, o.csv, o.hrr, o.save})
        if (!path.empty()) TAtomicFile tried(path);
    if (o.vtkEvery > 0) TAtomicFile tried(NumberedVtiName(o.vtkPrefix, 0));
}

int Run(int argc, char** argv) {
    int rank = 0, ranks = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    const char sep = SystemDecimalSeparator();

    // Rank 0 reads the plan (sizes, time step, codes: one byte a cell, no
    // fields) and saves the project; every process checks the options.
    Options o;
    auto plan = std::make_unique<TModel>();
    batch::Probe probe;
    TFailure setup = Attempt([&] {
        o = batch::ParseArgs(argc, argv, kProgram, kWhat);
        if (!o.checkpoint.empty() || o.checkpointEvery > 0 || !o.restart.empty())
            throw UsageError("--checkpoint, --checkpoint-every and --restart are ferlan-batch's; this program does "
                             "not take them yet");
        // Every process tries every output: they may lie on other machines' disks.
        TryOutputs(o);
        if (rank == 0) {
            probe = batch::SetUpPlan(o, *plan, sep);
            if (!o.save.empty()) SaveProjectFile(o.save, *plan, sep);
        }
    });
    if (AnyFailed(setup, rank, ranks, MPI_COMM_WORLD)) return 2;
    MPI_Bcast(&probe, sizeof probe, MPI_BYTE, 0, MPI_COMM_WORLD);

    // Each process takes its slab of a new calculation; the plan goes.
    mpi::TSlabModel s;
    TFailure started = Attempt([&] {
        try {
            mpi::StartSlab(rank == 0 ? plan.get() : nullptr, s, MPI_COMM_WORLD);
        } catch (const std::bad_alloc&) {
            throw std::runtime_error("not enough memory for a slab of the grid; run on more processes");
        }
    });
    plan.reset();
    if (AnyFailed(started, rank, ranks, MPI_COMM_WORLD)) return 2;
    // Oversubscription slows every process down to the slowest: said once.
    if (rank == 0 && s.OversubscribedBy > 0 && !o.quiet)
        std::fprintf(stderr,
                     "%s warning: %d threads (processes x FERLAN_THREADS) on a machine of %d cores; a run slows down "
                     "many times over when they exceed the cores\n",
                     kProgram, s.OversubscribedBy, s.MachineCores);
    if (o.ignite) mpi::IgniteSlab(s);
    TFailure set = Attempt([&] {
        if (o.set.empty()) return;
        batch::ForEachSetValue(o.set, s.N1, s.N2, s.N3, [&](int f, int32_t i, int32_t j, int32_t k, double v) {
            if (i >= s.Split.Lo && i <= s.Split.Hi) mpi::SetField(s, f)(i, j, k) = v;
        });
    });
    if (AnyFailed(set, rank, ranks, MPI_COMM_WORLD)) return 2;

    // The probe's row is written by the process that holds its plane.
    const bool probeHere = o.hasProbe && probe.i >= s.Split.Lo && probe.i <= s.Split.Hi;
    std::unique_ptr<TAtomicFile> csv, hrr;
    TFailure opened = Attempt([&] {
        if (probeHere) {
            csv = std::make_unique<TAtomicFile>(o.csv);
            WriteProbeCsvHeader(csv->Stream());
        }
        if (!o.hrr.empty() && rank == 0) {
            hrr = std::make_unique<TAtomicFile>(o.hrr);
            batch::WriteHeatCsvHeader(hrr->Stream());
        }
    });
    if (AnyFailed(opened, rank, ranks, MPI_COMM_WORLD)) return 2;

    batch::InstallStopHandlers();
    const bool showProgress = rank == 0 && !o.quiet && (o.progress || isatty(STDERR_FILENO));
    const auto begun = std::chrono::steady_clock::now();
    auto lastShown = begun;
    bool progressShown = false;
    auto endProgress = [&] {
        if (progressShown) std::fputs("\n", stderr);
        progressShown = false;
    };
    int stopSignal = 0;
    long long ran = 0;

    TModelClock clock;
    TSeries series{o.vtkPrefix, o.vtkEvery, {}};
    if (series.Due(0) && AnyFailed(series.Write(s, 0, clock.Time()), rank, ranks, MPI_COMM_WORLD)) return 2;
    bool reported = false;
    double secs = 0.0;
    TFailure running, heat;
    for (long long step = 0; step < o.steps; ++step) {
        // The processes stop together, after the same iteration.
        int mine = batch::StopSignal();
        MPI_Allreduce(&mine, &stopSignal, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
        if (stopSignal != 0) break;
        std::feclearexcept(FE_ALL_EXCEPT);
        const auto t0 = std::chrono::steady_clock::now();
        mpi::SlabIteration(s);
        secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const bool alarm = std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID) != 0;
        TNonFinite at;
        if (!reported && mpi::SlabFindNonFinite(s, alarm, at)) {
            reported = true;
            if (rank == 0) {
                endProgress();
                std::fprintf(stderr, "%s: %s\n", kProgram, OverflowMessageInEnglish(uint64_t(step + 1), at, s.dT, sep).c_str());
            }
        }
        clock.Add(s.dT);
        ran = step + 1;
        if (showProgress) {
            const auto now = std::chrono::steady_clock::now();
            if (ran == o.steps || now - lastShown >= std::chrono::seconds(1)) {
                lastShown = now;
                const double took = std::chrono::duration<double>(now - begun).count();
                const double rate = took > 0.0 ? double(ran) / took : 0.0;
                std::fprintf(stderr, "\r%s: iteration %lld of %lld, t = %.6g, %.1f it/s, %.0f s left\033[K", kProgram,
                             ran, o.steps, clock.Time(), rate, rate > 0.0 ? double(o.steps - ran) / rate : 0.0);
                std::fflush(stderr);
                progressShown = true;
            }
        }
        if (series.Due(step + 1) && AnyFailed(series.Write(s, step + 1, clock.Time()), rank, ranks, MPI_COMM_WORLD))
            return 2;
        if (csv && !running.failed) {
            running = Attempt([&] {
                TProbeSample p;
                p.Iteration = step + 1;
                p.Time = clock.Time();
                const int32_t i = probe.i, j = probe.j, k = probe.k;
                p.U1 = s.U1(i, j, k), p.U2 = s.U2(i, j, k), p.U3 = s.U3(i, j, k), p.P = s.P(i, j, k);
                p.Rho = s.Rho(i, j, k), p.T = s.T(i, j, k), p.Fuel = s.Fuel(i, j, k);
                WriteProbeCsvRow(csv->Stream(), p);
                csv->ThrowIfFailed();
            });
        }
        if (!o.hrr.empty()) {
            mpi::THeatRecord r;
            mpi::SlabHeatRecord(s, r);
            if (hrr && !heat.failed)
                heat = Attempt([&] {
                    batch::WriteHeatCsvRow(hrr->Stream(), step + 1, s.dT, r.Heat, r.Fuel, r.TMax);
                    hrr->ThrowIfFailed();
                });
        }
    }
    if (rank == 0) endProgress();
    if (csv && !running.failed) running = Attempt([&] { csv->Commit(); });
    if (AnyFailed(running, rank, ranks, MPI_COMM_WORLD)) return 2;
    if (hrr && !heat.failed) heat = Attempt([&] { hrr->Commit(); });
    if (AnyFailed(heat, rank, ranks, MPI_COMM_WORLD)) return 2;

    if (!o.vtk.empty() && AnyFailed(WriteVtiFile(s, o.vtk), rank, ranks, MPI_COMM_WORLD)) return 2;
    if (!o.dump.empty() && AnyFailed(WriteDump(s, o.dump), rank, ranks, MPI_COMM_WORLD)) return 2;

    if (stopSignal != 0) {
        if (rank == 0)
            std::fprintf(stderr, "%s: stopped by %s after iteration %lld\n", kProgram,
                         stopSignal == SIGINT ? "SIGINT" : "SIGTERM", ran);
        return 128 + stopSignal;
    }

    // Each process's traffic and peak memory, in rank order on rank 0.
    struct rusage use {};
    getrusage(RUSAGE_SELF, &use);
    long long mine[3] = {(long long)s.Traffic.Bytes, (long long)use.ru_maxrss, (long long)s.Split.planes()};
    std::vector<long long> all(size_t(3 * ranks));
    MPI_Gather(mine, 3, MPI_LONG_LONG, all.data(), 3, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
    // The summary is a message, not an output: --quiet leaves stdout empty.
    if (rank == 0 && !o.quiet) {
        std::printf("ferlan-batch-mpi: grid %d x %d x %d, %lld steps, %d processes x %d threads, %.3f ms/step\n",
                    s.N1, s.N2, s.N3, o.steps, ranks, s.Threads, o.steps > 0 ? secs * 1000.0 / double(o.steps) : 0.0);
        for (int r = 0; r < ranks; ++r)
            std::printf("ferlan-batch-mpi: rank %d: %lld planes, %lld bytes sent per step, peak memory %lld KiB\n", r,
                        all[size_t(3 * r + 2)], o.steps > 0 ? all[size_t(3 * r)] / o.steps : 0,
                        all[size_t(3 * r + 1)]);
    }
    // An overflow was reported: the run went to its end, and its status says so.
    return reported ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    // --help and --version answer on rank 0 alone, and every process ends
    // through MPI_Finalize.
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--help" || arg == "-h" || arg == "--version") {
            int rank = 0;
            MPI_Comm_rank(MPI_COMM_WORLD, &rank);
            if (rank == 0) {
                if (arg == "--version")
                    std::printf("%s (Ферлан) %s\n", kProgram, FERLAN_VERSION);
                else
                    std::fputs(batch::HelpText(kProgram, kWhat).c_str(), stdout);
            }
            MPI_Finalize();
            return 0;
        }
    }
    int rc = 2;
    try {
        rc = Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        MPI_Abort(MPI_COMM_WORLD, 2);
    }
    MPI_Finalize();
    return rc;
}
