// Copy sub-tree (Ctrl-C) and add table (Ctrl-A), driven through the
// command loop the way a user types them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "app/tree_commands.h"
#include "state/state.h"
#include "app/file_commands.h"
#include "app/startup.h"
#include "files/names.h"
#include "comments/store.h"
#include "files/reader.h"
#include "files/writer.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/test_backend.h"
#include "support/harness.h"
#include "support/library_check.h"

namespace fs = std::filesystem;

namespace {

// Built from the byte range, so zero bytes in a library file do not cut the string short.
std::string file_text(const char* path) {
    std::vector<std::uint8_t> bytes = harness_read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// LIB holding the worked example: root, 103 (answered by 88), 105 marked
// with comment "Win"; saved, standing at the root.
void open_example_library() {
    // Leaves four nodes in a directory that holds only LIB.DAT, with modified at 0 after the save.
    // The tests count on these: "Saved 4 moves", lib_used of 4 and the exact directory listings.
    harness_fresh_dir();
    harness_open("LIB");
    add_line({103, 88});
    std::uint32_t second = add_line({105});
    set_mark(second);
    set_comment(second, "Win");
    save_library();
    stand_at_root();
}

// A set, because the order in which a directory is listed is not fixed; comparing whole sets also
// reveals files that should not be there.
std::set<std::string> dir_names() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename().string());
    return names;
}

// Follows the squares down from the root, node 1. Once a move is missing, n stays 0 for the rest
// of the line, so 0 means that the line is not in the tree.
std::uint32_t node_at(std::initializer_list<int> squares) {
    std::uint32_t n = 1;
    for (int s : squares) n = n == 0 ? 0 : find_child(n, static_cast<std::uint8_t>(s));
    return n;
}

}  // namespace

struct copy_case {
    const char* name;
    // The squares played from the root before the command is given.
    std::vector<int> line;
    const char* typed;
    const char* file;
    std::string bytes;   // empty: the library's own file
    const char* row18;
};

TEST(CopySubtree, WritesLineAndSubtree) {
    // The byte strings are given their length of 6 because they contain zeros, where a plain
    // literal would end. One reply down and at the leaf, the copy holds root, 103 and 88, thus 3
    // moves; 105 is on neither the line nor in the sub-tree. A typed extension is replaced, so
    // leaf.txt becomes LEAF.DAT.
    const std::vector<copy_case> cases = {
        {"at the root: the whole library", {}, "copy", "COPY.DAT", "", "Saved 4 moves"},
        {"one reply down", {103}, "part", "PART.DAT", std::string("\x78\x00\x67\x80\x58\x40", 6), "Saved 3 moves"},
        {"at a leaf: the line only", {103, 88}, "leaf.txt", "LEAF.DAT", std::string("\x78\x00\x67\x80\x58\x00", 6),
         "Saved 3 moves"},
    };
    for (const copy_case& c : cases) {
        SCOPED_TRACE(c.name);
        open_example_library();
        for (int s : c.line) go_child(static_cast<std::uint8_t>(s));
        // Taken before the command, since writing the copy must not move the user from the current
        // position.
        const std::uint32_t line_length = move_count;
        const std::uint32_t standing = the_index;
        harness_keys(std::string("{CTRL-C}y") + c.typed + "{ENTER}");
        EXPECT_EQ(file_text(c.file), c.bytes.empty() ? file_text("LIB.DAT") : c.bytes);
        EXPECT_EQ(test_row_text(17, 50), c.file);
        EXPECT_EQ(test_row_text(18, 50), c.row18);
        EXPECT_EQ(move_count, line_length);
        EXPECT_EQ(the_index, standing);
        EXPECT_EQ(modified, 0);
        // The open library keeps its own name; a later save must not go to the copy.
        EXPECT_STREQ(file_name, "LIB.DAT");
        EXPECT_EQ(dir_names(), (std::set<std::string>{"LIB.DAT", c.file}));   // no temporary file left
    }
}

// A file whose name differs only in case is the file of that name: the copy
// does not make a second one, and the table is found.
TEST(FileCommands, NamesFindFilesWhateverTheirCase) {
    open_example_library();
    harness_write_file("copy.dat", {1, 2});
    harness_keys("{CTRL-C}ycopy{ENTER}");
    EXPECT_EQ(test_row_text(17, 50), "File COPY.DAT exists");
    EXPECT_EQ(dir_names(), (std::set<std::string>{"LIB.DAT", "copy.dat"}));

    harness_write_file("Tab.Dat", {0x78, 0x00, 0x77, 0x40});
    // The first ENTER switches to update mode, which adding a table requires. Of the two moves in
    // the file the root is already there, so only 119 is new.
    harness_keys("{ENTER}{CTRL-A}ytab{ENTER}");
    EXPECT_EQ(test_row_text(17, 50), "TAB.DAT");
    EXPECT_EQ(test_row_text(18, 50), "Added 1 of 2 moves");
    EXPECT_NE(node_at({119}), 0);
}

