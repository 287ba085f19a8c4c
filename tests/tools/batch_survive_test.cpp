// ferlan-batch's long runs: state files and runs continued from them to the
// same bits, outputs tried before the first iteration, stop signals,
// progress, and inputs that are no project or do nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>
#include <set>
#include <string>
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
using ferlan::support::TTempDir;

std::string Slurp(const fs::path& p) { return TChild::Slurp(p); }

TCommandResult RunBatch(const std::string& args) {
    return ferlan::support::RunShellCommand(std::string(FERLAN_BATCH) + " " + args);
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Whether a name is a temporary file of a save (NAME.XXXXXX).
bool AnyTemporary(const fs::path& dir) {
    static const std::regex kTemp(R"(.*\.[A-Za-z0-9]{6})");
    for (const std::string& n : Names(dir))
        if (std::regex_match(n, kTemp) && n.find('.') != std::string::npos && n.substr(n.rfind('.') + 1) != "zvs" &&
            n.substr(n.rfind('.') + 1) != "vti" && n.substr(n.rfind('.') + 1) != "pvd" &&
            n.substr(n.rfind('.') + 1) != "dump")
            return true;
    return false;
}

// A lit room with a growing fire: finite for hundreds of iterations.
class Survive : public ::testing::Test {
protected:
    Survive() { std::ofstream(dir / "c.txt") << "5 4 3 16\n6 5 4 16\n"; }
    std::string Room() const {
        return "--size 12 9 7 --cells " + (dir / "c.txt").string() +
               " --dt 0.002 --fire-peak 30 --fire-growth 4000 --fire-end 0.3 --ignite";
    }
    // Every output of a run, under names that start with `tag`.
    std::string Outputs(const std::string& tag) const {
        const std::string d = dir.string() + "/" + tag;
        return " --dump " + d + ".dump --vtk " + d + ".vti --hrr " + d + ".hrr --probe 5 4 3 --csv " + d + ".csv";
    }
    // The rows of a CSV after its header.
    std::string Rows(const std::string& name) const {
        const std::string t = Slurp(dir / name);
        return t.substr(t.find('\n') + 1);
    }
    const TTempDir tmp{"ferlan-survive-test"};
    const fs::path dir = tmp.path();
};

// N iterations, their state, and M more from it: every output the bytes
// of N + M in one go, the records' rows those of the one run in two parts.
TEST_F(Survive, ARestartedRunEndsToTheSameBytes) {
    const std::string n = dir.string();
    ASSERT_EQ(RunBatch(Room() + " --steps 40" + Outputs("whole") + " --checkpoint " + n + "/whole.zvs").status, 0);
    for (const auto& [first, more] : {std::pair{0, 40}, {1, 39}, {17, 23}, {40, 0}}) {
        SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(more));
        const TCommandResult a =
            RunBatch(Room() + " --steps " + std::to_string(first) + Outputs("a") + " --checkpoint " + n + "/a.zvs");
        ASSERT_EQ(a.status, 0) << a.err;
        const TCommandResult b = RunBatch("--restart " + n + "/a.zvs --steps " + std::to_string(more) + Outputs("b") +
                                          " --checkpoint " + n + "/b.zvs");
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(Slurp(dir / "b.dump"), Slurp(dir / "whole.dump"));
        EXPECT_EQ(Slurp(dir / "b.vti"), Slurp(dir / "whole.vti"));
        EXPECT_EQ(Slurp(dir / "b.zvs"), Slurp(dir / "whole.zvs"));
        EXPECT_EQ(Rows("a.hrr") + Rows("b.hrr"), Rows("whole.hrr"));
        EXPECT_EQ(Rows("a.csv") + Rows("b.csv"), Rows("whole.csv"));
    }
    // The values compared are numbers, not NaN gone the same way.
    EXPECT_EQ(Slurp(dir / "whole.hrr").find("nan"), std::string::npos);
    EXPECT_EQ(Slurp(dir / "whole.csv").find("nan"), std::string::npos);
}

