// Drives the program the way a person does: a library opened in a fresh
// temporary directory, then key scripts through the real command loop.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A fresh empty working directory (the current directory while the test runs),
// a fresh configuration folder, and a reset test backend, the frame and pane
// off (on with TOVREK_TEST_SURROUND in the environment) and no markers on the
// stones. Removed by the next call and at exit.
std::string harness_fresh_dir();
// A fresh folder with a tmpfs of `size` ("16k") mounted at its `name`, made
// the current folder, and XDG_STATE_HOME at the fresh folder's "state";
// when it goes, the current folder is the fresh one again, the tmpfs is
// unmounted and the variable unset. Needs root; mounted is 0 (the mount's
// reason in why) when the mount failed.
struct harness_tmpfs {
    std::string top;   // the fresh folder
    std::string dir;   // the mounted one
    int mounted;
    std::string why;
    harness_tmpfs(const char* name, const char* size);
    ~harness_tmpfs();
};

// harness_fresh_dir, then the graphics screen opened with the program's
// colours and cleared, as the start-up leaves it. Returns 1 when it opened.
int harness_screen();

// Square code of board point (column, row).
std::uint8_t board_square(int column, int row);

// Opens library NAME in the current directory as the start-up would (listing,
// name rule, graphics, reset, load or create, grid, version line) and follows
// the forced line as the command loop does when it starts.
void harness_open(const char* name);

// Runs command-loop passes on the scripted keys until the script runs out or
// a leave command ends the loop. Returns 1 when the loop ended (quit/restart).
int harness_keys(const std::string& script);

// Runs the whole program (tovrek_main) on console input and keys. Returns the
// exit status, or -1 when the key script ran out first.
int harness_program(const std::string& console_input, const std::string& keys);

// The folder XDG_CONFIG_HOME names for the test: fresh with each
// harness_fresh_dir, empty until the program writes its settings there.
std::string harness_config_dir();

// File helpers on the current directory.
std::vector<std::uint8_t> harness_read_file(const char* path);
void harness_write_file(const char* path, const std::vector<std::uint8_t>& bytes);
