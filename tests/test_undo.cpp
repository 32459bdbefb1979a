// Undo and redo through the real command loop: every kind of change, and
// after each undo the library written out is byte for byte what it was,
// after each redo what it became; the line, the messages, `modified` and
// the memory budget.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "changes/touched.h"
#include "files/writer.h"
#include "library/delete.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/lib_file.h"
#include "platform/test_backend.h"
#include "state/geometry.h"
#include "state/state.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "support/library_export.h"
#include "support/library_shapes.h"
#include "undo/history.h"

namespace {

// The line as squares from the root.
void go_line(std::initializer_list<int> squares) {
    stand_at_root();
    for (int s : squares) go_child(static_cast<std::uint8_t>(s));
}

std::string message_row() { return test_row_text(17, 50); }

// A library T in Update Mode, saved:
//   120 -> 121 -> 137 -> 138 (mark)
//                     -> 154 (mark, "hello")
//       -> 119 ("east")
class Undo : public ::testing::Test {
protected:
    void SetUp() override {
        harness_fresh_dir();
        history_set_budget(HISTORY_BUDGET_DEFAULT);
        harness_open("T");
        harness_keys("{ENTER}");
        go_line({});
        add_line({121, 137, 138});
        set_mark(the_index);
        go_line({121, 137});
        add_line({121, 137, 154});
        set_mark(the_index);
        set_comment(the_index, "hello");
        go_line({});
        add_line({119});
        set_comment(the_index, "east");
        write_test_table();
        harness_keys("{CTRL-S}");
        ASSERT_EQ(modified, 0);
        go_line({});
    }
};

struct change_case {
    const char* name;
    std::vector<int> line;    // where the change is made
    int cursor_x, cursor_y;   // for a move placed
    const char* keys;
    const char* undone;       // message row after Ctrl-Z
    const char* redone;       // after Ctrl-Y
    std::vector<int> line_after_undo;
};

const change_case change_cases[] = {
    {"add a move", {}, 10, 8, " ", "Undone: Added move j8", "Redone: Added move j8", {120}},
    {"add a move deeper", {121, 137}, 9, 7, " ", "Undone: Added move i9", "Redone: Added move i9", {120, 121, 137}},
    {"delete a leaf", {121, 137, 138}, 0, 0, "{CTRL-D}", "Undone: Deleted 1 move", "Redone: Deleted 1 move",
     {120, 121, 137, 138}},
    {"delete a sub-tree with comments and marks", {121}, 0, 0, "{CTRL-D}yy", "Undone: Deleted 4 moves",
     "Redone: Deleted 4 moves", {120, 121}},
    {"add a comment", {121}, 0, 0, "Enew text{ENTER}", "Undone: Added comment", "Redone: Added comment", {120, 121}},
    {"change a comment", {121, 137, 154}, 0, 0, "E{ESC}changed{ENTER}", "Undone: Changed comment",
     "Redone: Changed comment", {120, 121, 137, 154}},
    {"delete a comment", {121, 137, 154}, 0, 0, "E{ESC}{ENTER}", "Undone: Deleted comment",
     "Redone: Deleted comment", {120, 121, 137, 154}},
    {"set a mark", {121}, 0, 0, "m", "Undone: Set mark", "Redone: Set mark", {120, 121}},
    {"clear a mark", {121, 137, 138}, 0, 0, "m", "Undone: Cleared mark", "Redone: Cleared mark", {120, 121, 137, 138}},
    {"clear the marks below", {}, 0, 0, "{CTRL-X}y", "Undone: Cleared 2 marks", "Redone: Cleared 2 marks", {120}},
    {"merge a table", {}, 0, 0, "{CTRL-A}yTAB{ENTER}", "Undone: Merged 3 moves", "Redone: Merged 3 moves", {120}},
};

std::vector<int> line_now() {
    std::vector<int> out;
    for (int k = 1; k <= move_count; ++k) out.push_back(lib_pool[move_path[k]].pos);
    return out;
}

TEST_F(Undo, EachKindOfChangeUndoesAndRedoesExactly) {
    for (const change_case& c : change_cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::vector<int> start(c.line.begin(), c.line.end());
        go_line({});
        for (int s : c.line) go_child(static_cast<std::uint8_t>(s));
        if (c.cursor_x) {
            cursor_x = static_cast<std::uint16_t>(c.cursor_x);
            cursor_y = static_cast<std::uint16_t>(c.cursor_y);
        }
        std::string before = library_export();
        ASSERT_EQ(library_check(), "");
        harness_keys(c.keys);
        std::string after = library_export();
        ASSERT_EQ(library_check(), "");
        ASSERT_NE(before, after) << "the change changed nothing";
        ASSERT_EQ(modified, 1);
        std::vector<int> line_after = line_now();

        harness_keys("{CTRL-Z}");
        EXPECT_EQ(message_row(), c.undone);
        EXPECT_EQ(library_export(), before);
        EXPECT_EQ(library_check(), "");
        EXPECT_EQ(line_now(), c.line_after_undo);
        EXPECT_EQ(modified, 0) << "back at the saved state";

        harness_keys("{CTRL-Y}");
        EXPECT_EQ(message_row(), c.redone);
        EXPECT_EQ(library_export(), after);
        EXPECT_EQ(library_check(), "");
        EXPECT_EQ(line_now(), line_after);
        EXPECT_EQ(modified, 1);

        // And once more both ways: the step is still whole.
        harness_keys("{CTRL-Z}");
        EXPECT_EQ(library_export(), before);
        harness_keys("{CTRL-Y}");
        EXPECT_EQ(library_export(), after);
        EXPECT_EQ(library_check(), "");
    }
}

// All the changes one after the other, then every one undone to the
// library as it was loaded and redone to the end: each step finds the
// nodes the others left.
TEST_F(Undo, ASequenceUndoesToTheStartAndRedoesToTheEnd) {
    std::vector<std::string> states{library_export()};
    const char* order[] = {"merge a table", "add a move", "add a comment", "change a comment", "set a mark",
                           "delete a sub-tree with comments and marks", "add a move deeper", "clear the marks below",
                           "delete a comment", "delete a leaf"};
    int made = 0;
    for (const char* name : order) {
        const change_case* c = nullptr;
        for (const change_case& k : change_cases)
            if (std::strcmp(k.name, name) == 0) c = &k;
        ASSERT_NE(c, nullptr);
        SCOPED_TRACE(name);
        go_line({});
        int reachable = 1;
        for (int s : c->line) {
            if (child_at(static_cast<std::uint8_t>(s)) == 0) reachable = 0;
            go_child(static_cast<std::uint8_t>(s));
        }
        if (!reachable) continue;   // an earlier change took its line away
        if (c->cursor_x) {
            cursor_x = static_cast<std::uint16_t>(c->cursor_x);
            cursor_y = static_cast<std::uint16_t>(c->cursor_y);
        }
        harness_keys(c->keys);
        std::string now = library_export();
        if (now == states.back()) continue;   // nothing to change there any more
        states.push_back(now);
        ++made;
    }
    ASSERT_GE(made, 7);
    for (int k = made - 1; k >= 0; --k) {
        harness_keys("{CTRL-Z}");
        ASSERT_EQ(library_export(), states[static_cast<std::size_t>(k)]) << "after undoing down to state " << k;
        ASSERT_EQ(library_check(), "");
    }
    EXPECT_EQ(modified, 0);
    harness_keys("{CTRL-Z}");
    EXPECT_EQ(message_row(), "Nothing to undo");
    for (int k = 1; k <= made; ++k) {
        harness_keys("{CTRL-Y}");
        ASSERT_EQ(library_export(), states[static_cast<std::size_t>(k)]) << "after redoing up to state " << k;
        ASSERT_EQ(library_check(), "");
    }
    harness_keys("{CTRL-Y}");
    EXPECT_EQ(message_row(), "Nothing to redo");
}

TEST_F(Undo, ANewChangeDropsTheRedoSteps) {
    cursor_x = 10;
    cursor_y = 8;
    harness_keys(" b");
    cursor_x = 10;
    cursor_y = 9;
    harness_keys(" b");
    harness_keys("{CTRL-Z}");
    std::string after_one = library_export();
    cursor_x = 6;
    cursor_y = 6;
    harness_keys(" ");
    harness_keys("{CTRL-Y}");
    EXPECT_EQ(message_row(), "Nothing to redo");
    harness_keys("{CTRL-Z}");
    EXPECT_EQ(message_row(), "Undone: Added move f10");
    EXPECT_EQ(library_export(), after_one);
    EXPECT_EQ(library_check(), "");
}

// modified says whether the library differs from its file: the state at
// load, and then the state of each save.
TEST_F(Undo, ModifiedFollowsTheSavedState) {
    cursor_x = 10;
    cursor_y = 8;
    harness_keys(" ");
    EXPECT_EQ(modified, 1);
    harness_keys("{CTRL-Z}");
    EXPECT_EQ(modified, 0);
    EXPECT_EQ(harness_keys("{CTRL-Q}"), 1) << "Ctrl-Q asked something";
}

TEST_F(Undo, ASaveIsTheNewSavedState) {
    cursor_x = 10;
    cursor_y = 8;
    harness_keys(" b");
    cursor_x = 10;
    cursor_y = 9;
    harness_keys(" {CTRL-S}");
    EXPECT_EQ(modified, 0);
    harness_keys("{CTRL-Z}");
    EXPECT_EQ(modified, 1) << "the file holds the move undone";
    harness_keys("{CTRL-Z}");
    EXPECT_EQ(modified, 1);
    harness_keys("{CTRL-Y}{CTRL-Y}");
    EXPECT_EQ(modified, 0);
    // Undone past the save, and a new change: the saved state is gone for good.
    harness_keys("{CTRL-Z}");
    cursor_x = 3;
    cursor_y = 3;
    go_line({});
    harness_keys(" ");
    harness_keys("{CTRL-Z}");
    EXPECT_EQ(modified, 1);
}

TEST_F(Undo, DisplayModeRefusesUndoAndRedo) {
    cursor_x = 10;
    cursor_y = 8;
    harness_keys(" {ENTER}");
    std::string after = library_export();
    harness_keys("{CTRL-Z}");
    EXPECT_EQ(message_row(), "Not in Update Mode");
    harness_keys("{CTRL-Y}");
    EXPECT_EQ(message_row(), "Not in Update Mode");
    EXPECT_EQ(library_export(), after);
}

TEST_F(Undo, NavigationAndRefusedChangesMakeNoStep) {
    std::uint32_t steps = history_steps();
    harness_keys("{RIGHT}{LEFT}nbdu");
    go_line({121});
    harness_keys("{CTRL-D}n");      // declined
    harness_keys("{CTRL-A}n");      // declined
    harness_keys("E{QUIT}");        // an edit cancelled
    EXPECT_EQ(history_steps(), steps);
}

// A move, a comment and a mark each cost a few dozen bytes and the line.
TEST_F(Undo, SmallChangesCostLittle) {
    struct small_case {
        const char* name;
        const char* keys;
        std::size_t most;
    };
    const small_case cases[] = {
        {"a move", " ", 160},
        {"a comment", "Eshort one{ENTER}", 200},
        {"a mark", "m", 160},
    };
    for (const small_case& c : cases) {
        SCOPED_TRACE(c.name);
        go_line({121, 137, 154});
        cursor_x = 3;
        cursor_y = 3;
        std::size_t before = history_memory();
        harness_keys(c.keys);
        std::size_t cost = history_memory() - before;
        EXPECT_GT(cost, 0u);
        EXPECT_LE(cost, c.most);
    }
}

// Past the budget the oldest steps go, with one note; what is left still
// undoes exactly.
TEST_F(Undo, TheBudgetDropsTheOldestSteps) {
    history_set_budget(1000);
    std::vector<std::string> states{library_export()};
    for (int k = 1; k <= 40; ++k) {
        go_line({});
        cursor_x = static_cast<std::uint16_t>(1 + k % 15);
        cursor_y = static_cast<std::uint16_t>(1 + k / 15);
        set_pane_note("");
        harness_keys(" ");
        states.push_back(library_export());
    }
    EXPECT_LE(history_memory(), 1000u);
    EXPECT_NE(std::string(pane_note).find("oldest"), std::string::npos) << pane_note;
    std::uint32_t kept = history_position();
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, 40u);
    for (std::uint32_t k = 0; k < kept; ++k) harness_keys("{CTRL-Z}");
    EXPECT_EQ(library_export(), states[40 - kept]);
    harness_keys("{CTRL-Z}");
    EXPECT_EQ(message_row(), "Nothing to undo");
    EXPECT_EQ(modified, 1) << "the saved state was among the steps dropped";
}

