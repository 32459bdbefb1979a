// The user's settings file: its text read and written as a table of cases,
// and the whole program started on it, left, and started again, with a
// sound, a damaged and an unreadable file, and a folder that cannot be
// written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "platform/config_file.h"
#include "platform/test_backend.h"
#include "screen/board.h"
#include "screen/pane.h"
#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// The text

struct parse_case {
    const char* name;
    // A std::string rather than a plain literal, because one case holds a NUL byte: its 14
    // characters are the 12 of "frame = off" with its newline, the NUL and one more newline. The
    // length is handed to settings_parse for the same reason.
    std::string text;
    int sound;
    settings want;        // what is read (the defaults when not sound)
    const char* kept;     // the lines kept for writing back
    const char* why;      // the reason, when not sound
};

// The wanted settings stand in the order frame, markers, scale, so {1, 0, 0} is the default: frame
// on, no markers, scale from the display. Reading is all or nothing: in "frame = off, sound =
// loud, scale = big" the bad third line also undoes the good first one and drops the kept second.
// Lines with unknown keys are kept in their order, but comments between them are not.
const parse_case parse_cases[] = {
    {"empty", "", 1, {1, 0, 0}, "", ""},
    {"comments and blank lines", "# mine\n\n   \n\t# more\n", 1, {1, 0, 0}, "", ""},
    {"all three", "frame = off\nmarkers = numbers\nscale = 3\n", 1, {0, 2, 3}, "", ""},
    {"without blanks or the last newline", "frame=on\nmarkers=last\nscale=16", 1, {1, 1, 16}, "", ""},
    {"blanks, tabs and CR LF", "  frame\t=\toff \r\n markers =  last\r\n", 1, {0, 1, 0}, "", ""},
    {"other words for on and off", "frame = no\n", 1, {0, 0, 0}, "", ""},
    {"the last of a key twice", "scale = 2\nscale = 4\n", 1, {1, 0, 4}, "", ""},
    {"a key of a later version", "frame = off\nsound = loud\n# c\ncolour.board = 7\n", 1, {0, 0, 0},
     "sound = loud\ncolour.board = 7\n", ""},
    {"a line without =", "frame = off\nmarkers\n", 0, {1, 0, 0}, "", "line 2: not \"key = value\""},
    {"no key", "= on\n", 0, {1, 0, 0}, "", "line 1: no key before \"=\""},
    {"a key with a blank", "my key = 1\n", 0, {1, 0, 0}, "", "line 1: not \"key = value\""},
    {"frame neither on nor off", "frame = maybe\n", 0, {1, 0, 0}, "", "line 1: frame is on or off"},
    {"frame empty", "frame =\n", 0, {1, 0, 0}, "", "line 1: frame is on or off"},
    {"markers unknown", "\nmarkers = all\n", 0, {1, 0, 0}, "", "line 2: markers is none, last or numbers"},
    {"markers in capitals", "markers = LAST\n", 0, {1, 0, 0}, "", "line 1: markers is none, last or numbers"},
    {"scale too large", "scale = 17\n", 0, {1, 0, 0}, "", "line 1: scale is 0 (from the display) to 16"},
    {"scale negative", "scale = -1\n", 0, {1, 0, 0}, "", "line 1: scale is 0 (from the display) to 16"},
    {"scale not a number", "scale = 2x\n", 0, {1, 0, 0}, "", "line 1: scale is 0 (from the display) to 16"},
    {"a damaged line after good ones, with a later key", "frame = off\nsound = loud\nscale = big\n", 0, {1, 0, 0}, "",
     "line 3: scale is 0 (from the display) to 16"},
    {"a NUL byte", std::string("frame = off\n\0\n", 14), 0, {1, 0, 0}, "", "not a text file"},
};

TEST(SettingsText, ReadAsTheTableSays) {
    for (const parse_case& c : parse_cases) {
        SCOPED_TRACE(c.name);
        // -1 is no valid value for any of the three, so a field that settings_parse leaves
        // untouched shows, also when the text is refused.
        settings got{-1, -1, -1};
        // Left unset on purpose of the comparison below: kept must be written as a proper string
        // in every case, an empty one when there is nothing to keep or the text is not sound.
        char kept[SETTINGS_KEPT_MAX];
        char why[120] = "";
        EXPECT_EQ(settings_parse(c.text.data(), c.text.size(), &got, kept, sizeof kept, why, sizeof why), c.sound);
        EXPECT_EQ(got.frame, c.want.frame);
        EXPECT_EQ(got.markers, c.want.markers);
        EXPECT_EQ(got.scale, c.want.scale);
        EXPECT_STREQ(kept, c.kept);
        // The reason is only compared for a refused text; what the buffer holds after a sound one
        // is left open.
        if (!c.sound) {
            EXPECT_STREQ(why, c.why);
        }
    }
}

