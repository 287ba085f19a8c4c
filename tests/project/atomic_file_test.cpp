// The savers of the field file, the collection and the probe's CSV: a file
// written in one step, a failure that leaves what stood there, and the
// project save's wording of the failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "project/atomic_file.h"
#include "project/field_export.h"
#include "project/probe_history.h"
#include "support/distinct_model.h"
#include "support/temp_dir.h"

namespace ferlan {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string, just like an empty file.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorted because directory iteration has no fixed order. Dot files are listed too, so a leftover
// temporary file shows up under whatever name it has.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One saver with the bytes its stream writer gives. The field file is
// larger than the savers' buffer, so it goes through in several blocks.
struct Saver {
    const char* name;
    // Returns true on success; on false the string holds the message for the user.
    std::function<bool(const fs::path&, std::string&)> save;
    std::string text;
};

// The vti saver captures the model by reference, so the model must outlive the returned list; the
// other savers carry their own copies of the data.
std::vector<Saver> Savers(const TModel& m) {
    const std::vector<TPvdEntry> entries = {{0.0, "a_000000.vti"}, {0.5, "a_000050.vti"}};
    TProbeSample s;
    s.Iteration = 3;
    s.T = 10.5;
    const std::vector<TProbeSample> samples = {s, s};
    const THeatHistory heat = {{0.0, 0.0}, {0.01, 773522.5}};
    std::ostringstream vti, pvd, csv, cellCsv, heatCsv;
    // The expected bytes come from the stream writers themselves, so the tests check that saving
    // to a file neither adds nor loses anything, not that the formats are right.
    WriteVti(vti, m, kDefaultCellStep);
    WritePvd(pvd, entries);
    WriteProbeCsv(csv, samples);
    WriteProbeCsv(cellCsv, samples, TProbeCell{4, 5, 6});
    WriteHeatHistoryCsv(heatCsv, heat);
    return {
        {"vti", [&m](const fs::path& p, std::string& e) { return SaveVtiFile(p, m, kDefaultCellStep, e); },
         vti.str()},
        {"pvd", [entries](const fs::path& p, std::string& e) { return SavePvdFile(p, entries, e); }, pvd.str()},
        {"csv", [samples](const fs::path& p, std::string& e) { return SaveProbeCsvFile(p, samples, e); }, csv.str()},
        {"cell.csv",
         [samples](const fs::path& p, std::string& e) { return SaveProbeCsvFile(p, samples, e, TProbeCell{4, 5, 6}); },
         cellCsv.str()},
        {"heat.csv", [heat](const fs::path& p, std::string& e) { return SaveHeatHistoryCsvFile(p, heat, e); },
         heatCsv.str()},
    };
}

class AtomicSaves : public ::testing::Test {
protected:
    const support::TTempDir tmp_{"ferlan-export"};
    // Must stay declared after tmp_, since members are initialised in declaration order and this
    // one reads tmp_.
    const fs::path dir_ = tmp_.path();
    const TModel model_ = support::DistinctModel(20, 10, 10);
};

TEST_F(AtomicSaves, ReplaceTheFileAndLeaveNothingElse) {
    for (const Saver& s : Savers(model_)) {
        SCOPED_TRACE(s.name);
        ASSERT_GT(s.text.size(), 0u);
        const fs::path p = dir_ / (std::string("out.") + s.name);
        // The old file is 5000 bytes longer than the new text, so a saver that wrote over it
        // without truncating would leave a tail of x. The unnamed stream closes at the end of the
        // statement, before the save starts.
        std::ofstream(p, std::ios::binary) << std::string(s.text.size() + 5000, 'x');
        std::string error;
        ASSERT_TRUE(s.save(p, error)) << error;
        EXPECT_EQ(Slurp(p), s.text);
        EXPECT_EQ(Names(dir_), std::vector<std::string>{p.filename().string()});
        // A temporary file created with owner-only rights would keep them after a rename. The
        // check needs a umask that leaves others the read bit, such as 022.
        EXPECT_EQ(fs::status(p).permissions() & fs::perms::others_read, fs::perms::others_read);
        // The next saver's listing must hold its own file alone.
        fs::remove(p);
    }
    // Element 0 is the field file; above 65536 bytes it takes the path of several blocks.
    EXPECT_GT(Savers(model_)[0].text.size(), size_t(1) << 16);
}

TEST_F(AtomicSaves, FailuresNameTheFileAndTheSystemReason) {
    struct Case {
        const char* name;
        fs::path target;
        int err;
    };
    std::vector<Case> cases = {
        {"missing folder", dir_ / "no" / "such" / "x.out", ENOENT},
        {"a folder", dir_, EISDIR},
    };
    // This device opens normally and fails on writing, unlike the two cases above; it is added
    // only where the system has it.
    if (fs::exists("/dev/full")) cases.push_back({"a full device", "/dev/full", ENOSPC});
    for (const Saver& s : Savers(model_))
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(s.name) + " into " + c.name);
            std::string error;
            EXPECT_FALSE(s.save(c.target, error));
            // Position 0 means the message begins with these words.
            EXPECT_EQ(error.find("Не удалось "), 0u) << error;
            std::string quoted = "\"";
            quoted += c.target.string();
            quoted += '"';
            EXPECT_NE(error.find(quoted), std::string::npos) << error;
            EXPECT_NE(error.find(std::generic_category().message(c.err)), std::string::npos) << error;
        }
    EXPECT_TRUE(Names(dir_).empty());
}

TEST_F(AtomicSaves, AFailedWriteKeepsTheOldFile) {
    const fs::path p = dir_ / "keep.vti";
    std::ofstream(p, std::ios::binary) << "old contents";
    // A model without a grid: refused before the file is touched.
    std::string error;
    EXPECT_FALSE(SaveVtiFile(p, TModel{}, kDefaultCellStep, error));
    EXPECT_FALSE(error.empty());
    // A writer that stops half-way, and one that was never committed.
    EXPECT_THROW(SaveFileAtomically(p,
                                    [](std::ostream& out) {
                                        // The text is long enough that part of it may already have
                                        // left the buffer when the exception comes, which must
                                        // reach the caller unchanged.
                                        out << std::string(100000, 'n');
                                        throw std::runtime_error("stopped");
                                    }),
                 std::runtime_error);
    {
        // The inner scope destroys the object without a commit before the checks below.
        TAtomicFile f(p);
        f.Stream() << "never committed";
    }
    // A folder closed to us (root may write anywhere).
    if (geteuid() != 0) {
        // Without write permission on the folder no entry can be created or renamed in it, though
        // keep.vti itself stays writable.
        fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_FALSE(SaveVtiFile(p, model_, kDefaultCellStep, error));
        EXPECT_NE(error.find(std::generic_category().message(EACCES)), std::string::npos) << error;
        // Restored so that the folder's entries can be removed again; the checks above are
        // non-fatal, so this line is reached even when they fail.
        fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
    }
    // One check covers all the failed attempts above, since any of them could have changed the
    // text or left a second file.
    EXPECT_EQ(Slurp(p), "old contents");
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"keep.vti"});
}

}  // namespace
}  // namespace ferlan
