// The window's rule: the last move of the line judged under each rule and
// said in the pane, F4 cycling the rules, a move placed with Space
// announced, and --rule on the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "app/rule_window.h"
#include "comments/store.h"
#include "library/line.h"
#include "platform/test_backend.h"
#include "state/state.h"
#include "support/harness.h"

namespace {

// The line of moves from the root (h8) added below it and played.
void play_line(const char* moves) {
    std::string word;
    for (const char* c = moves;; ++c) {
        if (*c == ' ' || *c == '\0') {
            if (!word.empty() && word != "h8") {
                std::uint8_t square = parse_square(word.c_str());
                ASSERT_NE(square, 0) << word;
                add_or_go(square);
            }
            word.clear();
            if (*c == '\0') return;
        } else {
            word += *c;
        }
    }
}

struct judge_case {
    const char* line;
    const char* note[RULE_COUNT];   // none, freestyle, standard, renju
};

// The dash between the two ends of a five, in UTF-8.
#define DASH "\xE2\x80\x93"
const char FIVE_H8_L8[] = "Black wins: five h8" DASH "l8";

const judge_case CASES[] = {
    {"h8 a1 i8 a2 j8 a3 k8 a4 l8", {"", FIVE_H8_L8, FIVE_H8_L8, FIVE_H8_L8}},
    {"h8 a1 h9 a2 h11 a3 h12 a4 h10",
     {"", "Black wins: five h8" DASH "h12", "Black wins: five h8" DASH "h12", "Black wins: five h8" DASH "h12"}},
    {"h8 a1 i9 a2 j10 a3 k11 a4 l12",
     {"", "Black wins: five h8" DASH "l12", "Black wins: five h8" DASH "l12", "Black wins: five h8" DASH "l12"}},
    {"h8 a1 o15 a2 o14 a3 o13 a4 o11 a5",
     {"", "White wins: five a1" DASH "a5", "White wins: five a1" DASH "a5", "White wins: five a1" DASH "a5"}},
    {"h8 a1 i8 a3 j8 a5 l8 a7 m8 a9 k8", {"", "Black wins: overline", "", "Forbidden for black: overline"}},
    {"h8 a1 c1 a2 e1 a3 g1 a5 i1 a6 k1 a4", {"", "White wins: overline", "", "White wins: overline"}},
    {"h8 a1 i8 a2 j9 a3 j10 a15 j8", {"", "", "", "Forbidden for black: double-three"}},
    {"h8 a1 i8 a2 j8 a3 k8", {"", "", "", ""}},
    {"h8 a1 h8", {"", "", "", ""}},
};

TEST(RuleWindow, LastMoveOfTheLineJudged) {
    for (const judge_case& c : CASES) {
        harness_fresh_dir();
        harness_open("T");
        play_line(c.line);
        for (int rule = 0; rule < RULE_COUNT; ++rule) {
            game_rule = rule;
            char note[PANE_NOTE_MAX + 1];
            judge_line(note);
            EXPECT_STREQ(note, c.note[rule]) << c.line << " under " << rule_name(rule);
        }
    }
    game_rule = RULE_NONE;
}

TEST(RuleWindow, F4CyclesTheRulesAndSpaceAnnouncesTheMove) {
    harness_fresh_dir();
    harness_open("T");
    game_rule = RULE_NONE;
    const char* const said[] = {"Rule: freestyle", "Rule: standard", "Rule: renju", "Rule: none", "Rule: freestyle"};
    for (const char* want : said) {
        set_pane_note(nullptr);
        harness_keys("{F4}");
        EXPECT_STREQ(pane_note, want);
    }
    EXPECT_EQ(game_rule, RULE_FREESTYLE);
    play_line("h8 a1 i8 a2 j8 a3 k8 a4");
    std::uint8_t l8 = parse_square("l8");
    cursor_x = static_cast<std::uint16_t>(square_column(l8));
    cursor_y = static_cast<std::uint16_t>(square_row(l8));
    set_pane_note(nullptr);
    harness_keys("{ENTER} ");
    EXPECT_EQ(move_count, 9);
    EXPECT_STREQ(pane_note, FIVE_H8_L8);
    // Going back and forth along the line adds no move: nothing is said again.
    set_pane_note(nullptr);
    harness_keys("b");
    EXPECT_STREQ(pane_note, "");
    // Without a rule nothing is said.
    game_rule = RULE_NONE;
    harness_keys(" ");
    EXPECT_EQ(move_count, 9);
    EXPECT_STREQ(pane_note, "");
}

TEST(RuleWindow, RuleOnTheCommandLine) {
    struct option_case {
        std::vector<const char*> args;
        int status;
        int rule;
    };
    const option_case cases[] = {
        {{"tovrek", "--rule", "renju"}, OPTIONS_GO_ON, RULE_RENJU},
        {{"tovrek", "--rule=standard", "LIB"}, OPTIONS_GO_ON, RULE_STANDARD},
        {{"tovrek", "--rule", "FREESTYLE"}, OPTIONS_GO_ON, RULE_FREESTYLE},
        {{"tovrek"}, OPTIONS_GO_ON, RULE_NONE},
        {{"tovrek", "--rule", "go"}, 2, RULE_NONE},
        {{"tovrek", "--rule"}, 2, RULE_NONE},
    };
    for (const option_case& c : cases) {
        start_name = nullptr;
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(read_options(static_cast<int>(argv.size()), argv.data()), c.status) << c.args.back();
        EXPECT_EQ(game_rule, c.rule) << c.args.back();
    }
    start_name = nullptr;
    game_rule = RULE_NONE;
}

}  // namespace

