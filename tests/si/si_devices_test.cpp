// Devices and events of SI projects: the values from the SI fields
// against a hand computation from the same run's fields (a ceiling
// detector with its lag and trip, a layer column, box statistics), events
// at a model time (a door opened, the fire stopped, a stop), the refusals,
// and ferlan-batch's rows: the same in-process, after a restart and at any
// thread count, with an SI state without devices as it was.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "batch/batch_devices.h"
#include "batch/batch_setup.h"
#include "batch/si_devices.h"
#include "devices/devices.h"
#include "project/device_section.h"
#include "project/project_file.h"
#include "si/si_files.h"
#include "si_test_rooms.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace ferlan::si {
namespace {

using batch::StepSiDevices;
using batch::TIterationRecord;

uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

// The small two-room project with a window and a 20 kW burner (cell
// (4, 9, 5)), its devices and events from lines.
TModel Room(const std::vector<std::string>& devices, const std::vector<std::string>& events = {}) {
    TModel room = test::RoomWithDoor(16, 10, 10);
    test::Window(room, 3, 5, 4, 6);
    room.FirePeak = 20;
    for (const std::string& d : devices) AddDeviceLine(room, d, '.');
    for (const std::string& e : events) AddEventLine(room, e, '.');
    return room;
}

// A run of `steps` steps of the project's devices and events: every
// record, and the model.
struct TRun {
    TSiModel m;
    TDeviceRun devices;
    std::vector<TIterationRecord> records;
    int stop = 0;
};
void RunSteps(TRun& run, const TModel& project, int steps, int threads = 0,
         const std::function<void(const TRun&, const TIterationRecord&)>& each = {}) {
    run.m = MakeSiModel(project, threads);
    run.devices.Bind(project);
    std::vector<double> first;
    batch::SiDeviceValues(run.m, run.devices.Devices(), first);
    run.devices.Start(first);
    for (int s = 0; s < steps; ++s) {
        TIterationRecord r;
        double rate = 0.0;
        const bool went = StepSiDevices(run.m, run.devices, run.m.Steps, false, 0.0, rate, r);
        if (each) each(run, r);
        run.records.push_back(r);
        if (!went) {
            run.stop = r.Stop;
            break;
        }
    }
}

// A ceiling detector above the burner (T at (4, 2, 5), lag 0.5 s, setpoint
// 57 °C): its reported value after every step is the hand computation's
// from the step's own T there and the step's own dt, and it trips after
// the first step whose lagged value reaches 57.
TEST(SiDevices, ACeilingDetectorFollowsItsLagAndTripsAsComputedByHand) {
    const TModel project = Room({"det T 4 2 5 trip 57 up lag 0.5"});
    TRun run;
    double L = 20.0;  // the value before the first step: the ambient temperature
    int64_t handTrip = 0;
    bool varied = false;
    double firstDt = -1.0;
    RunSteps(run, project, 400, 0, [&](const TRun& r, const TIterationRecord& rec) {
        const double v = SiFieldValue(r.m, kSiT, 4, 2, 5);
        double a = r.m.LastDt / 0.5;
        if (a > 1.0) a = 1.0;
        L = L + a * (v - L);
        if (handTrip == 0 && L >= 57.0) handTrip = r.m.Steps;
        if (firstDt < 0.0) firstDt = r.m.LastDt;
        varied = varied || r.m.LastDt != firstDt;
        ASSERT_EQ(rec.Devices.size(), 1u);
        ASSERT_EQ(Bits(rec.Devices[0]), Bits(L)) << "step " << r.m.Steps;
    });
    EXPECT_TRUE(varied) << "the steps' dt never varied: the lag's dt is not tested";
    ASSERT_GT(handTrip, 1) << "the detector never reached 57 °C in the run";
    EXPECT_EQ(run.devices.State().Tripped[0], 1);
    EXPECT_EQ(run.devices.State().TripIteration[0], handTrip);
    int trips = 0;
    for (const TIterationRecord& r : run.records)
        for (const TDeviceHappening& h : r.Happened) {
            trips += h.Trip ? 1 : 0;
            EXPECT_EQ(h.Iteration, handTrip);
        }
    EXPECT_EQ(trips, 1);
}

// The layer over the burner room's column by the integral method on the
// temperatures in kelvin, to the bit; the interface comes down from the
// ceiling as the room fills. The boxes' statistics in the classic order.
TEST(SiDevices, ALayerComesDownAndBoxesGiveTheirStatistics) {
    const TModel project = Room({"lay layer 6 2 7 6 9 7", "up upper 6 2 7 6 9 7", "s T 2 2 2 9 9 9 sum",
                                 "mean U2 2 2 2 9 9 9 mean", "hi T 2 2 2 9 9 9 max", "lo U1 2 2 2 9 9 9 min"});
    TRun run;
    RunSteps(run, project, 300);
    const TSiModel& m = run.m;
    double t[8];
    for (int n = 0; n < 8; ++n) t[n] = SiFieldValue(m, kSiT, 6, 9 - n, 7) + kKelvin;
    const TLayerValues hand = LayerOfTemperatures(t, 8);
    const std::vector<double>& v = run.records.back().Devices;
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(Bits(v[0]), Bits(hand.Height));
    EXPECT_EQ(Bits(v[1]), Bits(hand.Upper - kKelvin));
    EXPECT_LT(v[0], 6.0) << "the hot layer has not come down";
    EXPECT_GT(v[1], 25.0);
    double sum = 0.0, mean = 0.0, hi = 0.0, lo = 0.0;
    for (int32_t i = 2; i <= 9; ++i) {
        double ps = 0.0, pm = 0.0, ph = 0.0, pl = 0.0;
        for (int32_t j = 2; j <= 9; ++j)
            for (int32_t k = 2; k <= 9; ++k) {
                const bool first = j == 2 && k == 2;
                ps = ps + SiFieldValue(m, kSiT, i, j, k);
                pm = pm + SiFieldValue(m, kSiU2, i, j, k);
                const double th = SiFieldValue(m, kSiT, i, j, k), ul = SiFieldValue(m, kSiU1, i, j, k);
                if (first || th > ph) ph = th;
                if (first || ul < pl) pl = ul;
            }
        sum = sum + ps, mean = mean + pm;
        if (i == 2 || ph > hi) hi = ph;
        if (i == 2 || pl < lo) lo = pl;
    }
    EXPECT_EQ(Bits(v[2]), Bits(sum));
    EXPECT_EQ(Bits(v[3]), Bits(mean / 512.0));
    EXPECT_EQ(Bits(v[4]), Bits(hi));
    EXPECT_EQ(Bits(v[5]), Bits(lo));
}

// Events at a model time, before the first step that starts at or after
// it: a door opened in a shut wall lets gas through, a fire stopped by a
// trip releases nothing more, a stop ends the run before its step.
TEST(SiDevices, EventsHappenAtTheModelsTime) {
    struct TCase {
        const char* name;
        std::vector<std::string> devices, events;
    };
    const TCase cases[] = {
        {"a door opened at 0.5 s", {"door U1 10 5 4 10 9 6 sum"}, {"at 0.5 code 0 10 5 4 10 9 6"}},
        {"the fire stopped when the detector trips", {"det T 4 2 5 trip 30 up"}, {"on det fire-stop"}},
        {"a stop at 0.3 s", {"t T 4 2 5"}, {"at 0.3 stop"}},
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(cases[c].name);
        TModel project = Room(cases[c].devices, cases[c].events);
        if (c == 0)  // the door of the inner wall (i = 9) shut, another wall at i = 10 to open
            for (int32_t j = 1; j <= 10; ++j)
                for (int32_t k = 1; k <= 10; ++k) project.Cells(10, j, k) = kWall;
        TRun run;
        std::vector<double> at{0.0};  // the model time after each step (before the first: 0)
        int64_t eventAfter = -1;
        RunSteps(run, project, 250, 0, [&](const TRun& r, const TIterationRecord& rec) {
            for (const TDeviceHappening& h : rec.Happened)
                if (!h.Trip) eventAfter = h.Iteration;
            if (rec.Stop == 0) at.push_back(r.m.Time);
        });
        ASSERT_GE(eventAfter, 1) << "the event did not happen";
        if (c != 1) {
            // Before the first step that starts at or after the event's time.
            const double time = c == 0 ? 0.5 : 0.3;
            EXPECT_GE(at[size_t(eventAfter)], time);
            EXPECT_LT(at[size_t(eventAfter) - 1], time);
        }
        ASSERT_GE(eventAfter, 0) << "the event did not happen";
        const TIterationRecord& last = run.records.back();
        if (c == 0) {
            // Shut before, open after: the door's flow is 0 until the event.
            for (size_t s = 0; s < run.records.size(); ++s)
                if (int64_t(s) < eventAfter) EXPECT_EQ(run.records[s].Devices[0], 0.0) << "step " << s + 1;
            EXPECT_NE(last.Devices[0], 0.0);
            EXPECT_EQ(run.m.Codes[(size_t(9) * 10 + 6) * 10 + 4], 0);
            EXPECT_GE(run.m.Time, 0.5);
        } else if (c == 1) {
            EXPECT_TRUE(run.m.FireStopped);
            EXPECT_EQ(SiFireRate(run.m, run.m.Time), 0.0);
        } else {
            EXPECT_EQ(run.stop, 1);
            EXPECT_GE(run.m.Time, 0.3);
            EXPECT_EQ(run.m.Steps, eventAfter);
        }
    }
}

TEST(SiDevices, FieldsTheSiModelHasNotAreRefused) {
    for (const char* line : {"r Rho 3 3 3", "f Fuel 2 2 2 4 4 4 sum"}) {
        SCOPED_TRACE(line);
        const TModel project = Room({line});
        try {
            batch::CheckSiDevices(project.Devices);
            ADD_FAILURE() << "not refused";
        } catch (const batch::InputError& e) {
            EXPECT_NE(std::string(e.what()).find("a field the SI model has not"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(project.Devices[0].Name), std::string::npos) << e.what();
        }
    }
    EXPECT_NO_THROW(batch::CheckSiDevices(Room({"a T 2 2 2", "b layer 2 2 2 2 9 2", "c P 2 2 2 3 3 3 max"}).Devices));
}

// A state's devices' block: written only with devices (or a stopped fire),
// read back whole; a state without is the same bytes as before.
TEST(SiDevices, TheStateCarriesADevicesBlockOnlyWhenThereIsOne) {
    TSiModel m = MakeSiModel(Room({}), 1);
    SiStep(m);
    std::ostringstream plain, none, with;
    WriteSiState(plain, m);
    WriteSiState(none, m, "");
    WriteSiState(with, m, std::string("abc\0def", 7));
    EXPECT_EQ(plain.str(), none.str());
    const size_t padded = size_t(m.N1 + 4) * size_t(m.N2 + 4) * size_t(m.N3 + 4);
    EXPECT_EQ(plain.str().size(), 8u + 12u + 8u * 8u + 5u * 8u + 6u + 8u + 8u + 4u * 8u + size_t(m.Cells()) +
                                      64u * padded + 4u);
    EXPECT_EQ(with.str().size(), plain.str().size() + 4u + 1u + 8u + 7u);
    TSiModel back;
    std::string block = "x";
    std::istringstream in(with.str());
    ReadSiState(in, back, "s.zvs", &block);
    EXPECT_EQ(block, std::string("abc\0def", 7));
    EXPECT_TRUE(test::SameSiBits(m, back));
    std::istringstream in2(plain.str());
    ReadSiState(in2, back, "s.zvs", &block);
    EXPECT_TRUE(block.empty());
    // A cut block is refused, the model left as it was.
    std::string cut = with.str();
    cut.erase(cut.size() - 6, 2);
    std::istringstream in3(cut);
    EXPECT_THROW(ReadSiState(in3, back, "s.zvs", &block), TSiFileError);
    EXPECT_TRUE(test::SameSiBits(m, back));
}

// --- ferlan-batch -----------------------------------------------------------

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

support::TCommandResult Batch(const std::string& args, const std::string& env = "") {
    return support::RunShellCommand(env + std::string(FERLAN_BATCH) + " " + args);
}

const char* const kLines =
    " --device 'det T 4 2 5 trip 300 up lag 3' --device 'lay layer 6 2 7 6 9 7' --device 'door U1 10 5 4 10 9 6 sum'"
    " --event 'at 0.6 open 10 5 4 10 9 6' --event 'on det fire-stop'";

// ferlan-batch's --devc and --devc-log rows are the in-process run's to
// the bit, the time column the SI model's time; a run continued from its
// state goes on with its devices as if it had never stopped; one thread
// and several give the same rows.
TEST(SiDevices, BatchRowsAreTheRunsAndContinueAfterARestart) {
    const support::TTempDir dir("ferlan-si-devc");
    TModel project = Room({});
    for (int32_t j = 1; j <= 10; ++j)
        for (int32_t k = 1; k <= 10; ++k) project.Cells(10, j, k) = kWall;
    const std::string path = (dir / "room.zvp").string(), n = dir.path().string();
    SaveProjectFile(path, project, '.');
    const auto whole = Batch("--project " + path + " --steps 300" + kLines + " --devc " + n + "/a.csv --devc-log " + n +
                             "/a.log");
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.out.find("ferlan-batch: device det tripped after step "), std::string::npos) << whole.out;
    EXPECT_NE(whole.out.find("ferlan-batch: event 1 happened after step "), std::string::npos) << whole.out;

    // The same run in-process.
    TModel lines = project;
    batch::DeviceOptions d;
    d.devices = {"det T 4 2 5 trip 300 up lag 3", "lay layer 6 2 7 6 9 7", "door U1 10 5 4 10 9 6 sum"};
    d.events = {"at 0.6 open 10 5 4 10 9 6", "on det fire-stop"};
    batch::AddDeviceLines(d, lines, '.');
    TRun run;
    std::string rows = batch::DevcHeader(lines.Devices), log = batch::DevcLogHeader();
    double before = 0.0;
    RunSteps(run, lines, 300, 0, [&](const TRun& r, const TIterationRecord& rec) {
        for (const TDeviceHappening& h : rec.Happened)
            log += batch::DevcLogRowAt(h.Iteration, h.Trip ? r.m.Time : before, h.Trip,
                                       h.Trip ? lines.Devices[size_t(h.Index)].Name : std::to_string(h.Index + 1));
        rows += batch::DevcRowAt(r.m.Steps, r.m.Time, rec.Devices);
        before = r.m.Time;
    });
    EXPECT_EQ(Slurp(dir / "a.csv"), rows);
    EXPECT_EQ(Slurp(dir / "a.log"), log);
    EXPECT_NE(log.find(",trip,det\n"), std::string::npos) << log;
    EXPECT_NE(log.find(",event,2\n"), std::string::npos) << log;
    EXPECT_GT(run.devices.State().TripIteration[0], 140) << "the detector tripped before the restart";

    // Stopped after 140 steps (after the door's event, in the detector's
    // lag before its trip near step 200) and continued.
    ASSERT_EQ(Batch("--quiet --project " + path + " --steps 140" + kLines + " --checkpoint " + n + "/s.zvs").status, 0);
    const auto rest = Batch("--quiet --restart " + n + "/s.zvs --steps 160 --devc " + n + "/b.csv --devc-log " + n +
                            "/b.log");
    ASSERT_EQ(rest.status, 0) << rest.err;
    std::istringstream all(rows);
    std::string line, tail = batch::DevcHeader(lines.Devices);
    for (int r = 0; std::getline(all, line); ++r)
        if (r > 140) tail += line + '\n';
    EXPECT_EQ(Slurp(dir / "b.csv"), tail);
    // The log after the restart holds what happened after step 140.
    std::istringstream events(log);
    std::string later = batch::DevcLogHeader();
    std::getline(events, line);
    while (std::getline(events, line))
        // A trip after step 140 or an event before step 141 on.
        if (std::stoll(line) > 140 || (std::stoll(line) == 140 && line.find(",event,") != std::string::npos))
            later += line + '\n';
    EXPECT_EQ(Slurp(dir / "b.log"), later);

    // One thread and three.
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(threads);
        const auto r = Batch("--quiet --project " + path + " --steps 300" + kLines + " --devc " + n + "/t.csv",
                             std::string("FERLAN_THREADS=") + threads + " ");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Slurp(dir / "t.csv"), rows);
    }
}

