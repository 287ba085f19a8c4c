// VTK XML ImageData and collection files of the model's fields.
#include "project/field_export.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "project/atomic_file.h"
#include "project/project_file.h"

namespace ferlan {

namespace {

// Decimal digits from to_chars, which ignores the locale, so no digit grouping can get into an XML
// attribute. The largest uint64_t has 20 digits, so 24 characters are always enough and the result
// code needs no test.
std::string IntText(uint64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Little-endian bytes through a buffer of its own, handed to the stream in
// large blocks.
class TLittleEndianOut {
public:
    explicit TLittleEndianOut(std::ostream& out) : out_(out) {}
    // Leaving the scope sends out the last, partly filled block. WriteVti counts on this before it
    // writes the tail straight to the stream.
    ~TLittleEndianOut() { Flush(); }

    void U64(uint64_t u) {
        // The eight bytes are put in whole, so room for all of them is made first; a number is
        // never split between two blocks.
        if (used_ + 8 > buf_.size()) Flush();
        if constexpr (std::endian::native == std::endian::big) {
            // Lowest byte first whatever the machine's own order: 0x0102 goes out as 02 01 and six
            // zero bytes.
            for (int b = 0; b < 8; ++b) buf_[used_ + size_t(b)] = char((u >> (8 * b)) & 0xFF);
        } else {
            std::memcpy(buf_.data() + used_, &u, 8);
        }
        used_ += 8;
    }
    // The bit pattern is passed on unchanged, so negative zero, infinities and NaN reach the file
    // as they are in the model.
    void F64(double d) { U64(std::bit_cast<uint64_t>(d)); }
    void U8(uint8_t c) {
        if (used_ == buf_.size()) Flush();
        buf_[used_++] = char(c);
    }
    void Flush() {
        // A failed write only marks the stream; CheckStream turns that into an exception later.
        // The buffer is emptied either way, so the callers' loops always find room.
        if (used_ > 0) out_.write(buf_.data(), std::streamsize(used_));
        used_ = 0;
    }

private:
    std::ostream& out_;
    std::array<char, 1 << 16> buf_{};
    size_t used_ = 0;
};

// The sizes come first because the writers index the arrays through raw pointers with no bounds
// check. The isfinite test is needed beside the comparison: NaN <= 0 is false, so NaN would
// otherwise pass as a step.
void CheckExportable(const TModel& m, double cellStep) {
    if (!ArraysMatchSizes(m)) throw ProjectError(TMessage(TMessageKind::kNoGrid));
    if (!std::isfinite(cellStep) || cellStep <= 0)
        throw ProjectError(TMessage(TMessageKind::kBadCellStep, {RoundTripText(cellStep)}));
}

// The element offsets of cells 1..N in VTK's order: i fastest, then the
// image's rows upwards (j from N2 down to 1), then k. The arrays keep k
// contiguous, so this reads across them; every array has the extents of
// Cells (ArraysMatchSizes).
template <typename Put>
void ForEachCellInVtkOrder(const TModel& m, Put put) {
    // With N1 = N2 = 2 the (i, j) order within each k is (1,2), (2,2), (1,1), (2,1). Indices start
    // at 1, so elements at index 0 are never visited.
    const size_t si = m.Cells.strideI(), sj = m.Cells.strideJ();
    for (int32_t k = 1; k <= m.N3; ++k)
        for (int32_t r = 1; r <= m.N2; ++r) {
            const size_t row = size_t(VtiRowJ(r, m.N2)) * sj + size_t(k);
            for (int32_t i = 1; i <= m.N1; ++i) put(size_t(i) * si + row);
        }
}

// One pass over the input, so the ampersand that begins an inserted entity is not escaped again.
// Other bytes are copied as they are, which keeps UTF-8 names whole.
std::string XmlEscaped(const std::string& s) {
    std::string e;
    e.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': e += "&amp;"; break;
            case '<': e += "&lt;"; break;
            case '>': e += "&gt;"; break;
            case '"': e += "&quot;"; break;
            case '\'': e += "&apos;"; break;
            default: e += c;
        }
    }
    return e;
}

// A stream stays failed until it is cleared, so one call covers every write made before it.
void CheckStream(const std::ostream& out) {
    if (!out) throw ProjectError(TMessage(TMessageKind::kStreamWriteFailed));
}

}  // namespace

