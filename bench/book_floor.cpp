// The floor of the book engine's answer: the smallest program that answers
// a position with the move pbrain-tovrek answers from the book, with data
// structures of its own (book_bench.py checks that the two answer every
// position alike before it times them). It reads a sound library file
// whole (records in pre-order, as the editor writes them), keeps each
// node's parent, square and next sibling, and the (key, node) pairs of the
// nodes that have replies sorted by key, the key being the smallest of the
// eight orientations' Zobrist keys of its position. A position is answered
// by the lowest node on its key whose stones it is in some orientation (the
// first such, in the engine's order of orientations), with that node's
// first reply on an empty point, turned back; freestyle only, where every
// empty point is legal.
//   book_floor engine FILE                 speaks START, BOARD ... DONE, END
//   book_floor sample FILE COUNT SEED      prints COUNT positions of the
//                                          library with replies, each turned
//                                          and in another order, as the
//                                          x,y,who lines of a BOARD
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "floor_board.h"

namespace {

constexpr int MAX_DEPTH = 225;

// The orientation that undoes each.
const int UNDO[ORIENTATIONS] = {0, 3, 2, 1, 4, 5, 6, 7};

// ---------------------------------------------------------------------------
// The tree, by node in file order (the library's pre-order)

std::vector<std::uint32_t> parent;    // node 0 is the root; its parent is itself
std::vector<std::uint8_t> square;
std::vector<std::uint32_t> sibling;   // next reply of the parent, 0 for none
std::vector<std::uint8_t> has_reply;
std::vector<std::uint8_t> depth_of;
struct keyed {
    std::uint64_t key;
    std::uint32_t node;
};
std::vector<keyed> pairs;

std::uint64_t smallest(const std::uint64_t* forms) {
    std::uint64_t key = forms[0];
    for (int s = 1; s < ORIENTATIONS; ++s) key = forms[s] < key ? forms[s] : key;
    return key;
}

int read_library(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return 0;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    std::size_t records = bytes.size() / 2;
    parent.reserve(records);
    square.reserve(records);
    sibling.reserve(records);
    has_reply.reserve(records);
    depth_of.reserve(records);
    std::uint32_t path_at[MAX_DEPTH + 2];
    std::uint32_t last_at[MAX_DEPTH + 2];   // the last node seen at each depth, for the sibling links
    std::uint64_t forms[MAX_DEPTH + 2][ORIENTATIONS] = {};
    std::vector<int> pending;
    int depth = 1;
    std::size_t at = 0;
    for (int d = 0; d <= MAX_DEPTH + 1; ++d) last_at[d] = UINT32_MAX;
    while (at + 1 < bytes.size()) {
        std::uint8_t q = parent.empty() ? 120 : bytes[at];
        std::uint8_t flags = bytes[at + 1];
        at += 2;
        if (flags & 0x20) {   // a comment: to the byte with bit 7, padded to an even count
            std::size_t k = at;
            while (k < bytes.size() && !(bytes[k] & 0x80)) ++k;
            at = (k + 2) & ~std::size_t{1};
        }
        std::uint32_t node = static_cast<std::uint32_t>(parent.size());
        parent.push_back(depth > 1 ? path_at[depth - 1] : 0);
        square.push_back(q);
        sibling.push_back(0);
        has_reply.push_back(0);
        depth_of.push_back(static_cast<std::uint8_t>(depth));
        if (depth > 1) has_reply[path_at[depth - 1]] = 1;
        if (last_at[depth] != UINT32_MAX && parent[last_at[depth]] == parent[node] && depth > 1) sibling[last_at[depth]] = node;
        last_at[depth] = node;
        last_at[depth + 1] = UINT32_MAX;
        path_at[depth] = node;
        const std::uint64_t* stone = zobrist[(depth & 1) ? 0 : 1][q];
        for (int s = 0; s < ORIENTATIONS; ++s) forms[depth][s] = forms[depth - 1][s] ^ stone[s];
        pairs.push_back(keyed{smallest(forms[depth]), node});
        if (flags & 0x80) pending.push_back(depth);
        if (flags & 0x40) {
            if (pending.empty()) break;
            depth = pending.back();
            pending.pop_back();
        } else {
            ++depth;
        }
    }
    // Only the nodes with replies can answer.
    std::size_t kept = 0;
    for (const keyed& p : pairs)
        if (has_reply[p.node]) pairs[kept++] = p;
    pairs.resize(kept);
    std::sort(pairs.begin(), pairs.end(),
              [](const keyed& a, const keyed& b) { return a.key != b.key ? a.key < b.key : a.node < b.node; });
    return 1;
}

// The squares of a node's line, from the root.
int line_of(std::uint32_t node, std::uint8_t* line) {
    int length = depth_of[node];
    for (int d = length; d >= 1; --d) {
        line[d] = square[node];
        node = parent[node];
    }
    return length;
}

// ---------------------------------------------------------------------------
// The answer

std::uint8_t side_at[256];   // 1 black, 2 white, 0 empty: the asked position

// The first orientation that turns the asked stones (count of them, in
// side_at) into the node's, or -1.
int orientation_to(std::uint32_t node, int count) {
    std::uint8_t line[MAX_DEPTH + 1];
    if (line_of(node, line) != count) return -1;
    std::uint8_t on_node[256] = {};
    for (int k = 1; k <= count; ++k) on_node[line[k]] = static_cast<std::uint8_t>((k & 1) ? 1 : 2);
    for (int s = 0; s < ORIENTATIONS; ++s) {
        int k = 0;
        while (k < 256 && (side_at[k] == 0 || on_node[turned[s][k]] == side_at[k])) ++k;
        if (k == 256) return s;
    }
    return -1;
}

// The position in side_at (count stones): the book's move, 0 for none.
std::uint8_t answer(int count) {
    if (count == 0) return 120;
    std::uint64_t forms[ORIENTATIONS] = {};
    for (int q = 0; q < 256; ++q)
        if (side_at[q] != 0)
            for (int s = 0; s < ORIENTATIONS; ++s) forms[s] ^= zobrist[side_at[q] - 1][q][s];
    std::uint64_t key = smallest(forms);
    auto first = std::lower_bound(pairs.begin(), pairs.end(), key, [](const keyed& p, std::uint64_t k) { return p.key < k; });
    for (auto p = first; p != pairs.end() && p->key == key; ++p) {
        int s = orientation_to(p->node, count);
        if (s < 0) continue;
        for (std::uint32_t c = p->node + 1; c != 0; c = sibling[c]) {
            std::uint8_t back = turned[UNDO[s]][square[c]];
            if (side_at[back] == 0) return back;
        }
    }
    return 0;
}

int engine() {
    char line[256];
    int count = 0, black_to_move = 1, in_board = 0;
    std::vector<std::pair<std::uint8_t, int>> given;
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        int x, y, who;
        if (std::strncmp(line, "START", 5) == 0) {
            std::puts("OK");
        } else if (std::strncmp(line, "BOARD", 5) == 0) {
            in_board = 1;
            given.clear();
        } else if (in_board && std::strncmp(line, "DONE", 4) == 0) {
            in_board = 0;
            std::memset(side_at, 0, sizeof side_at);
            count = static_cast<int>(given.size());
            black_to_move = count % 2 == 0;
            for (auto& g : given) side_at[g.first] = static_cast<std::uint8_t>((g.second == 1) == black_to_move ? 1 : 2);
            std::uint8_t q = answer(count);
            if (q == 0) std::puts("none");
            else std::printf("%d,%d\n", (q & 15) - 1, q / 16);
        } else if (in_board && std::sscanf(line, "%d,%d,%d", &x, &y, &who) == 3) {
            given.push_back({static_cast<std::uint8_t>(x + 1 + 16 * y), who});
        } else if (std::strncmp(line, "END", 3) == 0) {
            return 0;
        }
        std::fflush(stdout);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Samples

int sample(long count, unsigned seed) {
    std::uint64_t state = seed * 0x9e3779b97f4a7c15ull + 1;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    long printed = 0;
    for (long tries = 0; printed < count && tries < 100 * count; ++tries) {
        const keyed& p = pairs[next() % pairs.size()];
        std::uint8_t line[MAX_DEPTH + 1];
        int length = line_of(p.node, line);
        std::uint8_t seen[256] = {};
        int twice = 0;
        for (int k = 1; k <= length; ++k) twice |= seen[line[k]]++;
        if (twice) continue;   // a line on a square it holds is no game
        int s = static_cast<int>(next() % ORIENTATIONS);
        int black_to_move = length % 2 == 0;
        for (int k = length; k > 1; --k) {   // another order: shuffled within each side
            int j = 1 + static_cast<int>(next() % static_cast<std::uint64_t>(k));
            if ((j & 1) == (k & 1)) std::swap(line[j], line[k]);
        }
        for (int k = 1; k <= length; ++k) {
            std::uint8_t q = turned[s][line[k]];
            int black = k & 1;
            std::printf("%s%d,%d,%d", k > 1 ? " " : "", (q & 15) - 1, q / 16, black == black_to_move ? 1 : 2);
        }
        std::printf("\n");
        ++printed;
    }
    return printed == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "engine") != 0 && std::strcmp(argv[1], "sample") != 0) ||
        (std::strcmp(argv[1], "sample") == 0 && argc != 5)) {
        std::fprintf(stderr, "usage: book_floor engine FILE | book_floor sample FILE COUNT SEED\n");
        return 2;
    }
    make_tables();
    if (!read_library(argv[2])) {
        std::fprintf(stderr, "book_floor: %s: cannot be read\n", argv[2]);
        return 1;
    }
    if (std::strcmp(argv[1], "engine") == 0) return engine();
    return sample(std::atol(argv[3]), static_cast<unsigned>(std::atol(argv[4])));
}
