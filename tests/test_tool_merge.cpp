// tovrek-lib merge against the editor itself: the same files added with
// Ctrl-A to a new library and saved with Ctrl-S give the same bytes. Then
// the report, files that do not fit, and the errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "state/state.h"
#include "files/reader.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace {

// Root with a comment, g9 marked with a comment and answered by h10; the
// second file says otherwise about g9, adds j7 below it and i9 beside it, and
// carries flag bits without a meaning (0x05), which a new node keeps.
void write_team_files() {
    file_bytes one;
    one.record(120, FLAG_COMMENT);
    one.comment("Centre");
    one.record(103, FLAG_COMMENT | FLAG_MARK);
    one.comment("Ours");
    one.record(88, FLAG_LEAF);
    write_dated("TEAM1.DAT", one.bytes);
    file_bytes two;
    two.record(120, 0);
    two.record(103, FLAG_SIBLING | FLAG_COMMENT);
    two.comment("Theirs");
    two.record(135, FLAG_LEAF | FLAG_MARK | 0x05);
    two.record(105, FLAG_LEAF | FLAG_MARK);
    write_dated("TEAM2.DAT", two.bytes);
}

void write_inputs() {
    for (const char* name : {"WORKED.DAT", "LETTERS.DAT", "EMPTY.DAT"}) copy_fixture(name);
    write_team_files();
    write_dated("MOVES.DAT", too_many_moves());
}

// A new library ED in the editor, each table added with Ctrl-A, then Ctrl-S.
std::string editor_merge(const std::vector<std::string>& tables) {
    harness_open("ED");
    std::string keys = "{ENTER}";
    for (const std::string& t : tables) keys += "{CTRL-A}y" + t.substr(0, t.find('.')) + "{ENTER}";
    harness_keys(keys + "{CTRL-S}");
    return file_text("ED.DAT");
}

}  // namespace

