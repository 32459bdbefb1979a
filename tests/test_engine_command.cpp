// The engine asked from the window with A, on the test backend with the
// scripted engines: the answer on the message row and in the pane, Enter's
// add with its comment as one undo step and one journal record, a key that
// cancels a slow engine and a window closed meanwhile, every fault a message
// after which the program goes on, a position over or full asked nothing, A
// without an engine, and --engine remembered from one start to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "app/engine_command.h"
#include "app/options.h"
#include "app/settings.h"
#include "comments/store.h"
#include "library/line.h"
#include "platform/graphics.h"
#include "platform/test_backend.h"
#include "rules/rules.h"
#include "screen/pane.h"
#include "state/state.h"
#include "support/harness.h"
#include "support/library_export.h"
#include "support/rules_oracle.h"
#include "undo/history.h"
#include "undo/journal.h"

namespace {

// The scripted engine behaving as behaviour says, as the user would name it.
std::string scripted(const std::string& behaviour) { return "'" + std::string(TOVREK_TEST_ENGINE) + "' " + behaviour; }

std::string message_row(int row) { return test_row_text(row, 50); }

std::string pane_line(int k) {
    char lines[PANE_LINES][PANE_COLUMNS + 1];
    pane_compose(lines);
    return lines[k];
}

std::string comment_of(std::uint32_t node) {
    if (lib_pool[node].info == 0) return "";
    load_comment(node, 1);
    return std::string(reinterpret_cast<const char*>(&comment_buf[1]), comment_len);
}

std::string name_of(std::uint8_t square) {
    char name[4];
    square_name(square, name);
    return name;
}

// The moves after the root (h8) added and played.
void play_line(const char* moves) {
    std::vector<std::uint8_t> squares = squares_of(moves);
    for (std::size_t k = 1; k < squares.size(); ++k) add_or_go(squares[k]);
}

std::vector<std::uint8_t> frame_now() { return std::vector<std::uint8_t>(&gfx_frame[0][0], &gfx_frame[0][0] + sizeof gfx_frame); }

class EngineCommand : public ::testing::Test {
protected:
    void SetUp() override {
        harness_fresh_dir();
        harness_open("T");
        game_rule = RULE_NONE;
        set_pane_note(nullptr);
    }
    void TearDown() override {
        engine_window_close();
        engine_window_use("", 0);
        test_keys_typed_ahead(0);
        game_rule = RULE_NONE;
    }
    static void use(const std::string& behaviour, int turn_ms = 3000) { engine_window_use(scripted(behaviour).c_str(), turn_ms); }
};

// ---------------------------------------------------------------------------
// The answer

// The good engine plays i8 beside the centre, with "eval 12" and "pv i8 j8":
// the move on the message row, the two lines in the pane, nothing added.
TEST_F(EngineCommand, TheAnswerOnTheMessageRowAndInThePane) {
    struct name_case {
        const char* behaviour;
        const char* row;    // message row 1
        const char* pane;   // the pane's note line
    };
    const name_case cases[] = {
        {"good", "Engine Scripted: i8", "Engine Scripted: i8  eval 12"},
        // No name from ABOUT: the program's file name without "pbrain-".
        {"no-about", "Engine scripted: i8", "Engine scripted: i8  eval 12"},
        // A long name is cut to the panel on the screen, kept in the pane.
        {"good name=Deep_Thinker_with_a_long_name", "Engine Deep_Thinker_with_a_long",
         "Engine Deep_Thinker_with_a_long_name: i8  eval 12"},
    };
    pane_show(1);
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        use(c.behaviour);
        harness_keys("A");
        EXPECT_EQ(message_row(17), c.row);
        // The pane as drawn around the screen.
        EXPECT_EQ(test_surround_text(PANE_LEFT, pane_line_top(PANE_NOTE_LINE), PANE_COLUMNS), c.pane);
        EXPECT_EQ(test_surround_text(PANE_LEFT, pane_line_top(PANE_NOTE_LINE + 1), PANE_COLUMNS), "pv i8 j8");
        EXPECT_EQ(move_count, 1);
        EXPECT_EQ(modified, 0);
    }
}

