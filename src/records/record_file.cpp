// Game-record files through the one file stream, which opens only ordinary
// files, never waits, and stops at its read limit.
#include "records/record_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Room for size bytes and more: the file may have grown since it was sized.
static int make_room(record_text* text, std::size_t* capacity, std::size_t need) {
    if (need <= *capacity) return 1;
    std::size_t more = *capacity + *capacity / 2;
    if (more < need) more = need;
    if (more < 4096) more = 4096;
    char* data = static_cast<char*>(std::realloc(text->data, more));
    if (data == nullptr) return 0;
    text->data = data;
    *capacity = more;
    return 1;
}

int record_read(const char* path, record_text* text, const char** why) {
    *text = record_text{nullptr, 0};
    lf_identity id;
    lf_identity_of(path, &id);
    if (!lf_open_read(path)) {
        *why = lf_error();
        return 0;
    }
    if (id.exists && static_cast<std::size_t>(id.size) > RECORD_READ_LIMIT) {
        lf_close_read();
        *why = "too big";
        return 0;
    }
    std::size_t capacity = 0;
    std::size_t expected = id.exists && id.size > 0 ? static_cast<std::size_t>(id.size) + 1 : 4096;
    int fits = make_room(text, &capacity, expected);
    while (fits) {
        int byte = lf_refill();
        if (byte < 0) break;
        std::size_t window = static_cast<std::size_t>(lf_in_end - lf_in_next) + 1;
        if (!make_room(text, &capacity, text->size + window)) {
            fits = 0;
            break;
        }
        text->data[text->size] = static_cast<char>(byte);
        std::memcpy(text->data + text->size + 1, lf_in_next, window - 1);
        text->size += window;
        lf_in_next = lf_in_end;
    }
    int cut = lf_read_cut() || text->size > RECORD_READ_LIMIT;
    // Half a record file is no record file: a read that failed is an error,
    // not the end.
    static char read_error[160];
    if (lf_read_failed()) std::snprintf(read_error, sizeof read_error, "%s", lf_error());
    int failed = lf_read_failed();
    lf_close_read();
    if (!fits || cut || failed) {
        record_free(text);
        *why = failed ? read_error : !fits ? "not enough memory to read it" : "too big";
        return 0;
    }
    return 1;
}

void record_free(record_text* text) {
    std::free(text->data);
    *text = record_text{nullptr, 0};
}
