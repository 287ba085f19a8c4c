// The drawing panel as a real widget on the X display: its context draws
// the fixed-function scene, its projection follows its size and the zoom,
// and it reports pointer events in pixels. The panel draws only the scene it
// is handed: each test builds it from its model and hands it over, as the
// window does from its settled model.
#include "gl_test_env.h"

#include "view/panel.h"

#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

#include "support/small_model.h"

namespace ferlan {
namespace {

using support::MakeModel;
using test::WaitFor;

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        FERLAN_REQUIRE_DISPLAY();
        MakeModel(model, 21, 11, 3, {.outer = true});  // x from -19 to 21, y from -9 to 11
        view.ViewMode = kViewSide;
        view.ShowFlags = kShowBounds;
        view.ViewHalfSize = 100.0;
        panel = std::make_unique<Panel>(view);
    }
    // Builds the scene of `m` into the panel and asks for its frame.
    void Hand(const TModel& m) {
        BuildScene(m, view, panel->SceneToBuild());
        panel->RequestFrame();
    }
    // The same, drawn at once (a synchronous repaint).
    void DrawNow(const TModel& m) {
        Hand(m);
        panel->repaint();
    }
    // Shows the panel at the given size, with the scene of the test's model,
    // and waits until its context is up.
    void Show(int w, int h) {
        Hand(model);
        panel->resize(w, h);
        panel->show();
        ASSERT_TRUE(WaitFor([&] { return panel->isValid() && panel->size() == QSize(w, h); }));
    }
    // Drawn pixel in panel coordinates (rows from the top), true if not white.
    static bool Drawn(const QImage& img, int x, int y) { return (img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF; }
    static QRect DrawnBox(const QImage& img) {
        QRect r;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (Drawn(img, x, y)) r |= QRect(x, y, 1, 1);
        return r;
    }

    TModel model;
    TViewState view;
    std::unique_ptr<Panel> panel;
};

TEST_F(PanelTest, ContextIsACompatibilityContextThatDrawsTheBox) {
    Show(300, 200);
    EXPECT_NE(panel->context()->format().profile(), QSurfaceFormat::CoreProfile);
    const QImage img = panel->grabFramebuffer();
    ASSERT_EQ(img.size(), QSize(300, 200));
    // 1.5 pixels per model unit from pixel (150, 100); rows counted from
    // the top here, so y = 9 (j = 1, the top of the box) is row 200 - 1 - 113.
    EXPECT_EQ(DrawnBox(img), QRect(QPoint(121, 200 - 1 - 113), QPoint(181, 200 - 1 - 83)));
    EXPECT_TRUE(Drawn(img, 121, 98));
    EXPECT_FALSE(Drawn(img, 151, 98));
}

TEST_F(PanelTest, ProjectionFollowsZoomAndResize) {
    Show(300, 200);
    // Zoom in one step: the panel's own SetProjection makes its context
    // current and projects for its size.
    // Another context is current meanwhile, as it may be in the program.
    test::TOffscreenGL other;
    ASSERT_TRUE(other.Create(8, 8));
    view.ViewHalfSize = 90.0;
    panel->SetProjection();
    QRect box = DrawnBox(panel->grabFramebuffer());
    EXPECT_NEAR(box.width() - 1, 60 / 0.9, 1.0);
    EXPECT_NEAR(box.height() - 1, 30 / 0.9, 1.0);

    // A resize re-projects: 240 x 120 with S = 80 keeps 1.5 pixels per unit
    // with the origin at (120, 60).
    view.ViewHalfSize = 80.0;
    panel->resize(240, 120);
    ASSERT_TRUE(WaitFor([&] { return panel->size() == QSize(240, 120); }));
    const QImage img = panel->grabFramebuffer();
    ASSERT_EQ(img.size(), QSize(240, 120));
    box = DrawnBox(img);
    EXPECT_EQ(box, QRect(QPoint(91, 120 - 1 - 73), QPoint(151, 120 - 1 - 43)));
}

TEST_F(PanelTest, AHandedSceneShowsTheCurrentState) {
    Show(200, 150);
    view.ShowFlags = TShowFlags();
    DrawNow(model);
    EXPECT_TRUE(DrawnBox(panel->grabFramebuffer()).isEmpty());
    view.ShowFlags = kShowBounds | kShowSources | kShowSpeeds;
    view.ViewMode = kViewFree;
    DrawNow(model);
    EXPECT_FALSE(DrawnBox(panel->grabFramebuffer()).isEmpty());
}

TEST_F(PanelTest, PointerEventsAreReportedInPanelPixels) {
    Show(200, 150);
    QSignalSpy down(panel.get(), &Panel::panelMouseDown);
    QSignalSpy move(panel.get(), &Panel::panelMouseMove);
    QSignalSpy up(panel.get(), &Panel::panelMouseUp);

    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), panel->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(panel.get(), &e);
    };
    send(QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {160, 21}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, {-30, 400}, Qt::NoButton, Qt::LeftButton);  // outside, button held
    send(QEvent::MouseButtonRelease, {-30, 400}, Qt::LeftButton, Qt::NoButton);

    ASSERT_EQ(down.count(), 1);
    EXPECT_EQ(down[0][0].value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(down[0][1].value<Qt::MouseButtons>(), Qt::MouseButtons(Qt::LeftButton));
    EXPECT_EQ(down[0][2].toInt(), 10);
    EXPECT_EQ(down[0][3].toInt(), 20);
    ASSERT_EQ(move.count(), 2);
    EXPECT_EQ(move[0][0].value<Qt::MouseButtons>(), Qt::MouseButtons(Qt::LeftButton));
    EXPECT_EQ(move[0][1].toInt(), 160);
    EXPECT_EQ(move[0][2].toInt(), 21);
    EXPECT_EQ(move[1][1].toInt(), -30);
    EXPECT_EQ(move[1][2].toInt(), 400);
    ASSERT_EQ(up.count(), 1);
    EXPECT_EQ(up[0][0].value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(up[0][1].value<Qt::MouseButtons>(), Qt::MouseButtons());
    EXPECT_EQ(up[0][2].toInt(), -30);
    EXPECT_EQ(up[0][3].toInt(), 400);
}

TEST_F(PanelTest, CallsBeforeTheContextExistsAreHarmless) {
    // Never shown: no context yet, so nothing to draw into or project.
    panel->SetProjection();
    DrawNow(model);
    EXPECT_FALSE(panel->isValid());
    panel.reset();
    // Shown on an empty model (sizes 0) with everything switched on.
    TModel empty;
    view.ShowFlags = kShowBounds | kShowSources | kShowSpeeds | kShowPressure;
    panel = std::make_unique<Panel>(view);
    Hand(empty);
    panel->resize(50, 40);
    panel->show();
    ASSERT_TRUE(WaitFor([&] { return panel->isValid() && panel->size() == QSize(50, 40); }));
    DrawNow(empty);
    panel->SetProjection();
    EXPECT_FALSE(panel->grabFramebuffer().isNull());
}

}  // namespace
}  // namespace ferlan