// A note with a line break puts what follows it on the pane's next line,
// each part cut to the pane; one without is broken at a blank as before.
TEST_F(EngineCommand, ThePaneNoteBreaksAtItsLineBreak) {
    const std::string long_word(90, 'x');
    const std::string words = std::string(78, 'a') + " bbbbbbbb cc";
    struct note_case {
        std::string note;
        std::string first, second;
    };
    const note_case cases[] = {
        {"Engine X: i8  eval 12\npv i8 j8", "Engine X: i8  eval 12", "pv i8 j8"},
        {"Engine X: i8\n", "Engine X: i8", ""},
        {long_word + "\nnext", long_word.substr(0, PANE_COLUMNS), "next"},
        {"head\n" + long_word, "head", long_word.substr(0, PANE_COLUMNS)},
        {words, std::string(78, 'a'), "bbbbbbbb cc"},
    };
    for (const note_case& c : cases) {
        SCOPED_TRACE(c.note);
        set_pane_note(c.note.c_str());
        EXPECT_EQ(pane_line(PANE_NOTE_LINE), c.first);
        EXPECT_EQ(pane_line(PANE_NOTE_LINE + 1), c.second);
    }
}

// Enter in Update Mode adds the engine's move as Space would, commented
// "engine NAME"; the add is one step of the history and of the journal.
TEST_F(EngineCommand, EnterAddsTheMoveWithItsCommentAsOneStep) {
    use("good");
    harness_keys("{ENTER}A{ENTER}");
    ASSERT_EQ(move_count, 2);
    EXPECT_EQ(name_of(lib_pool[the_index].pos), "i8");
    EXPECT_EQ(comment_of(the_index), "engine Scripted");
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(update_mode, 1) << "the Enter that added toggled nothing";
    EXPECT_EQ(std::string(pane_note), "Engine Scripted: i8 added");

    const std::uint32_t steps = history_position();
    harness_keys("{CTRL-Z}");
    EXPECT_EQ(move_count, 1);
    EXPECT_EQ(lib_pool[the_index].child, 0u) << "the move is gone";
    EXPECT_EQ(message_row(17), "Undone: Added move i8");
    EXPECT_EQ(modified, 0);
    EXPECT_EQ(history_position(), steps - 1);
    harness_keys("{CTRL-Y}");
    ASSERT_EQ(move_count, 2);
    EXPECT_EQ(comment_of(the_index), "engine Scripted") << "redone with its comment";

    // The same answer again where the library has the move: it is played,
    // and nothing changes.
    harness_keys("b");
    const std::uint32_t before = history_position();
    harness_keys("A{ENTER}");
    EXPECT_EQ(move_count, 2);
    EXPECT_EQ(history_position(), before);
    EXPECT_EQ(std::string(pane_note), "Engine Scripted: i8 played, the library has it");
}

// The journal holds the move and its comment in one record: a killed
// editor's next start recovers both as one step.
TEST_F(EngineCommand, TheAddIsKeptInTheJournal) {
    use("good");
    harness_keys("{ENTER}A{ENTER}");
    const std::string shown = library_export();
    journal_end(1);
    test_console_input("y\n");
    harness_open("T");
    EXPECT_EQ(library_export(), shown);
    const std::uint32_t added = lib_pool[1].child;
    ASSERT_NE(added, 0u);
    EXPECT_EQ(name_of(lib_pool[added].pos), "i8");
    EXPECT_EQ(comment_of(added), "engine Scripted");

    // Recovered as the one step it was: Ctrl-Z takes the move and its
    // comment away together.
    harness_keys("{ENTER}{CTRL-Z}");
    EXPECT_EQ(lib_pool[1].child, 0u);
    EXPECT_EQ(message_row(17), "Undone: Added move i8");
    EXPECT_EQ(modified, 0);
}

// A name with the characters that stand for the national letters in a
// comment is written with brackets and a slash in their place.
TEST_F(EngineCommand, TheCommentReadsAsTheNameReads) {
    use("good 'name=X[2]{b}|c\\'");
    harness_keys("{ENTER}A{ENTER}");
    ASSERT_EQ(move_count, 2);
    EXPECT_EQ(comment_of(the_index), "engine X(2)(b)/c/");
}

