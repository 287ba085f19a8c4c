// The settings page and the room: Apply keeps a loaded room's codes unless
// the sizes change, converts every text before it changes anything, and
// takes the time step and the fire curve; fields not applied yet are
// marked; a run uses what was applied; the readout and the chart
// "Тепловыделение" show the heat release.
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "project/probe_history.h"
#include "project/project_file.h"
#include "project/run_text.h"
#include "ui/form_chart.h"
#include "ui_test_env.h"

namespace ferlan::test {
namespace {

using support::SameBits;

// Every point is replaced, so "0.0025" becomes "0,0025" where the system separator is a comma and
// stays as it is where it is a point. Pass plain ASCII number texts: the bytes are read as
// Latin-1.
QString Local(const char* text) {
    // A number text with the user's decimal separator in place of a point.
    return QString::fromLatin1(text).replace(QLatin1Char('.'), QChar::fromLatin1(SystemDecimalSeparator()));
}

// A closed room of 12 x 9 x 6 cells: walls on the outer faces, an inner
// wall, one source, one fire seat on the floor (j = N2 - 1).
TModel SmallRoom() {
    // The sizes are set before AllocateGrid, which is given nothing but the model to work from.
    // Cells are then addressed from 1 to N1, N2 and N3 inclusive, not from 0.
    TModel m;
    m.N1 = 12;
    m.N2 = 9;
    m.N3 = 6;
    AllocateGrid(m);
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k)
                if (i == 1 || j == 1 || k == 1 || i == m.N1 || j == m.N2 || k == m.N3) m.Cells(i, j, k) = kWall;
    // The inner wall lies in the plane i = 8 and covers j and k from 2 to 5, which is 16 cells.
    // The cells at j = 6 to 8 stay open beneath it, so the two halves of the room remain
    // connected.
    for (int32_t j = 2; j <= 5; ++j)
        for (int32_t k = 2; k <= 5; ++k) m.Cells(8, j, k) = kWall;
    // This assignment replaces the wall code on the face i = 1 rather than adding a bit to it, so
    // the cell is a source and no longer a wall.
    m.Cells(1, 4, 3) = kSourceA;
    m.Cells(4, 8, 3) = kFireSeat;
    // Differs from the 0.0025 that the first test applies, so a step that was not taken would
    // show.
    m.dT = 0.005;
    return m;
}

// Writes `m` as a project file and adds the lines `extra` after its dT line.
void WriteProject(const QString& path, const TModel& m, const std::string& extra = {}) {
    // The text is built in memory first, because the extra lines have to go into the middle of
    // what the project writer produces.
    std::string text;
    {
        std::ostringstream out;
        // The stream argument selects the project writer, not this helper, which takes a path
        // first. Numbers are written with the separator in force at the time of the call.
        WriteProject(out, m, SystemDecimalSeparator());
        text = out.str();
    }
    // The search starts at "dT = " and stops at the line end after it; adding 2 steps over the CR
    // and LF, so the insertion falls at the start of the next line. The text must hold such a
    // line, and each line in `extra` has to bring its own CR LF.
    const size_t dtLine = text.find("\r\n", text.find("dT = ")) + 2;
    text.insert(dtLine, extra);
    // A failed write is recorded as a fatal failure, but ASSERT returns from this helper alone;
    // the calling test goes on to its next line.
    ASSERT_TRUE(WriteFileBytes(path, QByteArray(text.data(), qsizetype(text.size()))));
}

// Finds a marker by naming convention: a field with the object name edFirePeak has a label called
// edFirePeakPending somewhere below the form. The result is null when no such label exists, which
// is why ExpectPending asserts it first.
QLabel* Mark(TFormMain& f, const QWidget* field) {
    return f.findChild<QLabel*>(field->objectName() + QStringLiteral("Pending"));
}

// The field's marker is shown, and "Применить" highlighted, exactly when
// `pending` names it.
void ExpectPending(TFormMain& f, const QWidget* pending, const std::string& what) {
    for (const QWidget* field : Driver(f).SettingsFields()) {
        QLabel* mark = Mark(f, field);
        ASSERT_NE(mark, nullptr) << field->objectName().toStdString();
        EXPECT_EQ(!mark->isHidden(), field == pending) << what << ": " << field->objectName().toStdString();
        EXPECT_EQ(f.Settings().SettingPending(field), field == pending) << what << ": " << field->objectName().toStdString();
    }
    EXPECT_EQ(f.Settings().SettingsPending(), pending != nullptr) << what;
    EXPECT_EQ(Driver(f).ApplyButton()->property("pending").toBool(), pending != nullptr) << what;
}

TEST(ApplyKeepsTheRoom, UnchangedSizesKeepEveryCodeOfALoadedRoomAndTakeTheStepAndTheFireCurve) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("small.zvp"));
    WriteProject(written, SmallRoom());
    const QString rooms[] = {QStringLiteral(FERLAN_EXAMPLES "/room.zvp"), written};
    for (const QString& room : rooms) {
        SCOPED_TRACE(room.toStdString());
        TWindow w;
        TFormMain& f = *w.form;
        f.Projects().OpenProjectFile(room);
        ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
        const std::vector<uint8_t> codes = w.model.Cells.v;
        const int32_t n1 = w.model.N1, n2 = w.model.N2, n3 = w.model.N3;
        int64_t walls = 0;
        for (uint8_t c : codes) walls += (c & kWall) != 0;
        ASSERT_GT(walls, 0);

        Driver(f).LineEdit(kTimeStepField)->setText(Local("0.0025"));
        Driver(f).LineEdit("edFirePeak")->setText(Local("3.5"));
        Driver(f).LineEdit("edFireGrowth")->setText(Local("12.25"));
        Driver(f).LineEdit("edFireEnd")->setText(Local("0.75"));
        Driver(f).Apply();
        ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
        EXPECT_EQ(w.model.N1, n1);
        EXPECT_EQ(w.model.N2, n2);
        EXPECT_EQ(w.model.N3, n3);
        EXPECT_EQ(w.model.Cells.v, codes) << "every code as it was";
        EXPECT_TRUE(SameBits(w.model.dT, 0.0025));
        EXPECT_TRUE(SameBits(w.model.FirePeak, 3.5));
        EXPECT_TRUE(SameBits(w.model.FireGrowth, 12.25));
        EXPECT_TRUE(SameBits(w.model.FireEnd, 0.75));
        EXPECT_FALSE(w.model.FireArmed);
        EXPECT_TRUE(BoundsMatchArrays(w.model));
        EXPECT_EQ(Driver(f).CalcState(), kCalcNew);

        // A run on the kept room changes no code either.
        PostTrigger(Driver(f).Action("acCalc"));
        PostAfter(2, [&] { Driver(f).Trigger("acPause"); });
        ASSERT_TRUE(WaitFor([&] { return !f.Run().RunActive(); }));
        EXPECT_EQ(w.model.Cells.v, codes);
    }
}

