// The settings page's model: "Модель", the SI model's fields, the fire
// curve's units and t² class, and Apply taking them; what an SI project's
// plan views add: the cell in metres and the scale bar.
#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "project/project_file.h"
#include "view/legend_image.h"
#include "view/plan_view.h"
#include "ui_test_env.h"

namespace ferlan::test {
namespace {

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void SetSiTexts(TFormMain& f, const std::array<const char*, 5>& texts) {
    const auto fields = Driver(f).SiFields();
    for (size_t n = 0; n < fields.size(); ++n) fields[n]->setText(QString::fromUtf8(texts[n]));
}

std::array<QString, 5> SiTexts(TFormMain& f) {
    std::array<QString, 5> texts;
    const auto fields = Driver(f).SiFields();
    for (size_t n = 0; n < fields.size(); ++n) texts[n] = fields[n]->text();
    return texts;
}

QString UnitText(TFormMain& f, const char* name) { return Driver(f).Child<QLabel>(QLatin1String(name))->text(); }

TEST(SiSettings, TheChoiceEnablesTheFieldsAndApplyTakesThemMarkingTheProjectModified) {
    FERLAN_REQUIRE_DISPLAY();
    TLocaleScope locale(CommaLocale());
    TWindow w;
    TFormMain& f = *w.form;
    QGroupBox* group = Driver(f).Child<QGroupBox>(QStringLiteral("GroupSi"));
    // A classic project: the SI fields greyed, the fire curve without units.
    EXPECT_EQ(Driver(f).ModelChoice()->currentIndex(), 0);
    EXPECT_FALSE(w.model.Si.Si);
    EXPECT_FALSE(group->isEnabled());
    EXPECT_FALSE(Driver(f).FireClass()->isEnabled());
    for (const char* unit : {"lbFirePeakUnit", "lbFireGrowthUnit", "lbFireEndUnit"}) EXPECT_TRUE(UnitText(f, unit).isEmpty());
    EXPECT_EQ(SiTexts(f), (std::array<QString, 5>{"0,1", "20", "0,35", "0,05", "1"}));
    EXPECT_FALSE(f.Modified());

    // Chosen, not applied yet: the fields open, the units the SI model's.
    Driver(f).ModelChoice()->setCurrentIndex(1);
    EXPECT_TRUE(group->isEnabled());
    EXPECT_TRUE(Driver(f).FireClass()->isEnabled());
    EXPECT_EQ(UnitText(f, "lbFirePeakUnit"), QStringLiteral("кВт"));
    EXPECT_EQ(UnitText(f, "lbFireGrowthUnit"), QStringLiteral("кВт/с²"));
    EXPECT_EQ(UnitText(f, "lbFireEndUnit"), QStringLiteral("с"));
    EXPECT_TRUE(f.Settings().SettingPending(Driver(f).ModelChoice()));
    EXPECT_FALSE(w.model.Si.Si);

    // Either separator, as the project file takes them.
    SetSiTexts(f, {"0,05", "25,5", "0.3", "0", "-0,5"});
    const std::vector<uint8_t> codes = w.model.Cells.v;
    Driver(f).Apply();
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    EXPECT_TRUE(w.model.Si.Si);
    EXPECT_EQ(w.model.Si.CellSize, 0.05);
    EXPECT_EQ(w.model.Si.AmbientTemperature, 25.5);
    EXPECT_EQ(w.model.Si.RadiativeFraction, 0.3);
    EXPECT_EQ(w.model.Si.SootYield, 0.0);
    EXPECT_EQ(w.model.Si.VentSpeed, -0.5);
    EXPECT_EQ(w.model.Cells.v, codes) << "the same sizes keep every cell";
    EXPECT_TRUE(f.Modified());
    EXPECT_FALSE(f.Settings().SettingsPending());
    EXPECT_EQ(SiTexts(f), (std::array<QString, 5>{"0,05", "25,5", "0,3", "0", "-0,5"}));

    // The same settings again: nothing the file holds changes.
    f.SetModified(false);
    Driver(f).Apply();
    EXPECT_FALSE(f.Modified());
    // One SI number changed.
    Driver(f).SiFields()[3]->setText(QStringLiteral("0,1"));
    Driver(f).Apply();
    EXPECT_EQ(w.model.Si.SootYield, 0.1);
    EXPECT_TRUE(f.Modified());

    // Back to the classic model: modified, its fire curve without units,
    // the SI numbers kept for a later choice.
    f.SetModified(false);
    Driver(f).ModelChoice()->setCurrentIndex(0);
    Driver(f).Apply();
    EXPECT_FALSE(w.model.Si.Si);
    EXPECT_EQ(w.model.Si.CellSize, 0.05);
    EXPECT_TRUE(f.Modified());
    EXPECT_FALSE(group->isEnabled());
    EXPECT_TRUE(UnitText(f, "lbFirePeakUnit").isEmpty());
    EXPECT_EQ(w.model.Cells.v, codes);
}

// Every text refused that the project file's key would refuse: the model
// as it was (its choice, its numbers, its grid and fields), every field as
// typed; the edge values the keys take are taken.
TEST(SiSettings, ATextTheProjectFileWouldRefuseIsRefusedAndTheModelKept) {
    FERLAN_REQUIRE_DISPLAY();
    TLocaleScope locale(CommaLocale());
    const struct {
        int field;  // in the page's order
        const char* text;
        const char* error;  // empty: taken
    } cases[] = {
        {0, "abc", "Размер ячейки, м: 'abc' is not a valid floating point value."},
        {0, "0", "Размер ячейки, м: 0 — недопустимое значение (больше 0)."},
        {0, "-0,1", "Размер ячейки, м: -0,1 — недопустимое значение (больше 0)."},
        {0, "1e-3", ""},
        {1, "-273,15", "Температура окружающей среды, °C: -273,15 — недопустимое значение (выше −273,15)."},
        {1, "-300", "Температура окружающей среды, °C: -300 — недопустимое значение (выше −273,15)."},
        {1, "-273", ""},
        {1, "20 °C", "Температура окружающей среды, °C: '20 °C' is not a valid floating point value."},
        {2, "1,5", "Доля излучения: 1,5 — недопустимое значение (от 0 до 1)."},
        {2, "-0,1", "Доля излучения: -0,1 — недопустимое значение (от 0 до 1)."},
        {2, "0", ""},
        {2, "1", ""},
        {3, "-0,01", "Выход сажи: -0,01 — недопустимое значение (не меньше 0)."},
        {3, "0", ""},
        {4, "1e999", "Скорость притока, м/с: '1e999' is not a valid floating point value."},
        {4, "", "Скорость притока, м/с: '' is not a valid floating point value."},
        {4, "-2", ""},
    };
    // Refused over an SI project, and when the SI model is only being
    // chosen for a classic one.
    for (const bool wasSi : {true, false}) {
        TWindow w;
        TFormMain& f = *w.form;
        if (wasSi) {
            Driver(f).ModelChoice()->setCurrentIndex(1);
            Driver(f).Apply();
            ASSERT_TRUE(w.model.Si.Si);
        }
        PostTrigger(Driver(f).Action("acCalc"));
        PostTrigger(Driver(f).Action("acPause"));
        ASSERT_TRUE(WaitFor([&] { return f.Run().Iterations() >= 1 && !f.Run().RunActive(); }));
        for (const auto& c : cases) {
            const std::string name = std::string(wasSi ? "SI, " : "classic, ") + std::to_string(c.field) + " '" + c.text + "'";
            const TModel::TSiSettings si = w.model.Si;
            const TModel before = w.model;
            const std::vector<uint8_t> codes = w.model.Cells.v;
            f.SetModified(false);
            Driver(f).ModelChoice()->setCurrentIndex(1);
            Driver(f).SpinBox(kWidthField)->setValue(25);  // new sizes wait behind the texts too
            const auto typed = SiTexts(f);
            Driver(f).SiFields()[c.field]->setText(QString::fromUtf8(c.text));
            const auto shown = SiTexts(f);
            w.errors.clear();
            Driver(f).Apply();
            if (*c.error == '\0') {
                EXPECT_TRUE(w.errors.empty()) << name << ": " << w.errors.front().toStdString();
                EXPECT_TRUE(w.model.Si.Si) << name;
                EXPECT_EQ(w.model.N1, 25) << name;
            } else {
                ASSERT_EQ(w.errors.size(), 1u) << name;
                EXPECT_EQ(w.errors[0], QString::fromUtf8(c.error)) << name;
                EXPECT_EQ(w.model.Si.Si, si.Si) << name;
                EXPECT_EQ(w.model.Si.CellSize, si.CellSize) << name;
                EXPECT_EQ(w.model.Si.AmbientTemperature, si.AmbientTemperature) << name;
                EXPECT_EQ(w.model.Si.RadiativeFraction, si.RadiativeFraction) << name;
                EXPECT_EQ(w.model.Si.SootYield, si.SootYield) << name;
                EXPECT_EQ(w.model.Si.VentSpeed, si.VentSpeed) << name;
                EXPECT_EQ(w.model.N1, 20) << name;
                EXPECT_EQ(w.model.Cells.v, codes) << name;
                EXPECT_TRUE(SameFields(w.model, before)) << name;
                EXPECT_EQ(Driver(f).CalcState(), kCalcStopped) << name;
                EXPECT_FALSE(f.Modified()) << name;
                // The page as typed: the choice and every text.
                EXPECT_EQ(Driver(f).ModelChoice()->currentIndex(), 1) << name;
                EXPECT_EQ(SiTexts(f), shown) << name;
                EXPECT_TRUE(f.Settings().SettingsPending()) << name;
            }
            // Back to the window's start for the next case.
            for (size_t n = 0; n < typed.size(); ++n) Driver(f).SiFields()[n]->setText(typed[n]);
            Driver(f).ModelChoice()->setCurrentIndex(si.Si ? 1 : 0);
            Driver(f).SpinBox(kWidthField)->setValue(20);
            w.errors.clear();
            Driver(f).Apply();
            ASSERT_TRUE(w.errors.empty()) << name;
            if (*c.error == '\0') {
                // A case taken left its number: the start's again.
                w.model.Si = si;
                f.SetModified(false);
            }
            PostTrigger(Driver(f).Action("acCalc"));
            PostTrigger(Driver(f).Action("acPause"));
            ASSERT_TRUE(WaitFor([&] { return f.Run().Iterations() >= 1 && !f.Run().RunActive(); })) << name;
        }
    }
}

TEST(SiSettings, AT2ClassFillsAlphaAndAGrowthTypedShowsItsClass) {
    FERLAN_REQUIRE_DISPLAY();
    TLocaleScope locale(CommaLocale());
    TWindow w;
    TFormMain& f = *w.form;
    QComboBox* cls = Driver(f).FireClass();
    QLineEdit* growth = Driver(f).LineEdit("edFireGrowth");
    EXPECT_EQ(cls->count(), 5);
    EXPECT_EQ(cls->itemText(0), QStringLiteral("другой"));
    EXPECT_FALSE(cls->isEnabled()) << "the classic model's growth has no class";
    Driver(f).ModelChoice()->setCurrentIndex(1);
    ASSERT_TRUE(cls->isEnabled());
    cls->setFocus();
    const struct {
        const char* name;
        const char* alpha;
        double value;
    } classes[] = {
        {"медленный", "0,0029", 0.0029},
        {"средний", "0,0117", 0.0117},
        {"быстрый", "0,0469", 0.0469},
        {"сверхбыстрый", "0,1876", 0.1876},
    };
    // The user's choice, one class after the other, as the keyboard makes it.
    for (size_t n = 0; n < std::size(classes); ++n) {
        QTest::keyClick(cls, Qt::Key_Down);
        EXPECT_EQ(cls->currentText(), QString::fromUtf8(classes[n].name));
        EXPECT_EQ(growth->text(), QString::fromUtf8(classes[n].alpha)) << classes[n].name;
        EXPECT_TRUE(f.Settings().SettingPending(growth));
        Driver(f).Apply();
        ASSERT_TRUE(w.errors.empty());
        EXPECT_EQ(w.model.FireGrowth, classes[n].value) << classes[n].name;
        EXPECT_EQ(cls->currentIndex(), int(n) + 1) << "kept after Apply";
    }
    // A growth typed: its class, in either separator, or none.
    growth->setText(QStringLiteral("0.0117"));
    EXPECT_EQ(cls->currentIndex(), 2);
    growth->setText(QStringLiteral("0,05"));
    EXPECT_EQ(cls->currentIndex(), 0);
    growth->setText(QStringLiteral("x"));
    EXPECT_EQ(cls->currentIndex(), 0);
}

// New sizes of an SI project: the outer faces walls, the old box's faces
// gone from inside the new one, the room's own cells kept; the classic
// model's new sizes as ever, sources on its faces.
TEST(SiSettings, NewSizesOfAnSiProjectGiveAClosedBox) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;  // 20 x 10 x 8, the classic start: its faces sources
    TFormMain& f = *w.form;
    w.model.Cells(5, 5, 4) = kWall;
    w.model.Cells(6, 9, 4) = kFireSeat;
    w.model.Cells(7, 5, 4) = 32;
    w.model.Cells(20, 5, 4) = 32;  // a window in the old box's face
    w.model.CellsChanged = true;
    Driver(f).ModelChoice()->setCurrentIndex(1);
    Driver(f).SetGridFields(24, 12, 6);
    Driver(f).Apply();
    ASSERT_TRUE(w.errors.empty());
    ASSERT_TRUE(w.model.Si.Si);
    int outer = 0;
    for (int32_t i = 1; i <= 24; ++i)
        for (int32_t j = 1; j <= 12; ++j)
            for (int32_t k = 1; k <= 6; ++k) {
                const uint8_t c = w.model.Cells(i, j, k);
                const bool face = i == 1 || j == 1 || k == 1 || i == 24 || j == 12 || k == 6;
                const bool room = (i == 5 && j == 5 && k == 4) || (i == 6 && j == 9 && k == 4) || (i == 7 && j == 5 && k == 4);
                if (face) {
                    EXPECT_EQ(c, kWall) << i << ' ' << j << ' ' << k;
                    ++outer;
                } else if (!room) {
                    EXPECT_EQ(c, 0) << i << ' ' << j << ' ' << k;
                }
            }
    EXPECT_EQ(outer, 24 * 12 * 6 - 22 * 10 * 4);
    EXPECT_EQ(w.model.Cells(5, 5, 4), kWall);
    EXPECT_EQ(w.model.Cells(6, 9, 4), kFireSeat);
    EXPECT_EQ(w.model.Cells(7, 5, 4), 32);
    EXPECT_TRUE(BoundsMatchArrays(w.model));

