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
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/lib_file.h"
#include "platform/terminal_text.h"
#include "screen/file_reports.h"
#include "undo/journal.h"

const char tool_name[] = "tovrek-lib";
const char tool_version[] = TOVREK_VERSION;

std::string tool_shown(const char* text) {
    std::string shown(escaped_length(text), '\0');
    escape_controls(text, shown.data());
    return shown;
}

// The reason too: it may name a file (the copy of a torn save).
int tool_fail(const char* file, const char* reason) {
    std::fprintf(stderr, "%s: %s: %s\n", tool_name, tool_shown(file).c_str(), tool_shown(reason).c_str());
    return EXIT_FAILED;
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

void tool_begin_command() {
    // -o /dev/stdout, a FIFO or a terminal is written straight.
    lf_allow_devices(1);
    forget_seen_files();
}

// ---------------------------------------------------------------------------
// The library in the editor's arenas

static const char* open_error = "";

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
    return f;
}

const char* tool_open_error() { return open_error; }

int tool_load(const char* path) {
    first_sight(path)->read = 1;
    lib_reset();
    lf_file* f = open_for_read(path);
    if (f == nullptr) return 0;
    read_library_stream(f);
    // A file that gave no root opens as a new library would, as in the editor.
    give_library_a_root();
    return 1;
}

