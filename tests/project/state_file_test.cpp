// State files: a run continued from one goes on to the same bits; files that
// are cut short, damaged, of another version or of absurd sizes are refused
// with the file named and the model kept.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "project/atomic_file.h"
#include "project/run_text.h"
#include "project/state_file.h"
#include "support/same_bits.h"
#include "support/small_model.h"
#include "support/state_bytes.h"
#include "support/temp_dir.h"

namespace ferlan {
namespace {

namespace fs = std::filesystem;
using support::SameState;

// Binary mode keeps each byte as it lies on disk, which the offset arithmetic in the tests relies
// on. A file that cannot be opened gives an empty string, not an error, so a comparison against
// the expected bytes has to catch it.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and a load on
// the next line sees the whole file. An existing file is cut to nothing first, which lets the
// loops below reuse one name for every case. A failed write is not reported.
void Spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A lit room with a fire curve: sources on the outer faces, two seats.
TModel LitRoom() {
    // Every call builds the same model, and the comparisons of two separately built rooms depend
    // on that. The fields are reset here, not in MakeModel, because the seats and the fire curve
    // must be set first; Ignite comes last, on the finished fields.
    TModel m = support::MakeModel(9, 7, 6, {.outer = true, .reset = false});
    // Or-ing adds the seat to whatever code the cell already carries instead of replacing it.
    m.Cells(4, 4, 3) |= kFireSeat;
    m.Cells(5, 3, 4) |= kFireSeat;
    m.CellsChanged = true;
    // SomeRun multiplies its iterations by the same 0.002. The loader compares the stored model
    // time with what that many steps of dT give, so changing one without the other makes good
    // files fail to load.
    m.dT = 0.002;
    m.FirePeak = 30.0;
    m.FireGrowth = 4000.0;
    m.FireEnd = 0.05;
    m.SeedFuel = 1;
    ResetFields(m);
    Ignite(m);
    return m;
}

void Iterate(TModel& m, int n) {
    for (int s = 0; s < n; ++s) CalcIteration(m);
}

// Invented run numbers rather than ones measured from a model: one probe row for each iteration
// from 1 up, and none for a count of 0. The probe cell 4, 4, 3 lies inside LitRoom's 9 x 7 x 6
// grid, as the loader demands. Dividing by 3 gives values with no short binary form, so a loss of
// digits on the way through the file would show.
TRunState SomeRun(int64_t iterations) {
    TRunState r;
    r.Iterations = iterations;
    r.ModelTime = 0.002 * double(iterations);
    r.CalcState = 2;
    r.HasProbe = true;
    r.ProbeI = 4, r.ProbeJ = 4, r.ProbeK = 3;
    for (int64_t n = 1; n <= iterations; ++n)
        r.ProbeHistory.push_back({n, 0.002 * double(n), 1.5, -2.25, 3.0, 4.0, 5.0, 6.0, double(n) / 3.0});
    return r;
}

class StateFile : public ::testing::Test {
protected:
    // Must stay above the path below, whose initializer uses it: members are initialized in the
    // order they are declared.
    const support::TTempDir tmp{"ferlan-state-test"};
    const fs::path file = tmp / "s.zvs";
};

// N iterations, a save, a load into a model of another grid and M more give
// every array to the bit as N + M in one go; the run's numbers come back.
TEST_F(StateFile, ARunContinuedFromItsStateEndsToTheSameBits) {
    // The split 0 and 7 saves before any iteration, with an empty probe history; 13 and 1 saves
    // just before the end.
    for (const auto& [n, more] : {std::pair{0, 7}, {5, 9}, {13, 1}}) {
        SCOPED_TRACE(std::to_string(n) + " then " + std::to_string(more));
        TModel whole = LitRoom();
        Iterate(whole, n + more);

        TModel first = LitRoom();
        Iterate(first, n);
        const TRunState run = SomeRun(n);
        SaveStateFile(file, first, run);

        // Starting from a 3 x 3 x 3 grid means that no array can match by accident: the load has
        // to bring its own sizes as well as the values.
        TModel next = support::MakeModel(3, 3, 3);
        next.Threads = 1;  // the thread count is the process's own and stays
        TRunState back;
        LoadStateFile(file, next, back);
        EXPECT_EQ(next.Threads, 1);
        // Compared once before iterating, so that a fault in saving or loading is told apart from
        // one that shows up only in the further steps.
        EXPECT_TRUE(SameState(next, first));
        EXPECT_EQ(back.Iterations, run.Iterations);
        EXPECT_EQ(back.CalcState, 2);
        EXPECT_TRUE(support::SameBits(back.ModelTime, run.ModelTime));
        // Packs the three indices into one number: 4 * 100 + 4 * 10 + 3 = 443. This is unambiguous
        // while each is a single digit.
        EXPECT_EQ(back.ProbeI * 100 + back.ProbeJ * 10 + back.ProbeK, 443);
        ASSERT_EQ(back.ProbeHistory.size(), run.ProbeHistory.size());
        // The sizes were asserted equal above, so both indexings stay in range. Comparing bytes is
        // stricter than ==, which would take 0 and -0 for the same.
        for (size_t r = 0; r < run.ProbeHistory.size(); ++r)
            EXPECT_EQ(std::memcmp(&back.ProbeHistory[r], &run.ProbeHistory[r], sizeof(TProbeSample)), 0) << r;

        Iterate(next, more);
        // Two runs that had both blown up could still agree bit for bit, so the reference run must
        // hold real numbers for the last comparison to mean anything.
        EXPECT_FALSE(support::AnyNaNInCells(whole.T));
        EXPECT_FALSE(support::AnyNaNInCells(whole.U1));
        EXPECT_TRUE(SameState(next, whole));
    }
}

// The layout the processes of a parallel run write into: each array where
// StateLayout puts it, CRC-32 after its data.
TEST_F(StateFile, ArraysLieWhereTheLayoutSays) {
    TModel m = LitRoom();
    Iterate(m, 3);
    SaveStateFile(file, m, SomeRun(3));
    const std::string b = Slurp(file);
    const TStateLayout l = StateLayout(m.N1, m.N2, m.N3);
    EXPECT_EQ(b.compare(0, 8, "FERLSTAT"), 0);
    // The layout's offsets point at a block's data. The frame stands kStateBlockFrame bytes before
    // it and opens with the four-letter tag.
    EXPECT_EQ(b.compare(size_t(l.HeadAt) - kStateBlockFrame, 4, "HEAD"), 0);
    for (int a = 0; a < kStateArrays; ++a) {
        SCOPED_TRACE(kStateArrayTags[a]);
        // The 4 is the checksum after the data. This is an assertion that stops the test, since
        // the raw reads below would otherwise run past the end of the string.
        ASSERT_LE(l.ArrayAt[a] + l.ArrayBytes[a] + 4, b.size());
        EXPECT_EQ(b.compare(size_t(l.ArrayAt[a]) - kStateBlockFrame, 4, kStateArrayTags[a]), 0);
        EXPECT_EQ(std::memcmp(b.data() + l.ArrayAt[a], StateArrayData(m, a), size_t(l.ArrayBytes[a])), 0);
        uint32_t crc = 0;
        // Copied out rather than read through a pointer, because nothing here promises that the
        // offset is aligned for a 32-bit number.
        std::memcpy(&crc, b.data() + l.ArrayAt[a] + l.ArrayBytes[a], 4);
        EXPECT_EQ(crc, StateCrc(0, StateArrayData(m, a), l.ArrayBytes[a]));
        // Two halves' CRCs make the whole one's, as parallel writers combine them.
        const uint64_t half = l.ArrayBytes[a] / 2;
        // The half is rounded down, so for an odd length the second part is one byte longer.
        // StateCrcCombine therefore takes the second part's own length, not the half.
        const auto* p = static_cast<const char*>(StateArrayData(m, a));
        EXPECT_EQ(StateCrcCombine(StateCrc(0, p, half), StateCrc(0, p + half, l.ArrayBytes[a] - half),
                                  l.ArrayBytes[a] - half),
                  crc);
    }
    EXPECT_EQ(b.compare(size_t(l.ProbeAt) - kStateBlockFrame, 4, "PROB"), 0);
}

// Every way a file can be wrong: refused with the file named and what is
// wrong, the model and the run as they were.
TEST_F(StateFile, BadFilesAreRefusedAndTheModelKept) {
    TModel saved = LitRoom();
    Iterate(saved, 2);
    SaveStateFile(file, saved, SomeRun(2));
    const std::string good = Slurp(file);
    const TStateLayout l = StateLayout(saved.N1, saved.N2, saved.N3);
    // Flips one bit in a copy and leaves the stored checksum alone, so the two no longer agree.
    auto flipped = [&](uint64_t at) {
        std::string b = good;
        b[size_t(at)] = char(b[size_t(at)] ^ 0x10);
        return b;
    };
    auto put32 = [&](size_t at, uint32_t v) {
        std::string b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    // A head whose numbers are changed with its checksum made to match.
    auto head32 = [&](size_t at, uint32_t v) {
        // The checksum is recomputed over the changed head; without that, each of these cases
        // would stop at the checksum and never reach the check of the number itself. The position
        // counts from the start of the head's data.
        std::string b = put32(size_t(l.HeadAt) + at, v);
        const uint32_t crc = StateCrc(0, b.data() + l.HeadAt, kStateHeadBytes);
        std::memcpy(b.data() + l.HeadAt + kStateHeadBytes, &crc, 4);
        return b;
    };
    struct TCase {
        const char* name;
        std::string bytes;
        StateError::TFault fault;
        const char* words;  // in the English message
    };
    // The expected fault also fixes which check speaks first. On the 9 x 7 x 6 grid, 5000 cells
    // are refused as a size, while 900 are an acceptable size that needs more bytes than there
    // are, hence cut short. A file ending inside an array is cut short too, but one byte missing
    // or extra at the very end is a wrong size. Version 2 passes the version check and fails on
    // its number of blocks.
    const std::vector<TCase> cases = {
        {"empty", "", StateError::kNotState, "not a state file"},
        {"a project file", "N1 = 5\r\nN2 = 5\r\n", StateError::kNotState, "not a state file"},
        {"the magic word alone", "FERLSTAT", StateError::kTruncated, "cut short"},
        {"cut in the head", good.substr(0, 40), StateError::kTruncated, "cut short"},
        {"cut in the codes", good.substr(0, size_t(l.ArrayAt[0]) + 10), StateError::kTruncated, "cut short"},
        {"cut in the last array", good.substr(0, size_t(l.ArrayAt[9]) + 100), StateError::kTruncated, "cut short"},
        {"one byte short", good.substr(0, good.size() - 1), StateError::kSizes, "sizes are wrong"},
        {"a byte too many", good + "x", StateError::kSizes, "sizes are wrong"},
        {"another version", put32(8, 3), StateError::kVersion, "format version 3"},
        {"version 2 without the devices' block", put32(8, 2), StateError::kSizes, "number of blocks"},
        {"a grid of 5000 cells", head32(0, 5000), StateError::kSizes, "5000 x 7 x 6"},
        {"a grid of no cells", head32(8, 0), StateError::kSizes, "9 x 7 x 0"},
        {"a larger grid than the file holds", head32(0, 900), StateError::kTruncated, "cut short"},
        {"the probe outside the grid", head32(84, 10), StateError::kContents, "probe"},
        {"a damaged head", flipped(l.HeadAt + 20), StateError::kChecksum, "block HEAD"},
        {"a damaged code", flipped(l.ArrayAt[0] + 30), StateError::kChecksum, "block CELL"},
        {"a damaged temperature", flipped(l.ArrayAt[6] + 800), StateError::kChecksum, "block T "},
        {"a damaged Incr", flipped(l.ArrayAt[9] + l.ArrayBytes[9] - 1), StateError::kChecksum, "block INCR"},
        {"a damaged probe row", flipped(l.ProbeAt + 20), StateError::kChecksum, "block PROB"},
        {"a damaged checksum", flipped(l.ArrayAt[3] + l.ArrayBytes[3]), StateError::kChecksum, "block U3 "},
        // A frame names its block without the spaces that pad the tag.
        {"another tag before U1", flipped(l.ArrayAt[1] - kStateBlockFrame), StateError::kSizes,
         "block U1 is missing"},
        {"another length before T", flipped(l.ArrayAt[6] - kStateBlockFrame + 5), StateError::kSizes,
         "block T does not match the grid's sizes"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path bad = tmp / "bad.zvs";
        Spit(bad, c.bytes);
        TModel m = LitRoom();
        const TModel before = m;
        // One iteration, where the file holds two, so a run that was partly overwritten before the
        // refusal would be noticed.
        TRunState run = SomeRun(1);
        try {
            LoadStateFile(bad, m, run);
            ADD_FAILURE() << "loaded";
        } catch (const StateError& e) {
            EXPECT_EQ(e.Fault, c.fault) << e.what();
            const std::string what = e.what();
            // rfind with position 0 can match only at the start, so this asks that the message
            // begin with the quoted path.
            EXPECT_EQ(what.rfind("'" + bad.string() + "': ", 0), 0u) << what;
            EXPECT_NE(what.find(c.words), std::string::npos) << what;
            EXPECT_NE(StateErrorText(e).find(bad.string()), std::string::npos) << StateErrorText(e);
        }
        EXPECT_TRUE(SameState(m, before));
        EXPECT_EQ(run.Iterations, 1);
        EXPECT_EQ(run.ProbeHistory.size(), 1u);
    }
    // Files that cannot be read at all.
    TModel m = LitRoom();
    TRunState run;
    // One path that does not exist and one that exists but is a directory; both count as a system
    // fault rather than as a bad file.
    for (const fs::path& p : {tmp / "missing.zvs", tmp.path()}) {
        SCOPED_TRACE(p.string());
        try {
            LoadStateFile(p, m, run);
            ADD_FAILURE() << "loaded";
        } catch (const StateError& e) {
            EXPECT_EQ(e.Fault, StateError::kSystem);
            EXPECT_NE(std::string(e.what()).find(p.string()), std::string::npos);
        }
    }
}

// Numbers no run writes, behind a checksum that matches: refused, naming
// what is wrong; a count of 10^12 with its own model time loads at once.
TEST_F(StateFile, ValuesNoRunWritesAreRefused) {
    namespace at = support::head_at;
    using support::WithHead;
    using support::WithProbe;
    TModel saved = LitRoom();
    Iterate(saved, 2);
    TRunState run = SomeRun(2);
    TModelClock clock;
    // The time comes from the same clock the runs use, because the loader refuses one that is off
    // by a single bit. The unaltered file has to be acceptable, or the cases below would fail for
    // a reason other than their own.
    clock.AddRepeated(saved.dT, 2);
    run.ModelTime = clock.Time();
    SaveStateFile(file, saved, run);
    const std::string good = Slurp(file);
    // Several cases lean on these values: a fire step of 3 is too many only after 2 iterations,
    // and clearing the flag is a contradiction only while the step is not 0.
    ASSERT_TRUE(saved.FireArmed);
    ASSERT_EQ(saved.FireStep, 2);
    // Each case breaks one rule and leaves the rest intact. Heat before any iteration therefore
    // also sets the count, the time and the fire step to 0, or an earlier rule would answer first.
    // In the probe block the rows start at byte 8, are 72 bytes long and open with their
    // iteration, so 8 + 72 is the second row.
    const struct {
        const char* name;
        std::string bytes;
        const char* words;
    } cases[] = {
        {"calculation state -1", WithHead(good, at::kCalcState, int32_t(-1)), "calculation state -1, not 0 to 3"},
        {"calculation state 10^6", WithHead(good, at::kCalcState, int32_t(1000000)), "calculation state 1000000"},
        {"fuel seed 2", WithHead(good, at::kSeedFuel, uint8_t(2)), "the fuel seed 2, not 0 or 1"},
        {"fuel seed 255", WithHead(good, at::kSeedFuel, uint8_t(255)), "the fuel seed 255"},
        {"fire curve flag 2", WithHead(good, at::kFireArmed, uint8_t(2)), "the fire curve's flag 2"},
        {"fire curve flag 255", WithHead(good, at::kFireArmed, uint8_t(255)), "the fire curve's flag 255"},
        {"probe flag 7", WithHead(good, at::kHasProbe, uint8_t(7)), "the probe's flag 7"},
        {"reserved byte", WithHead(good, at::kReserved, uint8_t(1)), "the reserved byte 1, not 0"},
        {"model time -1", WithHead(good, at::kModelTime, -1.0), "a model time of -1, where 2 iterations of"},
        {"model time 1e300", WithHead(good, at::kModelTime, 1e300), "a model time of 1.0000000000000001e+300"},
        {"model time one bit off", WithHead(good, at::kModelTime, std::nextafter(clock.Time(), 1.0)), "a model time"},
        {"a count beyond 2^53", WithHead(good, at::kIterations, (int64_t(1) << 53) + 1),
         "9007199254740993 iterations, more than a run can reach"},
        {"a count of 10^12 with the time of 2", WithHead(good, at::kIterations, int64_t(1000000000000)),
         "where 1000000000000 iterations of 0.002 give"},
        {"fire step beyond the count", WithHead(good, at::kFireStep, int64_t(3)),
         "the fire curve at step 3 after 2 iterations"},
        {"fire step unlit", WithHead(good, at::kFireArmed, uint8_t(0)), "the fire curve at step 2 without being lit"},
        {"negative last heat", WithHead(good, at::kLastHeat, -1.0), "the last iteration's heat -1, below 0"},
        {"heat before any iteration",
         WithHead(WithHead(WithHead(WithHead(good, at::kIterations, int64_t(0)), at::kModelTime, 0.0), at::kFireStep,
                           int64_t(0)),
                  at::kLastHeat, 1.0),
         "heat 1 before the first iteration"},
        {"a probe row at iteration -1", WithProbe(good, 8, int64_t(-1)), "a probe row of iteration -1, outside 0 to 2"},
        {"a probe row after the count", WithProbe(good, 8 + 72, int64_t(3)), "a probe row of iteration 3"},
        {"a probe's cell without a probe", WithHead(good, at::kHasProbe, uint8_t(0)), "a probe's cell without a probe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Spit(tmp / "bad.zvs", c.bytes);
        TModel m = LitRoom();
        const TModel before = m;
        TRunState back;
        try {
            LoadStateFile(tmp / "bad.zvs", m, back);
            ADD_FAILURE() << "loaded";
        } catch (const StateError& e) {
            EXPECT_EQ(e.Fault, StateError::kContents) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
        // Reading only the outline must refuse the same files, so a bad one is not first accepted
        // there and then rejected by the full load.
        TModel plan;
        EXPECT_THROW(ReadStateOutline(tmp / "bad.zvs", plan), StateError);
        EXPECT_TRUE(SameState(m, before));
    }
    // A count no loop could replay, with the model time it gives.
    TModelClock far;
    // The time is about 0.002 * 10^12 = 2 * 10^9, reached without looping. The fire step of 2 and
    // the probe rows of iterations 1 and 2 remain valid, since they only have to lie within the
    // count.
    far.AddRepeated(saved.dT, 1000000000000);
    Spit(tmp / "far.zvs", WithHead(WithHead(good, at::kIterations, int64_t(1000000000000)), at::kModelTime, far.Time()));
    TModel m;
    TRunState back;
    LoadStateFile(tmp / "far.zvs", m, back);
    EXPECT_EQ(back.Iterations, 1000000000000);
    EXPECT_TRUE(SameState(m, saved));
}

// A save that fails leaves what stood under the name, and no temporary file.
TEST_F(StateFile, AFailedSaveKeepsTheOldFile) {
    Spit(file, "old");
    TModel m = LitRoom();
    fs::create_directory(tmp / "d");
    // The first path has a parent directory that does not exist; the second is itself a directory,
    // which a file cannot replace.
    for (const fs::path& p : {tmp / "no" / "s.zvs", tmp / "d"}) {
        SCOPED_TRACE(p.string());
        EXPECT_THROW(SaveStateFile(p, m, {}), StateError);
    }
    // A model without a grid has nothing to save.
    TModel none;
    // Aimed at the existing file on purpose: the refusal must come before anything under that name
    // is touched.
    EXPECT_THROW(SaveStateFile(file, none, {}), StateError);
    EXPECT_EQ(Slurp(file), "old");
    size_t files = 0;
    // Counts the regular files directly in the directory, so the subdirectory d is left out. The
    // single one expected is the old file; a leftover temporary beside it would make two.
    for (const auto& e : fs::directory_iterator(tmp.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace ferlan
