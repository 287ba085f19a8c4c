// Numbers as text and the line helpers of the project reader.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "project/project_file.h"

namespace ferlan {
namespace {

// Pins the number conversions and line helpers of the project reader with tables of input and
// expected result. Each struct here is one row of the table in the test that follows it; the
// test's loop feeds the row to one function and prints the row's input when a check fails. The
// tests that take results through reference arguments fill them with a marker first, so an output
// left unset, or written on a failure, is noticed. The tests share no data, but one switches the
// process's numeric locale and has to put it back.
struct FormatCase {
    double v;
    char sep;
    const char* text;
};

// The 15 digits count from the first nonzero digit, not from the separator. The value is rounded
// before the notation is chosen: 999999999999999.9 rounds up to sixteen digits and so comes out as
// 1E15. The exponent has neither a plus sign nor leading zeros, and a negative zero loses its
// sign. INF and NAN can be written but TextToFloat refuses them, so they do not survive a round
// trip.
TEST(FormatFloat, GeneralFormatWith15Digits) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<FormatCase> cases = {
        {0.0, ',', "0"},
        {-0.0, ',', "0"},
        {0.01, ',', "0,01"},
        {0.01, '.', "0.01"},
        {10.0, ',', "10"},  // whole numbers without separator
        {1.0, ',', "1"},
        {-0.5, ',', "-0,5"},
        {0.1 + 0.2, ',', "0,3"},  // rounded to 15 digits, then trailing zeros go
        {1.0 / 3.0, ',', "0,333333333333333"},
        {2.0 / 3.0, '.', "0.666666666666667"},
        {0.0001, ',', "0,0001"},  // smallest magnitude in fixed notation
        {-0.00012345, ',', "-0,00012345"},
        {0.00001, ',', "1E-5"},
        {0.00001, '.', "1E-5"},
        {-1.5e-7, ',', "-1,5E-7"},
        {9.99999999999999999e-5, ',', "0,0001"},  // rounding decides the notation
        {999999999999999.0, ',', "999999999999999"},  // largest fixed
        {123456789012345.0, ',', "123456789012345"},
        {1e15, ',', "1E15"},
        {999999999999999.9, ',', "1E15"},
        {1.5e20, ',', "1,5E20"},
        {123456789012345678.0, ',', "1,23456789012346E17"},
        {-123456789012345678.0, '.', "-1.23456789012346E17"},
        {1e100, ',', "1E100"},
        {1.7976931348623157e308, ',', "1,79769313486232E308"},
        {5e-324, ',', "4,94065645841247E-324"},
        {12.5, ',', "12,5"},
        {100.25, '.', "100.25"},
        {1234567.125, ',', "1234567,125"},
        {inf, ',', "INF"},
        {-inf, ',', "-INF"},
        {std::nan(""), ',', "NAN"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.v, c.sep), c.text) << "value " << c.v;
}

TEST(FormatFloat, ReadsBackAsTheValueRoundedTo15Digits) {
    // Every written text converts back, under the same separator, to the
    // value rounded to 15 significant digits.
    const std::vector<double> values = {0.01,   0.001,  1e-5,    3.14159265358979, 1e-300,
                                        -2.5e7, 1e14,   4.2e-4,  123.456,          -7.0,
                                        0.1,    1.0e15, 6.02e23, 2.2250738585072014e-308};
    for (char sep : {',', '.'}) {
        for (double v : values) {
            const std::string text = FormatFloat(v, sep);
            double back = 0.0;
            // ASSERT, because after a failed conversion the comparison below would only look at
            // the 0.0 that back started with.
            ASSERT_TRUE(TextToFloat(text, sep, back)) << text;
            char buf[64];
            // One digit before the point and 14 after it make 15 significant digits, so strtod
            // returns the double that the text has to give back, and the comparison can be exact.
            // The smallest normal double in the list comes back slightly smaller than it went in,
            // for its digits end in ...072014 and are cut to ...0720. Both C functions follow the
            // process locale, so they agree on the point.
            std::snprintf(buf, sizeof buf, "%.14e", v);
            EXPECT_EQ(back, std::strtod(buf, nullptr)) << text;
        }
    }
}

struct IntCase {
    const char* text;
    bool ok;
    int32_t value;
};

// Both ends of the 32-bit range are taken, and one step beyond either is refused, not wrapped.
// 4294967296 is 2 to the power 32 and would turn into 0 if a wider result were simply cut; the row
// of nines overflows 64 bits as well.
TEST(TextToInt, DecimalWholeNumbersIn32Bits) {
    const std::vector<IntCase> cases = {
        {"0", true, 0},
        {"258", true, 258},
        {"-1", true, -1},
        {"+7", true, 7},
        {"007", true, 7},
        {"  42\t\r\n", true, 42},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"4294967296", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"7.5", false, 0},
        {"7,5", false, 0},
        {"1e3", false, 0},
        {"1 2", false, 0},
        {"0x10", false, 0},
        {"$10", false, 0},
        {"--1", false, 0},
        {"12a", false, 0},
        {"\xD9\xA3", false, 0},  // a non-ASCII digit is no digit
    };
    for (const auto& c : cases) {
        // A marker that no row expects as its value.
        int32_t v = 12345;
        EXPECT_EQ(TextToInt(c.text, v), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(v, c.ok ? c.value : 12345) << "'" << c.text << "'";  // untouched on failure
    }
}

struct FloatCase {
    const char* text;
    char sep;
    bool ok;
    double value;
};

// The two ends of the double range differ: a number too small becomes zero and converts, one too
// large fails. What counts is the digits and the exponent together, so the one with many zeros and
// e300 fails although e300 alone would fit, while a zero stays zero under an exponent of any size.
// One side of the separator may be empty, as in "5," and ",5", but not both.
TEST(TextToFloat, LocaleSeparatorAndExponent) {
    const std::vector<FloatCase> cases = {
        {"0,001", ',', true, 0.001},
        {"0.001", '.', true, 0.001},
        {"0.001", ',', false, 0},  // the other separator
        {"0,001", '.', false, 0},
        {"1,5E-3", ',', true, 1.5e-3},
        {"1,5e3", ',', true, 1500.0},
        {"1E+2", ',', true, 100.0},
        {"-2,5", ',', true, -2.5},
        {"+2,5", ',', true, 2.5},
        {" 0,01\t", ',', true, 0.01},
        {"10", ',', true, 10.0},
        {"5,", ',', true, 5.0},
        {",5", ',', true, 0.5},
        {"1E-5", ',', true, 1e-5},
        {"1e-400", ',', true, 0.0},  // too small: zero
        {"0,000000000000000000000000000001e-300", ',', true, 0.0},
        {"1e400", ',', false, 0},  // too large
        {"-1e400", ',', false, 0},
        {"1000000000000000000000000000000000000e300", ',', false, 0},
        {"1e99999999999999999999", ',', false, 0},
        {"0e99999999999999999999", ',', true, 0.0},
        {"INF", ',', false, 0},
        {"-INF", ',', false, 0},
        {"NAN", ',', false, 0},
        {"inf", '.', false, 0},
        {"", ',', false, 0},
        {",", ',', false, 0},
        {"e5", ',', false, 0},
        {"1e", ',', false, 0},
        {"1e+", ',', false, 0},
        {"1,2,3", ',', false, 0},
        {"1 000", ',', false, 0},
        {"0x1p3", ',', false, 0},
        {"12abc", ',', false, 0},
        {"--1", ',', false, 0},
    };
    for (const auto& c : cases) {
        double v = 777.0;
        EXPECT_EQ(TextToFloat(c.text, c.sep, v), c.ok) << "'" << c.text << "'";
        if (c.ok)
            EXPECT_EQ(v, c.value) << "'" << c.text << "'";
        else
            EXPECT_EQ(v, 777.0) << "'" << c.text << "'";
    }
    // A negative number that is too small keeps its sign. Since -0.0 == 0.0 holds, only signbit
    // can tell.
    double v = 1.0;
    ASSERT_TRUE(TextToFloat("-1e-400", ',', v));
    EXPECT_TRUE(v == 0.0 && std::signbit(v));
}

TEST(TextToFloat, IgnoresTheProcessLocale) {
    // The GUI toolkit sets the process locale from the environment; the
    // conversions must still follow only the separator they are given.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // A copy, because the next setlocale call may overwrite the string behind the returned
    // pointer.
    const std::string saved = old ? old : "C";
    // Under "C" the process's own decimal point is '.', so a conversion that leaned on the locale
    // would stop at the comma of "2,5".
    std::setlocale(LC_NUMERIC, "C");
    double v = 0.0;
    EXPECT_TRUE(TextToFloat("2,5", ',', v));
    EXPECT_EQ(v, 2.5);
    EXPECT_EQ(FormatFloat(2.5, ','), "2,5");
    // The checks above are EXPECT and not ASSERT, so this line is reached after a failed one too,
    // and later tests get the locale they expect.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(StrToNumber, ThrowsWithTheTextInTheMessage) {
    EXPECT_EQ(StrToInt(" 12 "), 12);
    EXPECT_DOUBLE_EQ(StrToFloat("0,001", ','), 0.001);
    // FAIL is reached only when no exception came. The message has to quote the refused text.
    try {
        StrToInt("7.5");
        FAIL();
    } catch (const ProjectError& e) {
        EXPECT_STREQ(e.what(), "'7.5' is not a valid integer value");
    }
    // Only the given separator counts here; trying the other one as well is done by the project
    // reader for its header values.
    try {
        StrToFloat("0.001", ',');
        FAIL();
    } catch (const ProjectError& e) {
        EXPECT_STREQ(e.what(), "'0.001' is not a valid floating point value");
    }
}

// No single answer is fixed: either separator that the other tests use will do.
TEST(SystemDecimalSeparator, IsOneCharacter) {
    const char sep = SystemDecimalSeparator();
    EXPECT_TRUE(sep == '.' || sep == ',') << sep;
}

TEST(Trim, RemovesCodes0To32Only) {
    // The length is spelled out because the text starts with a NUL byte, where a plain C string
    // would end. The blank between "ab" and "c" stays, as only the ends are trimmed.
    EXPECT_EQ(Trim(std::string_view("\0\x01 \t\r\nab c\x1f \x20", 13)), "ab c");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim(" \t "), "");
    // Bytes from 128 up (a non-breaking space, UTF-8 text) are not whitespace,
    // even where char is signed.
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");
    EXPECT_EQ(Trim(" \xD0\x9F "), "\xD0\x9F");
    // DEL is a control character too, but its code 127 lies above 32.
    EXPECT_EQ(Trim("\x7F"), "\x7F");
}

