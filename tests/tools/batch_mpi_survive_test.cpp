// ferlan-batch-mpi's long runs: outputs tried on every process before the
// first iteration, state files that go on in either program at any number
// of processes to the same bytes, bad states refused, SIGTERM through
// mpirun and signals to the processes themselves, a file of one process
// failing part-way, the status of an overflow, and the options a restart
// refuses.
#include <cstdlib>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "project/run_text.h"
#include "support/child_process.h"
#include "support/run_command.h"
#include "support/state_bytes.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ferlan::support::TChild;
using ferlan::support::TCommandResult;

// HWLOC_COMPONENTS=-gl: Open MPI's hardware discovery would otherwise open
// every X server on the machine looking for GPUs, and a process dies when
// one of them goes away (the window tests' displays come and go).
const char* const kMpiEnv[] = {"OMPI_ALLOW_RUN_AS_ROOT=1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1",
                               "OMPI_MCA_btl_vader_single_copy_mechanism=none", "FERLAN_THREADS=1",
                               "HWLOC_COMPONENTS=-gl"};

// Leak checking of a sanitizer build stays off for the MPI library's own
// allocations, which it keeps until exit.
std::string SanitizerEnv() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return asan ? "ASAN_OPTIONS=" + std::string(asan) + ":detect_leaks=0" : std::string();
}

TCommandResult RunMpi(int processes, const std::string& args) {
    std::string env;
    for (const char* e : kMpiEnv) env += std::string(e) + " ";
    if (const std::string san = SanitizerEnv(); !san.empty()) env += san + " ";
    return ferlan::support::RunShellCommand(env + "timeout 120 mpirun --oversubscribe -np " +
                                            std::to_string(processes) + " " FERLAN_BATCH_MPI " " + args);
}

TCommandResult RunBatch(const std::string& args) {
    return ferlan::support::RunShellCommand(std::string(FERLAN_BATCH) + " " + args);
}

