// Prints what loads, merges and compactions leave behind on every library
// shape and size, one line per step: the reader's counters, the line, and
// hashes of the whole node pool, the comment area with its counters, and the
// screen. Run on two versions of the code (bench/compare_versions.sh), the
// outputs must be identical wherever a change is meant to be invisible.
//
// With a directory argument, every file in it is also loaded and merged (the
// fuzz corpus); for those the screen is left out, since a damaged file's
// report may differ between versions by design.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "state/state.h"
#include "app/startup.h"
#include "app/comment_edit.h"
#include "app/tree_commands.h"
#include "comments/store.h"
#include "files/reader.h"
#include "files/writer.h"
#include "library/line.h"
#include "library/pool.h"
#include "library_check.h"
#include "library_shapes.h"
#include "platform/graphics.h"
#include "platform/lib_file.h"
#include "platform/test_backend.h"
#include "screen/file_reports.h"

namespace {

std::uint64_t fnv(const void* data, std::size_t size, std::uint64_t h = 1469598103934665603ull) {
    const std::uint8_t* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Records skipped for any reason: older versions counted damaged records with
// the moves skipped for lack of space.
unsigned long all_skipped() {
#ifdef DUMP_WITHOUT_DAMAGE_COUNT
    return last_read.skipped_moves;
#else
    return static_cast<unsigned long>(last_read.skipped_moves) + last_read.skipped_damaged;
#endif
}

void dump(const std::string& step, bool with_screen) {
    std::uint64_t pool = fnv(lib_pool, sizeof(lib_node) * (std::size_t{lib_top} + 1));
    pool = fnv(&free_head, sizeof free_head, pool);
    pool = fnv(&lib_used, sizeof lib_used, pool);
    std::uint64_t area = fnv(info_area, std::size_t{info_next});
    std::uint32_t area_counters[] = {info_next, info_holes, info_free};
    area = fnv(area_counters, sizeof area_counters, area);
    std::uint64_t line = fnv(move_path, sizeof(move_path[0]) * (move_count + 1u));
    std::printf("%s: read %lu added %lu skipped %lu comments %lu skipped_comments %lu marks %lu first %u damage %u"
                " | line %u at %u #%016llx modified %u | pool #%016llx used %u | info #%016llx next %u holes %u",
                step.c_str(), static_cast<unsigned long>(last_read.records_read), static_cast<unsigned long>(last_read.added), all_skipped(),
                static_cast<unsigned long>(last_read.comments_stored), static_cast<unsigned long>(last_read.skipped_comments),
                static_cast<unsigned long>(last_read.marks_added), last_read.first_added, last_read.read_damage, move_count, the_index,
                static_cast<unsigned long long>(line), modified, static_cast<unsigned long long>(pool), lib_used,
                static_cast<unsigned long long>(area), info_next, info_holes);
    if (with_screen) std::printf(" | screen #%016llx", static_cast<unsigned long long>(fnv(gfx_frame, sizeof gfx_frame)));
    std::printf("\n");
}

std::uint8_t save_buffer[1 << 16];

std::string saved_library() {
    stand_at_root();
    lf_file* writing = lf_open_write_memory(save_buffer, sizeof save_buffer);
    write_tree(writing, 1);
    if (!lf_commit(writing)) return "";
    return std::string(reinterpret_cast<const char*>(save_buffer), lf_memory_size(writing));
}

// Read and shown on the panel, as the editor shows a load or a merge.
void read_bytes(const std::string& bytes) {
    lf_file* reading = lf_open_read_memory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    read_library_stream(reading);
    show_read_report(&last_read);
}

void load_bytes(const std::string& bytes) {
    fresh_library();
    read_bytes(bytes);
}

// Every third comment given back, then the area compacted twice: once as the
// editor would for a full-length comment, once with a need no hole meets.
void compact_steps(const std::string& name) {
    for (int n = 3; n <= LIB_SIZE; n += 3) release_comment(static_cast<std::uint32_t>(n), 1);
    std::printf("%s compact 70 -> %u\n", name.c_str(), compact_comment_area(COMMENT_MAX));
    dump(name + " compact 70", true);
    std::printf("%s compact all -> %u\n", name.c_str(), compact_comment_area(INFO_SIZE));
    dump(name + " compact all", true);
}

void shape_steps(int shape, int nodes) {
    std::string name = std::string(shape_name(shape)) + " " + std::to_string(nodes);
    std::string fault = build_shape(shape, nodes, 0x9e3779b9u ^ static_cast<std::uint32_t>(nodes));
    if (!fault.empty()) {
        std::printf("%s: not built: %s\n", name.c_str(), fault.c_str());
        return;
    }
    std::string ascending = saved_library();
    std::string descending = library_file_in_order(ORDER_DESCENDING, 7);
    std::string shuffled = library_file_in_order(ORDER_SHUFFLED, 11);
    build_shape(shape, nodes / 2, 0x51ed270bu ^ static_cast<std::uint32_t>(nodes));
    std::string other = saved_library();
    std::printf("%s: file %zu bytes #%016llx\n", name.c_str(), ascending.size(),
                static_cast<unsigned long long>(fnv(ascending.data(), ascending.size())));

    load_bytes(ascending);
    dump(name + " load", true);
    stand_at_root();
    read_bytes(ascending);
    dump(name + " merge into itself", true);
    stand_at_root();
    read_bytes(shuffled);
    dump(name + " merge shuffled into itself", true);
    load_bytes(other);
    read_bytes(ascending);
    dump(name + " merge into another", true);
    load_bytes(descending);
    dump(name + " load descending", true);
    stand_at_root();
    read_bytes(ascending);
    dump(name + " merge ascending into descending", true);
    load_bytes(shuffled);
    dump(name + " load shuffled", true);
    load_bytes(ascending);
    compact_steps(name);
}

void corpus_steps(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    build_shape(SHAPE_SIZED_COMMENTS, 600, 5);
    std::string base = saved_library();
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string name = path.filename().string();
        load_bytes(bytes);
        dump(name + " load", false);
        load_bytes(base);
        stand_at_root();
        read_bytes(bytes);
        dump(name + " merge", false);
    }
}

}  // namespace

int main(int argc, char** argv) {
    test_backend_reset();
    start_graphics();
    for (int shape = 0; shape < SHAPE_COUNT; ++shape)
        for (int nodes : {1000, 4000, 8000}) shape_steps(shape, nodes);
    for (int k = 1; k < argc; ++k) corpus_steps(argv[k]);
    return 0;
}
