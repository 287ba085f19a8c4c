// The headless runner as a user calls it: arguments, input files, exit
// status, messages and the dump.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <locale.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "project/run_text.h"
#include "solver/model.h"
#include "support/same_bits.h"
#include "support/small_model.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ferlan::support::TTempDir;

// One finished run of the program. The status starts at -1, so a default Result can't be taken for
// a clean exit with 0.
struct Result {
    int status = -1;
    std::string out;  // stdout and stderr together
    std::string err;  // stderr alone
};

// Reads the whole file as bytes. A file that can't be opened gives an empty string, not an error,
// so a run's exit status has to be checked before two of its files are compared, or two missing
// files would count as equal.
std::string Slurp(const fs::path& p) {
    // Binary mode keeps the \r\n of project files and the raw bytes of dumps as they are on disk.
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `env` goes in front of the command: variable settings such as
// "LC_ALL=C", or an env(1) call that also removes some.
Result RunBatch(const std::string& args, const std::string& env = "") {
    // The command is one line of shell text. Quotes inside args are therefore the shell's: ''
    // passes an empty argument and ' 5' one with a leading space. With no env the line just starts
    // with a blank.
    const ferlan::support::TCommandResult c = ferlan::support::RunShellCommand(env + " " + FERLAN_BATCH + " " + args);
    // The two streams are joined, not interleaved: stdout first, stderr after it. A message can be
    // looked for in out whichever stream carried it, while err tells which stream it was.
    return Result{c.status, c.out + c.err, c.err};
}

// Counts occurrences that don't overlap: "aa" is found twice in "aaaa", because the search goes on
// behind each match. The text looked for must not be empty, or the search would stay where it is.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Whether the C library has the locale, i.e. it has been generated here.
bool HaveLocale(const char* name) {
    // A null base asks for a new locale object, so the test process keeps its own locale. An
    // unknown name gives null; a locale that was made has to be freed again.
    const locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return false;
    freelocale(loc);
    return true;
}

// A macro, not a function, because GTEST_SKIP returns from the function it stands in. Expanded in
// the test body it ends the test; in a helper it would end just the helper.
#define SKIP_WITHOUT_LOCALE(name) \
    if (!HaveLocale(name)) GTEST_SKIP() << "locale " << (name) << " is not generated on this machine"

// The fields of a dump, in the order it holds them.
enum DumpField { kU1, kU2, kU3, kP, kRho, kT, kFuel, kDumpFields };
const char* const kDumpFieldNames[kDumpFields] = {"U1", "U2", "U3", "P", "Rho", "T", "Fuel"};

// A dump taken apart for the tests. Sizes and values are good only after a Read that returned
// true: a refused dump may already have changed the sizes while the values of an earlier dump
// stay.
struct Dump {
    int32_t n1 = 0, n2 = 0, n3 = 0;
    std::vector<double> values;  // field, then i, j, k as in the file

    // False when the bytes are not a whole dump.
    bool Read(const std::string& b) {
        // Puts a little-endian number together from its highest byte down, whatever the byte order
        // of the machine. The bytes 03 00 00 00 give 3. The caller makes sure that the bytes
        // exist.
        auto le = [&](size_t at, int bytes) {
            uint64_t u = 0;
            for (int n = bytes - 1; n >= 0; --n) u = (u << 8) | uint8_t(b[at + size_t(n)]);
            return u;
        };
        // The header is 20 bytes: 8 of signature and three sizes of 4 bytes each. The length is
        // tested first, so the three reads below stay inside the string.
        if (b.size() < 20 || b.compare(0, 8, "FERLDMP1") != 0) return false;
        n1 = int32_t(uint32_t(le(8, 4)));
        n2 = int32_t(uint32_t(le(12, 4)));
        n3 = int32_t(uint32_t(le(16, 4)));
        // The sizes are signed. A negative one must be stopped here, before the conversion to
        // size_t turns it into a huge count.
        if (n1 < 1 || n2 < 1 || n3 < 1) return false;
        const size_t count = size_t(kDumpFields) * size_t(n1) * size_t(n2) * size_t(n3);
        // The length must match exactly, so both a cut-off dump and one with bytes behind it are
        // refused. A 3 x 2 x 1 grid has 7 * 6 = 42 values and needs 20 + 336 = 356 bytes. The test
        // also comes before the resize, so a wrong header can't ask for memory the file doesn't
        // back.
        if (b.size() != 20 + 8 * count) return false;
        values.resize(count);
        for (size_t n = 0; n < count; ++n) {
            const uint64_t u = le(20 + 8 * n, 8);
            // The bits are copied, not converted, so NANs, infinities and the sign of a zero
            // arrive as written.
            std::memcpy(&values[n], &u, 8);
        }
        return true;
    }
    // Cells count from 1 as in the program's files, fields from 0. The last index runs fastest: in
    // a 3 x 2 x 1 dump, P (field 3) of cell 2 1 1 is value ((3 * 3 + 1) * 2 + 0) * 1 + 0 = 20.
    // Nothing is range-checked, so the indices must lie within n1, n2 and n3.
    double At(int field, int32_t i, int32_t j, int32_t k) const {
        return values[((size_t(field) * size_t(n1) + size_t(i - 1)) * size_t(n2) + size_t(j - 1)) * size_t(n3) +
                      size_t(k - 1)];
    }
};

class Batch : public ::testing::Test {
protected:
    // Creates the file or replaces an old one and returns its full path, ready for the command
    // line. The stream is a temporary that closes at the end of the statement, so the text is on
    // disk before a run can start.
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    // Must stay above dir: members are initialised in the order of their declaration, and dir
    // takes its path from this one. The fixture is built anew for each test, so tests don't share
    // these members.
    const TTempDir tmp{"ferlan-batch-test"};
    const fs::path dir = tmp.path();
};

// No --dt is given, so the stored dump also pins the start-up time step. The comparison is byte by
// byte: a change in the last bit of one value fails it.
TEST_F(Batch, GoldenDumpIsReproduced) {
    const std::string data = std::string(FERLAN_TEST_DATA) + "/golden/";
    const std::string dump = (dir / "out.dump").string();
    const Result r = RunBatch("--size 12 9 7 --cells " + data + "small.cells --set " + data +
                         "small.set --steps 3 --dump " + dump);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("12 x 9 x 7, 3 steps"), std::string::npos) << r.out;
    EXPECT_EQ(Slurp(dump), Slurp(data + "small.dump"));
}

TEST_F(Batch, DumpLayout) {
    const std::string dump = (dir / "d").string();
    ASSERT_EQ(RunBatch("--size 3 2 1 --steps 0 --dump " + dump).status, 0);
    const std::string b = Slurp(dump);
    // The 20 bytes of header, then 7 fields of 3 * 2 * 1 = 6 cells with 8 bytes each: 356 bytes.
    ASSERT_EQ(b.size(), 20u + 7 * 6 * 8);
    EXPECT_EQ(b.substr(0, 8), "FERLDMP1");
    // The lowest byte of each size comes first, and sizes this small fit in it, so one byte per
    // size is enough to show both place and order.
    EXPECT_EQ(b[8], 3);
    EXPECT_EQ(b[12], 2);
    EXPECT_EQ(b[16], 1);
    // Every cell of a grid one cell deep is an outer cell with U1 = 10.
    double u1;
    // The first value behind the header is U1 of cell 1 1 1. It is copied out because offset 20
    // isn't a multiple of 8 and the bytes are no double to point at.
    std::memcpy(&u1, b.data() + 20, 8);
    EXPECT_EQ(u1, 10.0);
}

TEST_F(Batch, ProjectIsLoaded) {
    // The project gives N1 and N2 but no N3, so the grid must come out as 6 x 4 x 3: the 3 is kept
    // from --size and the 10 x 10 replaced. Its plan has two rows for a grid of four, and its time
    // step is written with a comma.
    const std::string project = Write("p.zvp",
                                      "N1 = 6\r\nN2 = 4\r\ndT = 0,5\r\n\r\nPlan = {\r\n"
                                      "1\t1\t1\t1\t1\t1\r\n0\t0\t16\t0\t0\t0\r\n}\r\n");
    const std::string dump = (dir / "d").string();
    const Result r = RunBatch("--size 10 10 3 --project " + project + " --steps 1 --dump " + dump);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("6 x 4 x 3"), std::string::npos) << r.out;
}

