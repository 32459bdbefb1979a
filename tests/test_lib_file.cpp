// The library-file stream: reading, the file stamp, memory streams, the
// atomic replace and the exclusive create, and what every failure leaves.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/lib_file.h"
#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<std::uint8_t>;

bytes pattern_bytes(std::size_t size, unsigned seed) {
    bytes data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * 31 + seed) ^ (i >> 8));
    return data;
}

bytes read_stream() {
    bytes data;
    for (int b = lf_read_byte(); b != -1; b = lf_read_byte()) data.push_back(static_cast<std::uint8_t>(b));
    return data;
}

int write_bytes(const bytes& data) {
    for (std::uint8_t b : data) {
        if (!lf_write_byte(b)) return 0;
    }
    return 1;
}

// A whole save through lf_open_replace; 1 when open, writes and commit all held.
int save_replace(const char* path, const bytes& data) {
    if (!lf_open_replace(path)) return 0;
    int written = write_bytes(data);
    int committed = lf_commit();
    return written && committed;
}

int save_new(const char* path, const bytes& data) {
    if (!lf_open_new(path)) return 0;
    int written = write_bytes(data);
    int committed = lf_commit();
    return written && committed;
}

// Every name in dir, hidden ones included.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

mode_t permissions_of(const char* path) {
    struct stat st;
    EXPECT_EQ(stat(path, &st), 0) << path;
    return st.st_mode & 07777;
}

std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

void set_mtime(const char* path, std::time_t when) {
    struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(path, times), 0);
}

struct stamp_fields {
    int year, month, day, hour, minute, second;
};

