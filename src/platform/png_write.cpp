// The PNG encoding of a region of the screen, through libpng.
#include "platform/png_write.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

#include "platform/graphics.h"

namespace {

// Encodes a rectangle of gfx_frame as an eight-bit palette PNG and passes the bytes to the
// caller's sink as libpng produces them. png_write_frame checks the region, sets up libpng, then
// widens one frame row at a time and writes it scale times. A sink that returns 0 becomes a libpng
// error, which jumps back to the setjmp there and ends the call with 0; bytes delivered earlier
// stay with the sink.
constexpr int MAX_SCALE = 4096;

struct sink_state {
    png_sink sink;
    void* context;
};

// libpng reports through longjmp; nothing is printed.
void quiet_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void quiet_warning(png_structp, png_const_charp) {}

void write_bytes(png_structp png, png_bytep data, png_size_t size) {
    sink_state* state = static_cast<sink_state*>(png_get_io_ptr(png));
    // png_error does not return, so the first refused block ends the encoding.
    if (!state->sink(data, size, state->context)) png_error(png, "sink");
}

void no_flush(png_structp) {}

void set_palette(png_structp png, png_infop info) {
    png_color colours[16];
    for (int k = 0; k < 16; ++k) {
        // Only the palette entry follows the background; the pixels stay raw. With gfx_bk_color 1,
        // entries 0 and 1 show the same colour, yet values 0 and 1 remain distinct in the file.
        const int shown = k == 0 ? (gfx_bk_color & 15) : k;
        colours[k].red = gfx_palette[shown][0];
        colours[k].green = gfx_palette[shown][1];
        colours[k].blue = gfx_palette[shown][2];
    }
    png_set_PLTE(png, info, colours, 16);
}

// One picture row: the frame's row y, each pixel repeated scale times.
void widen_row(int left, int width, int y, int scale, std::vector<png_byte>& row) {
    for (int x = 0; x < width; ++x) {
        // With scale 3, the pixel at x = 2 fills row[6] to row[8].
        for (int k = 0; k < scale; ++k) row[static_cast<std::size_t>(x * scale + k)] = gfx_frame[y][left + x];
    }
}

}  // namespace

int png_write_frame(int left, int top, int width, int height, int scale, png_sink sink, void* context) {
    // The scale's bound keeps every size well inside an int.
    if (left < 0 || top < 0 || width < 1 || height < 1 || scale < 1 || scale > MAX_SCALE ||
        left + width > GFX_WIDTH || top + height > GFX_HEIGHT)
        return 0;
    sink_state state{sink, context};
    std::vector<png_byte> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(scale));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A null info covers the failure of either create call; the destroy call copes with a null
    // png.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &state, write_bytes, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width * scale), static_cast<png_uint_32>(height * scale), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    set_palette(png, info);
    png_write_info(png, info);
    for (int y = top; y < top + height; ++y) {
        widen_row(left, width, y, scale, row);
        for (int k = 0; k < scale; ++k) png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 1;
}
