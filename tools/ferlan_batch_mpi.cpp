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
// the heat-release rows by rank 0 from every process's plane sums. State
// files (--checkpoint, --checkpoint-every, --restart) are ferlan-batch's,
// written and read by every process at its own offsets, at any number of
// processes. Devices and events (--device, --event, --devc, --devc-every,
// --devc-log, and those of the project or the state) are ferlan-batch's:
// every process takes the results of its planes of each device, every
// process combines them in plane order into the same values, follows the
// same lags and trips and applies the same events to its own cells before
// the same iteration; rank 0 writes the files and the lines on stdout. Bad
// input ends every process with exit status 2 and one message.
#include <mpi.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfenv>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "batch/batch_setup.h"
#include "batch/run_batch.h"
#include "batch/si_batch.h"
#include "mpi/slab_solver.h"
#include "project/atomic_file.h"
#include "project/field_export.h"
#include "project/probe_history.h"
#include "project/project_file.h"
#include "project/run_text.h"
#include "project/state_devices.h"
#include "project/state_file.h"

namespace {

using namespace ferlan;
using batch::Options;
using batch::Attempt;
using batch::TFailure;
using batch::UsageError;

constexpr const char* kProgram = "ferlan-batch-mpi";
constexpr const char* kWhat =
    "Run a fire calculation without the window over the processes of an MPI run\n"
    "(mpirun -np P ferlan-batch-mpi ...), with ferlan-batch's results to the bit.";
// The SI model's projection is not distributed: its projects run in ferlan-batch.
constexpr const char* kSiRefused =
    "an SI project runs in ferlan-batch only: the SI model's pressure solve is not split over processes yet";

// A failure on any process ends all of them: each says whether it failed,
// and the lowest failing rank's message is the one printed.

// The failure of rank `first` (ranks: none), on every process.
TFailure FailureOf(int first, const TFailure& mine, MPI_Comm comm) {
    int ranks = 1;
    MPI_Comm_size(comm, &ranks);
    if (first == ranks) return {};
    int length = int(mine.message.size());
    MPI_Bcast(&length, 1, MPI_INT, first, comm);
    std::string text = mine.message;
    text.resize(size_t(length));
    MPI_Bcast(text.data(), length, MPI_CHAR, first, comm);
    int usage = mine.usage ? 1 : 0;
    MPI_Bcast(&usage, 1, MPI_INT, first, comm);
    return {true, usage != 0, text};
}

// The lowest failing rank's failure, on every process (failed false when
// none failed).
TFailure FirstFailure(const TFailure& mine, MPI_Comm comm) {
    int rank = 0, ranks = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &ranks);
    int who = mine.failed ? rank : ranks, first = ranks;
    MPI_Allreduce(&who, &first, 1, MPI_INT, MPI_MIN, comm);
    return FailureOf(first, mine, comm);
}

// True when some process failed; then rank 0 prints the first failure's
// message (received from its rank) and every process should end.
bool AnyFailed(const TFailure& mine, int rank, MPI_Comm comm) {
    const TFailure first = FirstFailure(mine, comm);
    if (!first.failed) return false;
    if (rank == 0) {
        std::fprintf(stderr, "%s: %s\n", kProgram, first.message.c_str());
        if (first.usage) std::fputs(batch::UsageText(kProgram).c_str(), stderr);
    }
    return true;
}

// MPI's words for the failure of one of its calls.
std::string MpiReason(int rc) {
    char text[MPI_MAX_ERROR_STRING];
    int length = 0;
    MPI_Error_string(rc, text, &length);
    return std::string(text, size_t(std::max(0, length)));
}