// Every N iterations the state, the one before kept as FILE.1; either
// continues to the same dump.
TEST_F(Survive, CheckpointsEveryNKeepTwoGenerations) {
    const std::string n = dir.string();
    ASSERT_EQ(RunBatch(Room() + " --steps 25 --dump " + n + "/whole.dump").status, 0);
    const TCommandResult r = RunBatch(Room() + " --steps 23 --checkpoint-every 5 " + n + "/every.zvs");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Names(dir), (std::set<std::string>{"c.txt", "whole.dump", "every.zvs", "every.zvs.1"}));
    // every.zvs after 20 iterations, every.zvs.1 after 15.
    for (const auto& [file, left] : {std::pair{"every.zvs", 5}, {"every.zvs.1", 10}}) {
        SCOPED_TRACE(file);
        const std::string dump = n + "/from.dump";
        ASSERT_EQ(RunBatch("--restart " + n + "/" + file + " --steps " + std::to_string(left) + " --dump " + dump).status,
                  0);
        EXPECT_EQ(Slurp(dump), Slurp(dir / "whole.dump"));
    }
}

// Only a regular file is kept as the one before: a FIFO (or a device such
// as /dev/full) given to --checkpoint-every is written in place, never
// renamed to FILE.1 with a new file put under its name. The FIFO here has
// a reader and a writer of the test's own for as long as the run lasts,
// and the states of a 3 x 3 x 3 grid fit in its buffer.
TEST_F(Survive, CheckpointsEveryNIntoAFifoLeaveItInPlace) {
    const std::string fifo = (dir / "states").string();
    ASSERT_EQ(ferlan::support::RunShellCommand("mkfifo " + fifo).status, 0);
    const TCommandResult r = ferlan::support::RunShellCommand(
        "timeout 60 sh -c 'exec 3<>" + fifo + "; " FERLAN_BATCH " --size 3 3 3 --steps 10 --checkpoint-every 5 " +
        fifo + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_FALSE(fs::exists(fifo + ".1"));
}

// What a state holds may not be set anew: a usage error, nothing run.
TEST_F(Survive, RestartRefusesWhatTheStateHolds) {
    const std::string state = (dir / "s.zvs").string();
    ASSERT_EQ(RunBatch(Room() + " --steps 2 --checkpoint " + state).status, 0);
    for (const char* option : {"--project p.zvp", "--size 5 5 5", "--cells c.txt", "--dt 0.001", "--fire-peak 2",
                               "--fire-growth 2", "--fire-end 2"}) {
        SCOPED_TRACE(option);
        const TCommandResult r = RunBatch("--restart " + state + " " + option + " --dump " + (dir / "d").string());
        EXPECT_EQ(r.status, 2);
        const std::string name = std::string(option).substr(0, std::string(option).find(' '));
        EXPECT_NE(r.err.find("--restart and " + name + " cannot be given together"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: ferlan-batch"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "d"));
    }
}

// A state that cannot be used: one line naming the file and what is wrong.
TEST_F(Survive, BadStatesAreRefusedOnOneLine) {
    const std::string state = (dir / "s.zvs").string();
    ASSERT_EQ(RunBatch(Room() + " --steps 2 --checkpoint " + state).status, 0);
    const std::string good = Slurp(state);
    std::ofstream(dir / "cut.zvs", std::ios::binary) << good.substr(0, good.size() / 2);
    std::string damaged = good;
    damaged[good.size() / 2] = char(damaged[good.size() / 2] ^ 1);
    std::ofstream(dir / "damaged.zvs", std::ios::binary) << damaged;
    // A FIFO that nothing writes to: opening it would wait for ever.
    ASSERT_EQ(mkfifo((dir / "fifo.zvs").c_str(), 0600), 0);
    const struct {
        const char* file;
        const char* words;
    } cases[] = {
        {"c.txt", "not a state file"},
        {"cut.zvs", "cut short"},
        {"damaged.zvs", "fails its checksum"},
        {"none.zvs", "No such file or directory"},
        {"fifo.zvs", "not a state file"},
    };
    // A file that cannot be opened is worded as every other input's.
    auto place = [](const std::string& file, const std::string& path) {
        return file == "none.zvs" ? "cannot open '" + path + "': " : "'" + path + "': ";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / c.file).string();
        const TCommandResult r = ferlan::support::RunShellCommand("timeout 60 " FERLAN_BATCH " --restart " + path +
                                                                  " --dump " + (dir / "d").string());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "ferlan-batch: " + place(c.file, path) + r.err.substr(r.err.find("': ") + 3));
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(dir / "d"));
    }
}

