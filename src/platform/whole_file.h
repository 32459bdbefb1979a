// A small file read whole into memory, for the game-record readers: only an
// ordinary file is opened (a FIFO, a device or a directory is refused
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
