// tovrek-lib positions: every position the library reaches by more than one
// line, through the library's own position index. One block a position, in
// the pre-order of its first line: the number of stones, then each line to
// it, its moves in the notation of dump.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "state/state.h"
#include "files/reader.h"
#include "library/positions.h"
#include "tool/tool.h"

const char positions_about[] =
    "Lists every position the library reaches by more than one line (the same\n"
    "stones of each side, in another order of moves), one block a position:\n"
    "\n"
    "  4 stones\n"
    "    h8 g9 i9 h10\n"
    "    h8 h10 i9 g9\n"
    "\n"
    "Blocks come in the order of their first line in the library, the lines of\n"
    "a block in the same order, with an empty line between two blocks.\n";

static int fold_given = 0;   // --fold

const tool_option positions_options[] = {
    tool_flag("--fold", &fold_given,
              "count the board turned or mirrored about its centre as the same position: each line is followed by "
              "how it stands to the block's first line (as played, turned 90, turned 180, turned 270 clockwise, "
              "mirrored left-right, mirrored top-bottom, mirrored on a15-o1, mirrored on a1-o15)"),
    tool_output("OUT.txt", "write to OUT.txt instead of standard output"),
    tool_force("replace OUT.txt when it exists"),
    {},
};

const char positions_notes[] =
    "Exit status: 0 when the file was read whole, 1 when it could not be read,\n"
    "was damaged or empty, or did not fit (what was read is still listed), or\n"
    "when there was not enough memory to find its positions (nothing is\n"
    "listed), 2 for a usage error.\n";

// ---------------------------------------------------------------------------
// A block

static std::vector<std::pair<std::uint32_t, int>> members;   // rank, symmetry to the first

static void collect_member(std::uint32_t member, int symmetry) { members.push_back({member, symmetry}); }

static void out_line(std::uint32_t rank) {
    std::uint8_t squares[MAX_LINE + 1];
    int length = line_squares_of_rank(rank, squares);
    for (int k = 1; k <= length; ++k) {
        char name[4];
        square_name(squares[k], name);
        out_format("%s%s", k == 1 ? "  " : " ", name);
    }
}

// The block of the position whose first line is rank; 1 when it was shown
// (more than one line reaches it).
static int out_block(std::uint32_t rank, int fold, int blocks_before) {
    members.clear();
    position_members(rank, fold, collect_member);
    if (members.size() < 2) return 0;
    std::sort(members.begin(), members.end());
    std::uint8_t squares[MAX_LINE + 1];
    out_format("%s%d stones\n", blocks_before ? "\n" : "", line_squares_of_rank(rank, squares));
    for (const auto& [member, symmetry] : members) {
        out_line(member);
        if (fold) out_format(" (%s)", symmetry_name(symmetry));
        out_text("\n");
    }
    return 1;
}

static void out_positions(int fold) {
    if (!positions_ready()) return;
    int blocks = 0;
    for (std::uint32_t rank = 0; rank < position_ranks(); ++rank) {
        if (position_first_of_several(rank, fold)) blocks += out_block(rank, fold, blocks);
    }
}

// ---------------------------------------------------------------------------
// The command, and the line info shows

int out_positions_count(int has_moves) {
    if (has_moves && !positions_sorted_out()) return 0;
    std::uint32_t folded = has_moves ? positions_distinct(1) : 0;
    std::uint32_t as_played = has_moves ? positions_distinct(0) : 0;
    out_format("  distinct positions %lu (%lu as played)\n", static_cast<unsigned long>(folded),
               static_cast<unsigned long>(as_played));
    return 1;
}

int run_positions(const tool_args* args) {
    const char* file = args->inputs[0];
    if (!tool_load(file)) return tool_fail(file, tool_open_error());
    const char* problem = tool_read_problem();
    // The index is built before anything is written: without its memory
    // there is no list to give, and an empty one would read as "none".
    if (last_read.added != 0 && !positions_sorted_out()) {
        if (problem != nullptr) tool_fail(file, problem);
        return tool_fail(file, "not enough memory to find its positions");
    }
    if (!out_open(args->output, args->force)) return EXIT_FAILED;
    // An empty file gave no move: the centre move standing in for its root
    // is not the file's.
    if (last_read.added != 0) out_positions(fold_given);
    if (!out_close()) return EXIT_FAILED;
    return problem == nullptr ? EXIT_DONE : tool_fail(file, problem);
}
