// The test side's read-back of the screen: pixels, text cells matched
// against the font, and pictures saved or compared as indexed PNG files.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/png_write.h"
#include "platform/test_backend.h"

// ---------------------------------------------------------------------------
// Pixels and text cells

namespace {

constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 8;
constexpr int ROW_PITCH = 10;
constexpr int TOP_MARGIN = 4;

bool pixel_set(int x, int y) {
    if (x < 0 || y < 0 || x >= GFX_WIDTH || y >= GFX_HEIGHT) return false;
    return gfx_frame[y][x] != 0;
}

// The cell's pixels as font rows: set wherever the value is not 0.
void read_cell(int row, int column, std::uint8_t bits[CELL_HEIGHT]) {
    const int left = (column - 1) * CELL_WIDTH;
    const int top = (row - 1) * ROW_PITCH + TOP_MARGIN;
    for (int r = 0; r < CELL_HEIGHT; ++r) {
        int value = 0;
        for (int c = 0; c < CELL_WIDTH; ++c) {
            if (pixel_set(left + c, top + r)) value |= 0x80 >> c;
        }
        bits[r] = static_cast<std::uint8_t>(value);
    }
}

bool glyph_is_blank(int code) {
    for (int r = 0; r < CELL_HEIGHT; ++r) {
        if (font_8x8[code][r] != 0) return false;
    }
    return true;
}

}  // namespace

std::uint8_t test_pixel(int x, int y) {
    if (x < 0 || y < 0 || x >= GFX_WIDTH || y >= GFX_HEIGHT) return 0;
    return gfx_frame[y][x];
}

std::uint8_t test_surround_pixel(int x, int y) {
    if (x < 0 || y < 0 || x >= GFX_SURROUND_WIDTH || y >= GFX_SURROUND_HEIGHT) return 0;
    return gfx_surround[y][x];
}

// The character whose glyph is bits: ' ' when nothing is set, '?' for no glyph.
static char glyph_of(const std::uint8_t bits[CELL_HEIGHT]) {
    bool empty = true;
    for (int r = 0; r < CELL_HEIGHT; ++r) empty = empty && bits[r] == 0;
    if (empty) return ' ';
    for (int code = 0; code < 256; ++code) {
        if (glyph_is_blank(code)) continue;
        if (std::memcmp(font_8x8[code], bits, CELL_HEIGHT) == 0) return static_cast<char>(code);
    }
    return '?';
}

static char surround_glyph_at(int x, int y) {
    std::uint8_t bits[CELL_HEIGHT];
    for (int r = 0; r < CELL_HEIGHT; ++r) {
        int value = 0;
        for (int c = 0; c < CELL_WIDTH; ++c) {
            if (test_surround_pixel(x + c, y + r) != 0) value |= 0x80 >> c;
        }
        bits[r] = static_cast<std::uint8_t>(value);
    }
    return glyph_of(bits);
}

std::string test_surround_text(int x, int y, int count) {
    std::string text;
    for (int k = 0; k < count; ++k) text += surround_glyph_at(x + 8 * k, y);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

char test_cell_char(int row, int column) {
    std::uint8_t bits[CELL_HEIGHT];
    read_cell(row, column, bits);
    return glyph_of(bits);
}

std::string test_row_text(int row, int column, int count) {
    std::string text;
    for (int k = 0; k < count; ++k) text += test_cell_char(row, column + k);
    const std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// ---------------------------------------------------------------------------
// PNG files
//
// Written by png_write.cpp: raw palette indices, so they read back exactly.

namespace {

// A file that is not a picture is an ordinary answer here, not something to
// print about.
void quiet_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void quiet_warning(png_structp, png_const_charp) {}

int to_file(const void* data, std::size_t size, void* file) {
    return std::fwrite(data, 1, size, static_cast<std::FILE*>(file)) == size ? 1 : 0;
}

bool write_png(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const int encoded = png_write_frame(0, 0, GFX_WIDTH, GFX_HEIGHT, 1, to_file, file);
    return std::fclose(file) == 0 && encoded == 1;
}

// Reads an indexed, non-interlaced PNG into pixels (one index a byte).
bool read_png(const char* path, int* width, int* height, std::vector<std::uint8_t>& pixels) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    *width = static_cast<int>(png_get_image_width(png, info));
    *height = static_cast<int>(png_get_image_height(png, info));
    const bool fits = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
                      png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
    if (fits) {
        if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
        png_read_update_info(png, info);
        pixels.assign(static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height), 0);
        for (int y = 0; y < *height; ++y) {
            png_read_row(png, pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(*width), nullptr);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return fits;
}

bool regenerating() {
    const char* flag = std::getenv("TOVREK_REGENERATE");
    return flag != nullptr && std::strcmp(flag, "1") == 0;
}

}  // namespace

int test_save_png(const char* path) {
    return write_png(path) ? 1 : 0;
}

int test_compare_golden(const char* path) {
    if (regenerating()) {
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        std::error_code ignored;
        if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
        return write_png(path) ? 0 : -1;
    }
    std::vector<std::uint8_t> golden;
    int width = 0;
    int height = 0;
    if (!read_png(path, &width, &height, golden) || width != GFX_WIDTH || height != GFX_HEIGHT) return -1;
    int differing = 0;
    for (int y = 0; y < GFX_HEIGHT; ++y) {
        for (int x = 0; x < GFX_WIDTH; ++x) {
            if (golden[static_cast<std::size_t>(y) * GFX_WIDTH + x] != gfx_frame[y][x]) ++differing;
        }
    }
    return differing;
}

int test_read_png(const char* path, int* width, int* height, std::vector<std::uint8_t>* pixels) {
    return read_png(path, width, height, *pixels) ? 1 : 0;
}
