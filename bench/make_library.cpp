// Writes a library of a given shape and size as a file, for measuring the
// real program on it (key_latency.sh):
//   make_library SHAPE NODES OUT.DAT     (SHAPE: random, wide, deep, ...)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "files/writer.h"
#include "library_check.h"
#include "library_shapes.h"
#include "platform/graphics.h"
#include "platform/lib_file.h"
#include "platform/test_backend.h"
#include "state/state.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_library SHAPE NODES OUT.DAT\n");
        return 2;
    }
    int shape = 0;
    while (shape < SHAPE_COUNT && std::strcmp(shape_name(shape), argv[1]) != 0) ++shape;
    int nodes = std::atoi(argv[2]);
    if (shape == SHAPE_COUNT || nodes < 1) {
        std::fprintf(stderr, "make_library: no shape %s or no size %s\n", argv[1], argv[2]);
        return 2;
    }
    test_backend_reset();
    start_graphics();
    std::string fault = build_shape(shape, nodes, 0x9e3779b9u ^ static_cast<std::uint32_t>(nodes));
    if (!fault.empty()) {
        std::fprintf(stderr, "make_library: %s\n", fault.c_str());
        return 1;
    }
    std::vector<std::uint8_t> buffer(2 * std::size_t{lib_used} + 2 * std::size_t{info_next} + 16);
    stand_at_root();
    lf_file* writing = lf_open_write_memory(buffer.data(), buffer.size());
    write_tree(writing, 1);
    if (!lf_commit(writing)) return 1;
    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) return 1;
    bool ok = std::fwrite(buffer.data(), 1, lf_memory_size(writing), out) == lf_memory_size(writing);
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
