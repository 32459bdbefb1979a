// Any bytes, merged as a table into a fixed library: the library must stay
// sound, and no node that was there before may change.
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
    std::string fault = check_merge(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_merge: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
