// Text cells, messages, the yes/no prompt and line input.
#pragma once
#include <cstdint>

constexpr int MSG_SIZE = 254;

extern std::uint16_t text_row;   // the current text cell
extern std::uint16_t text_col;
extern char msg_buf[MSG_SIZE];   // the text show_msg draws

void text_cell(int row, int column);
void text_at(int row, int column);
void show_msg();
// text_cell(row, column), format into msg_buf, show_msg.
void show_at(int row, int column, const char* format, ...) __attribute__((format(printf, 3, 4)));
// 1 for yes, 0 for no. A quit request answers no.
int ask_yes_no(const char* question);
// The same, but only Y and N answer: a quit request while it is asked is
// dropped. For the question on the way out, which decides how to leave.
int ask_yes_no_before_leaving(const char* question);
// Returns LINE_TYPED with the typed text, or LINE_QUIT with an empty buffer
// when a quit request ended the input; with esc_cancels, Esc ends it too,
// LINE_CANCELLED with an empty buffer (without, Esc is no key here).
constexpr int LINE_QUIT = 0;
constexpr int LINE_TYPED = 1;
constexpr int LINE_CANCELLED = 2;
int read_line(char* buffer, int min_len, int max_len, int esc_cancels);
