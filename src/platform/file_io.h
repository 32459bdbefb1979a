// What every kind of library-file stream is built of: the stream struct,
// the table of operations each kind fills, and the low-level pieces the
// stream's calls with its reading and memory kinds (lib_file_stream.cpp)
// and the kinds that replace or create a file (file_replace.cpp) share: the buffer's flush, sync and close, the
// counted open, the error text and the tests' fault injection. Included only
// by the platform's own file code; everyone else holds an lf_file* from
// lib_file.h and never sees its fields.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "platform/lib_file.h"

// A kind's operations. The reading kinds have refill and no write or
// commit; the writing kinds the other way round. close drops what the open
// holds (a half-written file goes with it) and leaves the stream closed.
struct lf_file_ops {
    lf_window (*refill)(lf_file* f);   // the next window, empty at the end
    int (*write)(lf_file* f, const std::uint8_t* data, std::size_t size);
    int (*commit)(lf_file* f);         // called with the stream already closed
    void (*close)(lf_file* f);
};

constexpr std::size_t LF_BUFFER_SIZE = 64 * 1024;

struct lf_file {
    const lf_file_ops* ops;            // io_closed_ops when nothing is open
    int fd;                            // -1 for none or memory
    std::uint8_t buffer[LF_BUFFER_SIZE];
    std::size_t length;                // bytes held in buffer
    const std::uint8_t* next;          // the read window: next..end-1 unread
    const std::uint8_t* end;
    int at_end;
    std::size_t total;                 // bytes read from the file so far
    int cut;                           // the read stopped at LF_READ_LIMIT
    int read_error;                    // errno of a read that failed, 0 for none
    std::time_t mtime;                 // last-write time of the file being read
    int unfinished;                    // the file read carries a torn in-place save's mark
    char unfinished_copy[4096];        // the copy the mark names, "" for none
    std::uint8_t* memory;              // the memory the writing memory kind fills
    std::size_t memory_capacity;
    std::size_t memory_size;
    int write_failed;                  // once a write of the open stream failed
};

extern const lf_file_ops io_closed_ops;

// The one stream, with whatever was open on it dropped and its buffer,
// window and error cleared. One stream is open at a time.
lf_file* io_begin_open();

// Writes all of data to fd, again after a signal; 0 when a write fails,
// errno saying why (ENOSPC for a write that took nothing).
int io_write_fd(int fd, const std::uint8_t* data, std::size_t size);
// Writes all of data to f->fd; with counted set, every write(2) call is one
// operation of the fault injection.
int io_write_all(lf_file* f, const std::uint8_t* data, std::size_t size, int counted);
// Fills the buffer as byte after byte would: a full buffer goes to empty
// only when another byte comes, so the write(2) calls are the same whatever
// the blocks.
int io_buffered_write(lf_file* f, const std::uint8_t* data, std::size_t size, int (*empty)(lf_file* f));
int io_write_out(lf_file* f);          // empty for a file: the full buffer written, counted
int io_flush(lf_file* f);              // what the buffer holds to fd, one counted operation
int io_sync(lf_file* f);               // fsync of fd, one counted operation
int io_close(lf_file* f);              // close of fd, one counted operation; fd is released
void io_close_quietly(lf_file* f);     // close of fd without a count or an error

// The mark a torn in-place save leaves on the file; its value names the copy
// of the old bytes.
extern const char IO_UNFINISHED_MARK[];

// Makes path and whatever of its parents is missing, each made mode 0700;
// 1 when path is a directory then, else 0 with errno set.
int io_make_directories(const char* path);
// The program's own directory for what cannot be kept beside a file:
// $XDG_STATE_HOME/tovrek, or ~/.local/state/tovrek. With create set it is
// made, with its missing parents. 0 when there is no home to put it in or it
// could not be made (errno says why).
int io_state_directory(char* dir, std::size_t size, int create);
// Where an in-place save keeps the copy of the old bytes of the file open as
// fd: beside it as ".NAME.unfinished" (0 when the kernel cannot name the
// file's directory), or in the state directory under the file's device and
// inode.
int io_copy_beside(int fd, char* path, std::size_t size);
int io_copy_in_state_directory(int fd, char* path, std::size_t size, int create);
// 1 when the file open as fd was being written in place by a save that never
// finished: it carries the mark, or (on a file system without the mark's
// attributes, or where it could not be set) a copy of the save is still
// where the save keeps it, made since the file itself came to be. copy gets
// the copy's path, "" when none is there.
int io_find_unfinished(int fd, char* copy, std::size_t size);

void io_set_error(const char* operation, int error);
void io_set_error_text(const char* text);
void io_clear_error();
const char* io_error();
int io_injected_failure();             // counts one operation; 1 when it is to fail
void io_fail_operation(int n);
int io_operation_count();
int io_counted_open(const char* path, int flags, mode_t mode);
// read(2) with the tests' injected read failure: total bytes were read so
// far; once the set number was, the read fails with EIO.
ssize_t io_read(int fd, void* into, std::size_t want, std::size_t total);
void io_fail_reads_after(std::size_t bytes);
