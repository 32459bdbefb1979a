// Text cells, messages, the yes/no prompt and line input. All text on the
// graphics screen is formatted into msg_buf and drawn at the current cell.
#include "screen/panel.h"

#include <cstdarg>
#include <cstdio>

#include "platform/graphics.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "screen/board.h"
#include "screen/rows.h"

std::uint16_t text_row = 1;
std::uint16_t text_col = 1;
char msg_buf[MSG_SIZE];

// ---------------------------------------------------------------------------
// Cell geometry
// Columns are taken as wide as the font is high, and rows leave one pixel row
// between their bands below a 4-pixel top margin.

static int cell_height() {
    return gfx_text_height("X");
}

static int cell_x(int column) {
    return (column - 1) * cell_height();
}

static int cell_y(int row) {
    return (row - 1) * (cell_height() + 2) + 4;
}

// Text row 1 crosses the top of board row 1; the board keeps its cells whole.
static void after_row1_drawing(int row) {
    if (row == 1) repaint_board_row1();
}

// ---------------------------------------------------------------------------
// Cells and messages

void text_cell(int row, int column) {
    int x = cell_x(column);
    int y = cell_y(row);
    gfx_fill_empty();
    gfx_bar(x, y, gfx_max_x(), y + cell_height());
    text_row = static_cast<std::uint16_t>(row);
    text_col = static_cast<std::uint16_t>(column);
    after_row1_drawing(row);
}

void text_at(int row, int column) {
    text_row = static_cast<std::uint16_t>(row);
    text_col = static_cast<std::uint16_t>(column);
}

void show_msg() {
    gfx_text(cell_x(text_col), cell_y(text_row), msg_buf);
    after_row1_drawing(text_row);
}

void show_at(int row, int column, const char* format, ...) {
    text_cell(row, column);
    va_list args;
    va_start(args, format);
    std::vsnprintf(msg_buf, MSG_SIZE, format, args);
    va_end(args);
    show_msg();
}

// ---------------------------------------------------------------------------
// Yes/no prompt

static int is_yes_key(int key) {
    return key == 'y' || key == 'Y';
}

static int is_no_key(int key) {
    return key == 'n' || key == 'N';
}

// Reads keys until Y or N. A quit request answers no when quit_answers is
// set; otherwise it is taken up and the question waits on.
static int read_answer(int quit_answers) {
    for (;;) {
        video_present_before_key();
        int key = kbd_getch();
        if (is_yes_key(key) || is_no_key(key)) return key;
        if (key != KEY_QUIT_REQUEST) continue;
        // Without a display nobody can answer: no, and the caller knows why.
        if (quit_answers || video_lost()) return 'n';
        kbd_clear_quit_request();
    }
}

static int ask(const char* question, int quit_answers) {
    show_at(ROW_MESSAGE_1, COL_PANEL, "%s", question);
    show_at(ROW_MESSAGE_2, COL_PANEL, "Press Y/N");
    if (is_yes_key(read_answer(quit_answers))) {
        show_at(ROW_MESSAGE_2, COL_PANEL, "< Yes >");
        return 1;
    }
    show_at(ROW_MESSAGE_2, COL_PANEL, "< No >");
    return 0;
}

int ask_yes_no(const char* question) {
    return ask(question, 1);
}

int ask_yes_no_before_leaving(const char* question) {
    return ask(question, 0);
}

// ---------------------------------------------------------------------------
// Line input
// The buffer always ends in the "_" input cursor while typing, so it needs
// room for the maximum length plus the cursor and the terminator.

static int is_typeable(int key) {
    return (key >= 32 && key <= 126) || is_national_letter(key);
}

static void set_input_end(char* buffer, int length) {
    buffer[length] = '_';
    buffer[length + 1] = '\0';
}

int read_line(char* buffer, int min_len, int max_len, int esc_cancels) {
    int length = 0;
    set_input_end(buffer, length);
    for (;;) {
        show_at(ROW_MESSAGE_2, COL_PANEL, "%s", buffer);
        video_present_before_key();
        int key = kbd_getch();
        text_cell(ROW_MESSAGE_3, COL_PANEL);
        if (key == KEY_QUIT_REQUEST || (esc_cancels && key == KEY_ESC)) {
            buffer[0] = '\0';
            return key == KEY_ESC ? LINE_CANCELLED : LINE_QUIT;
        }
        if (key == KEY_BACKSPACE) {
            if (length > 0) set_input_end(buffer, --length);
        } else if (key == KEY_ENTER) {
            if (length >= min_len) break;
        } else if (length < max_len) {
            if (is_typeable(key)) {
                buffer[length++] = static_cast<char>(key);
                set_input_end(buffer, length);
            }
        } else {
            show_at(ROW_MESSAGE_3, COL_PANEL, "Max %d characters", max_len);
        }
    }
    buffer[length] = '\0';
    return LINE_TYPED;
}
