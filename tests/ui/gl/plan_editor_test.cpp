// The plan editor in the window: shapes and depth ranges through the
// pointer, the layer copy, undo and redo, the modified flag and the
// question before a modified plan is replaced, the slice panel.
#include <QFileInfo>
#include <QUndoStack>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "project/project_file.h"
#include "support/pointer.h"
#include "support/small_model.h"
#include "support/temp_dir.h"
#include "ui/plan_editor.h"
#include "ui_test_env.h"
#include "view/panel.h"
#include "view/plan_openings.h"
#include "view/plan_view.h"

namespace ferlan::test {
namespace {

const std::filesystem::path kRoom = std::filesystem::path(FERLAN_EXAMPLES) / "room.zvp";

TBMatrix FileCells(const std::filesystem::path& path) {
    // Read as the window reads it: into a model that has a grid already.
    TModel m = support::MakeModel(1, 1, 1);
    LoadProjectFile(path, m, SystemDecimalSeparator());
    return m.Cells;
}

// The window with the editor on in the side view (plane i x j, depth k),
// the box fitted into the panel.
void EditInSideView(TWindow& w) {
    TFormMain& f = *w.form;
    f.Views().SetViewMode(kViewSide);
    Driver(f).Trigger("acPlanEditor");
    ASSERT_TRUE(w.view.PlanEditor);
    Driver(f).Trigger("acFit");
}

// The panel pixel at the centre of plane cell (u, v) of the view shown.
QPoint CellPixel(TWindow& w, int32_t u, int32_t v) {
    const Panel* p = Driver(*w.form).FieldPanel();
    const TPickFrame f = PickFrameFor(w.model, w.view, p->width(), p->height());
    auto n = [&](int axis) { return axis == 0 ? w.model.N1 : axis == 1 ? w.model.N2 : w.model.N3; };
    auto at = [&](const TPickAxis& a, int32_t c) { return a.Origin + (c - 0.5) * a.Extent / n(a.Axis); };
    return QPoint(int(at(f.X, u)), int(at(f.Y, v)));
}

// Counts what the user does: strokes (each press-drag-release) and every
// action (strokes, commands, range fields set).
struct TStrokes {
    TWindow& w;
    int count = 0;
    int strokes = 0;
    void Drag(Qt::MouseButton b, std::vector<std::pair<int, int>> cells) {
        std::vector<QPoint> path;
        for (auto [u, v] : cells) path.push_back(CellPixel(w, u, v));
        support::Drag(Driver(*w.form).FieldPanel(), b, path);
        ++count;
        ++strokes;
    }
    void Trigger(QAction* a) {
        a->trigger();
        ++count;
    }
    void Range(int from, int to) {
        Driver(*w.form).SpinBox("seLayerFrom")->setValue(from);
        Driver(*w.form).SpinBox("seLayerTo")->setValue(to);
        count += 2;
    }
};

TEST(PlanEditor, BuildsTheExampleRoomFromAnEmptyGridThroughThePointer) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(40, 20, 20);
    TFormMain& f = *w.form;
    const TBMatrix empty = w.model.Cells;
    EditInSideView(w);
    TStrokes s{w};
    // The shell: every layer a solid rectangle of wall, then the inside
    // of layers 2..19 cleared with the right button.
    s.Trigger(Driver(f).Action("acShapeRect"));
    s.Trigger(Driver(f).Action("acAllLayers"));
    s.Drag(Qt::LeftButton, {{1, 1}, {20, 10}, {40, 20}});
    s.Trigger(Driver(f).Action("acAllLayers"));
    s.Range(2, 19);
    s.Drag(Qt::RightButton, {{2, 2}, {39, 19}});
    // The partition, and its door in layers 9..12.
    s.Trigger(Driver(f).Action("acShapeLine"));
    s.Drag(Qt::LeftButton, {{24, 2}, {24, 19}});
    s.Range(9, 12);
    s.Drag(Qt::RightButton, {{24, 9}, {24, 19}});
    // The fire seat in layer 10.
    s.Trigger(Driver(f).Action("mOcag"));
    s.Range(10, 10);
    s.Drag(Qt::LeftButton, {{10, 19}});
    std::printf("the example room in %d strokes, %d user actions in all\n", s.strokes, s.count);
    EXPECT_LE(s.strokes, 12);

