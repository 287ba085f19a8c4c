// ferlan-batch's devices and events as a user calls them: the CSV files
// against the devices followed in the test over the same set-up, the stop,
// the lines on stdout, the options' errors; the CSV texts themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "batch/batch_devices.h"
#include "batch/batch_setup.h"
#include "devices/devices.h"
#include "project/device_section.h"
#include "project/project_file.h"
#include "support/run_command.h"
#include "support/small_model.h"
#include "support/temp_dir.h"

namespace ferlan {
namespace {

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Times are the iteration number times the step, printed with as many digits as reading them back
// needs: 3 * 0.1 gives 0.30000000000000004, not 0.3. The sign of a NaN is dropped, while that of a
// negative zero is kept.
TEST(BatchDevices, TheCsvTextsHaveRoundTripNumbersAndNaNAsNan) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(batch::DeviceNumberText(nan), "nan");
    EXPECT_EQ(batch::DeviceNumberText(-nan), "nan");
    EXPECT_EQ(batch::DevcRow(3, 0.1, {1.0 / 3.0, nan, -0.0, 1e-300, 2.5}),
              "3,0.30000000000000004,0.3333333333333333,nan,-0,1e-300,2.5\n");
    TDeviceDef a, b;
    a.Name = "a.1", b.Name = "B-2";
    EXPECT_EQ(batch::DevcHeader({a, b}), "iteration,time,a.1,B-2\n");
    EXPECT_EQ(batch::DevcLogHeader(), "iteration,time,kind,name\n");
    EXPECT_EQ(batch::DevcLogRow(7, 0.001, true, "det"), "7,0.007,trip,det\n");
    EXPECT_EQ(batch::DevcLogRow(0, 0.001, false, "2"), "0,0,event,2\n");
}

// Two rooms as a project: a wall at i = 8 with a closed door, a fire seat,
// the fire curve, a detector over the seat that opens the door, a stop.
std::string TwoRoomsProject() {
    TModel m = support::MakeModel(16, 10, 10, {.outer = true, .reset = false});
    // The wall spans j and k from 2 to 9, the cells inside the outer layer, so the two rooms are
    // joined only once the door's cells are opened.
    for (int32_t j = 2; j <= 9; ++j)
        for (int32_t k = 2; k <= 9; ++k) m.Cells(8, j, k) = kWall;
    m.Cells(4, 8, 5) = kFireSeat;
    m.dT = 0.001;
    m.FirePeak = 20.0;
    m.FireGrowth = 200.0;
    // The detector sits one cell nearer j = 1 than the seat, which is above it, as hot gas moves
    // towards smaller j.
    AddDeviceLine(m, "det T 4 7 5 trip 30 up lag 0.002", ',');
    AddDeviceLine(m, "door U1 8 6 4 8 8 6 sum", ',');
    AddDeviceLine(m, "hot T 2 2 2 7 9 9 max", ',');
    AddDeviceLine(m, "h layer 4 2 5 4 9 5", ',');
    AddDeviceLine(m, "up upper 4 2 5 4 9 5", ',');
    AddEventLine(m, "on det open 8 6 4 8 8 6", ',');
    // This is the project's second event. With dT = 0.001 the time 0.02 is reached after 20
    // iterations.
    AddEventLine(m, "at 0,02 stop", ',');
    return ProjectText(m, ',');
}

struct TFollowed {
    std::string devc, log;
    long long stoppedAfter = 0;
    int stopEvent = 0;
};

// The run followed here: the set-up ferlan-batch makes from `args`, then
// before each iteration the events, after it the devices.
TFollowed Follow(std::vector<std::string> args, long long steps, long long every) {
    // The pointers are taken only after the program name has been inserted, since the insertion
    // moves the strings.
    std::vector<char*> argv;
    args.insert(args.begin(), "ferlan-batch");
    for (std::string& a : args) argv.push_back(a.data());
    const batch::Options o = batch::ParseArgs(int(argv.size()), argv.data(), "ferlan-batch", "");
    TModel m;
    batch::SetUpModel(o, m, '.');
    // Lines from the options follow the project's own, so an --event option here becomes event 3
    // behind the project's two. They must be in the model before the run is bound to it.
    batch::AddDeviceLines(o.devices, m, '.');
    TDeviceRun run;
    run.Bind(m);
    run.Start(m);
    TFollowed f;
    f.devc = batch::DevcHeader(run.Devices());
    f.log = batch::DevcLogHeader();
    std::vector<TDeviceHappening> happened;
    // Appends what has happened to the log text and empties the list, so that no row is written
    // twice. A trip is named by its device, an event by its number counted from 1.
    auto log = [&] {
        for (const TDeviceHappening& h : happened)
            f.log += batch::DevcLogRow(h.Iteration, m.dT, h.Trip,
                                       h.Trip ? run.Devices()[size_t(h.Index)].Name : std::to_string(h.Index + 1));
        happened.clear();
    };
    for (long long ran = 0; ran < steps; ++ran) {
        const int stop = run.BeforeIteration(m, ran, &happened);
        // Logged before the stop is acted on, so that what happened in the same call as the stop
        // still gets its rows.
        log();
        if (stop >= 0) {
            // The loop ends before the next iteration is computed, so ran is the number of
            // iterations completed. If no event stops the run, both stop fields stay 0.
            f.stoppedAfter = ran;
            f.stopEvent = stop + 1;
            break;
        }
        CalcIteration(m);
        run.AfterIteration(m, ran + 1, &happened);
        log();
        // Rows are written for whole multiples of every: with every = 3 and a stop after 20
        // iterations the last row is that of iteration 18.
        if ((ran + 1) % every == 0) f.devc += batch::DevcRow(ran + 1, m.dT, run.State().Reported);
    }
    return f;
}

TEST(BatchDevices, TheRunnersFilesAreTheDevicesFollowedOverTheSameSetUp) {
    const support::TTempDir tmp("ferlan-devc");
    const std::string project = (tmp / "rooms.zvp").string();
    {
        // The inner block closes the stream, so the whole project is on disk before the program
        // reads it.
        std::ofstream out(project, std::ios::binary);
        out << TwoRoomsProject();
    }
    const std::vector<std::string> args = {"--project", project, "--ignite", "--device", "extra Fuel 4 8 5",
                                           "--event", "at 0.003 code 16 12 8 5 12 8 5"};
    // The steps and the row interval must equal the --steps 40 and --devc-every 3 of the command
    // below, or the files would differ.
    const TFollowed f = Follow(args, 40, 3);
    // The detector trips and its event opens the door before the stop.
    EXPECT_NE(f.log.find(",trip,det\n"), std::string::npos) << f.log;
    EXPECT_NE(f.log.find(",event,1\n"), std::string::npos) << f.log;
    EXPECT_NE(f.log.find(",event,3\n"), std::string::npos) << f.log;
    EXPECT_EQ(f.stopEvent, 2);
    // 0.02 / 0.001 is 20; one iteration either way is allowed for rounding in the time comparison.
    ASSERT_GE(f.stoppedAfter, 19);
    ASSERT_LE(f.stoppedAfter, 21);

    std::string command = std::string(FERLAN_BATCH) + " --steps 40 --devc-every 3";
    // Quoted because device and event lines contain spaces and must each reach the program as one
    // argument.
    for (const std::string& a : args) command += " '" + a + "'";
    command += " --devc " + (tmp / "d.csv").string() + " --devc-log " + (tmp / "l.csv").string() + " --dump " +
               (tmp / "fields.bin").string();
    const support::TCommandResult r = support::RunShellCommand(command);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadAll(tmp / "d.csv"), f.devc);
    EXPECT_EQ(ReadAll(tmp / "l.csv"), f.log);
    EXPECT_TRUE(std::filesystem::exists(tmp / "fields.bin"));
    EXPECT_NE(r.out.find("ferlan-batch: stopped by event 2 after iteration " + std::to_string(f.stoppedAfter) + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("ferlan-batch: device det tripped after iteration "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ferlan-batch: event 1 happened after iteration "), std::string::npos) << r.out;

    // --quiet: nothing on stdout, the same files.
    const support::TCommandResult q = support::RunShellCommand(command + " --quiet");
    EXPECT_EQ(q.status, 0) << q.err;
    EXPECT_EQ(q.out, "");
    EXPECT_EQ(ReadAll(tmp / "d.csv"), f.devc);
}

// The rows of a CSV text after its header whose iteration is above `after`.
std::string RowsAfter(const std::string& csv, long long after) {
    std::string kept;
    size_t at = csv.find('\n') + 1;
    while (at < csv.size()) {
        const size_t end = csv.find('\n', at);
        const std::string row = csv.substr(at, end + 1 - at);
        if (std::stoll(row) > after) kept += row;
        at = end + 1;
    }
    return kept;
}

TEST(BatchDevices, ARestartGoesOnInTheMiddleOfALagAndBetweenATripAndItsEvent) {
    const support::TTempDir tmp("ferlan-devc");
    const std::string project = (tmp / "rooms.zvp").string();
    {
        std::ofstream out(project, std::ios::binary);
        out << TwoRoomsProject();
    }
    const std::string batch = std::string(FERLAN_BATCH) + " --quiet";
    const std::string whole = batch + " --project " + project + " --ignite --steps 30";
    // Tag 0 names the files of the uninterrupted run, tag 1 those of the restarted one, which the
    // second cut overwrites.
    auto files = [&](const std::string& tag) {
        return " --devc " + (tmp / ("d" + tag)).string() + " --devc-log " + (tmp / ("l" + tag)).string() + " --dump " +
               (tmp / ("f" + tag)).string();
    };
    // The project's stop at 0.02 comes after the trip: the stop ends the run at 20.
    ASSERT_EQ(support::RunShellCommand(whole + files("0")).status, 0);
    const std::string log = ReadAll(tmp / "l0");
    const size_t tripAt = log.find(",trip,det\n");
    ASSERT_NE(tripAt, std::string::npos) << log;
    // Goes back from the match to the start of its row, where the iteration number stands.
    const long long trip = std::stoll(log.substr(log.rfind('\n', tripAt) + 1));
    // Keeps the earlier cut, trip - 3, at one iteration or more.
    ASSERT_GT(trip, 3);
    // After the tripping iteration (its event not yet happened), and in the
    // middle of the lag before it.
    for (const long long cut : {trip, trip - 3}) {
        SCOPED_TRACE(cut);
        const std::string state = (tmp / "s.zvs").string();
        ASSERT_EQ(support::RunShellCommand(batch + " --project " + project + " --ignite --steps " + std::to_string(cut) +
                                           " --checkpoint " + state)
                      .status,
                  0);
        // The restart gets no --project: the devices, their lag and any pending event have to come
        // from the state file. The steps left add up to the same 30, though the stop event ends
        // both runs sooner.
        ASSERT_EQ(support::RunShellCommand(batch + " --restart " + state + " --steps " + std::to_string(30 - cut) +
                                           files("1"))
                      .status,
                  0);
        // The field dumps must agree byte for byte, so the continued run may not differ even in
        // rounding.
        EXPECT_EQ(ReadAll(tmp / "f1"), ReadAll(tmp / "f0"));
        const std::string devc = ReadAll(tmp / "d1");
        // The header is compared on its own because RowsAfter leaves it out.
        EXPECT_EQ(devc.substr(0, devc.find('\n')), ReadAll(tmp / "d0").substr(0, devc.find('\n')));
        EXPECT_EQ(RowsAfter(devc, cut), RowsAfter(ReadAll(tmp / "d0"), cut));
        // The trips after the cut and the events before the iterations after it.
        std::string expected = batch::DevcLogHeader();
        for (size_t at = log.find('\n') + 1; at < log.size();) {
            const size_t end = log.find('\n', at);
            const std::string row = log.substr(at, end + 1 - at);
            const long long m = std::stoll(row);
            // A trip is logged with the number of the iteration just finished, an event with the
            // number finished before the next one starts. With a cut at 12, a trip row of 12
            // belongs to the first run, but an event row of 12 to the restarted one.
            if (row.find(",trip,") != std::string::npos ? m > cut : m >= cut) expected += row;
            at = end + 1;
        }
        EXPECT_EQ(ReadAll(tmp / "l1"), expected)
            << ReadAll(tmp / "l1");
    }
}

TEST(BatchDevices, BadDeviceOptionsStopBeforeTheRun) {
    const support::TTempDir tmp("ferlan-devc");
    struct TCase {
        std::string args;
        std::string error;
    };
    // Each error is the expected start of stderr. The grid has 5 cells each way, so i = 6 lies
    // outside it. No x.zvs is created, so the two --restart cases also show that the conflict is
    // reported rather than a file that cannot be read.
    const TCase cases[] = {
        {"--size 5 5 5 --device 'a T 1 2'", "ferlan-batch: --device 'a T 1 2': the device line 'a T 1 2' does not read"},
        {"--size 5 5 5 --device 'a T 6 1 1'", "ferlan-batch: --device 'a T 6 1 1': the device 'a' has cells outside"},
        {"--size 5 5 5 --device 'a T 1 1 1' --device 'a P 1 1 1'", "ferlan-batch: --device 'a P 1 1 1': the device 'a' is given twice"},
        {"--size 5 5 5 --event 'on b stop'", "ferlan-batch: --event 'on b stop': the event waits for an unknown device 'b'"},
        {"--size 5 5 5 --devc-every 2", "ferlan-batch: --devc-every needs --devc FILE"},
        {"--size 5 5 5 --devc-every 0 --devc x.csv", "ferlan-batch: N of --devc-every must be a whole number from 1"},
        {"--restart x.zvs --device 'a T 1 1 1'", "ferlan-batch: --restart and --device cannot be given together"},
        {"--restart x.zvs --event 'at 1 stop'", "ferlan-batch: --restart and --event cannot be given together"},
    };
    for (const TCase& c : cases) {
        const support::TCommandResult r =
            support::RunShellCommand("cd " + tmp.path().string() + " && " + FERLAN_BATCH + " " + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        // A search from the end limited to position 0 matches only at the very start, so further
        // text may follow the expected message.
        EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << c.args << "\n" << r.err;
        EXPECT_FALSE(std::filesystem::exists(tmp / "x.csv")) << c.args;
    }
}

}  // namespace
}  // namespace ferlan