// A 4 x 3 x 3 grid: only cells 2 2 2 and 3 2 2 are inside, every other
// one starts with the outer code 2. Codes set in each of the three layers,
// one of them back to 0.
const char* const kSmallCells =
    "2 2 1 1\n"
    "4 3 1 0\n"
    "2 2 2 16\n"
    "3 2 2 12\n"
    "3 1 3 48\n"
    "1 3 3 255\n";

// What --save writes for that case, with the given decimal separator.
std::string SmallSaved(char sep) {
    // A row of the text is one j and its columns are i, so "3 1 3 48" is the third number in the
    // first row of layer 3. Layer 1 goes under the name Plan. Cells that the case leaves alone
    // show their starting codes, 2 outside and 0 inside.
    return std::string("N1 = 4\r\n"
                       "N2 = 3\r\n"
                       "N3 = 3\r\n"
                       "dT = 0") +
           sep +
           "005\r\n"
           "\r\n"
           "Plan = {\r\n"
           "2\t2\t2\t2\r\n"
           "2\t1\t2\t2\r\n"
           "2\t2\t2\t0\r\n"
           "}\r\n"
           "Layer 2 = {\r\n"
           "2\t2\t2\t2\r\n"
           "2\t16\t12\t2\r\n"
           "2\t2\t2\t2\r\n"
           "}\r\n"
           "Layer 3 = {\r\n"
           "2\t2\t48\t2\r\n"
           "2\t2\t2\t2\r\n"
           "255\t2\t2\t2\r\n"
           "}\r\n";
}

// The user's locale as the environment gives it, and the text saved under it.
struct SaveCase {
    // Becomes part of the test's name, so it has to be made of letters and digits.
    const char* name;
    // Stands in front of the command. A case that depends on a weaker variable also removes the
    // stronger ones, which the machine running the tests may have set.
    const char* env;
    std::vector<const char*> locales;  // that must be generated here
    char sep;                          // the separator of the text saved
};

// GoogleTest finds this by its name and prints a failed case with it; without it, the parameter
// would show as raw bytes.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class BatchSaves : public Batch, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(BatchSaves, ExactTextInTheUsersDecimalSeparator) {
    const SaveCase& c = GetParam();
    // One missing locale skips the whole case. Without it the program couldn't take up the
    // separator that the case is about, and the text would differ for a reason outside the
    // program.
    for (const char* name : c.locales) SKIP_WITHOUT_LOCALE(name);
    const std::string cells = Write("c.txt", kSmallCells);
    // A longer file stands under the name: it is replaced as a whole.
    const std::string project = Write("p.zvp", std::string(4096, 'x') + "\r\n");
    // The time step is typed with a comma in every case, also under a point locale, so the
    // separator in the saved text has to come from the locale and not from what was typed.
    const Result r = RunBatch("--size 4 3 3 --cells " + cells + " --dt 0,005 --ignite --save " + project +
                                  " --steps 0",
                              c.env);
    ASSERT_EQ(r.status, 0) << r.out;
    // The whole text must match, line ends included. Igniting the room leaves no line in it: the
    // case sets no fire curve, and temperatures aren't part of a project.
    EXPECT_EQ(Slurp(project), SmallSaved(c.sep));
    // Nothing else is left beside it.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // A directory is listed in no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"c.txt", "p.zvp"}));
}

// The cases walk through the precedence of the locale variables: LC_ALL goes over LC_NUMERIC, and
// that over LANG. In AllCategoriesOverNumeric the comma of LC_NUMERIC must lose to the point of
// LC_ALL; in CommaFromNumericCategory it must win over the point of LANG.
INSTANTIATE_TEST_SUITE_P(
    Locales, BatchSaves,
    ::testing::Values(
        SaveCase{"PointUnderC", "env -u LC_NUMERIC -u LANG LC_ALL=C", {}, '.'},
        SaveCase{"PointUnderEnglish", "LC_ALL=en_US.UTF-8", {"en_US.UTF-8"}, '.'},
        SaveCase{"CommaUnderRussian", "LC_ALL=ru_RU.UTF-8", {"ru_RU.UTF-8"}, ','},
        SaveCase{"CommaFromNumericCategory", "env -u LC_ALL LC_NUMERIC=ru_RU.UTF-8 LANG=en_US.UTF-8",
                 {"ru_RU.UTF-8", "en_US.UTF-8"}, ','},
        SaveCase{"CommaFromLang", "env -u LC_ALL -u LC_NUMERIC LANG=ru_RU.UTF-8", {"ru_RU.UTF-8"},
                 ','},
        SaveCase{"AllCategoriesOverNumeric", "env LC_NUMERIC=ru_RU.UTF-8 LC_ALL=en_US.UTF-8",
                 {"ru_RU.UTF-8", "en_US.UTF-8"}, '.'}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Batch, SavedProjectRunsLikeTheOriginal) {
    SKIP_WITHOUT_LOCALE("ru_RU.UTF-8");
    const std::string data = std::string(FERLAN_TEST_DATA) + "/golden/";
    // The --set file goes to both runs, because a saved project holds grid, time step and codes
    // but no field values. The text ends with --dump, so each run just adds its file name.
    const std::string setup = " --set " + data + "small.set --steps 3 --dump ";
    // Saved with one decimal separator, loaded under the other.
    for (auto [saveEnv, loadEnv] : {std::pair<std::string, std::string>{"LC_ALL=ru_RU.UTF-8", "LC_ALL=C"},
                                    {"LC_ALL=C", "LC_ALL=ru_RU.UTF-8"}}) {
        SCOPED_TRACE(saveEnv + " then " + loadEnv);
        const std::string project = (dir / "p.zvp").string();
        const std::string original = (dir / "original").string(), loaded = (dir / "loaded").string();
        // The first run builds the case from arguments, saves it and goes on to compute; the
        // second gets grid, codes and time step from the saved file alone. Both passes of the loop
        // use the same file names.
        Result r = RunBatch("--size 12 9 7 --cells " + data + "small.cells --dt 0,005 --save " + project + setup +
                                original,
                            saveEnv);
        ASSERT_EQ(r.status, 0) << r.out;
        r = RunBatch("--project " + project + setup + loaded, loadEnv);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("12 x 9 x 7"), std::string::npos) << r.out;
        // Equal bytes mean that the time step came back to the last bit: a tiny rounding on the
        // way through the text would show in the values after three steps.
        EXPECT_EQ(Slurp(loaded), Slurp(original));
        // The time step travelled with the file: the start-up one gives other numbers.
        EXPECT_NE(Slurp(loaded), Slurp(data + "small.dump"));
    }
}

TEST_F(Batch, TimeStepTakesPointCommaOrExponent) {
    const std::string data = std::string(FERLAN_TEST_DATA) + "/golden/";
    const std::string setup = "--size 12 9 7 --cells " + data + "small.cells --set " + data + "small.set --steps 3";
    const std::string reference = (dir / "reference").string(), dump = (dir / "d").string();
    // One plain spelling under the C locale sets the reference that the other spellings and
    // locales are held to.
    ASSERT_EQ(RunBatch(setup + " --dt 0.001 --dump " + reference, "LC_ALL=C").status, 0);
    // Shows that --dt has an effect at all. If it were ignored, every run below would still equal
    // the reference.
    EXPECT_NE(Slurp(reference), Slurp(data + "small.dump"));
    std::vector<std::string> envs = {"LC_ALL=C"};
    // The comma locale is an extra here. On a machine without it the test still runs under C
    // instead of being skipped.
    if (HaveLocale("ru_RU.UTF-8")) envs.push_back("LC_ALL=ru_RU.UTF-8");
    // Each text in the inner list means 0.001. The zero before the separator may be missing, and a
    // comma may stand together with an exponent: 1,0e-3 is 1.0 times 10 to the power -3.
    for (const std::string& env : envs)
        for (const char* text : {"0.001", "0,001", "1e-3", "1E-3", ".001", ",001", "1,0e-3"}) {
            SCOPED_TRACE(env + " --dt " + text);
            // The dump of the previous round is removed first. Otherwise a run that wrote nothing
            // would pass on the old file.
            fs::remove(dump);
            const Result r = RunBatch(setup + " --dt " + text + " --dump " + dump, env);
            ASSERT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(Slurp(dump), Slurp(reference));
        }
}

