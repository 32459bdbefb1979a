// The floor of the game-record readers: the smallest program that builds
// the same library from the same records, for script/bench to time beside
// tovrek-lib games and import. Each file is read whole with one fread, its
// moves are picked out with a byte loop (no checks beyond what the bench's
// records need: one game a .psq file, SGF main lines without variations,
// comments or setup), each move is followed or added in the editor's pool,
// and the library is saved with the editor's writer.
//   records_floor psq OUT.DAT FILE...
//   records_floor sgf OUT.DAT FILE...
// It also measures a command's peak resident memory, since a child inherits
// the high-water mark of the process that started it and this one is small:
//   records_floor rss COMMAND...   (prints the peak in KiB, exits as COMMAND)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/writer.h"
#include "library/line.h"
#include "library/pool.h"
#include "screen/screen.h"
#include "state/state.h"

static std::vector<char> text;

static int read_whole(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return 0;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    text.resize(static_cast<std::size_t>(size));
    std::size_t got = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    return got == text.size();
}

// The move on square below node: followed when it is there, else added.
static std::uint32_t follow_or_add(std::uint32_t node, std::uint8_t square) {
    if (node == 0) return 1;   // the first move is the centre, the root
    std::uint32_t child = find_child(node, square);
    if (child != 0) return child;
    std::uint32_t n = node_alloc();
    if (n == 0 && arena_grow(lib_size * 2, 0)) n = node_alloc();
    if (n == 0) return node;
    node_init(n, square, 0);
    insert_child(node, n);
    return n;
}

static void psq_file() {
    std::size_t at = 0;
    std::size_t end = text.size();
    while (at < end && text[at] != '\n') at++;   // the header
    std::uint32_t node = 0;
    while (++at < end) {
        int x = 0;
        int y = 0;
        while (at < end && text[at] >= '0' && text[at] <= '9') x = x * 10 + (text[at++] - '0');
        if (at >= end || text[at] != ',') break;
        at++;
        while (at < end && text[at] >= '0' && text[at] <= '9') y = y * 10 + (text[at++] - '0');
        node = follow_or_add(node, square_at(x, y));
        while (at < end && text[at] != '\n') at++;
    }
}

static void sgf_file() {
    std::uint32_t node = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    char id[2] = {0, 0};
    int id_length = 0;
    while (p < end) {
        char c = *p++;
        if (c == '(') {
            node = 0;
        } else if (c >= 'A' && c <= 'Z') {
            if (id_length < 2) id[id_length] = c;
            id_length++;
        } else if (c == '[') {
            const char* v = p;
            while (p < end && *p != ']') p += *p == '\\' ? 2 : 1;
            if (id_length == 1 && (id[0] == 'B' || id[0] == 'W') && p - v == 2)
                node = follow_or_add(node, static_cast<std::uint8_t>((v[0] - 'a' + 1) + 16 * (v[1] - 'a')));
            p++;
            if (p < end && *p != '[') id_length = 0;
        } else {
            id_length = 0;
        }
    }
}

static int peak_of(char** command) {
    pid_t child = fork();
    if (child == 0) {
        execv(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage = {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return 1;
    std::printf("%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "rss") == 0) return peak_of(argv + 2);
    if (argc < 4) {
        std::fputs("usage: records_floor psq|sgf OUT.DAT FILE...\n", stderr);
        return 2;
    }
    std::int16_t driver = 0;
    std::int16_t mode = 0;
    screen_open(&driver, &mode);
    lib_reset();
    add_or_go(CENTRE_POS);
    int psq = std::strcmp(argv[1], "psq") == 0;
    for (int i = 3; i < argc; i++) {
        if (!read_whole(argv[i])) return 1;
        if (psq) psq_file();
        else sgf_file();
    }
    return write_new_library_file(1, argv[2]) ? 0 : 1;
}
