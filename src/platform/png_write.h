// Pictures of the screen as PNG files: a region of gfx_frame, each pixel
// enlarged to a square of scale x scale, stored as its raw palette indices
// (eight bits each) with the sixteen-colour palette, entry 0 showing the
// background colour. So the picture looks as the screen does and its indices
// read back exactly. Used by the command-line tool's render and the test
// backend's screen pictures.
#pragma once
#include <cstddef>

// Receives the encoded bytes in order; returns 1, or 0 to give up.
typedef int (*png_sink)(const void* data, std::size_t size, void* context);

// Encodes the region with its top-left pixel at (left, top), width x height
// pixels, which must lie inside the frame, and scale 1..4096. Returns 1
// when every byte went to the sink.
int png_write_frame(int left, int top, int width, int height, int scale, png_sink sink, void* context);
