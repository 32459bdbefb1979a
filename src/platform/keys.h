// Key codes as the keyboard layer delivers them through kbd_getch().
// Plain keys arrive as one code; an extended key arrives as KEY_EXTENDED (0)
// followed by its scan code.
#pragma once

constexpr int KEY_EXTENDED = 0;

// Not a key: the window was closed or the program was told to end (see
// kbd_getch). Outside the byte range, so no key is ever taken for it.
constexpr int KEY_QUIT_REQUEST = 256;
// Not a key either: a mouse button pressed or the wheel turned, which
// kbd_getch gives only while kbd_take_mouse is on; kbd_mouse says which.
constexpr int KEY_MOUSE = 258;

constexpr int KEY_CTRL_A = 1;
constexpr int KEY_CTRL_C = 3;
constexpr int KEY_CTRL_D = 4;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_TAB = 9;
constexpr int KEY_ENTER = 13;
constexpr int KEY_CTRL_Q = 17;
constexpr int KEY_CTRL_R = 18;
constexpr int KEY_CTRL_S = 19;
constexpr int KEY_CTRL_X = 24;
constexpr int KEY_CTRL_Y = 25;
constexpr int KEY_CTRL_Z = 26;
constexpr int KEY_ESC = 27;
constexpr int KEY_SPACE = 32;

// Scan codes, each preceded by KEY_EXTENDED.
constexpr int SCAN_F1 = 59;   // F1..F10 are 59..68
constexpr int SCAN_F10 = 68;
constexpr int SCAN_HOME = 71;
constexpr int SCAN_UP = 72;
constexpr int SCAN_PGUP = 73;
constexpr int SCAN_LEFT = 75;
constexpr int SCAN_RIGHT = 77;
constexpr int SCAN_END = 79;
constexpr int SCAN_DOWN = 80;
constexpr int SCAN_PGDN = 81;
constexpr int SCAN_INS = 82;
constexpr int SCAN_DEL = 83;
constexpr int SCAN_CTRL_LEFT = 115;
constexpr int SCAN_CTRL_RIGHT = 116;
constexpr int SCAN_F11 = 133;
constexpr int SCAN_F12 = 134;

// The six national letters in code page 437, and the shaded block.
constexpr int CP_a_UML = 132;   // ä
constexpr int CP_a_RING = 134;  // å
constexpr int CP_A_UML = 142;   // Ä
constexpr int CP_A_RING = 143;  // Å
constexpr int CP_o_UML = 148;   // ö
constexpr int CP_O_UML = 153;   // Ö
constexpr int CP_SHADE = 177;   // ▒

inline int is_national_letter(int key) {
    return key == CP_a_UML || key == CP_a_RING || key == CP_A_UML || key == CP_A_RING ||
           key == CP_o_UML || key == CP_O_UML;
}
