// The position index: one walk over the tree keeps a 64-bit key of the
// position along the line (Zobrist keys, the eight symmetric forms side by
// side, the smallest of them the key), and nodes whose keys are equal are
// then compared stone by stone, so two positions that only share a key are
// never taken for one. Key T asks it for the next line to the current
// position and has the line moved there; what it found goes back as a
// report, which the editor's command shows.
#include "library/positions.h"

#include <cstdlib>
#include <cstring>

#include "state/state.h"
#include "library/line.h"
#include "platform/big_block.h"

position_index lib_positions;

// ---------------------------------------------------------------------------
// Keys

constexpr std::uint64_t splitmix(std::uint64_t* state) {
    std::uint64_t z = (*state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// key[side][square][s]: the key of a stone of that side on the square once
// the board is turned by s, the eight in one cache line, so that a move
// updates all eight forms of the key at once.
struct zobrist_keys {
    std::uint64_t key[2][256][SYMMETRIES];
};

// Fixed keys, the same in every run, made by the compiler.
constexpr zobrist_keys make_keys() {
    std::uint64_t seed = 0x746f7672656b0019ull;
    std::uint64_t plain[2][256] = {};
    for (int side = 0; side < 2; ++side)
        for (int square = 0; square < 256; ++square) plain[side][square] = is_square(square) ? splitmix(&seed) : 0;
    zobrist_keys z = {};
    for (int side = 0; side < 2; ++side)
        for (int square = 0; square < 256; ++square)
            for (int s = 0; s < SYMMETRIES; ++s)
                z.key[side][square][s] = plain[side][symmetric_square(s, static_cast<std::uint8_t>(square))];
    return z;
}

alignas(64) static constexpr zobrist_keys zobrist = make_keys();

// ---------------------------------------------------------------------------
// The index's arena (see position_index)

// A rank's link: its parent's rank above its square's 8 bits, which leaves
// room for every rank a library can have.
constexpr int LINK_SQUARE_BITS = 8;
static_assert(POOL_NODES_MAX <= (std::uint32_t{1} << (32 - LINK_SQUARE_BITS)), "a rank fits beside a square");

static void free_ranks(position_index* ix) {
    big_block_give_back(ix->rank_link, std::size_t{ix->rank_capacity} * sizeof *ix->rank_link);
    big_block_give_back(ix->key_rank, std::size_t{ix->rank_capacity} * sizeof *ix->key_rank);
    ix->rank_link = nullptr;
    ix->key_rank = nullptr;
    ix->rank_capacity = 0;
}

static int reserve_ranks(position_index* ix, std::uint32_t ranks) {
    if (ranks <= ix->rank_capacity) return 1;
    free_ranks(ix);
    std::size_t n = ranks;
    ix->rank_link = static_cast<std::uint32_t*>(big_block_take(n * sizeof *ix->rank_link));
    ix->key_rank = static_cast<std::uint64_t*>(big_block_take(n * sizeof *ix->key_rank));
    ix->rank_capacity = ranks;
    if (ix->rank_link == nullptr || ix->key_rank == nullptr) {
        free_ranks(ix);
        return 0;
    }
    return 1;
}

static int reserve_buckets(position_index* ix, std::uint32_t buckets) {
    if (buckets <= ix->bucket_capacity) return 1;
    big_block_give_back(ix->bucket_end, std::size_t{ix->bucket_capacity} * sizeof *ix->bucket_end);
    ix->bucket_end = static_cast<std::uint32_t*>(big_block_take(std::size_t{buckets} * sizeof *ix->bucket_end));
    ix->bucket_capacity = ix->bucket_end != nullptr ? buckets : 0;
    return ix->bucket_capacity != 0;
}

// The sort's digits (see Building): parts at most 2 to PART_BITS, and within
// a part at most 2 to MOST_BUCKET_BITS buckets.
constexpr int PART_BITS = 10;
constexpr int MOST_BUCKET_BITS = 12;

// A power of two, one bucket for four to eight ranks: a group of a few ranks
// costs little to look through, and the buckets stay few enough for the
// caches.
static int bucket_bits_for(std::uint32_t ranks) {
    int bits = 0;
    while ((std::uint32_t{1} << bits) <= ranks / 8 && bits < PART_BITS + MOST_BUCKET_BITS) ++bits;
    return bits;
}

// ---------------------------------------------------------------------------
// Building: one pre-order walk keeping the line and its keys by depth, which
// writes each rank's parent, square and key, and counts the ranks of each
// part (the key's highest bits). Then two passes of a radix sort, each
// writing in few places at a time: the (key, rank) pairs by part, in rank
// order, then each part, which fits in the caches, by the rest of the
// bucket.

// What one build works with besides the index and the walk's locals: the
// square and the replies seen so far at each depth of the line, how often
// the line holds each square, and the counts of the sort.
struct index_walk {
    std::uint32_t depth_replies[MAX_LINE + 1];
    std::uint8_t depth_square[MAX_LINE + 1];
    std::uint8_t line_holds[256];
    std::uint32_t part_count[1u << PART_BITS];
    std::uint32_t next[1u << MOST_BUCKET_BITS];
    std::uint32_t* rank_key;   // by rank: its key's low 32 bits, taken for the build only
    std::uint8_t* rank_key_top;   // and the 8 above them
};

static index_walk walk_scratch;

// The key of the position at depth d, whose last stone is on square: the
// eight forms updated from those of depth d - 1; the smallest is the key,
// the same whichever way the board is turned. Its low KEY_BITS bits are
// kept: they pick the bucket and tell nearly all positions of one bucket
// apart (with 32 the keys that two of 10^7 positions share by chance would
// be some ten thousand, each asking for two long lines to be compared), and
// the stones tell the rest.
constexpr int KEY_BITS = 40;
constexpr int PAIR_RANK_BITS = 64 - KEY_BITS;
static_assert(POOL_NODES_MAX <= (std::uint32_t{1} << PAIR_RANK_BITS), "a rank fits beside a key");
constexpr std::uint64_t KEY_KEPT = (std::uint64_t{1} << KEY_BITS) - 1;

static inline std::uint64_t key_at(std::uint64_t (*forms)[SYMMETRIES], std::uint64_t mask, int d,
                                   std::uint8_t square) {
    const std::uint64_t* stone = zobrist.key[(d & 1) ? 0 : 1][square];
    std::uint64_t key = ~std::uint64_t{0};
    for (int s = 0; s < SYMMETRIES; ++s) {
        forms[d][s] = forms[d - 1][s] ^ stone[s];
        key = forms[d][s] < key ? forms[d][s] : key;
    }
    return key & mask & KEY_KEPT;
}

static int part_bits(const position_index* ix) { return ix->part_bits; }

// Parts of some 16384 ranks or more (their pairs well within a core's
// second-level cache), at most 2 to PART_BITS of them, and few
// enough bucket bits left below for the sort's counts.
static int part_bits_for(std::uint32_t ranks, int bucket_bits) {
    int bits = 0;
    while (bits < PART_BITS && (ranks >> (bits + 1)) >= 16384) ++bits;
    if (bucket_bits - bits > MOST_BUCKET_BITS) bits = bucket_bits - MOST_BUCKET_BITS;
    return bits < bucket_bits ? bits : bucket_bits;
}

static std::uint32_t high_bits(std::uint64_t key, int bits) {
    return bits != 0 ? static_cast<std::uint32_t>(key >> (KEY_BITS - bits)) : 0;
}

static std::uint32_t bucket_of(const position_index* ix, std::uint64_t key) { return high_bits(key, ix->bucket_bits); }

static std::uint64_t pair_key(std::uint64_t pair) { return pair >> PAIR_RANK_BITS; }

static std::uint32_t pair_rank(std::uint64_t pair) {
    return static_cast<std::uint32_t>(pair & ((std::uint64_t{1} << PAIR_RANK_BITS) - 1));
}

// How the walk keeps each node's key.
constexpr int KEEP_NOTHING = 0;   // the shape only
constexpr int KEEP_KEYS = 1;      // by rank, in rank_key

// The walk, keeping the index's arrays and each key as keep says, else only
// for the shape. At each node its square enters the line and its shape
// counts; leaving it (for its next sibling, or back up when it was the last
// reply of its parent, when that list's replies are counted) it leaves the
// line.
static inline __attribute__((always_inline)) std::uint32_t walk_tree(position_index* ix, index_walk* w,
                                                                     std::uint32_t ranks, int keep, int measure,
                                                                     tree_shape* shape) {
    // The walk's own arrays are its locals, which no store through the
    // index's arrays can touch, so the compiler keeps them apart.
    std::uint32_t path[MAX_LINE + 1];
    std::uint64_t forms[MAX_LINE + 1][SYMMETRIES];
    std::uint32_t at_depth[MAX_LINE + 1];
    std::uint32_t part_count[1u << PART_BITS] = {};
    for (int s = 0; s < SYMMETRIES; ++s) forms[0][s] = 0;
    at_depth[0] = 0;
    std::uint8_t* holds = w->line_holds;
    std::memset(holds, 0, sizeof w->line_holds);
    std::uint32_t* link = keep ? ix->rank_link : nullptr;
    std::uint32_t* key_of = keep == KEEP_KEYS ? w->rank_key : nullptr;
    std::uint8_t* key_top = keep == KEEP_KEYS ? w->rank_key_top : nullptr;
    const std::uint64_t mask = keep ? ix->key_mask : 0;
    const int high = keep ? part_bits(ix) : 0;
    std::uint32_t longest = 0, most = 0, repeated = 0;
    std::uint32_t rank = 0;
    int d = 1;
    std::uint32_t n = 1;
    path[1] = 1;
    w->depth_replies[1] = 0;
    while (rank < ranks) {
        std::uint8_t square = lib_pool[n].pos;
        if (measure) {
            repeated += holds[square] != 0;
            ++holds[square];
            w->depth_square[d] = square;
            ++w->depth_replies[d];
            longest = static_cast<std::uint32_t>(d) > longest ? static_cast<std::uint32_t>(d) : longest;
        }
        if (keep) {
            std::uint64_t key = key_at(forms, mask, d, square);
            link[rank] = at_depth[d - 1] << LINK_SQUARE_BITS | square;
            at_depth[d] = rank;
            key_of[rank] = static_cast<std::uint32_t>(key);
            key_top[rank] = static_cast<std::uint8_t>(key >> 32);
            ++part_count[high_bits(key, high)];
        }
        ++rank;
        std::uint32_t child = lib_pool[n].child;
        if (child != 0 && d < MAX_LINE) {
            path[++d] = n = child;
            w->depth_replies[d] = 0;
            continue;
        }
        while (d > 1 && lib_pool[path[d]].sibling == 0) {
            if (measure) {
                --holds[w->depth_square[d]];
                most = w->depth_replies[d] > most ? w->depth_replies[d] : most;
            }
            --d;
        }
        if (d <= 1) break;
        if (measure) --holds[w->depth_square[d]];
        path[d] = n = lib_pool[path[d]].sibling;
    }
    *shape = tree_shape{longest, most, repeated};
    if (keep) std::memcpy(w->part_count, part_count, sizeof part_count);
    return rank;
}

// The pairs by part, from the keys by rank: each part's pairs in rank order.
static void scatter_by_part(position_index* ix, index_walk* w, const std::uint32_t* key, const std::uint8_t* key_top) {
    int high = part_bits(ix);
    std::uint32_t parts = std::uint32_t{1} << high;
    std::uint32_t start = 0;
    for (std::uint32_t part = 0; part < parts; ++part) {
        w->next[part] = start;
        start += w->part_count[part];
    }
    std::uint64_t* pairs = ix->key_rank;
    std::uint32_t* next = w->next;
    std::uint32_t ranks = ix->ranks;
    for (std::uint32_t rank = 0; rank < ranks; ++rank) {
        std::uint64_t k = std::uint64_t{key_top[rank]} << 32 | key[rank];
        pairs[next[high_bits(k, high)]++] = k << PAIR_RANK_BITS | rank;
    }
}

// One part, the count pairs from place first of key_rank: copied to scratch
// and put back by the bucket bits below the part's, in rank order within a
// bucket; each bucket's end, and the fullest bucket.
static void sort_part(position_index* ix, index_walk* w, std::uint32_t first, std::uint32_t count, std::uint32_t part,
                      std::uint64_t* scratch) {
    const std::uint64_t* from = ix->key_rank + first;
    int low = ix->bucket_bits - part_bits(ix);
    std::uint32_t buckets = std::uint32_t{1} << low;
    std::uint32_t mask = buckets - 1;
    std::uint32_t* next = w->next;
    std::memset(next, 0, buckets * sizeof *next);
    for (std::uint32_t i = 0; i < count; ++i) ++next[bucket_of(ix, pair_key(from[i])) & mask];
    std::uint32_t start = 0;
    for (std::uint32_t b = 0; b < buckets; ++b) {
        std::uint32_t n = next[b];
        next[b] = start;
        start += n;
        ix->bucket_end[part << low | b] = first + start;
        ix->largest_bucket = n > ix->largest_bucket ? n : ix->largest_bucket;
    }
    std::memcpy(scratch, from, count * sizeof *from);
    std::uint64_t* pairs = ix->key_rank + first;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t pair = scratch[i];
        pairs[next[bucket_of(ix, pair_key(pair)) & mask]++] = pair;
    }
}

// Every part, at its place, sorted; 1 when done, 0 when the scratch of the
// fullest part could not be had.
static int sort_parts(position_index* ix, index_walk* w) {
    std::uint32_t parts = std::uint32_t{1} << part_bits(ix);
    std::uint32_t fullest = 0;
    for (std::uint32_t part = 0; part < parts; ++part)
        fullest = w->part_count[part] > fullest ? w->part_count[part] : fullest;
    std::uint64_t* scratch = static_cast<std::uint64_t*>(std::malloc(std::size_t{fullest} * sizeof *scratch + 1));
    if (scratch == nullptr) return 0;
    std::uint32_t start = 0;
    for (std::uint32_t part = 0; part < parts; ++part) {
        std::uint32_t count = w->part_count[part];
        sort_part(ix, w, start, count, part, scratch);
        start += count;
    }
    std::free(scratch);
    return 1;
}

// The walk keeping the keys by rank, with or without the shape: each its
// own loop.
static std::uint32_t walk_keys_measuring(position_index* ix, index_walk* w, std::uint32_t ranks) {
    return walk_tree(ix, w, ranks, KEEP_KEYS, 1, &ix->shape);
}

static std::uint32_t walk_keys_only(position_index* ix, index_walk* w, std::uint32_t ranks) {
    tree_shape none;
    return walk_tree(ix, w, ranks, KEEP_KEYS, 0, &none);
}

// The walk, then the pairs put in parts and sorted; the keys by rank are
// taken for this only. 1 when done, 0 when memory could not be had.
static int walk_and_sort(position_index* ix, index_walk* w, std::uint32_t ranks, int measure) {
    std::size_t key_bytes = std::size_t{ranks} * sizeof *w->rank_key;
    std::size_t top_bytes = std::size_t{ranks} * sizeof *w->rank_key_top;
    w->rank_key = static_cast<std::uint32_t*>(big_block_take(key_bytes));
    w->rank_key_top = static_cast<std::uint8_t*>(big_block_take(top_bytes));
    if (w->rank_key == nullptr || w->rank_key_top == nullptr) {
        big_block_give_back(w->rank_key, key_bytes);
        big_block_give_back(w->rank_key_top, top_bytes);
        return 0;
    }
    ix->ranks = measure ? walk_keys_measuring(ix, w, ranks) : walk_keys_only(ix, w, ranks);
    scatter_by_part(ix, w, w->rank_key, w->rank_key_top);
    big_block_give_back(w->rank_key, key_bytes);
    big_block_give_back(w->rank_key_top, top_bytes);
    return sort_parts(ix, w);
}

// measure: 1 when the shape of the tree is wanted too.
static int build_index(position_index* ix, int measure) {
    ix->built = 0;
    std::uint32_t ranks = lib_used;
    ix->ranks = 0;
    ix->largest_bucket = 0;
    if (ranks != 0) {
        int bits = bucket_bits_for(ranks);
        if (!reserve_ranks(ix, ranks) || !reserve_buckets(ix, std::uint32_t{1} << bits)) return 0;
        ix->bucket_bits = bits;
        ix->part_bits = part_bits_for(ranks, bits);
        if (!walk_and_sort(ix, &walk_scratch, ranks, measure)) return 0;
    } else {
        ix->shape = tree_shape{0, 0, 0};
    }
    ix->built = 1;
    ix->measured = measure;
    ix->generation = lib_generation;
    ix->built_mask = ix->key_mask;
    ++ix->builds;
    return 1;
}

static int index_stands(const position_index* ix) {
    return ix->built && ix->generation == lib_generation && ix->built_mask == ix->key_mask;
}

static int index_ready(position_index* ix) {
    if (index_stands(ix)) return 1;
    return build_index(ix, 0);
}

int positions_ready() { return index_ready(&lib_positions); }

std::uint32_t positions_builds() { return lib_positions.builds; }

std::uint32_t position_ranks() { return lib_positions.ranks; }

std::uint64_t positions_memory() {
    const position_index* ix = &lib_positions;
    std::uint64_t by_rank = sizeof *ix->rank_link + sizeof *ix->key_rank;
    return std::uint64_t{ix->rank_capacity} * by_rank + std::uint64_t{ix->bucket_capacity} * sizeof *ix->bucket_end + ix->rank_class_capacity;
}

tree_shape positions_tree_shape() {
    position_index* ix = &lib_positions;
    if ((index_stands(ix) && ix->measured) || build_index(ix, 1)) return ix->shape;
    tree_shape shape = {0, 0, 0};
    if (lib_used != 0) walk_tree(nullptr, &walk_scratch, lib_used, KEEP_NOTHING, 1, &shape);
    return shape;
}

// ---------------------------------------------------------------------------
// Ranks and lines, found through the counts of moves below each node: a
// reply's sub-tree takes below + 1 ranks.

std::uint32_t rank_of_line() {
    std::uint32_t rank = 0;
    for (int k = 2; k <= move_count; ++k) {
        ++rank;
        for (std::uint32_t c = lib_pool[move_path[k - 1]].child; c != 0 && c != move_path[k]; c = lib_pool[c].sibling)
            rank += lib_pool[c].below + 1;
    }
    return rank;
}

int line_of_rank(std::uint32_t rank, std::uint32_t* path) {
    if (lib_used == 0 || rank > lib_pool[1].below) return 0;
    int d = 1;
    path[1] = 1;
    std::uint32_t left = rank;
    while (left != 0) {
        --left;
        std::uint32_t c = lib_pool[path[d]].child;
        while (c != 0 && left > lib_pool[c].below) {
            left -= lib_pool[c].below + 1;
            c = lib_pool[c].sibling;
        }
        if (c == 0 || d >= MAX_LINE) return 0;
        path[++d] = c;
    }
    return d;
}

// ---------------------------------------------------------------------------
// Comparing positions stone by stone. A line's squares in move order: odd
// places are the first player's stones, even places the second's.

static std::uint8_t side_on[256];   // 0 empty, 1 first player, 2 second; empty between uses

// Up the parents from rank to the root, then turned round.
static int squares_of_rank(const position_index* ix, std::uint32_t rank, std::uint8_t* squares) {
    std::uint8_t upward[MAX_LINE + 1];
    int length = 0;
    for (;;) {
        upward[length++] = static_cast<std::uint8_t>(ix->rank_link[rank]);
        if (rank == 0) break;
        rank = ix->rank_link[rank] >> LINK_SQUARE_BITS;
    }
    for (int k = 1; k <= length; ++k) squares[k] = upward[length - k];
    return length;
}

int line_squares_of_rank(std::uint32_t rank, std::uint8_t* squares) {
    position_index* ix = &lib_positions;
    if (!index_ready(ix) || rank >= ix->ranks) return 0;
    return squares_of_rank(ix, rank, squares);
}

static std::uint8_t side_of(int k) { return static_cast<std::uint8_t>((k & 1) ? 1 : 2); }

// The first symmetry (up to last) that turns position a into position b; -1
// when none does.
static int relation(const std::uint8_t* a, int a_count, const std::uint8_t* b, int b_count, int last) {
    if (a_count != b_count || a_count == 0) return -1;
    for (int k = 1; k <= b_count; ++k) side_on[b[k]] = side_of(k);
    int found = -1;
    for (int s = 0; s <= last && found < 0; ++s) {
        const std::uint8_t* under = SYMMETRIC_SQUARES.of[s];
        int k = 1;
        while (k <= a_count && side_on[under[a[k]]] == side_of(k)) ++k;
        if (k > a_count) found = s;
    }
    for (int k = 1; k <= b_count; ++k) side_on[b[k]] = 0;
    return found;
}

static int last_symmetry(int fold) { return fold ? SYMMETRIES - 1 : SYM_AS_PLAYED; }

// The key of a line's position, as the walk made it.
static std::uint64_t key_of_squares(const position_index* ix, const std::uint8_t* squares, int length) {
    std::uint64_t forms[SYMMETRIES] = {};
    for (int d = 1; d <= length; ++d) {
        const std::uint64_t* stone = zobrist.key[(d & 1) ? 0 : 1][squares[d]];
        for (int s = 0; s < SYMMETRIES; ++s) forms[s] ^= stone[s];
    }
    std::uint64_t key = ~std::uint64_t{0};
    for (int s = 0; s < SYMMETRIES; ++s) key = forms[s] < key ? forms[s] : key;
    return key & ix->built_mask & KEY_KEPT;
}

// The ranks that share rank's key, highest first; visit gets those on rank's
// position, with the symmetry and the visit's own context, and returns 0 to
// stop.
typedef int (*rank_visit)(void* context, std::uint32_t member, int symmetry);

static std::uint32_t bucket_start(const position_index* ix, std::uint32_t b) { return b != 0 ? ix->bucket_end[b - 1] : 0; }

// The ranks on the position of squares[1..count] (a line's squares, or any
// stones in that order of sides), highest first; own is the rank the
// squares are the line of, which needs no comparing, or ranks when none.
static void ranks_on_squares(const position_index* ix, const std::uint8_t* squares, int count, std::uint32_t own,
                             int fold, rank_visit visit, void* context) {
    std::uint8_t other[MAX_LINE + 1];
    std::uint64_t key = key_of_squares(ix, squares, count);
    std::uint32_t b = bucket_of(ix, key);
    for (std::uint32_t i = ix->bucket_end[b]; i-- > bucket_start(ix, b);) {
        std::uint64_t pair = ix->key_rank[i];
        if (pair_key(pair) != key) continue;
        std::uint32_t m = pair_rank(pair);
        int s = m == own ? SYM_AS_PLAYED
                         : relation(squares, count, other, squares_of_rank(ix, m, other), last_symmetry(fold));
        if (s >= 0 && !visit(context, m, s)) return;
    }
}

static void same_key_ranks(const position_index* ix, std::uint32_t rank, int fold, rank_visit visit, void* context) {
    std::uint8_t squares[MAX_LINE + 1];
    int count = squares_of_rank(ix, rank, squares);
    ranks_on_squares(ix, squares, count, rank, fold, visit, context);
}

// Whether a rank is the first of its position: cleared by a lower member.
struct first_question {
    std::uint32_t rank;
    int is_first;
};

static int stop_at_lower(void* context, std::uint32_t member, int) {
    first_question* q = static_cast<first_question*>(context);
    if (member < q->rank) q->is_first = 0;
    return q->is_first;
}

typedef void (*member_visit)(std::uint32_t member, int symmetry);

static int pass_member(void* context, std::uint32_t member, int symmetry) {
    (*static_cast<member_visit*>(context))(member, symmetry);
    return 1;
}

int position_first(std::uint32_t rank, int fold) {
    position_index* ix = &lib_positions;
    if (!index_ready(ix) || rank >= ix->ranks) return 0;
    first_question q = {rank, 1};
    same_key_ranks(ix, rank, fold, stop_at_lower, &q);
    return q.is_first;
}

void position_members(std::uint32_t rank, int fold, void (*visit)(std::uint32_t member, int symmetry)) {
    position_index* ix = &lib_positions;
    if (!index_ready(ix) || rank >= ix->ranks) return;
    member_visit pass = visit;
    same_key_ranks(ix, rank, fold, pass_member, &pass);
}

int positions_of_stones(const std::uint8_t* squares, int count, int (*visit)(void* context, std::uint32_t rank, int symmetry),
                        void* context) {
    position_index* ix = &lib_positions;
    if (!index_ready(ix)) return 0;
    if (count >= 1 && count <= MAX_LINE && ix->ranks != 0) ranks_on_squares(ix, squares, count, ix->ranks, 1, visit, context);
    return 1;
}

// ---------------------------------------------------------------------------
// Every position at once: which rank is the first of its position, and which
// of those has company, in any orientation and as played alike. Each
// bucket's pairs are read once, lowest rank first; a rank is compared stone
// by stone only with the firsts of its bucket that have its key, so a
// position reached by k lines costs k comparisons, each as long as the line.

constexpr std::uint8_t RANK_FIRST = 1;    // no lower rank stands on its position
constexpr std::uint8_t RANK_SHARED = 2;   // a first with other ranks on its position
constexpr int AS_PLAYED_SHIFT = 2;        // the bits as played, above those of any orientation

constexpr std::uint8_t FIRST_ALONE = RANK_FIRST | RANK_FIRST << AS_PLAYED_SHIFT;   // every rank's class at the start

static int class_shift(int fold) { return fold ? 0 : AS_PLAYED_SHIFT; }

// What classifying one bucket works with: the firsts found so far (as pairs),
// for each way of counting, each as long as the fullest bucket, and how many
// ranks joined a first.
struct class_scratch {
    std::uint64_t* firsts[2];
    std::uint32_t joined[2];
    std::uint8_t squares[MAX_LINE + 1];   // the line of the rank being classified
    std::uint8_t other[MAX_LINE + 1];     // the line of a first it is compared with
    std::uint32_t other_rank;             // whose line other holds, while its length is other_length
    int other_length;
};

// pairs[0..count-1]: a bucket, lowest rank first. Every rank starts first and
// alone (FIRST_ALONE): only the classes of ranks that share a position are
// written.
static void classify_bucket(position_index* ix, class_scratch* c, const std::uint64_t* pairs, std::uint32_t count) {
    std::uint32_t first_count[2] = {0, 0};
    std::uint8_t* rank_class = ix->rank_class;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t pair = pairs[i];
        std::uint32_t m = pair_rank(pair);
        std::uint64_t key = pair_key(pair);
        // Most keys are the only ones of their bucket: such a rank is a first
        // both ways, with no list to look through.
        int shared = 0;
        for (std::uint32_t j = 0; j < i; ++j) shared |= pair_key(pairs[j]) == key;
        if (!shared) {
            c->firsts[0][first_count[0]++] = pair;
            c->firsts[1][first_count[1]++] = pair;
            continue;
        }
        std::uint8_t bits = 0;
        int length = -1;
        for (int fold = 0; fold <= 1; ++fold) {
            std::uint64_t* firsts = c->firsts[fold];
            std::uint32_t f = 0;
            for (; f < first_count[fold]; ++f) {
                if (pair_key(firsts[f]) != key) continue;
                std::uint32_t first = pair_rank(firsts[f]);
                if (length < 0) length = squares_of_rank(ix, m, c->squares);
                // Both ways of counting mostly ask about the same first.
                if (c->other_length < 0 || c->other_rank != first) {
                    c->other_rank = first;
                    c->other_length = squares_of_rank(ix, first, c->other);
                }
                if (relation(c->other, c->other_length, c->squares, length, last_symmetry(fold)) >= 0) break;
            }
            if (f < first_count[fold]) {
                rank_class[pair_rank(firsts[f])] |= static_cast<std::uint8_t>(RANK_SHARED << class_shift(fold));
                ++c->joined[fold];
            } else {
                bits |= static_cast<std::uint8_t>(RANK_FIRST << class_shift(fold));
                firsts[first_count[fold]++] = pair;
            }
        }
        if (bits != FIRST_ALONE) rank_class[m] = bits;
    }
}

