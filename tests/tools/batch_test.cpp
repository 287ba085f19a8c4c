// The headless runner as a user calls it: arguments, input files, exit
// status, messages and the dump.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;  // stdout and stderr together
};

Result RunBatch(const std::string& args) {
    const std::string cmd = std::string(FERLAN_BATCH) + " " + args + " 2>&1";
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Batch : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("ferlan-batch-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    fs::path dir;
};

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
    ASSERT_EQ(b.size(), 20u + 7 * 6 * 8);
    EXPECT_EQ(b.substr(0, 8), "FERLDMP1");
    EXPECT_EQ(b[8], 3);
    EXPECT_EQ(b[12], 2);
    EXPECT_EQ(b[16], 1);
    // Every cell of a grid one cell deep is an outer cell with U1 = 10.
    double u1;
    std::memcpy(&u1, b.data() + 20, 8);
    EXPECT_EQ(u1, 10.0);
}

TEST_F(Batch, ProjectIsLoaded) {
    const std::string project = Write("p.zvp",
                                      "N1 = 6\r\nN2 = 4\r\ndT = 0,5\r\n\r\nPlan = {\r\n"
                                      "1\t1\t1\t1\t1\t1\r\n0\t0\t16\t0\t0\t0\r\n}\r\n");
    const std::string dump = (dir / "d").string();
    const Result r = RunBatch("--size 10 10 3 --project " + project + " --steps 1 --dump " + dump);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("6 x 4 x 3"), std::string::npos) << r.out;
}

struct BadCase {
    const char* name;
    std::string args;
    const char* message;  // part of what stderr must say
};

class BatchRefuses : public Batch, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BatchRefuses, WithStatus2AndNoDump) {
    BadCase c = GetParam();
    const std::string cells = Write("c.txt", "# codes\n2 2 2 16\n3 3 x 1\n");
    const std::string set = Write("s.txt", "T 2 2 2 1,5\n");
    const std::string far = Write("far.txt", "9 9 9 1\n");
    std::string args = c.args;
    for (auto [key, val] : {std::pair<std::string, std::string>{"CELLS", cells}, {"SET", set}, {"FAR", far},
                            {"DIR", dir.string()}})
        for (size_t at; (at = args.find(key)) != std::string::npos;) args.replace(at, key.size(), val);
    const std::string dump = (dir / "out.dump").string();
    const Result r = RunBatch(args + " --dump " + dump);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dump));
}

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
                      BadCase{"MemoryTooSmall", "--size 1000 1000 1000", "1000 × 1000 × 1000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Batch, FailedDumpLeavesOldFileAlone) {
    const std::string target = Write("keep.dump", "old contents");
    // The dump goes into a folder that does not exist: refused, nothing left.
    Result r = RunBatch("--size 5 5 5 --steps 0 --dump " + (dir / "nope" / "x.dump").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("cannot write"), std::string::npos) << r.out;
    // Bad input after the target exists: the old file stays as it was.
    r = RunBatch("--size 5 5 5 --cells " + (dir / "missing").string() + " --dump " + target);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Slurp(target), "old contents");
}

}  // namespace
