// Monkey soak of the whole program: a long, seeded stream of random commands
// through the real command loop, one command at a time, on a library that is
// driven until the node pool and the comment area are full.
//
// Every command gets exactly the keys its prompts need (yes/no answers, typed
// names, search texts, comment editing ending in Enter), worked out from the
// library as it stands; a command that asks for more keys, or leaves some
// unread, fails the run. After every command the library invariants hold.
// Every 500 commands, and at the end, the library saved to memory and read
// back into a fresh library is the same tree, and saving that again gives the
// same bytes. Leaving the library (Ctrl-Q, Ctrl-R) reopens it from its file,
// which must hold exactly what was last saved. Edits, merges, deletions,
// mark clearing, finds, searches and copies are checked against what the
// soak expects of them. At the end the run must have filled the node pool and
// the comment area at least once, so the full-library paths were taken.
//
// Environment:
//   TOVREK_SOAK_SEED=N       seed of the generator (default 1997)
//   TOVREK_SOAK_COMMANDS=N   number of commands (default 6000, the CI run);
//                            e.g. TOVREK_SOAK_COMMANDS=300000 for a long soak,
//                            best in a Release build.
// A failure prints the seed, the command number, the keys typed so far and the
// last commands' keys in key-script form; the same seed repeats the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "app/tree_commands.h"
#include "state/state.h"
#include "comments/store.h"
#include "files/reader.h"
#include "files/writer.h"
#include "app/file_commands.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/keys.h"
#include "platform/lib_file.h"
#include "platform/test_backend.h"
#include "screen/status.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "support/position_oracle.h"

namespace fs = std::filesystem;

namespace {

using codes = std::vector<int>;

const char* const LIBRARY = "SOAK";

// ---------------------------------------------------------------------------
// Run settings and the record of what was typed

unsigned env_number(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
}

std::mt19937 rng;
unsigned soak_seed = 0;
long command_number = 0;
long keys_typed = 0;
std::deque<std::string> recent;   // key scripts of the last commands
constexpr std::size_t RECENT_KEPT = 10;

int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
bool chance(int percent) { return pick(100) < percent; }

// A key list as a key script that test_keys would replay.
std::string as_script(const codes& keys) {
    std::string s;
    for (int c : keys) {
        if (c >= 33 && c <= 126 && c != '{') s += static_cast<char>(c);
        else s += "{#" + std::to_string(c) + "}";
    }
    return s;
}

std::string where() {
    std::ostringstream out;
    out << "seed " << soak_seed << " (TOVREK_SOAK_SEED), command " << command_number << ", "
        << keys_typed << " keys so far; last commands, oldest first:";
    for (const std::string& s : recent) out << "\n    " << s;
    return out.str();
}

// ---------------------------------------------------------------------------
// Reading the library without the program's own accessors

std::string stored_comment(std::uint32_t n) {
    std::string s;
    for (std::uint32_t p = lib_pool[n].info; p != 0 && p < info_next && s.size() < 80; p++) {
        s += static_cast<char>(info_area[p]);
        if (info_area[p] & 0x80) break;
    }
    return s;
}

struct letter { std::uint8_t display, stored; };
const letter letters[] = {{132, '{'}, {134, '}'}, {142, '['}, {143, ']'}, {148, '|'}, {153, '\\'}};

std::uint8_t to_display(std::uint8_t c) {
    for (const letter& l : letters)
        if (c == l.stored) return l.display;
    return c;
}

// The comment as the screen shows it: end mark off, national letters back.
std::string display_comment(std::uint32_t n) {
    std::string s = stored_comment(n);
    if (s.empty()) return s;
    s.back() = static_cast<char>(s.back() & 0x7F);
    for (char& c : s) c = static_cast<char>(to_display(static_cast<std::uint8_t>(c)));
    return s;
}

std::string folded(std::string s) {
    for (char& ch : s) {
        auto c = static_cast<std::uint8_t>(ch);
        if (c == 132) c = 142;
        else if (c == 134) c = 143;
        else if (c == 148) c = 153;
        else if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 32);
        ch = static_cast<char>(c);
    }
    return s;
}

int free_comment_space() { return static_cast<int>(info_holes + info_size + 1 - info_next); }

std::vector<std::uint32_t> children(std::uint32_t n) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t c = lib_pool[n].child; c != 0 && out.size() <= 225; c = lib_pool[c].sibling) out.push_back(c);
    return out;
}

// The nodes strictly below n, in pre-order with replies in child-list order.
std::vector<std::uint32_t> nodes_below(std::uint32_t n) {
    std::vector<std::uint32_t> out;
    std::vector<std::uint32_t> pending;
    std::vector<std::uint32_t> kids = children(n);
    pending.assign(kids.rbegin(), kids.rend());
    while (!pending.empty() && out.size() <= lib_size) {
        std::uint32_t c = pending.back();
        pending.pop_back();
        out.push_back(c);
        kids = children(c);
        pending.insert(pending.end(), kids.rbegin(), kids.rend());
    }
    return out;
}