// The answer stands for Enter until a key that is not Enter; Enter in
// Display Mode toggles the mode as ever and the answer still stands.
TEST_F(EngineCommand, EnterAddsOnlyWhileTheAnswerStands) {
    struct stand_case {
        const char* keys;
        int moves;
        int update_mode;
    };
    const stand_case cases[] = {
        {"{ENTER}A{RIGHT}{ENTER}", 1, 0},
        {"{ENTER}A{RIGHT}{LEFT}{ENTER}", 1, 0},
        {"A{ENTER}{ENTER}", 2, 1},
        {"A{ENTER}{ENTER}{ENTER}", 2, 0},
        {"{ENTER}A{ENTER}{ENTER}", 2, 0},
        {"{ENTER}A{F12}{ENTER}", 1, 0},
    };
    for (const stand_case& c : cases) {
        SCOPED_TRACE(c.keys);
        harness_fresh_dir();
        harness_open("T");
        use("good");
        harness_keys(c.keys);
        EXPECT_EQ(move_count, c.moves);
        EXPECT_EQ(update_mode, c.update_mode);
    }
    // After Enter in Display Mode the pane shows the answer still.
    harness_fresh_dir();
    harness_open("T");
    use("good");
    harness_keys("A{ENTER}");
    EXPECT_EQ(message_row(17), "Update Mode");
    EXPECT_EQ(pane_line(PANE_NOTE_LINE), "Engine Scripted: i8  eval 12");
}

// The rule sent is the window's: under renju the engine's black
// double-three is a fault, under freestyle the same move is its answer (the
// engine started again under the new rule).
TEST_F(EngineCommand, TheWindowsRuleJudgesTheAnswer) {
    play_line("h8 a1 i8 a2 j9 a3 j10 a15");
    use("play 9,7");
    game_rule = RULE_RENJU;
    harness_keys("A");
    EXPECT_NE(std::string(pane_note).find("j8, a forbidden double-three"), std::string::npos) << pane_note;
    game_rule = RULE_FREESTYLE;
    harness_keys("A");
    EXPECT_EQ(message_row(17), "Engine Scripted: j8");
}

// ---------------------------------------------------------------------------
// The wait

// Any key cancels the question and does nothing else; the engine answers
// the next one, and the window was shown while it thought.
TEST_F(EngineCommand, AKeyCancelsTheSlowEngine) {
    use("slow 1500");
    test_keys_typed_ahead(1);
    const std::uint16_t x = cursor_x;
    harness_keys("A{RIGHT}");
    EXPECT_EQ(message_row(17), "Engine Scripted cancelled");
    EXPECT_EQ(cursor_x, x) << "the key only cancelled";
    EXPECT_EQ(test_keys_left(), 0u);
    test_keys_typed_ahead(0);
    int frames = test_frames_presented();
    harness_keys("A");
    EXPECT_EQ(message_row(17), "Engine Scripted: i8");
    const int slow_frames = test_frames_presented() - frames;
    // The same question answered at once: the window was shown again as
    // the seconds of the slow one went by.
    use("good");
    harness_keys("A");
    frames = test_frames_presented();
    harness_keys("A");
    EXPECT_EQ(message_row(17), "Engine Scripted: i8");
    EXPECT_GT(slow_frames, test_frames_presented() - frames);
}

// An engine slow to start (loading its weights) is waited for as a slow
// answer is: the window stays live and a key cancels, long before the
// start's own time (6 s) is out; the next A starts it afresh and its name,
// from ABOUT, is shown once it has answered.
TEST_F(EngineCommand, AKeyCancelsWhileTheEngineStarts) {
    use("slow-start 10000 name=Loader");
    test_keys_typed_ahead(1);
    harness_keys("A{RIGHT}");
    EXPECT_EQ(message_row(17), "Engine scripted cancelled") << "the command's name until ABOUT";
    test_keys_typed_ahead(0);
    use("good name=Loader");
    harness_keys("A");
    EXPECT_EQ(message_row(17), "Engine Loader: i8");
}

// Closing the window while the engine thinks ends the program as ever.
TEST_F(EngineCommand, ClosingTheWindowWhileItThinksLeaves) {
    use("slow 5000");
    test_keys_typed_ahead(1);
    EXPECT_EQ(harness_keys("A{QUIT}"), 1);
    EXPECT_EQ(restart, 0);
}

// ---------------------------------------------------------------------------
// Faults

