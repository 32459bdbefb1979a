// The conventions every command of the tool shares, and the helpers that put
// the editor's own subsystems behind them: the library is read, merged and
// written by the editor's reader and writer in the editor's arenas, and every
// file the tool writes goes out through the editor's one library-file stream,
// atomic and synced.
#include "tool/tool.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "state/state.h"
#include "comments/store.h"
#include "files/names.h"
#include "files/reader.h"
#include "files/writer.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/keys.h"
#include "platform/lib_file.h"
#include "screen/screen.h"

const char tool_name[] = "tovrek-lib";
const char tool_version[] = TOVREK_VERSION;

int tool_fail(const char* file, const char* reason) {
    std::fprintf(stderr, "%s: %s: %s\n", tool_name, file, reason);
    return EXIT_FAILED;
}

int tool_usage(const char* command, const char* problem) {
    std::fprintf(stderr, "%s: %s: %s\nTry '%s %s --help'.\n", tool_name, command, problem, tool_name, command);
    return EXIT_USAGE;
}

int tool_help_asked(const char* argument, const char* help) {
    if (std::strcmp(argument, "--help") != 0 && std::strcmp(argument, "-h") != 0) return 0;
    std::fputs(help, stdout);
    return 1;
}

// ---------------------------------------------------------------------------
// The files as the tool first saw them

// An output written over a file is written only if that file is still as
// the tool first saw it, before it read anything: another program (the
// editor saving, a second tovrek-lib) that wrote it meanwhile is never
// overwritten without a word.
struct seen_file {
    std::string path;
    lf_identity identity;
    int read;   // the tool read it (games --into)
};
static std::vector<seen_file> seen_files;

static void forget_seen_files() { seen_files.clear(); }

static seen_file* first_sight(const char* path) {
    for (seen_file& f : seen_files) {
        if (f.path == path) return &f;
    }
    seen_file f{path, {}, 0};
    lf_identity_of(path, &f.identity);
    seen_files.push_back(f);
    return &seen_files.back();
}

// The next replace of path expects it as first seen.
static void expect_as_first_seen(const char* path) {
    lf_expect(&first_sight(path)->identity, 1);
}

// The tool's own write is no other program's.
static void note_own_write(const char* path) {
    lf_identity written;
    lf_written_identity(&written);
    first_sight(path)->identity = written;
}

static const char* changed_reason(const char* path) {
    return first_sight(path)->read ? "changed while it was read; nothing written"
                                   : "changed while tovrek-lib ran; nothing written";
}

// 1 when argument looks like an option ("-x", "--x"; "-" alone is a name).
static int is_option(const char* argument) {
    return argument[0] == '-' && argument[1] != '\0';
}

static int usage_about(const char* command, const char* before, const char* what, const char* after) {
    std::string problem = std::string(before) + what + after;
    return tool_usage(command, problem.c_str());
}

static const tool_option* find_option(const tool_option* options, const char* name) {
    for (const tool_option* o = options; o != nullptr && o->name != nullptr; ++o) {
        if (std::strcmp(o->name, name) == 0) return o;
    }
    return nullptr;
}

int tool_parse_args(const char* command, const char* help, int argc, char** argv, const tool_option* options,
                    std::vector<const char*>* files, const char* one_only) {
    // -o /dev/stdout, a FIFO or a terminal is written straight.
    lf_allow_devices(1);
    forget_seen_files();
    int options_end = 0;   // after "--" every argument is a file, whatever it looks like
    for (int i = 1; i < argc; ++i) {
        if (!options_end && std::strcmp(argv[i], "--") == 0) {
            options_end = 1;
            continue;
        }
        if (!options_end && tool_help_asked(argv[i], help)) return EXIT_DONE;
        if (options_end || !is_option(argv[i])) {
            if (one_only != nullptr && !files->empty()) return tool_usage(command, one_only);
            files->push_back(argv[i]);
            continue;
        }
        const tool_option* o = find_option(options, argv[i]);
        if (o == nullptr) return usage_about(command, "unknown option '", argv[i], "'");
        if (o->flag != nullptr) {
            *o->flag = 1;
        } else if (i + 1 >= argc) {
            return usage_about(command, "", argv[i], " needs a value");
        } else {
            *o->value = argv[++i];
        }
    }
    return TOOL_GO_ON;
}

