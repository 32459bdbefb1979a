// Draws the README's picture: a scripted session through the test backend,
// then the frame written as a PNG. Run by script/screenshot.
#include <cstdio>

#include "platform/test_backend.h"
#include "support/harness.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_screenshot OUT.png\n");
        return 2;
    }
    harness_fresh_dir();
    harness_open("OPENINGS");
    // Update Mode; a main line of five moves with a comment and a mark, a
    // side line from move 4, then back to move 4, which has both replies.
    harness_keys("{ENTER}{RIGHT}{UP} {LEFT}{LEFT} {DOWN}{DOWN} {RIGHT}{RIGHT}{RIGHT} "
                 "eMain line: x builds towards a four{ENTER}m"
                 "b{UP}{UP}{UP} eQuiet alternative{ENTER}"
                 "beo blocks the diagonal (Bj{#148}rk's line){ENTER}{LEFT}");
    if (!test_save_png(argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