// Every fault is the client's message, whole in the pane and over message
// rows 1 and 3 on the screen; the next key works, and the next A asks a
// fresh engine and meets the same fault.
TEST_F(EngineCommand, EachFaultIsAMessageAndTheProgramGoesOn) {
    harness_write_file("not-a-program", {'h', 'i', '\n'});
    const std::string here = std::filesystem::current_path().string();
    struct fault_case {
        std::string command;
        int turn_ms;
        const char* said;   // a part of the message
    };
    const fault_case cases[] = {
        {scripted("crash"), 3000, "crashed"},
        {scripted("garbage"), 3000, "hello there"},
        {scripted("occupied"), 3000, "h8, which is taken"},
        {scripted("off-board"), 3000, "off the board"},
        {scripted("error-move"), 3000, "no move today"},
        {scripted("unknown"), 3000, "did not understand"},
        {scripted("silent"), 200, "did not answer"},
        {scripted("error-start"), 3000, "scripted refusal"},
        {scripted("crash-start"), 3000, "crashed"},
        {"/nonexistent/pbrain-none", 3000, "Cannot start engine"},
        {here + "/not-a-program", 3000, "Cannot start engine"},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.command);
        engine_window_use(c.command.c_str(), c.turn_ms);
        for (int again = 0; again < 2; ++again) {
            harness_keys("A");
            const std::string note = pane_note;
            EXPECT_NE(note.find(c.said), std::string::npos) << note;
            const std::string rows = message_row(17) + (message_row(19).empty() ? "" : " " + message_row(19));
            EXPECT_EQ(note.rfind(rows, 0), 0u) << "the screen shows the message: " << rows;
            EXPECT_LE(message_row(17).size(), 31u);
            EXPECT_EQ(move_count, 1);
            const std::uint16_t x = cursor_x;
            harness_keys("{RIGHT}");
            EXPECT_EQ(cursor_x, x == 15 ? 1 : x + 1) << "the next key works";
        }
    }
}

// Over (a five on the board, as the window's rule counts one) or full, A
// says so and asks nothing: an engine that cannot start would say so.
TEST_F(EngineCommand, APositionOverOrFullAsksNothing) {
    struct over_case {
        const char* line;
        int rule;
        const char* row;
    };
    const over_case cases[] = {
        {"h8 a1 i8 a2 j8 a3 k8 a4 l8", RULE_NONE, "Engine: a five is on the board"},
        {"h8 a1 i8 a2 j8 a3 k8 a4 l8 a5", RULE_RENJU, "Engine: a five is on the board"},
        {"h8 a1 o15 a2 o14 a3 o13 a4 o11 a5", RULE_STANDARD, "Engine: a five is on the board"},
        // Six in a row: a five for freestyle, none for standard.
        {"h8 a1 i8 a3 j8 a5 l8 a7 m8 a9 k8", RULE_FREESTYLE, "Engine: a five is on the board"},
        {"h8 a1 i8 a3 j8 a5 l8 a7 m8 a9 k8", RULE_STANDARD, "Cannot start engine:"},
        {"h8 a1 i8 a2 j8 a3 k8", RULE_NONE, "Cannot start engine:"},
    };
    for (const over_case& c : cases) {
        SCOPED_TRACE(c.line);
        harness_fresh_dir();
        harness_open("T");
        play_line(c.line);
        game_rule = c.rule;
        engine_window_use("/nonexistent/pbrain-none", 1000);
        harness_keys("A");
        EXPECT_EQ(message_row(17).rfind(c.row, 0), 0u) << message_row(17);
    }
    // A full board without a five: black where (x + 2y) mod 4 < 2, rows of
    // pairs, each row two along from the one above.
    harness_fresh_dir();
    harness_open("T");
    std::vector<std::uint8_t> black, white;
    for (int y = 1; y <= BOARD_LINES; ++y)
        for (int x = 1; x <= BOARD_LINES; ++x) ((x + 2 * y) % 4 < 2 ? black : white).push_back(square_at(x, y));
    ASSERT_EQ(black.size(), 113u);
    std::iter_swap(black.begin(), std::find(black.begin(), black.end(), square_at(8, 8)));
    for (std::size_t k = 1; k < 225; ++k) add_or_go(k % 2 == 0 ? black[k / 2] : white[k / 2]);
    ASSERT_EQ(move_count, 225);
    game_rule = RULE_FREESTYLE;
    harness_keys("A");
    EXPECT_EQ(message_row(17), "Engine: the board is full");
}