    // Smaller again: a closed box still.
    Driver(f).SetGridFields(10, 8, 6);
    Driver(f).Apply();
    for (int32_t j = 1; j <= 8; ++j) EXPECT_EQ(w.model.Cells(10, j, 3), kWall) << j;
    EXPECT_EQ(w.model.Cells(9, 5, 3), 0);
    EXPECT_EQ(w.model.Cells(5, 5, 4), kWall);

    // The classic model: its faces sources, as new sizes have always given.
    Driver(f).ModelChoice()->setCurrentIndex(0);
    Driver(f).SetGridFields(12, 8, 6);
    Driver(f).Apply();
    EXPECT_EQ(w.model.Cells(12, 4, 3), kSourceA);
    EXPECT_EQ(w.model.Cells(1, 1, 1), kSourceA);
    EXPECT_EQ(w.model.Cells(5, 5, 4), kWall);
}

TEST(SiSettings, AProjectSavedAndOpenedAgainKeepsEverySiKey) {
    FERLAN_REQUIRE_DISPLAY();
    for (const TUserLocale& locale : {CommaLocale(), PointLocale()}) {
        TLocaleScope scope(locale);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("si.zvp"));
        TWindow w(12, 7, 5);
        TFormMain& f = *w.form;
        f.SaveProject = [&](QWidget*) { return path; };
        Driver(f).ModelChoice()->setCurrentIndex(1);
        SetSiTexts(f, {"0,025", "-5,5", "0,2", "0,125", "2,5"});
        Driver(f).LineEdit("edFirePeak")->setText(QStringLiteral("150"));
        Driver(f).LineEdit("edFireGrowth")->setText(QStringLiteral("0,0469"));
        Driver(f).LineEdit("edFireEnd")->setText(QStringLiteral("600"));
        Driver(f).Apply();
        ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
        Driver(f).Trigger("acProjectSave");
        ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
        const TModel::TSiSettings saved = w.model.Si;
        const QByteArray text = FileBytes(path);
        const QByteArray sep(1, SystemDecimalSeparator());
        for (const QByteArray& line : {QByteArray("Model = SI\r\n"), "CellSize = 0" + sep + "025\r\n",
                                       "AmbientTemperature = -5" + sep + "5\r\n", "RadiativeFraction = 0" + sep + "2\r\n",
                                       "SootYield = 0" + sep + "125\r\n", "VentSpeed = 2" + sep + "5\r\n"})
            EXPECT_TRUE(text.contains(line)) << line.toStdString() << text.left(300).toStdString();
        EXPECT_FALSE(f.Modified());

        // Another model in the window, then the file opened again.
        Driver(f).ModelChoice()->setCurrentIndex(0);
        Driver(f).Apply();
        ASSERT_FALSE(w.model.Si.Si);
        w.saveAnswer = QMessageBox::Discard;
        f.Projects().OpenProjectFile(path);
        ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
        EXPECT_TRUE(w.model.Si.Si);
        EXPECT_EQ(w.model.Si.CellSize, saved.CellSize);
        EXPECT_EQ(w.model.Si.AmbientTemperature, saved.AmbientTemperature);
        EXPECT_EQ(w.model.Si.RadiativeFraction, saved.RadiativeFraction);
        EXPECT_EQ(w.model.Si.SootYield, saved.SootYield);
        EXPECT_EQ(w.model.Si.VentSpeed, saved.VentSpeed);
        EXPECT_EQ(w.model.FireGrowth, 0.0469);
        // The page shows what was opened, and takes it as in force.
        EXPECT_EQ(Driver(f).ModelChoice()->currentIndex(), 1);
        EXPECT_EQ(Driver(f).FireClass()->currentIndex(), 3);
        EXPECT_EQ(Driver(f).SiFields()[0]->text(), QString::fromStdString(FormatFloat(0.025, SystemDecimalSeparator())));
        EXPECT_FALSE(f.Settings().SettingsPending());
        EXPECT_FALSE(f.Modified());
        // Apply keeps it all: the file is what the window holds.
        Driver(f).Apply();
        EXPECT_FALSE(f.Modified());
        EXPECT_TRUE(w.model.Si.Si);
    }
}

