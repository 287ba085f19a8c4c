// The SI model in the window: examples/room-si.zvp opened and run steps the
// SI model on the run's worker; the filled temperature and smoke slices
// through the seat show the layer under the ceiling of the left room, read
// back from the panel's pixels into °C and mg/m³ and checked against the
// model's own fields; the readout, the probe and the legend speak its units.
#include <QImage>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "si/si_model.h"
#include "ui/form_chart.h"
#include "ui_test_env.h"
#include "view/panel.h"
#include "view/scene.h"

namespace ferlan::test {
namespace {

const std::filesystem::path kRoomSi = FERLAN_EXAMPLES "/room-si.zvp";

// The simulated time of the run. Under a sanitizer, whose steps are many
// times slower (the 30 s of some 1030 steps would take about 11 s under
// ASan), the run is shorter and its fire grows faster by as much as
// releases the same heat by then (Q = alpha t^2: the heat goes as
// alpha t^3), so the layer it proves is there forms as well (12 s was too
// short for it to spread under the ceiling).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSeconds = 20.0;
#else
constexpr double kSeconds = 30.0;
#endif

QColor PixelOfCell(TFormMain& f, const QImage& image, int32_t i, int32_t j, const TModel& m) {
    const double step = Driver(f).View().CellStep;
    const QPoint p = SidePixel(f, (i - m.N1 / 2.0) * step, -(j - m.N2 / 2.0) * step);
    return QColor(image.pixel(p));
}

TEST(SiWindow, TheRoomsLayerIsDrawnInDegreesAndSmokeUnderTheCeilingOfTheLeftPart) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    TFormMain& f = *w.form;
    w.projects = {kRoomSi};
    Driver(f).Trigger("acProjectOpen");
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    ASSERT_TRUE(w.model.Si.Si);
    ASSERT_EQ(w.model.N1, 40);
    const double ambient = w.model.Si.AmbientTemperature;
    w.model.FireGrowth *= std::pow(30.0 / kSeconds, 3.0);
    // The run goes at its own pace (no step settled one by one).
    f.IterationDone = nullptr;
    f.Views().SetViewMode(kViewSide);
    ASSERT_NO_FATAL_FAILURE(w.ShowOnly(kShowTemperature));
    Driver(f).Trigger("acFillSlice");
    for (int n = 0; n < 3; ++n) Driver(f).Trigger("acLayer");  // all, x, y, z
    ASSERT_EQ(w.view.LayerMode, kSliceZ);
    w.view.LayerZ = 10;  // the seat's slice
    ASSERT_EQ(w.model.Cells(10, 19, 10) & kFireSeat, kFireSeat);
    Driver(f).Trigger("acFit");

    // The run steps the SI model (its time and steps are the run's).
    PostTrigger(Driver(f).Action("acCalc"));
    ASSERT_TRUE(WaitFor([&] { return f.Run().SiRun() && f.Run().SiTime() >= kSeconds; }, std::chrono::seconds(240)));
    Driver(f).Trigger("acPause");
    ASSERT_TRUE(WaitFor([&] { return !f.Run().RunActive(); }));
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    const double time = f.Run().SiTime();
    std::printf("[ note ] %llu steps to t = %.2f s\n", (unsigned long long)f.Run().RunIterations(), time);
    {
        const TModelGuard guard = f.Run().Settle();
        ASSERT_NE(guard.Si(), nullptr);
        EXPECT_EQ(guard.Si()->Time, time);
        EXPECT_EQ(guard.Si()->Steps, int64_t(f.Run().RunIterations()));
        EXPECT_LT(std::fabs(f.Run().SiEnergyError()), 1e-9 * f.Run().SiReleased()) << "the energy budget holds";
    }
    f.FormPaint();