static int reserve_classes(position_index* ix) {
    if (ix->rank_class_capacity >= ix->ranks) return 1;
    big_block_give_back(ix->rank_class, ix->rank_class_capacity);
    ix->rank_class = static_cast<std::uint8_t*>(big_block_take(ix->ranks));
    ix->rank_class_capacity = ix->rank_class != nullptr ? ix->ranks : 0;
    return ix->rank_class != nullptr;
}

static int classify(position_index* ix) {
    if (!index_ready(ix)) return 0;
    if (ix->classified_build == ix->builds) return 1;
    if (!reserve_classes(ix)) return 0;
    std::memset(ix->rank_class, FIRST_ALONE, ix->ranks);
    class_scratch c;
    c.joined[0] = c.joined[1] = 0;
    std::size_t firsts = std::size_t{ix->largest_bucket} + 1;
    c.firsts[0] = static_cast<std::uint64_t*>(std::malloc(2 * firsts * sizeof *c.firsts[0]));
    if (c.firsts[0] == nullptr) return 0;
    c.firsts[1] = c.firsts[0] + firsts;
    std::uint32_t ranks = ix->ranks;
    c.other_length = -1;
    std::uint32_t buckets = std::uint32_t{1} << ix->bucket_bits;
    for (std::uint32_t b = 0; ranks != 0 && b < buckets; ++b) {
        std::uint32_t start = bucket_start(ix, b);
        std::uint32_t count = ix->bucket_end[b] - start;
        if (count > 1) classify_bucket(ix, &c, ix->key_rank + start, count);
    }
    std::free(c.firsts[0]);
    ix->distinct[0] = ranks - c.joined[0];
    ix->distinct[1] = ranks - c.joined[1];
    ix->classified_build = ix->builds;
    return 1;
}

