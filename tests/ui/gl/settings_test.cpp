// The settings page's Apply command.
#include <QCursor>
#include <QLineEdit>

#include <string>
#include <string_view>
#include <vector>

#include "ui_test_env.h"

namespace ferlan::test {
namespace {

// Either decimal separator, the user's and the other, as project files and
// ferlan-batch take them.
TEST(Apply, TimeStepTextMustBeANumberWithEitherSeparator) {
    FERLAN_REQUIRE_DISPLAY();
    const struct {
        const char* name;
        // Picks the locale in force, not the separator in the text, so the two are crossed:
        // "0.005" under the comma locale must give the same 0.005 as "0,005".
        bool comma;
        const char* text;
        bool valid;
    } cases[] = {
        {"comma locale, comma", true, "0,005", true},
        {"comma locale, exponent", true, "5E-3", true},
        {"comma locale, whole number", true, "1", true},
        {"comma locale, point", true, "0.005", true},
        {"point locale, point", false, "0.005", true},
        {"point locale, comma", false, "0,005", true},
        {"both separators", false, "0,000.5", false},
        {"two points", true, "0.0.5", false},
        {"letters", false, "abc", false},
        {"empty", true, "", false},
        {"not finite", false, "1e999", false},
        {"zero", true, "0", false},
        {"negative", true, "-0,001", false},
        {"negative zero", false, "-0", false},
    };
    for (const auto& c : cases) {
        // Set before the window is made, so that the field and its conversion work under this
        // locale from the start. Locals go in reverse order, so the window is gone before the
        // scope ends.
        TLocaleScope locale(c.comma ? CommaLocale() : PointLocale());
        TWindow w;
        TFormMain& f = *w.form;
        // A stopped run with advanced fields and a tool of its own.
        PostTrigger(Driver(f).Action("acCalc"));
        PostTrigger(Driver(f).Action("acPause"));
        // Pause is posted right behind Calc, so the run must end after exactly one iteration. A
        // timeout here leaves the whole test, not just this case.
        ASSERT_TRUE(WaitFor([&] { return f.Run().Iterations() == 1 && !f.Run().RunActive(); })) << c.name;
        // Any tool but 1 would do: an accepted Apply goes back to tool 1, a refused one must leave
        // 8.
        f.Plan().SelectTool(8);
        // Taken after the iteration, so it holds advanced fields: a reset must differ from it, and
        // a refused Apply must match it.
        const TModel before = w.model;

        Driver(f).LineEdit(kTimeStepField)->setText(QString::fromUtf8(c.text));
        Driver(f).Apply();
        if (c.valid) {
            EXPECT_TRUE(w.errors.empty()) << c.name;
            // The step applied is the step in force.
            EXPECT_EQ(w.model.dT, std::string_view(c.text) == "1" ? 1.0 : 0.005) << c.name;
            EXPECT_EQ(Driver(f).CalcState(), kCalcNew) << c.name;
            EXPECT_EQ(Driver(f).Tool(), 1) << c.name;
            EXPECT_EQ(w.Panel(2), QStringLiteral("Новый расчет")) << c.name;
            EXPECT_FALSE(SameFields(w.model, before)) << c.name;
        } else {
            // Fatal on purpose, as errors[0] below would read past the end of an empty list.
            ASSERT_EQ(w.errors.size(), 1u) << c.name;
            // One wording serves every refusal, with the text quoted as typed: "0" and "-0,001"
            // parse as numbers, yet are reported just as "abc" is.
            EXPECT_EQ(w.errors[0], QStringLiteral("'%1' is not a valid floating point value.")
                                       .arg(QString::fromUtf8(c.text)))
                << c.name;
            // Nothing after the conversion ran.
            EXPECT_EQ(Driver(f).CalcState(), kCalcStopped) << c.name;
            EXPECT_EQ(Driver(f).Tool(), 8) << c.name;
            EXPECT_EQ(w.Panel(2), QStringLiteral("Остановка")) << c.name;
            EXPECT_TRUE(SameFields(w.model, before)) << c.name;
        }
    }
}

TEST(Apply, InitialTimeStepTextFollowsTheLocale) {
    FERLAN_REQUIRE_DISPLAY();
    {
        // The locale comes first because the field's initial text is read with no Apply from the
        // test in between. The inner blocks end one window and locale before the next pair begins.
        TLocaleScope locale(CommaLocale());
        TWindow w;
        EXPECT_EQ(Driver(*w.form).LineEdit(kTimeStepField)->text(), QStringLiteral("0,01"));
        EXPECT_EQ(w.model.dT, 0.01);
        EXPECT_TRUE(w.errors.empty());
    }
    {
        TLocaleScope locale(PointLocale());
        TWindow w;
        EXPECT_EQ(Driver(*w.form).LineEdit(kTimeStepField)->text(), QStringLiteral("0.01"));
        EXPECT_EQ(w.model.dT, 0.01);
        EXPECT_TRUE(w.errors.empty());
    }
}

TEST(Apply, NewSizesGiveANewCalculationOnANewGrid) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    TFormMain& f = *w.form;
    // The window starts at 20 x 10 x 8, so only the depth differs; one changed size is enough for
    // a new grid.
    Driver(f).SetGridFields(20, 10, 5);
    Driver(f).Apply();
    EXPECT_EQ(w.model.N1, 20);
    EXPECT_EQ(w.model.N2, 10);
    EXPECT_EQ(w.model.N3, 5);
    EXPECT_TRUE(BoundsMatchArrays(w.model));
    // Indexes run from 1 to N, so this is the last corner of the new grid. It lies on the outer
    // faces, which a new classic grid marks as sources, code 2.
    EXPECT_EQ(w.model.Cells(20, 10, 5), 2);
    EXPECT_EQ(Driver(f).CalcState(), kCalcNew);