// A state the disk refuses after the run (a full device, written in place)
// is worded as every other output that cannot be written.
TEST_F(Survive, AStateThatCannotBeWrittenSaysCannotWrite) {
    const TCommandResult r = RunBatch("--size 6 5 4 --steps 1 --checkpoint /dev/full");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ferlan-batch: cannot write '/dev/full': No space left on device\n");
}

// A path that cannot take its output stops the run before its first
// iteration: status 2, one line naming the file and the system's reason,
// nothing written, no temporary file.
TEST_F(Survive, OutputsAreTriedBeforeTheFirstIteration) {
    fs::create_directory(dir / "out");
    const std::string no = (dir / "no").string(), out = (dir / "out").string();
    const struct {
        std::string args, file, reason;
    } cases[] = {
        {"--dump " + no + "/x.dump", no + "/x.dump", "No such file or directory"},
        {"--vtk " + no + "/x.vti", no + "/x.vti", "No such file or directory"},
        {"--vtk-every 100 " + no + "/s", no + "/s_000000.vti", "No such file or directory"},
        {"--probe 2 2 2 --csv " + no + "/p.csv", no + "/p.csv", "No such file or directory"},
        {"--hrr " + no + "/h.csv", no + "/h.csv", "No such file or directory"},
        {"--save " + no + "/p.zvp", no + "/p.zvp", "No such file or directory"},
        {"--checkpoint " + no + "/s.zvs", no + "/s.zvs", "No such file or directory"},
        {"--checkpoint-every 10 " + no + "/s.zvs", no + "/s.zvs", "No such file or directory"},
        {"--dump " + out, out, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Each of these names comes last, after outputs that could be written.
        const auto t0 = std::chrono::steady_clock::now();
        const TCommandResult r = RunBatch("--size 60 60 60 --steps 100000 --save " + out + "/p.zvp --dump " + out +
                                          "/d.dump " + c.args);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "ferlan-batch: cannot write '" + c.file + "': " + c.reason + "\n");
        EXPECT_LT(secs, 20.0) << "100000 iterations were not run first";
        EXPECT_TRUE(fs::is_empty(dir / "out")) << "nothing is written, no temporary file left";
    }
}

