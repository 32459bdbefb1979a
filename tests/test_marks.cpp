// Marks, the find-mark walk and the comment search, through the command loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "state/state.h"
#include "comments/marks.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/test_backend.h"
#include "screen/board.h"
#include "support/harness.h"

namespace {

std::string row(int r) { return test_row_text(r, 50); }

// Keys run on each node of the test tree right after it is added.
struct node_keys {
    const char* s = "";
    const char* a = "";
    const char* a1 = "";
    const char* b = "";
    const char* t = "";
};

struct tree {
    std::uint32_t s, a, a1, b, t;
};

// root -> S (119) and its later sibling T (136); S -> A (121), B (123);
// A -> A1 (122). Ends in Update Mode standing on S, with modified cleared.
tree build_tree(const node_keys& k) {
    harness_fresh_dir();
    harness_open("T");
    harness_keys(std::string("{ENTER}{LEFT}{SPACE}") + k.s + "{RIGHT}{RIGHT}{SPACE}" + k.a +
                 "{RIGHT}{SPACE}" + k.a1 + "BB{RIGHT}{RIGHT}{SPACE}" + k.b +
                 "BB{RIGHT}{DOWN}{SPACE}" + k.t + "B{LEFT}{UP}{SPACE}");
    tree t{};
    t.s = lib_pool[1].child;
    t.t = lib_pool[t.s].sibling;
    t.a = lib_pool[t.s].child;
    t.a1 = lib_pool[t.a].child;
    t.b = lib_pool[t.a].sibling;
    modified = 0;
    return t;
}

void expect_tree_shape(const tree& t) {
    ASSERT_EQ(lib_pool[t.s].pos, 119);
    ASSERT_EQ(lib_pool[t.t].pos, 136);
    ASSERT_EQ(lib_pool[t.a].pos, 121);
    ASSERT_EQ(lib_pool[t.a1].pos, 122);
    ASSERT_EQ(lib_pool[t.b].pos, 123);
    ASSERT_EQ(move_count, 2);
    ASSERT_EQ(the_index, t.s);
}

const node_keys all_marked{"M", "M", "M", "M", "M"};
// Below S every comment holds an x; S and T hold none.
const node_keys all_commented{"Es{ENTER}", "EXa{ENTER}", "Exa1{ENTER}", "Ebx{ENTER}", "Et{ENTER}"};

}  // namespace

// ---- The line walk: order, the hit's line, the restore --------------------

struct walk_case {
    const char* name;
    const node_keys* setup;
    const char* command;    // F, or S with its text
    const char* question;
};

const walk_case walk_cases[] = {
    {"FindMark", &all_marked, "F", "Find next mark?"},
    {"SearchAll", &all_commented, "S{ENTER}Y", "Search next comment?"},
    {"SearchText", &all_commented, "Sx{ENTER}", "Search next comment?"},
};

class LineWalk : public ::testing::TestWithParam<walk_case> {};

// n yeses lead to the n-th hit in pre-order: A, A1, B.
TEST_P(LineWalk, VisitsBelowInPreOrderWithTheWholeLine) {
    const walk_case& c = GetParam();
    struct step {
        int yeses;
        int count;
        std::uint32_t tree::*tail;
        std::uint32_t tree::*before_tail;   // nullptr: the tail follows S directly
        char stone;                         // the hit's stone on the board
        const char* comment_row;            // row 1 when the tree has comments
    };
    const step steps[] = {
        {0, 3, &tree::a, nullptr, 'x', "C: Xa"},
        {1, 4, &tree::a1, &tree::a, 'o', "C: xa1"},
        {2, 3, &tree::b, nullptr, 'x', "C: bx"},
    };
    for (const step& st : steps) {
        SCOPED_TRACE(st.yeses);
        tree t = build_tree(*c.setup);
        expect_tree_shape(t);
        harness_keys(std::string(c.command) + std::string(static_cast<std::size_t>(st.yeses), 'Y'));
        EXPECT_EQ(row(17), c.question);
        EXPECT_EQ(move_count, st.count);
        EXPECT_EQ(the_index, t.*st.tail);
        EXPECT_EQ(move_path[move_count], t.*st.tail);
        EXPECT_EQ(move_path[1], 1);
        EXPECT_EQ(move_path[2], t.s);
        if (st.before_tail) {
            EXPECT_EQ(move_path[3], t.*st.before_tail);
        }
        char move_row[20];
        std::snprintf(move_row, sizeof move_row, "Move : %2d", st.count);
        EXPECT_EQ(test_row_text(6, 50, 9), move_row);
        EXPECT_EQ(row(7), "");   // the Var row is left empty at a hit
        EXPECT_EQ(board_shadow[lib_pool[t.*st.tail].pos], st.stone);
        EXPECT_EQ(test_row_text(1, 1), c.setup == &all_commented ? st.comment_row : "");
    }
}

