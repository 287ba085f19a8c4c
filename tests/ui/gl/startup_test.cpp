// The window as the user first sees it: start-up state, the one-time
// activation sequence, and how menus and tool bar are put together.
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <stdexcept>
#include <string>

#include "ui/test_status.h"
#include "ui_test_env.h"

namespace ferlan::test {
namespace {

// Tests that drive the real main window through a TWindow, which bundles the form with its model,
// its view, the about box and the list of reported errors. A window made with start=false stays
// before its first activation until Start() is called; otherwise it has already started when the
// constructor returns. Driver then reaches actions and controls by object name, and the tests
// compare status panels, model arrays and view settings with fixed expectations. The Layout tests
// turn menus and the tool bar into lists of strings, so order, visibility and text are compared in
// one go.
TEST(StartUp, CaptionAndVersionChangeAtFirstActivation) {
    FERLAN_REQUIRE_DISPLAY();
    // The 20 x 10 x 8 grid passed here does not reach the model yet: N1 is still 0 in the checks
    // before Start(), which must therefore stay above that call.
    TWindow w(20, 10, 8, /*start=*/false);
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Ферлан. Версия 3.3"));
    EXPECT_EQ(w.about->Version->text(), QStringLiteral("Версия 3.3"));
    EXPECT_EQ(Driver(*w.form).CalcState(), TCalcState::None);
    EXPECT_EQ(w.model.N1, 0);  // nothing allocated before the first activation
    w.Start();
    // windowTitle() returns the raw text with Qt's [*] placeholder still in it, so the marker
    // belongs to the expected string even though nothing has been modified.
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Ферлан. Версия 3.7[*]"));  // the modified mark's place
    EXPECT_EQ(w.about->Version->text(), QStringLiteral("Версия 3.7"));
}

TEST(StartUp, DefaultGridStateAndStatusPanels) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(100, 50, 50);  // the settings page's initial values
    TFormMain& f = *w.form;

    EXPECT_EQ(w.Panel(0), QStringLiteral("Вид со стороны"));
    EXPECT_EQ(w.Panel(1), QString());
    EXPECT_EQ(w.Panel(2), QStringLiteral("Новый расчет"));
    EXPECT_EQ(w.Panel(3), QString());
    EXPECT_EQ(w.Panel(4), QString());

    EXPECT_TRUE(Driver(f).Action("acShowBound")->isChecked());
    EXPECT_TRUE(Driver(f).Action("acShowIst")->isChecked());
    EXPECT_TRUE(Driver(f).Action("acShowSpeed")->isChecked());
    EXPECT_FALSE(Driver(f).Action("acShowPress")->isChecked());
    EXPECT_FALSE(Driver(f).Action("acShowTemp")->isChecked());
    // 19 is 16 + 2 + 1, three bits for the three checked actions above. The speed field is the 2:
    // switching it off in the next test takes 19 to 17.
    EXPECT_EQ(w.view.ShowFlags, TShowFlags(19));
    EXPECT_EQ(w.view.ViewMode, kViewFree);
    EXPECT_EQ(w.view.AngleX, 30.0);
    EXPECT_EQ(w.view.AngleY, -30.0);

    EXPECT_EQ(Driver(f).CalcState(), kCalcNew);
    EXPECT_FALSE(f.Run().Running());
    EXPECT_EQ(Driver(f).Tool(), 1);
    EXPECT_EQ(w.model.N1, 100);
    EXPECT_EQ(w.model.N2, 50);
    EXPECT_EQ(w.model.N3, 50);
    EXPECT_EQ(w.model.dT, 0.01);
    EXPECT_TRUE(BoundsMatchArrays(w.model));

    // Codes: 2 on the outer faces, 0 inside; the outer cells hold the stream.
    EXPECT_EQ(w.model.Cells(1, 7, 9), 2);
    // Cell indices start at 1 and include the grid size, so (100, 50, 50) is the far corner of
    // this 100 x 50 x 50 grid. The cell before it lies on the first face of the first index, the
    // one after it on the first face of the third.
    EXPECT_EQ(w.model.Cells(100, 50, 50), 2);
    EXPECT_EQ(w.model.Cells(50, 25, 1), 2);
    EXPECT_EQ(w.model.Cells(50, 25, 25), 0);
    EXPECT_EQ(w.model.U1(1, 7, 9), 10.0);
    EXPECT_EQ(w.model.U1(50, 25, 25), 0.0);
    EXPECT_EQ(w.model.T(50, 25, 25), 10.0);
}

TEST(StartUp, RunsAtTheFirstActivationOnly) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    TFormMain& f = *w.form;
    QTest::keyClick(&f, Qt::Key_F2);  // free view -> side view
    Driver(f).Trigger("acShowSpeed");  // 19 -> 17
    f.Runs().acPauseExecute();
    ASSERT_EQ(w.view.ViewMode, kViewSide);