// A 5 x 4 x 4 project with every layer written out: outer faces 2 and one
// fire seat, at 3 2 3, in layer 3 only.
std::string LayeredProject(const std::string& dT) {
    // A row has five columns, the values of i, and a layer has four rows, the values of j. Row 2
    // of layer 3 with 16 in its third column is therefore cell 3 2 3.
    const std::string outer = "2\t2\t2\t2\t2\r\n", inner = "2\t0\t0\t0\t2\r\n";
    // dT goes in as spelled. A test that compares saved text with this must pass the spelling the
    // program writes, such as 0.002 under the C locale; the others may pass any spelling that can
    // be read.
    return "N1 = 5\r\nN2 = 4\r\nN3 = 4\r\ndT = " + dT + "\r\n\r\n" +
           "Plan = {\r\n" + outer + outer + outer + outer + "}\r\n" +
           "Layer 2 = {\r\n" + outer + inner + inner + outer + "}\r\n" +
           "Layer 3 = {\r\n" + outer + "2\t0\t16\t0\t2\r\n" + inner + outer + "}\r\n" +
           "Layer 4 = {\r\n" + outer + outer + outer + outer + "}\r\n";
}

// The same grid from arguments alone.
const char* const kLayeredArgs = "--size 5 4 4 --cells ";
// The seat is enough: the outer cells start with code 2 without being listed, just as the project
// writes them out.
const char* const kLayeredCells = "3 2 3 16\n";

TEST_F(Batch, ProjectWithLayersIsLoaded) {
    const std::string project = Write("p.zvp", LayeredProject("0.002"));
    const std::string saved = (dir / "saved.zvp").string(), dump = (dir / "d").string();
    // The project has all three sizes, so nothing of 10 x 10 x 3 may be left. With --steps 0 the
    // dump holds the starting fields, in which the codes can be recognised.
    const Result r = RunBatch("--size 10 10 3 --project " + project + " --ignite --save " + saved +
                                  " --steps 0 --dump " + dump,
                              "LC_ALL=C");
    ASSERT_EQ(r.status, 0) << r.out;
    Dump d;
    ASSERT_TRUE(d.Read(Slurp(dump)));
    EXPECT_EQ(d.n1, 5);
    EXPECT_EQ(d.n2, 4);
    EXPECT_EQ(d.n3, 4);
    for (int32_t i = 1; i <= d.n1; ++i)
        for (int32_t j = 1; j <= d.n2; ++j)
            for (int32_t k = 1; k <= d.n3; ++k) {
                // The one cell in which the layer's code shows: the lit seat has T 100 and fuel 5,
                // while the rest have 10 and 0. A mix-up of rows, columns or layers would move
                // these values to another cell.
                const bool seat = i == 3 && j == 2 && k == 3;
                EXPECT_EQ(d.At(kT, i, j, k), seat ? 100.0 : 10.0) << i << " " << j << " " << k;
                EXPECT_EQ(d.At(kFuel, i, j, k), seat ? 5.0 : 0.0) << i << " " << j << " " << k;
            }
    // Every layer came in as written: saved again, the text is the same.
    EXPECT_EQ(Slurp(saved), LayeredProject("0.002"));
}

TEST_F(Batch, ProjectTimeStepIsReadWithEitherSeparator) {
    const std::string cells = Write("c.txt", kLayeredCells);
    const std::string run = " --ignite --steps 3 --dump ";
    const std::string reference = (dir / "reference").string(), dump = (dir / "d").string();
    // The reference gets its grid, seat and time step from arguments, so it doesn't depend on the
    // project reader under test.
    ASSERT_EQ(RunBatch(kLayeredArgs + cells + " --dt 0.002" + run + reference, "LC_ALL=C").status, 0);
    // The same run without --dt. It has to differ, or a project whose dT was ignored would still
    // match the reference below.
    ASSERT_EQ(RunBatch(kLayeredArgs + cells + run + dump, "LC_ALL=C").status, 0);
    EXPECT_NE(Slurp(dump), Slurp(reference)) << "the start-up time step gives the same numbers";
    std::vector<std::string> envs = {"LC_ALL=C"};
    if (HaveLocale("ru_RU.UTF-8")) envs.push_back("LC_ALL=ru_RU.UTF-8");
    for (const std::string& env : envs)
        for (const char* dT : {"0,002", "0.002", "2E-3"}) {
            SCOPED_TRACE(env + ", dT = " + dT);
            const std::string project = Write("p.zvp", LayeredProject(dT));
            fs::remove(dump);
            // Neither --size, --cells nor --dt is given, so grid, seat and time step can come just
            // from the project.
            const Result r = RunBatch("--project " + project + run + dump, env);
            ASSERT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(Slurp(dump), Slurp(reference));
        }
}

// The project says 0.002 and the argument 0.003. The argument has to win twice: in the computed
// run, which must equal the reference, and in the project that is saved.
TEST_F(Batch, TimeStepArgumentOverridesProject) {
    const std::string cells = Write("c.txt", kLayeredCells);
    const std::string project = Write("p.zvp", LayeredProject("0,002"));
    const std::string run = " --ignite --steps 3 --dump ";
    const std::string saved = (dir / "saved.zvp").string();
    const std::string reference = (dir / "reference").string(), dump = (dir / "d").string();
    ASSERT_EQ(RunBatch(kLayeredArgs + cells + " --dt 0.003" + run + reference, "LC_ALL=C").status, 0);
    const Result r = RunBatch("--project " + project + " --dt 0,003 --save " + saved + run + dump, "LC_ALL=C");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Slurp(dump), Slurp(reference));
    const std::string text = Slurp(saved);
    // The line ends on both sides make this the whole line, so a longer number such as 0.0030
    // wouldn't match.
    EXPECT_NE(text.find("\r\ndT = 0.003\r\n"), std::string::npos) << text;
}

TEST_F(Batch, IgniteHeatsInteriorFireSeats) {
    // Grid 6 x 5 x 4, interior i 2..5, j 2..4, k 2..3. Three seats inside,
    // placed so that i, then j, then k decides which one comes first (3 3 3);
    // four on the outer faces, where code 16 replaces the outer 2.
    const std::string cells = Write("c.txt",
                                    "3 4 2 16\n4 2 2 16\n3 3 3 16\n"
                                    "4 3 1 16\n6 3 2 16\n4 5 3 16\n5 3 4 16\n");
    // The three seats that lighting must heat. The four on the outer faces have the same code 16
    // but are expected to stay at 10.
    auto interiorSeat = [](int32_t i, int32_t j, int32_t k) {
        return (i == 3 && j == 4 && k == 2) || (i == 4 && j == 2 && k == 2) || (i == 3 && j == 3 && k == 3);
    };
    struct Case {
        const char* name;
        const char* args;
        // Null means no --set file. It is tested again in the loop, where the two cells of the
        // file get their own expected values.
        const char* set;  // --set file, if any
        bool lit;
    };
    for (const Case& c : {Case{"not lit", "", nullptr, false}, Case{"lit", "--ignite", nullptr, true},
                          Case{"lit, then set", "--ignite", "T 3 4 2 42.5\nT 2 2 2 -7\n", true}}) {
        SCOPED_TRACE(c.name);
        const std::string dump = (dir / "d").string();
        std::string args = "--size 6 5 4 --cells " + cells + " " + c.args + " --steps 0 --dump " + dump;
        // The file sets seat 3 4 2 to 42.5 although --ignite heats it to 100. The value from the
        // file is expected, so the settings have to be applied after the lighting.
        if (c.set) args += " --set " + Write("s.txt", c.set);
        fs::remove(dump);
        const Result r = RunBatch(args);
        ASSERT_EQ(r.status, 0) << r.out;
        Dump d;
        ASSERT_TRUE(d.Read(Slurp(dump)));
        for (int32_t i = 1; i <= 6; ++i)
            for (int32_t j = 1; j <= 5; ++j)
                for (int32_t k = 1; k <= 4; ++k) {
                    // Later lines override earlier ones, in the order the program has to follow:
                    // start value or lit seat first, then the two cells of the --set file.
                    double t = c.lit && interiorSeat(i, j, k) ? 100.0 : 10.0;
                    if (c.set && i == 3 && j == 4 && k == 2) t = 42.5;
                    if (c.set && i == 2 && j == 2 && k == 2) t = -7.0;
                    EXPECT_EQ(d.At(kT, i, j, k), t) << i << " " << j << " " << k;
                    // One seat alone holds fuel, lit or not: the first with i as the outermost
                    // index, then j, then k. Seats 3 3 3 and 3 4 2 share i = 3, and j = 3 comes
                    // first. With j or k outermost, or k tested before j, another seat would win.
                    EXPECT_EQ(d.At(kFuel, i, j, k), i == 3 && j == 3 && k == 3 ? 5.0 : 0.0)
                        << i << " " << j << " " << k;
                }
    }
}

