// Game-record files read whole through the platform's whole-file read, which
// opens only ordinary files, never waits, and stops at the limit, or in
// blocks through its block read.
#include "records/record_file.h"

#include "platform/whole_file.h"

int record_read(const char* path, record_text* text, const char** why) {
    whole_file file;
    int ok = whole_file_read(path, RECORD_READ_LIMIT, &file, why);
    *text = record_text{file.data, file.size};
    return ok;
}

int record_open(const char* path, record_source* source, const char** why) {
    source->head_size = 0;
    if (!block_file_open(path, &source->file, why)) return 0;
    // A short read is not the end: the head is filled as far as the file goes.
    while (source->head_size < RECORD_HEAD_SIZE) {
        long got = block_file_read(&source->file, source->head + source->head_size, RECORD_HEAD_SIZE - source->head_size, why);
        if (got < 0) {
            block_file_close(&source->file);
            return 0;
        }
        if (got == 0) break;
        source->head_size += static_cast<std::size_t>(got);
    }
    return 1;
}

int record_read_rest(record_source* source, record_text* text, const char** why) {
    whole_file file;
    int ok = block_file_rest(&source->file, source->head, source->head_size, RECORD_READ_LIMIT, &file, why);
    *text = record_text{file.data, file.size};
    return ok;
}

long record_next_block(record_source* source, char* into, std::size_t size, const char** why) {
    return block_file_read(&source->file, into, size, why);
}

void record_close(record_source* source) {
    block_file_close(&source->file);
}

void record_free(record_text* text) {
    whole_file file{text->data, text->size};
    whole_file_free(&file);
    *text = record_text{nullptr, 0};
}

void record_forget(record_text* text, std::size_t from, std::size_t to) {
    whole_file file{text->data, text->size};
    whole_file_forget(&file, from, to);
}
