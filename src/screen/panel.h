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
int ask_yes_no(const char* question);
void read_line(char* buffer, int min_len, int max_len);
