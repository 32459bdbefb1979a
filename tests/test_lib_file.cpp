// The library-file stream: reading, the file stamp, memory streams, the
// replace (atomic, or in place where the file's owner or links need it) and
// the new file published only complete, and what every failure leaves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/lib_file.h"
#include "support/harness.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<std::uint8_t>;

bytes pattern_bytes(std::size_t size, unsigned seed) {
    bytes data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * 31 + seed) ^ (i >> 8));
    return data;
}

// The stream the cases read or write: what the last open gave.
lf_file* stream = nullptr;

// 1 when the open gave a stream, as the cases expect of every open.
int opened(lf_file* f) {
    stream = f;
    return f != nullptr;
}

int open_replace(const char* path) { return opened(lf_open_replace(path)); }
int open_new(const char* path) { return opened(lf_open_new(path)); }

bytes read_stream() {
    bytes data;
    for (int b = lf_read_byte(stream); b != -1; b = lf_read_byte(stream)) data.push_back(static_cast<std::uint8_t>(b));
    return data;
}

int write_bytes(const bytes& data) {
    for (std::uint8_t b : data) {
        if (!lf_write_byte(stream, b)) return 0;
    }
    return 1;
}

// A whole save through lf_open_replace; 1 when open, writes and commit all held.
int save_replace(const char* path, const bytes& data) {
    if (!opened(lf_open_replace(path))) return 0;
    int written = write_bytes(data);
    int committed = lf_commit(stream);
    return written && committed;
}

int save_new(const char* path, const bytes& data) {
    if (!opened(lf_open_new(path))) return 0;
    int written = write_bytes(data);
    int committed = lf_commit(stream);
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
        ASSERT_EQ(opened(lf_open_read(r.name)), 1) << r.name;
        EXPECT_EQ(read_stream(), data) << r.name;
        EXPECT_EQ(lf_read_byte(stream), -1) << r.name;
        lf_close_read(stream);
        EXPECT_EQ(lf_read_byte(stream), -1) << r.name;
    }
}

// A reader that takes the window whole, or stops inside it and gives back how
// far it got, meets every byte once and in order.
TEST(LfRead, WindowsTakenWholeOrGivenBackPartlyReadMeetEveryByteOnce) {
    harness_fresh_dir();
    bytes data = pattern_bytes(200001, 5);
    harness_write_file("BIG.DAT", data);
    for (int from_file : {1, 0}) {
        ASSERT_EQ(opened(from_file ? lf_open_read("BIG.DAT") : lf_open_read_memory(data.data(), data.size())), 1);
        bytes got;
        // A file's first window comes with the first refill; memory's is there.
        lf_window w = lf_window_of(stream);
        EXPECT_EQ(w.next == w.end, from_file == 1);
        if (w.next == w.end) w = lf_refill(stream);
        for (int round = 0; w.next != w.end; ++round) {
            EXPECT_LE(static_cast<std::size_t>(w.end - w.next), from_file ? 65536u : data.size());
            if (round % 2 == 0) {
                got.insert(got.end(), w.next, w.end);
                w = lf_refill(stream);
                continue;
            }
            // Three bytes of this window, the rest byte by byte after it.
            std::size_t part = std::min<std::size_t>(3, static_cast<std::size_t>(w.end - w.next));
            got.insert(got.end(), w.next, w.next + part);
            lf_consumed(stream, w.next + part);
            lf_consumed(stream, w.next);            // a pointer behind what was given back moves nothing
            lf_consumed(stream, w.end + 1);         // nor one past the window
            for (std::size_t k = part; k < static_cast<std::size_t>(w.end - w.next); ++k)
                got.push_back(static_cast<std::uint8_t>(lf_read_byte(stream)));
            w = lf_refill(stream);
        }
        EXPECT_EQ(got, data) << (from_file ? "file" : "memory");
        EXPECT_EQ(lf_read_byte(stream), -1);
        lf_close_read(stream);
    }
}

