// The engine client against the scripted engines: the good one's move, name
// and messages; every way an engine can fail, each with its status and the
// user's message; the position and the INFO lines as the engine got them;
// a renju foul refused; a question cancelled and the engine started again;
// the close of an engine that ignores END.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "rules/rules.h"
#include "state/geometry.h"

namespace {

const std::string ENGINE = TOVREK_TEST_ENGINE;

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::vector<std::uint8_t> line_of(const char* names) {
    std::vector<std::uint8_t> moves;
    std::istringstream in(names);
    std::string name;
    while (in >> name) {
        moves.push_back(parse_square(name.c_str()));
        EXPECT_NE(moves.back(), 0) << name;
    }
    return moves;
}

std::string name_of(std::uint8_t square) {
    char name[4];
    square_name(square, name);
    return name;
}

engine_settings settings_of(int rule, int turn_ms) { return engine_settings{rule, turn_ms, 0, 0}; }

// An engine opened with the rule and turn time; -1, its error told, when it
// would not open.
int open_engine(const std::string& command, int rule, int turn_ms) {
    engine_settings settings = settings_of(rule, turn_ms);
    char error[ENGINE_ERROR_MAX + 1];
    int handle = engine_open(command.c_str(), &settings, error);
    EXPECT_GE(handle, 0) << command << ": " << error;
    return handle;
}

// Black's g8, f8 and h10, h9 (white far off): h8 makes two open threes.
const char* const DOUBLE_THREE = "g8 a1 f8 c1 h10 a3 h9 o15";

struct question_case {
    const char* what;
    std::string command;
    int rule;
    int turn_ms;
    const char* moves;
    int status;
    std::string move;       // ENGINE_OK: its name
    std::string text;       // ENGINE_OK: the messages; else the error
};

TEST(Engine, EachEngineAnswersOrFailsAsItShould) {
    const question_case cases[] = {
        {"the good engine", ENGINE + " good", RULE_FREESTYLE, 2000, "h8", ENGINE_OK, "i8", "eval 12\npv i8 j8"},
        {"on an empty board", ENGINE + " good", RULE_NONE, 2000, "", ENGINE_OK, "h8", "eval 12\npv h8 i8"},
        {"a slow engine within its time", ENGINE + " slow 200", RULE_STANDARD, 3000, "h8 h9", ENGINE_OK, "i9", "eval 12\npv i9 j9"},
        {"a slow engine past its time", ENGINE + " slow 5000", RULE_FREESTYLE, 300, "h8", ENGINE_FAILED, "", "Engine Scripted did not answer in 300 ms"},
        {"an engine that never answers", ENGINE + " silent", RULE_FREESTYLE, 1500, "h8", ENGINE_FAILED, "", "Engine Scripted did not answer in 1.5 s"},
        {"a crash", ENGINE + " crash", RULE_FREESTYLE, 2000, "h8", ENGINE_FAILED, "", "Engine Scripted crashed"},
        {"garbage", ENGINE + " garbage", RULE_FREESTYLE, 2000, "h8", ENGINE_FAILED, "", "Engine Scripted answered \"hello there\""},
        {"a stone", ENGINE + " occupied", RULE_FREESTYLE, 2000, "h8 i9", ENGINE_FAILED, "", "Engine Scripted played i9, which is taken"},
        {"off the board", ENGINE + " off-board", RULE_FREESTYLE, 2000, "h8", ENGINE_FAILED, "", "Engine Scripted played 15,7, off the board"},
        {"an error", ENGINE + " error-move", RULE_FREESTYLE, 2000, "h8", ENGINE_FAILED, "", "Engine Scripted failed: no move today"},
        {"unknown", ENGINE + " unknown", RULE_FREESTYLE, 2000, "h8", ENGINE_FAILED, "", "Engine Scripted did not understand the position: scripted"},
        {"black's double-three under renju", ENGINE + " play 7,7", RULE_RENJU, 2000, DOUBLE_THREE, ENGINE_FAILED, "",
         "Engine Scripted played h8, a forbidden double-three"},
        {"the same move under freestyle", ENGINE + " play 7,7", RULE_FREESTYLE, 2000, DOUBLE_THREE, ENGINE_OK, "h8", "eval 12\npv h8 i8"},
        {"the same point for white under renju", ENGINE + " play 7,7", RULE_RENJU, 2000, "g8 a1 f8 c1 h10 a3 h9", ENGINE_OK, "h8",
         "eval 12\npv h8 i8"},
        {"an unprintable, long line quoted short",
         "sh -c 'echo OK; while read l; do [ \"$l\" = DONE ] && printf \"\\001%0100d\\n\" 0; done'", RULE_FREESTYLE, 2000, "h8",
         ENGINE_FAILED, "", "Engine sh answered \"?" + std::string(45, '0') + "...\""},
        {"a long error cut to a status row",
         "sh -c 'echo OK; while read l; do [ \"$l\" = DONE ] && echo \"ERROR $(printf %080d 0)\"; done'", RULE_FREESTYLE, 2000, "h8",
         ENGINE_FAILED, "", "Engine sh failed: " + std::string(49, '0') + "..."},
        {"an answer with blanks after it", "sh -c 'echo \"OK \"; while read l; do [ \"$l\" = DONE ] && echo \"8,8 \"; done'",
         RULE_FREESTYLE, 2000, "h8", ENGINE_OK, "i7", ""},
        {"an engine that quits", "sh -c 'echo OK; while read l; do [ \"$l\" = DONE ] && exit 4; done'", RULE_FREESTYLE, 2000, "h8", ENGINE_FAILED, "",
         "Engine sh quit (exit status 4)"},
    };
    for (const question_case& c : cases) {
        SCOPED_TRACE(c.what);
        int handle = open_engine(c.command, c.rule, c.turn_ms);
        ASSERT_GE(handle, 0);
        std::vector<std::uint8_t> moves = line_of(c.moves);
        engine_answer answer;
        long long before = now_ms();
        EXPECT_EQ(engine_move(handle, moves.data(), static_cast<int>(moves.size()), &answer), c.status);
        long long took = now_ms() - before;
        EXPECT_EQ(answer.status, c.status);
        if (c.status == ENGINE_OK) {
            EXPECT_EQ(name_of(answer.square), c.move);
            EXPECT_EQ(std::string(answer.messages), c.text);
            EXPECT_STREQ(answer.error, "");
        } else {
            EXPECT_EQ(std::string(answer.error), c.text);
            EXPECT_LE(std::string(answer.error).size(), 70u);
        }
        // Nothing waits much past the turn time and its margin.
        EXPECT_LE(took, c.turn_ms + 2500);
        EXPECT_LE(answer.elapsed_ms, took + 1);
        engine_close(handle);
    }
}

// The engines that cannot be opened say why, each at once.
TEST(Engine, OpenFailures) {
    const struct {
        std::string command;
        std::string error;
    } cases[] = {
        {"pbrain-none-such", "Cannot start engine: no program pbrain-none-such was found"},
        {ENGINE + " error-start", "Engine scripted refused to start: scripted refusal"},
        {ENGINE + " crash-start", "Engine scripted crashed at start"},
        {"sh -c 'echo hello; cat'", "Engine sh answered START with \"hello\""},
        {"sh -c 'echo OK; read l; exit 4'", "Engine sh quit at start (exit status 4)"},
        {"", "Cannot start engine: the command is empty"},
    };
    for (const auto& c : cases) {
        engine_settings settings = settings_of(RULE_FREESTYLE, 1000);
        char error[ENGINE_ERROR_MAX + 1];
        long long before = now_ms();
        EXPECT_EQ(engine_open(c.command.c_str(), &settings, error), -1) << c.command;
        EXPECT_EQ(std::string(error), c.error);
        EXPECT_LT(now_ms() - before, 4000) << c.command;
    }
}

// START's OK has at least 5 s and the margin whatever the turn time (an
// engine loads its weights then): a start of a second is no fault, one of
// eight seconds is.
TEST(Engine, StartHasItsOwnTime) {
    int handle = open_engine(ENGINE + " slow-start 1000", RULE_FREESTYLE, 100);
    ASSERT_GE(handle, 0);
    engine_answer answer;
    std::uint8_t centre = CENTRE_POS;
    EXPECT_EQ(engine_move(handle, &centre, 1, &answer), ENGINE_OK) << answer.error;
    engine_close(handle);

    engine_settings settings = settings_of(RULE_FREESTYLE, 100);
    char error[ENGINE_ERROR_MAX + 1];
    long long before = now_ms();
    EXPECT_EQ(engine_open((ENGINE + " slow-start 8000").c_str(), &settings, error), -1);
    long long took = now_ms() - before;
    EXPECT_STREQ(error, "Engine scripted did not start in 6 s");
    EXPECT_GE(took, 5999);
    EXPECT_LT(took, 7500);
}

// Names: ABOUT's, cut to its room; or the program's without "pbrain-".
TEST(Engine, Names) {
    const std::string long_name(60, 'n');
    const struct {
        std::string command;
        std::string name;
    } cases[] = {
        {ENGINE + " good", "Scripted"},
        {ENGINE + " good name=Embryo", "Embryo"},
        {ENGINE + " good name=" + long_name, long_name.substr(0, ENGINE_NAME_MAX)},
        {ENGINE + " no-about", "scripted"},
        {"sh -c 'echo OK; cat >/dev/null'", "sh"},
    };
    for (const auto& c : cases) {
        int handle = open_engine(c.command, RULE_FREESTYLE, 1000);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(engine_name(handle), c.name);
        engine_close(handle);
    }
}

// Each message line of an answer, as the echoing engine reports what it got.
std::vector<std::string> heard(const engine_answer& answer) {
    std::vector<std::string> lines;
    std::istringstream in(answer.messages);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("got ", 0) == 0) lines.push_back(line.substr(4));
    return lines;
}