// A merge's step holds the moves it added and what it touched, no more: a
// table ten times as large costs about ten times as much.
TEST_F(Undo, AMergeCostsInProportionToItsMoves) {
    std::size_t cost[2];
    for (int big = 0; big < 2; ++big) {
        // New replies of the root, each with replies of its own, all leaves.
        file_bytes t;
        t.record(120, 0);
        int firsts = big ? 10 : 4;
        int replies = big ? 100 : 25;
        for (int f = 0; f < firsts; ++f) {
            int first = 1 + f;   // a1.. along the top row
            t.record(first, f + 1 < firsts ? FLAG_SIBLING : 0);
            for (int r = 0; r < replies; ++r) {
                int reply = 16 * (1 + r / 14) + 2 + r % 14;   // rows 2.., columns 2..15
                if (reply >= 120) reply += 16;                // keep off the centre's row
                t.record(reply, FLAG_LEAF | (r + 1 < replies ? FLAG_SIBLING : 0));
            }
        }
        SetUp();
        harness_write_file("BIG.DAT", std::vector<std::uint8_t>(t.bytes.begin(), t.bytes.end()));
        go_line({});
        std::string before = library_export();
        std::size_t memory_before = history_memory();
        harness_keys("{CTRL-A}yBIG{ENTER}");
        cost[big] = history_memory() - memory_before;
        std::uint32_t added = lib_used;
        harness_keys("{CTRL-Z}");
        EXPECT_EQ(library_export(), before);
        EXPECT_LT(lib_used, added);
        harness_keys("{CTRL-Y}");
        EXPECT_EQ(library_check(), "");
    }
    EXPECT_GT(cost[1], 5 * cost[0]);
    EXPECT_LT(cost[1], 15 * cost[0]);
}

