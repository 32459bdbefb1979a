// The floor of the position classification: the smallest program that
// computes what tovrek-lib info's counts and "distinct positions" line and
// tovrek-lib positions (with or without --fold) write, from the library
// file, with data structures of its own (positions_bench.py checks its
// output against the tool's before timing the two). It reads the file whole,
// walks its records once (each node's parent, square and a Zobrist key of
// its position in the eight orientations, the smallest taken; for info also
// the comments, marks, longest line, most replies and the moves on a square
// their line already holds), sorts the (key, node) pairs with a two-pass
// radix sort, and compares the lines of equal keys stone by stone. Only
// sound files written by the editor are read: records in pre-order, no
// damage.
//   positions_floor info FILE           (prints info's counts: the moves ...
//                                        line without the file's name, the
//                                        distinct positions, the repeats)
//   positions_floor positions FILE      (prints what tovrek-lib positions does)
//   positions_floor positions --fold FILE
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "floor_board.h"

namespace {

constexpr int MAX_DEPTH = 225;

// ---------------------------------------------------------------------------
// The board: a square is column x and row y (1..15) as x + 16 * (y - 1).

const char* const TURN_NAME[ORIENTATIONS] = {
    "as played",           "turned 90",           "turned 180",         "turned 270",
    "mirrored left-right", "mirrored top-bottom", "mirrored on a15-o1", "mirrored on a1-o15",
};

// ---------------------------------------------------------------------------
// The tree, by node in file order (which is the library's pre-order)

std::vector<std::uint32_t> parent;
std::vector<std::uint8_t> square;
std::vector<std::uint64_t> pairs;   // key's low 32 bits above, the node below

// What info counts besides the positions.
struct counts {
    std::uint32_t comments, marks, longest, most_replies, repeated;
};
counts seen;

int read_tree(const char* name) {
    std::FILE* f = std::fopen(name, "rb");
    if (f == nullptr) return 0;
    std::vector<std::uint8_t> text;
    std::fseek(f, 0, SEEK_END);
    text.resize(static_cast<std::size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    std::size_t got = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    if (got != text.size()) return 0;
    parent.resize(text.size() / 2);
    square.resize(text.size() / 2);
    pairs.resize(text.size() / 2);
    std::uint32_t at_depth[MAX_DEPTH + 2];
    std::uint64_t keys[MAX_DEPTH + 2][ORIENTATIONS] = {};
    int pending[MAX_DEPTH + 2];
    std::uint32_t replies[MAX_DEPTH + 2] = {};
    std::uint8_t line[MAX_DEPTH + 2];
    std::uint8_t holds[256] = {};
    int line_depth = 0;
    int top = 0;
    int d = 1;
    std::uint32_t n = 0;
    for (std::size_t at = 0; at + 1 < text.size(); ++n) {
        std::uint8_t q = text[at], flags = text[at + 1];
        at += 2;
        seen.marks += (flags & 0x10) != 0;
        seen.comments += (flags & 0x20) != 0;
        for (; line_depth >= d; --line_depth) --holds[line[line_depth]];
        seen.repeated += holds[q] != 0;
        ++holds[q];
        line[d] = q;
        line_depth = d;
        seen.longest = std::max(seen.longest, static_cast<std::uint32_t>(d));
        if (d > 1) seen.most_replies = std::max(seen.most_replies, ++replies[d]);
        if (flags & 0x20) {   // a comment: bytes up to one with bit 7, padded to an even count
            std::size_t len = 0;
            while (at + len < text.size() && !(text[at + len] & 0x80)) ++len;
            ++len;
            at += len + (len & 1);
        }
        parent[n] = d > 1 ? at_depth[d - 1] : 0;
        square[n] = q;
        at_depth[d] = n;
        std::uint64_t key = ~std::uint64_t{0};
        const std::uint64_t* stone = zobrist[(d & 1) ? 0 : 1][q];
        for (int s = 0; s < ORIENTATIONS; ++s) {
            keys[d][s] = keys[d - 1][s] ^ stone[s];
            key = std::min(key, keys[d][s]);
        }
        pairs[n] = (key << 32) | n;
        if ((flags & 0xC0) == 0xC0) continue;              // a sibling next, at this depth
        if (flags & 0x80) pending[top++] = d;               // a sibling later, after the replies
        if (flags & 0x40) d = top > 0 ? pending[--top] : 1;   // no reply: back to the sibling's depth
        else replies[++d] = 0;
    }
    parent.resize(n);
    square.resize(n);
    pairs.resize(n);
    return 1;
}

// Stable by the key, so the nodes of one key stay in file order.
void radix_sort() {
    std::vector<std::uint64_t> other(pairs.size());
    std::vector<std::uint32_t> count(1 << 16);
    for (int shift = 32; shift < 64; shift += 16) {
        std::fill(count.begin(), count.end(), 0);
        for (std::uint64_t p : pairs) ++count[(p >> shift) & 0xFFFF];
        std::uint32_t sum = 0;
        for (std::uint32_t& c : count) {
            std::uint32_t k = c;
            c = sum;
            sum += k;
        }
        for (std::uint64_t p : pairs) other[count[(p >> shift) & 0xFFFF]++] = p;
        pairs.swap(other);
    }
}

// ---------------------------------------------------------------------------
// Stones

int line_of(std::uint32_t n, std::uint8_t* line) {
    std::uint8_t up[MAX_DEPTH + 1];
    int length = 0;
    for (;;) {
        up[length++] = square[n];
        if (n == 0) break;
        n = parent[n];
    }
    for (int k = 0; k < length; ++k) line[k] = up[length - 1 - k];
    return length;
}

std::uint8_t side_at[256];

// The first orientation up to last that takes a's stones onto b's, -1 none.
int orientation(const std::uint8_t* a, int a_length, const std::uint8_t* b, int b_length, int last) {
    if (a_length != b_length) return -1;
    for (int k = 0; k < b_length; ++k) side_at[b[k]] = static_cast<std::uint8_t>(1 + (k & 1));
    int found = -1;
    for (int s = 0; s <= last && found < 0; ++s) {
        int k = 0;
        while (k < a_length && side_at[turned[s][a[k]]] == 1 + (k & 1)) ++k;
        if (k == a_length) found = s;
    }
    for (int k = 0; k < b_length; ++k) side_at[b[k]] = 0;
    return found;
}

// ---------------------------------------------------------------------------
// Classifying: in each run of one key, a node joins the first earlier node
// of the run on its position, or is a first itself.

struct joined {
    std::uint32_t first, node;
    int orientation;
};

std::uint32_t distinct[2];        // firsts, as played and in any orientation
std::vector<joined> joins;        // with list: every node that joined a first, for the fold asked

void classify(int list_fold) {
    std::vector<std::uint32_t> firsts[2];
    std::uint8_t a[MAX_DEPTH + 1], b[MAX_DEPTH + 1];
    for (std::size_t i = 0; i < pairs.size();) {
        std::size_t end = i + 1;
        while (end < pairs.size() && (pairs[end] >> 32) == (pairs[i] >> 32)) ++end;
        firsts[0].clear();
        firsts[1].clear();
        for (std::size_t j = i; j < end; ++j) {
            std::uint32_t n = static_cast<std::uint32_t>(pairs[j]);
            int length = j > i ? line_of(n, b) : 0;
            for (int fold = 0; fold <= 1; ++fold) {
                int found = -1;
                std::uint32_t first = 0;
                for (std::uint32_t f : firsts[fold]) {
                    found = orientation(a, line_of(f, a), b, length, fold ? ORIENTATIONS - 1 : 0);
                    if (found >= 0) {
                        first = f;
                        break;
                    }
                }
                if (found < 0) {
                    firsts[fold].push_back(n);
                    ++distinct[fold];
                } else if (fold == list_fold) {
                    joins.push_back({first, n, found});
                }
            }
        }
        i = end;
    }
}

// ---------------------------------------------------------------------------
// Output

std::vector<char> out;

void put(const char* s) { out.insert(out.end(), s, s + std::strlen(s)); }

void put_line(std::uint32_t n, int fold, int o) {
    std::uint8_t line[MAX_DEPTH + 1];
    int length = line_of(n, line);
    for (int k = 0; k < length; ++k) {
        int number = 16 - (line[k] / 16 + 1);
        char name[8];
        std::snprintf(name, sizeof name, "%s%c%d", k == 0 ? "  " : " ", 'a' + (line[k] & 15) - 1, number);
        put(name);
    }
    if (fold) {
        put(" (");
        put(TURN_NAME[o]);
        put(")");
    }
    put("\n");
}

void put_blocks(int fold) {
    std::sort(joins.begin(), joins.end(),
              [](const joined& x, const joined& y) { return x.first != y.first ? x.first < y.first : x.node < y.node; });
    for (std::size_t i = 0; i < joins.size();) {
        std::uint32_t first = joins[i].first;
        std::uint8_t line[MAX_DEPTH + 1];
        char head[32];
        std::snprintf(head, sizeof head, "%s%d stones\n", i > 0 ? "\n" : "", line_of(first, line));
        put(head);
        put_line(first, fold, 0);
        for (; i < joins.size() && joins[i].first == first; ++i) put_line(joins[i].node, fold, joins[i].orientation);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int info = argc == 3 && std::strcmp(argv[1], "info") == 0;
    int fold = argc == 4 && std::strcmp(argv[2], "--fold") == 0;
    if (!info && !(argc == 3 || fold) ) {
        std::fprintf(stderr, "usage: positions_floor info|positions [--fold] FILE\n");
        return 2;
    }
    make_tables();
    if (!read_tree(argv[argc - 1])) return 1;
    radix_sort();
    classify(info ? -1 : fold);
    if (info) {
        std::printf("moves %zu, comments %u, marks %u, longest line %u, most replies %u\n", parent.size(), seen.comments,
                    seen.marks, seen.longest, seen.most_replies);
        std::printf("  distinct positions %u (%u as played)\n", distinct[1], distinct[0]);
        if (seen.repeated != 0) std::printf("  %u moves on a square their line already holds\n", seen.repeated);
        return 0;
    }
    put_blocks(fold);
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