// ---------------------------------------------------------------------------
// The library in the editor's arenas

std::uint16_t tool_file_date = 0;
std::uint16_t tool_file_time = 0;

static const char* open_error = "";

// The screen as the editor's start-up leaves it before each library: open
// (once), the program's colours, cleared. The reader and the reset draw
// their messages into it; render draws the board.
static void screen_up() {
    static int opened = 0;
    if (!opened) {
        std::int16_t driver = 0;
        std::int16_t mode = 0;
        screen_open(&driver, &mode);
        screen_set_colours();
        opened = 1;
    }
    screen_clear();
}

// The reader would take a directory for an empty file.
static lf_file* open_for_read(const char* path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        open_error = "is a directory";
        return nullptr;
    }
    lf_file* f = lf_open_read(path);
    if (f == nullptr) {
        open_error = lf_error();
        return nullptr;
    }
    lf_stamp(f, &tool_file_date, &tool_file_time);
    return f;
}

const char* tool_open_error() { return open_error; }

int tool_load(const char* path) {
    first_sight(path)->read = 1;
    screen_up();
    lib_reset();
    lf_file* f = open_for_read(path);
    if (f == nullptr) return 0;
    read_library_stream(f);
    // A file that gave no root opens as a new library would, as in the editor.
    if (the_index == 0) {
        add_or_go(CENTRE_POS);
        modified = 0;
        cursor_to_pos(CENTRE_POS);
    }
    return 1;
}

void tool_new_library() {
    screen_up();
    lib_reset();
    add_or_go(CENTRE_POS);
}

int tool_merge_file(const char* path) {
    first_sight(path)->read = 1;
    lf_file* f = open_for_read(path);
    if (f == nullptr) return 0;
    read_library_stream(f);
    return 1;
}

void tool_merge_bytes(const std::uint8_t* data, std::size_t size) {
    lf_file* f = lf_open_read_memory(data, size);
    lf_stamp(f, &tool_file_date, &tool_file_time);
    read_library_stream(f);
}

// The existence test comes first only for the message: the file is still
// created exclusively, so one that appears in between is never replaced.
int tool_refuse_existing(const char* path, int force) {
    first_sight(path);
    if (force || !file_exists(path)) return 0;
    tool_fail(path, "exists; --force replaces it");
    return 1;
}

int tool_refuse_input_as_output(const char* output, const std::vector<const char*>& inputs) {
    if (output == nullptr) return 0;
    first_sight(output);
    lf_identity out;
    lf_identity_of(output, &out);
    if (!out.exists) return 0;
    for (const char* input : inputs) {
        lf_identity in;
        lf_identity_of(input, &in);
        if (!lf_same_file(&in, &out)) continue;
        tool_fail(output, "is also an input; nothing written");
        return 1;
    }
    return 0;
}

static void fail_with_stream_error(const char* path) {
    const char* reason = lf_changed() ? changed_reason(path) : lf_error();
    tool_fail(path, reason != nullptr && reason[0] != '\0' ? reason : "write failed");
}

int tool_write_library(const char* path, int force) {
    if (tool_refuse_existing(path, force)) return 0;
    if (force) expect_as_first_seen(path);
    int written = force ? write_library_file(1, path, path) : write_new_library_file(1, path, path);
    if (!written) fail_with_stream_error(path);
    else note_own_write(path);
    return written;
}

// ---------------------------------------------------------------------------
// What the reader found

