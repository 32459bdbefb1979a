#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "state/geometry.h"
#include "app/command_loop.h"
#include "app/startup.h"
#include "files/names.h"
#include "platform/test_backend.h"
#include "screen/screen.h"

namespace fs = std::filesystem;

static fs::path current_dir;

static void remove_current_dir() {
    if (current_dir.empty()) return;
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(current_dir, ec);
    current_dir.clear();
}

std::string harness_fresh_dir() {
    static bool registered = false;
    if (!registered) {
        std::atexit(remove_current_dir);
        registered = true;
    }
    remove_current_dir();
    char templ[] = "/tmp/tovrek-test-XXXXXX";
    char* made = mkdtemp(templ);
    if (made == nullptr) std::abort();
    current_dir = made;
    fs::current_path(current_dir);
    // What the editor remembers outside the libraries stays in the test's folder.
    setenv("XDG_CONFIG_HOME", (current_dir / "config").c_str(), 1);
    test_backend_reset();
    return current_dir.string();
}

int harness_screen() {
    harness_fresh_dir();
    std::int16_t driver = 0;
    std::int16_t mode = 0;
    if (screen_open(&driver, &mode) != 0) return 0;
    screen_set_colours();
    screen_clear();
    return 1;
}

std::uint8_t board_square(int column, int row) {
    return square_at(column, row);
}

void harness_open(const char* name) {
    list_library_files();
    std::snprintf(file_name, sizeof file_name, "%s", name);
    if (!make_file_names(file_name, dat_path, bak_path)) std::abort();
    open_library();
    command_loop_start();
}

int harness_keys(const std::string& script) {
    test_keys(script);
    try {
        while (!command_step()) {
        }
        return 1;
    } catch (const test_keys_exhausted&) {
        return 0;
    }
}

int harness_program(const std::string& console_input, const std::string& keys) {
    test_console_input(console_input);
    test_keys(keys);
    try {
        return tovrek_main();
    } catch (const test_keys_exhausted&) {
        return -1;
    } catch (const test_exit& e) {
        return e.status;
    }
}

std::vector<std::uint8_t> harness_read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void harness_write_file(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
