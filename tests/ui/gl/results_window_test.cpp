// The results in the window: the legend and its scale, filled slices and
// the fit through their actions, the picture and field exports, the probed
// cell's history with its chart and CSV, and status panels wide enough for
// their texts.
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include "project/field_export.h"
#include "project/probe_history.h"
#include "ui/form_chart.h"
#include "texts_fit.h"
#include "ui_test_env.h"
#include "view/legend_image.h"
#include "view/panel.h"
#include "view/plan_view.h"

namespace ferlan::test {
namespace {

std::string FileBytes(const QString& path) {
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The panel's pixel of a model point in the side view: 2S across the width,
// the same scale up the height, the origin in the middle.
TEST(Results, OffAtStartAndWhereAUserLooksForThem) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    TFormMain& f = *w.form;
    EXPECT_FALSE(Driver(f).Action("acAutoScale")->isChecked());
    EXPECT_FALSE(Driver(f).Action("acFillSlice")->isChecked());
    EXPECT_FALSE(w.view.AutoScale);
    EXPECT_FALSE(w.view.FillSlice);
    EXPECT_FALSE(Driver(f).Action("acShowWalls")->isChecked());
    EXPECT_FALSE(w.view.ShowWalls);
    EXPECT_TRUE(Driver(f).Action("acPictureCaption")->isChecked());
    EXPECT_TRUE(Driver(f).Menu("mView")->actions().contains(Driver(f).Action("acShowWalls")));
    EXPECT_TRUE(Driver(f).Menu("mProject")->actions().contains(Driver(f).Action("acPictureCaption")));
    // The start-up picture is fitted, as a project opens.
    const double start = w.view.ViewHalfSize;
    f.Views().FitView();
    EXPECT_EQ(w.view.ViewHalfSize, start);
    EXPECT_NE(start, 200.0);
    EXPECT_EQ(Driver(f).Action("acFit")->shortcut(), QKeySequence(Qt::Key_Home));
    EXPECT_TRUE(Driver(f).Menu("mProject")->actions().contains(Driver(f).Action("acSavePicture")));
    EXPECT_TRUE(Driver(f).Menu("mProject")->actions().contains(Driver(f).Action("acExportFields")));
    for (const char* name : {"acAutoScale", "acFillSlice", "acFit", "acChart"})
        EXPECT_TRUE(Driver(f).Menu("mView")->actions().contains(Driver(f).Action(name))) << name;
    EXPECT_EQ(Driver(f).Action("acSavePicture")->text(), QStringLiteral("Сохранить изображение…"));
    EXPECT_EQ(Driver(f).Action("acExportFields")->text(), QStringLiteral("Экспорт полей (VTK)…"));
    // The legend comes with pressure or temperature, and goes with them.
    EXPECT_TRUE(Driver(f).FieldPanel()->Legend().empty());
    w.ShowOnly(kShowTemperature);
    EXPECT_FALSE(Driver(f).FieldPanel()->Legend().empty());
    EXPECT_STREQ(Driver(f).FieldPanel()->Scene().Legend.Field, "T");
    w.ShowOnly(kShowPressure | kShowBounds);
    EXPECT_STREQ(Driver(f).FieldPanel()->Scene().Legend.Field, "P");
    w.ShowOnly(kShowSpeeds);
    EXPECT_TRUE(Driver(f).FieldPanel()->Legend().empty());
}

TEST(Results, AutoScaleAndFillAreTogglesOfTheView) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(12, 8, 6);
    TFormMain& f = *w.form;
    w.ShowOnly(kShowTemperature);
    w.model.T(4, 4, 3) = 100.0;  // one hot cell in gas at 10
    f.FormPaint();
    const TColourScale fixed = Driver(f).FieldPanel()->Scene().Legend.Scale;
    EXPECT_EQ(fixed.High, 20.0);
    Driver(f).Trigger("acAutoScale");
    EXPECT_TRUE(Driver(f).Action("acAutoScale")->isChecked());
    EXPECT_TRUE(w.view.AutoScale);
    const TLegend& legend = Driver(f).FieldPanel()->Scene().Legend;
    EXPECT_EQ(legend.Scale.Low, 10.0);
    EXPECT_EQ(legend.Scale.High, 100.0);
    Driver(f).Trigger("acAutoScale");
    EXPECT_FALSE(w.view.AutoScale);
    EXPECT_EQ(Driver(f).FieldPanel()->Scene().Legend.Scale, fixed);

