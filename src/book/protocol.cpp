// The book engine's commands (protocol.h): the game kept as the manager
// tells it, and each move from the book while the position is in the
// library, else from the engine behind, else the engine's own.
#include "book/protocol.h"

#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/behind.h"
#include "book/book.h"
#include "book/game.h"
#include "book/own_move.h"

#ifndef TOVREK_VERSION
#define TOVREK_VERSION "0"
#endif

static book_options options = {0, 1, "", ""};
static book_game game;
static int started = 0;        // START 15 came
static int in_board = 0;       // between BOARD and DONE
static int board_fault = 0;    // a line of the board that could not be taken
static char board_error[160];
static std::uint64_t random_state = 1;
// The manager's INFO, as the engine behind gets it.
static engine_settings settings = {RULE_FREESTYLE, 0, 0, 0};

constexpr int LINE_OUT_MAX = 400;
typedef void (*out_fn)(const char* text);

static void say(out_fn out, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void say(out_fn out, const char* format, ...) {
    char text[LINE_OUT_MAX];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out(text);
}

void protocol_start(const book_options* given) {
    options = *given;
    random_state = options.seed * 0x9e3779b97f4a7c15ull | 1;
    behind_set_command(options.engine);
    game_clear(&game);
    game.rule = RULE_FREESTYLE;
    started = in_board = board_fault = 0;
}

void protocol_stop() { behind_close(); }

// xorshift64*: the seed given makes the same choices every run.
static std::uint32_t next_random() {
    random_state ^= random_state >> 12;
    random_state ^= random_state << 25;
    random_state ^= random_state >> 27;
    return static_cast<std::uint32_t>((random_state * 0x2545f4914f6cdd1dull) >> 32);
}

// ---------------------------------------------------------------------------
// Words and points

// A whole number of the text, blanks around it allowed; 1 when it was one.
static int number_of(const char* text, long* value) {
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || errno != 0) return 0;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return 0;
    *value = v;
    return 1;
}

// "x,y" (or "x,y,who" with who) as the protocol writes a point: 0-based,
// x the column from the left, y the row from the top. The square, or 0
// when the text is no point of the board.
static std::uint8_t point_of(const char* text, long* who) {
    char part[3][24];
    int parts = 0;
    const char* p = text;
    while (parts < 3) {
        const char* comma = std::strchr(p, ',');
        std::size_t n = comma != nullptr ? static_cast<std::size_t>(comma - p) : std::strlen(p);
        if (n >= sizeof part[0]) return 0;
        std::memcpy(part[parts], p, n);
        part[parts++][n] = '\0';
        if (comma == nullptr) break;
        p = comma + 1;
    }
    if (std::strchr(p, ',') != nullptr && parts == 3) return 0;
    if (parts != (who != nullptr ? 3 : 2)) return 0;
    long x, y;
    if (!number_of(part[0], &x) || !number_of(part[1], &y)) return 0;
    if (who != nullptr && !number_of(part[2], who)) return 0;
    if (x < 0 || x >= BOARD_LINES || y < 0 || y >= BOARD_LINES) return 0;
    return square_at(static_cast<int>(x) + 1, static_cast<int>(y) + 1);
}

static void say_point(out_fn out, std::uint8_t square) {
    say(out, "%d,%d", square_column(square) - 1, square_row(square) - 1);
}

// ---------------------------------------------------------------------------
// The move

// The engine's own VCF search takes a quarter of the turn, at most two
// seconds; a second when the manager named no time.
static int own_budget_ms() {
    if (settings.turn_ms <= 0) return 1000;
    int quarter = settings.turn_ms / 4;
    return quarter < 2000 ? (quarter > 10 ? quarter : 10) : 2000;
}

// The engine behind has the turn less what its failure would leave to the
// engine's own move, and a little for the pipes (a tenth of the turn, at
// most 0.1 s): the manager's limit holds either way. With no time given,
// the client's own limits.
constexpr int PIPE_SLACK_MS = 100;

static int behind_wait_ms() {
    if (settings.turn_ms <= 0) return 0;
    int slack = settings.turn_ms / 10 < PIPE_SLACK_MS ? settings.turn_ms / 10 : PIPE_SLACK_MS;
    int wait = settings.turn_ms - own_budget_ms() - slack;
    return wait > 1 ? wait : 1;
}

