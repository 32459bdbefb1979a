// The library-file stream: one struct per open file, handed out by the opens
// as an lf_file* and passed to every call; each kind of stream (a read of a
// file or of memory; a write that replaces a file, atomically where it can,
// else in place; a write of a new file, of a device or FIFO, or to memory)
// has its own table of operations behind it (file_io.h), and no caller sees
// its fields. One stream is open at a time: an open drops the stream open
// before it, a half-written file with it. The calls live in
// lib_file_stream.cpp and file_replace.cpp. Called only by src/files, by the
// game-record formats' merge and by the command-line tool's output
// (src/tool), which writes every file through it.
#pragma once
#include <cstddef>
#include <cstdint>

struct lf_file;

// Reading. Only ordinary files are opened, and a read ends after
// LF_READ_LIMIT bytes, beyond any library the largest pool and comment area
// could hold (two bytes a move and the comments with their pad bytes), so
// that no file (one under /proc, say) keeps the reader going.
constexpr std::size_t LF_READ_LIMIT = std::size_t{256} << 20;
lf_file* lf_open_read(const char* path);    // nullptr when it failed or is no ordinary file
lf_file* lf_open_read_memory(const std::uint8_t* data, std::size_t size);
// The read window: bytes next..end-1 are ready, so a reader's byte loop
// costs no call. lf_window_of hands out what is unread; a reader that took
// bytes of it gives back how far it got with lf_consumed. lf_refill, once
// the window is read to its end, hands out the next one, empty (next ==
// end) at the end of the stream. A file's window is empty until the first
// refill; a memory stream's is all of it from the open.
struct lf_window {
    const std::uint8_t* next;
    const std::uint8_t* end;
};
lf_window lf_window_of(lf_file* f);
void lf_consumed(lf_file* f, const std::uint8_t* next);   // next lies in the window last handed out
lf_window lf_refill(lf_file* f);
int lf_read_byte(lf_file* f);               // 0..255, or -1 at end
int lf_read_cut(lf_file* f);   // 1 when the read ended at LF_READ_LIMIT with bytes left
// 1 when the read ended because read(2) failed (a failing disk, a pulled
// stick, a soft network mount): the bytes before it were delivered, the
// rest of the file never was. lf_error() has the reason.
int lf_read_failed(lf_file* f);
// 1 when the file read was being written in place by a save that never
// finished (the program or the machine died in the middle): its bytes may be
// part new, part old. The save's mark on the file tells, or, where the file
// system cannot keep the mark, the save's copy still there. lf_unfinished_copy()
// names that synced copy of the file as it was before that save, or is ""
// when it is gone.
int lf_read_unfinished(lf_file* f);
const char* lf_unfinished_copy(lf_file* f);
// Last-write stamp of the open file in the packed DOS form (years before 1980
// count as 1980). Memory streams give 1980-01-01 00:00:00.
void lf_stamp(lf_file* f, std::uint16_t* dos_date, std::uint16_t* dos_time);
void lf_close_read(lf_file* f);             // a writing stream is left as it is

// Which file a path names, and in which state: its device and inode, size,
// and modification and change times to the nanosecond. exists is 0 when nothing is there.
struct lf_identity {
    int exists;
    std::uint64_t device;
    std::uint64_t inode;
    std::int64_t size;
    std::int64_t mtime_sec;
    std::int64_t mtime_nsec;
    // Any change to the file, its bytes put back to the same size and
    // modification time included, moves its ctime.
    std::int64_t ctime_sec;
    std::int64_t ctime_nsec;
    // The name itself as a symbolic link: link is 1 and these name it.
    int link;
    std::uint64_t link_device;
    std::uint64_t link_inode;
};
void lf_identity_of(const char* path, lf_identity* id);   // follows symbolic links, and notes the link
int lf_same_identity(const lf_identity* a, const lf_identity* b);
int lf_same_file(const lf_identity* a, const lf_identity* b);   // both exist: same device and inode
void lf_written_identity(lf_identity* id);   // the file the last successful lf_commit left
// 1 when the last lf_commit failed after changing the old file's state (not
// its bytes: a second name it took and gave back moves its ctime);
// lf_written_identity then gives the old file as the failed commit left it.
int lf_old_file_touched();

