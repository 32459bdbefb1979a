// Directory and file services on a POSIX host. There are no drive letters;
// paths use '/'. A library file is visible to the program only when its name,
// case aside, is one the file name rule can produce, so the listing never
// offers a file that cannot be opened by typing its name; a name typed finds
// its file whatever the case of the file's name.
#include "platform/dos.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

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

static std::string recovery_prefix(const char* path) {
    return std::string(".") + final_component(path) + ".recovered-";
}

static std::string directory_part(const char* path) {
    const char* last = final_component(path);
    return last == path ? std::string() : std::string(path, static_cast<std::size_t>(last - path));
}

int dos_recovery_name(const char* path, char* name, std::size_t size) {
    if (path == nullptr || name == nullptr) return 0;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string full = directory_part(path) + recovery_prefix(path) + stamp;
    if (full.size() + 1 > size) return 0;
    std::memcpy(name, full.c_str(), full.size() + 1);
    return 1;
}

int dos_find_recovery(const char* path, char* name, std::size_t size) {
    if (path == nullptr || name == nullptr) return 0;
    std::string directory = directory_part(path);
    std::string prefix = recovery_prefix(path);
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return 0;
    std::string newest;
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0 && entry->d_name > newest)
            newest = entry->d_name;
    }
    closedir(dir);
    std::string full = directory + newest;
    if (newest.empty() || full.size() + 1 > size) return 0;
    std::memcpy(name, full.c_str(), full.size() + 1);
    return 1;
}
