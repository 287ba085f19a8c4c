// The fields for other programs: the VTK image file, read here byte by
// byte, its collection file, and the numbers in both.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "project/field_export.h"
#include "project/probe_history.h"
#include "project/project_file.h"
#include "support/distinct_model.h"
#include "support/process_locale.h"
#include "support/same_bits.h"
#include "support/small_model.h"

namespace ferlan {
namespace {

using support::DistinctModel;
using support::MakeModel;
using support::SameBits;

// The attributes of the first element `tag` in `text`.
std::map<std::string, std::string> Attributes(const std::string& text, const std::string& tag) {
    std::map<std::string, std::string> a;
    // The space after the tag keeps a longer tag with the same beginning from matching. A missing
    // tag gives an empty map, so a later `at` on it throws and fails the test.
    const size_t at = text.find("<" + tag + " ");
    if (at == std::string::npos) return a;
    // The element ends at the first '>', so this helper suits only attributes whose values hold no
    // bare '>'.
    const std::string element = text.substr(at, text.find('>', at) - at);
    static const std::regex attr("([A-Za-z0-9_]+)=\"([^\"]*)\"");
    for (std::sregex_iterator it(element.begin(), element.end(), attr), end; it != end; ++it)
        a[(*it)[1]] = (*it)[2];
    return a;
}

// A .vti as WriteVti makes it: the XML head, every DataArray's attributes
// in order, and the appended block (from the byte after the '_').
struct TVti {
    std::string head;
    std::vector<std::map<std::string, std::string>> arrays;
    std::string block;

