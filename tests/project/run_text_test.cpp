// The run readout and the overflow message, and the model clock behind the
// readout's time.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "project/project_file.h"
#include "project/run_text.h"

namespace ferlan {
namespace {

// Each row drives a fresh clock through its steps and compares the whole line, so the time shown
// is an accumulated sum and not a literal.
TEST(RunReadout, IterationsModelTimeHeatRateAndRateInTheFormatOfTheStepLine) {
    struct Case {
        uint64_t n;
        // How many times dT is added to the clock; n is only printed, so a row has to keep the two
        // equal for its text to make sense.
        int steps;
        double dT;
        double heat;
        int64_t rate;
        // Decimal separator, which shows only where a fraction is printed: 1000 and 1E-7 read the
        // same with either.
        char sep;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 0.01, 0.0, 0, ',', "Итерация 0 · t = 0 · Q = 0 · 0 ит/с"},
        {1200, 1200, 0.001, 2.5, 85, ',', "Итерация 1200 · t = 1,2 · Q = 2,5 · 85 ит/с"},
        {1200, 1200, 0.001, 2.5, 85, '.', "Итерация 1200 · t = 1.2 · Q = 2.5 · 85 ит/с"},
        {1105, 1105, 0.001, 1234.56789012345678, 89, '.', "Итерация 1105 · t = 1.105 · Q = 1234.56789012346 · 89 ит/с"},
        {3, 3, 0.01, 1e-7, 1000, ',', "Итерация 3 · t = 0,03 · Q = 1E-7 · 1000 ит/с"},
        {100000, 100000, 0.01, -0.125, 12, ',', "Итерация 100000 · t = 1000 · Q = -0,125 · 12 ит/с"},
        {7, 7, 1e-7, std::numeric_limits<double>::quiet_NaN(), 7, '.', "Итерация 7 · t = 7E-7 · Q = NAN · 7 ит/с"},
        {8, 8, 0.5, std::numeric_limits<double>::infinity(), 7, '.', "Итерация 8 · t = 4 · Q = INF · 7 ит/с"},
    };
    for (const Case& c : cases) {
        TModelClock clock;
        // 1200 additions of 0.001 must read 1.2, with no rounding tail in the text.
        for (int s = 0; s < c.steps; ++s) clock.Add(c.dT);
        EXPECT_EQ(RunReadout(c.n, clock.Time(), c.heat, c.rate, c.sep), c.text) << c.text;
    }
}

// The window's short numbers: the dT line's format with fewer digits; with
// 15 digits FormatFloat's text itself.
TEST(FormatSignificant, TheStepLinesFormatWithTheDigitsAsked) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        double v;
        int digits;
        char sep;
        const char* text;
    } cases[] = {
        {3400.00123456789, 6, ',', "3400"},
        {773522.25, 6, '.', "773522"},
        {7735226.0, 6, '.', "7.73523E6"},
        {1234.56789, 6, ',', "1234,57"},
        {-0.000123456789, 6, ',', "-0,000123457"},
        {0.0000123456789, 6, '.', "1.23457E-5"},
        {123456789012345678.0, 6, ',', "1,23457E17"},
        {999999.5, 6, '.', "1E6"},
        {0.5, 6, ',', "0,5"},
        {10.0, 6, ',', "10"},
        {0.0, 6, ',', "0"},
        {nan, 6, '.', "NAN"},
        {-inf, 6, '.', "-INF"},
        {2.6, 1, '.', "3"},
        {26.0, 1, '.', "3E1"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSignificant(c.v, c.digits, c.sep), c.text) << c.v << " " << c.digits;
    // 15 digits: FormatFloat's text, over the readout's own cases and more.
    for (const double v : {1234.56789012345678, 1e-7, -0.125, 1e15, 123456789012345.0, 0.00001, 3.0, -2.5e-300})
        for (const char sep : {',', '.'}) EXPECT_EQ(FormatSignificant(v, 15, sep), FormatFloat(v, sep)) << v;
    // The readout's Q in six digits.
    EXPECT_EQ(RunReadout(3, 0.003, 773522.123, 40, ',', kShortDigits), "Итерация 3 · t = 0,003 · Q = 773522 · 40 ит/с");
}

TEST(RunReadout, StepInForceInTheFormatOfTheStepLine) {
    const struct {
        double dT;
        char sep;
        const char* text;
    } cases[] = {
        {0.01, ',', "dT = 0,01"},
        {0.005, '.', "dT = 0.005"},
        {1.0, ',', "dT = 1"},
        {1e-7, ',', "dT = 1E-7"},
    };
    // A whole step loses its fraction (1.0 gives 1), and a tiny one turns to exponent form.
    for (const auto& c : cases) EXPECT_EQ(StepInForce(c.dT, c.sep), c.text) << c.text;
}

