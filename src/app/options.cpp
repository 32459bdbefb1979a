// The editor's command line. Without arguments the editor starts as it
// always has; the options size the arenas, answer the first name prompt,
// and name the rule and the engine the window asks.
#include "app/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/engine_command.h"
#include "app/rule_window.h"
#include "platform/terminal_text.h"
#include "state/state.h"
#include "state/version.h"
#include "undo/journal.h"

const char* start_name = nullptr;

static const char usage_text[] =
    "Usage: tovrek [--nodes N] [--comment-bytes N] [--rule NAME] [--engine COMMAND]\n"
    "              [--engine-time MS] [--no-journal] [NAME]\n"
    "The opening library editor for five-in-a-row, in a window.\n"
    "\n"
    "  NAME               the library to open first (NAME.DAT in the current folder);\n"
    "                     without it TOVREK asks for the name\n"
    "  --nodes N          moves the pool holds, and the free moves left on top of a\n"
    "                     library that needs more (default 8000)\n"
    "  --comment-bytes N  bytes of comments, likewise (default 20000)\n"
    "  --rule NAME        judges each move by freestyle, standard, renju or none\n"
    "                     (default none; F4 changes it in the window)\n"
    "  --engine COMMAND   the five-in-a-row engine A asks for a move, a program\n"
    "                     and its arguments (run directly, no shell); remembered\n"
    "                     for the next starts, --engine \"\" forgets it\n"
    "  --engine-time MS   the engine's time for a move in milliseconds (default\n"
    "                     5000; remembered)\n"
    "  --no-journal       keeps no journal of the changes not saved: a crash loses\n"
    "                     them (a library on a slow network disk, a measurement)\n"
    "  --help             shows this help\n"
    "  --version          shows the version\n"
    "  --                 ends the options: what follows is the NAME\n";

// what is the argument as typed, shown with its control bytes escaped.
static int bad_usage(const char* problem, const char* what) {
    char* shown = escaped_copy(what);
    std::fprintf(stderr, "tovrek: %s%s (try 'tovrek --help')\n", problem, shown != nullptr ? shown : "");
    std::free(shown);
    return 2;
}

// A whole number of decimal digits from 1 to most, or 0.
static std::uint32_t size_value(const char* text, std::uint32_t most) {
    if (text == nullptr || *text == '\0' || std::strlen(text) > 10) return 0;
    for (const char* c = text; *c != '\0'; ++c)
        if (*c < '0' || *c > '9') return 0;
    unsigned long long value = std::strtoull(text, nullptr, 10);
    return value >= 1 && value <= most ? static_cast<std::uint32_t>(value) : 0;
}

// "--name VALUE" or "--name=VALUE": the value (nullptr when it is missing)
// and *i moved past it; nullptr with *i as it was when argv[*i] is another
// option.
static const char* option_value(const char* name, int argc, char** argv, int* i, int* matched) {
    std::size_t length = std::strlen(name);
    const char* arg = argv[*i];
    *matched = std::strncmp(arg, name, length) == 0 && (arg[length] == '\0' || arg[length] == '=');
    if (!*matched) return nullptr;
    if (arg[length] == '=') return arg + length + 1;
    return *i + 1 < argc ? argv[++*i] : nullptr;
}

// The engine's command and time; 1 when argv[*i] was one of them, 0 when
// not, 2 for a bad value (reported).
static int take_engine(int argc, char** argv, int* i, int* status) {
    int matched = 0;
    const char* command = option_value("--engine", argc, argv, i, &matched);
    if (matched) {
        const char* problem = nullptr;
        if (command == nullptr) problem = "--engine needs a command (\"\" forgets the engine)";
        else if (std::strpbrk(command, "\r\n") != nullptr) problem = "--engine takes a command of one line";
        else if (std::strlen(command) > ENGINE_COMMAND_MAX) problem = "--engine takes a command of at most 1000 bytes";
        if (problem == nullptr) {
            engine_option_command = command;
            return 1;
        }
        *status = bad_usage(problem, "");
        return 2;
    }
    const char* ms = option_value("--engine-time", argc, argv, i, &matched);
    if (!matched) return 0;
    engine_option_ms = static_cast<int>(size_value(ms, ENGINE_TIME_MAX));
    if (engine_option_ms != 0) return 1;
    *status = bad_usage("--engine-time takes a whole number of milliseconds from 1 to 3600000", "");
    return 2;
}

struct size_option {
    const char* name;
    std::uint32_t most;
    std::uint32_t* value;
};

// "--name N" or "--name=N"; 1 when argv[*i] was this option (and *i moved
// past its value), 0 when it was not, 2 for a bad value (reported).
static int take_size(const size_option& o, int argc, char** argv, int* i, int* status) {
    int matched = 0;
    const char* text = option_value(o.name, argc, argv, i, &matched);
    if (!matched) return 0;
    *o.value = size_value(text, o.most);
    if (*o.value != 0) return 1;
    char problem[96];
    std::snprintf(problem, sizeof problem, "%s takes a whole number from 1 to %lu", o.name,
                  static_cast<unsigned long>(o.most));
    *status = bad_usage(problem, "");
    return 2;
}

int read_options(int argc, char** argv) {
    std::uint32_t nodes = POOL_NODES_DEFAULT;
    std::uint32_t bytes = INFO_BYTES_DEFAULT;
    game_rule = RULE_NONE;
    window_rule_given = 0;
    engine_option_command = nullptr;
    engine_option_ms = 0;
    const size_option sizes[] = {
        {"--nodes", POOL_NODES_MAX, &nodes},
        {"--comment-bytes", INFO_BYTES_MAX, &bytes},
    };
    int options_end = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options_end || arg[0] != '-' || arg[1] == '\0') {
            if (start_name != nullptr) return bad_usage("more than one NAME: ", arg);
            start_name = arg;
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_end = 1;
            continue;
        }
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--no-journal") == 0) {
            journal_switch_off();
            continue;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("tovrek %s\n%s\n", TOVREK_VERSION, version_line);
            return 0;
        }
        if (std::strcmp(arg, "--rule") == 0 || std::strncmp(arg, "--rule=", 7) == 0) {
            const char* name = arg[6] == '=' ? arg + 7 : (i + 1 < argc ? argv[++i] : nullptr);
            if (name == nullptr) return bad_usage("--rule needs a value", "");
            int rule = rule_from_name(name);
            if (rule < 0) return bad_usage("--rule takes freestyle, standard, renju or none, not ", name);
            game_rule = rule;
            window_rule_given = 1;
            continue;
        }
        int status = 0;
        int taken = take_engine(argc, argv, &i, &status);
        for (const size_option& o : sizes) {
            if (taken != 0) break;
            taken = take_size(o, argc, argv, &i, &status);
        }
        if (taken == 2) return status;
        if (taken == 0) return bad_usage("unknown option ", arg);
    }
    if (!arena_setup(nodes, bytes)) {
        std::fprintf(stderr, "tovrek: not enough memory for %lu moves and %lu comment bytes\n",
                     static_cast<unsigned long>(nodes), static_cast<unsigned long>(bytes));
        return 1;
    }
    return OPTIONS_GO_ON;
}
