// tovrek-lib recover and the journal line of info: the same recovery as the
// editor's, written over the library or to another file, and a journal
// that does not belong refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/journal_file.h"
#include "state/state.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "support/library_export.h"
#include "support/tool_run.h"
#include "undo/journal.h"

namespace {

// T edited in the editor, which then stopped without a word: the library
// as it was shown, and the file as it was saved.
struct stopped_session {
    // The editor's library exported before the session ends. The tests compare it byte for byte
    // with the file that recover writes.
    std::string shown;
    std::vector<std::uint8_t> saved;
};

// Both copies are taken before journal_end, while the session's library is still in memory.
// Afterwards T.DAT lacks the edits and .T.DAT.journal still holds them, which is the state every
// test here starts from. The 6 changes expected below fit two stones played with Space, the text,
// the m, and the undo and redo counted as one each.
stopped_session edit_and_stop() {
    harness_fresh_dir();
    harness_open("T");
    harness_keys("{ENTER}{RIGHT} {UP} Etwo{ENTER}m{CTRL-Z}{CTRL-Y}");
    stopped_session s{library_export(), harness_read_file("T.DAT")};
    journal_end(1);
    return s;
}

std::string library_of(const char* path) {
    std::vector<std::uint8_t> bytes = harness_read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(ToolRecover, WritesTheLibraryAsTheEditorShowedIt) {
    stopped_session s = edit_and_stop();
    tool_result info = run_tool({"info", "T.DAT"});
    EXPECT_NE(info.out.find("  journal: 6 changes not saved, made "), std::string::npos) << info.out;

    // This run has to come before the one in place, which uses up the journal. With -o both T.DAT
    // and its journal stay as they were, so the second run can still start from them.
    tool_result to_other = run_tool({"recover", "T.DAT", "-o", "OUT.DAT"});
    EXPECT_EQ(to_other.status, 0) << to_other.err;
    EXPECT_NE(to_other.out.find("T.DAT: 6 changes not saved"), std::string::npos) << to_other.out;
    EXPECT_EQ(library_of("OUT.DAT"), s.shown);
    EXPECT_EQ(harness_read_file("T.DAT"), s.saved) << "-o leaves the library alone";
    EXPECT_TRUE(std::filesystem::exists(".T.DAT.journal"));

    tool_result in_place = run_tool({"recover", "T.DAT"});
    EXPECT_EQ(in_place.status, 0) << in_place.err;
    EXPECT_EQ(library_of("T.DAT"), s.shown);
    EXPECT_FALSE(std::filesystem::exists(".T.DAT.journal")) << "its changes are in the file now";
    tool_result again = run_tool({"recover", "T.DAT"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("journal: none"), std::string::npos) << again.err;
}

TEST(ToolRecover, RefusesAJournalThatDoesNotBelong) {
    struct refusal {
        const char* name;
        void (*spoil)();
        const char* said;
    };
    // Each spoil runs on a freshly stopped session. The case that holds the journal open stays
    // last: its handle is static, so it outlives the lambda, and nothing here closes it.
    const refusal cases[] = {
        {"another version", [] { harness_write_file("T.DAT", {0x78, 0x00, 0x77, 0x40}); },
         "written for another version of the file"},
        {"another file", [] { std::filesystem::rename(".T.DAT.journal", ".U.DAT.journal");
                               // U.DAT gets the very bytes of T.DAT, so a difference in contents
                               // cannot be the ground for this refusal.
                               std::filesystem::copy_file("T.DAT", "U.DAT"); },
         "belongs to another file"},
        {"a damaged header", [] {
             std::vector<std::uint8_t> j = harness_read_file(".T.DAT.journal");
             // One flipped bit at offset 9 is enough, and the journal keeps its length.
             j[9] ^= 1;
             harness_write_file(".T.DAT.journal", j);
         }, "fails its checksums"},
        {"an editor writing it", [] { static int held = jf_open(".T.DAT.journal"); (void)held; },
         "in use: an editor has the library open"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        edit_and_stop();
        c.spoil();
        // Only the renaming case makes a U.DAT. The choice relies on edit_and_stop starting each
        // case in a fresh directory.
        const char* file = std::filesystem::exists("U.DAT") ? "U.DAT" : "T.DAT";
        // Read after spoil, because the first case itself rewrites T.DAT.
        std::vector<std::uint8_t> before = harness_read_file(file);
        tool_result r = run_tool({"recover", file});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(harness_read_file(file), before);
        tool_result info = run_tool({"info", file});
        EXPECT_NE(info.out.find(std::string("  journal: ") + c.said), std::string::npos) << info.out;
    }
}

}  // namespace
