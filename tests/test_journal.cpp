// The journal: changes made, the editor stopped without a word (its file
// left as a killed process leaves it), and the next start-up recovers
// exactly the library as it was shown; what does not belong is never
// applied and is kept; a full disk or a read-only folder while journaling.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "library/line.h"
#include "platform/journal_file.h"
#include "platform/test_backend.h"
#include "state/state.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "support/library_export.h"
#include "support/tool_run.h"
#include "undo/history.h"
#include "undo/journal.h"

namespace {

// The editor stops as a killed one does: nothing more is written, the
// journal stays, its lock goes.
void stop_without_a_word() { journal_end(1); }

// Opens T again as the start-up does, answering the recovery question;
// what the terminal said meanwhile.
std::string said_on_reopen;
void reopen(const char* answer) {
    std::size_t before = test_console_output().size();
    test_console_input(answer);
    harness_open("T");
    said_on_reopen = test_console_output().substr(before);
}

// N of "Recover N changes?", 0 when not asked.
unsigned long asked_to_recover() {
    std::size_t at = said_on_reopen.find("Recover ");
    return at == std::string::npos ? 0 : std::stoul(said_on_reopen.substr(at + 8));
}

std::string journal_file() { return ".T.DAT.journal"; }

std::string message_row_text() { return test_row_text(17, 50); }

std::vector<std::string> names_starting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) out.push_back(entry.path().filename());
    return out;
}

// T: 120 -> 121 -> 137, saved; Update Mode, cursor on (9,8).
const char* const START = "{ENTER}{RIGHT} {DOWN} bb{CTRL-S}";

struct session_case {
    const char* name;
    const char* keys;   // after START
    unsigned long records;   // the keys that changed the library
};

const session_case sessions[] = {
    {"moves added", "{UP} {UP} ", 2},
    {"a sub-tree deleted", "{RIGHT}{RIGHT} {CTRL-D}yy", 2},
    {"comments added, changed, deleted", "Ehello{ENTER}E{ESC}changed{ENTER}{RIGHT} E{ESC}{ENTER}Ex{ENTER}", 4},
    {"marks set, cleared, cleared below", "m{RIGHT} mbm{CTRL-X}y", 5},
    {"undo and redo", "{UP} {UP} {CTRL-Z}{CTRL-Z}{CTRL-Y}", 5},
    {"a table merged, then undone", "{CTRL-A}yTAB{ENTER}{UP} {CTRL-Z}{CTRL-Z}", 4},
    {"undo past a save", "{UP} {CTRL-S}{UP} {CTRL-Z}{CTRL-Z}{CTRL-Z}", 4},
    {"every kind at once",
     "{UP} Eone{ENTER}mb{RIGHT}{RIGHT} {CTRL-D}yy{CTRL-Z}{CTRL-A}yTAB{ENTER}{CTRL-Z}{CTRL-Y}{CTRL-X}y", 10},
};

class Journal : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    void fresh() {
        harness_fresh_dir();
        harness_open("T");
        write_test_table();
        harness_keys(START);
    }
};

TEST_F(Journal, YRecoversExactlyWhatWasShown) {
    for (const session_case& c : sessions) {
        SCOPED_TRACE(c.name);
        fresh();
        harness_keys(c.keys);
        std::string shown = library_export();
        ASSERT_NE(names_starting(journal_file()).size(), 0u) << "no journal";
        stop_without_a_word();
        reopen("y\n");
        EXPECT_EQ(asked_to_recover(), c.records) << said_on_reopen;
        EXPECT_EQ(library_export(), shown);
        EXPECT_EQ(library_check(), "");
        EXPECT_EQ(modified, 1);
        EXPECT_NE(std::string(pane_note).find("Recovered " + std::to_string(c.records)), std::string::npos)
            << pane_note;
        // The journal goes on: more changes, another stop, and both sets come back.
        harness_keys("{ENTER}{LEFT}{LEFT}{LEFT} ");
        std::string more = library_export();
        stop_without_a_word();
        reopen("y\n");
        EXPECT_EQ(library_export(), more);
        // Saving empties it: nothing to recover.
        harness_keys("{CTRL-S}");
        EXPECT_TRUE(names_starting(journal_file()).empty());
        stop_without_a_word();
        reopen("");
        EXPECT_EQ(asked_to_recover(), 0u) << said_on_reopen;
        EXPECT_EQ(library_export(), more);
    }
}