// The step and the fire curve are the project file's too: Apply with either
// changed as the file would hold it marks the plan modified, so that
// quitting asks first; the same values, however written, do not.
TEST(ApplyKeepsTheRoom, AChangedStepOrFireCurveMarksThePlanModifiedAndQuittingAsks) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("small.zvp"));
    const QString lit = dir.filePath(QStringLiteral("lit.zvp"));
    WriteProject(plain, SmallRoom());
    WriteProject(lit, SmallRoom(), "FirePeak = 2\r\nFireGrowth = 3\r\nFireEnd = 4\r\n");
    struct Case {
        const char* name;
        const QString& project;
        const char* field;  // none: Apply as loaded
        const char* text;
        bool modified;
    };
    const Case cases[] = {
        {"nothing changed", plain, nullptr, nullptr, false},
        {"the step", plain, kTimeStepField, "0.0025", true},
        {"the same step written otherwise", plain, kTimeStepField, "0.00500", false},
        {"a fire curve where there was none", plain, "edFirePeak", "3.5", true},
        {"the growth of no curve (the file holds no curve)", plain, "edFireGrowth", "7", false},
        {"the curve's peak", lit, "edFirePeak", "2.5", true},
        {"the curve's growth", lit, "edFireGrowth", "3.25", true},
        {"the curve's end", lit, "edFireEnd", "0.75", true},
        {"the curve switched off", lit, "edFirePeak", "0", true},
        {"the curve as loaded", lit, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWindow w;
        TFormMain& f = *w.form;
        f.Projects().OpenProjectFile(c.project);
        ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
        ASSERT_FALSE(f.Modified());
        if (c.field) Driver(f).LineEdit(c.field)->setText(Local(c.text));
        Driver(f).Apply();
        ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
        EXPECT_EQ(f.Modified(), c.modified);
        EXPECT_EQ(f.isWindowModified(), c.modified);
        // Quitting asks exactly when the plan is modified; Cancel keeps the window.
        w.saveAnswer = QMessageBox::Cancel;
        Driver(f).Trigger("acExit");
        if (c.modified) {
            ASSERT_EQ(w.saveQuestions.size(), 1u);
            EXPECT_EQ(w.saveQuestions[0],
                      QStringLiteral("Сохранить изменения в проекте %1?").arg(QFileInfo(c.project).fileName()));
            EXPECT_TRUE(f.isVisible());
        } else {
            EXPECT_TRUE(w.saveQuestions.empty());
            EXPECT_FALSE(f.isVisible());
        }
    }
}