// Writing. Each open returns the stream, or nullptr with nothing created.
// lf_open_replace fails as opening path for writing would (no file the
// process may not write is replaced; a link to nothing is not followed). The
// kernel resolves the name, so its rules for links in shared directories
// apply. It writes a temporary file beside the file that lf_commit renames
// over it, with its owner, group, mode, ACL and extended attributes; where
// those cannot be kept (or cannot all be seen: the trusted.* attributes of
// a process without the administrator's rights), where the file has other
// hard links or where the directory refuses the temporary file, it writes
// the file in place at lf_commit instead (a synced copy of the old bytes
// kept, beside the file or in the user's state directory, until the new ones
// are complete; the size limit and the space checked first, so nothing
// changes unless all of it can be written). It holds an advisory lock on the
// file from the open to the commit, so two writers take turns.
lf_file* lf_open_replace(const char* path);
// What the next lf_open_replace may find at its path: the file in this state
// (or nothing, when id->exists is 0), checked under the lock; anything else
// fails the open with lf_changed() set. A symbolic link at the path is
// followed only when follow_link is set and it is the link id names; any
// other link is replaced as a name, its file left alone. Without a call the
// open checks nothing and follows links.
void lf_expect(const lf_identity* id, int follow_link);
int lf_changed();                       // 1 when the last open found another file than expected
// A temporary (or unnamed) file that lf_commit links to path, never over an
// existing one. New files get mode 0666 less the umask.
lf_file* lf_open_new(const char* path);
// With devices allowed (the command-line tool's outputs), lf_open_new and
// lf_open_replace write an existing FIFO or character device (/dev/stdout to
// a pipe, a terminal, /dev/null) straight through: nothing is replaced, so
// there is nothing to keep. Otherwise such a path is refused as no ordinary
// file.
void lf_allow_devices(int allow);
lf_file* lf_open_write_memory(std::uint8_t* buffer, std::size_t capacity);
int lf_write_byte(lf_file* f, int byte);   // 1, or 0 once any write failed
// The same for size bytes at once: the stream sees exactly what as many
// lf_write_byte calls would give it, in the same write(2) calls.
int lf_write_block(lf_file* f, const std::uint8_t* data, std::size_t size);
// Flushes, syncs, closes and renames or links. Returns 1 when the data is on
// disk; on 0 no temporary file remains and the old file is as it was (written
// in place: as it was when the failure came before the first byte). The
// stream is closed either way; a stream open for reading is refused.
int lf_commit(lf_file* f);
std::size_t lf_memory_size(lf_file* f);  // bytes written to the memory stream, kept after its commit
const char* lf_error();                  // short reason for the last failure

// Fault injection for tests: make the nth file operation from now (1-based)
// fail. 0 disables. Only writing streams count: each open(2) of the file
// written or replaced (a replace opens the old file first, as writing into
// it would, then the temporary file); each write(2) call that empties the
// full buffer during lf_write_byte ('write'); at lf_commit, the flush of what
// is left in the buffer as one 'flush' (even when nothing is left, and
// however many write(2) calls it takes); the file's fsync; its close; for a
// replace written to an unnamed file the link that names it, then the
// rename; for a new file the link; and the directory sync (its open, fsync
// and close together) as one more fsync. Replacing a symbolic link as a name
// counts its open as the one of the old file. Written in place, the
// commit counts the reservation, the write (one, however many calls),
// the truncation, the fsync and the close. A failed write, flush or
// reservation reports ENOSPC, every other failed operation EIO. The nth
// operation fails once; the count goes on.
void lf_fail_operation(int n);
// Fault injection for tests: every file read fails with EIO once this many
// bytes of it were read (0 disables), as a failing disk does mid-file.
void lf_fail_reads_after(std::size_t bytes);
int lf_operation_count();                // operations since the last lf_fail_operation