void tool_new_library() {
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
    read_library_stream(lf_open_read_memory(data, size));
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

// Why the stream failed: the output streams' own, or a library write's as
// its report has it.
static void fail_with_reason(const char* path, int changed, const char* error) {
    const char* reason = changed ? changed_reason(path) : error;
    tool_fail(path, reason != nullptr && reason[0] != '\0' ? reason : "write failed");
}

static void fail_with_stream_error(const char* path) {
    fail_with_reason(path, lf_changed(), lf_error());
}

// A library the editor has changes of in its journal (open now, or stopped
// before it saved) is still written, as asked; the journal's changes then
// no longer apply to it, and the editor will not apply them: said on
// standard error, the journal kept.
const char* tool_journal_applied = nullptr;

static void warn_of_journal(const char* path) {
    if (tool_journal_applied != nullptr && std::strcmp(tool_journal_applied, path) == 0) return;
    journal_found found;
    journal_find(path, &found);
    if (found.state == JOURNAL_CHANGES || found.state == JOURNAL_IN_USE)
        std::fprintf(stderr, "%s: warning: %s: %s; they will not apply to the file written now (the journal %s is kept)\n",
                     tool_name, tool_shown(path).c_str(),
                     found.state == JOURNAL_IN_USE ? "an editor has it open with changes in its journal"
                                                   : "its journal holds changes an editor did not save",
                     tool_shown(found.path).c_str());
    journal_release(&found);
}

int tool_write_library(const char* path, int force) {
    if (tool_refuse_existing(path, force)) return 0;
    if (force) warn_of_journal(path);
    if (force) expect_as_first_seen(path);
    int written = force ? write_library_file(1, path) : write_new_library_file(1, path);
    if (!written) fail_with_reason(path, last_write.changed, last_write.error);
    else note_own_write(path);
    return written;
}

// ---------------------------------------------------------------------------
// What the reader found

const char* tool_read_problem() {
    static char problem[4400];
    const read_report* r = &last_read;
    if (r->read_damage == DAMAGE_UNFINISHED) {
        std::snprintf(problem, sizeof problem, "damaged: %s%s%s", damage_text(r->read_damage),
                      r->unfinished_copy[0] ? "; the file before that save is in " : "", r->unfinished_copy);
    } else if (r->read_damage == DAMAGE_READ_ERROR) {
        // The disk's own words, as the stream had them from the failed read.
        std::snprintf(problem, sizeof problem, "damaged: %s (%s)", damage_text(r->read_damage), r->error);
    } else if (r->read_damage != 0 && r->skipped_damaged != 0) {
        std::snprintf(problem, sizeof problem, "damaged: %s, %lu moves skipped", damage_text(r->read_damage),
                      static_cast<unsigned long>(r->skipped_damaged));
    } else if (r->read_damage != 0) {
        std::snprintf(problem, sizeof problem, "damaged: %s", damage_text(r->read_damage));
    } else if (r->skipped_moves != 0 || r->skipped_comments != 0) {
        std::snprintf(problem, sizeof problem, "did not fit: %lu moves and %lu comments skipped",
                      static_cast<unsigned long>(r->skipped_moves), static_cast<unsigned long>(r->skipped_comments));
    } else if (r->records_read == 0) {
        std::snprintf(problem, sizeof problem, "empty: no moves");
    } else {
        return nullptr;
    }
    return problem;
}

// The lines the editor shows on its message and count rows after the read,
// in the order it draws them.
void out_read_report(const char* prefix) {
    report_lines lines;
    read_report_lines(&last_read, 0, &lines);
    for (int k = 0; k < lines.count; ++k) {
        out_text(prefix);
        out_text(lines.line[k].text);
        out_text("\n");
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
// Comment text

// UTF-8 of one display-form character. The editor types only printable ASCII
// and the six letters; any other code can come only from a foreign file and
// is shown as U+FFFD, so a comment always stays on one line of text. A table
// of all 256 codes, made once, so a comment costs a copy per character.
struct utf8_char {
    char bytes[3];
    std::uint8_t length;
};

static utf8_char utf8_of(std::uint8_t code) {
    switch (code) {
    case CP_a_UML: return {{'\xC3', '\xA4'}, 2};
    case CP_a_RING: return {{'\xC3', '\xA5'}, 2};
    case CP_A_UML: return {{'\xC3', '\x84'}, 2};
    case CP_A_RING: return {{'\xC3', '\x85'}, 2};
    case CP_o_UML: return {{'\xC3', '\xB6'}, 2};
    case CP_O_UML: return {{'\xC3', '\x96'}, 2};
    default: break;
    }
    if (code < 32 || code > 126) return {{'\xEF', '\xBF', '\xBD'}, 3};
    return {{static_cast<char>(code)}, 1};
}

static const utf8_char* utf8_table() {
    static utf8_char table[256];
    static int made = 0;
    if (!made) {
        for (int code = 0; code < 256; ++code) table[code] = utf8_of(static_cast<std::uint8_t>(code));
        made = 1;
    }
    return table;
}

// comment_buf[1..comment_len] in display form as UTF-8 at out.
static int display_utf8(char* out, int size) {
    const utf8_char* table = utf8_table();
    int length = 0;
    for (std::uint16_t i = 1; i <= comment_len; ++i) {
        const utf8_char& c = table[comment_buf[i]];
        if (length + c.length >= size) break;
        std::memcpy(out + length, c.bytes, c.length);
        length += c.length;
    }
    out[length] = '\0';
    return length;
}

int comment_utf8(std::uint32_t node, char* out, int size) {
    if (size <= 0) return 0;
    if (lib_pool[node].info == 0) {
        comment_len = 0;   // as load_comment leaves it
        out[0] = '\0';
        return 0;
    }
    load_comment(node, 1);
    return display_utf8(out, size);
}

std::string stored_comment_utf8() {
    std::uint8_t kept[COMMENT_MAX + 1];
    std::uint16_t kept_len = comment_len;
    std::memcpy(kept, comment_buf, sizeof kept);
    for (std::uint16_t i = 1; i <= comment_len; ++i) {
        comment_buf[i] &= 0x7F;
        to_display_char(&comment_buf[i]);
    }
    char text[COMMENT_MAX * 4 + 1];
    display_utf8(text, sizeof text);
    std::memcpy(comment_buf, kept, sizeof kept);
    comment_len = kept_len;
    return text;
}

// ---------------------------------------------------------------------------
// Output: a file through the lf stream, or standard output

static lf_file* out_file = nullptr;   // the stream a file output goes to
static int out_to_file = 0;
static int out_failed = 0;
static const char* out_path = nullptr;

// What out_hold keeps back for the stream or stdio, handed on in blocks of
// this size, so a line costs a copy and no call into either.
constexpr std::size_t OUT_HOLD_SIZE = 256 * 1024;
static std::uint8_t out_held[OUT_HOLD_SIZE];
static std::size_t out_held_length = 0;
static int out_holding = 0;

int out_open(const char* path, int force) {
    out_failed = 0;
    out_path = path;
    out_to_file = path != nullptr;
    out_holding = 0;
    out_held_length = 0;
    if (!out_to_file) return 1;
    if (tool_refuse_existing(path, force)) return 0;
    if (force) expect_as_first_seen(path);
    out_file = force ? lf_open_replace(path) : lf_open_new(path);
    if (out_file == nullptr) fail_with_stream_error(path);
    return out_file != nullptr;
}

void out_hold() { out_holding = out_to_file || !con_is_terminal(stdout); }

// The whole span at once: the stream fills and empties its buffer in the
// same write(2) calls as byte by byte, so a failure comes where it did.
static void out_hand_on(const std::uint8_t* bytes, std::size_t size) {
    if (out_failed || size == 0) return;
    if (!out_to_file) {
        if (std::fwrite(bytes, 1, size, stdout) != size) out_failed = 1;
    } else if (!lf_write_block(out_file, bytes, size)) {
        out_failed = 1;
    }
}

static void out_release() {
    out_hand_on(out_held, out_held_length);
    out_held_length = 0;
}

void out_bytes(const void* data, std::size_t size) {
    if (out_failed) return;
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    if (!out_holding) {
        out_hand_on(bytes, size);
        return;
    }
    if (out_held_length + size > OUT_HOLD_SIZE) {
        out_release();
        if (size > OUT_HOLD_SIZE) {
            out_hand_on(bytes, size);
            return;
        }
    }
    std::memcpy(out_held + out_held_length, bytes, size);
    out_held_length += size;
}

// The indentation comes from one block of spaces, a span per line however
// deep the line.
void out_spaces(std::size_t count) {
    static const char spaces[] =
        "                                                                "
        "                                                                "
        "                                                                "
        "                                                                ";
    constexpr std::size_t block = sizeof spaces - 1;
    while (count > block) {
        out_bytes(spaces, block);
        count -= block;
    }
    out_bytes(spaces, count);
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
    out_release();
    out_holding = 0;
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