    explicit TVti(const std::string& file) {
        // The search starts at the AppendedData tag, because underscores may stand earlier in the
        // head. If no marker is found, `underscore + 1` wraps to 0: the head is empty and the
        // block is the whole file, which the checks then reject.
        const size_t underscore = file.find('_', file.find("<AppendedData"));
        head = file.substr(0, underscore + 1);
        block = file.substr(underscore + 1);
        // Only the head is searched, since the raw bytes of the block could hold any sequence.
        for (size_t at = head.find("<DataArray "); at != std::string::npos; at = head.find("<DataArray ", at + 1))
            arrays.push_back(Attributes(head.substr(at), "DataArray"));
    }
    // Builds the number from its highest byte down, so the result does not depend on the host's
    // byte order: bytes A0 05 followed by six zeros give 0x05A0 = 1440. `block.at` throws when the
    // block is too short.
    uint64_t U64(uint64_t at) const {
        uint64_t u = 0;
        for (int b = 7; b >= 0; --b) u = (u << 8) | uint8_t(block.at(at + uint64_t(b)));
        return u;
    }
    // Copies the bits instead of converting the value, so that the sign of zero and the bits of a
    // NaN reach SameBits unchanged.
    double F64(uint64_t at) const {
        const uint64_t u = U64(at);
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
};

std::string VtiText(const TModel& m, double step) {
    std::ostringstream out;
    WriteVti(out, m, step);
    return out.str();
}

TEST(Vti, HeadBlocksAndTheTransposedCellsOfAnAsymmetricGrid) {
    // Three different sizes make a swap of two axes visible in the extents and the cell order.
    const TModel m = DistinctModel(3, 4, 5);
    const TVti vti(VtiText(m, 2.0));
    EXPECT_EQ(vti.head.substr(0, vti.head.find('\n')), "<?xml version=\"1.0\"?>");
    const auto file = Attributes(vti.head, "VTKFile");
    EXPECT_EQ(file, (std::map<std::string, std::string>{{"type", "ImageData"},
                                                         {"version", "1.0"},
                                                         {"byte_order", "LittleEndian"},
                                                         {"header_type", "UInt64"}}));
    const auto image = Attributes(vti.head, "ImageData");
    // The extent counts grid points, so 0 to 3 spans three cells.
    EXPECT_EQ(image.at("WholeExtent"), "0 3 0 4 0 5");
    EXPECT_EQ(Attributes(vti.head, "Piece").at("Extent"), "0 3 0 4 0 5");
    EXPECT_EQ(image.at("Spacing"), "2 2 2");
    // The origin is the lowest corner of the box, half a step before the first centres: x is (1 -
    // 1.5) * 2 - 1 = -2, y is -(4 - 2) * 2 - 1 = -5 from the bottom row j = 4, and z is (1 - 2.5)
    // * 2 - 1 = -4.
    EXPECT_EQ(image.at("Origin"), "-2 -5 -4");
    EXPECT_EQ(Attributes(vti.head, "AppendedData").at("encoding"), "raw");

    // 60 cells: U takes 3 x 8 bytes a cell, the scalars 8, the codes 1,
    // each block after its 8-byte count.
    struct Array {
        const char* name;
        const char* type;
        int components;
        uint64_t offset, bytes;
    };
    // Each offset is the one before plus 8 for the count plus that block's bytes: 0 + 8 + 1440 =
    // 1448, then 1448 + 8 + 480 = 1936. A new array or another order shifts all the later offsets.
    const Array expected[] = {
        {"U", "Float64", 3, 0, 1440},     {"P", "Float64", 1, 1448, 480},    {"Rho", "Float64", 1, 1936, 480},
        {"T", "Float64", 1, 2424, 480},   {"Fuel", "Float64", 1, 2912, 480}, {"Cells", "UInt8", 1, 3400, 60},
    };
    ASSERT_EQ(vti.arrays.size(), std::size(expected));
    for (size_t n = 0; n < std::size(expected); ++n) {
        const Array& e = expected[n];
        const auto& a = vti.arrays[n];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(a.at("Name"), e.name);
        EXPECT_EQ(a.at("type"), e.type);
        EXPECT_EQ(a.at("format"), "appended");
        EXPECT_EQ(a.at("offset"), std::to_string(e.offset));
        // A DataArray without NumberOfComponents has one component, so the attribute may be left
        // out for scalars.
        EXPECT_EQ(a.count("NumberOfComponents") ? std::stoi(a.at("NumberOfComponents")) : 1, e.components);
        EXPECT_EQ(vti.U64(e.offset), e.bytes);
    }
    EXPECT_EQ(vti.arrays[0].at("ComponentName0"), "U1");
    EXPECT_EQ(vti.arrays[0].at("ComponentName1"), "-U2");
    EXPECT_EQ(vti.arrays[0].at("ComponentName2"), "U3");
    // The last block starts at 3400 and takes 8 + 60 bytes, so the closing tags must follow at
    // 3468 with nothing between.
    EXPECT_EQ(vti.block.substr(3468), "\n  </AppendedData>\n</VTKFile>\n");

    // VTK's cell id runs i fastest, then the image's rows upwards (j = 4
    // first: the model's up is -y), then k; the flow's y component points
    // up the image too.
    for (int32_t k = 1; k <= 5; ++k)
        for (int32_t j = 1; j <= 4; ++j)
            for (int32_t i = 1; i <= 3; ++i) {
                SCOPED_TRACE(testing::Message() << "cell " << i << " " << j << " " << k);
                // Cell (2, 3, 1) has id 1 + 3 * (1 + 0) = 4. Its U vector then starts at 8 + 24 *
                // 4 = 104 and its P at 1448 + 8 + 8 * 4 = 1488.
                const uint64_t id = uint64_t((i - 1) + 3 * ((4 - j) + 4 * (k - 1)));
                EXPECT_TRUE(SameBits(vti.F64(8 + 24 * id), m.U1(i, j, k)));
                EXPECT_TRUE(SameBits(vti.F64(8 + 24 * id + 8), -m.U2(i, j, k)));
                EXPECT_TRUE(SameBits(vti.F64(8 + 24 * id + 16), m.U3(i, j, k)));
                const TMatrix* scalars[] = {&m.P, &m.Rho, &m.T, &m.Fuel};
                for (size_t s = 0; s < 4; ++s)
                    EXPECT_TRUE(SameBits(vti.F64(expected[s + 1].offset + 8 + 8 * id), (*scalars[s])(i, j, k)))
                        << expected[s + 1].name;
                // The codes take one byte each and start at 3408, after the count at 3400.
                EXPECT_EQ(uint8_t(vti.block[3408 + id]), m.Cells(i, j, k));
            }
}

// The origin puts the centre of cell (i, j, k) at ((i - N1/2) step,
// -(j - N2/2) step, (k - N3/2) step), as the view places it, whatever the
// sizes and the step: image row r holds j = N2 + 1 - r.
TEST(Vti, CellCentresLieWhereTheViewDrawsThem) {
    struct Case {
        int32_t n1, n2, n3;
        double step;
        const char* origin;
        const char* spacing;
    };
    // Odd, even and single-cell sizes are mixed because N / 2 is a real division: with one cell
    // and step 2, x starts at (1 - 0.5) * 2 - 1 = 0 but y at -(1 - 0.5) * 2 - 1 = -2. The steps
    // and origins are exact in binary, which lets the centres be compared with EXPECT_EQ.
    const Case cases[] = {
        {3, 4, 5, 2.0, "-2 -5 -4", "2 2 2"},
        {1, 1, 1, 2.0, "0 -2 0", "2 2 2"},
        {40, 20, 7, 0.5, "-9.75 -5.25 -1.5", "0.5 0.5 0.5"},
        {2, 9, 1, 3.0, "-1.5 -15 0", "3 3 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n1 << " x " << c.n2 << " x " << c.n3 << ", step " << c.step);
        TModel m = MakeModel(c.n1, c.n2, c.n3, support::kGridOnly);
        const auto image = Attributes(VtiText(m, c.step), "ImageData");
        EXPECT_EQ(image.at("Origin"), c.origin);
        EXPECT_EQ(image.at("Spacing"), c.spacing);
        std::istringstream origin(image.at("Origin"));
        const int32_t sizes[] = {c.n1, c.n2, c.n3};
        for (int axis = 0; axis < 3; ++axis) {
            const int32_t n = sizes[axis];
            double o = 0;
            origin >> o;
            for (int32_t r = 1; r <= n; ++r) {
                const double centre = o + (r - 0.5) * c.step;
                // For the 2 x 9 x 1 case, row 1 has its centre at -15 + 0.5 * 3 = -13.5. It holds
                // j = 9, which the view places at -(9 - 4.5) * 3 = -13.5 as well.
                if (axis == 1)
                    EXPECT_EQ(centre, -(VtiRowJ(r, n) - n / 2.0) * c.step) << "row " << r;
                else
                    EXPECT_EQ(centre, (r - n / 2.0) * c.step) << r;
            }
        }
    }
}

TEST(Vti, RefusesWhatItCannotWrite) {
    TModel none;
    std::ostringstream out;
    EXPECT_THROW(WriteVti(out, none, 2.0), ProjectError);
    // This model has a grid, so the step is the only reason left for a refusal.
    const TModel m = MakeModel(2, 2, 2, support::kGridOnly);
    for (double step : {0.0, -2.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(WriteVti(out, m, step), ProjectError) << step;
    // All the refused calls share this stream, so the checks must come before the first byte is
    // written.
    EXPECT_EQ(out.str(), "");
    std::ostringstream failed;
    // Every write to a stream with badbit set fails. The writers must report that by throwing, not
    // return as if the text had been written.
    failed.setstate(std::ios::badbit);
    EXPECT_THROW(WriteVti(failed, m, 2.0), ProjectError);
    EXPECT_THROW(WritePvd(failed, {{0.0, "a.vti"}}), ProjectError);
    EXPECT_THROW(WriteProbeCsv(failed, {TProbeSample{}}), ProjectError);
}

TEST(Pvd, ListsTheFilesWithTheirTimesAndEscapedNames) {
    std::ostringstream out;
    // The third name holds all five characters that XML escapes. The times cover a whole number, a
    // short decimal and one that needs 16 digits to read back unchanged.
    WritePvd(out, {{0.0, "run_000000.vti"}, {0.003, "run_000003.vti"}, {1.0 / 3.0, "a&b <\"c\">'.vti"}});
    EXPECT_EQ(out.str(),
              "<?xml version=\"1.0\"?>\n"
              "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
              "  <Collection>\n"
              "    <DataSet timestep=\"0\" group=\"\" part=\"0\" file=\"run_000000.vti\"/>\n"
              "    <DataSet timestep=\"0.003\" group=\"\" part=\"0\" file=\"run_000003.vti\"/>\n"
              "    <DataSet timestep=\"0.3333333333333333\" group=\"\" part=\"0\" "
              "file=\"a&amp;b &lt;&quot;c&quot;&gt;&apos;.vti\"/>\n"
              "  </Collection>\n"
              "</VTKFile>\n");
}

TEST(RoundTripText, ShortestTextThatReadsBackToTheSameBits) {
    struct Case {
        double v;
        const char* text;  // nullptr: only the round trip is checked
    };
    // The table holds both zeros, a sum that needs 17 digits, the smallest subnormal, the limits
    // of the normal range and the infinities.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {0.001, "0.001"},
        {1.2, "1.2"},
        {1e-5, "1e-05"},
        {123456789.0, "123456789"},
        {1e300, "1e+300"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, nullptr},
        {5e-324, nullptr},
        {DBL_MIN, nullptr},
        {DBL_MAX, nullptr},
        {-2.2836222226290823e-22, nullptr},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Case& c : cases) {
        const std::string text = RoundTripText(c.v);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        // Comparing bits tells -0 from 0, which == would not. strtod takes its decimal sign from
        // the process locale, so this check needs one that uses a point.
        EXPECT_TRUE(SameBits(std::strtod(text.c_str(), nullptr), c.v)) << text;
    }
    // NaN stands apart because reading "nan" back need not give the same sign and payload bits, so
    // only the text is checked.
    EXPECT_EQ(RoundTripText(std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(NumberedVtiName, SixDigitsOrMore) {
    // Six digits are a minimum width: 10 is padded to 000010, while 1234567 keeps all seven
    // digits.
    const struct {
        const char* prefix;
        long long iteration;
        const char* name;
    } cases[] = {
        {"run", 0, "run_000000.vti"},
        {"out/run", 10, "out/run_000010.vti"},
        {"p", 999999, "p_999999.vti"},
        {"p", 1234567, "p_1234567.vti"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberedVtiName(c.prefix, c.iteration), c.name);
}

// The program sets the process locale from the user's settings; a window
// may hand over a stream with a locale of its own. Under a comma locale,
// whose numbers also group their digits, every writer gives the bytes it
// gives under C.
TEST(ExportTexts, TheSameBytesUnderACommaLocale) {
    const char* kComma = "ru_RU.UTF-8";
    if (!support::LocaleInstalled(kComma)) GTEST_SKIP() << kComma << " is not generated on this machine";
    const TModel m = DistinctModel(3, 4, 5);
    // Values above a thousand with a fraction would show both a grouping mark and a comma if a
    // writer followed the locale.
    const std::vector<TPvdEntry> entries = {{0.0, "a_000000.vti"}, {12345.5, "a_001000.vti"}};
    TProbeSample s;
    s.Iteration = 1234567;
    s.Time = 1234.5;
    s.U1 = -0.25;
    s.P = 1500000.25;
    // Makes all three texts, each on a new stream. With `imbue` the stream itself carries the
    // comma locale; without it the stream takes the global C++ locale current when it is
    // constructed.
    auto texts = [&](bool imbue) {
        std::vector<std::string> t;
        for (int n = 0; n < 3; ++n) {
            std::ostringstream out;
            if (imbue) out.imbue(std::locale(kComma));
            if (n == 0) WriteVti(out, m, 0.5);
            if (n == 1) WritePvd(out, entries);
            if (n == 2) WriteProbeCsv(out, {s});
            t.push_back(out.str());
        }
        return t;
    };
    // The reference must be taken before the process locale changes below.
    const std::vector<std::string> inC = texts(false);
    // Pins the reference itself, since the later comparisons would also pass if all the texts were
    // wrong in the same way.
    EXPECT_NE(inC[2].find("\n1234567,1234.5,-0.25,0,0,1500000.25,0,0,0\n"), std::string::npos) << inC[2];
    const support::TProcessLocale comma(kComma);
    // The locale is in force: a stream of its own groups and writes a comma.
    std::ostringstream probe;
    probe.imbue(std::locale(kComma));
    probe << 1234.5;
    // If the probe wrote a plain 1234.5, the locale would have no effect on numbers and the two
    // checks below would prove nothing.
    ASSERT_NE(probe.str(), "1234.5");
    EXPECT_EQ(texts(false), inC);
    EXPECT_EQ(texts(true), inC);
}

}  // namespace
}  // namespace ferlan
