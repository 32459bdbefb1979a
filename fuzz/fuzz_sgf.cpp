// Any text, read as SGF game trees (and as a .psq game record when it looks
// like one) into an empty library, as import and games read a file: the
// library must stay sound. The input's length picks how it is read, so that
// every option of the readers is reached: the main line or every tree,
// a cut after a few moves, --shift, --fold, --result, and a charset forced
// in place of CA (one iconv converts, one it does not know).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "records/carry.h"
#include "records/psq.h"
#include "records/sgf.h"
#include "state/state.h"
#include "support/library_check.h"
#include "tool/records.h"
#include "tool/tool.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    check_screen_up();
    return 0;
}

static void fail(const char* what, const std::string& fault) {
    std::fprintf(stderr, "fuzz_sgf: %s: %s\n", what, fault.c_str());
    std::abort();
}

static void game_done(int, int) {
    carried = carry_counts{};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const char* error = nullptr;
    static const char* const charsets[] = {nullptr, nullptr, nullptr, "SHIFT_JIS", "NO-SUCH-CHARSET"};
    carry_opts = carry_options{static_cast<int>(size / 2 % 2), static_cast<int>(size / 4 % 2),
                               static_cast<int>(size / 8 % 2), nullptr, 0, 0};
    carry_into_empty();
    carry_file_start();
    if (psq_is_game(text, size)) {
        psq_carry(text, size, static_cast<int>(size % 7));
    } else {
        sgf_read_options options = {static_cast<int>(size % 2), static_cast<int>(size % 7), charsets[size / 16 % 5], nullptr};
        sgf_carry(text, size, &options, game_done, &error);
    }
    // A text that gave no tree leaves the pool empty; the written library is
    // then the new library's centre move.
    if (lib_used == 0) tool_new_library();
    std::string fault = library_check();
    if (!fault.empty()) fail("after reading", fault);
    return 0;
}
