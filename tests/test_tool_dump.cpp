// tovrek-lib dump: the tree as text with marks and national letters, to
// standard output or a file that is never replaced without --force, and its
// errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/tool_run.h"

namespace {

// Each depth indents by two spaces, so g9 and i9 both answer h8, and h10 answers g9. A star right
// after the name is a mark; a comment follows after one space.
const char worked_dump[] = "h8\n  g9\n    h10\n  i9* Win\n";
// i9 has a mark and no comment, so its line ends at the star, without a trailing space.
const char letters_dump[] = "h8 Mitt\n  g9* Börja här\n    h10 Åt vänster, ÄÖ\n  i9*\n";

}  // namespace

TEST(ToolDump, FilesAsText) {
    struct dump_case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    };
    // Status 0 goes with a file read whole, 1 with one that is missing, empty or damaged, 2 with a
    // wrong command line. The cut-off file still gives the moves before the cut, h8 and g9, beside
    // its error.
    const dump_case cases[] = {
        {{"dump", "WORKED.DAT"}, worked_dump, "", 0},
        {{"dump", "LETTERS.DAT"}, letters_dump, "", 0},
        {{"dump", "CUT.DAT"}, "h8\n  g9\n", "tovrek-lib: CUT.DAT: damaged: cut off\n", 1},
        {{"dump", "EMPTY.DAT"}, "", "tovrek-lib: EMPTY.DAT: empty: no moves\n", 1},
        {{"dump", "NONE.DAT"}, "", "tovrek-lib: NONE.DAT: open failed: No such file or directory\n", 1},
        {{"dump"}, "", "tovrek-lib: dump: no file given\nTry 'tovrek-lib dump --help'.\n", 2},
        {{"dump", "WORKED.DAT", "LETTERS.DAT"}, "", "tovrek-lib: dump: one file at a time\nTry 'tovrek-lib dump --help'.\n", 2},
        {{"dump", "WORKED.DAT", "-o"}, "", "tovrek-lib: dump: -o needs a value\nTry 'tovrek-lib dump --help'.\n", 2},
        {{"dump", "-x", "WORKED.DAT"}, "", "tovrek-lib: dump: unknown option '-x'\nTry 'tovrek-lib dump --help'.\n", 2},
    };
    harness_fresh_dir();
    // NONE.DAT is not among the copies, since its case needs a name that does not exist.
    for (const char* name : {"WORKED.DAT", "LETTERS.DAT", "CUT.DAT", "EMPTY.DAT"}) copy_fixture(name);
    for (const dump_case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const tool_result r = run_tool(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(ToolDump, ToAFileNeverOverAnotherUnlessForced) {
    harness_fresh_dir();
    copy_fixture("WORKED.DAT");
    copy_fixture("LETTERS.DAT");
    tool_result r = run_tool({"dump", "LETTERS.DAT", "-o", "OUT.TXT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(file_text("OUT.TXT"), letters_dump);

    r = run_tool({"dump", "WORKED.DAT", "-o", "OUT.TXT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tovrek-lib: OUT.TXT: exists; --force replaces it\n");
    EXPECT_EQ(file_text("OUT.TXT"), letters_dump);

    // worked_dump is shorter than letters_dump, so comparing the whole file also shows that no
    // tail of the old text stays behind.
    r = run_tool({"dump", "--force", "WORKED.DAT", "-o", "OUT.TXT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(file_text("OUT.TXT"), worked_dump);
}
