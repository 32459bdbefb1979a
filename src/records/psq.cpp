// Piskvork game records, read line by line where they lie in the text.
#include "records/psq.h"

#include <cstring>

#include "comments/results.h"
#include "records/carry.h"

namespace {

// Recognises a record by its opening word, then replays its moves as a single line into the open
// library. psq_carry takes the board from the first line, plays move lines until one does not fit,
// and hands that line and the rest to read_info, which sorts out the players and the last line.
// put_result then adds these as comment text on the node the game reached. Lines are pointers into
// the caller's text, without a terminating zero, so the text must outlive the call and lengths
// travel with them.
const char psq_magic[] = "Piskvorky ";

struct line_reader {
    const char* text;
    std::size_t size;
    std::size_t at;
};

// The text without a UTF-8 byte order mark.
std::size_t text_start(const char* text, std::size_t size) {
    return size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

// The next line without its line end; 0 at the end of the text.
int next_line(line_reader* in, const char** line, std::size_t* length) {
    // An empty line still returns 1 with length 0; only running out of text gives 0. A last line
    // without '\n' is returned like the others.
    if (in->at >= in->size) return 0;
    const char* from = in->text + in->at;
    const char* end = static_cast<const char*>(std::memchr(from, '\n', in->size - in->at));
    std::size_t n = end != nullptr ? static_cast<std::size_t>(end - from) : in->size - in->at;
    in->at += n + (end != nullptr ? 1 : 0);
    if (n > 0 && from[n - 1] == '\r') n--;
    *line = from;
    *length = n;
    return 1;
}

int is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::size_t skip_blanks(const char* line, std::size_t length, std::size_t i) {
    while (i < length && is_blank(line[i])) i++;
    return i;
}

// A number at line[*i] (a sign allowed), moving *i past it; 0 when none.
int number_at(const char* line, std::size_t length, std::size_t* i, long* value) {
    std::size_t k = *i;
    int negative = k < length && line[k] == '-';
    if (negative) k++;
    // At most nine digits are taken, so n fits even a 32-bit long. A tenth digit stays unread and
    // makes the callers fail: in "1234567890,1" a '0' stands where the comma should be.
    std::size_t digits = k;
    long n = 0;
    while (k < length && line[k] >= '0' && line[k] <= '9' && k - digits < 9) n = n * 10 + (line[k++] - '0');
    if (k == digits) return 0;
    *value = negative ? -n : n;
    *i = k;
    return 1;
}

// A move line: "x,y" or "x,y,time", spaces allowed around each number.
int move_line(const char* line, std::size_t length, long* x, long* y) {
    std::size_t i = skip_blanks(line, length, 0);
    // The time is read only to check the line's shape; its value is dropped.
    long time = 0;
    if (!number_at(line, length, &i, x)) return 0;
    i = skip_blanks(line, length, i);
    if (i >= length || line[i] != ',') return 0;
    i = skip_blanks(line, length, i + 1);
    if (!number_at(line, length, &i, y)) return 0;
    i = skip_blanks(line, length, i);
    if (i < length && line[i] == ',') {
        i = skip_blanks(line, length, i + 1);
        if (!number_at(line, length, &i, &time)) return 0;
        i = skip_blanks(line, length, i);
    }
    // Anything left over means this is no move: "8,9,120" passes, "8,9 won" does not.
    return i == length;
}

int blank_line(const char* line, std::size_t length) {
    return skip_blanks(line, length, 0) == length;
}

// The board of the first line, "Piskvorky 20x20, ...".
int board_of(const char* line, std::size_t length, int* width, int* height) {
    // sizeof counts the closing zero, so this is 10, the first digit's place. The word itself is
    // not checked here; a line shorter than that fails in number_at.
    std::size_t i = sizeof psq_magic - 1;
    long w = 0;
    long h = 0;
    if (!number_at(line, length, &i, &w) || i >= length || line[i] != 'x') return 0;
    i++;
    if (!number_at(line, length, &i, &h)) return 0;
    if (w < 1 || h < 1 || w > 255 || h > 255) return 0;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return 1;
}

// The lines after the moves: the players, then a last line.
struct info_lines {
    const char* player[2];
    std::size_t player_length[2];
    int players;
    const char* last;
    std::size_t last_length;
};

void put_bytes(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // No charset is worked out for these lines, so each byte from 0x80 becomes a bad character
        // of its own.
        carry_text_code(c < 0x80 ? c : CARRY_BAD_CHAR, 0, 0);
    }
}

// An engine's line is often its path: only the name after the last
// separator.
void without_folder(const char** text, std::size_t* length) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < *length; i++) {
        if ((*text)[i] == '/' || (*text)[i] == '\\') from = i + 1;
    }
    *text += from;
    *length -= from;
}

void read_info(line_reader* in, const char* line, std::size_t length, info_lines* info);

