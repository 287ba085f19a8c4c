// Samples of one cell and their CSV text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "project/probe_history.h"
#include "project/project_file.h"
#include "support/distinct_model.h"
#include "support/same_bits.h"

namespace ferlan {
namespace {

using support::DistinctModel;
using support::DistinctValue;
using support::SameBits;

// Checks that a probe sample carries the values of exactly one grid cell, and that samples and
// heat histories survive being written as CSV. The models come from a generator that gives a known
// number for a field and cell, so a swapped field or index shows up as a wrong value. The CSV
// tests first compare the whole text, then parse it back with strtod and compare bits, because ==
// cannot tell -0 from 0. Each test builds its own model and streams, so they can run in any order.
TEST(ProbeSample, TheCellsOwnValuesInTheirFields) {
    const TModel m = DistinctModel(3, 4, 5);
    // Cells count from 1 and the last index equals the size, so the loops include both ends.
    for (int32_t i = 1; i <= 3; ++i)
        for (int32_t j = 1; j <= 4; ++j)
            for (int32_t k = 1; k <= 5; ++k) {
                const TProbeSample s = ProbeSample(m, i, j, k, 17, 0.017);
                EXPECT_EQ(s.Iteration, 17);
                EXPECT_EQ(s.Time, 0.017);
                // The order must follow the field numbers: got[f] is checked against field f + 1,
                // so U1 is 1 and Fuel is 7.
                const double got[] = {s.U1, s.U2, s.U3, s.P, s.Rho, s.T, s.Fuel};
                for (int f = 0; f < 7; ++f)
                    EXPECT_EQ(got[f], DistinctValue(f + 1, i, j, k)) << "field " << f + 1 << " of " << i << j << k;
            }
}

// Each dumped field of the solver's table reads back from the sample as
// that field's value, so the chart and the CSV, which go by the table,
// show every field under its own name.
TEST(ProbeSample, EveryDumpedFieldOfTheTableByItsId) {
    const TModel m = DistinctModel(2, 3, 4);
    const TProbeSample s = ProbeSample(m, 2, 3, 4, 0, 0.0);
    for (int f = 0; f < kDumpedFields; ++f) {
        EXPECT_EQ(SampleValue(s, TFieldId(f)), FieldOf(m, f)(2, 3, 4)) << FieldName(f);
        // The line above compares the sample with the model through the same table index; this one
        // ties it to a fixed number, so a table that names the wrong array cannot agree with
        // itself and pass.
        EXPECT_EQ(SampleValue(s, TFieldId(f)), DistinctValue(f + 1, 2, 3, 4)) << FieldName(f);
    }
}

TEST(ProbeSample, OnlyCellsOfTheGrid) {
    const TModel m = DistinctModel(3, 4, 5);
    struct Case {
        int32_t i, j, k;
        bool inside;
    };
    // The first two are opposite corners. The next six leave the 3 x 4 x 5 grid by one step on a
    // single axis, to 0 or to size + 1, so each bound is tested alone.
    const Case cases[] = {
        {1, 1, 1, true},  {3, 4, 5, true},  {0, 1, 1, false}, {1, 0, 1, false}, {1, 1, 0, false},
        {4, 1, 1, false}, {1, 5, 1, false}, {1, 1, 6, false}, {-1, 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.i << " " << c.j << " " << c.k);
        EXPECT_EQ(ProbeCellInside(m, c.i, c.j, c.k), c.inside);
        if (c.inside) continue;
        // Caught by hand rather than with EXPECT_THROW because the message is checked too: it has
        // to state the grid's size.
        try {
            ProbeSample(m, c.i, c.j, c.k, 0, 0.0);
            ADD_FAILURE() << "no error";
        } catch (const ProjectError& e) {
            EXPECT_NE(std::string(e.what()).find("3 × 4 × 5"), std::string::npos) << e.what();
        }
    }
    // A default model has no cells, so even 1, 1, 1 lies outside.
    const TModel none;
    EXPECT_FALSE(ProbeCellInside(none, 1, 1, 1));
    EXPECT_THROW(ProbeSample(none, 1, 1, 1, 0, 0.0), ProjectError);
}

TEST(ProbeCsv, HeaderThenOneRowPerSampleThatReadsBackBitForBit) {
    TProbeSample a;
    a.Iteration = 1;
    a.Time = 0.001;
    a.U1 = 0.1;
    a.U2 = -0.0;
    a.U3 = 5e-324;
    // Needs all 17 significant digits to read back to the same double, while 1.0 / 3.0 below needs
    // only 16.
    a.P = 499.99887942199445;
    a.Rho = 1.0 / 3.0;
    a.T = 1e-5;
    a.Fuel = 5;
    TProbeSample b = a;
    b.Iteration = 1234567;
    b.Time = 1234.5;
    b.T = std::numeric_limits<double>::infinity();
    std::ostringstream out;
    WriteProbeCsv(out, {a, b});
    EXPECT_EQ(out.str(),
              "iteration,time,U1,U2,U3,P,Rho,T,Fuel\n"
              "1,0.001,0.1,-0,5e-324,499.99887942199445,0.3333333333333333,1e-05,5\n"
              "1234567,1234.5,0.1,-0,5e-324,499.99887942199445,0.3333333333333333,inf,5\n");

    // Every number of a row reads back to the sample's bits.
    std::istringstream rows(out.str());
    std::string line;
    std::getline(rows, line);
    for (const TProbeSample& s : {a, b}) {
        // ASSERT, not EXPECT: after a failed read the parsing below would run on a line that is
        // not this sample's row.
        ASSERT_TRUE(std::getline(rows, line));
        const double want[] = {s.Time, s.U1, s.U2, s.U3, s.P, s.Rho, s.T, s.Fuel};
        const char* p = line.c_str();
        char* end = nullptr;
        EXPECT_EQ(std::strtoll(p, &end, 10), s.Iteration);
        for (double w : want) {
            // Also guards the step to end + 1, which would pass the string's terminator if the row
            // were short. In "1,0.001,..." strtoll stops at index 1, the comma, and the next
            // number starts at index 2.
            ASSERT_EQ(*end, ',') << line;
            p = end + 1;
            EXPECT_TRUE(SameBits(std::strtod(p, &end), w)) << line;
        }
        // Nothing may follow Fuel, not even a trailing comma.
        EXPECT_EQ(*end, '\0');
    }

    std::ostringstream empty;
    WriteProbeCsv(empty, {});
    EXPECT_EQ(empty.str(), "iteration,time,U1,U2,U3,P,Rho,T,Fuel\n");
}

// The window's file, whatever its name, says which cell it follows: in
// every field's column, the rows as without it.
TEST(ProbeCsv, WithItsCellTheHeaderNamesItInEveryFieldsColumn) {
    TProbeSample s;
    s.Iteration = 7;
    s.Time = 0.07;
    s.T = 447.25;
    std::ostringstream plain, named;
    WriteProbeCsv(plain, {s});
    WriteProbeCsv(named, {s}, TProbeCell{5, 13, 2});
    const std::string header =
        "iteration,time,U1(x=5 y=13 z=2),U2(x=5 y=13 z=2),U3(x=5 y=13 z=2),P(x=5 y=13 z=2),"
        "Rho(x=5 y=13 z=2),T(x=5 y=13 z=2),Fuel(x=5 y=13 z=2)\n";
    // Cuts the plain text after its first line end, so the rows must match byte for byte and only
    // the header may differ.
    EXPECT_EQ(named.str(), header + plain.str().substr(plain.str().find('\n') + 1));
    EXPECT_EQ(named.str().substr(header.size()), "7,0.07,0,0,0,0,0,447.25,0\n");
}

// The heat release's history: "time,hrr", the numbers in full (the ignition's
// spike too), read back to their bits; a failed stream throws.
TEST(HeatHistoryCsv, WritesEveryPointInFullUnderTheBatchsColumnNames) {
    const THeatHistory history = {{0.0, 0.0}, {0.01, 773522.5}, {0.02, 3400.125}, {1e300, -0.0},
                                  {0.03, std::numeric_limits<double>::quiet_NaN()}};
    std::ostringstream out;
    WriteHeatHistoryCsv(out, history);
    EXPECT_EQ(out.str(),
              "time,hrr\n"
              "0,0\n"
              "0.01,773522.5\n"
              "0.02,3400.125\n"
              "1e+300,-0\n"
              "0.03,nan\n");
    std::istringstream rows(out.str());
    std::string line;
    std::getline(rows, line);
    for (const auto& [time, rate] : history) {
        ASSERT_TRUE(std::getline(rows, line));
        char* end = nullptr;
        EXPECT_TRUE(SameBits(std::strtod(line.c_str(), &end), time)) << line;
        ASSERT_EQ(*end, ',') << line;
        const double back = std::strtod(end + 1, &end);
        // "nan" in the text does not carry a NaN's exact bits, so for NaN only the kind is
        // compared; other rates must match bit for bit.
        EXPECT_TRUE(std::isnan(rate) ? std::isnan(back) : SameBits(back, rate)) << line;
        EXPECT_EQ(*end, '\0');
    }

    std::ostringstream empty;
    WriteHeatHistoryCsv(empty, {});
    EXPECT_EQ(empty.str(), "time,hrr\n");
    std::ostringstream failed;
    // The stream is bad before the first write, so the error has to come from checking the
    // stream's state.
    failed.setstate(std::ios::badbit);
    EXPECT_THROW(WriteHeatHistoryCsv(failed, history), ProjectError);
}

}  // namespace
}  // namespace ferlan
