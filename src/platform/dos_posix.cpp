// Directory and file services on a POSIX host. There are no drive letters;
// paths use '/'. A library file is visible to the program only when its name,
// case aside, is one the file name rule can produce, so the listing never
// offers a file that cannot be opened by typing its name; a name typed finds
// its file whatever the case of the file's name.
#include "platform/dos.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/file_io.h"

// ---------------------------------------------------------------------------
// Names

static char upper_case(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

static int same_but_case(const char* a, const char* b) {
    for (; *a != '\0' || *b != '\0'; ++a, ++b) {
        if (upper_case(*a) != upper_case(*b)) return 0;
    }
    return 1;
}

static int is_letter_or_digit(char c) {
    c = upper_case(c);
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// 1..8 letters and digits followed by ".DAT", case ignored.
static int is_library_name(const char* name) {
    std::size_t stem = 0;
    while (is_letter_or_digit(name[stem])) ++stem;
    if (stem < 1 || stem > 8) return 0;
    return same_but_case(name + stem, ".DAT");
}

static const char* final_component(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Follows symbolic links: a link to a regular file counts as that file.
static int is_regular_file(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    return S_ISREG(st.st_mode) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Current directory

int dos_current_dir(char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    if (getcwd(buffer, size) == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Directory search: the directory stays open between first and next and is
// closed when the search runs out or a new one starts.

static DIR* search_dir = nullptr;
static std::string search_path;

static void end_search() {
    if (search_dir != nullptr) closedir(search_dir);
    search_dir = nullptr;
    search_path.clear();
}

int dos_find_first(const char* pattern, char* name, std::size_t size) {
    end_search();
    if (pattern == nullptr) return 0;
    const char* slash = std::strrchr(pattern, '/');
    if (slash == nullptr) {
        search_path = ".";
    } else if (slash == pattern) {
        search_path = "/";
    } else {
        search_path.assign(pattern, static_cast<std::size_t>(slash - pattern));
    }
    search_dir = opendir(search_path.c_str());
    if (search_dir == nullptr) {
        search_path.clear();
        return 0;
    }
    return dos_find_next(name, size);
}

int dos_find_next(char* name, std::size_t size) {
    if (search_dir == nullptr) return 0;
    while (const dirent* entry = readdir(search_dir)) {
        const char* found = entry->d_name;
        if (!is_library_name(found)) continue;
        std::size_t length = std::strlen(found);
        if (name == nullptr || length + 1 > size) continue;
        std::string full = search_path;
        if (full.back() != '/') full += '/';
        full += found;
        if (!is_regular_file(full.c_str())) continue;
        for (std::size_t i = 0; i <= length; ++i) name[i] = upper_case(found[i]);
        return 1;
    }
    end_search();
    return 0;
}

// ---------------------------------------------------------------------------
// The real name of a file

int dos_real_name(char* path) {
    if (path == nullptr) return 0;
    struct stat st;
    if (lstat(path, &st) == 0) return 1;
    char* last = path + (final_component(path) - path);
    if (last[0] == '\0') return 0;
    std::string directory = last == path ? std::string(".") : std::string(path, static_cast<std::size_t>(last - path));
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return 0;
    std::string any;
    std::string file;
    while (const dirent* entry = readdir(dir)) {
        if (!same_but_case(entry->d_name, last)) continue;
        if (any.empty()) any = entry->d_name;
        if (file.empty() && is_regular_file((directory + "/" + entry->d_name).c_str())) file = entry->d_name;
    }
    closedir(dir);
    const std::string& real = file.empty() ? any : file;
    if (real.empty()) return 0;
    std::memcpy(last, real.c_str(), real.size());
    return 1;
}

// ---------------------------------------------------------------------------
// Single files

int dos_file_exists(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    const char* last = final_component(path);
    if (last[0] == '\0' || last[0] == '.') return 0;
    return is_regular_file(path);
}

int dos_delete_file(const char* path) {
    if (path == nullptr) return 0;
    return unlink(path) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Recovery files

constexpr std::size_t STAMP_LENGTH = 15;   // YYYYMMDD-HHMMSS

static std::string recovery_prefix(const char* path, int in_state) {
    return std::string(in_state ? "" : ".") + final_component(path) + ".recovered-";
}

static std::string directory_part(const char* path) {
    const char* last = final_component(path);
    return last == path ? std::string() : std::string(path, static_cast<std::size_t>(last - path));
}

// Where the state directory keeps the recovery files of the library path
// names: a tree under "recovered" that repeats the path of the library's
// folder, so each library finds its own. "" when there is no state
// directory (or, with create set, it could not be made).
static std::string state_folder_of(const char* path, int create) {
    std::string directory = directory_part(path);
    char real[PATH_MAX];
    char state[4096];
    if (realpath(directory.empty() ? "." : directory.c_str(), real) == nullptr) return "";
    if (!io_state_directory(state, sizeof state, create)) return "";
    std::string folder = std::string(state) + "/recovered" + (std::strcmp(real, "/") == 0 ? "" : real);
    if (create && !io_make_directories(folder.c_str())) return "";
    return folder + "/";
}

static int taken(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

int dos_recovery_name(const char* path, int in_state, char* name, std::size_t size) {
    if (path == nullptr || name == nullptr) return 0;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string folder = in_state ? state_folder_of(path, 1) : directory_part(path);
    if (in_state && folder.empty()) return 0;
    std::string stem = folder + recovery_prefix(path, in_state) + stamp;
    std::string full = stem;
    for (int n = 2; taken(full); ++n) {
        if (n > 999) return 0;
        full = stem + "." + std::to_string(n);
    }
    if (full.size() + 1 > size) return 0;
    std::memcpy(name, full.c_str(), full.size() + 1);
    return 1;
}

int dos_name_taken(const char* path) { return path != nullptr && taken(path); }

// The order of a recovery file's name after its prefix: the time, then the
// number a later file of the same second carries.
static std::string recovery_order(const char* rest) {
    std::size_t length = std::strlen(rest);
    if (length < STAMP_LENGTH) return rest;
    std::string number = length > STAMP_LENGTH + 1 && rest[STAMP_LENGTH] == '.' ? rest + STAMP_LENGTH + 1 : "1";
    if (number.size() < 10) number.insert(0, 10 - number.size(), '0');
    return std::string(rest, STAMP_LENGTH) + "." + number;
}

struct recovery_file {
    std::string order;
    std::string path;
};

static void add_recovery_files(const std::string& folder, const std::string& prefix, std::vector<recovery_file>* found) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        found->push_back({recovery_order(entry->d_name + prefix.size()), folder + entry->d_name});
    }
    closedir(dir);
}

int dos_find_recovery(const char* path, int index, char* name, std::size_t size) {
    if (path == nullptr || name == nullptr || index < 0) return 0;
    std::vector<recovery_file> found;
    add_recovery_files(directory_part(path), recovery_prefix(path, 0), &found);
    std::string state = state_folder_of(path, 0);
    if (!state.empty()) add_recovery_files(state, recovery_prefix(path, 1), &found);
    std::sort(found.begin(), found.end(), [](const recovery_file& a, const recovery_file& b) {
        return a.order != b.order ? a.order > b.order : a.path > b.path;
    });
    if (static_cast<std::size_t>(index) >= found.size()) return 0;
    const std::string& full = found[static_cast<std::size_t>(index)].path;
    if (full.size() + 1 > size) return 0;
    std::memcpy(name, full.c_str(), full.size() + 1);
    return 1;
}
