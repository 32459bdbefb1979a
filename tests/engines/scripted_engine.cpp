// A scripted engine for the tests: it speaks the engine protocol on its
// standard input and output, and misbehaves in one chosen way, the same way
// every run. The first argument picks the behaviour, the second is its
// parameter where it has one; "name=TEXT" anywhere changes what ABOUT says
// (default "Scripted"):
//
//   good            answers at once: OK to START, name="..." to ABOUT, and to
//                   every question a DEBUG line, two MESSAGE lines ("eval 12"
//                   and "pv X Y", the move and the one after it in the
//                   players' notation) and the move;
//   echo            as good, with a MESSAGE "got LINE" before the answer for
//                   every line it read since its last move (START, INFO, ABOUT,
//                   BOARD and its stones, DONE), so a test sees what was sent;
//   slow MS         as good, but sleeps MS milliseconds before every move;
//   slow-start MS   as good, but sleeps MS milliseconds before its OK;
//   crash-start     dies by a signal as soon as it has read START;
//   crash           answers START, dies by a signal on the first question;
//   garbage         answers every question with "hello there";
//   occupied        plays on the last stone of the position (7,7 on none);
//   off-board       plays 15,7, one column right of the board;
//   ignore-end      as good, but ignores END, the end of its input and
//                   SIGTERM: only SIGKILL ends it (it gives up by itself
//                   after a minute, so a broken test leaves nothing behind);
//   error-start     answers START with "ERROR scripted refusal";
//   error-move      answers every question with "ERROR no move today";
//   unknown         answers every question with "UNKNOWN scripted";
//   silent          reads its questions and never answers one (it ends at
//                   END or at the end of its input);
//   play X,Y        as good, but always plays X,Y: under renju a test gives
//                   a position where X,Y is black's double-three;
//   no-about        as good, but answers ABOUT with "UNKNOWN".
//
// The move of "good" is deterministic and near the stones: the first empty
// point around the last stone, in the order of NEIGHBOURS, then around the
// stone before it and so on; 7,7 on an empty board. It plays under no rule.
// The program is self-contained: it knows nothing of the system under test.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int SIZE = 15;

struct point {
    int x, y;
};

struct engine_state {
    std::string mode;
    int parameter = 0;
    point fixed = {7, 7};
    std::string name = "Scripted";
    int board[SIZE][SIZE] = {};
    std::vector<point> order;         // the stones in the order they came
    std::vector<std::string> heard;   // lines since the last move (echo)
};

const point NEIGHBOURS[8] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};

void say(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void sleep_ms(int ms) {
    timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

// Dies by a signal without leaving a core file behind.
[[noreturn]] void crash() {
    rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
    std::_Exit(99);
}

bool on_board(point p) { return p.x >= 0 && p.x < SIZE && p.y >= 0 && p.y < SIZE; }

void clear_board(engine_state* state) {
    std::memset(state->board, 0, sizeof state->board);
    state->order.clear();
}

void place(engine_state* state, point p, int who) {
    if (!on_board(p) || state->board[p.y][p.x] != 0) return;
    state->board[p.y][p.x] = who;
    state->order.push_back(p);
}

point good_move(const engine_state* state) {
    for (int k = static_cast<int>(state->order.size()) - 1; k >= 0; --k) {
        for (point step : NEIGHBOURS) {
            point p = {state->order[k].x + step.x, state->order[k].y + step.y};
            if (on_board(p) && state->board[p.y][p.x] == 0) return p;
        }
    }
    for (int y = 0; y < SIZE; ++y)   // only when every stone is walled in
        for (int x = 0; x < SIZE; ++x)
            if (state->board[y][x] == 0 && !state->order.empty()) return {x, y};
    return {7, 7};
}

// The players' name of a point: column letter, row counted from the bottom.
std::string notation(point p) { return std::string(1, static_cast<char>('a' + p.x)) + std::to_string(SIZE - p.y); }

void answer_move(engine_state* state) {
    const std::string& mode = state->mode;
    if (mode == "crash") crash();
    if (mode == "garbage") return say("hello there");
    if (mode == "error-move") return say("ERROR no move today");
    if (mode == "unknown") return say("UNKNOWN scripted");
    if (mode == "silent") return;
    if (mode == "slow") sleep_ms(state->parameter);
    if (mode == "echo") {
        for (const std::string& line : state->heard) say(("MESSAGE got " + line).c_str());
    }
    state->heard.clear();
    point move = good_move(state);
    if (mode == "occupied" && !state->order.empty()) move = state->order.back();
    if (mode == "off-board") move = {15, 7};
    if (mode == "play") move = state->fixed;
    say("DEBUG thinking");
    say("MESSAGE eval 12");
    std::string line = "MESSAGE pv " + notation(move);
    if (on_board(move) && state->board[move.y][move.x] == 0) {
        place(state, move, 1);
        line += " " + notation(good_move(state));
    }
    say(line.c_str());
    char text[32];
    std::snprintf(text, sizeof text, "%d,%d", move.x, move.y);
    say(text);
}

// Reads the stones of a BOARD up to DONE; 0 when the input ended first.
int read_board(engine_state* state) {
    clear_board(state);
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        state->heard.push_back(line);
        if (std::strcmp(line, "DONE") == 0) return 1;
        int x, y, who;
        if (std::sscanf(line, "%d,%d,%d", &x, &y, &who) == 3) place(state, {x, y}, who);
    }
    return 0;
}

void serve(engine_state* state) {
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        if (line[0] == '\0') continue;
        state->heard.push_back(line);
        const std::string& mode = state->mode;
        int x, y;
        if (std::strncmp(line, "START", 5) == 0) {
            if (mode == "crash-start") crash();
            if (mode == "error-start") {
                say("ERROR scripted refusal");
                continue;
            }
            if (mode == "slow-start") sleep_ms(state->parameter);
            clear_board(state);
            say("OK");
        } else if (std::strcmp(line, "RESTART") == 0) {
            clear_board(state);
            say("OK");
        } else if (std::strcmp(line, "ABOUT") == 0) {
            if (mode == "no-about") say("UNKNOWN");
            else say(("name=\"" + state->name + "\", version=\"1.0\", author=\"tests\"").c_str());
        } else if (std::strcmp(line, "BOARD") == 0) {
            if (!read_board(state)) break;
            answer_move(state);
        } else if (std::strcmp(line, "BEGIN") == 0) {
            answer_move(state);
        } else if (std::sscanf(line, "TURN %d,%d", &x, &y) == 2) {
            place(state, {x, y}, 2);
            answer_move(state);
        } else if (std::strcmp(line, "END") == 0) {
            if (mode != "ignore-end") return;
        } else if (std::strncmp(line, "INFO", 4) != 0) {
            say("UNKNOWN command");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    engine_state state;
    state.mode = argc > 1 ? argv[1] : "good";
    for (int k = 2; k < argc; ++k) {
        if (std::strncmp(argv[k], "name=", 5) == 0) state.name = argv[k] + 5;
        else if (std::sscanf(argv[k], "%d,%d", &state.fixed.x, &state.fixed.y) == 2 && state.mode == "play") {
        } else state.parameter = std::atoi(argv[k]);
    }
    if (state.mode == "ignore-end") std::signal(SIGTERM, SIG_IGN);
    serve(&state);
    if (state.mode == "ignore-end") {
        for (int k = 0; k < 600; ++k) sleep_ms(100);
    }
    return 0;
}
