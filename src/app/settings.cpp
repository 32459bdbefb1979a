// The settings file. It is read once at start and written after a library
// is left (and at start when --engine or --engine-time changed what it
// holds), and only when a setting differs from what the file holds, so a
// file the user keeps by hand is not rewritten for nothing (and a damaged
// one stays for them to mend until they change a setting). Comments are the
// program's own header; lines of keys it does not know are kept as they were.
#include "app/settings.h"

#include <cstdio>
#include <cstring>

#include "platform/config_file.h"
#include "platform/console.h"
#include "platform/video.h"
#include "platform/whole_file.h"
#include "screen/board.h"
#include "screen/pane.h"

static settings on_disk = SETTINGS_DEFAULT;   // what the file holds, or the defaults it gave
static settings current = SETTINGS_DEFAULT;
static char kept_lines[SETTINGS_KEPT_MAX];
static int scale_at_open = 0;

static const char* const marker_names[MARKER_KINDS] = {"none", "last", "numbers"};

// ---------------------------------------------------------------------------
// The text

static int is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

static int is_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// A word of one line: the part from begin to end without blanks around it.
struct span {
    const char* begin;
    const char* end;
};

static span trimmed(const char* begin, const char* end) {
    while (begin < end && is_blank(*begin)) ++begin;
    while (end > begin && is_blank(end[-1])) --end;
    return span{begin, end};
}

static int span_is(span s, const char* word) {
    std::size_t n = std::strlen(word);
    return static_cast<std::size_t>(s.end - s.begin) == n && std::strncmp(s.begin, word, n) == 0;
}

static int parse_switch(span value, int* out) {
    if (span_is(value, "on") || span_is(value, "yes") || span_is(value, "true") || span_is(value, "1")) *out = 1;
    else if (span_is(value, "off") || span_is(value, "no") || span_is(value, "false") || span_is(value, "0")) *out = 0;
    else return 0;
    return 1;
}

static int parse_markers(span value, int* out) {
    for (int k = 0; k < MARKER_KINDS; ++k) {
        if (span_is(value, marker_names[k])) {
            *out = k;
            return 1;
        }
    }
    return 0;
}

// A whole number of decimal digits from least to most.
static int parse_whole(span value, int least, int most, int* out) {
    if (value.begin == value.end || value.end - value.begin > 9) return 0;
    int n = 0;
    for (const char* c = value.begin; c < value.end; ++c) {
        if (*c < '0' || *c > '9') return 0;
        n = n * 10 + (*c - '0');
    }
    if (n < least || n > most) return 0;
    *out = n;
    return 1;
}

// The engine's command: the rest of the line, as it stands.
static int parse_command(span value, char* out) {
    std::size_t n = static_cast<std::size_t>(value.end - value.begin);
    if (n > ENGINE_COMMAND_MAX) return 0;
    std::memcpy(out, value.begin, n);
    out[n] = '\0';
    return 1;
}

// One known key's value into s: 1 when the key is known (ok says whether
// its value was sound), 0 when the key is none of ours.
static int parse_known(span key, span value, settings* s, int* ok, const char** expected) {
    if (span_is(key, "frame")) {
        *ok = parse_switch(value, &s->frame);
        *expected = "frame is on or off";
    } else if (span_is(key, "markers")) {
        *ok = parse_markers(value, &s->markers);
        *expected = "markers is none, last or numbers";
    } else if (span_is(key, "scale")) {
        *ok = parse_whole(value, 0, SETTINGS_SCALE_MAX, &s->scale);
        *expected = "scale is 0 (from the display) to 16";
    } else if (span_is(key, "engine")) {
        *ok = parse_command(value, s->engine);
        *expected = "engine is a command of at most 1000 bytes";
    } else if (span_is(key, "engine-time")) {
        *ok = parse_whole(value, 1, ENGINE_TIME_MAX, &s->engine_ms);
        *expected = "engine-time is 1 to 3600000 milliseconds";
    } else {
        return 0;
    }
    return 1;
}

