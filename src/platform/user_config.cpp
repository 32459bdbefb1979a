// The user's configuration folder and its small files (user_config.h).
#include "platform/user_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Composes paths in the caller's buffers and replaces a file's content in one step. The path
// functions return 1 only when the whole string fitted, so out is to be used only after a nonzero
// return. config_file_write has make_folders create the directories first, then fills a temporary
// file and renames it; a failure before the rename leaves the old content in place.
int config_file_path(const char* name, char* out, std::size_t size) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    int n = 0;
    // Relative or empty values are to be ignored, as the base directory rules say.
    if (xdg != nullptr && xdg[0] == '/') n = std::snprintf(out, size, "%s/tovrek/%s", xdg, name);
    else if (home != nullptr && home[0] == '/') n = std::snprintf(out, size, "%s/.config/tovrek/%s", home, name);
    else return 0;
    return n > 0 && static_cast<std::size_t>(n) < size;
}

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
    // For a path like "/notes" the only slash is at index 0, so folder comes out empty and the
    // root is resolved instead.
    if (realpath(folder[0] != '\0' ? folder : "/", resolved) == nullptr) return 0;
    const char* name = slash == nullptr ? path : slash + 1;
    n = std::snprintf(out, size, "%s/%s", std::strcmp(resolved, "/") == 0 ? "" : resolved, name);
    return n > 0 && static_cast<std::size_t>(n) < size;
}

// Each folder on the way to path's own, made when missing; the last one
// for the user alone.
static int make_folders(const char* path) {
    char folder[PATH_MAX];
    int n = std::snprintf(folder, sizeof folder, "%s", path);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof folder) return 0;
    char* last = std::strrchr(folder, '/');
    if (last == nullptr || last == folder) return 1;
    *last = '\0';
    // Starting at the second character skips the root slash. For "/a/b/c" the string is cut at
    // each separator in turn, making "/a" with 0755 and then "/a/b" with 0700; folders already
    // there keep their mode.
    for (char* at = folder + 1;; ++at) {
        if (*at != '/' && *at != '\0') continue;
        char kept = *at;
        *at = '\0';
        if (mkdir(folder, kept == '\0' ? 0700 : 0755) != 0 && errno != EEXIST) return 0;
        *at = kept;
        if (kept == '\0') return 1;
    }
}

int config_file_write(const char* path, const char* data, std::size_t size) {
    if (!make_folders(path)) return 0;
    char temporary[PATH_MAX];
    // The temporary shares the target's folder because rename cannot cross file systems.
    int n = std::snprintf(temporary, sizeof temporary, "%s.new-XXXXXX", path);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof temporary) return 0;
    int fd = mkstemp(temporary);
    if (fd < 0) return 0;
    std::size_t done = 0;
    while (done < size) {
        ssize_t wrote = write(fd, data + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    int ok = done == size && fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even when ok is
    // already 0.
    ok = close(fd) == 0 && ok;
    if (ok && rename(temporary, path) == 0) return 1;
    unlink(temporary);
    return 0;
}