int position_first_of_several(std::uint32_t rank, int fold) {
    position_index* ix = &lib_positions;
    if (!classify(ix) || rank >= ix->ranks) return 0;
    return (ix->rank_class[rank] >> class_shift(fold) & RANK_SHARED) != 0;
}

int positions_sorted_out() { return classify(&lib_positions); }

std::uint32_t positions_distinct(int fold) {
    position_index* ix = &lib_positions;
    if (!classify(ix)) return 0;
    return ix->distinct[fold ? 1 : 0];
}

// ---------------------------------------------------------------------------
// The next line to the same position

// What the walk over the current position's ranks finds.
struct same_position_found {
    std::uint32_t asked;     // the current rank
    std::uint32_t others;    // other nodes on the position
    std::uint32_t lower;     // of them below the current rank
    std::uint32_t next;      // the lowest rank above the current one, or the lowest of all
    int next_symmetry;
    int wrapped;             // 1 when next is the lowest of all
};

// Members come highest first: the last seen above the asked rank, and the
// last of all, are the lowest.
static int note_same_position(void* context, std::uint32_t member, int symmetry) {
    same_position_found* found = static_cast<same_position_found*>(context);
    if (member == found->asked) return 1;
    ++found->others;
    if (member < found->asked) ++found->lower;
    if (member > found->asked || found->wrapped) {
        found->wrapped = member < found->asked;
        found->next = member;
        found->next_symmetry = symmetry;
    }
    return 1;
}