std::vector<std::string> MpiEnv() {
    std::vector<std::string> env(std::begin(kMpiEnv), std::end(kMpiEnv));
    if (const std::string san = SanitizerEnv(); !san.empty()) env.push_back(san);
    return env;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class MpiSurvive : public ::testing::Test {
protected:
    // Two fire seats, as "i j k code" lines; the file is made when asked for.
    std::string Cells() const {
        std::ofstream(dir / "c.txt") << "5 4 3 16\n6 5 4 16\n";
        return (dir / "c.txt").string();
    }
    // A lit room with a growing fire: finite for hundreds of iterations,
    // split by up to four processes.
    std::string Room() const {
        return "--size 12 9 7 --cells " + Cells() +
               " --dt 0.002 --fire-peak 30 --fire-growth 4000 --fire-end 0.3 --ignite";
    }
    // Every output of a run and its state, under names that start with `tag`.
    std::string Outputs(const std::string& tag) const {
        const std::string d = dir.string() + "/" + tag;
        return " --dump " + d + ".dump --vtk " + d + ".vti --hrr " + d + ".hrr --probe 5 4 3 --csv " + d +
               ".csv --checkpoint " + d + ".zvs";
    }
    // The rows of a CSV after its header.
    std::string Rows(const std::string& name) const {
        const std::string t = TChild::Slurp(dir / name);
        return t.substr(t.find('\n') + 1);
    }
    std::string Slurp(const std::string& name) const { return TChild::Slurp(dir / name); }
    std::string n() const { return dir.string(); }
    // ferlan-batch for 0 processes, else ferlan-batch-mpi on that many.
    TCommandResult Run(int processes, const std::string& args) const {
        return processes == 0 ? RunBatch(args) : RunMpi(processes, args);
    }
    const ferlan::support::TTempDir tmp{"ferlan-mpi-survive"};
    const fs::path dir = tmp.path();
};

// N iterations saved by one program at one number of processes and M more
// from that state by another: the dump, the field file and the state are
// ferlan-batch's after N + M in one go, byte for byte, and the records'
// rows those of the one run in two parts. The state after N is the same
// file whoever wrote it.
TEST_F(MpiSurvive, AStateGoesOnInEitherProgramAtAnyNumberOfProcesses) {
    ASSERT_EQ(RunBatch(Room() + " --steps 25" + Outputs("whole")).status, 0);
    ASSERT_EQ(RunBatch(Room() + " --steps 10" + Outputs("ten")).status, 0);
    // A series of field files from the restart on, numbered by the run's count.
    fs::create_directories(dir / "ref");
    ASSERT_EQ(RunBatch("--restart " + (dir / "ten.zvs").string() + " --steps 15 --vtk-every 4 " + (dir / "ref/f").string())
                  .status,
              0);
    const char* const series[] = {"f.pvd", "f_000010.vti", "f_000012.vti", "f_000016.vti", "f_000020.vti",
                                  "f_000024.vti"};
    for (const char* name : series) ASSERT_TRUE(fs::exists(dir / "ref" / name)) << name;
    const struct {
        int saver, continuer;  // processes; 0: ferlan-batch
    } cases[] = {{2, 3}, {0, 2}, {3, 0}, {1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "saved on " << c.saver << ", continued on " << c.continuer);
        const TCommandResult a = Run(c.saver, Room() + " --steps 10" + Outputs("a"));
        ASSERT_EQ(a.status, 0) << a.err;
        EXPECT_TRUE(Slurp("a.zvs") == Slurp("ten.zvs")) << "the state after 10 iterations differs";
        fs::remove_all(dir / "b");
        fs::create_directories(dir / "b");
        const TCommandResult b = Run(c.continuer, "--restart " + (dir / "a.zvs").string() + " --steps 15" + Outputs("b") +
                                                      " --vtk-every 4 " + (dir / "b/f").string());
        ASSERT_EQ(b.status, 0) << b.err;
        for (const char* name : series)
            EXPECT_TRUE(Slurp("b/" + std::string(name)) == Slurp("ref/" + std::string(name))) << name;
        for (const char* ext : {".dump", ".vti", ".zvs"}) EXPECT_TRUE(Slurp("b" + std::string(ext)) == Slurp("whole" + std::string(ext))) << ext;
        EXPECT_EQ(Rows("a.hrr") + Rows("b.hrr"), Rows("whole.hrr"));
        EXPECT_EQ(Rows("a.csv") + Rows("b.csv"), Rows("whole.csv"));
    }
    // The values compared are numbers, not NaN gone the same way.
    const std::string dump = Slurp("whole.dump");
    ASSERT_GT(dump.size(), 20u);
    for (size_t at = 20; at + 8 <= dump.size(); at += 8) {
        double v;
        std::memcpy(&v, dump.data() + at, 8);
        ASSERT_FALSE(std::isnan(v)) << "at byte " << at;
    }
    EXPECT_EQ(Slurp("whole.hrr").find("nan"), std::string::npos);
}

// Every N iterations the state, the one before kept as FILE.1: the files
// ferlan-batch writes.
TEST_F(MpiSurvive, CheckpointsEveryNAreFerlanBatchs) {
    const std::string n = dir.string();
    ASSERT_EQ(RunBatch(Room() + " --steps 23 --checkpoint-every 5 " + n + "/one.zvs").status, 0);
    const TCommandResult r = RunMpi(3, Room() + " --steps 23 --checkpoint-every 5 " + n + "/three.zvs");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Slurp("three.zvs") == Slurp("one.zvs"));
    EXPECT_TRUE(Slurp("three.zvs.1") == Slurp("one.zvs.1"));
    EXPECT_NE(Slurp("one.zvs"), Slurp("one.zvs.1"));
}