// The first value of a dump that is not finite, in the order of the fields
// and then i, j, k; false when all are finite.
bool FirstNonFinite(const Dump& d, int& field, int32_t& i, int32_t& j, int32_t& k) {
    // The arguments are the loop counters themselves, so on true they name the cell found. On
    // false they have run past their ends, with field equal to kDumpFields, and must not be used
    // as indices. The callers use them in a failure message, which is put together just when the
    // result was true.
    for (field = 0; field < kDumpFields; ++field)
        for (i = 1; i <= d.n1; ++i)
            for (j = 1; j <= d.n2; ++j)
                for (k = 1; k <= d.n3; ++k)
                    if (!std::isfinite(d.At(field, i, j, k))) return true;
    return false;
}

// A single seat inside the 12 x 9 x 7 grid. Once lit, it drives the values out of range within a
// few steps at the start-up time step, but not at 0.001.
const char* const kOverflowCells = "6 6 4 16\n";
const char* const kOverflowWords = "Overflow at iteration";

TEST_F(Batch, OverflowIsReportedOnceAndTheRunGoesOn) {
    const std::string cells = Write("c.txt", kOverflowCells);
    const std::string setup = "--size 12 9 7 --cells " + cells + " --ignite --dump ";
    const std::string dump = (dir / "d").string();
    const Result r = RunBatch(setup + dump + " --steps 30", "LC_ALL=C");
    // The run goes to its end and writes its outputs; the status says it overflowed.
    ASSERT_EQ(r.status, 3) << r.out;
    // The second count covers stdout and stderr together, so one occurrence in each shows that
    // stdout has none. It also shows that the 30 steps don't repeat the message for each later
    // iteration.
    EXPECT_EQ(Count(r.err, kOverflowWords), 1u) << r.err;
    EXPECT_EQ(Count(r.out, kOverflowWords), 1u) << "also on stdout: " << r.out;
    EXPECT_NE(r.out.find("12 x 9 x 7, 30 steps"), std::string::npos) << r.out;
    Dump d;
    // The dump must be whole in its layout. Its values may be infinite or NAN here, so they aren't
    // looked at yet.
    EXPECT_TRUE(d.Read(Slurp(dump)));

    // The groups are 1 the iteration, 2 the field, 3 the kind of value and 4 to 6 the cell. The
    // time step is the start-up one, as no --dt is given, and the line end is part of the pattern.
    const std::regex line(
        "ferlan-batch: Overflow at iteration ([0-9]+): (U1|U2|U3|P|Rho|T|Fuel) = (INF|-INF|NAN) "
        "in cell x=([0-9]+); y=([0-9]+); z=([0-9]+)\\. Take a smaller time step \\(now 0\\.01\\)\\.\n");
    // The match points into the text of r.err and copies nothing. r therefore has to stay alive
    // and unchanged for as long as m is read, down to the end of the test.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, line)) << r.err;
    const int iteration = std::stoi(m[1]);
    // At least 1, so that the run with one step fewer below gets a step count of 0 or more.
    EXPECT_GE(iteration, 1);
    EXPECT_LE(iteration, 10);
    const std::string report = m[0];

    // One step fewer leaves every value finite and says nothing.
    Result before = RunBatch(setup + dump + " --steps " + std::to_string(iteration - 1), "LC_ALL=C");
    // A run that stops before the overflow ends with plain 0, so status 3 depends on the overflow
    // and not on the case itself.
    ASSERT_EQ(before.status, 0) << before.out;
    EXPECT_EQ(Count(before.out, kOverflowWords), 0u) << before.out;
    int field;
    int32_t i, j, k;
    // The shorter run has written over the same dump file, so it has to be read again.
    ASSERT_TRUE(d.Read(Slurp(dump)));
    EXPECT_FALSE(FirstNonFinite(d, field, i, j, k))
        << kDumpFieldNames[field] << " at " << i << " " << j << " " << k << " before the reported iteration";

    // Stopped right there, the dump holds what the report names, first.
    const Result at = RunBatch(setup + dump + " --steps " + std::to_string(iteration), "LC_ALL=C");
    ASSERT_EQ(at.status, 3) << at.out;  // the status of a run that overflowed
    // The full line is compared. What is reported must not depend on whether the run was to go on
    // for 30 steps or to end at this one.
    EXPECT_NE(at.err.find(report), std::string::npos) << at.err;
    ASSERT_TRUE(d.Read(Slurp(dump)));
    ASSERT_TRUE(FirstNonFinite(d, field, i, j, k));
    // The report must name the first bad value in the order of the dump: fields from U1 to Fuel,
    // then i, j, k. Several values may overflow in one iteration, so any other search order could
    // name another cell.
    EXPECT_EQ(kDumpFieldNames[field], m[2].str());
    EXPECT_EQ(std::to_string(i), m[4].str());
    EXPECT_EQ(std::to_string(j), m[5].str());
    EXPECT_EQ(std::to_string(k), m[6].str());
    const double v = d.At(field, i, j, k);
    // NAN has to be tested first, because it compares false with 0 and would come out as -INF.
    EXPECT_EQ(std::isnan(v) ? "NAN" : v > 0 ? "INF" : "-INF", m[3].str());
}

TEST_F(Batch, OverflowReportUsesTheUsersDecimalSeparator) {
    SKIP_WITHOUT_LOCALE("ru_RU.UTF-8");
    const std::string cells = Write("c.txt", kOverflowCells);
    const Result r = RunBatch("--size 12 9 7 --cells " + cells + " --ignite --steps 30", "LC_ALL=ru_RU.UTF-8");
    ASSERT_EQ(r.status, 3) << r.out;
    EXPECT_EQ(Count(r.err, kOverflowWords), 1u) << r.err;
    // The text behind the number is included, so 0,01 is the whole number and not the beginning of
    // a longer one.
    EXPECT_NE(r.err.find("(now 0,01).\n"), std::string::npos) << r.err;
}

// The same seat as in the overflow tests with a tenth of the time step. 100 steps of 0.001 reach
// model time 0.1, as far as 10 steps of the start-up 0.01, by which the other run has overflowed.
TEST_F(Batch, SmallTimeStepStaysFinite) {
    const std::string cells = Write("c.txt", kOverflowCells);
    const std::string dump = (dir / "d").string();
    const Result r =
        RunBatch("--size 12 9 7 --cells " + cells + " --ignite --dt 0.001 --steps 100 --dump " + dump, "LC_ALL=C");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Count(r.out, kOverflowWords), 0u) << r.out;
    Dump d;
    ASSERT_TRUE(d.Read(Slurp(dump)));
    int field;
    int32_t i, j, k;
    EXPECT_FALSE(FirstNonFinite(d, field, i, j, k)) << kDumpFieldNames[field] << " at " << i << " " << j << " " << k;
    // The fire has been burning all along: far from the start-up values.
    EXPECT_GT(d.At(kT, 6, 6, 4), 10.0);
}

struct BadCase {
    const char* name;
    // Words in capitals stand for paths known just when the test runs: CELLS, SET, FAR, DEEP and
    // CODE for the files written there, DIR for the folder.
    std::string args;
    const char* message;  // part of what stderr must say
};