same_position_report find_same_position() {
    same_position_report report = {SAME_NOTHING, 0, 0, SYM_AS_PLAYED, 0};
    if (move_count == 0) return report;
    position_index* ix = &lib_positions;
    if (!index_ready(ix)) {
        report.outcome = SAME_NOT_INDEXED;
        return report;
    }
    std::uint32_t rank = rank_of_line();
    if (rank >= ix->ranks) return report;
    same_position_found found = {rank, 0, 0, 0, SYM_AS_PLAYED, 1};
    same_key_ranks(ix, rank, 1, note_same_position, &found);
    if (found.others == 0) {
        report.outcome = SAME_NONE;
        return report;
    }
    report.outcome = SAME_FOUND;
    report.place = found.wrapped ? 1 : found.lower + 2;
    report.count = found.others + 1;
    report.symmetry = found.next_symmetry;
    report.target = found.next;
    return report;
}

static void go_to_rank(std::uint32_t rank) {
    std::uint32_t path[MAX_LINE + 1];
    int length = line_of_rank(rank, path);
    if (length == 0) return;
    for (int k = 1; k <= length; ++k) move_path[k] = path[k];
    move_count = static_cast<std::uint16_t>(length);
    the_index = move_path[length];
    cursor_to_pos(lib_pool[the_index].pos);
}

same_position_report go_to_same_position() {
    same_position_report report = find_same_position();
    if (report.outcome == SAME_FOUND) go_to_rank(report.target);
    return report;
}