TEST(ApplyKeepsTheRoom, NewSizesGiveANewGridWithItsOuterFacesAsSources) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.zvp"));
    WriteProject(path, SmallRoom());
    const struct {
        int n1, n2, n3;
    } cases[] = {{14, 9, 6}, {12, 7, 6}, {12, 9, 8}, {6, 5, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n1) + " x " + std::to_string(c.n2) + " x " + std::to_string(c.n3));
        TWindow w;
        TFormMain& f = *w.form;
        f.Projects().OpenProjectFile(path);
        ASSERT_TRUE(w.errors.empty());
        Driver(f).SetGridFields(c.n1, c.n2, c.n3);
        Driver(f).Apply();
        ASSERT_TRUE(w.errors.empty());
        const TModel& m = w.model;
        ASSERT_EQ(m.N1, c.n1);
        ASSERT_EQ(m.N2, c.n2);
        ASSERT_EQ(m.N3, c.n3);
        EXPECT_TRUE(BoundsMatchArrays(m));
        int64_t wrong = 0;
        for (int32_t i = 1; i <= m.N1; ++i)
            for (int32_t j = 1; j <= m.N2; ++j)
                for (int32_t k = 1; k <= m.N3; ++k) {
                    const bool outer = i == 1 || j == 1 || k == 1 || i == m.N1 || j == m.N2 || k == m.N3;
                    const uint8_t code = m.Cells(i, j, k);
                    wrong += outer ? code != kSourceA : (code & kSourceBits) != 0;
                }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(Driver(f).CalcState(), kCalcNew);
    }
}

// Every settings text that does not convert, with the sizes changed or not:
// the message names the text, and the model (grid, codes, fields, step,
// fire curve and its state) and the calculation stay as they were.
TEST(ApplyKeepsTheRoom, ATextThatDoesNotConvertLeavesTheModelAsItWas) {
    FERLAN_REQUIRE_DISPLAY();
    const char* badTexts[] = {"x", "", "1e999", "2;5"};
    for (bool resize : {false, true}) {
        for (int field = 0; field < 4; ++field) {
            for (const char* bad : badTexts) {
                SCOPED_TRACE(std::string(resize ? "resized, " : "") + "field " + std::to_string(field) + " '" + bad + "'");
                TWindow w;
                TFormMain& f = *w.form;
                const auto d = Driver(f);
                QLineEdit* fields[] = {d.LineEdit(kTimeStepField), d.LineEdit("edFirePeak"), d.LineEdit("edFireGrowth"),
                                       d.LineEdit("edFireEnd")};
                w.model.Cells(4, 5, 4) = kFireSeat;
                w.model.CellsChanged = true;
                Driver(f).LineEdit("edFirePeak")->setText(Local("2"));
                Driver(f).Apply();
                ASSERT_TRUE(w.errors.empty());
                Driver(f).Trigger("acIgnite");
                PostTrigger(Driver(f).Action("acCalc"));
                PostAfter(2, [&] { Driver(f).Trigger("acPause"); });
                ASSERT_TRUE(WaitFor([&] { return !f.Run().RunActive(); }));
                const TModel before = w.model;
                ASSERT_TRUE(before.FireArmed);

                if (resize) Driver(f).SpinBox(kWidthField)->setValue(15);
                fields[field]->setText(QString::fromLatin1(bad));
                Driver(f).Apply();
                ASSERT_EQ(w.errors.size(), 1u);
                EXPECT_EQ(w.errors[0],
                          QStringLiteral("'%1' is not a valid floating point value.").arg(QString::fromLatin1(bad)));
                EXPECT_EQ(w.model.N1, before.N1);
                EXPECT_EQ(w.model.M1, before.M1);
                EXPECT_EQ(w.model.Cells.v, before.Cells.v);
                EXPECT_TRUE(SameFields(w.model, before));
                EXPECT_TRUE(SameBits(w.model.dT, before.dT));
                EXPECT_TRUE(SameBits(w.model.FirePeak, before.FirePeak));
                EXPECT_TRUE(SameBits(w.model.FireGrowth, before.FireGrowth));
                EXPECT_TRUE(SameBits(w.model.FireEnd, before.FireEnd));
                EXPECT_EQ(w.model.FireArmed, before.FireArmed);
                EXPECT_EQ(w.model.FireStep, before.FireStep);
                EXPECT_EQ(Driver(f).CalcState(), kCalcStopped);
                EXPECT_EQ(f.Run().RunIterations(), 2u);
                // The text stays for the user to mend, and stays marked.
                EXPECT_TRUE(f.Settings().SettingPending(fields[field]));
            }
        }
    }
}

