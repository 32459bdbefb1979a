// Any text, read as RenjuNet's archive of games into an empty library, as
// import and games read a .rif: the library must stay sound whatever the
// document (well-formed or not, ids known or not, any moves). The input's
// length picks how it is read, so that every option is reached: a cut after
// a few moves, --shift, --fold, --result, one player's games, and the rule
// and tournament filters.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "records/carry.h"
#include "records/rif.h"
#include "state/state.h"
#include "support/library_check.h"
#include "tool/records.h"
#include "tool/tool.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    check_screen_up();
    return 0;
}

static void game_done(long) {
    carried = carry_counts{};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static record_source source;
    if (size > RECORD_HEAD_SIZE) return 0;
    // The whole input is the head of a file that ended there.
    std::memcpy(source.head, data, size);
    source.head_size = size;
    source.file = block_file{-1, size, size, 1};
    static const char* const players[] = {nullptr, "berg", nullptr};
    carry_opts = carry_options{static_cast<int>(size / 2 % 2), static_cast<int>(size / 4 % 2),
                               static_cast<int>(size / 8 % 2), players[size / 16 % 3], static_cast<int>(size / 48 % 3), 0};
    rif_read_options options = {static_cast<int>(size % 7), size / 64 % 3 == 1 ? "rif" : nullptr,
                                size / 64 % 3 == 2 ? "open" : nullptr};
    carry_into_empty();
    carry_file_start();
    const char* error = nullptr;
    rif_carry(&source, &options, game_done, &error);
    if (lib_used == 0) tool_new_library();
    std::string fault = library_check();
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_rif: after reading: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
