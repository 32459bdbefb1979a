// The one library-file stream on a POSIX host. Reads come from a file through
// our own buffer or straight from memory; writes go through the same buffer to
// a file opened by file_replace.cpp, or to memory.
#include "platform/lib_file.h"
#include "platform/lib_file_parts.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

// ---------------------------------------------------------------------------
// Stream state

int lf_stream = STREAM_NONE;
int lf_fd = -1;

static std::uint8_t io_buffer[64 * 1024];
static std::size_t io_length = 0;     // bytes held in io_buffer
static int read_at_end = 0;
static std::size_t read_total = 0;    // bytes read from the file so far
static int read_cut = 0;              // the read stopped at LF_READ_LIMIT
static int read_error = 0;            // errno of a read that failed, 0 for none
static std::size_t read_fail_after = 0;   // tests: reads fail with EIO after this many bytes (0: never)
static std::time_t read_mtime = 0;    // last-write time of the file being read, from its open

const std::uint8_t* lf_in_next = nullptr;
const std::uint8_t* lf_in_end = nullptr;

static std::uint8_t* memory_out = nullptr;
static std::size_t memory_out_capacity = 0;
static std::size_t memory_out_size = 0;

static int write_failed = 0;

// ---------------------------------------------------------------------------
// Opening and abandoning

static void reset_buffer() {
    io_length = 0;
    lf_in_next = lf_in_end = nullptr;
    read_at_end = 0;
    read_total = 0;
    read_cut = 0;
    read_error = 0;
    write_failed = 0;
}

static int is_writing(int kind) {
    return kind == STREAM_WRITE_REPLACE || kind == STREAM_WRITE_NEW || kind == STREAM_WRITE_IN_PLACE ||
           kind == STREAM_WRITE_DEVICE;
}

// A stream left open by its user is dropped; a half-written file goes with it.
static void abandon_stream() {
    if (is_writing(lf_stream)) lf_abandon_write();
    if (lf_fd >= 0) close(lf_fd);
    lf_fd = -1;
    lf_stream = STREAM_NONE;
}

// A write beyond the process's file size limit (ulimit -f) then fails with
// EFBIG and is reported like any failed write, instead of ending the
// program with its changes unsaved and a temporary file left behind.
static void ignore_file_size_signal() {
    static int done = 0;
    if (done) return;
    signal(SIGXFSZ, SIG_IGN);
    done = 1;
}

void lf_begin_open() {
    ignore_file_size_signal();
    abandon_stream();
    reset_buffer();
    lf_clear_error();
}

// ---------------------------------------------------------------------------
// Reading

// Only an ordinary file is read. The open does not wait (a FIFO without a
// writer would block it), and for an ordinary file O_NONBLOCK changes nothing.
int lf_open_read(const char* path) {
    lf_begin_open();
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        lf_set_error("open", errno);
        return 0;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        lf_set_error_text("not an ordinary file");
        return 0;
    }
    lf_fd = fd;
    lf_note_unfinished(fd);
    read_mtime = st.st_mtime;
    lf_stream = STREAM_READ_FILE;
    return 1;
}

int lf_open_read_memory(const std::uint8_t* data, std::size_t size) {
    lf_begin_open();
    // A memory stream is one window; its refill is the end.
    if (data == nullptr) size = 0;
    if (size > LF_READ_LIMIT) {
        size = LF_READ_LIMIT;
        read_cut = 1;
    }
    lf_in_next = data;
    lf_in_end = data + size;
    lf_stream = STREAM_READ_MEMORY;
    return 1;
}

// Reads the next window, at most up to LF_READ_LIMIT bytes in all; at the
// limit one more byte is asked for only to tell a cut from the end.
static int refill_read_buffer() {
    if (read_at_end) return 0;
    for (;;) {
        std::size_t room = LF_READ_LIMIT - read_total;
        std::size_t want = room == 0 ? 1 : room < sizeof io_buffer ? room : sizeof io_buffer;
        ssize_t got;
        if (read_fail_after != 0 && read_total >= read_fail_after) {
            errno = EIO;
            got = -1;
        } else {
            if (read_fail_after != 0 && want > read_fail_after - read_total) want = read_fail_after - read_total;
            got = read(lf_fd, io_buffer, want);
        }
        if (got < 0 && errno == EINTR) continue;
        // A failing read is no end of the file: the reader reports it.
        if (got < 0) {
            read_error = errno;
            lf_set_error("read", errno);
            read_at_end = 1;
            return 0;
        }
        if (got == 0 || room == 0) {
            read_at_end = 1;
            read_cut = got > 0;
            return 0;
        }
        io_length = static_cast<std::size_t>(got);
        read_total += io_length;
        return 1;
    }
}

int lf_refill() {
    lf_in_next = lf_in_end = nullptr;
    if (lf_stream != STREAM_READ_FILE || !refill_read_buffer()) return -1;
    lf_in_next = io_buffer;
    lf_in_end = io_buffer + io_length;
    return *lf_in_next++;
}