// The first failure among a file's MPI-IO calls: the system's reason when
// the call left one in errno, else MPI's. A write that the disk refused may
// still report success (Open MPI's I/O then only counts fewer bytes), so
// writes are checked by their count too. errno is cleared after every
// call, so that what it holds at a failure is that call's.
struct TIoStatus {
    TIoStatus() { errno = 0; }
    std::string Why;
    bool Check(int rc) {
        const int err = errno;
        errno = 0;
        if (rc != MPI_SUCCESS && Why.empty()) Why = err != 0 ? SystemReason(err) : MpiReason(rc);
        return rc == MPI_SUCCESS;
    }
    // How much of a write of elements of `type` the call wrote: their
    // count, or -1 when it failed. A failure and a write of nothing keep
    // their reason: the system's when the call left one in errno.
    int Written(int rc, const MPI_Status& st, MPI_Datatype type) {
        const int err = errno;
        int count = 0;
        if (rc == MPI_SUCCESS) MPI_Get_count(&st, type, &count);
        errno = 0;
        if (rc == MPI_SUCCESS && count > 0) return count;
        if (Why.empty())
            Why = err != 0 ? SystemReason(err) : rc != MPI_SUCCESS ? MpiReason(rc) : std::string("a write was cut short");
        return rc == MPI_SUCCESS ? 0 : -1;
    }
    // A write of `expected` elements of `type`.
    bool Wrote(int rc, const MPI_Status& st, MPI_Datatype type, int expected) {
        const int err = errno;
        int count = 0;
        if (rc == MPI_SUCCESS) MPI_Get_count(&st, type, &count);
        errno = 0;
        if (rc == MPI_SUCCESS && count == expected) return true;
        if (Why.empty())
            Why = err != 0 ? SystemReason(err) : rc != MPI_SUCCESS ? MpiReason(rc) : std::string("a write was cut short");
        return false;
    }
};

// A file that every process writes its part of: rank 0 makes the temporary
// file beside the target (listed for removal when a second signal ends the
// program at once), every process writes its part into it through MPI-IO,
// and rank 0 puts it under its name once every part is on the disk. A
// failure anywhere drops it and leaves what stood under the name; its
// message names the file and the system's or MPI's reason. `write` gives
// the reason its own writes failed, or nothing.
TFailure WriteShared(const mpi::TSlabModel& s, const std::string& path,
                     const std::function<std::string(MPI_File)>& write) {
    std::unique_ptr<TAtomicFile> out;
    std::string tmp;
    TFailure r;
    if (s.Rank == 0)
        r = Attempt([&] {
            out = std::make_unique<TAtomicFile>(path);
            tmp = out->WritingPath();
        });
    if (r = FirstFailure(r, s.Comm); r.failed) return r;
    int length = int(tmp.size());
    MPI_Bcast(&length, 1, MPI_INT, 0, s.Comm);
    tmp.resize(size_t(length));
    MPI_Bcast(tmp.data(), length, MPI_CHAR, 0, s.Comm);
    auto failed = [&](const std::string& why) { return TFailure{true, false, "cannot write '" + path + "': " + why}; };
    MPI_File file;
    TIoStatus opening;
    if (!opening.Check(MPI_File_open(s.Comm, tmp.c_str(), MPI_MODE_WRONLY, MPI_INFO_NULL, &file)))
        r = failed(opening.Why);
    if (r = FirstFailure(r, s.Comm); r.failed) return r;
    TIoStatus io;
    io.Why = write(file);
    // A device written in place has nothing to sync (and may refuse to).
    if (tmp != path) io.Check(MPI_File_sync(file));
    io.Check(MPI_File_close(&file));
    if (!io.Why.empty()) r = failed(io.Why);
    if (r = FirstFailure(r, s.Comm); r.failed) return r;
    if (out) r = Attempt([&] { out->Commit(); });
    return r;
}

// Bytes at an offset, in pieces below 2 GiB, the most one call takes. A
// write cut short goes on with the rest, as a loop of POSIX writes does:
// Open MPI's I/O counts fewer bytes where the disk took only part, and the
// call after it, which can write nothing, leaves the system's reason (a
// full disk's) in errno.
void WriteAt(MPI_File file, MPI_Offset at, const char* data, size_t size, TIoStatus& io) {
    for (size_t done = 0; done < size;) {
        const size_t n = std::min<size_t>(size - done, size_t(1) << 30);
        MPI_Status st;
        const int written =
            io.Written(MPI_File_write_at(file, at + MPI_Offset(done), data + done, int(n), MPI_CHAR, &st), st, MPI_CHAR);
        if (written <= 0) return;
        done += size_t(written);
    }
}

