// The text-mode console: standard input and output by default; the test
// backend swaps in in-memory streams.
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <termios.h>
#include <unistd.h>

#include "platform/terminal_text.h"

std::FILE* con_in = stdin;
std::FILE* con_out = stdout;

// ---------------------------------------------------------------------------
// Output

static bool is_terminal(std::FILE* stream) {
    int fd = fileno(stream);
    return fd >= 0 && isatty(fd) == 1;
}

int con_is_terminal(std::FILE* stream) {
    return is_terminal(stream) ? 1 : 0;
}

void con_clear() {
    // A file or pipe receiving the dialogue should not collect escape codes.
    if (!is_terminal(con_out)) return;
    std::fputs("\033[H\033[2J", con_out);
    std::fflush(con_out);
}

void con_printf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vfprintf(con_out, format, args);
    va_end(args);
    // The prompt must be visible before the next read blocks.
    std::fflush(con_out);
}

// ---------------------------------------------------------------------------
// Line input

// Stores ch while there is room for it and the terminator; later characters of
// an over-long line are dropped so the next read starts on the next line.
static void keep_char(char* buffer, std::size_t size, std::size_t* length, int ch) {
    if (*length + 1 < size) buffer[(*length)++] = static_cast<char>(ch);
}

std::size_t con_line_length = 0;

int con_read_line(char* buffer, std::size_t size) {
    std::size_t length = 0;
    bool got_any = false;
    bool pending_cr = false;   // a '\r' is part of the line unless '\n' follows
    int ch;
    while ((ch = std::fgetc(con_in)) != EOF) {
        got_any = true;
        if (ch == '\n') {
            pending_cr = false;
            break;
        }
        if (pending_cr) keep_char(buffer, size, &length, '\r');
        pending_cr = ch == '\r';
        if (!pending_cr) keep_char(buffer, size, &length, ch);
    }
    if (pending_cr) keep_char(buffer, size, &length, '\r');
    if (size > 0) buffer[length] = '\0';
    con_line_length = length;
    return got_any ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Single key

// Reads one byte with the terminal in non-canonical, no-echo mode, restoring
// the previous settings afterwards.
static int read_raw_key(int fd) {
    termios saved{};
    if (tcgetattr(fd, &saved) != 0) return std::fgetc(con_in);
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
    int ch = std::fgetc(con_in);
    tcsetattr(fd, TCSANOW, &saved);
    return ch;
}

int con_wait_key() {
    int ch = is_terminal(con_in) ? read_raw_key(fileno(con_in)) : std::fgetc(con_in);
    return ch == EOF ? -1 : ch;
}

void con_print_shown(const char* text) {
    char* shown = escaped_copy(text);
    if (shown != nullptr) con_printf("%s", shown);
    std::free(shown);
}