int lf_read_cut() { return read_cut; }

int lf_read_failed() { return read_error != 0; }

void lf_fail_reads_after(std::size_t bytes) { read_fail_after = bytes; }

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
    pack_stamp(lf_stream == STREAM_READ_FILE ? read_mtime : 0, dos_date, dos_time);
}

void lf_close_read() {
    if (lf_stream == STREAM_READ_FILE || lf_stream == STREAM_READ_MEMORY) abandon_stream();
    lf_in_next = lf_in_end = nullptr;
}

// ---------------------------------------------------------------------------
// Writing

int lf_open_write_memory(std::uint8_t* buffer, std::size_t capacity) {
    lf_begin_open();
    memory_out = buffer;
    memory_out_capacity = buffer != nullptr ? capacity : 0;
    memory_out_size = 0;
    lf_stream = STREAM_WRITE_MEMORY;
    return 1;
}

std::size_t lf_memory_size() { return memory_out_size; }

// Writes all of data; with counted set, every write(2) call is one operation.
static int write_all(const std::uint8_t* data, std::size_t size, int counted) {
    while (size > 0) {
        ssize_t done;
        if (counted && lf_injected_failure()) {
            errno = ENOSPC;
            done = -1;
        } else {
            done = write(lf_fd, data, size);
        }
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            lf_set_error("write", done == 0 ? ENOSPC : errno);
            write_failed = 1;
            return 0;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return 1;
}

// Fills the buffer as byte after byte would: a full buffer is written only
// when another byte comes, so the write(2) calls (and the operations the
// fault injection counts) are the same.
int lf_write_block(const std::uint8_t* data, std::size_t size) {
    if (write_failed) return 0;
    if (lf_stream == STREAM_WRITE_MEMORY) {
        std::size_t room = memory_out_capacity - memory_out_size;
        std::size_t fits = size < room ? size : room;
        if (fits != 0) std::memcpy(memory_out + memory_out_size, data, fits);
        memory_out_size += fits;
        if (fits == size) return 1;
        lf_set_error("write", ENOSPC);
        write_failed = 1;
        return 0;
    }
    if (!is_writing(lf_stream)) return 0;
    while (size > 0) {
        if (io_length == sizeof io_buffer) {
            if (lf_stream == STREAM_WRITE_IN_PLACE) lf_stage_bytes(io_buffer, io_length);
            else if (!write_all(io_buffer, io_length, 1)) return 0;
            io_length = 0;
        }
        std::size_t room = sizeof io_buffer - io_length;
        std::size_t part = size < room ? size : room;
        std::memcpy(io_buffer + io_length, data, part);
        io_length += part;
        data += part;
        size -= part;
    }
    return 1;
}

int lf_write_byte(int byte) {
    std::uint8_t one = static_cast<std::uint8_t>(byte);
    return lf_write_block(&one, 1);
}

// The commit's flush is one operation whatever number of write(2) calls
// (none included) it takes.
int lf_flush_buffer() {
    if (lf_injected_failure()) {
        lf_set_error("write", ENOSPC);
        return 0;
    }
    if (!write_all(io_buffer, io_length, 0)) return 0;
    io_length = 0;
    return 1;
}

int lf_sync_file() {
    if (lf_injected_failure()) {
        lf_set_error("fsync", EIO);
        return 0;
    }
    if (fsync(lf_fd) != 0) {
        lf_set_error("fsync", errno);
        return 0;
    }
    return 1;
}

// The descriptor is released whether or not close reports an error.
int lf_close_file() {
    int injected = lf_injected_failure();
    int result = close(lf_fd);
    int error = errno;
    lf_fd = -1;
    if (injected) {
        lf_set_error("close", EIO);
        return 0;
    }
    if (result != 0) {
        lf_set_error("close", error);
        return 0;
    }
    return 1;
}

static int commit_memory() {
    lf_stream = STREAM_NONE;
    return write_failed ? 0 : 1;
}

int lf_write_failed() { return write_failed; }

int lf_commit() {
    int kind = lf_stream;
    if (kind == STREAM_WRITE_MEMORY) return commit_memory();
    if (kind == STREAM_WRITE_IN_PLACE) {
        lf_stream = STREAM_NONE;
        lf_stage_bytes(io_buffer, io_length);
        io_length = 0;
        return lf_commit_in_place();
    }
    if (kind != STREAM_WRITE_REPLACE && kind != STREAM_WRITE_NEW && kind != STREAM_WRITE_DEVICE) {
        lf_set_error_text("no file open for writing");
        return 0;
    }
    lf_stream = STREAM_NONE;
    if (kind == STREAM_WRITE_DEVICE) return lf_commit_device();
    return kind == STREAM_WRITE_REPLACE ? lf_commit_replace() : lf_commit_new();
}