TEST(LfRead, MissingFileAndDirectoryFail) {
    harness_fresh_dir();
    EXPECT_EQ(opened(lf_open_read("MISSING.DAT")), 0);
    EXPECT_STRNE(lf_error(), "");
    // Only ordinary files are read.
    ASSERT_EQ(mkdir("DIR.DAT", 0755), 0);
    EXPECT_EQ(opened(lf_open_read("DIR.DAT")), 0);
    EXPECT_STRNE(lf_error(), "");
    EXPECT_EQ(lf_read_byte(stream), -1);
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
        ASSERT_EQ(opened(lf_open_read("T.DAT")), 1);
        std::uint16_t date = 0xFFFF, time = 0xFFFF;
        lf_stamp(stream, &date, &time);
        lf_close_read(stream);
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
    ASSERT_EQ(opened(lf_open_write_memory(buffer, sizeof buffer)), 1);
    EXPECT_EQ(write_bytes(data), 1);
    EXPECT_EQ(lf_commit(stream), 1);
    ASSERT_EQ(lf_memory_size(stream), data.size());

    ASSERT_EQ(opened(lf_open_read_memory(buffer, lf_memory_size(stream))), 1);
    std::uint16_t date = 0, time = 0xFFFF;
    lf_stamp(stream, &date, &time);
    EXPECT_EQ(date, (0 << 9) | (1 << 5) | 1);
    EXPECT_EQ(time, 0);
    EXPECT_EQ(read_stream(), data);
    lf_close_read(stream);
}

TEST(LfMemory, WritePastCapacityFailsAndStaysFailed) {
    std::uint8_t buffer[4] = {9, 9, 9, 9};
    ASSERT_EQ(opened(lf_open_write_memory(buffer, 3)), 1);
    EXPECT_EQ(write_bytes({1, 2, 3}), 1);
    EXPECT_EQ(lf_write_byte(stream, 4), 0);
    EXPECT_EQ(lf_write_byte(stream, 5), 0);
    EXPECT_EQ(lf_commit(stream), 0);
    EXPECT_STRNE(lf_error(), "");
    EXPECT_EQ(lf_memory_size(stream), 3u);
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

TEST(LfReplace, DanglingLinkIsNotFollowed) {
    std::string dir = harness_fresh_dir();
    ASSERT_EQ(mkdir("real", 0755), 0);
    ASSERT_EQ(symlink("real/X.DAT", "NAME.DAT"), 0);
    EXPECT_EQ(save_replace("NAME.DAT", {7, 8}), 0);
    EXPECT_STREQ(lf_error(), "open failed: dangling symbolic link");
    EXPECT_TRUE(fs::is_symlink("NAME.DAT"));
    EXPECT_TRUE(fs::is_empty("real"));
}

TEST(LfReplace, RefusesWhatIsNotAFile) {
    std::string dir = harness_fresh_dir();
    ASSERT_EQ(mkdir("DIR.DAT", 0755), 0);
    ASSERT_EQ(symlink("LOOP2.DAT", "LOOP1.DAT"), 0);
    ASSERT_EQ(symlink("LOOP1.DAT", "LOOP2.DAT"), 0);
    const char* table[] = {"DIR.DAT", "LOOP1.DAT", "nodir/LIB.DAT"};
    for (const char* path : table) {
        EXPECT_EQ(opened(lf_open_replace(path)), 0) << path;
        EXPECT_STRNE(lf_error(), "") << path;
        EXPECT_EQ(lf_write_byte(stream, 1), 0) << path;
        EXPECT_EQ(lf_commit(stream), 0) << path;
    }
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"DIR.DAT", "LOOP1.DAT", "LOOP2.DAT"}));
    EXPECT_TRUE(fs::is_empty("DIR.DAT"));
}

TEST(LfReplace, AnAbandonedSaveLeavesNoTrace) {
    std::string dir = harness_fresh_dir();
    harness_write_file("LIB.DAT", {1, 2});
    ASSERT_EQ(opened(lf_open_replace("LIB.DAT")), 1);
    EXPECT_EQ(write_bytes(pattern_bytes(100, 3)), 1);
    // A new stream takes the place of the unfinished one.
    ASSERT_EQ(opened(lf_open_read("LIB.DAT")), 1);
    EXPECT_EQ(read_stream(), (bytes{1, 2}));
    lf_close_read(stream);
    EXPECT_EQ(lf_commit(stream), 0);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"LIB.DAT"});
}

// ---------------------------------------------------------------------------
// The file as its owner set it up: who may write it, its owner, group, mode
// and hard links

