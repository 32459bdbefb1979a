// Libraries larger than the pool and the comment area the editor starts
// with: held whole, saved whole, and past the hard maximum never saved over
// without a question. And the options that size the arenas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/file_commands.h"
#include "app/options.h"
#include "app/startup.h"
#include "app/tree_commands.h"
#include "files/reader.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/lib_file.h"
#include "platform/test_backend.h"
#include "screen/status.h"
#include "state/state.h"
#include "support/harness.h"
#include "support/library_check.h"

namespace fs = std::filesystem;

namespace {

// The squares of the board that are not the centre.
std::vector<int> other_squares() {
    std::vector<int> all;
    for (int p = 1; p <= 239; p++)
        if (is_square(p) && p != CENTRE_POS) all.push_back(p);
    return all;
}

// A library file of exactly `moves` records: the root, up to 100 replies,
// each with up to 100 answers, each with up to 24 third moves, each followed
// by a line of `line` moves (the last one shorter); every
// `comment_every`-th record has a 20-byte comment.
std::string library_of(long moves, long line, int comment_every = 0) {
    const std::vector<int> squares = other_squares();
    constexpr long THIRDS = 24;
    constexpr long ANSWERS = 100;
    auto total = [&](long units) {
        long answers = (units + THIRDS - 1) / THIRDS;
        long replies = (answers + ANSWERS - 1) / ANSWERS;
        return 1 + replies + answers + units * (1 + line);
    };
    long units = 1;
    while (total(units) < moves) ++units;
    const long answers = (units + THIRDS - 1) / THIRDS;
    const long replies = (answers + ANSWERS - 1) / ANSWERS;
    const long last_line = line - (total(units) - moves);
    file_bytes f;
    long written = 0;
    auto put = [&](int pos, int flags) {
        ++written;
        int with_comment = comment_every != 0 && written % comment_every == 0;
        f.record(pos, flags | (with_comment ? FLAG_COMMENT : 0));
        if (with_comment) f.comment("twenty bytes of text");
    };
    put(CENTRE_POS, 0);
    for (long k = 0; k < units; ++k) {
        long answer = k / THIRDS;
        long reply = answer / ANSWERS;
        if (k % (THIRDS * ANSWERS) == 0) put(squares[static_cast<std::size_t>(reply)], reply + 1 < replies ? FLAG_SIBLING : 0);
        if (k % THIRDS == 0) {
            int more = answer + 1 < answers && (answer + 1) % ANSWERS != 0;
            put(squares[static_cast<std::size_t>(124 + answer % ANSWERS)], more ? FLAG_SIBLING : 0);
        }
        long chain = k + 1 < units ? line : last_line;
        int more = k + 1 < units && (k + 1) % THIRDS != 0;
        put(squares[static_cast<std::size_t>(100 + k % THIRDS)], (more ? FLAG_SIBLING : 0) | (chain == 0 ? FLAG_LEAF : 0));
        for (long c = 0; c < chain; ++c) put(squares[0], c == chain - 1 ? FLAG_LEAF : 0);
    }
    return f.bytes;
}

void write_bytes(const char* path, const std::string& bytes) {
    harness_write_file(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Records and comments in a file as the reader counts them in a fresh library.
void count_file(const char* path, std::uint32_t* records, std::uint32_t* comments) {
    fresh_library();
    lf_file* reading = lf_open_read(path);
    ASSERT_NE(reading, nullptr);
    read_library_stream(reading);
    *records = last_read.records_read;
    *comments = last_read.comments_stored;
}

}  // namespace

// A file of 12000 moves opens whole; a move added and saved makes 12001 on
// disk, where the pool of 8000 used to save the first 8000 only.
TEST(Arenas, ALargerFileIsHeldAndSavedWhole) {
    harness_fresh_dir();
    write_bytes("BIG.DAT", library_of(12000, 30, 7));
    harness_open("BIG");
    EXPECT_EQ(test_row_text(18, 50), "Read 12000 moves");
    EXPECT_EQ(test_row_text(13, 50), "No of comments : 1714");
    EXPECT_EQ(library_check(), "");
    EXPECT_EQ(lib_pool[1].below, 11999u);
    harness_keys("{ENTER}");
    EXPECT_EQ(test_row_text(10, 50), "Lib  :  8000");
    // Back to the root, then a move on a point no reply of the root takes.
    harness_keys("{UP}{UP}{UP}{UP}{UP}{UP}{UP}{LEFT}{LEFT}{LEFT}{LEFT}{LEFT}{LEFT}{LEFT}");
    while (move_count > 1) harness_keys("B");
    ASSERT_EQ(lib_pool[the_index].pos, CENTRE_POS);
    harness_keys("{RIGHT}{RIGHT}{RIGHT}{SPACE}");
    ASSERT_EQ(move_count, 2);
    EXPECT_EQ(test_row_text(10, 50), "Lib  :  7999   Updated");
    EXPECT_EQ(test_row_text(7, 50), "Var  :  0 of 0");
    harness_keys("{CTRL-S}");
    EXPECT_EQ(test_row_text(18, 50), "Saved 12001 moves");
    std::uint32_t records = 0;
    std::uint32_t comments = 0;
    count_file("BIG.DAT", &records, &comments);
    EXPECT_EQ(records, 12001u);
    EXPECT_EQ(comments, 1714u);
}

// Without options every library that fits keeps the old sizes.
TEST(Arenas, ALibraryThatFitsKeepsTheDefaultSizes) {
    harness_fresh_dir();
    write_bytes("BIG.DAT", library_of(12000, 30));
    harness_open("BIG");
    harness_open("NEW");
    EXPECT_EQ(lib_size, POOL_NODES_DEFAULT);
    EXPECT_EQ(info_size, INFO_BYTES_DEFAULT);
    harness_keys("{ENTER}");
    EXPECT_EQ(test_row_text(10, 50), "Lib  :  7999");
    EXPECT_EQ(test_row_text(11, 50), "Info : 20000");
}

// Past the hard maximum the records are skipped and reported, and a save
// asks before it writes over the file it could not hold.
TEST(Arenas, PastTheHardMaximumTheSaveAsksFirst) {
    harness_fresh_dir();
    const long over = 1000;
    write_bytes("HUGE.DAT", library_of(static_cast<long>(POOL_NODES_MAX) + over, 200));
    const auto size_before = fs::file_size("HUGE.DAT");
    harness_open("HUGE");
    // The row has no room for " moves" behind counts of eight digits.
    EXPECT_EQ(test_row_text(18, 50), "Added 16000000 of 16001000");
    EXPECT_EQ(test_row_text(13, 50), "NO SPACE: Skipped 1000 moves");
    EXPECT_EQ(lib_used, POOL_NODES_MAX);
    EXPECT_EQ(lib_pool[1].below, POOL_NODES_MAX - 1);
    harness_keys("{CTRL-S}n");
    EXPECT_EQ(test_row_text(17, 50), "Not read whole! Overwrite?");
    EXPECT_EQ(test_row_text(18, 50), "< No >");
    EXPECT_EQ(fs::file_size("HUGE.DAT"), size_before);
    fresh_library();   // gives the pool back to the default size for the next tests
}

// A move that finds no room takes its replies with it: merged into a full
// library, the table's new move is skipped, and so is its reply, though that
// reply's square is one of the root's own replies (matched against them, it
// used to be followed and counted nowhere). Every record is added, found in
// the library, or counted as skipped.
TEST(Arenas, ThePastMaximumTakesTheRepliesOfASkippedMoveWithIt) {
    harness_fresh_dir();
    write_bytes("FULL.DAT", library_of(static_cast<long>(POOL_NODES_MAX), 200));
    harness_open("FULL");
    ASSERT_EQ(lib_used, POOL_NODES_MAX);
    const std::vector<int> squares = other_squares();
    const std::uint8_t root_reply = static_cast<std::uint8_t>(squares[0]);
    const std::uint8_t new_move = static_cast<std::uint8_t>(squares[200]);
    ASSERT_NE(find_child(1, root_reply), 0u);
    ASSERT_EQ(find_child(1, new_move), 0u);
    // The root, the new move, its reply on the root reply's square, and a
    // reply below that.
    write_bytes("TABLE.DAT", std::string{static_cast<char>(CENTRE_POS), 0, static_cast<char>(new_move), 0,
                                         static_cast<char>(root_reply), 0, static_cast<char>(squares[1]), FLAG_LEAF});
    stand_at_root();
    read_library_file_shown("TABLE.DAT", "TABLE.DAT");
    EXPECT_EQ(last_read.records_read, 4u);
    EXPECT_EQ(last_read.added, 0u);
    EXPECT_EQ(last_read.skipped_moves, 3u);
    EXPECT_EQ(last_read.skipped_damaged, 0u);
    EXPECT_EQ(test_row_text(13, 50), "NO SPACE: Skipped 3 moves");
    EXPECT_EQ(lib_used, POOL_NODES_MAX);
    EXPECT_EQ(library_check(), "");
    fresh_library();   // gives the pool back to the default size for the next tests
}

// A file with damage is not read whole either.
TEST(Arenas, ADamagedFileIsNotSavedOverWithoutAQuestion) {
    struct answer_case {
        const char* keys;
        const char* row18;
        bool written;
    };
    const answer_case cases[] = {
        {"{CTRL-S}n", "< No >", false},
        {"{CTRL-S}y", "Saved 2 moves", true},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.keys);
        harness_fresh_dir();
        const std::string damaged("\x78\x00\x67\x80\x00\x40", 6);
        write_bytes("BAD.DAT", damaged);
        harness_open("BAD");
        EXPECT_EQ(test_row_text(17, 50), "DAMAGED: Skipped 1 moves");
        harness_keys(c.keys);
        EXPECT_EQ(test_row_text(18, 50), c.row18);
        EXPECT_EQ(fs::file_size("BAD.DAT") != damaged.size(), c.written);
    }
}

// The Lib row widens only when the count needs more than five digits, and
// "Updated" keeps a blank before it.
TEST(Arenas, TheLibRowWidensWithoutOverlappingUpdated) {
    struct row_case {
        std::uint32_t size;
        const char* row;
    };
    const row_case cases[] = {
        {8000, "Lib  :  7999   Updated"},
        {123457, "Lib  : 123456  Updated"},
        {9999999, "Lib  : 9999998 Updated"},
        {15999999, "Lib  : 15999998 Updated"},
    };
    harness_fresh_dir();
    harness_open("ROWS");
    update_mode = 1;
    modified = 1;
    for (const row_case& c : cases) {
        ASSERT_EQ(arena_grow(c.size, info_size), 1);
        lib_size = c.size;
        show_space_rows();
        EXPECT_EQ(test_row_text(10, 50), c.row) << c.size;
    }
    fresh_library();
}

TEST(Arenas, OptionsSizeTheArenasAndNameTheFirstLibrary) {
    struct option_case {
        std::vector<const char*> args;
        int status;
        std::uint32_t nodes;
        std::uint32_t bytes;
        const char* name;
        const char* err;   // the start of standard error
    };
    const option_case cases[] = {
        {{}, OPTIONS_GO_ON, 8000, 20000, nullptr, ""},
        {{"ABC"}, OPTIONS_GO_ON, 8000, 20000, "ABC", ""},
        {{"--nodes", "50000", "--comment-bytes=300000", "abc"}, OPTIONS_GO_ON, 50000, 300000, "abc", ""},
        {{"--nodes=16000000"}, OPTIONS_GO_ON, 16000000, 20000, nullptr, ""},
        {{"--", "--nodes"}, OPTIONS_GO_ON, 8000, 20000, "--nodes", ""},
        {{"--help"}, 0, 8000, 20000, nullptr, ""},
        {{"--version"}, 0, 8000, 20000, nullptr, ""},
        {{"--nodes", "0"}, 2, 8000, 20000, nullptr, "tovrek: --nodes takes a whole number from 1 to 16000000"},
        {{"--nodes=16000001"}, 2, 8000, 20000, nullptr, "tovrek: --nodes takes a whole number from 1 to 16000000"},
        {{"--comment-bytes", "12x"}, 2, 8000, 20000, nullptr,
         "tovrek: --comment-bytes takes a whole number from 1 to 160000000"},
        {{"--nodes"}, 2, 8000, 20000, nullptr, "tovrek: --nodes takes a whole number"},
        {{"--colour"}, 2, 8000, 20000, nullptr, "tovrek: unknown option --colour"},
        {{"A", "B"}, 2, 8000, 20000, "A", "tovrek: more than one NAME: B"},
    };
    for (const option_case& c : cases) {
        std::vector<char*> argv{const_cast<char*>("tovrek")};
        std::string shown = "tovrek";
        for (const char* a : c.args) {
            argv.push_back(const_cast<char*>(a));
            shown += std::string(" ") + a;
        }
        SCOPED_TRACE(shown);
        start_name = nullptr;
        arena_setup(POOL_NODES_DEFAULT, INFO_BYTES_DEFAULT);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = read_options(static_cast<int>(argv.size()), argv.data());
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(pool_nodes_wanted, c.nodes);
        EXPECT_EQ(info_bytes_wanted, c.bytes);
        if (c.status == OPTIONS_GO_ON) {
            EXPECT_STREQ(start_name, c.name);
        }
        EXPECT_EQ(err.substr(0, std::strlen(c.err)), c.err);
        if (c.status == 2) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
        }
        if (c.status == 0) {
            EXPECT_NE(out.find("tovrek"), std::string::npos);
        }
    }
    start_name = nullptr;
    arena_setup(POOL_NODES_DEFAULT, INFO_BYTES_DEFAULT);
}