    Driver(f).Trigger("acFillSlice");
    EXPECT_TRUE(w.view.FillSlice);
    EXPECT_EQ(Driver(f).FieldPanel()->Scene().Batches[kLayerTemperature].Primitive, TPrimitive::Points);  // no slice yet
    Driver(f).Trigger("acLayer");  // slice i = LayerX
    EXPECT_EQ(Driver(f).FieldPanel()->Scene().Batches[kLayerTemperature].Primitive, TPrimitive::Quads);
    Driver(f).Trigger("acFillSlice");
    EXPECT_EQ(Driver(f).FieldPanel()->Scene().Batches[kLayerTemperature].Primitive, TPrimitive::Points);
}

// The fitted box reaches across the panel in its limiting direction and is
// nowhere clipped, for a grid far smaller and one far larger than the
// start-up zoom suits.
TEST(Results, FitBringsTheWholeBoxIntoThePanel) {
    FERLAN_REQUIRE_DISPLAY();
    struct TCase {
        int n1, n2, n3;
        TViewMode view;
    };
    const TCase cases[] = {{10, 10, 10, kViewSide}, {10, 10, 10, kViewFree}, {1000, 5, 5, kViewSide},
                           {1000, 5, 5, kViewTop},  {5, 6, 300, kViewFront}, {1000, 5, 5, kViewFree}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n1 << "x" << c.n2 << "x" << c.n3 << " view " << int(c.view));
        TWindow w(c.n1, c.n2, c.n3);
        TFormMain& f = *w.form;
        w.ShowOnly(kShowBounds);
        f.Views().SetViewMode(c.view);
        QTest::keyClick(&f, Qt::Key_Home);
        const QImage image = Driver(f).FieldPanel()->grabFramebuffer();
        int x0 = image.width(), x1 = -1, y0 = image.height(), y1 = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != Qt::white) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        ASSERT_GE(x1, 0) << "nothing drawn";
        EXPECT_GT(x0, 0);
        EXPECT_GT(y0, 0);
        EXPECT_LT(x1, image.width() - 1);
        EXPECT_LT(y1, image.height() - 1);
        const double across = double(x1 - x0 + 1) / image.width(), up = double(y1 - y0 + 1) / image.height();
        // The projection is centred on the model's origin, half a cell from
        // the box's middle: a box of ten cells fills a little less.
        EXPECT_GT(std::max(across, up), 0.75) << across << " " << up;
    }
}

