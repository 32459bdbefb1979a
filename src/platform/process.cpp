// A child program over two pipes, a line at a time.
//
// The child is made with posix_spawn, which in the C library clones the
// process without copying its memory (a 10^7-node library makes fork slow)
// and hands back the errno of a failed exec through a close-on-exec pipe of
// its own, so a missing or non-executable program is reported by proc_start
// at once and not as a child that ends without a word. Our ends of the pipes
// are close-on-exec and non-blocking: a second child never holds the first
// one's input open, and no read or write waits longer than asked. The child
// runs in a process group of its own, so a terminal's Ctrl-C reaches us and
// not the engine, and proc_stop's kill reaches anything the engine started.
//
// A write to a child that has gone raises SIGPIPE; it is blocked in the
// writing thread for the length of the write and a pending one taken back,
// so the program's own handling of the signal (the tool ends quietly on a
// closed output) stays as it was and the write reports 0.
//
// Each child has a line buffer: the bytes read and not yet handed out. A
// line longer than the caller's room is handed out cut and the rest of it
// dropped as it comes.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

extern char** environ;

namespace {

constexpr std::size_t WORDS_MAX = 64;
constexpr std::size_t COMMAND_MAX = 4096;
constexpr std::size_t BUFFER_SIZE = 8192;
constexpr int WRITE_WAIT_MS = 2000;   // a child that reads nothing for this long has failed the write

struct child {
    int used;
    pid_t pid;
    int to_child;      // its standard input, -1 once closed
    int from_child;    // its standard output, -1 once closed
    int ended;         // its output reached the end
    int skipping;      // the rest of a cut line is being dropped
    std::size_t length;
    char buffer[BUFFER_SIZE];
};

child children[PROC_MAX];
std::mutex children_lock;   // handles are taken and given back from any thread
thread_local char last_error[200];

void set_error(const char* format, const char* text) { std::snprintf(last_error, sizeof last_error, format, text); }

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int remaining_ms(long long deadline) {
    long long left = deadline - now_ms();
    return left < 0 ? 0 : static_cast<int>(left);
}

// The command's words into storage, each terminated, with argv pointing at
// them; the number of words, or -1 with the error set. Quotes and
// backslashes work as they do for a shell's plain words: '...' keeps
// everything, "..." keeps everything but a backslash before " \ $ `, a
// backslash elsewhere keeps the next character.
int split_words(const char* command, char* storage, char* argv[WORDS_MAX + 1]) {
    std::size_t out = 0;
    std::size_t words = 0;
    const char* p = command;
    if (std::strlen(command) >= COMMAND_MAX) {
        set_error("the command is longer than %s characters", "4095");
        return -1;
    }
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
        if (*p == '\0') break;
        if (words == WORDS_MAX) {
            set_error("the command has more than %s words", "64");
            return -1;
        }
        argv[words++] = storage + out;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n') {
            if (*p == '\'') {
                const char* end = std::strchr(p + 1, '\'');
                if (end == nullptr) {
                    set_error("the command has an unmatched %s", "'");
                    return -1;
                }
                for (++p; p < end; ++p) storage[out++] = *p;
                ++p;
            } else if (*p == '"') {
                for (++p; *p != '"'; ++p) {
                    if (*p == '\0') {
                        set_error("the command has an unmatched %s", "\"");
                        return -1;
                    }
                    if (*p == '\\' && std::strchr("\"\\$`", p[1]) != nullptr && p[1] != '\0') ++p;
                    storage[out++] = *p;
                }
                ++p;
            } else if (*p == '\\' && p[1] != '\0') {
                storage[out++] = p[1];
                p += 2;
            } else {
                storage[out++] = *p++;
            }
        }
        storage[out++] = '\0';
    }
    argv[words] = nullptr;
    if (words == 0) set_error("%s", "the command is empty");
    return words == 0 ? -1 : static_cast<int>(words);
}

int take_slot() {
    std::lock_guard<std::mutex> hold(children_lock);
    for (int k = 0; k < PROC_MAX; ++k) {
        if (!children[k].used) {
            children[k].used = 1;
            return k;
        }
    }
    return -1;
}

void give_back_slot(int handle) {
    std::lock_guard<std::mutex> hold(children_lock);
    children[handle].used = 0;
}

