// Character sets through the C library's iconv.
#include "platform/text_convert.h"

#include <iconv.h>

#include <cerrno>

void* text_convert_open(const char* name) {
    iconv_t cd = iconv_open("UTF-32LE", name);
    return cd == reinterpret_cast<iconv_t>(-1) ? nullptr : static_cast<void*>(cd);
}

void text_convert_close(void* conversion) {
    if (conversion != nullptr) iconv_close(static_cast<iconv_t>(conversion));
}

void text_convert_reset(void* conversion) {
    iconv(static_cast<iconv_t>(conversion), nullptr, nullptr, nullptr, nullptr);
}

// The shortest run of bytes iconv turns into a character (or a change of
// state): one byte, then two, up to eight while the run is incomplete.
std::uint32_t text_convert_next(void* conversion, const char* text, std::size_t* at, std::size_t end) {
    iconv_t cd = static_cast<iconv_t>(conversion);
    std::size_t left_in_text = end - *at;
    for (std::size_t n = 1; n <= 8 && n <= left_in_text; n++) {
        char* in = const_cast<char*>(text + *at);
        std::size_t in_left = n;
        unsigned char out[16];
        char* out_at = reinterpret_cast<char*>(out);
        std::size_t out_left = sizeof out;
        std::size_t done = iconv(cd, &in, &in_left, &out_at, &out_left);
        int failure = done == static_cast<std::size_t>(-1) ? errno : 0;
        std::size_t used = n - in_left;
        if (used > 0 || failure == 0) {
            *at += used > 0 ? used : n;
            if (out_left == sizeof out) return TEXT_CHAR_NONE;
            return static_cast<std::uint32_t>(out[0]) | static_cast<std::uint32_t>(out[1]) << 8 |
                   static_cast<std::uint32_t>(out[2]) << 16 | static_cast<std::uint32_t>(out[3]) << 24;
        }
        if (failure != EINVAL) break;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    (*at)++;
    return TEXT_CHAR_INVALID;
}
