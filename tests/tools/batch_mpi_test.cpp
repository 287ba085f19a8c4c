// ferlan-batch-mpi against ferlan-batch: on 1, 2, 3 and 4 processes (more
// than this machine's cores: Open MPI oversubscribes), one or two threads
// each, every dump is the single process's byte for byte, across a table of grids whose codes and
// fires sit on and beside the slab borders; so are the devices' files, the
// lines that tell their trips and events, and the states, with boxes and
// events across the slabs' borders, and a state saved between a trip and
// its event goes on in either program; bad input ends every process with
// one message, never a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ferlan::support::TTempDir;

using Result = ferlan::support::TCommandResult;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// mpirun as the tests need it: as root Open MPI wants to be told that is
// meant, and more processes than cores are allowed. Leak checking of a
// sanitizer build stays off for the MPI library's own allocations. A
// process that hangs is ended after two minutes. Open MPI's hardware
// discovery is kept from opening every X server on the machine in search of
// GPUs (HWLOC_COMPONENTS=-gl): a process dies when one of them goes away,
// and the window tests' displays come and go.
std::string MpiCommand(int processes, const std::string& args, int threads = 1) {
    std::string env = "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_btl_vader_single_copy_mechanism=none";
    env += " HWLOC_COMPONENTS=-gl";
    env += " FERLAN_THREADS=" + std::to_string(threads);
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env += " ASAN_OPTIONS=" + std::string(asan) + ":detect_leaks=0";
    return env + " timeout 120 mpirun --oversubscribe -np " + std::to_string(processes) + " " FERLAN_BATCH_MPI " " +
           args;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// "i j k code" lines: walls, every source and fire seats on the planes
// where 2, 3 and 4 processes split a grid of 12 planes (after 3, 4, 6, 8
// and 9) and beside them.
std::string BorderCells(int32_t n2, int32_t n3) {
    std::ostringstream s;
    const int32_t planes[] = {3, 4, 5, 6, 7, 8, 9, 10};
    const int codes[] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 17, 18, 16};
    int n = 0;
    for (int32_t i : planes)
        for (int32_t j = 2; j < n2; j += 2)
            for (int32_t k = 2; k < n3; k += 3) s << i << ' ' << j << ' ' << k << ' ' << codes[n++ % 12] << '\n';
    return s.str();
}

struct TCase {
    const char* name;
    std::string args;
};