stamp_fields unpack(std::uint16_t date, std::uint16_t time) {
    return {1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2};
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading

TEST(LfRead, FileBytesComeBackInOrderThenEnd) {
    harness_fresh_dir();
    struct row {
        const char* name;
        std::size_t size;
    };
    // Sizes around the stream's 64 KiB buffer as well as tiny ones.
    const row table[] = {{"EMPTY.DAT", 0}, {"ONE.DAT", 1}, {"SMALL.DAT", 12},
                         {"EXACT.DAT", 65536}, {"BIG.DAT", 200001}};
    for (const auto& r : table) {
        bytes data = pattern_bytes(r.size, 7);
        harness_write_file(r.name, data);
        ASSERT_EQ(lf_open_read(r.name), 1) << r.name;
        EXPECT_EQ(read_stream(), data) << r.name;
        EXPECT_EQ(lf_read_byte(), -1) << r.name;
        lf_close_read();
        EXPECT_EQ(lf_read_byte(), -1) << r.name;
    }
}

TEST(LfRead, MissingFileAndDirectoryFail) {
    harness_fresh_dir();
    EXPECT_EQ(lf_open_read("MISSING.DAT"), 0);
    EXPECT_STRNE(lf_error(), "");
    // Only ordinary files are read.
    ASSERT_EQ(mkdir("DIR.DAT", 0755), 0);
    EXPECT_EQ(lf_open_read("DIR.DAT"), 0);
    EXPECT_STRNE(lf_error(), "");
    EXPECT_EQ(lf_read_byte(), -1);
}

TEST(LfStamp, PacksTheLocalModificationTime) {
    harness_fresh_dir();
    struct row {
        stamp_fields set;
        stamp_fields expected;
    };
    const row table[] = {
        {{2024, 3, 15, 13, 45, 58}, {2024, 3, 15, 13, 45, 58}},
        {{1997, 2, 23, 23, 59, 59}, {1997, 2, 23, 23, 59, 58}},   // odd seconds halve down
        {{1980, 1, 1, 0, 0, 0}, {1980, 1, 1, 0, 0, 0}},
        {{2000, 12, 31, 12, 0, 1}, {2000, 12, 31, 12, 0, 0}},
        {{2107, 12, 31, 23, 59, 58}, {2107, 12, 31, 23, 59, 58}},
        {{1979, 12, 31, 23, 59, 59}, {1980, 1, 1, 0, 0, 0}},     // before 1980: the earliest stamp
        {{1970, 6, 1, 12, 0, 0}, {1980, 1, 1, 0, 0, 0}},
        {{2150, 6, 1, 12, 0, 0}, {2107, 12, 31, 23, 59, 58}},    // past the 7-bit year: the latest
    };
    harness_write_file("T.DAT", {0x78, 0x00});
    for (const auto& r : table) {
        set_mtime("T.DAT", local_time(r.set.year, r.set.month, r.set.day, r.set.hour, r.set.minute, r.set.second));
        ASSERT_EQ(lf_open_read("T.DAT"), 1);
        std::uint16_t date = 0xFFFF, time = 0xFFFF;
        lf_stamp(&date, &time);
        lf_close_read();
        stamp_fields got = unpack(date, time);
        EXPECT_EQ(got.year, r.expected.year) << r.set.year;
        EXPECT_EQ(got.month, r.expected.month) << r.set.year;
        EXPECT_EQ(got.day, r.expected.day) << r.set.year;
        EXPECT_EQ(got.hour, r.expected.hour) << r.set.year;
        EXPECT_EQ(got.minute, r.expected.minute) << r.set.year;
        EXPECT_EQ(got.second, r.expected.second) << r.set.year;
    }
}

// ---------------------------------------------------------------------------
// Memory streams

TEST(LfMemory, RoundTripAndStamp) {
    bytes data = {0x78, 0x00, 0x67, 0x80, 0x58, 0x40, 0x00, 0xFF};
    std::uint8_t buffer[16];
    ASSERT_EQ(lf_open_write_memory(buffer, sizeof buffer), 1);
    EXPECT_EQ(write_bytes(data), 1);
    EXPECT_EQ(lf_commit(), 1);
    ASSERT_EQ(lf_memory_size(), data.size());

    ASSERT_EQ(lf_open_read_memory(buffer, lf_memory_size()), 1);
    std::uint16_t date = 0, time = 0xFFFF;
    lf_stamp(&date, &time);
    EXPECT_EQ(date, (0 << 9) | (1 << 5) | 1);
    EXPECT_EQ(time, 0);
    EXPECT_EQ(read_stream(), data);
    lf_close_read();
}

TEST(LfMemory, WritePastCapacityFailsAndStaysFailed) {
    std::uint8_t buffer[4] = {9, 9, 9, 9};
    ASSERT_EQ(lf_open_write_memory(buffer, 3), 1);
    EXPECT_EQ(write_bytes({1, 2, 3}), 1);
    EXPECT_EQ(lf_write_byte(4), 0);
    EXPECT_EQ(lf_write_byte(5), 0);
    EXPECT_EQ(lf_commit(), 0);
    EXPECT_STRNE(lf_error(), "");
    EXPECT_EQ(lf_memory_size(), 3u);
    EXPECT_EQ(buffer[3], 9);
}

// ---------------------------------------------------------------------------
// Replace and new

TEST(LfReplace, NewContentsReplaceTheOld) {
    std::string dir = harness_fresh_dir();
    struct row {
        std::size_t old_size, new_size;
    };
    const row table[] = {{12, 2}, {2, 12}, {300000, 4}, {4, 300000}, {0, 0}};
    for (const auto& r : table) {
        harness_write_file("LIB.DAT", pattern_bytes(r.old_size, 1));
        bytes fresh = pattern_bytes(r.new_size, 2);
        ASSERT_EQ(save_replace("LIB.DAT", fresh), 1) << lf_error();
        EXPECT_EQ(harness_read_file("LIB.DAT"), fresh) << r.old_size << " -> " << r.new_size;
        EXPECT_EQ(names_in(dir), std::set<std::string>{"LIB.DAT"});
    }
}

TEST(LfReplace, CreatesTheTargetWhenAbsent) {
    std::string dir = harness_fresh_dir();
    mode_t old_mask = umask(027);
    bytes fresh = {0x78, 0x00};
    EXPECT_EQ(save_replace("NEW.DAT", fresh), 1) << lf_error();
    umask(old_mask);
    EXPECT_EQ(harness_read_file("NEW.DAT"), fresh);
    EXPECT_EQ(permissions_of("NEW.DAT"), 0640u);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"NEW.DAT"});
}

