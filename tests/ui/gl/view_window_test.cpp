// Seeing the room and the flow in the window: the example's fire rises on
// the screen, walls and seats are drawn when asked for, a new grid is
// fitted into the view, and the probe follows a run under the pointer.
#include <QCursor>
#include <QImage>
#include <QSet>

#include <cmath>
#include <cstdio>

#include "ui_test_env.h"
#include "project/project_file.h"
#include "project/run_text.h"
#include "view/panel.h"
#include "view/plan_view.h"
#include "view/view_fit.h"

namespace ferlan::test {
namespace {

const std::filesystem::path kRoom = FERLAN_EXAMPLES "/room.zvp";

// The example room opened through "Открыть проект".
void OpenRoom(TWindow& w) {
    w.projects = {kRoom};
    Driver(*w.form).Trigger("acProjectOpen");
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    ASSERT_EQ(w.model.N1, 40);
}

// Runs `iterations` iterations and pauses.
void RunFor(TWindow& w, int iterations) {
    TFormMain& f = *w.form;
    const uint64_t before = f.Run().RunIterations();
    PostTrigger(Driver(f).Action("acCalc"));
    PostAfter(iterations, [&f] { Driver(f).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return Driver(f).CalcState() == kCalcStopped && !f.Run().RunActive(); },
                        std::chrono::seconds(120)));
    ASSERT_EQ(f.Run().RunIterations(), before + uint64_t(iterations));
}

// The mean screen row (counted downwards) and the number of the pixels of
// the frame left of the legend for which `is` holds.
struct TPixelSet {
    double MeanRow = 0.0;
    int Count = 0;
};
template <typename Is>
TPixelSet PixelsWhere(TFormMain& f, Is is) {
    const QImage image = Driver(f).FieldPanel()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    const TOverlay& legend = Driver(f).FieldPanel()->Legend();
    const int right = legend.empty() ? image.width() : legend.X;
    TPixelSet s;
    double rows = 0.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < right; ++x)
            if (is(QColor(image.pixel(x, y)))) {
                rows += y;
                ++s.Count;
            }
    if (s.Count > 0) s.MeanRow = rows / s.Count;
    return s;
}

bool Seat(const QColor& c) { return c.red() == 255 && std::abs(c.green() - 128) <= 1 && c.blue() == 0; }
bool Wall(const QColor& c) { return c.red() == c.green() && c.green() == c.blue() && std::abs(c.red() - 184) <= 1; }
// Drawn hot on the automatic scale: the upper half, red over blue, no green.
bool Hot(const QColor& c) { return c.green() == 0 && c.red() > 128 && c.red() > c.blue(); }

// The example's fire, lit and run for a few hundred iterations, seen from
// the side in the seat's slice, temperatures filled on the automatic scale:
// the cells drawn hot lie above the seat on the screen. A picture with the
// model's y drawn upwards (the hot gas falling) fails here.
TEST(UpIsUp, TheExamplesHotGasIsDrawnAboveItsSeat) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    TFormMain& f = *w.form;
    ASSERT_NO_FATAL_FAILURE(OpenRoom(w));
    f.Views().SetViewMode(kViewSide);
    w.ShowOnly(kShowTemperature);
    Driver(f).Trigger("acAutoScale");
    Driver(f).Trigger("acFillSlice");
    for (int n = 0; n < 3; ++n) Driver(f).Trigger("acLayer");  // all, x, y, z
    ASSERT_EQ(w.view.LayerMode, kSliceZ);
    w.view.LayerZ = 10;  // the seat's slice
    ASSERT_EQ(w.model.Cells(10, 19, 10) & kFireSeat, kFireSeat);
    Driver(f).Trigger("acShowWalls");
    Driver(f).Trigger("acFit");
    Driver(f).Trigger("acIgnite");
    ASSERT_NO_FATAL_FAILURE(RunFor(w, 300));
    f.FormPaint();

    const TPixelSet seat = PixelsWhere(f, Seat);
    const TPixelSet hot = PixelsWhere(f, Hot);
    const TPixelSet walls = PixelsWhere(f, Wall);
    ASSERT_GT(seat.Count, 4) << "the seat is drawn";
    ASSERT_GT(hot.Count, 20) << "hot gas is drawn";
    std::printf("[ note ] hot gas: %d pixels, mean row %.1f; seat: %d pixels, mean row %.1f\n", hot.Count,
                hot.MeanRow, seat.Count, seat.MeanRow);
    EXPECT_GT(walls.Count, 100) << "the walls are drawn";
    // One cell is some ten pixels: the hot gas lies cells above the seat.
    EXPECT_LT(hot.MeanRow, seat.MeanRow - 30.0) << "hot " << hot.MeanRow << ", seat " << seat.MeanRow;

    // Without the walls shown the seat's cell takes its temperature colour
    // and no grey is left.
    Driver(f).Trigger("acShowWalls");
    EXPECT_FALSE(w.view.ShowWalls);
    EXPECT_EQ(PixelsWhere(f, Seat).Count, 0);
    EXPECT_EQ(PixelsWhere(f, Wall).Count, 0);
}

