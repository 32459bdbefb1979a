// The position index: one walk over the tree keeps a 64-bit key of the
// position along the line (Zobrist keys, the eight symmetric forms side by
// side, the smallest of them the key), and nodes whose keys are equal are
// then compared stone by stone, so two positions that only share a key are
// never taken for one.
#include "library/positions.h"

#include <cstdlib>
#include <cstring>

#include "state/state.h"
#include "library/line.h"
#include "screen/panel.h"

std::uint64_t position_key_mask = ~std::uint64_t{0};

// ---------------------------------------------------------------------------
// Symmetries and keys

// Squares are x + 16 * (y - 1) with x and y 1..15, y down the board as drawn.
// Each symmetry maps (u, v) = (x - 8, y - 8) as the table says.
static const int SYM_UU[SYMMETRIES] = {1, 0, -1, 0, -1, 1, 0, 0};   // u' = uu * u + uv * v
static const int SYM_UV[SYMMETRIES] = {0, -1, 0, 1, 0, 0, 1, -1};
static const int SYM_VU[SYMMETRIES] = {0, 1, 0, -1, 0, 0, 1, -1};   // v' = vu * u + vv * v
static const int SYM_VV[SYMMETRIES] = {1, 0, -1, 0, 1, -1, 0, 0};

static const char* const SYM_NAMES[SYMMETRIES] = {
    "as played",           "turned 90",           "turned 180",         "turned 270",
    "mirrored left-right", "mirrored top-bottom", "mirrored on a15-o1", "mirrored on a1-o15",
};

static std::uint8_t sym_square[SYMMETRIES][256];
// zobrist[side][square][s]: the key of a stone of that side on the square
// once the board is turned by s, the eight in one cache line, so that a move
// updates all eight forms of the key at once.
alignas(64) static std::uint64_t zobrist[2][256][SYMMETRIES];
static int keys_made = 0;

static int is_square(int square) {
    int x = square % 16;
    return square >= 1 && square <= 239 && x >= 1;
}