TEST(LfReplace, KeepsThePermissionsOfTheOldFile) {
    harness_fresh_dir();
    const mode_t table[] = {0640, 0600, 0644, 0604, 0666};
    for (mode_t mode : table) {
        harness_write_file("LIB.DAT", {1, 2, 3, 4});
        ASSERT_EQ(chmod("LIB.DAT", mode), 0);
        ASSERT_EQ(save_replace("LIB.DAT", {5, 6}), 1) << lf_error();
        EXPECT_EQ(permissions_of("LIB.DAT"), mode) << std::oct << mode;
    }
}

TEST(LfReplace, WritesThroughSymbolicLinks) {
    std::string dir = harness_fresh_dir();
    ASSERT_EQ(mkdir("real", 0755), 0);
    ASSERT_EQ(mkdir("links", 0755), 0);
    struct row {
        const char* link;
        std::string points_to;   // what the link says, kept as it is
    };
    const row table[] = {
        {"NAME.DAT", "real/X.DAT"},                 // relative to the link's directory
        {"links/REL.DAT", "../real/X.DAT"},
        {"ABS.DAT", dir + "/real/X.DAT"},
        {"CHAIN.DAT", "links/REL.DAT"},             // a link to a link
    };
    unsigned seed = 10;
    for (const auto& r : table) {
        harness_write_file("real/X.DAT", {1, 2, 3});
        ASSERT_EQ(chmod("real/X.DAT", 0640), 0);
        ASSERT_EQ(symlink(r.points_to.c_str(), r.link), 0);
        bytes fresh = pattern_bytes(20, ++seed);
        ASSERT_EQ(save_replace(r.link, fresh), 1) << r.link << ": " << lf_error();
        EXPECT_EQ(harness_read_file("real/X.DAT"), fresh) << r.link;
        EXPECT_TRUE(fs::is_symlink(r.link)) << r.link;
        EXPECT_EQ(fs::read_symlink(r.link).string(), r.points_to) << r.link;
        EXPECT_EQ(permissions_of("real/X.DAT"), 0640u) << r.link;
        EXPECT_EQ(names_in(dir + "/real"), std::set<std::string>{"X.DAT"}) << r.link;
    }
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"real", "links", "NAME.DAT", "ABS.DAT", "CHAIN.DAT"}));
    EXPECT_EQ(names_in(dir + "/links"), std::set<std::string>{"REL.DAT"});
}

TEST(LfReplace, DanglingLinkCreatesItsTarget) {
    std::string dir = harness_fresh_dir();
    ASSERT_EQ(mkdir("real", 0755), 0);
    ASSERT_EQ(symlink("real/X.DAT", "NAME.DAT"), 0);
    ASSERT_EQ(save_replace("NAME.DAT", {7, 8}), 1) << lf_error();
    EXPECT_TRUE(fs::is_symlink("NAME.DAT"));
    EXPECT_EQ(harness_read_file("real/X.DAT"), (bytes{7, 8}));
}