// Without an engine A changes nothing on the screen, not even the time;
// the pane says how to name one.
TEST_F(EngineCommand, WithoutAnEngineTheScreenStaysAsItWas) {
    test_set_time(1, 2, 3);
    harness_keys("{RIGHT}");
    const std::vector<std::uint8_t> before = frame_now();
    test_set_time(4, 5, 6);
    harness_keys("A");
    EXPECT_EQ(test_keys_left(), 0u);
    EXPECT_TRUE(frame_now() == before);
    EXPECT_EQ(pane_line(PANE_NOTE_LINE).rfind("No engine: start tovrek with --engine COMMAND", 0), 0u)
        << pane_line(PANE_NOTE_LINE);
    // The next key takes the note away.
    harness_keys("{LEFT}");
    EXPECT_EQ(pane_line(PANE_NOTE_LINE), "");
}

// ---------------------------------------------------------------------------
// --engine and --engine-time

int options(std::vector<const char*> args) {
    start_name = nullptr;
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    return read_options(static_cast<int>(argv.size()), argv.data());
}

TEST(EngineOptions, ReadAsTyped) {
    struct option_case {
        std::vector<const char*> args;
        int status;
        const char* command;   // nullptr: not given
        int ms;
    };
    const option_case cases[] = {
        {{"tovrek", "--engine", "pbrain-x -v"}, OPTIONS_GO_ON, "pbrain-x -v", 0},
        {{"tovrek", "--engine=pbrain-x", "--engine-time", "250", "LIB"}, OPTIONS_GO_ON, "pbrain-x", 250},
        {{"tovrek", "--engine-time=3600000"}, OPTIONS_GO_ON, nullptr, 3600000},
        {{"tovrek", "--engine", ""}, OPTIONS_GO_ON, "", 0},
        {{"tovrek"}, OPTIONS_GO_ON, nullptr, 0},
        {{"tovrek", "--engine"}, 2, nullptr, 0},
        {{"tovrek", "--engine", "two\nlines"}, 2, nullptr, 0},
        {{"tovrek", "--engine-time", "0"}, 2, nullptr, 0},
        {{"tovrek", "--engine-time", "3600001"}, 2, nullptr, 0},
        {{"tovrek", "--engine-time=5s"}, 2, nullptr, 0},
        {{"tovrek", "--engine-time"}, 2, nullptr, 0},
        {{"tovrek", "--engines", "x"}, 2, nullptr, 0},
    };
    for (const option_case& c : cases) {
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(options(c.args), c.status);
        if (c.status != OPTIONS_GO_ON) continue;
        if (c.command == nullptr) {
            EXPECT_EQ(engine_option_command, nullptr);
        } else {
            EXPECT_STREQ(engine_option_command, c.command);
        }
        EXPECT_EQ(engine_option_ms, c.ms);
    }
    options({"tovrek"});
    start_name = nullptr;
}

TEST(EngineOptions, SettingsLinesReadAndWritten) {
    struct parse_case {
        const char* text;
        int sound;
        const char* engine;
        int ms;
    };
    const parse_case cases[] = {
        {"engine = pbrain-x --threads 2\nengine-time = 250\n", 1, "pbrain-x --threads 2", 250},
        {"engine =\n", 1, "", 0},
        {"engine-time = 0\n", 0, "", 0},
        {"engine-time = 3600001\n", 0, "", 0},
        {"engine-time = soon\n", 0, "", 0},
    };
    for (const parse_case& c : cases) {
        SCOPED_TRACE(c.text);
        settings got;
        char kept[SETTINGS_KEPT_MAX];
        char why[120] = "";
        EXPECT_EQ(settings_parse(c.text, std::strlen(c.text), &got, kept, sizeof kept, why, sizeof why), c.sound);
        EXPECT_STREQ(got.engine, c.engine);
        EXPECT_EQ(got.engine_ms, c.ms);
        if (!c.sound) {
            EXPECT_STREQ(why, "line 1: engine-time is 1 to 3600000 milliseconds");
        }
    }
    settings s = SETTINGS_DEFAULT;
    std::snprintf(s.engine, sizeof s.engine, "%s", "pbrain-y 'a b'");
    s.engine_ms = 900;
    char text[SETTINGS_KEPT_MAX + 2048];
    const std::size_t size = settings_format(&s, "sound = loud\n", text, sizeof text);
    ASSERT_GT(size, 0u);
    settings back;
    char kept[SETTINGS_KEPT_MAX];
    char why[120];
    ASSERT_EQ(settings_parse(text, size, &back, kept, sizeof kept, why, sizeof why), 1) << text;
    EXPECT_STREQ(back.engine, "pbrain-y 'a b'");
    EXPECT_EQ(back.engine_ms, 900);
    EXPECT_STREQ(kept, "sound = loud\n");
    // Without an engine or a time of its own the file has no engine lines.
    settings_format(&SETTINGS_DEFAULT, "", text, sizeof text);
    EXPECT_EQ(std::string(text).find("\nengine"), std::string::npos) << text;
}