namespace {

struct file_facts {
    ino_t inode;
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

file_facts facts_of(const char* path) {
    struct stat st {};
    EXPECT_EQ(stat(path, &st), 0) << path;
    return {st.st_ino, st.st_uid, st.st_gid, st.st_mode & 07777};
}

void make_owned(const char* path, uid_t uid, gid_t gid, mode_t mode, const bytes& data) {
    harness_write_file(path, data);
    ASSERT_EQ(chown(path, uid, gid), 0);
    ASSERT_EQ(chmod(path, mode), 0);
}

// A save run by the unprivileged user: "1" or "0 " and the reason.
std::string save_as_nobody(const char* path, const bytes& data, const std::vector<gid_t>& groups = {}) {
    return run_unprivileged(
        [&] {
            int saved = save_replace(path, data);
            return saved ? std::string("1") : "0 " + std::string(lf_error());
        },
        groups);
}

}  // namespace

TEST(LfReplace, AFileTheProcessMayNotWriteIsNotReplaced) {
    REQUIRE_ROOT_FOR_OTHER_USERS();
    std::string dir = harness_fresh_dir();
    struct row {
        const char* what;
        uid_t owner;
        mode_t mode;
        mode_t dir_mode;   // the directory belongs to root
    };
    const row table[] = {
        {"own file, mode 444, writable directory", NOBODY, 0444, 0777},
        {"another user's file, writable directory", 0, 0644, 0777},
        {"own file, mode 444, read-only directory", NOBODY, 0444, 0755},
    };
    const bytes old_contents = pattern_bytes(40, 1);
    for (const auto& r : table) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(chmod(dir.c_str(), r.dir_mode), 0);
        make_owned("LIB.DAT", r.owner, r.owner == 0 ? 0 : NOGROUP, r.mode, old_contents);
        const file_facts before = facts_of("LIB.DAT");
        EXPECT_EQ(save_as_nobody("LIB.DAT", pattern_bytes(20, 2)), "0 open failed: Permission denied");
        const file_facts after = facts_of("LIB.DAT");
        EXPECT_EQ(harness_read_file("LIB.DAT"), old_contents);
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_EQ(after.uid, before.uid);
        EXPECT_EQ(after.mode, r.mode);
        EXPECT_EQ(names_in(dir), std::set<std::string>{"LIB.DAT"});
    }
}

// The kernel resolves the names, so its protection applies: another user's
// link in a sticky shared directory (fs.protected_symlinks set, as most
// systems have it) is not followed to the victim's file, which stays as it
// was; the victim's own link in a directory of theirs is followed.
TEST(LfReplace, AnotherUsersLinkInAStickyDirectoryIsNotFollowed) {
    REQUIRE_ROOT_FOR_OTHER_USERS();
    std::string dir = harness_fresh_dir();
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir("sticky", 01777), 0);
    ASSERT_EQ(chmod("sticky", 01777), 0);
    ASSERT_EQ(mkdir("victim", 0755), 0);
    ASSERT_EQ(chown("victim", NOBODY, NOGROUP), 0);
    const bytes mine = pattern_bytes(30, 1);
    make_owned("victim/MINE.DAT", NOBODY, NOGROUP, 0644, mine);
    const std::string target = dir + "/victim/MINE.DAT";
    ASSERT_EQ(symlink(target.c_str(), "sticky/ABC.DAT"), 0);
    ASSERT_EQ(lchown("sticky/ABC.DAT", 4242, 4242), 0);   // another user's link
    ASSERT_EQ(symlink("MINE.DAT", "victim/OWN.DAT"), 0);
    ASSERT_EQ(lchown("victim/OWN.DAT", NOBODY, NOGROUP), 0);

    FILE* setting = std::fopen("/proc/sys/fs/protected_symlinks", "r+");
    ASSERT_NE(setting, nullptr);
    int before = 0;
    ASSERT_EQ(std::fscanf(setting, "%d", &before), 1);
    std::rewind(setting);
    std::fprintf(setting, "1\n");
    std::fclose(setting);
    const std::string other = save_as_nobody("sticky/ABC.DAT", pattern_bytes(8, 2));
    const std::string own = save_as_nobody("victim/OWN.DAT", pattern_bytes(8, 3));
    setting = std::fopen("/proc/sys/fs/protected_symlinks", "w");
    ASSERT_NE(setting, nullptr);
    std::fprintf(setting, "%d\n", before);
    std::fclose(setting);

    EXPECT_EQ(other, "0 open failed: Permission denied");
    EXPECT_TRUE(fs::is_symlink("sticky/ABC.DAT"));
    EXPECT_EQ(names_in(dir + "/sticky"), std::set<std::string>{"ABC.DAT"});
    EXPECT_EQ(own, "1");
    EXPECT_EQ(harness_read_file("victim/MINE.DAT"), pattern_bytes(8, 3));
    EXPECT_TRUE(fs::is_symlink("victim/OWN.DAT"));
    EXPECT_EQ(facts_of("victim/MINE.DAT").uid, NOBODY);
}