TEST(BatchMpi, EveryDumpIsTheSingleProcesssByteForByte) {
    const TTempDir dir("ferlan-batch-mpi");
    {
        std::ofstream(dir / "border.cells") << BorderCells(9, 8);
        std::ofstream(dir / "border.set") << "T 6 4 4 80.5\nT 7 4 4 90\nU1 4 5 5 3.25\nFuel 9 3 3 2\n";
        std::ofstream(dir / "seat.cells") << "3 3 3 16\n4 3 3 16\n";
    }
    const std::string d = dir.path().string();
    const TCase cases[] = {
        {"codes on and beside the borders", "--size 12 9 8 --cells " + d + "/border.cells --steps 4"},
        {"burning seats on the borders", "--size 12 9 8 --cells " + d + "/border.cells --dt 0.001 --ignite --steps 6"},
        {"values set on border planes", "--size 12 9 8 --set " + d + "/border.set --steps 3"},
        {"a room from a 3-D project", "--project " FERLAN_EXAMPLES "/room.zvp --dt 0.001 --ignite --steps 5"},
        {"a fire curve feeding seats on the borders",
         "--size 12 9 8 --cells " + d + "/border.cells --dt 0.001 --fire-peak 40 --fire-growth 2e6 --fire-end 0.005 "
         "--ignite --steps 8"},
        {"a fire curve in a room, the peak from the start",
         "--project " FERLAN_EXAMPLES "/room.zvp --dt 0.002 --fire-peak 15 --fire-growth 0 --ignite --steps 5"},
        {"a fire curve that is never lit", "--size 12 9 8 --cells " + d + "/border.cells --fire-peak 40 --steps 3"},
        {"a fire curve that overflows", "--size 6 5 5 --cells " + d + "/seat.cells --dt 4 --fire-peak 1e6 --ignite --steps 4"},
        {"one plane along the split", "--size 1 6 5 --steps 3"},
        {"two planes along the split", "--size 2 6 5 --ignite --steps 3"},
        {"three planes along the split", "--size 3 6 5 --steps 3"},
        {"five planes: fewer than two each", "--size 5 6 5 --steps 3"},
        {"one cell across: j", "--size 12 1 5 --steps 3"},
        {"two cells across: j", "--size 12 2 5 --steps 3"},
        {"three cells across: k", "--size 12 6 3 --steps 3"},
        {"one cell across: k", "--size 12 6 1 --steps 3"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With the heat-release record, the same file too.
        const std::string ref = d + "/ref.dump", refHeat = d + "/ref.hrr.csv";
        const Result single = ferlan::support::RunShellCommand(std::string(FERLAN_BATCH) + " " + c.args + " --dump " +
                                                               ref + " --hrr " + refHeat);
        // 3: the run overflowed (the fire curve's case), and went to its end.
        ASSERT_TRUE(single.status == 0 || single.status == 3) << single.err;
        const std::string want = Slurp(ref), wantHeat = Slurp(refHeat);
        ASSERT_GT(want.size(), 20u);
        ASSERT_GT(Count(wantHeat, "\n"), 1u);
        // Processes x threads each.
        for (const auto [p, t] : {std::pair{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {4, 1}}) {
            SCOPED_TRACE(testing::Message() << p << " processes x " << t << " threads");
            const std::string got = d + "/mpi.dump", gotHeat = d + "/mpi.hrr.csv";
            fs::remove(got);
            fs::remove(gotHeat);
            const Result r =
                ferlan::support::RunShellCommand(MpiCommand(p, c.args + " --dump " + got + " --hrr " + gotHeat, t));
            ASSERT_EQ(r.status, single.status) << r.err;
            EXPECT_TRUE(Slurp(got) == want) << "the dump differs";
            EXPECT_EQ(Slurp(gotHeat), wantHeat);
            EXPECT_EQ(Count(r.out, "bytes sent per step"), size_t(p)) << r.out;
        }
    }
}

// What a run says of its devices and events on stdout (trips, events, a
// stop), each program's name left out.
std::string DeviceLines(const std::string& out) {
    std::istringstream in(out);
    std::string said;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" tripped after iteration ") == std::string::npos &&
            line.find(" happened after iteration ") == std::string::npos &&
            line.find("stopped by event ") == std::string::npos)
            continue;
        said += line.substr(line.find(": ") + 2) + '\n';
    }
    return said;
}

// The devices of examples/room.zvp and more across the slabs' borders (a
// room of 40 planes: 2, 3 and 4 processes split it after 10, 13, 14, 20,
// 27 and 30), every statistic, a lag and a trip; events that shut the
// door at once and open it at a time, a wall and the fire's end when the
// detector trips, and a stop.
const char* const kRoomDevices =
    " --device 'tmax T 5 2 3 35 18 18 max' --device 'vsum U2 12 2 2 30 10 18 sum'"
    " --device 'pmin P 6 2 2 34 19 19 min' --device 'rmean Rho 9 3 3 31 12 12 mean'"
    " --device 'hot T 5 2 3 35 18 18 max trip 200 up lag 0.01'"
    " --event 'at 0 wall 24 9 9 24 19 12' --event 'at 0.03 open 24 9 9 24 19 12'"
    " --event 'on hot wall 12 2 2 30 3 18' --event 'on hot fire-stop' --event 'at 0.036 stop'";