    // What the model holds, and what the panel shows of it: the fill's red
    // is the fraction of the fixed scale from the ambient to 200 K above it.
    const TModelGuard guard = f.Run().Settle();
    const si::TSiModel& si = *guard.Si();
    QImage image = Driver(f).FieldPanel()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    const auto shownT = [&](int32_t i, int32_t j) {
        const QColor c = PixelOfCell(f, image, i, j, w.model);
        EXPECT_EQ(c.green(), 0) << "a temperature colour at " << i << ", " << j;
        return ambient + kSiTemperatureSpan * c.red() / 255.0;
    };
    // The top three gas rows of the left part, away from the plume's own
    // column, and the three rows above the floor beside the seat.
    double topLeast = 1e9, floorMost = -1e9, floorSum = 0.0;
    int floorCells = 0;
    for (int32_t i = 14; i <= 22; ++i)
        for (int32_t j = 2; j <= 4; ++j) {
            const double shown = shownT(i, j), held = si::SiFieldValue(si, si::kSiT, i, j, 10);
            EXPECT_NEAR(shown, held, 1.0) << "cell " << i << ", " << j;
            topLeast = std::min(topLeast, shown);
        }
    for (int32_t i = 2; i <= 7; ++i)
        for (int32_t j = 17; j <= 19; ++j) {
            const double shown = shownT(i, j);
            EXPECT_NEAR(shown, si::SiFieldValue(si, si::kSiT, i, j, 10), 1.0) << "cell " << i << ", " << j;
            floorMost = std::max(floorMost, shown);
            floorSum += shown, ++floorCells;
        }
    std::printf("[ note ] under the ceiling at least %.1f °C, above the floor at most %.1f °C, %.1f on average\n",
                topLeast, floorMost, floorSum / floorCells);
    EXPECT_GT(topLeast, ambient + 8.0) << "the layer under the ceiling is hot";
    // The plume puffs and sways: a cell beside its foot may take a breath of
    // the hot gas, the air above the floor as a whole does not.
    EXPECT_LT(floorSum / floorCells, ambient + 1.0) << "the floor stays near the ambient";
    EXPECT_LT(floorMost, ambient + 0.5 * (topLeast - ambient)) << "no cell above the floor as hot as the layer";
    EXPECT_STREQ(Driver(f).FieldPanel()->SceneToBuild().Legend.Unit, "°C");

    // The smoke slice alone: grey of kSmokeColour over white, its opacity that
    // of a metre of the smoke.
    ASSERT_NO_FATAL_FAILURE(w.ShowOnly(kShowSmoke));
    EXPECT_EQ(Driver(f).Action("acShowSmoke")->isChecked(), true);
    image = Driver(f).FieldPanel()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    const auto shownSmoke = [&](int32_t i, int32_t j) {
        const QColor c = PixelOfCell(f, image, i, j, w.model);
        EXPECT_TRUE(c.red() == c.green() && c.green() == c.blue()) << "grey at " << i << ", " << j;
        const double alpha = (1.0 - c.red() / 255.0) / (1.0 - kSmokeColour[0]);
        return alpha >= 1.0 ? 1e9 : -std::log(1.0 - alpha) / (kSmokeExtinction * 1e-3 * kSmokeSlicePath);
    };
    double topSmoke = 1e9, floorSmoke = -1e9, floorSmokeSum = 0.0;
    for (int32_t i = 14; i <= 22; ++i)
        for (int32_t j = 2; j <= 4; ++j) {
            const double shown = shownSmoke(i, j), held = si::SiFieldValue(si, si::kSiSmoke, i, j, 10);
            EXPECT_NEAR(shown, held, 0.05 * held + 2.0) << "cell " << i << ", " << j;
            topSmoke = std::min(topSmoke, shown);
        }
    for (int32_t i = 2; i <= 7; ++i)
        for (int32_t j = 17; j <= 19; ++j) {
            const double shown = shownSmoke(i, j);
            floorSmoke = std::max(floorSmoke, shown);
            floorSmokeSum += shown;
        }
    std::printf("[ note ] smoke under the ceiling at least %.0f mg/m3, above the floor at most %.1f, %.1f on average\n",
                topSmoke, floorSmoke, floorSmokeSum / floorCells);
    EXPECT_GT(topSmoke, 20.0) << "smoke under the ceiling";
    EXPECT_LT(floorSmokeSum / floorCells, 0.05 * topSmoke) << "clear air above the floor";
    EXPECT_LT(floorSmoke, 0.5 * topSmoke) << "no cell above the floor as smoky as the layer";