// What one key did, and the lines it began and ended on.
struct made_step {
    std::string before, after;
    std::vector<int> began, ended;
};

// Places a move on the first free square from `from` on, as a click would.
int place_free_move(int from) {
    for (int k = 0; k < 256; ++k) {
        std::uint8_t s = static_cast<std::uint8_t>((from + k) & 255);
        if (!is_square(s) || on_line(s) || child_at(s) != 0) continue;
        cursor_x = static_cast<std::uint16_t>(square_column(s));
        cursor_y = static_cast<std::uint16_t>(square_row(s));
        harness_keys(" ");
        return 1;
    }
    return 0;
}

// The step the keys made where the line is now, if they made one: the
// position moved on, or the library changed (the budget may have dropped
// older steps for it). A comment given the text it had is a step too.
int keep_step_of(std::vector<made_step>* steps, const std::string& keys, int from) {
    made_step m;
    m.before = library_export();
    m.began = line_now();
    std::uint32_t at = history_position();
    if (keys.empty() ? !place_free_move(from) : (harness_keys(keys), 0)) return 0;
    m.after = library_export();
    if (m.after == m.before && history_position() == at) return 0;
    m.ended = line_now();
    steps->push_back(m);
    return 1;
}

int keep_step(std::vector<made_step>* steps, const std::string& keys) { return keep_step_of(steps, keys, 0); }
int keep_move_step(std::vector<made_step>* steps, int from) { return keep_step_of(steps, "", from); }

