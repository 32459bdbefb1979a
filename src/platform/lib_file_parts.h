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
    STREAM_WRITE_DEVICE,
    STREAM_WRITE_MEMORY
};

extern int lf_stream;                    // the open stream's stream_kind
extern int lf_fd;                        // its descriptor, -1 for none or memory

// lib_file.cpp
void lf_begin_open();                    // drops any open stream, clears buffer and error
int lf_flush_buffer();                   // what the buffer holds to lf_fd, one counted operation
int lf_write_failed();                   // 1 once a write of the open stream failed
int lf_sync_file();                      // fsync of lf_fd, one counted operation
int lf_close_file();                     // close of lf_fd, one counted operation; lf_fd is released

// file_replace.cpp
int lf_commit_replace();
int lf_commit_new();
int lf_commit_in_place();
int lf_commit_device();
// Drops what an unfinished write holds besides lf_fd: its temporary file,
// the lock, the directory, the staged bytes.
void lf_abandon_write();
// What a read finds of a torn in-place save of the file open as fd.
void lf_note_unfinished(int fd);
// An in-place write keeps its bytes in memory until the commit.
void lf_stage_bytes(const std::uint8_t* data, std::size_t size);

// file_faults.cpp
void lf_set_error(const char* operation, int error);
void lf_set_error_text(const char* text);
void lf_clear_error();
int lf_injected_failure();               // counts one operation; 1 when it is to fail
int lf_counted_open(const char* path, int flags, mode_t mode);
int lf_counted_openat(int dir, const char* path, int flags, mode_t mode);