// The longest shortest-form double takes 24 characters, such as -2.2250738585072014e-308, so the
// buffer always holds the result.
std::string RoundTripText(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string VtiHeader(int32_t N1, int32_t N2, int32_t N3, double cellStep) {
    // Each factor is widened before multiplying: 2000 cells along every axis make 8,000,000,000,
    // more than 32 bits hold.
    const uint64_t cells = uint64_t(N1) * uint64_t(N2) * uint64_t(N3);
    const std::string n1 = IntText(uint64_t(N1)), n2 = IntText(uint64_t(N2)), n3 = IntText(uint64_t(N3));
    const std::string extent = "0 " + n1 + " 0 " + n2 + " 0 " + n3;
    // Cell i spans [origin + (i - 1) step, origin + i step]: its centre is
    // at (i - N/2) step when the origin is (1 - N)/2 step. Image row r
    // holds j = N2 + 1 - r, centred at -(j - N2/2) step = (r - 1 - N2/2)
    // step when the origin is -(N2 + 1)/2 step.
    auto origin = [cellStep](int32_t n) { return RoundTripText((1 - n) / 2.0 * cellStep); };
    // For N2 = 4 and step 2 this is -5: image row 1, which holds j = 4, is centred at -4, and that
    // equals -(4 - 2) * 2.
    const std::string originY = RoundTripText(-(double(N2) + 1.0) / 2.0 * cellStep);
    const std::string step = RoundTripText(cellStep);
    struct TArrayHead {
        const char* type;
        const char* name;
        const char* extra;
    };
    // The row order is the file's layout: VtiArrayBytes picks the size by the same index, and
    // WriteVti writes the blocks in this order. A change here has to be made in both.
    const TArrayHead arrays[kVtiArrays] = {
        {"Float64", "U", " NumberOfComponents=\"3\" ComponentName0=\"U1\" ComponentName1=\"-U2\" ComponentName2=\"U3\""},
        {"Float64", "P", ""},
        {"Float64", "Rho", ""},
        {"Float64", "T", ""},
        {"Float64", "Fuel", ""},
        {"UInt8", "Cells", ""},
    };
    std::string head =
        "<?xml version=\"1.0\"?>\n"
        "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n"
        "  <ImageData WholeExtent=\"" + extent + "\" Origin=\"" + origin(N1) + " " + originY + " " +
        origin(N3) + "\" Spacing=\"" + step + " " + step + " " + step + "\">\n"
        "    <Piece Extent=\"" + extent + "\">\n"
        "      <PointData>\n"
        "      </PointData>\n"
        "      <CellData Scalars=\"T\" Vectors=\"U\">\n";
    // Offsets count from the byte after the underscore, and each block is its 8-byte count plus
    // its data. For 10 cells they are 0, 248, 336, 424, 512 and 600.
    uint64_t offset = 0;
    for (int a = 0; a < kVtiArrays; ++a) {
        head += std::string("        <DataArray type=\"") + arrays[a].type + "\" Name=\"" + arrays[a].name + "\"" +
                arrays[a].extra + " format=\"appended\" offset=\"" + IntText(offset) + "\"/>\n";
        offset += 8 + VtiArrayBytes(a, cells);
    }
    // Nothing may follow the underscore, not even a line break: the next byte written is offset 0
    // of the appended data.
    head +=
        "      </CellData>\n"
        "    </Piece>\n"
        "  </ImageData>\n"
        "  <AppendedData encoding=\"raw\">\n"
        "   _";
    return head;
}

// Three doubles per cell for the first array, one byte for the last, one double for those between:
// 1000 cells give 24000, 1000 and 8000 bytes.
uint64_t VtiArrayBytes(int array, uint64_t cells) { return array == 0 ? cells * 24 : array == kVtiArrays - 1 ? cells : cells * 8; }

void WriteVti(std::ostream& out, const TModel& m, double cellStep) {
    // Runs before the first byte goes out, and guards callers that come here without SaveVtiFile.
    CheckExportable(m, cellStep);
    const uint64_t cells = uint64_t(m.N1) * uint64_t(m.N2) * uint64_t(m.N3);
    const std::string head = VtiHeader(m.N1, m.N2, m.N3, cellStep);
    out.write(head.data(), std::streamsize(head.size()));
    CheckStream(out);

    {
        // The inner scope ends before the tail is written; otherwise the cells still in this
        // buffer would land after the closing tags.
        TLittleEndianOut le(out);
        le.U64(VtiArrayBytes(0, cells));
        const double* u1 = m.U1.v.data();
        const double* u2 = m.U2.v.data();
        const double* u3 = m.U3.v.data();
        ForEachCellInVtkOrder(m, [&](size_t at) {
            le.F64(u1[at]);
            le.F64(VtiUpward(u2[at]));
            le.F64(u3[at]);
        });
        for (const TMatrix* f : {&m.P, &m.Rho, &m.T, &m.Fuel}) {
            // The buffer is emptied first so that the check covers the previous array too; a
            // failed stream then ends the export between arrays instead of after the last one.
            le.Flush();
            CheckStream(out);
            le.U64(cells * 8);
            const double* v = f->v.data();
            ForEachCellInVtkOrder(m, [&](size_t at) { le.F64(v[at]); });
        }
        le.U64(cells);
        const uint8_t* c = m.Cells.v.data();
        ForEachCellInVtkOrder(m, [&](size_t at) { le.U8(c[at]); });
    }
    out.write(kVtiTail, std::streamsize(std::strlen(kVtiTail)));
    // Pushes out what the stream itself still buffers, so that a failure there shows in the check
    // below.
    out.flush();
    CheckStream(out);
}

bool SaveVtiFile(const std::filesystem::path& path, const TModel& m, double cellStep, TMessage& error) {
    try {
        // A model that cannot be written leaves the file alone.
        CheckExportable(m, cellStep);
    } catch (const ProjectError& e) {
        error = e.Message;
        return false;
    }
    return SaveFileAtomically(path, [&](std::ostream& out) { WriteVti(out, m, cellStep); }, error);
}

bool SaveVtiFile(const std::filesystem::path& path, const TModel& m, double cellStep, std::string& error) {
    TMessage message;
    // The overload above does the work; `error` is touched only on failure.
    if (SaveVtiFile(path, m, cellStep, message)) return true;
    error = OwnText(message);
    return false;
}

// The text is built whole in memory and written once, as it grows only with the number of entries.
// An empty list gives a collection with no data sets.
void WritePvd(std::ostream& out, const std::vector<TPvdEntry>& entries) {
    std::string text =
        "<?xml version=\"1.0\"?>\n"
        "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
        "  <Collection>\n";
    for (const TPvdEntry& e : entries)
        text += "    <DataSet timestep=\"" + RoundTripText(e.Time) + "\" group=\"\" part=\"0\" file=\"" +
                XmlEscaped(e.File) + "\"/>\n";
    text +=
        "  </Collection>\n"
        "</VTKFile>\n";
    out.write(text.data(), std::streamsize(text.size()));
    out.flush();
    CheckStream(out);
}

bool SavePvdFile(const std::filesystem::path& path, const std::vector<TPvdEntry>& entries, TMessage& error) {
    return SaveFileAtomically(path, [&](std::ostream& out) { WritePvd(out, entries); }, error);
}

bool SavePvdFile(const std::filesystem::path& path, const std::vector<TPvdEntry>& entries, std::string& error) {
    return SaveFileAtomically(path, [&](std::ostream& out) { WritePvd(out, entries); }, error);
}

std::string NumberedVtiName(const std::string& prefix, long long iteration) {
    char digits[32];
    // Zero padding keeps a series in iteration order when sorted by name, up to 999999: 10 gives
    // _000010.vti, 1234567 gives _1234567.vti. Even the longest 64-bit number fits the buffer.
    std::snprintf(digits, sizeof digits, "_%06lld.vti", iteration);
    return prefix + digits;
}

}  // namespace ferlan