// One node of a tree as its file keeps it: depth, square, mark and the low
// flag bits, and the comment in stored form.
struct node_image {
    int depth;
    std::uint8_t pos;
    std::uint8_t flags;
    std::string comment;
    bool operator==(const node_image&) const = default;
};
using tree_image = std::vector<node_image>;

tree_image tree_now() {
    tree_image image;
    struct item { std::uint32_t node; int depth; };
    std::vector<item> pending{{1, 1}};
    while (!pending.empty()) {
        item it = pending.back();
        pending.pop_back();
        const lib_node& n = lib_pool[it.node];
        image.push_back({it.depth, n.pos, static_cast<std::uint8_t>(n.flags & 0x1F), stored_comment(it.node)});
        std::vector<std::uint32_t> kids = children(it.node);
        for (auto k = kids.rbegin(); k != kids.rend(); ++k) pending.push_back({*k, it.depth + 1});
    }
    return image;
}

// The first difference of two trees, "" when they are the same.
std::string tree_difference(const tree_image& want, const tree_image& got) {
    for (std::size_t i = 0; i < want.size() && i < got.size(); i++) {
        if (want[i] == got[i]) continue;
        std::ostringstream out;
        out << "pre-order node " << i << ": expected depth " << want[i].depth << " pos " << int(want[i].pos)
            << " flags " << int(want[i].flags) << " comment \"" << want[i].comment << "\", got depth "
            << got[i].depth << " pos " << int(got[i].pos) << " flags " << int(got[i].flags) << " comment \""
            << got[i].comment << "\"";
        return out.str();
    }
    if (want.size() != got.size())
        return "expected " + std::to_string(want.size()) + " nodes, got " + std::to_string(got.size());
    return "";
}

// ---------------------------------------------------------------------------
// The soak's own knowledge of the directory and of what it saw

tree_image saved_tree;               // what LIBRARY's file holds
std::vector<std::string> files;      // library names present in the directory
int copy_serial = 0;

struct coverage {
    long pool_full = 0;       // commands after which no node was free
    long info_floor = 0;      // commands after which no comment byte was free
    long merges = 0;
    long saves = 0;
    long reopens = 0;
    long copies = 0;
    long edits = 0;
    long deletions = 0;
    long hits = 0;            // find-mark and search hits answered
    long round_trips = 0;
    long compactions = 0;     // edits that had to compact the comment area
    long edits_refused = 0;   // E on a node without comment, no space left
    long merges_short = 0;    // merges that ran out of nodes or comment space
    int least_info_free = INFO_SIZE;
    int most_nodes = 0;
} seen;

// The name rule: NAME of NAME.DAT for a typed name, "" when it is invalid.
std::string library_name(const std::string& typed) {
    std::string name;
    for (std::size_t i = 0; i < typed.size() && i < 8; i++) {
        char c = typed[i];
        if (c == '.') break;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return "";
        name += c;
    }
    return name;
}

bool library_file_present(const std::string& name) { return fs::is_regular_file(name + ".DAT"); }

void note_file(const std::string& name) {
    if (std::find(files.begin(), files.end(), name) == files.end()) files.push_back(name);
}

// Copies are removed again once there are more than a handful, so a long run
// keeps the directory (and its listing at every reopen) small.
constexpr std::size_t TABLES_KEPT = 3;   // BIG1, BIG2 and the library itself
constexpr std::size_t COPIES_KEPT = 12;

void note_copy(const std::string& name) {
    note_file(name);
    if (files.size() <= TABLES_KEPT + COPIES_KEPT) return;
    fs::remove(files[TABLES_KEPT] + ".DAT");
    files.erase(files.begin() + TABLES_KEPT);
}

// ---------------------------------------------------------------------------
// Keys for the prompts

int yes() { return chance(50) ? 'y' : 'Y'; }
int no() { return chance(50) ? 'n' : 'N'; }

// An answer, sometimes after keys the question ignores.
void answer(codes& keys, bool yes_answer) {
    if (chance(10)) keys.push_back(chance(50) ? 'x' : KEY_ENTER);
    keys.push_back(yes_answer ? yes() : no());
}

bool line_char(int c) {
    return (c >= 32 && c <= 126) || c == 132 || c == 134 || c == 142 || c == 143 || c == 148 || c == 153;
}

// Types text into a line input of at most max characters and returns what it
// holds when Enter is pressed: too-long text is cut, a few stray keys are
// mixed in (Esc among them only where it is no key: at a name prompt it
// leaves the command).
std::string type_line(codes& keys, const std::string& text, int min_len, int max_len, int esc_cancels) {
    std::string held;
    auto press = [&](int c) {
        keys.push_back(c);
        if (c == KEY_BACKSPACE) {
            if (!held.empty()) held.pop_back();
        } else if (static_cast<int>(held.size()) < max_len && line_char(c)) {
            held += static_cast<char>(c);
        }
    };
    if (min_len > 0 && chance(10)) press(KEY_ENTER);   // refused on an empty line
    if (chance(10)) press(KEY_BACKSPACE);
    for (char ch : text) {
        press(static_cast<std::uint8_t>(ch));
        if (chance(3)) {
            press(chance(50) || esc_cancels ? KEY_TAB : KEY_ESC);   // ignored
        }
        if (chance(3)) {
            press('q');
            press(KEY_BACKSPACE);
        }
    }
    if (static_cast<int>(held.size()) < min_len) press('k');
    keys.push_back(KEY_ENTER);
    return held;
}