// A home of the unprivileged user's own, without ~/.local yet, for as long
// as the case runs: where a save keeps a copy the library's folder refuses.
struct nobody_home {
    std::string path;
    std::string home_before;
    nobody_home() {
        char templ[] = "/tmp/tovrek-home-XXXXXX";
        path = mkdtemp(templ);
        EXPECT_EQ(chown(path.c_str(), NOBODY, NOGROUP), 0);
        const char* home = std::getenv("HOME");
        home_before = home != nullptr ? home : "";
        setenv("HOME", path.c_str(), 1);
        unsetenv("XDG_STATE_HOME");
    }
    ~nobody_home() {
        fs::remove_all(path);
        if (home_before.empty()) unsetenv("HOME");
        else setenv("HOME", home_before.c_str(), 1);
    }
    std::set<std::string> copies() const {
        std::string state = path + "/.local/state/tovrek";
        return fs::exists(state) ? names_in(state) : std::set<std::string>{};
    }
};

TEST(LfReplace, KeepsOwnerGroupModeAndLinksOrWritesInPlace) {
    REQUIRE_ROOT_FOR_OTHER_USERS();
    std::string dir = harness_fresh_dir();
    nobody_home home;
    const gid_t further = 100;   // a further group of the saving user
    struct row {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        mode_t dir_mode;   // the directory belongs to root
        int second_link;
        std::size_t new_size;
        int in_place;
    };
    const row table[] = {
        // The user can neither see nor carry an attribute the administrator
        // may have given the file (trusted.*): in place.
        {"own file and group: in place", NOBODY, NOGROUP, 0640, 0777, 0, 30, 1},
        {"a further group of the user: in place, group kept", NOBODY, further, 0660, 0777, 0, 30, 1},
        {"another user's writable file: in place", 0, 0, 0666, 0777, 0, 30, 1},
        {"a group the user is not in: in place", NOBODY, 0, 0664, 0777, 0, 200000, 1},
        {"writable file in a read-only directory: in place", NOBODY, NOGROUP, 0644, 0755, 0, 30, 1},
        {"a second hard link, growing past the buffer: in place", NOBODY, NOGROUP, 0644, 0777, 1, 200000, 1},
        {"a second hard link, shrinking: in place", NOBODY, NOGROUP, 0644, 0777, 1, 2, 1},
    };
    unsigned seed = 20;
    for (const auto& r : table) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
        make_owned("LIB.DAT", r.owner, r.group, r.mode, pattern_bytes(1000, 1));
        std::set<std::string> names = {"LIB.DAT"};
        if (r.second_link) {
            ASSERT_EQ(link("LIB.DAT", "OTHER.DAT"), 0);
            names.insert("OTHER.DAT");
        }
        ASSERT_EQ(chmod(dir.c_str(), r.dir_mode), 0);
        const file_facts before = facts_of("LIB.DAT");
        const bytes fresh = pattern_bytes(r.new_size, ++seed);

        EXPECT_EQ(save_as_nobody("LIB.DAT", fresh, {further}), "1");
        const file_facts after = facts_of("LIB.DAT");
        EXPECT_EQ(harness_read_file("LIB.DAT"), fresh);
        if (r.second_link) {
            EXPECT_EQ(harness_read_file("OTHER.DAT"), fresh);
        }
        EXPECT_EQ(after.uid, before.uid);
        EXPECT_EQ(after.gid, before.gid);
        EXPECT_EQ(after.mode, r.mode);
        EXPECT_EQ(after.inode == before.inode, r.in_place == 1);
        EXPECT_EQ(names_in(dir), names);
        EXPECT_EQ(home.copies(), std::set<std::string>{});
        unlink("OTHER.DAT");
    }
}

