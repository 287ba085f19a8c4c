// Project file: writer, line reader and the three helpers of the reader.
#include "project/project_file.h"

#include "project/atomic_file.h"
#include "project/device_section.h"
#include "project/si_keys.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <system_error>

namespace ferlan {

namespace {

constexpr const char* kEol = "\r\n";

// A message about line `lineNo` (from 1; 0 names no line).
TMessage AtLine(int lineNo, TMessageKind kind, std::vector<std::string> args) {
    TMessage m(kind, std::move(args));
    m.Line = lineNo;
    return m;
}

// Reader state while one file is read: header or plan mode, the layer the
// plan rows go to and their row counter, the line number for messages and the
// part of a line that a chunk boundary cut off.
struct TProjectReader {
    bool InPlan = false;
    int32_t Layer = 1;
    int32_t Row = 1;
    int LineNo = 0;
    std::string Line;
    bool AfterCR = false;  // the last byte was a CR: a following LF belongs to it
    // A project key or a plan section has been met: from then on lines are
    // applied (before it, a line could only reallocate the same grid).
    bool Started = false;
    TSkippedLines* Skipped = nullptr;
    // Inside a "Devices" or "Events" section: its lines are read until "}".
    enum { kNoSection, kDevices, kEvents } Section = kNoSection;
};

// A key that opens the devices' or the events' section.
bool IsDeviceSectionKey(std::string_view key) { return key == "Devices" || key == "Events"; }

// One line of a devices' or events' section.
void ReadSectionLine(TProjectReader& rd, TModel& m, std::string_view line, char sep) {
    const std::string_view text = Trim(line);
    if (text == "}") {
        rd.Section = TProjectReader::kNoSection;
        return;
    }
    if (rd.Section == TProjectReader::kDevices) {
        m.Devices.push_back(DeviceFromText(text, sep));
        m.Devices.back().Line = rd.LineNo;
    } else {
        m.Events.push_back(EventFromText(text, sep));
        m.Events.back().Line = rd.LineNo;
    }
}

// Longest token quoted in full in a message; a longer one is cut.
constexpr size_t kMaxQuotedToken = 100;

std::string Quoted(std::string_view token) {
    std::string shown(token.substr(0, kMaxQuotedToken));
    if (token.size() > kMaxQuotedToken) shown += "…";
    return shown;
}

// The key of a layer section: the word "Layer" alone or followed by
// whitespace. `number` gets what follows the word, trimmed: the layer's
// number when the key is well formed.
bool IsLayerKey(std::string_view key, std::string_view& number) {
    constexpr std::string_view kWord = "Layer";
    if (key.substr(0, kWord.size()) != kWord) return false;
    if (key.size() > kWord.size() && static_cast<unsigned char>(key[kWord.size()]) > ' ') return false;
    number = Trim(key.substr(kWord.size()));
    return true;
}

// The layer a layer key names, checked against the current N3: a key
// without a whole number after its word, or a number outside 1..N3,
// however long, stops the load.
int32_t LayerOf(const TModel& m, std::string_view key, std::string_view number, int lineNo) {
    size_t p = 0;
    if (p < number.size() && (number[p] == '+' || number[p] == '-')) ++p;
    bool digits = p < number.size();
    for (; p < number.size(); ++p)
        if (number[p] < '0' || number[p] > '9') digits = false;
    if (!digits)
        throw ProjectError(AtLine(lineNo, TMessageKind::kLayerUnnumbered, {Quoted(key), std::to_string(m.N3)}));
    int32_t k = 0;
    if (!TextToInt(number, k) || k < 1 || k > m.N3)
        throw ProjectError(AtLine(lineNo, TMessageKind::kLayerOutside, {Quoted(number), std::to_string(m.N3)}));
    return k;
}

// Stores one plan row into layer `k` at row `j`. Every token is converted,
// also those beyond the grid, so a bad code stops the load wherever it is;
// only cells inside the array are written. A code keeps its low eight bits
// (258 is stored as 2, -1 as 255), as the file format has always read it.
void ReadPlanRow(TModel& m, int32_t j, int32_t k, std::string_view row) {
    const bool rowInside = j < m.Cells.e2 && k < m.Cells.e3;
    int32_t i = 1;
    std::string_view token;
    while (!row.empty()) {
        SplitToken(row, '\t', token, row);
        int32_t code = 0;
        if (!TextToInt(token, code))
            throw ProjectError(TMessage(TMessageKind::kNotInteger, {Quoted(token)}));
        if (rowInside && i < m.Cells.e1) {
            m.Cells(i, j, k) = static_cast<uint8_t>(static_cast<uint32_t>(code) & 0xFFu);
            m.CellsChanged = true;
        }
        if (i < INT32_MAX) ++i;
    }
}

void ReadLine(TProjectReader& rd, TModel& m, std::string_view line, char sep) {
    ++rd.LineNo;
    if (Trim(line).empty()) return;  // blank lines are no rows
    if (rd.Section != TProjectReader::kNoSection) return ReadSectionLine(rd, m, line, sep);
    std::string key, value;
    SplitKeyValue(line, key, value);
    if (!rd.InPlan) {
        std::string_view number;
        if (!rd.Started) {
            if (key != "Plan" && !IsLayerKey(key, number) && !IsProjectKey(key) && !IsDeviceSectionKey(key)) return;
            rd.Started = true;
            // A load starts from no fire curve; the file's keys set it.
            m.FirePeak = m.FireGrowth = m.FireEnd = 0.0;
            // Nor devices and events: its sections give them.
            m.Devices.clear();
            m.Events.clear();
            // It is a classic project unless its keys say Model = SI.
            m.Si = TModel::TSiSettings{};
        }
        if (IsDeviceSectionKey(key)) {
            rd.Section = key == "Devices" ? TProjectReader::kDevices : TProjectReader::kEvents;
            return;
        }
        if (key == "Plan") {
            rd.InPlan = true;
            rd.Layer = 1;
            rd.Row = 1;
        } else if (IsLayerKey(key, number)) {
            rd.Layer = LayerOf(m, key, number, rd.LineNo);
            rd.InPlan = true;
            rd.Row = 1;
        }
        if (!key.empty() && !ApplyProjectKey(m, key, value, sep, rd.LineNo) && rd.Skipped)
            rd.Skipped->Lines.push_back(std::to_string(rd.LineNo) + ": " + std::string(Trim(line)));
    } else if (value == "}") {
        rd.InPlan = false;
    } else {
        ReadPlanRow(m, rd.Row, rd.Layer, value);
        if (rd.Row < INT32_MAX) ++rd.Row;
    }
}

void EndLine(TProjectReader& rd, TModel& m, char sep) {
    std::string line;
    line.swap(rd.Line);
    std::string_view text = line;
    // Editors on other systems may start a text file with a UTF-8 byte-order
    // mark, and one that did not see it may have added a second.
    if (rd.LineNo == 0)
        while (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    try {
        ReadLine(rd, m, text, sep);
    } catch (ProjectError& e) {
        // The message says which line stopped the load.
        PlaceMessage(e.Message, std::string(), rd.LineNo);
        throw;
    }
}

void Append(TProjectReader& rd, const char* b, const char* e) {
    if (rd.Line.size() + static_cast<size_t>(e - b) > kMaxProjectLine)
        throw ProjectError(
            AtLine(rd.LineNo + 1, TMessageKind::kLineTooLong, {std::to_string(kMaxProjectLine >> 20)}));
    rd.Line.append(b, e);
}

// Feeds the next bytes of the file; every complete line is applied at once.
void Feed(TProjectReader& rd, TModel& m, std::string_view bytes, char sep) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        if (rd.AfterCR && *p == '\n') ++p;
        rd.AfterCR = false;
        const char* q = p;
        while (q < end && *q != '\r' && *q != '\n') ++q;
        Append(rd, p, q);
        if (q == end) break;
        rd.AfterCR = *q == '\r';
        EndLine(rd, m, sep);
        p = q + 1;
    }
}

// Reads the whole source block by block: `read(buf, size)` gives the number
// of bytes it placed (fewer than asked only at the end) or throws.
template <typename Read>
void ReadBlocks(TModel& m, char sep, TSkippedLines* skipped, Read read) {
    TProjectReader rd;
    rd.Skipped = skipped;
    std::vector<char> buf(1 << 16);
    for (;;) {
        const size_t got = read(buf.data(), buf.size());
        // No text file holds a NUL byte.
        if (std::memchr(buf.data(), 0, got) != nullptr) throw NotProjectError();
        if (got > 0) Feed(rd, m, std::string_view(buf.data(), got), sep);
        if (got < buf.size()) break;
    }
    // A last line without a line end still counts; a missing "}" is no error.
    if (!rd.Line.empty()) EndLine(rd, m, sep);
    if (!rd.Started) throw NotProjectError();
    // The devices' cells and the events' boxes against the grid as the load
    // leaves it, the events' devices against every device read.
    CheckDevicesAndEvents(m);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

void SplitKeyValue(std::string_view line, std::string& key, std::string& value) {
    line = Trim(line);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        key.clear();
        value.assign(line);
        return;
    }
    key.assign(Trim(line.substr(0, eq)));
    value.assign(Trim(line.substr(eq + 1)));
}

void SplitToken(std::string_view row, char sep, std::string_view& token, std::string_view& rest) {
    const size_t at = row.find(sep);
    if (at == std::string_view::npos) {
        token = Trim(row);
        rest = std::string_view();
        return;
    }
    const std::string_view head = row.substr(0, at);
    rest = Trim(row.substr(at + 1));
    token = Trim(head);
}

void SplitToken(std::string_view row, char sep, std::string& token, std::string& rest) {
    std::string_view t, r;
    SplitToken(row, sep, t, r);
    token.assign(t);
    rest.assign(r);
}

bool IsProjectKey(std::string_view key) {
    for (const char* k : {"N1", "N2", "N3", "dT", "FirePeak", "FireGrowth", "FireEnd"})
        if (key == k) return true;
    return IsSiProjectKey(key);
}

bool ApplyProjectKey(TModel& m, const std::string& key, const std::string& value, char sep,
                     int lineNo) {
    bool converted = true;
    if (key == "N1" || key == "N2" || key == "N3") {
        int32_t n = 0;
        converted = TextToInt(value, n);
        if (converted) {
            if (n < kMinProjectCells || n > kMaxCells)
                throw ProjectError(AtLine(lineNo, TMessageKind::kSizeOutside,
                                          {key, std::to_string(n), std::to_string(kMinProjectCells),
                                           std::to_string(kMaxCells)}));
            (key == "N1" ? m.N1 : key == "N2" ? m.N2 : m.N3) = n;
        }
    } else if (key == "dT") {
        // A file saved under the other locale carries the other separator.
        // A step of 0 freezes model time and a negative one runs it
        // backwards: neither is a time step.
        double v = 0.0;
        converted = TextToFloatEitherSeparator(value, sep, v) && v > 0.0;
        if (converted) m.dT = v;
    } else if (key == "FirePeak" || key == "FireGrowth" || key == "FireEnd") {
        double v = 0.0;
        converted = TextToFloatEitherSeparator(value, sep, v);
        if (converted)
            (key == "FirePeak" ? m.FirePeak : key == "FireGrowth" ? m.FireGrowth : m.FireEnd) = v;
    } else if (IsSiProjectKey(key)) {
        converted = ApplySiProjectKey(m, key, value, sep);
    }
    try {
        AllocateGrid(m);
    } catch (const AllocError& e) {
        TMessage message = AllocMessage(e);
        message.Line = lineNo;
        throw ProjectError(message);
    }
    return converted;
}

std::string ProjectText(const TModel& m, char sep) {
    if (m.N1 < 1 || m.N2 < 1 || m.N3 < 1 || m.Cells.e1 != m.N1 + 1 || m.Cells.e2 != m.N2 + 1 ||
        m.Cells.e3 != m.N3 + 1)
        throw ProjectError(TMessage(TMessageKind::kNoGrid));
    std::string s;
    s.reserve(static_cast<size_t>(m.N1) * static_cast<size_t>(m.N2) * static_cast<size_t>(m.N3) * 4 +
              static_cast<size_t>(m.N3) * 24 + 64);
    s += "N1 = " + std::to_string(m.N1) + kEol;
    s += "N2 = " + std::to_string(m.N2) + kEol;
    s += "N3 = " + std::to_string(m.N3) + kEol;
    s += "dT = " + FormatFloat(m.dT, sep) + kEol;
    // The fire curve only where there is one: a file without it reads as
    // it always has, and readers that do not know the keys skip them.
    if (m.FirePeak > 0.0) {
        s += "FirePeak = " + FormatFloat(m.FirePeak, sep) + kEol;
        s += "FireGrowth = " + FormatFloat(m.FireGrowth, sep) + kEol;
        s += "FireEnd = " + FormatFloat(m.FireEnd, sep) + kEol;
    }
    // The SI model's keys, for SI projects only.
    s += SiProjectText(m, sep);
    // The devices and events only where there are any.
    s += DeviceSectionsText(m, sep);
    s += kEol;
    // Layer 1 under its old name, so that a reader that knows nothing of
    // layers still finds it; the other layers follow under keys that such a
    // reader ignores.
    char code[4];
    for (int32_t k = 1; k <= m.N3; ++k) {
        s += k == 1 ? std::string("Plan = {") : "Layer " + std::to_string(k) + " = {";
        s += kEol;
        for (int32_t j = 1; j <= m.N2; ++j) {
            for (int32_t i = 1; i <= m.N1; ++i) {
                if (i > 1) s += '\t';
                const auto r = std::to_chars(code, code + sizeof code, unsigned{m.Cells(i, j, k)});
                s.append(code, r.ptr);
            }
            s += kEol;
        }
        s += "}";
        s += kEol;
    }
    return s;
}

void WriteProject(std::ostream& out, const TModel& m, char sep) {
    const std::string text = ProjectText(m, sep);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) throw ProjectError(TMessage(TMessageKind::kProjectWriteFailed));
}