    const TBMatrix room = FileCells(kRoom);
    ASSERT_EQ(w.model.Cells.v.size(), room.v.size());
    EXPECT_TRUE(w.model.Cells.v == room.v) << "the plan differs from the file's";
    EXPECT_TRUE(f.Modified());

    // Undo every step back to the empty grid, then redo them all.
    QUndoStack* stack = Driver(f).PlanEditor().Stack();
    EXPECT_EQ(stack->count(), 5);
    while (stack->canUndo()) Driver(f).Trigger("acUndo");
    EXPECT_TRUE(w.model.Cells.v == empty.v);
    while (stack->canRedo()) QTest::keyClick(&f, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(w.model.Cells.v == room.v);
}

TEST(PlanEditor, ABrushStrokeHasNoGapsAndIsOneStep) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(30, 10, 4);
    TFormMain& f = *w.form;
    EditInSideView(w);
    w.view.LayerZ = 2;
    const TBMatrix before = w.model.Cells;
    TStrokes s{w};
    s.Drag(Qt::LeftButton, {{3, 2}, {28, 8}});  // one move across 25 cells
    int painted = 0;
    for (int32_t i = 1; i <= 30; ++i)
        for (int32_t j = 1; j <= 10; ++j) painted += w.model.Cells(i, j, 2) == kWall && before(i, j, 2) != kWall;
    EXPECT_EQ(painted, 26);  // max(25, 6) + 1 cells of the walk
    EXPECT_EQ(Driver(f).PlanEditor().Stack()->count(), 1);
    QTest::keyClick(&f, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(w.model.Cells.v == before.v);
    QTest::keyClick(&f, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.model.Cells(28, 8, 2), kWall);
}

TEST(PlanEditor, EscapeDropsAShapeBeingDragged) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(12, 8, 4);
    TFormMain& f = *w.form;
    EditInSideView(w);
    Driver(f).Trigger("acShapeFrame");
    const TBMatrix before = w.model.Cells;
    Panel* p = Driver(f).FieldPanel();
    support::SendMouse(p, QEvent::MouseButtonPress, CellPixel(w, 3, 3), Qt::LeftButton, Qt::LeftButton);
    support::SendMouse(p, QEvent::MouseMove, CellPixel(w, 9, 6), Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(Driver(f).PlanEditor().Outline().has_value());
    EXPECT_EQ(Driver(f).PlanEditor().Outline()->B, (TPlanCell{9, 6}));
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_FALSE(Driver(f).PlanEditor().Outline().has_value());
    support::SendMouse(p, QEvent::MouseButtonRelease, CellPixel(w, 9, 6), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(w.model.Cells.v == before.v);
    EXPECT_FALSE(Driver(f).Painting());
    EXPECT_EQ(Driver(f).PlanEditor().Stack()->count(), 0);
}

TEST(PlanEditor, CopySliceAndTheSlicePanel) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(10, 6, 20);
    TFormMain& f = *w.form;
    EditInSideView(w);
    w.view.LayerZ = 5;
    f.FormPaint();
    EXPECT_EQ(w.Panel(1), QStringLiteral("Слой z = 5 из 20"));
    TStrokes s{w};
    s.Trigger(Driver(f).Action("acShapeRect"));
    s.Drag(Qt::LeftButton, {{2, 2}, {4, 3}});
    s.Range(2, 19);
    EXPECT_EQ(w.Panel(1), QStringLiteral("Слои z = 2…19"));
    const TBMatrix before = w.model.Cells;
    Driver(f).Trigger("acCopySlice");
    for (int32_t k = 1; k <= 20; ++k)
        for (int32_t i = 1; i <= 10; ++i)
            for (int32_t j = 1; j <= 6; ++j)
                ASSERT_EQ(w.model.Cells(i, j, k), k >= 2 && k <= 19 ? before(i, j, 5) : before(i, j, k)) << i << j << k;
    Driver(f).Trigger("acUndo");
    EXPECT_TRUE(w.model.Cells.v == before.v);
    Driver(f).Trigger("acAllLayers");
    EXPECT_EQ(w.Panel(1), QStringLiteral("Слои z = 1…20"));
}

TEST(PlanEditor, ALoadIsAStepAndANewGridClearsTheHistory) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(40, 20, 20);
    TFormMain& f = *w.form;
    EditInSideView(w);
    TStrokes s{w};
    s.Drag(Qt::LeftButton, {{5, 5}, {9, 5}});
    const TBMatrix painted = w.model.Cells;
    w.projects = {kRoom};
    Driver(f).Trigger("acProjectOpen");
    ASSERT_TRUE(w.errors.empty());
    const TBMatrix room = FileCells(kRoom);
    EXPECT_TRUE(w.model.Cells.v == room.v);
    EXPECT_FALSE(f.Modified());  // the plan is the file's
    EXPECT_EQ(QFileInfo(Driver(f).ProjectPath()).fileName(), QStringLiteral("room.zvp"));
    EXPECT_TRUE(f.windowTitle().startsWith(QStringLiteral("room.zvp[*]")));
    Driver(f).Trigger("acUndo");
    EXPECT_TRUE(w.model.Cells.v == painted.v);
    Driver(f).Trigger("acRedo");
    EXPECT_TRUE(w.model.Cells.v == room.v);
    // Apply with new sizes: nothing to undo into.
    Driver(f).SpinBox(kDepthField)->setValue(10);
    Driver(f).Apply();
    EXPECT_EQ(w.model.N3, 10);
    EXPECT_FALSE(Driver(f).PlanEditor().Stack()->canUndo());
}

TEST(PlanEditor, UndoBetweenTwoIterationsOfARun) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(12, 8, 4);
    TFormMain& f = *w.form;
    EditInSideView(w);
    w.view.LayerZ = 2;
    const TBMatrix before = w.model.Cells;
    TStrokes s{w};
    s.Drag(Qt::LeftButton, {{3, 3}, {8, 3}});
    ASSERT_EQ(w.model.Cells(5, 3, 2), kWall);
    bool undone = false;
    PostTrigger(Driver(f).Action("acCalc"));
    PostAfter(3, [&] {
        Driver(f).Trigger("acUndo");
        undone = true;
        PostTrigger(Driver(f).Action("acPause"));
    });
    ASSERT_TRUE(WaitFor([&] { return undone && !f.Run().RunActive(); }));
    EXPECT_TRUE(w.model.Cells.v == before.v);
    EXPECT_EQ(w.model.U1(5, 3, 2), w.model.U1(5, 3, 2));  // no value that is not a number
}