// The devices' files, the dump and the state of ferlan-batch and of
// ferlan-batch-mpi at each of `runs` (processes x threads), byte for byte,
// and the lines on stdout that tell the trips and events; the last run's
// output.
std::string SameDeviceFiles(const std::string& d, const std::string& args,
                            std::initializer_list<std::pair<int, int>> runs) {
    const std::string files[] = {"devc.csv", "log.csv", "fields.dump", "state.zvs"};
    auto outputs = [&](const std::string& tag) {
        return " --devc-every 2 --devc " + d + "/" + tag + "devc.csv --devc-log " + d + "/" + tag + "log.csv --dump " +
               d + "/" + tag + "fields.dump --checkpoint " + d + "/" + tag + "state.zvs";
    };
    const Result single = ferlan::support::RunShellCommand(std::string(FERLAN_BATCH) + " " + args + outputs("ref"));
    EXPECT_TRUE(single.status == 0 || single.status == 3) << single.err;
    EXPECT_NE(Slurp(d + "/refdevc.csv"), "");
    std::string out;
    for (const auto [p, t] : runs) {
        SCOPED_TRACE(testing::Message() << p << " processes x " << t << " threads");
        for (const std::string& f : files) fs::remove(d + "/mpi" + f);
        const Result r = ferlan::support::RunShellCommand(MpiCommand(p, args + outputs("mpi"), t));
        EXPECT_EQ(r.status, single.status) << r.err;
        for (const std::string& f : files) EXPECT_TRUE(Slurp(d + "/mpi" + f) == Slurp(d + "/ref" + f)) << f;
        EXPECT_EQ(DeviceLines(r.out), DeviceLines(single.out));
        out = r.out;
    }
    return out;
}