// What the terminal said about the settings file.
std::string settings_lines_said() {
    std::string said = test_console_output();
    std::string lines;
    for (std::size_t at = said.find("Settings file "); at != std::string::npos; at = said.find("Settings file ", at + 1))
        lines += said.substr(at, said.find('\n', at) - at) + "\n";
    return lines;
}

std::string settings_text() {
    std::ifstream in(harness_config_dir() + "/tovrek/settings");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The longest command beside a file full of lines of keys this version
// does not know: all of it written, and read back.
TEST(EngineOptions, TheLongestCommandIsWrittenWithEveryKeptLine) {
    harness_fresh_dir();
    std::string unknown;
    for (int k = 0; unknown.size() + 40 < SETTINGS_KEPT_MAX; ++k) unknown += "later.key" + std::to_string(k) + " = some value of it\n";
    {
        std::filesystem::create_directories(harness_config_dir() + "/tovrek");
        std::ofstream out(harness_config_dir() + "/tovrek/settings");
        out << "frame = off\n" << unknown;
    }
    const std::string command = "pbrain-long " + std::string(ENGINE_COMMAND_MAX - 12, 'x');
    ASSERT_EQ(command.size(), static_cast<std::size_t>(ENGINE_COMMAND_MAX));
    ASSERT_EQ(options({"tovrek", "--engine", command.c_str()}), OPTIONS_GO_ON);
    EXPECT_EQ(harness_program("", ""), 0);
    const std::string written = settings_text();
    EXPECT_NE(written.find("\nengine = " + command + "\n" + unknown), std::string::npos) << written.size();
    EXPECT_EQ(settings_lines_said(), "");
    settings back;
    char kept[SETTINGS_KEPT_MAX];
    char why[120] = "";
    ASSERT_EQ(settings_parse(written.data(), written.size(), &back, kept, sizeof kept, why, sizeof why), 1) << why;
    EXPECT_EQ(back.engine, command);
    EXPECT_EQ(back.frame, 0);
    EXPECT_EQ(std::string(kept), unknown);
    options({"tovrek"});
    engine_window_use("", 0);
    start_name = nullptr;
}

// --engine at one start is the engine of the next start without it;
// --engine "" forgets it. The option is remembered even when no library
// is opened.
TEST(EngineOptions, RememberedAcrossStarts) {
    harness_fresh_dir();
    const std::string good = scripted("good");
    ASSERT_EQ(options({"tovrek", "--engine", good.c_str(), "--engine-time", "700"}), OPTIONS_GO_ON);
    EXPECT_EQ(harness_program("", ""), 0) << "end of input at the name prompt";
    const std::string written = settings_text();
    EXPECT_NE(written.find("\nengine = " + good + "\nengine-time = 700\n"), std::string::npos) << written;

    // The next start, a fresh program without the option.
    engine_window_use("", 0);
    test_backend_reset();
    ASSERT_EQ(options({"tovrek"}), OPTIONS_GO_ON);
    EXPECT_EQ(harness_program("one\n", "A"), -1);
    EXPECT_EQ(message_row(17), "Engine Scripted: i8");
    engine_window_close();

    engine_window_use("", 0);
    test_backend_reset();
    ASSERT_EQ(options({"tovrek", "--engine", ""}), OPTIONS_GO_ON);
    EXPECT_EQ(harness_program("two\n", "{CTRL-Q}"), 0);
    EXPECT_EQ(settings_text().find("\nengine = "), std::string::npos) << settings_text();
    EXPECT_NE(settings_text().find("\nengine-time = 700\n"), std::string::npos) << "the time stays";

    test_backend_reset();
    ASSERT_EQ(options({"tovrek"}), OPTIONS_GO_ON);
    set_pane_note(nullptr);
    EXPECT_EQ(harness_program("three\n", "A"), -1);
    EXPECT_EQ(std::string(pane_note).rfind("No engine", 0), 0u) << pane_note;
    options({"tovrek"});
    start_name = nullptr;
}

}  // namespace
