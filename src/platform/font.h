// The 8 x 8 screen font, indexed by code-page-437 byte. Row 0 is the top;
// bit 7 of a row byte is the leftmost pixel. Bytes without a drawing are blank.
#pragma once
#include <cstdint>

extern const std::uint8_t font_8x8[256][8];
