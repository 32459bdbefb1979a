#include "harness.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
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
#include "screen/board.h"
#include "screen/pane.h"
#include "screen/screen.h"

namespace fs = std::filesystem;

static fs::path current_dir;
static fs::path config_dir;

static void remove_current_dir() {
    if (current_dir.empty()) return;
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(current_dir, ec);
    current_dir.clear();
    fs::remove_all(config_dir, ec);
    config_dir.clear();
}

// The user's settings of a test live in a folder of its own, never in the
// real ~/.config, and are gone with the test's directory.
static void fresh_config_dir() {
    char templ[] = "/tmp/tovrek-config-XXXXXX";
    char* made = mkdtemp(templ);
    if (made == nullptr) std::abort();
    config_dir = made;
    setenv("XDG_CONFIG_HOME", made, 1);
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
    fresh_config_dir();
    test_backend_reset();
    // The frame and pane are off unless the run asks for the screen tests
    // with them shown (the screen must be the same either way).
    pane_show(std::getenv("TOVREK_TEST_SURROUND") != nullptr);
    board_markers = MARKERS_NONE;
    return current_dir.string();
}

harness_tmpfs::harness_tmpfs(const char* name, const char* size) : top(harness_fresh_dir()), dir(top + "/" + name) {
    std::string options = std::string("size=") + size;
    mounted = mkdir(dir.c_str(), 0755) == 0 && mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted) {
        why = std::strerror(errno);
        return;
    }
    setenv("XDG_STATE_HOME", (top + "/state").c_str(), 1);
    std::filesystem::current_path(dir);
}

harness_tmpfs::~harness_tmpfs() {
    std::filesystem::current_path(top);
    if (mounted) umount2(dir.c_str(), MNT_DETACH);
    unsetenv("XDG_STATE_HOME");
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

std::string harness_config_dir() {
    return config_dir.string();
}

std::vector<std::uint8_t> harness_read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void harness_write_file(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
