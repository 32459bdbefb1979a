// tovrek-lib recover: a library's journal applied without the window, by
// the editor's own recovery: the file loaded as the editor loads it, the
// journal checked against it and replayed change by change.
#include <cstdio>
#include <string>

#include "state/state.h"
#include "tool/tool.h"
#include "undo/history.h"
#include "undo/journal.h"

const char recover_about[] =
    "Applies the journal TOVREK keeps beside FILE (the changes made since it was\n"
    "last saved, left there when the editor or the machine stopped) exactly as\n"
    "the editor's own recovery does. Without -o, FILE is saved with the changes\n"
    "and the journal, now in it, goes; with -o, the library goes to OUT.DAT and\n"
    "FILE and its journal stay as they are. A journal that belongs to another\n"
    "file, was written for another version of FILE or fails its checksums is\n"
    "refused and left alone; so is one an editor is writing now.\n";

const tool_option recover_options[] = {
    tool_output("OUT.DAT", "write the recovered library here instead of over FILE"),
    tool_force("replace OUT.DAT when it exists"),
    {},
};

const char recover_notes[] =
    "Exit status: 0 when the journal was applied whole and the library written;\n"
    "1 when there was no journal to apply, it did not belong, a change did not\n"
    "apply or the library could not be written; 2 for a usage error.\n";

// Why a journal found is not applied, in a few words.
const char* journal_refusal(const journal_found* found) {
    switch (found->state) {
    case JOURNAL_NONE: return "none";
    case JOURNAL_CLEAN: return "holds no change";
    case JOURNAL_OTHER_FILE: return "belongs to another file; not applied";
    case JOURNAL_OTHER_VERSION: return "written for another version of the file; not applied";
    case JOURNAL_DAMAGED: return "fails its checksums; not applied";
    case JOURNAL_IN_USE: return "in use: an editor has the library open";
    case JOURNAL_UNREADABLE: return "cannot be read";
    default: return nullptr;
    }
}

static std::string local_time(std::int64_t when) {
    char text[32];
    journal_time_text(when, text, sizeof text);
    return text;
}

// "N changes not saved, made A to B" for info and recover alike.
std::string journal_summary(const journal_found* found) {
    char text[160];
    std::snprintf(text, sizeof text, "%lu change%s not saved, made %s to %s", static_cast<unsigned long>(found->records),
                  found->records == 1 ? "" : "s", local_time(found->first_time).c_str(),
                  local_time(found->last_time).c_str());
    return text;
}

int run_recover(const tool_args* args) {
    const char* file = args->inputs[0];
    journal_found found;
    journal_find(file, &found);
    if (found.state != JOURNAL_CHANGES) {
        std::string why = std::string("journal: ") + journal_refusal(&found);
        journal_release(&found);
        return tool_fail(file, why.c_str());
    }
    if (!tool_load(file) || tool_read_problem() != nullptr) {
        journal_release(&found);
        return tool_fail(file, tool_read_problem() ? tool_read_problem() : tool_open_error());
    }
    history_forget();
    std::uint32_t applied = journal_replay(&found);
    out_open(nullptr, 0);
    out_format("%s: %s; %lu applied\n", tool_shown(file).c_str(), journal_summary(&found).c_str(),
               static_cast<unsigned long>(applied));
    if (found.torn_bytes != 0)
        out_format("  the last %llu bytes were a change cut off while it was written, and are dropped\n",
                   static_cast<unsigned long long>(found.torn_bytes));
    int whole = found.error[0] == '\0';
    if (!whole) {
        out_close();
        journal_release(&found);
        return tool_fail(file, found.error);
    }
    const char* output = args->output ? args->output : file;
    tool_journal_applied = file;
    int written = tool_write_library(output, args->output ? args->force : 1);
    tool_journal_applied = nullptr;
    if (written && args->output == nullptr) journal_remove_found(&found);
    journal_release(&found);
    if (!written) {
        out_close();
        return EXIT_FAILED;
    }
    out_format("%s\n  Saved %lu moves\n", tool_shown(output).c_str(), static_cast<unsigned long>(lib_used));
    return out_close() ? EXIT_DONE : EXIT_FAILED;
}