class BatchRefuses : public Batch, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BatchRefuses, WithStatus2AndNoDump) {
    BadCase c = GetParam();
    // The bad code is on the third line, and the message has to say c.txt:3, so comment lines
    // count too.
    const std::string cells = Write("c.txt", "# codes\n2 2 2 16\n3 3 x 1\n");
    // Options such as --dt take a decimal comma, but a --set file doesn't: this line has to be
    // refused.
    const std::string set = Write("s.txt", "T 2 2 2 1,5\n");
    const std::string far = Write("far.txt", "9 9 9 1\n");
    const std::string deep = Write("deep.zvp", "N1 = 3\r\nN2 = 3\r\nN3 = 2\r\nLayer 3 = {\r\n2\t2\t2\r\n}\r\n");
    const std::string code = Write("code.zvp", "N1 = 2\r\nN2 = 2\r\nN3 = 1\r\nPlan = {\r\n1\t1\r\n1\tq\r\n}\r\n");
    std::string args = c.args;
    // Puts in the paths for every occurrence of a key. Case matters, so the option --set stays
    // while SET is replaced. A path must not contain its own key, or the inner loop would find it
    // again without end.
    for (auto [key, val] : {std::pair<std::string, std::string>{"CELLS", cells}, {"SET", set}, {"FAR", far},
                            {"DEEP", deep}, {"CODE", code}, {"DIR", dir.string()}})
        for (size_t at; (at = args.find(key)) != std::string::npos;) args.replace(at, key.size(), val);
    const std::string dump = (dir / "out.dump").string();
    // --dump follows directly, which matters to cases that end too early. In SizeMissing the word
    // behind "5 5" is --dump, in the place of N3, hence the message about N3. In DumpEmptyName a
    // good name follows the empty one and the run must still be refused.
    const Result r = RunBatch(args + " --dump " + dump);
    // Status 2 stands for refused input or output, apart from 0 for a clean run and 3 for one that
    // overflowed.
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    // In English throughout: no Cyrillic letter (UTF-8 lead bytes D0, D1).
    EXPECT_EQ(r.out.find_first_of("\xD0\xD1"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dump));
}

