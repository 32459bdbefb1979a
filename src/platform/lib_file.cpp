// The one library-file stream on a POSIX host. Reads come from a file through
// our own buffer or straight from memory. A save never writes over the old
// file: it writes a hidden temporary file beside it, syncs it, and renames it
// over the old one, so a failure at any step leaves the old library as it was.
#include "platform/lib_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

// ---------------------------------------------------------------------------
// Stream state

enum stream_kind {
    STREAM_NONE,
    STREAM_READ_FILE,
    STREAM_READ_MEMORY,
    STREAM_WRITE_REPLACE,
    STREAM_WRITE_NEW,
    STREAM_WRITE_MEMORY
};

static int stream = STREAM_NONE;
static int stream_fd = -1;

static std::uint8_t io_buffer[64 * 1024];
static std::size_t io_length = 0;     // bytes held in io_buffer
static int read_at_end = 0;

const std::uint8_t* lf_in_next = nullptr;
const std::uint8_t* lf_in_end = nullptr;

static std::uint8_t* memory_out = nullptr;
static std::size_t memory_out_capacity = 0;
static std::size_t memory_out_size = 0;

static int write_failed = 0;
static std::string written_path;   // the temporary file (replace) or the new file
static std::string target_path;    // the file a replace renames over
static std::string directory_path; // the directory holding both

static char error_text[200] = "";

static int fail_at = 0;
static int operation_count = 0;

// ---------------------------------------------------------------------------
// Errors and fault injection

static void set_error(const char* operation, int error) {
    std::snprintf(error_text, sizeof error_text, "%s failed: %s", operation, std::strerror(error));
}

// Counts one file operation; 1 when it is the one chosen to fail.
static int injected_failure() {
    ++operation_count;
    return fail_at != 0 && operation_count == fail_at ? 1 : 0;
}

void lf_fail_operation(int n) {
    fail_at = n > 0 ? n : 0;
    operation_count = 0;
}

int lf_operation_count() { return operation_count; }

const char* lf_error() { return error_text; }

// ---------------------------------------------------------------------------
// Paths

static std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

static std::string base_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

static std::string join(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// A name the directory listing never shows: ".NAME.DAT." and six characters.
static std::string hidden_sibling_name(const std::string& directory, const std::string& base) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::uint64_t seed = 0;
    if (seed == 0) seed = static_cast<std::uint64_t>(getpid()) * 2654435761U ^ static_cast<std::uint64_t>(std::time(nullptr));
    std::string name = "." + base + ".";
    for (int i = 0; i < 6; ++i) {
        seed = seed * 6364136223846793005U + 1442695040888963407U;
        name += letters[(seed >> 33) % (sizeof letters - 1)];
    }
    return join(directory, name);
}

// The file a save really replaces: a symbolic link is followed down its chain,
// a relative link target counting from the link's own directory. exists is 0
// when the chain ends at a name that does not exist yet.
static int resolve_target(const char* path, std::string* resolved, int* exists, mode_t* mode) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                set_error("open", errno);
                return 0;
            }
            *resolved = current;
            *exists = 0;
            return 1;
        }
        if (S_ISLNK(st.st_mode)) {
            char link[4096];
            ssize_t length = readlink(current.c_str(), link, sizeof link - 1);
            if (length < 0) {
                set_error("open", errno);
                return 0;
            }
            link[length] = '\0';
            current = link[0] == '/' ? std::string(link) : join(directory_of(current), link);
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            set_error("open", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
            return 0;
        }
        *resolved = current;
        *exists = 1;
        *mode = st.st_mode & 07777;
        return 1;
    }
    set_error("open", ELOOP);
    return 0;
}

static mode_t default_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0644 & ~mask;
}

// ---------------------------------------------------------------------------
// Opening and abandoning

static void reset_buffer() {
    io_length = 0;
    lf_in_next = lf_in_end = nullptr;
    read_at_end = 0;
    write_failed = 0;
}

// A stream left open by its user is dropped; a half-written file goes with it.
static void abandon_stream() {
    if (stream_fd >= 0) close(stream_fd);
    stream_fd = -1;
    if (stream == STREAM_WRITE_REPLACE || stream == STREAM_WRITE_NEW) unlink(written_path.c_str());
    stream = STREAM_NONE;
}

static void begin_open() {
    abandon_stream();
    reset_buffer();
    error_text[0] = '\0';
}

static int counted_open(const char* path, int flags, mode_t mode) {
    if (injected_failure()) {
        errno = EIO;
        return -1;
    }
    return open(path, flags, mode);
}

