#include "unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int can_drop_privileges() { return geteuid() == 0 ? 1 : 0; }

static void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

static std::string read_all(int fd) {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

std::string run_unprivileged(const std::function<std::string()>& body, const std::vector<gid_t>& groups) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "child failed: no pipe";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return "child failed: no fork";
    if (pid == 0) {
        close(pipe_fds[0]);
        int dropped = setgroups(groups.size(), groups.data()) == 0 && setresgid(NOGROUP, NOGROUP, NOGROUP) == 0 &&
                      setresuid(NOBODY, NOBODY, NOBODY) == 0;
        write_all(pipe_fds[1], dropped ? body() : std::string("child failed: could not drop privileges"));
        close(pipe_fds[1]);
        _exit(0);   // no atexit handlers: the test's directory belongs to the parent
    }
    close(pipe_fds[1]);
    std::string text = read_all(pipe_fds[0]);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: status " + std::to_string(status);
    return text;
}