const char* const invalid_names[] = {".dat", "a-b", "a_b", "a b", "%x", "\x84x", " x", "-"};

// Names typed at the copy and add-table prompts: one not used before, and
// one of the library files in the directory.
std::string new_copy_name() {
    std::string name = std::to_string(++copy_serial);
    name.insert(name.begin(), 'K');
    if (chance(30)) std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    if (chance(15)) name += ".txt";
    return name;
}

std::string existing_name() {
    std::string name = files[static_cast<std::size_t>(pick(static_cast<int>(files.size())))];
    if (chance(30)) std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    if (chance(10)) name += ".dat";
    return name;
}

// Refused names first, then the one that passes the rule; returns its NAME.
std::string type_names_until_valid(codes& keys, const std::string& valid) {
    while (chance(15)) type_line(keys, invalid_names[pick(8)], 1, 12, 1);
    std::string held = type_line(keys, valid, 1, 12, 1);
    return library_name(held);
}

// ---------------------------------------------------------------------------
// Comment text for the editor

int editor_char() {
    static const int national[] = {132, 134, 142, 143, 148, 153};
    int r = pick(100);
    if (r < 8) return national[pick(6)];
    if (r < 20) return ' ';
    if (r < 24) return "[\\]{|}"[pick(6)];
    return 33 + pick(94);
}

// The editor's behaviour on its buffer, so the stored comment can be checked.
struct edit_model {
    std::string text;
    std::string old;
    std::size_t max;
    std::size_t pos = 1;   // 1..size + 1

    bool space_at(std::size_t p) const { return p >= 1 && p <= text.size() && text[p - 1] == ' '; }

    void put(int c) {
        if (text.size() >= max) return;
        text.insert(text.begin() + static_cast<long>(pos - 1), static_cast<char>(to_display(static_cast<std::uint8_t>(c))));
        pos++;
    }
    void word_left() {
        if (pos > 1 && space_at(pos - 1)) pos--;
        while (pos > 1 && space_at(pos)) pos--;
        while (pos > 1 && !space_at(pos - 1)) pos--;
    }
    void word_right() {
        while (pos <= text.size() && !space_at(pos)) pos++;
        while (pos <= text.size() && space_at(pos)) pos++;
    }
    void scan(int s) {
        switch (s) {
        case SCAN_HOME: pos = 1; break;
        case SCAN_END: pos = text.size() + 1; break;
        case SCAN_LEFT: if (pos > 1) pos--; break;
        case SCAN_RIGHT: if (pos <= text.size()) pos++; break;
        case SCAN_INS: text = old; pos = 1; break;
        case SCAN_DEL: if (pos <= text.size()) text.erase(pos - 1, 1); break;
        case SCAN_CTRL_LEFT: word_left(); break;
        case SCAN_CTRL_RIGHT: word_right(); break;
        default: break;
        }
    }
    void key(int c) {
        if (c == KEY_BACKSPACE) {
            if (pos > 1) text.erase(--pos - 1, 1);
        } else if (c == KEY_ESC) {
            text.clear();
            pos = 1;
        } else if (line_char(c)) {
            put(c);
        }
    }
    std::string trimmed() const {
        std::size_t a = text.find_first_not_of(' ');
        if (a == std::string::npos) return "";
        return text.substr(a, text.find_last_not_of(' ') - a + 1);
    }
};

// Keys for one edit session ending in Enter, played on the model as well.
codes edit_keys(edit_model& m) {
    codes keys;
    static const int scans[] = {SCAN_HOME, SCAN_END, SCAN_LEFT, SCAN_RIGHT, SCAN_INS,
                                SCAN_DEL, SCAN_CTRL_LEFT, SCAN_CTRL_RIGHT, SCAN_F1, SCAN_UP};
    auto plain = [&](int c) { keys.push_back(c); m.key(c); };
    auto extended = [&](int s) { keys.push_back(KEY_EXTENDED); keys.push_back(s); m.scan(s); };
    int style = pick(100);
    if (style < 35) {   // a long new text, often up to the limit
        if (chance(50)) plain(KEY_ESC);
        int n = 30 + pick(50);
        for (int i = 0; i < n; i++) plain(editor_char());
    } else if (style < 50) {   // keep it: Ins, or nothing at all
        if (chance(50)) extended(SCAN_INS);
    } else if (style < 60) {   // delete it
        plain(KEY_ESC);
        if (chance(30)) plain(' ');
    } else {   // random editing
        int n = 1 + pick(40);
        for (int i = 0; i < n; i++) {
            int r = pick(100);
            if (r < 55) plain(editor_char());
            else if (r < 62) plain(KEY_BACKSPACE);
            else if (r < 64) plain(KEY_ESC);
            else if (r < 66) plain(KEY_TAB);
            else extended(scans[pick(10)]);
        }
    }
    keys.push_back(KEY_ENTER);
    return keys;
}

