// Every case of the number-text fuzz corpus run through the fuzz target's
// own checks in the ordinary and the sanitizer builds. A broken rule aborts
// the test program.
#define LLVMFuzzerTestOneInput NumberTextFuzzOne
#include "number_text_fuzz.cpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

TEST(FuzzCorpus, NumberTextCasesKeepEveryRule) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(fs::path(FERLAN_TEST_DATA) / "fuzz-corpus" / "number")) {
        if (!e.is_regular_file()) continue;
        SCOPED_TRACE(e.path().string());
        std::ifstream in(e.path(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(NumberTextFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        ++n;
    }
    EXPECT_GE(n, 10u);
}

}  // namespace
