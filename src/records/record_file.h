// A game-record file read whole into memory, within limits: only an ordinary
// file (a FIFO, a device or a directory is refused without waiting), at most
// RECORD_READ_LIMIT bytes (a larger file is refused as "too big"), and never
// more memory than the file's size and a little.
#pragma once
#include <cstddef>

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