// ---------------------------------------------------------------------------
// One command: its keys and what the soak checks after it

struct command_plan {
    codes keys;
    bool leaves = false;          // Ctrl-Q / Ctrl-R
    bool saves = false;           // the library's own file gets written
    // Find-mark and search: the node the line ends at, 0 for the start.
    bool walks = false;
    std::uint32_t walk_end = 0;
    // The editor: the comment the node ends with.
    bool edits = false;
    std::string comment_after;
    int modified_after = -1;      // -1: not predicted
    // The copy: an existing target must keep its bytes.
    std::string copy_target;
    bool copy_new = false;
    std::vector<std::uint8_t> target_before;
    bool merges = false;
    // Ctrl-X answered yes: no mark left at or below the current node.
    bool clears_marks = false;
    // The deletion: the nodes it takes away, 0 when it asks and is refused.
    int deletes = 0;
    // T: the line and the rows the slow way gives.
    bool same_position = false;
    oracle_answer same;
};

// Plays the hits of a line walk: yes until a no ends it.
void walk_answers(command_plan& p, const std::vector<std::uint32_t>& hits) {
    p.walks = true;
    p.walk_end = 0;
    for (std::uint32_t h : hits) {
        bool go_on = chance(75);
        answer(p.keys, go_on);
        seen.hits++;
        if (!go_on) {
            p.walk_end = h;
            return;
        }
    }
}

void plan_find_mark(command_plan& p) {
    p.keys = {'f'};
    std::vector<std::uint32_t> hits;
    for (std::uint32_t n : nodes_below(the_index))
        if (lib_pool[n].flags & FLAG_MARK) hits.push_back(n);
    walk_answers(p, hits);
}