// SIGTERM and SIGINT: the iteration under way is finished, every output
// and the state are written as at the end of the run (the dump is that of a
// run of as many iterations), one line says where, status 128 + signal.
TEST_F(Survive, AStopSignalEndsTheRunWithItsOutputs) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        const std::string n = dir.string();
        fs::remove(dir / "every.zvs");
        TChild child({FERLAN_BATCH, "--size", "30", "30", "30", "--cells", n + "/c.txt", "--dt", "0.002", "--ignite",
                      "--steps", "1000000", "--dump", n + "/s.dump", "--hrr", n + "/s.hrr", "--checkpoint",
                      n + "/s.zvs", "--checkpoint-every", "3", n + "/every.zvs"},
                     dir / "out.txt", dir / "err.txt");
        ASSERT_TRUE(ferlan::support::WaitUntil([&] { return fs::exists(dir / "every.zvs"); }, 60.0));
        child.Signal(sig);
        EXPECT_EQ(child.Wait(), 128 + sig);
        const std::string err = child.Err();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(err, m, std::regex(std::string("ferlan-batch: stopped by ") +
                                                       (sig == SIGTERM ? "SIGTERM" : "SIGINT") +
                                                       R"( after iteration (\d+)\n)")))
            << err;
        const std::string steps = m[1].str();
        EXPECT_EQ(child.Out(), "");
        EXPECT_FALSE(AnyTemporary(dir)) << ::testing::PrintToString(Names(dir));
        // The same run told to stop there.
        ASSERT_EQ(RunBatch("--size 30 30 30 --cells " + n + "/c.txt --dt 0.002 --ignite --steps " + steps +
                           " --dump " + n + "/d.dump --hrr " + n + "/d.hrr --checkpoint " + n + "/d.zvs")
                      .status,
                  0);
        EXPECT_EQ(Slurp(dir / "s.dump"), Slurp(dir / "d.dump"));
        EXPECT_EQ(Slurp(dir / "s.hrr"), Slurp(dir / "d.hrr"));
        EXPECT_EQ(Slurp(dir / "s.zvs"), Slurp(dir / "d.zvs"));
        // The state every 3 iterations also holds where it stopped.
        EXPECT_EQ(Slurp(dir / "every.zvs"), Slurp(dir / "d.zvs"));
    }
}

// A second signal ends the program at once; its temporary files still go.
TEST_F(Survive, ASecondSignalEndsAtOnceWithoutTemporaryFiles) {
    const std::string n = dir.string();
    // A large grid whose final writes take a while.
    TChild child({FERLAN_BATCH, "--size", "100", "100", "100", "--steps", "1000000", "--dump", n + "/s.dump", "--vtk",
                  n + "/s.vti", "--hrr", n + "/s.hrr", "--checkpoint-every", "1", n + "/every.zvs"},
                 dir / "out.txt", dir / "err.txt");
    ASSERT_TRUE(ferlan::support::WaitUntil([&] { return fs::exists(dir / "every.zvs"); }, 120.0));
    child.Signal(SIGTERM);
    child.Signal(SIGTERM);
    const int status = child.Wait();
    EXPECT_TRUE(status == 143) << status;
    EXPECT_FALSE(AnyTemporary(dir)) << ::testing::PrintToString(Names(dir));
}

