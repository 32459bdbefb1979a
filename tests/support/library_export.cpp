/*
 * Serializes the open library into a byte string, and builds a small table file on disk for tests.
 */
#include "support/library_export.h"

#include <vector>

#include "files/writer.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "platform/lib_file.h"
#include "state/state.h"

std::string library_export() {
    if (lib_used == 0) return "";
    // Room for four bytes a node, two for each comment offset and 64 spare: 10 nodes with
    // info_next 21 get 40 + 42 + 64 = 146.
    std::vector<std::uint8_t> buffer(4 * std::size_t{lib_used} + 2 * std::size_t{info_next} + 64);
    lf_file* writing = lf_open_write_memory(buffer.data(), buffer.size());
    write_tree(writing, 1);
    if (!lf_commit(writing)) return "(write failed)";
    return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(lf_memory_size(writing)));
}

void write_test_table() {
    file_bytes t;
    t.record(120, 0);
    t.record(104, FLAG_SIBLING | FLAG_COMMENT | FLAG_MARK);
    t.comment("tab");
    t.record(105, FLAG_LEAF);
    t.record(121, 0);
    t.record(122, FLAG_LEAF | FLAG_COMMENT);
    t.comment("deep");
    harness_write_file("TAB.DAT", std::vector<std::uint8_t>(t.bytes.begin(), t.bytes.end()));
}