static int keep_line(const char* begin, const char* end, char* kept, std::size_t kept_size) {
    std::size_t used = std::strlen(kept);
    std::size_t n = static_cast<std::size_t>(end - begin);
    if (used + n + 2 > kept_size) return 0;
    std::memcpy(kept + used, begin, n);
    kept[used + n] = '\n';
    kept[used + n + 1] = '\0';
    return 1;
}

static int refuse(settings* out, char* kept, char* why, std::size_t why_size, int line, const char* reason) {
    *out = SETTINGS_DEFAULT;
    if (kept != nullptr) kept[0] = '\0';
    if (line > 0) std::snprintf(why, why_size, "line %d: %s", line, reason);
    else std::snprintf(why, why_size, "%s", reason);
    return 0;
}

// One line, without its newline: blank, a comment, or "key = value".
static int parse_line(span line, int number, settings* out, char* kept, std::size_t kept_size, char* why,
                      std::size_t why_size) {
    span text = trimmed(line.begin, line.end);
    if (text.begin == text.end || *text.begin == '#') return 1;
    const char* equals = static_cast<const char*>(std::memchr(text.begin, '=', static_cast<std::size_t>(text.end - text.begin)));
    if (equals == nullptr) return refuse(out, kept, why, why_size, number, "not \"key = value\"");
    span key = trimmed(text.begin, equals);
    span value = trimmed(equals + 1, text.end);
    if (key.begin == key.end) return refuse(out, kept, why, why_size, number, "no key before \"=\"");
    for (const char* c = key.begin; c < key.end; ++c) {
        if (!is_key_char(*c)) return refuse(out, kept, why, why_size, number, "not \"key = value\"");
    }
    int ok = 0;
    const char* expected = "";
    if (parse_known(key, value, out, &ok, &expected)) {
        return ok ? 1 : refuse(out, kept, why, why_size, number, expected);
    }
    // A line of a key this version does not know: kept while there is room.
    keep_line(text.begin, text.end, kept, kept_size);
    return 1;
}

int settings_parse(const char* text, std::size_t size, settings* out, char* kept, std::size_t kept_size, char* why,
                   std::size_t why_size) {
    *out = SETTINGS_DEFAULT;
    kept[0] = '\0';
    if (std::memchr(text, '\0', size) != nullptr) return refuse(out, kept, why, why_size, 0, "not a text file");
    const char* end = text + size;
    int number = 1;
    for (const char* begin = text; begin < end; ++number) {
        const char* newline = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
        const char* line_end = newline != nullptr ? newline : end;
        if (!parse_line(span{begin, line_end}, number, out, kept, kept_size, why, why_size)) return 0;
        begin = line_end + 1;
    }
    return 1;
}

// The engine's lines only once the user named one or its time.
static int engine_lines(const settings* s, char* out, std::size_t size) {
    int n = 0;
    out[0] = '\0';
    if (s->engine[0] != '\0') n = std::snprintf(out, size, "engine = %s\n", s->engine);
    if (n >= 0 && s->engine_ms != 0 && static_cast<std::size_t>(n) < size)
        n += std::snprintf(out + n, size - static_cast<std::size_t>(n), "engine-time = %d\n", s->engine_ms);
    return n;
}

std::size_t settings_format(const settings* s, const char* kept, char* out, std::size_t size) {
    int markers = s->markers >= 0 && s->markers < MARKER_KINDS ? s->markers : 0;
    char engine[ENGINE_COMMAND_MAX + 64];
    engine_lines(s, engine, sizeof engine);
    int n = std::snprintf(out, size,
                          "# TOVREK's settings, written by the program when you change them.\n"
                          "# frame = on | off              the coordinates and the pane around the board (F2)\n"
                          "# markers = none | last | numbers   on the stones (F3)\n"
                          "# scale = 0 | 1 .. 16           the window's scale; 0 follows the display\n"
                          "# engine = COMMAND              the engine A asks (--engine)\n"
                          "# engine-time = MS              its time for a move (--engine-time)\n"
                          "frame = %s\nmarkers = %s\nscale = %d\n%s%s",
                          s->frame ? "on" : "off", marker_names[markers], s->scale, engine, kept);
    return n < 0 || static_cast<std::size_t>(n) >= size ? 0 : static_cast<std::size_t>(n);
}

