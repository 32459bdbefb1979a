// Reading a small file whole, straight into memory that grows with it (or a
// large one in blocks, which may still turn into a whole read): the
// file's size says how much to take first, and a file that grows while it
// is read still ends at the limit. A read that fails mid-file is an error,
// never a shorter file.
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_io.h"

// Room for need bytes and more: the file may have grown since it was sized.
static int make_room(whole_file* file, std::size_t* capacity, std::size_t need) {
    if (need <= *capacity) return 1;
    std::size_t more = *capacity + *capacity / 2;
    if (more < need) more = need;
    if (more < 4096) more = 4096;
    char* data = static_cast<char*>(std::realloc(file->data, more));
    if (data == nullptr) return 0;
    file->data = data;
    *capacity = more;
    return 1;
}

// The reads as the library stream takes them, at most 64 KiB at a time, up
// to limit bytes. 1 when the file ended within the limit; else 0 with the
// reason.
static int read_all(int fd, std::size_t limit, whole_file* file, std::size_t capacity, const char** why) {
    static char read_error[160];
    for (;;) {
        std::size_t room = limit - file->size;
        std::size_t want = room < LF_BUFFER_SIZE ? room : LF_BUFFER_SIZE;
        // The memory grows only when what the size promised is full.
        if (want != 0 && capacity == file->size && !make_room(file, &capacity, file->size + want)) {
            *why = "not enough memory to read it";
            return 0;
        }
        if (want > capacity - file->size) want = capacity - file->size;
        // At the limit one more byte is asked for only to tell a cut from the end.
        char probe;
        ssize_t got = want != 0 ? io_read(fd, file->data + file->size, want, file->size) : io_read(fd, &probe, 1, file->size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            io_set_error("read", errno);
            std::snprintf(read_error, sizeof read_error, "%s", io_error());
            *why = read_error;
            return 0;
        }
        if (got > 0 && want == 0) {
            *why = "too big";
            return 0;
        }
        if (got == 0) return 1;
        file->size += static_cast<std::size_t>(got);
    }
}

int block_file_open(const char* path, block_file* f, const char** why) {
    *f = block_file{-1, 0, 0, 0};
    io_clear_error();
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        io_set_error("open", errno);
        *why = io_error();
        return 0;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        io_set_error_text("not an ordinary file");
        *why = io_error();
        return 0;
    }
    *f = block_file{fd, st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0, 0, 0};
    return 1;
}

long block_file_read(block_file* f, char* into, std::size_t size, const char** why) {
    static char read_error[160];
    for (;;) {
        ssize_t got = io_read(f->fd, into, size, f->total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            io_set_error("read", errno);
            std::snprintf(read_error, sizeof read_error, "%s", io_error());
            *why = read_error;
            return -1;
        }
        f->total += static_cast<std::size_t>(got);
        if (got == 0) f->at_end = 1;
        return static_cast<long>(got);
    }
}

void block_file_close(block_file* f) {
    if (f->fd >= 0) close(f->fd);
    f->fd = -1;
}

int block_file_rest(block_file* f, const char* head, std::size_t head_size, std::size_t limit, whole_file* file,
                    const char** why) {
    *file = whole_file{nullptr, 0};
    if (f->size > limit || head_size > limit) {
        block_file_close(f);
        *why = "too big";
        return 0;
    }
    std::size_t capacity = 0;
    int ok = make_room(file, &capacity, f->size > head_size ? f->size + 1 : head_size + 4096);
    if (!ok) *why = "not enough memory to read it";
    if (ok && head_size > 0) {
        std::memcpy(file->data, head, head_size);
        file->size = head_size;
    }
    // A head that ended at the end of the file is the whole file.
    if (ok && !f->at_end) ok = read_all(f->fd, limit, file, capacity, why);
    block_file_close(f);
    if (!ok) whole_file_free(file);
    return ok;
}

int whole_file_read(const char* path, std::size_t limit, whole_file* file, const char** why) {
    *file = whole_file{nullptr, 0};
    block_file f;
    if (!block_file_open(path, &f, why)) return 0;
    return block_file_rest(&f, nullptr, 0, limit, file, why);
}

void whole_file_free(whole_file* file) {
    std::free(file->data);
    *file = whole_file{nullptr, 0};
}

// Only pages wholly inside the range go: the first is rounded up, the end
// down. Memory given back this way reads as zeros, which no one reads.
void whole_file_forget(whole_file* file, std::size_t from, std::size_t to) {
    if (to > file->size) to = file->size;
    if (from >= to) return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(file->data);
    const std::uintptr_t first = (base + from + page - 1) & ~(page - 1);
    const std::uintptr_t end = (base + to) & ~(page - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}
