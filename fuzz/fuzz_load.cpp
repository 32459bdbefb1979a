// Any bytes, loaded as a library file at start-up: the library must stay
// sound, and what it saves must read back whole and save to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/library_check.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    check_screen_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string fault = check_load(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_load: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