    // Another window takes the focus, then the main window gets it back.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));

    EXPECT_EQ(w.view.ViewMode, kViewSide);
    EXPECT_EQ(w.view.ShowFlags, TShowFlags(17));
    EXPECT_EQ(Driver(f).CalcState(), kCalcStopped);
    EXPECT_EQ(w.Panel(2), QStringLiteral("Остановка"));
}

// Menus, their items and keys, and the tool bar, in order. "-" is a
// separator; hidden entries are marked with a leading "~".
QStringList Entries(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions) {
        // A separator is told by isSeparator(), not by its text, and becomes "-" whatever text it
        // carries.
        QString s = a->isSeparator() ? QStringLiteral("-") : a->text();
        if (!a->shortcut().isEmpty()) s += QStringLiteral(" [") + a->shortcut().toString() + QStringLiteral("]");
        // The mark is put on last so that it leads the whole entry, as in "~Отменить [Ctrl+Z]". A
        // hidden separator would read "~-", so a plain "-" in the expected lists also states that
        // the separator is visible.
        if (!a->isVisible()) s.prepend(QLatin1Char('~'));
        out << s;
    }
    return out;
}

// `ferlan FILE.zvp`: the file opens once the start-up sequence has run; a
// file that cannot be read is reported and the program goes on with the
// start-up grid.
TEST(StartUp, AProjectNamedOnTheCommandLineOpensAfterTheStartUp) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("room.zvp"));
    ASSERT_TRUE(WriteFileBytes(good, "N1 = 12\r\nN2 = 7\r\nN3 = 5\r\ndT = 0,002\r\n\r\nPlan = {\r\n1\t1\t16\r\n}\r\n"));
    const struct {
        QString path;
        bool opens;
    } cases[] = {
        {good, true},
        {dir.filePath(QStringLiteral("missing.zvp")), false},
        {dir.path(), false},  // a folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TWindow w(20, 10, 8, /*start=*/false);
        w.form->Projects().SetStartupProject(c.path);
        w.Start();
        EXPECT_TRUE(w.form->isVisible());
        EXPECT_EQ(w.Panel(2), QStringLiteral("Новый расчет")) << "the start-up sequence ran first";
        if (c.opens) {
            EXPECT_TRUE(w.errors.empty());
            EXPECT_EQ(w.model.N1, 12);
            EXPECT_EQ(w.model.N3, 5);
            EXPECT_EQ(w.model.Cells(3, 1, 1), 16);
            EXPECT_EQ(Driver(*w.form).SpinBox(kWidthField)->value(), 12);
        } else {
            ASSERT_EQ(w.errors.size(), 1u);
            EXPECT_TRUE(w.errors[0].contains(QFileInfo(c.path).fileName())) << w.errors[0].toStdString();
            EXPECT_EQ(w.model.N1, 20) << "the start-up grid stays";
        }
    }
}

// The status file that drivers of the real program read tells the grid as
// soon as the command that changed it has returned, before any later event.
TEST(StartUp, TheTestStatusFollowsALoadAndAnApplyAtOnce) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("room.zvp"));
    ASSERT_TRUE(WriteFileBytes(project, "N1 = 12\r\nN2 = 7\r\nN3 = 5\r\ndT = 0,002\r\n"));
    TWindow w(20, 10, 8);
    const QString statusPath = dir.filePath(QStringLiteral("status"));
    // Declared after the window, so it is destroyed first and never outlives the form it was
    // given.
    const TTestStatusHook status(*w.form, statusPath);
    const auto grid = [&] {
        QFile f(statusPath);
        if (!f.open(QIODevice::ReadOnly)) return QString();
        const QString text = QString::fromUtf8(f.readAll());
        // The leading newline ties the match to the start of a line, so "grid" inside another
        // entry is not taken; it also means the grid line cannot be the first of the file.
        const qsizetype at = text.indexOf(QStringLiteral("\ngrid\t"));
        // Takes the line without its newlines. With "a\ngrid\t12\t7\t5\n", at is 1 and the next
        // newline is at 13, so 13 - 1 - 1 = 11 characters are cut from position 2.
        return at < 0 ? QString() : text.mid(at + 1, text.indexOf(QLatin1Char('\n'), at + 1) - at - 1);
    };
    w.projects = {project.toStdString()};
    Driver(*w.form).Trigger("acProjectOpen");
    ASSERT_TRUE(w.errors.empty());
    EXPECT_EQ(grid().toStdString(), "grid\t12\t7\t5");
    // Only the width changes before Apply(), so the 7 and 5 of the loaded file must still stand in
    // the status line.
    Driver(*w.form).SpinBox(kWidthField)->setValue(9);
    Driver(*w.form).Apply();
    EXPECT_EQ(grid().toStdString(), "grid\t9\t7\t5");
}

