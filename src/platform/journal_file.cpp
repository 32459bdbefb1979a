// The journal's file on POSIX: an advisory lock (flock) while an editor
// writes it, O_APPEND writes each followed by fdatasync, and a rename that
// never replaces a file to set one aside.
#include "platform/journal_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/file_io.h"

static char error_text[160] = "";
static int fail_countdown = 0;

static int fail(const char* what) {
    std::snprintf(error_text, sizeof error_text, "%s: %s", what, std::strerror(errno));
    return 0;
}

const char* jf_error() { return error_text; }

void jf_fail_append(int n) { fail_countdown = n; }

static std::string final_part(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

static std::string folder_part(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? std::string(path, static_cast<std::size_t>(slash - path + 1)) : std::string();
}

static int put(const std::string& name, char* out, std::size_t size) {
    if (name.size() + 1 > size) return 0;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return 1;
}

int jf_journal_name(const char* library, int in_state, int create, char* out, std::size_t size) {
    if (library == nullptr || out == nullptr) return 0;
    std::string folder = folder_part(library);
    if (!in_state) return put(folder + "." + final_part(library) + ".journal", out, size);
    char real[PATH_MAX];
    char state[4096];
    if (realpath(folder.empty() ? "." : folder.c_str(), real) == nullptr) return fail("realpath");
    if (!io_state_directory(state, sizeof state, create)) return fail("state directory");
    std::string dir = std::string(state) + "/journal" + (std::strcmp(real, "/") == 0 ? "" : real);
    if (create && !io_make_directories(dir.c_str())) return fail("mkdir");
    return put(dir + "/" + final_part(library) + ".journal", out, size);
}

static int taken(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

int jf_aside_name(const char* journal, char* out, std::size_t size) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &local);
    std::string stem = std::string(journal) + stamp;
    std::string full = stem;
    for (int n = 2; taken(full); ++n) {
        if (n > 999) return 0;
        full = stem + "." + std::to_string(n);
    }
    return put(full, out, size);
}

// A hard link then the old name's removal: the link fails when the name is
// taken, so nothing is ever replaced.
int jf_move(const char* from, const char* to) {
    if (link(from, to) != 0) return fail("link");
    if (unlink(from) != 0) return fail("unlink");
    return 1;
}

int jf_open(const char* path) {
    int fd = open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        fail("open");
        return JF_FAILED;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        fail("not an ordinary file");
        close(fd);
        return JF_FAILED;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int busy = errno == EWOULDBLOCK;
        fail("lock");
        close(fd);
        return busy ? JF_IN_USE : JF_FAILED;
    }
    return fd;
}

int jf_in_use(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    int busy = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return busy;
}

static int sync_folder_of(int fd) {
    char link_path[64];
    char target[PATH_MAX];
    std::snprintf(link_path, sizeof link_path, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link_path, target, sizeof target - 1);
    if (n <= 0) return 1;   // no way to name it: the file's own sync stands
    target[n] = '\0';
    std::string folder = folder_part(target);
    int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 1;
    int ok = fsync(dir) == 0;
    close(dir);
    return ok;
}

int jf_rewrite(int fd, const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd, 0) != 0) return fail("truncate");
    if (!io_write_fd(fd, data, size)) return fail("write");
    if (fdatasync(fd) != 0) return fail("fdatasync");
    if (!sync_folder_of(fd)) return fail("fsync of the folder");
    return 1;
}

int jf_append(int fd, const std::uint8_t* data, std::size_t size) {
    off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) return fail("seek");
    int ok = 1;
    if (fail_countdown > 0 && --fail_countdown == 0) {
        io_write_fd(fd, data, size / 2);
        errno = ENOSPC;
        ok = 0;
    } else {
        ok = io_write_fd(fd, data, size);
    }
    if (ok && fdatasync(fd) == 0) return 1;
    fail(ok ? "fdatasync" : "write");
    int saved = errno;
    if (ftruncate(fd, end) == 0) fdatasync(fd);
    errno = saved;
    return 0;
}

void jf_close(int fd) {
    if (fd >= 0) close(fd);
}

int jf_remove(const char* path) { return unlink(path) == 0 || errno == ENOENT; }