// The start and the position as the engine got them: INFO from the rule and
// the times, the stones from the side to move's view, in move order.
TEST(Engine, SendsTheRuleTheTimesAndThePosition) {
    const struct {
        int rule;
        int wire;
    } rules[] = {{RULE_NONE, 0}, {RULE_FREESTYLE, 0}, {RULE_STANDARD, 1}, {RULE_RENJU, 4}};
    for (const auto& r : rules) {
        engine_settings settings = {r.rule, 2500, 60000, 350000000};
        char error[ENGINE_ERROR_MAX + 1];
        int handle = engine_open((ENGINE + " echo").c_str(), &settings, error);
        ASSERT_GE(handle, 0) << error;
        std::vector<std::uint8_t> moves = line_of("h8 i9 j10");
        engine_answer answer;
        ASSERT_EQ(engine_move(handle, moves.data(), 3, &answer), ENGINE_OK) << answer.error;
        std::vector<std::string> expected = {"START 15",
                                             "INFO timeout_turn 2500",
                                             "INFO timeout_match 60000",
                                             "INFO time_left 60000",
                                             "INFO max_memory 350000000",
                                             "INFO game_type 1",
                                             "INFO rule " + std::to_string(r.wire),
                                             "ABOUT",
                                             "BOARD",
                                             "7,7,2",
                                             "8,6,1",
                                             "9,5,2",
                                             "DONE"};
        EXPECT_EQ(heard(answer), expected) << r.rule;
        // The next question: black to move, h8 is now the mover's own.
        moves = line_of("h8 i9");
        ASSERT_EQ(engine_move(handle, moves.data(), 2, &answer), ENGINE_OK) << answer.error;
        EXPECT_EQ(heard(answer), (std::vector<std::string>{"BOARD", "7,7,1", "8,6,2", "DONE"}));
        engine_close(handle);
    }
}

