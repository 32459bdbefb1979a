// Writing a library file so that the file keeps what the user knows of it.
//
// The kernel resolves every name: the file a save replaces is opened by its
// path, so the kernel's own rules for symbolic links (fs.protected_symlinks
// in a sticky shared directory) apply, and everything after the open works on
// the descriptor and on the directory the opened file really lies in. A link
// is followed only where the caller knows the name as that very link (the
// library was loaded through it); a link that appears later is replaced as a
// name, never written through.
//
// A save writes a temporary file beside the old file, syncs it and renames it
// over the old one, so a failure at any step leaves the old library as it
// was. The temporary file takes the old file's owner, group, mode, ACL and
// extended attributes. Where that cannot be (the owner, group or an
// attribute cannot be given to it, the directory refuses the temporary file)
// or where a rename would cut the file off its other hard links, the save
// writes into the file itself: a synced copy of the old bytes is kept and the
// file marked until the new bytes are complete, so a write torn by a crash is
// found and offered back by the next read. A process without the
// administrator's rights cannot see the file's trusted.* attributes, so it
// writes in place wherever the file system has them. Nothing is written in
// place before the copy is on the disk, and a file size limit or a full disk
// fails the save before a byte changes. A process that may not write the
// file may not save it either.
//
// Writers of one file take turns: a save holds an advisory lock (flock) on
// the file it replaces from its open to its commit, and under the lock checks
// that the name still names the file the caller expected, so a write made in
// between is never lost without the caller hearing of it.
//
// A new file (a copy) is written as an unnamed file (O_TMPFILE) where the
// file system has it, or under a temporary name, and published by a link
// that never replaces anything, so no half file ever has the real name.
//
// Temporary names are ".NAME.DAT.<host>.<pid>.<16 random letters>": the
// first save or copy of a name in a process removes those of its own host
// whose process is gone. A host name keeps another machine's live file on a
// shared file system out of reach; random letters keep the names from being
// taken ahead.
#include "platform/lib_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "platform/file_io.h"

// ---------------------------------------------------------------------------
// The open write: what the writing kinds keep beside the stream's own
// fields (one stream is open at a time, so one write)

static int dir_fd = -1;              // the directory the written file lies in
static std::string target_name;      // its name there
static int target_fd = -1;           // the old file, locked; in place it is f->fd
static int target_absent = 0;        // nothing was there: the commit replaces nothing
static int temp_unnamed = 0;         // f->fd is an unnamed (O_TMPFILE) file
static std::string temp_name;        // the temporary file's name in dir_fd, once it has one
static std::string old_copy;         // a copy a torn save left, to go once the file is whole
static int open_changed = 0;         // the last open found another file than expected
static int old_file_touched = 0;     // the last failed commit moved the old file's ctime
static struct stat followed_link{};  // the link the open followed, when it followed one
static int followed = 0;

static lf_identity expected{};       // what the next replace may find at its path
static int have_expected = 0;
static int expected_follow = 1;      // a link at the path that is the expected one may be followed

static void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

static void clear_write_state(lf_file* f) {
    if (target_fd == f->fd) target_fd = -1;
    close_fd(&target_fd);
    close_fd(&dir_fd);
    target_name.clear();
    temp_name.clear();
    old_copy.clear();
    target_absent = 0;
    temp_unnamed = 0;
}


// ---------------------------------------------------------------------------
// Paths

static std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

static std::string base_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