TEST(ToolMerge, TheSameBytesAsCtrlAAndCtrlSInTheEditor) {
    struct merge_case {
        std::vector<std::string> files;
        int status;
    };
    const merge_case cases[] = {
        {{"WORKED.DAT"}, 0},
        // The files disagree about g9's comment (and TEAM2 second: its mark),
        // which the status says.
        {{"TEAM1.DAT", "TEAM2.DAT"}, 1},
        {{"TEAM2.DAT", "TEAM1.DAT"}, 1},
        {{"TEAM1.DAT", "TEAM1.DAT"}, 0},
        {{"LETTERS.DAT", "WORKED.DAT", "TEAM2.DAT"}, 1},
        {{"WORKED.DAT", "EMPTY.DAT"}, 1},
        {{"WORKED.DAT", "MOVES.DAT", "TEAM2.DAT"}, 1},
    };
    for (const merge_case& c : cases) {
        std::string names;
        for (const std::string& f : c.files) names += f + " ";
        SCOPED_TRACE(names);
        harness_fresh_dir();
        write_inputs();
        const std::string by_editor = editor_merge(c.files);
        std::vector<std::string> args{"merge"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        args.insert(args.end(), {"-o", "OUT.DAT"});
        const tool_result r = run_tool(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(library_check(), "");
        ASSERT_TRUE(fs::exists("OUT.DAT"));
        EXPECT_EQ(file_text("OUT.DAT"), by_editor);
    }
}

TEST(ToolMerge, ReportsEachFileAsTheEditorDoes) {
    harness_fresh_dir();
    write_inputs();
    tool_result r = run_tool({"merge", "TEAM1.DAT", "TEAM2.DAT", "-o", "OUT.DAT"});
    const std::string date = std::string("  ") + fixture_date + "\n";
    EXPECT_EQ(r.out, "TEAM1.DAT\n  Added 2 of 3 moves\n" + date +
                         "  No of comments : 1\n  No of marks    : 1\n"
                         "TEAM2.DAT\n  Added 2 of 4 moves\n" + date +
                         "  No of comments : 0\n  No of marks    : 2\n"
                         "  Comments not taken: 1\n"
                         "OUT.DAT\n  Saved 5 moves\n");
    EXPECT_EQ(r.err, "tovrek-lib: TEAM2.DAT: 1 comment not taken\n");
    EXPECT_EQ(r.status, 1);

    r = run_tool({"merge", "TEAM1.DAT", "MOVES.DAT", "-o", "FULL.DAT"});
    EXPECT_EQ(r.out, "TEAM1.DAT\n  Added 2 of 3 moves\n" + date +
                         "  No of comments : 1\n  No of marks    : 1\n"
                         "MOVES.DAT\n  Added 8040 of 8041 moves\n" + date +
                         "  No of comments : 0\n  No of marks    : 0\n"
                         "FULL.DAT\n  Saved 8043 moves\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(ToolMerge, ErrorsWriteNothing) {
    struct error_case {
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    const error_case cases[] = {
        {{"merge", "TEAM1.DAT", "NONE.DAT", "-o", "NEW.DAT"},
         "tovrek-lib: NONE.DAT: open failed: No such file or directory\n", 1},
        {{"merge", "TEAM1.DAT", "-o", "TEAM2.DAT"}, "tovrek-lib: TEAM2.DAT: exists; --force replaces it\n", 1},
        {{"merge", "TEAM1.DAT"}, "tovrek-lib: merge: no output file given (-o OUT.DAT)\nTry 'tovrek-lib merge --help'.\n", 2},
        {{"merge", "-o", "NEW.DAT"}, "tovrek-lib: merge: no file given\nTry 'tovrek-lib merge --help'.\n", 2},
        {{"merge", "TEAM1.DAT", "--forse", "-o", "NEW.DAT"},
         "tovrek-lib: merge: unknown option '--forse'\nTry 'tovrek-lib merge --help'.\n", 2},
    };
    harness_fresh_dir();
    write_inputs();
    const std::string team2 = file_text("TEAM2.DAT");
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.err);
        const tool_result r = run_tool(c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(fs::exists("NEW.DAT"));
        EXPECT_EQ(file_text("TEAM2.DAT"), team2);
    }
    // An output that is one of the inputs is refused, --force or not, by any
    // name the file has: its own, a hard link, a symbolic link, ./ in front.
    ASSERT_EQ(link("TEAM2.DAT", "HARD.DAT"), 0);
    ASSERT_EQ(symlink("TEAM2.DAT", "SOFT.DAT"), 0);
    for (const char* output : {"TEAM2.DAT", "HARD.DAT", "SOFT.DAT", "./TEAM2.DAT"}) {
        for (const char* force : {"--force", ""}) {
            SCOPED_TRACE(std::string(output) + " " + force);
            std::vector<std::string> args{"merge", "TEAM1.DAT", "TEAM2.DAT", "-o", output};
            if (*force) args.push_back(force);
            const tool_result r = run_tool(args);
            EXPECT_EQ(r.err, std::string("tovrek-lib: ") + output + ": is also an input; nothing written\n");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(file_text("TEAM2.DAT"), team2);
        }
    }
    // With --force the output replaces any other file.
    EXPECT_EQ(run_tool({"merge", "TEAM1.DAT", "TEAM2.DAT", "-o", "REF.DAT"}).status, 1);
    const tool_result r = run_tool({"merge", "TEAM1.DAT", "TEAM2.DAT", "-o", "NEW.DAT"});
    EXPECT_EQ(r.err, "tovrek-lib: TEAM2.DAT: 1 comment not taken\n");
    EXPECT_EQ(file_text("NEW.DAT"), file_text("REF.DAT"));
}

namespace {

// Replies of the centre. Ours has g9 with a comment, h9 with one and marked,
// i9 bare; theirs has g9 with the same comment, h9 with another and not
// marked, i9 with a comment and marked, and i7 new with a comment; its
// centre has a comment and a mark. A 40-letter comment each on h9 makes a
// join too long.
void write_disagreeing(const std::string& ours_h10, const std::string& theirs_h10) {
    file_bytes ours;
    ours.record(120, 0);
    ours.record(103, FLAG_SIBLING | FLAG_LEAF | FLAG_COMMENT);
    ours.comment("Same");
    ours.record(104, FLAG_SIBLING | FLAG_LEAF | FLAG_COMMENT | FLAG_MARK);
    ours.comment(ours_h10);
    ours.record(105, FLAG_LEAF);
    write_dated("OURS.DAT", ours.bytes);
    file_bytes theirs;
    theirs.record(120, FLAG_COMMENT | FLAG_MARK);
    theirs.comment("Centre");
    theirs.record(103, FLAG_SIBLING | FLAG_LEAF | FLAG_COMMENT);
    theirs.comment("Same");
    theirs.record(104, FLAG_SIBLING | FLAG_LEAF | FLAG_COMMENT);
    theirs.comment(theirs_h10);
    theirs.record(105, FLAG_SIBLING | FLAG_LEAF | FLAG_COMMENT | FLAG_MARK);
    theirs.comment("Wide");
    theirs.record(137, FLAG_LEAF | FLAG_COMMENT);
    theirs.comment("New");
    write_dated("THEIRS.DAT", theirs.bytes);
}

}  // namespace

TEST(ToolMerge, WhatAMoveBothHaveTakesFromTheLaterFile) {
    struct choice_case {
        const char* choice;
        std::string ours_h10, theirs_h10;
        const char* counts;   // the lines after THEIRS.DAT's report
        const char* err;
        int status;
        std::string dump;     // OUT.DAT's moves below h8
    };
    const std::string ours_forty(40, 'x');
    const std::string theirs_forty(40, 'y');
    const choice_case cases[] = {
        {"keep", "Ours", "Theirs", "  Comments not taken: 2\n  Marks not taken: 1\n",
         "tovrek-lib: THEIRS.DAT: 2 comments and 1 mark not taken\n", 1,
         "  g9 Same\n  h9* Ours\n  i9\n  i7 New\n"},
        {"theirs", "Ours", "Theirs", "  Comments replaced: 1\n", "", 0,
         "  g9 Same\n  h9* Theirs\n  i9* Wide\n  i7 New\n"},
        {"join", "Ours", "Theirs", "  Comments joined: 1\n", "", 0,
         "  g9 Same\n  h9* Ours / Theirs\n  i9* Wide\n  i7 New\n"},
        {"join", ours_forty, theirs_forty, "  Comments joined: 1\n  Comments cut: 1\n",
         "tovrek-lib: THEIRS.DAT: 1 comment cut in the join\n", 1,
         "  g9 Same\n  h9* " + ours_forty + " / " + std::string(27, 'y') + "\n  i9* Wide\n  i7 New\n"},
    };
    for (const choice_case& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + " " + c.ours_h10);
        harness_fresh_dir();
        write_disagreeing(c.ours_h10, c.theirs_h10);
        const tool_result r = run_tool({"merge", "OURS.DAT", "THEIRS.DAT", "-o", "OUT.DAT", "--comments", c.choice});
        const std::size_t at = r.out.find("THEIRS.DAT\n");
        ASSERT_NE(at, std::string::npos) << r.out;
        const std::string after = r.out.substr(at);
        const std::size_t counts = after.find("  No of marks");
        const std::size_t saved = after.find("OUT.DAT\n");
        EXPECT_EQ(after.substr(after.find('\n', counts) + 1, saved - after.find('\n', counts) - 1), c.counts);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        const tool_result dump = run_tool({"dump", "OUT.DAT"});
        // The centre keeps its own (none) whatever the choice.
        EXPECT_EQ(dump.out, std::string("h8\n") + c.dump);
    }
}

TEST(ToolMerge, VerboseNamesEachOneWithItsLine) {
    harness_fresh_dir();
    write_disagreeing("Ours", "Theirs");
    const tool_result r = run_tool({"merge", "OURS.DAT", "THEIRS.DAT", "-o", "OUT.DAT", "--verbose"});
    EXPECT_NE(r.out.find("  Comments not taken: 2\n"
                         "  Marks not taken: 1\n"
                         "    h8 h9: comment not taken: \"Theirs\"\n"
                         "    h8 i9: comment not taken: \"Wide\"\n"
                         "    h8 i9: mark not taken\n"
                         "OUT.DAT\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);
}

TEST(ToolMerge, TheEditorsCtrlASaysWhatItDidNotTakeInThePane) {
    harness_fresh_dir();
    write_disagreeing("Ours", "Theirs");
    harness_open("OURS");
    harness_keys("{ENTER}{CTRL-A}yTHEIRS{ENTER}");
    EXPECT_STREQ(pane_note, "Comments not taken: 2, marks not taken: 1");
    EXPECT_EQ(last_read.comments_not_taken, 2u);
    harness_keys("{CTRL-A}yOURS{ENTER}");
    EXPECT_EQ(last_read.comments_not_taken, 0u);
    EXPECT_EQ(last_read.marks_not_taken, 0u);
}
