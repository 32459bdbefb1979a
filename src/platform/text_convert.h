// Conversion of text in a named character set to Unicode, one character at a
// time, through the C library. Called by the game-record readers (src/records).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr std::uint32_t TEXT_CHAR_INVALID = 0xFFFFFFFF;   // bytes that make no character
constexpr std::uint32_t TEXT_CHAR_NONE = 0xFFFFFFFE;      // bytes that only shift the state

// A conversion from the charset `name`, or null when the C library does not
// know it.
void* text_convert_open(const char* name);
void text_convert_close(void* conversion);
// Back to the conversion's initial shift state.
void text_convert_reset(void* conversion);
// The next character of text[*at..end) as a code point, moving *at past it
// (at least one byte).
std::uint32_t text_convert_next(void* conversion, const char* text, std::size_t* at, std::size_t end);
