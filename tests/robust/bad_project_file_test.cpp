// Project files from anywhere, loaded from disk into a running calculation:
// each gives a clear error or the documented handling, and the model stays
// whole and usable (a new calculation and its iterations run; the sanitizer
// build checks that nothing outside an array is touched).
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "robust_util.h"

namespace ferlan::robust {
namespace {

// One table of bad input for the project reader: every row is a file
// loaded from disk into the running model (RunningModel).
struct BadFile {
    std::string name;
    std::string bytes;
    std::string error;   // the message, or a part of it (see `whole`); "" when the load succeeds
    int32_t n1, n2, n3;  // sizes afterwards (the running model is 12 x 9 x 4)
    double dT;           // time step afterwards (the running model has 0.01)
    std::function<void(const TModel&)> check;  // further expectations, may be empty
    bool whole = false;  // `error` is the whole message
};

std::string Garbage(size_t n, uint32_t seed) {
    // Bytes of every value, NUL included, but no '=': no line has a key, so
    // the whole file is ignored.
    std::mt19937 rnd(seed);
    std::string s(n, '\0');
    for (char& c : s) {
        c = static_cast<char>(rnd() & 0xFF);
        if (c == '=') c = '\0';
    }
    return s;
}

// The cases on layers read "6" into the first cell of layer 3 before the
// line that stops them.
void LayerThreeBeginsWith6(const TModel& m) { EXPECT_EQ(m.Cells(1, 1, 3), 6); }

struct Code {
    int32_t i, j, k;
    int code;
};

// Every code of the running model that still exists is as it was, except
// `painted`.
std::function<void(const TModel&)> CodesAsBeforeExcept(std::vector<Code> painted) {
    return [painted](const TModel& m) {
        const TModel before = RunningModel();
        for (int32_t k = 1; k <= std::min(m.N3, before.N3); ++k)
            for (int32_t j = 1; j <= std::min(m.N2, before.N2); ++j)
                for (int32_t i = 1; i <= std::min(m.N1, before.N1); ++i) {
                    int want = before.Cells(i, j, k);
                    for (const Code& p : painted)
                        if (p.i == i && p.j == j && p.k == k) want = p.code;
                    EXPECT_EQ(m.Cells(i, j, k), want) << "cell " << i << "," << j << "," << k;
                }
    };
}

std::vector<BadFile> Cases() {
    const std::string tenMB(10u << 20, 'x');
    const std::string tenMBDigits(10u << 20, '7');
    std::vector<BadFile> cases = {
        // No project key and no plan section, or a NUL byte: no project at
        // all, and nothing of it is applied.
        {"empty file", "", "не файл проекта", 12, 9, 4, 0.01, CodesAsBeforeExcept({}), true},
        {"binary garbage", Garbage(200000, 5), "не файл проекта", 12, 9, 4, 0.01, CodesAsBeforeExcept({}), true},
        {"binary garbage with keys and a plan", "N1 = 6\r\nPlan = {\r\n" + Garbage(1000, 9), "не файл проекта", 12, 9,
         4, 0.01, CodesAsBeforeExcept({}), true},
        {"a text without a key", "# Read me\r\n\r\nSome words = and more words\r\n", "не файл проекта", 12, 9, 4,
         0.01, CodesAsBeforeExcept({}), true},
        {"a project with a NUL byte past 64 KiB", "N1 = 6\r\n" + std::string(70000, '#') + std::string(1, '\0'),
         "не файл проекта", 12, 9, 4, 0.01, CodesAsBeforeExcept({}), true},
        {"keys in another case are no keys", "n1 = 6\r\nDT = 0,5\r\nplan = {\r\n1\r\n}\r\n", "не файл проекта", 12,
         9, 4, 0.01, CodesAsBeforeExcept({}), true},
        {"a key alone makes a project", "dT = 0,5\r\n", "", 12, 9, 4, 0.5, CodesAsBeforeExcept({})},
        {"a key whose value does not convert still makes a project", "N1 = abc\r\n", "", 12, 9, 4, 0.01,
         CodesAsBeforeExcept({})},
        // A time step of 0 or below is no time step: skipped as a value that
        // does not convert.
        {"dT = 0 is skipped", "dT = 0\r\nN1 = 7\r\n", "", 7, 9, 4, 0.01, {}},
        {"negative dT is skipped", "dT = -0,001\r\nN1 = 7\r\n", "", 7, 9, 4, 0.01, {}},
        {"10 MB line without a key, then a size", tenMB + "\r\nN1 = 7\r\n", "", 7, 9, 4, 0.01, {}},
        {"10 MB plan code", "N2 = 5\r\nPlan = {\r\n" + tenMBDigits + "\r\n}\r\n",
         "…' is not a valid integer value", 12, 5, 4, 0.01,
         [](const TModel& m) { EXPECT_EQ(m.Cells(1, 1, 1), 2); }},
        {"CR-only line ends", "N1 = 6\rN2 = 5\rdT = 0,02\r\rPlan = {\r1\t16\r}\rN1 = 5\r", "", 5, 5, 4, 0.02,
         [](const TModel& m) {
             EXPECT_EQ(m.Cells(1, 1, 1), 1);
             EXPECT_EQ(m.Cells(2, 1, 1), 16);
             EXPECT_EQ(m.Cells(1, 2, 1), 2);
         }},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBFN1 = 6\r\nN2 = 5\r\n", "", 6, 5, 4, 0.01, {}},
        {"N1 = 2147483648 does not convert and is ignored", "N1 = 2147483648\r\nN2 = 4\r\n", "", 12, 4, 4, 0.01, {}},
        // A code keeps its low eight bits, in a plan and in a layer.
        {"plan codes -1 and 258 keep their low eight bits", "Plan = {\r\n-1\t258\t-256\r\n}\r\n", "", 12, 9, 4, 0.01,
         [](const TModel& m) {
             EXPECT_EQ(m.Cells(1, 1, 1), 255);
             EXPECT_EQ(m.Cells(2, 1, 1), 2);
             EXPECT_EQ(m.Cells(3, 1, 1), 0);
         }},
        {"layer code 256 keeps its low eight bits", "Layer 3 = {\r\n6\t256\r\n}\r\n", "", 12, 9, 4, 0.01,
         [](const TModel& m) {
             EXPECT_EQ(m.Cells(1, 1, 3), 6);
             EXPECT_EQ(m.Cells(2, 1, 3), 0);
         }},
        {"a doubled byte-order mark loses no line", "\xEF\xBB\xBF\xEF\xBB\xBFN1 = 6\r\nN2 = 5\r\n", "", 6, 5, 4,
         0.01, {}},
        {"more columns than N1 and more rows than N2",
         "N1 = 3\r\nN2 = 2\r\nPlan = {\r\n1\t1\t1\t9\t9\t9\r\n4\t4\t4\t9\r\n9\t9\t9\r\n9\r\n}\r\n", "", 3, 2, 4, 0.01,
         [](const TModel& m) {
             EXPECT_EQ(Layer(m, 1), (std::vector<std::vector<int>>{{1, 1, 1}, {4, 4, 4}}));
         }},
        {"missing closing brace", "N1 = 4\r\nN2 = 3\r\nPlan = {\r\n16\t16\r\n8", "", 4, 3, 4, 0.01,
         [](const TModel& m) {
             EXPECT_EQ(m.Cells(2, 1, 1), 16);
             EXPECT_EQ(m.Cells(1, 2, 1), 8);
         }},
        {"repeated Plan sections", "Plan = {\r\n1\r\n1\r\n}\r\nPlan = {\r\n6\r\n}\r\n", "", 12, 9, 4, 0.01,
         [](const TModel& m) {
             EXPECT_EQ(m.Cells(1, 1, 1), 6);  // the second plan starts at row 1 again
             EXPECT_EQ(m.Cells(1, 2, 1), 1);
         }},
        {"dT with the other separator is taken, and the rest",
         "N1 = 7\r\ndT = 0.5\r\nPlan = {\r\n16\r\n}\r\n", "", 7, 9, 4, 0.5,
         [](const TModel& m) { EXPECT_EQ(m.Cells(1, 1, 1), 16); }},
        {"dT that converts with neither separator is ignored", "dT = 0,5.5\r\nN1 = 7\r\n", "", 7, 9, 4, 0.01, {}},
        {"huge dT is taken", "dT = 1E300\r\n", "", 12, 9, 4, 1e300, {}},

        // Layers above the first.
        {"more layers, painted after the N3 line",
         "N3 = 6\r\nLayer 6 = {\r\n16\t1\r\n}\r\nLayer 3 = {\r\n\r\n8\r\n0\t4\r\n}\r\n", "", 12, 9, 6, 0.01,
         [](const TModel& m) {
             EXPECT_EQ(m.Cells(1, 1, 6), 16);
             EXPECT_EQ(m.Cells(2, 1, 6), 1);
             EXPECT_EQ(m.Cells(1, 1, 3), 8);
             EXPECT_EQ(m.Cells(2, 2, 3), 4);
         }},
        {"N3 = 1 drops the layers above", "N3 = 1\r\n", "", 12, 9, 1, 0.01, {}},
        {"N3 = abc does not convert and is ignored", "N3 = abc\r\nN2 = 4\r\n", "", 12, 4, 4, 0.01, {}},
        {"layer before the N3 line that would allow it",
         "dT = 0,02\r\nLayer 3 = {\r\n6\r\n}\r\nLayer 6 = {\r\n16\r\n}\r\nN3 = 6\r\n",
         "Строка 5: слой 6 вне сетки (допустимо от 1 до 4)", 12, 9, 4, 0.02, LayerThreeBeginsWith6},
        {"layer number of 10 MB", "Layer " + tenMBDigits + " = {\r\n16\r\n}\r\n",
         "Строка 1: слой 7777777777", 12, 9, 4, 0.01, {}},
        {"Layer  3 with two spaces fills layer 3", "Layer  3 = {\r\n16\t16\r\n}\r\nN1 = 5\r\n", "", 5, 9, 4,
         0.01,
         [](const TModel& m) {
             EXPECT_EQ(m.Cells(1, 1, 3), 16);
             EXPECT_EQ(m.Cells(2, 1, 3), 16);
         }},
        {"a layer section without its number is refused at its line",
         "N1 = 7\r\nLayer x = {\r\n16\t16\r\n}\r\nN1 = 5\r\n",
         "Строка 2: \"Layer x\" не задаёт слой: нужен номер слоя от 1 до 4", 7, 9, 4, 0.01, {}},
        {"layer code 1e3", "Layer 3 = {\r\n6\t1e3\t4\r\n}\r\n", "'1e3' is not a valid integer value", 12, 9, 4,
         0.01, LayerThreeBeginsWith6},
        {"layer number of 300 digits is cut in the message", "Layer " + std::string(300, '7') + " = {\r\n",
         "Строка 1: слой " + std::string(100, '7') + "… вне сетки (допустимо от 1 до 4)", 12, 9, 4, 0.01,
         CodesAsBeforeExcept({}), true},
    };

    // A size outside 1..1000 stops the load at its line: the lines before
    // stay applied, the plan and the lines after it are not read.
    for (const char* line : {"N1 = 0", "N1 = -5", "N1 = 1001", "N1 = 99999", "N1 = -2147483648", "N2 = -5",
                             "N2 = 99999", "N3 = 0", "N3 = -5", "N3 = 1001"}) {
        cases.push_back({line,
                         std::string("dT = 0,125\r\nN2 = 5\r\n") + line + "\r\nPlan = {\r\n1\r\n}\r\nN2 = 7\r\n",
                         std::string("Строка 3: недопустимое значение ") + line + " (допустимо от 1 до 1000)", 12, 5,
                         4, 0.125, CodesAsBeforeExcept({}), true});
    }

    // A code that is not an integer stops the load, in the plan and in a
    // layer section alike: the rows before it stay read, its own row keeps
    // the codes before it, nothing after it is read.
    for (const char* token : {"x", "1 2", "1e3", "7,5", "4294967296", "-2147483649", "{"}) {
        for (int32_t k : {1, 3}) {
            const std::string key = k == 1 ? "Plan" : "Layer 3";
            cases.push_back({std::string("code ") + token + " in " + key,
                             "N1 = 5\r\ndT = 0,25\r\n" + key + " = {\r\n1\t2\r\n3\t" + token +
                                 "\t4\r\n5\r\n}\r\nN2 = 7\r\n",
                             std::string("'") + token + "' is not a valid integer value", 5, 9, 4, 0.25,
                             CodesAsBeforeExcept({{1, 1, k, 1}, {2, 1, k, 2}, {1, 2, k, 3}}), true});
        }
    }

    // A layer outside 1..N3 stops the load at its line: the layer read
    // before it stays, its rows and everything after are not read.
    for (const char* number : {"0", "5", "-1", "1000", "2147483647", "2147483648", "-2147483649",
                               "4294967298" /* 2 in 32 bits */, "4294967299" /* 3 in 32 bits */,
                               "99999999999999999999"}) {
        cases.push_back({std::string("layer ") + number,
                         std::string("dT = 0,02\r\nLayer 3 = {\r\n6\r\n}\r\nLayer ") + number +
                             " = {\r\n16\r\n}\r\nN1 = 5\r\n",
                         std::string("Строка 5: слой ") + number + " вне сетки (допустимо от 1 до 4)", 12, 9, 4, 0.02,
                         CodesAsBeforeExcept({{1, 1, 3, 6}}), true});
    }
    return cases;
}

class BadProjectFile : public ScratchDir {};

TEST_F(BadProjectFile, ClearErrorOrDocumentedHandlingAndTheModelStaysUsable) {
    for (const BadFile& c : Cases()) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir_ / "in.zvp";
        WriteFile(p, c.bytes);
        TModel m = RunningModel();
        const auto layer2 = Layer(m, 2);
        const std::string err = ErrorOf([&] { LoadProjectFile(p, m, ','); });
        if (c.error.empty() || c.whole)
            EXPECT_EQ(err, c.error);
        else
            EXPECT_NE(err.find(c.error), std::string::npos) << err.substr(0, 300);
        EXPECT_LT(err.size(), 400u) << "a message the user can read";
        EXPECT_EQ(m.N1, c.n1);
        EXPECT_EQ(m.N2, c.n2);
        EXPECT_EQ(m.N3, c.n3);
        EXPECT_EQ(m.dT, c.dT);
        if (c.check) c.check(m);
        // No case writes layer 2: it keeps its codes wherever the cell
        // still exists.
        for (int32_t j = 1; j <= std::min(m.N2, 9); ++j)
            for (int32_t i = 1; i <= std::min(m.N1, 12) && m.N3 >= 2; ++i)
                EXPECT_EQ(m.Cells(i, j, 2), layer2[j - 1][i - 1]) << i << "," << j;
        ExpectUsable(m);

        // Whatever was loaded saves and loads again.
        const fs::path out = dir_ / "out.zvp";
        SaveProjectFile(out, m, ',');
        TModel again = RunningModel();
        LoadProjectFile(out, again, ',');
        EXPECT_EQ(again.N1, m.N1);
        EXPECT_EQ(again.N2, m.N2);
        EXPECT_EQ(again.N3, m.N3);
        EXPECT_EQ(again.dT, m.dT);
        for (int32_t k = 1; k <= m.N3; ++k) EXPECT_EQ(Layer(again, k), Layer(m, k)) << "layer " << k;
    }
}

TEST_F(BadProjectFile, FileThatCannotBeOpenedChangesNothing) {
    const fs::path unreadable = dir_ / "secret.zvp";
    WriteFile(unreadable, "N1 = 5\r\n");
    fs::permissions(unreadable, fs::perms::none);
    const bool rootReadsAnyway = ::geteuid() == 0;

    struct Target {
        const char* name;
        fs::path path;
        std::string reason;  // the system's description that the message carries
    };
    std::vector<Target> targets = {
        {"missing file", dir_ / "missing.zvp", std::generic_category().message(ENOENT)},
        {"a folder", dir_, std::generic_category().message(EISDIR)},
        {"below a regular file", unreadable / "x.zvp", std::generic_category().message(ENOTDIR)},
        {"a device", "/dev/zero", ""},
    };
    if (!rootReadsAnyway)
        targets.push_back({"no read permission", unreadable, std::generic_category().message(EACCES)});
    else
        std::printf("[ note ] running as root: the unreadable-file row is left out (root reads any file)\n");

    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        TModel m = RunningModel();
        const TModel before = m;
        const std::string err = ErrorOf([&] { LoadProjectFile(t.path, m, ','); });
        EXPECT_NE(err, "");
        EXPECT_NE(err.find(t.path.string()), std::string::npos) << err;
        if (!t.reason.empty()) {
            EXPECT_NE(err.find(t.reason), std::string::npos) << err;
        }
        ExpectSameModel(m, before);
        EXPECT_TRUE(CalcIteration(m));  // the run goes on
    }
}