TEST(LfReplace, RefusesWhatIsNotAFile) {
    std::string dir = harness_fresh_dir();
    ASSERT_EQ(mkdir("DIR.DAT", 0755), 0);
    ASSERT_EQ(symlink("LOOP2.DAT", "LOOP1.DAT"), 0);
    ASSERT_EQ(symlink("LOOP1.DAT", "LOOP2.DAT"), 0);
    const char* table[] = {"DIR.DAT", "LOOP1.DAT", "nodir/LIB.DAT"};
    for (const char* path : table) {
        EXPECT_EQ(lf_open_replace(path), 0) << path;
        EXPECT_STRNE(lf_error(), "") << path;
        EXPECT_EQ(lf_write_byte(1), 0) << path;
        EXPECT_EQ(lf_commit(), 0) << path;
    }
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"DIR.DAT", "LOOP1.DAT", "LOOP2.DAT"}));
    EXPECT_TRUE(fs::is_empty("DIR.DAT"));
}

TEST(LfReplace, AnAbandonedSaveLeavesNoTrace) {
    std::string dir = harness_fresh_dir();
    harness_write_file("LIB.DAT", {1, 2});
    ASSERT_EQ(lf_open_replace("LIB.DAT"), 1);
    EXPECT_EQ(write_bytes(pattern_bytes(100, 3)), 1);
    // A new stream takes the place of the unfinished one.
    ASSERT_EQ(lf_open_read("LIB.DAT"), 1);
    EXPECT_EQ(read_stream(), (bytes{1, 2}));
    lf_close_read();
    EXPECT_EQ(lf_commit(), 0);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"LIB.DAT"});
}

TEST(LfNew, CreatesOnlyWhatDoesNotExist) {
    std::string dir = harness_fresh_dir();
    mode_t old_mask = umask(022);
    bytes fresh = pattern_bytes(70000, 4);
    EXPECT_EQ(save_new("COPY.DAT", fresh), 1) << lf_error();
    umask(old_mask);
    EXPECT_EQ(harness_read_file("COPY.DAT"), fresh);
    EXPECT_EQ(permissions_of("COPY.DAT"), 0644u);

    // An existing name is never replaced, not even through a link.
    harness_write_file("OLD.DAT", {1, 2, 3});
    ASSERT_EQ(symlink("OLD.DAT", "LINK.DAT"), 0);
    ASSERT_EQ(symlink("NOWHERE.DAT", "DANGLE.DAT"), 0);
    const char* table[] = {"COPY.DAT", "OLD.DAT", "LINK.DAT", "DANGLE.DAT"};
    for (const char* path : table) {
        EXPECT_EQ(lf_open_new(path), 0) << path;
        EXPECT_STRNE(lf_error(), "") << path;
    }
    EXPECT_EQ(harness_read_file("COPY.DAT"), fresh);
    EXPECT_EQ(harness_read_file("OLD.DAT"), (bytes{1, 2, 3}));
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"COPY.DAT", "OLD.DAT", "LINK.DAT", "DANGLE.DAT"}));
}

// ---------------------------------------------------------------------------
// Fault injection: whichever operation fails, the old file stays and nothing
// new is left behind.

namespace {

// The operations a successful save of data counts.
int operations_of_save(int (*save)(const char*, const bytes&), const char* path, const bytes& data) {
    lf_fail_operation(0);
    EXPECT_EQ(save(path, data), 1) << lf_error();
    return lf_operation_count();
}

}  // namespace

