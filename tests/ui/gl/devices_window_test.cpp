// The window's devices and events against ferlan-batch's on the same
// project: the values after every iteration (--devc), the trips and events
// and the stop, the fields the events painted, and a state file keeping
// every lag, trip and event flag.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "project/state_file.h"
#include "ui/form_chart.h"
#include "ui_test_env.h"

namespace ferlan::test {
namespace {

// examples/room.zvp with two devices at the seat that trip early, an event
// on the second one's trip that walls a box in the right room, and a stop.
QString RoomWithEvents(const QTemporaryDir& dir) {
    std::ifstream in(FERLAN_EXAMPLES "/room.zvp", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const std::string devicesEnd = "right_layer\tlayer\t32\t2\t14\t32\t19\t14\r\n}\r\n";
    const size_t at = s.find(devicesEnd);
    EXPECT_NE(at, std::string::npos);
    s.replace(at, devicesEnd.size(),
              "right_layer\tlayer\t32\t2\t14\t32\t19\t14\r\n"
              "seat\tT\t10\t18\t10\ttrip\t60\tup\r\n"
              "hot\tT\t10\t17\t10\ttrip\t15\tup\r\n}\r\n"
              "Events = {\r\non\thot\twall\t30\t2\t2\t30\t5\t5\r\nat\t0,02\tstop\r\n}\r\n");
    const QString path = dir.filePath(QStringLiteral("events.zvp"));
    std::ofstream(path.toStdString(), std::ios::binary) << s;
    return path;
}

struct TBatchRun {
    std::vector<std::vector<double>> Rows;  // iteration, time, the devices
    std::string Devc;                        // the file's bytes
    std::string Log;
    QByteArray Dump;
};

double CsvNumber(const std::string& t) {
    return t == "nan" ? std::numeric_limits<double>::quiet_NaN() : std::strtod(t.c_str(), nullptr);
}

TBatchRun RunBatch(const QTemporaryDir& dir, const QString& project, int steps) {
    const QString devc = dir.filePath(QStringLiteral("devc.csv")), log = dir.filePath(QStringLiteral("log.csv")),
                  dump = dir.filePath(QStringLiteral("batch.dump"));
    QProcess batch;
    batch.start(QStringLiteral(FERLAN_BATCH),
                {QStringLiteral("--project"), project, QStringLiteral("--ignite"), QStringLiteral("--steps"),
                 QString::number(steps), QStringLiteral("--devc"), devc, QStringLiteral("--devc-log"), log,
                 QStringLiteral("--dump"), dump, QStringLiteral("--quiet")});
    TBatchRun r;
    EXPECT_TRUE(batch.waitForFinished(60000));
    EXPECT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
    {
        std::ifstream bytes(devc.toStdString(), std::ios::binary);
        std::stringstream all;
        all << bytes.rdbuf();
        r.Devc = all.str();
    }
    std::ifstream csv(devc.toStdString());
    std::string line;
    std::getline(csv, line);  // the header
    while (std::getline(csv, line)) {
        std::vector<double> row;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) row.push_back(CsvNumber(cell));
        r.Rows.push_back(std::move(row));
    }
    std::ifstream logIn(log.toStdString());
    std::stringstream logText;
    logText << logIn.rdbuf();
    r.Log = logText.str();
    QFile f(dump);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    r.Dump = f.readAll();
    return r;
}

// The window's rows of the devices' history against the batch's rows of
// the same iterations, every number bit for bit.
void ExpectSameRows(const TProbeRecorder& recorder, const TBatchRun& batch) {
    size_t compared = 0;
    for (const TProbeRecorder::TDeviceRow& row : recorder.DeviceHistory()) {
        ASSERT_GE(row.Iteration, 1);
        ASSERT_LE(size_t(row.Iteration), batch.Rows.size());
        const std::vector<double>& b = batch.Rows[size_t(row.Iteration - 1)];
        ASSERT_EQ(b.size(), row.Values.size() + 2);
        EXPECT_EQ(b[0], double(row.Iteration));
        EXPECT_TRUE(support::SameBits(row.Time, b[1])) << "iteration " << row.Iteration;
        for (size_t d = 0; d < row.Values.size(); ++d)
            EXPECT_TRUE(support::SameBits(row.Values[d], b[d + 2]))
                << "iteration " << row.Iteration << ", " << recorder.DeviceNames()[d] << ": " << row.Values[d]
                << " against " << b[d + 2];
        ++compared;
    }
    EXPECT_GT(compared, 0u);
}

// The dumped fields of the window's model against the batch's dump.
size_t FieldsDiffering(const TModel& m, const QByteArray& bytes) {
    const size_t cells = size_t(m.N1) * size_t(m.N2) * size_t(m.N3);
    if (size_t(bytes.size()) != 20 + 7 * 8 * cells) return cells;
    size_t at = 20, differ = 0;
    for (const TMatrix* field : {&m.U1, &m.U2, &m.U3, &m.P, &m.Rho, &m.T, &m.Fuel})
        for (int32_t i = 1; i <= m.N1; ++i)
            for (int32_t j = 1; j <= m.N2; ++j)
                for (int32_t k = 1; k <= m.N3; ++k, at += 8) {
                    uint64_t batchBits = 0;
                    for (int b = 7; b >= 0; --b) batchBits = (batchBits << 8) | uint8_t(bytes[qsizetype(at) + b]);
                    const double v = (*field)(i, j, k);
                    uint64_t windowBits;
                    std::memcpy(&windowBits, &v, 8);
                    differ += windowBits != batchBits;
                }
    return differ;
}

constexpr size_t kSeat = 5, kHot = 6;  // the added devices' places

// A free run (jobs of many iterations, settled when a frame is due) follows
// the devices and events as ferlan-batch does: the same values after every
// iteration, the same trips, the wall put up on the trip, and the stop
// event pausing the run after the same iteration, said in the readout.
TEST(DevicesWindow, TheWindowsDevicesAfterEachIterationAreFerlanBatchsDevcRows) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    const QString project = RoomWithEvents(dir);
    // The batch runs once the window's runs are over (a process forked
    // while the worker still has jobs to come confuses a thread sanitizer's
    // bookkeeping): what is compared is kept until then.
    TWindow w;
    w.projects = {project.toStdString()};
    Driver(*w.form).Trigger("acProjectOpen");
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    Driver(*w.form).Trigger("acIgnite");
    PostTrigger(Driver(*w.form).Action("acCalc"));
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }));
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();

    EXPECT_EQ(w.form->Run().RunIterations(), 20u);
    EXPECT_EQ(Driver(*w.form).CalcState(), kCalcStopped);
    EXPECT_TRUE(w.Panel(5).contains(QStringLiteral("остановлен событием 2 после итерации 20")))
        << w.Panel(5).toStdString();
    ASSERT_EQ(w.form->Results().Recorder().DeviceHistory().size(), 20u);
    const TProbeRecorder history = w.form->Results().Recorder();
    const TModel stopped = w.model;
    const TDeviceRunState& shown = w.form->Run().DevicesShown();
    ASSERT_EQ(shown.Tripped.size(), 7u);
    EXPECT_EQ(shown.Tripped, (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(shown.TripIteration[kSeat], 11);
    EXPECT_EQ(shown.TripIteration[kHot], 17);
    EXPECT_EQ(shown.EventDone, (std::vector<uint8_t>{1, 1}));
    EXPECT_EQ(w.model.Cells(30, 2, 2), 1);
    EXPECT_EQ(w.model.Cells(30, 5, 5), 1);

    // The chart "Датчики": a line per device against model time; its CSV
    // is ferlan-batch's --devc file byte for byte.
    Driver(*w.form).Trigger("acChart");
    TFormChart* chart = Driver(*w.form).Chart();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->DeviceLines().size(), 7u);
    EXPECT_EQ(chart->DeviceLines()[5], "seat");
    const auto plotted = chart->PlottedDevice(5);
    ASSERT_EQ(plotted.size(), 20u);
    EXPECT_TRUE(support::SameBits(plotted.back().second, history.DeviceHistory().back().Values[5]));
    const QString csv = dir.filePath(QStringLiteral("window.csv"));
    w.form->SaveCsv = [&](QWidget*) { return csv; };
    ASSERT_TRUE(chart->acSaveDevicesCsv->isEnabled());
    chart->acSaveDevicesCsv->trigger();
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    std::string windowCsv;
    {
        std::ifstream in(csv.toStdString(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        windowCsv = bytes.str();
    }
    chart->close();

    // Calc goes on past the stop (it has happened); a new calculation
    // clears every trip and event, and takes the values again.
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(2, [&] { Driver(*w.form).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }));
    EXPECT_EQ(w.form->Run().RunIterations(), 22u);
    EXPECT_FALSE(w.Panel(5).contains(QStringLiteral("остановлен"))) << w.Panel(5).toStdString();
    Driver(*w.form).Trigger("acNew");
    EXPECT_FALSE(w.form->Run().DevicesStarted());
    EXPECT_EQ(w.form->Run().DevicesShown().Tripped, (std::vector<uint8_t>(7, 0)));
    EXPECT_EQ(w.form->Run().DevicesShown().EventDone, (std::vector<uint8_t>{0, 0}));
    EXPECT_TRUE(w.form->Results().Recorder().DeviceHistory().empty());

    const TBatchRun batch = RunBatch(dir, project, 40);
    ASSERT_EQ(batch.Rows.size(), 20u) << "the stop event ends the batch run after iteration 20";
    EXPECT_EQ(batch.Log,
              "iteration,time,kind,name\n11,0.011,trip,seat\n17,0.017,trip,hot\n17,0.017,event,1\n"
              "20,0.02,event,2\n");
    ExpectSameRows(history, batch);
    EXPECT_EQ(FieldsDiffering(stopped, batch.Dump), 0u);
    EXPECT_EQ(windowCsv, batch.Devc);
}

// A state saved after the first trip, a new calculation in between, and
// the state opened again: every L, trip and event flag goes on, so the run
// from there gives ferlan-batch's unbroken rows and stops where it does.
TEST(DevicesWindow, AStateKeepsTheLagsTripsAndEventsAndTheRunGoesOnToTheBatchsRows) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    const QString project = RoomWithEvents(dir);
    const QString state = dir.filePath(QStringLiteral("run.zvs"));
    TWindow w;
    w.projects = {project.toStdString()};
    Driver(*w.form).Trigger("acProjectOpen");
    Driver(*w.form).Trigger("acIgnite");
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(12, [&] { Driver(*w.form).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }));
    ASSERT_EQ(w.form->Run().RunIterations(), 12u);
    EXPECT_TRUE(w.Panel(5).contains(QStringLiteral("датчик seat сработал после итерации 11")))
        << w.Panel(5).toStdString();
    w.form->SaveState = [&](QWidget*) { return state; };
    Driver(*w.form).Trigger("acStateSave");
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();

    Driver(*w.form).Trigger("acNew");
    EXPECT_EQ(w.form->Run().DevicesShown().Tripped, (std::vector<uint8_t>(7, 0)));

    w.form->OpenState = [&](QWidget*) { return state; };
    Driver(*w.form).Trigger("acStateOpen");
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    EXPECT_TRUE(w.form->Run().DevicesStarted());
    EXPECT_EQ(w.form->Run().DevicesShown().Tripped[kSeat], 1);
    EXPECT_EQ(w.form->Run().DevicesShown().TripIteration[kSeat], 11);
    EXPECT_EQ(w.form->Run().DevicesShown().Tripped[kHot], 0);

    PostTrigger(Driver(*w.form).Action("acCalc"));
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }));
    EXPECT_EQ(w.form->Run().RunIterations(), 20u);
    EXPECT_TRUE(w.Panel(5).contains(QStringLiteral("остановлен событием 2 после итерации 20")))
        << w.Panel(5).toStdString();
    ASSERT_EQ(w.form->Results().Recorder().DeviceHistory().size(), 8u);
    EXPECT_EQ(w.form->Results().Recorder().DeviceHistory().front().Iteration, 13);
    const TBatchRun batch = RunBatch(dir, project, 40);
    ASSERT_EQ(batch.Rows.size(), 20u);
    ExpectSameRows(w.form->Results().Recorder(), batch);
    EXPECT_EQ(FieldsDiffering(w.model, batch.Dump), 0u);
}