TEST(Results, PictureIsThePanelsOwnPixelsLegendIncluded) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    TWindow w(20, 10, 8);
    TFormMain& f = *w.form;
    const QString path = dir.filePath(QStringLiteral("view.png"));
    f.SavePicture = [&](QWidget*) { return path; };
    w.ShowOnly(kShowTemperature | kShowBounds);
    Driver(f).Trigger("acIgnite");
    // Without its caption the picture is the panel's pixels alone.
    ASSERT_TRUE(Driver(f).Action("acPictureCaption")->isChecked());
    Driver(f).Trigger("acPictureCaption");
    ASSERT_FALSE(Driver(f).Action("acPictureCaption")->isChecked());
    Driver(f).Trigger("acSavePicture");
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    QImage saved(path, "PNG");
    ASSERT_FALSE(saved.isNull());
    const QImage panel = Driver(f).FieldPanel()->grabFramebuffer();
    ASSERT_EQ(saved.size(), panel.size());
    EXPECT_EQ(saved.size(), Driver(f).FieldPanel()->size() * Driver(f).FieldPanel()->devicePixelRatioF());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), panel.convertToFormat(QImage::Format_RGB32));
    // The legend's bar is in the picture: its top row red, its bottom row blue.
    const TOverlay& legend = Driver(f).FieldPanel()->Legend();
    ASSERT_FALSE(legend.empty());
    const int barX = legend.X + 16;
    const int top = saved.height() - (legend.Y + legend.Height) + 25;
    const int bottom = saved.height() - legend.Y - 41;
    EXPECT_GE(saved.pixelColor(barX, top).red(), 250) << top;
    EXPECT_EQ(saved.pixelColor(barX, top).blue(), 255 - saved.pixelColor(barX, top).red());
    EXPECT_GE(saved.pixelColor(barX, bottom).blue(), 250) << bottom;

    // With the caption (the setting's start-up state) the same pixels stand
    // above a strip that names the field, the iteration, the model time and
    // the slice in the legend's font.
    Driver(f).Trigger("acPictureCaption");
    Driver(f).Trigger("acSavePicture");
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    const QImage captioned = QImage(path, "PNG").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(captioned.size(), QSize(panel.width(), panel.height() + CaptionStripHeight()));
    EXPECT_EQ(captioned.copy(0, 0, panel.width(), panel.height()), panel.convertToFormat(QImage::Format_RGB32));
    const QString caption = f.Results().PictureCaption();
    EXPECT_EQ(caption, QStringLiteral("Поле T · Итерация 0 · t = 0 · Все слои"));
    const QImage strip = captioned.copy(0, panel.height(), panel.width(), CaptionStripHeight());
    EXPECT_EQ(captioned, CaptionedPicture(panel, caption).convertToFormat(QImage::Format_RGB32));
    int dark = 0;
    for (int y = 1; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x) dark += qGray(strip.pixel(x, y)) < 128;
    EXPECT_GT(dark, 50) << "the caption's text is drawn";
    // A slice shown is named.
    Driver(f).Trigger("acLayer");
    EXPECT_EQ(f.Results().PictureCaption(), QStringLiteral("Поле T · Итерация 0 · t = 0 · Слой x = %1").arg(w.view.LayerX));

    // A picture that cannot be written: the error box, and a file that
    // stood there before is kept.
    f.SavePicture = [&](QWidget*) { return dir.filePath(QStringLiteral("missing/view.png")); };
    Driver(f).Trigger("acSavePicture");
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_TRUE(w.errors[0].startsWith(QStringLiteral("Не удалось"))) << w.errors[0].toStdString();
    // Cancelled: nothing written, nothing said.
    f.SavePicture = [](QWidget*) { return QString(); };
    Driver(f).Trigger("acSavePicture");
    EXPECT_EQ(w.errors.size(), 1u);
}

TEST(Results, ExportedFieldsAreTheModelsAsTheWriterGivesThem) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    TWindow w(9, 7, 5);
    TFormMain& f = *w.form;
    const QString path = dir.filePath(QStringLiteral("fields.vti"));
    f.ExportFields = [&](QWidget*) { return path; };
    Driver(f).Trigger("acIgnite");
    PostAfter(0, [&] { Driver(f).Trigger("acCalc"); });
    PostAfter(4, [&] { Driver(f).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !f.Run().RunActive(); }));
    Driver(f).Trigger("acExportFields");
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    std::ostringstream want;
    WriteVti(want, w.model, w.view.CellStep);
    EXPECT_EQ(FileBytes(path), want.str());
    EXPECT_NE(want.str().find("WholeExtent=\"0 9 0 7 0 5\""), std::string::npos);
}

