// The reader: start-up loads and merges with their exact reports, running
// out of nodes or comment space, and files that break the format.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/tree_commands.h"
#include "state/state.h"
#include "app/file_commands.h"
#include "screen/file_reports.h"
#include "app/startup.h"
#include "files/names.h"
#include "comments/store.h"
#include "files/reader.h"
#include "files/writer.h"
#include "library/delete.h"
#include "library/line.h"
#include "library/pool.h"
#include "app/command_loop.h"
#include "platform/lib_file.h"
#include "platform/test_backend.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "support/library_shapes.h"

namespace fs = std::filesystem;

namespace {

void write_text_file(const char* path, const std::string& bytes) {
    harness_write_file(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void open_new_library() {
    harness_fresh_dir();
    harness_open("LIB");
}

// Loads bytes as the start-up does: T.DAT becomes the open library.
void load_as_library(const std::string& bytes) {
    open_new_library();
    write_text_file("T.DAT", bytes);
    std::strcpy(file_name, "t");
    make_file_names(file_name, dat_path, bak_path);
    fresh_library();
    load_library_shown();
}

// The comment of a node as stored, end mark included.
std::string stored_comment(std::uint32_t node) {
    load_comment(node, 0);
    return std::string(comment_buf + 1, comment_buf + 1 + comment_len);
}

std::uint32_t node_at(std::initializer_list<int> squares) {
    std::uint32_t n = 1;
    for (int s : squares) n = n == 0 ? 0 : find_child(n, static_cast<std::uint8_t>(s));
    return n;
}

const std::string worked_example("\x78\x00\x67\x80\x58\x40\x69\x70\x57\x69\xEE\x00", 12);

// Valid square codes in ascending order.
std::vector<int> squares() {
    std::vector<int> all;
    for (int p = 1; p <= 239; p++)
        if (is_square(p)) all.push_back(p);
    return all;
}

// Root, then 40 branches of one reply each followed by a chain of 200:
// 8041 moves, more than the pool holds.
std::string too_many_moves() {
    file_bytes f;
    f.record(120, 0);
    for (int b = 0; b < 40; b++) {
        f.record(squares()[b], b < 39 ? FLAG_SIBLING : 0);
        for (int k = 0; k < 200; k++) f.record(200, k == 199 ? FLAG_LEAF : 0);
    }
    return f.bytes;
}

// Root, 200 replies with one answer each, every reply and answer with a
// 70-byte comment: 400 comments, more than the comment area holds.
std::string too_many_comments() {
    file_bytes f;
    f.record(120, 0);
    for (int b = 0; b < 200; b++) {
        f.record(squares()[b], (b < 199 ? FLAG_SIBLING : 0) | FLAG_COMMENT);
        f.comment(std::string(70, 'r'));
        f.record(1, FLAG_LEAF | FLAG_COMMENT);
        f.comment(std::string(70, 'a'));
    }
    return f.bytes;
}

std::string repeat(const std::string& record, int times) {
    std::string out;
    for (int i = 0; i < times; i++) out += record;
    return out;
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

struct load_case {
    const char* name;
    std::string file;
    const char* row18;
    const char* row13;
    const char* row14;
    const char* damage;   // row 17 in place of the name, "" for a sound file
    std::function<void()> also;
};

}  // namespace

TEST(Reader, StartupLoadReports) {
    const std::vector<load_case> cases = {
        {"worked example", worked_example, "Read 4 moves", "No of comments : 1", "No of marks    : 1", "",
         [] {
             EXPECT_NE(is_marked(node_at({105})), 0);
             EXPECT_EQ(stored_comment(node_at({105})), "Wi\xEE");
             EXPECT_NE(node_at({103, 88}), 0);
             EXPECT_EQ(modified, 0);
         }},
        // Against the rules of the game, kept as read (tovrek-lib info says so).
        {"first record not on the centre", bytes({0x55, 0x00, 0x67, 0x40}), "Read 2 moves", "No of comments : 0",
         "No of marks    : 0", "",
         [] {
             EXPECT_EQ(lib_pool[1].pos, 120);
             EXPECT_EQ(read_was_whole(), 1);
         }},
        // The second record's comment and mark have no node of their own.
        {"two records for one square", bytes({0x78, 0x00, 0x67, 0xC0, 0x67, 0x70, 0x57, 0xE9}), "Added 2 of 3 moves",
         "No of comments : 0", "No of marks    : 0", "DAMAGED FILE: square twice",
         [] {
             EXPECT_EQ(lib_used, 2);
             EXPECT_EQ(modified, 1);
             EXPECT_EQ(read_was_whole(), 0);
         }},
        {"one square twice, deeper, then a bad square",
         bytes({0x78, 0x00, 0x67, 0x00, 0x58, 0xC0, 0x58, 0x40, 0x00, 0x40}), "Added 3 of 5 moves",
         "No of comments : 0", "No of marks    : 0", "DAMAGED: Skipped 1 moves",
         [] { EXPECT_EQ(last_read.read_damage, DAMAGE_SQUARE_TWICE); }},
        {"square repeated on its line", bytes({0x78, 0x00, 0x78, 0x40}), "Read 2 moves", "No of comments : 0",
         "No of marks    : 0", "",
         [] {
             EXPECT_NE(node_at({120}), 0);
             EXPECT_EQ(read_was_whole(), 1);
         }},
        {"empty file: the centre as root, file not written", "", "Read 0 moves", "No of comments : 0",
         "No of marks    : 0", "",
         [] {
             EXPECT_EQ(lib_used, 1);
             EXPECT_EQ(modified, 0);
             EXPECT_EQ(fs::file_size("T.DAT"), 0u);
         }},
        // A file larger than the arenas is held whole, with the wanted free
        // space on top.
        {"more moves than the pool holds", too_many_moves(), "Read 8041 moves", "No of comments : 0",
         "No of marks    : 0", "",
         [] {
             EXPECT_EQ(modified, 0);
             EXPECT_EQ(move_count, 1);
             EXPECT_EQ(lib_used, 8041u);
             EXPECT_GE(lib_size - lib_used, POOL_NODES_DEFAULT);
             EXPECT_EQ(info_size, INFO_BYTES_DEFAULT) << "the comment area needed no more";
         }},
        {"more comments than the area holds", too_many_comments(), "Read 401 moves", "No of comments : 400",
         "No of marks    : 0", "",
         [] {
             EXPECT_EQ(info_next, 400 * 70 + 1);
             EXPECT_GE(info_size + 1 - info_next, INFO_BYTES_DEFAULT);
             EXPECT_EQ(lib_size, POOL_NODES_DEFAULT) << "the pool needed no more";
         }},
        // Files that break the format.
        {"odd length", bytes({0x78, 0x00, 0x67}), "Read 1 moves", "No of comments : 0", "No of marks    : 0",
         "DAMAGED FILE: cut off", [] { EXPECT_EQ(lib_used, 1); }},
        {"ends inside a comment", bytes({0x78, 0x20, 0x57, 0x69}), "Read 1 moves", "No of comments : 1",
         "No of marks    : 0", "DAMAGED FILE: cut off", [] { EXPECT_EQ(stored_comment(1), "W\xE9"); }},
        {"comment flag, then the end", bytes({0x78, 0x20}), "Read 1 moves", "No of comments : 0",
         "No of marks    : 0", "DAMAGED FILE: cut off", [] { EXPECT_EQ(node_info(1), 0); }},
        {"200-byte comment, then a record", bytes({0x78, 0x20}) + std::string(199, 'q') + "\xF1" + bytes({0x67, 0x40}),
         "Read 2 moves", "No of comments : 1", "No of marks    : 0", "DAMAGED FILE: comment too long",
         [] {
             EXPECT_EQ(stored_comment(1), std::string(69, 'q') + "\xF1");
             EXPECT_NE(node_at({103}), 0);
         }},
        {"200-byte comment without end mark", bytes({0x78, 0x20}) + std::string(200, 'q'), "Read 1 moves",
         "No of comments : 1", "No of marks    : 0", "DAMAGED FILE: comment too long",
         [] { EXPECT_EQ(stored_comment(1), std::string(69, 'q') + "\xF1"); }},
        {"zero byte inside a comment", bytes({0x78, 0x20, 0x41, 0x00, 0x42, 0xC3}), "Read 1 moves",
         "No of comments : 1", "No of marks    : 0", "DAMAGED FILE: bad comment",
         [] { EXPECT_EQ(stored_comment(1), "AB\xC3"); }},
        // Records skipped as damage are counted on the damage line, not as lack of space.
        {"300-deep chain, then a second reply",
         bytes({0x78, 0x00, 0x01, 0x80}) + repeat(bytes({0x02, 0x00}), 298) + bytes({0x02, 0x40, 0x03, 0x40}),
         "Added 226 of 302 moves", "No of comments : 0", "No of marks    : 0", "DAMAGED: Skipped 76 moves",
         [] { EXPECT_NE(node_at({3}), 0); }},
        {"500 FLAG_SIBLING records", bytes({0x78, 0x00}) + repeat(bytes({0x11, 0x80}), 500), "Added 225 of 501 moves",
         "No of comments : 0", "No of marks    : 0", "DAMAGED: Skipped 276 moves", nullptr},
        {"pos 0, 16, 240 and 255", bytes({0x78, 0x00, 0x00, 0xC0, 0x10, 0xC0, 0xF0, 0xC0, 0xFF, 0xC0, 0x67, 0x40}),
         "Added 2 of 6 moves", "No of comments : 0", "No of marks    : 0", "DAMAGED: Skipped 4 moves",
         [] { EXPECT_EQ(lib_used, 2); }},
        {"records below a bad square are skipped", bytes({0x78, 0x00, 0x00, 0x80, 0x67, 0x40, 0x68, 0x40}),
         "Added 2 of 4 moves", "No of comments : 0", "No of marks    : 0", "DAMAGED: Skipped 2 moves",
         [] {
             EXPECT_EQ(node_at({103}), 0);
             EXPECT_NE(node_at({104}), 0);
         }},
        {"a record beside the root", bytes({0x78, 0x80, 0x67, 0x40, 0x68, 0x40}), "Added 2 of 3 moves",
         "No of comments : 0", "No of marks    : 0", "DAMAGED: Skipped 1 moves", [] { EXPECT_EQ(node_at({104}), 0); }},
        {"a large file, then a bad square", too_many_moves() + bytes({0x00, 0x40}), "Added 8041 of 8042 moves",
         "No of comments : 0", "No of marks    : 0", "DAMAGED: Skipped 1 moves", [] { EXPECT_EQ(modified, 1); }},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.name);
        load_as_library(c.file);
        EXPECT_EQ(test_row_text(17, 50), *c.damage ? c.damage : "T.DAT");
        EXPECT_EQ(test_row_text(18, 50), c.row18);
        EXPECT_EQ(test_row_text(13, 50), c.row13);
        EXPECT_EQ(test_row_text(14, 50), c.row14);
        EXPECT_EQ(library_check(), "");
        if (c.also) c.also();
    }
}

// A disk that fails a read mid-file: the moves before it are loaded and the
// failure is reported as damage, never taken for the end of the file.
TEST(Reader, ReadErrorMidFileIsDamageNotTheEnd) {
    open_new_library();
    write_text_file("T.DAT", too_many_moves());
    std::strcpy(file_name, "t");
    make_file_names(file_name, dat_path, bak_path);
    fresh_library();
    lf_fail_reads_after(4096);
    load_library_shown();
    lf_fail_reads_after(0);
    EXPECT_EQ(test_row_text(17, 50), "DAMAGED FILE: read error");
    EXPECT_EQ(test_row_text(18, 50), "Read 2048 moves");
    EXPECT_EQ(last_read.read_damage, DAMAGE_READ_ERROR);
    EXPECT_EQ(library_check(), "");
    // A record the failure cut in two is not what is reported.
    open_new_library();
    write_text_file("T.DAT", too_many_moves());
    fresh_library();
    lf_fail_reads_after(4097);
    read_library_file_shown("T.DAT", "T.DAT");
    lf_fail_reads_after(0);
    EXPECT_EQ(test_row_text(17, 50), "DAMAGED FILE: read error");
}

TEST(Reader, StampOfTheFileOnRow19) {
    open_new_library();
    write_text_file("T.DAT", worked_example);
    std::tm when{};
    when.tm_year = 2021 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 4;
    when.tm_hour = 5;
    when.tm_min = 6;
    when.tm_sec = 7;
    when.tm_isdst = -1;
    utimbuf times{std::mktime(&when), std::mktime(&when)};
    ASSERT_EQ(utime("T.DAT", &times), 0);
    fresh_library();
    read_library_file_shown("T.DAT", "T.DAT");
    EXPECT_EQ(test_row_text(19, 50), "2021-03-04 05:06:06");

    fresh_library();
    lf_file* reading = lf_open_read_memory(reinterpret_cast<const std::uint8_t*>(worked_example.data()), worked_example.size());
    read_library_stream(reading);
    show_read_report(&last_read);
    EXPECT_EQ(test_row_text(18, 50), "Read 4 moves");
    EXPECT_EQ(test_row_text(19, 50), "1980-01-01 00:00:00");
}

TEST(Reader, StartupFileThatCannotBeOpened) {
    open_new_library();
    std::strcpy(dat_path, "missing/LIB.DAT");
    fresh_library();
    load_library_shown();
    EXPECT_EQ(test_row_text(18, 50), "ERROR: Failed to open file");
    EXPECT_EQ(test_row_text(19, 50), "");
    EXPECT_EQ(library_check(), "");
    EXPECT_EQ(lib_pool[1].pos, 120);
    EXPECT_EQ(modified, 0);
    EXPECT_FALSE(fs::exists("missing"));
}

TEST(Reader, MergeIntoPartialLibrary) {
    open_new_library();
    add_line({103});
    modified = 0;
    write_text_file("EX.DAT", worked_example);
    read_library_file_shown("EX.DAT", "EX.DAT");
    EXPECT_EQ(test_row_text(17, 50), "EX.DAT");
    EXPECT_EQ(test_row_text(18, 50), "Added 2 of 4 moves");
    EXPECT_EQ(test_row_text(13, 50), "No of comments : 1");
    EXPECT_EQ(test_row_text(14, 50), "No of marks    : 1");
    EXPECT_EQ(modified, 1);
    ASSERT_EQ(move_count, 3);
    EXPECT_EQ(move_path[2], node_at({103}));
    EXPECT_EQ(the_index, node_at({103, 88}));
    EXPECT_EQ(cursor_x, 8);
    EXPECT_EQ(cursor_y, 6);
    EXPECT_EQ(library_check(), "");
}

TEST(Reader, MergeIntoItselfAddsNothing) {
    open_new_library();
    add_line({103, 88});
    std::uint32_t second = add_line({105});
    set_mark(second);
    set_comment(second, "Win");
    save_library();
    add_line({103, 88});
    read_library_file_shown("LIB.DAT", "LIB.DAT");
    EXPECT_EQ(test_row_text(18, 50), "Added 0 of 4 moves");
    EXPECT_EQ(modified, 0);
    EXPECT_EQ(move_count, 1);
    EXPECT_EQ(cursor_x, 8);
    EXPECT_EQ(cursor_y, 8);
    EXPECT_EQ(lib_used, 4);
}

// Existing moves keep their comment, mark and flags; only new moves take
// what the table says. The table's root is the library's root.
TEST(Reader, MergeNeverChangesExistingNodes) {
    open_new_library();
    std::uint32_t first = add_line({103});
    add_line({103, 88});
    add_line({105});
    set_comment(first, "Old");
    lib_pool[first].flags = 0x03;
    modified = 0;
    file_bytes table;
    table.record(0x55, FLAG_COMMENT | FLAG_MARK);
    table.comment("Root");
    table.record(103, FLAG_SIBLING | FLAG_COMMENT | FLAG_MARK);
    table.comment("New");
    table.record(88, FLAG_LEAF);
    table.record(104, FLAG_SIBLING | FLAG_LEAF | FLAG_COMMENT | FLAG_MARK);
    table.comment("Fresh");
    table.record(105, FLAG_LEAF | FLAG_COMMENT | FLAG_MARK);
    table.comment("Win");
    write_text_file("TAB.DAT", table.bytes);
    read_library_file_shown("TAB.DAT", "TAB.DAT");
    EXPECT_EQ(test_row_text(18, 50), "Added 1 of 5 moves");
    EXPECT_EQ(test_row_text(13, 50), "No of comments : 1");
    EXPECT_EQ(test_row_text(14, 50), "No of marks    : 1");
    EXPECT_EQ(node_info(1), 0);
    EXPECT_EQ(lib_pool[1].flags & FLAG_MARK, 0);
    EXPECT_EQ(stored_comment(first), "Ol\xE4");
    EXPECT_EQ(lib_pool[first].flags, 0x03);
    EXPECT_EQ(node_info(node_at({105})), 0);
    EXPECT_EQ(is_marked(node_at({105})), 0);
    std::uint32_t fresh = node_at({104});
    EXPECT_EQ(stored_comment(fresh), "Fres\xE8");
    EXPECT_NE(is_marked(fresh), 0);
    EXPECT_EQ(the_index, fresh);
    EXPECT_EQ(cursor_y, 7);
    EXPECT_EQ(library_check(), "");
}

// One square twice among the replies of a position is damage when the read
// made the reply the second record follows: a new reply of a merge, made
// above the pool's high-water mark or from the nodes a deletion gave back.
// Following a reply the library had is what a merge does.
TEST(Reader, MergeOfOneSquareTwiceAmongReplies) {
    struct twice_case {
        const char* name;
        int give_back;   // 1: a line of the library deleted first, its nodes on the free list
        std::vector<std::pair<int, int>> records;   // square, flags; FLAG_COMMENT's comment is "x"
        std::uint16_t damage;
        std::uint32_t new_comments;   // comments and marks stored: those of the new replies
    };
    const int last = FLAG_LEAF | FLAG_COMMENT | FLAG_MARK;
    const twice_case cases[] = {
        {"a reply the library had, twice", 0, {{120, 0}, {103, FLAG_SIBLING | FLAG_LEAF}, {103, last}}, 0, 0},
        {"a new reply and one the library had", 0, {{120, 0}, {103, FLAG_SIBLING | FLAG_LEAF}, {105, last}}, 0, 1},
        {"a new reply, twice", 0, {{120, 0}, {105, FLAG_SIBLING | FLAG_LEAF}, {105, last}}, DAMAGE_SQUARE_TWICE, 0},
        {"a new reply, twice, on nodes given back", 1, {{120, 0}, {105, FLAG_SIBLING | FLAG_LEAF}, {105, last}},
         DAMAGE_SQUARE_TWICE, 0},
        {"a reply the library had, twice, after a deletion", 1,
         {{120, 0}, {103, FLAG_SIBLING | FLAG_LEAF}, {103, last}}, 0, 0},
        {"a new reply twice below one the library had", 0,
         {{120, 0}, {103, 0}, {88, FLAG_SIBLING | FLAG_LEAF}, {88, last}}, DAMAGE_SQUARE_TWICE, 0},
        // The second record is found among leaves with siblings read one
        // after another, above a lower square placed in between.
        {"a new reply twice among leaves", 0,
         {{120, 0}, {105, FLAG_SIBLING | FLAG_LEAF}, {101, FLAG_SIBLING | FLAG_LEAF}, {105, FLAG_SIBLING | FLAG_LEAF},
          {106, FLAG_SIBLING | FLAG_LEAF}, {107, last}},
         DAMAGE_SQUARE_TWICE, 1},
        {"a new reply twice among leaves, on nodes given back", 1,
         {{120, 0}, {105, FLAG_SIBLING | FLAG_LEAF}, {101, FLAG_SIBLING | FLAG_LEAF}, {105, FLAG_SIBLING | FLAG_LEAF},
          {106, FLAG_SIBLING | FLAG_LEAF}, {107, last}},
         DAMAGE_SQUARE_TWICE, 1},
        {"replies the library had among new leaves", 0,
         {{120, 0}, {101, FLAG_SIBLING | FLAG_LEAF}, {103, FLAG_SIBLING | FLAG_LEAF}, {105, FLAG_SIBLING | FLAG_LEAF},
          {106, FLAG_SIBLING | FLAG_LEAF}, {107, last}},
         0, 1},
    };
    for (const twice_case& c : cases) {
        SCOPED_TRACE(c.name);
        open_new_library();
        add_line({103});
        std::uint32_t given_back = add_line({104, 88});
        if (c.give_back) {
            stand_at_root();
            move_path[2] = the_index = node_at({104});
            move_count = 2;
            ASSERT_EQ(delete_move(1).outcome, DELETE_DONE);
            ASSERT_NE(free_head, 0u);
        }
        std::uint32_t used = lib_used;
        file_bytes table;
        for (auto [square, flags] : c.records) {
            table.record(square, flags);
            if (flags & FLAG_COMMENT) table.comment("x");
        }
        write_text_file("TAB.DAT", table.bytes);
        read_library_file_shown("TAB.DAT", "TAB.DAT");
        EXPECT_EQ(last_read.read_damage, c.damage);
        EXPECT_EQ(read_was_whole(), c.damage == 0);
        EXPECT_EQ(last_read.comments_stored, c.new_comments);
        EXPECT_EQ(last_read.marks_added, c.new_comments);
        EXPECT_EQ(lib_used - used, last_read.added);
        if (c.give_back && last_read.added != 0) {
            EXPECT_LE(node_at({105}), given_back);
        }
        EXPECT_EQ(library_check(), "");
    }
}

// A table that does not fit grows the arenas as a load does.
TEST(Reader, AMergeThatDoesNotFitGrowsThePool) {
    open_new_library();
    write_text_file("BIG.DAT", too_many_moves());
    read_library_file_shown("BIG.DAT", "BIG.DAT");
    EXPECT_EQ(test_row_text(18, 50), "Added 8040 of 8041 moves");
    EXPECT_EQ(test_row_text(13, 50), "No of comments : 0");
    EXPECT_EQ(lib_used, 8041u);
    EXPECT_GE(lib_size - lib_used, POOL_NODES_DEFAULT);
    EXPECT_EQ(modified, 1);
    ASSERT_EQ(move_count, 2);
    EXPECT_EQ(lib_pool[the_index].pos, squares()[0]);
    EXPECT_EQ(library_check(), "");
}

TEST(Reader, AMergeThatDoesNotFitGrowsTheCommentArea) {
    open_new_library();
    set_comment(1, std::string(70, 'o'));
    write_text_file("TALK.DAT", too_many_comments());
    read_library_file_shown("TALK.DAT", "TALK.DAT");
    EXPECT_EQ(test_row_text(18, 50), "Added 400 of 401 moves");
    EXPECT_EQ(test_row_text(13, 50), "No of comments : 400");
    EXPECT_EQ(test_row_text(14, 50), "No of marks    : 0");
    EXPECT_EQ(stored_comment(1), std::string(69, 'o') + "\xEF");
    EXPECT_GE(info_size + 1 - info_next, INFO_BYTES_DEFAULT);
    EXPECT_EQ(library_check(), "");
}

// ---------------------------------------------------------------------------
// Counts of any size, and files that are no library

namespace {

// Root, then 32 replies, each with 17 answers, each answer followed by a
// line of 183 moves on the centre: 100129 records, every one a new node, far
// more than the pool holds at first.
std::string hundred_thousand_moves() {
    file_bytes f;
    f.record(120, 0);
    for (int a = 0; a < 32; a++) {
        f.record(squares()[a], a < 31 ? FLAG_SIBLING : 0);
        for (int b = 0; b < 17; b++) {
            f.record(squares()[32 + b], b < 16 ? FLAG_SIBLING : 0);
            for (int k = 0; k < 183; k++) f.record(120, k == 182 ? FLAG_LEAF : 0);
        }
    }
    return f.bytes;
}

}  // namespace

// A table of 65538 records that follows one reply again and again and adds
// two more: a merge that adds moves, however many it read.
TEST(Reader, MergeCountsPastSixteenBits) {
    open_new_library();
    add_line({103});
    modified = 0;
    file_bytes table;
    table.record(120, 0);
    for (int k = 0; k < 65535; k++) table.record(103, FLAG_SIBLING | FLAG_LEAF);
    table.record(104, FLAG_SIBLING | FLAG_LEAF);
    table.record(105, FLAG_LEAF);
    write_text_file("TAB.DAT", table.bytes);
    read_library_file_shown("TAB.DAT", "TAB.DAT");
    EXPECT_EQ(test_row_text(18, 50), "Added 2 of 65538 moves");
    EXPECT_EQ(last_read.records_read, 65538u);
    EXPECT_EQ(modified, 1);
    ASSERT_EQ(move_count, 2);
    EXPECT_EQ(the_index, node_at({104}));
    EXPECT_EQ(cursor_x, 8);
    EXPECT_EQ(cursor_y, 7);
    EXPECT_EQ(library_check(), "");
}

TEST(Reader, StartupLoadCountsPastSixteenBits) {
    load_as_library(hundred_thousand_moves());
    EXPECT_EQ(test_row_text(17, 50), "T.DAT");
    EXPECT_EQ(test_row_text(18, 50), "Read 100129 moves");
    EXPECT_EQ(test_row_text(13, 50), "No of comments : 0");
    EXPECT_EQ(lib_used, 100129u);
    EXPECT_EQ(lib_pool[1].below, 100128u);
    EXPECT_EQ(modified, 0);
    EXPECT_EQ(move_count, 1);
    EXPECT_EQ(library_check(), "");
}

// A directory, a device and a FIFO are refused as a file that cannot be
// opened, and a FIFO without a writer does not stop the program.
TEST(Reader, OnlyOrdinaryFilesAreRead) {
    open_new_library();
    ASSERT_EQ(mkdir("DIR.DAT", 0755), 0);
    ASSERT_EQ(mkfifo("PIPE.DAT", 0644), 0);
    // The FIFO gets a writer that opens, writes nothing and closes, so a
    // reader that waits for one is not left waiting for ever.
    std::thread writer([] {
        int fd = open("PIPE.DAT", O_WRONLY);
        if (fd >= 0) close(fd);
    });
    for (const char* path : {"DIR.DAT", "/dev/null", "PIPE.DAT"}) {
        SCOPED_TRACE(path);
        std::snprintf(dat_path, sizeof dat_path, "%s", path);
        fresh_library();
        load_library_shown();
        EXPECT_EQ(test_row_text(18, 50), "ERROR: Failed to open file");
        EXPECT_EQ(lib_used, 1);
        EXPECT_EQ(modified, 0);
        EXPECT_EQ(library_check(), "");
    }
    int release = open("PIPE.DAT", O_RDONLY | O_NONBLOCK);   // lets a writer still waiting go on
    writer.join();
    if (release >= 0) close(release);
}

// A file far beyond any library (64 MiB and a record): the read stops at the
// limit and says so.
TEST(Reader, StopsAtTheReadLimit) {
    open_new_library();
    std::FILE* out = std::fopen("HUGE.DAT", "wb");
    ASSERT_NE(out, nullptr);
    // The root, then one reply followed again and again, 1 MiB at a time.
    const std::string again = repeat(bytes({103, FLAG_SIBLING | FLAG_LEAF}), 1 << 19);
    const std::string first = bytes({120, 0}) + again.substr(2);
    for (std::size_t written = 0; written < LF_READ_LIMIT; written += again.size()) {
        const std::string& chunk = written == 0 ? first : again;
        ASSERT_EQ(std::fwrite(chunk.data(), 1, chunk.size(), out), chunk.size());
    }
    ASSERT_EQ(std::fwrite("\x68\x40", 1, 2, out), 2u);
    ASSERT_EQ(std::fclose(out), 0);
    // The library has the reply, so following it again and again is a merge
    // of what is there, not one square twice.
    add_line({103});
    read_library_file_shown("HUGE.DAT", "HUGE.DAT");
    EXPECT_EQ(test_row_text(17, 50), "DAMAGED FILE: too big");
    EXPECT_EQ(last_read.records_read, LF_READ_LIMIT / 2);
    EXPECT_EQ(node_at({104}), 0);
    EXPECT_EQ(library_check(), "");
}

// Replies in any order in the file give the same library: read back, it saves
// to the writer's own bytes, and every order merged into it adds nothing. A
// wide shape (224 replies at a position) and comments and marks on the way.
TEST(Reader, AnyOrderOfRepliesReadsTheSame) {
    open_new_library();
    static std::uint8_t saved[1 << 16];
    auto save = [] {
        stand_at_root();
        lf_file* writing = lf_open_write_memory(saved, sizeof saved);
        write_tree(writing, 1);
        EXPECT_EQ(lf_commit(writing), 1);
        return std::string(reinterpret_cast<const char*>(saved), lf_memory_size(writing));
    };
    for (int shape : {SHAPE_WIDE, SHAPE_SIZED_COMMENTS, SHAPE_MARKS}) {
        SCOPED_TRACE(shape_name(shape));
        ASSERT_EQ(build_shape(shape, 3000, 5), "");
        const std::string ascending = save();
        const std::string orders[] = {ascending, library_file_in_order(ORDER_DESCENDING, 1),
                                      library_file_in_order(ORDER_SHUFFLED, 2)};
        for (const std::string& file : orders) {
            fresh_library();
            lf_file* reading = lf_open_read_memory(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
            read_library_stream(reading);
            show_read_report(&last_read);
            EXPECT_EQ(test_row_text(18, 50), "Read 3000 moves");
            EXPECT_EQ(library_check(), "");
            EXPECT_TRUE(save() == ascending);
            for (const std::string& table : orders) {
                stand_at_root();
                lf_file* reading = lf_open_read_memory(reinterpret_cast<const std::uint8_t*>(table.data()), table.size());
                read_library_stream(reading);
                show_read_report(&last_read);
                EXPECT_EQ(test_row_text(18, 50), "Added 0 of 3000 moves");
            }
        }
    }
}