// The page "Датчики": the project's devices and events listed; lines added,
// edited and removed through the parser; a refused line said under its
// table with the model's lists unchanged; a tripped device red with its
// trip time after a run.
TEST(DevicesWindow, ThePanelListsAddsEditsAndRemovesDevicesAndEventsAndRefusesBadLines) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    const QString project = RoomWithEvents(dir);
    TWindow w;
    w.projects = {project.toStdString()};
    Driver(*w.form).Trigger("acProjectOpen");
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    auto* devices = Driver(*w.form).Child<QTableWidget>("DeviceTable");
    auto* events = Driver(*w.form).Child<QTableWidget>("EventTable");
    auto* deviceLine = Driver(*w.form).Child<QLineEdit>("DeviceLine");
    auto* eventLine = Driver(*w.form).Child<QLineEdit>("EventLine");
    auto* deviceError = Driver(*w.form).Child<QLabel>("DeviceError");
    auto* eventError = Driver(*w.form).Child<QLabel>("EventError");
    auto click = [&](const char* name) { Driver(*w.form).Child<QPushButton>(name)->click(); };
    ASSERT_EQ(devices->rowCount(), 7);
    EXPECT_EQ(devices->item(0, 0)->text(), QStringLiteral("ceiling"));
    EXPECT_EQ(devices->item(2, 2)->text(), QStringLiteral("24, 9, 9 – 24, 19, 12 sum"));
    EXPECT_EQ(devices->item(3, 2)->text(), QStringLiteral("12, 2–19, 14"));
    EXPECT_EQ(devices->item(5, 4)->text(), QStringLiteral("≥ 60"));
    EXPECT_EQ(devices->item(5, 5)->text(), QStringLiteral("ждёт"));
    ASSERT_EQ(events->rowCount(), 2);
    EXPECT_EQ(events->item(0, 1)->text(), QStringLiteral("on hot wall 30 2 2 30 5 5"));

    // Bad lines: the message under the table, nothing changed.
    const std::vector<TDeviceDef> before = w.model.Devices;
    for (const char* bad : {"probe T 99 5 5", "ceiling T 5 5 5", "probe X 5 5 5", "probe T 5 5"}) {
        deviceLine->setText(QString::fromLatin1(bad));
        click("btDeviceAdd");
        EXPECT_FALSE(deviceError->text().isEmpty()) << bad;
        EXPECT_EQ(w.model.Devices.size(), before.size()) << bad;
        EXPECT_EQ(devices->rowCount(), 7) << bad;
    }
    // Added, then edited: the row and the model follow.
    deviceLine->setText(QStringLiteral("probe T 5 5 5 trip 20 up"));
    click("btDeviceAdd");
    EXPECT_TRUE(deviceError->text().isEmpty()) << deviceError->text().toStdString();
    ASSERT_EQ(w.model.Devices.size(), 8u);
    EXPECT_EQ(w.model.Devices[7].Name, "probe");
    EXPECT_TRUE(w.form->Modified());
    ASSERT_EQ(devices->rowCount(), 8);
    devices->setCurrentCell(7, 0);
    EXPECT_EQ(deviceLine->text(), QStringLiteral("probe\tT\t5\t5\t5\ttrip\t20\tup"));
    deviceLine->setText(QStringLiteral("probe2 Rho 5 6 7"));
    click("btDeviceEdit");
    EXPECT_EQ(w.model.Devices[7].Name, "probe2");
    EXPECT_EQ(w.model.Devices[7].Quantity, TDeviceQuantity::Rho);
    EXPECT_EQ(devices->item(7, 0)->text(), QStringLiteral("probe2"));

    // An event on it; the device an event waits for cannot go.
    eventLine->setText(QStringLiteral("on probe2 stop"));
    click("btEventAdd");
    EXPECT_TRUE(eventError->text().isEmpty()) << eventError->text().toStdString();
    ASSERT_EQ(w.model.Events.size(), 3u);
    eventLine->setText(QStringLiteral("on nobody stop"));
    click("btEventAdd");
    EXPECT_FALSE(eventError->text().isEmpty());
    EXPECT_EQ(w.model.Events.size(), 3u);
    devices->setCurrentCell(7, 0);
    click("btDeviceRemove");
    EXPECT_FALSE(deviceError->text().isEmpty());
    EXPECT_EQ(w.model.Devices.size(), 8u);
    events->setCurrentCell(2, 0);
    click("btEventRemove");
    EXPECT_EQ(w.model.Events.size(), 2u);
    devices->setCurrentCell(7, 0);
    click("btDeviceRemove");
    EXPECT_TRUE(deviceError->text().isEmpty()) << deviceError->text().toStdString();
    EXPECT_EQ(w.model.Devices.size(), 7u);
    EXPECT_EQ(devices->rowCount(), 7);

    // A run: the seat's device trips after iteration 11, red with its time.
    Driver(*w.form).Trigger("acIgnite");
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(12, [&] { Driver(*w.form).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }));
    EXPECT_TRUE(devices->item(5, 5)->text().startsWith(QStringLiteral("сработал, t = 0"))) << devices->item(5, 5)->text().toStdString();
    EXPECT_EQ(devices->item(5, 0)->foreground().color(), QColor(200, 0, 0));
    EXPECT_EQ(devices->item(6, 5)->text(), QStringLiteral("ждёт"));
    EXPECT_NE(devices->item(6, 0)->foreground().color(), QColor(200, 0, 0));
    EXPECT_NE(devices->item(0, 3)->text(), QStringLiteral("—"));
    EXPECT_EQ(events->item(0, 2)->text(), QStringLiteral("ждёт"));
}