static int open_directory(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

static std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// ---------------------------------------------------------------------------
// Temporary names

constexpr int TEMP_LETTERS = 16;

static std::string temporary_prefix(const std::string& base) { return "." + base + "."; }

// The host's name as one word of a file name: letters, digits and '-'.
static const std::string& host_word() {
    static std::string word;
    if (!word.empty()) return word;
    char host[256] = "";
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') std::snprintf(host, sizeof host, "host");
    for (const char* c = host; *c != '\0'; ++c) {
        bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '-';
        word += plain ? *c : '_';
    }
    return word;
}

static const char name_letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

static int is_name_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Random letters from the kernel; should it refuse, a mix of the clock, the
// process and a counter still differs from name to name.
static std::string random_letters() {
    unsigned char raw[TEMP_LETTERS];
    if (getrandom(raw, sizeof raw, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof raw)) {
        static std::uint64_t mix = 0;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        mix += static_cast<std::uint64_t>(now.tv_nsec) * 2654435761U ^ static_cast<std::uint64_t>(getpid()) << 32;
        for (unsigned char& r : raw) {
            mix = mix * 6364136223846793005U + 1442695040888963407U;
            r = static_cast<unsigned char>(mix >> 33);
        }
    }
    std::string letters;
    for (unsigned char r : raw) letters += name_letters[r % (sizeof name_letters - 1)];
    return letters;
}

static std::string temporary_name(const std::string& base) {
    return temporary_prefix(base) + host_word() + "." + std::to_string(getpid()) + "." + random_letters();
}

// The process id in a temporary name of base made on this host, or 0 when
// name is none (or another host's).
static long temporary_owner(const char* name, const std::string& base) {
    std::string prefix = temporary_prefix(base) + host_word() + ".";
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return 0;
    const char* digits = name + prefix.size();
    const char* end = digits;
    while (*end >= '0' && *end <= '9' && end - digits < 10) ++end;
    if (end == digits || *end != '.' || std::strlen(end + 1) != TEMP_LETTERS) return 0;
    for (const char* c = end + 1; *c != '\0'; ++c) {
        if (!is_name_letter(*c)) return 0;
    }
    return std::strtol(digits, nullptr, 10);
}

// This process is single-threaded and has no save under way while it opens
// one, so a temporary file with its own id is a dead namesake's.
static int process_is_gone(long pid) {
    if (pid == static_cast<long>(getpid())) return 1;
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH ? 1 : 0;
}

// Removes what killed saves and copies of base left in the directory, once
// per directory and name in the life of the process: a save that writes an
// unnamed file leaves nothing behind, and listing a large directory at every
// save would cost more than the save.
static void remove_stale_temporaries(int directory, const std::string& base) {
    static std::set<std::string> looked;
    struct stat st;
    if (fstat(directory, &st) != 0) return;
    // The kernel's path of the directory too: a directory removed and made
    // anew can come back with the same inode.
    char where[4096];
    ssize_t length = readlink(descriptor_path(directory).c_str(), where, sizeof where - 1);
    std::string path = length > 0 ? std::string(where, static_cast<std::size_t>(length)) : "";
    std::string key = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + path + "/" + base;
    if (!looked.insert(key).second) return;
    int listing = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* dir = fdopendir(listing);
    if (dir == nullptr) {
        close(listing);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
        long pid = temporary_owner(entry->d_name, base);
        if (pid > 0 && process_is_gone(pid)) stale.push_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string& name : stale) unlinkat(directory, name.c_str(), 0);
}

// ---------------------------------------------------------------------------
// Identity: which file a name stands for, and in which state

static lf_identity written_identity;

static void identity_from(const struct stat* st, lf_identity* id) {
    id->exists = 1;
    id->device = static_cast<std::uint64_t>(st->st_dev);
    id->inode = static_cast<std::uint64_t>(st->st_ino);
    id->size = static_cast<std::int64_t>(st->st_size);
    id->mtime_sec = static_cast<std::int64_t>(st->st_mtim.tv_sec);
    id->mtime_nsec = static_cast<std::int64_t>(st->st_mtim.tv_nsec);
    id->ctime_sec = static_cast<std::int64_t>(st->st_ctim.tv_sec);
    id->ctime_nsec = static_cast<std::int64_t>(st->st_ctim.tv_nsec);
}

void lf_identity_of(const char* path, lf_identity* id) {
    *id = lf_identity{};
    struct stat entry;
    if (path == nullptr || lstat(path, &entry) != 0) return;
    if (S_ISLNK(entry.st_mode)) {
        id->link = 1;
        id->link_device = static_cast<std::uint64_t>(entry.st_dev);
        id->link_inode = static_cast<std::uint64_t>(entry.st_ino);
    }
    struct stat st;
    if (stat(path, &st) == 0) identity_from(&st, id);
}

static int same_state(const lf_identity* a, const lf_identity* b) {
    return a->device == b->device && a->inode == b->inode && a->size == b->size && a->mtime_sec == b->mtime_sec &&
           a->mtime_nsec == b->mtime_nsec && a->ctime_sec == b->ctime_sec && a->ctime_nsec == b->ctime_nsec;
}

int lf_same_identity(const lf_identity* a, const lf_identity* b) {
    if (a->link != b->link) return 0;
    if (a->link && (a->link_device != b->link_device || a->link_inode != b->link_inode)) return 0;
    if (a->exists != b->exists) return 0;
    return !a->exists || same_state(a, b) ? 1 : 0;
}

int lf_same_file(const lf_identity* a, const lf_identity* b) {
    return a->exists && b->exists && a->device == b->device && a->inode == b->inode ? 1 : 0;
}

void lf_written_identity(lf_identity* id) { *id = written_identity; }

// The identity of the written file as its name shows it: through the link
// the open followed, if it followed one.
static void set_written(const struct stat* st) {
    written_identity = lf_identity{};
    identity_from(st, &written_identity);
    if (!followed) return;
    written_identity.link = 1;
    written_identity.link_device = static_cast<std::uint64_t>(followed_link.st_dev);
    written_identity.link_inode = static_cast<std::uint64_t>(followed_link.st_ino);
}

void lf_expect(const lf_identity* id, int follow_link) {
    have_expected = id != nullptr;
    expected_follow = follow_link;
    if (id != nullptr) expected = *id;
}

static int is_expected_link(const struct stat* entry) {
    return S_ISLNK(entry->st_mode) && expected.link && expected.link_device == static_cast<std::uint64_t>(entry->st_dev) &&
           expected.link_inode == static_cast<std::uint64_t>(entry->st_ino);
}

int lf_changed() { return open_changed; }

static int fail_changed() {
    open_changed = 1;
    io_set_error_text("changed since it was read");
    return 0;
}

// ---------------------------------------------------------------------------
// The lock writers of one file take turns with

constexpr int LOCK_WAIT_MS = 5000;

// Another writer's save takes milliseconds; one that holds the lock far
// longer is not waited for.
static int lock_file(int fd) {
    for (int waited = 0;; waited += 10) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return 1;   // a file system without locks: the identity check still runs
        if (waited >= LOCK_WAIT_MS) {
            io_set_error_text("open failed: another program is writing it");
            return 0;
        }
        usleep(10000);
    }
}

