// tovrek-lib analyse against the scripted engines: which positions are
// asked (the leaves, or up to a depth, never a finished game or an answer
// of the engine's own), how an answer goes in (a new move with the engine's
// comment, or a move the library holds counted apart), every kind of fault
// reported with its line, the same bytes for any number of engines, and a
// run stopped by a signal leaving a whole library behind.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "library/pool.h"
#include "state/state.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "support/rules_oracle.h"
#include "support/tool_run.h"
#include "tool/tool.h"

namespace {

std::string engine(const std::string& behaviour) { return std::string(TOVREK_TEST_ENGINE) + " " + behaviour; }

// A library of the lines given (each from the centre, "h8" first), with the
// comments given for the last move of a line ("" for none), written to path.
struct commented_line {
    const char* moves;
    const char* comment;
};
void write_library(const char* path, const std::vector<commented_line>& lines) {
    tool_begin_command();
    tool_new_library();
    for (const commented_line& l : lines) {
        // Linked node by node, so a line may hold what the editor would not
        // add (a square twice).
        std::vector<std::uint8_t> squares = squares_of(l.moves);
        std::uint32_t node = 1;
        for (std::size_t k = 1; k < squares.size(); ++k) {
            std::uint32_t there = find_child(node, squares[k]);
            node = there != 0 ? there : add_node(node, squares[k]);
        }
        if (l.comment[0] != '\0') set_comment(node, l.comment);
    }
    ASSERT_TRUE(tool_write_library(path, 1));
}

std::string dump_of(const char* path) { return run_tool({"dump", path}).out; }

std::string bytes_of(const char* path) {
    std::vector<std::uint8_t> b = harness_read_file(path);
    return std::string(b.begin(), b.end());
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ToolAnalyse, AsksEveryLeafAndAddsItsMoveWithTheEnginesComment) {
    harness_fresh_dir();
    write_library("L.DAT", {{"h8 i9 j10", ""}, {"h8 g9", "mine"}});
    // The good engine plays the first empty point right of the last stone.
    tool_result r = run_tool({"analyse", "L.DAT", "--engine", engine("good")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("L.DAT: engine Scripted, freestyle, 5000 ms a move, 1 at once\n"
                         "  Positions asked: 2 of 2\n  Moves added: 2\n  Moves already there: 0\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(dump_of("L.DAT"), "h8\n"
                                "  g9 mine\n"
                                "    h9 engine Scripted\n"
                                "  i9\n"
                                "    j10\n"
                                "      k10 engine Scripted\n");

    // The engine's answers are not asked in turn: a second run adds nothing
    // and leaves the file alone.
    const std::string before = bytes_of("L.DAT");
    tool_result again = run_tool({"analyse", "L.DAT", "--engine", engine("good")});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("  Positions asked: 0 of 0\n"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("  Passed over: answered by the engine before: 2\n"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("Nothing added; left as it is"), std::string::npos) << again.out;
    EXPECT_EQ(bytes_of("L.DAT"), before);

    // Another engine's name is another engine: it is asked there.
    tool_result other = run_tool({"analyse", "L.DAT", "--engine", engine("good name=Other"), "-o", "O.DAT"});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_NE(other.out.find("  Positions asked: 2 of 2\n"), std::string::npos) << other.out;
    EXPECT_EQ(count_of(dump_of("O.DAT"), "engine Other"), 2);
    EXPECT_EQ(bytes_of("L.DAT"), before) << "-o leaves FILE as it is";

    // A name with brackets, which a comment would show as national letters,
    // is commented as the window comments it, and its replies are found
    // again on the next run.
    tool_result brackets = run_tool({"analyse", "O.DAT", "--engine", engine("good name=Q[1]")});
    EXPECT_EQ(brackets.status, 0) << brackets.err;
    EXPECT_EQ(count_of(dump_of("O.DAT"), "engine Q(1)"), 2) << dump_of("O.DAT");
    tool_result brackets_again = run_tool({"analyse", "O.DAT", "--engine", engine("good name=Q[1]")});
    EXPECT_NE(brackets_again.out.find("  Positions asked: 0 of 0\n"), std::string::npos) << brackets_again.out;
}

TEST(ToolAnalyse, ToADepthAsksThePositionsWithoutTheEnginesReply) {
    harness_fresh_dir();
    // The engine's answers, as the good one plays: i8 at h8 (there already,
    // with a comment), h9 at g9 (there, without one), j8 at i8 and j9 at i9
    // (new); j10 at depth 3 is beyond --depth 2, and below f9 the engine
    // has answered.
    write_library("L.DAT", {{"h8 i8", "ours"}, {"h8 g9 h9", ""}, {"h8 i9 j10", ""}, {"h8 f9 g9", "engine Scripted"}});
    tool_result r = run_tool({"analyse", "L.DAT", "--engine", engine("good"), "--depth", "2", "-o", "O.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  Positions asked: 4 of 4\n  Moves added: 2\n  Moves already there: 2 (1 given the comment)\n"
                         "  Passed over: answered by the engine before: 1\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(dump_of("O.DAT"), "h8\n"
                                "  f9\n"
                                "    g9 engine Scripted\n"
                                "  g9\n"
                                "    h9 engine Scripted\n"
                                "  i9\n"
                                "    j10\n"
                                "    j9 engine Scripted\n"
                                "  i8 ours\n"
                                "    j8 engine Scripted\n");
    // Depth 1 is the centre alone.
    tool_result centre = run_tool({"analyse", "L.DAT", "--engine", engine("good"), "--depth", "1", "-o", "C.DAT"});
    EXPECT_NE(centre.out.find("  Positions asked: 1 of 1\n  Moves added: 0\n  Moves already there: 1\n"),
              std::string::npos)
        << centre.out;
}

// A full board on which neither side has five: black where (x + 2y) / 2 is
// even, the centre among them; the stones alternate from the centre.
std::string full_board_line() {
    std::vector<std::string> black, white;
    for (int row = 1; row <= 15; ++row) {
        for (int column = 1; column <= 15; ++column) {
            char name[4];
            square_name(square_at(column, row), name);
            if (square_at(column, row) == CENTRE_POS) continue;
            (((column - 1) + 2 * (row - 1)) / 2 % 2 == 0 ? black : white).push_back(name);
        }
    }
    std::string line = "h8";
    for (std::size_t k = 0; k < white.size(); ++k) line += " " + white[k] + (k < black.size() ? " " + black[k] : "");
    return line;
}

TEST(ToolAnalyse, AFinishedGameOrAFullBoardIsNotAsked) {
    harness_fresh_dir();
    const std::string full = full_board_line();
    ASSERT_EQ(squares_of(full.c_str()).size(), 225u);
    write_library("L.DAT", {{"h8 a1 i8 a2 j8 a3 k8 a4 l8", ""},   // black's five
                            {"h8 h9 i8 h9 j8", ""},   // a square twice: no game
                            {full.c_str(), ""},
                            {"h8 a1 i8 c1 j8 e1 l8 g1 m8 o1 k8", ""},   // six: a five under freestyle
                            {"h8 a1 i8 a2 j8 a3 k8 a4 m8", ""}});   // no five yet
    tool_result r = run_tool({"analyse", "L.DAT", "--engine", engine("good"), "-o", "O.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  Positions asked: 1 of 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Passed over: the game is over: 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Passed over: the board is full: 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Passed over: a square twice on the line: 1\n"), std::string::npos) << r.out;
    // Under standard six is no five: that game goes on and is asked.
    tool_result standard = run_tool({"analyse", "L.DAT", "--engine", engine("good"), "--rule", "standard", "-o", "S.DAT"});
    EXPECT_NE(standard.out.find("engine Scripted, standard,"), std::string::npos) << standard.out;
    EXPECT_NE(standard.out.find("  Positions asked: 2 of 2\n"), std::string::npos) << standard.out;
}

TEST(ToolAnalyse, EachFailureIsReportedWithItsLineAndTheEngineStartedAgain) {
    struct fault {
        const char* behaviour;
        const char* time;
        const char* said;   // of the client's message, at the first position
    };
    const fault faults[] = {{"crash", "5000", "crashed"},
                            {"garbage", "5000", "\"hello there\""},
                            {"occupied", "5000", "g9, which is taken"},
                            {"off-board", "5000", "off the board"},
                            {"error-move", "5000", "no move today"},
                            {"unknown", "5000", "scripted"},
                            {"silent", "100", "did not answer in 100 ms"}};
    for (const fault& f : faults) {
        SCOPED_TRACE(f.behaviour);
        harness_fresh_dir();
        write_library("L.DAT", {{"h8 i9 j10", ""}, {"h8 g9", ""}});
        const std::string before = bytes_of("L.DAT");
        tool_result r = run_tool({"analyse", "L.DAT", "--engine", engine(f.behaviour), "--time", f.time});
        EXPECT_EQ(r.status, 1);
        // Both positions asked: the engine that failed at the first was
        // started again for the second.
        EXPECT_NE(r.out.find("  Positions asked: 2 of 2\n  Moves added: 0\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("  Failed: 2\n"), std::string::npos) << r.out;
        const std::size_t first = r.err.find("tovrek-lib: L.DAT: h8 g9: ");
        const std::size_t second = r.err.find("tovrek-lib: L.DAT: h8 i9 j10: ");
        ASSERT_NE(first, std::string::npos) << r.err;
        ASSERT_NE(second, std::string::npos) << r.err;
        EXPECT_LT(first, second) << "in the order of the tree";
        // The client's message follows the line.
        const std::string message = r.err.substr(first, r.err.find('\n', first) - first);
        EXPECT_NE(message.find(f.said), std::string::npos) << message;
        EXPECT_EQ(bytes_of("L.DAT"), before);
    }
}

TEST(ToolAnalyse, APartlyFailedRunWritesWhatCameAndSaysWhatFailed) {
    harness_fresh_dir();
    // The engine always plays j8: taken in the first line, free in the second.
    write_library("L.DAT", {{"h8 i9 j8", ""}, {"h8 g9", ""}});
    tool_result r = run_tool({"analyse", "L.DAT", "--engine", engine("play 9,7")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("  Positions asked: 2 of 2\n  Moves added: 1\n  Moves already there: 0\n  Failed: 1\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("tovrek-lib: L.DAT: h8 i9 j8: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("j8"), r.err.rfind("j8")) << "the message names the point: " << r.err;
    EXPECT_EQ(dump_of("L.DAT"), "h8\n"
                                "  g9\n"
                                "    j8 engine Scripted\n"
                                "  i9\n"
                                "    j8\n");
}

TEST(ToolAnalyse, UnderRenjuBlacksForbiddenMoveIsAFailure) {
    harness_fresh_dir();
    // Black to move; j8 makes two open threes (h8 i8 j8 and j8 j9 j10).
    write_library("L.DAT", {{"h8 a1 i8 a3 j9 a5 j10 o15", ""}});
    tool_result renju = run_tool({"analyse", "L.DAT", "--engine", engine("play 9,7"), "--rule", "renju", "-o", "R.DAT"});
    EXPECT_EQ(renju.status, 1);
    EXPECT_NE(renju.out.find("  Failed: 1\n"), std::string::npos) << renju.out;
    EXPECT_NE(renju.err.find("tovrek-lib: L.DAT: h8 a1 i8 a3 j9 a5 j10 o15: "), std::string::npos) << renju.err;
    EXPECT_EQ(count_of(dump_of("R.DAT"), "engine"), 0);
    tool_result free = run_tool({"analyse", "L.DAT", "--engine", engine("play 9,7"), "-o", "F.DAT"});
    EXPECT_EQ(free.status, 0) << free.err;
    EXPECT_EQ(count_of(dump_of("F.DAT"), "j8 engine Scripted"), 1);
}

// An engine that starts once and never again (a shell run as the engine's
// program keeps a mark in the folder).
std::string once(const char* behaviour) {
    return std::string("sh -c 'if [ -e started ]; then exit 1; fi; : > started; exec ") + TOVREK_TEST_ENGINE + " " +
           behaviour + "'";
}

TEST(ToolAnalyse, AnEngineThatDoesNotStartAgainLeavesTheRestUnasked) {
    harness_fresh_dir();
    write_library("L.DAT", {{"h8 i9 j10", ""}, {"h8 g9", ""}, {"h8 g7", ""}});
    tool_result r = run_tool({"analyse", "L.DAT", "--engine", once("crash"), "-o", "O.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("  Positions asked: 1 of 3\n  Moves added: 0\n  Moves already there: 0\n  Failed: 1\n"
                         "  Not asked: interrupted or no engine left: 2\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("tovrek-lib: L.DAT: h8 g9: Engine Scripted crashed\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tovrek-lib: L.DAT: an engine did not start again: "), std::string::npos) << r.err;

    // With more engines asked for than start, the one there does the work.
    std::filesystem::remove("started");
    tool_result fewer = run_tool({"analyse", "L.DAT", "--engine", once("good"), "-j", "2", "-o", "F.DAT"});
    EXPECT_EQ(fewer.status, 0) << fewer.err;
    EXPECT_NE(fewer.out.find(", 1 at once\n  Positions asked: 3 of 3\n  Moves added: 3\n"), std::string::npos)
        << fewer.out;
    EXPECT_NE(fewer.err.find("tovrek-lib: warning: L.DAT: only 1 of 2 engines started: "), std::string::npos) << fewer.err;
}

TEST(ToolAnalyse, AnEngineThatDoesNotStartWritesNothing) {
    const char* engines[] = {"/nonexistent/pbrain-none", "error-start", "crash-start"};
    for (const char* e : engines) {
        SCOPED_TRACE(e);
        harness_fresh_dir();
        write_library("L.DAT", {{"h8 i9", ""}});
        const std::string before = bytes_of("L.DAT");
        const std::string command = e[0] == '/' ? std::string(e) : engine(e);
        tool_result r = run_tool({"analyse", "L.DAT", "--engine", command, "-o", "O.DAT"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("tovrek-lib: L.DAT: ", 0), 0u) << r.err;
        EXPECT_FALSE(std::filesystem::exists("O.DAT"));
        EXPECT_EQ(bytes_of("L.DAT"), before);
    }
}

TEST(ToolAnalyse, ADamagedLibraryIsNotWrittenOver) {
    harness_fresh_dir();
    copy_fixture("CUT.DAT");
    const std::string before = bytes_of("CUT.DAT");
    tool_result in_place = run_tool({"analyse", "CUT.DAT", "--engine", engine("good")});
    EXPECT_EQ(in_place.status, 1);
    EXPECT_NE(in_place.err.find("tovrek-lib: CUT.DAT: damaged: cut off; left as it is"), std::string::npos) << in_place.err;
    EXPECT_EQ(bytes_of("CUT.DAT"), before);
    // Into another file, what was read is analysed, and the damage still said.
    tool_result copy = run_tool({"analyse", "CUT.DAT", "--engine", engine("good"), "-o", "O.DAT"});
    EXPECT_EQ(copy.status, 1);
    EXPECT_NE(copy.err.find("tovrek-lib: CUT.DAT: damaged: cut off"), std::string::npos) << copy.err;
    EXPECT_NE(copy.out.find("  Moves added: 1\n"), std::string::npos) << copy.out;
}

TEST(ToolAnalyse, UsageErrors) {
    harness_fresh_dir();
    write_library("L.DAT", {{"h8 i9", ""}});
    struct usage {
        std::vector<std::string> args;
        const char* said;
    };
    const usage cases[] = {
        {{"analyse", "L.DAT"}, "no engine given (--engine CMD)"},
        {{"analyse", "L.DAT", "--engine", " "}, "--engine names the engine's program"},
        {{"analyse", "L.DAT", "--engine", engine("good"), "--leaves", "--depth", "2"}, "either --leaves or --depth N"},
        {{"analyse", "L.DAT", "--engine", engine("good"), "-j", "0"}, "-j takes a whole number from 1 to 64"},
        {{"analyse", "L.DAT", "--engine", engine("good"), "--depth", "226"}, "--depth takes a whole number from 1 to 225"},
    };
    for (const usage& u : cases) {
        tool_result r = run_tool(u.args);
        EXPECT_EQ(r.status, 2) << u.said;
        EXPECT_NE(r.err.find(u.said), std::string::npos) << r.err;
    }
}

// Many leaves, and among them lines the fixed move fails on.
std::vector<commented_line> many_leaves() {
    static std::vector<std::string> lines;
    lines.clear();
    const char* replies[] = {"g7", "g8", "g9", "h7", "h9", "i7", "i8", "i9"};
    const char* seconds[] = {"f6", "j8", "k11", "e12"};
    for (const char* a : replies)
        for (const char* b : seconds) lines.push_back(std::string("h8 ") + a + " " + b);
    std::vector<commented_line> leaves;
    for (const std::string& l : lines) leaves.push_back({l.c_str(), ""});
    return leaves;
}

TEST(ToolAnalyse, OneEngineOrFourWriteTheSameBytes) {
    harness_fresh_dir();
    write_library("L.DAT", many_leaves());
    for (const char* behaviour : {"good", "play 9,7"}) {
        SCOPED_TRACE(behaviour);
        std::filesystem::remove("ONE.DAT");
        std::filesystem::remove("FOUR.DAT");
        tool_result one = run_tool({"analyse", "L.DAT", "--engine", engine(behaviour), "-j", "1", "-o", "ONE.DAT"});
        tool_result four = run_tool({"analyse", "L.DAT", "--engine", engine(behaviour), "-j", "4", "-o", "FOUR.DAT"});
        EXPECT_NE(four.out.find(", 4 at once\n  Positions asked: 32 of 32\n"), std::string::npos) << four.out;
        EXPECT_EQ(one.status, four.status);
        EXPECT_EQ(one.err, four.err);
        EXPECT_EQ(bytes_of("ONE.DAT"), bytes_of("FOUR.DAT"));
        // The report but its first line and the file's name.
        std::string four_out = four.out.substr(four.out.find('\n'));
        four_out.replace(four_out.find("FOUR.DAT"), 8, "ONE.DAT");
        EXPECT_EQ(one.out.substr(one.out.find('\n')), four_out);
    }
}

// ---------------------------------------------------------------------------
// The real program, stopped by a signal, and its progress line on a terminal

// Runs tovrek-lib with args in a process group of its own (as a shell's job
// is), standard output and error to files, and returns its pid.
pid_t start_tool(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // A foreground job's signals, whatever this test was started with
        // (a background job of a shell ignores SIGINT).
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        std::FILE* out = std::freopen("tool.out", "w", stdout);
        std::FILE* err = std::freopen("tool.err", "w", stderr);
        (void)out;
        (void)err;
        std::vector<char*> argv{const_cast<char*>(TOVREK_LIB)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TOVREK_LIB, argv.data());
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

int exit_status(pid_t pid) {
    int raw = 0;
    waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
}

// The processes whose command line holds text, but for ourselves.
int processes_with(const std::string& text) {
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline");
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::replace(line.begin(), line.end(), '\0', ' ');
        found += line.find(text) != std::string::npos && line.find("test_tool_analyse") == std::string::npos;
    }
    return found;
}

// Waits for the tool's report to say how many answers came.
int reported_asked(const std::string& out) {
    std::size_t at = out.find("  Positions asked: ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + std::strlen("  Positions asked: "));
}

TEST(ToolAnalyse, InterruptedItWritesTheWholeLibraryWithTheAnswersSoFar) {
    struct stop {
        const char* name;
        int signal_number;
        int whole_group;   // Ctrl-C reaches the engines too
        int in_place;
    };
    const stop stops[] = {{"Ctrl-C", SIGINT, 1, 0}, {"SIGTERM", SIGTERM, 0, 1}};
    for (const stop& s : stops) {
        SCOPED_TRACE(s.name);
        harness_fresh_dir();
        write_library("L.DAT", many_leaves());
        const std::string tag = "name=Stopped" + std::to_string(getpid()) + s.name;
        std::vector<std::string> args{"analyse", "L.DAT", "--engine", engine("slow 150 " + tag), "-j", "2"};
        if (!s.in_place) args.insert(args.end(), {"-o", "O.DAT"});
        pid_t pid = start_tool(args);
        // A few of the answers (150 ms each, two at a time) and far from
        // all of them (2.4 s).
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        kill(s.whole_group ? -pid : pid, s.signal_number);
        EXPECT_EQ(exit_status(pid), 128 + s.signal_number);
        const std::string out = file_text("tool.out"), err = file_text("tool.err");
        EXPECT_NE(err.find("interrupted; the answers that came are in the library"), std::string::npos) << err;
        EXPECT_EQ(err.find("Failed"), std::string::npos) << "an engine ended by the Ctrl-C is no failure: " << err;
        const char* written = s.in_place ? "L.DAT" : "O.DAT";
        // A whole library, holding each answer that came.
        ASSERT_TRUE(tool_load(written));
        EXPECT_EQ(tool_read_problem(), nullptr);
        const std::string name = tag.substr(5);
        const int asked = reported_asked(out);
        EXPECT_GT(asked, 0) << out;
        EXPECT_LT(asked, 32) << out;
        EXPECT_EQ(count_of(dump_of(written), "engine " + name), asked);
        EXPECT_EQ(processes_with(tag), 0) << "the engines are closed";
    }
}

TEST(ToolAnalyse, TheProgressLineIsShownOnlyOnATerminal) {
    harness_fresh_dir();
    write_library("L.DAT", {{"h8 i9 j10", ""}, {"h8 g9", ""}, {"h8 g7", ""}});
    tool_result piped = run_tool({"analyse", "L.DAT", "--engine", engine("good"), "-o", "P.DAT"});
    EXPECT_EQ(piped.err.find("Analysed"), std::string::npos) << piped.err;

    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string command = engine("good");
        execl(TOVREK_LIB, TOVREK_LIB, "analyse", "L.DAT", "--engine", command.c_str(), "-o", "T.DAT", nullptr);
        _exit(127);
    }
    std::string shown;
    char buffer[512];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(n));
    close(master);
    EXPECT_EQ(exit_status(pid), 0) << shown;
    EXPECT_NE(shown.find("\rAnalysed 3 of 3 positions"), std::string::npos) << shown;
    EXPECT_EQ(bytes_of("T.DAT"), bytes_of("P.DAT"));
}

}  // namespace
