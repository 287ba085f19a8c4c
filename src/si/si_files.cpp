/*
 * Packs the SI model into byte strings for three file forms and restores one of them. Each writer
 * assembles its whole file in a TBytes, then writes it at once, flushes and throws TSiFileError if
 * the stream has failed. ReadSiState takes the opposite path: it loads the stream into a string,
 * checks magic, check sum, grid and length in that order, and only then fills a fresh model
 * through TReader. The state has no field tags, so the sequence of Put calls in WriteSiState and
 * of Get calls in ReadSiState must change together. The dump and the VTK image take their field
 * values from SiFieldValue and are not read back here.
 */
#include "si/si_files.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>

namespace ferlan::si {

namespace {

// The common reflected CRC-32: the table, made on the first call, holds the effect of each byte
// value, so the loop takes a byte per step. The text "123456789" gives 0xCBF43926, and no bytes
// give 0.
uint32_t Crc32(const char* data, size_t n) {
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int b = 0; b < 8; ++b) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        made = true;
    }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ uint8_t(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Little-endian writer and reader on a byte string.
struct TBytes {
    std::string s;
    template <typename T>
    void Put(T v) {
        // T alone sets the width in the file, which is why callers name it for integers and flags:
        // Put<int32_t> takes 4 bytes whatever the member's own type.
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
        s.append(b, sizeof(T));
    }
    void Doubles(const std::vector<double>& v) {
        for (double d : v) Put(d);
    }
};

struct TReader {
    // Both references must outlive the reader; `at` is the offset of the next unread byte.
    const std::string& s;
    size_t at = 0;
    const std::string& name;
    template <typename T>
    T Get() {
        if (at + sizeof(T) > s.size()) throw TSiFileError("'" + name + "' is cut short");
        T v;
        char b[sizeof(T)];
        std::memcpy(b, s.data() + at, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
        std::memcpy(&v, b, sizeof(T));
        at += sizeof(T);
        return v;
    }
    void Doubles(std::vector<double>& v, size_t n) {
        // The whole run is checked before the resize, so a short file fails without the memory
        // being claimed.
        if (at + 8 * n > s.size()) throw TSiFileError("'" + name + "' is cut short");
        v.resize(n);
        for (size_t i = 0; i < n; ++i) v[i] = Get<double>();
    }
};

}  // namespace

void WriteSiState(std::ostream& out, const TSiModel& m, const std::string& devices) {
    TBytes b;
    b.s.append(kSiStateMagic, 8);
    b.Put<int32_t>(m.N1), b.Put<int32_t>(m.N2), b.Put<int32_t>(m.N3);
    const TModel::TSiSettings& st = m.Settings;
    for (double v : {st.CellSize, st.AmbientTemperature, st.RadiativeFraction, st.SootYield, st.VentSpeed, m.FirePeak,
                     m.FireGrowth, m.FireEnd})
        b.Put(v);
    const TSiNumerics& nm = m.Numerics;
    for (double v : {nm.Smagorinsky, nm.Cfl, nm.DiffusionNumber, nm.MaxStep, nm.Tolerance}) b.Put(v);
    b.Put<int32_t>(nm.MaxCycles), b.Put<uint8_t>(nm.Krylov), b.Put<uint8_t>(nm.SpreadOverFlame);
    b.Put(m.Time), b.Put<int64_t>(m.Steps);
    // LastDt belongs to the state because StepFrom limits the next step to 1.25 times it; a
    // continued run without it could choose other steps.
    for (double v : {m.LastDt, m.Released, m.ReleasedTotal, m.HeatOut}) b.Put(v);
    b.s.append(reinterpret_cast<const char*>(m.Codes.data()), m.Codes.size());
    for (const std::vector<double>* f : {&m.U[0], &m.U[1], &m.U[2], &m.Theta, &m.Ys, &m.P, &m.Heat, &m.Nu})
        b.Doubles(*f);
    // A stopped fire writes the block even without devices: tag 4, flag 1 and length 8 make 13
    // bytes, with a length of 0.
    if (!devices.empty() || m.FireStopped) {
        b.s.append("DEVC", 4);
        b.Put<uint8_t>(m.FireStopped ? 1 : 0);
        b.Put<uint64_t>(devices.size());
        b.s.append(devices);
    }
    b.Put<uint32_t>(Crc32(b.s.data(), b.s.size()));
    out.write(b.s.data(), std::streamsize(b.s.size()));
    // Flushing first lets an error held back by buffering show in the stream's state before it is
    // tested.
    out.flush();
    if (!out) throw TSiFileError("the SI state could not be written");
}

void ReadSiState(std::istream& in, TSiModel& m, const std::string& name, std::string* devices) {
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw TSiFileError("cannot read '" + name + "'");
    // 12 bytes are the magic and the CRC, the least that the subtractions below need.
    if (s.size() < 12 || s.compare(0, 8, kSiStateMagic, 8) != 0)
        throw TSiFileError("'" + name + "' is not a state file of the SI model");
    uint32_t crc;
    std::memcpy(&crc, s.data() + s.size() - 4, 4);
    if (Crc32(s.data(), s.size() - 4) != crc) throw TSiFileError("'" + name + "' is damaged (its check sum differs)");
    TReader r{s, 8, name};
    // Everything is read into `n`; `m` is replaced only after the last step that can throw.
    TSiModel n;
    n.N1 = r.Get<int32_t>(), n.N2 = r.Get<int32_t>(), n.N3 = r.Get<int32_t>();
    if (n.N1 < 1 || n.N2 < 1 || n.N3 < 1 || n.N1 > kMaxCells || n.N2 > kMaxCells || n.N3 > kMaxCells)
        throw TSiFileError("'" + name + "' holds a grid of no size");
    TModel::TSiSettings& st = n.Settings;
    st.Si = true;
    for (double* v : {&st.CellSize, &st.AmbientTemperature, &st.RadiativeFraction, &st.SootYield, &st.VentSpeed,
                      &n.FirePeak, &n.FireGrowth, &n.FireEnd})
        *v = r.Get<double>();
    TSiNumerics& nm = n.Numerics;
    for (double* v : {&nm.Smagorinsky, &nm.Cfl, &nm.DiffusionNumber, &nm.MaxStep, &nm.Tolerance}) *v = r.Get<double>();
    nm.MaxCycles = r.Get<int32_t>(), nm.Krylov = r.Get<uint8_t>() != 0, nm.SpreadOverFlame = r.Get<uint8_t>() != 0;
    // The thread count is the one setting carried over from the caller's model.
    nm.Threads = m.Numerics.Threads;
    n.Time = r.Get<double>(), n.Steps = r.Get<int64_t>();
    for (double* v : {&n.LastDt, &n.Released, &n.ReleasedTotal, &n.HeatOut}) *v = r.Get<double>();
    const size_t cells = size_t(n.N1) * size_t(n.N2) * size_t(n.N3);
    // Fields carry two ghost layers on each side, hence + 4, while the codes have none. A 10 x 5 x
    // 8 grid has 400 codes and 14 x 9 x 12 = 1512 values in each of the 8 fields; after the 178
    // bytes read so far the fields end at 178 + 400 + 64 x 1512 = 97346, and a file without a
    // devices' block is 97350 bytes long.
    const size_t padded = size_t(n.N1 + 4) * size_t(n.N2 + 4) * size_t(n.N3 + 4);
    const size_t fields = r.at + cells + 8 * 8 * padded;
    // The devices' block, when there is one, lies between the fields and the CRC.
    std::string block;
    if (s.size() != fields + 4) {
        if (s.size() < fields + 4 + 13 || s.compare(fields, 4, "DEVC", 4) != 0)
            throw TSiFileError("'" + name + "' has the wrong length");
        TReader d{s, fields + 4, name};
        n.FireStopped = d.Get<uint8_t>() != 0;
        const uint64_t length = d.Get<uint64_t>();
        // The block must reach exactly to the CRC. Subtracting from the known size, not adding to
        // the stored length, keeps a huge length from wrapping round.
        if (length != s.size() - 4 - d.at) throw TSiFileError("'" + name + "' has the wrong length");
        block.assign(s, d.at, size_t(length));
    }
    n.Codes.assign(s.begin() + std::ptrdiff_t(r.at), s.begin() + std::ptrdiff_t(r.at + cells));
    r.at += cells;
    for (std::vector<double>* f : {&n.U[0], &n.U[1], &n.U[2], &n.Theta, &n.Ys, &n.P, &n.Heat, &n.Nu})
        r.Doubles(*f, padded);
    // Rebuilds what the file does not hold: cell kinds, faces, regions and the multigrid levels.
    // It must follow the fields, since it keeps arrays that already have the padded size and sets
    // the velocities of shut and vent faces itself.
    PrepareSiModel(n);
    m = std::move(n);
    if (devices) *devices = std::move(block);
}

bool IsSiStateFile(const std::string& path) {
    // Only a regular file is looked into: opening a FIFO without a writer
    // would wait for one (the state reader refuses what is no file).
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    char magic[8] = {};
    // A file shorter than 8 bytes makes the read fail, which gives false.
    return in.read(magic, 8) && std::memcmp(magic, kSiStateMagic, 8) == 0;
}

void WriteSiDump(std::ostream& out, const TSiModel& m) {
    TBytes b;
    b.s.append(kSiDumpMagic, 8);
    b.Put<int32_t>(m.N1), b.Put<int32_t>(m.N2), b.Put<int32_t>(m.N3);
    b.Put(m.Settings.CellSize);
    // The header takes 28 bytes, so field f's value at (i, j, k) starts at 28 + 8 (f N1 N2 N3 +
    // ((i - 1) N2 + j - 1) N3 + k - 1).
    for (int f = 0; f < kSiFields; ++f)
        for (int32_t i = 1; i <= m.N1; ++i)
            for (int32_t j = 1; j <= m.N2; ++j)
                for (int32_t k = 1; k <= m.N3; ++k) b.Put(SiFieldValue(m, TSiField(f), i, j, k));
    out.write(b.s.data(), std::streamsize(b.s.size()));
    out.flush();
    if (!out) throw TSiFileError("the SI dump could not be written");
}

void WriteSiVti(std::ostream& out, const TSiModel& m) {
    const uint64_t cells = uint64_t(m.Cells());
    char num[64];
    // 17 significant digits bring back the same double when the text is parsed.
    std::snprintf(num, sizeof num, "%.17g", m.Settings.CellSize);
    const std::string h = num;
    // Extents count grid points, so N cells span 0 to N.
    const std::string extent = "0 " + std::to_string(m.N1) + " 0 " + std::to_string(m.N2) + " 0 " + std::to_string(m.N3);
    struct TArray {
        const char* name;
        const char* type;
        int components;
    };
    // This order fixes the offsets in the head; the data below must be appended in the same order.
    const TArray arrays[] = {{"U", "Float64", 3},   {"P", "Float64", 1},   {"T", "Float64", 1},
                             {"Smoke", "Float64", 1}, {"HRR", "Float64", 1}, {"Cells", "UInt8", 1}};
    std::string head =
        "<?xml version=\"1.0\"?>\n"
        "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n"
        "  <ImageData WholeExtent=\"" + extent + "\" Origin=\"0 0 0\" Spacing=\"" + h + " " + h + " " + h + "\">\n"
        "    <Piece Extent=\"" + extent + "\">\n"
        "      <CellData Scalars=\"T\" Vectors=\"U\">\n";
    uint64_t offset = 0;
    for (const TArray& a : arrays) {
        const uint64_t bytes = cells * uint64_t(a.components) * (a.type[0] == 'U' ? 1 : 8);
        head += std::string("        <DataArray type=\"") + a.type + "\" Name=\"" + a.name + "\"" +
                (a.components > 1 ? " NumberOfComponents=\"3\"" : "") + " format=\"appended\" offset=\"" +
                std::to_string(offset) + "\"/>\n";
        // Each array is preceded by its byte count as a uint64, hence the 8. With 400 cells U
        // takes 9600 bytes, so P starts at 9608 and T at 9608 + 3208 = 12816.
        offset += 8 + bytes;
    }
    // Offsets count from the byte after the underscore, so nothing may come between it and the
    // first byte count.
    head += "      </CellData>\n    </Piece>\n  </ImageData>\n  <AppendedData encoding=\"raw\">\n   _";
    TBytes b;
    b.s = head;
    // VTK wants x running fastest, then y, then z, the reverse of the model's own order. With N2 =
    // 5, r = 1 visits j = 5 and r = 5 visits j = 1.
    auto forEach = [&](auto put) {
        for (int32_t k = 1; k <= m.N3; ++k)
            for (int32_t r = 1; r <= m.N2; ++r)
                for (int32_t i = 1; i <= m.N1; ++i) put(i, m.N2 + 1 - r, k);
    };
    b.Put<uint64_t>(cells * 24);
    forEach([&](int32_t i, int32_t j, int32_t k) {
        b.Put(SiFieldValue(m, kSiU1, i, j, k));
        b.Put(-SiFieldValue(m, kSiU2, i, j, k));
        b.Put(SiFieldValue(m, kSiU3, i, j, k));
    });
    for (TSiField f : {kSiP, kSiT, kSiSmoke, kSiHRR}) {
        b.Put<uint64_t>(cells * 8);
        forEach([&](int32_t i, int32_t j, int32_t k) { b.Put(SiFieldValue(m, f, i, j, k)); });
    }
    b.Put<uint64_t>(cells);
    forEach([&](int32_t i, int32_t j, int32_t k) {
        // Codes has no ghost layers and starts at 0, so the 1-based indices are shifted here and
        // Index is not used.
        b.s.push_back(char(m.Codes[(size_t(i - 1) * m.N2 + (j - 1)) * m.N3 + (k - 1)]));
    });
    b.s += "\n  </AppendedData>\n</VTKFile>\n";
    out.write(b.s.data(), std::streamsize(b.s.size()));
    out.flush();
    if (!out) throw TSiFileError("the SI field file could not be written");
}

}  // namespace ferlan::si