// ---------------------------------------------------------------------------
// Opening the file a save replaces

// The directory the opened file really lies in and its name there, as the
// kernel tells it; 0 when it cannot (no /proc), and the save then writes
// through the descriptor in place.
static int locate_opened(int fd, const struct stat* st, std::string* directory, std::string* name) {
    char where[4096];
    ssize_t length = readlink(descriptor_path(fd).c_str(), where, sizeof where - 1);
    if (length <= 0 || where[0] != '/') return 0;
    where[length] = '\0';
    std::string real = where;
    *directory = directory_of(real);
    *name = base_of(real);
    int dir = open_directory(*directory);
    if (dir < 0) return 0;
    struct stat there;
    int same = fstatat(dir, name->c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == st->st_dev &&
               there.st_ino == st->st_ino;
    close(dir);
    return same;
}

// How the name a replace writes is met.
enum target_route {
    ROUTE_ABSENT,      // nothing there yet
    ROUTE_FILE,        // an ordinary file, opened without following anything
    ROUTE_FOLLOWED,    // a symbolic link the caller knew, followed by the kernel
    ROUTE_LINK_NAME    // a symbolic link the caller did not know: the name is replaced, its file left alone
};

// A link is followed when nothing is expected, or when the caller knows the
// name as this very link and allows it.
static int may_follow(const struct stat* entry) {
    if (!have_expected) return 1;
    return expected_follow && is_expected_link(entry);
}

static int refuse_kind(const struct stat* st) {
    if (S_ISDIR(st->st_mode)) {
        io_set_error("open", EISDIR);
    } else {
        io_set_error_text("open failed: not an ordinary file");
    }
    return 0;
}

static int fail_open(int error) {
    io_set_error("open", error);
    return 0;
}

// Opens the old file as writing into it would (so a file the process may not
// write is not saved, whatever the directory allows), and sets dir_fd and
// target_name. *fd is -1 when there is no file to replace.
static int open_target(const char* path, int* route, int* fd, struct stat* old) {
    *fd = -1;
    std::string directory = directory_of(path);
    std::string name = base_of(path);
    struct stat entry;
    int exists = lstat(path, &entry) == 0;
    if (!exists && errno != ENOENT) return fail_open(errno);
    *route = !exists ? ROUTE_ABSENT : !S_ISLNK(entry.st_mode) ? ROUTE_FILE : may_follow(&entry) ? ROUTE_FOLLOWED
                                                                                             : ROUTE_LINK_NAME;
    followed = *route == ROUTE_FOLLOWED;
    if (followed) followed_link = entry;
    if (*route == ROUTE_FILE || *route == ROUTE_FOLLOWED) {
        int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | (*route == ROUTE_FILE ? O_NOFOLLOW : 0);
        int opened = io_counted_open(path, flags, 0);
        if (opened < 0) {
            int error = errno;
            if (error == ELOOP && *route == ROUTE_FILE) return fail_changed();   // became a link since
            if (error == ENOENT && *route == ROUTE_FOLLOWED) {
                io_set_error_text("open failed: dangling symbolic link");
                return 0;
            }
            struct stat what;
            if ((error == EISDIR || error == ENXIO || error == EWOULDBLOCK) && stat(path, &what) == 0)
                return refuse_kind(&what);
            return fail_open(error);
        }
        if (fstat(opened, old) != 0 || !S_ISREG(old->st_mode)) {
            int ok = fstat(opened, old) == 0 ? refuse_kind(old) : fail_open(errno);
            close(opened);
            return ok;
        }
        fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK);
        // Written through the descriptor when the kernel cannot tell where
        // the followed file lies.
        if (*route == ROUTE_FOLLOWED && !locate_opened(opened, old, &directory, &name)) old->st_nlink = 0;
        *fd = opened;
    } else if (*route == ROUTE_LINK_NAME && io_injected_failure()) {
        return fail_open(EIO);   // stands for the open the other routes count
    }
    dir_fd = open_directory(directory);
    if (dir_fd < 0) {
        int error = errno;
        close_fd(fd);
        return fail_open(error);
    }
    target_name = name;
    return 1;
}