TEST(Layout, MenusInOrderWithTheirItemsAndKeys) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    const QList<QAction*> menus = w.form->menuBar()->actions();
    EXPECT_EQ(Entries(menus), (QStringList{"Проект", "Расчет", "~План", "Вид", "Справка"}));
    const QStringList items[] = {
        {"Новый проект", "Открыть проект", "Сохранить проект", "-", "Сохранить состояние…", "Открыть состояние…",
         "-", "Сохранить изображение…",
         "Подпись изображения", "Экспорт полей (VTK)…", "-", "Выход"},
        {"Новый расчет", "Расчет", "Пауза", "Поджечь", "-", "Каждая итерация"},
        {"Установка стенок", "Источник вправо", "Источник влево", "Источник вверх", "Источник вниз",
         "Источник температуры", "Проём наружу", "~Датчик", "-", "~Кисть", "~Линия", "~Прямоугольник", "~Рамка", "-", "~Все слои",
         "~Копировать слой", "-", "~Отменить [Ctrl+Z]", "~Повторить [Ctrl+Shift+Z]", "-", "Подложка…",
         "Убрать подложку"},
        {"Показ границ", "Поле скоростей", "Поле давлений", "Поле температур", "Поле дыма", "-", "Панорама [F2]",
         "Углубиться [F3]", "Отдалиться [F4]", "Слой [F5]", "Следующий слой [F6]", "Предыдущий слой [F7]", "-",
         "Автомасштаб", "Заливка слоя", "Показ стен", "Показ датчиков", "Вписать [Home]", "-", "Редактор плана", "-", "График"},
        {"О программе"},
    };
    ASSERT_EQ(menus.size(), 5);
    for (int n = 0; n < 5; ++n) EXPECT_EQ(Entries(menus[n]->menu()->actions()), items[n]) << n;
}