TEST_F(Journal, RecoveredChangesCanBeUndone) {
    std::string saved = library_export();
    harness_keys("{UP} {UP} ");
    stop_without_a_word();
    reopen("y\n");
    harness_keys("{ENTER}{CTRL-Z}{CTRL-Z}");
    EXPECT_EQ(library_export(), saved);
    EXPECT_EQ(modified, 0);
}

TEST_F(Journal, NKeepsTheJournalAsideAndSaysWhere) {
    std::string saved = library_export();
    harness_keys("{UP} ");
    std::vector<std::uint8_t> journal = harness_read_file(journal_file().c_str());
    stop_without_a_word();
    reopen("n\n");
    EXPECT_EQ(library_export(), saved);
    EXPECT_EQ(modified, 0);
    std::vector<std::string> aside = names_starting(journal_file() + "-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(harness_read_file(aside[0].c_str()), journal) << "kept as it was";
    EXPECT_NE(said_on_reopen.find("It is kept as " + std::filesystem::current_path().string() + "/" + aside[0]),
              std::string::npos)
        << said_on_reopen;
}

// The last record cut at every byte: every whole record before it comes
// back, and the terminal says how many bytes were dropped.
TEST_F(Journal, ATornTailRecoversEveryWholeRecord) {
    harness_keys("{UP} ");
    std::string one = library_export();
    std::size_t before_last = harness_read_file(journal_file().c_str()).size();
    harness_keys("Ea comment{ENTER}");
    std::vector<std::uint8_t> whole = harness_read_file(journal_file().c_str());
    stop_without_a_word();
    ASSERT_GT(whole.size(), before_last);
    for (std::size_t cut = before_last; cut < whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        harness_write_file(journal_file().c_str(), std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        reopen("y\n");
        EXPECT_EQ(library_export(), one);
        std::string said = said_on_reopen;
        EXPECT_NE(said.find("Recover 1 change?"), std::string::npos) << said;
        if (cut > before_last)
            EXPECT_NE(said.find("Its last " + std::to_string(cut - before_last) + " bytes"), std::string::npos) << said;
        else
            EXPECT_EQ(said.find("bytes were"), std::string::npos) << said;
        stop_without_a_word();
    }
}

struct refused_case {
    const char* name;
    void (*spoil)();   // after the stop, before the start-up
    const char* said;
};

void journal_of_another_file() {
    // Library U's journal put where T's would be.
    harness_open("U");
    harness_keys("{ENTER}{UP} ");
    stop_without_a_word();
    std::filesystem::rename(".U.DAT.journal", ".T.DAT.journal");
}

void file_changed_since() {
    // The companion (or anything) saved T in between.
    file_bytes t;
    t.record(120, 0);
    t.record(119, FLAG_LEAF);
    harness_write_file("T.DAT", std::vector<std::uint8_t>(t.bytes.begin(), t.bytes.end()));
}

void record_flipped() {
    std::vector<std::uint8_t> bytes = harness_read_file(".T.DAT.journal");
    // Inside the first of two records: the header is 58 bytes and the path,
    // whose length stands at 48, and a record's payload starts 16 bytes in.
    std::size_t header = 58 + (bytes[48] | bytes[49] << 8);
    bytes[header + 17] ^= 0x40;
    harness_write_file(".T.DAT.journal", bytes);
}

void header_flipped() {
    std::vector<std::uint8_t> bytes = harness_read_file(".T.DAT.journal");
    bytes[20] ^= 1;
    harness_write_file(".T.DAT.journal", bytes);
}

const refused_case refused[] = {
    {"another file's journal", journal_of_another_file, "belongs to another file, and is not applied."},
    {"the file changed since", file_changed_since, "was written for another version of the library file"},
    {"a record fails its checksum", record_flipped, "fails its checksums, and is not applied."},
    {"the header fails its checksum", header_flipped, "fails its checksums, and is not applied."},
};

TEST_F(Journal, AJournalThatDoesNotBelongIsNeverAppliedAndIsKept) {
    for (const refused_case& c : refused) {
        SCOPED_TRACE(c.name);
        fresh();
        harness_keys("{UP} Eabc{ENTER}");
        stop_without_a_word();
        c.spoil();
        std::vector<std::uint8_t> journal = harness_read_file(".T.DAT.journal");
        std::vector<std::uint8_t> file = harness_read_file("T.DAT");
        reopen("y\n");
        std::string said = said_on_reopen;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find("Recover"), std::string::npos) << said;
        EXPECT_EQ(modified, 0);
        EXPECT_EQ(harness_read_file("T.DAT"), file);
        std::vector<std::string> aside = names_starting(".T.DAT.journal-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(harness_read_file(aside[0].c_str()), journal);
    }
}

// Another editor holds the journal: this one writes none, and says so.
TEST_F(Journal, ASecondEditorKeepsNoJournalAndSaysSo) {
    harness_keys("{UP} ");
    int other = jf_open(".T.DAT.journal");   // the first editor, still running
    stop_without_a_word();
    int held = jf_open(".T.DAT.journal");
    ASSERT_GE(held, 0);
    reopen("");
    EXPECT_NE(said_on_reopen.find("Another editor has"), std::string::npos) << said_on_reopen;
    // The pane says so until the first key.
    EXPECT_NE(std::string(pane_note).find("No journal"), std::string::npos) << pane_note;
    std::vector<std::uint8_t> journal = harness_read_file(".T.DAT.journal");
    harness_keys("{ENTER}{LEFT} ");
    EXPECT_EQ(harness_read_file(".T.DAT.journal"), journal) << "the other editor's journal was written to";
    jf_close(held);
    jf_close(other);
}

// A full disk: the change is kept in memory with a warning, and the
// journal holds no part of it.
TEST_F(Journal, AFailedWriteKeepsTheChangeInMemoryAndTheJournalWhole) {
    harness_keys("{UP} ");
    std::vector<std::uint8_t> journal = harness_read_file(".T.DAT.journal");
    std::string one = library_export();
    jf_fail_append(1);
    harness_keys("{UP} ");
    jf_fail_append(0);
    EXPECT_NE(std::string(pane_note).find("Journal not written"), std::string::npos) << pane_note;
    EXPECT_NE(library_export(), one) << "the change itself stays";
    EXPECT_EQ(harness_read_file(".T.DAT.journal"), journal) << "no half record";
    harness_keys("{UP} ");
    EXPECT_EQ(harness_read_file(".T.DAT.journal"), journal) << "nothing after a gap";
    stop_without_a_word();
    reopen("y\n");
    EXPECT_EQ(library_export(), one);
}

// A folder that refuses the journal: it goes to the state directory.
TEST_F(Journal, AReadOnlyFolderPutsTheJournalInTheStateDirectory) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a read-only tmpfs";
    const harness_tmpfs disk("ro", "64k");
    ASSERT_TRUE(disk.mounted) << disk.why;
    const std::string& top = disk.top;
    const std::string& ro = disk.dir;
    harness_open("T");
    ASSERT_EQ(mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    harness_keys("{ENTER}{UP} ");
    std::string shown = library_export();
    const std::string kept = top + "/state/tovrek/journal" + ro + "/T.DAT.journal";
    EXPECT_TRUE(std::filesystem::exists(kept)) << pane_note;
    EXPECT_TRUE(names_starting(".T.DAT").empty());
    stop_without_a_word();
    reopen("y\n");
    EXPECT_EQ(library_export(), shown);
}

}  // namespace

namespace {

// The companion writing the library while its journal holds changes: the
// file is written as asked, standard error warns, and the journal is then
// refused by the next start-up and kept.
TEST_F(Journal, ACompanionSaveInBetweenWarnsAndTheJournalIsKept) {
    harness_keys("{UP} ");
    tool_result r = run_tool({"merge", "TAB.DAT", "-o", "T.DAT", "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("an editor has it open with changes in its journal"), std::string::npos) << r.err;
    stop_without_a_word();
    reopen("y\n");
    EXPECT_NE(said_on_reopen.find("was written for another version of the library file"), std::string::npos)
        << said_on_reopen;
    EXPECT_EQ(names_starting(".T.DAT.journal-").size(), 1u);
}

// Through a symbolic link: the journal is named after the link, beside it,
// and recovers there. A link planted at the journal's own name is never
// followed: the journal goes to the state directory, the file the link
// names untouched.
TEST_F(Journal, LinksAreNamesOfTheirOwn) {
    const std::string top = harness_fresh_dir();
    std::filesystem::create_directory("real");
    harness_write_file("real/R.DAT", {0x78, 0x00});
    std::filesystem::create_symlink("real/R.DAT", "T.DAT");
    harness_open("T");
    harness_keys("{ENTER}{UP} ");
    std::string shown = library_export();
    EXPECT_TRUE(std::filesystem::exists(".T.DAT.journal"));
    EXPECT_FALSE(std::filesystem::exists("real/.R.DAT.journal"));
    stop_without_a_word();
    reopen("y\n");
    EXPECT_EQ(library_export(), shown);
    journal_end(0);

    harness_fresh_dir();
    setenv("XDG_STATE_HOME", (std::filesystem::current_path().string() + "/state").c_str(), 1);
    harness_write_file("victim", {'v'});
    harness_open("T");
    std::filesystem::create_symlink("victim", ".T.DAT.journal");
    harness_keys("{ENTER}{UP} ");
    EXPECT_EQ(harness_read_file("victim"), (std::vector<std::uint8_t>{'v'}));
    EXPECT_NE(std::string(journal_path()).find("/state/tovrek/journal/"), std::string::npos) << journal_path();
    std::string shown_there = library_export();
    stop_without_a_word();
    reopen("y\n");
    EXPECT_EQ(library_export(), shown_there) << "the journal in the state directory is found past the link";
    EXPECT_EQ(harness_read_file("victim"), (std::vector<std::uint8_t>{'v'}));
    journal_end(0);
    unsetenv("XDG_STATE_HOME");
}

}  // namespace

namespace {

// A merge goes to the journal as the whole library: recovered, undoing
// back to it leaves the library changed, for it is not the file's.
TEST_F(Journal, UndoneBackToAWholeLibraryRecordItIsStillChanged) {
    harness_keys("{CTRL-A}yTAB{ENTER}{UP} ");
    stop_without_a_word();
    reopen("y\n");
    harness_keys("{ENTER}{CTRL-Z}");
    EXPECT_EQ(message_row_text(), "Undone: Added move h10");
    harness_keys("{CTRL-Z}");
    EXPECT_EQ(message_row_text(), "Nothing to undo");
    EXPECT_EQ(modified, 1);
}

}  // namespace

namespace {

// A full disk under the library: the journal goes to the state directory,
// the change is kept, and the next start-up recovers it from there.
TEST(JournalFullDisk, AFullFolderPutsTheJournalInTheStateDirectory) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
    const harness_tmpfs disk("full", "16k");
    ASSERT_TRUE(disk.mounted) << disk.why;
    const std::string& top = disk.top;
    const std::string& full = disk.dir;
    harness_open("T");
    std::FILE* filler = std::fopen("FILLER", "wb");
    ASSERT_NE(filler, nullptr);
    const std::vector<char> block(1024, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    harness_keys("{ENTER}{UP} Efull disk{ENTER}");
    std::string shown = library_export();
    EXPECT_FALSE(std::filesystem::exists(".T.DAT.journal")) << "a journal without its records beside the library";
    EXPECT_TRUE(std::filesystem::exists(top + "/state/tovrek/journal" + full + "/T.DAT.journal")) << pane_note;
    stop_without_a_word();
    reopen("y\n");
    EXPECT_EQ(library_export(), shown);
}

}  // namespace