TEST(ModelClock, SumsStepsThatChangeOnTheWayAndStartsOver) {
    TModelClock clock;
    for (int s = 0; s < 1000; ++s) clock.Add(0.001);
    for (int s = 0; s < 1000; ++s) clock.Add(0.005);
    // 1000 * 0.001 + 1000 * 0.005 = 6, compared exactly: the rounding error of 2000 inexact
    // additions must not reach Time().
    EXPECT_EQ(clock.Time(), 6.0);
    clock.Reset();
    EXPECT_EQ(clock.Time(), 0.0);
    // Adding after the reset shows that nothing of the earlier sum is carried over; 0.25 is exact
    // in binary, so any remainder would show.
    clock.Add(0.25);
    EXPECT_EQ(clock.Time(), 0.25);
}

// Many steps at once leave the clock n steps one by one leave, to the bit:
// steps of every size against sums that cross many binades, steps whose
// roundings tie (1 + 2^-52 on a sum in [2, 4)), subnormal steps, and from a
// clock that had counted already; and a count no loop could finish.
TEST(ModelClock, RepeatedStepsGiveTheClockOfStepsOneByOne) {
    const double steps[] = {0.001, 0.002, 0.1, 1.0 / 3.0, 0.005, 1e-7, 0.25, 3.0, 1.0 + 0x1p-52, 0x1.fffffffffffffp-3,
                            1e-310, 5e-324, 1e300, 7.3e-5, 1234.5678};
    for (const double dT : steps) {
        SCOPED_TRACE(dT);
        for (const int64_t before : {int64_t(0), int64_t(1), int64_t(37)}) {
            TModelClock slow, fast;
            for (int64_t s = 0; s < before; ++s) slow.Add(dT), fast.Add(dT);
            // Counts in pieces, the last ones long, each compared.
            for (const int64_t n : {int64_t(1), int64_t(2), int64_t(5), int64_t(100), int64_t(4093), int64_t(300000)}) {
                for (int64_t s = 0; s < n; ++s) slow.Add(dT);
                fast.AddRepeated(dT, n);
                ASSERT_TRUE(fast == slow) << n << " steps after " << before << ": " << fast.Time() << " instead of "
                                          << slow.Time();
            }
        }
    }
    // Ten-to-the-twelve steps at once: the clock is done at once, and one
    // more step agrees with a second count to the same number.
    TModelClock a, b;
    a.AddRepeated(0.002, 1000000000000);
    b.AddRepeated(0.002, 999999999999);
    b.Add(0.002);
    EXPECT_TRUE(a == b);
    EXPECT_NEAR(a.Time(), 2e9, 1.0);
    // Steps whose sum leaves the doubles: the clock one by one is stuck
    // there (not a number), and so at once.
    TModelClock huge, one;
    huge.AddRepeated(1e306, 1000000000000);
    for (int s = 0; s < 1000; ++s) one.Add(1e306);
    EXPECT_EQ(std::bit_cast<uint64_t>(huge.Time()), std::bit_cast<uint64_t>(one.Time())) << huge.Time();
}

TEST(OverflowMessage, NamesTheIterationFieldCellAndValueAndAdvisesASmallerStep) {
    TNonFinite at;
    at.Field = kCheckT;
    at.I = 20;
    at.J = 10;
    at.K = 3;
    at.Value = std::numeric_limits<double>::infinity();
    EXPECT_EQ(OverflowMessage(5, at, 0.01, ','),
              "Переполнение на итерации 5: T = INF в ячейке x=20; y=10; z=3. "
              "Уменьшите шаг по времени (сейчас 0,01).");
    // The cell set above stays in force; only the field and the value change from here on.
    at.Field = kCheckRho;
    at.Value = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(OverflowMessage(12, at, 0.005, '.'),
              "Переполнение на итерации 12: Rho = NAN в ячейке x=20; y=10; z=3. "
              "Уменьшите шаг по времени (сейчас 0.005).");
    // The batch runners' English: the same numbers in the same places.
    EXPECT_EQ(OverflowMessageInEnglish(12, at, 0.005, '.'),
              "Overflow at iteration 12: Rho = NAN in cell x=20; y=10; z=3. Take a smaller time step (now 0.005).");
    // Negative infinity keeps its sign, and the English text still takes the separator it is
    // given, hence 0,01.
    at.Field = kCheckU1;
    at.Value = -std::numeric_limits<double>::infinity();
    EXPECT_EQ(OverflowMessageInEnglish(3, at, 0.01, ','),
              "Overflow at iteration 3: U1 = -INF in cell x=20; y=10; z=3. Take a smaller time step (now 0,01).");
}

}  // namespace
}  // namespace ferlan