TEST(Layout, ToolBarButtonsShareTheActionsAndShowTheirHints) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    // Each control of a tool bar: a gap by its width, a caption, a field, a
    // button by its hint; "~" marks one hidden. The first bar's buttons
    // shown have pictures; the editor's are words.
    const auto controls = [&w](QToolBar* bar) {
        const bool pictures = bar == Driver(*w.form).Child<QToolBar>("ToolBar");
        QStringList seen;
        for (QAction* a : bar->actions()) {
            QWidget* widget = bar->widgetForAction(a);
            // The plan editor's range fields and their captions.
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                seen << QStringLiteral("%1%2:%3").arg(a->isVisible() ? "" : "~", label->objectName(), label->text());
                continue;
            }
            if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
                seen << QStringLiteral("%1%2").arg(a->isVisible() ? "" : "~", spin->objectName());
                continue;
            }
            if (auto* frame = qobject_cast<QFrame*>(widget); frame && !qobject_cast<QToolButton*>(widget)) {
                seen << QStringLiteral("|%1").arg(frame->width());
                continue;
            }
            auto* b = qobject_cast<QToolButton*>(widget);
            EXPECT_NE(b, nullptr);
            if (!b) continue;
            QString s = b->objectName() + QLatin1Char(':') + b->toolTip();
            if (!a->isVisible()) s.prepend(QLatin1Char('~'));
            if (b->isCheckable()) s += QStringLiteral(" (on/off)");
            seen << s;
            if (a->isVisible() && pictures) {
                EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
            }
        }
        return seen;
    };
    EXPECT_EQ(controls(Driver(*w.form).Child<QToolBar>("ToolBar")),
              (QStringList{
                  "|8",
                  "tbNewProject:Новый проект",
                  "tbOpenProject:Открыть проект",
                  "tbSaveProject:Сохранить проект",
                  "|16",
                  "tbNewCalc:Новый расчет",
                  "tbRun:Расчет",
                  "tbStop:Пауза",
                  "tbIgnite:Поджечь",
                  "|16",
                  "tbShowBound:Показ границ (on/off)",
                  "tbShowIst:Показ источников (on/off)",
                  "tbShowSpeeds:Поле скоростей (on/off)",
                  "tbShowPress:Поле давлений (on/off)",
                  "tbShowTemp:Поле температур (on/off)",
                  "tbShowSmoke:Поле дыма (on/off)",
                  "tbShowWalls:Показ стен (on/off)",
                  "tbPlanEditor:Редактор плана (on/off)",
                  "|16",
                  "~tbSetStenka:Установка стенки (on/off)",
                  "~tbIstRight:Установка источника вправо (on/off)",
                  "~tbIstLeft:Установка источника влево (on/off)",
                  "~tbIstUp:Установка источника вверх (on/off)",
                  "~tbIstDown:Установка источника вниз (on/off)",
                  "~tbOcag:Установка источника температуры (on/off)",
                  "~tbOpening:Установка проёма наружу (on/off)",
                  "~tbDeviceTool:Датчик (on/off)",
              }));
    // The editor's shapes, range and history: a tool bar of their own
    // below the first, hidden with the editor.
    QToolBar* plan = Driver(*w.form).Child<QToolBar>("PlanToolBar");
    EXPECT_FALSE(plan->isVisible());
    EXPECT_EQ(controls(plan), (QStringList{
                                  "|8",
                                  "~tbShapeBrush:Кисть (on/off)",
                                  "~tbShapeLine:Линия (on/off)",
                                  "~tbShapeRect:Прямоугольник (on/off)",
                                  "~tbShapeFrame:Рамка (on/off)",
                                  "|16",
                                  "~lbLayerFrom:Слои с",
                                  "~seLayerFrom",
                                  "~lbLayerTo:по",
                                  "~seLayerTo",
                                  "~tbAllLayers:Все слои (on/off)",
                                  "~tbCopySlice:Копировать слой",
                                  "|16",
                                  "~tbUndo:Отменить",
                                  "~tbRedo:Повторить",
                              }));
    EXPECT_EQ(Driver(*w.form).Child<QToolBar>("ToolBar")->height(), 29);
    Driver(*w.form).Trigger("acPlanEditor");
    EXPECT_TRUE(plan->isVisible());
    EXPECT_EQ(plan->height(), 29);
    EXPECT_FALSE(controls(plan).join(QString()).contains(QLatin1Char('~')));
}

// The tests reach the window's controls by their object names: each name
// finds one control of its type, and a name that finds none (missing, or a
// control of another type) fails the test with that name.
TEST(Layout, TheDriverFindsEachControlByItsObjectNameAndTypeOnly) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    const auto d = Driver(*w.form);
    EXPECT_EQ(d.Action("acCalc")->text(), QStringLiteral("Расчет"));
    EXPECT_EQ(d.SpinBox(kWidthField)->value(), 20);
    // Comparing pointers shows that the button and the command share one QAction, so text, enabled
    // state and triggering cannot drift apart.
    EXPECT_EQ(d.ToolButton("tbRun")->defaultAction(), d.Action("acCalc"));
    // Two ways to miss: a name no control has, and the name of a spin box, found as such just
    // above, asked for as an action.
    for (const char* name : {"acNoSuchCommand", kWidthField}) {
        try {
            d.Action(name);
            ADD_FAILURE() << name << " found as an action";
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
}

TEST(Layout, StatusBarHasFiveFixedPanelsThenTheRunReadout) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    // Each at least as wide as first designed; wider where a text needs it
    // (the texts themselves: Results.StatusPanelsAreWideEnoughForTheirTexts).
    const int widths[5] = {100, 100, 100, 100, 200};
    for (int n = 0; n < 5; ++n) {
        auto* l = Driver(*w.form).StatusPanel(n);
        ASSERT_NE(l, nullptr) << n;
        EXPECT_GE(l->width(), widths[n]) << n;
        // The last panel, index 4, is held to its least width of 200 only; the four before it must
        // also have equal minimum and maximum.
        if (n < 4) {
            EXPECT_EQ(l->minimumWidth(), l->maximumWidth()) << n;  // fixed
        }
    }
    auto* readout = Driver(*w.form).StatusPanel(5);
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(w.Panel(5), QStringLiteral("Итерация 0 · t = 0 · Q = 0 · 0 ит/с"));
    // The panels fit a window that fits a screen of 1024 pixels across.
    EXPECT_LE(w.form->minimumSizeHint().width(), 1000);
}

}  // namespace
}  // namespace ferlan::test