// ---------------------------------------------------------------------------
// The file

static void say_about_file(const char* path, const char* what) {
    con_printf("Settings file ");
    con_print_shown(path);
    con_printf(": %s\n", what);
}

// The file's settings, or the defaults with one line on the terminal when
// it cannot be read or is damaged. A missing file is the defaults, silently.
static settings read_settings_file(const char* path) {
    settings s = SETTINGS_DEFAULT;
    if (!config_file_present(path)) return s;
    whole_file file{nullptr, 0};
    const char* why = "";
    char text[200];
    if (!whole_file_read(path, SETTINGS_FILE_MAX, &file, &why)) {
        std::snprintf(text, sizeof text, "%s; the defaults are used", why);
        say_about_file(path, text);
        return s;
    }
    char reason[120];
    if (!settings_parse(file.data, file.size, &s, kept_lines, sizeof kept_lines, reason, sizeof reason)) {
        std::snprintf(text, sizeof text, "%s; the defaults are used", reason);
        say_about_file(path, text);
    }
    whole_file_free(&file);
    return s;
}

static void put_in_force(const settings* s) {
    pane_show(s->frame);
    board_markers = s->markers;
    video_prefer_scale(s->scale);
    engine_window_use(s->engine, s->engine_ms);
}

static int same_engine(const settings* a, const settings* b) {
    return a->engine_ms == b->engine_ms && std::strcmp(a->engine, b->engine) == 0;
}

void settings_load() {
    char path[4096];
    kept_lines[0] = '\0';
    on_disk = config_file_path("settings", path, sizeof path) ? read_settings_file(path) : SETTINGS_DEFAULT;
    current = on_disk;
    if (engine_option_command != nullptr) std::snprintf(current.engine, sizeof current.engine, "%s", engine_option_command);
    if (engine_option_ms != 0) current.engine_ms = engine_option_ms;
    put_in_force(&current);
    // The options are remembered at once, whether a library follows or not.
    if (!same_engine(&current, &on_disk)) settings_save();
}

void settings_window_opened() {
    scale_at_open = video_scale();
}

// A scale only the user's resizing changed is remembered: one that merely
// followed the display stays "from the display".
void settings_window_closing() {
    int scale = video_scale();
    if (scale != 0 && scale != scale_at_open && scale <= SETTINGS_SCALE_MAX) current.scale = scale;
}

static int same_settings(const settings* a, const settings* b) {
    return a->frame == b->frame && a->markers == b->markers && a->scale == b->scale && same_engine(a, b);
}

void settings_save() {
    current.frame = pane_shown();
    current.markers = board_markers;
    if (same_settings(&current, &on_disk)) return;
    // Tried once for each change: a failure is told, not repeated.
    on_disk = current;
    char path[4096];
    if (!config_file_path("settings", path, sizeof path)) {
        con_printf("Settings not saved: no configuration folder (HOME is not set)\n");
        return;
    }
    // Room for the header, the known keys with the longest engine command,
    // and every kept line.
    static char text[SETTINGS_KEPT_MAX + ENGINE_COMMAND_MAX + 1024];
    std::size_t size = settings_format(&current, kept_lines, text, sizeof text);
    const char* why = "";
    if (size == 0) why = "too long";
    if (size == 0 || !config_file_replace(path, text, size, &why)) {
        char line[300];
        std::snprintf(line, sizeof line, "not saved (%s)", why);
        say_about_file(path, line);
    }
}
