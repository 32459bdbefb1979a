// tovrek-lib render: the board as the editor's window draws it for a line of
// the library, drawn by the editor's own board code into the frame (without
// the cursor square) and written as an indexed PNG of the board's cells.
#include <cstdint>
#include <string>
#include <vector>

#include "state/geometry.h"
#include "state/state.h"
#include "library/pool.h"
#include "platform/graphics.h"
#include "platform/png_write.h"
#include "screen/board.h"
#include "screen/screen.h"
#include "tool/tool.h"

const char render_about[] =
    "Draws the board as TOVREK's window shows it at the end of the line: the\n"
    "stones of the line and a marker on every point where the library knows a\n"
    "reply (a small ring when the second player is to move, a dot for the\n"
    "first), without the cursor square.\n";

const char render_notes[] =
    "Exit status: 0 written; 1 when the file could not be read or a move of the\n"
    "line is not in the library (the first such move is named; nothing is\n"
    "written), or when the file was damaged or empty or did not fit (the\n"
    "picture shows what was read); 2 for a usage error.\n";

// The help text and the message in parse_scale spell out 16 as well, so the three change together.
constexpr int MAX_SCALE = 16;

static const char* line_text = nullptr;   // --line
static int scale = 0;                     // --scale

const tool_option render_options[] = {
    tool_text("--line", "h8,g9,...", &line_text, "h8", tool_check_line,
              "the line from the centre, moves separated by commas, h8 first (default: h8 alone); columns a to o "
              "from the left, rows 1 to 15 from the bottom"),
    tool_number("--scale", "N", &scale, 2, 1, MAX_SCALE, "a whole number",
                "each screen pixel as N x N pixels (default 2)"),
    tool_output("OUT.png", "the picture (required)"),
    tool_force("replace OUT.png when it exists"),
    {},
};

// Receives the encoded bytes from png_write_frame; picture is the vector passed along with it.
// Appending keeps the pieces in order if they come in more than one call.
static int to_memory(const void* data, std::size_t size, void* picture) {
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    static_cast<std::vector<std::uint8_t>*>(picture)->insert(static_cast<std::vector<std::uint8_t>*>(picture)->end(),
                                                             bytes, bytes + size);
    return 1;
}

// The frame the editor would show, opened once: the board is drawn into it.
static void screen_up() {
    static int opened = 0;
    if (opened) return;
    std::int16_t driver = 0;
    std::int16_t mode = 0;
    screen_open(&driver, &mode);
    screen_set_colours();
    opened = 1;
}

// The board's cells as far as the screen shows them: its lowest cells end
// below the last pixel row.
static int encode_board(int scale, std::vector<std::uint8_t>* picture) {
    screen_up();
    screen_clear();
    board_view_forget();
    draw_grid();
    draw_position();
    const int bottom = BOARD_LAST_PIXEL < GFX_HEIGHT ? BOARD_LAST_PIXEL : GFX_HEIGHT - 1;
    const int size = BOARD_LAST_PIXEL - BOARD_FIRST_PIXEL + 1;
    return png_write_frame(BOARD_FIRST_PIXEL, BOARD_FIRST_PIXEL, size, bottom - BOARD_FIRST_PIXEL + 1, scale,
                           to_memory, picture);
}

int run_render(const tool_args* args) {
    const char* file = args->inputs[0];
    const char* output = args->output;
    if (!tool_load(file)) return tool_fail(file, tool_open_error());
    std::string missing;
    if (!tool_follow_line(&missing)) return tool_fail(file, missing.c_str());
    std::vector<std::uint8_t> picture;
    if (!encode_board(scale, &picture)) return tool_fail(output, "the picture could not be made");
    if (!out_open(output, args->force)) return EXIT_FAILED;
    out_bytes(picture.data(), picture.size());
    if (!out_close()) return EXIT_FAILED;
    const char* problem = tool_read_problem();
    return problem == nullptr ? EXIT_DONE : tool_fail(file, problem);
}
