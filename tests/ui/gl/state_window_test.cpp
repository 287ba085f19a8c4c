// State files in the window: a calculation saved, replaced and opened again
// goes on to the same bits as one that never stopped; files that are no
// whole state are refused with the model kept; a run's recovery file
// appears while it runs, survives a killed program, is offered at the next
// start and goes with a clean exit or a new calculation.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "project/state_file.h"
#include "support/child_process.h"
#include "support/state_bytes.h"
#include "support/temp_dir.h"
#include "ui_test_env.h"

namespace ferlan::test {
namespace {

namespace fs = std::filesystem;
using support::SameState;
using support::TChild;
using support::TTempDir;

std::string Slurp(const fs::path& p) { return TChild::Slurp(p); }

// A small room with a growing fire: finite for hundreds of iterations.
void LightRoom(TWindow& w) {
    w.model.Cells(5, 4, 3) = kFireSeat;
    w.model.Cells(6, 5, 4) = kFireSeat;
    w.model.CellsChanged = true;
    w.model.dT = 0.002;
    w.model.FirePeak = 30;
    w.model.FireGrowth = 4000;
    w.model.FireEnd = 0.3;
    w.form->Runs().acNewExecute();
    Driver(*w.form).Trigger("acIgnite");
}

// Runs `n` more iterations through Calc and a Pause after them.
void RunIterations(TWindow& w, int n) {
    const uint64_t until = w.form->Run().RunIterations() + uint64_t(n);
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostAfter(n, [&w] { Driver(*w.form).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive() && Driver(*w.form).CalcState() == kCalcStopped; }));
    ASSERT_EQ(w.form->Run().RunIterations(), until);
}

QString Readout(uint64_t iterations) { return QStringLiteral("Итерация %1 ").arg(iterations); }

TEST(StateWindow, SavedReplacedAndOpenedGoesOnToTheBitsOfOneUnbrokenRun) {
    FERLAN_REQUIRE_DISPLAY();
    const TTempDir dir("ferlan-state-window");
    const QString file = QString::fromStdString((dir / "run.zvs").string());
    TWindow w(12, 9, 7);
    LightRoom(w);
    const TModel start = w.model;
    // A probed cell in the fire's plume: its samples are part of the state.
    w.form->Views().SetViewMode(kViewSide);
    QTest::keyClick(w.form.get(), Qt::Key_Home);
    QTest::mouseClick(Driver(*w.form).FieldPanel(), Qt::LeftButton, Qt::NoModifier,
                      SidePixel(*w.form, ModelX(w.model, w.view, 5), ModelY(w.model, w.view, 3)));
    ASSERT_TRUE(w.form->Results().HasProbeCell());
    const std::array<int32_t, 3> probed = w.form->Results().ProbeCell();
    constexpr int kBefore = 6, kAfter = 5;
    RunIterations(w, kBefore);
    const TModelClock savedClock = w.form->Run().ModelTime();
    const std::vector<TProbeSample> savedSamples = w.form->Results().ProbeHistory();
    ASSERT_EQ(savedSamples.size(), size_t(kBefore + 1));

    w.form->SaveState = [&](QWidget*) { return file; };
    Driver(*w.form).Trigger("acStateSave");
    ASSERT_TRUE(w.errors.empty()) << w.errors[0].toStdString();
    ASSERT_TRUE(fs::exists(dir / "run.zvs"));

    // Something else altogether: another project's grid, a new calculation run on.
    w.projects = {FERLAN_EXAMPLES "/room.zvp"};
    Driver(*w.form).Trigger("acProjectOpen");
    Driver(*w.form).Trigger("acNew");
    RunIterations(w, 2);
    ASSERT_NE(w.model.N1, start.N1);

    w.form->OpenState = [&](QWidget*) { return file; };
    Driver(*w.form).Trigger("acStateOpen");
    ASSERT_TRUE(w.errors.empty()) << w.errors[0].toStdString();
    // Stopped where it was saved: the readout and the model time go on from there.
    EXPECT_EQ(Driver(*w.form).CalcState(), kCalcStopped);
    EXPECT_EQ(w.form->Run().RunIterations(), uint64_t(kBefore));
    EXPECT_TRUE(w.Panel(5).startsWith(Readout(kBefore))) << w.Panel(5).toStdString();
    EXPECT_TRUE(support::SameBits(w.form->Run().ModelTime().Time(), savedClock.Time()));
    EXPECT_TRUE(SameState(w.model, Advanced(start, kBefore)));
    // The probe goes on with its saved samples.
    ASSERT_TRUE(w.form->Results().HasProbeCell());
    EXPECT_EQ(w.form->Results().ProbeCell(), probed);
    ASSERT_EQ(w.form->Results().ProbeHistory().size(), savedSamples.size());
    for (size_t s = 0; s < savedSamples.size(); ++s) {
        const TProbeSample& a = w.form->Results().ProbeHistory()[s];
        const TProbeSample& b = savedSamples[s];
        EXPECT_EQ(a.Iteration, b.Iteration);
        EXPECT_TRUE(support::SameBits(a.Time, b.Time));
        for (int f = 0; f < kDumpedFields; ++f)
            EXPECT_TRUE(support::SameBits(SampleValue(a, TFieldId(f)), SampleValue(b, TFieldId(f)))) << FieldName(f);
    }
    // The settings page shows the state's grid and step.
    EXPECT_EQ(Driver(*w.form).SpinBox(kWidthField)->value(), start.N1);
    EXPECT_EQ(Driver(*w.form).SpinBox(kHeightField)->value(), start.N2);
    EXPECT_EQ(Driver(*w.form).SpinBox(kDepthField)->value(), start.N3);
    EXPECT_FALSE(w.form->Settings().SettingsPending());

    RunIterations(w, kAfter);
    const TModel unbroken = Advanced(start, kBefore + kAfter);
    ASSERT_FALSE(support::AnyNaNInCells(unbroken.T));
    EXPECT_TRUE(SameState(w.model, unbroken));
    EXPECT_TRUE(w.Panel(5).startsWith(Readout(kBefore + kAfter))) << w.Panel(5).toStdString();
    ASSERT_EQ(w.form->Results().ProbeHistory().size(), size_t(kBefore + kAfter + 1));
    EXPECT_EQ(w.form->Results().ProbeHistory().back().Iteration, kBefore + kAfter);
    TModelClock clock;
    for (int n = 0; n < kBefore + kAfter; ++n) clock.Add(start.dT);
    EXPECT_TRUE(support::SameBits(w.form->Run().ModelTime().Time(), clock.Time()));
    EXPECT_TRUE(w.errors.empty());
}

// A state opened: the title keeps the project's name when the state holds
// that project's plan as its file has it, and names the state file
// otherwise; the plan is not marked modified (the state file holds it), so
// leaving asks nothing; the view is fitted and its vectors on the automatic
// scale. A recovered run is marked modified: its file goes at the exit.
TEST(StateWindow, OpenedStateKeepsItsNameAndLeavesWithoutAQuestion) {
    FERLAN_REQUIRE_DISPLAY();
    const TTempDir dir("ferlan-state-title");
    const QString file = QString::fromStdString((dir / "fire.zvs").string());
    {
        TWindow w;
        w.projects = {FERLAN_EXAMPLES "/room.zvp"};
        Driver(*w.form).Trigger("acProjectOpen");
        ASSERT_TRUE(w.form->windowTitle().startsWith(QStringLiteral("room.zvp[*] — "))) << w.form->windowTitle().toStdString();
        Driver(*w.form).Trigger("acIgnite");
        RunIterations(w, 5);
        w.form->SaveState = [&](QWidget*) { return file; };
        Driver(*w.form).Trigger("acStateSave");
        ASSERT_TRUE(w.errors.empty()) << w.errors[0].toStdString();
        // Zoomed off the fit and the scale off: the state brings the view a
        // project opens with.
        w.form->Views().mZUpClick();
        w.form->Views().mZUpClick();
        const double zoomed = w.view.ViewHalfSize;
        w.form->OpenState = [&](QWidget*) { return file; };
        Driver(*w.form).Trigger("acStateOpen");
        ASSERT_TRUE(w.errors.empty()) << w.errors[0].toStdString();
        EXPECT_TRUE(w.form->windowTitle().startsWith(QStringLiteral("room.zvp[*] — "))) << w.form->windowTitle().toStdString();
        EXPECT_FALSE(w.form->Modified());
        EXPECT_TRUE(w.view.AutoScale);
        EXPECT_TRUE(Driver(*w.form).Action("acAutoScale")->isChecked());
        EXPECT_NE(w.view.ViewHalfSize, zoomed);
        const double opened = w.view.ViewHalfSize;
        w.form->Views().FitView();
        EXPECT_EQ(w.view.ViewHalfSize, opened) << "fitted";
        w.form->close();
        EXPECT_TRUE(w.saveQuestions.empty()) << w.saveQuestions[0].toStdString();
    }
    {
        // Another window, no project: the state's own name.
        TWindow w;
        w.form->OpenState = [&](QWidget*) { return file; };
        Driver(*w.form).Trigger("acStateOpen");
        ASSERT_TRUE(w.errors.empty()) << w.errors[0].toStdString();
        EXPECT_TRUE(w.form->windowTitle().startsWith(QStringLiteral("fire.zvs[*] — "))) << w.form->windowTitle().toStdString();
        EXPECT_FALSE(w.form->Modified());
        w.form->close();
        EXPECT_TRUE(w.saveQuestions.empty()) << w.saveQuestions[0].toStdString();
    }
    {
        // Recovered: no file of the user's holds the plan.
        const fs::path folder = dir / "recovery";
        fs::create_directories(folder);
        fs::copy_file(dir / "fire.zvs", folder / "recovery.zvs");
        TWindow w(20, 10, 8, false);
        Driver(*w.form).SetRecoveryFolder(QString::fromStdString(folder.string()));
        w.recoverAnswer = true;
        w.Start();
        ASSERT_TRUE(w.errors.empty()) << w.errors[0].toStdString();
        EXPECT_TRUE(w.form->Modified());
        EXPECT_FALSE(w.form->windowTitle().contains(QStringLiteral(".zvs"))) << w.form->windowTitle().toStdString();
        w.form->close();
        EXPECT_EQ(w.saveQuestions.size(), 1u);
    }
}

// Files that are no whole state, or hold what no run writes behind a
// checksum that matches (a model time of -1, a count of 10^12 with the time
// of 3): refused. A count of 10^12 with its own model time opens at once.
TEST(StateWindow, FilesThatAreNoWholeStateAreRefusedNamingTheFileAndTheModelStays) {
    FERLAN_REQUIRE_DISPLAY();
    const TTempDir dir("ferlan-state-window");
    TWindow w(12, 9, 7);
    LightRoom(w);
    RunIterations(w, 3);
    const fs::path good = dir / "good.zvs";
    w.form->SaveState = [&](QWidget*) { return QString::fromStdString(good.string()); };
    Driver(*w.form).Trigger("acStateSave");
    ASSERT_TRUE(w.errors.empty());
    const std::string bytes = Slurp(good);
    ASSERT_GT(bytes.size(), 1000u);
    std::string flipped = bytes;
    flipped[bytes.size() / 2] = char(flipped[bytes.size() / 2] ^ 0x10);
    std::string version = bytes;
    version[8] = char(version[8] + 1);
    namespace at = support::head_at;
    constexpr int64_t kFar = 1000000000000;

    // What the window stands at now, another calculation than the file's.
    RunIterations(w, 2);
    const TModel before = w.model;
    const QString readout = w.Panel(5);

    const struct {
        const char* name;
        std::string content;  // written to the file; none for a missing file
        bool write;
    } cases[] = {
        {"truncated.zvs", bytes.substr(0, bytes.size() - 100), true},
        {"half.zvs", bytes.substr(0, bytes.size() / 2), true},
        {"flipped.zvs", flipped, true},
        {"version.zvs", version, true},
        {"empty.zvs", "", true},
        {"project.zvs", "N1 = 12\r\nN2 = 9\r\nN3 = 7\r\n", true},
        {"missing.zvs", "", false},
        {"time.zvs", support::WithHead(bytes, at::kModelTime, -1.0), true},
        {"count.zvs", support::WithHead(bytes, at::kIterations, kFar), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        if (c.write) std::ofstream(path, std::ios::binary) << c.content;
        w.errors.clear();
        w.form->OpenState = [&](QWidget*) { return QString::fromStdString(path.string()); };
        Driver(*w.form).Trigger("acStateOpen");
        ASSERT_EQ(w.errors.size(), 1u);
        EXPECT_TRUE(w.errors[0].contains(QString::fromStdString(path.string()))) << w.errors[0].toStdString();
        EXPECT_TRUE(SameState(w.model, before));
        EXPECT_EQ(w.form->Run().RunIterations(), 5u);
        EXPECT_EQ(w.Panel(5), readout);
    }
    TModelClock far;
    far.AddRepeated(w.model.dT, kFar);
    const fs::path path = dir / "far.zvs";
    std::ofstream(path, std::ios::binary) << support::WithHead(support::WithHead(bytes, at::kIterations, kFar),
                                                               at::kModelTime, far.Time());
    w.errors.clear();
    w.form->OpenState = [&](QWidget*) { return QString::fromStdString(path.string()); };
    Driver(*w.form).Trigger("acStateOpen");
    ASSERT_TRUE(w.errors.empty()) << w.errors[0].toStdString();
    EXPECT_EQ(w.form->Run().RunIterations(), uint64_t(kFar));
    EXPECT_TRUE(w.form->Run().ModelTime() == far);
    EXPECT_TRUE(w.Panel(5).startsWith(Readout(kFar))) << w.Panel(5).toStdString();
}

// --- Recovery ------------------------------------------------------------------------

// The child of KilledRunIsOfferedAtTheNextStart: a window whose run goes on
// until the parent kills it, its recovery in the folder the environment
// names.
TEST(StateWindow, RunUntilKilled) {
    if (!qEnvironmentVariableIsSet("FERLAN_TEST_RUN_UNTIL_KILLED"))
        GTEST_SKIP() << "runs only as the child of StateWindow.KilledRunIsOfferedAtTheNextStart";
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(12, 9, 7, false);
    Driver(*w.form).SetRecoveryFolder(DefaultRecoveryFolder());
    Driver(*w.form).SetRecoverySeconds(RecoverySecondsFromEnvironment());
    w.Start();
    LightRoom(w);
    Driver(*w.form).Trigger("acCalc");
    WaitFor([] { return false; }, std::chrono::seconds(120));
}

TEST(StateWindow, KilledRunIsOfferedAtTheNextStart) {
    FERLAN_REQUIRE_DISPLAY();
    const TTempDir dir("ferlan-recovery");
    const fs::path state = dir / "state";
    const fs::path file = state / "ferlan" / "recovery.zvs";
    {
        TChild child({QCoreApplication::applicationFilePath().toStdString(),
                      "--gtest_filter=StateWindow.RunUntilKilled"},
                     dir / "out.txt", dir / "err.txt",
                     {"FERLAN_TEST_RUN_UNTIL_KILLED=1", "XDG_STATE_HOME=" + state.string(),
                      "FERLAN_RECOVERY_SECONDS=1"});
        // Saved about every second of the run; a second save replaces the first whole.
        ASSERT_TRUE(support::WaitUntil([&] { return fs::exists(file); }, 60)) << Slurp(dir / "out.txt");
        const auto first = fs::last_write_time(file);
        ASSERT_TRUE(support::WaitUntil([&] { return fs::last_write_time(file) != first; }, 60));
        child.Signal(SIGKILL);
        EXPECT_EQ(child.Wait(), 128 + SIGKILL);
    }
    ASSERT_TRUE(fs::exists(file));
    TModel saved;
    TRunState run;
    ASSERT_NO_THROW(LoadStateFile(file, saved, run));
    ASSERT_GT(run.Iterations, 0);
    const QString folder = QString::fromStdString((state / "ferlan").string());

    // Declined: nothing is loaded and the file goes.
    {
        const QString when = QLocale().toString(QFileInfo(QString::fromStdString(file.string())).lastModified(),
                                                QLocale::ShortFormat);
        ASSERT_FALSE(when.isEmpty());
        TWindow w(12, 9, 7, false);
        Driver(*w.form).SetRecoveryFolder(folder);
        w.Start();
        ASSERT_EQ(w.recoverQuestions.size(), 1u);
        EXPECT_EQ(w.recoverQuestions[0].toStdString(),
                  QStringLiteral("Восстановить расчёт, прерванный %1?").arg(when).toStdString());
        EXPECT_EQ(w.form->Run().RunIterations(), 0u);
        EXPECT_FALSE(fs::exists(file));
    }
    // Accepted: the calculation stands stopped at the file's iteration, and
    // goes on as the killed run would have.
    SaveStateFile(file, saved, run);
    TWindow w(20, 10, 8, false);
    Driver(*w.form).SetRecoveryFolder(folder);
    w.recoverAnswer = true;
    w.Start();
    ASSERT_EQ(w.recoverQuestions.size(), 1u);
    ASSERT_TRUE(w.errors.empty()) << w.errors[0].toStdString();
    EXPECT_EQ(Driver(*w.form).CalcState(), kCalcStopped);
    EXPECT_EQ(w.form->Run().RunIterations(), uint64_t(run.Iterations));
    EXPECT_TRUE(w.Panel(5).startsWith(Readout(uint64_t(run.Iterations)))) << w.Panel(5).toStdString();
    EXPECT_TRUE(SameState(w.model, saved));
    RunIterations(w, 3);
    EXPECT_TRUE(SameState(w.model, Advanced(saved, 3)));
    // Kept while the window lives; a clean exit removes it.
    EXPECT_TRUE(fs::exists(file));
    w.form->close();
    EXPECT_FALSE(fs::exists(file));
}

TEST(StateWindow, RecoveryIsSavedDuringARunAndANewCalculationRemovesIt) {
    FERLAN_REQUIRE_DISPLAY();
    const TTempDir dir("ferlan-recovery");
    const QString folder = QString::fromStdString(dir.path().string());
    const fs::path file = dir / "recovery.zvs";
    TWindow w(12, 9, 7, false);
    Driver(*w.form).SetRecoveryFolder(folder);
    Driver(*w.form).SetRecoverySeconds(1);
    w.Start();
    EXPECT_TRUE(w.recoverQuestions.empty());  // nothing to offer
    LightRoom(w);
    // A run shorter than the interval writes nothing; the paused time does not count.
    RunIterations(w, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    RunIterations(w, 1);
    EXPECT_FALSE(fs::exists(file));
    // A longer one does, between two iterations: a whole state.
    Driver(*w.form).Trigger("acCalc");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(file); }, std::chrono::seconds(30)));
    Driver(*w.form).Trigger("acPause");
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }));
    TModel saved;
    TRunState run;
    ASSERT_NO_THROW(LoadStateFile(file, saved, run));
    EXPECT_GT(run.Iterations, 3);
    EXPECT_LE(uint64_t(run.Iterations), w.form->Run().RunIterations());
    // Another window of the same user neither offers nor touches it.
    {
        TWindow other(12, 9, 7, false);
        Driver(*other.form).SetRecoveryFolder(folder);
        other.recoverAnswer = true;
        other.Start();
        EXPECT_TRUE(other.recoverQuestions.empty());
        Driver(*other.form).Trigger("acNew");
        EXPECT_TRUE(fs::exists(file));
    }
    Driver(*w.form).Trigger("acNew");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(w.errors.empty());
}

