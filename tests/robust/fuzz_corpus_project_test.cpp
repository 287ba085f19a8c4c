// Every case of the project reader's fuzz corpus (seeds, the inputs a long
// fuzz run found new coverage with, and any that once broke a rule) and
// every sample project, run through the fuzz target's
// own checks in the ordinary and the sanitizer builds. A broken rule aborts
// the test program.
#define LLVMFuzzerInitialize ProjectReaderFuzzInit
#define LLVMFuzzerTestOneInput ProjectReaderFuzzOne
#include "project_reader_fuzz.cpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

TEST(FuzzCorpus, ProjectReaderCasesKeepEveryRule) {
    ProjectReaderFuzzInit(nullptr, nullptr);
    size_t n = 0;
    for (const char* dir : {"fuzz-corpus/project", "fuzz-corpus/project-found", "projects"}) {
        for (const auto& e : fs::directory_iterator(fs::path(FERLAN_TEST_DATA) / dir)) {
            if (!e.is_regular_file() || e.path().filename().string()[0] == '.') continue;
            SCOPED_TRACE(e.path().string());
            std::ifstream in(e.path(), std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            EXPECT_EQ(ProjectReaderFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
            ++n;
        }
    }
    ferlan::SetMemoryLimitForTesting(0);
    EXPECT_GE(n, 200u);
}

}  // namespace