// A grid made smaller than the devices' cells: those outside are listed
// as such and not followed (never read outside the arrays), the others
// run on; the drawing leaves them out.
TEST(DevicesWindow, DevicesAGridNoLongerHoldsAreListedButNotFollowed) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    const QString project = RoomWithEvents(dir);
    TWindow w;
    w.projects = {project.toStdString()};
    Driver(*w.form).Trigger("acProjectOpen");
    Driver(*w.form).SpinBox(kWidthField)->setValue(20);
    Driver(*w.form).Apply();
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    ASSERT_EQ(w.model.N1, 20);
    ASSERT_EQ(w.model.Devices.size(), 7u);
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(3, [&] { Driver(*w.form).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }));
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    EXPECT_EQ(w.form->Run().RunIterations(), 3u);
    // ceiling, left_layer, seat and hot are inside; right, door (i = 24) and
    // right_layer are not, nor the event walling x = 30.
    std::vector<std::string> followed;
    for (const TDeviceDef& d : w.form->Run().DeviceDefs()) followed.push_back(d.Name);
    EXPECT_EQ(followed, (std::vector<std::string>{"ceiling", "left_layer", "seat", "hot"}));
    EXPECT_EQ(w.form->Run().EventDefs().size(), 1u);
    auto* devices = Driver(*w.form).Child<QTableWidget>("DeviceTable");
    ASSERT_EQ(devices->rowCount(), 7);
    EXPECT_EQ(devices->item(1, 5)->text(), QStringLiteral("вне сетки"));
    EXPECT_EQ(devices->item(1, 3)->text(), QStringLiteral("—"));
    EXPECT_NE(devices->item(0, 3)->text(), QStringLiteral("—"));
    EXPECT_EQ(Driver(*w.form).Child<QTableWidget>("EventTable")->item(0, 2)->text(), QStringLiteral("вне сетки"));
    ASSERT_EQ(w.form->Results().Recorder().DeviceHistory().size(), 3u);
    EXPECT_EQ(w.form->Results().Recorder().DeviceHistory().back().Values.size(), 4u);
}