// What is written reads back as it was, the kept lines with it; the file
// says what each key may be.
TEST(SettingsText, WrittenTextReadsBack) {
    for (int frame = 0; frame <= 1; ++frame) {
        for (int markers = 0; markers < MARKER_KINDS; ++markers) {
            for (int scale : {0, 1, 5, 16}) {
                const settings s{frame, markers, scale};
                // The kept lines can fill SETTINGS_KEPT_MAX by themselves; the 512 on top are for
                // the comments and the three known keys.
                char text[SETTINGS_KEPT_MAX + 512];
                // The size returned is what settings_parse gets as its length below, so it must
                // count exactly the text written. 0 means that the text did not fit.
                const std::size_t size = settings_format(&s, "sound = loud\n", text, sizeof text);
                ASSERT_GT(size, 0u);
                settings back{-1, -1, -1};
                char kept[SETTINGS_KEPT_MAX];
                char why[120];
                ASSERT_EQ(settings_parse(text, size, &back, kept, sizeof kept, why, sizeof why), 1) << text;
                EXPECT_EQ(back.frame, frame);
                EXPECT_EQ(back.markers, markers);
                EXPECT_EQ(back.scale, scale);
                EXPECT_STREQ(kept, "sound = loud\n");
            }
        }
    }
    const settings s{0, 1, 3};
    char text[SETTINGS_KEPT_MAX + 512];
    settings_format(&s, "", text, sizeof text);
    const std::string written = text;
    // The newline in front makes sure that frame starts a line of its own, and the single string
    // checks that the three keys follow each other in this order.
    EXPECT_NE(written.find("\nframe = off\nmarkers = last\nscale = 3\n"), std::string::npos) << written;
    // rfind with position 0 can only match at the very start, so this asks whether the file opens
    // with a comment.
    EXPECT_EQ(written.rfind("# ", 0), 0u);
    EXPECT_EQ(settings_format(&s, "", text, 20), 0u) << "too small a buffer is refused";
}

// ---------------------------------------------------------------------------
// Where the file lies

TEST(SettingsPath, FollowsTheXdgRules) {
    harness_fresh_dir();
    const char* const home_before = std::getenv("HOME");
    // Copied into a string because the pointer from getenv may no longer hold once setenv or
    // unsetenv has changed the variable.
    const std::string home_saved = home_before != nullptr ? home_before : "";
    struct path_case {
        const char* xdg;    // nullptr: unset
        const char* home;   // nullptr: unset
        const char* want;   // nullptr: no path
    };
    // XDG_CONFIG_HOME counts only when it is an absolute path; unset, empty and relative values
    // all fall back to .config under HOME. When HOME is unset or empty as well, there is no path.
    const path_case cases[] = {
        {"/cfg", "/home/u", "/cfg/tovrek/settings"},
        {nullptr, "/home/u", "/home/u/.config/tovrek/settings"},
        {"", "/home/u", "/home/u/.config/tovrek/settings"},
        {"relative/cfg", "/home/u", "/home/u/.config/tovrek/settings"},
        {"relative/cfg", nullptr, nullptr},
        {nullptr, "", nullptr},
    };
    for (const path_case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        if (c.xdg != nullptr) setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else unsetenv("XDG_CONFIG_HOME");
        if (c.home != nullptr) setenv("HOME", c.home, 1);
        else unsetenv("HOME");
        char path[4096];
        const int found = config_file_path("settings", path, sizeof path);
        // The result must be exactly 1 or 0, as it is compared with a truth value.
        EXPECT_EQ(found, c.want != nullptr);
        if (c.want != nullptr && found) {
            EXPECT_STREQ(path, c.want);
        }
    }
    // "/cfg/tovrek/settings" needs 21 bytes with its end, so 8 are too few. The answer must be 0,
    // not a path cut short, which could name some other file.
    char tiny[8];
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(config_file_path("settings", tiny, sizeof tiny), 0);
    // The environment belongs to the whole process, so the tests that run after this one would
    // otherwise see the last HOME set here.
    setenv("HOME", home_saved.c_str(), 1);
    harness_fresh_dir();   // XDG_CONFIG_HOME back to the test's own folder
}

// ---------------------------------------------------------------------------
// The program on its settings

std::string settings_path() {
    return harness_config_dir() + "/tovrek/settings";
}

std::string file_text(const std::string& path) {
    const std::vector<std::uint8_t> bytes = harness_read_file(path.c_str());
    return std::string(bytes.begin(), bytes.end());
}