// A load or an Apply that changes the grid's sizes fits the new box into
// the view, as "Вписать" does; one that keeps them keeps the zoom.
TEST(ViewFit, ANewGridIsFittedAndTheSameSizesKeepTheZoom) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;  // 20 x 10 x 8, fitted at start-up as a project opens
    TFormMain& f = *w.form;
    const double start = w.view.ViewHalfSize;
    f.Views().FitView();
    EXPECT_EQ(w.view.ViewHalfSize, start) << "start-up fits the box";
    ASSERT_NO_FATAL_FAILURE(OpenRoom(w));
    const double loaded = w.view.ViewHalfSize;
    EXPECT_NE(loaded, start);
    Driver(f).Trigger("acFit");
    EXPECT_EQ(w.view.ViewHalfSize, loaded) << "the load fitted as Home does";

    // The same sizes again: the zoom stays.
    Driver(f).Trigger("mZUp");
    const double zoomed = w.view.ViewHalfSize;
    Driver(f).Trigger("acProjectOpen");
    EXPECT_EQ(w.view.ViewHalfSize, zoomed);
    Driver(f).Apply();
    EXPECT_EQ(w.view.ViewHalfSize, zoomed);

    // Apply with new sizes fits them.
    Driver(f).SetGridFields(200, 30, 10);
    Driver(f).Apply();
    ASSERT_EQ(w.model.N1, 200);
    const double applied = w.view.ViewHalfSize;
    EXPECT_NE(applied, zoomed);
    Driver(f).Trigger("acFit");
    EXPECT_EQ(w.view.ViewHalfSize, applied);
}

