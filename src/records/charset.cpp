// Character sets: UTF-8 and ISO-8859-1, the common cases, are read here; any
// other goes through the platform's conversion.
#include "records/charset.h"

#include <cstring>

#include "platform/text_convert.h"

// ---------------------------------------------------------------------------
// Names

// The name without case, '-', '_' and spaces, for the two read here.
static int named_as(const char* name, std::size_t length, const char* plain) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < length; i++) {
        char c = name[i];
        if (c == '-' || c == '_' || c == ' ') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        // The first half rejects a name that runs on after plain is used up, as "utf-8x" does; the
        // return after the loop rejects one that stops short.
        if (plain[k] == '\0' || plain[k] != c) return 0;
        k++;
    }
    return plain[k] == '\0';
}

void charset_close(text_charset* cs) {
    if (cs->kind == CS_ICONV) text_convert_close(cs->conversion);
    // Back at CS_GUESS with no conversion, a second close does nothing, so callers may close again
    // freely.
    cs->kind = CS_GUESS;
    cs->conversion = nullptr;
}

void charset_set(text_charset* cs, const char* name, std::size_t length) {
    charset_close(cs);
    if (named_as(name, length, "UTF8")) {
        cs->kind = CS_UTF8;
        return;
    }
    if (named_as(name, length, "ISO88591") || named_as(name, length, "LATIN1")) {
        cs->kind = CS_LATIN1;
        return;
    }
    char plain[64];
    std::size_t n = 0;
    // A name is cut at 63 bytes; unlike named_as, only spaces are dropped here, so '-', '_' and
    // case reach the platform as written.
    for (std::size_t i = 0; i < length && n + 1 < sizeof plain; i++) {
        if (name[i] != ' ') plain[n++] = name[i];
    }
    plain[n] = '\0';
    void* cd = n > 0 ? text_convert_open(plain) : nullptr;
    if (cd == nullptr) {
        cs->kind = CS_UNKNOWN;
        return;
    }
    cs->kind = CS_ICONV;
    cs->conversion = cd;
}

int charset_known(const char* name) {
    // charset_set closes what it is given first, so the kind must be set before the call, or a
    // stray handle could be closed.
    text_charset cs = {CS_GUESS, nullptr};
    charset_set(&cs, name, std::strlen(name));
    int known = cs.kind != CS_UNKNOWN;
    charset_close(&cs);
    return known;
}

// ---------------------------------------------------------------------------
// Characters

std::uint32_t utf8_next(const char* text, std::size_t* at, std::size_t end) {
    // Nothing checks *at against end here: the caller must have at least one byte left.
    unsigned char b = static_cast<unsigned char>(text[*at]);
    (*at)++;
    if (b < 0x80) return b;
    int more;
    std::uint32_t code;
    std::uint32_t least;
    // 0xC0 and 0xC1 are left out because they could only spell codes below 0x80 in two bytes.
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1, code = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2, code = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3, code = b & 0x07, least = 0x10000;
    } else {
        return CHAR_INVALID;
    }
    // The walk uses j, so a failure leaves *at just past the lead byte and the bytes after it are
    // read again: E2 82 41 gives CHAR_INVALID twice, then 'A'.
    std::size_t j = *at;
    for (int k = 0; k < more; k++, j++) {
        if (j >= end) return CHAR_INVALID;
        unsigned char c = static_cast<unsigned char>(text[j]);
        if ((c & 0xC0) != 0x80) return CHAR_INVALID;
        // For E2 82 AC, code goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (c & 0x3F);
    }
    // Overlong forms fall below least: E0 80 80 decodes to 0, under 0x800. Surrogate halves and
    // codes past 0x10FFFF are refused too.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return CHAR_INVALID;
    *at = j;
    return code;
}

int utf8_valid(const char* text, std::size_t size) {
    for (std::size_t i = 0; i < size;) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            i++;
            continue;
        }
        if (utf8_next(text, &i, size) == CHAR_INVALID) return 0;
    }
    return 1;
}

void charset_value_start(text_charset* cs) {
    if (cs->kind == CS_ICONV) text_convert_reset(cs->conversion);
}

std::uint32_t charset_next(text_charset* cs, const char* text, std::size_t* at, std::size_t end, int* single) {
    // The start is kept because *single is worked out from how far *at moved, so an invalid byte
    // skipped alone also counts as single.
    std::size_t from = *at;
    std::uint32_t code;
    unsigned char b = static_cast<unsigned char>(text[from]);
    switch (cs->kind) {
    case CS_UTF8: code = b < 0x80 ? (++*at, b) : utf8_next(text, at, end); break;
    case CS_ICONV: code = text_convert_next(cs->conversion, text, at, end); break;
    case CS_UNKNOWN: code = b < 0x80 ? b : CHAR_INVALID, ++*at; break;
    default: code = b, ++*at; break;
    }
    *single = *at - from == 1;
    return code;
}