void write_text(const std::string& path, const std::string& text) {
    // The folder may not exist yet in a fresh test directory, and the stream would not make it.
    // The stream is a temporary, closed at the end of its statement, so the text is in the file
    // before the program starts.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The lines of the console output that speak of the settings file (the
// test's console does not echo the name typed, so a line may follow the
// prompt on the same row).
std::string settings_lines(const std::string& out) {
    std::string found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Keeps the line from "Settings " on and drops what stands before it, such as a prompt on
        // the same row. The result is "" when no line speaks of the settings, and otherwise each
        // line ends in a newline, so one comparison checks both the wording and the number of
        // lines.
        const std::size_t at = line.find("Settings ");
        if (at != std::string::npos) found += line.substr(at) + "\n";
    }
    return found;
}

TEST(SettingsFile, NoFileGivesTheDefaultsAndIsNotWrittenForNothing) {
    harness_fresh_dir();
    // The pane and the markers are globals that outlive a run of the program. They are set to the
    // opposite of the defaults first, so the checks below pass only if the start really puts the
    // defaults in force.
    pane_show(0);
    board_markers = MARKERS_LAST_MOVE;
    EXPECT_EQ(harness_program("lib\n", "{RIGHT}{CTRL-Q}"), 0);
    EXPECT_EQ(pane_shown(), 1);
    EXPECT_EQ(board_markers, MARKERS_NONE);
    EXPECT_EQ(test_scale_preferred(), 0);
    EXPECT_EQ(settings_lines(test_console_output()), "");
    // Not even the folder may appear: it is made when there is something to write, and {RIGHT}
    // changes no setting.
    EXPECT_FALSE(fs::exists(harness_config_dir() + "/tovrek")) << "nothing changed, nothing written";
}