const char* tool_read_problem() {
    static char problem[4400];
    if (read_damage == DAMAGE_UNFINISHED) {
        std::snprintf(problem, sizeof problem, "damaged: %s%s%s", damage_text(read_damage),
                      unfinished_copy[0] ? "; the file before that save is in " : "", unfinished_copy);
    } else if (read_damage == DAMAGE_READ_ERROR) {
        // The disk's own words, as the stream had them from the failed read.
        std::snprintf(problem, sizeof problem, "damaged: %s (%s)", damage_text(read_damage), lf_error());
    } else if (read_damage != 0 && skipped_damaged != 0) {
        std::snprintf(problem, sizeof problem, "damaged: %s, %lu moves skipped", damage_text(read_damage),
                      static_cast<unsigned long>(skipped_damaged));
    } else if (read_damage != 0) {
        std::snprintf(problem, sizeof problem, "damaged: %s", damage_text(read_damage));
    } else if (skipped_moves != 0 || skipped_comments != 0) {
        std::snprintf(problem, sizeof problem, "did not fit: %lu moves and %lu comments skipped",
                      static_cast<unsigned long>(skipped_moves), static_cast<unsigned long>(skipped_comments));
    } else if (records_read == 0) {
        std::snprintf(problem, sizeof problem, "empty: no moves");
    } else {
        return nullptr;
    }
    return problem;
}

static void out_report_line(const char* prefix, const char* format, unsigned long a, unsigned long b) {
    out_text(prefix);
    out_format(format, a, b);
    out_text("\n");
}

// The lines of the editor's message rows 18, 19, 13, 14 and 17, in that order.
void out_read_report(const char* prefix) {
    unsigned long read = records_read;
    unsigned long new_moves = added;
    if (new_moves == read) out_report_line(prefix, "Read %lu moves", read, 0);
    else out_report_line(prefix, "Added %lu of %lu moves", new_moves, read);
    out_text(prefix);
    out_format("%d-%02d-%02d %02d:%02d:%02d\n", (tool_file_date >> 9) + 1980, (tool_file_date >> 5) & 0x0F,
               tool_file_date & 0x1F, tool_file_time >> 11, (tool_file_time >> 5) & 0x3F, (tool_file_time & 0x1F) * 2);
    if (skipped_moves != 0 || skipped_comments != 0) {
        if (skipped_moves != 0) out_report_line(prefix, "NO SPACE: Skipped %lu moves", skipped_moves, 0);
        if (skipped_comments != 0) out_report_line(prefix, "NO SPACE: Skipped %lu comments", skipped_comments, 0);
    } else {
        out_report_line(prefix, "No of comments : %lu", comments_stored, 0);
        out_report_line(prefix, "No of marks    : %lu", marks_added, 0);
    }
    // Row 17 as the editor shows it: the count of skipped moves, or else the
    // reason; standard error has both (tool_read_problem).
    if (skipped_damaged != 0) {
        out_report_line(prefix, "DAMAGED: Skipped %lu moves", skipped_damaged, 0);
    } else if (read_damage != 0) {
        out_text(prefix);
        out_format("DAMAGED FILE: %s\n", damage_text(read_damage));
    }
}

// ---------------------------------------------------------------------------
// Walking the tree

static void (*walk_visit)(std::uint32_t node, int depth) = nullptr;

static int visit_below(std::uint32_t node) {
    walk_visit(node, move_count);
    return 0;
}

void tool_walk(void (*visit)(std::uint32_t node, int depth)) {
    if (lib_used == 0) return;
    the_index = 1;
    move_count = 1;
    move_path[1] = 1;
    visit(1, 1);
    walk_visit = visit;
    walk_line_below(visit_below);
}

// ---------------------------------------------------------------------------
// Board points and comment text

void square_name(std::uint8_t pos, char out[4]) {
    int column = pos % 16;
    int row = pos / 16 + 1;
    std::snprintf(out, 4, "%c%d", 'a' + column - 1, 16 - row);
}

