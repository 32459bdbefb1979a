// A game-record file read whole into memory, within limits: only an ordinary
// file (a FIFO, a device or a directory is refused without waiting), at most
// RECORD_READ_LIMIT bytes (a larger file is refused as "too big"), and never
// more memory than the file's size and a little. Or a file opened and its
// first block read, so that its kind is told by its content before it is
// read whole or block by block (an archive too large to hold whole).
#pragma once
#include <cstddef>

#include "platform/whole_file.h"

constexpr std::size_t RECORD_READ_LIMIT = std::size_t{256} << 20;   // 256 MiB

struct record_text {
    char* data;
    std::size_t size;
};

// 1 when the file was read; else 0 with the reason in *why.
int record_read(const char* path, record_text* text, const char** why);
void record_free(record_text* text);
// The bytes from..to will not be read again: their memory may go back.
void record_forget(record_text* text, std::size_t from, std::size_t to);

// A file opened with its first block read into head.
constexpr std::size_t RECORD_HEAD_SIZE = 64 * 1024;
struct record_source {
    block_file file;
    char head[RECORD_HEAD_SIZE];
    std::size_t head_size;
};

// 1 when the file was opened and its head read; else 0 with the reason.
int record_open(const char* path, record_source* source, const char** why);
// The whole file, head and all, as record_read gives it; the source is closed.
int record_read_rest(record_source* source, record_text* text, const char** why);
// The next block after the head: its size, 0 at the end, -1 when the read
// failed (the reason in *why).
long record_next_block(record_source* source, char* into, std::size_t size, const char** why);
void record_close(record_source* source);