std::string search_text() {
    std::vector<std::uint32_t> below = nodes_below(the_index);
    std::vector<std::uint32_t> commented;
    for (std::uint32_t n : below)
        if (lib_pool[n].info != 0) commented.push_back(n);
    int r = pick(100);
    if (r < 20) return "";
    if (r < 60 && !commented.empty()) {
        std::string c = display_comment(commented[static_cast<std::size_t>(pick(static_cast<int>(commented.size())))]);
        std::size_t from = static_cast<std::size_t>(pick(static_cast<int>(c.size())));
        std::string part = c.substr(from, 1 + static_cast<std::size_t>(pick(6)));
        for (char& ch : part)
            if (chance(30) && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        return part;
    }
    if (r < 65) return "a much longer text than twenty";
    std::string s;
    for (int i = 1 + pick(3); i > 0; i--) s += static_cast<char>(chance(10) ? 148 : 'a' + pick(26));
    return s;
}

void plan_search(command_plan& p) {
    p.keys = {'s'};
    std::string text = type_line(p.keys, search_text(), 0, 20, 0);
    bool every = text.empty();
    if (every) {
        bool go = chance(70);
        answer(p.keys, go);
        if (!go) {
            p.walks = true;
            return;
        }
    }
    std::string wanted = folded(text);
    std::vector<std::uint32_t> hits;
    for (std::uint32_t n : nodes_below(the_index)) {
        if (lib_pool[n].info == 0) continue;
        if (every || folded(display_comment(n)).find(wanted) != std::string::npos) hits.push_back(n);
    }
    walk_answers(p, hits);
}

void plan_edit(command_plan& p) {
    p.keys = {'e'};
    if (!update_mode) return;
    std::string old = display_comment(the_index);
    int space = free_comment_space();
    if (old.empty() && space == 0) {   // "No remaining space!"
        seen.edits_refused++;
        return;
    }
    edit_model m;
    m.text = old;
    m.old = old;
    m.max = std::min<std::size_t>(COMMENT_MAX, static_cast<std::size_t>(space) + old.size());
    codes keys = edit_keys(m);
    p.keys.insert(p.keys.end(), keys.begin(), keys.end());
    p.edits = true;
    p.comment_after = m.trimmed();
    p.modified_after = p.comment_after == old ? modified : 1;
    seen.edits++;
}

void plan_delete(command_plan& p) {
    p.keys = {KEY_CTRL_D};
    if (!update_mode || move_count < 2) return;
    std::size_t below = nodes_below(the_index).size();
    p.deletes = static_cast<int>(below) + 1;
    if (below == 0) return;
    bool first = chance(70);
    answer(p.keys, first);
    bool second = first && chance(80);
    if (first) answer(p.keys, second);
    if (!second) p.deletes = 0;
}

void plan_clear_marks(command_plan& p) {
    p.keys = {KEY_CTRL_X};
    if (!update_mode) return;
    bool any = (lib_pool[the_index].flags & FLAG_MARK) != 0;
    for (std::uint32_t n : nodes_below(the_index)) any = any || (lib_pool[n].flags & FLAG_MARK) != 0;
    if (!any) return;
    p.clears_marks = chance(60);
    answer(p.keys, p.clears_marks);
}

void plan_copy(command_plan& p) {
    p.keys = {KEY_CTRL_C};
    bool go = chance(60);
    answer(p.keys, go);
    if (!go) return;
    std::string name = type_names_until_valid(p.keys, chance(65) ? new_copy_name() : existing_name());
    p.copy_target = name;
    p.copy_new = !library_file_present(name);
    if (!p.copy_new) p.target_before = harness_read_file((name + ".DAT").c_str());
}

void plan_add_table(command_plan& p) {
    p.keys = {KEY_CTRL_A};
    if (!update_mode) return;
    bool go = chance(85);
    answer(p.keys, go);
    if (!go) return;
    // The prompt repeats until the name passes the rule and the file exists.
    for (;;) {
        std::string typed;
        int r = pick(100);
        if (r < 15) typed = new_copy_name();   // no such file
        else if (r < 45) typed = chance(50) ? "big1" : "BIG2";
        else if (r < 60) typed = LIBRARY;
        else typed = existing_name();
        std::string name = type_names_until_valid(p.keys, typed);
        if (library_file_present(name)) break;
    }
    p.merges = true;
}

void plan_leave(command_plan& p, int key) {
    p.keys = {key};
    p.leaves = true;
    if (modified) {
        p.saves = chance(60);
        answer(p.keys, p.saves);
    }
}

// Keys the key map drops, typed in front of a command now and then.
void unmapped_prefix(codes& keys) {
    static const int plain[] = {'x', 'Q', '1', 9, 27, 200};
    static const int scans[] = {SCAN_F1 + 4, SCAN_F10, SCAN_HOME, SCAN_PGDN, SCAN_DEL, SCAN_F11};
    int n = pick(3);
    for (int i = 0; i < n; i++) {
        if (chance(50)) {
            keys.push_back(plain[pick(6)]);
        } else {
            keys.push_back(KEY_EXTENDED);
            keys.push_back(scans[pick(6)]);
        }
    }
}

// The mix leans on Update Mode, on adding moves and comments, and keeps the
// pool near full with merges and the odd deletion.
command_plan plan_command() {
    command_plan p;
    if (!update_mode && chance(35)) {
        p.keys = {KEY_ENTER};
        return p;
    }
    struct weight { int command; int w; };
    static const weight mix[] = {
        {CMD_UP, 6}, {CMD_DOWN, 6}, {CMD_LEFT, 6}, {CMD_RIGHT, 6}, {CMD_PLACE, 30},
        {CMD_EDIT_COMMENT, 8}, {CMD_BACK, 8}, {CMD_BACK_TO_BRANCH, 2}, {CMD_BACK_TO_MARK, 1},
        {CMD_NEXT_VARIANT, 4}, {CMD_FORWARD, 2}, {CMD_MARK, 3}, {CMD_CLEAR_MARKS, 1},
        {CMD_FIND_MARK, 1}, {CMD_SEARCH, 2}, {CMD_DELETE, 3}, {CMD_ADD_TABLE, 2},
        {CMD_COPY_SUBTREE, 1}, {CMD_SAVE, 1}, {CMD_QUIT, 1}, {CMD_RESTART, 1},
        {CMD_TOGGLE_MODE, 1}, {CMD_SHOW_INDEX, 1}, {CMD_SAME_POSITION, 2},
    };
    int total = 0;
    for (const weight& w : mix) total += w.w;
    int r = pick(total);
    int command = 0;
    for (const weight& w : mix) {
        if (r < w.w) {
            command = w.command;
            break;
        }
        r -= w.w;
    }
    switch (command) {
    case CMD_UP: p.keys = {KEY_EXTENDED, SCAN_UP}; break;
    case CMD_DOWN: p.keys = {KEY_EXTENDED, SCAN_DOWN}; break;
    case CMD_LEFT: p.keys = {KEY_EXTENDED, SCAN_LEFT}; break;
    case CMD_RIGHT: p.keys = {KEY_EXTENDED, SCAN_RIGHT}; break;
    case CMD_PLACE: p.keys = {KEY_SPACE}; break;
    case CMD_EDIT_COMMENT: plan_edit(p); break;
    case CMD_BACK: p.keys = {chance(50) ? 'b' : 'B'}; break;
    case CMD_BACK_TO_BRANCH: p.keys = {'u'}; break;
    case CMD_BACK_TO_MARK: p.keys = {'G'}; break;
    case CMD_NEXT_VARIANT: p.keys = {'n'}; break;
    case CMD_FORWARD: p.keys = {'d'}; break;
    case CMD_MARK: p.keys = {'m'}; break;
    case CMD_CLEAR_MARKS: plan_clear_marks(p); break;
    case CMD_FIND_MARK: plan_find_mark(p); break;
    case CMD_SEARCH: plan_search(p); break;
    case CMD_DELETE: plan_delete(p); break;
    case CMD_ADD_TABLE: plan_add_table(p); break;
    case CMD_COPY_SUBTREE: plan_copy(p); break;
    case CMD_SAVE: p.keys = {KEY_CTRL_S}; p.saves = true; break;
    case CMD_QUIT: plan_leave(p, KEY_CTRL_Q); break;
    case CMD_RESTART: plan_leave(p, KEY_CTRL_R); break;
    case CMD_TOGGLE_MODE: p.keys = {KEY_ENTER}; break;
    case CMD_SHOW_INDEX: p.keys = {KEY_EXTENDED, SCAN_F12}; break;
    case CMD_SAME_POSITION:
        p.keys = {chance(50) ? 't' : 'T'};
        p.same_position = true;
        p.same = oracle_same_position();
        break;
    default: break;
    }
    if (chance(5)) {
        codes prefix;
        unmapped_prefix(prefix);
        p.keys.insert(p.keys.begin(), prefix.begin(), prefix.end());
    }
    return p;
}

// ---------------------------------------------------------------------------
// Checks

std::vector<std::string> all_comments() {
    std::vector<std::string> out(lib_top + 1u);
    for (int n = 1; n <= static_cast<int>(lib_top); n++)
        if (lib_pool[n].info != 0) out[static_cast<std::size_t>(n)] = stored_comment(static_cast<std::uint32_t>(n));
    return out;
}

// Everything a save to memory and a reload would disturb, put back afterwards
// so the run goes on exactly as if nothing had happened.
struct library_copy {
    std::vector<lib_node> pool;
    std::uint32_t lib_size;
    std::uint32_t free_head, lib_top, lib_used;
    std::vector<std::uint8_t> info;
    std::uint32_t info_size;
    std::uint32_t info_next, info_holes, info_free;
    std::uint32_t path[MAX_LINE + 1];
    std::uint32_t move_count, the_index, modified, update_mode, cursor_x, cursor_y;
};

library_copy kept;
std::uint8_t first_save[1 << 16];
std::uint8_t second_save[1 << 16];

void keep_library() {
    kept.pool.assign(lib_pool, lib_pool + lib_top + 1);
    kept.info.assign(info_area, info_area + info_next);
    kept.lib_size = lib_size;
    kept.info_size = info_size;
    std::memcpy(kept.path, move_path, sizeof move_path);
    kept.free_head = free_head;
    kept.lib_top = lib_top;
    kept.lib_used = lib_used;
    kept.info_next = info_next;
    kept.info_holes = info_holes;
    kept.info_free = info_free;
    kept.move_count = move_count;
    kept.the_index = the_index;
    kept.modified = modified;
    kept.update_mode = update_mode;
    kept.cursor_x = cursor_x;
    kept.cursor_y = cursor_y;
}

void restore_library() {
    arena_grow(kept.lib_size, kept.info_size);
    lib_size = kept.lib_size;
    info_size = kept.info_size;
    std::memcpy(lib_pool, kept.pool.data(), kept.pool.size() * sizeof(lib_node));
    std::memcpy(info_area, kept.info.data(), kept.info.size());
    std::memcpy(move_path, kept.path, sizeof move_path);
    free_head = kept.free_head;
    lib_top = kept.lib_top;
    lib_used = kept.lib_used;
    info_next = kept.info_next;
    info_holes = kept.info_holes;
    info_free = kept.info_free;
    move_count = kept.move_count;
    the_index = kept.the_index;
    modified = kept.modified;
    update_mode = kept.update_mode;
    cursor_x = kept.cursor_x;
    cursor_y = kept.cursor_y;
    var_node = 0;
}

std::size_t save_to_memory(std::uint8_t* buffer, std::size_t capacity) {
    move_count = 1;
    the_index = move_path[1];
    lf_file* writing = lf_open_write_memory(buffer, capacity);
    if (writing == nullptr) return 0;
    write_tree(writing, 1);
    if (!lf_commit(writing)) return 0;
    return lf_memory_size(writing);
}

// Save, reload into a fresh library, compare, save again, compare bytes.
std::string round_trip() {
    seen.round_trips++;
    tree_image before = tree_now();
    std::uint32_t nodes = lib_used;
    keep_library();
    std::string fault;
    std::size_t first = save_to_memory(first_save, sizeof first_save);
    if (first == 0) fault = "save to memory failed";
    if (fault.empty()) {
        fresh_library();
        lf_file* reading = lf_open_read_memory(first_save, first);
        read_library_stream(reading);
        if (last_read.read_damage != 0) fault = "own save read back as damaged (" + std::to_string(last_read.read_damage) + ")";
        else if (lib_used != nodes) fault = "reload holds " + std::to_string(lib_used) + " of " + std::to_string(nodes) + " nodes";
    }
    if (fault.empty()) fault = library_check();
    if (fault.empty()) fault = tree_difference(before, tree_now());
    if (fault.empty()) {
        std::size_t second = save_to_memory(second_save, sizeof second_save);
        if (second != first || std::memcmp(first_save, second_save, first) != 0) fault = "second save differs from the first";
    }
    restore_library();
    return fault.empty() ? "" : "round trip: " + fault;
}

// After the library was left: open it again from its file.
std::string reopen() {
    seen.reopens++;
    test_backend_reset();   // drops the console output of earlier listings
    harness_open(LIBRARY);
    std::string fault = library_check();
    if (!fault.empty()) return "after reopening: " + fault;
    fault = tree_difference(saved_tree, tree_now());
    if (!fault.empty()) return "reopened library is not what was saved: " + fault;
    if (modified != 0) return "reopened library is marked modified";
    return "";
}

std::string check_plan(const command_plan& p, std::uint32_t start_index, std::uint32_t start_count,
                       const std::vector<std::string>& comments_before) {
    if (p.walks) {
        std::uint32_t end = p.walk_end != 0 ? p.walk_end : start_index;
        if (the_index != end) return "walk ended on node " + std::to_string(the_index) + ", expected " + std::to_string(end);
        if (p.walk_end == 0 && move_count != start_count) return "walk did not restore the line";
    }
    if (p.edits) {
        std::string got = display_comment(the_index);
        if (got != p.comment_after) return "edited comment is \"" + got + "\", expected \"" + p.comment_after + "\"";
        if (modified != p.modified_after) return "modified is " + std::to_string(modified) + " after the edit";
        std::vector<std::string> after = all_comments();
        for (int n = 1; n < static_cast<int>(after.size()) && n < static_cast<int>(comments_before.size()); n++) {
            if (n == static_cast<int>(the_index)) continue;
            if (after[static_cast<std::size_t>(n)] != comments_before[static_cast<std::size_t>(n)])
                return "the edit changed the comment of node " + std::to_string(n);
        }
    }
    if (p.clears_marks) {
        if (modified != 1) return "clearing marks left modified at " + std::to_string(modified);
        std::vector<std::uint32_t> sub = nodes_below(the_index);
        sub.push_back(the_index);
        for (std::uint32_t n : sub)
            if (lib_pool[n].flags & FLAG_MARK) return "node " + std::to_string(n) + " kept its mark after Ctrl-X";
    }
    if (p.same_position) {
        if (p.same.n < 2) {
            if (the_index != start_index || move_count != start_count) return "T moved with no other line";
            if (test_row_text(17, 50) != "No other line") return "T without another line shows " + test_row_text(17, 50);
        } else {
            std::vector<std::uint32_t> line(move_path + 1, move_path + 1 + move_count);
            if (line != p.same.line) return "T went to node " + std::to_string(the_index) + ", not the next on the position";
            std::string want = "Same position " + std::to_string(p.same.k) + " of " + std::to_string(p.same.n);
            if (test_row_text(17, 50) != want) return "T shows " + test_row_text(17, 50) + ", expected " + want;
        }
    }
    if (!p.copy_target.empty()) {
        std::string path = p.copy_target + ".DAT";
        if (p.copy_new && !library_file_present(p.copy_target)) return "copy did not write " + path;
        if (!p.copy_new && harness_read_file(path.c_str()) != p.target_before) return "copy overwrote " + path;
    }
    return "";
}

// What a merge must leave alone: every node in use before it.
struct kept_node {
    std::uint32_t index;
    std::uint8_t pos;
    std::uint8_t flags;
    std::string comment;
};

std::vector<kept_node> nodes_in_use() {
    std::vector<kept_node> out;
    std::vector<std::uint32_t> all = nodes_below(1);
    all.push_back(1);
    for (std::uint32_t n : all)
        out.push_back({n, lib_pool[n].pos, static_cast<std::uint8_t>(lib_pool[n].flags & 0x1F), stored_comment(n)});
    return out;
}

std::string check_merge_kept(const std::vector<kept_node>& before, std::uint32_t used_before) {
    for (const kept_node& k : before) {
        const lib_node& n = lib_pool[k.index];
        if (n.pos != k.pos || (n.flags & 0x1F) != k.flags || stored_comment(k.index) != k.comment)
            return "the merge changed node " + std::to_string(k.index) + ", which was there before";
    }
    if (lib_used != used_before + last_read.added) return "lib_used does not match the moves the merge added";
    return "";
}

// Runs one planned command; "" or the fault it showed.
std::string run_planned(const command_plan& p) {
    command_number++;
    keys_typed += static_cast<long>(p.keys.size());
    recent.push_back(as_script(p.keys));
    if (recent.size() > RECENT_KEPT) recent.pop_front();

    std::uint32_t start_index = the_index;
    std::uint32_t start_count = move_count;
    std::uint32_t used_before = lib_used;
    std::vector<std::string> comments_before;
    if (p.edits) comments_before = all_comments();
    std::vector<kept_node> merge_before;
    if (p.merges) merge_before = nodes_in_use();

    test_key_codes(p.keys);
    int ended = 0;
    try {
        ended = command_step();
    } catch (const test_keys_exhausted&) {
        return "the command wanted more keys than it was given";
    } catch (const test_exit& e) {
        return "the program exited with status " + std::to_string(e.status);
    }
    if (test_keys_left() != 0)
        return "the command left " + std::to_string(test_keys_left()) + " of its keys unread";
    if (ended != (p.leaves ? 1 : 0)) return "command_step gave " + std::to_string(ended);

    std::string fault = library_check();
    if (!fault.empty()) return "invariant: " + fault;
    if (p.leaves) {
        if (p.saves) saved_tree = tree_now();
        return reopen();
    }
    fault = check_plan(p, start_index, start_count, comments_before);
    if (fault.empty() && p.merges) fault = check_merge_kept(merge_before, used_before);
    if (fault.empty() && p.deletes != 0 && lib_used != used_before - p.deletes)
        fault = "the deletion freed " + std::to_string(used_before - lib_used) + " nodes, expected " +
                std::to_string(p.deletes);
    if (!fault.empty()) return fault;
    if (p.saves) {
        if (modified != 0) return "save left the library modified";
        saved_tree = tree_now();
        seen.saves++;
    }
    if (p.edits && test_row_text(17, 50) == "Garbage Collect - wait...") seen.compactions++;
    if (p.deletes != 0) seen.deletions++;
    if (p.merges) {
        seen.merges++;
        if (test_row_text(13, 50).rfind("NO SPACE", 0) == 0 || test_row_text(14, 50).rfind("NO SPACE", 0) == 0)
            seen.merges_short++;
    }
    if (!p.copy_target.empty()) {
        seen.copies++;
        note_copy(p.copy_target);
    }
    if (free_head == 0) seen.pool_full++;
    if (free_comment_space() == 0) seen.info_floor++;
    seen.least_info_free = std::min(seen.least_info_free, free_comment_space());
    seen.most_nodes = std::max<int>(seen.most_nodes, lib_used);
    return "";
}

// ---------------------------------------------------------------------------
// The prepared tables: large libraries with comments, marks and low flag bits,
// written by the program's own save under names of their own.

void build_table(const char* name, std::uint32_t nodes, int comment_bytes, unsigned seed) {
    harness_open(name);
    std::mt19937 g(seed);
    while (lib_used < nodes) {
        stand_at_root();
        int depth = 2 + static_cast<int>(g() % 40);
        for (int d = 1; d < depth && lib_used < nodes; d++) {
            std::vector<std::uint32_t> kids = children(the_index);
            if (!kids.empty() && g() % 100 < 70) {
                add_or_go(lib_pool[kids[g() % kids.size()]].pos);
            } else {
                int x = 1 + static_cast<int>(g() % 15);
                int y = 1 + static_cast<int>(g() % 15);
                add_or_go(square_at(x, y));
            }
        }
    }
    std::vector<std::uint32_t> all = nodes_below(1);
    for (int bytes = 0; bytes + COMMENT_MAX <= comment_bytes;) {
        std::uint32_t n = all[g() % all.size()];
        if (lib_pool[n].info != 0) continue;
        std::string text;
        int len = 10 + static_cast<int>(g() % 61);
        for (int i = 0; i < len; i++) text += static_cast<char>(g() % 8 == 0 ? ' ' : 'a' + g() % 26);
        if (g() % 4 == 0) text[g() % text.size()] = static_cast<char>(148);
        text.front() = 'T';
        text.back() = '.';
        set_comment(n, text);
        bytes += len;
    }
    for (std::uint32_t n : all) {
        if (g() % 100 < 3) set_mark(n);
        if (g() % 100 < 2) lib_pool[n].flags = static_cast<std::uint8_t>(lib_pool[n].flags | (1 + g() % 15));
    }
    save_library();
    note_file(name);
}

}  // namespace