// Written in place, the old bytes are copied first, beside the file or, where
// its folder refuses, in the user's state directory (made with its missing
// parents, mode 0700); a save torn after its write leaves the mark naming
// that copy. Where no copy can be kept, nothing is written at all.
TEST(LfReplace, AnInPlaceSaveNeverWritesWithoutACopy) {
    REQUIRE_ROOT_FOR_OTHER_USERS();
    std::string dir = harness_fresh_dir();
    nobody_home home;
    const bytes old_contents = pattern_bytes(1000, 1);
    make_owned("LIB.DAT", NOBODY, NOGROUP, 0644, old_contents);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);   // root's: the copy cannot go beside
    struct stat st {};
    ASSERT_EQ(stat("LIB.DAT", &st), 0);
    const std::string copy = home.path + "/.local/state/tovrek/unfinished-" + std::to_string(st.st_dev) + "-" +
                             std::to_string(st.st_ino);

    const std::string torn = run_unprivileged([] {
        // The opens of the file and of the refused temporary file, the
        // reservation, the write; then the cut fails: the save is torn.
        lf_fail_operation(5);
        int saved = save_replace("LIB.DAT", pattern_bytes(30, 2));
        lf_fail_operation(0);
        std::string said = std::to_string(saved) + " " + lf_error();
        if (!opened(lf_open_read("LIB.DAT"))) return said + "; no read";
        said += "; unfinished " + std::to_string(lf_read_unfinished(stream)) + " " + lf_unfinished_copy(stream);
        lf_close_read(stream);
        return said;
    });
    EXPECT_EQ(torn, "0 truncate failed: Input/output error; unfinished 1 " + copy);
    EXPECT_EQ(harness_read_file(copy.c_str()), old_contents);
    for (const char* made : {"/.local", "/.local/state", "/.local/state/tovrek"}) {
        EXPECT_EQ(permissions_of((home.path + made).c_str()), 0700u) << made;
    }
    // The next whole save takes the copy away with the mark.
    EXPECT_EQ(save_as_nobody("LIB.DAT", pattern_bytes(40, 3)), "1");
    EXPECT_EQ(harness_read_file("LIB.DAT"), pattern_bytes(40, 3));
    EXPECT_EQ(home.copies(), std::set<std::string>{});
    EXPECT_EQ(getxattr("LIB.DAT", "user.tovrek.unfinished", nullptr, 0), -1);

    // A home the user may not write: no copy, so not a byte is written.
    fs::remove_all(home.path + "/.local");
    ASSERT_EQ(chown(home.path.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(home.path.c_str(), 0755), 0);
    const bytes before = harness_read_file("LIB.DAT");
    EXPECT_EQ(save_as_nobody("LIB.DAT", pattern_bytes(50, 4)), "0 copy failed: Permission denied");
    EXPECT_EQ(harness_read_file("LIB.DAT"), before);
    EXPECT_EQ(getxattr("LIB.DAT", "user.tovrek.unfinished", nullptr, 0), -1);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"LIB.DAT"});
}

// ---------------------------------------------------------------------------
// Temporary files: a new file appears only complete, and what killed writers
// leave is cleared by the next writer of the same name once they are gone

namespace {

struct writer_child {
    pid_t pid;
    int release;   // closing it lets a live writer commit
};

// A child process that opens path with open_stream and writes size bytes;
// then it is killed, or with stay_alive it waits for release and commits.
writer_child start_writer(int (*open_stream)(const char*), const char* path, std::size_t size, bool stay_alive) {
    int ready[2];
    int hold[2];
    if (pipe(ready) != 0 || pipe(hold) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        close(hold[1]);
        char ok = open_stream(path) && write_bytes(pattern_bytes(size, 3)) ? '1' : '0';
        if (write(ready[1], &ok, 1) != 1) _exit(2);
        if (!stay_alive) raise(SIGKILL);
        char none;
        while (read(hold[0], &none, 1) > 0) {
        }
        _exit(lf_commit(stream) ? 0 : 1);
    }
    close(ready[1]);
    close(hold[0]);
    char ok = 0;
    EXPECT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    close(ready[0]);
    if (!stay_alive) {
        waitpid(pid, nullptr, 0);
        close(hold[1]);
        hold[1] = -1;
    }
    return {pid, hold[1]};
}

std::set<std::string> hidden_names(const std::string& dir) {
    std::set<std::string> hidden;
    for (const std::string& name : names_in(dir)) {
        if (name[0] == '.') hidden.insert(name);
    }
    return hidden;
}

}  // namespace