// While the pointer rests over the view during a run, the probe panel
// reads the cell under it again with the frames; with the pointer away it
// keeps its text.
TEST(ProbeFollow, ThePanelFollowsTheRunUnderThePointer) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    TFormMain& f = *w.form;
    ASSERT_NO_FATAL_FAILURE(OpenRoom(w));
    f.Views().SetViewMode(kViewSide);
    w.ShowOnly(kShowTemperature);
    Driver(f).Trigger("acPlanEditor");  // the probe reads the cell drawn under the pointer
    w.view.LayerZ = 10;
    Driver(f).Trigger("acFit");
    Driver(f).Trigger("acIgnite");
    // Two cells above the seat (10, 19, 10).
    int32_t i = 0, j = 0, k = 0;
    QPoint at;
    const Panel* panel = Driver(f).FieldPanel();
    for (int y = 0; y < panel->height() && j != 17; ++y) {
        at = QPoint(0, y);
        for (int x = 0; x < panel->width(); ++x)
            if (PickDrawnCell(w.model, w.view, panel->width(), panel->height(), x, y, i, j, k) && i == 10 && j == 17) {
                at = QPoint(x, y);
                break;
            }
    }
    ASSERT_EQ(j, 17);

    QSet<QString> seen;
    f.StatusChanged = [&] { seen.insert(w.Panel(4)); };
    QCursor::setPos(Driver(f).FieldPanel()->mapToGlobal(at));
    ASSERT_TRUE(WaitFor([&] { return QCursor::pos() == Driver(f).FieldPanel()->mapToGlobal(at); }));
    // The pointer's own move has been read.
    ASSERT_TRUE(WaitFor([&] { return w.Panel(3) == QStringLiteral("x=10; y=17; z=10"); })) << w.Panel(3).toStdString();
    const QString before = w.Panel(4);
    ASSERT_NO_FATAL_FAILURE(RunFor(w, 40));
    EXPECT_EQ(w.Panel(3), QStringLiteral("x=10; y=17; z=10"));
    // The pointer never moved: only the frames of the run read the cell.
    EXPECT_NE(w.Panel(4), before);
    EXPECT_GE(seen.size(), 2) << "the value changed with the frames";
    EXPECT_TRUE(w.Panel(4).startsWith(QStringLiteral("t="))) << w.Panel(4).toStdString();

    // The pointer away from the view (on the status bar): panel 3 keeps its
    // cell, and panel 4 goes on reading that cell's values.
    const QPoint away = Driver(f).Child<QStatusBar>("Status")->mapToGlobal(QPoint(5, 5));
    QCursor::setPos(away);
    ASSERT_TRUE(WaitFor([&] { return QCursor::pos() == away; }));
    const QString kept = w.Panel(4);
    ASSERT_NO_FATAL_FAILURE(RunFor(w, 10));
    EXPECT_EQ(w.Panel(3), QStringLiteral("x=10; y=17; z=10"));
    EXPECT_NE(w.Panel(4), kept);
    EXPECT_EQ(w.Panel(4), QStringLiteral("t=") + QString::fromStdString(FormatSignificant(
                                                     Driver(f).Settled().Model().T(10, 17, 10), kShortDigits, SystemDecimalSeparator())));
    f.StatusChanged = nullptr;
}

// Without the editor, with the start-up's bounds, sources and speeds on and
// the temperature shown, the probe under the resting pointer reads the
// cell drawn under it with the frames; after "Новый расчет" it shows the new
// calculation's values of that cell, not the last run's.
TEST(ProbeFollow, OutsideTheEditorWithEveryLayerShownAndAfterANewCalculation) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    TFormMain& f = *w.form;
    ASSERT_NO_FATAL_FAILURE(OpenRoom(w));
    f.Views().SetViewMode(kViewSide);
    w.ShowOnly(kShowBounds | kShowSources | kShowSpeeds | kShowTemperature);
    w.view.LayerZ = 10;
    Driver(f).Trigger("acFit");
    Driver(f).Trigger("acIgnite");
    const Panel* panel = Driver(f).FieldPanel();
    int32_t i = 0, j = 0, k = 0;
    QPoint at;
    for (int y = 0; y < panel->height() && !(i == 10 && j == 17); ++y)
        for (int x = 0; x < panel->width(); ++x)
            if (PickDrawnCell(w.model, w.view, panel->width(), panel->height(), x, y, i, j, k) && i == 10 && j == 17) {
                at = QPoint(x, y);
                break;
            }
    ASSERT_EQ(j, 17);
    QCursor::setPos(panel->mapToGlobal(at));
    ASSERT_TRUE(WaitFor([&] { return QCursor::pos() == panel->mapToGlobal(at); }));
    const auto shown = [&] {
        const TModelGuard guard = Driver(f).Settled();
        std::string text;
        EXPECT_TRUE(ProbeText(guard.Model(), kShowSpeeds | kShowTemperature, 10, 17, 10, SystemDecimalSeparator(), text,
                              kShortDigits));
        return QString::fromStdString(text);
    };
    ASSERT_NO_FATAL_FAILURE(RunFor(w, 40));
    EXPECT_EQ(w.Panel(3), QStringLiteral("x=10; y=17; z=10"));
    EXPECT_EQ(w.Panel(4), shown());
    EXPECT_TRUE(w.Panel(4).contains(QStringLiteral("; t="))) << w.Panel(4).toStdString();
    const QString hot = w.Panel(4);

    Driver(f).Trigger("acNew");
    EXPECT_EQ(w.Panel(3), QStringLiteral("x=10; y=17; z=10"));
    EXPECT_NE(w.Panel(4), hot);
    EXPECT_EQ(w.Panel(4), shown());
}

