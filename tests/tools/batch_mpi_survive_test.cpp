// ferlan-batch-mpi's long runs: outputs tried on every process before the
// first iteration, SIGTERM through mpirun, the status of an overflow, and
// the options it does not take.
#include <cstdlib>
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/child_process.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ferlan::support::TChild;
using ferlan::support::TCommandResult;

const char* const kMpiEnv[] = {"OMPI_ALLOW_RUN_AS_ROOT=1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1",
                               "OMPI_MCA_btl_vader_single_copy_mechanism=none", "FERLAN_THREADS=1"};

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

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class MpiSurvive : public ::testing::Test {
protected:
    const ferlan::support::TTempDir tmp{"ferlan-mpi-survive"};
    const fs::path dir = tmp.path();
};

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

// SIGTERM to mpirun reaches every process: they stop after the same
// iteration, write their outputs, and one line says where; the dump and the
// heat release are ferlan-batch's after as many iterations.
TEST_F(MpiSurvive, SigtermThroughMpirunStopsEveryProcessWithItsOutputs) {
    const std::string n = dir.string();
    std::vector<std::string> env(std::begin(kMpiEnv), std::end(kMpiEnv));
    if (const std::string san = SanitizerEnv(); !san.empty()) env.push_back(san);
    TChild child({"/usr/bin/mpirun", "--oversubscribe", "-np", "3", FERLAN_BATCH_MPI, "--size", "30", "24", "20",
                  "--steps", "10000000", "--dump", n + "/m.dump", "--hrr", n + "/m.hrr", "--progress"},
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
                                                                "/b.hrr");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(TChild::Slurp(dir / "m.dump"), TChild::Slurp(dir / "b.dump"));
    EXPECT_EQ(TChild::Slurp(dir / "m.hrr"), TChild::Slurp(dir / "b.hrr"));
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "m.dump" || name == "m.hrr" || name == "b.dump" || name == "b.hrr" || name == "out.txt" ||
                    name == "err.txt")
            << "left behind: " << name;
    }
}

// An overflowed run goes to its end with status 3; options of state files
// are refused as usage errors rather than ignored.
TEST_F(MpiSurvive, OverflowStatusAndRefusedOptions) {
    std::ofstream(dir / "c.txt") << "6 6 4 16\n";
    const TCommandResult over =
        RunMpi(2, "--size 12 9 7 --cells " + (dir / "c.txt").string() + " --ignite --steps 30 --dump " +
                      (dir / "d").string());
    EXPECT_EQ(over.status, 3) << over.err;
    EXPECT_TRUE(fs::exists(dir / "d"));
    for (const std::string& args : {std::string("--checkpoint s.zvs"), std::string("--checkpoint-every 2 s.zvs"),
                                    std::string("--restart s.zvs")}) {
        SCOPED_TRACE(args);
        const TCommandResult r = RunMpi(2, "--steps 1 " + args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(Count(r.err, "this program does not take them yet"), 1u) << r.err;
    }
}

}  // namespace