// The dump as ferlan-batch writes it: each process its planes of each
// field at their offsets, rank 0 the header.
TFailure WriteDump(const mpi::TSlabModel& s, const std::string& path) {
    return WriteShared(s, path, [&](MPI_File file) {
        const MPI_Offset cells = MPI_Offset(s.N1) * s.N2 * s.N3;
        TIoStatus io;
        if (s.Rank == 0) {
            const std::string header = batch::DumpHeader(s.N1, s.N2, s.N3);
            WriteAt(file, 0, header.data(), header.size(), io);
        }
        std::string block;
        for (int f = 0; f < kCheckedFields && !s.Split.empty(); ++f) {
            const mpi::TSlabField& field = s.Field[f];
            block.clear();
            for (int32_t i = s.Split.Lo; i <= s.Split.Hi; ++i)
                batch::AppendDumpPlane(block, field.Local(), i - s.Split.Lo + 1, s.N2, s.N3);
            WriteAt(file, MPI_Offset(batch::kDumpHeaderBytes) + 8 * (f * cells + MPI_Offset(s.Split.Lo - 1) * s.N2 * s.N3),
                    block.data(), block.size(), io);
        }
        return io.Why;
    });
}

// The fields as the VTK image file ferlan-batch writes, byte for byte:
// rank 0 writes the text and the byte counts; every array's values go in
// VTK's order (i fastest, image rows upwards), each process writing the runs of its planes
// through a view of the file that shows it only its own cells. The writes are
// independent ones: Open MPI's collective writes report every element written
// when the disk refused some of them.
TFailure WriteVtiFile(const mpi::TSlabModel& s, const std::string& path) {
    static_assert(std::endian::native == std::endian::little, "the file's values are written as memory holds them");
    return WriteShared(s, path, [&](MPI_File file) {
        const uint64_t cells = uint64_t(s.N1) * uint64_t(s.N2) * uint64_t(s.N3);
        const std::string header = VtiHeader(s.N1, s.N2, s.N3, kDefaultCellStep);
        MPI_Offset starts[kVtiArrays];
        MPI_Offset at = MPI_Offset(header.size());
        TIoStatus io;
        for (int a = 0; a < kVtiArrays; ++a) {
            if (s.Rank == 0) {
                const uint64_t count = VtiArrayBytes(a, cells);
                WriteAt(file, at, reinterpret_cast<const char*>(&count), 8, io);
            }
            starts[a] = at + 8;
            at = starts[a] + MPI_Offset(VtiArrayBytes(a, cells));
        }
        if (s.Rank == 0) {
            WriteAt(file, 0, header.data(), header.size(), io);
            WriteAt(file, at, kVtiTail, std::strlen(kVtiTail), io);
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
                            values.push_back(s.Field[a + 2](i, j, k));
                        }
                    }
            if (planes > 0) {
                int sizes[3] = {s.N3, s.N2, s.N1}, sub[3] = {s.N3, s.N2, planes}, from[3] = {0, 0, s.Split.Lo - 1};
                MPI_Datatype view;
                MPI_Type_create_subarray(3, sizes, sub, from, MPI_ORDER_C, element, &view);
                MPI_Type_commit(&view);
                io.Check(MPI_File_set_view(file, starts[a], element, view, "native", MPI_INFO_NULL));
                MPI_Type_free(&view);
                data = a == kVtiArrays - 1 ? static_cast<const void*>(codes.data()) : values.data();
                count = s.N3 * s.N2 * planes;
            } else {
                io.Check(MPI_File_set_view(file, starts[a], MPI_BYTE, MPI_BYTE, "native", MPI_INFO_NULL));
            }
            MPI_Status st;
            io.Wrote(MPI_File_write(file, data, count, element, &st), st, element, count);
        }
        MPI_File_set_view(file, 0, MPI_BYTE, MPI_BYTE, "native", MPI_INFO_NULL);
        MPI_Type_free(&triple);
        return io.Why;
    });
}

