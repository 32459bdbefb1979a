// The floor of tovrek-lib dump, export and tree: the smallest program that reads a
// library file into a tree of its own and writes the same text, for
// text_bench.py to time beside the tool. The file is read whole with read(2),
// its records are linked into plain arrays (square, flags, first reply, next
// reply, where the comment lies in the file), and the tree is walked in
// pre-order into one buffer of its own, written with write(2) a megabyte at a
// time. No checks beyond what a sound file written by the editor needs:
// replies come in ascending order, so they are linked in file order, and the
// parse stops at the first record that is not sound. Nothing of the program
// is called.
// For tovrek-lib tree, the root's replies are counted with a walk of each
// one's sub-tree and the same table written.
//   text_floor dump FILE      (the text on standard output)
//   text_floor export FILE
//   text_floor tree FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint8_t SIBLING = 0x80;   // a next reply follows
constexpr std::uint8_t LEAF = 0x40;      // no reply
constexpr std::uint8_t COMMENT = 0x20;   // comment bytes follow
constexpr std::uint8_t MARK = 0x10;
constexpr std::uint8_t CENTRE = 0x78;    // h8, the root's square
constexpr int COMMENT_LONGEST = 70;
constexpr int DEEPEST = 225;

std::vector<std::uint8_t> file;

struct node {
    std::uint8_t pos;
    std::uint8_t flags;
    std::uint8_t comment_length;
    std::uint32_t child;
    std::uint32_t sibling;
    std::uint32_t comment;   // offset in file
};
std::vector<node> tree;     // [0] unused, [1] the root

