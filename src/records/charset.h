// The character sets of game records: a text value's bytes read as the
// characters its charset says, one character at a time, so that SGF's escape
// and closing bracket are found among characters and never inside one (a
// Shift_JIS or Big5 character may end in the byte of '\' or ']').
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/text_convert.h"

enum charset_kind {
    CS_GUESS,     // no charset named: UTF-8 when the value is valid UTF-8, else ISO-8859-1
    CS_UTF8,
    CS_LATIN1,
    CS_ICONV,     // any other charset the C library's iconv knows
    CS_UNKNOWN,   // a charset iconv does not know: ASCII, every other byte '?'
};

struct text_charset {
    charset_kind kind;
    void* conversion;   // CS_ICONV: the platform's conversion
};

constexpr std::uint32_t CHAR_INVALID = TEXT_CHAR_INVALID;   // bytes that make no character
constexpr std::uint32_t CHAR_NONE = TEXT_CHAR_NONE;         // bytes that only shift the state

// The charset a name gives (CA's value, or --charset); the old one is closed.
void charset_set(text_charset* cs, const char* name, std::size_t length);
void charset_close(text_charset* cs);
// 1 when iconv (or the reader itself) knows the name.
int charset_known(const char* name);

// Starts a value: the conversion's shift state back to its start.
void charset_value_start(text_charset* cs);
// The next character of text[*at..end), moving *at past it (at least one
// byte); *single is 1 when it was a byte of its own, which alone can be
// SGF's '\' or ']'. CS_GUESS reads as ISO-8859-1 (the caller decides the
// guess per value); CS_UNKNOWN gives CHAR_INVALID for bytes from 0x80.
std::uint32_t charset_next(text_charset* cs, const char* text, std::size_t* at, std::size_t end, int* single);
// One UTF-8 character, CHAR_INVALID for a byte that starts no valid sequence.
std::uint32_t utf8_next(const char* text, std::size_t* at, std::size_t end);
int utf8_valid(const char* text, std::size_t size);
