// The console's line and key input, and the test backend's key script, clock
// and streams that every other test builds on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/test_backend.h"
#include "platform/video.h"

namespace {

// ---------------------------------------------------------------------------
// Line input

struct line_case {
    const char* what;
    std::string input;
    // The size handed to con_read_line, terminator included. The test reads into a 16-byte array,
    // so no case may ask for more than 16.
    std::size_t size;
    std::vector<std::string> lines;   // every line read before end of input
};

// With size 5 a line keeps four characters and the terminator: "abcdefghij" comes back as "abcd",
// and "efghij" is dropped rather than returned by the next read. A line end that no longer fits
// must not show up as an extra empty line, with or without a carriage return.
const line_case line_cases[] = {
    {"plain line", "abc\n", 16, {"abc"}},
    {"crlf line ends", "abc\r\ndef\r\n", 16, {"abc", "def"}},
    {"long line keeps its start, next read gets the next line", "abcdefghij\nnext\n", 5,
     {"abcd", "next"}},
    {"line that just fits", "abcd\nx\n", 5, {"abcd", "x"}},
    {"crlf after a line that just fits", "abcd\r\nx\n", 5, {"abcd", "x"}},
    {"last line without newline", "one\nlast", 16, {"one", "last"}},
    {"empty lines", "\n\n", 16, {"", ""}},
    {"a lone carriage return stays", "a\rb\n", 16, {"a\rb"}},
    {"no input at all", "", 16, {}},
};

TEST(ConsoleReadLine, ReadsLinesUntilEndOfInput) {
    for (const line_case& c : line_cases) {
        test_backend_reset();
        test_console_input(c.input);
        // The loop may collect one line more than expected. A surplus line then fails the
        // comparison, and a reader that never reports end of input cannot loop forever.
        std::vector<std::string> got;
        char buffer[16];
        while (got.size() <= c.lines.size() && con_read_line(buffer, c.size) == 1) got.push_back(buffer);
        EXPECT_EQ(got, c.lines) << c.what;
    }
}

TEST(ConsoleOutput, ClearWritesNothingOffTerminalAndPrintfFormats) {
    test_backend_reset();
    con_clear();
    con_printf("%s|%-9s|%c|%d%%", "A:", "ABC", 'x', 5);
    EXPECT_EQ(test_console_output(), "A:|ABC      |x|5%");
}

TEST(ConsoleWaitKey, GivesBytesThenEndOfInput) {
    test_backend_reset();
    test_console_input("x\xE4\n");
    EXPECT_EQ(con_wait_key(), 'x');
    // Bytes above 127 must come back positive, here as 228. Passed through a signed char it would
    // be -28, and 0xFF would become -1, the value that means end of input.
    EXPECT_EQ(con_wait_key(), 0xE4);
    EXPECT_EQ(con_wait_key(), '\n');
    EXPECT_EQ(con_wait_key(), -1);
}

// ---------------------------------------------------------------------------
// The console on a real terminal (a pseudo-terminal)

struct pty_pair {
    // -1 marks an end that was never opened, since 0 is a valid descriptor. The destructor also
    // runs when an ASSERT returns early from a test.
    int master = -1;
    int slave = -1;
    ~pty_pair() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
};

// Collects output until 100 ms pass with nothing new, so an empty result means silence for that
// long, not merely that nothing had arrived yet.
std::string read_available(int fd) {
    std::string text;
    pollfd p{fd, POLLIN, 0};
    char chunk[64];
    while (poll(&p, 1, 100) == 1 && (p.revents & POLLIN)) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

TEST(ConsoleTerminal, ClearSendsTheClearSequence) {
    pty_pair pty;
    ASSERT_EQ(openpty(&pty.master, &pty.slave, nullptr, nullptr, nullptr), 0);
    // The stream gets its own duplicate because fclose closes the descriptor beneath it; pty.slave
    // stays open for pty_pair to close once.
    std::FILE* out = fdopen(dup(pty.slave), "w");
    ASSERT_NE(out, nullptr);
    std::FILE* saved = con_out;
    con_out = out;
    con_clear();
    con_out = saved;
    // Closing flushes whatever is still buffered, so it has to come before the master end is read.
    std::fclose(out);
    EXPECT_EQ(read_available(pty.master), "\033[H\033[2J");
}

// The key is typed only once the terminal is seen in raw mode, so a read that
// stayed canonical would wait for a line end (sent later to free the test).
TEST(ConsoleTerminal, WaitKeyReadsOneKeyRawWithoutEchoAndRestores) {
    pty_pair pty;
    ASSERT_EQ(openpty(&pty.master, &pty.slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    // The terminal must start canonical and echoing. Otherwise the typist would see raw mode at
    // once and the test would prove nothing.
    ASSERT_NE(before.c_lflag & ICANON, 0u);
    ASSERT_NE(before.c_lflag & ECHO, 0u);
    std::FILE* in = fdopen(dup(pty.slave), "r");
    ASSERT_NE(in, nullptr);

    std::atomic<bool> saw_raw{false};
    // Polls up to 500 times, 10 ms apart, so it gives up after about five seconds. Nothing between
    // here and the join may return early: destroying a joinable thread ends the whole process, and
    // con_in would be left on this test's stream.
    std::thread typist([&] {
        for (int i = 0; i < 500 && !saw_raw; ++i) {
            termios now{};
            if (tcgetattr(pty.slave, &now) == 0 && (now.c_lflag & (ICANON | ECHO)) == 0) saw_raw = true;
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const char* keys = saw_raw ? "k" : "k\n";
        (void)!write(pty.master, keys, std::string(keys).size());
    });
    std::FILE* saved = con_in;
    con_in = in;
    int key = con_wait_key();
    con_in = saved;
    // The thread uses pty and saw_raw by reference, so it has to finish before they go out of
    // scope.
    typist.join();
    std::fclose(in);

    EXPECT_TRUE(saw_raw);
    EXPECT_EQ(key, 'k');
    EXPECT_EQ(read_available(pty.master), "") << "the key was echoed";
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    // A raw read may change the minimum byte count as well as the mode flags, and c_lflag alone
    // would not show that it was left changed.
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
}

// ---------------------------------------------------------------------------
// Key script

std::vector<int> drain_keys() {
    std::vector<int> codes;
    // Asking for the count first keeps kbd_getch from being called on an empty script, where it
    // throws.
    while (test_keys_left() > 0) {
        video_present_before_key();   // as the program's readers do
        codes.push_back(kbd_getch());
    }
    return codes;
}

struct script_case {
    const char* script;
    std::vector<int> codes;
};

// Extended keys give two codes, 0 and then the scan code, so {UP} is 0, 72. Control letters give
// their place in the alphabet, as 17 for Q. A doubled opening brace types one brace, while a
// closing brace outside a name stands for itself.
const script_case script_cases[] = {
    {"ab{ENTER}{UP}{F12}{CTRL-Q}{#132}{{", {97, 98, 13, 0, 72, 0, 134, 17, 132, 123}},
    {"{ESC}{BS}{TAB}{SPACE}", {27, 8, 9, 32}},
    {"{DOWN}{LEFT}{RIGHT}{HOME}{END}", {0, 80, 0, 75, 0, 77, 0, 71, 0, 79}},
    {"{INS}{DEL}{PGUP}{PGDN}", {0, 82, 0, 83, 0, 73, 0, 81}},
    {"{F1}{F9}{F10}{F11}", {0, 59, 0, 67, 0, 68, 0, 133}},
    {"{CTRL-A}{CTRL-Z}{CTRL-LEFT}{CTRL-RIGHT}", {1, 26, 0, 115, 0, 116}},
    {"{#0}{#255}}x", {0, 255, 125, 120}},
    {"\xC3\xA4", {0xC3, 0xA4}},
    {"", {}},
};

TEST(TestKeyScript, TypesTextAndNamedKeys) {
    for (const script_case& c : script_cases) {
        test_backend_reset();
        test_keys(c.script);
        // The count is in codes, not keys: {UP} alone counts as two.
        EXPECT_EQ(test_keys_left(), c.codes.size()) << c.script;
        EXPECT_EQ(drain_keys(), c.codes) << c.script;
    }
}

TEST(TestKeyScript, ScriptsAndCodesQueueInOrder) {
    test_backend_reset();
    test_keys("a");
    test_key_codes({0, 72, 200});
    test_keys("{ENTER}");
    EXPECT_EQ(drain_keys(), (std::vector<int>{97, 0, 72, 200, 13}));
}

TEST(TestKeyScriptDeath, RejectsWhatItCannotType) {
    const char* bad_scripts[] = {"{NOPE}", "{F13}", "{CTRL-1}", "{#256}", "{#}", "{#1x}", "a{ENTER"};
    for (const char* script : bad_scripts) {
        // The statement runs in a child process, so a script that is rejected halfway, such as
        // "a{ENTER", leaves no keys queued here.
        EXPECT_DEATH(test_keys(script), "test backend: .*key") << script;
    }
    EXPECT_DEATH(test_key_codes({256}), "key code 256");
}

TEST(TestKeyScript, RunningOutThrowsInsteadOfWaiting) {
    test_backend_reset();
    test_keys("a");
    EXPECT_EQ(kbd_getch(), 'a');
    EXPECT_THROW(kbd_getch(), test_keys_exhausted);
    // Running out is a lasting state: the first throw does not use it up.
    EXPECT_THROW(kbd_getch(), test_keys_exhausted);
}

// Each wait presents first; the second half of an extended key is no wait.
// Reading a key shows nothing by itself.
TEST(TestKeyScript, EveryWaitPresentsTheFrame) {
    test_backend_reset();
    test_keys("a{UP}");
    drain_keys();
    // drain_keys asks for a present before each of the three codes 97, 0 and 72, but the one
    // before 72 is not counted, which leaves two.
    EXPECT_EQ(test_frames_presented(), 2);
    video_present_before_key();
    EXPECT_THROW(kbd_getch(), test_keys_exhausted);
    EXPECT_EQ(test_frames_presented(), 3);

    test_keys("b{QUIT}");
    EXPECT_EQ(kbd_getch(), 'b');
    EXPECT_EQ(kbd_getch(), KEY_QUIT_REQUEST);
    video_present_before_key();   // a quit request is at hand: no wait
    EXPECT_EQ(test_frames_presented(), 3);
}

// ---------------------------------------------------------------------------
// Display, clock, exit, reset

TEST(TestBackend, VideoFailsOnceWithTheGivenReason) {
    test_backend_reset();
    char err[64] = "untouched";
    EXPECT_EQ(video_open(err, sizeof err), 1);
    test_fail_video("no display here");
    EXPECT_EQ(video_open(err, sizeof err), 0);
    EXPECT_STREQ(err, "no display here");
    EXPECT_EQ(video_open(err, sizeof err), 1);

    char small[4];
    test_fail_video("no display here");
    EXPECT_EQ(video_open(small, sizeof small), 0);
    // Four bytes hold three characters and the terminator, so the reason is cut to "no ".
    EXPECT_STREQ(small, "no ");

    test_fail_video("gone");
    // A null reason withdraws a failure that is still waiting, so the next open succeeds.
    test_fail_video(nullptr);
    EXPECT_EQ(video_open(err, sizeof err), 1);
}

TEST(TestBackend, ClockAndExit) {
    test_backend_reset();
    int h = -1, m = -1, s = -1;
    sys_time_of_day(&h, &m, &s);
    EXPECT_EQ((std::vector<int>{h, m, s}), (std::vector<int>{12, 34, 56}));
    test_set_time(9, 5, 0);
    sys_time_of_day(&h, &m, &s);
    EXPECT_EQ((std::vector<int>{h, m, s}), (std::vector<int>{9, 5, 0}));
    // Here sys_exit throws test_exit, which carries the status and keeps the test process running.
    // The failure at the end is reached only if the call returns.
    try {
        sys_exit(3);
    } catch (const test_exit& e) {
        EXPECT_EQ(e.status, 3);
        return;
    }
    ADD_FAILURE() << "sys_exit returned";
}

TEST(TestBackend, ResetForgetsEverything) {
    test_backend_reset();
    // The quit request has to be read before the reset, because reading it is what makes it
    // pending. The calls after it each leave some other state for the reset to forget.
    test_keys("{QUIT}");
    EXPECT_EQ(kbd_getch(), KEY_QUIT_REQUEST);   // pending from now on
    test_keys("abc");
    test_set_time(1, 2, 3);
    test_fail_video("broken");
    test_console_input("left over\n");
    con_printf("old output");
    video_present();

    test_backend_reset();
    EXPECT_EQ(test_keys_left(), 0u);
    int h, m, s;
    sys_time_of_day(&h, &m, &s);
    EXPECT_EQ((std::vector<int>{h, m, s}), (std::vector<int>{12, 34, 56}));
    char err[32];
    EXPECT_EQ(video_open(err, sizeof err), 1);
    EXPECT_EQ(test_frames_presented(), 0);
    EXPECT_EQ(test_console_output(), "");
    char line[16];
    // 0 is end of input, so the unread "left over" line is gone.
    EXPECT_EQ(con_read_line(line, sizeof line), 0);
    test_keys("a");
    EXPECT_EQ(kbd_getch(), 'a');   // the quit request is gone too
}

}  // namespace