// An output that fails loses no other: the final ones that can be written
// are, and a failure during the run stops it after that iteration with
// every output written as at its end; each failure on its own line, exit
// status 2. The state and the files written are those of a run of as many
// iterations that failed nowhere.
TEST_F(Survive, AFailedOutputLosesNoOther) {
    const std::string n = dir.string();
    const struct {
        const char* name;
        std::string args;
        int ran;                 // iterations before the run ended
        std::vector<std::string> errors;
        std::vector<std::string> written;  // each also written by the run that failed nowhere
    } cases[] = {
        {"the dump and the heat release onto a full device",
         " --steps 20 --dump /dev/full --hrr /dev/full --vtk " + n + "/f.vti --checkpoint " + n + "/ck.zvs", 20,
         {"cannot write '/dev/full': No space left on device", "cannot write '/dev/full': No space left on device"},
         {"f.vti", "ck.zvs"}},
        {"the field file of iteration 10 onto a folder",
         " --steps 20 --vtk-every 5 " + n + "/s --dump " + n + "/d.dump --checkpoint " + n + "/ck.zvs", 10,
         {"cannot write '" + n + "/s_000010.vti': Is a directory"},
         {"d.dump", "ck.zvs", "s_000005.vti"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "ref");
        fs::create_directory(dir / "ref");
        fs::create_directory(dir / "s_000010.vti");
        const TCommandResult r = RunBatch(Room() + c.args);
        EXPECT_EQ(r.status, 2);
        std::string errors;
        for (const std::string& e : c.errors) errors += "ferlan-batch: " + e + "\n";
        EXPECT_EQ(r.err, errors);
        fs::remove(dir / "s_000010.vti");
        std::string args = c.args;
        for (size_t at = 0; (at = args.find(n + "/", at)) != std::string::npos; at += n.size() + 5)
            args.replace(at, n.size() + 1, n + "/ref/");
        for (size_t at; (at = args.find("/dev/full")) != std::string::npos;) args.replace(at, 9, n + "/ref/full");
        args.replace(args.find("--steps 20"), 10, "--steps " + std::to_string(c.ran));
        ASSERT_EQ(RunBatch(Room() + args).status, 0);
        for (const std::string& name : c.written) {
            ASSERT_TRUE(fs::exists(dir / name)) << name;
            EXPECT_TRUE(Slurp(dir / name) == Slurp(dir / "ref" / name)) << name << " differs";
        }
        EXPECT_FALSE(AnyTemporary(dir)) << ::testing::PrintToString(Names(dir));
    }
}

// A signal before the first iteration, while the first field file of a
// series is written: the set-up ends, the outputs are written (the state
// at iteration 0 among them), one line says so, and no temporary file is
// left.
TEST_F(Survive, ASignalBeforeTheFirstIterationEndsWithTheOutputs) {
    const std::string n = dir.string();
    // A grid whose field file takes a while to write.
    TChild child({FERLAN_BATCH, "--size", "90", "90", "90", "--steps", "1000000", "--vtk-every", "1000", n + "/s", "--dump",
                  n + "/d.dump", "--checkpoint", n + "/ck.zvs"},
                 dir / "out.txt", dir / "err.txt");
    // The first field file's temporary file: its write is under way or
    // about to start.
    ASSERT_TRUE(ferlan::support::WaitUntil(
        [&] {
            for (const auto& e : fs::directory_iterator(dir))
                if (e.path().filename().string().rfind("s_000000.vti.", 0) == 0) return true;
            return false;
        },
        60.0));
    child.Signal(SIGINT);
    EXPECT_EQ(child.Wait(), 130);
    EXPECT_EQ(child.Err(), "ferlan-batch: stopped by SIGINT after iteration 0\n");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"c.txt", "out.txt", "err.txt", "s_000000.vti", "s.pvd", "d.dump",
                                                  "ck.zvs"}));
}

// A value that is not finite in a state, past its checksum: the first
// iteration after the restart reports it as an overflow, whichever field
// holds it (a fuel value where nothing burns raises no flag), exit 3.
TEST_F(Survive, NonFiniteValuesOfAStateAreReported) {
    const std::string state = (dir / "s.zvs").string();
    ASSERT_EQ(RunBatch(Room() + " --steps 1 --checkpoint " + state).status, 0);
    const std::string good = Slurp(state);
    ASSERT_EQ(RunBatch("--restart " + state + " --steps 2").status, 0);
    // Array blocks: U1 1, RHO 5, T 6, FUEL 7; a cell far from the seats.
    for (const auto& [array, field] : {std::pair{1, "U1"}, {5, "Rho"}, {6, "T"}, {7, "Fuel"}}) {
        SCOPED_TRACE(field);
        std::ofstream(dir / "bad.zvs", std::ios::binary)
            << ferlan::support::WithArrayValue(good, array, 10, 7, 5, std::numeric_limits<double>::quiet_NaN());
        const TCommandResult r = RunBatch("--restart " + (dir / "bad.zvs").string() + " --steps 2");
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(r.err.rfind("ferlan-batch: Overflow at iteration 2: ", 0), 0u) << r.err;
        if (std::string(field) == "Fuel") {
            EXPECT_NE(r.err.find("Fuel = NAN in cell x=10; y=7; z=5."), std::string::npos) << r.err;
        }
    }
}

