// Writing a library file so that the file keeps what the user knows of it.
//
// A save writes a hidden temporary file beside the old file, syncs it and
// renames it over the old one, so a failure at any step leaves the old
// library as it was. The temporary file takes the old file's owner, group and
// mode. Where that cannot be (the owner or group cannot be given to it, the
// directory refuses the temporary file) or where a rename would cut the file
// off its other hard links, the save writes into the file itself: the new size
// is reserved first, so a full disk fails before a byte changes. A process
// that may not write the file may not save it either.
//
// A new file (a copy) is written under a temporary name too and published by
// a link that never replaces anything, so no half file ever has the real name.
//
// Temporary names are ".NAME.DAT.<pid>.<six letters>": the next save or copy
// of the same name removes those whose process is gone.
#include "platform/lib_file.h"
#include "platform/lib_file_parts.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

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

// ---------------------------------------------------------------------------
// Temporary names

constexpr int TEMP_LETTERS = 6;

static std::string temporary_prefix(const std::string& base) { return "." + base + "."; }

// A name the directory listing never shows, naming the process that made it.
static std::string temporary_name(const std::string& directory, const std::string& base) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::uint64_t seed = 0;
    if (seed == 0) seed = static_cast<std::uint64_t>(getpid()) * 2654435761U ^ static_cast<std::uint64_t>(std::time(nullptr));
    std::string name = temporary_prefix(base) + std::to_string(getpid()) + ".";
    for (int i = 0; i < TEMP_LETTERS; ++i) {
        seed = seed * 6364136223846793005U + 1442695040888963407U;
        name += letters[(seed >> 33) % (sizeof letters - 1)];
    }
    return join(directory, name);
}

// The process id in a temporary name of base, or 0 when name is none.
static long temporary_owner(const char* name, const std::string& base) {
    std::string prefix = temporary_prefix(base);
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return 0;
    const char* digits = name + prefix.size();
    const char* end = digits;
    while (*end >= '0' && *end <= '9' && end - digits < 10) ++end;
    if (end == digits || *end != '.' || std::strlen(end + 1) != TEMP_LETTERS) return 0;
    for (const char* c = end + 1; *c != '\0'; ++c) {
        if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9'))) return 0;
    }
    return std::strtol(digits, nullptr, 10);
}

// This process is single-threaded and has no save under way while it opens
// one, so a temporary file with its own id is a dead namesake's.
static int process_is_gone(long pid) {
    if (pid == static_cast<long>(getpid())) return 1;
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH ? 1 : 0;
}

// Removes what killed saves and copies of base left in directory.
static void remove_stale_temporaries(const std::string& directory, const std::string& base) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
        long pid = temporary_owner(entry->d_name, base);
        if (pid > 0 && process_is_gone(pid)) stale.push_back(join(directory, entry->d_name));
    }
    closedir(dir);
    for (const std::string& path : stale) unlink(path.c_str());
}

// ---------------------------------------------------------------------------
// The file a save replaces

// A symbolic link is followed down its chain, a relative link target counting
// from the link's own directory. *exists is 0 when path names nothing yet; a
// link to nothing is refused, so the save never creates a file elsewhere.
static int resolve_target(const char* path, std::string* resolved, int* exists, struct stat* st) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (lstat(current.c_str(), st) != 0) {
            if (errno != ENOENT) {
                lf_set_error("open", errno);
                return 0;
            }
            if (hops > 0) {
                lf_set_error_text("open failed: dangling symbolic link");
                return 0;
            }
            *resolved = current;
            *exists = 0;
            return 1;
        }
        if (S_ISLNK(st->st_mode)) {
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
        if (S_ISDIR(st->st_mode)) {
            lf_set_error("open", EISDIR);
            return 0;
        }
        if (!S_ISREG(st->st_mode)) {
            lf_set_error_text("open failed: not an ordinary file");
            return 0;
        }
        *resolved = current;
        *exists = 1;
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
// The temporary file of a replace

// Gives the temporary file the old file's owner, group and mode; 0 when the
// file system or the process's rights do not allow it.
static int take_over_owner_and_mode(int fd, const struct stat* old) {
    struct stat now;
    if (fstat(fd, &now) != 0) return 0;
    uid_t uid = now.st_uid == old->st_uid ? static_cast<uid_t>(-1) : old->st_uid;
    gid_t gid = now.st_gid == old->st_gid ? static_cast<gid_t>(-1) : old->st_gid;
    if ((uid != static_cast<uid_t>(-1) || gid != static_cast<gid_t>(-1)) && fchown(fd, uid, gid) != 0) return 0;
    if (fchmod(fd, old->st_mode & 07777) != 0 || fstat(fd, &now) != 0) return 0;
    // Some file systems accept what they cannot keep.
    return now.st_uid == old->st_uid && now.st_gid == old->st_gid && (now.st_mode & 07777) == (old->st_mode & 07777);
}

enum temp_result { TEMP_OPENED, TEMP_REFUSED, TEMP_FAILED };

// Creates the file that will replace the target (old is null when there is
// none yet). TEMP_REFUSED: the directory does not allow it or the old file's
// owner cannot be kept, and the save is to write in place.
static int create_replacement(const std::string& directory, const std::string& base, const struct stat* old) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = temporary_name(directory, base);
        int fd = lf_counted_open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            int error = errno;
            lf_set_error("open", error);
            return old != nullptr && (error == EACCES || error == EPERM) ? TEMP_REFUSED : TEMP_FAILED;
        }
        int kept = old != nullptr ? take_over_owner_and_mode(fd, old) : fchmod(fd, default_file_mode()) == 0;
        if (!kept) {
            int error = errno;
            close(fd);
            unlink(temp.c_str());
            lf_set_error("open", error);
            return old != nullptr ? TEMP_REFUSED : TEMP_FAILED;
        }
        lf_fd = fd;
        lf_written_path = temp;
        return TEMP_OPENED;
    }
    lf_set_error("open", EEXIST);
    return TEMP_FAILED;
}

