#include "tool_run.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <filesystem>

#include "state/state.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "tool/tool.h"

tool_result run_tool(const std::vector<std::string>& args) {
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (args.empty() || tool_find_command(args[0].c_str()) == nullptr) return {-1, "", "no such command"};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = tool_run_command(static_cast<int>(args.size()), argv.data());
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {status, out, err};
}

void set_fixture_date(const char* path) {
    std::tm when{};
    when.tm_year = 2021 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 4;
    when.tm_hour = 5;
    when.tm_min = 6;
    when.tm_sec = 8;
    when.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&when);
    const utimbuf times{stamp, stamp};
    ASSERT_EQ(utime(path, &times), 0) << path;
}

void copy_fixture(const char* name) {
    std::filesystem::copy_file(std::string(TOVREK_TOOL_FIXTURES) + "/" + name, name,
                               std::filesystem::copy_options::overwrite_existing);
    set_fixture_date(name);
}

void write_dated(const char* path, const std::string& bytes) {
    harness_write_file(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    set_fixture_date(path);
}

std::string file_text(const char* path) {
    std::vector<std::uint8_t> bytes = harness_read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string too_many_moves() {
    file_bytes f;
    f.record(120, 0);
    for (int b = 0; b < 40; ++b) {
        f.record(square_at(b % 15 + 1, 1 + b / 15), b < 39 ? FLAG_SIBLING : 0);
        for (int k = 0; k < 200; ++k) f.record(200, k == 199 ? FLAG_LEAF : 0);
    }
    return f.bytes;
}
