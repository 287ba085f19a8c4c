// Numbers as text under a comma locale (ru_RU.UTF-8) and a point locale
// (en_US.UTF-8): the separator the user's settings give, project files
// saved under one and loaded under the other, and independence from the
// process locale that the GUI toolkit sets at start. Tests that need a
// locale skip with a message when it is not installed (scripts/setup
// generates both).
#include <locale.h>

#include <cstdlib>
#include <optional>
#include <sstream>

#include "robust_util.h"

namespace ferlan::robust {
namespace {

constexpr const char* kComma = "ru_RU.UTF-8";
constexpr const char* kPoint = "en_US.UTF-8";

bool Installed(const char* name) {
    locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return false;
    freelocale(loc);
    return true;
}

#define REQUIRE_LOCALE(name)                                                                   \
    if (!Installed(name))                                                                      \
    GTEST_SKIP() << "locale " << (name) << " is not installed (scripts/setup generates it)"

// Sets the user's regional settings as the environment gives them, for the
// life of the object.
class UserLocale {
public:
    explicit UserLocale(const char* name) {
        for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
            const char* v = std::getenv(var);
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
        setenv("LC_ALL", name, 1);
        unsetenv("LC_NUMERIC");
        setenv("LANG", name, 1);
    }
    ~UserLocale() {
        const char* vars[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
        for (size_t n = 0; n < 3; ++n) {
            if (saved_[n])
                setenv(vars[n], saved_[n]->c_str(), 1);
            else
                unsetenv(vars[n]);
        }
    }

private:
    std::vector<std::optional<std::string>> saved_;
};

TEST(Locale, SeparatorFollowsTheUserSettings) {
    REQUIRE_LOCALE(kComma);
    REQUIRE_LOCALE(kPoint);
    {
        UserLocale ru(kComma);
        EXPECT_EQ(SystemDecimalSeparator(), ',');
    }
    {
        UserLocale en(kPoint);
        EXPECT_EQ(SystemDecimalSeparator(), '.');
    }
    {
        UserLocale unknown("xx_YY.UTF-8");  // not installed: the point
        EXPECT_EQ(SystemDecimalSeparator(), '.');
    }
}

// What the time-step field, the dT line and the probe show and accept
// under each locale.
TEST(Locale, TimeStepAndProbeTexts) {
    REQUIRE_LOCALE(kComma);
    REQUIRE_LOCALE(kPoint);
    struct Row {
        const char* locale;
        const char* initialText;  // the time-step field's first text
        const char* otherText;    // the same number with the other separator
        const char* probe;        // FormatFloat of 0.5
    };
    for (const Row& r : {Row{kComma, "0,001", "0.001", "0,5"}, Row{kPoint, "0.001", "0,001", "0.5"}}) {
        SCOPED_TRACE(r.locale);
        UserLocale user(r.locale);
        const char sep = SystemDecimalSeparator();
        EXPECT_EQ(StrToFloat(r.initialText, sep), 0.001);
        EXPECT_THROW(StrToFloat(r.otherText, sep), ProjectError);
        EXPECT_EQ(FormatFloat(0.5, sep), r.probe);
        EXPECT_EQ(FormatFloat(10.0, sep), "10");
        EXPECT_EQ(FormatFloat(1e-5, sep), "1E-5");
        EXPECT_EQ(FormatFloat(-std::numeric_limits<double>::infinity(), sep), "-INF");
        EXPECT_EQ(FormatFloat(std::numeric_limits<double>::quiet_NaN(), sep), "NAN");
    }
}

TEST(Locale, SavedUnderOneLoadedUnderTheOther) {
    REQUIRE_LOCALE(kComma);
    REQUIRE_LOCALE(kPoint);
    for (auto [from, to] : {std::pair{kComma, kPoint}, std::pair{kPoint, kComma}}) {
        SCOPED_TRACE(std::string(from) + " -> " + to);
        TModel src = RunningModel();
        src.Cells(7, 2, 1) = 16;
        src.dT = 0.025;
        std::string text;
        {
            UserLocale user(from);
            std::ostringstream out;
            WriteProject(out, src, SystemDecimalSeparator());
            text = out.str();
        }
        EXPECT_NE(text.find(std::string("dT = 0") + (from == kComma ? ',' : '.') + "025\r\n"), std::string::npos);

        TModel dst = RunningModel();
        dst.N1 = 20;
        dst.N2 = 4;
        AllocateGrid(dst);
        {
            UserLocale user(to);
            std::istringstream in(text);
            ReadProject(in, dst, SystemDecimalSeparator());  // no error
        }
        EXPECT_EQ(dst.dT, 0.025);  // the dT line is read with either separator
        EXPECT_EQ(dst.N1, src.N1);
        EXPECT_EQ(dst.N2, src.N2);
        EXPECT_EQ(Layer(dst, 1), Layer(src, 1));
        ExpectUsable(dst);

        // And under the same locale.
        dst.dT = 1.0;
        {
            UserLocale user(from);
            std::istringstream in(text);
            ReadProject(in, dst, SystemDecimalSeparator());
        }
        EXPECT_EQ(dst.dT, 0.025);
    }
}

// The GUI toolkit sets the process locale from the environment at start.
// Nothing in the number texts or the project file may follow it.
TEST(Locale, ProcessLocaleChangesNothing) {
    REQUIRE_LOCALE(kComma);
    TModel m = RunningModel();
    m.dT = 1234567.125;
    const std::string inC = ProjectText(m, '.');
    const std::string formatted = FormatFloat(-0.000123456789012345, '.');

    ASSERT_NE(setlocale(LC_ALL, kComma), nullptr);
    EXPECT_EQ(ProjectText(m, '.'), inC);
    EXPECT_EQ(FormatFloat(-0.000123456789012345, '.'), formatted);
    double v = 0;
    EXPECT_TRUE(TextToFloat("2.5", '.', v));
    EXPECT_EQ(v, 2.5);
    EXPECT_FALSE(TextToFloat("2,5", '.', v));
    TModel back = RunningModel();
    std::istringstream in(inC);
    ReadProject(in, back, '.');
    EXPECT_EQ(back.dT, 1234567.125);
    setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace ferlan::robust
