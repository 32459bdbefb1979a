#include "app/startup.h"

#include <cstdio>
#include <cstring>

#include "app/command_loop.h"
#include "files/reader.h"
#include "files/writer.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "screen/board.h"
#include "screen/panel.h"
#include "screen/screen.h"

char dir_pattern[NAME_SIZE];
char file_name[NAME_SIZE];
char dat_path[NAME_SIZE];
char bak_path[NAME_SIZE];
std::int16_t graph_driver = 0;
std::int16_t graph_mode = 0;

const char version_line[] = "QZ-TOVREK 1997-02-23";

// ---------------------------------------------------------------------------
// Banner

constexpr int BANNER_RULE = 65;
constexpr int BANNER_LINE = 36;

// The banner's description line is kept scrambled: each number is the
// character XORed with a value that depends on its position.
static const std::uint8_t banner_codes[BANNER_LINE] = {
    126, 37, 50, 52, 14, 13, 5, 102, 45, 125, 71, 71, 77, 43, 61, 122, 10, 22,
    91, 105, 97, 121, 73, 91, 83, 47, 115, 50, 0, 22, 13, 107, 103, 73, 78, 69,
};

static int banner_key(int position) {
    return (0x35 + 11 * position) & 0x7F;
}

static void print_rule() {
    for (int i = 0; i < BANNER_RULE; i++) con_printf("-");
}

void show_banner() {
    con_clear();
    print_rule();
    con_printf("\nWelcome to TOVREK\n");
    for (int i = 0; i < BANNER_LINE; i++) con_printf("%c", banner_codes[i] ^ banner_key(i));
    con_printf("\n");
    print_rule();
    con_printf("\n\n");
}

// ---------------------------------------------------------------------------
// Directory listing

constexpr int NAMES_PER_LINE = 8;
// The longest library file name, NAME.DAT with eight letters.
constexpr std::size_t LONGEST_FILE = 12;

// Builds dir_pattern from the current directory. A directory whose path would
// leave no room for a file name in the 100-character paths is addressed
// relatively, so that no path is ever cut short.
static void build_dir_pattern() {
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

static void print_library_name(char* found, int printed) {
    if (printed % NAMES_PER_LINE == 0) con_printf("\n");
    std::size_t len = std::strlen(found);
    if (len >= 4) found[len - 4] = '\0';   // drop ".DAT"
    con_printf("%-9s", found);
}

void list_library_files() {
    build_dir_pattern();
    con_printf("Directory listing of %s\n", dir_pattern);
    char found[16];
    int printed = 0;
    int more = dos_find_first(dir_pattern, found, sizeof found);
    while (more) {
        print_library_name(found, printed);
        printed++;
        more = dos_find_next(found, sizeof found);
    }
    con_printf("\n\n");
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

int make_file_names(char* name, char* dat, char* bak) {
    if (!scan_name_part(name)) return 0;
    char* dot = std::strchr(name, '.');
    std::strcpy(dot + 1, "DAT");
    if (!build_dat_path(name, dat)) return 0;
    build_bak_path(dat, bak);
    return 1;
}

int file_exists(const char* path) {
    return dos_file_exists(path) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Graphics start-up

void start_graphics() {
    int code = screen_open(&graph_driver, &graph_mode);
    if (code != 0) {
        con_printf("Graphics error:\n%s\n", screen_error_text(code));
        con_printf("Press any key to halt:");
        con_wait_key();
        sys_exit(1);
    }
    screen_set_colours();
}

// ---------------------------------------------------------------------------
// Library loop

static void create_library() {
    add_or_go(CENTRE_POS);
    save_library();
    show_at(18, 50, "New file");
}

void open_library() {
    start_graphics();
    screen_clear();
    lib_reset();
    if (file_exists(dat_path)) {
        load_library();
    } else {
        create_library();
    }
    draw_grid();
    show_at(3, 50, "%s", version_line);
}

std::uint16_t library_pass() {
    open_library();
    std::uint16_t again = command_loop();
    screen_clear();
    screen_close();
    return again;
}

// Prompts until a valid name is typed. Returns 0 at end of input, having
// ended the prompt's line so the shell's next prompt starts on its own.
static int enter_file_name() {
    for (;;) {
        con_printf("Enter file name: ");
        if (!con_read_line(file_name, sizeof file_name)) {
            con_printf("\n");
            return 0;
        }
        if (make_file_names(file_name, dat_path, bak_path)) return 1;
        con_printf("*** Invalid file name, try again\n");
    }
}

int tovrek_main() {
    show_banner();
    std::uint16_t again = 1;
    while (again) {
        list_library_files();
        if (!enter_file_name()) return 0;
        again = library_pass();
    }
    return 0;
}
