// Graphics start-up and shutdown, offered to the start-up code in src/app.
#pragma once
#include <cstdint>

int screen_open(std::int16_t* driver, std::int16_t* mode);   // 0 = success
const char* screen_error_text(int code);
void screen_set_colours();    // background 7, drawing colour 1
void screen_clear();
void screen_close();
