// The reason of the last failed file operation, and the fault injection that
// lets the tests make any one operation of a write fail.
#include "platform/lib_file.h"
#include "platform/lib_file_parts.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

static char error_text[200] = "";

static int fail_at = 0;           // operation to fail, 1-based; 0 = none
static int operation_count = 0;   // operations since lf_fail_operation

void lf_set_error(const char* operation, int error) {
    std::snprintf(error_text, sizeof error_text, "%s failed: %s", operation, std::strerror(error));
}

void lf_set_error_text(const char* text) {
    std::snprintf(error_text, sizeof error_text, "%s", text);
}

void lf_clear_error() { error_text[0] = '\0'; }

const char* lf_error() { return error_text; }

int lf_injected_failure() {
    ++operation_count;
    return fail_at != 0 && operation_count == fail_at ? 1 : 0;
}

void lf_fail_operation(int n) {
    fail_at = n > 0 ? n : 0;
    operation_count = 0;
}

int lf_operation_count() { return operation_count; }

int lf_counted_open(const char* path, int flags, mode_t mode) {
    if (lf_injected_failure()) {
        errno = EIO;
        return -1;
    }
    return open(path, flags, mode);
}

int lf_counted_openat(int dir, const char* path, int flags, mode_t mode) {
    if (lf_injected_failure()) {
        errno = EIO;
        return -1;
    }
    return openat(dir, path, flags, mode);
}
