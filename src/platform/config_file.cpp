// The settings file on a POSIX host. The temporary file carries the
// process id, so two editors saving their settings at once never write into
// one file; the last rename wins, each file whole.
#include "platform/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_io.h"

int config_file_path(const char* name, char* path, std::size_t size) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string folder;
    if (config != nullptr && config[0] == '/') folder = config;
    else if (home != nullptr && home[0] == '/') folder = std::string(home) + "/.config";
    else return 0;
    std::string whole = folder + "/tovrek/" + name;
    if (whole.size() + 1 > size) return 0;
    std::memcpy(path, whole.c_str(), whole.size() + 1);
    return 1;
}

int config_file_present(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

static char failure[256];

static int fail(const char* step, int error, const char* temporary) {
    std::snprintf(failure, sizeof failure, "%s: %s", step, std::strerror(error));
    if (temporary != nullptr) unlink(temporary);
    return 0;
}

int config_file_replace(const char* path, const char* text, std::size_t size, const char** why) {
    *why = failure;
    std::string folder = path;
    std::size_t slash = folder.rfind('/');
    folder = slash == std::string::npos || slash == 0 ? "/" : folder.substr(0, slash);
    if (!io_make_directories(folder.c_str())) return fail("cannot make its folder", errno, nullptr);
    std::string temporary = std::string(path) + ".new-" + std::to_string(getpid());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return fail("cannot write it", errno, nullptr);
    if (!io_write_fd(fd, reinterpret_cast<const std::uint8_t*>(text), size) || fsync(fd) != 0) {
        int error = errno;
        close(fd);
        return fail("write failed", error, temporary.c_str());
    }
    if (close(fd) != 0) return fail("write failed", errno, temporary.c_str());
    if (rename(temporary.c_str(), path) != 0) return fail("cannot replace it", errno, temporary.c_str());
    return 1;
}

// A library is remembered by its real path: a link or a second name of the
// folder is the same library.
int real_file_path(const char* path, char* out, std::size_t size) {
    char resolved[PATH_MAX];
    if (realpath(path, resolved) != nullptr) {
        int n = std::snprintf(out, size, "%s", resolved);
        return n > 0 && static_cast<std::size_t>(n) < size;
    }
    // Not there yet: the folder it will be made in, and its name.
    const char* slash = std::strrchr(path, '/');
    char folder[PATH_MAX];
    int n = slash == nullptr ? std::snprintf(folder, sizeof folder, ".")
                             : std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(slash - path), path);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof folder) return 0;
    if (realpath(folder[0] != '\0' ? folder : "/", resolved) == nullptr) return 0;
    const char* name = slash == nullptr ? path : slash + 1;
    n = std::snprintf(out, size, "%s/%s", std::strcmp(resolved, "/") == 0 ? "" : resolved, name);
    return n > 0 && static_cast<std::size_t>(n) < size;
}