TEST(Soak, RandomCommandsKeepTheLibrarySound) {
    soak_seed = env_number("TOVREK_SOAK_SEED", 1997);
    const long commands = static_cast<long>(env_number("TOVREK_SOAK_COMMANDS", 6000));
    rng.seed(soak_seed);
    harness_fresh_dir();
    show_index = 0;
    build_table("BIG1", 5000, 1500, soak_seed + 1);
    ASSERT_EQ(library_check(), "");
    build_table("BIG2", 4500, 1200, soak_seed + 2);
    ASSERT_EQ(library_check(), "");
    // The merges grow the arenas for the tables; a comment area started
    // smaller than the default still fills from the typed comments.
    ASSERT_EQ(arena_setup(POOL_NODES_DEFAULT, 4000), 1);

    harness_open(LIBRARY);
    note_file(LIBRARY);
    saved_tree = tree_now();

    for (long i = 0; i < commands; i++) {
        command_plan p = plan_command();
        std::string fault = run_planned(p);
        if (fault.empty() && command_number % 500 == 0) fault = round_trip();
        ASSERT_EQ(fault, "") << where();
    }
    std::string fault = round_trip();
    ASSERT_EQ(fault, "") << where();

    std::printf("soak: seed %u, %ld commands, %ld keys\n", soak_seed, command_number, keys_typed);
    std::printf("soak: pool full after %ld commands (most nodes %d), comment area full after %ld (least free %d)\n",
                seen.pool_full, seen.most_nodes, seen.info_floor, seen.least_info_free);
    std::printf("soak: %ld merges (%ld short of space), %ld saves, %ld reopens, %ld copies, %ld edits "
                "(%ld compacted, %ld refused), %ld deletions, %ld walk hits, %ld round trips\n",
                seen.merges, seen.merges_short, seen.saves, seen.reopens, seen.copies, seen.edits, seen.compactions,
                seen.edits_refused, seen.deletions, seen.hits, seen.round_trips);
    // The full-library paths were really run.
    EXPECT_GT(seen.pool_full, 0) << "the pool never filled; seed " << soak_seed;
    EXPECT_GT(seen.info_floor, 0) << "the comment area never filled; seed " << soak_seed;
}