// --- State files --------------------------------------------------------------
//
// ferlan-batch's state files, byte for byte: every process writes the planes
// of its slab of each array at their offsets (rank 0 also plane 0, the
// index no cell uses), rank 0 the header, HEAD, the arrays' frames, their
// CRC-32s combined from every process's parts in plane order, and PROB.
// A restart reads the header, HEAD, the codes and PROB on rank 0 (the plan
// of the run, as a new calculation's), and each process the planes of its
// own slab of the nine arrays, whatever the number of processes that wrote
// them.

// The arrays of a state after CELL, in the file's order: the field table's.
static_assert(kStateArrays == 1 + kFieldCount, "a state holds the codes and every field");

// The part of the arrays this process writes and reads: planes From..Hi.
int32_t StatePartFrom(const mpi::TSlabModel& s) { return s.Rank == 0 ? 0 : s.Split.Lo; }

// Every process's CRC and length of its part of each array, on rank 0
// combined in rank order, which is plane order: the CRC of each whole array.
void CombinePartCrcs(const mpi::TSlabModel& s, const uint32_t* crc, const uint64_t* bytes, uint32_t* whole) {
    uint64_t mine[2 * kStateArrays];
    for (int a = 0; a < kStateArrays; ++a) mine[2 * a] = crc[a], mine[2 * a + 1] = bytes[a];
    std::vector<uint64_t> all(s.Rank == 0 ? size_t(2 * kStateArrays) * size_t(s.Ranks) : 0);
    MPI_Gather(mine, 2 * kStateArrays, MPI_UINT64_T, all.data(), 2 * kStateArrays, MPI_UINT64_T, 0, s.Comm);
    if (s.Rank != 0) return;
    for (int a = 0; a < kStateArrays; ++a) {
        uint32_t c = 0;
        for (int r = 0; r < s.Ranks; ++r) {
            const uint64_t* part = all.data() + size_t(2 * kStateArrays) * size_t(r) + 2 * a;
            c = StateCrcCombine(c, uint32_t(part[0]), part[1]);
        }
        whole[a] = c;
    }
}

void PutLE(std::string& out, uint64_t u, int bytes) {
    for (int b = 0; b < bytes; ++b) out.push_back(char((u >> (8 * b)) & 0xFF));
}

// What a state holds beside the arrays, on rank 0: HEAD's and PROB's data,
// the codes of plane 0 and, with devices or events, DEVC's data.
struct TStateExtras {
    std::string Head, Probe;
    std::vector<uint8_t> CellsPlane0;
    bool WithDevices = false;
    std::string Devices;
};

TFailure WriteState(const mpi::TSlabModel& s, const std::string& path, const TStateExtras& extras) {
    return WriteShared(s, path, [&](MPI_File file) {
        TIoStatus io;
        const TStateLayout l = StateLayout(s.N1, s.N2, s.N3);
        const uint64_t plane = uint64_t(s.N2 + 1) * uint64_t(s.N3 + 1);
        uint32_t crc[kStateArrays] = {};
        uint64_t bytes[kStateArrays] = {};
        auto part = [&](int a, uint64_t at, const void* data, uint64_t n) {
            WriteAt(file, MPI_Offset(at), static_cast<const char*>(data), size_t(n), io);
            crc[a] = StateCrcCombine(crc[a], StateCrc(0, data, n), n);
            bytes[a] += n;
        };
        if (s.Rank == 0) part(0, l.ArrayAt[0], extras.CellsPlane0.data(), plane);
        if (!s.Split.empty()) {
            part(0, l.ArrayAt[0] + uint64_t(s.Split.Lo) * plane, s.Cells.data(), s.Cells.size());
            const int32_t from = StatePartFrom(s);
            for (int a = 1; a < kStateArrays; ++a)
                part(a, l.ArrayAt[a] + uint64_t(from) * plane * 8, s.Field[a - 1].Plane(from),
                     uint64_t(s.Split.Hi - from + 1) * plane * 8);
        }
        uint32_t whole[kStateArrays] = {};
        CombinePartCrcs(s, crc, bytes, whole);
        if (s.Rank == 0) {
            std::string head = (extras.WithDevices ? StateFileHeaderWithDevices() : StateFileHeader()) +
                               StateBlock(kStateHeadTag, extras.Head);
            WriteAt(file, 0, head.data(), head.size(), io);
            for (int a = 0; a < kStateArrays; ++a) {
                std::string frame(kStateArrayTags[a], 4), trailer;
                PutLE(frame, l.ArrayBytes[a], 8);
                PutLE(trailer, whole[a], 4);
                WriteAt(file, MPI_Offset(l.ArrayAt[a] - kStateBlockFrame), frame.data(), frame.size(), io);
                WriteAt(file, MPI_Offset(l.ArrayAt[a] + l.ArrayBytes[a]), trailer.data(), trailer.size(), io);
            }
            const std::string probe = StateBlock(kStateProbeTag, extras.Probe);
            WriteAt(file, MPI_Offset(l.ProbeAt - kStateBlockFrame), probe.data(), probe.size(), io);
            // The devices' block, the last, right after PROB.
            if (extras.WithDevices) {
                const std::string devices = StateBlock("DEVC", extras.Devices);
                WriteAt(file, MPI_Offset(l.ProbeAt - kStateBlockFrame + probe.size()), devices.data(), devices.size(), io);
            }
        }
        return io.Why;
    });
}

