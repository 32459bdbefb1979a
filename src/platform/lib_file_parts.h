// What the library-file stream's three parts share: the stream itself
// (lib_file.cpp), the atomic replacement and exclusive creation of a file
// (file_replace.cpp), and the error text with the tests' fault injection
// (file_faults.cpp). Included only by those three files.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

enum stream_kind {
    STREAM_NONE,
    STREAM_READ_FILE,
    STREAM_READ_MEMORY,
    STREAM_WRITE_REPLACE,
    STREAM_WRITE_NEW,
    STREAM_WRITE_IN_PLACE,
    STREAM_WRITE_MEMORY
};

extern int lf_stream;                    // the open stream's stream_kind
extern int lf_fd;                        // its descriptor, -1 for none or memory
extern std::string lf_written_path;      // the temporary file (replace, new) or the file itself (in place)
extern std::string lf_target_path;       // the file a replace renames over, or the new file's name
extern std::string lf_directory_path;    // the directory holding both

// lib_file.cpp
void lf_begin_open();                    // drops any open stream, clears buffer and error
int lf_finish_written_file();            // flush, fsync, close; on failure the file is removed
int lf_sync_file();                      // fsync of lf_fd, one counted operation
int lf_close_file();                     // close of lf_fd, one counted operation; lf_fd is released

// file_replace.cpp
int lf_commit_replace();
int lf_commit_new();
int lf_commit_in_place();
// An in-place write keeps its bytes in memory until the commit.
void lf_stage_bytes(const std::uint8_t* data, std::size_t size);
void lf_drop_staged();
std::string lf_directory_of(const std::string& path);

// file_faults.cpp
void lf_set_error(const char* operation, int error);
void lf_set_error_text(const char* text);
void lf_clear_error();
int lf_injected_failure();               // counts one operation; 1 when it is to fail
int lf_counted_open(const char* path, int flags, mode_t mode);