// A project asking for more than the memory holds is refused at its size
// line; the grid, its codes and fields stay, and the run goes on.
TEST_F(BadProjectFile, GridLargerThanTheMemoryIsRefused) {
    const fs::path p = dir_ / "huge.zvp";
    WriteFile(p, "dT = 0,02\r\nN1 = 1000\r\nN2 = 1000\r\nPlan = {\r\n1\t1\r\n}\r\n");

    // Under a test limit of 4 MB: 1000 x 9 x 4 needs about 3.3 MB and is
    // taken; 1000 x 1000 x 4 (366 MB) is refused.
    SetMemoryLimitForTesting(4u << 20);
    TModel m = RunningModel();
    std::string err = ErrorOf([&] { LoadProjectFile(p, m, ','); });
    SetMemoryLimitForTesting(0);
    EXPECT_EQ(err.rfind("Строка 3: Сетка 1000 × 1000 × 4 не создана: недостаточно памяти", 0), 0u) << err;
    EXPECT_EQ(m.N1, 1000);
    EXPECT_EQ(m.N2, 9);
    EXPECT_EQ(m.dT, 0.02);
    ExpectUsable(m);

    // Without a test limit, on the real memory: a grid 1000 cells wide and
    // deep (as the settings page allows) meets a project of 1000 x 1000,
    // about 73 GB.
    if (AvailableMemory() > GridBytes(1000, 1000, 1000)) {
        std::printf("[ note ] this machine has room for 73 GB: the real-memory row is left out\n");
        return;
    }
    const fs::path wide = dir_ / "wide.zvp";
    WriteFile(wide, "dT = 0,02\r\nN2 = 1000\r\n");
    TModel deep = support::MakeModel(1000, 1, 1000, {.outer = true, .reset = false});
    deep.Cells(500, 1, 500) = kFireSeat;
    deep.SeedFuel = 1;
    ResetFields(deep);
    ASSERT_TRUE(CalcIteration(deep));
    const TModel before = deep;
    err = ErrorOf([&] { LoadProjectFile(wide, deep, ','); });
    EXPECT_EQ(err.rfind("Строка 2: Сетка 1000 × 1000 × 1000 не создана: недостаточно памяти", 0), 0u) << err;
    // dT was applied before the refusal; everything else is as it was.
    EXPECT_EQ(deep.dT, 0.02);
    deep.dT = before.dT;
    ExpectSameModel(deep, before);
    EXPECT_TRUE(CalcIteration(deep));
}

}  // namespace
}  // namespace ferlan::robust