TEST(SettingsPending, AnEditedFieldIsMarkedUntilApplyOrALoadTakesIt) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    TFormMain& f = *w.form;
    ExpectPending(f, nullptr, "after start-up");
    const struct {
        QWidget* field;
        QString edited;
    } cases[] = {
        {Driver(f).SpinBox(kHeightField), QStringLiteral("12")}, {Driver(f).SpinBox(kWidthField), QStringLiteral("21")},
        {Driver(f).SpinBox(kDepthField), QStringLiteral("9")},   {Driver(f).LineEdit(kTimeStepField), Local("0.02")},
        {Driver(f).LineEdit("edFirePeak"), Local("1.5")},        {Driver(f).LineEdit("edFireGrowth"), Local("4")},
        {Driver(f).LineEdit("edFireEnd"), Local("30")},
    };
    const auto setText = [](QWidget* field, const QString& text) {
        if (auto* spin = qobject_cast<QSpinBox*>(field))
            spin->setValue(text.toInt());
        else
            qobject_cast<QLineEdit*>(field)->setText(text);
    };
    const auto textOf = [](QWidget* field) {
        if (auto* spin = qobject_cast<QSpinBox*>(field)) return spin->text();
        return qobject_cast<QLineEdit*>(field)->text();
    };
    for (const auto& c : cases) {
        const std::string name = c.field->objectName().toStdString();
        const QString taken = textOf(c.field);
        setText(c.field, c.edited);
        ExpectPending(f, c.field, name + " edited");
        setText(c.field, taken);
        ExpectPending(f, nullptr, name + " edited back");
        setText(c.field, c.edited);
        Driver(f).Apply();
        ASSERT_TRUE(w.errors.empty()) << name;
        ExpectPending(f, nullptr, name + " applied");
    }

    // Typing into a spin field marks it before the value is settled.
    Driver(f).SpinBox(kDepthField)->findChild<QLineEdit*>()->setText(QStringLiteral("1"));
    EXPECT_TRUE(f.Settings().SettingPending(Driver(f).SpinBox(kDepthField)));

    // A load shows the file's values, which are in force.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.zvp"));
    WriteProject(path, SmallRoom());
    Driver(f).LineEdit("edFireEnd")->setText(QStringLiteral("?"));
    f.Projects().OpenProjectFile(path);
    ASSERT_TRUE(w.errors.empty());
    ExpectPending(f, nullptr, "loaded");
}

