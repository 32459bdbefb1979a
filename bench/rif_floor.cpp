// The floor of the reader of RenjuNet's archives, the archive's part of
// records_floor (records_floor rif OUT.DAT ARCHIVE.rif), for rif_bench.py to
// time beside tovrek-lib games: the file is read in blocks of 64 KiB
// (read(2)) straight into expat, and the text of each <move> is cut into
// its points with a byte loop (no checks beyond what the bench's archives
// need: every game from the centre, no point taken twice, every point on
// the board), each followed or added in records_floor's own tree, which it
// then writes as it writes any library.
#include "rif_floor.h"

#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace {

floor_follow follow = nullptr;

int in_move = 0;
std::uint32_t at_node = 0;
int letter = 0;   // the column of the point being read, 0 between points
int number = 0;

void end_point() {
    if (letter == 0) return;
    at_node = follow(at_node, static_cast<std::uint8_t>(letter + 16 * (15 - number)));
    letter = number = 0;
}

void on_start(void*, const XML_Char* name, const XML_Char**) {
    if (std::strcmp(name, "move") == 0) {
        in_move = 1;
        at_node = 0;
    }
}

void on_end(void*, const XML_Char*) {
    if (!in_move) return;
    end_point();
    in_move = 0;
}

void on_text(void*, const XML_Char* text, int length) {
    if (!in_move) return;
    for (int i = 0; i < length; i++) {
        char c = text[i];
        if (c >= 'a' && c <= 'o') letter = c - 'a' + 1;
        else if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
        else end_point();
    }
}

}  // namespace

int rif_floor_read(const char* path, floor_follow follow_or_add) {
    follow = follow_or_add;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetCharacterDataHandler(parser, on_text);
    static char block[64 * 1024];
    int ok = 1;
    for (;;) {
        ssize_t got = read(fd, block, sizeof block);
        if (got < 0) {
            ok = 0;
            break;
        }
        if (XML_Parse(parser, block, static_cast<int>(got), got == 0) != XML_STATUS_OK) {
            ok = 0;
            break;
        }
        if (got == 0) break;
    }
    XML_ParserFree(parser);
    close(fd);
    return ok;
}
