// tovrek-lib render: the board as the editor's window draws it for a line of
// the library, drawn by the editor's own board code into the frame (without
// the cursor square) and written as an indexed PNG of the board's cells.
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

const char help_render[] =
    "Usage: tovrek-lib render FILE [--line h8,g9,...] [--scale N] -o OUT.png [--force]\n"
    "Draws the board as TOVREK's window shows it at the end of the line: the\n"
    "stones of the line and a marker on every point where the library knows a\n"
    "reply (a small ring when the second player is to move, a dot for the\n"
    "first), without the cursor square.\n"
    "\n"
    "  --line MOVES  the line from the centre, moves separated by commas,\n"
    "                h8 first (default: h8 alone); columns a to o from the\n"
    "                left, rows 1 to 15 from the bottom\n"
    "  --scale N     each screen pixel as N x N pixels, 1 to 16 (default 2)\n"
    "  -o OUT.png    the picture (required)\n"
    "  --force       replace OUT.png when it exists\n"
    "\n"
    "Exit status: 0 written; 1 when the file could not be read or a move of the\n"
    "line is not in the library (the first such move is named; nothing is\n"
    "written), or when the file was damaged or empty or did not fit (the\n"
    "picture shows what was read); 2 for a usage error.\n";

constexpr int MAX_SCALE = 16;

// The moves of the --line text as square codes; 0 with a usage error shown.
static int parse_line(const char* text, std::vector<std::uint8_t>* squares) {
    std::string rest = text;
    for (;;) {
        std::size_t comma = rest.find(',');
        std::string name = rest.substr(0, comma);
        std::uint8_t square = parse_square(name.c_str());
        if (square == 0) {
            tool_usage("render", ("'" + name + "' in --line is no point of the board").c_str());
            return 0;
        }
        squares->push_back(square);
        if (comma == std::string::npos) return 1;
        rest = rest.substr(comma + 1);
    }
}

static int parse_scale(const char* text, int* scale) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > MAX_SCALE) {
        tool_usage("render", "--scale takes a whole number from 1 to 16");
        return 0;
    }
    *scale = static_cast<int>(value);
    return 1;
}

// The current line becomes the given moves; 0 and the move's number when a
// move is not in the library (move 1 is the centre, the root).
static int follow_line(const std::vector<std::uint8_t>& squares, std::size_t* missing) {
    the_index = 1;
    move_count = 1;
    move_path[1] = 1;
    for (std::size_t k = 0; k < squares.size(); ++k) {
        std::uint32_t next = k == 0 ? (squares[0] == CENTRE_POS ? 1 : 0) : find_child(the_index, squares[k]);
        if (next == 0 || (k > 0 && move_count >= MAX_LINE)) {
            *missing = k;
            return 0;
        }
        if (k > 0) {
            move_path[++move_count] = next;
            the_index = next;
        }
    }
    return 1;
}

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

int run_render(int argc, char** argv) {
    const char* output = nullptr;
    const char* line = "h8";
    const char* scale_text = "2";
    int force = 0;
    const tool_option options[] = {
        {"-o", &output, nullptr}, {"--line", &line, nullptr}, {"--scale", &scale_text, nullptr},
        {"--force", nullptr, &force}, {}};
    std::vector<const char*> files;
    int status = tool_parse_args("render", help_render, argc, argv, options, &files, "one file at a time");
    if (status != TOOL_GO_ON) return status;
    std::vector<std::uint8_t> squares;
    int scale = 0;
    if (files.empty()) return tool_usage("render", "no file given");
    const char* file = files[0];
    if (output == nullptr) return tool_usage("render", "no output file given (-o OUT.png)");
    if (!parse_line(line, &squares) || !parse_scale(scale_text, &scale)) return EXIT_USAGE;
    if (tool_refuse_input_as_output(output, files)) return EXIT_FAILED;
    if (tool_refuse_existing(output, force)) return EXIT_FAILED;

    if (!tool_load(file)) return tool_fail(file, tool_open_error());
    std::size_t missing = 0;
    if (!follow_line(squares, &missing)) {
        char name[4];
        square_name(squares[missing], name);
        std::string reason = std::string(name) + " (move " + std::to_string(missing + 1) + " of the line) is not in the library";
        return tool_fail(file, reason.c_str());
    }
    std::vector<std::uint8_t> picture;
    if (!encode_board(scale, &picture)) return tool_fail(output, "the picture could not be made");
    if (!out_open(output, force)) return EXIT_FAILED;
    out_bytes(picture.data(), picture.size());
    if (!out_close()) return EXIT_FAILED;
    const char* problem = tool_read_problem();
    return problem == nullptr ? EXIT_DONE : tool_fail(file, problem);
}