TEST(CopySubtree, NeverOverwrites) {
    open_example_library();
    harness_write_file("COPY.DAT", {1, 2});
    // The typed .txt is replaced by .DAT, so the name runs into the file that already exists.
    harness_keys("{CTRL-C}ycopy.txt{ENTER}");
    EXPECT_EQ(test_row_text(17, 50), "File COPY.DAT exists");
    EXPECT_EQ(test_row_text(18, 50), "");
    EXPECT_EQ(file_text("COPY.DAT"), std::string("\x01\x02", 2));

    // Created exclusively, so a file that is there at write time is kept too.
    EXPECT_EQ(write_new_library_file_shown(1, "COPY.DAT", "COPY.DAT"), 0);
    EXPECT_EQ(test_row_text(18, 50), "ERROR: Failed to open file");
    EXPECT_EQ(test_row_text(19, 50), "open failed: File exists");
    EXPECT_EQ(file_text("COPY.DAT"), std::string("\x01\x02", 2));
}

TEST(CopySubtree, NameRuleAndNo) {
    open_example_library();
    harness_keys("{CTRL-C}n");
    EXPECT_EQ(test_row_text(18, 50), "< No >");
    harness_keys("{CTRL-C}ya-b{ENTER}");
    EXPECT_EQ(test_row_text(17, 50), "Invalid file name, try again:");
    // The first run stops at the repeated prompt. This one starts over and answers that prompt
    // with a good name.
    open_example_library();
    harness_keys("{CTRL-C}ya-b{ENTER}ok{ENTER}");
    EXPECT_EQ(test_row_text(18, 50), "Saved 4 moves");
    EXPECT_EQ(test_row_text(17, 50), "OK.DAT");
    EXPECT_TRUE(fs::exists("OK.DAT"));
}

// What the two commands show while they wait for the user.
TEST(FileCommands, PromptsOnTheWay) {
    struct prompt_case {
        const char* keys;
        const char* row17;
        const char* row18;
    };
    // "_" is the cursor in a still empty name field. Ctrl-C is accepted in display mode, while the
    // Ctrl-A cases begin with ENTER for update mode. The case with "none" shows that a bad name
    // typed after a missing file gets the message for bad names.
    const std::vector<prompt_case> cases = {
        {"{CTRL-C}", "Copy sub-tree to a new file?", "Press Y/N"},
        {"{CTRL-C}y", "Enter file name:", "_"},
        {"{ENTER}{CTRL-A}", "Add table from file?", "Press Y/N"},
        {"{ENTER}{CTRL-A}y", "Enter file name:", "_"},
        {"{ENTER}{CTRL-A}ya-b{ENTER}", "Invalid file name, try again:", "_"},
        {"{ENTER}{CTRL-A}ynone{ENTER}a-b{ENTER}", "Invalid file name, try again:", "_"},
        {"{ENTER}{CTRL-A}n", "Add table from file?", "< No >"},
    };
    for (const prompt_case& c : cases) {
        SCOPED_TRACE(c.keys);
        open_example_library();
        harness_keys(c.keys);
        EXPECT_EQ(test_row_text(17, 50), c.row17);
        EXPECT_EQ(test_row_text(18, 50), c.row18);
        // None of these key sequences gets as far as a merge, so the four nodes remain.
        EXPECT_EQ(lib_used, 4);
    }
}

TEST(CopySubtree, CopyOpensAsLibraryOfItsLine) {
    open_example_library();
    go_child(103);
    harness_keys("{CTRL-C}ypart{ENTER}");
    // Opens the copy as a library in its own right: the paths are made from the new name and the
    // tree is emptied before loading, so what is found afterwards can only come from PART.DAT.
    std::strcpy(file_name, "part");
    make_file_names(file_name, dat_path, bak_path);
    fresh_library();
    load_library_shown();
    EXPECT_EQ(test_row_text(18, 50), "Read 3 moves");
    EXPECT_NE(node_at({103, 88}), 0);
    EXPECT_EQ(node_at({105}), 0);
    EXPECT_EQ(library_check(), "");
}