// ---------------------------------------------------------------------------
// Writing in place: the bytes wait in memory until the commit

static std::vector<std::uint8_t> staged;
static off_t in_place_old_size = 0;

void lf_stage_bytes(const std::uint8_t* data, std::size_t size) { staged.insert(staged.end(), data, data + size); }

void lf_drop_staged() {
    staged.clear();
    staged.shrink_to_fit();
}

static void begin_in_place(int fd, const std::string& target, const struct stat* old) {
    lf_clear_error();
    lf_fd = fd;
    lf_stream = STREAM_WRITE_IN_PLACE;
    lf_written_path = target;
    lf_target_path = target;
    lf_directory_path = lf_directory_of(target);
    in_place_old_size = old->st_size;
    staged.clear();
}

// ---------------------------------------------------------------------------
// Opening

int lf_open_replace(const char* path) {
    lf_begin_open();
    std::string target;
    int exists = 0;
    struct stat old;
    if (path == nullptr || !resolve_target(path, &target, &exists, &old)) return 0;
    std::string directory = lf_directory_of(target);
    std::string base = base_of(target);
    remove_stale_temporaries(directory, base);
    // Opened as writing into it would, so a file the process may not write is
    // not saved whatever the directory allows. Its owner, mode and links come
    // from the open file, after stale temporary files (links to it, maybe) went.
    int target_fd = -1;
    if (exists) {
        target_fd = lf_counted_open(target.c_str(), O_WRONLY | O_CLOEXEC, 0);
        if (target_fd < 0) {
            lf_set_error("open", errno);
            return 0;
        }
        if (fstat(target_fd, &old) != 0) {
            lf_set_error("open", errno);
            close(target_fd);
            return 0;
        }
        if (old.st_nlink > 1) {
            begin_in_place(target_fd, target, &old);
            return 1;
        }
    }
    int made = create_replacement(directory, base, exists ? &old : nullptr);
    if (made == TEMP_REFUSED) {
        begin_in_place(target_fd, target, &old);
        return 1;
    }
    if (target_fd >= 0) close(target_fd);
    if (made == TEMP_FAILED) return 0;
    lf_stream = STREAM_WRITE_REPLACE;
    lf_target_path = target;
    lf_directory_path = directory;
    return 1;
}

int lf_open_new(const char* path) {
    lf_begin_open();
    if (path == nullptr) return 0;
    struct stat st;
    int error = lstat(path, &st) == 0 ? EEXIST : errno;
    if (error != ENOENT) {
        lf_set_error("open", error);
        return 0;
    }
    std::string directory = lf_directory_of(path);
    std::string base = base_of(path);
    remove_stale_temporaries(directory, base);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = temporary_name(directory, base);
        int fd = lf_counted_open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            lf_set_error("open", errno);
            return 0;
        }
        lf_fd = fd;
        lf_stream = STREAM_WRITE_NEW;
        lf_written_path = temp;
        lf_target_path = path;
        lf_directory_path = directory;
        return 1;
    }
    lf_set_error("open", EEXIST);
    return 0;
}

// ---------------------------------------------------------------------------
// What the last commit wrote

static lf_identity written_identity;

static void identity_from(const struct stat* st, lf_identity* id) {
    id->exists = 1;
    id->device = static_cast<std::uint64_t>(st->st_dev);
    id->inode = static_cast<std::uint64_t>(st->st_ino);
    id->size = static_cast<std::int64_t>(st->st_size);
    id->mtime_sec = static_cast<std::int64_t>(st->st_mtim.tv_sec);
    id->mtime_nsec = static_cast<std::int64_t>(st->st_mtim.tv_nsec);
}