// Every step undone from the last to `first`, each giving the library and
// the line its key began on; then redone, each giving what it made.
void undo_and_redo_all(const std::vector<made_step>& steps, std::size_t first) {
    for (std::size_t k = steps.size(); k > first; --k) {
        harness_keys("{CTRL-Z}");
        ASSERT_EQ(library_export(), steps[k - 1].before) << "undoing step " << k - 1;
        ASSERT_EQ(line_now(), steps[k - 1].began) << "undoing step " << k - 1;
        ASSERT_EQ(library_check(), "");
    }
    harness_keys("{CTRL-Z}");
    EXPECT_EQ(message_row(), "Nothing to undo");
    for (std::size_t k = first; k < steps.size(); ++k) {
        harness_keys("{CTRL-Y}");
        ASSERT_EQ(library_export(), steps[k].after) << "redoing step " << k;
        ASSERT_EQ(line_now(), steps[k].ended) << "redoing step " << k;
        ASSERT_EQ(library_check(), "");
    }
    harness_keys("{CTRL-Y}");
    EXPECT_EQ(message_row(), "Nothing to redo");
}

// One key that touches a node again and again, or puts a field back to
// what it was before changing it once more: the step keeps each touch
// against what its node became up to the next one, so undo and redo still
// give the library exactly.
TEST_F(Undo, AKeyThatTouchesANodeMoreThanOnce) {
    struct twice_case {
        const char* name;
        void (*change)();
    };
    const twice_case cases[] = {
        {"a mark set, cleared and set again", [] {
             set_mark(the_index);
             clear_mark(the_index);
             set_mark(the_index);
         }},
        {"a mark set and cleared, and a move added", [] {
             set_mark(the_index);
             clear_mark(the_index);
             add_or_go(200);
         }},
        {"two moves added below one another and a reply beside", [] {
             add_or_go(200);
             add_or_go(201);
             back_one();
             back_one();
             add_or_go(202);
         }},
        {"a move added and deleted again: the counts up and back down", [] {
             add_or_go(200);
             delete_move(1);
         }},
        {"a comment deleted, given again and changed", [] {
             set_comment(the_index, "");
             set_comment(the_index, "hello again");
             set_comment(the_index, "hello there");
         }},
        {"a sub-tree deleted and a move added in its place", [] {
             go_child(137);
             delete_move(1);
             add_or_go(137);
             add_or_go(154);
         }},
    };
    for (const twice_case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        go_line({121, 137, 154});
        back_one();
        back_one();   // at 121, whose replies 137 and 154 lie below
        std::string before = library_export();
        history_begin();
        c.change();
        modified = 1;
        ASSERT_EQ(history_end(STEP_ADD), 1);
        std::string after = library_export();
        ASSERT_EQ(library_check(), "");
        for (int round = 0; round < 2; ++round) {
            history_undo();
            EXPECT_EQ(library_export(), before);
            EXPECT_EQ(library_check(), "");
            history_redo();
            EXPECT_EQ(library_export(), after);
            EXPECT_EQ(library_check(), "");
        }
    }
}