std::uint8_t parse_square(const char* name) {
    char letter = name[0];
    if (letter >= 'A' && letter <= 'O') letter = static_cast<char>(letter - 'A' + 'a');
    if (letter < 'a' || letter > 'o') return 0;
    const char* digits = name + 1;
    if (digits[0] < '1' || digits[0] > '9') return 0;
    int number = digits[0] - '0';
    if (digits[1] != '\0') {
        if (digits[1] < '0' || digits[1] > '9' || digits[2] != '\0') return 0;
        number = number * 10 + (digits[1] - '0');
    }
    if (number > 15) return 0;
    int column = letter - 'a' + 1;
    int row = 16 - number;
    return static_cast<std::uint8_t>(column + 16 * (row - 1));
}

// UTF-8 of one display-form character. The editor types only printable ASCII
// and the six letters; any other code can come only from a foreign file and
// is shown as U+FFFD, so a comment always stays on one line of text.
static const char* utf8_of(std::uint8_t code, char* ascii) {
    switch (code) {
    case CP_a_UML: return "\xC3\xA4";
    case CP_a_RING: return "\xC3\xA5";
    case CP_A_UML: return "\xC3\x84";
    case CP_A_RING: return "\xC3\x85";
    case CP_o_UML: return "\xC3\xB6";
    case CP_O_UML: return "\xC3\x96";
    default: break;
    }
    if (code < 32 || code > 126) return "\xEF\xBF\xBD";
    ascii[0] = static_cast<char>(code);
    ascii[1] = '\0';
    return ascii;
}

int comment_utf8(std::uint32_t node, char* out, int size) {
    if (size <= 0) return 0;
    load_comment(node, 1);
    int length = 0;
    for (std::uint16_t i = 1; i <= comment_len; ++i) {
        char ascii[2];
        const char* bytes = utf8_of(comment_buf[i], ascii);
        int n = static_cast<int>(std::strlen(bytes));
        if (length + n >= size) break;
        std::memcpy(out + length, bytes, static_cast<std::size_t>(n));
        length += n;
    }
    out[length] = '\0';
    return length;
}

// ---------------------------------------------------------------------------
// Output: a file through the lf stream, or standard output

static lf_file* out_file = nullptr;   // the stream a file output goes to
static int out_to_file = 0;
static int out_failed = 0;
static const char* out_path = nullptr;

int out_open(const char* path, int force) {
    out_failed = 0;
    out_path = path;
    out_to_file = path != nullptr;
    if (!out_to_file) return 1;
    if (tool_refuse_existing(path, force)) return 0;
    if (force) expect_as_first_seen(path);
    out_file = force ? lf_open_replace(path) : lf_open_new(path);
    if (out_file == nullptr) fail_with_stream_error(path);
    return out_file != nullptr;
}

void out_bytes(const void* data, std::size_t size) {
    if (out_failed) return;
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    if (!out_to_file) {
        if (std::fwrite(bytes, 1, size, stdout) != size) out_failed = 1;
        return;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (!lf_write_byte(out_file, bytes[i])) {
            out_failed = 1;
            return;
        }
    }
}

void out_text(const char* text) { out_bytes(text, std::strlen(text)); }

void out_format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    char text[256];
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof text) {
        out_bytes(text, static_cast<std::size_t>(length));
    } else if (length >= 0) {
        std::string longer(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(longer.data(), longer.size(), format, again);
        out_bytes(longer.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
}

int out_close() {
    if (!out_to_file) {
        if (std::fflush(stdout) != 0 || std::ferror(stdout) || out_failed) {
            tool_fail("standard output", "write failed");
            return 0;
        }
        return 1;
    }
    out_to_file = 0;
    int committed = lf_commit(out_file);
    if (!committed || out_failed) {
        fail_with_stream_error(out_path);
        return 0;
    }
    note_own_write(out_path);
    return 1;
}
