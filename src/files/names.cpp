// The file name rule and the paths of the open library: a typed name becomes
// NAME.DAT in upper case, and its .DAT and .BAK paths lie in the listed
// directory, under the real name of a file there whose name differs only in
// case, so no second file of that name is ever made. The start-up dialogue,
// the save, the copy and the add-table command all name their files through
// here.
#include "files/names.h"

#include <cstdio>
#include <cstring>

#include "platform/dos.h"

char dir_pattern[NAME_SIZE];
char file_name[NAME_SIZE];
char dat_path[NAME_SIZE];
char bak_path[NAME_SIZE];

// ---------------------------------------------------------------------------
// The listed directory

// The longest library file name, NAME.DAT with eight letters.
constexpr std::size_t LONGEST_FILE = 12;

void build_dir_pattern() {
    char dir[NAME_SIZE];
    if (!dos_current_dir(dir, sizeof dir) || std::strlen(dir) + 1 + LONGEST_FILE >= NAME_SIZE) {
        std::snprintf(dir_pattern, sizeof dir_pattern, "./*.DAT");
        return;
    }
    std::strcpy(dir_pattern, dir);
    std::size_t len = std::strlen(dir_pattern);
    if (len == 0 || dir_pattern[len - 1] != '/') std::strcat(dir_pattern, "/");
    std::strcat(dir_pattern, "*.DAT");
}

// ---------------------------------------------------------------------------
// File name rule

constexpr int NAME_MAX_CHARS = 8;

// Upper-cases the name part in place and ends it with '.'. Returns 1 when the
// name part is one to eight letters and digits.
static int scan_name_part(char* name) {
    for (int i = 0; i < NAME_MAX_CHARS; i++) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') {
            name[i] = static_cast<char>(c - 'a' + 'A');
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            // accepted as it is
        } else if (c == '\0' || c == '.') {
            if (i == 0) return 0;
            name[i] = '.';
            return 1;
        } else {
            return 0;
        }
    }
    name[NAME_MAX_CHARS] = '.';
    return 1;
}

// Puts name in place of the last component of dir_pattern. Returns 0 when
// the path would not fit.
static int build_dat_path(const char* name, char* dat) {
    const char* slash = std::strrchr(dir_pattern, '/');
    std::size_t prefix = slash ? static_cast<std::size_t>(slash - dir_pattern) + 1 : 0;
    if (prefix + std::strlen(name) + 1 > NAME_SIZE) return 0;
    std::memcpy(dat, dir_pattern, prefix);
    std::strcpy(dat + prefix, name);
    return 1;
}

// Only the extension of the file part changes, never a '.' of a directory.
static void build_bak_path(const char* dat, char* bak) {
    std::strcpy(bak, dat);
    char* slash = std::strrchr(bak, '/');
    char* file = slash ? slash + 1 : bak;
    char* dot = std::strchr(file, '.');
    if (dot) std::memcpy(dot + 1, "BAK", 3);
}

// A control character anywhere in the typed text, even where the rule would
// not look, means the text is not what the user sees.
static int has_control_character(const char* name) {
    for (const char* c = name; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) < 32 || *c == 127) return 1;
    }
    return 0;
}

int make_file_names(char* name, char* dat, char* bak) {
    if (has_control_character(name) || !scan_name_part(name)) return 0;
    char* dot = std::strchr(name, '.');
    std::strcpy(dot + 1, "DAT");
    if (!build_dat_path(name, dat)) return 0;
    build_bak_path(dat, bak);
    dos_real_name(dat);
    dos_real_name(bak);
    return 1;
}

int file_exists(const char* path) {
    return dos_file_exists(path) ? 1 : 0;
}