void lf_identity_of(const char* path, lf_identity* id) {
    *id = lf_identity{};
    struct stat st;
    if (path != nullptr && stat(path, &st) == 0) identity_from(&st, id);
}

int lf_same_identity(const lf_identity* a, const lf_identity* b) {
    if (a->exists != b->exists) return 0;
    if (!a->exists) return 1;
    return a->device == b->device && a->inode == b->inode && a->size == b->size &&
                   a->mtime_sec == b->mtime_sec && a->mtime_nsec == b->mtime_nsec
               ? 1
               : 0;
}

int lf_same_file(const lf_identity* a, const lf_identity* b) {
    return a->exists && b->exists && a->device == b->device && a->inode == b->inode ? 1 : 0;
}

void lf_written_identity(lf_identity* id) { *id = written_identity; }

static void note_written(const char* path) { lf_identity_of(path, &written_identity); }

// ---------------------------------------------------------------------------
// Committing a replace or a new file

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
    note_written(lf_written_path.c_str());
    std::string backup;
    int have_backup = 0;
    int target_was_absent = 0;
    for (int attempt = 0; attempt < 100 && !have_backup; ++attempt) {
        backup = temporary_name(lf_directory_path, base_of(lf_target_path));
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

// Gives the finished file its real name, never over an existing one. Where
// the file system has no hard links, a rename that refuses to replace serves.
static int publish_without_replacing() {
    if (lf_injected_failure()) {
        lf_set_error("link", EIO);
        return 0;
    }
    if (link(lf_written_path.c_str(), lf_target_path.c_str()) == 0) return 1;
    int error = errno;
    if (error == EPERM || error == EOPNOTSUPP) {
        if (renameat2(AT_FDCWD, lf_written_path.c_str(), AT_FDCWD, lf_target_path.c_str(), RENAME_NOREPLACE) == 0) return 1;
        if (errno != EINVAL && errno != ENOSYS) error = errno;
    }
    lf_set_error("link", error);
    return 0;
}

int lf_commit_new() {
    if (!lf_finish_written_file()) return 0;
    int published = publish_without_replacing();
    unlink(lf_written_path.c_str());
    if (!published) return 0;
    if (!sync_directory()) {
        unlink(lf_target_path.c_str());
        return 0;
    }
    note_written(lf_target_path.c_str());
    return 1;
}

// ---------------------------------------------------------------------------
// Committing in place: reserve, write, cut, sync, close

// Without FALLOC_FL_KEEP_SIZE the reservation may grow the file with zeros;
// a failed one is cut back, so the old bytes stay exactly as they were.
static int reserve_space(off_t size) {
    if (lf_injected_failure()) {
        lf_set_error("reserve", ENOSPC);
        return 0;
    }
    if (size == 0 || fallocate(lf_fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return 1;
    int error = errno;
    if (error == EOPNOTSUPP || error == ENOSYS) {
        error = posix_fallocate(lf_fd, 0, size);
        if (error == 0) return 1;
        if (size > in_place_old_size && ftruncate(lf_fd, in_place_old_size) != 0) error = errno;
    }
    lf_set_error("reserve", error);
    return 0;
}

static int write_staged() {
    if (lf_injected_failure()) {
        lf_set_error("write", ENOSPC);
        return 0;
    }
    std::size_t done = 0;
    while (done < staged.size()) {
        ssize_t n = pwrite(lf_fd, staged.data() + done, staged.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            lf_set_error("write", n == 0 ? ENOSPC : errno);
            return 0;
        }
        done += static_cast<std::size_t>(n);
    }
    return 1;
}

static int cut_to_length(off_t size) {
    if (lf_injected_failure()) {
        lf_set_error("truncate", EIO);
        return 0;
    }
    if (ftruncate(lf_fd, size) != 0) {
        lf_set_error("truncate", errno);
        return 0;
    }
    return 1;
}

// The identity is taken from the synced file itself.
static int sync_in_place() {
    if (!lf_sync_file()) return 0;
    struct stat st;
    if (fstat(lf_fd, &st) == 0) identity_from(&st, &written_identity);
    else written_identity = lf_identity{};
    return 1;
}

int lf_commit_in_place() {
    off_t size = static_cast<off_t>(staged.size());
    int ok = reserve_space(size) && write_staged() && cut_to_length(size) && sync_in_place();
    if (ok) {
        ok = lf_close_file();
    } else {
        close(lf_fd);
        lf_fd = -1;
    }
    lf_drop_staged();
    return ok;
}
