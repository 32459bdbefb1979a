// SGF in and out. The reader works in one pass over the text: SGF lists its
// nodes in pre-order, so each node is carried as soon as its properties are
// all read, and a stack of branch points stands in for recursion, however
// deep the variations nest.
#include "tool/sgf.h"

#include <cstdlib>
#include <vector>

#include "state/state.h"
#include "tool/carry.h"
#include "tool/tool.h"

// ---------------------------------------------------------------------------
// Points and text out

void sgf_point(std::uint8_t pos, char out[3]) {
    int x = pos % 16;
    int y = pos / 16 + 1;
    out[0] = static_cast<char>('a' + x - 1);
    out[1] = static_cast<char>('a' + y - 1);
    out[2] = '\0';
}

std::uint8_t sgf_square(const std::string& value) {
    if (value.size() != 2) return 0;
    int x = value[0] - 'a' + 1;
    int y = value[1] - 'a' + 1;
    if (x < 1 || x > 15 || y < 1 || y > 15) return 0;
    return static_cast<std::uint8_t>(x + 16 * (y - 1));
}

std::string sgf_escape(const char* text) {
    std::string out;
    for (; *text != '\0'; ++text) {
        if (*text == ']' || *text == '\\') out += '\\';
        out += *text;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Text in: escapes, line breaks and the character set of the file

namespace {

enum charset { CS_GUESS, CS_UTF8, CS_LATIN1, CS_OTHER };

struct letter {
    std::uint32_t code;   // Unicode
    std::uint8_t display; // code page 437
};

const letter letters[6] = {
    {0xE4, 132}, {0xE5, 134}, {0xC4, 142}, {0xC5, 143}, {0xF6, 148}, {0xD6, 153},
};

constexpr std::uint32_t HARD_BREAK = '\n';
constexpr std::uint32_t NOT_A_CHAR = 0xFFFFFFFF;

int is_break(char c) {
    return c == '\n' || c == '\r';
}

// Length of the line break at text[i] ("\n", "\r", "\r\n" or "\n\r").
std::size_t break_length(const std::string& text, std::size_t i) {
    if (i + 1 < text.size() && is_break(text[i + 1]) && text[i + 1] != text[i]) return 2;
    return 1;
}

// The raw value read as SGF Text: an escaped line break is a soft one and
// vanishes, any other escaped character stands for itself, a hard line break
// is HARD_BREAK and other white space a space.
std::string unescape_text(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); i++) {
        char c = raw[i];
        if (c == '\\' && i + 1 < raw.size()) {
            c = raw[++i];
            if (is_break(c)) {
                i += break_length(raw, i) - 1;
                continue;
            }
        } else if (is_break(c)) {
            i += break_length(raw, i) - 1;
            c = static_cast<char>(HARD_BREAK);
        }
        if (c == '\t' || c == '\v' || c == '\f') c = ' ';
        out += c;
    }
    return out;
}

// One UTF-8 character from text[*i], moving *i past it; NOT_A_CHAR for a
// byte that starts no valid sequence (it alone is passed).
std::uint32_t next_utf8(const std::string& text, std::size_t* i) {
    unsigned char b = static_cast<unsigned char>(text[*i]);
    (*i)++;
    if (b < 0x80) return b;
    int more;
    std::uint32_t code;
    std::uint32_t least;
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1, code = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2, code = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3, code = b & 0x07, least = 0x10000;
    } else {
        return NOT_A_CHAR;
    }
    std::size_t j = *i;
    for (int k = 0; k < more; k++, j++) {
        if (j >= text.size()) return NOT_A_CHAR;
        unsigned char c = static_cast<unsigned char>(text[j]);
        if ((c & 0xC0) != 0x80) return NOT_A_CHAR;
        code = (code << 6) | (c & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return NOT_A_CHAR;
    *i = j;
    return code;
}

int valid_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        if (next_utf8(text, &i) == NOT_A_CHAR) return 0;
    }
    return 1;
}

int is_reserved(std::uint32_t code) {
    return code == '[' || code == '\\' || code == ']' || code == '{' || code == '|' || code == '}';
}

// The display code TOVREK keeps for a character, counting what changes.
std::uint8_t display_char(std::uint32_t code) {
    if (code == HARD_BREAK) {
        carried.line_breaks++;
        return ' ';
    }
    if (is_reserved(code)) {
        carried.reserved_chars++;
        return '?';
    }
    if (code >= 32 && code <= 126) return static_cast<std::uint8_t>(code);
    for (const letter& l : letters) {
        if (l.code == code) return l.display;
    }
    carried.foreign_chars++;
    return '?';
}

// A comment value in display form.
std::vector<std::uint8_t> comment_text(const std::string& raw, charset cs) {
    std::string text = unescape_text(raw);
    if (cs == CS_GUESS) cs = valid_utf8(text) ? CS_UTF8 : CS_LATIN1;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code;
        if (cs == CS_UTF8) {
            code = next_utf8(text, &i);
        } else {
            code = static_cast<unsigned char>(text[i++]);
            if (cs == CS_OTHER && code >= 0x80) code = NOT_A_CHAR;
        }
        out.push_back(display_char(code));
    }
    return out;
}

