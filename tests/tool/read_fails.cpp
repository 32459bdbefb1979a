// Preloaded under the real tovrek-lib: read(2) of the file whose name ends
// in TOVREK_FAIL_READ fails with EIO once 4096 bytes of it were read, as a
// failing disk, a pulled stick or a soft network mount does mid-file.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t good_bytes = 4096;
size_t delivered = 0;

bool is_failing_file(int fd) {
    const char* name = std::getenv("TOVREK_FAIL_READ");
    if (name == nullptr || name[0] == '\0') return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    size_t want = std::strlen(name);
    return static_cast<size_t>(length) >= want && std::strcmp(path + length - want, name) == 0;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
    using read_function = ssize_t (*)(int, void*, size_t);
    static read_function real = reinterpret_cast<read_function>(dlsym(RTLD_NEXT, "read"));
    if (!is_failing_file(fd)) return real(fd, buffer, size);
    if (delivered >= good_bytes) {
        errno = EIO;
        return -1;
    }
    if (size > good_bytes - delivered) size = good_bytes - delivered;
    ssize_t got = real(fd, buffer, size);
    if (got > 0) delivered += static_cast<size_t>(got);
    return got;
}
