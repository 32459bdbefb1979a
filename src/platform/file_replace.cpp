// Writing a library file without ever writing over the old one. A save writes
// a hidden temporary file beside the old file, syncs it, and renames it over
// the old one, so a failure at any step leaves the old library as it was. A
// new file (a copy) is created exclusively and never replaces anything.
#include "platform/lib_file.h"
#include "platform/lib_file_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>

// ---------------------------------------------------------------------------
// Paths

std::string lf_directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

static std::string base_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

static std::string join(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// A name the directory listing never shows: ".NAME.DAT." and six characters.
static std::string hidden_sibling_name(const std::string& directory, const std::string& base) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::uint64_t seed = 0;
    if (seed == 0) seed = static_cast<std::uint64_t>(getpid()) * 2654435761U ^ static_cast<std::uint64_t>(std::time(nullptr));
    std::string name = "." + base + ".";
    for (int i = 0; i < 6; ++i) {
        seed = seed * 6364136223846793005U + 1442695040888963407U;
        name += letters[(seed >> 33) % (sizeof letters - 1)];
    }
    return join(directory, name);
}

// The file a save really replaces: a symbolic link is followed down its chain,
// a relative link target counting from the link's own directory. exists is 0
// when the chain ends at a name that does not exist yet.
static int resolve_target(const char* path, std::string* resolved, int* exists, mode_t* mode) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                lf_set_error("open", errno);
                return 0;
            }
            *resolved = current;
            *exists = 0;
            return 1;
        }
        if (S_ISLNK(st.st_mode)) {
            char link[4096];
            ssize_t length = readlink(current.c_str(), link, sizeof link - 1);
            if (length < 0) {
                lf_set_error("open", errno);
                return 0;
            }
            link[length] = '\0';
            current = link[0] == '/' ? std::string(link) : join(lf_directory_of(current), link);
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            lf_set_error("open", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
            return 0;
        }
        *resolved = current;
        *exists = 1;
        *mode = st.st_mode & 07777;
        return 1;
    }
    lf_set_error("open", ELOOP);
    return 0;
}

static mode_t default_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0644 & ~mask;
}

// ---------------------------------------------------------------------------
// Opening

int lf_open_replace(const char* path) {
    lf_begin_open();
    std::string target;
    int exists = 0;
    mode_t mode = 0;
    if (path == nullptr || !resolve_target(path, &target, &exists, &mode)) return 0;
    std::string directory = lf_directory_of(target);
    std::string base = base_of(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = hidden_sibling_name(directory, base);
        int fd = lf_counted_open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            lf_set_error("open", errno);
            return 0;
        }
        if (fchmod(fd, exists ? mode : default_file_mode()) != 0) {
            lf_set_error("open", errno);
            close(fd);
            unlink(temp.c_str());
            return 0;
        }
        lf_fd = fd;
        lf_stream = STREAM_WRITE_REPLACE;
        lf_written_path = temp;
        lf_target_path = target;
        lf_directory_path = directory;
        return 1;
    }
    lf_set_error("open", EEXIST);
    return 0;
}

int lf_open_new(const char* path) {
    lf_begin_open();
    if (path == nullptr) return 0;
    int fd = lf_counted_open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        lf_set_error("open", errno);
        return 0;
    }
    lf_fd = fd;
    lf_stream = STREAM_WRITE_NEW;
    lf_written_path = path;
    lf_target_path = path;
    lf_directory_path = lf_directory_of(path);
    return 1;
}

// ---------------------------------------------------------------------------
// Committing

static int rename_over_target() {
    if (lf_injected_failure()) {
        lf_set_error("rename", EIO);
        return 0;
    }
    if (rename(lf_written_path.c_str(), lf_target_path.c_str()) != 0) {
        lf_set_error("rename", errno);
        return 0;
    }
    return 1;
}

// Makes the new directory entry durable: open, fsync and close of the
// directory together count as one fsync operation.
static int sync_directory() {
    if (lf_injected_failure()) {
        lf_set_error("directory sync", EIO);
        return 0;
    }
    int fd = open(lf_directory_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        lf_set_error("directory sync", errno);
        return 0;
    }
    int result = fsync(fd);
    int error = errno;
    close(fd);
    if (result != 0) {
        lf_set_error("directory sync", error);
        return 0;
    }
    return 1;
}

// The old file is kept under a second, hidden name until the rename is known
// to be durable, so that a failing directory sync can still put it back.
int lf_commit_replace() {
    if (!lf_finish_written_file()) return 0;
    std::string backup;
    int have_backup = 0;
    int target_was_absent = 0;
    for (int attempt = 0; attempt < 100 && !have_backup; ++attempt) {
        backup = hidden_sibling_name(lf_directory_path, base_of(lf_target_path));
        if (link(lf_target_path.c_str(), backup.c_str()) == 0) {
            have_backup = 1;
        } else if (errno == ENOENT) {
            target_was_absent = 1;
            break;
        } else if (errno != EEXIST) {
            break;   // no hard links here: the save goes on without the way back
        }
    }
    if (!rename_over_target()) {
        unlink(lf_written_path.c_str());
        if (have_backup) unlink(backup.c_str());
        return 0;
    }
    if (!sync_directory()) {
        if (have_backup) {
            rename(backup.c_str(), lf_target_path.c_str());
        } else if (target_was_absent) {
            unlink(lf_target_path.c_str());
        }
        return 0;
    }
    if (have_backup) unlink(backup.c_str());
    return 1;
}

int lf_commit_new() {
    if (!lf_finish_written_file()) return 0;
    if (!sync_directory()) {
        unlink(lf_written_path.c_str());
        return 0;
    }
    return 1;
}
