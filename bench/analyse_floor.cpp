// The floor of tovrek-lib analyse: the smallest program that asks N engines
// at once for their moves in a list of positions, for analyse_bench.py to
// time beside the tool. Each engine is started with fork and exec over two
// pipes, told START 15 and its time, and given the next position as BOARD
// ... DONE as soon as it has answered; one poll(2) waits on all of them. No
// checks of the engine's answers beyond reading its move, no restarts: the
// bench's engine behaves. Nothing of the program is called.
//   analyse_floor N TIME_MS ENGINE [ARG...] < POSITIONS
// POSITIONS: one line a position, its moves in the players' notation from
// the centre ("h8 i9 j10"). Prints "LINE: MOVE" for each, in their order.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct point {
    int x, y;   // 0-based, x from the left, y from the top
};

struct engine {
    pid_t pid;
    int to, from;
    std::string got;   // what came and is not a whole line yet
    int asked = -1;
};

std::vector<std::string> lines;                 // the positions as given
std::vector<std::vector<point>> positions;
std::vector<std::string> answers;

point from_name(const std::string& name) { return {name[0] - 'a', 15 - std::atoi(name.c_str() + 1)}; }

std::string name_of(point p) { return std::string(1, static_cast<char>('a' + p.x)) + std::to_string(15 - p.y); }

void send(engine& e, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(e.to, text.data() + done, text.size() - done);
        if (n <= 0) std::exit(1);
        done += static_cast<std::size_t>(n);
    }
}

engine start(char** command) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::exit(1);
    engine e{};
    e.pid = fork();
    if (e.pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        execvp(command[0], command);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    e.to = in[1];
    e.from = out[0];
    return e;
}

// The next whole line of the engine's; waits for it.
std::string next_line(engine& e) {
    for (;;) {
        std::size_t end = e.got.find('\n');
        if (end != std::string::npos) {
            std::string line = e.got.substr(0, end);
            e.got.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        char buffer[4096];
        ssize_t n = read(e.from, buffer, sizeof buffer);
        if (n <= 0) std::exit(1);
        e.got.append(buffer, static_cast<std::size_t>(n));
    }
}

void ask(engine& e, int k) {
    e.asked = k;
    const std::vector<point>& moves = positions[static_cast<std::size_t>(k)];
    std::string text = "BOARD\n";
    // 1 the side to move's own stones, 2 the other's.
    int own = moves.size() % 2 == 0 ? 0 : 1;
    for (std::size_t m = 0; m < moves.size(); ++m)
        text += std::to_string(moves[m].x) + "," + std::to_string(moves[m].y) + "," + (int(m % 2) == own ? "1" : "2") + "\n";
    send(e, text + "DONE\n");
}

// The lines that came; 1 when the engine's move was among them.
int take_lines(engine& e) {
    for (;;) {
        std::size_t end = e.got.find('\n');
        if (end == std::string::npos) return 0;
        std::string line = e.got.substr(0, end);
        e.got.erase(0, end + 1);
        int x, y;
        char rest;
        if (std::sscanf(line.c_str(), "%d,%d%c", &x, &y, &rest) == 2) {
            answers[static_cast<std::size_t>(e.asked)] = name_of({x, y});
            e.asked = -1;
            return 1;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: analyse_floor N TIME_MS ENGINE [ARG...] < POSITIONS\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    int count = std::atoi(argv[1]);
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::vector<point> moves;
        for (std::string w; words >> w;) moves.push_back(from_name(w));
        lines.push_back(line);
        positions.push_back(moves);
    }
    answers.assign(positions.size(), "");
    std::vector<engine> engines;
    for (int k = 0; k < count; ++k) {
        engines.push_back(start(argv + 3));
        engine& e = engines.back();
        send(e, std::string("START 15\nINFO timeout_turn ") + argv[2] + "\nINFO rule 0\n");
        while (next_line(e) != "OK") {
        }
    }
    std::size_t next = 0, done = 0;
    std::vector<pollfd> waits(engines.size());
    while (done < positions.size()) {
        for (engine& e : engines)
            if (e.asked < 0 && next < positions.size()) ask(e, static_cast<int>(next++));
        for (std::size_t k = 0; k < engines.size(); ++k) waits[k] = {engines[k].from, POLLIN, 0};
        poll(waits.data(), waits.size(), -1);
        for (std::size_t k = 0; k < engines.size(); ++k) {
            engine& e = engines[k];
            if (e.asked < 0 || !(waits[k].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = read(e.from, buffer, sizeof buffer);
            if (n <= 0) return 1;
            e.got.append(buffer, static_cast<std::size_t>(n));
            done += static_cast<std::size_t>(take_lines(e));
        }
    }
    for (engine& e : engines) {
        send(e, "END\n");
        close(e.to);
        waitpid(e.pid, nullptr, 0);
    }
    for (std::size_t k = 0; k < positions.size(); ++k) std::printf("%s: %s\n", lines[k].c_str(), answers[k].c_str());
    return 0;
}