TEST(FireCurveFields, TheProjectsValuesShowAfterALoad) {
    FERLAN_REQUIRE_DISPLAY();
    for (const TUserLocale& locale : {CommaLocale(), PointLocale()}) {
        TLocaleScope scope(locale);
        QTemporaryDir dir;
        const struct {
            const char* name;
            std::string lines;
            double peak, growth, end;
        } cases[] = {
            {"point", "FirePeak = 2.5\r\nFireGrowth = 0.125\r\nFireEnd = 60\r\n", 2.5, 0.125, 60.0},
            {"comma", "FirePeak = 2,5\r\nFireGrowth = 1E-3\r\nFireEnd = 0\r\n", 2.5, 1e-3, 0.0},
            {"none", "", 0.0, 0.0, 0.0},
        };
        TWindow w;
        TFormMain& f = *w.form;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale.Name) + ", " + c.name);
            const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".zvp"));
            WriteProject(path, SmallRoom(), c.lines);
            f.Projects().OpenProjectFile(path);
            ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
            EXPECT_TRUE(SameBits(w.model.FirePeak, c.peak));
            EXPECT_TRUE(SameBits(w.model.FireGrowth, c.growth));
            EXPECT_TRUE(SameBits(w.model.FireEnd, c.end));
            const char sep = SystemDecimalSeparator();
            EXPECT_EQ(Driver(f).LineEdit("edFirePeak")->text().toStdString(), FormatFloat(c.peak, sep));
            EXPECT_EQ(Driver(f).LineEdit("edFireGrowth")->text().toStdString(), FormatFloat(c.growth, sep));
            EXPECT_EQ(Driver(f).LineEdit("edFireEnd")->text().toStdString(), FormatFloat(c.end, sep));
            // Apply takes them back unchanged.
            Driver(f).Apply();
            ASSERT_TRUE(w.errors.empty());
            EXPECT_TRUE(SameBits(w.model.FirePeak, c.peak));
            EXPECT_TRUE(SameBits(w.model.FireGrowth, c.growth));
            EXPECT_TRUE(SameBits(w.model.FireEnd, c.end));
        }
    }
}

// Checks the layout as well as the presence of the fields, since a label matching by text could
// still stand beside a different field.
TEST(FireCurveFields, TheFieldsAreOnTheSettingsPageWithTheirLabels) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    TFormMain& f = *w.form;
    const struct {
        QLineEdit* field;
        const char* label;
    } cases[] = {
        {Driver(f).LineEdit("edFirePeak"), "Пиковая подача топлива"},
        {Driver(f).LineEdit("edFireGrowth"), "Рост (t²)"},
        {Driver(f).LineEdit("edFireEnd"), "Конец горения"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.field, nullptr) << c.label;
        EXPECT_TRUE(Driver(f).Child<QWidget>("TabInit")->isAncestorOf(c.field)) << c.label;
        EXPECT_EQ(c.field->text(), QStringLiteral("0")) << c.label;
        const QLabel* label = nullptr;
        // Looks through all labels below the field's parent and compares the whole text, so a
        // label with an added unit or colon would not be found.
        for (const QLabel* l : c.field->parentWidget()->findChildren<QLabel*>())
            if (l->text() == QString::fromUtf8(c.label)) label = l;
        ASSERT_NE(label, nullptr) << c.label;
        // The label is on the field's row, at its left.
        EXPECT_EQ(label->y(), c.field->y()) << c.label;
        // right() is the last pixel column inside the label, so being less than the field's x
        // means that the two do not overlap.
        EXPECT_LT(label->geometry().right(), c.field->x()) << c.label;
    }
    EXPECT_EQ(w.model.FirePeak, 0.0);
}

