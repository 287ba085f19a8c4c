// Writing and reading project files.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "project/project_file.h"
#include "support/small_model.h"
#include "support/temp_dir.h"

namespace ferlan {
namespace {

namespace fs = std::filesystem;

using support::MakeModel;

using Rows = std::vector<std::vector<int>>;  // one layer, rows j = 1..N2
using Grid = std::vector<Rows>;               // layers k = 1..N3

// Every layer k gets the code 10 * k + 1 (layer 1: 11, layer 2: 21, ...).
void FillLayers(TModel& m) {
    // The cast keeps eight bits, so from layer 26 on the stored code wraps: 10 * 26 + 1 = 261 is
    // stored as 5.
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k) m.Cells(i, j, k) = static_cast<uint8_t>(10 * k + 1);
}

// Turns layer k into nested vectors that can be compared and printed. The outer index is j and the
// inner one i, both from 0, while the model counts from 1: cell (3,1,k) is rows[0][2]. Storing the
// codes as int makes a failed check print numbers and not characters.
Rows LayerRows(const TModel& m, int32_t k) {
    Rows rows;
    for (int32_t j = 1; j <= m.N2; ++j) {
        rows.emplace_back();
        for (int32_t i = 1; i <= m.N1; ++i) rows.back().push_back(m.Cells(i, j, k));
    }
    return rows;
}

Rows Layer1(const TModel& m) { return LayerRows(m, 1); }

// Layer k ends up at index k - 1.
Grid AllLayers(const TModel& m) {
    Grid g;
    for (int32_t k = 1; k <= m.N3; ++k) g.push_back(LayerRows(m, k));
    return g;
}

// One code written into a grid of n1 x n2 x n3 that holds 9 everywhere.
struct Paint {
    // Indices count from 1 as in the model; Painted takes one off each.
    int32_t i, j, k;
    int code;
};

// Builds the expected grid without a model. {4, 1, 3, 8} puts an 8 at g[2][0][3], the last code in
// the first row of layer 3. Of two paints for one cell the later wins. The indices are not
// checked, so they must lie inside the sizes.
Grid Painted(int32_t n1, int32_t n2, int32_t n3, std::initializer_list<Paint> paints) {
    Grid g(n3, Rows(n2, std::vector<int>(n1, 9)));
    for (const Paint& p : paints) g[p.k - 1][p.j - 1][p.i - 1] = p.code;
    return g;
}

// The tests paint 9 before a load, so each cell the load left alone can be told from one it wrote,
// a written 0 included. CellsChanged is not touched.
void PaintAll(TModel& m, uint8_t code) {
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k) m.Cells(i, j, k) = code;
}

// The text with every "Plan" replaced by `key`.
std::string WithSectionKey(std::string text, const std::string& key) {
    // The search goes on behind the inserted key, so a key that contained "Plan" itself could not
    // send the loop round for ever.
    for (size_t at = text.find("Plan"); at != std::string::npos; at = text.find("Plan", at + key.size()))
        text.replace(at, 4, key);
    return text;
}

// Applies the text on top of what the model already holds: sizes, time step and codes that the
// text does not mention stay. A ProjectError goes through to the caller.
void Load(TModel& m, const std::string& text, char sep = ',') {
    std::istringstream in(text);
    ReadProject(in, m, sep);
}

// The message of the ProjectError that loading `text` raises ("" if none).
std::string LoadError(TModel& m, const std::string& text, char sep = ',') {
    // Only ProjectError becomes text. An unrelated exception passes through and fails the test
    // that called.
    try {
        Load(m, text, sep);
    } catch (const ProjectError& e) {
        return e.what();
    }
    return "";
}

// Every array still has the extent of the current sizes.
void ExpectConsistent(const TModel& m) {
    // Each extent is the size plus one, as cells count from 1 and index 0 has its place too: 4 x 3
    // x 2 cells need 5 * 4 * 3 = 60 values. A resize that forgot one array would show here.
    for (const TMatrix* a : {&m.U1, &m.U2, &m.U3, &m.P, &m.Rho, &m.T, &m.Work, &m.Incr, &m.Fuel}) {
        EXPECT_EQ(a->e1, m.N1 + 1);
        EXPECT_EQ(a->e2, m.N2 + 1);
        EXPECT_EQ(a->e3, m.N3 + 1);
        EXPECT_EQ(a->size(), static_cast<size_t>(a->e1) * a->e2 * a->e3);
    }
    EXPECT_EQ(m.Cells.e1, m.N1 + 1);
    EXPECT_EQ(m.Cells.e2, m.N2 + 1);
    EXPECT_EQ(m.Cells.e3, m.N3 + 1);
    // These arrays run along a single axis each, so each follows its own size only.
    EXPECT_EQ(m.Alpha1.size(), static_cast<size_t>(m.N1) + 1);
    EXPECT_EQ(m.Alpha2.size(), static_cast<size_t>(m.N2) + 1);
    EXPECT_EQ(m.Alpha3.size(), static_cast<size_t>(m.N3) + 1);
}

// --- Writer ------------------------------------------------------------------

TEST(ProjectWriter, WritesTheExactLinesWithCrLf) {
    TModel m = MakeModel(5, 5, 3, support::kGridOnly);
    FillLayers(m);
    // Layer 1 becomes a frame of 2 along i = 1 and j = 1 with zeros inside. It looks the same with
    // rows and columns swapped, which is why the next lines add a code off the diagonal.
    for (int32_t i = 1; i <= 5; ++i)
        for (int32_t j = 1; j <= 5; ++j) m.Cells(i, j, 1) = static_cast<uint8_t>((i == 1 || j == 1) ? 2 : 0);
    m.Cells(3, 3, 1) = 255;
    // Cell (5,2) must come out as the last code of the second row. Written with i and j swapped it
    // would be the second code of the last row.
    m.Cells(5, 2, 1) = 16;
    m.dT = 0.01;
    std::ostringstream out;
    WriteProject(out, m, ',');
    EXPECT_EQ(out.str(),
              "N1 = 5\r\n"
              "N2 = 5\r\n"
              "N3 = 3\r\n"
              "dT = 0,01\r\n"
              "\r\n"
              "Plan = {\r\n"
              "2\t2\t2\t2\t2\r\n"
              "2\t0\t0\t0\t16\r\n"
              "2\t0\t255\t0\t0\r\n"
              "2\t0\t0\t0\t0\r\n"
              "2\t0\t0\t0\t0\r\n"
              "}\r\n"
              "Layer 2 = {\r\n"
              "21\t21\t21\t21\t21\r\n"
              "21\t21\t21\t21\t21\r\n"
              "21\t21\t21\t21\t21\r\n"
              "21\t21\t21\t21\t21\r\n"
              "21\t21\t21\t21\t21\r\n"
              "}\r\n"
              "Layer 3 = {\r\n"
              "31\t31\t31\t31\t31\r\n"
              "31\t31\t31\t31\t31\r\n"
              "31\t31\t31\t31\t31\r\n"
              "31\t31\t31\t31\t31\r\n"
              "31\t31\t31\t31\t31\r\n"
              "}\r\n");
    // A small step uses exponent notation in the file too. The line ends on both sides of the
    // searched text make sure that the whole line matches.
    m.dT = 0.00001;
    EXPECT_NE(ProjectText(m, '.').find("\r\ndT = 1E-5\r\n"), std::string::npos);
}