// Reads this process's planes of the nine arrays from the state file;
// rank 0 checks each array's CRC (`want`, as the file holds them) against
// the one its parts give.
TFailure ReadStateArrays(mpi::TSlabModel& s, const std::string& path, const uint32_t* want) {
    uint32_t crc[kStateArrays] = {};
    uint64_t bytes[kStateArrays] = {};
    TFailure r = Attempt([&] {
        if (s.Split.empty()) return;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw StateError(StateError::kSystem, path, "open", errno);
        const TStateLayout l = StateLayout(s.N1, s.N2, s.N3);
        const uint64_t plane = uint64_t(s.N2 + 1) * uint64_t(s.N3 + 1);
        const int32_t from = StatePartFrom(s);
        int err = 0;
        bool cut = false;
        for (int a = 1; a < kStateArrays && err == 0 && !cut; ++a) {
            char* to = reinterpret_cast<char*>(s.Field[a - 1].Plane(from));
            const uint64_t n = uint64_t(s.Split.Hi - from + 1) * plane * 8, at = l.ArrayAt[a] + uint64_t(from) * plane * 8;
            for (uint64_t done = 0; done < n && err == 0 && !cut;) {
                const ssize_t got = ::pread(fd, to + done, size_t(std::min<uint64_t>(n - done, uint64_t(1) << 30)),
                                            off_t(at + done));
                if (got < 0 && errno != EINTR) err = errno;
                if (got == 0) cut = true;
                if (got > 0) done += uint64_t(got);
            }
            crc[a] = StateCrc(0, to, n);
            bytes[a] = n;
        }
        ::close(fd);
        if (err != 0) throw StateError(StateError::kSystem, path, "", err);
        if (cut) throw StateError(StateError::kTruncated, path, "");
    });
    if (r = FirstFailure(r, s.Comm); r.failed) return r;
    uint32_t whole[kStateArrays] = {};
    CombinePartCrcs(s, crc, bytes, whole);
    if (s.Rank == 0)
        for (int a = 1; a < kStateArrays && !r.failed; ++a)
            if (whole[a] != want[a]) r = {true, false, StateError(StateError::kChecksum, path, kStateArrayTags[a]).what()};
    return r;
}

// The run loop's target: this process's slab of the grid. Every output
// was tried on every process as the run was set up; the project was saved
// by rank 0 from the plan.
class TSlabTarget final : public batch::TClassicTarget {
public:
    TSlabTarget(mpi::TSlabModel& s, const TModel& defs, TStateExtras& extras, double lastHeat)
        : s_(s), defs_(defs), extras_(extras), lastHeat_(lastHeat) {}

    const char* Program() const override { return kProgram; }
    bool Leader() const override { return s_.Rank == 0; }
    TFailure Agree(const TFailure& mine) override { return FirstFailure(mine, s_.Comm); }
    void AgreeEach(TFailure* mine, int n) override {
        std::vector<int> who(static_cast<size_t>(n)), first(static_cast<size_t>(n));
        for (int f = 0; f < n; ++f) who[size_t(f)] = mine[f].failed ? s_.Rank : s_.Ranks;
        MPI_Allreduce(who.data(), first.data(), n, MPI_INT, MPI_MIN, s_.Comm);
        for (int f = 0; f < n; ++f) mine[f] = FailureOf(first[size_t(f)], mine[f], s_.Comm);
    }
    int AgreeStop(int mine) override {
        int stop = 0;
        MPI_Allreduce(&mine, &stop, 1, MPI_INT, MPI_MAX, s_.Comm);
        return stop;
    }

