// tovrek-lib merge: a new library, then each file added to it in the order
// given, as Ctrl-A adds a table, then saved as Ctrl-S saves. The merge is the
// editor's reader itself, so by default a move the library already holds
// keeps its comment and mark, and the centre move takes nothing from any
// file; what a file brought that was so kept out is counted and named, never
// dropped without a word, and --comments can take it in instead.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "state/geometry.h"
#include "state/state.h"
#include "files/reader.h"
#include "tool/tool.h"

const char merge_about[] =
    "Makes a new library holding only the centre move, adds each file to it in\n"
    "the order given exactly as TOVREK's Ctrl-A adds a table, and writes the\n"
    "result to OUT.DAT as Ctrl-S saves it. For each file it shows TOVREK's\n"
    "report: the moves added, the file's date and time, and the comments and\n"
    "marks added or what did not fit. A move already in the library keeps its\n"
    "comment and mark; the centre move keeps none from any file. The comments\n"
    "with another text and the marks a file has for such moves are counted as\n"
    "not taken (--verbose names each), unless --comments takes them.\n";

static const char* comments_choice = nullptr;   // --comments
static int verbose = 0;                         // --verbose

static const char* check_choice(const char* value) {
    for (const char* c : {"keep", "theirs", "join"})
        if (std::strcmp(value, c) == 0) return nullptr;
    return "--comments takes keep, theirs or join";
}

const tool_option merge_options[] = {
    tool_output("OUT.DAT", "the new library (required)"),
    tool_force("replace OUT.DAT when it exists"),
    tool_text("--comments", "keep|theirs|join", &comments_choice, "keep", check_choice,
              "for a move the library holds already: keep its own comment and mark (default, as the editor "
              "does), take the file's in its place (theirs), or join both comments with \" / \" within 70 "
              "characters and take the mark (join)"),
    tool_flag("--verbose", &verbose, "name each comment and mark not taken, or cut in a join, with its line"),
    {},
};

const char merge_notes[] =
    "Exit status: 0 when every file was added whole; 1 when a file could not be\n"
    "read (nothing is written), or was damaged or empty, or did not fit in the\n"
    "16000000 moves and 160000000 comment bytes a library holds at most\n"
    "(OUT.DAT then holds what did), or when a comment or mark of a file was not\n"
    "taken or a joined comment was cut; 2 for a usage error.\n";

// What --verbose names for the file being read, as the reader tells it.
static std::vector<std::string> not_taken;

static void note_not_taken(int depth, int what) {
    if (!verbose) return;
    std::string line = "    ";
    for (int k = 1; k <= depth; ++k) {
        char name[4];
        square_name(k == 1 ? CENTRE_POS : lib_pool[move_path[k]].pos, name);
        line += name;
        line += k < depth ? " " : ":";
    }
    if (what == NOT_TAKEN_MARK) line += " mark not taken";
    else if (what == NOT_TAKEN_CUT) line += " comment cut to \"" + stored_comment_utf8() + "\"";
    else line += " comment not taken: \"" + stored_comment_utf8() + "\"";
    not_taken.push_back(line + "\n");
}

// The counts of what the file brought for moves the library held; 1 when
// anything of it was lost (not taken, or cut).
static int out_not_taken() {
    const read_report& r = last_read;
    const struct {
        std::uint32_t count;
        const char* what;
    } counts[] = {{r.comments_not_taken, "Comments not taken"}, {r.marks_not_taken, "Marks not taken"},
                  {r.comments_replaced, "Comments replaced"},   {r.comments_joined, "Comments joined"},
                  {r.comments_cut, "Comments cut"}};
    for (const auto& c : counts)
        if (c.count != 0) out_format("  %s: %lu\n", c.what, static_cast<unsigned long>(c.count));
    for (const std::string& line : not_taken) out_text(line.c_str());
    not_taken.clear();
    return r.comments_not_taken != 0 || r.marks_not_taken != 0 || r.comments_cut != 0;
}

static std::string counted(std::uint32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "1 comment and 2 marks not taken", "1 comment cut in the join".
static std::string lost_reason() {
    const read_report& r = last_read;
    std::string reason;
    if (r.comments_not_taken != 0 || r.marks_not_taken != 0) {
        if (r.comments_not_taken != 0) reason = counted(r.comments_not_taken, "comment", "comments");
        if (r.comments_not_taken != 0 && r.marks_not_taken != 0) reason += " and ";
        if (r.marks_not_taken != 0) reason += counted(r.marks_not_taken, "mark", "marks");
        reason += " not taken";
    }
    if (r.comments_cut != 0) {
        if (!reason.empty()) reason += "; ";
        reason += counted(r.comments_cut, "comment", "comments") + " cut in the join";
    }
    return reason;
}

static merge_choice chosen() {
    if (std::strcmp(comments_choice, "theirs") == 0) return MERGE_THEIRS;
    if (std::strcmp(comments_choice, "join") == 0) return MERGE_JOIN;
    return MERGE_KEEP;
}

static int merge_files(const tool_args* args, int* whole) {
    for (const char* file : args->inputs) {
        not_taken.clear();
        if (!tool_merge_file(file)) {
            out_close();
            return tool_fail(file, tool_open_error());
        }
        out_format("%s\n", tool_shown(file).c_str());
        out_read_report("  ");
        if (out_not_taken()) {
            std::fflush(stdout);
            tool_fail(file, lost_reason().c_str());
            *whole = 0;
        }
        const char* problem = tool_read_problem();
        if (problem != nullptr) {
            std::fflush(stdout);
            tool_fail(file, problem);
            *whole = 0;
        }
    }
    return EXIT_DONE;
}

int run_merge(const tool_args* args) {
    const char* output = args->output;
    tool_new_library();
    out_open(nullptr, 0);
    int whole = 1;
    merge_comments = chosen();
    on_not_taken = note_not_taken;
    int status = merge_files(args, &whole);
    merge_comments = MERGE_KEEP;
    on_not_taken = nullptr;
    if (status != EXIT_DONE) return status;
    if (!tool_write_library(output, args->force)) {
        out_close();
        return EXIT_FAILED;
    }
    out_format("%s\n  Saved %lu moves\n", tool_shown(output).c_str(), static_cast<unsigned long>(lib_used));
    if (!out_close()) return EXIT_FAILED;
    return whole ? EXIT_DONE : EXIT_FAILED;
}
