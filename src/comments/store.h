// The comment area and the two character forms of comment text.
#pragma once
#include <cstdint>

constexpr int INFO_SIZE = 20000;     // usable offsets 1..20000
constexpr int COMMENT_MAX = 70;

extern std::uint8_t info_area[INFO_SIZE + 1];
extern std::uint16_t info_next;      // first byte after the used region
extern std::uint16_t info_holes;     // zero bytes inside the used region
extern std::uint16_t info_free;      // info_holes + 20001 - info_next, as last recounted
extern std::uint8_t comment_buf[COMMENT_MAX + 1];   // positions 1..comment_len
extern std::uint16_t comment_len;    // 0 = no comment

void recount_info_free();
void to_stored_char(std::uint8_t* c);
void to_display_char(std::uint8_t* c);
void fold_case(char* text);
void load_comment(std::uint16_t node, int convert);
int store_comment(std::uint16_t node, int convert);
void release_comment(std::uint16_t node, int clear);
std::uint16_t find_comment_owner(std::uint16_t offset);
std::uint16_t compact_info_area(std::uint16_t need);
