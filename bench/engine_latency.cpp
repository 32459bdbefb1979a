// The engine client's cost per answer: engine_move against the scripted
// engine that answers at once, beside the floor, a minimal manager of its
// own (its own spawn, pipes and line reading, the same BOARD sent and the
// same answer read: its MESSAGE lines kept, the move parsed and checked
// against the position) asking the same engine the same position. Both are
// checked to get the same move and messages first; then they take turns,
// in batches, and the median batch of each gives the time per answer.
//   engine_latency [ENGINE] [--rounds N]   (the scripted engine of the build by default)
// Goal: the client adds at most 1 ms per answer to the floor's.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "rules/rules.h"
#include "state/geometry.h"

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) { return std::chrono::duration<double>(clock_type::now() - start).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---------------------------------------------------------------------------
// The floor: a manager that knows only this exchange.

struct floor_engine {
    pid_t pid;
    int to, from;
    std::string pending;   // bytes read past the last line
};

int floor_start(floor_engine* e, const char* program) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>("good"), nullptr};
    int failed = posix_spawn(&e->pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    e->to = in[1];
    e->from = out[0];
    return failed == 0;
}

int floor_send(floor_engine* e, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        ssize_t wrote = write(e->to, text.data() + sent, text.size() - sent);
        if (wrote <= 0) return 0;
        sent += static_cast<std::size_t>(wrote);
    }
    return 1;
}

int floor_line(floor_engine* e, std::string* line) {
    for (;;) {
        std::size_t end = e->pending.find('\n');
        if (end != std::string::npos) {
            *line = e->pending.substr(0, end);
            e->pending.erase(0, end + 1);
            return 1;
        }
        char chunk[4096];
        ssize_t got = read(e->from, chunk, sizeof chunk);
        if (got <= 0) return 0;
        e->pending.append(chunk, static_cast<std::size_t>(got));
    }
}

struct floor_answer {
    int x, y;
    std::string messages;
};

// One question: the position as BOARD in one write, then the answer.
int floor_ask(floor_engine* e, const std::vector<int>& xs, const std::vector<int>& ys, floor_answer* answer) {
    std::string board = "BOARD\n";
    int count = static_cast<int>(xs.size());
    char taken[15][15] = {};
    for (int k = 0; k < count; ++k) {
        board += std::to_string(xs[k]) + "," + std::to_string(ys[k]) + "," + (k % 2 == count % 2 ? "1" : "2") + "\n";
        taken[ys[k]][xs[k]] = 1;
    }
    board += "DONE\n";
    if (!floor_send(e, board)) return 0;
    answer->messages.clear();
    std::string line;
    while (floor_line(e, &line)) {
        if (line.compare(0, 8, "MESSAGE ") == 0) {
            if (!answer->messages.empty()) answer->messages += '\n';
            answer->messages += line.substr(8);
        } else if (std::sscanf(line.c_str(), "%d,%d", &answer->x, &answer->y) == 2) {
            return answer->x >= 0 && answer->x < 15 && answer->y >= 0 && answer->y < 15 && !taken[answer->y][answer->x];
        }
    }
    return 0;
}

void floor_stop(floor_engine* e) {
    floor_send(e, "END\n");
    close(e->to);
    close(e->from);
    int status;
    waitpid(e->pid, &status, 0);
}

// ---------------------------------------------------------------------------

// A line of play around the centre, 24 stones.
std::vector<std::uint8_t> game() {
    const char* names[] = {"h8", "i9", "g9", "i7", "i8", "g8", "h9", "h7", "j8", "k8", "j9", "j7",
                           "g10", "f11", "g7", "f6", "k10", "l11", "f9", "e9", "e8", "d7", "k9", "l9"};
    std::vector<std::uint8_t> moves;
    for (const char* name : names) moves.push_back(parse_square(name));
    return moves;
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = TOVREK_SCRIPTED_ENGINE;
    int rounds = 2000;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--rounds") == 0 && k + 1 < argc) rounds = std::max(50, std::atoi(argv[++k]));
        else program = argv[k];
    }
    std::vector<std::uint8_t> moves = game();
    std::vector<int> xs, ys;
    for (std::uint8_t square : moves) {
        xs.push_back(square_column(square) - 1);
        ys.push_back(square_row(square) - 1);
    }
    int count = static_cast<int>(moves.size());

    engine_settings settings = {RULE_FREESTYLE, 5000, 0, 0};
    char error[ENGINE_ERROR_MAX + 1];
    int handle = engine_open((std::string("'") + program + "' good").c_str(), &settings, error);
    if (handle < 0) {
        std::fprintf(stderr, "engine_latency: %s\n", error);
        return 1;
    }
    floor_engine floor;
    if (!floor_start(&floor, program) || !floor_send(&floor, "START 15\n")) {
        std::fprintf(stderr, "engine_latency: the floor could not start %s\n", program);
        return 1;
    }
    std::string line;
    if (!floor_line(&floor, &line) || line != "OK") {
        std::fprintf(stderr, "engine_latency: the floor's engine did not start\n");
        return 1;
    }

    // The same answer from both first.
    engine_answer answer;
    floor_answer floor_got;
    if (engine_move(handle, moves.data(), count, &answer) != ENGINE_OK || !floor_ask(&floor, xs, ys, &floor_got) ||
        answer.square != square_at(floor_got.x + 1, floor_got.y + 1) || floor_got.messages != answer.messages) {
        std::fprintf(stderr, "engine_latency: the client and the floor differ (%s)\n", answer.error);
        return 1;
    }

    const int batch = 50;
    std::vector<double> client_batches, floor_batches;
    for (int done = 0; done < rounds; done += batch) {
        auto start = clock_type::now();
        for (int k = 0; k < batch; ++k) {
            if (engine_move(handle, moves.data(), count, &answer) != ENGINE_OK) {
                std::fprintf(stderr, "engine_latency: %s\n", answer.error);
                return 1;
            }
        }
        client_batches.push_back(seconds_since(start) / batch);
        start = clock_type::now();
        for (int k = 0; k < batch; ++k) {
            if (!floor_ask(&floor, xs, ys, &floor_got)) {
                std::fprintf(stderr, "engine_latency: the floor's question failed\n");
                return 1;
            }
        }
        floor_batches.push_back(seconds_since(start) / batch);
    }
    engine_close(handle);
    floor_stop(&floor);

    double client_us = median(client_batches) * 1e6;
    double floor_us = median(floor_batches) * 1e6;
    double added = client_us - floor_us;
    bool ok = added <= 1000;
    std::printf("engine answers, %d questions of %d stones each to the scripted engine that answers at once\n", rounds, count);
    std::printf("| | per answer | goal |\n|---|---:|---|\n");
    std::printf("| client (engine_move) | %.1f us | |\n", client_us);
    std::printf("| floor (a minimal manager over its own pipes) | %.1f us | |\n", floor_us);
    std::printf("| client - floor | %.1f us | <= 1000 us: %s |\n\n", added, ok ? "ok" : "OVER");
    return ok ? 0 : 1;
}