// A step is kept against the line the step before it ended on: each undo
// and redo finds its lines whatever the walk between the keys was, and
// when the budget takes the oldest steps, those left still read.
TEST_F(Undo, ARandomRunUndoesAndRedoesStepByStepWithItsLines) {
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t below) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed % below;
    };
    const char* texts[] = {"one", "two words", "a longer comment of some words", "two words!"};
    std::vector<made_step> steps;
    for (int k = 0; k < 120; ++k) {
        // Somewhere in the tree: the root, or a random line down from it.
        stand_at_root();
        std::uint32_t depth = next(4) == 0 ? 0 : next(12);
        for (std::uint32_t d = 0; d < depth && lib_pool[the_index].child != 0; ++d) {
            std::uint32_t pick = next(4);
            std::uint32_t c = lib_pool[the_index].child;
            while (pick-- > 0 && lib_pool[c].sibling != 0) c = lib_pool[c].sibling;
            go_child(lib_pool[c].pos);
        }
        switch (next(6)) {
        case 0:
        case 1: keep_move_step(&steps, static_cast<int>(next(256))); break;
        case 2: keep_step(&steps, std::string("E{ESC}") + texts[next(4)] + "{ENTER}"); break;
        case 3: keep_step(&steps, next(3) == 0 ? "E{ESC}{ENTER}" : "m"); break;
        default:
            if (move_count >= 2 && next(3) == 0) keep_step(&steps, subtree_count() == 0 ? "{CTRL-D}" : "{CTRL-D}yy");
            else keep_move_step(&steps, static_cast<int>(next(256)));
            break;
        }
    }
    ASSERT_GT(steps.size(), 80u);
    undo_and_redo_all(steps, 0);

    // The oldest steps go: the first one left is read against the line the
    // last one dropped ended on.
    history_set_budget(history_memory() * 2 / 3);
    stand_at_root();
    set_pane_note("");
    ASSERT_TRUE(keep_move_step(&steps, 1));
    EXPECT_NE(std::string(pane_note).find("oldest"), std::string::npos) << pane_note;
    std::size_t dropped = steps.size() - history_position();
    ASSERT_GT(dropped, 0u);
    undo_and_redo_all(steps, dropped);
}