// Every command that replaces the plan asks first when it is modified;
// Cancel leaves the plan, the sizes and the window as they were.
TEST(PlanEditor, ReplacingAModifiedPlanAsksFirst) {
    FERLAN_REQUIRE_DISPLAY();
    const struct {
        const char* name;
        std::function<void(TWindow&)> command;
    } commands[] = {
        {"new project", [](TWindow& w) { Driver(*w.form).Trigger("acProjectNew"); }},
        {"open", [](TWindow& w) { Driver(*w.form).Trigger("acProjectOpen"); }},
        {"apply new sizes",
         [](TWindow& w) {
             Driver(*w.form).SpinBox(kWidthField)->setValue(14);
             Driver(*w.form).Apply();
         }},
        {"exit", [](TWindow& w) { Driver(*w.form).Trigger("acExit"); }},
    };
    for (const auto& c : commands) {
        for (const QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Discard}) {
            TWindow w(12, 8, 4);
            w.projects = {kRoom};
            EditInSideView(w);
            TStrokes s{w};
            s.Drag(Qt::LeftButton, {{3, 3}, {8, 3}});
            ASSERT_TRUE(w.form->Modified());
            const TBMatrix painted = w.model.Cells;
            w.saveAnswer = answer;
            c.command(w);
            ASSERT_EQ(w.saveQuestions.size(), 1u) << c.name;
            EXPECT_EQ(w.saveQuestions[0], QStringLiteral("Сохранить изменения в проекте без имени?")) << c.name;
            if (answer == QMessageBox::Cancel) {
                EXPECT_TRUE(w.model.Cells.v == painted.v) << c.name;
                EXPECT_EQ(w.model.N1, 12) << c.name;
                EXPECT_TRUE(w.form->isVisible()) << c.name;
                EXPECT_TRUE(w.form->Modified()) << c.name;
            } else {
                const bool replaced = !(w.model.Cells.v == painted.v) || !w.form->isVisible();
                EXPECT_TRUE(replaced) << c.name;
            }
        }
    }
    // Unmodified: no question.
    TWindow w(12, 8, 4);
    Driver(*w.form).Trigger("acProjectNew");
    EXPECT_TRUE(w.saveQuestions.empty());
}