    // The readout: model time, heat release rate and pace, in the
    // language's decimal separator; and the ceiling detector's trip at
    // 57 °C (the example's devices, followed as ferlan-batch follows them;
    // the step and time are compared with ferlan-batch's in the devices'
    // window test).
    const QRegularExpression readout(QStringLiteral("^t = [0-9]+([,.][0-9]+)? с · Q = [0-9]+([,.][0-9]+)? кВт · ×[0-9]+([,.][0-9]+)?"
                                                    " · датчик ceiling сработал после итерации [0-9]+ \\(t = [0-9]+[,.][0-9]+\\)$"));
    EXPECT_TRUE(readout.match(w.Panel(5)).hasMatch()) << w.Panel(5).toStdString();
    // The probe in units.
    f.Probe().ShowProbeCell(12, 2, 10);
    const QRegularExpression probe(QStringLiteral("^T = [0-9,.]+ °C; u = \\(−?[0-9,.]+; −?[0-9,.]+; −?[0-9,.]+\\) м/с; дым = [0-9,.]+ мг/м³$"));
    EXPECT_TRUE(probe.match(w.Panel(4)).hasMatch()) << w.Panel(4).toStdString();
    EXPECT_TRUE(f.Results().PictureCaption().startsWith(QStringLiteral("Модель СИ"))) << f.Results().PictureCaption().toStdString();

    // The chart: the heat release in kW against seconds, every step's, and
    // the energy budget's error beside it.
    Driver(f).Trigger("acChart");
    TFormChart* chart = Driver(f).Chart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->HeatTitle(), QStringLiteral("Тепловыделение, кВт (t, с)"));
    EXPECT_TRUE(chart->HeatNote().startsWith(QStringLiteral("Баланс энергии: ошибка "))) << chart->HeatNote().toStdString();
    const std::vector<std::pair<double, double>> heat = chart->PlottedHeat();
    ASSERT_GE(heat.size(), 2u);
    EXPECT_EQ(heat.back().first, time);
    EXPECT_DOUBLE_EQ(heat.back().second, si::SiFireRate(si, time) / 1000.0);
    EXPECT_EQ(f.Results().HeatHistory().size(), f.Run().RunIterations() + 1) << "a point every step";
}

// Painting the plan between two jobs of an SI run goes into the SI model
// before its next step, its state kept; a new calculation makes it anew at
// rest from the project.
TEST(SiWindow, PaintedCodesReachTheModelAndANewCalculationStartsItOver) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    TFormMain& f = *w.form;
    w.projects = {kRoomSi};
    Driver(f).Trigger("acProjectOpen");
    ASSERT_TRUE(w.errors.empty());
    PostTrigger(Driver(f).Action("acCalc"));
    PostAfter(20, [&f] { Driver(f).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return Driver(f).CalcState() == kCalcStopped && !f.Run().RunActive(); }));
    double before = 0.0;
    {
        const TModelGuard guard = f.Run().Settle();
        ASSERT_NE(guard.Si(), nullptr);
        EXPECT_EQ(guard.Si()->Steps, 20);
        before = guard.Si()->Time;
        guard.Model().Cells(30, 10, 10) = kWall;  // a wall cell in the right part
    }
    PostTrigger(Driver(f).Action("acCalc"));
    PostAfter(1, [&f] { Driver(f).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return Driver(f).CalcState() == kCalcStopped && !f.Run().RunActive(); }));
    {
        const TModelGuard guard = f.Run().Settle();
        const si::TSiModel& si = *guard.Si();
        EXPECT_EQ(si.Steps, 21) << "the state went on";
        EXPECT_GT(si.Time, before);
        EXPECT_EQ(si.Codes[(size_t(29) * si.N2 + 9) * si.N3 + 9], kWall);
        EXPECT_EQ(si.Kind[si.Index(29, 9, 9)], si::kSolid);
    }
    Driver(f).Trigger("acNew");
    const TModelGuard guard = f.Run().Settle();
    ASSERT_NE(guard.Si(), nullptr);
    EXPECT_EQ(guard.Si()->Steps, 0);
    EXPECT_EQ(guard.Si()->Time, 0.0);
    EXPECT_EQ(f.Run().SiTime(), 0.0);
    EXPECT_EQ(f.Run().RunIterations(), 0u);
}

}  // namespace
}  // namespace ferlan::test
