// The whole-file read the game-record readers use: what it takes, what it
// refuses without waiting, and the reason it gives, also as lf_error().
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/lib_file.h"
#include "platform/whole_file.h"
#include "support/harness.h"

namespace {

std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    return bytes;
}

TEST(WholeFile, TakesAnOrdinaryFileUpToTheLimit) {
    harness_fresh_dir();
    struct row {
        const char* name;
        std::size_t size;
        std::size_t limit;
    };
    // Around the 64 KiB a read takes at a time, and at the limit itself.
    const row table[] = {{"empty.sgf", 0, 100}, {"small.sgf", 12, 100}, {"exact.sgf", 100, 100},
                         {"window.sgf", 65536, 65536}, {"big.sgf", 200001, 1 << 20}};
    for (const row& r : table) {
        std::vector<std::uint8_t> data = pattern(r.size);
        harness_write_file(r.name, data);
        whole_file file{};
        const char* why = "untouched";
        ASSERT_EQ(whole_file_read(r.name, r.limit, &file, &why), 1) << r.name << ": " << why;
        EXPECT_EQ(std::vector<std::uint8_t>(file.data, file.data + file.size), data) << r.name;
        EXPECT_STREQ(why, "untouched") << r.name;
        whole_file_free(&file);
        EXPECT_EQ(file.data, nullptr);
        EXPECT_EQ(file.size, 0u);
    }
}

// A file read in blocks, then whole after a head of it: the head and the
// rest join into the file's bytes, whatever the head's size against the
// file's (none, a part, all of it, more than it has), and the blocks alone
// give the same bytes.
TEST(WholeFile, BlocksAndTheRestAfterAHead) {
    harness_fresh_dir();
    struct row {
        std::size_t size;
        std::size_t head;   // asked for; a short file gives less
    };
    const row table[] = {{0, 0}, {0, 4096}, {12, 4096}, {4096, 4096}, {65536, 65536}, {200001, 0},
                         {200001, 1}, {200001, 65536}, {200001, 300000}};
    for (const row& r : table) {
        SCOPED_TRACE(std::to_string(r.size) + " bytes, head " + std::to_string(r.head));
        std::vector<std::uint8_t> data = pattern(r.size);
        harness_write_file("f.rif", data);
        block_file f{};
        const char* why = "untouched";
        ASSERT_EQ(block_file_open("f.rif", &f, &why), 1) << why;
        std::vector<char> head(r.head + 1);
        std::size_t got = 0;
        while (got < r.head) {
            long n = block_file_read(&f, head.data() + got, r.head - got, &why);
            ASSERT_GE(n, 0) << why;
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        EXPECT_EQ(got, std::min(r.head, r.size));
        whole_file file{};
        ASSERT_EQ(block_file_rest(&f, head.data(), got, 1 << 20, &file, &why), 1) << why;
        EXPECT_EQ(std::vector<std::uint8_t>(file.data, file.data + file.size), data);
        EXPECT_EQ(f.fd, -1);
        whole_file_free(&file);
        ASSERT_EQ(block_file_open("f.rif", &f, &why), 1) << why;
        std::vector<std::uint8_t> blocks;
        char block[4000];
        for (long n; (n = block_file_read(&f, block, sizeof block, &why)) > 0;) blocks.insert(blocks.end(), block, block + n);
        EXPECT_EQ(blocks, data);
        block_file_close(&f);
    }
}

TEST(WholeFile, RefusesWithTheReasonAndWithoutWaiting) {
    harness_fresh_dir();
    harness_write_file("over.sgf", pattern(101));
    ASSERT_EQ(mkdir("dir.sgf", 0755), 0);
    ASSERT_EQ(mkfifo("fifo.sgf", 0644), 0);   // nobody writes it: a wait would hang the test
    struct row {
        const char* path;
        const char* why;
        const char* error;   // lf_error() after it: a file refused by its size opened well
    };
    const row table[] = {{"missing.sgf", "open failed: No such file or directory", "open failed: No such file or directory"},
                         {"dir.sgf", "not an ordinary file", "not an ordinary file"},
                         {"fifo.sgf", "not an ordinary file", "not an ordinary file"},
                         {"/dev/zero", "not an ordinary file", "not an ordinary file"},
                         {"over.sgf", "too big", ""}};
    for (const row& r : table) {
        whole_file file{reinterpret_cast<char*>(1), 1};
        const char* why = nullptr;
        EXPECT_EQ(whole_file_read(r.path, 100, &file, &why), 0) << r.path;
        ASSERT_NE(why, nullptr) << r.path;
        EXPECT_STREQ(why, r.why) << r.path;
        EXPECT_STREQ(lf_error(), r.error) << r.path;
        EXPECT_EQ(file.data, nullptr) << r.path;
        EXPECT_EQ(file.size, 0u) << r.path;
    }
}

// A file that grows past the limit after it was sized is cut, not taken.
TEST(WholeFile, AFileBeyondTheLimitIsTooBigEvenWhenItsSizeSaidOtherwise) {
    harness_fresh_dir();
    // /proc files say size 0 and give more: the size promises nothing.
    whole_file file{};
    const char* why = nullptr;
    EXPECT_EQ(whole_file_read("/proc/self/maps", 16, &file, &why), 0);
    EXPECT_STREQ(why, "too big");
    EXPECT_EQ(file.data, nullptr);
}

// A read that fails mid-file is an error with its reason, never a shorter file.
TEST(WholeFile, AReadThatFailsMidFileIsAnError) {
    harness_fresh_dir();
    harness_write_file("torn.sgf", pattern(10000));
    lf_fail_reads_after(4096);
    whole_file file{};
    const char* why = nullptr;
    int ok = whole_file_read("torn.sgf", 1 << 20, &file, &why);
    lf_fail_reads_after(0);
    EXPECT_EQ(ok, 0);
    EXPECT_STREQ(why, "read failed: Input/output error");
    EXPECT_STREQ(lf_error(), "read failed: Input/output error");
    EXPECT_EQ(file.data, nullptr);
}

// Forgetting a range gives back only whole pages inside it: every byte
// outside the range, on the pages it begins and ends in too, is as read,
// and the memory frees as usual after.
TEST(WholeFile, ForgettingARangeKeepsEveryByteAroundIt) {
    harness_fresh_dir();
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<std::uint8_t> data = pattern(40 * page + 123);
    harness_write_file("long.sgf", data);
    whole_file file{};
    const char* why = nullptr;
    ASSERT_EQ(whole_file_read("long.sgf", data.size(), &file, &why), 1) << why;
    const std::size_t ranges[][2] = {{0, 3}, {5, page + 9}, {2 * page + 1, 7 * page - 1}, {9 * page, 12 * page},
                                     {20 * page + 17, data.size() + 500}};
    std::size_t kept_before = 0;
    for (const auto& range : ranges) {
        whole_file_forget(&file, range[0], range[1]);
        for (std::size_t i = kept_before; i < range[0]; i++)
            ASSERT_EQ(static_cast<std::uint8_t>(file.data[i]), data[i]) << "byte " << i;
        kept_before = range[1];
    }
    // Nothing of a range past the end or turned round.
    whole_file_forget(&file, data.size(), data.size() + page);
    whole_file_forget(&file, 15 * page, 14 * page);
    for (std::size_t i = 12 * page; i < 20 * page + 17; i++)
        ASSERT_EQ(static_cast<std::uint8_t>(file.data[i]), data[i]) << "byte " << i;
    whole_file_free(&file);
    EXPECT_EQ(file.data, nullptr);
}

}  // namespace
