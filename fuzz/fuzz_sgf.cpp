// Any text, read as SGF game trees (and as a .psq game record when it looks
// like one) into an empty library, as import and games read a file: the
// library must stay sound.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "state/state.h"
#include "support/library_check.h"
#include "tool/carry.h"
#include "tool/psq.h"
#include "tool/sgf.h"
#include "tool/tool.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    check_screen_up();
    return 0;
}

static void fail(const char* what, const std::string& fault) {
    std::fprintf(stderr, "fuzz_sgf: %s: %s\n", what, fault.c_str());
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    carry_into_empty();
    carry_file_start();
    if (psq_is_game(text)) psq_carry(text, 0);
    // The length picks how the text is read: every tree whole, or the main
    // line of each (as games reads it), with a cut after a few moves or none.
    else sgf_carry(text, static_cast<int>(size % 2), static_cast<int>(size % 7), &error);
    // A text that gave no tree leaves the pool empty; the written library is
    // then the new library's centre move.
    if (lib_used == 0) tool_new_library();
    std::string fault = library_check();
    if (!fault.empty()) fail("after reading", fault);
    return 0;
}