// Codes at single cells show which index runs where. Cell (3,1,2) holds 5 and appears as the third
// code in the first row of "Layer 2"; cell (1,2,2) holds 6 and starts the second row there.
TEST(ProjectWriter, RowsFollowJColumnsFollowIAndSectionsFollowK) {
    TModel m = MakeModel(3, 2, 3, support::kGridOnly);
    m.Cells(1, 1, 1) = 1;
    m.Cells(2, 1, 1) = 2;
    m.Cells(3, 1, 1) = 3;
    m.Cells(1, 2, 1) = 4;
    m.Cells(3, 1, 2) = 5;
    m.Cells(1, 2, 2) = 6;
    m.Cells(2, 2, 3) = 7;
    m.Cells(3, 2, 3) = 255;
    m.dT = 1.5;
    EXPECT_EQ(ProjectText(m, '.'),
              "N1 = 3\r\nN2 = 2\r\nN3 = 3\r\ndT = 1.5\r\n\r\n"
              "Plan = {\r\n1\t2\t3\r\n4\t0\t0\r\n}\r\n"
              "Layer 2 = {\r\n0\t0\t5\r\n6\t0\t0\r\n}\r\n"
              "Layer 3 = {\r\n0\t0\t0\r\n0\t7\t255\r\n}\r\n");

    // A single layer has no layer section.
    TModel flat = MakeModel(2, 1, 1, support::kGridOnly);
    flat.Cells(2, 1, 1) = 9;
    flat.dT = 0.25;
    EXPECT_EQ(ProjectText(flat, ','), "N1 = 2\r\nN2 = 1\r\nN3 = 1\r\ndT = 0,25\r\n\r\nPlan = {\r\n0\t9\r\n}\r\n");
}

// Twelve layers take the number from one digit to two. The comparison runs to the end of the text,
// so it also fixes the order 9, 10, 11, 12 and that nothing follows the last brace.
TEST(ProjectWriter, LayerNumbersAreDecimal) {
    TModel m = MakeModel(1, 1, 12, support::kGridOnly);
    m.Cells(1, 1, 10) = 10;
    m.Cells(1, 1, 12) = 12;
    const std::string text = ProjectText(m, ',');
    const size_t at = text.find("Layer 9 ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.substr(at),
              "Layer 9 = {\r\n0\r\n}\r\nLayer 10 = {\r\n10\r\n}\r\nLayer 11 = {\r\n0\r\n}\r\n"
              "Layer 12 = {\r\n12\r\n}\r\n");
}