// A long answer's messages are cut at their room, whole lines first.
TEST(Engine, MessagesKeepToTheirRoom) {
    int handle = open_engine(ENGINE + " echo", RULE_FREESTYLE, 2000);
    ASSERT_GE(handle, 0);
    std::vector<std::uint8_t> moves;
    for (int row = 1; row <= 10; ++row)
        for (int column = 1; column <= 10; ++column) moves.push_back(square_at(column, row));
    engine_answer answer;
    ASSERT_EQ(engine_move(handle, moves.data(), static_cast<int>(moves.size()), &answer), ENGINE_OK) << answer.error;
    std::string messages = answer.messages;
    EXPECT_EQ(messages.size(), static_cast<std::size_t>(ENGINE_TEXT_MAX));
    EXPECT_EQ(messages.rfind("got START 15\n", 0), 0u);
    engine_close(handle);
}

// A question cancelled: the answer says so at once, the engine is ended,
// and the next question starts it again (the echo shows START once more).
// The same after a crash and after a time out.
TEST(Engine, CancelAndFaultsStartTheEngineAgain) {
    int handle = open_engine(ENGINE + " echo", RULE_FREESTYLE, 400);
    ASSERT_GE(handle, 0);
    std::vector<std::uint8_t> moves = line_of("h8");
    ASSERT_EQ(engine_ask(handle, moves.data(), 1), 1);
    engine_cancel(handle);
    engine_answer answer;
    EXPECT_EQ(engine_poll(handle, 0, &answer), ENGINE_CANCELLED);
    EXPECT_STREQ(answer.error, "Engine Scripted was stopped");
    ASSERT_EQ(engine_move(handle, moves.data(), 1, &answer), ENGINE_OK) << answer.error;
    std::vector<std::string> got = heard(answer);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "START 15");
    EXPECT_EQ(name_of(answer.square), "i8");
    engine_close(handle);

    // A slow one: waits are as long as asked, the cancel is at once.
    handle = open_engine(ENGINE + " slow 60000", RULE_FREESTYLE, 400);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(engine_ask(handle, moves.data(), 1), 1);
    EXPECT_EQ(engine_poll(handle, 50, &answer), ENGINE_WAITING);
    long long before = now_ms();
    engine_cancel(handle);
    EXPECT_EQ(engine_poll(handle, 1000, &answer), ENGINE_CANCELLED);
    EXPECT_LT(now_ms() - before, 3000);
    // Past its time it has failed, and fails again as a fresh engine.
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(engine_move(handle, moves.data(), 1, &answer), ENGINE_FAILED);
        EXPECT_STREQ(answer.error, "Engine Scripted did not answer in 400 ms");
    }
    engine_close(handle);

    handle = open_engine(ENGINE + " crash", RULE_FREESTYLE, 400);
    ASSERT_GE(handle, 0);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(engine_move(handle, moves.data(), 1, &answer), ENGINE_FAILED);
        EXPECT_STREQ(answer.error, "Engine Scripted crashed");
    }
    engine_close(handle);
}