// A line of the whole board (225 moves), a key that goes from its end to
// the root and back: the lines are kept whole where they share nothing.
TEST_F(Undo, ALineOfTheWholeBoardAndBackToTheRoot) {
    harness_fresh_dir();
    harness_open("L");
    harness_keys("{ENTER}");
    stand_at_root();
    for (int s = 1; s <= LAST_SQUARE && move_count < MAX_LINE - 1; ++s)
        if (is_square(s) && !on_line(static_cast<std::uint8_t>(s))) add_or_go(static_cast<std::uint8_t>(s));
    ASSERT_EQ(move_count, MAX_LINE - 1);
    std::vector<made_step> steps;
    ASSERT_TRUE(keep_move_step(&steps, 1));   // the last free square
    ASSERT_EQ(move_count, MAX_LINE);
    ASSERT_TRUE(keep_step(&steps, "E{ESC}at the end{ENTER}"));
    ASSERT_TRUE(keep_step(&steps, "m"));
    stand_at_root();
    ASSERT_TRUE(keep_move_step(&steps, 1));   // a second reply of the root
    std::vector<int> deep = steps[0].ended;
    stand_at_root();
    for (std::size_t k = 1; k < deep.size(); ++k) go_child(static_cast<std::uint8_t>(deep[k]));
    ASSERT_EQ(move_count, MAX_LINE);
    ASSERT_TRUE(keep_step(&steps, "{CTRL-D}"));
    stand_at_root();
    ASSERT_TRUE(keep_step(&steps, "m"));
    undo_and_redo_all(steps, 0);

    // The budget takes the first steps; the ones left read against the
    // 225-move line the last one dropped ended on.
    history_set_budget(history_memory() / 2);
    stand_at_root();
    ASSERT_TRUE(keep_step(&steps, "m"));
    std::size_t dropped = steps.size() - history_position();
    ASSERT_GT(dropped, 0u);
    ASSERT_LT(dropped, steps.size() - 1);
    undo_and_redo_all(steps, dropped);
}

}  // namespace

namespace {

// A comment area with no room at its end for the comment a deletion took:
// the undo compacts the area (or grows it) and the library is as it was.
TEST(UndoSmallArea, ACommentComesBackIntoAFullArea) {
    std::uint32_t wanted = info_bytes_wanted;
    info_bytes_wanted = 200;
    harness_fresh_dir();
    harness_open("T");
    harness_keys("{ENTER}");
    const std::string sixty(60, 'c');
    for (int s : {119, 121, 136}) {
        stand_at_root();
        add_line({s});
        set_comment(the_index, sixty);
    }
    stand_at_root();
    go_child(121);   // the middle one of the three comments
    std::string before = library_export();
    harness_keys("{CTRL-D}");
    ASSERT_LT(info_size + 1 - info_next, 60u) << "the end of the area has room: nothing to compact";
    harness_keys("{CTRL-Z}");
    EXPECT_EQ(message_row(), "Undone: Deleted 1 move");
    EXPECT_EQ(library_export(), before);
    EXPECT_EQ(library_check(), "");
    info_bytes_wanted = wanted;
}

}  // namespace