TEST_P(LineWalk, YesAtEveryHitRestoresTheLine) {
    const walk_case& c = GetParam();
    tree t = build_tree(*c.setup);
    expect_tree_shape(t);
    harness_keys(std::string(c.command) + "YYY");
    EXPECT_EQ(move_count, 2);
    EXPECT_EQ(the_index, t.s);
    EXPECT_EQ(move_path[1], 1);
    EXPECT_EQ(move_path[2], t.s);
    bool find = c.command[0] == 'F';
    EXPECT_EQ(row(18), find ? "No more marks" : "");
    EXPECT_EQ(row(19), find ? "" : "No more comments");
    EXPECT_EQ(row(17), "");
    EXPECT_EQ(test_row_text(6, 50, 9), "Move :  2");
    EXPECT_EQ(row(7), "Var  :  2 of 3");   // written afresh for the starting node
}

TEST_P(LineWalk, NoAtAHitLeavesTheLineThere) {
    const walk_case& c = GetParam();
    tree t = build_tree(*c.setup);
    harness_keys(std::string(c.command) + "YN" + "{LEFT}");   // one more command pass
    EXPECT_EQ(move_count, 4);
    EXPECT_EQ(the_index, t.a1);
    EXPECT_EQ(test_row_text(6, 50, 9), "Move :  4");
}

INSTANTIATE_TEST_SUITE_P(Table, LineWalk, ::testing::ValuesIn(walk_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Walk, LeafHasNothingToFind) {
    struct leaf_case {
        const char* command;
        int message_row;
        const char* message;
    };
    const leaf_case cases[] = {
        {"F", 18, "No more marks"},
        {"Sa{ENTER}", 19, "No more comments"},
        {"S{ENTER}Y", 19, "No more comments"},
    };
    for (const leaf_case& c : cases) {
        SCOPED_TRACE(c.command);
        tree t = build_tree(all_marked);
        harness_keys("{RIGHT}{RIGHT}{SPACE}{RIGHT}{SPACE}");   // on A1, a leaf
        ASSERT_EQ(the_index, t.a1);
        harness_keys(c.command);
        EXPECT_EQ(row(c.message_row), c.message);
        EXPECT_EQ(the_index, t.a1);
        EXPECT_EQ(move_count, 4);
    }
}

// The walk's steps as the model offers them: each call goes on from the hit
// before it, with no key read (the script is empty), and the last call puts
// the line back on S.
TEST(Walk, StepsGoFromHitToHitThenBack) {
    struct step_case {
        const char* name;
        const node_keys* setup;
        const char* text;   // nullptr: the walk of F
        std::vector<std::uint32_t tree::*> hits;
    };
    const step_case cases[] = {
        {"marks", &all_marked, nullptr, {&tree::a, &tree::a1, &tree::b}},
        {"every comment", &all_commented, "", {&tree::a, &tree::a1, &tree::b}},
        {"a text, folded", &all_commented, "x", {&tree::a, &tree::a1, &tree::b}},
        {"a text in one comment", &all_commented, "A1", {&tree::a1}},
        {"a text in none", &all_commented, "t", {}},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.name);
        tree t = build_tree(*c.setup);
        expect_tree_shape(t);
        test_keys("");
        hit_walk walk;
        if (c.text) search_start(&walk, c.text);
        else find_marks_start(&walk);
        for (std::uint32_t tree::*hit : c.hits) {
            hit_report r = next_hit(&walk);
            EXPECT_EQ(r.found, 1);
            EXPECT_EQ(r.node, t.*hit);
            EXPECT_EQ(the_index, t.*hit);
            EXPECT_EQ(r.depth, move_count);
            EXPECT_EQ(move_path[2], t.s);
            EXPECT_EQ(move_path[move_count - 1], hit == &tree::a1 ? t.a : t.s);
        }
        hit_report end = next_hit(&walk);
        EXPECT_EQ(end.found, 0);
        EXPECT_EQ(end.node, t.s);
        EXPECT_EQ(end.depth, 2);
        EXPECT_EQ(the_index, t.s);
        EXPECT_EQ(modified, 0u);
    }
}

TEST(Walk, OnlyMatchingNodesAreHits) {
    // Marks on S (the start) and A1 only; comments on S and B only.
    node_keys k;
    k.s = "MEs{ENTER}";
    k.a1 = "M";
    k.b = "Eb{ENTER}";
    k.t = "MEt{ENTER}";
    tree t = build_tree(k);
    harness_keys("F");
    EXPECT_EQ(the_index, t.a1);
    build_tree(k);
    harness_keys("FY");
    EXPECT_EQ(row(18), "No more marks");
    t = build_tree(k);
    harness_keys("S{ENTER}Y");
    EXPECT_EQ(the_index, t.b);
    build_tree(k);
    harness_keys("S{ENTER}YY");
    EXPECT_EQ(row(19), "No more comments");
    EXPECT_EQ(the_index, t.s);
}

// ---- Search text and case folding -----------------------------------------