TEST(PlanEditor, SaveAnswerWritesTheProjectAndClearsTheMark) {
    FERLAN_REQUIRE_DISPLAY();
    support::TTempDir dir;
    const QString path = QString::fromStdString((dir / "room.zvp").string());
    TWindow w(12, 8, 4);
    w.form->SaveProject = [&](QWidget*) { return path; };
    EditInSideView(w);
    TStrokes s{w};
    s.Drag(Qt::LeftButton, {{3, 3}, {8, 3}});
    const TBMatrix painted = w.model.Cells;
    w.saveAnswer = QMessageBox::Save;
    Driver(*w.form).Trigger("acProjectNew");
    ASSERT_EQ(w.saveQuestions.size(), 1u);
    EXPECT_TRUE(FileCells(path.toStdString()).v == painted.v);
    EXPECT_FALSE(w.form->Modified());
    EXPECT_EQ(Driver(*w.form).ProjectPath(), QString());  // the new project has no file yet
}

}  // namespace
}  // namespace ferlan::test

namespace ferlan::test {
namespace {

TEST(PlanEditor, AnUnderlayShowsThroughInItsViewAndGoesAgain) {
    FERLAN_REQUIRE_DISPLAY();
    support::TTempDir dir;
    const QString png = QString::fromStdString((dir / "plan.png").string());
    const QString bad = QString::fromStdString((dir / "bad.png").string());
    QImage red(64, 32, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(png));
    { std::FILE* f = std::fopen(bad.toStdString().c_str(), "wb"); std::fputs("not a picture", f); std::fclose(f); }

    TWindow w(20, 10, 8);
    TFormMain& f = *w.form;
    f.Views().SetViewMode(kViewTop);
    Driver(f).Trigger("acFit");
    Panel* p = Driver(f).FieldPanel();
    const QPoint middle(p->width() / 2, p->height() / 2);
    auto pixel = [&] {
        f.FormPaint();
        return p->grabFramebuffer().pixelColor(middle);
    };
    auto inView = [&](TViewMode mode) {
        f.Views().SetViewMode(mode);
        Driver(f).Trigger("acFit");
        return pixel();
    };
    const QColor plainSide = inView(kViewSide);
    const QColor plain = inView(kViewTop);
    QString answer = png;
    f.OpenUnderlay = [&](QWidget*) { return answer; };
    Driver(f).Trigger("acUnderlay");
    ASSERT_TRUE(w.errors.empty());
    ASSERT_TRUE(f.Plan().HasUnderlay());
    EXPECT_EQ(f.Plan().UnderlayView(), kViewTop);
    const QColor traced = pixel();
    EXPECT_GT(traced.red(), plain.red()) << "the red plan shows through";
    EXPECT_NE(traced, QColor(255, 0, 0)) << "half-transparent";
    // Another view does not show it.
    EXPECT_EQ(inView(kViewSide), plainSide);
    EXPECT_EQ(inView(kViewTop), traced);
    // A file that is no picture: an error, and the underlay stays.
    answer = bad;
    Driver(f).Trigger("acUnderlay");
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_TRUE(f.Plan().HasUnderlay());
    Driver(f).Trigger("acUnderlayOff");
    EXPECT_FALSE(f.Plan().HasUnderlay());
    EXPECT_EQ(pixel(), plain);
}

}  // namespace
}  // namespace ferlan::test

namespace ferlan::test {
namespace {

TEST(PlanEditor, TheHistoryDropsItsOldestStepsBeyondItsCap) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(20, 10, 4);
    TFormMain& f = *w.form;
    EditInSideView(w);
    w.view.LayerZ = 2;
    // Each stroke is one row of 10 new wall cells: 80 bytes kept.
    Driver(f).PlanEditor().SetHistoryCap(3 * 10 * sizeof(TCellChange));
    TStrokes s{w};
    std::vector<TBMatrix> states = {w.model.Cells};
    for (int row = 2; row <= 7; ++row) {
        s.Drag(Qt::LeftButton, {{5, row}, {14, row}});
        states.push_back(w.model.Cells);
    }
    QUndoStack* stack = Driver(f).PlanEditor().Stack();
    EXPECT_EQ(stack->count(), 3);
    EXPECT_EQ(Driver(f).PlanEditor().HistoryBytes(), 3 * 10 * sizeof(TCellChange));
    for (int n = 0; n < 3; ++n) {
        Driver(f).Trigger("acUndo");
        EXPECT_TRUE(w.model.Cells.v == states[states.size() - 2 - n].v) << n;
    }
    EXPECT_FALSE(Driver(f).Action("acUndo")->isEnabled());
    while (stack->canRedo()) Driver(f).Trigger("acRedo");
    EXPECT_TRUE(w.model.Cells.v == states.back().v);
}

}  // namespace
}  // namespace ferlan::test

