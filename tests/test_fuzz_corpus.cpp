// The fuzz seed corpus replayed through the fuzz targets' own checks, so the
// normal test suite covers the damaged and edge-case files too.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "records/carry.h"
#include "records/psq.h"
#include "records/rif.h"
#include "records/sgf.h"
#include "state/state.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "tool/records.h"
#include "tool/tool.h"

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

// The SGF and game-record seeds through the records' readers, in every way
// the tool reads them: whole trees or main lines, placed, folded, with the
// result, and with a charset forced that iconv converts.
TEST(FuzzCorpus, EveryRecordSeedLeavesASoundLibrary) {
    const fs::path corpus = fs::path(TOVREK_TEST_DATA) / ".." / ".." / "fuzz" / "corpus" / "sgf";
    harness_fresh_dir();
    harness_open("LIB");
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().string());
        std::vector<std::uint8_t> bytes = harness_read_file(entry.path().c_str());
        const char* text = reinterpret_cast<const char*>(bytes.data());
        for (int way = 0; way < 8; way++) {
            carry_opts = carry_options{way & 1, (way >> 1) & 1, (way >> 2) & 1, nullptr, 0, 0};
            carry_into_empty();
            carry_file_start();
            const char* error = nullptr;
            sgf_read_options options = {way & 1, way % 3 == 0 ? 3 : 0, way == 5 ? "SHIFT_JIS" : nullptr, nullptr};
            if (psq_is_game(text, bytes.size())) psq_carry(text, bytes.size(), options.max_moves);
            else sgf_carry(text, bytes.size(), &options, nullptr, &error);
            if (lib_used == 0) tool_new_library();
            EXPECT_EQ(library_check(), "") << "way " << way;
        }
        seeds++;
    }
    carry_opts = carry_options{};
    EXPECT_GT(seeds, 0) << "no seeds under " << corpus;
}

// The archive seeds through the archive's reader, the whole seed read from
// memory as a file that ended in its head: placed, folded, with the result,
// one player's games, and each filter, every way a sound library.
TEST(FuzzCorpus, EveryArchiveSeedLeavesASoundLibrary) {
    const fs::path corpus = fs::path(TOVREK_TEST_DATA) / ".." / ".." / "fuzz" / "corpus" / "rif";
    harness_fresh_dir();
    harness_open("LIB");
    static record_source source;
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().string());
        std::vector<std::uint8_t> bytes = harness_read_file(entry.path().c_str());
        ASSERT_LE(bytes.size(), RECORD_HEAD_SIZE);
        std::memcpy(source.head, bytes.data(), bytes.size());
        for (int way = 0; way < 8; way++) {
            source.head_size = bytes.size();
            source.file = block_file{-1, bytes.size(), bytes.size(), 1};
            carry_opts = carry_options{way & 1, (way >> 1) & 1, (way >> 2) & 1, way == 3 ? "berg" : nullptr, 0, 0};
            rif_read_options options = {way % 3 == 0 ? 3 : 0, way == 5 ? "rif" : nullptr, way == 6 ? "open" : nullptr};
            carry_into_empty();
            carry_file_start();
            const char* error = nullptr;
            rif_carry(&source, &options, nullptr, &error);
            if (lib_used == 0) tool_new_library();
            EXPECT_EQ(library_check(), "") << "way " << way;
        }
        seeds++;
    }
    carry_opts = carry_options{};
    EXPECT_GT(seeds, 0) << "no seeds under " << corpus;
}
