// State files: the writer, the checked reader and the layout they share.
#include "project/state_file.h"

#include <sys/stat.h>

#include <zlib.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <utility>

#include "project/atomic_file.h"
#include "project/state_devices.h"
#include "project/run_text.h"

namespace ferlan {

// The arrays go to the file as they lie in memory.
static_assert(std::endian::native == std::endian::little, "state files hold the arrays as little-endian bytes");

namespace {

constexpr char kMagic[8] = {'F', 'E', 'R', 'L', 'S', 'T', 'A', 'T'};
constexpr size_t kProbeRowBytes = 8 + 8 * 8;
constexpr const char* kHeadTag = kStateHeadTag;
constexpr const char* kProbeTag = kStateProbeTag;
// HEAD, PROB and the ten array blocks, CELL included, make 12. DEVC is added where a version 2
// header is written or checked, which gives 13.
constexpr uint32_t kBlocks = 2 + kStateArrays;
constexpr const char* kDevicesTag = "DEVC";

void Put32(std::string& out, uint32_t u) {
    for (int b = 0; b < 4; ++b) out.push_back(char((u >> (8 * b)) & 0xFF));
}
void Put64(std::string& out, uint64_t u) {
    for (int b = 0; b < 8; ++b) out.push_back(char((u >> (8 * b)) & 0xFF));
}
void PutF64(std::string& out, double d) { Put64(out, std::bit_cast<uint64_t>(d)); }

// Puts the bytes together with the lowest first, the reverse of Put32 and Put64. There is no
// bounds check here: the caller must know that s holds at + bytes bytes.
uint64_t Get(const std::string& s, size_t at, int bytes) {
    uint64_t u = 0;
    for (int n = bytes - 1; n >= 0; --n) u = (u << 8) | uint8_t(s[at + size_t(n)]);
    return u;
}
// Goes through uint32_t so that the bit pattern is kept: FF FF FF FF reads as -1, which the range
// checks can then refuse.
int32_t GetI32(const std::string& s, size_t at) { return int32_t(uint32_t(Get(s, at, 4))); }
double GetF64(const std::string& s, size_t at) { return std::bit_cast<double>(Get(s, at, 8)); }

// Takes block numbers 1 to 9, in the order of kStateArrayTags. Block 0 is CELL, whose elements are
// bytes and not doubles, so it has no entry here and must be handled before the call.
const TMatrix* ArrayOf(const TModel& m, int a) {
    const TMatrix* const arrays[] = {&m.U1, &m.U2, &m.U3, &m.P, &m.Rho, &m.T, &m.Fuel, &m.Work, &m.Incr};
    return arrays[a - 1];
}

// unique_ptr calls its deleter only for a pointer that is not null, so a failed fopen never
// reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A block's tag as a message names it: without the spaces that pad it to
// four letters.
std::string Trimmed4(const char* tag) {
    std::string t(tag, 4);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// The reader of one file: every read is checked against the file's end.
class TStateReader {
public:
    explicit TStateReader(const std::filesystem::path& path) : path_(path.string()) {
        // Cleared first, so that the number reported below is not one left over from an earlier
        // call.
        errno = 0;
        f_.reset(std::fopen(path.c_str(), "rb"));
        if (!f_) Fail(StateError::kSystem, "open", errno);
        struct stat st {};
        if (fstat(fileno(f_.get()), &st) != 0) Fail(StateError::kSystem, "open", errno);
        // On Linux a directory opens for reading without complaint and only the first read fails,
        // so it is told apart here.
        if (S_ISDIR(st.st_mode)) Fail(StateError::kSystem, "open", EISDIR);
        // A pipe or a device has no size that the reads could be checked against.
        if (!S_ISREG(st.st_mode)) Fail(StateError::kNotState, "");
        size_ = uint64_t(st.st_size);
    }
    [[noreturn]] void Fail(StateError::TFault fault, const std::string& detail, int err = 0) const {
        throw StateError(fault, path_, detail, err);
    }
    uint64_t Size() const { return size_; }
    uint64_t At() const { return at_; }
    void Read(void* to, uint64_t n) {
        // at_ never passes size_, so the difference cannot wrap, whereas at_ + n could for a
        // damaged length near the top of 64 bits.
        if (n > size_ - at_) Fail(StateError::kTruncated, "");
        char* p = static_cast<char*>(to);
        while (n > 0) {
            // At most 1 GiB is asked for at a time; a larger array comes in several rounds, with
            // at_ moving along after each.
            const size_t chunk = size_t(std::min<uint64_t>(n, uint64_t(1) << 30));
            const size_t got = std::fread(p, 1, chunk, f_.get());
            // Without a stream error, a short read means that the file ended before the size taken
            // when it was opened.
            if (got < chunk) {
                if (std::ferror(f_.get())) Fail(StateError::kSystem, "", errno != 0 ? errno : EIO);
                Fail(StateError::kTruncated, "");
            }
            p += got;
            n -= got;
            at_ += got;
        }
    }
    // Past n bytes that another reader takes.
    void Skip(uint64_t n) {
        // Seeking past the end of a file succeeds, so this test is what finds a file cut short
        // within a skipped block.
        if (n > size_ - at_) Fail(StateError::kTruncated, "");
        if (fseeko(f_.get(), off_t(at_ + n), SEEK_SET) != 0) Fail(StateError::kSystem, "", errno != 0 ? errno : EIO);
        at_ += n;
    }
    std::string ReadText(uint64_t n) {
        // The memory is taken before Read compares n with the file, so callers must pass a length
        // that is fixed or already bounded.
        std::string s(size_t(n), '\0');
        Read(s.data(), n);
        return s;
    }
    // A block's frame whose length the file gives: the tag must be `tag`,
    // the length no more than what is left of the file.
    uint64_t FrameOfAnyLength(const char* tag) {
        const std::string frame = ReadText(kStateBlockFrame);
        if (frame.compare(0, 4, tag, 4) != 0) Fail(StateError::kSizes, std::string("block ") + tag + " is missing");
        const uint64_t bytes = Get(frame, 4, 8);
        // Bounded here because the callers pass the length on to ReadText, which allocates that
        // much.
        if (bytes > size_ - at_) Fail(StateError::kTruncated, "");
        return bytes;
    }
    // A block's frame: the tag must be `tag`, the length `bytes`.
    void Frame(const char* tag, uint64_t bytes) {
        const std::string frame = ReadText(kStateBlockFrame);
        if (frame.compare(0, 4, tag, 4) != 0) Fail(StateError::kSizes, "block " + Trimmed4(tag) + " is missing");
        // The expected length follows from the grid, so the file's own is only compared and never
        // used to size a read.
        if (Get(frame, 4, 8) != bytes)
            Fail(StateError::kSizes, "block " + Trimmed4(tag) + " does not match the grid's sizes");
    }
    // Reads the trailer from where the reader stands, so it must come right after the block's
    // data. Afterwards the reader stands at the next block's frame.
    void CheckCrc(const char* tag, uint32_t crc) {
        const std::string t = ReadText(kStateBlockTrailer);
        if (uint32_t(Get(t, 0, 4)) != crc) Fail(StateError::kChecksum, tag);
    }

private:
    std::string path_;
    FilePtr f_;
    uint64_t size_ = 0, at_ = 0;
};

// A number as it stands, to the last bit.
std::string Exact(double v) {
    // Seventeen significant digits tell any two doubles apart, so a message about two differing
    // times never shows them as equal.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The file's header and HEAD, checked; the file must be long enough for
// every block the sizes give before a byte of memory is taken for them.
TStateHead ReadHeaderAndHead(TStateReader& in, const std::string& file) {
    // Too short for a header: the first 8 bytes decide whether this is a state file cut short or
    // some other file.
    if (in.Size() < kStateFileHeader) {
        if (in.Size() >= 8) {
            const std::string magic = in.ReadText(8);
            if (magic.compare(0, 8, kMagic, 8) == 0) in.Fail(StateError::kTruncated, "");
        }
        in.Fail(StateError::kNotState, "");
    }
    const std::string header = in.ReadText(kStateFileHeader);
    if (header.compare(0, 8, kMagic, 8) != 0) in.Fail(StateError::kNotState, "");
    const uint32_t version = uint32_t(Get(header, 8, 4));
    if (version != kStateVersion && version != kStateVersionWithoutDevices)
        in.Fail(StateError::kVersion, std::to_string(version));
    // Version 2 adds the devices' block.
    if (Get(header, 12, 4) != kBlocks + (version == kStateVersion ? 1 : 0))
        in.Fail(StateError::kSizes, "the number of blocks");

    in.Frame(kHeadTag, kStateHeadBytes);
    const std::string headData = in.ReadText(kStateHeadBytes);
    // The CRC comes before the parsing, so that a damaged HEAD is reported as such and not as an
    // odd value in one of its fields.
    in.CheckCrc(kHeadTag, StateCrc(0, headData.data(), headData.size()));
    TStateHead head = ParseStateHead(file, headData);
    head.Version = version;
    const TStateLayout l = StateLayout(head.N1, head.N2, head.N3);
    // PROB holds at least its 8-byte row count, then its trailer. This bound also keeps the
    // subtraction at the start of ReadProbe from wrapping, and it stops a small file with large
    // sizes in HEAD before the grid is allocated.
    if (in.Size() < l.ProbeAt + 8 + kStateBlockTrailer) in.Fail(StateError::kTruncated, "");
    return head;
}

// PROB, checked: the probe's history, every row taken after one of the
// run's `iterations` or before the first. The last block of version 1 (its
// length the rest of the file), followed by DEVC in version 2.
std::vector<TProbeSample> ReadProbe(TStateReader& in, const TStateLayout& l, uint32_t version, int64_t iterations) {
    // What lies between PROB's data offset and the closing trailer. It is right only where PROB
    // ends the file; in version 2 the frame's own length replaces it.
    uint64_t bytes = in.Size() - l.ProbeAt - kStateBlockTrailer;
    if (version == kStateVersion)
        bytes = in.FrameOfAnyLength(kProbeTag);
    else
        in.Frame(kProbeTag, bytes);
    const std::string probe = in.ReadText(bytes);
    in.CheckCrc(kProbeTag, StateCrc(0, probe.data(), probe.size()));
    if (probe.size() < 8) in.Fail(StateError::kTruncated, "");
    const uint64_t rows = Get(probe, 0, 8);
    // The division comes first, so that a huge row count cannot overflow the product in the second
    // test. That one asks for the exact length: two rows of 72 bytes need 8 + 144 = 152.
    if (rows > (probe.size() - 8) / kProbeRowBytes || probe.size() != 8 + rows * kProbeRowBytes)
        in.Fail(StateError::kSizes, "the probe's rows");
    std::vector<TProbeSample> history(static_cast<size_t>(rows));
    for (uint64_t n = 0; n < rows; ++n) {
        const size_t at = size_t(8 + n * kProbeRowBytes);
        TProbeSample& p = history[size_t(n)];
        p.Iteration = int64_t(Get(probe, at, 8));
        // The pointers stand in the column order that StateProbeData writes; the two lists must
        // change together.
        double* const v[] = {&p.Time, &p.U1, &p.U2, &p.U3, &p.P, &p.Rho, &p.T, &p.Fuel};
        for (int c = 0; c < 8; ++c) *v[c] = GetF64(probe, at + 8 + 8 * size_t(c));
        if (p.Iteration < 0 || p.Iteration > iterations)
            in.Fail(StateError::kContents, "a probe row of iteration " + std::to_string(p.Iteration) + ", outside 0 to " +
                                               std::to_string(iterations));
    }
    return history;
}

// DEVC, the last block of version 2, checked: the devices and events
// into the model, where the run stands with them into `run`.
void ReadDevices(TStateReader& in, const std::string& file, TModel& m, TRunState& run) {
    const uint64_t bytes = in.FrameOfAnyLength(kDevicesTag);
    // DEVC has to end the file: bytes after its trailer are refused, and so is a trailer cut
    // short. The sum cannot overflow, as the frame's length is already bounded by the file.
    if (in.Size() - in.At() != bytes + kStateBlockTrailer) in.Fail(StateError::kSizes, "the devices' block");
    const std::string data = in.ReadText(bytes);
    in.CheckCrc(kDevicesTag, StateCrc(0, data.data(), data.size()));
    ParseStateDevices(file, data, m, run);
}

}  // namespace

// Every tag needs exactly four characters, since frames are written and compared as 4 bytes. The
// order must match ArrayOf, which finds the array for the same number.
const char* const kStateArrayTags[kStateArrays] = {"CELL", "U1  ", "U2  ", "U3  ", "P   ",
                                                   "RHO ", "T   ", "FUEL", "WORK", "INCR"};


// Walks through the file block by block, `at` being where the next frame starts. A grid of 1 x 1 x
// 1 has 8 cells: HEAD's data lie at 28, CELL's at 128 + 12 = 140, U1's at 152 + 12 = 164, and
// after nine arrays of 12 + 64 + 4 bytes PROB's at 884.
TStateLayout StateLayout(int32_t n1, int32_t n2, int32_t n3) {
    TStateLayout l;
    // Index 0 is stored as well, hence one more in each direction. Each extent is widened first,
    // so that the product is formed in 64 bits.
    l.Cells = uint64_t(n1 + 1) * uint64_t(n2 + 1) * uint64_t(n3 + 1);
    uint64_t at = kStateFileHeader;
    l.HeadAt = at + kStateBlockFrame;
    at = l.HeadAt + kStateHeadBytes + kStateBlockTrailer;
    for (int a = 0; a < kStateArrays; ++a) {
        l.ArrayBytes[a] = a == 0 ? l.Cells : l.Cells * 8;
        l.ArrayAt[a] = at + kStateBlockFrame;
        at = l.ArrayAt[a] + l.ArrayBytes[a] + kStateBlockTrailer;
    }
    l.ProbeAt = at + kStateBlockFrame;
    return l;
}

const void* StateArrayData(const TModel& m, int a) {
    return a == 0 ? static_cast<const void*>(m.Cells.v.data()) : static_cast<const void*>(ArrayOf(m, a)->v.data());
}
// as_const picks the const overload, without which this one would call itself. Casting the const
// away again is allowed because the model came in as non-const.
void* StateArrayData(TModel& m, int a) { return const_cast<void*>(StateArrayData(std::as_const(m), a)); }

uint32_t StateCrc(uint32_t crc, const void* data, uint64_t n) {
    const auto* p = static_cast<const Bytef*>(data);
    uLong c = crc;
    while (n > 0) {
        // zlib takes the length as a uInt, which cannot hold every 64-bit count. Feeding pieces
        // and carrying the CRC along gives the same result as one call over all bytes.
        const uInt chunk = uInt(std::min<uint64_t>(n, uint64_t(1) << 30));
        c = crc32(c, p, chunk);
        p += chunk;
        n -= chunk;
    }
    return uint32_t(c);
}

// Lets pieces that were summed apart be joined without reading their bytes again. The order
// counts: `first` belongs to the bytes that come earlier.
uint32_t StateCrcCombine(uint32_t first, uint32_t second, uint64_t secondBytes) {
    return uint32_t(crc32_combine64(first, second, z_off64_t(secondBytes)));
}

std::string StateFileHeader() {
    std::string s(kMagic, 8);
    Put32(s, kStateVersionWithoutDevices);
    Put32(s, kBlocks);
    return s;
}

// As long as the version 1 header, so the blocks up to PROB lie at the same offsets in both
// versions and StateLayout need not know the version.
std::string StateFileHeaderWithDevices() {
    std::string s(kMagic, 8);
    Put32(s, kStateVersion);
    Put32(s, kBlocks + 1);  // DEVC last
    return s;
}

// The order and widths must match the offsets in ParseStateHead: four int32 reach 16, six float64
// reach 64, two int64 reach 80, four single bytes reach 84 and three int32 reach 96.
std::string StateHeadData(const TModel& m, const TRunState& run) {
    std::string s;
    for (int32_t v : {m.N1, m.N2, m.N3, run.CalcState}) Put32(s, uint32_t(v));
    for (double v : {m.dT, m.FirePeak, m.FireGrowth, m.FireEnd, m.LastHeat, run.ModelTime}) PutF64(s, v);
    Put64(s, uint64_t(m.FireStep));
    Put64(s, uint64_t(run.Iterations));
    s.push_back(char(m.SeedFuel));
    s.push_back(char(m.FireArmed ? 1 : 0));
    s.push_back(char(run.HasProbe ? 1 : 0));
    // Fills the fourth single byte, so that the probe's cell starts at offset 84; the reader
    // insists on 0.
    s.push_back(0);
    for (int32_t v : {run.ProbeI, run.ProbeJ, run.ProbeK}) Put32(s, uint32_t(v));
    return s;
}

std::string StateProbeData(const TRunState& run) {
    std::string s;
    // Written even for an empty history, whose block is then just these 8 bytes, the least that
    // ReadProbe accepts.
    Put64(s, run.ProbeHistory.size());
    for (const TProbeSample& p : run.ProbeHistory) {
        Put64(s, uint64_t(p.Iteration));
        for (double v : {p.Time, p.U1, p.U2, p.U3, p.P, p.Rho, p.T, p.Fuel}) PutF64(s, v);
    }
    return s;
}

std::string StateBlock(const char* tag, const std::string& data) {
    std::string s(tag, 4);
    Put64(s, data.size());
    s += data;
    Put32(s, StateCrc(0, data.data(), data.size()));
    return s;
}

// Reads every field first and checks afterwards, so that a message can name several values at
// once. The caller must pass all of HEAD's bytes, as the length is not tested here.
TStateHead ParseStateHead(const std::string& file, const std::string& d) {
    TStateHead h;
    h.N1 = GetI32(d, 0);
    h.N2 = GetI32(d, 4);
    h.N3 = GetI32(d, 8);
    h.Run.CalcState = GetI32(d, 12);
    h.dT = GetF64(d, 16);
    h.FirePeak = GetF64(d, 24);
    h.FireGrowth = GetF64(d, 32);
    h.FireEnd = GetF64(d, 40);
    h.LastHeat = GetF64(d, 48);
    h.Run.ModelTime = GetF64(d, 56);
    h.FireStep = int64_t(Get(d, 64, 8));
    h.Run.Iterations = int64_t(Get(d, 72, 8));
    h.SeedFuel = uint8_t(d[80]);
    // Any byte but 1 reads as false here and in the probe's flag; the loop over the raw bytes
    // further down refuses 2 to 255.
    h.FireArmed = d[81] == 1;
    h.Run.HasProbe = d[82] == 1;
    h.Run.ProbeI = GetI32(d, 84);
    h.Run.ProbeJ = GetI32(d, 88);
    h.Run.ProbeK = GetI32(d, 92);
    auto bad = [&](const std::string& what) { throw StateError(StateError::kContents, file, what); };
    // The sizes are checked before anything else, because once this returns StateLayout multiplies
    // them and the grid is allocated from them.
    for (int32_t n : {h.N1, h.N2, h.N3})
        if (n < 1 || n > kMaxCells)
            throw StateError(StateError::kSizes, file,
                             "a grid of " + std::to_string(h.N1) + " x " + std::to_string(h.N2) + " x " +
                                 std::to_string(h.N3) + " cells, each from 1 to " + std::to_string(kMaxCells));
    // The negated test refuses NaN along with 0 and negative steps. Infinity is above 0 and needs
    // the second test.
    if (!(h.dT > 0.0) || !std::isfinite(h.dT)) bad("time step " + std::to_string(h.dT));
    for (double v : {h.FirePeak, h.FireGrowth, h.FireEnd, h.LastHeat, h.Run.ModelTime})
        if (!std::isfinite(v)) bad("a number that is not finite");
    if (h.Run.Iterations < 0 || h.FireStep < 0) bad("a negative count of iterations");
    // What no run writes: each of these would be taken as something else,
    // or would make the run go on otherwise than the one that wrote it.
    const std::pair<const char*, int> flags[] = {{"the fuel seed", 80}, {"the fire curve's flag", 81},
                                                 {"the probe's flag", 82}, {"the reserved byte", 83}};
    for (const auto& [name, at] : flags)
        if (uint8_t(d[size_t(at)]) > (at == 83 ? 0 : 1))
            bad(std::string(name) + " " + std::to_string(uint8_t(d[size_t(at)])) + (at == 83 ? ", not 0" : ", not 0 or 1"));
    if (h.Run.CalcState < 0 || h.Run.CalcState >= kStateCalcStates)
        bad("calculation state " + std::to_string(h.Run.CalcState) + ", not 0 to " + std::to_string(kStateCalcStates - 1));
    // Counted on from here, the count must stay exact in a double and in
    // int64_t: more than any run can reach.
    if (h.Run.Iterations > kMaxStateIterations)
        bad(std::to_string(h.Run.Iterations) + " iterations, more than a run can reach (" +
            std::to_string(kMaxStateIterations) + ")");
    // Every run keeps its step from the new calculation on: its clock is
    // that of its count of steps of dT.
    TModelClock clock;
    clock.AddRepeated(h.dT, h.Run.Iterations);
    // Bits are compared and not values: under == a stored -0.0 would pass for 0.0, yet it would
    // give other bytes when saved again.
    if (std::bit_cast<uint64_t>(clock.Time()) != std::bit_cast<uint64_t>(h.Run.ModelTime))
        bad("a model time of " + Exact(h.Run.ModelTime) + ", where " + std::to_string(h.Run.Iterations) +
            " iterations of " + Exact(h.dT) + " give " + Exact(clock.Time()));
    // The curve may lag behind the run but not lead it: step 5 after 8 iterations is taken, step 9
    // is refused.
    if (h.FireStep > h.Run.Iterations)
        bad("the fire curve at step " + std::to_string(h.FireStep) + " after " + std::to_string(h.Run.Iterations) +
            " iterations");
    if (!h.FireArmed && h.FireStep != 0)
        bad("the fire curve at step " + std::to_string(h.FireStep) + " without being lit");
    if (h.LastHeat < 0.0 || (h.Run.Iterations == 0 && h.LastHeat != 0.0))
        bad("the last iteration's heat " + Exact(h.LastHeat) +
            (h.LastHeat < 0.0 ? ", below 0" : " before the first iteration"));
    // A probe's cell counts from 1. Index 0 exists in the arrays but is no place for a probe.
    if (h.Run.HasProbe && (h.Run.ProbeI < 1 || h.Run.ProbeI > h.N1 || h.Run.ProbeJ < 1 || h.Run.ProbeJ > h.N2 ||
                           h.Run.ProbeK < 1 || h.Run.ProbeK > h.N3))
        bad("the probe's cell lies outside the grid");
    if (!h.Run.HasProbe && (h.Run.ProbeI != 0 || h.Run.ProbeJ != 0 || h.Run.ProbeK != 0))
        bad("a probe's cell without a probe");
    return h;
}

void PrepareStateModel(TModel& m, const TStateHead& head) {
    // A plan holds the codes alone; a state that is to go on calculating needs the nine arrays
    // too. This and the sizes must be set before AllocateGrid.
    m.PlanOnly = false;
    m.N1 = head.N1;
    m.N2 = head.N2;
    m.N3 = head.N3;
    AllocateGrid(m);
    m.dT = head.dT;
    // The curve's numbers; the reset that follows disarms it.
    m.Fire() = head.Fire();
}

void ResetForState(TModel& m) {
    // The caller has put the codes straight into Cells, so the model has to be told that they
    // changed before its fields are reset for them.
    m.CellsChanged = true;
    ResetFields(m);
}

// Must come after ResetForState, which disarms the curve that PrepareStateModel copied; that is
// why the curve is assigned a second time.
void FinishStateModel(TModel& m, const TStateHead& head) {
    m.SeedFuel = head.SeedFuel;
    m.Fire() = head.Fire();
    m.LastHeat = head.LastHeat;
    m.FloatAlarm = false;
}

void SaveStateFile(const std::filesystem::path& path, const TModel& m, const TRunState& run) {
    // The byte counts written below come from N1, N2 and N3 and the data from the arrays. If the
    // two disagreed, out.write could run past the end of an array.
    if (!ArraysMatchSizes(m)) throw StateError(StateError::kContents, path.string(), "the grid is not allocated");
    // Without devices and events the file is version 1, as before them.
    const bool withDevices = !m.Devices.empty() || !m.Events.empty();
    try {
        SaveFileAtomically(path, [&](std::ostream& out) {
            out << (withDevices ? StateFileHeaderWithDevices() : StateFileHeader())
                << StateBlock(kHeadTag, StateHeadData(m, run));
            const TStateLayout l = StateLayout(m.N1, m.N2, m.N3);
            for (int a = 0; a < kStateArrays; ++a) {
                // The arrays go out straight from the model's memory, with frame and CRC written
                // around them. StateBlock would first copy each one into a string.
                std::string frame(kStateArrayTags[a], 4);
                Put64(frame, l.ArrayBytes[a]);
                out << frame;
                const char* p = static_cast<const char*>(StateArrayData(m, a));
                out.write(p, std::streamsize(l.ArrayBytes[a]));
                std::string crc;
                Put32(crc, StateCrc(0, p, l.ArrayBytes[a]));
                out << crc;
            }
            out << StateBlock(kProbeTag, StateProbeData(run));
            // Last in the file, as ReadDevices requires and as the header's block count already
            // announced.
            if (withDevices) out << StateBlock(kDevicesTag, StateDevicesData(m, run));
        });
    } catch (const ProjectError& e) {
        // Turned into the one error type that callers of state files handle, keeping the action
        // and the system's error number; EIO is used where none was recorded.
        throw StateError(StateError::kSystem, path.string(), e.Action, e.Errno != 0 ? e.Errno : EIO);
    }
}

void LoadStateFile(const std::filesystem::path& path, TModel& m, TRunState& run) {
    TStateReader in(path);
    const std::string file = path.string();
    const TStateHead head = ReadHeaderAndHead(in, file);
    const TStateLayout l = StateLayout(head.N1, head.N2, head.N3);

    // Filled apart from m, so a throw anywhere below simply drops it. Until the move at the end
    // the arrays of both models are in memory together.
    TModel fresh;
    fresh.Threads = m.Threads;
    try {
        PrepareStateModel(fresh, head);
    } catch (const AllocError& e) {
        // The sizes that could not be allocated came from the file, so this is reported as a fault
        // of its sizes.
        throw StateError(StateError::kSizes, file, EnglishText(AllocMessage(e)));
    }
    for (int a = 0; a < kStateArrays; ++a) {
        in.Frame(kStateArrayTags[a], l.ArrayBytes[a]);
        void* to = a == 0 ? static_cast<void*>(fresh.Cells.v.data()) : StateArrayData(fresh, a);
        // a == 1 is the first pass with CELL read and its CRC checked. An earlier reset would work
        // from codes not yet there, a later one would overwrite arrays already read.
        if (a == 1) ResetForState(fresh);  // the codes are in: the reset places what they impose
        in.Read(to, l.ArrayBytes[a]);
        in.CheckCrc(kStateArrayTags[a], StateCrc(0, to, l.ArrayBytes[a]));
    }
    // The reset came after the codes; the arrays read after it are the state's.
    TRunState r = head.Run;
    // r starts from HEAD's part of the run, which has no history. PROB and then DEVC complete it,
    // in the order in which they follow INCR in the file.
    r.ProbeHistory = ReadProbe(in, l, head.Version, head.Run.Iterations);
    if (head.Version == kStateVersion) ReadDevices(in, file, fresh, r);
    FinishStateModel(fresh, head);
    m = std::move(fresh);
    run = std::move(r);
}

TStateOutline ReadStateOutline(const std::filesystem::path& path, TModel& plan) {
    TStateReader in(path);
    const std::string file = path.string();
    TStateOutline o;
    o.Head = ReadHeaderAndHead(in, file);
    const TStateHead& head = o.Head;
    const TStateLayout l = StateLayout(head.N1, head.N2, head.N3);
    // Set before AllocateGrid, so that memory is taken for the codes only. Unlike LoadStateFile,
    // this function fills the caller's model as it reads, so after a throw plan may be half filled
    // and must not be used.
    plan.PlanOnly = true;
    plan.N1 = head.N1, plan.N2 = head.N2, plan.N3 = head.N3;
    try {
        AllocateGrid(plan);
    } catch (const AllocError& e) {
        throw StateError(StateError::kSizes, file, EnglishText(AllocMessage(e)));
    }
    plan.dT = head.dT;
    plan.Fire() = head.Fire();
    plan.CellsChanged = true;
    in.Frame(kStateArrayTags[0], l.ArrayBytes[0]);
    in.Read(plan.Cells.v.data(), l.ArrayBytes[0]);
    in.CheckCrc(kStateArrayTags[0], StateCrc(0, plan.Cells.v.data(), l.ArrayBytes[0]));
    o.ArrayCrc[0] = StateCrc(0, plan.Cells.v.data(), l.ArrayBytes[0]);
    for (int a = 1; a < kStateArrays; ++a) {
        in.Frame(kStateArrayTags[a], l.ArrayBytes[a]);
        // Skip leaves the reader at the trailer, so the next bytes are the CRC that the file gives
        // for this array. Nothing has been compared with it yet.
        in.Skip(l.ArrayBytes[a]);
        o.ArrayCrc[a] = uint32_t(Get(in.ReadText(kStateBlockTrailer), 0, 4));
    }
    o.Head.Run.ProbeHistory = ReadProbe(in, l, head.Version, head.Run.Iterations);
    // Possible only now that plan has its grid sizes, against which the devices and events are
    // checked.
    if (head.Version == kStateVersion) ReadDevices(in, file, plan, o.Head.Run);
    return o;
}

}  // namespace ferlan