// Under the lock: the name still stands for the opened file (no writer
// renamed another over it while this one waited), and the file is as the
// caller expected it.
static int check_target(const char* path, int route, int fd) {
    struct stat now;
    if (route == ROUTE_ABSENT) {
        if (fstatat(dir_fd, target_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) return fail_changed();
        return !have_expected || !expected.exists ? 1 : fail_changed();
    }
    if (route == ROUTE_LINK_NAME) {
        // The caller agreed to replace this very link as a name.
        return lstat(path, &now) == 0 && is_expected_link(&now) ? 1 : fail_changed();
    }
    struct stat locked;
    int named = route == ROUTE_FOLLOWED ? stat(path, &now) : fstatat(dir_fd, target_name.c_str(), &now, AT_SYMLINK_NOFOLLOW);
    if (fstat(fd, &locked) != 0 || named != 0 || now.st_dev != locked.st_dev || now.st_ino != locked.st_ino)
        return fail_changed();
    if (!have_expected) return 1;
    lf_identity current{};
    identity_from(&locked, &current);
    return expected.exists && same_state(&current, &expected) ? 1 : fail_changed();
}

// ---------------------------------------------------------------------------
// The replacement file

// New files get 0666 less the umask, as every editor makes them; a default
// ACL of the directory applies as the kernel applies it to any new file.
constexpr mode_t NEW_FILE_MODE = 0666;

// The old file's extended attributes (its ACL among them) onto fd; 0 when
// any of them cannot be read or kept.
static int carry_attributes(int old_fd, int fd) {
    ssize_t size = flistxattr(old_fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 1 : 0;
    std::vector<char> names(static_cast<std::size_t>(size) + 1, '\0');
    size = flistxattr(old_fd, names.data(), names.size());
    if (size < 0) return 0;
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        ssize_t length = fgetxattr(old_fd, name, nullptr, 0);
        if (length < 0) return 0;
        value.resize(static_cast<std::size_t>(length) + 1);
        length = fgetxattr(old_fd, name, value.data(), value.size());
        if (length < 0 || fsetxattr(fd, name, value.data(), static_cast<std::size_t>(length), 0) != 0) return 0;
    }
    return 1;
}

// A process without the administrator's rights can neither list nor set
// the attributes of the trusted namespace, so one the administrator gave the
// old file can be neither seen nor carried: where the file system has that
// namespace (the probe on the new file tells) and the process may not use
// it, 0, and the save writes in place, keeping whatever the file has. A file
// the process may not read cannot be written in place (its old bytes cannot
// be copied first), so it is replaced all the same.
static int may_carry_hidden(int fd, int old_fd) {
    static const char probe[] = "trusted.tovrek.probe";
    if (fsetxattr(fd, probe, "", 0, XATTR_CREATE) == 0) {
        fremovexattr(fd, probe);
        return 1;
    }
    if (errno == ENOTSUP || errno == EEXIST) return 1;
    int readable = open(descriptor_path(old_fd).c_str(), O_RDONLY | O_CLOEXEC);
    if (readable < 0) return 1;
    close(readable);
    return 0;
}

// Gives the temporary file the old file's owner, group, mode, ACL and
// extended attributes; 0 when the file system or the process's rights do
// not allow it.
static int take_over_file(int fd, int old_fd, const struct stat* old) {
    struct stat now;
    if (fstat(fd, &now) != 0) return 0;
    uid_t uid = now.st_uid == old->st_uid ? static_cast<uid_t>(-1) : old->st_uid;
    gid_t gid = now.st_gid == old->st_gid ? static_cast<gid_t>(-1) : old->st_gid;
    if ((uid != static_cast<uid_t>(-1) || gid != static_cast<gid_t>(-1)) && fchown(fd, uid, gid) != 0) return 0;
    if (fchmod(fd, old->st_mode & 07777) != 0) return 0;
    if (!carry_attributes(old_fd, fd) || !may_carry_hidden(fd, old_fd) || fstat(fd, &now) != 0) return 0;
    // Some file systems accept what they cannot keep.
    return now.st_uid == old->st_uid && now.st_gid == old->st_gid && (now.st_mode & 07777) == (old->st_mode & 07777);
}

enum temp_result { TEMP_OPENED, TEMP_REFUSED, TEMP_FAILED };

// An unnamed file in the directory, named at the commit; -1 when the file
// system has none or /proc is missing to name it by.
static int open_unnamed(mode_t mode) {
    int fd = openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    if (access(descriptor_path(fd).c_str(), F_OK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The file that will replace the target or become the new file (old_fd is
// -1 when there is none yet). TEMP_REFUSED: the directory does not allow it
// or what the old file has cannot be kept, and the save is to write in place.
static int create_replacement(lf_file* f, int old_fd, const struct stat* old) {
    mode_t mode = old_fd >= 0 ? 0600 : NEW_FILE_MODE;
    int counted_fail = io_injected_failure();
    int fd = counted_fail ? -1 : open_unnamed(mode);
    if (counted_fail) errno = EIO;
    std::string name;
    for (int attempt = 0; fd < 0 && !counted_fail && attempt < 100; ++attempt) {
        name = temporary_name(target_name);
        fd = openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        int error = errno;
        io_set_error("open", error);
        return old_fd >= 0 && (error == EACCES || error == EPERM || error == EROFS) ? TEMP_REFUSED : TEMP_FAILED;
    }
    temp_unnamed = name.empty();
    temp_name = name;
    if (old_fd >= 0 && !take_over_file(fd, old_fd, old)) {
        int error = errno;
        close(fd);
        if (!temp_unnamed) unlinkat(dir_fd, temp_name.c_str(), 0);
        temp_name.clear();
        io_set_error("open", error);
        return TEMP_REFUSED;
    }
    f->fd = fd;
    return TEMP_OPENED;
}

// ---------------------------------------------------------------------------
// Writing in place: the bytes wait in memory until the commit, and a copy of
// the old ones is kept until the new ones are complete

static std::vector<std::uint8_t> staged;
static off_t in_place_old_size = 0;

static int stage_bytes(lf_file* f) {
    staged.insert(staged.end(), f->buffer, f->buffer + f->length);
    return 1;
}

static void drop_staged() {
    staged.clear();
    staged.shrink_to_fit();
}

// The old bytes of the file, read through a descriptor of its own.
static int read_old_bytes(int fd, std::vector<std::uint8_t>* bytes) {
    int in = open(descriptor_path(fd).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return 0;
    std::uint8_t chunk[65536];
    ssize_t n;
    while ((n = read(in, chunk, sizeof chunk)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            close(in);
            errno = error;
            return 0;
        }
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    close(in);
    return 1;
}

static int sync_directory_of(const std::string& path) {
    int fd = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    int ok = fsync(fd) == 0;
    int error = errno;
    close(fd);
    errno = error;
    return ok;
}

// The copy is written under a temporary name and renamed to its own once it
// is whole and synced, so a copy found under its name is never cut short. A
// copy of that name this user's earlier save left is taken over; a file of
// that name that someone else put there is left alone.
static int write_copy_at(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && (st.st_uid != geteuid() || st.st_nlink != 1 || !S_ISREG(st.st_mode))) {
        errno = EEXIST;
        return 0;
    }
    std::string directory = directory_of(path);
    std::string part;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        part = directory + "/" + temporary_name(target_name);
        fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return 0;
    }
    if (fd < 0) return 0;
    int ok = io_write_fd(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    int error = errno;
    close(fd);
    if (ok && rename(part.c_str(), path.c_str()) != 0) {
        ok = 0;
        error = errno;
    }
    if (!ok) {
        unlink(part.c_str());
        errno = error;
        return 0;
    }
    if (sync_directory_of(path)) return 1;
    error = errno;
    unlink(path.c_str());
    errno = error;
    return 0;
}

// A synced copy of the old bytes, beside the file or in the user's state
// directory; its path, or "" with errno set when none could be made.
static std::string keep_old_copy(lf_file* f) {
    std::vector<std::uint8_t> bytes;
    if (!read_old_bytes(f->fd, &bytes)) return "";
    char beside[4096];
    char state[4096];
    int error = 0;
    if (io_copy_beside(f->fd, beside, sizeof beside)) {
        if (write_copy_at(beside, bytes)) return beside;
        error = errno;
    }
    if (io_copy_in_state_directory(f->fd, state, sizeof state, 1)) {
        if (write_copy_at(state, bytes)) return state;
        error = errno;
    } else if (error == 0) {
        error = errno;
    }
    errno = error != 0 ? error : ENOENT;
    return "";
}

// Before the first byte changes: the copy, and the mark that names it,
// both on the disk. Without a copy nothing is written. Where the mark cannot
// be set (no extended attributes), the copy found where it was put tells
// the next read of the torn save.
static int mark_unfinished(lf_file* f) {
    std::string copy = keep_old_copy(f);
    if (copy.empty()) {
        io_set_error("copy", errno);
        return 0;
    }
    old_copy = copy;
    if (fsetxattr(f->fd, IO_UNFINISHED_MARK, copy.data(), copy.size(), 0) == 0) fsync(f->fd);
    return 1;
}

// The copy goes first: a mark left alone by a death in between is a save
// reported unfinished with nothing to offer, never the old bytes offered in
// place of the whole new ones.
static void clear_unfinished(lf_file* f) {
    if (!old_copy.empty()) {
        unlink(old_copy.c_str());
        sync_directory_of(old_copy);
    }
    old_copy.clear();
    fremovexattr(f->fd, IO_UNFINISHED_MARK);
}

// ---------------------------------------------------------------------------
// The writing kinds' operations

static int write_to_file(lf_file* f, const std::uint8_t* data, std::size_t size) {
    return io_buffered_write(f, data, size, io_write_out);
}

static int write_staging(lf_file* f, const std::uint8_t* data, std::size_t size) {
    return io_buffered_write(f, data, size, stage_bytes);
}

static int commit_replace(lf_file* f);
static int commit_new(lf_file* f);
static int commit_in_place(lf_file* f);
static int commit_device(lf_file* f);
static void abandon_write(lf_file* f);
static void abandon_in_place(lf_file* f);

static const lf_file_ops replace_ops = {nullptr, write_to_file, commit_replace, abandon_write};
static const lf_file_ops new_file_ops = {nullptr, write_to_file, commit_new, abandon_write};
static const lf_file_ops in_place_ops = {nullptr, write_staging, commit_in_place, abandon_in_place};
static const lf_file_ops device_ops = {nullptr, write_to_file, commit_device, abandon_write};

// Drops what an unfinished write holds: its temporary file, the lock, the
// directory, the descriptor.
static void abandon_write(lf_file* f) {
    if (!temp_name.empty()) unlinkat(dir_fd, temp_name.c_str(), 0);
    temp_name.clear();
    clear_write_state(f);
    io_close_quietly(f);
    f->ops = &io_closed_ops;
}

static void abandon_in_place(lf_file* f) {
    drop_staged();
    abandon_write(f);
}

static void begin_in_place(lf_file* f, int fd, const struct stat* old) {
    io_clear_error();
    f->fd = fd;
    target_fd = fd;
    f->ops = &in_place_ops;
    in_place_old_size = old->st_size;
    staged.clear();
}

// ---------------------------------------------------------------------------
// Opening

// The whole open of a replace after the target's open: the lock, the check,
// then the replacement file or the in-place route.
static int open_replace_on(lf_file* f, const char* path, int route, int fd, struct stat* old) {
    if (fd >= 0 && !lock_file(fd)) {
        close(fd);
        return 0;
    }
    if (!check_target(path, route, fd)) {
        close_fd(&fd);
        return 0;
    }
    remove_stale_temporaries(dir_fd, target_name);
    if (fd < 0) {
        target_absent = route == ROUTE_ABSENT;
        if (create_replacement(f, -1, nullptr) != TEMP_OPENED) return 0;
        f->ops = &replace_ops;
        return 1;
    }
    // A copy a torn save left stays until this save is whole.
    char copy[4096];
    io_find_unfinished(fd, copy, sizeof copy);
    std::string leftover = copy;
    int made = TEMP_REFUSED;
    if (old->st_nlink == 1) {
        target_fd = fd;
        made = create_replacement(f, fd, old);
        if (made == TEMP_FAILED) return 0;
    }
    old_copy = leftover;
    if (made == TEMP_REFUSED) {
        target_fd = -1;
        begin_in_place(f, fd, old);
        return 1;
    }
    f->ops = &replace_ops;
    return 1;
}

static int devices_allowed = 0;

void lf_allow_devices(int allow) { devices_allowed = allow; }

// A FIFO, a terminal or another character device (/dev/stdout to a pipe),
// where devices are allowed; such a path is written straight.
static int names_device(const char* path) {
    struct stat st;
    return devices_allowed && path != nullptr && stat(path, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

// Nothing is replaced, so there is nothing to keep.
static lf_file* open_device(const char* path) {
    lf_file* f = io_begin_open();
    clear_write_state(f);
    have_expected = 0;
    // A FIFO nobody reads fails at once instead of waiting for a reader.
    int fd = io_counted_open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) {
        io_set_error("open", errno);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    f->fd = fd;
    f->ops = &device_ops;
    return f;
}

lf_file* lf_open_replace(const char* path) {
    if (names_device(path)) return open_device(path);
    lf_file* f = io_begin_open();
    clear_write_state(f);
    open_changed = 0;
    old_file_touched = 0;
    int ok = 0;
    int route = ROUTE_ABSENT;
    int fd = -1;
    struct stat old{};
    if (path != nullptr && open_target(path, &route, &fd, &old)) ok = open_replace_on(f, path, route, fd, &old);
    have_expected = 0;
    expected_follow = 1;
    if (!ok) clear_write_state(f);
    return ok ? f : nullptr;
}

lf_file* lf_open_new(const char* path) {
    if (names_device(path)) return open_device(path);
    lf_file* f = io_begin_open();
    clear_write_state(f);
    followed = 0;
    open_changed = 0;
    old_file_touched = 0;
    have_expected = 0;
    if (path == nullptr) return nullptr;
    struct stat st;
    int error = lstat(path, &st) == 0 ? EEXIST : errno;
    if (error != ENOENT) {
        io_set_error("open", error);
        return nullptr;
    }
    dir_fd = open_directory(directory_of(path));
    if (dir_fd < 0) {
        io_set_error("open", errno);
        return nullptr;
    }
    target_name = base_of(path);
    remove_stale_temporaries(dir_fd, target_name);
    if (create_replacement(f, -1, nullptr) != TEMP_OPENED) {
        clear_write_state(f);
        return nullptr;
    }
    f->ops = &new_file_ops;
    return f;
}

// ---------------------------------------------------------------------------
// Committing a replace or a new file

// Flush, fsync and the file's identity; the file is closed either way.
static int finish_file(lf_file* f, struct stat* st) {
    int ok = !f->write_failed && io_flush(f) && io_sync(f);
    if (ok && fstat(f->fd, st) != 0) {
        io_set_error("fsync", errno);
        ok = 0;
    }
    if (ok) return 1;
    close(f->fd);
    f->fd = -1;
    return 0;
}

// Gives an unnamed file a temporary name in the directory; a named one has
// it already. One counted 'link' operation.
static int name_temporary(lf_file* f) {
    if (!temp_unnamed) return 1;
    if (io_injected_failure()) {
        io_set_error("link", EIO);
        return 0;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporary_name(target_name);
        if (linkat(AT_FDCWD, descriptor_path(f->fd).c_str(), dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_name = name;
            temp_unnamed = 0;
            return 1;
        }
        if (errno != EEXIST) break;
    }
    io_set_error("link", errno);
    return 0;
}

static int rename_over_target() {
    if (io_injected_failure()) {
        io_set_error("rename", EIO);
        return 0;
    }
    // Where nothing was, nothing that appeared since is replaced.
    int done = target_absent ? renameat2(dir_fd, temp_name.c_str(), dir_fd, target_name.c_str(), RENAME_NOREPLACE)
                             : renameat(dir_fd, temp_name.c_str(), dir_fd, target_name.c_str());
    if (done != 0 && target_absent && (errno == EINVAL || errno == ENOSYS)) {
        done = linkat(dir_fd, temp_name.c_str(), dir_fd, target_name.c_str(), 0);
        if (done == 0) unlinkat(dir_fd, temp_name.c_str(), 0);
    }
    if (done != 0) {
        if (errno == EEXIST) {
            fail_changed();
        } else {
            io_set_error("rename", errno);
        }
        return 0;
    }
    temp_name.clear();
    return 1;
}

// Makes the new directory entry durable: the directory's fsync counts as
// one fsync operation.
static int sync_directory() {
    if (io_injected_failure()) {
        io_set_error("directory sync", EIO);
        return 0;
    }
    int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        io_set_error("directory sync", errno);
        return 0;
    }
    int result = fsync(fd);
    int error = errno;
    close(fd);
    if (result != 0) {
        io_set_error("directory sync", error);
        return 0;
    }
    return 1;
}

// The identity the commit left: the file the name now stands for when it is
// the one written (a rename changes its ctime), else the one written.
static void note_written(const struct stat* written) {
    struct stat now;
    if (fstatat(dir_fd, target_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == written->st_dev &&
        now.st_ino == written->st_ino) {
        set_written(&now);
    } else {
        set_written(written);
    }
}

// The second name of the old file moved its ctime: a failed save tells its
// caller the state it left the old file in, so its own work is not taken
// for another writer's.
static void note_old_file_touched(int touched) {
    struct stat st;
    if (!touched || target_fd < 0 || fstat(target_fd, &st) != 0) return;
    set_written(&st);
    old_file_touched = 1;
}

int lf_old_file_touched() { return old_file_touched; }

// The old file is kept under a second, hidden name until the rename is known
// to be durable, so that a failing directory sync can still put it back.
static int replace_target(const struct stat* written) {
    std::string backup;
    int have_backup = 0;
    for (int attempt = 0; attempt < 100 && !have_backup && !target_absent; ++attempt) {
        backup = temporary_name(target_name);
        if (linkat(dir_fd, target_name.c_str(), dir_fd, backup.c_str(), 0) == 0) have_backup = 1;
        else if (errno != EEXIST) break;   // no hard links here: the save goes on without the way back
    }
    if (!rename_over_target()) {
        if (!temp_name.empty()) unlinkat(dir_fd, temp_name.c_str(), 0);
        temp_name.clear();
        if (have_backup) unlinkat(dir_fd, backup.c_str(), 0);
        note_old_file_touched(have_backup);
        return 0;
    }
    note_written(written);
    if (!sync_directory()) {
        if (have_backup) renameat(dir_fd, backup.c_str(), dir_fd, target_name.c_str());
        else if (target_absent) unlinkat(dir_fd, target_name.c_str(), 0);
        note_old_file_touched(have_backup);
        return 0;
    }
    if (have_backup) unlinkat(dir_fd, backup.c_str(), 0);
    return 1;
}

static int commit_replace(lf_file* f) {
    old_file_touched = 0;
    struct stat written;
    int ok = finish_file(f, &written) && name_temporary(f);
    if (ok) {
        ok = io_close(f);
    } else if (f->fd >= 0) {
        close(f->fd);
        f->fd = -1;
    }
    if (ok) ok = replace_target(&written);
    if (!ok && !temp_name.empty()) unlinkat(dir_fd, temp_name.c_str(), 0);
    temp_name.clear();
    // The file is whole again: a copy a torn save left of it goes.
    if (ok && !old_copy.empty()) unlink(old_copy.c_str());
    clear_write_state(f);
    return ok;
}

// Gives the finished file its real name, never over an existing one. Where
// the file system has no hard links, a rename that refuses to replace serves.
static int publish_without_replacing(lf_file* f) {
    if (io_injected_failure()) {
        io_set_error("link", EIO);
        return 0;
    }
    int done = temp_unnamed ? linkat(AT_FDCWD, descriptor_path(f->fd).c_str(), dir_fd, target_name.c_str(),
                                     AT_SYMLINK_FOLLOW)
                            : linkat(dir_fd, temp_name.c_str(), dir_fd, target_name.c_str(), 0);
    if (done == 0) return 1;
    int error = errno;
    if (!temp_unnamed && (error == EPERM || error == EOPNOTSUPP)) {
        if (renameat2(dir_fd, temp_name.c_str(), dir_fd, target_name.c_str(), RENAME_NOREPLACE) == 0) return 1;
        if (errno != EINVAL && errno != ENOSYS) error = errno;
    }
    io_set_error("link", error);
    return 0;
}

// Flush, fsync, the link to the real name (an unnamed file can only be
// linked while it is open), close, directory sync; a failure after the link
// takes the name away again.
static int commit_new(lf_file* f) {
    struct stat written;
    int ok = finish_file(f, &written);
    int published = ok && publish_without_replacing(f);
    if (published) {
        ok = io_close(f);
    } else if (f->fd >= 0) {
        close(f->fd);
        f->fd = -1;
    }
    ok = ok && published;
    if (!temp_name.empty()) unlinkat(dir_fd, temp_name.c_str(), 0);
    temp_name.clear();
    if (ok && !sync_directory()) ok = 0;
    if (!ok && published) unlinkat(dir_fd, target_name.c_str(), 0);
    if (ok) note_written(&written);
    clear_write_state(f);
    return ok;
}

// ---------------------------------------------------------------------------
// Committing in place: copy, reserve, write, cut, sync, close

static int in_place_touched = 0;   // a byte of the file may have changed

// A file size limit (ulimit -f) stops a write at the limit, and no
// reservation heeds it: a save whose new bytes, or whose copy of the old
// ones, would pass it fails here, before anything is written.
static int within_size_limit(off_t size, int copies) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1;
    off_t largest = copies && in_place_old_size > size ? in_place_old_size : size;
    if (static_cast<rlim_t>(largest) <= limit.rlim_cur) return 1;
    io_set_error("reserve", EFBIG);
    return 0;
}

// Zeros past the old end, up to size, where the file system reserves no
// space for a file (ramfs, many FUSE file systems): the old bytes are never
// written, and the descriptor needs no read. An error number, or 0.
static int extend_with_zeros(int fd, off_t from, off_t size) {
    static const std::uint8_t zeros[65536] = {};
    while (from < size) {
        off_t left = size - from;
        std::size_t part = left < static_cast<off_t>(sizeof zeros) ? static_cast<std::size_t>(left) : sizeof zeros;
        ssize_t n = pwrite(fd, zeros, part, from);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0 ? ENOSPC : errno;
        from += n;
    }
    return 0;
}

// Space for size bytes, so a full disk fails the save before its first
// byte. Where the reservation has to grow the file with zeros, a failed one
// is cut back, so the old bytes stay exactly as they were.
static int reserve_space(lf_file* f, off_t size) {
    if (io_injected_failure()) {
        io_set_error("reserve", ENOSPC);
        return 0;
    }
    if (size == 0 || fallocate(f->fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return 1;
    int error = errno;
    if (error == EOPNOTSUPP || error == ENOSYS) {
        error = size > in_place_old_size ? extend_with_zeros(f->fd, in_place_old_size, size) : 0;
        if (error == 0) return 1;
        if (ftruncate(f->fd, in_place_old_size) != 0) in_place_touched = 1;
    }
    io_set_error("reserve", error);
    return 0;
}

static int write_staged(lf_file* f) {
    if (io_injected_failure()) {
        io_set_error("write", ENOSPC);
        return 0;
    }
    in_place_touched = 1;
    std::size_t done = 0;
    while (done < staged.size()) {
        ssize_t n = pwrite(f->fd, staged.data() + done, staged.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            io_set_error("write", n == 0 ? ENOSPC : errno);
            return 0;
        }
        done += static_cast<std::size_t>(n);
    }
    return 1;
}

static int cut_to_length(lf_file* f, off_t size) {
    if (io_injected_failure()) {
        io_set_error("truncate", EIO);
        return 0;
    }
    if (ftruncate(f->fd, size) != 0) {
        io_set_error("truncate", errno);
        return 0;
    }
    return 1;
}

// Synced and whole: the mark and the copy go, and the identity is taken from
// the file as they leave it.
static int sync_in_place(lf_file* f) {
    if (!io_sync(f)) return 0;
    clear_unfinished(f);
    struct stat st;
    if (fstat(f->fd, &st) == 0) set_written(&st);
    else written_identity = lf_identity{};
    return 1;
}

static int commit_in_place(lf_file* f) {
    // What the buffer holds joins the staged bytes.
    stage_bytes(f);
    f->length = 0;
    off_t size = static_cast<off_t>(staged.size());
    in_place_touched = 0;
    // A copy an earlier torn save left holds the last whole library, and its
    // mark is still on the file: both stay until this save is whole.
    int marked_now = old_copy.empty();
    int ok = within_size_limit(size, marked_now) && (!marked_now || mark_unfinished(f)) && reserve_space(f, size);
    ok = ok && write_staged(f) && cut_to_length(f, size) && sync_in_place(f);
    // Failed before a byte changed: the old file is whole, nothing to offer back.
    if (!ok && !in_place_touched && marked_now) clear_unfinished(f);
    if (ok) {
        ok = io_close(f);
    } else {
        close(f->fd);
        f->fd = -1;
    }
    drop_staged();
    target_fd = -1;
    clear_write_state(f);
    return ok;
}

// ---------------------------------------------------------------------------
// Committing to a device

static int commit_device(lf_file* f) {
    int ok = !f->write_failed && io_flush(f);
    if (ok) {
        ok = io_close(f);
    } else {
        close(f->fd);
        f->fd = -1;
    }
    return ok;
}
