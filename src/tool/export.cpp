// tovrek-lib export: the library as one SGF game tree, a node per move and a
// variation per reply. The walk keeps the line from the root on walk_stack,
// so no line is too deep for it.

#include <cstddef>
#include <cstring>

#include "state/state.h"
#include "records/sgf.h"
#include "rules/rules.h"
#include "tool/rules_args.h"
#include "tool/tool.h"

const char export_about[] =
    "Writes the library FILE as one SGF game tree (FF[4], GM[4], SZ[15], UTF-8):\n"
    "a node per move, the first player's as B, the second player's as W, the\n"
    "replies of a position as variations, a comment as C, a mark as HO[1], the\n"
    "editor's flag bits 3..0 of a move, when set, as XF[1] to XF[15].\n";

static const char* export_rule = nullptr;   // --rule

const tool_option export_options[] = {
    tool_text("--rule", "R", &export_rule, nullptr, rule_problem,
              "the rule the library is played under, written as RU[R] (freestyle, standard or renju; none writes "
              "no RU)"),
    tool_output("OUT.sgf", "write to OUT.sgf (never over an existing file) instead of standard output"),
    tool_force("write over an existing OUT.sgf"),
    {},
};

const char export_notes[] =
    "Exit status: 0 written, 1 the library was damaged (what could be read is\n"
    "written) or could not be read or written, 2 usage.\n";

static char* put_text(char* at, const char* text, std::size_t length) {
    std::memcpy(at, text, length);
    return at + length;
}

// One node on its own line: "(" when it begins a variation, the move, the mark
// and the comment, made up in one buffer and written as one span.
static void put_node(std::uint32_t n, int depth, int opens) {
    char node[16 + sizeof SGF_FLAGS_PROPERTY + 2 * 4 * COMMENT_MAX + 8];
    char* at = opens ? put_text(node, "\n(;", 3) : put_text(node, "\n;", 2);
    at = put_text(at, depth % 2 == 1 ? "B[" : "W[", 2);
    sgf_point(lib_pool[n].pos, at);
    at += 2;
    *at++ = ']';
    std::uint8_t flags = lib_pool[n].flags;
    if (flags & FLAG_MARK) at = put_text(at, "HO[1]", 5);
    // The editor's flag bits 3..0, which SGF has no property for.
    if (flags & 0x0F) {
        int bits = flags & 0x0F;
        at = put_text(at, SGF_FLAGS_PROPERTY, sizeof SGF_FLAGS_PROPERTY - 1);
        *at++ = '[';
        if (bits >= 10) *at++ = '1';
        *at++ = static_cast<char>('0' + bits % 10);
        *at++ = ']';
    }
    char comment[4 * COMMENT_MAX + 1];
    int length = comment_utf8(n, comment, sizeof comment);
    if (length > 0) {
        // A text value: ']' and '\\' escaped.
        at = put_text(at, "C[", 2);
        for (int k = 0; k < length; ++k) {
            if (comment[k] == ']' || comment[k] == '\\') *at++ = '\\';
            *at++ = comment[k];
        }
        *at++ = ']';
    }
    out_bytes(node, static_cast<std::size_t>(at - node));
}

static int has_variations(std::uint32_t parent) {
    return lib_pool[lib_pool[parent].child].sibling != 0;
}

// Pre-order over the tree with walk_stack[d] the node at depth d: down the
// first reply while there is one, then up, closing each variation that ends,
// to the first node with a younger sibling.
static void put_tree() {
    int depth = 1;
    walk_stack[1] = 1;
    put_node(1, 1, 0);
    for (;;) {
        std::uint32_t child = lib_pool[walk_stack[depth]].child;
        if (child != 0 && depth + 1 < WALK_STACK_SIZE) {
            walk_stack[++depth] = child;
            put_node(child, depth, has_variations(walk_stack[depth - 1]));
            continue;
        }
        for (;;) {
            if (depth == 1) return;
            std::uint32_t n = walk_stack[depth];
            std::uint32_t parent = walk_stack[depth - 1];
            if (has_variations(parent)) out_text(")");
            if (lib_pool[n].sibling != 0) {
                walk_stack[depth] = lib_pool[n].sibling;
                put_node(walk_stack[depth], depth, 1);
                break;
            }
            depth--;
        }
    }
}

int run_export(const tool_args* args) {
    const char* in = args->inputs[0];
    if (!tool_load(in)) return tool_fail(in, tool_open_error());
    // A library read only in part is still written as far as it was read.
    const char* problem = tool_read_problem();
    if (problem != nullptr) tool_fail(in, problem);
    if (!out_open(args->output, args->force)) return EXIT_FAILED;
    out_hold();
    out_text("(;FF[4]GM[4]SZ[15]CA[UTF-8]AP[TOVREK:");
    out_text(tool_version);
    out_text("]");
    int rule = export_rule == nullptr ? RULE_NONE : rule_from_name(export_rule);
    if (rule != RULE_NONE) {
        out_text("RU[");
        out_text(rule_name(rule));
        out_text("]");
    }
    put_tree();
    out_text(")\n");
    if (!out_close()) return EXIT_FAILED;
    return problem == nullptr ? EXIT_DONE : EXIT_FAILED;
}