// The room's devices and more, and its events, given as options and as
// the project's own (saved by either program the same).
TEST(BatchMpi, DevicesAndEventsAreTheSingleProcesss) {
    const TTempDir dir("ferlan-batch-mpi");
    const std::string d = dir.path().string();
    const std::string room = "--project " FERLAN_EXAMPLES "/room.zvp --ignite --steps 60";
    const std::string out = SameDeviceFiles(d, room + kRoomDevices, {{1, 1}, {1, 2}, {2, 2}, {3, 1}, {4, 1}});
    EXPECT_EQ(DeviceLines(out),
              "event 1 happened after iteration 0 (t = 0)\n"
              "device hot tripped after iteration 23 (t = 0.023)\n"
              "event 3 happened after iteration 23 (t = 0.023)\n"
              "event 4 happened after iteration 23 (t = 0.023)\n"
              "event 2 happened after iteration 30 (t = 0.03)\n"
              "event 5 happened after iteration 36 (t = 0.036000000000000004)\n"
              "stopped by event 5 after iteration 36\n")
        << out;
    // A run a stop ended counts the iterations it ran.
    EXPECT_NE(out.find("ferlan-batch-mpi: grid 40 x 20 x 20, 36 steps,"), std::string::npos) << out;

    // The same devices and events as the project's own: the same files.
    const Result saved = ferlan::support::RunShellCommand(std::string(FERLAN_BATCH) + " " + room + kRoomDevices +
                                                          " --steps 0 --save " + d + "/rooms.zvp");
    ASSERT_EQ(saved.status, 0) << saved.err;
    const std::string project = Slurp(dir / "rooms.zvp");
    ASSERT_NE(project.find("Events = {"), std::string::npos) << project;
    const Result r = ferlan::support::RunShellCommand(
        MpiCommand(2, "--project " + d + "/rooms.zvp --ignite --steps 60 --save " + d + "/again.zvp --devc-every 2 --devc " +
                          d + "/p.csv --devc-log " + d + "/p.log --dump " + d + "/p.dump"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(dir / "again.zvp"), project);
    EXPECT_EQ(Slurp(dir / "p.csv"), Slurp(dir / "refdevc.csv"));
    EXPECT_EQ(Slurp(dir / "p.log"), Slurp(dir / "reflog.csv"));
    EXPECT_TRUE(Slurp(dir / "p.dump") == Slurp(dir / "reffields.dump"));
}

TEST(BatchMpi, DevicesOnSmallGridsAreTheSingleProcesss) {
    const TTempDir dir("ferlan-batch-mpi");
    const std::string d = dir.path().string();
    std::ofstream(dir / "seat.cells") << "3 3 3 16\n";
    {
        SCOPED_TRACE("a fire seat made by an event");
        // Made before iteration 3 across the slabs of ranks 1 and 2 of
        // three: it takes the new calculation's fuel seed and the fire
        // curve's feed.
        SameDeviceFiles(d,
                        "--size 12 9 8 --dt 0.001 --fire-peak 40 --ignite --steps 6 --device 'f Fuel 1 1 1 12 9 8 sum'"
                        " --device 't T 1 1 1 12 9 8 max' --device 'c Fuel 5 4 4' --event 'at 0.002 code 16 5 4 4 8 4 4'",
                        {{3, 1}, {4, 1}});
        EXPECT_NE(Slurp(dir / "refdevc.csv").find("\n4,0.004,5.28,10,5.04\n"), std::string::npos)
            << Slurp(dir / "refdevc.csv");
    }
    {
        SCOPED_TRACE("values that overflow: NaN in boxes and columns");
        SameDeviceFiles(d,
                        "--size 6 5 5 --cells " + d + "/seat.cells --dt 4 --fire-peak 1e6 --ignite --steps 4"
                        " --device 'a U1 1 1 1 6 5 5 max' --device 'b U1 1 1 1 6 5 5 min' --device 'c T 2 2 2 5 4 4 mean'"
                        " --device 'l layer 3 1 3 3 5 3' --device 'u upper 4 1 3 4 5 3'",
                        {{3, 1}});
        EXPECT_NE(Slurp(dir / "refdevc.csv").find("nan"), std::string::npos);
    }
    {
        SCOPED_TRACE("idle processes and a stop before the first iteration");
        const std::string out = SameDeviceFiles(
            d, "--size 5 6 5 --steps 3 --device 'a U1 1 1 1 5 6 5 sum' --device 'c P 5 6 5' --event 'at 0 stop'", {{4, 1}});
        EXPECT_EQ(DeviceLines(out), "event 1 happened after iteration 0 (t = 0)\nstopped by event 1 after iteration 0\n");
    }
}

// A state saved after the iteration at which the detector trips, before
// the events it sets off, and continued by the other program at another
// number of processes: every file of the run is that of the run in one go.
TEST(BatchMpi, ARestartBetweenATripAndItsEventGoesOnInEitherProgram) {
    const TTempDir dir("ferlan-batch-mpi");
    const std::string d = dir.path().string();
    const std::string room = "--project " FERLAN_EXAMPLES "/room.zvp --ignite" + std::string(kRoomDevices);
    auto outputs = [&](const std::string& tag) {
        return " --devc " + d + "/" + tag + ".csv --devc-log " + d + "/" + tag + ".log --dump " + d + "/" + tag +
               ".dump --checkpoint " + d + "/" + tag + ".zvs";
    };
    const Result whole = ferlan::support::RunShellCommand(std::string(FERLAN_BATCH) + " " + room + " --steps 60" + outputs("whole"));
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string log = Slurp(dir / "whole.log");
    ASSERT_NE(log.find("\n23,0.023,trip,hot\n23,0.023,event,3\n"), std::string::npos) << log;
    const Result cut = ferlan::support::RunShellCommand(std::string(FERLAN_BATCH) + " " + room + " --steps 23 --checkpoint " + d + "/cut.zvs");
    ASSERT_EQ(cut.status, 0) << cut.err;
    // The rows of a CSV text after its header whose iteration is from `from` on.
    auto rowsFrom = [](const std::string& csv, long long from) {
        std::string kept;
        for (size_t at = csv.find('\n') + 1; at < csv.size();) {
            const size_t end = csv.find('\n', at);
            if (std::stoll(csv.substr(at)) >= from) kept += csv.substr(at, end + 1 - at);
            at = end + 1;
        }
        return kept;
    };
    const struct {
        int saver, continuer;  // processes; 0: ferlan-batch
    } cases[] = {{0, 3}, {4, 0}, {2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "saved on " << c.saver << ", continued on " << c.continuer);
        const std::string save = room + " --steps 23 --checkpoint " + d + "/a.zvs";
        const Result a = c.saver == 0 ? ferlan::support::RunShellCommand(std::string(FERLAN_BATCH) + " " + save)
                                      : ferlan::support::RunShellCommand(MpiCommand(c.saver, save));
        ASSERT_EQ(a.status, 0) << a.err;
        EXPECT_TRUE(Slurp(dir / "a.zvs") == Slurp(dir / "cut.zvs")) << "the state after the trip differs";
        const std::string go = "--restart " + d + "/a.zvs --steps 37" + outputs("b");
        const Result b = c.continuer == 0 ? ferlan::support::RunShellCommand(std::string(FERLAN_BATCH) + " " + go)
                                          : ferlan::support::RunShellCommand(MpiCommand(c.continuer, go));
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_TRUE(Slurp(dir / "b.dump") == Slurp(dir / "whole.dump")) << "the dump differs";
        EXPECT_TRUE(Slurp(dir / "b.zvs") == Slurp(dir / "whole.zvs")) << "the final state differs";
        EXPECT_EQ(rowsFrom(Slurp(dir / "b.csv"), 24), rowsFrom(Slurp(dir / "whole.csv"), 24));
        // The trip is the state's; its events come first after the restart.
        EXPECT_EQ(Slurp(dir / "b.log"), "iteration,time,kind,name\n" + log.substr(log.find("23,0.023,event,3")));
        EXPECT_EQ(DeviceLines(b.out),
                  "event 3 happened after iteration 23 (t = 0.023)\n"
                  "event 4 happened after iteration 23 (t = 0.023)\n"
                  "event 2 happened after iteration 30 (t = 0.03)\n"
                  "event 5 happened after iteration 36 (t = 0.036000000000000004)\n"
                  "stopped by event 5 after iteration 36\n")
            << b.out;
    }
}

TEST(BatchMpi, FieldFilesAndTheirCollectionAreTheSingleProcesss) {
    const TTempDir dir("ferlan-batch-mpi");
    const std::string d = dir.path().string();
    fs::create_directories(dir / "one");
    const std::string args = "--project " FERLAN_EXAMPLES "/room.zvp --dt 0.001 --ignite --steps 5 ";
    const Result single =
        ferlan::support::RunShellCommand(std::string(FERLAN_BATCH) + " " + args + "--vtk " + d + "/one.vti --vtk-every 2 " + d + "/one/f");
    ASSERT_EQ(single.status, 0) << single.err;
    const char* const series[] = {"f.pvd", "f_000000.vti", "f_000002.vti", "f_000004.vti"};
    for (int p = 1; p <= 4; ++p) {
        SCOPED_TRACE(testing::Message() << p << " processes");
        const fs::path many = dir / ("many" + std::to_string(p));
        fs::create_directories(many);
        const Result r = ferlan::support::RunShellCommand(
            MpiCommand(p, args + "--vtk " + (many / "f.vti").string() + " --vtk-every 2 " + (many / "f").string()));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Slurp(many / "f.vti") == Slurp(dir / "one.vti")) << "the field file differs";
        for (const char* name : series) EXPECT_TRUE(Slurp(many / name) == Slurp(dir / "one" / name)) << name;
    }
}