// CA's value: the character sets whose six letters TOVREK can read.
charset charset_named(const std::string& value) {
    std::string name;
    for (char c : value) {
        if (c == '-' || c == '_' || c == ' ') continue;
        name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    if (name == "UTF8") return CS_UTF8;
    if (name == "ISO88591" || name == "LATIN1" || name == "ISO885915" || name == "WINDOWS1252" ||
        name == "CP1252")
        return CS_LATIN1;
    return CS_OTHER;
}

// ---------------------------------------------------------------------------
// The reader

struct property {
    std::string id;                   // upper-case letters only
    std::vector<std::string> values;  // raw, escapes kept
};

// Where the walk stands: the line being carried and the main-line bookkeeping.
struct walk_state {
    carry_line line;
    int main;         // on the main line
    int variations;   // game trees begun at this point so far
    int done;         // the main line has its moves
};

struct reader {
    const std::string& text;
    std::size_t at;
    int main_line;
    int max_moves;
    std::vector<walk_state> branches;   // the state at each open '('
    walk_state cur;
    std::vector<property> node;         // properties of the node being read
    int in_node;
    int root_pending;                   // the tree's first node is still to come
    int ff;
    charset cs;
    int trees;
    std::string error;
};

int is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void skip_space(reader& r) {
    while (r.at < r.text.size() && is_space(r.text[r.at])) r.at++;
}

int fail(reader& r, const char* what) {
    int line = 1;
    for (std::size_t i = 0; i < r.at && i < r.text.size(); i++) {
        if (r.text[i] == '\n') line++;
    }
    r.error = "SGF broken off: " + std::string(what) + " at line " + std::to_string(line) +
              "; the rest of the file is left out";
    return 0;
}

const property* find(const std::vector<property>& props, const char* id) {
    for (const property& p : props) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

int number_value(const property* p, int fallback) {
    if (p == nullptr || p->values.empty()) return fallback;
    const std::string& v = p->values[0];
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end != '\0') return -1;
    return static_cast<int>(n);
}

int fifteen_square(const property* sz) {
    if (sz == nullptr || sz->values.empty()) return 1;
    const std::string& v = sz->values[0];
    return v == "15" || v == "15:15";
}

// FF, GM, SZ and CA of the tree's first node.
void read_root(reader& r, const std::vector<property>& props) {
    r.ff = number_value(find(props, "FF"), 1);
    const property* ca = find(props, "CA");
    r.cs = ca != nullptr && !ca->values.empty() ? charset_named(ca->values[0]) : CS_GUESS;
    int gm = number_value(find(props, "GM"), 4);
    if (gm != 4) {
        carried.other_game++;
        r.cur.line.state = CARRY_LOST;
    } else if (!fifteen_square(find(props, "SZ"))) {
        carried.other_size++;
        r.cur.line.state = CARRY_LOST;
    }
}

long setup_points(const std::string& value) {
    std::size_t colon = value.find(':');
    if (colon == std::string::npos) return 1;
    std::uint8_t a = sgf_square(value.substr(0, colon));
    std::uint8_t b = sgf_square(value.substr(colon + 1));
    if (a == 0 || b == 0) return 1;
    long dx = std::labs(static_cast<long>(a % 16) - b % 16) + 1;
    long dy = std::labs(static_cast<long>(a / 16) - b / 16) + 1;
    return dx * dy;
}

// The square a move value names, SQUARE_PASS or SQUARE_OFF.
int move_square(const reader& r, const std::string& value) {
    if (value.empty() || (r.ff <= 3 && value == "tt")) return SQUARE_PASS;
    return sgf_square(value);
}

// What one node says, as far as a library can hold it.
struct node_parts {
    long moves;                   // B and W values
    char colour;                  // of the last of them
    const std::string* value;     // its point
    const property* comment;
    int mark;
};

node_parts parts_of(const std::vector<property>& props) {
    node_parts parts = {0, 0, nullptr, nullptr, 0};
    for (const property& p : props) {
        if (p.id == "B" || p.id == "W") {
            parts.moves += static_cast<long>(p.values.size());
            parts.colour = p.id[0];
            parts.value = &p.values[0];
        } else if (p.id == "AB" || p.id == "AW" || p.id == "AE") {
            for (const std::string& v : p.values) carried.setup_stones += setup_points(v);
        } else if (p.id == "C") {
            parts.comment = &p;
        } else if (p.id == "HO") {
            parts.mark = 1;
        }
    }
    return parts;
}

// The node's move, if it has one; 1 while the line goes on.
int play_node(reader& r, const node_parts& parts) {
    if (r.cur.line.state != CARRY_LIVE) {
        carry_skip(&r.cur.line, parts.moves);
        r.cur.line.depth += static_cast<int>(parts.moves);
        return 0;
    }
    if (parts.moves >= 2) {
        carried.two_moves++;
        r.cur.line.state = CARRY_LOST;
        return 0;
    }
    if (parts.moves == 1) {
        int right_player = parts.colour == (r.cur.line.depth % 2 == 0 ? 'B' : 'W');
        carry_play(&r.cur.line, move_square(r, *parts.value), right_player);
    }
    return r.cur.line.state == CARRY_LIVE;
}

void carry_node(reader& r) {
    if (r.root_pending) {
        r.root_pending = 0;
        read_root(r, r.node);
    }
    if (r.main_line && (!r.cur.main || r.cur.done)) return;
    node_parts parts = parts_of(r.node);
    if (parts.moves > 0 && r.main_line && r.max_moves > 0 && r.cur.line.depth >= r.max_moves) {
        r.cur.done = 1;
        return;
    }
    if (!play_node(r, parts)) return;
    if (parts.comment != nullptr && !parts.comment->values.empty()) {
        std::vector<std::uint8_t> text = comment_text(parts.comment->values[0], r.cs);
        int len = static_cast<int>(text.size());
        if (parts.moves == 0) carry_loose_comment(r.cur.line.node, text.data(), len);
        else carry_comment(r.cur.line.node, text.data(), len);
    }
    if (parts.mark) carry_mark(r.cur.line.node);
}

void end_node(reader& r) {
    if (!r.in_node) return;
    r.in_node = 0;
    carry_node(r);
    r.node.clear();
}

int read_property(reader& r) {
    property p;
    while (r.at < r.text.size() && is_letter(r.text[r.at])) {
        char c = r.text[r.at++];
        if (c >= 'A' && c <= 'Z') p.id += c;   // FF[1] to FF[3] allow lower case, which does not count
    }
    if (!r.in_node) return fail(r, "a property outside a node");
    skip_space(r);
    if (r.at >= r.text.size() || r.text[r.at] != '[') return fail(r, "a property without a value");
    while (r.at < r.text.size() && r.text[r.at] == '[') {
        r.at++;
        std::string raw;
        while (r.at < r.text.size() && r.text[r.at] != ']') {
            if (r.text[r.at] == '\\' && r.at + 1 < r.text.size()) raw += r.text[r.at++];
            raw += r.text[r.at++];
        }
        if (r.at >= r.text.size()) return fail(r, "a value that never ends");
        r.at++;
        p.values.push_back(raw);
        skip_space(r);
    }
    r.node.push_back(p);
    return 1;
}

void begin_tree(reader& r) {
    carry_tree_start();
    r.cur = walk_state{{0, 0, CARRY_LIVE}, 1, 0, 0};
    r.root_pending = 1;
    r.ff = 1;
    r.cs = CS_GUESS;
}

void open_variation(reader& r) {
    if (r.branches.empty()) {
        begin_tree(r);
        r.trees++;
    }
    int first = r.cur.variations == 0;
    r.cur.variations++;
    r.branches.push_back(r.cur);
    r.cur.main = r.cur.main && first;
    r.cur.variations = 0;
}

void close_variation(reader& r) {
    r.cur = r.branches.back();
    r.branches.pop_back();
    if (r.branches.empty()) carry_tree_end();
}

int read_trees(reader& r) {
    for (;;) {
        skip_space(r);
        if (r.at >= r.text.size()) break;
        char c = r.text[r.at];
        if (r.branches.empty() && c != '(') {   // anything between game trees is no part of them
            r.at++;
            continue;
        }
        if (c == '(' || c == ')' || c == ';') {
            end_node(r);
            r.at++;
            if (c == '(') open_variation(r);
            else if (c == ')') close_variation(r);
            else r.in_node = 1;
        } else if (is_letter(c)) {
            if (!read_property(r)) return 0;
        } else {
            return fail(r, "an unexpected character");
        }
    }
    if (!r.branches.empty()) {
        end_node(r);
        r.error = "SGF broken off: the file ends inside a game tree";
        return 0;
    }
    if (!r.trees) {
        r.error = "no SGF game tree in it";
        return 0;
    }
    return 1;
}

}  // namespace

int sgf_carry(const std::string& text, int main_line, int max_moves, std::string* error) {
    reader r{text, 0, main_line, max_moves, {}, {}, {}, 0, 0, 1, CS_GUESS, 0, {}};
    if (read_trees(r)) return 1;
    // What was read of the broken tree is carried all the same, down to the
    // properties read whole of its last node.
    if (!r.branches.empty()) {
        end_node(r);
        carry_tree_end();
    }
    carried.unreadable = 1;
    *error = r.error;
    return 0;
}

void sgf_carry_file(const char* path, const std::string& text, int main_line, int max_moves) {
    std::string error;
    if (!sgf_carry(text, main_line, max_moves, &error)) tool_fail(path, error.c_str());
}
