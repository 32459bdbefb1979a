// Letters compared with the case of ASCII aside, whatever the locale: names
// of players, rules and tournaments as the user types them. Bytes outside
// A..Z are left as they are.
#pragma once

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