struct match_case {
    const char* comment_keys;   // typed into A's comment
    const char* search_keys;    // typed at "Enter string to search:"
    bool hit;
};

class SearchMatch : public ::testing::TestWithParam<match_case> {};

TEST_P(SearchMatch, FoldedTextInComment) {
    const match_case& c = GetParam();
    node_keys k;
    std::string a = std::string("E") + c.comment_keys + "{ENTER}";
    k.a = a.c_str();
    tree t = build_tree(k);
    harness_keys(std::string("S") + c.search_keys + "{ENTER}");
    if (c.hit) {
        EXPECT_EQ(the_index, t.a);
        EXPECT_EQ(row(17), "Search next comment?");
    } else {
        EXPECT_EQ(the_index, t.s);
        EXPECT_EQ(row(19), "No more comments");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SearchMatch, ::testing::Values(
    match_case{"xAbY", "ab", true},
    match_case{"AB", "ab", true},
    match_case{"ab", "AB", true},
    match_case{"the end", "E E", true},
    match_case{"az", "AZ", true},
    match_case{"abcd", "abcd", true},
    match_case{"abcd", "abcde", false},          // longer than the comment
    match_case{"abcd", "abd", false},
    match_case{"{{", "{#142}", true},            // stored a-umlaut found by A-umlaut
    match_case{"[", "{#132}", true},
    match_case{"}", "{#143}", true},
    match_case{"|", "{#153}", true},
    match_case{"\\", "{#148}", true},
    match_case{"]", "{#134}", true},
    match_case{"a[", "a[", false},                // '[' is not a letter here
    match_case{"`", "@", false},                  // only a..z fold
    match_case{"@", "`", false}));

TEST(Search, RowNineteenShowsTheTextAsTyped) {
    node_keys k;
    k.a = "EHello{ENTER}";
    tree t = build_tree(k);
    harness_keys("SeLl{ENTER}");
    EXPECT_EQ(the_index, t.a);
    EXPECT_EQ(row(19), "Search: \"eLl\"");
    t = build_tree(k);
    harness_keys("SeLl{ENTER}N");   // no key follows: row 19 is as the command left it
    EXPECT_EQ(the_index, t.a);
    EXPECT_EQ(row(19), "");
}

TEST(Search, EmptyTextAndNoDoesNothing) {
    tree t = build_tree(all_commented);
    harness_keys("S{ENTER}N");
    EXPECT_EQ(row(17), "Search ALL comments?");
    EXPECT_EQ(row(18), "< No >");
    EXPECT_EQ(row(19), "");
    EXPECT_EQ(the_index, t.s);
    EXPECT_EQ(move_count, 2);
}

// ---- M and Ctrl-X -----------------------------------------------------------

TEST(Marks, MTwiceSetsThenClears) {
    tree t = build_tree({});
    harness_keys("M");
    EXPECT_TRUE(is_marked(t.s));
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(test_row_text(6, 62, 12), "*** MARK ***");
    modified = 0;
    harness_keys("M");
    EXPECT_FALSE(is_marked(t.s));
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(row(18), "MARK cleared");
    EXPECT_EQ(test_row_text(6, 62, 12), "");
}

struct clear_case {
    const char* keys;
    const char* prompt;
    bool cleared;
};

class ClearMarks : public ::testing::TestWithParam<clear_case> {};

// S, A1 and B marked below S, and S's later sibling T marked too.
TEST_P(ClearMarks, CountsOwnSubTreeOnly) {
    const clear_case& c = GetParam();
    node_keys k;
    k.s = "M";
    k.a1 = "M";
    k.b = "M";
    k.t = "M";
    tree t = build_tree(k);
    harness_keys(c.keys);
    EXPECT_EQ(row(17), c.prompt);
    EXPECT_EQ(is_marked(t.s) != 0, !c.cleared);
    EXPECT_EQ(is_marked(t.a1) != 0, !c.cleared);
    EXPECT_EQ(is_marked(t.b) != 0, !c.cleared);
    EXPECT_FALSE(is_marked(t.a));
    EXPECT_TRUE(is_marked(t.t));
    // Clearing marks is a change: Updated shows and leaving offers the save.
    EXPECT_EQ(modified, c.cleared ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ClearMarks, ::testing::Values(
    clear_case{"{CTRL-X}", "Delete 3 marks ?", false},
    clear_case{"{CTRL-X}Y", "Delete 3 marks ?", true},
    clear_case{"{CTRL-X}N", "Delete 3 marks ?", false}));

TEST(Marks, CountIncludesTheCurrentNode) {
    node_keys k;
    k.s = "M";
    k.t = "M";
    build_tree(k);
    EXPECT_EQ(count_marks(0), 1);
    harness_keys("{RIGHT}{RIGHT}{SPACE}");   // on A: nothing marked at or below
    harness_keys("{CTRL-X}");
    EXPECT_EQ(row(17), "");
    EXPECT_EQ(row(18), "No marks");
}
