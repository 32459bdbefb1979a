// Control bytes of outside text escaped for the terminal (terminal_text.h).
#include "platform/terminal_text.h"

#include <cstdlib>

// Sizing and writing are separate passes over the text that sort each byte into the same three
// cases, and escaped_copy allocates from the first pass what the second one fills, so a change to
// either needs the same change in the other.
static int is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

std::size_t escaped_length(const char* text) {
    std::size_t length = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        length += is_control(*p) ? 4 : *p == '\\' ? 2 : 1;
    return length;
}

char* escape_controls(const char* text, char* out) {
    char* at = out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        // The byte is split into two, three and three bits, one octal digit each: 0x7F gives 1, 7
        // and 7.
        if (is_control(*p)) {
            *at++ = '\\';
            *at++ = static_cast<char>('0' + (*p >> 6));
            *at++ = static_cast<char>('0' + (*p >> 3 & 7));
            *at++ = static_cast<char>('0' + (*p & 7));
        } else if (*p == '\\') {
            *at++ = '\\';
            *at++ = '\\';
        } else {
            *at++ = static_cast<char>(*p);
        }
    }
    *at = '\0';
    return out;
}

char* escaped_copy(const char* text) {
    char* out = static_cast<char*>(std::malloc(escaped_length(text) + 1));
    return out != nullptr ? escape_controls(text, out) : nullptr;
}