// Devices of fields the SI model has not, and a stop: the run's refusal
// before it starts (no output written), the stop's lines.
TEST(SiDevices, BatchRefusesBadDevicesAndStops) {
    const support::TTempDir dir("ferlan-si-devc");
    const std::string path = (dir / "room.zvp").string(), n = dir.path().string();
    SaveProjectFile(path, Room({}), '.');
    const struct {
        const char* line;
        std::string error;
    } bad[] = {
        {"--device 'r Rho 3 3 3'",
         "the device 'r' reads Rho, a field the SI model has not (its devices read U1 U2 U3 P T layer upper)"},
        {"--device 'f Fuel 2 2 2 4 4 4 sum'",
         "the device 'f' reads Fuel, a field the SI model has not (its devices read U1 U2 U3 P T layer upper)"},
        {"--device 'o T 20 2 2'", "--device 'o T 20 2 2': the device 'o' has cells outside the grid 16 x 10 x 10"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.line);
        const auto r = Batch("--project " + path + " --steps 5 " + c.line + " --devc " + n + "/x.csv");
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.err, "ferlan-batch: " + c.error + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "x.csv"));
    }
    const auto r = Batch("--project " + path + " --steps 500 --event 'at 0.25 stop' --devc-log " + n + "/s.log");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("ferlan-batch: event 1 happened after step "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ferlan-batch: stopped by event 1 after step "), std::string::npos) << r.out;
    const std::string log = Slurp(dir / "s.log");
    const size_t comma = log.find('\n') + 1;
    const long long step = std::stoll(log.substr(comma));
    EXPECT_GT(step, 0);
    EXPECT_LT(step, 500);
}

}  // namespace
}  // namespace ferlan::si