int read_file(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    off_t size = lseek(fd, 0, SEEK_END);
    lseek(fd, 0, SEEK_SET);
    file.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < file.size()) {
        ssize_t n = read(fd, file.data() + got, file.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    file.resize(got);
    return 1;
}

int is_square(int pos) { return pos >= 1 && pos <= 0xEF && (pos & 15) != 0; }

// Records in pre-order: a record is the first reply of the one before it,
// unless that one was a leaf; then it is the next reply at the depth of the
// latest record that said a sibling follows.
void parse() {
    tree.clear();
    tree.reserve(file.size() / 2 + 2);
    tree.push_back(node{});
    std::uint32_t path[DEEPEST + 2] = {};
    int pending[DEEPEST + 2];
    int top = 0;
    int depth = 0;      // of the node the next record hangs below
    int sibling = 0;    // the next record follows path[depth + 1]
    std::size_t at = 0;
    while (at + 2 <= file.size()) {
        std::uint8_t pos = file[at];
        std::uint8_t flags = file[at + 1];
        int d = depth + 1;
        if (d > DEEPEST || (d > 1 && !is_square(pos))) break;
        at += 2;
        std::uint32_t n = static_cast<std::uint32_t>(tree.size());
        tree.push_back(node{d == 1 ? CENTRE : pos, flags, 0, 0, 0, 0});
        if (d > 1) {
            if (sibling) tree[path[d]].sibling = n;
            else tree[path[d - 1]].child = n;
        }
        path[d] = n;
        if (flags & COMMENT) {
            std::size_t length = 0;
            while (length < COMMENT_LONGEST && at + length < file.size() && !(file[at + length] & 0x80)) ++length;
            ++length;
            tree[n].comment = static_cast<std::uint32_t>(at);
            tree[n].comment_length = static_cast<std::uint8_t>(length);
            at += length + (length & 1);
        }
        depth = d;
        sibling = 0;
        if ((flags & (SIBLING | LEAF)) == (SIBLING | LEAF)) {
            depth = d - 1;
            sibling = 1;
            continue;
        }
        if (flags & SIBLING) pending[top++] = d;
        if ((flags & LEAF) && top > 0) {
            depth = pending[--top] - 1;
            sibling = 1;
        }
    }
}

// ---------------------------------------------------------------------------
// Output

constexpr std::size_t OUT_SIZE = 1 << 20;
char out[OUT_SIZE + 4096];
std::size_t out_length = 0;

void flush() {
    std::size_t done = 0;
    while (done < out_length) {
        ssize_t n = write(1, out + done, out_length - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    out_length = 0;
}

void room(std::size_t want) {
    if (out_length + want > OUT_SIZE) flush();
}

void put(const char* text, std::size_t length) {
    room(length);
    std::memcpy(out + out_length, text, length);
    out_length += length;
}

// The stored form's six letters and what a character shows as, in UTF-8.
struct utf8 {
    char bytes[3];
    int length;
};
utf8 shown[256];

void make_shown() {
    for (int c = 0; c < 256; ++c) {
        if (c < 32 || c > 126) shown[c] = {{'\xEF', '\xBF', '\xBD'}, 3};
        else shown[c] = {{static_cast<char>(c)}, 1};
    }
    shown[123] = {{'\xC3', '\xA4'}, 2};   // a umlaut
    shown[125] = {{'\xC3', '\xA5'}, 2};   // a ring
    shown[91] = {{'\xC3', '\x84'}, 2};    // A umlaut
    shown[93] = {{'\xC3', '\x85'}, 2};    // A ring
    shown[124] = {{'\xC3', '\xB6'}, 2};   // o umlaut
    shown[92] = {{'\xC3', '\x96'}, 2};    // O umlaut
}

// The comment of n in UTF-8 at to; returns the bytes.
std::size_t comment_text(const node& n, char* to, int escape) {
    char* start = to;
    for (int k = 0; k < n.comment_length; ++k) {
        std::uint8_t c = file[n.comment + k];
        if (k == n.comment_length - 1) c &= 0x7F;
        const utf8& u = shown[c];
        if (escape && u.length == 1 && (u.bytes[0] == ']' || u.bytes[0] == '\\')) *to++ = '\\';
        std::memcpy(to, u.bytes, 3);
        to += u.length;
    }
    return static_cast<std::size_t>(to - start);
}

// ---------------------------------------------------------------------------
// dump: a move a line, indented two spaces a move below the root

char spaces[2 * DEEPEST + 2];

void dump_line(std::uint32_t i, int depth) {
    const node& n = tree[i];
    put(spaces, 2 * static_cast<std::size_t>(depth - 1));
    room(16 + 3 * COMMENT_LONGEST);
    char* to = out + out_length;
    *to++ = static_cast<char>('a' + (n.pos & 15) - 1);
    int number = 15 - n.pos / 16;
    if (number >= 10) *to++ = '1';
    *to++ = static_cast<char>('0' + number % 10);
    if (n.flags & MARK) *to++ = '*';
    if (n.comment_length != 0) {
        *to++ = ' ';
        to += comment_text(n, to, 0);
    }
    *to++ = '\n';
    out_length = static_cast<std::size_t>(to - out);
}

void dump() {
    std::memset(spaces, ' ', sizeof spaces);
    if (tree.size() < 2) return;
    std::uint32_t stack[DEEPEST + 2];
    int depth = 1;
    stack[1] = 1;
    dump_line(1, 1);
    for (;;) {
        std::uint32_t child = tree[stack[depth]].child;
        if (child != 0) {
            stack[++depth] = child;
            dump_line(child, depth);
            continue;
        }
        while (depth > 1 && tree[stack[depth]].sibling == 0) --depth;
        if (depth == 1) return;
        stack[depth] = tree[stack[depth]].sibling;
        dump_line(stack[depth], depth);
    }
}

// ---------------------------------------------------------------------------
// export: one SGF game tree, the replies of a position as variations

void sgf_node(std::uint32_t i, int depth, int opens) {
    const node& n = tree[i];
    room(32 + 8 * COMMENT_LONGEST);
    char* to = out + out_length;
    if (opens) {
        std::memcpy(to, "\n(;", 3);
        to += 3;
    } else {
        std::memcpy(to, "\n;", 2);
        to += 2;
    }
    *to++ = depth % 2 == 1 ? 'B' : 'W';
    *to++ = '[';
    *to++ = static_cast<char>('a' + (n.pos & 15) - 1);
    *to++ = static_cast<char>('a' + n.pos / 16);
    *to++ = ']';
    if (n.flags & MARK) {
        std::memcpy(to, "HO[1]", 5);
        to += 5;
    }
    int bits = n.flags & 0x0F;
    if (bits != 0) {
        std::memcpy(to, "XF[", 3);
        to += 3;
        if (bits >= 10) *to++ = '1';
        *to++ = static_cast<char>('0' + bits % 10);
        *to++ = ']';
    }
    if (n.comment_length != 0) {
        *to++ = 'C';
        *to++ = '[';
        to += comment_text(n, to, 1);
        *to++ = ']';
    }
    out_length = static_cast<std::size_t>(to - out);
}

int forks(std::uint32_t parent) { return tree[tree[parent].child].sibling != 0; }

void sgf() {
    const char head[] = "(;FF[4]GM[4]SZ[15]CA[UTF-8]AP[TOVREK:" TOVREK_VERSION "]";
    put(head, sizeof head - 1);
    if (tree.size() < 2) tree.push_back(node{CENTRE, 0, 0, 0, 0, 0});
    std::uint32_t stack[DEEPEST + 2];
    int depth = 1;
    stack[1] = 1;
    sgf_node(1, 1, 0);
    for (;;) {
        std::uint32_t child = tree[stack[depth]].child;
        if (child != 0) {
            stack[++depth] = child;
            sgf_node(child, depth, forks(stack[depth - 1]));
            continue;
        }
        for (;;) {
            if (depth == 1) {
                put(")\n", 2);
                return;
            }
            std::uint32_t i = stack[depth];
            if (forks(stack[depth - 1])) put(")", 1);
            if (tree[i].sibling != 0) {
                stack[depth] = tree[i].sibling;
                sgf_node(stack[depth], depth, 1);
                break;
            }
            --depth;
        }
    }
}

// ---------------------------------------------------------------------------
// tree: the replies of the root with the games through each and their results

struct tally {
    std::uint64_t games, black, white, draws;
};

// 0 no result, 1 black won, 2 white won, 3 a draw, 4 unknown ("?").
int result_of(const node& n) {
    if (n.comment_length == 0) return 0;
    const std::uint8_t* c = &file[n.comment];
    int length = n.comment_length;
    auto word = [&](const char* w, int result) {
        int k = 0;
        for (; w[k] != 0; ++k)
            if (k >= length || (c[k] & 0x7F) != static_cast<std::uint8_t>(w[k])) return 0;
        return k == length || (c[k] & 0x7F) == ' ' ? result : 0;
    };
    int r = word("B+", 1);
    if (r == 0) r = word("W+", 2);
    if (r == 0) r = word("Draw", 3);
    if (r == 0) r = word("?", 4);
    return r;
}

void count(const node& n, tally* t) {
    int r = result_of(n);
    if (r == 0 && n.child != 0) return;
    t->games++;
    t->black += r == 1;
    t->white += r == 2;
    t->draws += r == 3;
}

tally tally_below(std::uint32_t top) {
    tally t{};
    count(tree[top], &t);
    std::uint32_t stack[2 * DEEPEST + 4];
    int depth = 0;
    std::uint32_t i = tree[top].child;
    while (i != 0) {
        count(tree[i], &t);
        if (tree[i].child != 0) {
            if (tree[i].sibling != 0) stack[depth++] = tree[i].sibling;
            i = tree[i].child;
        } else if (tree[i].sibling != 0) {
            i = tree[i].sibling;
        } else {
            i = depth > 0 ? stack[--depth] : 0;
        }
    }
    return t;
}

void tree_row(const char* move, const tally& t, int width) {
    char line[160];
    int n = std::snprintf(line, sizeof line, "%-5s  %*lu  %*lu  %*lu  %*lu", move, width,
                          static_cast<unsigned long>(t.games), width, static_cast<unsigned long>(t.black), width,
                          static_cast<unsigned long>(t.white), width, static_cast<unsigned long>(t.draws));
    std::uint64_t decided = t.black + t.white + t.draws;
    if (decided == 0) {
        n += std::snprintf(line + n, sizeof line - n, "%8s\n", "-");
    } else {
        std::uint64_t tenths = (2000 * t.black + 1000 * t.draws + decided) / (2 * decided);
        n += std::snprintf(line + n, sizeof line - n, "%5lu.%lu%%\n", static_cast<unsigned long>(tenths / 10),
                           static_cast<unsigned long>(tenths % 10));
    }
    put(line, static_cast<std::size_t>(n));
}

void tree_table() {
    std::vector<std::pair<std::uint32_t, tally>> rows;
    tally total{};
    for (std::uint32_t r = tree.size() > 1 ? tree[1].child : 0; r != 0; r = tree[r].sibling) {
        tally t = tally_below(r);
        rows.push_back({r, t});
        total.games += t.games;
        total.black += t.black;
        total.white += t.white;
        total.draws += t.draws;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.games > b.second.games; });
    int width = 1;
    for (std::uint64_t g = total.games; g >= 10; g /= 10) ++width;
    if (width < 5) width = 5;
    char head[160];
    int n = std::snprintf(head, sizeof head, "%-5s  %*s  %*s  %*s  %*s  %6s\n", "move", width, "games", width,
                          "black", width, "white", width, "draws", "score");
    put(head, static_cast<std::size_t>(n));
    for (const auto& [i, t] : rows) {
        char name[4];
        int k = 0;
        name[k++] = static_cast<char>('a' + (tree[i].pos & 15) - 1);
        int number = 15 - tree[i].pos / 16;
        if (number >= 10) name[k++] = '1';
        name[k++] = static_cast<char>('0' + number % 10);
        name[k] = 0;
        tree_row(name, t, width);
    }
    tree_row("total", total, width);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "dump") != 0 && std::strcmp(argv[1], "export") != 0 &&
                      std::strcmp(argv[1], "tree") != 0)) {
        std::fprintf(stderr, "usage: text_floor dump|export|tree FILE\n");
        return 2;
    }
    if (!read_file(argv[2])) {
        std::perror(argv[2]);
        return 1;
    }
    make_shown();
    parse();
    if (argv[1][0] == 'd') dump();
    else if (argv[1][0] == 't') tree_table();
    else sgf();
    flush();
    return 0;
}