static std::uint64_t splitmix(std::uint64_t* state) {
    std::uint64_t z = (*state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

static void make_symmetries() {
    for (int s = 0; s < SYMMETRIES; ++s) {
        for (int square = 0; square < 256; ++square) {
            sym_square[s][square] = 0;
            if (!is_square(square)) continue;
            int u = square % 16 - 8;
            int v = square / 16 + 1 - 8;
            int x = SYM_UU[s] * u + SYM_UV[s] * v + 8;
            int y = SYM_VU[s] * u + SYM_VV[s] * v + 8;
            sym_square[s][square] = static_cast<std::uint8_t>(x + 16 * (y - 1));
        }
    }
}

// Fixed keys, the same in every run.
static void make_keys() {
    if (keys_made) return;
    make_symmetries();
    std::uint64_t seed = 0x746f7672656b0019ull;
    std::uint64_t plain[2][256];
    for (int side = 0; side < 2; ++side)
        for (int square = 0; square < 256; ++square) plain[side][square] = is_square(square) ? splitmix(&seed) : 0;
    for (int side = 0; side < 2; ++side)
        for (int square = 0; square < 256; ++square)
            for (int s = 0; s < SYMMETRIES; ++s) zobrist[side][square][s] = plain[side][sym_square[s][square]];
    keys_made = 1;
}

const char* symmetry_name(int symmetry) {
    if (symmetry < 0 || symmetry >= SYMMETRIES) return "";
    return SYM_NAMES[symmetry];
}

std::uint8_t symmetric_square(int symmetry, std::uint8_t square) {
    if (symmetry < 0 || symmetry >= SYMMETRIES) return 0;
    make_keys();
    return sym_square[symmetry][square];
}

// ---------------------------------------------------------------------------
// The index's arena: by rank, the position's key and the next lower rank in
// the same bucket; by bucket, its highest rank. A bucket is picked by the
// key's low bits, one for every four to eight ranks, so the index takes at
// most 13 bytes a node. Ranks are kept plus one, 0 ending a list.

static std::uint64_t* rank_key = nullptr;
static std::uint32_t* rank_next = nullptr;
static std::uint32_t* bucket_top = nullptr;
static std::uint32_t rank_capacity = 0;
static std::uint32_t bucket_capacity = 0;
static std::uint32_t bucket_mask = 0;
static std::uint32_t ranks_indexed = 0;

static int index_built = 0;
static std::uint32_t built_generation = 0;
static std::uint64_t built_mask = 0;
static std::uint32_t build_count = 0;

// What was there is of no use to a new build, so the memory is taken anew
// rather than copied.
static int reserve_ranks(std::uint32_t ranks) {
    if (ranks <= rank_capacity) return 1;
    std::free(rank_key);
    std::free(rank_next);
    rank_key = static_cast<std::uint64_t*>(std::malloc(std::size_t{ranks} * sizeof *rank_key));
    rank_next = static_cast<std::uint32_t*>(std::malloc(std::size_t{ranks} * sizeof *rank_next));
    rank_capacity = rank_key != nullptr && rank_next != nullptr ? ranks : 0;
    return rank_capacity != 0;
}

static int reserve_buckets(std::uint32_t buckets) {
    if (buckets <= bucket_capacity) return 1;
    std::free(bucket_top);
    bucket_top = static_cast<std::uint32_t*>(std::malloc(std::size_t{buckets} * sizeof *bucket_top));
    bucket_capacity = bucket_top != nullptr ? buckets : 0;
    return bucket_capacity != 0;
}

// A power of two, one bucket for four to eight ranks: a list of a few ranks
// costs little to walk, and the buckets stay few enough for the caches.
static std::uint32_t buckets_for(std::uint32_t ranks) {
    std::uint32_t buckets = 1;
    while (buckets <= ranks / 8) buckets *= 2;
    return buckets;
}

// ---------------------------------------------------------------------------
// Building: one pre-order walk keeping the line and its keys by depth.

static std::uint64_t depth_keys[MAX_LINE + 1][SYMMETRIES];

// A node's bucket is far from the last one's, so the walk asks for it early
// and links the node a few nodes later, when it has come from memory; the
// nodes are still linked in rank order.
constexpr std::uint32_t LINK_DELAY = 16;
static std::uint32_t delayed_bucket[LINK_DELAY];

static inline void link_rank(std::uint32_t rank, std::uint32_t b) {
    rank_next[rank] = bucket_top[b];
    bucket_top[b] = rank + 1;
}

static inline void index_node(std::uint32_t rank, std::uint64_t key) {
    rank_key[rank] = key;
    std::uint32_t b = static_cast<std::uint32_t>(key) & bucket_mask;
    __builtin_prefetch(&bucket_top[b], 1);
    std::uint32_t slot = rank % LINK_DELAY;
    if (rank >= LINK_DELAY) link_rank(rank - LINK_DELAY, delayed_bucket[slot]);
    delayed_bucket[slot] = b;
}

static void link_delayed(std::uint32_t ranks) {
    std::uint32_t first = ranks > LINK_DELAY ? ranks - LINK_DELAY : 0;
    for (std::uint32_t rank = first; rank < ranks; ++rank) link_rank(rank, delayed_bucket[rank % LINK_DELAY]);
}

// The key of the position at depth d, whose last stone is on square: the
// eight forms updated from those of depth d - 1; the smallest is the key,
// the same whichever way the board is turned.
static inline std::uint64_t key_at(int d, std::uint8_t square) {
    const std::uint64_t* stone = zobrist[(d & 1) ? 0 : 1][square];
    std::uint64_t key = ~std::uint64_t{0};
    for (int s = 0; s < SYMMETRIES; ++s) {
        depth_keys[d][s] = depth_keys[d - 1][s] ^ stone[s];
        key = depth_keys[d][s] < key ? depth_keys[d][s] : key;
    }
    return key & position_key_mask;
}

static std::uint32_t walk_and_index(std::uint32_t ranks) {
    std::uint32_t path[MAX_LINE + 1];
    for (int s = 0; s < SYMMETRIES; ++s) depth_keys[0][s] = 0;
    std::uint32_t rank = 0;
    int d = 1;
    std::uint32_t n = 1;
    path[1] = 1;
    while (rank < ranks) {
        index_node(rank++, key_at(d, lib_pool[n].pos));
        std::uint32_t child = lib_pool[n].child;
        if (child != 0 && d < MAX_LINE) {
            path[++d] = n = child;
            continue;
        }
        while (d > 1 && lib_pool[path[d]].sibling == 0) --d;
        if (d <= 1) break;
        path[d] = n = lib_pool[path[d]].sibling;
    }
    return rank;
}

static int build_index() {
    make_keys();
    index_built = 0;
    std::uint32_t ranks = lib_used;
    ranks_indexed = 0;
    if (ranks != 0) {
        std::uint32_t buckets = buckets_for(ranks);
        if (!reserve_ranks(ranks) || !reserve_buckets(buckets)) return 0;
        bucket_mask = buckets - 1;
        std::memset(bucket_top, 0, std::size_t{buckets} * sizeof *bucket_top);
        ranks_indexed = walk_and_index(ranks);
        link_delayed(ranks_indexed);
    }
    index_built = 1;
    built_generation = lib_generation;
    built_mask = position_key_mask;
    ++build_count;
    return 1;
}

int positions_ready() {
    if (index_built && built_generation == lib_generation && built_mask == position_key_mask) return 1;
    return build_index();
}

std::uint32_t positions_builds() { return build_count; }

std::uint32_t position_ranks() { return ranks_indexed; }

std::uint64_t positions_memory() {
    return std::uint64_t{rank_capacity} * (sizeof *rank_key + sizeof *rank_next) +
           std::uint64_t{bucket_capacity} * sizeof *bucket_top;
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

static int squares_of_path(const std::uint32_t* path, int length, std::uint8_t* squares) {
    for (int k = 1; k <= length; ++k) squares[k] = lib_pool[path[k]].pos;
    return length;
}

static int squares_of_rank(std::uint32_t rank, std::uint8_t* squares) {
    std::uint32_t path[MAX_LINE + 1];
    return squares_of_path(path, line_of_rank(rank, path), squares);
}

static std::uint8_t side_of(int k) { return static_cast<std::uint8_t>((k & 1) ? 1 : 2); }

// The first symmetry (up to last) that turns position a into position b; -1
// when none does.
static int relation(const std::uint8_t* a, int a_count, const std::uint8_t* b, int b_count, int last) {
    if (a_count != b_count || a_count == 0) return -1;
    for (int k = 1; k <= b_count; ++k) side_on[b[k]] = side_of(k);
    int found = -1;
    for (int s = 0; s <= last && found < 0; ++s) {
        int k = 1;
        while (k <= a_count && side_on[sym_square[s][a[k]]] == side_of(k)) ++k;
        if (k > a_count) found = s;
    }
    for (int k = 1; k <= b_count; ++k) side_on[b[k]] = 0;
    return found;
}

static int last_symmetry(int fold) { return fold ? SYMMETRIES - 1 : SYM_AS_PLAYED; }

// The ranks of the bucket of rank's key that share the key, highest first;
// visit gets those on rank's position, with the symmetry, and returns 0 to
// stop. Rank's own line is looked up only when another rank shares its key.
typedef int (*rank_visit)(std::uint32_t member, int symmetry);

static void same_key_ranks(std::uint32_t rank, int fold, rank_visit visit) {
    std::uint64_t key = rank_key[rank];
    std::uint8_t squares[MAX_LINE + 1];
    std::uint8_t other[MAX_LINE + 1];
    int count = -1;
    for (std::uint32_t e = bucket_top[static_cast<std::uint32_t>(key) & bucket_mask]; e != 0; e = rank_next[e - 1]) {
        std::uint32_t m = e - 1;
        if (rank_key[m] != key) continue;
        int s = SYM_AS_PLAYED;
        if (m != rank) {
            if (count < 0) count = squares_of_rank(rank, squares);
            s = relation(squares, count, other, squares_of_rank(m, other), last_symmetry(fold));
        }
        if (s >= 0 && !visit(m, s)) return;
    }
}

// What the visits below work on: the rank asked about and their findings.
static std::uint32_t asked_rank = 0;
static int asked_is_first = 0;
static void (*member_visit)(std::uint32_t member, int symmetry) = nullptr;

static int stop_at_lower(std::uint32_t member, int) {
    if (member < asked_rank) asked_is_first = 0;
    return asked_is_first;
}

static int pass_member(std::uint32_t member, int symmetry) {
    member_visit(member, symmetry);
    return 1;
}

int position_first(std::uint32_t rank, int fold) {
    if (!positions_ready() || rank >= ranks_indexed) return 0;
    asked_rank = rank;
    asked_is_first = 1;
    same_key_ranks(rank, fold, stop_at_lower);
    return asked_is_first;
}

void position_members(std::uint32_t rank, int fold, void (*visit)(std::uint32_t member, int symmetry)) {
    if (!positions_ready() || rank >= ranks_indexed) return;
    member_visit = visit;
    same_key_ranks(rank, fold, pass_member);
}

std::uint32_t positions_distinct(int fold) {
    if (!positions_ready()) return 0;
    std::uint32_t distinct = 0;
    for (std::uint32_t rank = 0; rank < ranks_indexed; ++rank) distinct += position_first(rank, fold);
    return distinct;
}

// ---------------------------------------------------------------------------
// The editor's key

struct same_position_found {
    std::uint32_t others;    // other nodes on the position
    std::uint32_t lower;     // of them below the current rank
    std::uint32_t next;      // the lowest rank above the current one, or the lowest of all
    int next_symmetry;
    int wrapped;             // 1 when next is the lowest of all
};

static same_position_found found;

// Members come highest first: the last seen above the asked rank, and the
// last of all, are the lowest.
static int note_same_position(std::uint32_t member, int symmetry) {
    if (member == asked_rank) return 1;
    ++found.others;
    if (member < asked_rank) ++found.lower;
    if (member > asked_rank || found.wrapped) {
        found.wrapped = member < asked_rank;
        found.next = member;
        found.next_symmetry = symmetry;
    }
    return 1;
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

void same_position_command() {
    if (move_count == 0) return;
    if (!positions_ready()) {
        show_at(17, 50, "NO SPACE: Positions not indexed");
        return;
    }
    std::uint32_t rank = rank_of_line();
    if (rank >= ranks_indexed) return;
    asked_rank = rank;
    found = same_position_found{0, 0, 0, SYM_AS_PLAYED, 1};
    same_key_ranks(rank, 1, note_same_position);
    if (found.others == 0) {
        show_at(17, 50, "No other line");
        return;
    }
    std::uint32_t place = found.wrapped ? 1 : found.lower + 2;
    go_to_rank(found.next);
    show_at(17, 50, "Same position %d of %d", static_cast<int>(place), static_cast<int>(found.others + 1));
    show_at(18, 50, "%s", symmetry_name(found.next_symmetry));
}
