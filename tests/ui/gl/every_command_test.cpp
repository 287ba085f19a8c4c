// Every command of the window, given in states where it has little to work
// on: before the first grid exists, and in the middle of a calculation.
// Nothing may crash; failures end up in the error box.
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include "ui_test_env.h"

namespace ferlan::test {
namespace {

// All command actions of the window (menus, tool bar, hidden plan tools),
// Exit last.
std::vector<QAction*> Commands(TFormMain& f) {
    std::vector<QAction*> out;
    for (QAction* menu : f.menuBar()->actions())
        for (QAction* a : menu->menu()->actions())
            if (!a->isSeparator() && a != Driver(f).Action("acExit") && a != Driver(f).Action("acHelpAbout"))
                out.push_back(a);
    out.push_back(Driver(f).Action("acShowIst"));  // tool bar only
    out.push_back(Driver(f).Action("acExit"));
    return out;
}

TEST(EveryCommand, BeforeTheFirstGridNothingCrashes) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    TWindow w(20, 10, 8, /*start=*/false);
    w.form->OpenProject = [&](QWidget*) { return dir.filePath(QStringLiteral("missing.zvp")); };
    w.form->SaveProject = [&](QWidget*) { return dir.filePath(QStringLiteral("empty.zvp")); };
    w.form->SavePicture = [&](QWidget*) { return dir.filePath(QStringLiteral("view.png")); };
    w.form->ExportFields = [&](QWidget*) { return dir.filePath(QStringLiteral("fields.vti")); };
    w.form->SaveState = [&](QWidget*) { return dir.filePath(QStringLiteral("s.zvs")); };
    w.form->OpenState = [&](QWidget*) { return dir.filePath(QStringLiteral("s.zvs")); };
    for (QAction* a : Commands(*w.form)) {
        SCOPED_TRACE(a->text().toStdString());
        if (a == Driver(*w.form).Action("acCalc")) {
            // No grid: the new calculation it sets up has nothing to run on.
            PostTrigger(a);
            ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }));
            EXPECT_EQ(w.form->Run().Iterations(), 0u);
            EXPECT_EQ(w.Panel(2), QStringLiteral("Остановка"));
        } else {
            a->trigger();
        }
    }
    for (const QString& e : w.errors) EXPECT_TRUE(e.endsWith(QLatin1Char('.'))) << e.toStdString();
    EXPECT_GE(w.errors.size(), 3u);  // nothing to save, to open or to export
    EXPECT_FALSE(w.form->isVisible());
}

TEST(EveryCommand, DuringACalculationTheRunGoesOnOrStopsCleanly) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.zvp"));
    TWindow w;
    w.form->OpenProject = [&](QWidget*) { return path; };
    w.form->SaveProject = [&](QWidget*) { return path; };
    w.form->SavePicture = [&](QWidget*) { return dir.filePath(QStringLiteral("view.png")); };
    w.form->ExportFields = [&](QWidget*) { return dir.filePath(QStringLiteral("fields.vti")); };
    // The state saved during the run is opened again (which stops it).
    w.form->SaveState = [&](QWidget*) { return dir.filePath(QStringLiteral("s.zvs")); };
    w.form->OpenState = [&](QWidget*) { return dir.filePath(QStringLiteral("s.zvs")); };
    Driver(*w.form).Trigger("acProjectSave");  // something to open
    const std::vector<QAction*> commands = Commands(*w.form);
    // Each command arrives in its own pass of the loop; Calc restarts the
    // run after the commands that stop it.
    int pass = 0;
    PostTrigger(Driver(*w.form).Action("acCalc"));
    for (QAction* a : commands) {
        PostAfter(++pass, [&w, a] {
            a->trigger();
            if (a != Driver(*w.form).Action("acExit") && !w.form->Run().Running()) Driver(*w.form).Trigger("acCalc");
        });
    }
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive() && !w.form->isVisible(); }));
    EXPECT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    EXPECT_GE(w.form->Run().Iterations(), commands.size());
    EXPECT_EQ(Driver(*w.form).CalcState(), kCalcStopped);
}

}  // namespace
}  // namespace ferlan::test