// A player's name as carry_player_name shows it; "?" for none.
void put_player(std::uint32_t node, const char* text, std::size_t length) {
    if (text != nullptr) {
        without_folder(&text, &length);
        carry_player_name(&text, &length);
    }
    carry_text_begin(node);
    if (text == nullptr || length == 0) carry_text_char('?', CHAR_KEPT);
    else put_bytes(text, length);
    carry_text_end();
}

// The players' lines come after the moves: looked up first when only one
// player's games are wanted.
int players_wanted(line_reader in) {
    if (carry_opts.player == nullptr) return 1;
    const char* line = nullptr;
    std::size_t length = 0;
    info_lines info = {};
    while (next_line(&in, &line, &length)) {
        long x = 0;
        long y = 0;
        if (blank_line(line, length) || move_line(line, length, &x, &y)) continue;
        read_info(&in, line, length, &info);
        break;
    }
    const char* name[2] = {nullptr, nullptr};
    std::size_t size[2] = {0, 0};
    for (int k = 0; k < info.players; k++) {
        name[k] = info.player[k];
        size[k] = info.player_length[k];
        without_folder(&name[k], &size[k]);
    }
    return carry_players_wanted(name[0], size[0], name[1], size[1]);
}

// The last line's first number: 0 for a draw; any other for a win by the
// player of the game's last move, which is the move that ended it; none, or
// a game without moves: unknown.
int game_result(const info_lines& info, int moves) {
    const char* t = info.last;
    std::size_t n = t != nullptr ? info.last_length : 0;
    std::size_t i = 0;
    while (i < n && (t[i] == ' ' || t[i] == '\t')) i++;
    if (i < n && t[i] == '-') i++;
    std::size_t digits = i;
    long value = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9' && value < 1000) value = value * 10 + (t[i++] - '0');
    if (i == digits || moves == 0) return RESULT_UNKNOWN;
    if (value == 0) return RESULT_DRAW;
    return moves % 2 == 1 ? RESULT_BLACK : RESULT_WHITE;
}

// The result and the players as the comment of the game's last move; none
// for a game whose line was cut short (its record ends elsewhere).
void put_result(const carry_line& game, const info_lines& info, int moves) {
    std::uint32_t node = game.node;
    if (!carry_opts.result || node == 0 || carry_has_text(node)) return;
    if (info.players == 0 && info.last == nullptr) return;
    if (game.state != CARRY_LIVE) {
        carried.cut_results++;
        return;
    }
    carry_result_word(node, game_result(info, moves));
    if (info.players > 0) {
        put_player(node, info.player[0], info.player_length[0]);
        carry_text_begin(node);
        carry_text_char('-', CHAR_KEPT);
        carry_text_end();
        put_player(node, info.players > 1 ? info.player[1] : nullptr, info.players > 1 ? info.player_length[1] : 0);
    }
    carry_result(node);
}

void read_info(line_reader* in, const char* line, std::size_t length, info_lines* info) {
    *info = info_lines{};
    // The caller has already read the first line, so it is handled before next_line is called. The
    // continue below jumps to the loop's condition and so still fetches a line.
    do {
        if (blank_line(line, length)) continue;
        // A line counts as a player only once another follows it. With A, B, C the players are A
        // and B and the last line is C; with a fourth line D, C is dropped and D is last.
        if (info->last != nullptr && info->players < 2) {
            info->player[info->players] = info->last;
            info->player_length[info->players++] = info->last_length;
        }
        info->last = line;
        info->last_length = length;
    } while (next_line(in, &line, &length));
}

}  // namespace

int psq_is_game(const char* text, std::size_t size) {
    std::size_t start = text_start(text, size);
    std::size_t n = sizeof psq_magic - 1;
    // The subtraction cannot wrap, since text_start returns 3 only when size is at least 3.
    return size - start >= n && std::memcmp(text + start, psq_magic, n) == 0;
}

void psq_carry(const char* text, std::size_t size, int max_moves) {
    std::size_t start = text_start(text, size);
    line_reader in = {text + start, size - start, 0};
    const char* line = nullptr;
    std::size_t length = 0;
    next_line(&in, &line, &length);
    if (!players_wanted(in)) return;
    carry_tree_start();
    carry_line game;
    carry_line_start(&game);
    carry_place place;
    int width = 0;
    int height = 0;
    if (!board_of(line, length, &width, &height)) {
        width = height = 0;
        carried.other_size++;
        game.state = CARRY_LOST;
    } else if (!carry_place_start(&place, width, height)) {
        game.state = CARRY_LOST;
    }
    int moves = 0;
    int all_moves = 0;   // --moves aside
    info_lines info = {};
    while (next_line(&in, &line, &length)) {
        long x = 0;
        long y = 0;
        if (blank_line(line, length)) continue;
        if (!move_line(line, length, &x, &y)) {
            read_info(&in, line, length, &info);
            break;
        }
        all_moves++;
        if (max_moves != 0 && moves == max_moves) continue;
        moves++;
        int square = game.state == CARRY_LIVE ? carry_place_square(&place, static_cast<int>(x), static_cast<int>(y)) : 0;
        carry_play(&game, square, 1);
    }
    put_result(game, info, all_moves);
    carry_tree_end();
}
