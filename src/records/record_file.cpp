// Game-record files read whole through the platform's whole-file read, which
// opens only ordinary files, never waits, and stops at the limit.
#include "records/record_file.h"

#include "platform/whole_file.h"

int record_read(const char* path, record_text* text, const char** why) {
    whole_file file;
    int ok = whole_file_read(path, RECORD_READ_LIMIT, &file, why);
    *text = record_text{file.data, file.size};
    return ok;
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