// Whenever a slice is shown, panel 1 says which, beside the fields' name,
// and says when the view sees it edge-on; after the editor and with F6 and
// F7 it stays current.
TEST(SliceLabel, NamesTheSliceShownAndWhenItIsSeenEdgeOn) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(40, 20, 15);
    TFormMain& f = *w.form;
    f.Views().SetViewMode(kViewSide);
    w.ShowOnly(kShowTemperature);
    w.view.LayerX = w.view.LayerY = w.view.LayerZ = 8;
    EXPECT_EQ(w.Panel(1), QStringLiteral("Поле температур"));
    const struct {
        TSliceMode mode;
        QString text;
    } steps[] = {
        {kSliceX, QStringLiteral("Поле температур · Слой x = 8 из 40 (с ребра)")},
        {kSliceY, QStringLiteral("Поле температур · Слой y = 8 из 20 (с ребра)")},
        {kSliceZ, QStringLiteral("Поле температур · Слой z = 8 из 15")},
        {kSliceAll, QStringLiteral("Поле температур")},
    };
    for (const auto& c : steps) {
        QTest::keyClick(w.form.get(), Qt::Key_F5);  // the order stays: x, y, z, all
        EXPECT_EQ(w.view.LayerMode, c.mode);
        EXPECT_EQ(w.Panel(1), c.text);
    }
    // The top view looks along y: its slice is face-on, x edge-on.
    f.Views().SetViewMode(kViewTop);
    QTest::keyClick(w.form.get(), Qt::Key_F5);
    QTest::keyClick(w.form.get(), Qt::Key_F5);
    EXPECT_EQ(w.Panel(1), QStringLiteral("Поле температур · Слой y = 8 из 20"));
    f.Views().SetViewMode(kViewSide);

    // The editor names its range; leaving it, the panel names the slice of
    // the view as it stands, and F7 and F6 step it.
    Driver(f).Trigger("acPlanEditor");
    EXPECT_EQ(w.Panel(1), QStringLiteral("Слой z = 8 из 15"));
    Driver(f).Trigger("acPlanEditor");
    EXPECT_EQ(w.Panel(1), QStringLiteral("Поле температур · Слой y = 8 из 20 (с ребра)"));
    QTest::keyClick(w.form.get(), Qt::Key_F5);  // z
    QTest::keyClick(w.form.get(), Qt::Key_F7);
    EXPECT_EQ(w.Panel(1), QStringLiteral("Поле температур · Слой z = 7 из 15"));
    QTest::keyClick(w.form.get(), Qt::Key_F6);
    QTest::keyClick(w.form.get(), Qt::Key_F6);
    EXPECT_EQ(w.Panel(1), QStringLiteral("Поле температур · Слой z = 9 из 15"));
    // A set without a name (the bounds on) keeps the name last given, as
    // the panel always did; the slice follows it.
    w.ShowOnly(kShowBounds | kShowSpeeds);
    EXPECT_EQ(w.Panel(1), QStringLiteral("Поле температур · Слой z = 9 из 15"));
}

}  // namespace
}  // namespace ferlan::test