namespace {

// A line after which black, to move, has an open three on row 8.
const char OPEN_THREE[] = "h8 a1 i8 a2 j8 a3";

class RuleWindowVcf : public ::testing::Test {
protected:
    void SetUp() override {
        harness_fresh_dir();
        harness_open("T");
        game_rule = RULE_FREESTYLE;
        set_pane_note(nullptr);
    }
    void TearDown() override {
        game_rule = RULE_NONE;
        test_keys_typed_ahead(0);
    }
};

TEST_F(RuleWindowVcf, SaysTheShortestLine) {
    play_line(OPEN_THREE);
    harness_keys("v");
    EXPECT_STREQ(pane_note, "VCF for black in 2: g8 f8 k8");
    EXPECT_EQ(move_count, 6);
    // One move later it is white's turn, who has none.
    play_line("h8 d4");
    harness_keys("V");
    EXPECT_STREQ(pane_note, "No VCF within 15");
    game_rule = RULE_NONE;
    harness_keys("v");
    EXPECT_STREQ(pane_note, "VCF: pick a rule with F4 first");
}

TEST_F(RuleWindowVcf, EnterAddsTheLineInUpdateMode) {
    harness_keys("{ENTER}");
    play_line(OPEN_THREE);
    std::uint32_t before = lib_used;
    harness_keys("v{ENTER}");
    EXPECT_EQ(update_mode, 1);
    EXPECT_EQ(move_count, 9);
    EXPECT_EQ(lib_used, before + 3);
    EXPECT_EQ(lib_pool[the_index].pos, parse_square("k8"));
    EXPECT_STREQ(pane_note, "VCF line: 3 moves added");
    // The first new move, g8, carries the comment.
    load_comment(move_path[7], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&comment_buf[1]), comment_len), "VCF");
    EXPECT_EQ(lib_pool[move_path[8]].info, 0u);
    EXPECT_EQ(modified, 1);
}

TEST_F(RuleWindowVcf, AnotherKeyRunsAsItWould) {
    harness_keys("{ENTER}");
    play_line(OPEN_THREE);
    std::uint32_t before = lib_used;
    harness_keys("vb");
    EXPECT_EQ(lib_used, before);
    EXPECT_EQ(move_count, 5);
    // In Display Mode Enter after V only changes the mode.
    harness_keys("{ENTER}");
    play_line(OPEN_THREE);
    harness_keys("v{ENTER}");
    EXPECT_EQ(update_mode, 1);
    EXPECT_EQ(lib_used, before);
}

TEST_F(RuleWindowVcf, AKeyWaitingStopsTheSearch) {
    play_line(OPEN_THREE);
    test_keys_typed_ahead(1);
    harness_keys("v{LEFT}");
    EXPECT_STREQ(pane_note, "VCF search stopped (none within 0)");
    // The key only stopped the search: the cursor stayed where it was.
    EXPECT_EQ(test_keys_left(), 0u);
    EXPECT_EQ(cursor_x, 8);
}

}  // namespace

namespace {

std::string config_text() {
    std::vector<std::uint8_t> bytes = harness_read_file((harness_config_dir() + "/tovrek/rules").c_str());
    return std::string(bytes.begin(), bytes.end());
}

// F4's rule is remembered for the library outside its file, by its real
// path; entering the library again finds it, another library has none, and
// --rule holds over what is remembered until F4.
TEST(RuleWindowMemory, F4RemembersTheRuleOfTheLibrary) {
    std::string dir = harness_fresh_dir();
    harness_open("T");
    harness_keys("{ENTER} {ENTER}");
    std::vector<std::uint8_t> library_before = harness_read_file("T.DAT");
    harness_keys("{F4}{F4}{F4}");
    EXPECT_STREQ(pane_note, "Rule: renju");
    char real[4096];
    ASSERT_NE(realpath(dir.c_str(), real), nullptr);
    EXPECT_EQ(config_text(), "renju\t" + std::string(real) + "/T.DAT\n");
    // The library's file is not touched.
    EXPECT_EQ(harness_read_file("T.DAT"), library_before);

    game_rule = RULE_NONE;
    harness_open("T");
    EXPECT_EQ(game_rule, RULE_RENJU);
    harness_open("U");
    EXPECT_EQ(game_rule, RULE_NONE);
    harness_keys("{F4}");
    EXPECT_EQ(config_text(), "renju\t" + std::string(real) + "/T.DAT\nfreestyle\t" + std::string(real) + "/U.DAT\n");
    // Back to none: the line goes.
    harness_open("T");
    harness_keys("{F4}");
    EXPECT_STREQ(pane_note, "Rule: none");
    EXPECT_EQ(config_text(), "freestyle\t" + std::string(real) + "/U.DAT\n");

    // The command line's rule holds for every library until F4.
    game_rule = RULE_STANDARD;
    window_rule_given = 1;
    harness_open("U");
    EXPECT_EQ(game_rule, RULE_STANDARD);
    harness_keys("{F4}");
    EXPECT_EQ(game_rule, RULE_RENJU);
    EXPECT_EQ(window_rule_given, 0);
    harness_open("T");
    EXPECT_EQ(game_rule, RULE_NONE);
    game_rule = RULE_NONE;
}

// A folder that cannot be made: the rule holds for the run and the pane says
// it was not remembered.
TEST(RuleWindowMemory, NotRememberedIsSaid) {
    harness_fresh_dir();
    harness_write_file((harness_config_dir() + "/tovrek").c_str(), {'x'});
    harness_open("T");
    harness_keys("{F4}");
    EXPECT_STREQ(pane_note, "Rule: freestyle (not remembered)");
    EXPECT_EQ(game_rule, RULE_FREESTYLE);
    game_rule = RULE_NONE;
}

}  // namespace