    double Dt() const override { return s_.dT; }
    const TModel& DeviceModel() const override { return defs_; }
    // The probe's row is written by the process that holds its plane.
    bool HoldsProbe(const batch::Probe& p) const override { return p.i >= s_.Split.Lo && p.i <= s_.Split.Hi; }
    bool SavesProject() const override { return false; }
    void TryState(const std::string&) override {}

    void DeviceValues(const std::vector<TDeviceDef>& devices, std::vector<double>& values) override {
        mpi::SlabDeviceValues(s_, devices, values);
    }
    // The events on every process alike, each on the process's own cells.
    bool Events(TDeviceRun& devices, int64_t ran, batch::TIterationRecord& r) override {
        return batch::RunEventsDue(devices, s_.dT, ran, [&](const TEventDef& e) { mpi::ApplySlabEvent(s_, e); }, r);
    }
    void Iterate(TDeviceRun& devices, int64_t ran, batch::TLook look, batch::TIterationRecord& r) override {
        std::feclearexcept(FE_ALL_EXCEPT);
        r.Start = std::chrono::steady_clock::now();
        mpi::SlabIteration(s_);
        r.End = std::chrono::steady_clock::now();
        const bool alarm = std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID) != 0;
        if (look != batch::TLook::kNone) r.Overflow = mpi::SlabFindNonFinite(s_, alarm || look == batch::TLook::kEvery, r.At);
        // Every process gathers the devices' plane results and combines them alike.
        if (!devices.Devices().empty()) {
            mpi::SlabDeviceValues(s_, devices.Devices(), values_);
            devices.AfterIteration(values_, s_.dT, ran + 1, &r.Happened);
            r.Devices = devices.State().Reported;
        }
        Tick();
    }
    TProbeSample Sample(const batch::Probe& p) override {
        TProbeSample sample;
        const int32_t i = p.i, j = p.j, k = p.k;
        sample.U1 = s_.U1(i, j, k), sample.U2 = s_.U2(i, j, k), sample.U3 = s_.U3(i, j, k), sample.P = s_.P(i, j, k);
        sample.Rho = s_.Rho(i, j, k), sample.T = s_.T(i, j, k), sample.Fuel = s_.Fuel(i, j, k);
        return sample;
    }
    batch::THeatRow Heat() override {
        mpi::THeatRecord r;
        mpi::SlabHeatRecord(s_, r);
        return {r.Heat, r.Fuel, r.TMax};
    }

    TFailure Write(batch::TOutput what, const std::string& path) override {
        return what == batch::TOutput::kDump ? WriteDump(s_, path) : WriteVtiFile(s_, path);
    }
    // The state as it stands after `ran` iterations, written by every process.
    TFailure WriteState(const std::string& path, const TRunState& run, long long ran) override {
        // The heat of the last iteration, added up on rank 0; a run without
        // one keeps the state's.
        if (ran > 0) {
            mpi::THeatRecord r;
            mpi::SlabHeatRecord(s_, r);
            if (s_.Rank == 0) lastHeat_ = r.Heat;
        }
        if (s_.Rank == 0) {
            TModel head;
            head.N1 = s_.N1, head.N2 = s_.N2, head.N3 = s_.N3, head.dT = s_.dT;
            head.FirePeak = s_.FirePeak, head.FireGrowth = s_.FireGrowth, head.FireEnd = s_.FireEnd;
            head.LastHeat = lastHeat_, head.FireStep = s_.FireStep, head.SeedFuel = s_.SeedFuel;
            head.FireArmed = s_.FireArmed;
            extras_.Head = StateHeadData(head, run);
            extras_.Probe = StateProbeData(run);
            if (extras_.WithDevices) extras_.Devices = StateDevicesData(defs_, run);
        }
        return ::WriteState(s_, path, extras_);
    }
    // Each process's traffic and peak memory, in rank order on rank 0.
    void Summary(const Options& o, long long steps, double secs) override {
        struct rusage use {};
        getrusage(RUSAGE_SELF, &use);
        long long mine[3] = {(long long)s_.Traffic.Bytes, (long long)use.ru_maxrss, (long long)s_.Split.planes()};
        std::vector<long long> all(size_t(3 * s_.Ranks));
        MPI_Gather(mine, 3, MPI_LONG_LONG, all.data(), 3, MPI_LONG_LONG, 0, s_.Comm);
        if (s_.Rank != 0 || o.quiet) return;
        std::printf("ferlan-batch-mpi: grid %d x %d x %d, %lld steps, %d processes x %d threads, %.3f ms/step\n", s_.N1,
                    s_.N2, s_.N3, steps, s_.Ranks, s_.Threads, steps > 0 ? secs * 1000.0 / double(steps) : 0.0);
        for (int r = 0; r < s_.Ranks; ++r)
            std::printf("ferlan-batch-mpi: rank %d: %lld planes, %lld bytes sent per step, peak memory %lld KiB\n", r,
                        all[size_t(3 * r + 2)], steps > 0 ? all[size_t(3 * r)] / steps : 0, all[size_t(3 * r + 1)]);
    }