// F2 and F3 at one start are in force at the next; the scale of the file
// is what the window is asked for.
TEST(SettingsFile, KeptAcrossARestart) {
    harness_fresh_dir();
    // From the defaults, {F2} turns the frame off, and {F3} goes from none to last and then to
    // numbers.
    EXPECT_EQ(harness_program("lib\n", "{F2}{F3}{F3}{CTRL-Q}"), 0);
    const std::string written = file_text(settings_path());
    EXPECT_NE(written.find("\nframe = off\nmarkers = numbers\nscale = 0\n"), std::string::npos) << written;
    EXPECT_EQ(settings_lines(test_console_output()), "");
    struct stat st;
    ASSERT_EQ(stat(settings_path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    for (const auto& entry : fs::directory_iterator(harness_config_dir() + "/tovrek"))
        EXPECT_EQ(entry.path().filename(), "settings") << "no temporary file is left";

    // The next start: the file's settings before the first key.
    test_backend_reset();
    // Again the opposite of what the file says, so that values left over from the first run cannot
    // pass for values read from it.
    pane_show(1);
    board_markers = MARKERS_NONE;
    // With no keys the script ends before the program is left, hence -1 instead of 0. What is
    // checked next is therefore the work of the start alone.
    EXPECT_EQ(harness_program("lib\n", ""), -1);
    EXPECT_EQ(pane_shown(), 0);
    EXPECT_EQ(board_markers, MARKERS_NUMBERS);

    // Changed back and kept again, the scale the user wrote kept with it.
    write_text(settings_path(), "frame = off\nmarkers = numbers\nscale = 3\nsound = loud\n");
    test_backend_reset();
    // {F2} turns the frame on again and {F3} goes from numbers round to none. No key here touches
    // the scale or the unknown line, so both have to come through from the file.
    EXPECT_EQ(harness_program("lib\n", "{F2}{F3}{CTRL-Q}"), 0);
    EXPECT_EQ(test_scale_preferred(), 3);
    const std::string again = file_text(settings_path());
    EXPECT_NE(again.find("\nframe = on\nmarkers = none\nscale = 3\nsound = loud\n"), std::string::npos) << again;
}

// Ctrl-R goes on to another library with the settings as they are; each
// library left writes what changed.
TEST(SettingsFile, WrittenAfterEachLibrary) {
    harness_fresh_dir();
    // Two names are typed because Ctrl-R asks for the next library. The script ends in the second
    // one, so the -1 shows that the program was not left, and the file found afterwards was
    // written on leaving the first.
    EXPECT_EQ(harness_program("one\ntwo\n", "{F3}{CTRL-R}"), -1);
    EXPECT_NE(file_text(settings_path()).find("markers = last\n"), std::string::npos);
    EXPECT_EQ(board_markers, MARKERS_LAST_MOVE) << "the second library keeps the markers";
}

struct damaged_case {
    const char* name;
    std::string text;
    const char* line;   // what the terminal says after the file's name
};

TEST(SettingsFile, ADamagedFileGivesTheDefaultsAndOneLine) {
    // The binary text is split after \x7f because the E that follows is a hexadecimal digit and
    // would be read into the escape. The last text is one byte over the limit and starts with '#',
    // so it would pass as a comment if its size were not checked.
    const damaged_case cases[] = {
        {"not key = value", "frame = off\nmarkers\n", ": line 2: not \"key = value\"; the defaults are used\n"},
        {"a bad value", "frame = off\nscale = 99\n", ": line 2: scale is 0 (from the display) to 16; the defaults are used\n"},
        {"binary", std::string("\x7f" "ELF\0\0\x01", 7), ": not a text file; the defaults are used\n"},
        {"too big", std::string(SETTINGS_FILE_MAX + 1, '#'), ": too big; the defaults are used\n"},
    };
    for (const damaged_case& c : cases) {
        SCOPED_TRACE(c.name);
        harness_fresh_dir();
        write_text(settings_path(), c.text);
        pane_show(0);
        EXPECT_EQ(harness_program("lib\n", "{RIGHT}{CTRL-Q}"), 0);
        EXPECT_EQ(pane_shown(), 1);
        EXPECT_EQ(board_markers, MARKERS_NONE);
        EXPECT_EQ(test_scale_preferred(), 0);
        EXPECT_EQ(settings_lines(test_console_output()), "Settings file " + settings_path() + c.line);
        EXPECT_EQ(file_text(settings_path()), c.text) << "left for the user to mend while nothing changed";
        // A change replaces it with a sound file.
        test_backend_reset();
        // The change starts from the defaults, not from what could be read of the damaged file:
        // the first case said "frame = off", yet the file written has the frame on.
        EXPECT_EQ(harness_program("lib\n", "{F3}{CTRL-Q}"), 0);
        EXPECT_NE(file_text(settings_path()).find("\nframe = on\nmarkers = last\nscale = 0\n"), std::string::npos);
    }
}

TEST(SettingsFile, AnUnreadableFileGivesTheDefaultsAndOneLine) {
    struct unreadable_case {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*make)(const std::string& path);
        const char* line;
    };
    // Opening a FIFO to read waits until someone writes to it, and nobody does here. A program
    // that opened it in the ordinary way would hang the test instead of failing it.
    const unreadable_case cases[] = {
        {"a folder", [](const std::string& path) { fs::create_directories(path); }, ": not an ordinary file; the defaults are used\n"},
        {"a FIFO",
         [](const std::string& path) {
             fs::create_directories(fs::path(path).parent_path());
             ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
         },
         ": not an ordinary file; the defaults are used\n"},
    };
    for (const unreadable_case& c : cases) {
        SCOPED_TRACE(c.name);
        harness_fresh_dir();
        c.make(settings_path());
        EXPECT_EQ(harness_program("lib\n", "{CTRL-Q}"), 0);
        EXPECT_EQ(pane_shown(), 1);
        EXPECT_EQ(settings_lines(test_console_output()), "Settings file " + settings_path() + c.line);
    }
}

// A file that cannot be written is one line on the terminal; the program
// ends as it would have, the library saved.
TEST(SettingsFile, AFailedWriteIsOneLineAndNoFailedExit) {
    harness_fresh_dir();
    // An ordinary file takes the name the folder needs, so the folder cannot be made. Unlike
    // taking away permissions, this also fails when the tests run as root.
    write_text(harness_config_dir() + "/tovrek", "a file where the folder should be");
    // {F2} changes a setting, so leaving has something to write and the failure comes about. The
    // result must still be 0, as the settings are no reason for a failed exit.
    EXPECT_EQ(harness_program("lib\n", "{F2}{ENTER}{RIGHT} {CTRL-Q}y"), 0);
    EXPECT_EQ(settings_lines(test_console_output()),
              "Settings file " + settings_path() + ": not saved (cannot make its folder: Not a directory)\n");
    EXPECT_TRUE(fs::exists("LIB.DAT"));
    EXPECT_GT(fs::file_size("LIB.DAT"), 2u) << "the library saved with its new move";

    harness_fresh_dir();
    // With both variables gone there is no path at all, so the message cannot name a file and has
    // a wording of its own. The new directory comes first, because harness_fresh_dir sets
    // XDG_CONFIG_HOME again.
    unsetenv("XDG_CONFIG_HOME");
    const char* const home_before = std::getenv("HOME");
    const std::string home_saved = home_before != nullptr ? home_before : "";
    unsetenv("HOME");
    EXPECT_EQ(harness_program("lib\n", "{F3}{CTRL-Q}"), 0);
    EXPECT_EQ(settings_lines(test_console_output()), "Settings not saved: no configuration folder (HOME is not set)\n");
    // HOME is put back here and XDG_CONFIG_HOME by the call that follows, so later tests find
    // their environment as they expect it.
    setenv("HOME", home_saved.c_str(), 1);
    harness_fresh_dir();
}

}  // namespace
