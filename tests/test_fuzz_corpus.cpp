// The fuzz seed corpus replayed through the fuzz targets' own checks, so the
// normal test suite covers the damaged and edge-case files too.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/library_check.h"

namespace fs = std::filesystem;

TEST(FuzzCorpus, EverySeedPassesBothChecks) {
    const fs::path corpus = fs::path(TOVREK_TEST_DATA) / ".." / ".." / "fuzz" / "corpus";
    harness_fresh_dir();
    harness_open("LIB");
    std::vector<fs::path> seeds;
    for (const char* kind : {"load", "merge"})
        for (const auto& entry : fs::directory_iterator(corpus / kind)) seeds.push_back(entry.path());
    ASSERT_FALSE(seeds.empty()) << "no seeds under " << corpus;
    for (const fs::path& seed : seeds) {
        SCOPED_TRACE(seed.string());
        std::vector<std::uint8_t> bytes = harness_read_file(seed.c_str());
        EXPECT_EQ(check_load(bytes.data(), bytes.size()), "");
        EXPECT_EQ(check_merge(bytes.data(), bytes.size()), "");
    }
}
