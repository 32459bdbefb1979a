// Adding a table: the file is merged by the reader, and the save learns
// when the table was the library's own file.
#include "files/table.h"

#include "files/names.h"
#include "files/reader.h"
#include "files/writer.h"
#include "platform/lib_file.h"

int add_table_from(const char* path) {
    // Taken before the read, so a change made while it runs still shows.
    lf_identity library_file;
    lf_identity table_file;
    lf_identity_of(dat_path, &library_file);
    lf_identity_of(path, &table_file);
    if (!read_library_file(path)) return 0;
    // The library's own file, another writer's save perhaps, is now in the
    // library: saving over it needs no question.
    if (lf_same_file(&library_file, &table_file) && read_was_whole()) note_library_file_merged(&library_file);
    return 1;
}