namespace ferlan::test {
namespace {

// A press the editor took that outlives it: switching the editor off ends
// the stroke as one step; the rest of the press, with the editor off or on
// again, paints nothing and its release makes no step; the next press is
// the editor's again.
TEST(PlanEditor, APressThatOutlivesTheEditorEndsItsStrokeAsOneStep) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(20, 10, 4);
    TFormMain& f = *w.form;
    EditInSideView(w);
    w.view.LayerZ = 2;
    const TBMatrix before = w.model.Cells;
    QUndoStack* stack = Driver(f).PlanEditor().Stack();
    Panel* p = Driver(f).FieldPanel();
    using support::SendMouse;
    SendMouse(p, QEvent::MouseButtonPress, CellPixel(w, 3, 3), Qt::LeftButton, Qt::LeftButton);
    SendMouse(p, QEvent::MouseMove, CellPixel(w, 8, 3), Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(Driver(f).Painting());
    ASSERT_EQ(w.model.Cells(8, 3, 2), kWall);
    const TBMatrix stroke = w.model.Cells;

    Driver(f).Trigger("acPlanEditor");  // off, the button still held
    EXPECT_FALSE(Driver(f).Painting());
    ASSERT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->text(0), QStringLiteral("Кисть"));
    SendMouse(p, QEvent::MouseMove, CellPixel(w, 8, 6), Qt::NoButton, Qt::LeftButton);
    Driver(f).Trigger("acPlanEditor");  // on again
    SendMouse(p, QEvent::MouseMove, CellPixel(w, 12, 6), Qt::NoButton, Qt::LeftButton);
    SendMouse(p, QEvent::MouseButtonRelease, CellPixel(w, 12, 6), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(w.model.Cells.v == stroke.v) << "the rest of the press painted";
    EXPECT_EQ(stack->count(), 1);
    EXPECT_FALSE(Driver(f).Painting());

    Driver(f).Trigger("acUndo");
    EXPECT_TRUE(w.model.Cells.v == before.v) << "the stroke is one step";
    support::Drag(p, Qt::LeftButton, {CellPixel(w, 3, 7), CellPixel(w, 5, 7)});
    EXPECT_EQ(w.model.Cells(5, 7, 2), kWall);
    EXPECT_EQ(stack->count(), 1) << "the new stroke replaced the undone one";
    EXPECT_FALSE(Driver(f).Painting());
}

// Every iteration drawn ("Каждая итерация", frames cheap): while a painting
// press is held the run goes on and draws none of its iterations; the
// release draws the cells and the run's frames follow again.
TEST(PlanEditor, ARunDrawsNothingDuringAPaintingPressAndDrawsAfterIt) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(12, 8, 4);
    TFormMain& f = *w.form;
    EditInSideView(w);
    w.view.LayerZ = 2;
    Driver(f).Trigger("acEveryIteration");
    f.Run().Pacer().CheapFrame = std::chrono::hours(1);
    struct TPaints : QObject {
        int frames = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++frames;
            return false;
        }
    } paints;
    Driver(f).FieldPanel()->installEventFilter(&paints);
    const QPoint at = CellPixel(w, 5, 3);
    int held = -1, released = -1, after = -1;
    uint64_t pressedAt = 0, releasedAt = 0;
    PostTrigger(Driver(f).Action("acCalc"));
    PostAfter(3, [&] {
        pressedAt = f.Run().Iterations();
        support::SendMouse(Driver(f).FieldPanel(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    });
    PostAfter(5, [&] { held = paints.frames; });  // the press's own frame is on the screen
    PostAfter(8, [&] {
        EXPECT_TRUE(Driver(f).Painting());
        released = paints.frames;
        releasedAt = f.Run().Iterations();
        support::SendMouse(Driver(f).FieldPanel(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    });
    PostAfter(11, [&] {
        after = paints.frames;
        Driver(f).Trigger("acPause");
    });
    ASSERT_TRUE(WaitFor([&] { return Driver(f).CalcState() == kCalcStopped && !f.Run().RunActive(); }));
    EXPECT_GT(releasedAt, pressedAt + 3) << "the run went on while the button was held";
    EXPECT_EQ(released, held) << "an iteration was drawn during the press";
    EXPECT_GE(after, released + 2) << "the release and the iterations after it are drawn";
    EXPECT_EQ(w.model.Cells(5, 3, 2), kWall);
    EXPECT_FALSE(Driver(f).Painting());
    EXPECT_TRUE(w.errors.empty());
}

}  // namespace
}  // namespace ferlan::test

namespace ferlan::test {
namespace {

// How many vertices of the plan layer the scene last built holds in the
// openings' colour.
size_t OpeningVertices(TFormMain& f) {
    const TBatch& b = Driver(f).FieldPanel()->Scene().Batches[kLayerPlan];
    size_t n = 0;
    for (size_t v = 0; v < b.Count; ++v)
        n += b.Colours[4 * v] == kOpeningColour[0] && b.Colours[4 * v + 1] == kOpeningColour[1] &&
             b.Colours[4 * v + 2] == kOpeningColour[2];
    return n;
}

// "Проём наружу" paints code bit 32 as the other tools paint theirs, one
// step of the history, drawn in its own colour; the classic model's
// iteration takes the bit as no code at all.
TEST(PlanEditor, TheOpeningToolPaintsBit32InItsOwnColourAndIsUndone) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(20, 10, 8);
    TFormMain& f = *w.form;
    EditInSideView(w);
    const TBMatrix before = w.model.Cells;
    TStrokes s{w};
    s.Trigger(Driver(f).Action("mOpening"));
    EXPECT_EQ(Driver(f).Tool(), kOpening);
    EXPECT_TRUE(Driver(f).ToolButton("tbOpening")->isChecked());
    s.Trigger(Driver(f).Action("acShapeRect"));
    s.Range(3, 5);
    // A window in the right outer face, rows 3..6, layers 3..5.
    s.Drag(Qt::LeftButton, {{20, 3}, {20, 6}});
    for (int32_t j = 1; j <= 10; ++j)
        for (int32_t k = 1; k <= 8; ++k)
            EXPECT_EQ(w.model.Cells(20, j, k), j >= 3 && j <= 6 && k >= 3 && k <= 5 ? kOpening : before(20, j, k))
                << j << ' ' << k;
    EXPECT_TRUE(f.Modified());
    QUndoStack* stack = Driver(f).PlanEditor().Stack();
    EXPECT_EQ(stack->count(), 1);

    // Drawn in its colour in the slice shown: four squares of four corners.
    w.view.LayerZ = 4;
    f.FormPaint();
    EXPECT_EQ(OpeningVertices(f), 16u);
    // A quarter of a cell off its centre, where the box's outline runs.
    const Panel* panel = Driver(f).FieldPanel();
    const double cell = PickFrameFor(w.model, w.view, panel->width(), panel->height()).X.Extent / 20.0;
    const QPoint at = CellPixel(w, 20, 4) - QPoint(int(cell / 4), int(cell / 4));
    const QColor c = Driver(f).FieldPanel()->grabFramebuffer().pixelColor(at);
    EXPECT_NEAR(c.redF(), kOpeningColour[0], 0.02) << c.name().toStdString();
    EXPECT_NEAR(c.greenF(), kOpeningColour[1], 0.02);
    EXPECT_NEAR(c.blueF(), kOpeningColour[2], 0.02);
    // Across the whole grid (the free view) its faces toward the room are outlined.
    f.Views().SetViewMode(kViewFree);
    EXPECT_GT(OpeningVertices(f), 0u);
    f.Views().SetViewMode(kViewSide);

    Driver(f).Trigger("acUndo");
    EXPECT_TRUE(w.model.Cells.v == before.v);
    EXPECT_EQ(OpeningVertices(f), 0u);
    Driver(f).Trigger("acRedo");
    EXPECT_EQ(w.model.Cells(20, 4, 4), kOpening);
    EXPECT_EQ(OpeningVertices(f), 16u);

    // The classic model: a cell with the bit alone iterates as a cell
    // without a code.
    TModel open = w.model, none = w.model;
    open.Cells(10, 5, 4) = kOpening;
    none.Cells(10, 5, 4) = 0;
    open.CellsChanged = none.CellsChanged = true;
    open = Advanced(open, 3);
    none = Advanced(none, 3);
    EXPECT_TRUE(SameFields(open, none));
}

}  // namespace
}  // namespace ferlan::test