// The name on the command line answers the first prompt, after the banner
// and the listing; the sizes it was given hold for every library opened.
TEST(Arenas, TheNameOnTheCommandLineAnswersTheFirstPrompt) {
    harness_fresh_dir();
    char arg0[] = "tovrek";
    char arg1[] = "--nodes";
    char arg2[] = "20000";
    char arg3[] = "mine";
    char* argv[] = {arg0, arg1, arg2, arg3};
    ASSERT_EQ(read_options(4, argv), OPTIONS_GO_ON);
    int status = harness_program("", "{ENTER}{CTRL-Q}");
    EXPECT_EQ(status, 0);
    const std::string out = test_console_output();
    EXPECT_NE(out.find("Directory listing of"), std::string::npos);
    EXPECT_NE(out.find("Enter file name: mine\n"), std::string::npos);
    EXPECT_TRUE(fs::exists("MINE.DAT"));
    EXPECT_EQ(lib_size, 20000u);
    start_name = nullptr;
    arena_setup(POOL_NODES_DEFAULT, INFO_BYTES_DEFAULT);
}

// A name on the command line is echoed with its control bytes escaped, as ls
// shows names, so it cannot set the terminal's title or clear its screen; so
// is a current directory whose name has them, in the listing's line. The
// name is still refused, and the user asked again.
TEST(Arenas, ControlBytesOfOutsideNamesAreShownEscaped) {
    const std::string dir = harness_fresh_dir();
    const std::string odd_dir = "dir\033[2J\\";
    ASSERT_TRUE(fs::create_directory(odd_dir));
    fs::current_path(odd_dir);
    char arg0[] = "tovrek";
    char arg1[] = "mi\033]0;x\007ne\\B\xC3\xB6";
    char* argv[] = {arg0, arg1};
    ASSERT_EQ(read_options(2, argv), OPTIONS_GO_ON);
    EXPECT_EQ(harness_program("mine\n", "{CTRL-Q}"), 0);
    const std::string out = test_console_output();
    EXPECT_NE(out.find("Enter file name: mi\\033]0;x\\007ne\\\\B\xC3\xB6\n*** Invalid file name, try again\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Directory listing of " + dir + "/dir\\033[2J\\\\/*.DAT\n"), std::string::npos) << out;
    EXPECT_EQ(out.find('\033'), std::string::npos);
    EXPECT_TRUE(fs::exists("MINE.DAT"));
    start_name = nullptr;
    // The recovery file's messages name the library through that directory.
    test_backend_reset();
    harness_open("LIB");
    EXPECT_EQ(harness_keys("{ENTER}{RIGHT} {LOST}"), 1);
    const std::string shown_dir = dir + "/dir\\033[2J\\\\";
    std::string said = test_console_output();
    EXPECT_NE(said.find("The display is gone; the changes to " + shown_dir + "/LIB.DAT are saved in " + shown_dir + "/"),
              std::string::npos)
        << said;
    test_backend_reset();
    harness_open("LIB");
    said = test_console_output();
    EXPECT_NE(said.find("Changes to " + shown_dir + "/LIB.DAT that could not be saved are in " + shown_dir + "/"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find('\033'), std::string::npos);
    fs::current_path(dir);
}
