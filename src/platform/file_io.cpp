// The low-level pieces every kind of library-file stream is built of: the
// one stream struct, the buffer's flush, sync and close, the reason of the
// last failed file operation, and the fault injection that lets the tests
// make any one operation of a write (or any read past a point) fail.
#include "platform/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// ---------------------------------------------------------------------------
// The stream

static void close_nothing(lf_file*) {}

const lf_file_ops io_closed_ops = {nullptr, nullptr, nullptr, close_nothing};

const char IO_UNFINISHED_MARK[] = "user.tovrek.unfinished";

// Zero until the first open makes it the closed stream: a stream of 69 KiB
// that takes no room in the program file.
static lf_file the_file;

// A write beyond the process's file size limit (ulimit -f) then fails with
// EFBIG and is reported like any failed write, instead of ending the
// program with its changes unsaved and a temporary file left behind.
static void ignore_file_size_signal() {
    static int done = 0;
    if (done) return;
    signal(SIGXFSZ, SIG_IGN);
    done = 1;
}

// A stream left open by its user is dropped; a half-written file goes with
// it. The size a memory write reached stays until the next memory write.
lf_file* io_begin_open() {
    ignore_file_size_signal();
    lf_file* f = &the_file;
    if (f->ops == nullptr) {
        f->ops = &io_closed_ops;
        f->fd = -1;
    }
    f->ops->close(f);
    f->ops = &io_closed_ops;
    io_close_quietly(f);
    f->length = 0;
    f->next = f->end = nullptr;
    f->at_end = 0;
    f->total = 0;
    f->cut = 0;
    f->read_error = 0;
    f->write_failed = 0;
    f->unfinished = 0;
    f->unfinished_copy[0] = '\0';
    f->mtime = 0;
    io_clear_error();
    return f;
}

// ---------------------------------------------------------------------------
// Writing out

int io_write_fd(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return 0;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 1;
}

int io_write_all(lf_file* f, const std::uint8_t* data, std::size_t size, int counted) {
    while (size > 0) {
        ssize_t done;
        if (counted && io_injected_failure()) {
            errno = ENOSPC;
            done = -1;
        } else {
            done = write(f->fd, data, size);
        }
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            io_set_error("write", done == 0 ? ENOSPC : errno);
            f->write_failed = 1;
            return 0;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return 1;
}

int io_buffered_write(lf_file* f, const std::uint8_t* data, std::size_t size, int (*empty)(lf_file* f)) {
    while (size > 0) {
        if (f->length == LF_BUFFER_SIZE) {
            if (!empty(f)) return 0;
            f->length = 0;
        }
        std::size_t room = LF_BUFFER_SIZE - f->length;
        std::size_t part = size < room ? size : room;
        std::memcpy(f->buffer + f->length, data, part);
        f->length += part;
        data += part;
        size -= part;
    }
    return 1;
}

int io_write_out(lf_file* f) { return io_write_all(f, f->buffer, f->length, 1); }

// The commit's flush is one operation whatever number of write(2) calls
// (none included) it takes.
int io_flush(lf_file* f) {
    if (io_injected_failure()) {
        io_set_error("write", ENOSPC);
        return 0;
    }
    if (!io_write_all(f, f->buffer, f->length, 0)) return 0;
    f->length = 0;
    return 1;
}

int io_sync(lf_file* f) {
    if (io_injected_failure()) {
        io_set_error("fsync", EIO);
        return 0;
    }
    if (fsync(f->fd) != 0) {
        io_set_error("fsync", errno);
        return 0;
    }
    return 1;
}

// The descriptor is released whether or not close reports an error.
int io_close(lf_file* f) {
    int injected = io_injected_failure();
    int result = close(f->fd);
    int error = errno;
    f->fd = -1;
    if (injected) {
        io_set_error("close", EIO);
        return 0;
    }
    if (result != 0) {
        io_set_error("close", error);
        return 0;
    }
    return 1;
}

void io_close_quietly(lf_file* f) {
    if (f->fd >= 0) close(f->fd);
    f->fd = -1;
}

// ---------------------------------------------------------------------------
// Where a torn in-place save's copy of the old bytes is kept

int io_make_directories(const char* path) {
    std::string made;
    std::string whole = path;
    for (std::size_t at = 1; at <= whole.size(); ++at) {
        if (at < whole.size() && whole[at] != '/') continue;
        made = whole.substr(0, at);
        if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return 0;
    }
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) return 1;
    errno = ENOTDIR;
    return 0;
}