// The host word temporary names carry, as the stream makes it.
std::string host_word() {
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    std::string word;
    for (const char* c = host; *c != '\0'; ++c) word += std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' ? *c : '_';
    return word;
}

TEST(LfTemporary, KilledWritersLeaveNothingAndOnlyTheirOwnHostsLeftoversGo) {
    std::string dir = harness_fresh_dir();
    const bytes old_contents = {1, 2, 3, 4};
    harness_write_file("LIB.DAT", old_contents);
    // Past the write buffer, so the killed writers' files hold data: they
    // write unnamed files, which vanish with them.
    writer_child killed_save = start_writer(open_replace, "LIB.DAT", 70000, false);
    start_writer(open_new, "COPY.DAT", 70000, false);
    EXPECT_FALSE(fs::exists("COPY.DAT"));
    EXPECT_EQ(harness_read_file("LIB.DAT"), old_contents);
    EXPECT_TRUE(hidden_names(dir).empty());

    // What a dead writer of this host left under a name (a file system
    // without unnamed files), a dead namesake of this very process, a live
    // writer's, another host's with the same process id, a hidden file of
    // some other use, and a dead writer's of another library.
    const std::string letters = "abcdefghijklmnop";
    const std::string host = host_word();
    const std::string dead = ".LIB.DAT." + host + "." + std::to_string(killed_save.pid) + "." + letters;
    const std::string namesake = ".LIB.DAT." + host + "." + std::to_string(getpid()) + "." + letters;
    const std::string live = ".LIB.DAT." + host + "." + std::to_string(getppid()) + "." + letters;
    const std::string other_host = ".LIB.DAT.elsewhere." + std::to_string(killed_save.pid) + "." + letters;
    const std::string notes = ".LIB.DAT.notes";
    const std::string other_library = ".ONE.DAT." + host + "." + std::to_string(killed_save.pid) + "." + letters;
    for (const std::string& name : {dead, namesake, live, other_host, notes, other_library})
        harness_write_file(name.c_str(), {9});

    const bytes saved = pattern_bytes(50, 9);
    ASSERT_EQ(save_replace("LIB.DAT", saved), 1) << lf_error();
    ASSERT_EQ(save_new("COPY.DAT", saved), 1) << lf_error();
    EXPECT_EQ(hidden_names(dir), (std::set<std::string>{live, other_host, notes, other_library}));
    EXPECT_EQ(harness_read_file("LIB.DAT"), saved);
    EXPECT_EQ(harness_read_file("COPY.DAT"), saved);

    // The directory is looked through once per library in a process, not at
    // every save: a leftover that appears later stays until the next process.
    harness_write_file(dead.c_str(), {9});
    ASSERT_EQ(save_replace("LIB.DAT", saved), 1) << lf_error();
    EXPECT_EQ(hidden_names(dir).count(dead), 1u);
}

// Temporary names cannot be guessed: names taken ahead of a save, as many as
// another user likes, do not stop it.
TEST(LfTemporary, NamesTakenAheadDoNotStopASave) {
    std::string dir = harness_fresh_dir();
    harness_write_file("LIB.DAT", {1});
    const std::string host = host_word();
    for (int k = 0; k < 2000; ++k) {
        std::string name = ".LIB.DAT." + host + "." + std::to_string(getpid()) + "." + std::to_string(1000000000000000 + k);
        harness_write_file(name.c_str(), {9});
        name = ".LIB.DAT." + std::to_string(getpid()) + "." + std::string(6, static_cast<char>('a' + k % 26));
        harness_write_file(name.c_str(), {9});
    }
    ASSERT_EQ(save_replace("LIB.DAT", {5, 6}), 1) << lf_error();
    ASSERT_EQ(save_new("NEW.DAT", {5, 6}), 1) << lf_error();
    EXPECT_EQ(harness_read_file("LIB.DAT"), (bytes{5, 6}));
}

