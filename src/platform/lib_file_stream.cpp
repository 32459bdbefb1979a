// The library-file stream's calls on a POSIX host, each going through the
// open kind's table of operations, and the kinds that need no file of their
// own making: the read of a file through the stream's buffer, the read
// straight from memory and the write to memory. The kinds that write a file
// are file_replace.cpp's.
#include "platform/lib_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/file_io.h"

// ---------------------------------------------------------------------------
// Reading a file

// Reads the next window, at most up to LF_READ_LIMIT bytes in all; at the
// limit one more byte is asked for only to tell a cut from the end.
static int refill_read_buffer(lf_file* f) {
    if (f->at_end) return 0;
    for (;;) {
        std::size_t room = LF_READ_LIMIT - f->total;
        std::size_t want = room == 0 ? 1 : room < LF_BUFFER_SIZE ? room : LF_BUFFER_SIZE;
        ssize_t got = io_read(f->fd, f->buffer, want, f->total);
        if (got < 0 && errno == EINTR) continue;
        // A failing read is no end of the file: the reader reports it.
        if (got < 0) {
            f->read_error = errno;
            io_set_error("read", errno);
            f->at_end = 1;
            return 0;
        }
        if (got == 0 || room == 0) {
            f->at_end = 1;
            f->cut = got > 0;
            return 0;
        }
        f->length = static_cast<std::size_t>(got);
        f->total += f->length;
        return 1;
    }
}

static lf_window refill_file(lf_file* f) {
    if (!refill_read_buffer(f)) return lf_window{nullptr, nullptr};
    return lf_window{f->buffer, f->buffer + f->length};
}

static void close_read_file(lf_file* f) {
    io_close_quietly(f);
    f->ops = &io_closed_ops;
}

static const lf_file_ops read_file_ops = {refill_file, nullptr, nullptr, close_read_file};

// What a read finds of a torn in-place save of the file open as fd.
static void note_unfinished(lf_file* f) {
    f->unfinished = io_find_unfinished(f->fd, f->unfinished_copy, sizeof f->unfinished_copy);
}

// Only an ordinary file is read. The open does not wait (a FIFO without a
// writer would block it), and for an ordinary file O_NONBLOCK changes nothing.
lf_file* lf_open_read(const char* path) {
    lf_file* f = io_begin_open();
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        io_set_error("open", errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        io_set_error_text("not an ordinary file");
        return nullptr;
    }
    f->fd = fd;
    note_unfinished(f);
    f->mtime = st.st_mtime;
    f->ops = &read_file_ops;
    return f;
}

// ---------------------------------------------------------------------------
// Reading memory: one window, whose refill is the end

static lf_window refill_memory(lf_file*) { return lf_window{nullptr, nullptr}; }

static void close_memory(lf_file* f) { f->ops = &io_closed_ops; }

static const lf_file_ops read_memory_ops = {refill_memory, nullptr, nullptr, close_memory};

lf_file* lf_open_read_memory(const std::uint8_t* data, std::size_t size) {
    lf_file* f = io_begin_open();
    if (data == nullptr) size = 0;
    if (size > LF_READ_LIMIT) {
        size = LF_READ_LIMIT;
        f->cut = 1;
    }
    f->next = data;
    f->end = data + size;
    f->ops = &read_memory_ops;
    return f;
}

// ---------------------------------------------------------------------------
// The read calls

lf_window lf_window_of(lf_file* f) { return lf_window{f->next, f->end}; }

void lf_consumed(lf_file* f, const std::uint8_t* next) {
    if (next >= f->next && next <= f->end) f->next = next;
}

// The window handed out before is read to its end.
lf_window lf_refill(lf_file* f) {
    f->next = f->end = nullptr;
    if (f->ops->refill == nullptr) return lf_window{nullptr, nullptr};
    lf_window w = f->ops->refill(f);
    f->next = w.next;
    f->end = w.end;
    return w;
}

int lf_read_byte(lf_file* f) {
    if (f == nullptr) return -1;
    if (f->next < f->end) return *f->next++;
    lf_window w = lf_refill(f);
    if (w.next == w.end) return -1;
    f->next = w.next + 1;
    return *w.next;
}

int lf_read_cut(lf_file* f) { return f->cut; }

int lf_read_failed(lf_file* f) { return f->read_error != 0; }

int lf_read_unfinished(lf_file* f) { return f->unfinished; }

const char* lf_unfinished_copy(lf_file* f) { return f->unfinished_copy; }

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

void lf_stamp(lf_file* f, std::uint16_t* dos_date, std::uint16_t* dos_time) {
    pack_stamp(f != nullptr && f->ops == &read_file_ops ? f->mtime : 0, dos_date, dos_time);
}

void lf_close_read(lf_file* f) {
    if (f == nullptr) return;
    if (f->ops->refill != nullptr) f->ops->close(f);
    f->next = f->end = nullptr;
}

// ---------------------------------------------------------------------------
// Writing memory

static int write_memory(lf_file* f, const std::uint8_t* data, std::size_t size) {
    std::size_t room = f->memory_capacity - f->memory_size;
    std::size_t fits = size < room ? size : room;
    if (fits != 0) std::memcpy(f->memory + f->memory_size, data, fits);
    f->memory_size += fits;
    if (fits == size) return 1;
    io_set_error("write", ENOSPC);
    f->write_failed = 1;
    return 0;
}

static int commit_memory(lf_file* f) { return f->write_failed ? 0 : 1; }

static const lf_file_ops write_memory_ops = {nullptr, write_memory, commit_memory, close_memory};

lf_file* lf_open_write_memory(std::uint8_t* buffer, std::size_t capacity) {
    lf_file* f = io_begin_open();
    f->memory = buffer;
    f->memory_capacity = buffer != nullptr ? capacity : 0;
    f->memory_size = 0;
    f->ops = &write_memory_ops;
    return f;
}

std::size_t lf_memory_size(lf_file* f) { return f != nullptr ? f->memory_size : 0; }

// ---------------------------------------------------------------------------
// The write calls

int lf_write_block(lf_file* f, const std::uint8_t* data, std::size_t size) {
    if (f == nullptr || f->write_failed || f->ops->write == nullptr) return 0;
    return f->ops->write(f, data, size);
}

int lf_write_byte(lf_file* f, int byte) {
    std::uint8_t one = static_cast<std::uint8_t>(byte);
    return lf_write_block(f, &one, 1);
}

// The kind's commit runs on a stream already closed, so whatever it leaves
// behind, no later open abandons it a second time.
int lf_commit(lf_file* f) {
    if (f == nullptr || f->ops->commit == nullptr) {
        io_set_error_text("no file open for writing");
        return 0;
    }
    const lf_file_ops* kind = f->ops;
    f->ops = &io_closed_ops;
    return kind->commit(f);
}

// ---------------------------------------------------------------------------
// Errors and the tests' fault injection

const char* lf_error() { return io_error(); }

void lf_fail_operation(int n) { io_fail_operation(n); }

void lf_fail_reads_after(std::size_t bytes) { io_fail_reads_after(bytes); }

int lf_operation_count() { return io_operation_count(); }