TEST(StateWindow, TheRecoveryFolderAndIntervalFollowTheEnvironment) {
    const struct {
        const char* xdg;  // nullptr: unset
        QString folder;
    } folders[] = {
        {"/var/tmp/st", QStringLiteral("/var/tmp/st/ferlan")},
        {nullptr, QDir::homePath() + QStringLiteral("/.local/state/ferlan")},
        {"", QDir::homePath() + QStringLiteral("/.local/state/ferlan")},
        {"relative/st", QDir::homePath() + QStringLiteral("/.local/state/ferlan")},
    };
    const QByteArray xdgBefore = qgetenv("XDG_STATE_HOME");
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    for (const auto& c : folders) {
        if (c.xdg)
            qputenv("XDG_STATE_HOME", c.xdg);
        else
            qunsetenv("XDG_STATE_HOME");
        EXPECT_EQ(DefaultRecoveryFolder(), c.folder) << (c.xdg ? c.xdg : "(unset)");
    }
    if (hadXdg)
        qputenv("XDG_STATE_HOME", xdgBefore);
    else
        qunsetenv("XDG_STATE_HOME");

    const struct {
        const char* text;
        int seconds;
    } intervals[] = {{nullptr, 600}, {"5", 5}, {" 30 ", 30}, {"0", 0}, {"-1", 600}, {"ten", 600}, {"", 600}};
    const QByteArray secondsBefore = qgetenv("FERLAN_RECOVERY_SECONDS");
    const bool hadSeconds = qEnvironmentVariableIsSet("FERLAN_RECOVERY_SECONDS");
    for (const auto& c : intervals) {
        if (c.text)
            qputenv("FERLAN_RECOVERY_SECONDS", c.text);
        else
            qunsetenv("FERLAN_RECOVERY_SECONDS");
        EXPECT_EQ(RecoverySecondsFromEnvironment(), c.seconds) << (c.text ? c.text : "(unset)");
    }
    if (hadSeconds)
        qputenv("FERLAN_RECOVERY_SECONDS", secondsBefore);
    else
        qunsetenv("FERLAN_RECOVERY_SECONDS");
}

}  // namespace
}  // namespace ferlan::test