// Two writers of one file take turns: one that holds the lock is waited for,
// and one that waited finds the file changed under its feet and writes
// nothing.
TEST(LfLock, WritersTakeTurnsAndTheLaterOneSeesTheChange) {
    std::string dir = harness_fresh_dir();
    harness_write_file("LIB.DAT", {1, 2});
    lf_identity known;
    lf_identity_of("LIB.DAT", &known);
    writer_child holder = start_writer(open_replace, "LIB.DAT", 10, true);
    // While the holder holds the file, a save that expects it waits, then
    // gives up without writing.
    lf_expect(&known, 1);
    EXPECT_EQ(save_replace("LIB.DAT", {7}), 0);
    EXPECT_STREQ(lf_error(), "open failed: another program is writing it");
    EXPECT_EQ(harness_read_file("LIB.DAT"), (bytes{1, 2}));
    close(holder.release);
    int status = -1;
    ASSERT_EQ(waitpid(holder.pid, &status, 0), holder.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The holder's save is not the file this writer knew.
    lf_expect(&known, 1);
    EXPECT_EQ(save_replace("LIB.DAT", {7}), 0);
    EXPECT_EQ(lf_changed(), 1);
    EXPECT_STREQ(lf_error(), "changed since it was read");
    EXPECT_EQ(harness_read_file("LIB.DAT"), pattern_bytes(10, 3));
    // Nothing there as expected, and a file appeared: it is not replaced.
    lf_identity none{};
    lf_expect(&none, 1);
    EXPECT_EQ(save_replace("LIB.DAT", {7}), 0);
    EXPECT_EQ(lf_changed(), 1);
    // The same size and modification time put back still count as a change.
    lf_identity_of("LIB.DAT", &known);
    struct stat before;
    ASSERT_EQ(stat("LIB.DAT", &before), 0);
    harness_write_file("LIB.DAT", pattern_bytes(10, 4));
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, "LIB.DAT", times, 0), 0);
    lf_identity now;
    lf_identity_of("LIB.DAT", &now);
    EXPECT_EQ(now.size, known.size);
    EXPECT_EQ(now.mtime_nsec, known.mtime_nsec);
    EXPECT_EQ(lf_same_identity(&now, &known), 0);
    lf_expect(&known, 1);
    EXPECT_EQ(save_replace("LIB.DAT", {7}), 0);
    EXPECT_EQ(harness_read_file("LIB.DAT"), pattern_bytes(10, 4));
    // As expected, it is written; and the stream's own record of it is what a
    // later look at the name finds.
    lf_expect(&now, 1);
    EXPECT_EQ(save_replace("LIB.DAT", {7}), 1) << lf_error();
    lf_identity written;
    lf_written_identity(&written);
    lf_identity_of("LIB.DAT", &now);
    EXPECT_EQ(lf_same_identity(&written, &now), 1);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"LIB.DAT"});
}

TEST(LfNew, NameTakenWhileWritingIsKept) {
    std::string dir = harness_fresh_dir();
    ASSERT_EQ(opened(lf_open_new("COPY.DAT")), 1);
    EXPECT_EQ(write_bytes(pattern_bytes(100, 1)), 1);
    EXPECT_FALSE(fs::exists("COPY.DAT"));
    harness_write_file("COPY.DAT", {7, 7});
    EXPECT_EQ(lf_commit(stream), 0);
    EXPECT_STREQ(lf_error(), "link failed: File exists");
    EXPECT_EQ(harness_read_file("COPY.DAT"), (bytes{7, 7}));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"COPY.DAT"});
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
        EXPECT_EQ(opened(lf_open_new(path)), 0) << path;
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