TEST(Results, ClickPicksTheProbedCellAndTheChartFollowsTheRun) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    TWindow w(12, 8, 6);
    TFormMain& f = *w.form;
    f.Views().SetViewMode(kViewSide);
    QTest::keyClick(&f, Qt::Key_Home);
    Driver(f).Trigger("acIgnite");
    EXPECT_FALSE(f.Results().HasProbeCell());
    // Cell (5, 3) under the pointer; the depth is the side view's slice.
    const QPoint at = SidePixel(f, ModelX(w.model, w.view, 5), ModelY(w.model, w.view, 3));
    QTest::mouseClick(Driver(f).FieldPanel(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(f.Results().HasProbeCell());
    const std::array<int32_t, 3> cell = f.Results().ProbeCell();
    EXPECT_EQ(cell[0], 5);
    EXPECT_EQ(cell[1], 3);
    EXPECT_EQ(cell[2], std::min(w.view.LayerZ, w.model.N3));
    ASSERT_EQ(f.Results().ProbeHistory().size(), 1u);
    EXPECT_EQ(f.Results().ProbeHistory()[0].Iteration, 0);

    Driver(f).Trigger("acChart");
    ASSERT_NE(Driver(f).Chart(), nullptr);
    EXPECT_TRUE(Driver(f).Chart()->isVisible());
    EXPECT_EQ(Driver(f).Chart()->windowTitle(), QStringLiteral("График"));
    const TModel start = w.model;
    PostAfter(0, [&] { Driver(f).Trigger("acCalc"); });
    PostAfter(6, [&] { Driver(f).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !f.Run().RunActive(); }));
    const std::vector<TProbeSample>& h = f.Results().ProbeHistory();
    ASSERT_EQ(h.size(), 7u);
    TModel m = start;
    for (size_t n = 0; n < h.size(); ++n) {
        SCOPED_TRACE(n);
        if (n > 0) CalcIteration(m);
        const TProbeSample want = ProbeSample(m, cell[0], cell[1], cell[2], (long long)n, 0.0);
        EXPECT_EQ(h[n].Iteration, (long long)n);
        EXPECT_EQ(h[n].T, want.T);
        EXPECT_EQ(h[n].U1, want.U1);
        EXPECT_EQ(h[n].Fuel, want.Fuel);
    }
    // The chart shows the history the run reached: T against the iteration.
    const auto plotted = Driver(f).Chart()->Plotted(5);
    ASSERT_EQ(plotted.size(), 7u);
    EXPECT_EQ(plotted.back().first, 6.0);
    EXPECT_EQ(plotted.back().second, h.back().T);

    // "Сохранить CSV…", "История ячейки…" writes what is plotted, every
    // sample, under a header that names the cell.
    const QString csv = dir.filePath(QStringLiteral("probe.csv"));
    f.SaveCsv = [&](QWidget*) { return csv; };
    ASSERT_TRUE(Driver(f).Chart()->bSaveCsv->isEnabled());
    ASSERT_TRUE(Driver(f).Chart()->acSaveProbeCsv->isEnabled());
    Driver(f).Chart()->acSaveProbeCsv->trigger();
    std::ostringstream want;
    WriteProbeCsv(want, h, cell);
    EXPECT_EQ(FileBytes(csv), want.str());
    const std::string named = "T(x=5 y=3 z=" + std::to_string(cell[2]) + ")";
    EXPECT_NE(FileBytes(csv).substr(0, FileBytes(csv).find('\n')).find(named), std::string::npos) << named;

    // A new calculation starts the history over from its first state.
    Driver(f).Trigger("acNew");
    ASSERT_EQ(f.Results().ProbeHistory().size(), 1u);
    EXPECT_EQ(f.Results().ProbeHistory()[0].Iteration, 0);
    EXPECT_TRUE(w.errors.empty());
}