// The bar's pixels in the panel's frame: the run of black along its middle
// row, from the overlay's left edge in.
int BlackRun(const QImage& frame) {
    const int y = frame.height() - 1 - kScaleBarMargin - kScaleBarPad - 1;
    int x = kScaleBarMargin + kScaleBarPad, run = 0;
    while (x < frame.width() && qGray(frame.pixel(x, y)) < 64) ++x, ++run;
    return run;
}

TEST(SiPlanView, TheCellInMetresAndAScaleBarThatFollowsTheZoom) {
    FERLAN_REQUIRE_DISPLAY();
    TLocaleScope locale(CommaLocale());
    TWindow w(40, 20, 10);
    TFormMain& f = *w.form;
    Driver(f).ModelChoice()->setCurrentIndex(1);
    Driver(f).Apply();
    ASSERT_TRUE(w.model.Si.Si);
    f.Views().SetViewMode(kViewSide);
    Driver(f).Trigger("acFit");
    // The ceiling row at the far right, and a cell on the floor.
    f.Probe().ShowProbeCell(40, 1, 3);
    EXPECT_EQ(w.Panel(3), QStringLiteral("x=40; y=1; z=3 · x=3,95; h=1,95; z=0,25 м"));
    f.Probe().ShowProbeCell(1, 20, 10);
    EXPECT_EQ(w.Panel(3), QStringLiteral("x=1; y=20; z=10 · x=0,05; h=0,05; z=0,95 м"));

    Panel* panel = Driver(f).FieldPanel();
    double last = 0.0;
    for (int zoom = 0; zoom < 3; ++zoom) {
        f.FormPaint();
        const QImage frame = panel->grabFramebuffer();
        const TScaleBar bar = panel->ScaleBar();
        ASSERT_GT(bar.Pixels, 0) << zoom;
        // As long as that many cells of the box drawn.
        const double cellPixels = PickFrameFor(w.model, w.view, panel->width(), panel->height()).X.Extent / 40.0;
        EXPECT_NEAR(bar.Pixels, bar.Metres / 0.1 * cellPixels, 1.0) << zoom;
        EXPECT_LE(bar.Pixels, ScaleBarRoom(panel->width()));
        EXPECT_EQ(BlackRun(frame), bar.Pixels) << zoom;
        EXPECT_NE(bar.Metres / bar.Pixels, last) << "the zoom changes the scale";
        last = bar.Metres / bar.Pixels;
        Driver(f).Trigger("mZUp");
    }
    // The free view has no one scale; the classic model no metres.
    f.Views().SetViewMode(kViewFree);
    panel->grabFramebuffer();
    EXPECT_EQ(panel->ScaleBar().Pixels, 0);
    EXPECT_TRUE(panel->ScaleBarPicture().empty());
    f.Views().SetViewMode(kViewTop);
    panel->grabFramebuffer();
    EXPECT_GT(panel->ScaleBar().Pixels, 0);
    Driver(f).ModelChoice()->setCurrentIndex(0);
    Driver(f).Apply();
    panel->grabFramebuffer();
    EXPECT_EQ(panel->ScaleBar().Pixels, 0);
    f.Probe().ShowProbeCell(40, 1, 3);
    EXPECT_EQ(w.Panel(3), QStringLiteral("x=40; y=1; z=3"));
}

}  // namespace
}  // namespace ferlan::test