// The plan tool "Датчик": a press at a cell asks for a name and places a
// one-cell T device there; a name taken is refused with the reader's
// message and nothing placed; no answer places nothing; choosing a code
// to paint puts the tool down.
TEST(DevicesWindow, ThePlanToolPlacesAOneCellTDeviceAtThePickedCell) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(12, 9, 7);
    Driver(*w.form).Trigger("acNew");
    w.form->Views().SetViewMode(kViewSide);
    Driver(*w.form).Trigger("acPlanEditor");
    QTest::keyClick(w.form.get(), Qt::Key_Home);
    QAction* tool = Driver(*w.form).Action("acDeviceTool");
    ASSERT_TRUE(tool->isVisible());
    Driver(*w.form).Trigger("acDeviceTool");
    ASSERT_TRUE(tool->isChecked());
    std::vector<QString> asked;
    QString answer = QStringLiteral("det");
    w.form->AskDeviceName = [&](QWidget*, const QString& suggested) {
        asked.push_back(suggested);
        return answer;
    };
    const TBMatrix cells = w.model.Cells;
    auto press = [&](int32_t i, int32_t j) {
        QTest::mouseClick(Driver(*w.form).FieldPanel(), Qt::LeftButton, Qt::NoModifier,
                          SidePixel(*w.form, ModelX(w.model, w.view, i), ModelY(w.model, w.view, j)));
    };
    press(5, 3);
    ASSERT_EQ(w.model.Devices.size(), 1u);
    const TDeviceDef& d = w.model.Devices[0];
    EXPECT_EQ(d.Name, "det");
    EXPECT_EQ(d.Quantity, TDeviceQuantity::T);
    EXPECT_FALSE(d.Box);
    EXPECT_EQ(d.I1, 5);
    EXPECT_EQ(d.J1, 3);
    EXPECT_GE(d.K1, 1);
    EXPECT_LE(d.K1, 7);
    EXPECT_FALSE(d.HasTrip || d.HasLag);
    EXPECT_EQ(asked, (std::vector<QString>{QStringLiteral("T1")}));
    EXPECT_TRUE(w.form->Modified());
    EXPECT_TRUE(w.model.Cells.v == cells.v) << "nothing painted";
    EXPECT_EQ(Driver(*w.form).Child<QTableWidget>("DeviceTable")->rowCount(), 1);

    // The same name again: refused, said, nothing placed.
    press(6, 4);
    EXPECT_EQ(w.model.Devices.size(), 1u);
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_TRUE(w.errors[0].contains(QStringLiteral("det"))) << w.errors[0].toStdString();
    // No answer: none.
    answer.clear();
    press(6, 4);
    EXPECT_EQ(w.model.Devices.size(), 1u);
    EXPECT_EQ(w.errors.size(), 1u);

    // A code to paint puts the tool down.
    Driver(*w.form).Trigger("mSetStenka");
    EXPECT_FALSE(tool->isChecked());
}