TEST(BatchMpi, ProbeRowsAndOverflowReportAreTheSingleProcesss) {
    const TTempDir dir("ferlan-batch-mpi");
    const std::string d = dir.path().string();
    // The probe in the third of four slabs; a time step that overflows.
    const std::string args = "--project " FERLAN_EXAMPLES "/room.zvp --ignite --dt 5 --steps 6 --probe 25 3 10 --csv ";
    const Result single = ferlan::support::RunShellCommand(std::string(FERLAN_BATCH) + " " + args + d + "/ref.csv");
    ASSERT_EQ(single.status, 3) << single.err;  // the status of a run that overflowed
    ASSERT_EQ(Count(single.err, "Overflow at iteration"), 1u) << single.err;
    const std::string report = single.err.substr(single.err.find("Overflow at iteration"));
    for (int p : {2, 4}) {
        SCOPED_TRACE(p);
        const Result r = ferlan::support::RunShellCommand(MpiCommand(p, args + d + "/mpi.csv"));
        ASSERT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(Slurp(d + "/mpi.csv"), Slurp(d + "/ref.csv"));
        EXPECT_EQ(Count(r.err, "Overflow at iteration"), 1u) << r.err;
        EXPECT_NE(r.err.find(report), std::string::npos) << r.err << "\ninstead of\n" << report;
    }
}

