// A child program over pipes: what it is given and hands back a line at a
// time, its words as the command quotes them, the programs that cannot be
// started, a child that ends early or writes lines too long, and its end:
// the grace, the kill, and no child left behind unreaped.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/harness.h"

namespace {

const std::string ENGINE = TOVREK_TEST_ENGINE;

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Every line the child sends until it ends (or a line does not come within
// wait_ms), each as read into a buffer of size.
std::vector<std::string> lines_until_end(int handle, std::size_t size = 256, int wait_ms = 5000) {
    std::vector<std::string> lines;
    std::vector<char> line(size);
    for (;;) {
        int got = proc_read_line(handle, line.data(), size, wait_ms);
        if (got != PROC_LINE) {
            if (got == PROC_WAITING) lines.push_back("<waiting>");
            return lines;
        }
        lines.push_back(line.data());
    }
}

// A child given some lines, then its input closed: what it sends back, and
// its exit status.
struct exchange_case {
    const char* what;
    std::string command;
    std::vector<std::string> input;
    std::vector<std::string> output;
    int status;
};

TEST(Process, ChildrenGiveBackWhatTheyShould) {
    const exchange_case cases[] = {
        {"an echo, with a carriage return dropped", "cat", {"START 15", "x\r", "", "a  b"}, {"START 15", "x", "", "a  b"}, 0},
        {"words as quoted", R"(printf '%s\n' plain 'two words' "a \"q\" \$x" back\ slash '' "")",
         {},
         {"plain", "two words", "a \"q\" $x", "back slash", "", ""},
         0},
        {"a program found by a path", "/bin/echo one", {}, {"one"}, 0},
        {"an exit status and a last line without its end", "sh -c 'printf \"last\"; exit 3'", {}, {"last"}, 3},
        {"a scripted engine's exchange", ENGINE + " good name=Echo",
         {"START 15", "ABOUT", "BEGIN", "END"},
         {"OK", "name=\"Echo\", version=\"1.0\", author=\"tests\"", "DEBUG thinking", "MESSAGE eval 12", "MESSAGE pv h8 i8", "7,7"},
         0},
        {"a child killed by a signal", ENGINE + " crash-start", {"START 15"}, {}, -1},
    };
    for (const exchange_case& c : cases) {
        SCOPED_TRACE(c.what);
        int handle = proc_start(c.command.c_str());
        ASSERT_GE(handle, 0) << proc_error();
        for (const std::string& line : c.input) EXPECT_EQ(proc_write_line(handle, line.c_str()), 1);
        std::vector<std::string> got;
        char line[256];
        for (std::size_t k = 0; k < c.output.size() && proc_read_line(handle, line, sizeof line, 5000) == PROC_LINE; ++k)
            got.push_back(line);
        EXPECT_EQ(got, c.output);
        // All but cat end by themselves; cat waits for the end of its input.
        EXPECT_EQ(proc_read_line(handle, line, sizeof line, c.command == "cat" ? 100 : 5000), c.command == "cat" ? PROC_WAITING : PROC_ENDED);
        EXPECT_EQ(proc_stop(handle, 2000), c.status);
    }
}

// What cannot be started is said at once, and no handle is used up by it.
TEST(Process, FailedStartsSayWhy) {
    std::string dir = harness_fresh_dir();
    std::string plain = dir + "/not-a-program";
    std::FILE* f = std::fopen(plain.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("#!/bin/sh\necho hello\n", f);
    std::fclose(f);
    chmod(plain.c_str(), 0644);
    std::string no_magic = dir + "/no-magic";
    f = std::fopen(no_magic.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("echo not a shell script for us\n", f);
    std::fclose(f);
    chmod(no_magic.c_str(), 0755);

    const struct {
        std::string command;
        std::string error;
    } cases[] = {
        {"pbrain-no-such-engine --fast", "no program pbrain-no-such-engine was found"},
        {dir + "/missing", "no program " + dir + "/missing was found"},
        {plain, plain + " is not an executable program"},
        {"'" + dir + "' x", dir + " is not an executable program"},
        {no_magic, no_magic + " is not an executable program"},   // never handed to a shell
        {"", "the command is empty"},
        {"   \t ", "the command is empty"},
        {"cat 'open", "the command has an unmatched '"},
        {"cat \"open", "the command has an unmatched \""},
    };
    for (const auto& c : cases) {
        long long before = now_ms();
        EXPECT_EQ(proc_start(c.command.c_str()), -1) << c.command;
        EXPECT_EQ(std::string(proc_error()), c.error) << c.command;
        EXPECT_LT(now_ms() - before, 3000) << c.command;
    }
    // Every handle is still free.
    std::vector<int> handles;
    for (int k = 0; k < PROC_MAX; ++k) {
        handles.push_back(proc_start("cat"));
        ASSERT_GE(handles.back(), 0) << k << ": " << proc_error();
    }
    EXPECT_EQ(proc_start("cat"), -1);
    EXPECT_EQ(std::string(proc_error()), "more than 64 programs are running");
    for (int handle : handles) EXPECT_EQ(proc_stop(handle, 2000), 0);
}

// A line longer than the room is handed out cut and the rest of it dropped;
// the next line comes whole. A line past the child's buffer is cut there.
TEST(Process, LongLinesAreCut) {
    const char* command = "sh -c 'head -c 10000 /dev/zero | tr \"\\\\0\" x; echo; echo next; printf \"%s\" tail'";
    const struct {
        std::size_t size;
        std::vector<std::string> lines;
    } cases[] = {
        {100, {std::string(99, 'x'), "next", "tail"}},
        {5, {"xxxx", "next", "tail"}},
        {1, {"", "", ""}},
        {20000, {std::string(8191, 'x'), "next", "tail"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        int handle = proc_start(command);
        ASSERT_GE(handle, 0) << proc_error();
        EXPECT_EQ(lines_until_end(handle, c.size), c.lines);
        EXPECT_EQ(proc_stop(handle, 2000), 0);
    }
}

// A child that has gone: its last line, then the end; a write to it says 0
// and SIGPIPE does not end the test.
TEST(Process, ChildThatEndedEarly) {
    int handle = proc_start("sh -c 'echo bye'");
    ASSERT_GE(handle, 0) << proc_error();
    char line[64];
    ASSERT_EQ(proc_read_line(handle, line, sizeof line, 5000), PROC_LINE);
    EXPECT_STREQ(line, "bye");
    EXPECT_EQ(proc_read_line(handle, line, sizeof line, 5000), PROC_ENDED);
    EXPECT_EQ(proc_read_line(handle, line, sizeof line, 0), PROC_ENDED);
    // Its input may outlive its output by a moment as the kernel lets go of
    // its descriptors; then every write says 0.
    int written = 1;
    for (int k = 0; k < 400 && written; ++k) {
        written = proc_write_line(handle, "are you there");
        if (written) usleep(5000);
    }
    EXPECT_EQ(written, 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(proc_write_line(handle, "are you there"), 0);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    EXPECT_EQ(proc_stop(handle, 1000), 0);
    // A handle that is no child's.
    EXPECT_EQ(proc_write_line(handle, "x"), 0);
    EXPECT_EQ(proc_read_line(handle, line, sizeof line, 0), PROC_ENDED);
    EXPECT_EQ(proc_stop(-1, 0), -1);
}

// A child gets its pipes and standard error, and no other descriptor of
// ours, close-on-exec or not.
TEST(Process, ChildGetsOnlyItsPipes) {
    const int kept = 200;   // a descriptor without close-on-exec
    ASSERT_EQ(dup2(2, kept), kept);
    int handle = proc_start("sh -c 'for f in /proc/self/fd/*; do echo ${f##*/}; done'");
    ASSERT_GE(handle, 0) << proc_error();
    std::vector<std::string> open = lines_until_end(handle);
    EXPECT_EQ(proc_stop(handle, 2000), 0);
    close(kept);
    // 0, 1, 2 and the listing's own descriptor.
    ASSERT_GE(open.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(open.begin(), open.begin() + 3), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_LE(open.size(), 4u);
    for (const std::string& fd : open) EXPECT_NE(fd, std::to_string(kept));
}

// A silent child: a read waits as long as asked and no longer.
TEST(Process, ReadsWaitAsAsked) {
    int handle = proc_start((ENGINE + " silent").c_str());
    ASSERT_GE(handle, 0) << proc_error();
    char line[64];
    EXPECT_EQ(proc_read_line(handle, line, sizeof line, 0), PROC_WAITING);
    long long before = now_ms();
    EXPECT_EQ(proc_read_line(handle, line, sizeof line, 150), PROC_WAITING);
    long long waited = now_ms() - before;
    EXPECT_GE(waited, 149);
    EXPECT_LT(waited, 3000);
    EXPECT_EQ(proc_write_line(handle, "START 15"), 1);
    EXPECT_EQ(proc_read_line(handle, line, sizeof line, 5000), PROC_LINE);
    EXPECT_STREQ(line, "OK");
    EXPECT_EQ(proc_stop(handle, 2000), 0);   // it ends at the end of its input
}

// The stop: a child that ends at the end of its input ends within its
// grace; one that ignores its input and SIGTERM is killed after the grace,
// and so is what it started.
TEST(Process, StopGivesGraceThenKills) {
    int handle = proc_start("cat");
    ASSERT_GE(handle, 0);
    long long before = now_ms();
    EXPECT_EQ(proc_stop(handle, 5000), 0);
    EXPECT_LT(now_ms() - before, 3000);

    handle = proc_start((ENGINE + " ignore-end").c_str());
    ASSERT_GE(handle, 0) << proc_error();
    EXPECT_EQ(proc_write_line(handle, "END"), 1);
    before = now_ms();
    EXPECT_EQ(proc_stop(handle, 300), -1);
    long long waited = now_ms() - before;
    EXPECT_GE(waited, 299);
    EXPECT_LT(waited, 5000);

    handle = proc_start("sh -c 'sleep 60 & echo $!; wait'");
    ASSERT_GE(handle, 0);
    char line[64];
    ASSERT_EQ(proc_read_line(handle, line, sizeof line, 5000), PROC_LINE);
    pid_t sleeper = std::stoi(line);
    EXPECT_EQ(kill(sleeper, 0), 0);
    EXPECT_EQ(proc_stop(handle, 0), -1);
    int gone = 0;
    for (int k = 0; k < 200 && !gone; ++k) {   // the sleeper's new parent reaps it
        gone = kill(sleeper, 0) != 0;
        if (!gone) usleep(10000);
    }
    EXPECT_TRUE(gone);
}

// Every child this test program started has been reaped by its stop.
TEST(Process, NoChildIsLeftUnreaped) {
    for (const char* command : {"cat", "sh -c 'exit 1'", "sh -c 'kill -9 $$'"}) {
        int handle = proc_start(command);
        ASSERT_GE(handle, 0);
        proc_stop(handle, 1000);
    }
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The program's name as the engine's name is made of it.
TEST(Process, ProgramName) {
    const struct {
        const char* command;
        const char* name;
        int ok;
    } cases[] = {
        {"pbrain-x --y", "pbrain-x", 1},
        {"/opt/engines/pbrain-embryo21.exe -t 2", "pbrain-embryo21.exe", 1},
        {"'/my dir/engine one' a", "engine one", 1},
        {"  ", "", 0},
    };
    for (const auto& c : cases) {
        char name[64];
        EXPECT_EQ(proc_program_name(c.command, name, sizeof name), c.ok) << c.command;
        EXPECT_STREQ(name, c.name) << c.command;
    }
}

}  // namespace
