// Saving a project where it cannot be written: the user gets an error that
// names the file and the system's reason, the old file on disk survives
// byte for byte, no temporary file is left behind, and the model is
// untouched.
#include <signal.h>
#include <algorithm>
#include <sys/resource.h>

#include "robust_util.h"

namespace ferlan::robust {
namespace {

constexpr const char* kOldText = "N1 = 5\r\nN2 = 5\r\ndT = 0,5\r\n\r\nPlan = {\r\n}\r\n";

class SaveFailure : public ScratchDir {
protected:
    // Names in the folder, for checking that nothing was left behind.
    static std::vector<std::string> Names(const fs::path& dir) {
        std::vector<std::string> n;
        std::error_code ec;
        for (auto& e : fs::directory_iterator(dir, ec)) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }
};

struct Place {
    const char* name;
    fs::path path;
    std::string reason;  // system description expected in the message ("" = any)
};

TEST_F(SaveFailure, UnwritablePlacesGiveAnErrorAndWriteNothing) {
    const fs::path plainFile = dir_ / "plain.txt";
    WriteFile(plainFile, "not a folder");
    const std::vector<Place> places = {
        {"folder that does not exist", dir_ / "no" / "such" / "p.zvp", std::generic_category().message(ENOENT)},
        {"below a regular file", plainFile / "p.zvp", std::generic_category().message(ENOTDIR)},
        {"a folder as the file", dir_, std::generic_category().message(EISDIR)},
        // Read-only even for root.
        {"the process file system", "/proc/ferlan_robust_test.zvp", ""},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        TModel m = RunningModel();
        const TModel before = m;
        const auto namesBefore = Names(dir_);
        const std::string err = ErrorOf([&] { SaveProjectFile(p.path, m, ','); });
        EXPECT_NE(err, "");
        EXPECT_NE(err.find(p.path.string()), std::string::npos) << err;
        if (!p.reason.empty()) {
            EXPECT_NE(err.find(p.reason), std::string::npos) << err;
        }
        EXPECT_EQ(Names(dir_), namesBefore);
        EXPECT_EQ(Slurp(plainFile), "not a folder");
        ExpectSameModel(m, before);
    }
    EXPECT_FALSE(fs::exists("/proc/ferlan_robust_test.zvp"));
}

TEST_F(SaveFailure, ReadOnlyFolderKeepsTheOldFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, which may write into a read-only folder; the rows "
                        "'below a regular file' and '/proc' cover an unwritable place instead";
    const fs::path folder = dir_ / "ro";
    fs::create_directories(folder);
    const fs::path old = folder / "project.zvp";
    WriteFile(old, kOldText);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    TModel m = RunningModel();
    const std::string err = ErrorOf([&] { SaveProjectFile(old, m, ','); });
    EXPECT_NE(err.find(old.string()), std::string::npos) << err;
    EXPECT_NE(err.find(std::generic_category().message(EACCES)), std::string::npos) << err;
    EXPECT_EQ(Slurp(old), kOldText);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"project.zvp"});
}

// A save that fails part-way (here the process's file size limit stands in
// for a full disk) leaves the old file as it was.
TEST_F(SaveFailure, WriteFailingPartWayKeepsTheOldFile) {
    const fs::path old = dir_ / "project.zvp";
    WriteFile(old, kOldText);

    TModel m = support::MakeModel(300, 200, 1, {.outer = true, .reset = false});
    ASSERT_GT(ProjectText(m, ',').size(), 100000u);

    // Writing beyond the limit fails with EFBIG instead of raising SIGXFSZ.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string err = ErrorOf([&] { SaveProjectFile(old, m, ','); });
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_NE(err.find(old.string()), std::string::npos) << err;
    EXPECT_NE(err.find(std::generic_category().message(EFBIG)), std::string::npos) << err;
    EXPECT_EQ(Slurp(old), kOldText);
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"project.zvp"});

    // With room again the same save goes through and replaces the file whole.
    SaveProjectFile(old, m, ',');
    EXPECT_EQ(Slurp(old), ProjectText(m, ','));
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"project.zvp"});
}

}  // namespace
}  // namespace ferlan::robust