TEST(Results, OnlyAPlainClickInAFlatViewPicks) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(12, 8, 6);
    TFormMain& f = *w.form;
    const QPoint middle(Driver(f).FieldPanel()->width() / 2, Driver(f).FieldPanel()->height() / 2);
    // The free view turns the model instead.
    f.Views().SetViewMode(kViewFree);
    QTest::mouseClick(Driver(f).FieldPanel(), Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_FALSE(f.Results().HasProbeCell());
    // The right button picks nothing.
    f.Views().SetViewMode(kViewTop);
    QTest::mouseClick(Driver(f).FieldPanel(), Qt::RightButton, Qt::NoModifier, middle);
    EXPECT_FALSE(f.Results().HasProbeCell());
    // The plan editor paints instead.
    Driver(f).Trigger("acPlanEditor");
    QTest::mouseClick(Driver(f).FieldPanel(), Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_FALSE(f.Results().HasProbeCell());
    Driver(f).Trigger("acPlanEditor");
    QTest::mouseClick(Driver(f).FieldPanel(), Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_TRUE(f.Results().HasProbeCell());
    // A smaller grid that no longer holds the cell forgets it.
    // The top view's depth is j, the slice 15 pulled into the 8 cells.
    EXPECT_EQ(f.Results().ProbeCell()[1], 8);
    Driver(f).SpinBox(kHeightField)->setValue(5);
    Driver(f).Apply();
    EXPECT_FALSE(f.Results().HasProbeCell());
    EXPECT_TRUE(f.Results().ProbeHistory().empty());
}

// Every text a fixed status panel can take fits in it; the run readout fits
// in a window of the size the program starts with.
TEST(Results, StatusPanelsAreWideEnoughForTheirTexts) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(20, 10, 8);
    TFormMain& f = *w.form;
    const auto fits = [&](int panel) {
        const QLabel* l = Driver(f).StatusPanel(panel);
        const int room = l->contentsRect().width() - 2 * l->margin();
        return QFontMetrics(l->font()).horizontalAdvance(l->text()) <= room;
    };
    for (TViewMode mode : {kViewSide, kViewTop, kViewFront, kViewFree}) {
        f.Views().SetViewMode(mode);
        EXPECT_TRUE(fits(0)) << w.Panel(0).toStdString();
    }
    const TShowFlags sets[] = {kShowSpeeds, kShowPressure, kShowSpeeds | kShowPressure, kShowTemperature,
                        kShowSpeeds | kShowTemperature};
    for (TShowFlags set : sets) {
        w.ShowOnly(set);
        EXPECT_TRUE(fits(1)) << w.Panel(1).toStdString();
    }
    EXPECT_EQ(w.Panel(1), QStringLiteral("Поля U и T"));
    w.ShowOnly(kShowTemperature);
    EXPECT_EQ(w.Panel(1), QStringLiteral("Поле температур"));
    for (auto command : {&TRunCommands::acNewExecute, &TRunCommands::acPauseExecute}) {
        (f.Runs().*command)();
        EXPECT_TRUE(fits(2)) << w.Panel(2).toStdString();
    }
    f.Runs().SetCalcState(kCalcRunning);
    EXPECT_TRUE(fits(2));
    f.Runs().SetCalcState(kCalcStopped);
    // The widest cell name a grid can give.
    QLabel* cellPanel = Driver(f).StatusPanel(3);
    cellPanel->setText(QString::fromStdString(ProbeCellText(1000, 1000, 1000)));
    EXPECT_TRUE(fits(3));
    PostAfter(0, [&] { Driver(f).Trigger("acCalc"); });
    PostAfter(30, [&] { Driver(f).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !f.Run().RunActive(); }));
    EXPECT_TRUE(fits(5)) << w.Panel(5).toStdString();
}

// Every panel text and tool bar command readable at the start-up width and
// at 1280 pixels, in Russian (the English window: Language.TextsFitInEnglish).
TEST(Results, EveryTextFitsAtTheStartUpSizeAndAt1280) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(100, 50, 50);
    ASSERT_NO_FATAL_FAILURE(ExpectTextsFitTheWindow(w));
}

}  // namespace
}  // namespace ferlan::test