    // Typed text is taken even while the field still has the focus; a value
    // outside the range becomes the nearer end.
    Driver(f).SpinBox(kDepthField)->findChild<QLineEdit*>()->setText(QStringLiteral("2000"));
    Driver(f).SpinBox(kHeightField)->findChild<QLineEdit*>()->setText(QStringLiteral("7"));
    // The handler is called directly, with no click that could move the focus and commit the text
    // first. Depth 2000 must come out as 1000, while height 7 is in range and stays.
    f.Settings().bInitClick();
    EXPECT_EQ(w.model.N3, 1000);
    EXPECT_EQ(w.model.N2, 7);
}

TEST(Apply, UnchangedSizesKeepTheGridAndEveryCodeAndReset) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    TFormMain& f = *w.form;
    w.model.Cells(5, 5, 5) = 1 | 2 | 16;  // wall, source, fire seat
    w.model.Cells(6, 5, 5) = 6;
    // New sizes would mark this face as a source, so a plain wall code here shows whether Apply
    // marked the faces again.
    w.model.Cells(1, 5, 5) = 1;  // an outer cell
    w.model.CellsChanged = true;
    PostTrigger(Driver(f).Action("acCalc"));
    PostTrigger(Driver(f).Action("acPause"));
    ASSERT_TRUE(WaitFor([&] { return f.Run().Iterations() == 1 && !f.Run().RunActive(); }));
    // Copied after the run, so that the comparison below covers Apply alone.
    const std::vector<uint8_t> codes = w.model.Cells.v;

    Driver(f).Apply();
    EXPECT_EQ(w.model.Cells.v, codes) << "no code is cleared or marked";
    EXPECT_EQ(w.model.Cells(5, 5, 5), 19);
    EXPECT_EQ(w.model.Cells(6, 5, 5), 6);
    EXPECT_EQ(w.model.Cells(1, 5, 5), 1);
    EXPECT_EQ(w.model.Fuel(5, 5, 5), 5.0);  // the seed went to the fire seat
    // The middle of the 20 x 10 x 8 grid, away from the cells coded above: velocity and
    // temperature are back at their start values after the iteration.
    EXPECT_EQ(w.model.U1(10, 5, 4), 0.0);
    EXPECT_EQ(w.model.T(10, 5, 4), 10.0);
    EXPECT_EQ(Driver(f).CalcState(), kCalcNew);
}

TEST(Apply, DuringARunStopsTheLoop) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    PostTrigger(Driver(*w.form).Action("acCalc"));
    // Apply arrives while the loop is running. The count must then stay at 2: no further iteration
    // follows, and Apply does not clear the counter although the state becomes new.
    PostAfter(2, [&] { Driver(*w.form).Apply(); });
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive(); }));
    EXPECT_EQ(w.form->Run().Iterations(), 2u);
    EXPECT_EQ(Driver(*w.form).CalcState(), kCalcNew);
}

TEST(Apply, AnInvalidTimeStepWithNewSizesLeavesTheGridAsItWas) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;  // 20 x 10 x 8
    TFormMain& f = *w.form;
    const std::vector<uint8_t> codes = w.model.Cells.v;
    Driver(f).SpinBox(kWidthField)->setValue(15);
    Driver(f).LineEdit(kTimeStepField)->setText(QStringLiteral("x"));
    Driver(f).Apply();
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_EQ(w.model.N1, 20);
    EXPECT_EQ(w.model.Cells.v, codes);  // nothing resized or marked before the conversion
    EXPECT_TRUE(BoundsMatchArrays(w.model));
    // No run has begun yet, so this is the state from start-up left alone, not a sign that Apply
    // got through.
    EXPECT_EQ(Driver(f).CalcState(), kCalcNew);

    PostTrigger(Driver(f).Action("acCalc"));
    PostTrigger(Driver(f).Action("acPause"));
    ASSERT_TRUE(WaitFor([&] { return !f.Run().RunActive() && f.Run().Iterations() == 1; }));
    // M1 is N1 - 1. The run must use the grid in force, 20 giving 19; had the waiting width of 15
    // leaked in, it would be 14.
    EXPECT_EQ(w.model.M1, 19);
    EXPECT_EQ(w.model.N1, 20);
}