child* child_of(int handle) {
    if (handle < 0 || handle >= PROC_MAX || !children[handle].used) return nullptr;
    return &children[handle];
}

void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Makes a pipe whose ends are close-on-exec; ours (at our_end) non-blocking.
int make_pipe(int fds[2], int our_end) {
    if (pipe2(fds, O_CLOEXEC) != 0) return 0;
    fcntl(fds[our_end], F_SETFL, fcntl(fds[our_end], F_GETFL) | O_NONBLOCK);
    return 1;
}

int spawn(char* argv[], int input, int output, pid_t* pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    // Nothing of ours but the two pipes and standard error: a descriptor some
    // library opened without close-on-exec (a locked file) stays ours.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    posix_spawnattr_init(&attributes);
    // The child starts with every signal as a new program expects it, not
    // with what this program blocks or ignores (SIGPIPE, SIGXFSZ).
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    int failed = posix_spawnp(pid, argv[0], &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed;
}

void report_spawn_failure(int failed, const char* program) {
    if (failed == ENOENT) set_error("no program %s was found", program);
    else if (failed == EACCES || failed == ENOEXEC || failed == EISDIR) set_error("%s is not an executable program", program);
    else std::snprintf(last_error, sizeof last_error, "%s could not be started: %s", program, std::strerror(failed));
}

// Reads what the child has sent into its buffer, waiting up to wait_ms for
// the first byte; marks the end of its output.
void fill(child* c, int wait_ms) {
    if (c->from_child < 0 || c->length == BUFFER_SIZE) return;
    pollfd ready = {c->from_child, POLLIN, 0};
    if (poll(&ready, 1, wait_ms) <= 0) return;
    while (c->length < BUFFER_SIZE) {
        ssize_t got = read(c->from_child, c->buffer + c->length, BUFFER_SIZE - c->length);
        if (got > 0) {
            c->length += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            if (got == 0 || errno != EAGAIN) {
                c->ended = 1;
                close_fd(&c->from_child);
            }
            return;
        }
    }
}

// Hands out the first line of the buffer, or, where none is whole, a cut
// line (it is longer than the caller's room or fills the buffer) or the last
// bytes before the end of the output. PROC_WAITING when there is none.
int take_line(child* c, char* out, std::size_t size) {
    std::size_t room = size - 1;
    for (;;) {
        char* newline = static_cast<char*>(std::memchr(c->buffer, '\n', c->length));
        std::size_t line = newline ? static_cast<std::size_t>(newline - c->buffer) : c->length;
        if (c->skipping) {   // the rest of a line handed out cut
            c->skipping = newline == nullptr;
            std::size_t dropped = newline ? line + 1 : line;
            std::memmove(c->buffer, c->buffer + dropped, c->length - dropped);
            c->length -= dropped;
            if (newline == nullptr) return PROC_WAITING;
            continue;
        }
        int cut = newline == nullptr && (line > room || line == BUFFER_SIZE);
        if (newline == nullptr && !cut && !(c->ended && line > 0)) return PROC_WAITING;
        std::size_t keep = line;
        if (newline && keep > 0 && c->buffer[keep - 1] == '\r') --keep;
        if (keep > room) keep = room;
        if (keep > BUFFER_SIZE - 1) keep = BUFFER_SIZE - 1;
        std::memcpy(out, c->buffer, keep);
        out[keep] = '\0';
        std::size_t taken = newline ? line + 1 : line;
        std::memmove(c->buffer, c->buffer + taken, c->length - taken);
        c->length -= taken;
        c->skipping = cut;
        return PROC_LINE;
    }
}

// Waits up to wait_ms for the child to end, dropping what it still writes
// so that a full pipe does not hold it; 1 when it has ended. It is left
// unreaped, so its process id cannot go to another process before its group
// is killed.
int wait_for_end(child* c, int wait_ms) {
    long long deadline = now_ms() + wait_ms;
    for (;;) {
        siginfo_t info;
        info.si_pid = 0;
        if (waitid(P_PID, static_cast<id_t>(c->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == c->pid) return 1;
        int left = remaining_ms(deadline);
        if (left == 0) return 0;
        if (c->from_child >= 0) {
            c->length = 0;
            fill(c, left < 5 ? left : 5);
        } else {
            usleep(static_cast<useconds_t>(left < 5 ? left : 5) * 1000);
        }
    }
}

}  // namespace

int proc_start(const char* command) {
    static char storage[PROC_MAX][COMMAND_MAX];   // a slot's words, kept for its own start only
    char* argv[WORDS_MAX + 1];
    int handle = take_slot();
    if (handle < 0) {
        set_error("more than %s programs are running", "64");
        return -1;
    }
    if (split_words(command, storage[handle], argv) < 0) {
        give_back_slot(handle);
        return -1;
    }
    int input[2], output[2];
    if (!make_pipe(input, 1)) {
        set_error("no pipe for the program: %s", std::strerror(errno));
        give_back_slot(handle);
        return -1;
    }
    if (!make_pipe(output, 0)) {
        set_error("no pipe for the program: %s", std::strerror(errno));
        close(input[0]);
        close(input[1]);
        give_back_slot(handle);
        return -1;
    }
    pid_t pid = 0;
    int failed = spawn(argv, input[0], output[1], &pid);
    close(input[0]);
    close(output[1]);
    if (failed != 0) {
        report_spawn_failure(failed, argv[0]);
        close(input[1]);
        close(output[0]);
        give_back_slot(handle);
        return -1;
    }
    child* c = &children[handle];
    c->pid = pid;
    c->to_child = input[1];
    c->from_child = output[0];
    c->ended = 0;
    c->skipping = 0;
    c->length = 0;
    return handle;
}

int proc_write_line(int handle, const char* text) {
    child* c = child_of(handle);
    if (c == nullptr || c->to_child < 0) return 0;
    std::size_t length = std::strlen(text);
    char line[COMMAND_MAX + 1];
    if (length >= COMMAND_MAX) return 0;
    std::memcpy(line, text, length);
    line[length++] = '\n';

    sigset_t pipe_signal, before, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigpending(&pending);
    int was_pending = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    long long deadline = now_ms() + WRITE_WAIT_MS;
    std::size_t sent = 0;
    int broken = 0;
    while (sent < length && !broken) {
        ssize_t wrote = write(c->to_child, line + sent, length - sent);
        if (wrote > 0) {
            sent += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && errno == EAGAIN) {
            pollfd ready = {c->to_child, POLLOUT, 0};
            int left = remaining_ms(deadline);
            if (left == 0 || poll(&ready, 1, left) <= 0) broken = 1;
        } else if (!(wrote < 0 && errno == EINTR)) {
            broken = 1;
            if (errno == EPIPE && !was_pending) {
                timespec at_once = {0, 0};
                sigtimedwait(&pipe_signal, nullptr, &at_once);
            }
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return sent == length;
}

int proc_read_line(int handle, char* out, std::size_t size, int wait_ms) {
    child* c = child_of(handle);
    if (size == 0) return PROC_WAITING;
    out[0] = '\0';
    if (c == nullptr) return PROC_ENDED;
    long long deadline = now_ms() + (wait_ms > 0 ? wait_ms : 0);
    for (;;) {
        if (take_line(c, out, size) == PROC_LINE) return PROC_LINE;
        if (c->ended) return PROC_ENDED;
        int left = remaining_ms(deadline);
        fill(c, left);
        if (left == 0) {
            if (take_line(c, out, size) == PROC_LINE) return PROC_LINE;
            return c->ended ? PROC_ENDED : PROC_WAITING;
        }
    }
}

int proc_stop(int handle, int grace_ms) {
    child* c = child_of(handle);
    if (c == nullptr) return -1;
    close_fd(&c->to_child);
    wait_for_end(c, grace_ms > 0 ? grace_ms : 0);
    // Whatever is left of its group goes now, the child itself too when it
    // outstayed its grace.
    kill(-c->pid, SIGKILL);
    int status = 0;
    while (waitpid(c->pid, &status, 0) < 0 && errno == EINTR) {
    }
    close_fd(&c->from_child);
    give_back_slot(handle);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char* proc_error() { return last_error; }

int proc_program_name(const char* command, char* out, std::size_t size) {
    static thread_local char storage[COMMAND_MAX];
    char* argv[WORDS_MAX + 1];
    if (size == 0) return 0;
    out[0] = '\0';
    if (split_words(command, storage, argv) < 0) return 0;
    const char* slash = std::strrchr(argv[0], '/');
    std::snprintf(out, size, "%s", slash ? slash + 1 : argv[0]);
    return 1;
}