private:
    mpi::TSlabModel& s_;
    const TModel& defs_;
    TStateExtras& extras_;
    double lastHeat_;
    std::vector<double> values_;
};

// Each output's temporary file made beside it and dropped again: a path
// that cannot take its file stops the run before its first iteration.
void TryOutputs(const Options& o) {
    for (const std::string& path : batch::OutputPaths(o)) TAtomicFile tried(path);
}

int Run(int argc, char** argv) {
    int rank = 0, ranks = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    const char sep = SystemDecimalSeparator();

    // Rank 0 reads the plan (sizes, time step, codes: one byte a cell, no
    // fields), from the project or from the state to go on from, and saves
    // the project; every process checks the options.
    Options o;
    auto plan = std::make_unique<TModel>();
    batch::Probe probe;
    TStateOutline restored;  // rank 0's, with --restart
    TFailure setup = Attempt([&] {
        o = batch::ParseArgs(argc, argv, kProgram, kWhat);
        // Every process tries every output: they may lie on other machines' disks.
        TryOutputs(o);
        if (rank == 0) {
            if (batch::RestartsSiModel(o)) throw std::runtime_error(kSiRefused);
            if (!o.restart.empty()) {
                batch::RefuseIrregularState(o.restart);
                restored = ReadStateOutline(o.restart, *plan);
                if (o.hasProbe) probe = batch::ProbeCell(o, *plan);
            } else {
                probe = batch::SetUpPlan(o, *plan, sep);
                if (plan->Si.Si) throw std::runtime_error(kSiRefused);
            }
            batch::AddDeviceLines(o.devices, *plan, sep);
            if (!o.save.empty()) SaveProjectFile(o.save, *plan, sep);
        }
    });
    if (AnyFailed(setup, rank, MPI_COMM_WORLD)) return 2;
    MPI_Bcast(&probe, sizeof probe, MPI_BYTE, 0, MPI_COMM_WORLD);
    // What a state file holds besides its arrays, on rank 0: the codes of
    // plane 0 (no cell's), written back as they were read.
    TStateExtras extras;
    // The devices and events (and, from a state, where its run stood with
    // them) go from rank 0 to every process as a state file's DEVC holds them.
    std::string devicesData;
    if (rank == 0) {
        extras.CellsPlane0.assign(plan->Cells.v.begin(), plan->Cells.v.begin() + ptrdiff_t(plan->N2 + 1) * (plan->N3 + 1));
        devicesData = StateDevicesData(*plan, o.restart.empty() ? TRunState() : restored.Head.Run);
    }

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
    if (AnyFailed(started, rank, MPI_COMM_WORLD)) return 2;
    TModel defs;  // the devices and events alone, the same on every process
    TRunState devicesRun;
    {
        long long length = (long long)devicesData.size();
        MPI_Bcast(&length, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
        devicesData.resize(size_t(length));
        MPI_Bcast(devicesData.data(), int(length), MPI_CHAR, 0, MPI_COMM_WORLD);
        defs.N1 = s.N1, defs.N2 = s.N2, defs.N3 = s.N3;
        if (AnyFailed(Attempt([&] { ParseStateDevices(o.restart, devicesData, defs, devicesRun); }), rank,
                      MPI_COMM_WORLD))
            return 2;
    }
    extras.WithDevices = !defs.Devices.empty() || !defs.Events.empty();
    // A restart: the arrays over the new calculation's, and the state's
    // count, seed and fire curve on every process.
    long long start = 0;
    if (!o.restart.empty()) {
        if (AnyFailed(ReadStateArrays(s, o.restart, restored.ArrayCrc), rank, MPI_COMM_WORLD)) return 2;
        const TStateHead& h = restored.Head;
        long long counts[2] = {(long long)h.Run.Iterations, (long long)h.FireStep};
        uint8_t flags[2] = {h.SeedFuel, uint8_t(h.FireArmed ? 1 : 0)};
        MPI_Bcast(counts, 2, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
        MPI_Bcast(flags, 2, MPI_UINT8_T, 0, MPI_COMM_WORLD);
        start = counts[0];
        s.FireStep = counts[1];
        s.SeedFuel = flags[0];
        s.FireArmed = flags[1] != 0;
    }
    // The state written leaves nothing out of Work and Incr.
    s.KeepWork = !o.checkpoint.empty() || o.checkpointEvery > 0;
    // Oversubscription slows every process down to the slowest: said once.
    if (rank == 0 && s.OversubscribedBy > 0 && !o.quiet)
        std::fprintf(stderr,
                     "%s warning: %d threads (processes x FERLAN_THREADS) on a machine of %d cores; a run slows down "
                     "many times over when they exceed the cores\n",
                     kProgram, s.OversubscribedBy, s.MachineCores);
    if (o.ignite) {
        // A grid without a fire seat inside lights nothing: said once, as
        // ferlan-batch says it.
        long long lit = mpi::IgniteSlab(s), litAll = 0;
        MPI_Allreduce(&lit, &litAll, 1, MPI_LONG_LONG, MPI_SUM, MPI_COMM_WORLD);
        if (rank == 0 && litAll == 0 && !o.quiet)
            std::fprintf(stderr, "%s: warning: --ignite: the grid has no fire seat inside its outer cells, nothing was lit\n",
                         kProgram);
    }
    TFailure set = Attempt([&] {
        if (o.set.empty()) return;
        batch::ForEachSetValue(o.set, s.N1, s.N2, s.N3, [&](int f, int32_t i, int32_t j, int32_t k, double v) {
            if (i >= s.Split.Lo && i <= s.Split.Hi) s.Field[f](i, j, k) = v;
        });
    });
    if (AnyFailed(set, rank, MPI_COMM_WORLD)) return 2;

    // The run, from the state's count on; rank 0's with the restored run's
    // calculation state and probe history, every process's with where the
    // devices and events stood.
    batch::TRunStart begin;
    begin.Start = start;
    begin.ProbeCell = probe;
    if (rank == 0 && !o.restart.empty()) begin.Run = restored.Head.Run;
    begin.Run.DevicesStarted = devicesRun.DevicesStarted;
    begin.Run.Devices = devicesRun.Devices;
    TSlabTarget target(s, defs, extras, rank == 0 && !o.restart.empty() ? restored.Head.LastHeat : 0.0);
    return batch::RunBatch(o, target, begin);
}

}  // namespace

int main(int argc, char** argv) {
    // From the start, and again once MPI is up in case it took them: a
    // signal during the set-up or the first writes ends the run before its
    // first iteration, with its outputs.
    batch::InstallStopHandlers();
    // The hardware discovery inside MPI_Init would open every X server on
    // the machine in search of GPUs, and the process would die with the
    // first of them to go away; a run needs none of them. A setting of the
    // user's own stays.
    setenv("HWLOC_COMPONENTS", "-gl", 0);
    MPI_Init(&argc, &argv);
    batch::InstallStopHandlers();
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