// Written in place, only the failures up to the write leave the old bytes;
// every failure is reported, and the file keeps its links.
TEST(LfFaults, EveryFailingOperationInPlaceIsReportedAndKeepsTheLinks) {
    std::string dir = harness_fresh_dir();
    const bytes old_contents = pattern_bytes(1000, 5);
    const bytes fresh = pattern_bytes(300, 6);
    harness_write_file("LIB.DAT", old_contents);
    ASSERT_EQ(link("LIB.DAT", "OTHER.DAT"), 0);
    struct row {
        const char* reason;
        int keeps_old_bytes;
        int leaves_copy;   // the file may be torn: the copy of its old bytes stays, and the mark names it
    };
    const row operations[] = {
        {"open failed: Input/output error", 1, 0},       {"reserve failed: No space left on device", 1, 0},
        {"write failed: No space left on device", 1, 0}, {"truncate failed: Input/output error", 0, 1},
        {"fsync failed: Input/output error", 0, 1},      {"close failed: Input/output error", 0, 0},
    };
    const int count = static_cast<int>(std::size(operations));
    EXPECT_EQ(operations_of_save(save_replace, "LIB.DAT", fresh), count);
    for (int n = 1; n <= count; ++n) {
        SCOPED_TRACE(operations[n - 1].reason);
        harness_write_file("LIB.DAT", old_contents);
        lf_fail_operation(n);
        EXPECT_EQ(save_replace("LIB.DAT", fresh), 0);
        EXPECT_STREQ(lf_error(), operations[n - 1].reason);
        if (operations[n - 1].keeps_old_bytes) {
            EXPECT_EQ(harness_read_file("LIB.DAT"), old_contents);
        }
        EXPECT_EQ(facts_of("LIB.DAT").inode, facts_of("OTHER.DAT").inode);
        std::set<std::string> names{"LIB.DAT", "OTHER.DAT"};
        if (operations[n - 1].leaves_copy) names.insert(".LIB.DAT.unfinished");
        EXPECT_EQ(names_in(dir), names);
        if (operations[n - 1].leaves_copy) {
            EXPECT_EQ(harness_read_file(".LIB.DAT.unfinished"), old_contents);
            ASSERT_EQ(opened(lf_open_read("LIB.DAT")), 1);
            EXPECT_EQ(lf_read_unfinished(stream), 1);
            EXPECT_EQ(std::string(lf_unfinished_copy(stream)), dir + "/.LIB.DAT.unfinished");
            lf_close_read(stream);
        }
        unlink(".LIB.DAT.unfinished");
        removexattr("LIB.DAT", "user.tovrek.unfinished");
    }
    lf_fail_operation(0);
}

TEST(LfFaults, AFailedWriteStopsAllLaterWrites) {
    harness_fresh_dir();
    harness_write_file("LIB.DAT", {1, 2});
    lf_fail_operation(3);   // the first write(2) after the opens of LIB.DAT and the temporary file
    ASSERT_EQ(opened(lf_open_replace("LIB.DAT")), 1);
    bytes big = pattern_bytes(64 * 1024 + 1, 9);
    std::size_t accepted = 0;
    while (accepted < big.size() && lf_write_byte(stream, big[accepted])) ++accepted;
    EXPECT_EQ(accepted, 64u * 1024u);
    EXPECT_EQ(lf_write_byte(stream, 0), 0);
    EXPECT_EQ(lf_commit(stream), 0);
    EXPECT_STREQ(lf_error(), "write failed: No space left on device");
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

TEST(LfFullDisk, InPlaceWriteThatDoesNotFitChangesNothing) {
    if (geteuid() != 0) {
        if (std::getenv("CI") != nullptr) FAIL() << "needs root to mount a small tmpfs";
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    }
    std::string dir = harness_fresh_dir();
    std::string mount_point = dir + "/small";
    ASSERT_EQ(mkdir(mount_point.c_str(), 0755), 0);
    ASSERT_EQ(mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    std::string path = mount_point + "/LIB.DAT";
    std::string other = mount_point + "/OTHER.DAT";
    bytes old_contents = pattern_bytes(12, 1);
    harness_write_file(path.c_str(), old_contents);
    int linked = link(path.c_str(), other.c_str());

    int too_big = save_replace(path.c_str(), pattern_bytes(200000, 2));
    std::string error = lf_error();
    bytes after = harness_read_file(path.c_str());
    bytes fitting = pattern_bytes(20000, 3);
    int fits = save_replace(path.c_str(), fitting);
    bytes through_other = harness_read_file(other.c_str());
    std::set<std::string> left = names_in(mount_point);

    ASSERT_EQ(umount(mount_point.c_str()), 0);
    ASSERT_EQ(linked, 0);
    EXPECT_EQ(too_big, 0);
    EXPECT_EQ(error, "reserve failed: No space left on device");
    EXPECT_EQ(after, old_contents);
    EXPECT_EQ(fits, 1);
    EXPECT_EQ(through_other, fitting);
    EXPECT_EQ(left, (std::set<std::string>{"LIB.DAT", "OTHER.DAT"}));
}
