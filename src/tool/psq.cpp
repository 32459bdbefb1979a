// Piskvork game records.
#include "tool/psq.h"

#include <cstdio>
#include <sstream>

#include "tool/carry.h"

// Recognises a Piskvork record by its opening word and carries its moves as one line, between
// carry_tree_start and carry_tree_end. Reading stops at the move limit or at the first line that
// is no move.
static const char psq_magic[] = "Piskvorky ";

// The text without a UTF-8 byte order mark.
static std::size_t text_start(const std::string& text) {
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

int psq_is_game(const std::string& text) {
    return text.compare(text_start(text), sizeof psq_magic - 1, psq_magic) == 0;
}

static int board_is_fifteen(const std::string& first_line) {
    int width = 0;
    int height = 0;
    char after = 0;
    const char* sizes = first_line.c_str() + sizeof psq_magic - 1;
    // The %c takes whatever follows the height, so 2 and 3 conversions both pass.
    if (std::sscanf(sizes, "%dx%d%c", &width, &height, &after) < 2) return 0;
    return width == 15 && height == 15;
}

// A move line: three integers "x,y,time"; the square, or SQUARE_OFF.
static int move_line(const std::string& line, int* square) {
    int x = 0;
    int y = 0;
    int time = 0;
    int used = 0;
    // %n is not counted in the result; used tells how far the scan got, and text left after the
    // third number makes the line no move.
    if (std::sscanf(line.c_str(), " %d , %d , %d %n", &x, &y, &time, &used) < 3) return 0;
    if (static_cast<std::size_t>(used) != line.size()) return 0;
    *square = x >= 1 && x <= 15 && y >= 1 && y <= 15 ? x + 16 * (y - 1) : SQUARE_OFF;
    return 1;
}

void psq_carry(const std::string& text, int max_moves) {
    std::istringstream in(text.substr(text_start(text)));
    std::string line;
    std::getline(in, line);
    carry_tree_start();
    carry_line game = {0, 0, CARRY_LIVE};
    if (!board_is_fifteen(line)) {
        carried.other_size++;
        // The moves still go through carry_play, now with a line marked as lost.
        game.state = CARRY_LOST;
    }
    int square = 0;
    for (int n = 0; std::getline(in, line) && (max_moves == 0 || n < max_moves); n++) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!move_line(line, &square)) break;
        carry_play(&game, square, 1);
    }
    carry_tree_end();
}