// ---------------------------------------------------------------------------
// Reading

int lf_open_read(const char* path) {
    begin_open();
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        set_error("open", errno);
        return 0;
    }
    stream_fd = fd;
    stream = STREAM_READ_FILE;
    return 1;
}

int lf_open_read_memory(const std::uint8_t* data, std::size_t size) {
    begin_open();
    // A memory stream is one window; its refill is the end.
    lf_in_next = data;
    lf_in_end = data != nullptr ? data + size : data;
    stream = STREAM_READ_MEMORY;
    return 1;
}

static int refill_read_buffer() {
    if (read_at_end) return 0;
    for (;;) {
        ssize_t got = read(stream_fd, io_buffer, sizeof io_buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            read_at_end = 1;
            return 0;
        }
        io_length = static_cast<std::size_t>(got);
        return 1;
    }
}

int lf_refill() {
    lf_in_next = lf_in_end = nullptr;
    if (stream != STREAM_READ_FILE || !refill_read_buffer()) return -1;
    lf_in_next = io_buffer;
    lf_in_end = io_buffer + io_length;
    return *lf_in_next++;
}

static void pack_stamp(std::time_t when, std::uint16_t* dos_date, std::uint16_t* dos_time) {
    std::tm local;
    if (localtime_r(&when, &local) == nullptr || local.tm_year + 1900 < 1980) {
        *dos_date = (0 << 9) | (1 << 5) | 1;
        *dos_time = 0;
        return;
    }
    if (local.tm_year + 1900 > 1980 + 127) {
        *dos_date = (127 << 9) | (12 << 5) | 31;
        *dos_time = (23 << 11) | (59 << 5) | 29;
        return;
    }
    *dos_date = static_cast<std::uint16_t>((local.tm_year + 1900 - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    *dos_time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

void lf_stamp(std::uint16_t* dos_date, std::uint16_t* dos_time) {
    struct stat st;
    if (stream == STREAM_READ_FILE && fstat(stream_fd, &st) == 0) {
        pack_stamp(st.st_mtime, dos_date, dos_time);
        return;
    }
    pack_stamp(0, dos_date, dos_time);
}

void lf_close_read() {
    if (stream == STREAM_READ_FILE || stream == STREAM_READ_MEMORY) abandon_stream();
    lf_in_next = lf_in_end = nullptr;
}

// ---------------------------------------------------------------------------
// Writing

int lf_open_replace(const char* path) {
    begin_open();
    std::string target;
    int exists = 0;
    mode_t mode = 0;
    if (path == nullptr || !resolve_target(path, &target, &exists, &mode)) return 0;
    std::string directory = directory_of(target);
    std::string base = base_of(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = hidden_sibling_name(directory, base);
        int fd = counted_open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            set_error("open", errno);
            return 0;
        }
        if (fchmod(fd, exists ? mode : default_file_mode()) != 0) {
            set_error("open", errno);
            close(fd);
            unlink(temp.c_str());
            return 0;
        }
        stream_fd = fd;
        stream = STREAM_WRITE_REPLACE;
        written_path = temp;
        target_path = target;
        directory_path = directory;
        return 1;
    }
    set_error("open", EEXIST);
    return 0;
}

int lf_open_new(const char* path) {
    begin_open();
    if (path == nullptr) return 0;
    int fd = counted_open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        set_error("open", errno);
        return 0;
    }
    stream_fd = fd;
    stream = STREAM_WRITE_NEW;
    written_path = path;
    target_path = path;
    directory_path = directory_of(path);
    return 1;
}

int lf_open_write_memory(std::uint8_t* buffer, std::size_t capacity) {
    begin_open();
    memory_out = buffer;
    memory_out_capacity = buffer != nullptr ? capacity : 0;
    memory_out_size = 0;
    stream = STREAM_WRITE_MEMORY;
    return 1;
}

std::size_t lf_memory_size() { return memory_out_size; }

// Writes all of data; with counted set, every write(2) call is one operation.
static int write_all(const std::uint8_t* data, std::size_t size, int counted) {
    while (size > 0) {
        ssize_t done;
        if (counted && injected_failure()) {
            errno = ENOSPC;
            done = -1;
        } else {
            done = write(stream_fd, data, size);
        }
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            set_error("write", done == 0 ? ENOSPC : errno);
            write_failed = 1;
            return 0;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return 1;
}

int lf_write_byte(int byte) {
    if (write_failed) return 0;
    if (stream == STREAM_WRITE_MEMORY) {
        if (memory_out_size >= memory_out_capacity) {
            set_error("write", ENOSPC);
            write_failed = 1;
            return 0;
        }
        memory_out[memory_out_size++] = static_cast<std::uint8_t>(byte);
        return 1;
    }
    if (stream != STREAM_WRITE_REPLACE && stream != STREAM_WRITE_NEW) return 0;
    if (io_length == sizeof io_buffer) {
        if (!write_all(io_buffer, io_length, 1)) return 0;
        io_length = 0;
    }
    io_buffer[io_length++] = static_cast<std::uint8_t>(byte);
    return 1;
}

// The commit's flush is one operation whatever number of write(2) calls
// (none included) it takes.
static int flush_buffer() {
    if (injected_failure()) {
        set_error("write", ENOSPC);
        return 0;
    }
    if (!write_all(io_buffer, io_length, 0)) return 0;
    io_length = 0;
    return 1;
}

static int sync_file() {
    if (injected_failure()) {
        set_error("fsync", EIO);
        return 0;
    }
    if (fsync(stream_fd) != 0) {
        set_error("fsync", errno);
        return 0;
    }
    return 1;
}

// The descriptor is released whether or not close reports an error.
static int close_file() {
    int injected = injected_failure();
    int result = close(stream_fd);
    int error = errno;
    stream_fd = -1;
    if (injected) {
        set_error("close", EIO);
        return 0;
    }
    if (result != 0) {
        set_error("close", error);
        return 0;
    }
    return 1;
}

static int rename_over_target() {
    if (injected_failure()) {
        set_error("rename", EIO);
        return 0;
    }
    if (rename(written_path.c_str(), target_path.c_str()) != 0) {
        set_error("rename", errno);
        return 0;
    }
    return 1;
}

// Makes the new directory entry durable: open, fsync and close of the
// directory together count as one fsync operation.
static int sync_directory() {
    if (injected_failure()) {
        set_error("directory sync", EIO);
        return 0;
    }
    int fd = open(directory_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        set_error("directory sync", errno);
        return 0;
    }
    int result = fsync(fd);
    int error = errno;
    close(fd);
    if (result != 0) {
        set_error("directory sync", error);
        return 0;
    }
    return 1;
}

static int commit_memory() {
    stream = STREAM_NONE;
    return write_failed ? 0 : 1;
}

// Everything up to a durable, closed file; on failure the file is removed.
static int finish_written_file() {
    int ok = !write_failed && flush_buffer() && sync_file();
    if (ok) {
        ok = close_file();
    } else {
        close(stream_fd);
        stream_fd = -1;
    }
    if (!ok) unlink(written_path.c_str());
    return ok;
}

// The old file is kept under a second, hidden name until the rename is known
// to be durable, so that a failing directory sync can still put it back.
static int commit_replace() {
    if (!finish_written_file()) return 0;
    std::string backup;
    int have_backup = 0;
    int target_was_absent = 0;
    for (int attempt = 0; attempt < 100 && !have_backup; ++attempt) {
        backup = hidden_sibling_name(directory_path, base_of(target_path));
        if (link(target_path.c_str(), backup.c_str()) == 0) {
            have_backup = 1;
        } else if (errno == ENOENT) {
            target_was_absent = 1;
            break;
        } else if (errno != EEXIST) {
            break;   // no hard links here: the save goes on without the way back
        }
    }
    if (!rename_over_target()) {
        unlink(written_path.c_str());
        if (have_backup) unlink(backup.c_str());
        return 0;
    }
    if (!sync_directory()) {
        if (have_backup) {
            rename(backup.c_str(), target_path.c_str());
        } else if (target_was_absent) {
            unlink(target_path.c_str());
        }
        return 0;
    }
    if (have_backup) unlink(backup.c_str());
    return 1;
}

static int commit_new() {
    if (!finish_written_file()) return 0;
    if (!sync_directory()) {
        unlink(written_path.c_str());
        return 0;
    }
    return 1;
}

int lf_commit() {
    int kind = stream;
    if (kind == STREAM_WRITE_MEMORY) return commit_memory();
    if (kind != STREAM_WRITE_REPLACE && kind != STREAM_WRITE_NEW) {
        std::snprintf(error_text, sizeof error_text, "no file open for writing");
        return 0;
    }
    stream = STREAM_NONE;
    return kind == STREAM_WRITE_REPLACE ? commit_replace() : commit_new();
}
