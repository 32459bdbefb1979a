// Mouse presses in the command loop as the keys that would do the same, so
// each shows what those keys show. A click on a stone of the line is a run
// of B's handed out one by one, each a pass of the loop of its own as a key
// press would be.
#include "app/mouse_command.h"

#include "platform/keys.h"
#include "screen/board.h"
#include "state/geometry.h"
#include "state/state.h"

namespace {
constexpr int KEY_BACK = 'b';
constexpr int KEY_FORWARD = 'd';
int backs_left = 0;   // B's still to come from the last click on a stone
}  // namespace

// The move on the current line standing on the square: 1..move_count, or 0.
static int line_move_on(std::uint8_t square) {
    for (int k = 1; k <= move_count; ++k)
        if (lib_pool[move_path[k]].pos == square) return k;
    return 0;
}

static int left_click(int x, int y) {
    int column = 0;
    int row = 0;
    if (!board_point_at(x, y, &column, &row)) return 0;
    const int move = line_move_on(square_at(column, row));
    if (move == 0) {
        cursor_x = static_cast<std::uint16_t>(column);
        cursor_y = static_cast<std::uint16_t>(row);
        return KEY_SPACE;
    }
    if (move == move_count) return 0;
    backs_left = move_count - move - 1;
    return KEY_BACK;
}

static int on_board(int x, int y) {
    int column = 0;
    int row = 0;
    return board_point_at(x, y, &column, &row);
}

int mouse_key(mouse_press press) {
    backs_left = 0;
    switch (press.button) {
    case MOUSE_LEFT: return left_click(press.x, press.y);
    case MOUSE_RIGHT: return on_board(press.x, press.y) ? KEY_BACK : 0;
    case MOUSE_WHEEL_UP: return KEY_BACK;
    case MOUSE_WHEEL_DOWN: return KEY_FORWARD;
    default: return 0;
    }
}

int mouse_next_key() {
    if (backs_left <= 0) return 0;
    --backs_left;
    return KEY_BACK;
}