struct KeyValueCase {
    const char* line;
    const char* key;
    const char* value;
};

// A line without '=' comes back whole as the value, under an empty key. That is how plan rows and
// the closing brace arrive, with their inner TABs kept. "= 5" has an empty key as well, so a
// caller cannot tell it from a line "5".
TEST(SplitKeyValue, SplitsAtTheFirstEquals) {
    const std::vector<KeyValueCase> cases = {
        {"N1 = 100", "N1", "100"},
        {"  dT=0,01 \r", "dT", "0,01"},
        {"Plan = {", "Plan", "{"},
        {"Plan", "", "Plan"},
        {"a = b = c", "a", "b = c"},
        {"= 5", "", "5"},
        {"N1 =", "N1", ""},
        {"1\t2\t3", "", "1\t2\t3"},
        {"}", "", "}"},
        {"", "", ""},
        {" \t ", "", ""},
    };
    for (const auto& c : cases) {
        // Not empty, so that a row expecting "" proves the output was written.
        std::string key = "old", value = "old";
        SplitKeyValue(c.line, key, value);
        EXPECT_EQ(key, c.key) << "'" << c.line << "'";
        EXPECT_EQ(value, c.value) << "'" << c.line << "'";
    }
}

struct TokenCase {
    const char* row;
    const char* token;
    const char* rest;
};

// The rest is meant to be passed in again as the next row. "1\t\t2" is cut at the first TAB,
// leaving "\t2", which is trimmed to "2". A TAB at the very front is not trimmed away beforehand
// and gives an empty token. Blanks do not separate: "1 2" stays one token.
TEST(SplitToken, CutsOneTokenAndTrimsTheRest) {
    const std::vector<TokenCase> cases = {
        {"1\t2\t3", "1", "2\t3"},
        {"1\t\t2", "1", "2"},  // the trimmed rest swallows the second TAB
        {" 7 \t 8 ", "7", "8"},
        {"5", "5", ""},
        {"1 2", "1 2", ""},
        {"\t3", "", "3"},
        {"4\t", "4", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string token = "old", rest = "old";
        SplitToken(c.row, '\t', token, rest);
        EXPECT_EQ(token, c.token) << "'" << c.row << "'";
        EXPECT_EQ(rest, c.rest) << "'" << c.row << "'";
    }
    // The separator is the caller's choice, not always a TAB.
    std::string token, rest;
    SplitToken("a;b", ';', token, rest);
    EXPECT_EQ(token, "a");
    EXPECT_EQ(rest, "b");
}

}  // namespace
}  // namespace ferlan
