// A library of a million moves with comments and marks through every way a
// library file goes: the editor's load and save, and the tool's merge, dump,
// export and import. Each gives back the library's own bytes (or, for the
// dump, the text the tree calls for), so nothing is lost or reordered at a
// size far past the default pool.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/tree_commands.h"
#include "comments/store.h"
#include "files/writer.h"
#include "library/pool.h"
#include "platform/lib_file.h"
#include "platform/test_backend.h"
#include "state/state.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "support/tool_run.h"

namespace {

constexpr std::uint32_t MOVES = 1000000;
constexpr std::uint32_t REPLIES_AT_THREE = 30;   // replies to each answer of the centre

std::uint32_t comments_made = 0;
std::uint32_t marks_made = 0;

// A node on square below parent, behind `last` (parent's last reply so
// far, 0 = none), in ascending order as the writer lists them.
std::uint32_t link_reply(std::uint32_t parent, std::uint32_t last, std::uint8_t square) {
    std::uint32_t n = node_alloc();
    node_init(n, square, 0);
    if (last == 0) lib_pool[parent].child = n;
    else lib_pool[last].sibling = n;
    return n;
}

// Every square not on the line given, in ascending order.
std::vector<std::uint8_t> free_squares(std::initializer_list<std::uint8_t> line) {
    std::vector<std::uint8_t> out;
    for (int row = 1; row <= BOARD_LINES; ++row) {
        for (int column = 1; column <= BOARD_LINES; ++column) {
            std::uint8_t square = square_at(column, row);
            bool taken = false;
            for (std::uint8_t s : line) taken = taken || s == square;
            if (!taken) out.push_back(square);
        }
    }
    return out;
}

// Node n's comment (on every 8th node but the root), in display form.
std::string comment_of(std::uint32_t n) {
    std::string text = "move " + std::to_string(n);
    if (n % 16 == 2) text += " and a longer comment";
    return text;
}

// The root, every point answered, 30 replies to each answer, and 148
// replies to each of those until the library holds a million moves; then
// a comment on every 8th node and a mark on every 40th (the root has none).
void build_library() {
    fresh_library();
    ASSERT_EQ(arena_grow(MOVES, 4 * MOVES), 1);
    std::uint32_t root = node_alloc();
    node_init(root, CENTRE_POS, 0);
    std::uint32_t last2 = 0;
    for (std::uint8_t a : free_squares({CENTRE_POS})) {
        last2 = link_reply(root, last2, a);
        std::uint32_t last3 = 0;
        std::vector<std::uint8_t> third = free_squares({CENTRE_POS, a});
        for (std::uint32_t k = 0; k < REPLIES_AT_THREE; ++k) last3 = link_reply(last2, last3, third[k]);
    }
    for (std::uint32_t p = lib_pool[root].child; p != 0; p = lib_pool[p].sibling) {
        for (std::uint32_t q = lib_pool[p].child; q != 0; q = lib_pool[q].sibling) {
            std::uint32_t last4 = 0;
            for (std::uint8_t b : free_squares({CENTRE_POS, lib_pool[p].pos, lib_pool[q].pos})) {
                if (lib_used == MOVES || lib_pool[q].below == 148) break;
                last4 = link_reply(q, last4, b);
                ++lib_pool[q].below;   // a count of this loop's only; recounted below
            }
        }
    }
    for (std::uint32_t n = 2; n <= lib_used; ++n) {
        if (n % 8 == 2) {
            set_comment(n, comment_of(n));
            ++comments_made;
        }
        if (n % 40 == 0) {
            set_mark(n);
            ++marks_made;
        }
    }
    recount_below();
    stand_at_root();
    modified = 0;
}

std::string saved_bytes() {
    std::vector<std::uint8_t> buffer(2 * std::size_t{lib_used} + 2 * std::size_t{info_next} + 16);
    stand_at_root();
    lf_file* writing = lf_open_write_memory(buffer.data(), buffer.size());
    write_tree(writing, 1);
    if (!lf_commit(writing)) return "";
    return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(lf_memory_size(writing)));
}

// Board point names as the dump writes them: columns a..o from the left,
// rows 1..15 from the bottom.
std::string square_text(std::uint8_t pos) {
    return std::string(1, static_cast<char>('a' + pos % 16 - 1)) + std::to_string(15 - pos / 16);
}