// An SI project's devices and events in the window: examples/room-si.zvp
// with the fire stopped when the ceiling detector trips and a stop at
// 18 s. The run follows them after every step as ferlan-batch does: the
// same trip after the same step, the stop, and the chart's CSV the batch's
// --devc file byte for byte (the SI model's time in its column).
// "Поджечь" is disabled for it and does nothing.
TEST(DevicesWindow, AnSiRunFollowsItsDevicesAsFerlanBatchDoes) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    std::ifstream in(FERLAN_EXAMPLES "/room-si.zvp", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const std::string plan = "Plan = {";
    const size_t at = s.find(plan);
    ASSERT_NE(at, std::string::npos);
    const std::string eol = s.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    s.insert(at, "Events = {" + eol + "on\tceiling\tfire-stop" + eol + "at\t18\tstop" + eol + "}" + eol + eol);
    const QString project = dir.filePath(QStringLiteral("si-events.zvp"));
    std::ofstream(project.toStdString(), std::ios::binary) << s;

    TWindow w;
    w.projects = {project.toStdString()};
    Driver(*w.form).Trigger("acProjectOpen");
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    PostTrigger(Driver(*w.form).Action("acCalc"));
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }, std::chrono::seconds(240)));
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    ASSERT_TRUE(w.form->Run().SiRun());
    EXPECT_FALSE(Driver(*w.form).Action("acIgnite")->isEnabled());
    const uint64_t steps = w.form->Run().RunIterations();
    EXPECT_GE(w.form->Run().SiTime(), 18.0);
    EXPECT_TRUE(w.Panel(5).contains(QStringLiteral("остановлен событием 2 после итерации %1").arg(steps)))
        << w.Panel(5).toStdString();
    const TDeviceRunState& shown = w.form->Run().DevicesShown();
    ASSERT_EQ(shown.Tripped.size(), 5u);
    EXPECT_EQ(shown.Tripped, (std::vector<uint8_t>{1, 0, 0, 0, 0}));
    EXPECT_EQ(shown.EventDone, (std::vector<uint8_t>{1, 1}));
    {
        const TModelGuard guard = w.form->Run().Settle();
        EXPECT_TRUE(guard.Si()->FireStopped);
        // "Поджечь" leaves an SI project's fields as they are.
        const std::vector<double> theta = guard.Si()->Theta;
        const TMatrix T = guard.Model().T;
        Driver(*w.form).Trigger("acIgnite");
        EXPECT_TRUE(guard.Si()->Theta == theta);
        EXPECT_EQ(std::memcmp(guard.Model().T.v.data(), T.v.data(), T.v.size() * sizeof(double)), 0);
    }

    Driver(*w.form).Trigger("acChart");
    TFormChart* chart = Driver(*w.form).Chart();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->DeviceLines().size(), 5u);
    EXPECT_EQ(w.form->Results().Recorder().DeviceHistory().size(), steps);
    const QString csv = dir.filePath(QStringLiteral("window.csv"));
    w.form->SaveCsv = [&](QWidget*) { return csv; };
    ASSERT_TRUE(chart->acSaveDevicesCsv->isEnabled());
    chart->acSaveDevicesCsv->trigger();
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    chart->close();
    std::string windowCsv;
    {
        std::ifstream bytes(csv.toStdString(), std::ios::binary);
        std::stringstream all;
        all << bytes.rdbuf();
        windowCsv = all.str();
    }

    const QString devc = dir.filePath(QStringLiteral("devc.csv")), log = dir.filePath(QStringLiteral("log.csv"));
    QProcess batch;
    batch.start(QStringLiteral(FERLAN_BATCH), {QStringLiteral("--project"), project, QStringLiteral("--time"),
                                               QStringLiteral("60"), QStringLiteral("--devc"), devc,
                                               QStringLiteral("--devc-log"), log, QStringLiteral("--quiet")});
    ASSERT_TRUE(batch.waitForFinished(60000));
    ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
    std::ifstream batchCsv(devc.toStdString(), std::ios::binary), batchLog(log.toStdString(), std::ios::binary);
    std::stringstream devcText, logText;
    devcText << batchCsv.rdbuf();
    logText << batchLog.rdbuf();
    EXPECT_TRUE(windowCsv == devcText.str()) << "the window's rows differ from ferlan-batch's";
    const std::string lines = logText.str();
    // The ceiling's trip and the event it sets off after the same step, as
    // the window counted it, then the stop.
    const std::string trip = std::to_string(shown.TripIteration[0]) + ",";
    const size_t firstRow = lines.find('\n') + 1, secondRow = lines.find('\n', firstRow) + 1;
    const std::string tripRow = lines.substr(firstRow, secondRow - firstRow);
    EXPECT_EQ(lines.rfind("iteration,time,kind,name\n" + trip, 0), 0u) << lines;
    ASSERT_GT(tripRow.size(), trip.size() + 14) << lines;
    EXPECT_EQ(tripRow.substr(tripRow.size() - 14), ",trip,ceiling\n") << lines;
    const std::string tripTime = tripRow.substr(0, tripRow.size() - 13);
    EXPECT_EQ(lines.rfind(tripTime + "event,1\n" + std::to_string(steps) + ",", secondRow), secondRow) << lines;
    EXPECT_GT(shown.TripIteration[0], 0);
    EXPECT_NE(lines.find(",event,2\n"), std::string::npos) << lines;
}

}  // namespace
}  // namespace ferlan::test