static int from_book(out_fn out, std::uint8_t* square) {
    static std::uint8_t replies[BOOK_REPLIES_MAX];
    int count = book_replies(&game, replies, BOOK_REPLIES_MAX);
    if (count == 0) return 0;
    int pick = options.random ? static_cast<int>(next_random() % static_cast<std::uint32_t>(count)) : 0;
    *square = replies[pick];
    char name[4];
    square_name(*square, name);
    say(out, "MESSAGE book: %s, %s%d of %d replies", name, options.random ? "at random " : "", pick + 1, count);
    return 1;
}

// The engine's MESSAGE lines go on to the manager, each under its name.
static void pass_messages(out_fn out, const char* messages) {
    while (*messages != '\0') {
        const char* end = std::strchr(messages, '\n');
        int n = end != nullptr ? static_cast<int>(end - messages) : static_cast<int>(std::strlen(messages));
        if (n > 0) say(out, "MESSAGE %s: %.*s", behind_name(), n, messages);
        messages += n + (end != nullptr);
    }
}

static int from_behind(out_fn out, std::uint8_t* square) {
    if (!behind_present()) return 0;
    char error[ENGINE_ERROR_MAX + 1];
    static char messages[ENGINE_TEXT_MAX + 1];
    engine_settings told = settings;
    told.turn_ms = behind_wait_ms();
    behind_set_settings(&told);
    int moved = behind_move(&game, told.turn_ms, square, error, messages);
    pass_messages(out, messages);
    if (moved) {
        char name[4];
        square_name(*square, name);
        say(out, "MESSAGE out of the book: engine %s: %s", behind_name(), name);
        return 1;
    }
    say(out, "MESSAGE out of the book: the engine behind failed: %s", error);
    return 0;
}

static int from_own(out_fn out, std::uint8_t* square) {
    own_move_report r;
    own_move(&game, own_budget_ms(), &r);
    if (r.how == OWN_NONE) return 0;
    *square = r.square;
    char name[4];
    square_name(r.square, name);
    if (r.how == OWN_VCF) say(out, "MESSAGE out of the book: %s, VCF in %d moves", name, r.vcf_moves);
    else say(out, "MESSAGE out of the book: %s, %s", name, own_move_name(r.how));
    return 1;
}

static void answer_move(out_fn out) {
    std::uint8_t square = 0;
    if (from_book(out, &square) || from_behind(out, &square) || from_own(out, &square)) {
        game_place(&game, square, GAME_OWN);
        say_point(out, square);
    } else {
        out("ERROR no legal move is left");
    }
}

// ---------------------------------------------------------------------------
// The commands

static void info(out_fn out, const char* args) {
    char key[40];
    int n = 0;
    while (args[n] != '\0' && args[n] != ' ' && args[n] != '\t' && n < static_cast<int>(sizeof key) - 1) {
        key[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(args[n])));
        ++n;
    }
    key[n] = '\0';
    const char* value = args + n;
    while (*value == ' ' || *value == '\t') ++value;
    long v = 0;
    int known = std::strcmp(key, "timeout_turn") == 0 || std::strcmp(key, "timeout_match") == 0 ||
                std::strcmp(key, "max_memory") == 0 || std::strcmp(key, "rule") == 0;
    // The others (time_left, game_type, folder, evaluate, ...) mean nothing
    // to a book.
    if (!known) return;
    if (!number_of(value, &v) || v < 0 || v > 2000000000) {
        say(out, "ERROR INFO %s: %s is no number of milliseconds, bytes or rule", key, value);
        return;
    }
    int i = static_cast<int>(v);
    if (std::strcmp(key, "timeout_turn") == 0) settings.turn_ms = i;
    else if (std::strcmp(key, "timeout_match") == 0) settings.match_ms = i;
    else if (std::strcmp(key, "max_memory") == 0) settings.max_memory = i;
    else {
        // Bits: 1 exactly five, 4 renju; 2 (a continuous game) changes no move.
        game.rule = (i & 4) ? RULE_RENJU : (i & 1) ? RULE_STANDARD : RULE_FREESTYLE;
        settings.rule = game.rule;
    }
}

static void start(out_fn out, const char* args) {
    long size = 0;
    if (!number_of(args, &size) || size != BOARD_LINES) {
        say(out, "ERROR only a board of %d x %d is played", BOARD_LINES, BOARD_LINES);
        return;
    }
    game_clear(&game);
    started = 1;
    out("OK");
}