static int copy_out(const std::string& text, char* out, std::size_t size) {
    if (text.size() + 1 > size) {
        errno = ENAMETOOLONG;
        return 0;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

int io_state_directory(char* dir, std::size_t size, int create) {
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    std::string path;
    if (state != nullptr && state[0] == '/') path = state;
    else if (home != nullptr && home[0] == '/') path = std::string(home) + "/.local/state";
    else {
        errno = ENOENT;
        return 0;
    }
    path += "/tovrek";
    if (create && !io_make_directories(path.c_str())) return 0;
    return copy_out(path, dir, size);
}

// The path the kernel knows the open file by; "" when it cannot say (no
// /proc) or the file has no name any more.
static std::string path_of_descriptor(int fd) {
    char where[4096];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t length = readlink(link.c_str(), where, sizeof where - 1);
    if (length <= 0 || where[0] != '/') return "";
    std::string path(where, static_cast<std::size_t>(length));
    struct stat named;
    struct stat opened;
    if (stat(path.c_str(), &named) != 0 || fstat(fd, &opened) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino)
        return "";
    return path;
}

int io_copy_beside(int fd, char* path, std::size_t size) {
    std::string file = path_of_descriptor(fd);
    std::size_t slash = file.rfind('/');
    if (slash == std::string::npos) return 0;
    std::string directory = slash == 0 ? "" : file.substr(0, slash);
    return copy_out(directory + "/." + file.substr(slash + 1) + ".unfinished", path, size);
}

int io_copy_in_state_directory(int fd, char* path, std::size_t size, int create) {
    struct stat st;
    char dir[4096];
    if (fstat(fd, &st) != 0 || !io_state_directory(dir, sizeof dir, create)) return 0;
    return copy_out(std::string(dir) + "/unfinished-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino),
                    path, size);
}

// A copy made since the file came to be (its birth time, where the file
// system keeps one): a file put in the library's place after the copy was
// made (another program's save, a file copied in) was never torn by it. Only
// a copy of this user's or of the file's owner counts: one that anybody else
// put beside it in a shared folder is no save's.
static int copy_of_this_file(int fd, const char* copy) {
    struct stat st;
    struct stat file;
    if (lstat(copy, &st) != 0 || !S_ISREG(st.st_mode) || fstat(fd, &file) != 0) return 0;
    if (st.st_uid != geteuid() && st.st_uid != file.st_uid) return 0;
    struct statx born;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &born) != 0 || !(born.stx_mask & STATX_BTIME)) return 1;
    if (st.st_mtim.tv_sec != born.stx_btime.tv_sec) return st.st_mtim.tv_sec > born.stx_btime.tv_sec;
    return st.st_mtim.tv_nsec >= static_cast<long>(born.stx_btime.tv_nsec);
}

int io_find_unfinished(int fd, char* copy, std::size_t size) {
    copy[0] = '\0';
    char value[4096];
    ssize_t length = fgetxattr(fd, IO_UNFINISHED_MARK, value, sizeof value - 1);
    if (length >= 0) {
        value[length] = '\0';
        struct stat st;
        if (value[0] != '\0' && stat(value, &st) == 0) copy_out(value, copy, size);
        return 1;
    }
    char path[4096];
    if (io_copy_beside(fd, path, sizeof path) && copy_of_this_file(fd, path)) return copy_out(path, copy, size);
    if (io_copy_in_state_directory(fd, path, sizeof path, 0) && copy_of_this_file(fd, path))
        return copy_out(path, copy, size);
    return 0;
}

// ---------------------------------------------------------------------------
// The reason of the last failure

static char error_text[200] = "";

void io_set_error(const char* operation, int error) {
    std::snprintf(error_text, sizeof error_text, "%s failed: %s", operation, std::strerror(error));
}

void io_set_error_text(const char* text) { std::snprintf(error_text, sizeof error_text, "%s", text); }

void io_clear_error() { error_text[0] = '\0'; }

const char* io_error() { return error_text; }

// ---------------------------------------------------------------------------
// Fault injection

static int fail_at = 0;           // operation to fail, 1-based; 0 = none
static int operation_count = 0;   // operations since io_fail_operation
static std::size_t read_fail_after = 0;   // reads fail with EIO after this many bytes (0: never)

int io_injected_failure() {
    ++operation_count;
    return fail_at != 0 && operation_count == fail_at ? 1 : 0;
}

void io_fail_operation(int n) {
    fail_at = n > 0 ? n : 0;
    operation_count = 0;
}

int io_operation_count() { return operation_count; }

int io_counted_open(const char* path, int flags, mode_t mode) {
    if (io_injected_failure()) {
        errno = EIO;
        return -1;
    }
    return open(path, flags, mode);
}

// The bytes before the failing point are delivered, then every read fails.
ssize_t io_read(int fd, void* into, std::size_t want, std::size_t total) {
    if (read_fail_after != 0 && total >= read_fail_after) {
        errno = EIO;
        return -1;
    }
    if (read_fail_after != 0 && want > read_fail_after - total) want = read_fail_after - total;
    return read(fd, into, want);
}

void io_fail_reads_after(std::size_t bytes) { read_fail_after = bytes; }
