// A small file read whole into memory, for the game-record readers, or a
// large one read front to back in blocks: only an ordinary file is opened (a FIFO, a device or a directory is refused
// without waiting for it), at most limit bytes are taken (a larger file is
// refused as "too big", before a byte is read when its size already says
// so), and never more memory than the file's size and a little. The reason
// of a failure is also lf_error()'s from then on.
#pragma once
#include <cstddef>

struct whole_file {
    char* data;          // from malloc: free it with whole_file_free
    std::size_t size;
};

// 1 with the bytes in *file; else 0 with *file empty and the reason in *why
// ("open failed: ...", "not an ordinary file", "too big", "read failed: ...",
// "not enough memory to read it"), which stays valid until the next call.
int whole_file_read(const char* path, std::size_t limit, whole_file* file, const char** why);
void whole_file_free(whole_file* file);
// The bytes from..to of file will not be read again: the memory of the whole
// pages among them goes back to the system (the bytes around them stay), so
// a long file read front to back need not stay in memory whole.
void whole_file_forget(whole_file* file, std::size_t from, std::size_t to);

// A file read front to back in blocks, for one too large to hold whole; it is
// opened as whole_file_read opens one, and what was read of it so far may
// still become the start of a whole read (block_file_rest).
struct block_file {
    int fd;              // -1 once closed
    std::size_t size;    // the file's size when it was opened
    std::size_t total;   // bytes read so far
    int at_end;          // a read found the end
};

// 1 with the file open; else 0 with the reason in *why, as whole_file_read.
int block_file_open(const char* path, block_file* f, const char** why);
// Up to size bytes into `into`: their count, 0 at the end of the file, -1
// when the read failed (the reason in *why).
long block_file_read(block_file* f, char* into, std::size_t size, const char** why);
// The whole file, the head bytes already read from it first, then the rest
// of it, within limit bytes in all, as whole_file_read gives it; f is closed.
int block_file_rest(block_file* f, const char* head, std::size_t head_size, std::size_t limit, whole_file* file,
                    const char** why);
void block_file_close(block_file* f);