// The dump the tree calls for: a line a move, two spaces a move deeper, '*'
// on a mark, the comment after a space.
void expected_dump(std::uint32_t n, int depth, std::string& out) {
    out.append(2 * std::size_t(depth), ' ');
    out += square_text(lib_pool[n].pos);
    if (lib_pool[n].flags & FLAG_MARK) out += '*';
    if (lib_pool[n].info != 0) out += ' ' + comment_of(n);
    out += '\n';
    for (std::uint32_t c = lib_pool[n].child; c != 0; c = lib_pool[c].sibling) expected_dump(c, depth + 1, out);
}

class BigLibrary : public testing::Test {
protected:
    static void SetUpTestSuite() {
        harness_screen();
        build_library();
        ASSERT_EQ(library_check(), "");
        ASSERT_EQ(lib_used, MOVES);
        bytes = new std::string(saved_bytes());
        dump = new std::string();
        expected_dump(1, 0, *dump);
        write_dated("BIG.DAT", *bytes);
    }
    static void TearDownTestSuite() {
        delete bytes;
        delete dump;
    }
    static std::string* bytes;   // the library as the writer writes it
    static std::string* dump;    // its dump
};

std::string* BigLibrary::bytes = nullptr;
std::string* BigLibrary::dump = nullptr;

}  // namespace

// The editor opens the file whole (the pool grows from its 8000 nodes) and
// Ctrl-S writes the same bytes back.
TEST_F(BigLibrary, TheEditorLoadsAndSavesEveryByte) {
    ASSERT_GT(bytes->size(), 2u * MOVES);
    harness_open("BIG");
    EXPECT_EQ(lib_used, MOVES);
    EXPECT_EQ(library_check(), "");
    EXPECT_EQ(test_row_text(18, 50), "Read 1000000 moves");
    EXPECT_EQ(test_row_text(13, 50), "No of comments : " + std::to_string(comments_made));
    EXPECT_EQ(test_row_text(14, 50), "No of marks    : " + std::to_string(marks_made));
    harness_keys("{CTRL-S}");
    EXPECT_EQ(test_row_text(18, 50), "Saved 1000000 moves");
    EXPECT_TRUE(file_text("BIG.DAT") == *bytes);
}

// Merged into a new library by the tool, the file gives its own bytes; the
// merge's own file merged again adds nothing.
TEST_F(BigLibrary, TheToolMergesEveryMove) {
    tool_result merged = run_tool({"merge", "BIG.DAT", "-o", "MERGED.DAT"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_TRUE(file_text("MERGED.DAT") == *bytes);
    tool_result twice = run_tool({"merge", "BIG.DAT", "MERGED.DAT", "-o", "TWICE.DAT", "--force"});
    ASSERT_EQ(twice.status, 0) << twice.err;
    EXPECT_TRUE(file_text("TWICE.DAT") == *bytes);
}

TEST_F(BigLibrary, TheDumpShowsEveryMoveCommentAndMark) {
    tool_result shown = run_tool({"dump", "BIG.DAT", "-o", "BIG.TXT"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    std::string text = file_text("BIG.TXT");
    EXPECT_EQ(text.size(), dump->size());
    EXPECT_TRUE(text == *dump) << text.substr(0, 200);
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

// Exported as one SGF game tree: the game's own node, then a node for every
// move, every comment and every mark.
TEST_F(BigLibrary, TheExportHoldsEveryMoveCommentAndMark) {
    tool_result exported = run_tool({"export", "BIG.DAT", "-o", "BIG.SGF"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::string sgf = file_text("BIG.SGF");
    EXPECT_EQ(occurrences(sgf, ";"), 1 + MOVES);
    EXPECT_EQ(occurrences(sgf, "C["), comments_made);
    EXPECT_EQ(occurrences(sgf, "HO[1]"), marks_made);
}

// And imported back: the same library.
TEST_F(BigLibrary, ExportAndImportGiveTheSameLibrary) {
    tool_result exported = run_tool({"export", "BIG.DAT", "-o", "BIG.SGF", "--force"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    tool_result imported = run_tool({"import", "BIG.SGF", "-o", "BACK.DAT", "--force"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_TRUE(file_text("BACK.DAT") == *bytes);
}
