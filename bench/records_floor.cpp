// The floor of the game-record readers: the smallest program that builds
// the same library from the same records, for records_bench.py to time
// beside tovrek-lib games and import. It owns everything it does: each file
// is read whole (open, fstat, one read to the end, close), its moves are
// picked out with a byte loop (no checks beyond what the bench's records
// need: one game a .psq file, SGF game trees without comments or setup,
// variations as an export writes them), each move is followed or added in a tree of its own (child and
// sibling links, replies kept in square order, 12 bytes a node), and the
// tree is written in the library file format by its own pre-order
// serializer into memory, then to the file with one write. The file and its
// folder are synced, as tovrek-lib syncs every library it writes, so both
// sides pay the same for the disk.
//   records_floor psq OUT.DAT FILE...
//   records_floor sgf OUT.DAT FILE...
//   records_floor rif OUT.DAT FILE...   (RenjuNet's archives, rif_floor.cpp)
// It also measures a command's peak resident memory, since a child inherits
// the high-water mark of the process that started it and this one is small:
//   records_floor rss COMMAND...   (prints the peak in KiB, exits as COMMAND)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rif_floor.h"

namespace {

constexpr std::uint8_t CENTRE = 120;          // the square code of the centre
constexpr std::uint8_t SIBLING_BIT = 0x80;    // a record's next sibling follows
constexpr std::uint8_t LEAF_BIT = 0x40;       // a record has no reply

std::uint8_t square_of(int x, int y) { return static_cast<std::uint8_t>(x + 16 * (y - 1)); }

// ---------------------------------------------------------------------------
// The input

std::vector<char> text;

int read_whole(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return 0;
    }
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    return got == text.size();
}

// ---------------------------------------------------------------------------
// The tree: node 1 the centre, 0 no node

struct node {
    std::uint32_t child;
    std::uint32_t sibling;
    std::uint8_t pos;
};

std::vector<node> tree(2, node{0, 0, 0});

std::uint32_t add_node(std::uint8_t pos) {
    tree.push_back(node{0, 0, pos});
    return static_cast<std::uint32_t>(tree.size() - 1);
}

// The move on square below parent: followed when it is there, else added
// among its siblings in square order.
std::uint32_t follow_or_add(std::uint32_t parent, std::uint8_t square) {
    if (parent == 0) return 1;   // the first move is the centre, the root
    std::uint32_t before = 0;    // the reply the new one goes after, 0: first
    std::uint32_t cur = tree[parent].child;
    while (cur != 0 && tree[cur].pos < square) {
        before = cur;
        cur = tree[cur].sibling;
    }
    if (cur != 0 && tree[cur].pos == square) return cur;
    std::uint32_t n = add_node(square);   // may move the tree: links by number only
    tree[n].sibling = cur;
    if (before == 0) tree[parent].child = n;
    else tree[before].sibling = n;
    return n;
}

// ---------------------------------------------------------------------------
// The records

void psq_file() {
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
        node = follow_or_add(node, square_of(x, y));
        while (at < end && text[at] != '\n') at++;
    }
}

// Variations (as an export of a library writes them) go back to the move
// they branch from: '(' keeps the move the line stands on, ')' returns to it.
std::vector<std::uint32_t> branches;

void sgf_file() {
    std::uint32_t node = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    char id[2] = {0, 0};
    int id_length = 0;
    while (p < end) {
        char c = *p++;
        if (c == '(') {
            if (branches.empty()) node = 0;
            branches.push_back(node);
        } else if (c == ')') {
            if (!branches.empty()) {
                node = branches.back();
                branches.pop_back();
            }
        } else if (c >= 'A' && c <= 'Z') {
            if (id_length < 2) id[id_length] = c;
            id_length++;
        } else if (c == '[') {
            const char* v = p;
            while (p < end && *p != ']') p += *p == '\\' ? 2 : 1;
            if (id_length == 1 && (id[0] == 'B' || id[0] == 'W') && p - v == 2)
                node = follow_or_add(node, square_of(v[0] - 'a' + 1, v[1] - 'a' + 1));
            p++;
            if (p < end && *p != '[') id_length = 0;
        } else {
            id_length = 0;
        }
    }
}

// ---------------------------------------------------------------------------
// The library file: two bytes a node in pre-order, the root first

std::vector<std::uint8_t> out;

void serialize() {
    out.clear();
    out.reserve((tree.size() - 1) * 2);
    out.push_back(CENTRE);
    out.push_back(0);
    std::vector<std::uint32_t> waiting;
    std::uint32_t cur = tree[1].child;
    while (cur != 0) {
        const node& n = tree[cur];
        std::uint8_t flags = 0;
        if (n.sibling != 0) {
            flags |= SIBLING_BIT;
            waiting.push_back(n.sibling);
        }
        if (n.child == 0) flags |= LEAF_BIT;
        out.push_back(n.pos);
        out.push_back(flags);
        cur = n.child;
        if (cur == 0 && !waiting.empty()) {
            cur = waiting.back();
            waiting.pop_back();
        }
    }
}

int save(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = write(fd, out.data() + done, out.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    int ok = done == out.size() && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    std::string folder(path);
    std::size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ok = fsync(dir) == 0 && ok;
        close(dir);
    }
    return ok;
}

int peak_of(char** command) {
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

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "rss") == 0) return peak_of(argv + 2);
    if (argc < 4) {
        std::fputs("usage: records_floor psq|sgf|rif OUT.DAT FILE...\n", stderr);
        return 2;
    }
    tree[1].pos = CENTRE;
    int psq = std::strcmp(argv[1], "psq") == 0;
    int rif = std::strcmp(argv[1], "rif") == 0;
    for (int i = 3; i < argc; i++) {
        if (rif) {
            if (!rif_floor_read(argv[i], follow_or_add)) return 1;
            continue;
        }
        if (!read_whole(argv[i])) return 1;
        if (psq) psq_file();
        else sgf_file();
    }
    serialize();
    return save(argv[2]) ? 0 : 1;
}