// Each message is a part that tells its case from similar ones. MemoryTooSmall has sizes within
// the limit, unlike 1001, but 10^9 cells with 7 dumped values of 8 bytes come to 56 * 10^9 bytes.
// In SizeLeadingTab the \t is a real tab by the time the shell sees it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchRefuses,
    ::testing::Values(BadCase{"UnknownArgument", "--frobnicate", "unknown argument"},
                      BadCase{"SizeZero", "--size 0 5 5", "N1 must be"},
                      BadCase{"SizeTooLarge", "--size 5 5 1001", "N3 must be"},
                      BadCase{"SizeMissing", "--size 5 5", "N3 must be"},
                      BadCase{"StepsNotNumber", "--steps ten", "--steps must be"},
                      BadCase{"NoProject", "--project DIR/missing.zvp", "cannot open"},
                      BadCase{"BadCellsLine", "--size 5 5 5 --cells CELLS", "c.txt:3"},
                      BadCase{"CellOutsideGrid", "--size 5 5 5 --cells FAR", "far.txt:1"},
                      BadCase{"CommaInSet", "--size 5 5 5 --set SET", "s.txt:1"},
                      BadCase{"MemoryTooSmall", "--size 1000 1000 1000", "grid 1000 x 1000 x 1000 not created: not enough memory"},
                      BadCase{"TimeStepNotNumber", "--dt abc", "--dt"},
                      BadCase{"TimeStepEmpty", "--dt ''", "--dt"},
                      BadCase{"TimeStepTwoCommas", "--dt 1,2,3", "--dt"},
                      BadCase{"TimeStepInfinite", "--dt inf", "--dt"},
                      BadCase{"TimeStepNotANumber", "--dt nan", "--dt"},
                      BadCase{"TimeStepBeyondRange", "--dt 1e999", "--dt"},
                      BadCase{"TimeStepMissing", "--size 5 5 5 --dt", "--dt"},
                      BadCase{"FirePeakNotNumber", "--fire-peak abc", "--fire-peak must be a number"},
                      BadCase{"FireGrowthTwoCommas", "--fire-growth 1,2,3", "--fire-growth must be a number"},
                      BadCase{"FireEndNotANumber", "--fire-end nan", "--fire-end must be a number"},
                      BadCase{"FirePeakInfinite", "--fire-peak inf", "--fire-peak must be a number"},
                      BadCase{"FireEndMissing", "--size 5 5 5 --fire-end", "--fire-end"},
                      BadCase{"LayerBeyondGrid", "--project DEEP", "deep.zvp:4: layer 3 lies outside the grid (1 to 2)"},
                      BadCase{"CodeNotANumber", "--project CODE", "code.zvp:6: 'q' is not a valid integer value\n"},
                      BadCase{"SaveIntoMissingFolder", "--size 5 5 5 --save DIR/nope/p.zvp", "nope/p.zvp"},
                      // An empty name is no file to read or write.
                      BadCase{"DumpEmptyName", "--size 5 5 5 --dump ''", "--dump needs a FILE name"},
                      BadCase{"ProjectEmptyName", "--size 5 5 5 --project ''", "--project needs a FILE name"},
                      BadCase{"SaveEmptyName", "--size 5 5 5 --save ''", "--save needs a FILE name"},
                      BadCase{"CellsEmptyName", "--size 5 5 5 --cells ''", "--cells needs a FILE name"},
                      BadCase{"SetEmptyName", "--size 5 5 5 --set ''", "--set needs a FILE name"},
                      // No supply, growth or end of the fire curve lies below 0.
                      BadCase{"FirePeakNegative", "--fire-peak -1", "--fire-peak must be a number of 0 or more"},
                      BadCase{"FireGrowthNegative", "--fire-growth -5", "--fire-growth must be a number of 0 or more"},
                      BadCase{"FireEndNegative", "--fire-end -0,5", "--fire-end must be a number of 0 or more"},
                      // A whole number is its digits alone.
                      BadCase{"StepsLeadingSpace", "--steps ' 5'", "--steps must be a whole number from 0 to"},
                      BadCase{"SizeLeadingTab", "--size 5 '\t5' 5", "N2 must be"},
                      BadCase{"StepsTrailingSpace", "--steps '5 '", "--steps must be"}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers both ends of a failed run: an output that can't be written, and an input that can't be
// read while the output could be.
TEST_F(Batch, FailedDumpLeavesOldFileAlone) {
    const std::string target = Write("keep.dump", "old contents");
    // The dump goes into a folder that does not exist: refused, nothing left.
    Result r = RunBatch("--size 5 5 5 --steps 0 --dump " + (dir / "nope" / "x.dump").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("cannot write"), std::string::npos) << r.out;
    // Bad input after the target exists: the old file stays as it was.
    r = RunBatch("--size 5 5 5 --cells " + (dir / "missing").string() + " --dump " + target);
    EXPECT_EQ(r.status, 2);
    // The old contents show that the output isn't opened for writing, which would empty it, before
    // the inputs have been read.
    EXPECT_EQ(Slurp(target), "old contents");
}

// --- Field files and the probe -------------------------------------------------

// The model time after `steps` steps of dT, as the program sums it.
double ModelTime(long long steps, double dT) {
    // Uses the program's own clock and adds step by step, so the result can be held against
    // printed times bit by bit and not just within a tolerance.
    ferlan::TModelClock clock;
    for (long long s = 0; s < steps; ++s) clock.Add(dT);
    return clock.Time();
}

// Stricter than == for zeros, as 0.0 and -0.0 differ here, and looser for NAN, as a NAN equals one
// with the same bits. Where NAN would be wrong, the caller has to test for it.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Takes in folders as well as files, but not what lies inside them. A set makes the order of the
// listing irrelevant and lets a test name exactly what may be there.
std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The lit 5 x 4 x 4 grid with its fire seat at 3 2 3, and a time step that
// keeps it finite.
const char* const kFireStep = "0.002";

TEST_F(Batch, ProbeRowsAreTheCellAfterEachIterationBitForBit) {
    const std::string fire = kLayeredArgs + Write("c.txt", kLayeredCells) + " --ignite --dt " + kFireStep;
    const int steps = 5;
    struct Cell {
        int32_t i, j, k;
    };
    // The fire seat, and an interior cell whose three indices differ from
    // each other and from those of the seat.
    for (const Cell c : {Cell{3, 2, 3}, Cell{4, 3, 2}}) {
        // The three indices of the second cell, 4 3 2, all differ, so any two of them swapped on
        // the way would read another cell.
        const std::string probe =
            " --probe " + std::to_string(c.i) + " " + std::to_string(c.j) + " " + std::to_string(c.k);
        SCOPED_TRACE(probe);
        const std::string csv = (dir / "p.csv").string();
        Result r = RunBatch(fire + probe + " --csv " + csv + " --steps " + std::to_string(steps), "LC_ALL=C");
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string text = Slurp(csv);
        std::istringstream rows(text);
        std::string line;
        ASSERT_TRUE(std::getline(rows, line));
        EXPECT_EQ(line, "iteration,time,U1,U2,U3,P,Rho,T,Fuel");
        // Collects the bit patterns of T. If the rows repeated one state, the set would end up
        // smaller than the number of rows.
        std::set<uint64_t> temperatures;
        for (int s = 1; s <= steps; ++s) {
            SCOPED_TRACE("row " + std::to_string(s));
            ASSERT_TRUE(std::getline(rows, line));
            const std::string dump = (dir / "d").string();
            // Row s is checked against the dump of a separate run with just s steps. Both runs are
            // the same computation up to there, so the values have to agree to the bit.
            r = RunBatch(fire + " --steps " + std::to_string(s) + " --dump " + dump, "LC_ALL=C");
            ASSERT_EQ(r.status, 0) << r.out;
            Dump d;
            ASSERT_TRUE(d.Read(Slurp(dump)));
            const char* p = line.c_str();
            char* end = nullptr;
            // The line is read number by number: each call leaves end on the character behind its
            // number, which must be the comma before the next one. An empty or malformed column
            // therefore stops the test.
            EXPECT_EQ(std::strtoll(p, &end, 10), s) << line;
            ASSERT_EQ(*end, ',') << line;
            EXPECT_TRUE(SameBits(std::strtod(end + 1, &end), ModelTime(s, std::strtod(kFireStep, nullptr)))) << line;
            for (int f = 0; f < kDumpFields; ++f) {
                ASSERT_EQ(*end, ',') << line;
                const double v = std::strtod(end + 1, &end);
                // The columns have the order of the dump's fields, so f serves for both. Equal
                // bits also mean that the text has enough digits to give back the exact double.
                EXPECT_TRUE(SameBits(v, d.At(f, c.i, c.j, c.k))) << kDumpFieldNames[f] << ": " << line;
                if (f == kT) temperatures.insert(std::bit_cast<uint64_t>(v));
            }
            // The line ends behind Fuel, so there is no further column and no trailing comma or
            // carriage return.
            EXPECT_EQ(*end, '\0') << line;
        }
        EXPECT_FALSE(std::getline(rows, line)) << "a row too many: " << line;
        EXPECT_EQ(temperatures.size(), size_t(steps)) << "the fire changes the cell from row to row";

        // Under a comma locale the file is the same, byte for byte.
        if (HaveLocale("ru_RU.UTF-8")) {
            r = RunBatch(fire + probe + " --csv " + csv + " --steps " + std::to_string(steps), "LC_ALL=ru_RU.UTF-8");
            ASSERT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(Slurp(csv), text);
        }
    }
    // No iterations: the header alone.
    const std::string csv = (dir / "none.csv").string();
    ASSERT_EQ(RunBatch(fire + " --probe 3 2 3 --csv " + csv + " --steps 0").status, 0);
    EXPECT_EQ(Slurp(csv), "iteration,time,U1,U2,U3,P,Rho,T,Fuel\n");
}

// The DataSet lines of a collection: file and time.
std::vector<std::pair<std::string, std::string>> DataSets(const std::string& pvd) {
    // The pattern fixes group and part, so an entry with other values isn't matched and shows up
    // as a missing one.
    static const std::regex line("<DataSet timestep=\"([^\"]*)\" group=\"\" part=\"0\" file=\"([^\"]*)\"/>");
    std::vector<std::pair<std::string, std::string>> sets;
    // Goes from match to match through the text. The pairs are turned round: the pattern meets the
    // time first, the result has the file first.
    for (std::sregex_iterator it(pvd.begin(), pvd.end(), line), end; it != end; ++it)
        sets.emplace_back((*it)[2], (*it)[1]);
    return sets;
}

TEST_F(Batch, SeriesOfFieldFilesWithTheirModelTimes) {
    const std::string fire = kLayeredArgs + Write("c.txt", kLayeredCells) + " --ignite --dt " + kFireStep;
    const double dT = std::strtod(kFireStep, nullptr);
    fs::create_directory(dir / "series");
    const std::string prefix = (dir / "series" / "run").string();
    // The final file has its own folder level, outside series, so it doesn't disturb the list of
    // names checked below.
    const Result r = RunBatch(fire + " --steps 7 --vtk-every 3 " + prefix + " --vtk " + (dir / "final.vti").string(),
                              "LC_ALL=C");
    ASSERT_EQ(r.status, 0) << r.out;
    // Iterations 0, 3 and 6 of 7, listed by their names beside the collection.
    EXPECT_EQ(Names(dir / "series"),
              (std::set<std::string>{"run.pvd", "run_000000.vti", "run_000003.vti", "run_000006.vti"}));
    const std::string pvd = Slurp(prefix + ".pvd");
    // The tag has to begin right behind the first line end, on the second line. If it is missing,
    // find gives npos, which can't equal the position on the right.
    EXPECT_EQ(pvd.find("<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">"),
              pvd.find('\n') + 1)
        << pvd;
    const auto sets = DataSets(pvd);
    ASSERT_EQ(sets.size(), 3u) << pvd;
    std::set<std::string> distinct;
    for (size_t n = 0; n < sets.size(); ++n) {
        // Entry n belongs to iteration 3 * n: n = 2 gives 6 and the name run_000006.vti.
        const int steps = int(3 * n);
        char name[32];
        std::snprintf(name, sizeof name, "run_%06d.vti", steps);
        SCOPED_TRACE(name);
        EXPECT_EQ(sets[n].first, name);
        // The time in the collection is read back and must be the clock's value to the bit,
        // including 0 for the first entry.
        EXPECT_TRUE(SameBits(std::strtod(sets[n].second.c_str(), nullptr), ModelTime(steps, dT))) << sets[n].second;
        // The file is the field file of a run of that many steps.
        const std::string single = (dir / "single.vti").string();
        ASSERT_EQ(RunBatch(fire + " --steps " + std::to_string(steps) + " --vtk " + single).status, 0);
        const std::string bytes = Slurp(dir / "series" / name);
        EXPECT_EQ(bytes, Slurp(single));
        distinct.insert(bytes);
    }
    // The final file is that of iteration 7, which isn't in the series. Were it written one step
    // early it would equal run_000006.vti, and the set would hold three contents instead of four.
    distinct.insert(Slurp(dir / "final.vti"));
    EXPECT_EQ(distinct.size(), 4u) << "the fields change along the run, and --vtk is written after the last step";

    // Under a comma locale: the same files.
    if (HaveLocale("ru_RU.UTF-8")) {
        fs::create_directory(dir / "ru");
        const std::string ru = (dir / "ru" / "run").string();
        ASSERT_EQ(RunBatch(fire + " --steps 7 --vtk-every 3 " + ru, "LC_ALL=ru_RU.UTF-8").status, 0);
        EXPECT_EQ(Slurp(ru + ".pvd"), pvd);
        EXPECT_EQ(Slurp(ru + "_000006.vti"), Slurp(prefix + "_000006.vti"));
    }
}

TEST_F(Batch, ASeriesCutShortStillListsWhatItWrote) {
    // The file of iteration 2 cannot be written: a folder stands under its name.
    fs::create_directory(dir / "run_000002.vti");
    // No --dt is given, so the steps are the start-up ones of 0.01. A file is due at every
    // iteration, and the third of them, that of iteration 2, can't be written.
    const Result r = RunBatch("--size 5 4 4 --steps 5 --vtk-every 1 " + (dir / "run").string(), "LC_ALL=C");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.err.find("run_000002.vti"), std::string::npos) << r.err;
    // Nothing appears for iterations 3 to 5, so the run stops at the failure. The name
    // run_000002.vti in the list is the folder made above.
    EXPECT_EQ(Names(dir), (std::set<std::string>{"run.pvd", "run_000000.vti", "run_000001.vti", "run_000002.vti"}));
    const auto sets = DataSets(Slurp(dir / "run.pvd"));
    // The collection lists the files of iterations 0 and 1 and leaves out the one that failed, so
    // each entry leads to a file that can be opened.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[1].first, "run_000001.vti");
    // One step of 0.01, printed in its short form without further digits.
    EXPECT_EQ(sets[1].second, "0.01");
}

struct OutputCase {
    const char* name;
    std::string args;     // DIR: the test's folder, PROJECT: a 5 x 4 x 4 project there
    const char* message;  // part of what stderr must say
};

// Set apart from BatchRefuses because these cases look for the message on stderr alone and check
// the whole folder, not just the dump.
class BatchRefusesOutputs : public Batch, public ::testing::WithParamInterface<OutputCase> {};

// Refused before anything is written: no output, no temporary file and no
// saved project appear.
TEST_P(BatchRefusesOutputs, WithStatus2AndNothingWritten) {
    const OutputCase& c = GetParam();
    const std::string project = Write("p.zvp", LayeredProject("0.002"));
    std::string args = c.args;
    // The placeholders work as in BatchRefuses, here with a project that is good, so a refusal has
    // to come from the output options.
    for (auto [key, val] : {std::pair<std::string, std::string>{"PROJECT", project}, {"DIR", dir.string()}})
        for (size_t at; (at = args.find(key)) != std::string::npos;) args.replace(at, key.size(), val);
    // A save that would succeed is asked for in each case. That saved.zvp is missing afterwards
    // shows that the outputs are checked before the project is saved.
    const Result r = RunBatch(args + " --save " + (dir / "saved.zvp").string());
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Just the input is left. A temporary file or the first file of a series would show here too.
    EXPECT_EQ(Names(dir), std::set<std::string>{"p.zvp"});
}

// A well-formed number outside the grid gets the range in its message, a malformed one doesn't.
// ProbeBeyondTheProjectsGrid has K = 5, which fits the 9 of --size but not the 4 layers of the
// project, so the range must be taken from the loaded grid. In SeriesIntoMissingFolder the message
// names the first file of the series.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchRefusesOutputs,
    ::testing::Values(
        OutputCase{"VtkEveryZero", "--size 5 5 5 --vtk-every 0 DIR/s", "N of --vtk-every must be a whole number from 1"},
        OutputCase{"VtkEveryNotNumber", "--vtk-every 1x DIR/s", "N of --vtk-every must be"},
        OutputCase{"VtkEveryEmptyPrefix", "--vtk-every 2 ''", "--vtk-every needs a PREFIX"},
        OutputCase{"VtkEmptyName", "--vtk ''", "--vtk needs a FILE name"},
        OutputCase{"CsvEmptyName", "--probe 2 2 2 --csv ''", "--csv needs a FILE name"},
        OutputCase{"ProbeWithoutCsv", "--size 5 5 5 --probe 2 2 2", "--probe needs --csv"},
        OutputCase{"CsvWithoutProbe", "--size 5 5 5 --csv DIR/p.csv", "--csv needs --probe"},
        OutputCase{"ProbeZero", "--size 5 6 7 --probe 0 2 2 --csv DIR/p.csv",
                   "I of --probe must be a whole number from 1 to 5, not '0'"},
        OutputCase{"ProbeBeyondJ", "--size 5 6 7 --probe 2 7 2 --csv DIR/p.csv",
                   "J of --probe must be a whole number from 1 to 6, not '7'"},
        OutputCase{"ProbeBeyondTheProjectsGrid", "--size 9 9 9 --project PROJECT --probe 2 2 5 --csv DIR/p.csv",
                   "K of --probe must be a whole number from 1 to 4, not '5'"},
        OutputCase{"ProbeNotNumber", "--probe 2 two 2 --csv DIR/p.csv", "J of --probe must be a whole number, not 'two'"},
        OutputCase{"ProbeLeadingSpace", "--probe 2 2 ' 2' --csv DIR/p.csv", "K of --probe must be a whole number, not ' 2'"},
        OutputCase{"HrrEmptyName", "--size 5 5 5 --hrr ''", "--hrr needs a FILE name"},
        OutputCase{"HrrIntoMissingFolder", "--size 5 5 5 --hrr DIR/nope/h.csv", "nope/h.csv"},
        OutputCase{"HrrOntoAFolder", "--size 5 5 5 --hrr DIR", "cannot write '"},
        OutputCase{"CsvIntoMissingFolder", "--size 5 5 5 --probe 2 2 2 --csv DIR/nope/p.csv", "nope/p.csv"},
        OutputCase{"VtkIntoMissingFolder", "--size 5 5 5 --vtk DIR/nope/f.vti", "nope/f.vti"},
        OutputCase{"VtkOntoAFolder", "--size 5 5 5 --vtk DIR", "cannot write '"},
        OutputCase{"SeriesIntoMissingFolder", "--size 5 5 5 --vtk-every 1 DIR/nope/s", "nope/s_000000.vti"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The fire curve and the heat release -------------------------------------------

// The 5 x 4 x 4 project with a fire curve after its dT line.
std::string LayeredProjectWithFire(const std::string& fire) {
    std::string text = LayeredProject("0.002");
    // The first blank line is the one behind dT. Going 2 characters on keeps the line end of dT in
    // front, so the new lines stand between dT and the blank line. The text passed in must end
    // with its own \r\n.
    text.insert(text.find("\r\n\r\n") + 2, fire);
    return text;
}

TEST_F(Batch, FireOptionsComeAfterTheTimeStepAndOverrideTheProject) {
    const std::string cells = Write("c.txt", kLayeredCells);
    const std::string project =
        Write("p.zvp", LayeredProjectWithFire("FirePeak = 7\r\nFireGrowth = 0,5\r\nFireEnd = 0,01\r\n"));
    // 12 steps go past the project's FireEnd of 0.01 with either time step: 12 * 0.002 = 0.024 and
    // 12 * 0.001 = 0.012. The end of the curve thus takes part in the comparison.
    const std::string run = " --steps 12 --dump ";
    struct TCase {
        const char* name;
        std::string args;       // with the project
        std::string same;       // the same run from arguments alone
        const char* savedFire;  // the curve's lines the saved project holds
    };
    // In the second case the growth is left to the project, and the equal run omits --fire-end, so
    // 0 must mean the same as not given. A peak of 0 drops all three lines from the saved project,
    // while a curve that isn't lit is saved but doesn't change the run.
    const TCase cases[] = {
        {"the project's curve", "--ignite", "--dt 0.002 --fire-peak 7 --fire-growth 0.5 --fire-end 0.01 --ignite",
         "FirePeak = 7\r\nFireGrowth = 0.5\r\nFireEnd = 0.01\r\n"},
        {"two options over the project's", "--fire-peak 30 --fire-end 0 --ignite",
         "--dt 0.002 --fire-growth 0,5 --fire-peak 30 --ignite",
         "FirePeak = 30\r\nFireGrowth = 0.5\r\nFireEnd = 0\r\n"},
        {"a time step and a growth over the project's", "--fire-growth 2E3 --dt 0.001 --ignite",
         "--dt 0.001 --fire-peak 7 --fire-growth 2000 --fire-end 0.01 --ignite",
         "FirePeak = 7\r\nFireGrowth = 2000\r\nFireEnd = 0.01\r\n"},
        {"no peak: no curve", "--fire-peak 0 --ignite", "--dt 0.002 --ignite", ""},
        {"a curve never lit", "", "--dt 0.002", "FirePeak = 7\r\nFireGrowth = 0.5\r\nFireEnd = 0.01\r\n"},
    };
    std::set<std::string> dumps;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string saved = (dir / "saved.zvp").string(), dump = (dir / "d").string(),
                          reference = (dir / "reference").string();
        Result r = RunBatch("--project " + project + " " + c.args + " --save " + saved + run + dump, "LC_ALL=C");
        ASSERT_EQ(r.status, 0) << r.out;
        r = RunBatch(kLayeredArgs + cells + " " + c.same + run + reference, "LC_ALL=C");
        ASSERT_EQ(r.status, 0) << r.out;
        // Compared as one truth value, because EXPECT_EQ would print both binary dumps on a
        // failure.
        EXPECT_TRUE(Slurp(dump) == Slurp(reference)) << "the dumps differ";
        dumps.insert(Slurp(dump));
        const std::string text = Slurp(saved);
        const size_t at = text.find("\r\ndT = ");
        ASSERT_NE(at, std::string::npos) << text;
        // at points to the line end in front of dT. The search starts 2 characters on, so it finds
        // the line end behind dT, and 2 more lead to the start of the next line.
        const size_t fire = text.find("\r\n", at + 2) + 2;
        // Takes what lies between the dT line and the blank line, the last line end included.
        // Without a curve the blank line follows dT at once, the length is 0, and the text is
        // empty as expected.
        EXPECT_EQ(text.substr(fire, text.find("\r\n\r\n", at) + 2 - fire), c.savedFire) << text;
    }
    // The curve changes the run: only the curve without peak and the one
    // never lit may end alike (both leave the seat to its seeded fuel,
    // but one lit, one not).
    EXPECT_EQ(dumps.size(), std::size(cases));
}

// The heat-release rows of a burning room against the same room run in
// the test: the iteration, its model time, the heat over the time step,
// the fuel of all cells and the largest T, each to the bit.
TEST_F(Batch, HeatReleaseRowsAreTheIterationsBitForBit) {
    const double dT = 0.002;
    const int steps = 24;
    // The curve ends at 0.03, which is step 15 of the 24 at 0.002, so the rows cover iterations on
    // both sides of its end.
    const std::string fire = kLayeredArgs + Write("c.txt", kLayeredCells) +
                             " --dt 0.002 --fire-peak 40 --fire-growth 2e5 --fire-end 0.03 --ignite --steps " +
                             std::to_string(steps);
    const std::string csv = (dir / "h.csv").string(), dump = (dir / "d").string();
    Result r = RunBatch(fire + " --hrr " + csv + " --dump " + dump, "LC_ALL=C");
    ASSERT_EQ(r.status, 0) << r.out;

    // The reset is held back here and called below, when the seat, the time step and the curve are
    // in place. Ignite comes after it, since a reset would put the lit cell back to its start
    // value.
    ferlan::TModel m = ferlan::support::MakeModel(5, 4, 4, {.outer = true, .reset = false});
    m.Cells(3, 2, 3) = ferlan::kFireSeat;
    m.dT = dT;
    m.FirePeak = 40.0, m.FireGrowth = 2e5, m.FireEnd = 0.03;
    m.SeedFuel = 1;
    ferlan::ResetFields(m);
    ferlan::Ignite(m);

    const std::string text = Slurp(csv);
    std::istringstream rows(text);
    std::string line;
    ASSERT_TRUE(std::getline(rows, line));
    EXPECT_EQ(line, "iteration,time,hrr,fuel,t_max");
    int burning = 0;
    for (int s = 1; s <= steps; ++s) {
        SCOPED_TRACE("row " + std::to_string(s));
        // One iteration for each row read keeps the model and the file in step: after this call
        // the model is in the state that row s describes.
        ASSERT_TRUE(ferlan::CalcIteration(m));
        ASSERT_TRUE(std::getline(rows, line));
        // The fuel and the largest T as defined: plane by plane, the
        // planes in order.
        double fuel = 0.0, tMax = m.T(1, 1, 1);
        // The order of the additions counts. Floating-point sums depend on how they are grouped,
        // so one running total over all cells could differ from the sum of the plane sums in the
        // last bits.
        for (int32_t i = 1; i <= m.N1; ++i) {
            double plane = 0.0, most = m.T(i, 1, 1);
            for (int32_t j = 1; j <= m.N2; ++j)
                for (int32_t k = 1; k <= m.N3; ++k) {
                    plane += m.Fuel(i, j, k);
                    if (m.T(i, j, k) > most) most = m.T(i, j, k);
                }
            fuel += plane;
            if (most > tMax) tMax = most;
        }
        // In the order of the columns behind the iteration. LastHeat is the heat of one time step,
        // so dividing by dT gives the rate; the time is a single product and must still match the
        // printed one to the bit.
        const double want[] = {double(s) * dT, m.LastHeat / dT, fuel, tMax};
        char* end = nullptr;
        EXPECT_EQ(std::strtoll(line.c_str(), &end, 10), s) << line;
        for (double w : want) {
            ASSERT_EQ(*end, ',') << line;
            const double v = std::strtod(end + 1, &end);
            // The test for NAN is needed because SameBits accepts two NANs with equal bits, and a
            // run gone wrong on both sides would pass.
            EXPECT_TRUE(SameBits(v, w) && !std::isnan(v)) << line << ": " << v << ", want " << w;
        }
        EXPECT_EQ(*end, '\0') << line;
        if (m.LastHeat > 0) ++burning;
    }
    EXPECT_FALSE(std::getline(rows, line)) << "a row too many: " << line;
    // The seeded fuel burns in the first iterations; the curve keeps the
    // seat burning after that.
    EXPECT_GT(burning, steps / 2);
    // The run in the test is the program's run.
    Dump d;
    ASSERT_TRUE(d.Read(Slurp(dump)));
    // The dump ties the two runs together: if T and Fuel of the program's last state equal the
    // model's here, the rows were compared between equal runs and not just equal sums.
    for (int f : {kT, kFuel}) {
        const ferlan::TMatrix& a = f == kT ? m.T : m.Fuel;
        // One flag for the 80 cells of the grid, so a difference gives a single failure with the
        // field's name instead of one for each cell.
        bool same = true;
        for (int32_t i = 1; i <= 5; ++i)
            for (int32_t j = 1; j <= 4; ++j)
                for (int32_t k = 1; k <= 4; ++k) same = same && SameBits(d.At(f, i, j, k), a(i, j, k));
        EXPECT_TRUE(same) << kDumpFieldNames[f];
    }

    // Under a comma locale the file is the same, byte for byte.
    if (HaveLocale("ru_RU.UTF-8")) {
        r = RunBatch(fire + " --hrr " + csv, "LC_ALL=ru_RU.UTF-8");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(Slurp(csv), text);
    }
    // No iterations: the header alone.
    ASSERT_EQ(RunBatch(kLayeredArgs + (dir / "c.txt").string() + " --steps 0 --hrr " + csv).status, 0);
    EXPECT_EQ(Slurp(csv), "iteration,time,hrr,fuel,t_max\n");
}

// A probe's cell outside the grid is a matter of the plan, not of how the
// options were written: its message stands alone, as a bad input file's
// does; a malformed option is followed by the usage text.
TEST_F(Batch, ProbeOutsideTheGridGivesNoUsageText) {
    const std::string project = Write("p.zvp", LayeredProject("0.002"));
    // The first three are well-formed numbers that miss the grid, at its upper end, at its lower
    // end and against a project's own size. The last isn't a number and so counts as a mistake in
    // the options.
    const struct {
        std::string args;
        bool usage;
    } cases[] = {
        {"--size 5 6 7 --probe 6 2 2", false},
        {"--size 5 6 7 --probe 2 2 0", false},
        {"--project " + project + " --probe 2 2 5", false},
        {"--size 5 6 7 --probe 2 -x 2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = RunBatch(c.args + " --csv " + (dir / "p.csv").string());
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("of --probe must be a whole number"), std::string::npos) << r.err;
        // Checked both ways: the usage text has to be there for the malformed option and absent
        // for the rest.
        EXPECT_EQ(r.err.find("usage: ferlan-batch") != std::string::npos, c.usage) << r.err;
        // One line end means that the message is a single line with nothing behind it.
        if (!c.usage) EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // Looked at once after the loop: had one of the refused runs created the file, it would still
    // be there.
    EXPECT_FALSE(fs::exists(dir / "p.csv"));
}

// An option at the end of the line without its values.
TEST_F(Batch, OutputOptionsWithoutTheirValues) {
    // The number in each message is how many values the option takes, not how many are missing:
    // --probe with two of its three still says 3.
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--size 5 5 5 --vtk", "--vtk needs 1 value(s)"},
        {"--size 5 5 5 --vtk-every 2", "--vtk-every needs 2 value(s)"},
        {"--size 5 5 5 --probe 2 2 2 --csv", "--csv needs 1 value(s)"},
        {"--size 5 5 5 --csv p.csv --probe 2 2", "--probe needs 3 value(s)"},
        {"--size 5 5 5 --hrr", "--hrr needs 1 value(s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The arguments are passed without anything behind them, unlike in the tests above. A
        // further option would stand where the missing value belongs and could be taken for it.
        const Result r = RunBatch(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: ferlan-batch"), std::string::npos) << r.err;
    }
}

}  // namespace