TEST(Apply, MemoryThatCannotBeHadKeepsThePreviousGrid) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    TFormMain& f = *w.form;
    const TModel before = w.model;
    // Room for 27,000 cells against a request for 1,000,000,000, so the refusal does not depend on
    // the machine's memory.
    SetMemoryLimitForTesting(GridBytes(30, 30, 30));
    Driver(f).SetGridFields(1000, 1000, 1000);
    Driver(f).Apply();
    // Lifted before the first ASSERT, which could leave the test early with the limit still set
    // for the tests after it.
    SetMemoryLimitForTesting(0);
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_TRUE(w.errors[0].endsWith(QLatin1Char('.')));
    EXPECT_EQ(w.model.N1, 20);
    EXPECT_EQ(w.model.N2, 10);
    EXPECT_EQ(w.model.N3, 8);
    EXPECT_TRUE(BoundsMatchArrays(w.model));
    EXPECT_TRUE(SameFields(w.model, before));
    EXPECT_EQ(Driver(f).CalcState(), kCalcNew);
}

// A grid of ten million cells or more: the busy cursor and the text are up
// while Apply works (here until the memory is refused), and gone after; a
// smaller grid shows neither.
TEST(Apply, ALargeGridShowsTheBusyCursorAndATextWhileItIsMade) {
    FERLAN_REQUIRE_DISPLAY();
    // The product decides, not any one side: 500 x 200 x 100 is also 10,000,000 cells, while 999 x
    // 1000 x 10 is 9,990,000 and falls just short.
    const struct {
        int n1, n2, n3;
        bool busy;
    } cases[] = {
        {1000, 1000, 10, true},  // exactly ten million
        {500, 200, 100, true},
        {999, 1000, 10, false},
        {20, 10, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n1) + " x " + std::to_string(c.n2) + " x " + std::to_string(c.n3));
        TWindow w;
        TFormMain& f = *w.form;
        QString busyText;
        bool cursorUp = false;
        // Apply has taken the text and cursor down again by the time it returns, so they are
        // sampled from inside, at the status change. The cursor must therefore be up before the
        // text is shown.
        f.StatusChanged = [&] {
            if (f.PanelText(5).startsWith(QStringLiteral("Подготовка сетки"))) {
                busyText = f.PanelText(5);
                cursorUp = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            }
        };
        // The memory is refused, so that the test allocates nothing large.
        SetMemoryLimitForTesting(GridBytes(30, 30, 30));
        Driver(f).SetGridFields(c.n1, c.n2, c.n3);
        Driver(f).Apply();
        SetMemoryLimitForTesting(0);
        // The callback refers to busyText and cursorUp, which are destroyed before the window; a
        // status change during its closing must not reach them.
        f.StatusChanged = nullptr;
        if (c.busy) {
            EXPECT_EQ(busyText, QStringLiteral("Подготовка сетки %1 × %2 × %3…").arg(c.n1).arg(c.n2).arg(c.n3));
            EXPECT_TRUE(cursorUp);
            EXPECT_EQ(w.errors.size(), 1u);
        } else {
            // The error count is left out here because the two cases differ: 9,990,000 cells
            // exceed the limit, 1,600 do not.
            EXPECT_TRUE(busyText.isEmpty());
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is back";
    }
}

TEST(Apply, AFailureAtStartUpSkipsTheRestOfTheSequence) {
    FERLAN_REQUIRE_DISPLAY();
    // Built without running the start-up sequence, so that the bad text is in place before the
    // first conversion.
    TWindow w(20, 10, 8, /*start=*/false);
    Driver(*w.form).LineEdit(kTimeStepField)->setText(QStringLiteral("?"));
    w.Start();
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_EQ(w.view.ViewMode, TViewMode::None);
    EXPECT_EQ(w.view.ShowFlags, TShowFlags());
    for (int n = 0; n < 5; ++n) EXPECT_EQ(w.Panel(n), QString()) << n;
    EXPECT_EQ(w.model.N1, 0);  // the texts are converted before the grid is made

    // Correcting the text and applying again works.
    Driver(*w.form).LineEdit(kTimeStepField)->setText(QStringLiteral("1"));
    Driver(*w.form).Apply();
    // The list is not cleared, so 1 is still the start-up error and the second Apply added none.
    EXPECT_EQ(w.errors.size(), 1u);
    EXPECT_EQ(Driver(*w.form).CalcState(), kCalcNew);
    // A run of one iteration shows that this Apply made a usable grid, though start-up had left
    // none.
    PostTrigger(Driver(*w.form).Action("acCalc"));
    PostTrigger(Driver(*w.form).Action("acPause"));
    ASSERT_TRUE(WaitFor([&] { return !w.form->Run().RunActive() && w.form->Run().Iterations() == 1; }));
}

}  // namespace
}  // namespace ferlan::test