// A state of 10^12 iterations with its own model time goes on at once, its
// rows numbered on from there and timed by its clock; a count or a model
// time no run writes is refused on one line.
TEST_F(Survive, AStateOfAnyCountGoesOnAtOnce) {
    namespace at = ferlan::support::head_at;
    using ferlan::support::WithHead;
    const std::string state = (dir / "s.zvs").string();
    ASSERT_EQ(RunBatch(Room() + " --steps 2 --checkpoint " + state).status, 0);
    const std::string good = Slurp(state);
    ferlan::TModelClock clock;
    clock.AddRepeated(0.002, 1000000000000);
    const std::string far = WithHead(WithHead(good, at::kIterations, int64_t(1000000000000)), at::kModelTime, clock.Time());
    std::ofstream(dir / "far.zvs", std::ios::binary) << far;
    const std::string csv = (dir / "p.csv").string();
    // A hang is cut off by timeout(1), status 124.
    const TCommandResult r = ferlan::support::RunShellCommand("timeout 60 " FERLAN_BATCH " --restart " +
                                                              (dir / "far.zvs").string() + " --steps 2 --probe 5 4 3 --csv " +
                                                              csv);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string rows = Rows("p.csv");
    EXPECT_EQ(rows.rfind("1000000000001,", 0), 0u) << rows;
    EXPECT_NE(rows.find("\n1000000000002,"), std::string::npos) << rows;
    clock.Add(0.002);
    char time[40];
    std::snprintf(time, sizeof time, "%.17g", clock.Time());
    EXPECT_EQ(std::stod(rows.substr(rows.find(',') + 1)), clock.Time()) << rows << " instead of " << time;
    const struct {
        const char* name;
        std::string bytes;
        const char* words;
    } refused[] = {
        {"10^12 with the time of 2", WithHead(good, at::kIterations, int64_t(1000000000000)),
         "where 1000000000000 iterations of 0.002 give"},
        {"a model time of -1", WithHead(good, at::kModelTime, -1.0), "a model time of -1, where 2 iterations"},
        {"calculation state 1000000", WithHead(good, at::kCalcState, int32_t(1000000)), "calculation state 1000000"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "bad.zvs", std::ios::binary) << c.bytes;
        const TCommandResult b = ferlan::support::RunShellCommand("timeout 60 " FERLAN_BATCH " --restart " +
                                                                  (dir / "bad.zvs").string());
        EXPECT_EQ(b.status, 2);
        EXPECT_EQ(b.err.rfind("ferlan-batch: '" + (dir / "bad.zvs").string() +
                                  "': the state file holds impossible values: ",
                              0),
                  0u)
            << b.err;
        EXPECT_NE(b.err.find(c.words), std::string::npos) << b.err;
        EXPECT_EQ(std::count(b.err.begin(), b.err.end(), '\n'), 1) << b.err;
    }
}