TEST(BatchMpi, BadInputEndsEveryProcessWithOneMessage) {
    const TTempDir dir("ferlan-batch-mpi");
    const std::string d = dir.path().string();
    {
        std::ofstream(dir / "bad.cells") << "1 1 1 7\n99 1 1 1\n";
        std::ofstream(dir / "deep.zvp") << "N1 = 3\r\nN2 = 3\r\nN3 = 2\r\nLayer 3 = {\r\n2\t2\t2\r\n}\r\n";
        std::ofstream(d + "/old.dump") << "kept";
    }
    const struct {
        const char* name;
        std::string args;
        const char* says;
    } cases[] = {
        {"a project that is not there", "--project " + d + "/missing.zvp", "missing.zvp"},
        {"a cell outside the grid", "--size 8 6 5 --cells " + d + "/bad.cells", "bad.cells:2"},
        {"a size out of range", "--size 0 5 5", "N1"},
        {"an unknown option", "--fast", "--fast"},
        {"a dump in a missing folder", "--size 8 6 5 --dump " + d + "/no/such/folder/x.dump", "x.dump"},
        {"a probe outside the grid", "--size 8 6 5 --probe 9 1 1 --csv " + d + "/p.csv", "--probe"},
        {"a field file in a missing folder", "--size 8 6 5 --vtk " + d + "/no/f.vti", "f.vti"},
        {"a layer outside the project's grid", "--project " + d + "/deep.zvp",
         "deep.zvp:4: layer 3 lies outside the grid (1 to 2)\n"},
        {"a device outside the grid", "--size 8 6 5 --device 'a T 9 1 1'",
         "--device 'a T 9 1 1': the device 'a' has cells outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = ferlan::support::RunShellCommand(MpiCommand(3, c.args));
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_EQ(Count(r.err, "ferlan-batch-mpi: "), 1u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // In English throughout: no Cyrillic letter (UTF-8 lead bytes D0, D1).
        EXPECT_EQ(r.err.find_first_of("\xD0\xD1"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Slurp(d + "/old.dump"), "kept");
    // A failed dump leaves no temporary file behind.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// More threads than cores: one warning from the whole run, whatever the
// number of processes; none when the cores suffice.
TEST(BatchMpi, OversubscriptionIsSaidOnce) {
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const struct {
        int processes, threads;
        size_t warnings;
    } cases[] = {{1, 1, 0}, {2, cores, 1}, {3, cores, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.processes << " processes x " << c.threads << " threads");
        const Result r = ferlan::support::RunShellCommand(MpiCommand(c.processes, "--size 8 6 5 --steps 1", c.threads));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Count(r.err, "warning"), c.warnings) << r.err;
        if (c.warnings) EXPECT_NE(r.err.find(std::to_string(c.processes * c.threads) + " threads"), std::string::npos) << r.err;
    }
}

TEST(BatchMpi, IgniteWithoutAFireSeatIsSaidOnce) {
    const TTempDir dir("ferlan-batch-mpi");
    // One fire seat, in the plane the last of three processes holds.
    std::ofstream(dir / "seat.txt") << "7 3 3 16\n";
    const std::string seat = "--size 8 6 5 --cells " + (dir / "seat.txt").string() + " --ignite --steps 1";
    const std::string none = "--size 8 6 5 --ignite --steps 1";
    const std::string warning = "ferlan-batch-mpi: warning: --ignite: the grid has no fire seat inside its outer "
                                "cells, nothing was lit\n";
    const struct {
        int processes;
        std::string args, err;
    } cases[] = {
        {1, none, warning}, {3, none, warning}, {3, none + " --quiet", ""}, {1, seat, ""}, {3, seat, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.processes << " processes: " << c.args);
        const Result r = ferlan::support::RunShellCommand(MpiCommand(c.processes, c.args));
        EXPECT_EQ(r.status, 0) << r.err;
        // Without the oversubscription warning, which depends on the machine's cores.
        std::istringstream lines(r.err);
        std::string err;
        for (std::string line; std::getline(lines, line);)
            if (line.find("FERLAN_THREADS") == std::string::npos) err += line + '\n';
        EXPECT_EQ(err, c.err) << r.err;
    }
}

TEST(BatchMpi, HelpAndVersionAnswerOnce) {
    const TTempDir dir("ferlan-batch-mpi");
    const Result help = ferlan::support::RunShellCommand(MpiCommand(3, "--help"));
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(Count(help.out, "Usage: ferlan-batch-mpi"), 1u) << help.out;
    const Result version = ferlan::support::RunShellCommand(MpiCommand(2, "--version"));
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(Count(version.out, "ferlan-batch-mpi (Ферлан)"), 1u) << version.out;
}

}  // namespace