// "RECTSTART w,h": only the square board of 15 lines.
static void rect_start(out_fn out, const char* args) {
    char text[40];
    std::snprintf(text, sizeof text, "%s", args);
    char* comma = std::strchr(text, ',');
    long w = 0, h = 0;
    if (comma != nullptr) *comma = '\0';
    int square = comma != nullptr && number_of(text, &w) && number_of(comma + 1, &h) && w == h;
    start(out, square ? comma + 1 : "");
}

static void turn(out_fn out, const char* args) {
    std::uint8_t square = point_of(args, nullptr);
    if (square == 0) say(out, "ERROR TURN %s: no point of the board", args);
    else if (!game_place(&game, square, GAME_OPPONENT)) say(out, "ERROR TURN %s: the point holds a stone", args);
    else answer_move(out);
}

static void take_back(out_fn out, const char* args) {
    std::uint8_t square = point_of(args, nullptr);
    if (square == 0) say(out, "ERROR TAKEBACK %s: no point of the board", args);
    else if (!game_take_back(&game, square)) say(out, "ERROR TAKEBACK %s: no stone there", args);
    else out("OK");
}

static void board_line(out_fn out, const char* line) {
    long who = 0;
    std::uint8_t square = point_of(line, &who);
    const char* why = square == 0                            ? "no point of the board"
                      : who != GAME_OWN && who != GAME_OPPONENT ? "the stone is neither 1 (own) nor 2 (opponent's)"
                      : !game_place(&game, square, static_cast<int>(who)) ? "the point holds a stone"
                                                                          : nullptr;
    if (why != nullptr && !board_fault) {
        board_fault = 1;
        std::snprintf(board_error, sizeof board_error, "%.60s: %s", line, why);
    }
    (void)out;
}

static void board_done(out_fn out) {
    in_board = 0;
    if (board_fault) say(out, "ERROR BOARD %s", board_error);
    else answer_move(out);
}

static void about(out_fn out) {
    say(out,
        "name=\"tovrek-book\", version=\"%s\", author=\"TOVREK developers\", "
        "description=\"plays the replies of the opening library %s in any orientation, then %s%s\"",
        TOVREK_VERSION, options.book_name, options.engine[0] ? "asks the engine " : "its own VCF or a move near the stones",
        options.engine);
}

// The command's word, upper-cased, and where its arguments begin.
static const char* split_command(const char* line, char* word, std::size_t size) {
    std::size_t n = 0;
    while (line[n] != '\0' && line[n] != ' ' && line[n] != '\t') {
        if (n + 1 < size) word[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[n])));
        ++n;
    }
    word[n + 1 < size ? n : size - 1] = '\0';
    const char* args = line + n;
    while (*args == ' ' || *args == '\t') ++args;
    return args;
}

static int needs_start(out_fn out, const char* word) {
    if (started) return 0;
    say(out, "ERROR %s before START %d", word, BOARD_LINES);
    return 1;
}

int protocol_line(const char* raw, out_fn out) {
    char line[512];
    std::snprintf(line, sizeof line, "%s", raw);
    std::size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n' || line[length - 1] == ' ')) line[--length] = '\0';
    const char* text = line;
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '\0') return 1;   // the protocol's empty lines are nothing
    char word[16];
    const char* args = split_command(text, word, sizeof word);
    if (in_board) {
        if (std::strcmp(word, "DONE") == 0) board_done(out);
        else board_line(out, text);
        return 1;
    }
    if (std::strcmp(word, "END") == 0) return 0;
    if (std::strcmp(word, "START") == 0) start(out, args);
    else if (std::strcmp(word, "RECTSTART") == 0) rect_start(out, args);
    else if (std::strcmp(word, "INFO") == 0) info(out, args);
    else if (std::strcmp(word, "ABOUT") == 0) about(out);
    else if (std::strcmp(word, "RESTART") == 0) {
        if (!needs_start(out, word)) {
            game_clear(&game);
            out("OK");
        }
    } else if (std::strcmp(word, "BEGIN") == 0) {
        if (!needs_start(out, word)) answer_move(out);
    } else if (std::strcmp(word, "TURN") == 0) {
        if (!needs_start(out, word)) turn(out, args);
    } else if (std::strcmp(word, "TAKEBACK") == 0) {
        if (!needs_start(out, word)) take_back(out, args);
    } else if (std::strcmp(word, "BOARD") == 0) {
        if (!needs_start(out, word)) {
            game_clear(&game);
            in_board = 1;
            board_fault = 0;
        }
    } else {
        say(out, "UNKNOWN %s", word);
    }
    return 1;
}