// A state that cannot be used: ferlan-batch's one line, from the whole run,
// whichever process read the part that is wrong; nothing written.
TEST_F(MpiSurvive, BadStatesAreRefusedOnEveryProcessWithOneMessage) {
    const std::string state = (dir / "s.zvs").string();
    ASSERT_EQ(RunBatch(Room() + " --steps 2 --checkpoint " + state).status, 0);
    const std::string good = Slurp("s.zvs");
    ASSERT_GT(good.size(), 1000u);
    auto flipped = [&](size_t at) {
        std::string bad = good;
        bad[at] = char(bad[at] ^ 1);
        return bad;
    };
    std::ofstream(dir / "cut.zvs", std::ios::binary) << good.substr(0, good.size() / 2);
    // The middle lies in a slab of the second process, the last planes of
    // INCR in the third's.
    std::ofstream(dir / "middle.zvs", std::ios::binary) << flipped(good.size() / 2);
    std::ofstream(dir / "end.zvs", std::ios::binary) << flipped(good.size() - 200);
    std::ofstream(dir / "head.zvs", std::ios::binary) << flipped(40);
    // A FIFO that nothing writes to: opening it would wait for ever.
    ASSERT_EQ(mkfifo((dir / "fifo.zvs").c_str(), 0600), 0);
    const struct {
        const char* file;
        const char* words;
    } cases[] = {
        {"c.txt", "not a state file"},         {"cut.zvs", "cut short"},
        {"middle.zvs", "fails its checksum"},  {"end.zvs", "block INCR fails its checksum"},
        {"head.zvs", "block HEAD fails its checksum"}, {"none.zvs", "No such file or directory"},
        {"fifo.zvs", "not a state file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / c.file).string();
        const TCommandResult one = ferlan::support::RunShellCommand("timeout 60 " FERLAN_BATCH " --restart " + path);
        ASSERT_EQ(one.status, 2);
        const TCommandResult r = RunMpi(3, "--restart " + path + " --dump " + (dir / "d").string());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(Count(r.err, "ferlan-batch-mpi: "), 1u) << r.err;
        EXPECT_NE(r.err.find("ferlan-batch-mpi: " + one.err.substr(std::strlen("ferlan-batch: "))), std::string::npos)
            << r.err << "\ninstead of\n" << one.err;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "d"));
    }
}