// Questions that are no position, and handles that are no engine's.
TEST(Engine, BadQuestions) {
    int handle = open_engine(ENGINE + " good", RULE_FREESTYLE, 1000);
    ASSERT_GE(handle, 0);
    engine_answer answer;
    const std::vector<std::vector<std::uint8_t>> bad = {{CENTRE_POS, CENTRE_POS}, {CENTRE_POS, 16}, {0}};
    for (const auto& moves : bad) {
        EXPECT_EQ(engine_ask(handle, moves.data(), static_cast<int>(moves.size())), 0);
        EXPECT_EQ(engine_poll(handle, 0, &answer), ENGINE_FAILED);
        EXPECT_STREQ(answer.error, "The position cannot be asked: a stone twice or off the board");
    }
    // The engine is still fine for a good question.
    std::uint8_t centre = CENTRE_POS;
    EXPECT_EQ(engine_move(handle, &centre, 1, &answer), ENGINE_OK);
    engine_close(handle);
    EXPECT_EQ(engine_poll(handle, 0, &answer), ENGINE_FAILED);
    EXPECT_EQ(engine_ask(handle, &centre, 1), 0);
    EXPECT_STREQ(engine_name(handle), "");
    engine_cancel(handle);
    engine_close(handle);
}

// The close: END, a second's grace, then the kill of one that ignores it.
TEST(Engine, CloseKillsAnEngineThatIgnoresEnd) {
    int handle = open_engine(ENGINE + " ignore-end", RULE_FREESTYLE, 1000);
    ASSERT_GE(handle, 0);
    std::uint8_t centre = CENTRE_POS;
    engine_answer answer;
    EXPECT_EQ(engine_move(handle, &centre, 1, &answer), ENGINE_OK);
    long long before = now_ms();
    engine_close(handle);
    long long took = now_ms() - before;
    EXPECT_GE(took, 999);
    EXPECT_LT(took, 4000);

    handle = open_engine(ENGINE + " good", RULE_FREESTYLE, 1000);
    ASSERT_GE(handle, 0);
    before = now_ms();
    engine_close(handle);
    EXPECT_LT(now_ms() - before, 900);
}

}  // namespace

// The comment of an engine's move: the same text from the window and the
// tool, never a byte the comment would show as another letter.
TEST(Engine, CommentOfItsMoves) {
    struct { const char* name; int max; const char* comment; } cases[] = {
        {"Scripted", 70, "engine Scripted"},
        {"a{b}[c]|d\\e", 70, "engine a(b)(c)/d/e"},
        {"caf\xc3\xa9", 70, "engine caf??"},
        {"LongName", 10, "engine Lon"},
    };
    for (const auto& c : cases) {
        char out[71];
        int length = engine_comment(c.name, out, c.max);
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(length)), c.comment) << c.name;
    }
}