TEST(LfFaults, EveryFailingOperationOfAReplaceKeepsTheOldFile) {
    std::string dir = harness_fresh_dir();
    const bytes old_contents = pattern_bytes(1000, 5);
    struct row {
        const char* what;
        std::size_t size;
    };
    // Bigger than the write buffer, the save also counts write(2) calls.
    const row table[] = {{"small", 30}, {"large", 200000}};
    for (const auto& r : table) {
        bytes fresh = pattern_bytes(r.size, 6);
        harness_write_file("LIB.DAT", old_contents);
        int count = operations_of_save(save_replace, "LIB.DAT", fresh);
        EXPECT_GE(count, 6) << r.what;   // open, flush, fsync, close, rename, directory sync at least
        for (int n = 1; n <= count; ++n) {
            harness_write_file("LIB.DAT", old_contents);
            ASSERT_EQ(chmod("LIB.DAT", 0640), 0);
            lf_fail_operation(n);
            EXPECT_EQ(save_replace("LIB.DAT", fresh), 0) << r.what << " operation " << n;
            EXPECT_STRNE(lf_error(), "") << r.what << " operation " << n;
            EXPECT_EQ(harness_read_file("LIB.DAT"), old_contents) << r.what << " operation " << n;
            EXPECT_EQ(permissions_of("LIB.DAT"), 0640u) << r.what << " operation " << n;
            EXPECT_EQ(names_in(dir), std::set<std::string>{"LIB.DAT"}) << r.what << " operation " << n;
        }
        // One past the count is no operation of the save: it succeeds.
        harness_write_file("LIB.DAT", old_contents);
        lf_fail_operation(count + 1);
        EXPECT_EQ(save_replace("LIB.DAT", fresh), 1) << r.what << ": " << lf_error();
        EXPECT_EQ(harness_read_file("LIB.DAT"), fresh) << r.what;
    }
    lf_fail_operation(0);
}

TEST(LfFaults, EveryFailingOperationOfANewFileLeavesNoFile) {
    std::string dir = harness_fresh_dir();
    const std::size_t sizes[] = {30, 200000};
    for (std::size_t size : sizes) {
        bytes fresh = pattern_bytes(size, 8);
        int count = operations_of_save(save_new, "COPY.DAT", fresh);
        EXPECT_GE(count, 4) << size;   // open, flush, fsync, close at least
        ASSERT_EQ(unlink("COPY.DAT"), 0);
        for (int n = 1; n <= count; ++n) {
            lf_fail_operation(n);
            EXPECT_EQ(save_new("COPY.DAT", fresh), 0) << size << " operation " << n;
            EXPECT_STRNE(lf_error(), "") << size << " operation " << n;
            EXPECT_TRUE(names_in(dir).empty()) << size << " operation " << n;
        }
    }
    lf_fail_operation(0);
}

TEST(LfFaults, AFailedWriteStopsAllLaterWrites) {
    harness_fresh_dir();
    harness_write_file("LIB.DAT", {1, 2});
    lf_fail_operation(2);   // the first write(2) after the open
    ASSERT_EQ(lf_open_replace("LIB.DAT"), 1);
    bytes big = pattern_bytes(64 * 1024 + 1, 9);
    std::size_t accepted = 0;
    while (accepted < big.size() && lf_write_byte(big[accepted])) ++accepted;
    EXPECT_EQ(accepted, 64u * 1024u);
    EXPECT_EQ(lf_write_byte(0), 0);
    EXPECT_EQ(lf_commit(), 0);
    EXPECT_NE(std::string(lf_error()).find("write failed: "), std::string::npos) << lf_error();
    EXPECT_EQ(harness_read_file("LIB.DAT"), (bytes{1, 2}));
    lf_fail_operation(0);
}

// ---------------------------------------------------------------------------
// A real full file system

TEST(LfFullDisk, ReplaceThatDoesNotFitKeepsTheOldFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
    std::string dir = harness_fresh_dir();
    std::string mount_point = dir + "/small";
    ASSERT_EQ(mkdir(mount_point.c_str(), 0755), 0);
    if (mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "tmpfs mount failed: " << std::strerror(errno);
    }
    std::string path = mount_point + "/LIB.DAT";
    bytes old_contents = pattern_bytes(12, 1);
    harness_write_file(path.c_str(), old_contents);

    EXPECT_EQ(save_replace(path.c_str(), pattern_bytes(200000, 2)), 0);
    std::string error = lf_error();
    bytes after = harness_read_file(path.c_str());
    std::set<std::string> left = names_in(mount_point);

    ASSERT_EQ(umount(mount_point.c_str()), 0);
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(after, old_contents);
    EXPECT_EQ(left, std::set<std::string>{"LIB.DAT"});
}