// A path that cannot take its output: one line from the whole run, nothing
// run and nothing left.
TEST_F(MpiSurvive, OutputsAreTriedBeforeTheFirstIteration) {
    const std::string no = (dir / "no").string();
    for (const std::string& args : {"--dump " + no + "/d", "--vtk " + no + "/f.vti", "--hrr " + no + "/h.csv",
                                    "--vtk-every 5 " + no + "/s", "--save " + no + "/p.zvp"}) {
        SCOPED_TRACE(args);
        const std::string file = args.substr(args.find(' ', args.find(no) - 4) + 1);
        const TCommandResult r = RunMpi(3, "--size 60 60 60 --steps 100000 " + args);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(Count(r.err, "ferlan-batch-mpi: cannot write '"), 1u) << r.err;
        EXPECT_NE(r.err.find("': No such file or directory\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("usage:"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("steps,"), std::string::npos) << r.out;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);
    }
}

// A write that the disk refuses (a full device, written in place) after
// the run: one line from the whole run with the system's reason, for the
// files every process writes its part of.
TEST_F(MpiSurvive, AFailedWriteGivesTheSystemsReason) {
    for (const char* option : {"--dump", "--vtk", "--checkpoint"}) {
        SCOPED_TRACE(option);
        const TCommandResult r = RunMpi(2, std::string("--size 8 6 5 ") + option + " /dev/full");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(Count(r.err, "ferlan-batch-mpi: "), 1u) << r.err;
        EXPECT_NE(r.err.find("ferlan-batch-mpi: cannot write '/dev/full': No space left on device\n"),
                  std::string::npos)
            << r.err;
    }
}

// A disk that fills up part-way through a file every process writes into:
// Open MPI's I/O then counts fewer bytes and leaves errno alone, and the
// message gives the system's reason all the same. The small disk is a
// tmpfs mounted in a mount namespace of the test's own (as root, or in a
// user namespace where the system allows one); elsewhere the test skips.
TEST_F(MpiSurvive, AFullDiskGivesTheSystemsReason) {
    const std::string small = (dir / "small").string();
    fs::create_directory(small);
    const std::string mount = "mount -t tmpfs -o size=600k tmpfs " + small;
    std::string unshare;
    for (const char* flags : {"--mount", "--user --map-root-user --mount"})
        if (ferlan::support::RunShellCommand(std::string("unshare ") + flags + " sh -c '" + mount + "' 2>/dev/null")
                .status == 0) {
            unshare = std::string("unshare ") + flags;
            break;
        }
    if (unshare.empty()) GTEST_SKIP() << "no mount namespace for a small disk here";
    std::string env;
    for (const char* e : kMpiEnv) env += std::string(e) + " ";
    if (const std::string san = SanitizerEnv(); !san.empty()) env += san + " ";
    // Files of some MiB: far beyond the disk.
    for (const std::string option : {"--dump", "--checkpoint"}) {
        SCOPED_TRACE(option);
        const std::string file = small + "/out";
        const TCommandResult r = ferlan::support::RunShellCommand(
            unshare + " sh -c '" + mount + " && " + env + "timeout 120 mpirun --oversubscribe -np 2 " FERLAN_BATCH_MPI
            " --size 40 30 30 " + option + " " + file + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(Count(r.err, "ferlan-batch-mpi: "), 1u) << r.err;
        EXPECT_NE(r.err.find("ferlan-batch-mpi: cannot write '" + file + "': No space left on device\n"),
                  std::string::npos)
            << r.err;
    }
}

// A disk that fills up under a file every process writes a part of: one
// line from the whole run naming that file, nothing broken committed under
// its name and no temporary file left; a series stops at the field file
// that did not fit, with the ones before it and their collection. The disk
// is a small tmpfs of a mount namespace of the test's own (unshare -rm),
// where the system allows one.
TEST_F(MpiSurvive, AFullDiskCommitsNoBrokenFile) {
    const std::string small = (dir / "small").string();
    const struct {
        const char* size;
        std::string args;
        std::string file;
        std::string kept;  // the names left on the small disk
    } cases[] = {
        {"600k", "--vtk " + small + "/out.vti", small + "/out.vti", ""},
        {"1400k", "--vtk-every 5 " + small + "/fire", small + "/fire_000005.vti", "fire.pvd\nfire_000000.vti\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove_all(dir / "small");
        fs::create_directory(dir / "small");
        std::string env;
        for (const std::string& e : MpiEnv()) env += e + " ";
        const std::string inner = "mount -t tmpfs -o size=" + std::string(c.size) + " tmpfs " + small + " || exit 99; " +
                                  env + "timeout 120 mpirun --oversubscribe -np 2 " FERLAN_BATCH_MPI " --project " +
                                  FERLAN_EXAMPLES "/room.zvp --ignite --steps 10 --quiet " + c.args + " 2> " + n() +
                                  "/err.txt; echo $? > " + n() + "/rc.txt; ls -A " + small + " > " + n() + "/list.txt";
        const TCommandResult r = ferlan::support::RunShellCommand("unshare -rm sh -c '" + inner + "'");
        if (r.status != 0 || !fs::exists(dir / "rc.txt")) GTEST_SKIP() << "no tmpfs of the test's own here: " << r.err;
        const std::string err = Slurp("err.txt");
        EXPECT_EQ(Slurp("rc.txt"), "2\n") << err;
        EXPECT_EQ(Count(err, "ferlan-batch-mpi: "), 1u) << err;
        EXPECT_NE(err.find("ferlan-batch-mpi: cannot write '" + c.file + "': "), std::string::npos) << err;
        EXPECT_EQ(Slurp("list.txt"), c.kept);
        fs::remove(dir / "rc.txt");
    }
}

// A failed output loses no other, as in ferlan-batch: the final outputs
// that can be written are, each failure on its own line, exit status 2;
// the state is ferlan-batch's after as many iterations.
TEST_F(MpiSurvive, AFailedOutputLosesNoOther) {
    const TCommandResult r =
        RunMpi(2, Room() + " --steps 12 --dump /dev/full --vtk /dev/full --checkpoint " + n() + "/m.zvs");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Count(r.err, "ferlan-batch-mpi: cannot write '/dev/full': "), 2u) << r.err;
    EXPECT_EQ(Count(r.err, "ferlan-batch-mpi: "), 2u) << r.err;
    ASSERT_EQ(RunBatch(Room() + " --steps 12 --checkpoint " + n() + "/b.zvs").status, 0);
    EXPECT_TRUE(Slurp("m.zvs") == Slurp("b.zvs")) << "the state differs";
}

// A file that one process writes failing part-way through the run (the
// probe's, its cell on the last process's planes, onto a full device):
// every process stops after the iteration ferlan-batch stops after, with
// one message, and the heat record and the state are ferlan-batch's.
TEST_F(MpiSurvive, AFileOfOneProcessFailingStopsWhereFerlanBatchStops) {
    const std::string args = Room() + " --steps 3000 --probe 11 4 3 --csv /dev/full";
    const auto outputs = [&](const std::string& tag) {
        return " --hrr " + n() + "/" + tag + ".hrr --checkpoint " + n() + "/" + tag + ".zvs";
    };
    const TCommandResult b = RunBatch(args + outputs("b"));
    ASSERT_EQ(b.status, 2) << b.err;
    ASSERT_EQ(b.err, "ferlan-batch: cannot write '/dev/full': No space left on device\n");
    // The device took rows for a while: the run stopped part-way.
    const size_t rows = Count(Rows("b.hrr"), "\n");
    ASSERT_GT(rows, 1u);
    ASSERT_LT(rows, 3000u);
    // Three processes: the probe's rows are rank 2's, the heat record rank 0's.
    const TCommandResult r = RunMpi(3, args + outputs("m"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Count(r.err, "ferlan-batch-mpi: "), 1u) << r.err;
    EXPECT_NE(r.err.find("ferlan-batch-mpi: cannot write '/dev/full': No space left on device\n"), std::string::npos)
        << r.err;
    EXPECT_TRUE(Slurp("m.hrr") == Slurp("b.hrr")) << "the heat record differs";
    EXPECT_TRUE(Slurp("m.zvs") == Slurp("b.zvs")) << "the state differs";
}

// A state of 10^12 iterations with its own model time goes on at once; a
// value that is not finite in a state is reported by the first iteration
// after the restart, whichever field holds it: both as in ferlan-batch.
TEST_F(MpiSurvive, StatesOfAnyCountAndNonFiniteValuesAsInFerlanBatch) {
    namespace at = ferlan::support::head_at;
    const std::string state = n() + "/s.zvs";
    ASSERT_EQ(RunBatch(Room() + " --steps 2 --checkpoint " + state).status, 0);
    const std::string good = Slurp("s.zvs");
    ferlan::TModelClock clock;
    clock.AddRepeated(0.002, 1000000000000);
    std::ofstream(dir / "far.zvs", std::ios::binary)
        << ferlan::support::WithHead(ferlan::support::WithHead(good, at::kIterations, int64_t(1000000000000)),
                                     at::kModelTime, clock.Time());
    std::ofstream(dir / "fuel.zvs", std::ios::binary)
        << ferlan::support::WithArrayValue(good, 7, 10, 7, 5, std::numeric_limits<double>::quiet_NaN());
    const struct {
        const char* state;
        int status;
    } cases[] = {{"far.zvs", 0}, {"fuel.zvs", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        const std::string args = "--restart " + n() + "/" + c.state + " --steps 2 --quiet --probe 5 4 3 --csv ";
        const TCommandResult one = RunBatch(args + n() + "/one.csv");
        ASSERT_EQ(one.status, c.status) << one.err;
        const TCommandResult r = RunMpi(2, args + n() + "/two.csv");
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(Slurp("two.csv"), Slurp("one.csv"));
        if (c.status == 3) {
            EXPECT_NE(r.err.find("ferlan-batch-mpi: " + one.err.substr(std::strlen("ferlan-batch: "))), std::string::npos)
                << r.err << "\ninstead of\n" << one.err;
        }
    }
}

// SIGTERM to mpirun reaches every process: they stop after the same
// iteration, write their outputs, and one line says where; the dump and the
// heat release are ferlan-batch's after as many iterations.
TEST_F(MpiSurvive, SigtermThroughMpirunStopsEveryProcessWithItsOutputs) {
    const std::string n = dir.string();
    std::vector<std::string> env(std::begin(kMpiEnv), std::end(kMpiEnv));
    if (const std::string san = SanitizerEnv(); !san.empty()) env.push_back(san);
    TChild child({"/usr/bin/mpirun", "--oversubscribe", "-np", "3", FERLAN_BATCH_MPI, "--size", "30", "24", "20",
                  "--steps", "10000000", "--dump", n + "/m.dump", "--hrr", n + "/m.hrr", "--checkpoint", n + "/m.zvs",
                  "--progress"},
                 dir / "out.txt", dir / "err.txt", env);
    // The progress line shows that the iterations run.
    ASSERT_TRUE(ferlan::support::WaitUntil([&] { return child.Err().find("iteration") != std::string::npos; }, 60.0))
        << child.Err();
    child.Signal(SIGTERM);
    child.Wait();
    const std::string err = child.Err();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(ferlan-batch-mpi: stopped by SIGTERM after iteration (\d+)\n)")))
        << err;
    EXPECT_EQ(Count(err, "stopped by"), 1u) << err;
    const TCommandResult one = ferlan::support::RunShellCommand(std::string(FERLAN_BATCH) + " --size 30 24 20 --steps " +
                                                                m[1].str() + " --dump " + n + "/b.dump --hrr " + n +
                                                                "/b.hrr --checkpoint " + n + "/b.zvs");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(TChild::Slurp(dir / "m.dump"), TChild::Slurp(dir / "b.dump"));
    EXPECT_EQ(TChild::Slurp(dir / "m.hrr"), TChild::Slurp(dir / "b.hrr"));
    EXPECT_TRUE(TChild::Slurp(dir / "m.zvs") == TChild::Slurp(dir / "b.zvs")) << "the state at the stop differs";
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "m.dump" || name == "m.hrr" || name == "m.zvs" || name == "b.dump" || name == "b.hrr" ||
                    name == "b.zvs" || name == "c.txt" || name == "out.txt" || name == "err.txt")
            << "left behind: " << name;
    }
}

// Signals sent to the processes themselves, as batch systems send them
// (mpirun passes a signal on only after a second, and ends the processes a
// second later). SIGINT once: every process stops after the same iteration
// and the state is written there, as ferlan-batch writes it. SIGTERM twice
// while the states are written every iteration: the processes end at once
// and no temporary file is left.
TEST_F(MpiSurvive, SignalsToTheProcessesThemselves) {
    const std::string n = dir.string();
    {
        TChild child({"/usr/bin/mpirun", "--oversubscribe", "-np", "2", FERLAN_BATCH_MPI, "--size", "30", "24", "20",
                      "--cells", Cells(), "--dt", "0.002", "--ignite", "--steps", "10000000", "--checkpoint", n + "/s.zvs",
                      "--checkpoint-every", "3", n + "/every.zvs"},
                     dir / "out.txt", dir / "err.txt", MpiEnv());
        ASSERT_TRUE(ferlan::support::WaitUntil([&] { return fs::exists(dir / "every.zvs"); }, 60.0)) << child.Err();
        const std::vector<pid_t> ranks = TChild::ChildrenOf(child.Pid());
        ASSERT_EQ(ranks.size(), 2u);
        for (pid_t p : ranks) ::kill(p, SIGINT);
        child.Wait();
        const std::string err = child.Err();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(ferlan-batch-mpi: stopped by SIGINT after iteration (\d+)\n)")))
            << err;
        EXPECT_EQ(Count(err, "ferlan-batch-mpi: "), 1u) << err;
        ASSERT_EQ(RunBatch("--size 30 24 20 --cells " + n + "/c.txt --dt 0.002 --ignite --steps " + m[1].str() + " --checkpoint " +
                           n + "/d.zvs")
                      .status,
                  0);
        EXPECT_TRUE(Slurp("s.zvs") == Slurp("d.zvs")) << "the state at the stop differs";
        EXPECT_TRUE(Slurp("every.zvs") == Slurp("d.zvs")) << "the state every 3 iterations misses the stop";
    }
    {
        // A grid whose states take a while to write.
        TChild child({"/usr/bin/mpirun", "--oversubscribe", "-np", "2", FERLAN_BATCH_MPI, "--size", "100", "100", "100",
                      "--steps", "1000000", "--dump", n + "/t.dump", "--vtk", n + "/t.vti", "--hrr", n + "/t.hrr",
                      "--checkpoint-every", "1", n + "/t.zvs"},
                     dir / "out.txt", dir / "err.txt", MpiEnv());
        ASSERT_TRUE(ferlan::support::WaitUntil([&] { return fs::exists(dir / "t.zvs"); }, 120.0)) << child.Err();
        const std::vector<pid_t> ranks = TChild::ChildrenOf(child.Pid());
        ASSERT_EQ(ranks.size(), 2u);
        for (pid_t p : ranks) ::kill(p, SIGTERM);
        // The second after the first has been taken.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (pid_t p : ranks) ::kill(p, SIGTERM);
        child.Wait();
        EXPECT_EQ(ferlan::support::LeftTemporaryFiles(dir, {"t.dump", "t.vti", "t.hrr", "t.zvs"}),
                  std::vector<std::string>{});
        EXPECT_EQ(Count(child.Err(), "stopped by"), 0u) << child.Err();
    }
}

// A signal to the processes during the set-up (each held in the open of
// a FIFO given as --set): once the set-up ends, they stop before the first
// iteration with their outputs and one line, as ferlan-batch does.
TEST_F(MpiSurvive, ASignalDuringTheSetUpEndsBeforeTheFirstIteration) {
    const fs::path fifo = dir / "set.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TChild child({"/usr/bin/mpirun", "--oversubscribe", "-np", "2", FERLAN_BATCH_MPI, "--size", "12", "9", "7", "--steps",
                  "1000000", "--set", fifo.string(), "--dump", n() + "/d.dump", "--checkpoint", n() + "/s.zvs"},
                 dir / "out.txt", dir / "err.txt", MpiEnv());
    auto waiting = [](pid_t p) {
        return TChild::Slurp("/proc/" + std::to_string(p) + "/wchan") == "wait_for_partner";
    };
    std::vector<pid_t> ranks;
    ASSERT_TRUE(ferlan::support::WaitUntil(
        [&] {
            ranks = TChild::ChildrenOf(child.Pid());
            return ranks.size() == 2 && waiting(ranks[0]) && waiting(ranks[1]);
        },
        60.0))
        << child.Err();
    for (pid_t p : ranks) ::kill(p, SIGINT);
    // The set-up goes on: the FIFO opened and closed, an empty --set. A
    // rank whose open the signal restarted after this writer came waits for
    // the next one: writers come until the run has ended (two minutes at
    // most, for a run that would not end).
    ASSERT_TRUE(ferlan::support::WaitUntil(
        [&] {
            if (const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
            return !child.Running();
        },
        120.0))
        << child.Err();
    child.Wait();
    const std::string err = child.Err();
    EXPECT_NE(err.find("ferlan-batch-mpi: stopped by SIGINT after iteration 0\n"), std::string::npos) << err;
    EXPECT_EQ(Count(err, "ferlan-batch-mpi: "), 1u) << err;
    ASSERT_EQ(RunBatch("--size 12 9 7 --steps 0 --dump " + n() + "/b.dump --checkpoint " + n() + "/b.zvs").status, 0);
    EXPECT_TRUE(Slurp("d.dump") == Slurp("b.dump"));
    EXPECT_TRUE(Slurp("s.zvs") == Slurp("b.zvs"));
    EXPECT_EQ(ferlan::support::LeftTemporaryFiles(dir, {"d.dump", "s.zvs"}), std::vector<std::string>{});
}

// An overflowed run goes to its end with status 3; what a state holds may
// not be set anew with --restart: a usage error, as in ferlan-batch.
TEST_F(MpiSurvive, OverflowStatusAndWhatARestartRefuses) {
    std::ofstream(dir / "c.txt") << "6 6 4 16\n";
    const TCommandResult over =
        RunMpi(2, "--size 12 9 7 --cells " + (dir / "c.txt").string() + " --ignite --steps 30 --dump " +
                      (dir / "d").string());
    EXPECT_EQ(over.status, 3) << over.err;
    EXPECT_TRUE(fs::exists(dir / "d"));
    for (const char* option : {"--size 5 5 5", "--dt 0.001", "--fire-peak 2", "--cells c.txt"}) {
        SCOPED_TRACE(option);
        const TCommandResult r = RunMpi(2, std::string("--steps 1 --restart s.zvs ") + option);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(Count(r.err, "cannot be given together"), 1u) << r.err;
        EXPECT_EQ(Count(r.err, "usage: ferlan-batch-mpi"), 1u) << r.err;
    }
}

}  // namespace