// The writer compares the sizes with the arrays before it trusts them. Sizes that became smaller
// are refused as well, although each cell they name would exist.
TEST(ProjectWriter, RefusesArraysThatDoNotMatchTheSizes) {
    struct Case {
        const char* name;
        int32_t n1, n2, n3;  // sizes set after an allocation of 4 x 3 x 2
    };
    const std::vector<Case> cases = {
        {"N1 larger", 5, 3, 2}, {"N2 smaller", 4, 2, 2}, {"N3 larger", 4, 3, 3},
        {"N3 smaller", 4, 3, 1}, {"N3 zero", 4, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TModel m = MakeModel(4, 3, 2, support::kGridOnly);
        // Changing the sizes without AllocateGrid is what makes them disagree with the arrays.
        m.N1 = c.n1;
        m.N2 = c.n2;
        m.N3 = c.n3;
        EXPECT_THROW(ProjectText(m, ','), ProjectError);
    }
    TModel never;  // never allocated
    EXPECT_THROW(ProjectText(never, ','), ProjectError);
}

// --- Round trips -------------------------------------------------------------

TEST(ProjectRoundTrip, GivesBackSizesTimeStepAndEveryLayer) {
    // A fixed seed gives the same codes on each run, so a failure can be repeated.
    std::mt19937 rnd(7);
    TModel src = MakeModel(17, 9, 7, support::kGridOnly);
    for (int32_t i = 1; i <= src.N1; ++i)
        for (int32_t j = 1; j <= src.N2; ++j)
            for (int32_t k = 1; k <= src.N3; ++k) src.Cells(i, j, k) = static_cast<uint8_t>(rnd() & 0xFF);
    // The smallest and the largest code are put at fixed cells, so they are covered whatever the
    // generator gives.
    src.Cells(1, 1, 1) = 0;
    src.Cells(2, 1, 1) = 255;
    src.Cells(17, 9, 7) = 255;  // the far corner of the top layer
    src.Cells(1, 1, 7) = 0;
    src.Cells(5, 3, 2) = 16;

    // Into grids of other sizes, with fewer and with more layers: the load
    // resizes them and every layer comes from the file.
    const std::vector<std::array<int32_t, 3>> targets = {{6, 12, 3}, {20, 4, 60}, {17, 9, 7}};
    for (char sep : {',', '.'}) {
        // None of these needs more than 15 significant digits. Only such values come back from the
        // file exactly, and the check on dT below is an exact one; a value like 1.0 / 3.0 would
        // fail it.
        for (double dT : {0.01, 0.001, 1e-5, 0.123456789012345, 250.0}) {
            src.dT = dT;
            const std::string text = ProjectText(src, sep);
            for (const auto& t : targets) {
                SCOPED_TRACE(std::string(1, sep) + " " + std::to_string(t[0]) + "x" + std::to_string(t[1]) +
                             "x" + std::to_string(t[2]));
                TModel dst = MakeModel(t[0], t[1], t[2], support::kGridOnly);
                // Codes and a time step unlike the source's, so anything left over from the target
                // is noticed.
                FillLayers(dst);
                dst.dT = 0.5;
                Load(dst, text, sep);
                EXPECT_EQ(dst.N1, 17);
                EXPECT_EQ(dst.N2, 9);
                EXPECT_EQ(dst.N3, 7);
                EXPECT_EQ(dst.dT, dT);
                EXPECT_EQ(AllLayers(dst), AllLayers(src));
                ExpectConsistent(dst);
                // Saving the loaded model gives the same text again.
                EXPECT_EQ(ProjectText(dst, sep), text);
            }
        }
    }
}

// The time step is the one number in this text that can have a separator. 2.0 is written without
// any, and 1.5e-7 has both a separator and an exponent.
TEST(ProjectRoundTrip, SavedUnderOneSeparatorLoadsUnderTheOther) {
    TModel src = MakeModel(4, 3, 5, support::kGridOnly);
    FillLayers(src);
    src.Cells(4, 3, 1) = 99;
    src.Cells(2, 2, 5) = 16;
    for (auto [from, to] : {std::pair{',', '.'}, std::pair{'.', ','}}) {
        SCOPED_TRACE(std::string(1, from) + " -> " + to);
        for (double dT : {0.25, 0.001, 1.5e-7, 2.0}) {
            src.dT = dT;
            TModel dst = MakeModel(5, 5, 2, support::kGridOnly);
            dst.dT = 0.75;
            Load(dst, ProjectText(src, from), to);
            EXPECT_EQ(dst.dT, dT);
            EXPECT_EQ(dst.N1, 4);
            EXPECT_EQ(dst.N2, 3);
            EXPECT_EQ(dst.N3, 5);
            EXPECT_EQ(AllLayers(dst), AllLayers(src));
        }
    }
}

// A file the writer made before there were layer sections.
TEST(ProjectRoundTrip, FileWithoutLayersLoadsAsBefore) {
    TModel m = MakeModel(5, 4, 4, support::kGridOnly);
    FillLayers(m);
    m.dT = 0.75;
    // The text has no N3 line, so the model keeps its four layers while each shrinks from 5 x 4 to
    // 3 x 2. Only layer 1 is painted; layers 2 to 4 keep 21, 31 and 41 in the cells that remain.
    Load(m, "N1 = 3\r\nN2 = 2\r\ndT = 0,5\r\n\r\nPlan = {\r\n1\t2\t3\r\n4\t5\t6\r\n}\r\n");
    EXPECT_EQ(m.N1, 3);
    EXPECT_EQ(m.N2, 2);
    EXPECT_EQ(m.N3, 4);
    EXPECT_EQ(m.dT, 0.5);
    EXPECT_EQ(AllLayers(m), (Grid{{{1, 2, 3}, {4, 5, 6}},
                                  {{21, 21, 21}, {21, 21, 21}},
                                  {{31, 31, 31}, {31, 31, 31}},
                                  {{41, 41, 41}, {41, 41, 41}}}));
    ExpectConsistent(m);
}

// The rules of the reader before layer sections: keys N1, N2, dT and Plan;
// another key only reallocates; a line without '=' outside the plan is
// skipped. Read by them, a new file gives the sizes N1, N2, the time step
// and layer 1, and nothing else.
TEST(ProjectRoundTrip, OldRulesSeeOnlyLayer1InANewFile) {
    // The project reader is not called in this test. The loop below carries the older rules itself
    // and reads what today's writer produces.
    TModel m = MakeModel(3, 2, 4, support::kGridOnly);
    FillLayers(m);
    m.Cells(2, 1, 1) = 5;
    m.dT = 0.5;
    const std::string text = ProjectText(m, ',');

    // known collects the header lines that the old rules understand, unknown the keys that they
    // would only pass over.
    std::vector<std::string> known, unknown;
    Rows plan;
    bool inPlan = false;
    std::string key, value;
    // Each round takes the text up to the next CR LF and goes on two characters behind it. Text
    // without a line end after it would be missed, but the writer closes its last line too.
    for (size_t at = 0, eol; (eol = text.find("\r\n", at)) != std::string::npos; at = eol + 2) {
        const std::string_view line(text.data() + at, eol - at);
        if (Trim(line).empty()) continue;
        SplitKeyValue(line, key, value);
        if (!inPlan) {
            // The rows and closing braces of layer sections have no '=', so they arrive here with
            // an empty key and are skipped. That is what keeps layers 2 to 4 out of the plan.
            if (key.empty()) continue;
            if (key == "N1" || key == "N2" || key == "dT")
                known.push_back(key + " = " + value);
            else if (key == "Plan")
                inPlan = true;
            else
                unknown.push_back(key);
        } else if (value == "}") {
            inPlan = false;
        } else {
            plan.emplace_back();
            // Both are views into value, so value must stay as it is until the row is used up.
            // SplitToken stores the rest back into row, and each round takes one code off the
            // front.
            std::string_view row = value, token;
            while (!row.empty()) {
                SplitToken(row, '\t', token, row);
                plan.back().push_back(StrToInt(token));
            }
        }
    }
    // Of the header only N3 is unknown to the old rules, followed by one key for each layer above
    // the first.
    EXPECT_EQ(known, (std::vector<std::string>{"N1 = 3", "N2 = 2", "dT = 0,5"}));
    EXPECT_EQ(unknown, (std::vector<std::string>{"N3", "Layer 2", "Layer 3", "Layer 4"}));
    EXPECT_EQ(plan, Layer1(m));
}

// --- Reader rules --------------------------------------------------------------

struct ReadCase {
    const char* name;
    std::string text;
    Rows rows;  // expected layer of a 4 x 3 x 2 grid that held 9 everywhere
};

// The cases are written for "Plan" and layer 1, and run again with
// "Layer 2" in place of "Plan": the rows of a layer section follow the same
// rules and fill layer 2.
TEST(ProjectReader, PlanAndLayerRowsFollowTheReaderRules) {
    const std::vector<ReadCase> cases = {
        {"short row and short plan", "Plan = {\r\n1\t2\r\n}\r\n",
         {{1, 2, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}}},
        {"low eight bits", "Plan = {\r\n258\t-1\t256\t+3\r\n-256\t-2147483648\t2147483647\r\n}\r\n",
         {{2, 255, 0, 3}, {0, 0, 255, 9}, {9, 9, 9, 9}}},
        {"codes 0 to 255 as written", "Plan = {\r\n255\t0\t+3\t0255\r\n-0\r\n}\r\n",
         {{255, 0, 3, 255}, {0, 9, 9, 9}, {9, 9, 9, 9}}},
        {"blank lines do not count as rows", "Plan = {\r\n1\r\n\r\n  \t \r\n2\r\n}\r\n",
         {{1, 9, 9, 9}, {2, 9, 9, 9}, {9, 9, 9, 9}}},
        {"a run of TABs is one separator", "Plan = {\r\n1\t\t2\r\n\t 3 \t\t 4 \t\r\n}\r\n",
         {{1, 2, 9, 9}, {3, 4, 9, 9}, {9, 9, 9, 9}}},
        {"missing closing brace", "Plan = {\r\n5\t6\t7\t8\r\n1",
         {{5, 6, 7, 8}, {1, 9, 9, 9}, {9, 9, 9, 9}}},
        {"second plan restarts at row 1", "Plan = {\r\n1\r\n2\r\n}\r\nPlan = {\r\n3\r\n}\r\n",
         {{3, 9, 9, 9}, {2, 9, 9, 9}, {9, 9, 9, 9}}},
        {"any value opens the plan", "Plan = x\r\n4\r\n",
         {{4, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}}},
        // Neither is a plan section, and with no key besides the file is no
        // project: refused, nothing painted.
        {"Plan without equals is ignored", "Plan\r\n4\r\n5\t6\r\n", {}},
        {"key is case-sensitive", "plan = {\r\nPLAN = {\r\n4\r\n", {}},
        {"only the text after a first equals is a row", "Plan = {\r\n7 = 1\t2\r\n}\r\n",
         {{1, 2, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}}},
        {"codes beyond the grid are left out",
         "Plan = {\r\n1\t2\t3\t4\t5\t6\r\n1\r\n2\r\n3\r\n4\r\n5\r\n}\r\n",
         {{1, 2, 3, 4}, {1, 9, 9, 9}, {2, 9, 9, 9}}},
        {"LF line ends", "Plan = {\n1\t2\n3\n}\n", {{1, 2, 9, 9}, {3, 9, 9, 9}, {9, 9, 9, 9}}},
        {"lone CR line ends", "Plan = {\r1\t2\r3\r}\r", {{1, 2, 9, 9}, {3, 9, 9, 9}, {9, 9, 9, 9}}},
        {"CR CR LF makes a blank line", "Plan = {\r\r\n1\r\r\n2\r\n",
         {{1, 9, 9, 9}, {2, 9, 9, 9}, {9, 9, 9, 9}}},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBFPlan = {\r\n6\r\n}\r\n",
         {{6, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}}},
        {"a doubled byte-order mark", "\xEF\xBB\xBF\xEF\xBB\xBFPlan = {\r\n6\r\n}\r\n",
         {{6, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}}},
        {"byte-order mark only at the start", "Plan = {\r\n\xEF\xBB\xBF" "6\r\n}\r\n", {}},
        // No key and no plan section: no project (NotProjectError).
        {"empty file", "", {}},
    };
    const Rows untouched(3, std::vector<int>(4, 9));
    for (int32_t k : {1, 2}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", layer " + std::to_string(k));
            const std::string text = k == 1 ? c.text : WithSectionKey(c.text, "Layer 2");
            TModel m = MakeModel(4, 3, 2, support::kGridOnly);
            PaintAll(m, 9);
            m.dT = 0.5;
            const std::string err = LoadError(m, text);
            if (c.rows.empty()) {
                EXPECT_NE(err, "");
            } else {
                EXPECT_EQ(err, "");
                EXPECT_EQ(LayerRows(m, k), c.rows);
            }
            EXPECT_EQ(m.N1, 4);
            EXPECT_EQ(m.N2, 3);
            EXPECT_EQ(m.N3, 2);
            EXPECT_EQ(m.dT, 0.5);
            EXPECT_EQ(LayerRows(m, 3 - k), untouched);
            ExpectConsistent(m);
        }
    }
}

struct LayerCase {
    const char* name;
    std::string text;
    Grid grid;  // expected codes of a 4 x 3 x 3 grid that held 9 everywhere
};

