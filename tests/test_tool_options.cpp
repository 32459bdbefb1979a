// The command table of tovrek-lib and the parser that reads it: every row's
// checks agree with its options, the --help of each command shows what its
// table takes, the checks come in the order the commands always made them,
// and a command run twice in one process starts from its defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "library/line.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "support/tool_run.h"
#include "tool/tool.h"

namespace {

int count_kind(const tool_command& c, tool_option_kind kind) {
    int n = 0;
    for (const tool_option* o = c.options; o->kind != OPT_END; ++o) n += o->kind == kind;
    return n;
}

TEST(ToolOptions, EachRowsChecksAgreeWithItsOptions) {
    ASSERT_EQ(tool_command_count, 13);
    for (int i = 0; i < tool_command_count; ++i) {
        const tool_command& c = tool_commands[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tool_find_command(c.name), &c);
        // Every command takes input files, one or more than one, but judge
        // and vcf, whose position is given by options (vcf's library with --all).
        const int by_position = std::strcmp(c.name, "judge") == 0 || std::strcmp(c.name, "vcf") == 0;
        EXPECT_EQ(((c.checks & TOOL_ONE_INPUT) != 0) + ((c.checks & TOOL_INPUTS) != 0), by_position ? 0 : 1);
        const int writes = (c.checks & (TOOL_WRITES | TOOL_WRITES_REQUIRED)) != 0;
        EXPECT_FALSE((c.checks & TOOL_WRITES) && (c.checks & TOOL_WRITES_REQUIRED));
        EXPECT_EQ(count_kind(c, OPT_OUTPUT), writes);
        EXPECT_LE(count_kind(c, OPT_INTO), writes);
        // A command that writes refuses an output that is one of its inputs
        // and lets --force replace an existing output, and only such a command.
        EXPECT_EQ((c.checks & TOOL_OUTPUT_NOT_INPUT) != 0, writes);
        EXPECT_EQ((c.checks & TOOL_FORCE) != 0, writes);
        EXPECT_EQ(count_kind(c, OPT_FORCE), writes);
        std::set<std::string> names;
        for (const tool_option* o = c.options; o->kind != OPT_END; ++o) {
            SCOPED_TRACE(o->name);
            EXPECT_TRUE(names.insert(o->name).second) << "twice in the table";
            EXPECT_EQ(o->name[0], '-');
            EXPECT_NE(std::strcmp(o->name, "--help"), 0);
            EXPECT_TRUE(o->help != nullptr && o->help[0] != '\0');
            const int valued = o->kind == OPT_TEXT || o->kind == OPT_NUMBER || o->kind == OPT_OUTPUT ||
                               o->kind == OPT_INTO;
            EXPECT_EQ(o->value_name != nullptr, valued);
            EXPECT_EQ(o->number != nullptr, o->kind == OPT_FLAG || o->kind == OPT_NUMBER);
            EXPECT_EQ(o->text != nullptr, o->kind == OPT_TEXT);
            EXPECT_TRUE(o->kind != OPT_NUMBER || o->low < o->high);
        }
    }
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The help's line that begins with the option (after two spaces), or "".
std::string option_line(const std::vector<std::string>& lines, const std::string& words) {
    for (const std::string& l : lines) {
        if (l.rfind("  " + words + " ", 0) == 0) return l;
    }
    return "";
}

TEST(ToolOptions, EachHelpShowsItsTableWithinTheWidth) {
    for (int i = 0; i < tool_command_count; ++i) {
        const tool_command& c = tool_commands[i];
        SCOPED_TRACE(c.name);
        const tool_result r = run_tool({c.name, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> lines = lines_of(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind(std::string("Usage: tovrek-lib ") + c.name + " " + c.inputs, 0), 0u) << lines[0];
        // The usage runs until the description; its lines after the first
        // begin under the command's name.
        std::string usage = lines[0];
        for (std::size_t k = 1; k < lines.size() && lines[k].rfind(std::string(18, ' '), 0) == 0; ++k) {
            usage += lines[k].substr(17);
        }
        for (const std::string& l : lines) EXPECT_LE(l.size(), 79u) << l;
        for (const tool_option* o = c.options; o->kind != OPT_END; ++o) {
            const std::string words = o->value_name ? std::string(o->name) + " " + o->value_name : o->name;
            SCOPED_TRACE(words);
            EXPECT_TRUE(usage.find(" " + words) != std::string::npos || usage.find("[" + words + "]") != std::string::npos ||
                        usage.find("(" + words + " ") != std::string::npos)
                << usage;
            const std::string line = option_line(lines, words);
            ASSERT_NE(line, "") << r.out;
            const std::string help_start = std::string(o->help).substr(0, std::string(o->help).find(' '));
            EXPECT_NE(line.find("  " + help_start), std::string::npos) << line;
            if (o->kind == OPT_NUMBER) {
                const std::string range = std::string(o->value_name) + " from " + std::to_string(o->low) + " to " +
                                          std::to_string(o->high);
                EXPECT_NE(r.out.find(range), std::string::npos) << r.out;
            }
        }
        EXPECT_NE(r.out.find(c.about), std::string::npos);
        EXPECT_EQ(r.out.size() >= std::strlen(c.notes) ? r.out.substr(r.out.size() - std::strlen(c.notes)) : "",
                  c.notes);
    }
}

// The lines of the manual page's synopsis for the command, its words with
// the roff escapes of '-' undone.
std::string man_synopsis(const std::string& name) {
    std::ifstream in(std::string(TOVREK_TEST_DATA) + "/../../man/tovrek-lib.1");
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = page.find(".SH SYNOPSIS");
    std::size_t end = page.find(".SH DESCRIPTION");
    if (start == std::string::npos || end == std::string::npos) return "";
    std::string block;
    for (const std::string& entry : lines_of(page.substr(start, end - start))) block += entry + "\n";
    std::size_t at = block.find(".B tovrek-lib " + name + "\n");
    if (at == std::string::npos) return "";
    std::string synopsis = block.substr(at, block.find(".br", at) - at);
    for (std::size_t k; (k = synopsis.find("\\-")) != std::string::npos;) synopsis.replace(k, 2, "-");
    return synopsis;
}

TEST(ToolOptions, TheManualsSynopsisNamesEveryOption) {
    for (int i = 0; i < tool_command_count; ++i) {
        const tool_command& c = tool_commands[i];
        const std::string synopsis = man_synopsis(c.name);
        ASSERT_NE(synopsis, "") << c.name;
        for (const tool_option* o = c.options; o->kind != OPT_END; ++o) {
            const std::string word = std::string(" ") + o->name;
            EXPECT_TRUE(synopsis.find(word + "\n") != std::string::npos || synopsis.find(word + " ]") != std::string::npos)
                << c.name << " " << o->name << " in\n" << synopsis;
        }
    }
}

// With more than one thing wrong, the first check in the order the commands
// have always made them speaks.
TEST(ToolOptions, TheFirstCheckThatFailsSpeaks) {
    struct order_case {
        std::vector<std::string> args;
        const char* err;
        int status;
    };
    const std::string hint_render = "\nTry 'tovrek-lib render --help'.\n";
    const std::string hint_games = "\nTry 'tovrek-lib games --help'.\n";
    const std::string hint_dump = "\nTry 'tovrek-lib dump --help'.\n";
    const order_case cases[] = {
        // Arguments are read left to right: the first bad one is named.
        {{"dump", "-x", "--help"}, "tovrek-lib: dump: unknown option '-x'", 2},
        {{"dump", "A.DAT", "B.DAT", "-x"}, "tovrek-lib: dump: one file at a time", 2},
        {{"dump", "-x", "A.DAT", "B.DAT"}, "tovrek-lib: dump: unknown option '-x'", 2},
        // render checks its line and scale after its file and output...
        {{"render", "--scale", "0"}, "tovrek-lib: render: no file given", 2},
        {{"render", "A.DAT", "--scale", "0"}, "tovrek-lib: render: no output file given (-o OUT.png)", 2},
        {{"render", "A.DAT", "-o", "A.DAT", "--scale", "0"}, "tovrek-lib: render: --scale takes a whole number from 1 to 16", 2},
        {{"render", "A.DAT", "-o", "X.PNG", "--scale", "0", "--line", "h8,q1"},
         "tovrek-lib: render: 'q1' in --line is no point of the board", 2},
        // ... games its values before its files, the charset first.
        {{"games", "--moves", "0"}, "tovrek-lib: games: --moves takes a number from 1 to 225", 2},
        {{"games", "--moves", "0", "--charset", "no-such-charset"},
         "tovrek-lib: games: --charset: no charset named 'no-such-charset'", 2},
        {{"games", "A.psq"}, "tovrek-lib: games: give either -o OUT.DAT or --into LIB.DAT", 2},
        {{"games", "A.psq", "-o", "X.DAT", "--into", "Y.DAT"},
         "tovrek-lib: games: give either -o OUT.DAT or --into LIB.DAT", 2},
        // The output that is an input is refused before the existing file.
        {{"dump", "A.DAT", "-o", "A.DAT"}, "tovrek-lib: A.DAT: is also an input; nothing written", 1},
        {{"games", "A.DAT", "--into", "A.DAT"}, "tovrek-lib: A.DAT: is also an input; nothing written", 1},
        {{"dump", "B.DAT", "-o", "A.DAT"}, "tovrek-lib: A.DAT: exists; --force replaces it", 1},
    };
    harness_fresh_dir();
    harness_write_file("A.DAT", {120, 0});
    for (const order_case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        SCOPED_TRACE(shown);
        const tool_result r = run_tool(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
        if (c.status == 2) {
            const std::string& hint = c.args[0] == "render" ? hint_render : c.args[0] == "games" ? hint_games : hint_dump;
            EXPECT_EQ(r.err.substr(r.err.find('\n')), hint);
        }
        EXPECT_EQ(r.out, "");
    }
}

// The options of one run do not carry over into the next in the same
// process: every value starts from its default.
TEST(ToolOptions, EachRunStartsFromTheDefaults) {
    harness_fresh_dir();
    tool_new_library();
    for (const char* line : {"g9 i9 h10", "h10 i9 g9", "i9 g9 h10"}) {
        stand_at_root();
        std::istringstream in(line);
        for (std::string name; in >> name;) add_or_go(parse_square(name.c_str()));
    }
    ASSERT_EQ(tool_write_library("T.DAT", 1), 1);
    const tool_result plain = run_tool({"positions", "T.DAT"});
    const tool_result folded = run_tool({"positions", "T.DAT", "--fold"});
    const tool_result again = run_tool({"positions", "T.DAT"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_NE(folded.out, plain.out);
    EXPECT_EQ(again.out, plain.out);

    const tool_result big = run_tool({"render", "T.DAT", "--scale", "3", "--line", "h8,g9", "-o", "A.PNG"});
    const tool_result usual = run_tool({"render", "T.DAT", "-o", "B.PNG"});
    const tool_result reference = run_tool({"render", "T.DAT", "--scale", "2", "--line", "h8", "-o", "C.PNG"});
    ASSERT_EQ(big.status, 0) << big.err;
    ASSERT_EQ(usual.status, 0) << usual.err;
    ASSERT_EQ(reference.status, 0) << reference.err;
    EXPECT_EQ(harness_read_file("B.PNG"), harness_read_file("C.PNG"));
    EXPECT_NE(harness_read_file("A.PNG"), harness_read_file("C.PNG"));
}

}  // namespace