void ReadProject(std::istream& in, TModel& m, char sep, TSkippedLines* skipped) {
    ReadBlocks(m, sep, skipped, [&in](char* buf, size_t size) {
        in.read(buf, static_cast<std::streamsize>(size));
        if (in.bad()) throw ProjectError(TMessage(TMessageKind::kProjectReadFailed));
        return static_cast<size_t>(in.gcount());
    });
}

void SaveProjectFile(const std::filesystem::path& path, const TModel& m, char sep) {
    const std::string text = ProjectText(m, sep);
    // The text is made before the file is touched; the file is written in
    // one step (atomic_file.h).
    SaveFileAtomically(path, [&text](std::ostream& out) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    });
}

namespace {

// The checks and the reading of an opened file.
void ReadOpenFile(const std::filesystem::path& path, std::FILE* file, TModel& m, char sep, TSkippedLines* skipped) {
    // A NUL byte anywhere makes it no project: looked for before anything
    // is applied.
    {
        std::vector<char> buf(1 << 16);
        for (;;) {
            const size_t got = std::fread(buf.data(), 1, buf.size(), file);
            if (got < buf.size() && std::ferror(file)) throw FileError("прочитать", path, errno);
            if (std::memchr(buf.data(), 0, got) != nullptr) throw NotProjectError();
            if (got < buf.size()) break;
        }
        std::rewind(file);
    }
    ReadBlocks(m, sep, skipped, [&](char* buf, size_t size) {
        const size_t got = std::fread(buf, 1, size, file);
        if (got < size && std::ferror(file))
            throw FileError("прочитать", path, errno);
        return got;
    });
}

}  // namespace

void LoadProjectFile(const std::filesystem::path& path, TModel& m, char sep, TSkippedLines* skipped) {
    errno = 0;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        throw FileError("открыть", path, errno);
    struct stat st {};
    if (fstat(fileno(f.get()), &st) != 0)
        throw FileError("открыть", path, errno);
    if (S_ISDIR(st.st_mode))
        throw FileError("открыть", path, EISDIR);
    if (!S_ISREG(st.st_mode))
        throw ProjectError(TMessage(TMessageKind::kNotRegularFile, {path.string()}));

    try {
        ReadOpenFile(path, f.get(), m, sep, skipped);
    } catch (ProjectError& e) {
        // The message names the file it is about.
        PlaceMessage(e.Message, path.string(), 0);
        throw;
    }
}

}  // namespace ferlan
