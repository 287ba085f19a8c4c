// ferlan-batch with SI projects, as a user calls it: a run to a model
// time with the energy budget, a run continued from its state to the same
// dump, the classic model's options it refuses, and the MPI runner's one
// line.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "project/project_file.h"
#include "si/si_files.h"
#include "si_test_rooms.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace ferlan::si {
namespace {

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The small two-room project with a window, as an SI project file.
std::string WriteProjectFile(const support::TTempDir& dir) {
    TModel room = test::RoomWithDoor(16, 10, 10);
    test::Window(room, 3, 5, 4, 6);
    room.FirePeak = 20;
    const std::string path = (dir / "room.zvp").string();
    SaveProjectFile(path, room, '.');
    return path;
}

support::TCommandResult Batch(const std::string& args) {
    return support::RunShellCommand(std::string(FERLAN_BATCH) + " " + args);
}

TEST(SiBatch, RunsToAModelTimeWithTheEnergyBudget) {
    const support::TTempDir dir("ferlan-si");
    const std::string project = WriteProjectFile(dir);
    const auto r = Batch("--project " + project + " --time 1.5 --hrr " + (dir / "hrr.csv").string() + " --dump " +
                         (dir / "d.bin").string() + " --vtk " + (dir / "f.vti").string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("SI model"), std::string::npos) << r.out;
    std::istringstream rows(Slurp(dir / "hrr.csv"));
    std::string line, last;
    std::getline(rows, line);
    EXPECT_EQ(line, "step,time,hrr_kw,convective_kw,gas_heat_kj,released_kj,out_kj,difference_kj");
    while (std::getline(rows, line)) last = line;
    std::vector<double> v;
    std::istringstream cells(last);
    for (std::string c; std::getline(cells, c, ',');) v.push_back(std::stod(c));
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[1], 1.5);  // the last step ends on the time asked for
    EXPECT_EQ(v[2], 20.0);
    EXPECT_DOUBLE_EQ(v[3], 13.0);
    EXPECT_LE(std::abs(v[7]), 1e-9 * v[5]);
    EXPECT_NEAR(v[4], v[5] - v[6], 1e-9 * v[5]);
    // The dump names its model and carries the cell size.
    const std::string dump = Slurp(dir / "d.bin");
    ASSERT_GE(dump.size(), 28u);
    EXPECT_EQ(dump.substr(0, 8), kSiDumpMagic);
    double h;
    std::memcpy(&h, dump.data() + 20, 8);
    EXPECT_EQ(h, 0.1);
    EXPECT_EQ(dump.size(), 28u + 7u * 8u * 16u * 10u * 10u);
    EXPECT_NE(Slurp(dir / "f.vti").find("Spacing=\"0.10000000000000001 0.10000000000000001 0.10000000000000001\""),
              std::string::npos);
}

// An output that fails loses no other, as in a classic run: at the end
// (the heat record onto a full device) every other output is written; part
// of the way (the field file of step 10 onto a folder) the run stops after
// that step with its outputs. One line for each failure, exit status 2,
// and the dump and the state those of a run of as many steps.
TEST(SiBatch, AFailedOutputLosesNoOther) {
    const support::TTempDir dir("ferlan-si");
    const std::string project = WriteProjectFile(dir), n = dir.path().string();
    const struct {
        const char* name;
        std::string args, error;
        int ran;  // steps before the run ended
    } cases[] = {
        {"the heat record onto a full device", " --steps 12 --hrr /dev/full",
         "cannot write '/dev/full': No space left on device", 12},
        {"the field file of step 10 onto a folder", " --steps 12 --vtk-every 5 " + n + "/s",
         "cannot write '" + n + "/s_000010.vti': Is a directory", 10},
    };
    std::filesystem::create_directory(dir / "s_000010.vti");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r =
            Batch("--quiet --project " + project + c.args + " --dump " + n + "/d.bin --checkpoint " + n + "/c.zvs");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "ferlan-batch: " + c.error + "\n");
        ASSERT_EQ(Batch("--quiet --project " + project + " --steps " + std::to_string(c.ran) + " --dump " + n +
                        "/ref.bin --checkpoint " + n + "/ref.zvs")
                      .status,
                  0);
        EXPECT_TRUE(Slurp(dir / "d.bin") == Slurp(dir / "ref.bin")) << "the dump differs";
        EXPECT_TRUE(Slurp(dir / "c.zvs") == Slurp(dir / "ref.zvs")) << "the state differs";
    }
}

TEST(SiBatch, ARunContinuedFromItsStateGivesTheSameDump) {
    const support::TTempDir dir("ferlan-si");
    const std::string project = WriteProjectFile(dir);
    const std::string whole = (dir / "whole.bin").string(), part = (dir / "part.bin").string(),
                      state = (dir / "s.zvs").string();
    ASSERT_EQ(Batch("--quiet --project " + project + " --steps 60 --dump " + whole).status, 0);
    ASSERT_EQ(Batch("--quiet --project " + project + " --steps 35 --checkpoint " + state).status, 0);
    const auto r = Batch("--quiet --restart " + state + " --steps 25 --dump " + part);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(whole), Slurp(part));
}

TEST(SiBatch, RefusesWhatOnlyTheClassicModelTakes) {
    const support::TTempDir dir("ferlan-si");
    const std::string project = WriteProjectFile(dir);
    std::ofstream(dir / "set.txt") << "T 2 2 2 50\n";
    for (const std::string& args : {std::string("--ignite"), "--set " + (dir / "set.txt").string()}) {
        const auto r = Batch("--project " + project + " " + args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("SI project"), std::string::npos) << r.err;
    }
    // --time belongs to SI projects.
    const auto r = Batch("--size 10 10 10 --time 1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--time is for SI projects"), std::string::npos) << r.err;
}

#ifdef FERLAN_BATCH_MPI
TEST(SiBatch, TheMpiRunnerRefusesAnSiProjectWithOneLine) {
    const support::TTempDir dir("ferlan-si");
    const std::string project = WriteProjectFile(dir);
    const auto r = support::RunShellCommand(
        "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 timeout 120 mpirun --oversubscribe -np 2 "
        FERLAN_BATCH_MPI " --project " + project + " --steps 1");
    EXPECT_NE(r.status, 0);
    const std::string line = "ferlan-batch-mpi: an SI project runs in ferlan-batch only";
    const size_t at = r.err.find(line);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "said more than once: " << r.err;
}
#endif

}  // namespace
}  // namespace ferlan::si