// A layer may appear more than once. Each section starts at row 1 again and replaces only the rows
// it has: layer 3 first gets 1 and 2, later a single row with 4, and ends with 4 and 2.
TEST(ProjectReader, LayerSectionsFillTheLayerTheyName) {
    const std::vector<LayerCase> cases = {
        {"the top layer", "Layer 3 = {\r\n5\t6\t7\t8\r\n1\r\n2\r\n}\r\n",
         Painted(4, 3, 3, {{1, 1, 3, 5}, {2, 1, 3, 6}, {3, 1, 3, 7}, {4, 1, 3, 8}, {1, 2, 3, 1}, {1, 3, 3, 2}})},
        {"layer 1 is the plan", "Layer 1 = {\r\n4\r\n}\r\n", Painted(4, 3, 3, {{1, 1, 1, 4}})},
        {"sections in any order, each from row 1",
         "Layer 3 = {\r\n1\r\n2\r\n}\r\nPlan = {\r\n3\r\n}\r\nLayer 2 = {\r\n6\r\n}\r\n"
         "Layer 3 = {\r\n4\r\n}\r\n",
         Painted(4, 3, 3, {{1, 1, 3, 4}, {1, 2, 3, 2}, {1, 1, 1, 3}, {1, 1, 2, 6}})},
        {"a plan after a layer without a closing brace is a bad row", "Layer 2 = {\r\n1\r\nPlan = {\r\n2\r\n", {}},
        {"leading zeros and a plus sign", "Layer 002 = {\r\n4\r\n}\r\nLayer +3 = {\r\n5\r\n}\r\n",
         Painted(4, 3, 3, {{1, 1, 2, 4}, {1, 1, 3, 5}})},
        {"rows after the brace are skipped", "Layer 2 = {\r\n1\r\n}\r\n7\t7\r\n8\r\n",
         Painted(4, 3, 3, {{1, 1, 2, 1}})},
        {"surrounding whitespace of the line", " \tLayer 2 = {  \r\n1\r\n\t} \r\n3\r\n",
         Painted(4, 3, 3, {{1, 1, 2, 1}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TModel m = MakeModel(4, 3, 3, support::kGridOnly);
        PaintAll(m, 9);
        const std::string err = LoadError(m, c.text);
        // This is the text with the missing brace. "Plan = {" still belongs to layer 2 there, so
        // the part after '=' is read as a row and "{" fails as a code. The 1 stored before it
        // stays.
        if (c.grid.empty()) {
            EXPECT_EQ(err, "'{' is not a valid integer value");
            EXPECT_EQ(AllLayers(m), Painted(4, 3, 3, {{1, 1, 2, 1}}));
        } else {
            EXPECT_EQ(err, "");
            EXPECT_EQ(AllLayers(m), c.grid);
        }
        EXPECT_EQ(m.N3, 3);
        ExpectConsistent(m);
    }
}

// A key of the word "Layer" with whitespace after it is a layer key: with
// a whole number after the word it fills that layer, with anything else it
// stops the load naming its line. Other keys that only look like one are
// unknown keys: they reallocate and the rows after them, having no '=',
// are skipped.
TEST(ProjectReader, KeysThatOnlyLookLikeLayers) {
    for (const char* key : {"Layer  2", "Layer\t2", "Layer \t 2"}) {
        SCOPED_TRACE(key);
        TModel m = MakeModel(4, 3, 3, support::kGridOnly);
        PaintAll(m, 9);
        EXPECT_EQ(LoadError(m, std::string(key) + " = {\r\n1\t2\r\n3\r\n}\r\nN1 = 5\r\n"), "");
        EXPECT_EQ(m.N1, 5);
        m.N1 = 4;
        AllocateGrid(m);
        EXPECT_EQ(AllLayers(m), Painted(4, 3, 3, {{1, 1, 2, 1}, {2, 1, 2, 2}, {1, 2, 2, 3}}));
    }
    for (const char* key : {"Layer", "Layer x", "Layer 2x", "Layer 2 3", "Layer 2.0", "Layer 1e1", "Layer -",
                            "Layer +", "Layer 0x2", "Layer 2,", "Layer 2 Layer 3"}) {
        SCOPED_TRACE(key);
        TModel m = MakeModel(4, 3, 3, support::kGridOnly);
        PaintAll(m, 9);
        EXPECT_EQ(LoadError(m, "N1 = 5\r\n\r\n" + std::string(key) + " = {\r\n1\t2\r\n3\r\n}\r\nN1 = 6\r\n"),
                  "Строка 3: \"" + std::string(key) + "\" не задаёт слой: нужен номер слоя от 1 до 3");
        EXPECT_EQ(m.N1, 5);  // the lines before it stay applied
        m.N1 = 4;
        AllocateGrid(m);
        EXPECT_EQ(AllLayers(m), Painted(4, 3, 3, {}));
    }
    for (const char* key : {"layer 2", "LAYER 2", "Layer2", "Layers 2", "Layer_2"}) {
        SCOPED_TRACE(key);
        TModel m = MakeModel(4, 3, 3, support::kGridOnly);
        PaintAll(m, 9);
        EXPECT_EQ(LoadError(m, std::string(key) + " = {\r\n1\t2\r\n3\r\n}\r\nN1 = 5\r\n"), "");
        EXPECT_EQ(m.N1, 5);  // the lines after it are header lines again
        m.N1 = 4;
        AllocateGrid(m);
        EXPECT_EQ(AllLayers(m), Painted(4, 3, 3, {}));
    }
    // Without '=' a layer line is no key at all: a file of nothing else is
    // no project.
    TModel m = MakeModel(4, 3, 3, support::kGridOnly);
    PaintAll(m, 9);
    EXPECT_EQ(LoadError(m, "Layer 2\r\n1\r\n}\r\n"), "не файл проекта");
    EXPECT_EQ(AllLayers(m), Painted(4, 3, 3, {}));
}

// Each header line acts at once on the model. N1 is 6 when the plan opens, so of the seven codes
// in the row six are stored. N2 is still 3 then and shrinks to 2 only after the plan. The second
// row has no codes in the file and shows the zeros of the new model.
TEST(ProjectReader, HeaderLinesTakeEffectInOrder) {
    TModel m = MakeModel(4, 3, 2, support::kGridOnly);
    m.dT = 0.5;
    // N1 before the plan decides the size the plan is read into; the last
    // occurrence wins; header keys apply again after "}".
    Load(m,
         "N1 = 8\r\nN1 = 6\r\nN3 = 7\r\nN3 = 3\r\ndT = 0,1\r\n\r\nPlan = {\r\n1\t2\t3\t4\t5\t6\t7\r\n}\r\n"
         "N2 = 2\r\ndT = 1E-3\r\n");
    EXPECT_EQ(m.N1, 6);
    EXPECT_EQ(m.N2, 2);
    EXPECT_EQ(m.N3, 3);
    EXPECT_EQ(m.dT, 1e-3);
    EXPECT_EQ(Layer1(m), (Rows{{1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0}}));
    ExpectConsistent(m);
}

// Near misses of all sorts: wrong case, an extra letter, a blank inside, no '=', nothing before
// it. One real key in the same text would make it a project and these lines would just be passed
// over.
TEST(ProjectReader, KeysAreExactAndCaseSensitive) {
    TModel m = MakeModel(4, 3, 2, support::kGridOnly);
    FillLayers(m);
    m.dT = 0.5;
    // None of them is a key: the file is no project, and nothing of it is applied.
    EXPECT_EQ(LoadError(m, "n1 = 7\r\nN1x = 7\r\nDT = 0,1\r\ndt = 0,1\r\nNZ = 9\r\nn3 = 9\r\nN3x = 9\r\nN 3 = 9\r\n"
                           "foo\r\n= 5\r\n"),
              "не файл проекта");
    EXPECT_EQ(m.N1, 4);
    EXPECT_EQ(m.N2, 3);
    EXPECT_EQ(m.N3, 2);
    EXPECT_EQ(m.dT, 0.5);
    EXPECT_EQ(Layer1(m), (Rows(3, std::vector<int>(4, 11))));
}

// A header value that is no number costs only its own line, while a bad code in a plan stops the
// load. 2147483648 does not fit 32 bits and so counts as no number, not as a size out of range.
// The last line shows that the reader got through to the end.
TEST(ProjectReader, HeaderValuesThatDoNotConvertAreIgnored) {
    TModel m = MakeModel(4, 3, 2, support::kGridOnly);
    m.dT = 0.5;
    Load(m, "N1 = 7.5\r\nN2 = abc\r\nN1 = 2147483648\r\nN2 =\r\nN3 = abc\r\nN3 = 2,5\r\nN3 = 2147483648\r\n"
            "N3 =\r\ndT = 0.1,5\r\ndT = 1e999\r\ndT = INF\r\ndT = NAN\r\nN1 = 5\r\n");
    EXPECT_EQ(m.N1, 5);
    EXPECT_EQ(m.N2, 3);
    EXPECT_EQ(m.N3, 2);
    EXPECT_EQ(m.dT, 0.5);
    ExpectConsistent(m);
}

TEST(ProjectReader, PlanOnlyFileKeepsSizesAndTimeStep) {
    TModel m = MakeModel(3, 2, 4, support::kGridOnly);
    FillLayers(m);
    m.dT = 0.02;
    Load(m, "Plan = {\r\n1\t2\t3\r\n4\t5\t6\r\n}\r\n");
    EXPECT_EQ(m.N1, 3);
    EXPECT_EQ(m.N2, 2);
    EXPECT_EQ(m.dT, 0.02);
    EXPECT_EQ(Layer1(m), (Rows{{1, 2, 3}, {4, 5, 6}}));
    // The far corner of the top layer still has its old code, 10 * 4 + 1: a plan paints layer 1
    // only.
    EXPECT_EQ(m.Cells(2, 2, 4), 41);
}

// A load that brings no codes must leave the flag alone, and one that does must raise it.
TEST(ProjectReader, MarksTheCodesChanged) {
    TModel m = MakeModel(3, 2, 2, support::kGridOnly);
    m.CellsChanged = false;
    Load(m, "dT = 0,1\r\n");
    EXPECT_FALSE(m.CellsChanged);
    Load(m, "Plan = {\r\n1\r\n}\r\n");
    EXPECT_TRUE(m.CellsChanged);
    // Lowered by hand, so the layer section has to raise the flag by itself.
    m.CellsChanged = false;
    Load(m, "Layer 2 = {\r\n1\r\n}\r\n");
    EXPECT_TRUE(m.CellsChanged);
}

struct TimeStepCase {
    const char* value;
    double dT;  // expected under both separators; 0.5 is the step before
};

// The given separator is tried first, then the other one; a value that
// converts with neither, or is 0 or below, leaves the time step as it was.
TEST(ProjectReader, TimeStepReadsWithEitherSeparator) {
    // The expected step is the same under both separators because no text can mean two numbers:
    // "0,001" converts only with the comma, "0.001" only with the point, and a text without either
    // reads the same both ways. "0.1,5" has both and converts with neither. Minus zero is not
    // above 0 and is ignored as well.
    const std::vector<TimeStepCase> cases = {
        {"0,001", 0.001},     {"0.001", 0.001},   {"2,5E-3", 2.5e-3},  {"2.5e-3", 2.5e-3},
        {"1E-5", 1e-5},       {"1e+2", 100.0},    {",25", 0.25},       {"4.", 4.0},
        {"-0,125", 0.5},      {"0", 0.5},         {"-0", 0.5},   {"1E300", 1e300},   {"0,123456789012345", 0.123456789012345},
        {"abc", 0.5},         {"0,0,1", 0.5},     {"0.1,5", 0.5},      {"1,5.5", 0.5},
        {"0;001", 0.5},       {",", 0.5},         {"", 0.5},           {"1e999", 0.5},
        {"INF", 0.5},         {"NAN", 0.5},       {"0 001", 0.5},      {"1E-", 0.5},
    };
    for (const auto& c : cases) {
        for (char sep : {',', '.'}) {
            SCOPED_TRACE(std::string(c.value) + " under " + sep);
            TModel m = MakeModel(2, 2, 2, support::kGridOnly);
            m.dT = 0.5;
            Load(m, std::string("dT = ") + c.value + "\r\n", sep);
            EXPECT_EQ(m.dT, c.dT);
        }
    }
}

// --- The fire curve -----------------------------------------------------------

struct TFireText {
    const char* name;
    // These go into FirePeak, FireGrowth and FireEnd. Only the peak decides whether lines are
    // written; the other two are written as they are, even -3.
    double peak, growth, end;
    const char* lines;  // what follows the dT line, under ','
};

// The three lines only with a peak above 0, in the dT line's format.
const TFireText kFireTexts[] = {
    {"no curve", 0.0, 0.0, 0.0, ""},
    {"growth and end without a peak", 0.0, 2.5, 30.0, ""},
    {"a negative peak", -1.0, 2.5, 30.0, ""},
    {"peak alone", 4.0, 0.0, 0.0, "FirePeak = 4\r\nFireGrowth = 0\r\nFireEnd = 0\r\n"},
    {"the whole curve", 2.5, 0.0125, 1e-5, "FirePeak = 2,5\r\nFireGrowth = 0,0125\r\nFireEnd = 1E-5\r\n"},
    {"fifteen digits", 0.123456789012345, 1e300, -3.0,
     "FirePeak = 0,123456789012345\r\nFireGrowth = 1E300\r\nFireEnd = -3\r\n"},
};

TEST(ProjectFire, CurveLinesFollowTheTimeStepOnlyWithAPeak) {
    TModel plain = MakeModel(4, 3, 2, support::kGridOnly);
    FillLayers(plain);
    plain.dT = 0.01;
    // The text without a curve is the yardstick. It is split behind the dT line, and the curve's
    // lines must be the only thing that appears between the two parts.
    const std::string before = ProjectText(plain, ',');
    const std::string head = "N1 = 4\r\nN2 = 3\r\nN3 = 2\r\ndT = 0,01\r\n";
    ASSERT_EQ(before.substr(0, head.size()), head);
    for (const TFireText& c : kFireTexts) {
        TModel m = plain;
        m.FirePeak = c.peak, m.FireGrowth = c.growth, m.FireEnd = c.end;
        // Everything else byte for byte as without a curve.
        EXPECT_EQ(ProjectText(m, ','), head + c.lines + before.substr(head.size())) << c.name;
        // Under '.' the lines differ only in the separator. No comma in them has another use, so
        // replacing each one gives the expected text.
        std::string point = c.lines;
        for (char& ch : point)
            if (ch == ',') ch = '.';
        EXPECT_NE(ProjectText(m, '.').find("dT = 0.01\r\n" + point + "\r\n"), std::string::npos) << c.name;
    }
}

TEST(ProjectFire, RoundTripUnderEitherSeparator) {
    TModel src = MakeModel(5, 4, 3, support::kGridOnly);
    FillLayers(src);
    src.Cells(3, 2, 1) = 16;
    for (const TFireText& c : kFireTexts) {
        // Without a peak no line is written, so growth and end would come back as 0 and not as the
        // table's 2.5 and 30.
        if (!(c.peak > 0)) continue;
        src.FirePeak = c.peak, src.FireGrowth = c.growth, src.FireEnd = c.end;
        for (char from : {',', '.'})
            for (char to : {',', '.'}) {
                SCOPED_TRACE(std::string(c.name) + ", " + from + " -> " + to);
                // Other sizes than the source's, so the last check also covers the sizes and codes
                // that come with the curve.
                TModel dst = MakeModel(3, 3, 3, support::kGridOnly);
                Load(dst, ProjectText(src, from), to);
                EXPECT_EQ(dst.FirePeak, c.peak);
                EXPECT_EQ(dst.FireGrowth, c.growth);
                EXPECT_EQ(dst.FireEnd, c.end);
                EXPECT_EQ(ProjectText(dst, from), ProjectText(src, from));
            }
    }
}

// A project without curve lines clears the model's old curve, and lines that are there then fill
// it in again in any order. A value that does not convert leaves the cleared 0, not the value from
// before the load.
TEST(ProjectFire, ALoadStartsFromNoCurveAndTheFileSetsIt) {
    struct TCase {
        const char* name;
        const char* text;
        double peak, growth, end;
    };
    const TCase cases[] = {
        {"a file without a curve", "N1 = 3\r\nN2 = 3\r\ndT = 0,5\r\n", 0, 0, 0},
        {"the peak alone", "FirePeak = 7\r\n", 7, 0, 0},
        {"either separator", "FireGrowth = 0.25\r\nFireEnd = 1,5\r\nFirePeak = 3E2\r\n", 300, 0.25, 1.5},
        {"the last line of a key counts", "FirePeak = 1\r\nFirePeak = 2\r\n", 2, 0, 0},
        {"a value that does not convert is ignored", "FirePeak = abc\r\nFireEnd = 0;5\r\nFireGrowth = 4\r\n",
         0, 4, 0},
        // No key at all: no project, the curve stays as it was.
        {"keys are case-sensitive", "firepeak = 3\r\nFIREEND = 2\r\n", 9, 8, 6},
        {"a key in a plan is a row", "Plan = {\r\nFirePeak = 3\r\n}\r\n", 0, 0, 0},
    };
    for (const TCase& c : cases)
        for (char sep : {',', '.'}) {
            SCOPED_TRACE(std::string(c.name) + " under " + sep);
            TModel m = MakeModel(3, 3, 3, support::kGridOnly);
            // No text in the table sets these values, so finding one afterwards means that the old
            // curve was kept. Only the text that is no project may do that.
            m.FirePeak = 9.0, m.FireGrowth = 8.0, m.FireEnd = 6.0;
            m.FireArmed = true;
            try {
                Load(m, c.text, sep);
            } catch (const ProjectError&) {
                // A plan row that is no code stops the load; what was read
                // before it stays, the curve reset included.
            }
            EXPECT_EQ(m.FirePeak, c.peak);
            EXPECT_EQ(m.FireGrowth, c.growth);
            EXPECT_EQ(m.FireEnd, c.end);
        }
}

// --- Failures ----------------------------------------------------------------

// The table of bad input (sizes, codes and layer numbers out of range
// among others) is in tests/robust/bad_project_file_test.cpp: each row is
// loaded from disk into a running model.

TEST(ProjectReader, BadCodeBeyondTheGridStillStops) {
    // The grid has one row of two codes, so "zz" as the fourth code would not be stored anyway.
    // Codes past the edge are still converted, and a bad one stops the load after 1 and 2 are in
    // place.
    TModel m = MakeModel(2, 1, 1, support::kGridOnly);
    EXPECT_EQ(LoadError(m, "Plan = {\r\n1\t2\t3\tzz\r\n"), "'zz' is not a valid integer value");
    EXPECT_EQ(Layer1(m), (Rows{{1, 2}}));
    // The same for a row below the grid: '?' stands in the third row of a grid with one.
    EXPECT_EQ(LoadError(m, "Plan = {\r\n1\r\n2\r\n?\r\n"), "'?' is not a valid integer value");
}

// The message quotes the first 100 characters and an ellipsis in place of all 5000.
TEST(ProjectReader, VeryLongTokenIsCutInTheMessage) {
    TModel m = MakeModel(2, 1, 1, support::kGridOnly);
    const std::string token(5000, 'a');
    EXPECT_EQ(LoadError(m, "Plan = {\r\n" + token + "\r\n"),
              "'" + std::string(100, 'a') + "…' is not a valid integer value");
}

// Both ends of the range count as valid sizes.
TEST(ProjectReader, SizesAtTheEndsOfTheGridRangeAreTaken) {
    TModel m = MakeModel(4, 3, 2, support::kGridOnly);
    Load(m, "N1 = 1\r\nN2 = 1000\r\nN3 = 1\r\n");
    EXPECT_EQ(m.N1, 1);
    EXPECT_EQ(m.N2, 1000);
    EXPECT_EQ(m.N3, 1);
    ExpectConsistent(m);
    // N2 drops to 1 before N3 grows. As each line reallocates at once, the other order would pass
    // through a grid of 1 x 1000 x 1000. The layer number 1000 is allowed because N3 is already
    // 1000 when its line is read.
    Load(m, "N2 = 1\r\nN3 = 1000\r\nLayer 1000 = {\r\n7\r\n}\r\n");
    EXPECT_EQ(m.N3, 1000);
    EXPECT_EQ(m.Cells(1, 1, 1000), 7);
    ExpectConsistent(m);
}

// The layer is checked against N3 as it is at the layer line.
TEST(ProjectReader, LayerIsCheckedAgainstTheN3ReadSoFar) {
    TModel m = MakeModel(4, 3, 3, support::kGridOnly);
    FillLayers(m);
    EXPECT_EQ(LoadError(m, "Layer 5 = {\r\n1\r\n}\r\nN3 = 5\r\n"),
              "Строка 1: слой 5 вне сетки (допустимо от 1 до 3)");
    EXPECT_EQ(m.N3, 3);

    EXPECT_EQ(LoadError(m, "N3 = 5\r\nLayer 5 = {\r\n1\r\n}\r\nN3 = 2\r\nLayer 3 = {\r\n4\r\n}\r\nN3 = 6\r\n"),
              "Строка 6: слой 3 вне сетки (допустимо от 1 до 2)");
    EXPECT_EQ(m.N3, 2);
    ExpectConsistent(m);

    // Growing again keeps layers 1..2 and gives new layers zero codes; the
    // layer 5 read before the shrink is gone.
    Load(m, "N3 = 5\r\n");
    EXPECT_EQ(m.Cells(1, 1, 2), 21);
    EXPECT_EQ(m.Cells(1, 1, 5), 0);
}

TEST(ProjectReader, GridTooLargeForTheMemoryIsRefused) {
    TModel m = MakeModel(4, 3, 2, support::kGridOnly);
    FillLayers(m);
    SetMemoryLimitForTesting(GridBytes(10, 10, 2));
    const std::string err = LoadError(m, "N2 = 5\r\nN1 = 1000\r\nPlan = {\r\n1\r\n");
    // The limit outlives this model, so it is lifted before the checks, and no later test runs
    // under it.
    SetMemoryLimitForTesting(0);
    // Searching backwards from position 0 can match only at the front, so a result of 0 means that
    // the message begins with the line number.
    EXPECT_EQ(err.rfind("Строка 2: ", 0), 0u) << err;
    // The size that failed is taken back, so sizes and arrays still agree and the old codes are
    // there.
    EXPECT_EQ(m.N1, 4);
    EXPECT_EQ(m.N2, 5);  // line 1 was applied
    ExpectConsistent(m);
    EXPECT_EQ(m.Cells(1, 1, 1), 11);
}

TEST(ProjectReader, ModelWithoutGridIsNeverWritten) {
    // Before the first Apply every array is empty and every size 0: each key
    // line fails at its allocation, and no plan row is stored anywhere.
    for (const char* text : {"Plan = {\r\n1\t2\r\n3\r\n}\r\n", "N1 = 5\r\nPlan = {\r\n1\r\n"}) {
        TModel m;
        // N1 = 5 alone leaves the other two sizes at 0, which makes no grid, so N1 must fall back
        // to 0 too.
        EXPECT_EQ(LoadError(m, text).rfind("Строка 1: ", 0), 0u);
        EXPECT_EQ(m.N1, 0);
        EXPECT_EQ(m.N2, 0);
        EXPECT_TRUE(m.Cells.empty());
    }
}

TEST(ProjectReader, OverlongLineIsRefused) {
    TModel m = MakeModel(4, 3, 2, support::kGridOnly);
    std::string text = "dT = 0,125\r\nPlan = {\r\n";
    // One character over the limit. There is no line end behind it, so the reader has to give up
    // on length alone.
    text.append(kMaxProjectLine + 1, '1');
    const std::string err = LoadError(m, text);
    EXPECT_EQ(err.rfind("Строка 3: ", 0), 0u) << err.substr(0, 200);
    // The line before the failure was already applied and stays.
    EXPECT_EQ(m.dT, 0.125);
}

TEST(ProjectReader, TenMegabyteRowIsReadInLinearTime) {
    // 5.5 million codes in one row: a reader that copied the rest of the row
    // after every cut would never finish.
    TModel m = MakeModel(3, 2, 1, support::kGridOnly);
    std::string text = "Plan = {\r\n";
    // The row starts 7, 8, 8, and these are the three codes that fit. The rest are converted and
    // dropped. At two bytes each the codes make 11,000,000 bytes, above the 10 MiB checked below.
    // The row must also stay within kMaxProjectLine, or it would be refused before its codes are
    // read.
    for (int n = 0; n < 5'500'000; ++n) text += (n % 3 == 0) ? "7\t" : "8\t";
    text += "\r\n}\r\n";
    ASSERT_GT(text.size(), 10u << 20);
    Load(m, text);
    EXPECT_EQ(Layer1(m), (Rows{{7, 8, 8}, {0, 0, 0}}));
}

TEST(ProjectReader, CrLfCutByAReadBoundaryIsOneLineEnd) {
    // The reader takes the stream in blocks; wherever a block ends, CR LF
    // stays one line end (the line number in a message shows it).
    for (size_t crAt : {size_t{4095}, size_t{65535}, size_t{65536}, size_t{131071}}) {
        SCOPED_TRACE(crAt);
        TModel m = MakeModel(4, 3, 2, support::kGridOnly);
        std::string text = "dT = 0,5";
        text.append(crAt - text.size(), ' ');
        text += "\r\nN1 = 0\r\n";
        EXPECT_EQ(LoadError(m, text),
                  "Строка 2: недопустимое значение N1 = 0 (допустимо от 1 до 1000)");
        EXPECT_EQ(m.dT, 0.5);
    }
}

TEST(ProjectReader, BinaryGarbageNeverBreaksTheModel) {
    // Fixed, so a text that fails in some round can be made again.
    std::mt19937 rnd(1234);
    // Pieces of the real format. Bytes drawn at random would hardly ever form a key, and the
    // reader would refuse nearly each text at once without reaching its sections.
    const std::vector<std::string> alphabet = {"\r\n", "\n", "\t", " ", "=", "N1", "N2", "N3", "dT",
                                               "Plan", "Layer ", "Layer 2", "}", "{", "-", "1", "7", "300",
                                               ",", ".", "\xEF\xBB\xBF", std::string(1, '\0'), "\xFF"};
    for (int round = 0; round < 300; ++round) {
        TModel m = MakeModel(4, 3, 2, support::kGridOnly);
        std::string text;
        const int n = static_cast<int>(rnd() % 200);
        for (int t = 0; t < n; ++t) {
            // About one draw in four is a raw byte, which puts noise between the known pieces.
            if (rnd() % 4 == 0)
                text += static_cast<char>(rnd() & 0xFF);
            else
                text += alphabet[rnd() % alphabet.size()];
        }
        // The message does not matter here. What counts is that the model is whole afterwards,
        // whether the load went through or stopped half way.
        LoadError(m, text);  // may fail, never crash
        ExpectConsistent(m);
        EXPECT_GE(m.N1, 1);
        EXPECT_LE(m.N1, kMaxCells);
        EXPECT_GE(m.N2, 1);
        EXPECT_LE(m.N2, kMaxCells);
        EXPECT_GE(m.N3, 1);
        EXPECT_LE(m.N3, kMaxCells);
        // A model that loaded anything can be saved and loaded again.
        TModel again = MakeModel(2, 2, 2, support::kGridOnly);
        // Throws, and so fails the test, if the damaged text left a model that cannot be written
        // or read.
        Load(again, ProjectText(m, ','));
        EXPECT_EQ(again.N3, m.N3);
        EXPECT_EQ(AllLayers(again), AllLayers(m));
    }
}

// --- Files -------------------------------------------------------------------

class ProjectFiles : public ::testing::Test {
protected:
    // Must stay above dir_: members are set up in the order of their declaration, and dir_ takes
    // its path from this one. Each test gets a fixture of its own, and with it a new folder
    // object.
    const support::TTempDir tmp_{"ferlan-project"};
    const fs::path dir_ = tmp_.path();

    // Reads the whole file as bytes, so CR LF stays as it is on disk. A file that cannot be opened
    // gives an empty string.
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ProjectFiles, SaveThenLoad) {
    TModel src = MakeModel(5, 4, 3, support::kGridOnly);
    FillLayers(src);
    src.Cells(5, 4, 1) = 200;
    src.Cells(5, 4, 3) = 16;
    src.dT = 0.003;
    const fs::path p = dir_ / "plan.zvp";
    // The target already exists; a save has to replace its content, neither adding to it nor
    // refusing.
    std::ofstream(p) << "an older and much longer file that must be replaced completely\n";
    SaveProjectFile(p, src, ',');
    EXPECT_EQ(Slurp(p), ProjectText(src, ','));

    TModel dst = MakeModel(2, 2, 2, support::kGridOnly);
    LoadProjectFile(p, dst, ',');
    EXPECT_EQ(dst.N1, 5);
    EXPECT_EQ(dst.N2, 4);
    EXPECT_EQ(dst.N3, 3);
    EXPECT_EQ(dst.dT, 0.003);
    EXPECT_EQ(AllLayers(dst), AllLayers(src));
}

TEST_F(ProjectFiles, FailuresNameTheFileAndTheSystemReason) {
    TModel m = MakeModel(3, 3, 2, support::kGridOnly);
    FillLayers(m);
    // Runs one action and returns the message of its ProjectError, or an empty string when nothing
    // was thrown, which then fails the check that follows.
    auto message = [](auto&& action) {
        try {
            action();
        } catch (const ProjectError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    const fs::path missing = dir_ / "missing.zvp";
    std::string err = message([&] { LoadProjectFile(missing, m, ','); });
    EXPECT_NE(err.find(missing.string()), std::string::npos) << err;
    // The system words its own reasons, so the expected text is asked for by error number and not
    // spelled out.
    EXPECT_NE(err.find(std::generic_category().message(ENOENT)), std::string::npos) << err;

    // A folder in place of a file, for reading here and for writing further down.
    err = message([&] { LoadProjectFile(dir_, m, ','); });
    EXPECT_NE(err.find(std::generic_category().message(EISDIR)), std::string::npos) << err;

    // This device never ends and never sends a line end, so a load that waited for either would
    // hang. Which message comes is left open; it only has to come.
    err = message([&] { LoadProjectFile("/dev/zero", m, ','); });
    EXPECT_NE(err, "");

    err = message([&] { SaveProjectFile(dir_ / "no" / "such" / "dir.zvp", m, ','); });
    EXPECT_NE(err.find(std::generic_category().message(ENOENT)), std::string::npos) << err;

    err = message([&] { SaveProjectFile(dir_, m, ','); });
    EXPECT_NE(err.find(std::generic_category().message(EISDIR)), std::string::npos) << err;

    // Writing to this device fails as if the disk were full. Not each system has it, so the check
    // is made only where it exists.
    if (fs::exists("/dev/full")) {
        err = message([&] { SaveProjectFile("/dev/full", m, ','); });
        EXPECT_NE(err.find(std::generic_category().message(ENOSPC)), std::string::npos) << err;
    }
    EXPECT_EQ(Layer1(m), (Rows(3, std::vector<int>(3, 11))));  // nothing changed the model
}

TEST_F(ProjectFiles, TheFireCurveComesFromTheFileOrStaysWhenNoFileIsRead) {
    TModel src = MakeModel(4, 3, 2, support::kGridOnly);
    FillLayers(src);
    src.FirePeak = 2.5, src.FireGrowth = 0.04, src.FireEnd = 60.0;
    const fs::path with = dir_ / "fire.zvp", without = dir_ / "plain.zvp";
    // Saved with a point and loaded below with a comma, so the curve's values must be read with
    // the other separator.
    SaveProjectFile(with, src, '.');
    // Growth and end keep their values, but without a peak none of the three lines is written. The
    // load at the end has to give 0 for all three.
    src.FirePeak = 0.0;
    SaveProjectFile(without, src, '.');

    TModel m = MakeModel(2, 2, 2, support::kGridOnly);
    LoadProjectFile(with, m, ',');
    EXPECT_EQ(m.FirePeak, 2.5);
    EXPECT_EQ(m.FireGrowth, 0.04);
    EXPECT_EQ(m.FireEnd, 60.0);
    // A file that cannot be opened or is no file changes nothing.
    for (const fs::path& bad : {dir_ / "missing.zvp", dir_, fs::path("/dev/zero")}) {
        // Contrast this with a file that is a project and fails in a later row: there the old
        // curve is already gone.
        EXPECT_THROW(LoadProjectFile(bad, m, ','), ProjectError) << bad;
        EXPECT_EQ(m.FirePeak, 2.5) << bad;
        EXPECT_EQ(m.FireEnd, 60.0) << bad;
    }
    // A file without a curve takes it away.
    LoadProjectFile(without, m, ',');
    EXPECT_EQ(m.FirePeak, 0.0);
    EXPECT_EQ(m.FireGrowth, 0.0);
    EXPECT_EQ(m.FireEnd, 0.0);
}

TEST_F(ProjectFiles, ModelThatCannotBeSavedLeavesTheFile) {
    const fs::path p = dir_ / "keep.zvp";
    std::ofstream(p, std::ios::binary) << "N1 = 5\r\n";
    TModel empty;
    // A model without a grid cannot be turned into text, and this has to come out before the
    // target is replaced. The old eight bytes must still be there.
    EXPECT_THROW(SaveProjectFile(p, empty, ','), ProjectError);
    EXPECT_EQ(Slurp(p), "N1 = 5\r\n");
}

TEST_F(ProjectFiles, LoadFailurePartWayKeepsEarlierLines) {
    const fs::path p = dir_ / "bad.zvp";
    std::ofstream(p, std::ios::binary) << "N1 = 3\r\nN2 = 2\r\ndT = 0,5\r\n\r\nPlan = {\r\n1\t2\t3\r\n4\t#\t6\r\n}\r\n";
    TModel m = MakeModel(5, 5, 2, support::kGridOnly);
    try {
        // Nothing is rolled back: the lines before the bad code have already changed the model. A
        // caller that wants the old one back has to keep a copy.
        LoadProjectFile(p, m, ',');
        FAIL();
    } catch (const ProjectError& e) {
        EXPECT_STREQ(e.what(), "'#' is not a valid integer value");
    }
    EXPECT_EQ(m.dT, 0.5);
    // The first row and the 4 in front of '#' were stored. The last two cells show the model's
    // zeros, as the 6 behind the bad code was never reached.
    EXPECT_EQ(Layer1(m), (Rows{{1, 2, 3}, {4, 0, 0}}));
}

// Sample files shipped with the tests: every one loads into a usable model
// or fails with a message, and the valid ones give the expected plan.
struct SampleCase {
    const char* file;
    const char* error;  // "" when the load succeeds
    // What the model holds after the load, whether it succeeded or not. size_zero.zvp stops on its
    // first line and leaves the 10, 10 and 0.5 from before, while bad_code.zvp fails later and has
    // already set its sizes and time step.
    int32_t n1, n2;
    double dT;
};

TEST_F(ProjectFiles, SampleFiles) {
    const std::vector<SampleCase> cases = {
        {"valid_5x5.zvp", "", 5, 5, 0.01},
        {"valid_lf_bom.zvp", "", 6, 3, 0.001},
        {"messy_but_valid.zvp", "", 4, 3, 2.5e-3},
        {"plan_only.zvp", "", 10, 10, 0.5},
        {"bad_code.zvp", "'1 2' is not a valid integer value", 5, 4, 0.01},
        {"size_zero.zvp", "Строка 1: недопустимое значение N1 = 0 (допустимо от 1 до 1000)", 10,
         10, 0.5},
        {"oversized_plan.zvp", "", 3, 2, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A new model for each file, since a load builds on whatever the model held before.
        TModel m = MakeModel(10, 10, 2, support::kGridOnly);
        m.dT = 0.5;
        std::string err;
        try {
            LoadProjectFile(fs::path(FERLAN_TEST_DATA) / "projects" / c.file, m, ',');
        } catch (const ProjectError& e) {
            err = e.what();
        }
        EXPECT_EQ(err, c.error);
        EXPECT_EQ(m.N1, c.n1);
        EXPECT_EQ(m.N2, c.n2);
        EXPECT_EQ(m.N3, 2);  // none of them has an N3 line
        EXPECT_DOUBLE_EQ(m.dT, c.dT);
        ExpectConsistent(m);
    }
    // Both files go into one model in turn, so the second load also has to shrink the grid from 4
    // x 3 to 3 x 2 and replace the codes of the first.
    TModel m = MakeModel(10, 10, 2, support::kGridOnly);
    LoadProjectFile(fs::path(FERLAN_TEST_DATA) / "projects" / "messy_but_valid.zvp", m, ',');
    EXPECT_EQ(Layer1(m), (Rows{{2, 2, 2, 2}, {2, 1, 16, 2}, {2, 255, 6, 2}}));
    LoadProjectFile(fs::path(FERLAN_TEST_DATA) / "projects" / "oversized_plan.zvp", m, ',');
    EXPECT_EQ(Layer1(m), (Rows{{1, 2, 3}, {4, 5, 6}}));
}

}  // namespace
}  // namespace ferlan

namespace ferlan {
namespace {

// The save goes through a temporary file that replaces the target in one
// step: afterwards the folder holds just the new file.
TEST(ProjectFilesAtomic, ReplaceLeavesNoTemporaryFiles) {
    namespace fs = std::filesystem;
    const support::TTempDir dir("ferlan-atomic");
    const fs::path p = dir / "a.zvp";
    std::ofstream(p, std::ios::binary) << "old";
    TModel m = support::MakeModel(5, 5, 1, support::kGridOnly);
    SaveProjectFile(p, m, ',');
    size_t files = 0;
    // Adds 1 for a regular file and 0 for anything else. The iterator also lists names that start
    // with a dot, so a hidden leftover would be counted.
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
    std::ifstream in(p, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.substr(0, 8), "N1 = 5\r\n");
    // The file now in place is a new one, and temporary files are often made readable for their
    // owner alone. The saved file must stay readable for others. The check relies on a umask that
    // allows this, such as 022.
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::others_read, fs::perms::others_read);
}

}  // namespace
}  // namespace ferlan