TEST(AddTable, OwnCopyAddsNothing) {
    open_example_library();
    // The second ENTER enters update mode after the copy is made. The table then matches the tree
    // move for move, so nothing is added and the library must not count as changed.
    harness_keys("{CTRL-C}ycopy{ENTER}{ENTER}{CTRL-A}ycopy{ENTER}");
    EXPECT_EQ(test_row_text(17, 50), "COPY.DAT");
    EXPECT_EQ(test_row_text(18, 50), "Added 0 of 4 moves");
    EXPECT_EQ(modified, 0);
    EXPECT_EQ(lib_used, 4);
}

TEST(AddTable, OwnFileBringsBackDeletedMoves) {
    open_example_library();
    go_child(103);
    // 103 has a reply and asks twice before deleting; 105 is a leaf and goes at once. Nothing is
    // saved in between, so LIB.DAT still holds the four moves.
    harness_keys("{ENTER}{CTRL-D}yy");
    ASSERT_EQ(node_at({103}), 0);
    go_child(105);
    harness_keys("{CTRL-D}");
    ASSERT_EQ(lib_used, 1);
    // The missing name comes first, so the merge is also shown to work from the repeated prompt.
    harness_keys("{CTRL-A}ynone{ENTER}lib{ENTER}");
    // The root was still in the tree, which leaves 103, 88 and 105 to add. The mark and the
    // comment on 105 come back with it.
    EXPECT_EQ(test_row_text(18, 50), "Added 3 of 4 moves");
    EXPECT_EQ(test_row_text(13, 50), "No of comments : 1");
    EXPECT_EQ(test_row_text(14, 50), "No of marks    : 1");
    EXPECT_EQ(modified, 1);
    std::uint32_t second = node_at({105});
    ASSERT_NE(second, 0);
    EXPECT_NE(is_marked(second), 0);
    load_comment(second, 1);
    EXPECT_EQ(std::string(comment_buf + 1, comment_buf + 1 + comment_len), "Win");
    // The user stood at the root, and the merge ends on the reply 103 with the cursor on its
    // square: column 7, row 7 gives 16 * (7 - 1) + 7 = 103.
    EXPECT_EQ(the_index, node_at({103}));
    EXPECT_EQ(cursor_x, 7);
    EXPECT_EQ(cursor_y, 7);
    EXPECT_EQ(library_check(), "");
}

TEST(AddTable, AsksAgainUntilTheFileExists) {
    open_example_library();
    harness_keys("{ENTER}{CTRL-A}ynone{ENTER}");
    // The reason takes the place of the prompt text in row 17, and row 18 offers an empty field
    // again.
    EXPECT_EQ(test_row_text(17, 50), "File does not exist");
    EXPECT_EQ(test_row_text(18, 50), "_");
}

// Esc leaves either name prompt, at once or after a wrong name: nothing is
// merged or written, and the message row says so.
TEST(FileCommands, EscLeavesTheNamePrompts) {
    struct esc_case {
        const char* keys;
    };
    // Esc is tried on an empty field, on a partly typed name and after a refused name, for both
    // commands.
    const esc_case cases[] = {
        {"{CTRL-C}y{ESC}"},
        {"{CTRL-C}ycop{ESC}"},
        {"{CTRL-C}ya-b{ENTER}{ESC}"},
        {"{ENTER}{CTRL-A}y{ESC}"},
        {"{ENTER}{CTRL-A}ynone{ENTER}{ESC}"},
        {"{ENTER}{CTRL-A}yli{ESC}"},
    };
    for (const esc_case& c : cases) {
        SCOPED_TRACE(c.keys);
        open_example_library();
        harness_write_file("TAB.DAT", {0x78, 0x00, 0x11, 0x40});
        // Taken after TAB.DAT is written, so the comparison shows only what the keys did.
        const std::set<std::string> before = dir_names();
        const std::uint32_t used = lib_used;
        harness_keys(c.keys);
        EXPECT_EQ(test_row_text(17, 50), "Cancelled");
        EXPECT_EQ(test_row_text(18, 50), "");
        EXPECT_EQ(dir_names(), before);
        EXPECT_EQ(lib_used, used);
        EXPECT_EQ(modified, 0);
        // The library goes on as before: the next key is a command again.
        harness_keys("N");
        EXPECT_EQ(test_row_text(17, 50), "");
    }
}

TEST(AddTable, DisplayModeDoesNotPrompt) {
    open_example_library();
    // No ENTER comes first, so the program is still in display mode. The command is refused before
    // the question, and row 18 shows the time instead of "Press Y/N".
    harness_keys("{CTRL-A}");
    EXPECT_EQ(test_row_text(17, 50), "Not in Update Mode");
    EXPECT_EQ(test_row_text(18, 50), "Time: 12:34:56");
    EXPECT_EQ(lib_used, 4);
}