// The window's run with a fire curve is the solver's, iteration for
// iteration, on the values applied; a step and a curve typed meanwhile are
// not used, and the readout names the step in force.
TEST(FireCurveRun, ARunUsesTheAppliedValuesAndTheReadoutShowsQAndTheStepInForce) {
    FERLAN_REQUIRE_DISPLAY();
    TLocaleScope locale(CommaLocale());
    TWindow w(16, 10, 8);
    TFormMain& f = *w.form;
    w.model.Cells(6, 8, 4) = kFireSeat;
    w.model.Cells(7, 8, 4) = kFireSeat;
    w.model.CellsChanged = true;
    Driver(f).LineEdit(kTimeStepField)->setText(QStringLiteral("0,001"));
    Driver(f).LineEdit("edFirePeak")->setText(QStringLiteral("4"));
    Driver(f).LineEdit("edFireGrowth")->setText(QStringLiteral("200000"));
    Driver(f).LineEdit("edFireEnd")->setText(QStringLiteral("0,005"));
    Driver(f).Apply();
    ASSERT_TRUE(w.errors.empty());
    EXPECT_FALSE(w.model.FireArmed);

    Driver(f).Trigger("acIgnite");
    EXPECT_TRUE(w.model.FireArmed) << "Поджечь arms the curve";
    EXPECT_EQ(w.model.FireStep, 0);
    TModel expected = w.model;

    // Typed, not applied.
    Driver(f).LineEdit(kTimeStepField)->setText(QStringLiteral("0,5"));
    Driver(f).LineEdit("edFirePeak")->setText(QStringLiteral("90"));
    EXPECT_EQ(w.Panel(5), QStringLiteral("Итерация 0 · t = 0 · Q = 0 · 0 ит/с · dT = 0,001"));

    const int n = 8;  // past the end of the supply at t = 0,005
    std::vector<std::pair<double, double>> heat = {{0.0, 0.0}};
    TModelClock clock;
    for (int s = 0; s < n; ++s) {
        CalcIteration(expected);
        clock.Add(expected.dT);
        heat.emplace_back(clock.Time(), HeatReleaseRate(expected));
    }
    Driver(f).Trigger("acChart");
    PostTrigger(Driver(f).Action("acCalc"));
    PostAfter(n, [&] { Driver(f).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return !f.Run().RunActive(); }));
    ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
    ASSERT_EQ(f.Run().RunIterations(), uint64_t(n));

    EXPECT_TRUE(SameFields(w.model, expected));
    EXPECT_EQ(w.model.FireStep, expected.FireStep);
    EXPECT_TRUE(SameBits(w.model.LastHeat, expected.LastHeat));
    EXPECT_TRUE(SameBits(w.model.dT, 0.001));
    const double q = HeatReleaseRate(w.model);
    EXPECT_GT(q, 0.0);
    // Q in six digits on the screen, every digit in the tool tip.
    EXPECT_EQ(w.Panel(5).toStdString(), RunReadout(n, clock.Time(), q, 0, ',', kShortDigits) + " · dT = 0,001");
    EXPECT_EQ(Driver(f).StatusPanel(5)->toolTip().toStdString(), RunReadout(n, clock.Time(), q, 0, ',') + " · dT = 0,001");

    // The heat release's history: one point per iteration after the start,
    // each the model time and the rate of that iteration, bit for bit; the
    // chart "Тепловыделение" draws them without a probed cell.
    ASSERT_FALSE(f.Results().HasProbeCell());
    const auto& history = f.Results().HeatHistory();
    ASSERT_EQ(history.size(), heat.size());
    for (size_t s = 0; s < heat.size(); ++s) {
        EXPECT_TRUE(SameBits(history[s].first, heat[s].first)) << s;
        EXPECT_TRUE(SameBits(history[s].second, heat[s].second)) << s;
    }
    ASSERT_NE(Driver(f).Chart(), nullptr);
    auto* view = Driver(f).Chart()->findChild<QChartView*>(QStringLiteral("ChartHeat"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->chart()->title(), QStringLiteral("Тепловыделение"));
    const auto plotted = Driver(f).Chart()->PlottedHeat();
    ASSERT_EQ(plotted.size(), heat.size());
    for (size_t s = 0; s < heat.size(); ++s) {
        EXPECT_TRUE(SameBits(plotted[s].first, heat[s].first)) << s;
        EXPECT_TRUE(SameBits(plotted[s].second, heat[s].second)) << s;
    }

    // "Сохранить CSV…", "Тепловыделение…" saves that history, every point,
    // without a probed cell.
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("hrr.csv"));
    f.SaveCsv = [&](QWidget*) { return csv; };
    EXPECT_TRUE(Driver(f).Chart()->bSaveCsv->isEnabled());
    EXPECT_FALSE(Driver(f).Chart()->acSaveProbeCsv->isEnabled());
    ASSERT_TRUE(Driver(f).Chart()->acSaveHeatCsv->isEnabled());
    Driver(f).Chart()->acSaveHeatCsv->trigger();
    std::ostringstream wantCsv;
    WriteHeatHistoryCsv(wantCsv, history);
    QFile saved(csv);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), wantCsv.str());
    EXPECT_EQ(wantCsv.str().rfind("time,hrr\n", 0), 0u);
    EXPECT_TRUE(w.errors.empty());

    // The step typed back: the readout no longer names it.
    Driver(f).LineEdit(kTimeStepField)->setText(QStringLiteral("0,001"));
    EXPECT_EQ(w.Panel(5).toStdString(), RunReadout(n, clock.Time(), q, 0, ',', kShortDigits));

    // A new calculation starts the history over and disarms the curve.
    Driver(f).Trigger("acNew");
    EXPECT_FALSE(w.model.FireArmed);
    ASSERT_EQ(f.Results().HeatHistory().size(), 1u);
    EXPECT_EQ(Driver(f).Chart()->PlottedHeat().size(), 1u);
    EXPECT_EQ(w.Panel(5), QStringLiteral("Итерация 0 · t = 0 · Q = 0 · 0 ит/с"));
}

}  // namespace
}  // namespace ferlan::test