// Inputs that are no project, or that do nothing.
TEST_F(Survive, InputsThatAreNoProjectOrDoNothing) {
    std::ofstream(dir / "readme.md") << "# Read me\n\nSome words = more words\n";
    std::ofstream(dir / "empty.zvp");
    std::ofstream(dir / "nul.zvp", std::ios::binary) << std::string("N1 = 5\r\n\0\r\n", 11);
    for (const char* name : {"readme.md", "empty.zvp", "nul.zvp"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        const TCommandResult r = RunBatch("--project " + path + " --dump " + (dir / "d").string());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "ferlan-batch: '" + path + "': not a project file\n");
        EXPECT_FALSE(fs::exists(dir / "d"));
    }
    std::ofstream(dir / "skip.zvp") << "N1 = 6\r\nN2 = abc\r\ndT = 0\r\nN3 = 4\r\n";
    const struct {
        std::string args, warnings;
    } cases[] = {
        {"--size 5 5 5 --ignite", "ferlan-batch: warning: --ignite: the grid has no fire seat inside its outer cells, "
                                  "nothing was lit\n"},
        {"--size 5 5 5 --ignite --quiet", ""},
        {"--size 7 7 7 --cells " + (dir / "c.txt").string() + " --ignite", ""},
        {"--project " + (dir / "skip.zvp").string(),
         "ferlan-batch: warning: " + (dir / "skip.zvp").string() + ":2: N2 = abc: skipped, the value is not a number "
         "in range\nferlan-batch: warning: " + (dir / "skip.zvp").string() + ":3: dT = 0: skipped, the value is not "
         "a number in range\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const TCommandResult r = RunBatch(c.args + " --steps 1");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.warnings);
    }
    for (const char* dt : {"0", "-0.001", "-0,001"}) {
        const TCommandResult r = RunBatch(std::string("--size 5 5 5 --dt ") + dt);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--dt must be a number above 0"), std::string::npos) << r.err;
    }
}

// The progress line: on stderr when asked, rewritten in place; stdout as
// without it; --quiet silences it.
TEST_F(Survive, ProgressGoesToStderrOnly) {
    const std::string run = "--size 40 40 40 --steps 150";
    const TCommandResult plain = RunBatch(run);
    const TCommandResult shown = RunBatch(run + " --progress");
    ASSERT_EQ(shown.status, 0);
    const std::regex line(R"(\rferlan-batch: iteration \d+ of 150, t = [0-9.e+-]+, [0-9.]+ it/s, \d+ s left\x1b\[K)");
    EXPECT_TRUE(std::regex_search(shown.err, line)) << shown.err;
    ASSERT_FALSE(shown.err.empty());
    EXPECT_EQ(shown.err.back(), '\n');
    EXPECT_EQ(shown.out.substr(0, shown.out.find(" steps,")), plain.out.substr(0, plain.out.find(" steps,")));
    // Not a terminal, not asked: nothing.
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(RunBatch("--progress --quiet").status, 2);
}

// --quiet leaves only the outputs and the errors; with or without it, every
// message is English (bytes of ASCII alone).
TEST_F(Survive, QuietLeavesOutputsAndErrorsAndEveryMessageIsEnglish) {
    std::ofstream(dir / "hot.txt") << "6 6 4 16\n";
    const std::string dump = (dir / "d.dump").string();
    const struct {
        const char* name;
        std::string args;
        int status;
        const char* quietErr;  // what stderr starts with under --quiet; "" for nothing
        bool dumped;
    } cases[] = {
        {"a warning", "--size 5 5 5 --ignite --steps 2 --dump " + dump, 0, "", true},
        {"an overflow", "--size 12 9 7 --cells " + (dir / "hot.txt").string() + " --ignite --steps 30 --dump " + dump, 3,
         "ferlan-batch: Overflow at iteration ", true},
        {"an output that cannot be written", "--size 5 5 5 --steps 2 --dump " + (dir / "no" / "d.dump").string(), 2,
         "ferlan-batch: ", false},
    };
    const auto english = [](const std::string& s) {
        for (unsigned char c : s)
            if (c >= 0x80) return false;
        return true;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dump);
        const TCommandResult loud = RunBatch(c.args);
        EXPECT_EQ(loud.status, c.status);
        EXPECT_TRUE(english(loud.err)) << loud.err;
        EXPECT_TRUE(english(loud.out)) << loud.out;
        fs::remove(dump);
        const TCommandResult quiet = RunBatch(c.args + " --quiet");
        EXPECT_EQ(quiet.status, c.status);
        EXPECT_EQ(quiet.out, "");
        EXPECT_EQ(fs::exists(dump), c.dumped);
        if (*c.quietErr == '\0') {
            EXPECT_EQ(quiet.err, "");
        } else {
            EXPECT_EQ(quiet.err.rfind(c.quietErr, 0), 0u) << quiet.err;
            // One line: the error alone.
            EXPECT_EQ(std::count(quiet.err.begin(), quiet.err.end(), '\n'), 1) << quiet.err;
        }
    }
}

}  // namespace
