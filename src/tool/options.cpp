// The command line of a command, read with its table of options: the
// arguments taken, the values checked, the checks of the command's row made
// (an input, an output, an output that is an input, --force), and the
// command's --help and usage line made from the same table, so what the help
// promises is what the parser takes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tool/tool.h"

constexpr std::size_t HELP_WIDTH = 79;   // no line of a help is wider

int tool_usage(const char* command, const char* problem) {
    // The problem may quote what was typed.
    std::fprintf(stderr, "%s: %s: %s\nTry '%s %s --help'.\n", tool_name, command, tool_shown(problem).c_str(), tool_name,
                 command);
    return EXIT_USAGE;
}

static int usage_about(const char* command, const std::string& problem) {
    return tool_usage(command, problem.c_str());
}

// ---------------------------------------------------------------------------
// The help

static int takes_value(const tool_option* o) { return o->value_name != nullptr; }

// -o, or another way to name what the command writes (--into).
static int is_output(const tool_option* o) { return o->kind == OPT_OUTPUT || o->kind == OPT_INTO; }

static int output_count(const tool_option* options) {
    int count = 0;
    for (const tool_option* o = options; o->kind != OPT_END; ++o) count += is_output(o);
    return count;
}

static std::string option_words(const tool_option* o) {
    return takes_value(o) ? std::string(o->name) + " " + o->value_name : std::string(o->name);
}

// The outputs as the usage line names them: "-o OUT.DAT", "[-o OUT.txt]" or
// "(-o OUT.DAT | --into LIB.DAT)".
static std::string outputs_words(const tool_command* c) {
    std::string words;
    for (const tool_option* o = c->options; o->kind != OPT_END; ++o) {
        if (!is_output(o)) continue;
        words += (words.empty() ? "" : " | ") + option_words(o);
    }
    if (words.empty()) return words;
    if (!(c->checks & TOOL_WRITES_REQUIRED)) return "[" + words + "]";
    return output_count(c->options) > 1 ? "(" + words + ")" : words;
}

// The words of the usage line after the command's name, one an option.
static std::vector<std::string> usage_words(const tool_command* c) {
    std::vector<std::string> words{c->inputs};
    int outputs_named = 0;
    for (const tool_option* o = c->options; o->kind != OPT_END; ++o) {
        if (is_output(o)) {
            if (!outputs_named++) words.push_back(outputs_words(c));
            continue;
        }
        words.push_back("[" + option_words(o) + "]");
    }
    return words;
}

std::string tool_synopsis(const tool_command* command) {
    std::string synopsis = std::string(command->name) + " " + command->inputs;
    std::string outputs = outputs_words(command);
    return outputs.empty() ? synopsis : synopsis + " " + outputs;
}

// Words on lines no wider than HELP_WIDTH, the first line after lead, the
// others after indent spaces, one space between two words; a word is never
// broken.
static void print_wrapped(const std::string& lead, const std::vector<std::string>& words, std::size_t indent) {
    std::string line = lead;
    int fresh = 1;   // no word on the line yet
    for (const std::string& w : words) {
        if (!fresh && line.size() + 1 + w.size() > HELP_WIDTH) {
            std::printf("%s\n", line.c_str());
            line = std::string(indent, ' ');
            fresh = 1;
        }
        line += (fresh ? "" : " ") + w;
        fresh = 0;
    }
    std::printf("%s\n", line.c_str());
}

static std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t space = text.find(' ', at);
        if (space == std::string::npos) space = text.size();
        if (space > at) words.push_back(text.substr(at, space - at));
        at = space + 1;
    }
    return words;
}

// An option's help as words to wrap; a number's range ("N from 1 to 16")
// follows as one piece.
static std::vector<std::string> option_help(const tool_option* o) {
    std::vector<std::string> words = split_words(o->help);
    if (o->kind == OPT_NUMBER) {
        if (!words.empty()) words.back() += ";";
        words.push_back(std::string(o->value_name) + " from " + std::to_string(o->low) + " to " +
                        std::to_string(o->high));
    }
    return words;
}

static void print_options(const tool_option* options) {
    std::size_t width = 0;
    for (const tool_option* o = options; o->kind != OPT_END; ++o) {
        if (option_words(o).size() > width) width = option_words(o).size();
    }
    const std::size_t column = 2 + width + 2;
    for (const tool_option* o = options; o->kind != OPT_END; ++o) {
        std::string lead = "  " + option_words(o);
        lead.resize(column, ' ');
        print_wrapped(lead, option_help(o), column);
    }
}

void tool_print_help(const tool_command* c) {
    // The lines after the first begin under the command's name.
    const std::string start = std::string("Usage: ") + tool_name + " ";
    print_wrapped(start + c->name + " ", usage_words(c), start.size());
    std::fputs(c->about, stdout);
    if (c->options[0].kind != OPT_END) {
        std::printf("\n");
        print_options(c->options);
    }
    std::printf("\n");
    std::fputs(c->notes, stdout);
}

// ---------------------------------------------------------------------------
// Reading the arguments

// 1 when argument looks like an option ("-x", "--x"; "-" alone is a name).
static int is_option(const char* argument) {
    return argument[0] == '-' && argument[1] != '\0';
}

static int help_asked(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

static const tool_option* find_option(const tool_option* options, const char* name) {
    for (const tool_option* o = options; o->kind != OPT_END; ++o) {
        if (std::strcmp(o->name, name) == 0) return o;
    }
    return nullptr;
}

// Every option's value as it stands before the arguments: the defaults, so a
// command run twice in one process starts the same way both times.
static void set_defaults(const tool_option* options, tool_args* args) {
    args->inputs.clear();
    args->output = nullptr;
    args->into = nullptr;
    args->force = 0;
    for (const tool_option* o = options; o->kind != OPT_END; ++o) {
        if (o->kind == OPT_FLAG) *o->number = 0;
        if (o->kind == OPT_NUMBER) *o->number = o->number_default;
        if (o->kind == OPT_TEXT) *o->text = o->text_default;
    }
}

// The option's value, or the option alone, where it belongs; a number is
// kept as given (in numbers, by the option's place) and checked later.
static void take_option(const tool_option* o, const char* value, tool_args* args, const char** numbers,
                        const tool_option* options) {
    switch (o->kind) {
    case OPT_FLAG: *o->number = 1; break;
    case OPT_TEXT: *o->text = value; break;
    case OPT_NUMBER: numbers[o - options] = value; break;
    case OPT_OUTPUT: args->output = value; break;
    case OPT_INTO: args->into = value; break;
    case OPT_FORCE: args->force = 1; break;
    case OPT_END: break;
    }
}

// The arguments read left to right; TOOL_GO_ON, EXIT_DONE after the help,
// or EXIT_USAGE.
static int read_arguments(const tool_command* c, int argc, char** argv, tool_args* args, const char** numbers) {
    int options_end = 0;   // after "--" every argument is an input, whatever it looks like
    for (int i = 1; i < argc; ++i) {
        if (!options_end && std::strcmp(argv[i], "--") == 0) {
            options_end = 1;
            continue;
        }
        if (!options_end && help_asked(argv[i])) {
            tool_print_help(c);
            return EXIT_DONE;
        }
        if (options_end || !is_option(argv[i])) {
            if ((c->checks & TOOL_ONE_INPUT) && !args->inputs.empty()) {
                return usage_about(c->name, std::string("one ") + c->input_noun + " at a time");
            }
            args->inputs.push_back(argv[i]);
            continue;
        }
        const tool_option* o = find_option(c->options, argv[i]);
        if (o == nullptr) return usage_about(c->name, std::string("unknown option '") + argv[i] + "'");
        if (takes_value(o) && i + 1 >= argc) return usage_about(c->name, std::string(argv[i]) + " needs a value");
        take_option(o, takes_value(o) ? argv[++i] : nullptr, args, numbers, c->options);
    }
    return TOOL_GO_ON;
}

// ---------------------------------------------------------------------------
// Checking them

// A number as strtol reads it, the whole text and within the range.
static int read_number(const char* text, const tool_option* o) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < o->low || value > o->high) return 0;
    *o->number = static_cast<int>(value);
    return 1;
}

// The values that name something (a charset, a line of moves) first, then
// the numbers, each in the order of the table.
static int check_values(const tool_command* c, const char* const* numbers) {
    for (const tool_option* o = c->options; o->kind != OPT_END; ++o) {
        if (o->kind != OPT_TEXT || o->check == nullptr || *o->text == nullptr) continue;
        const char* problem = o->check(*o->text);
        if (problem != nullptr) return tool_usage(c->name, problem);
    }
    for (const tool_option* o = c->options; o->kind != OPT_END; ++o) {
        const char* given = numbers[o - c->options];
        if (o->kind != OPT_NUMBER || given == nullptr || read_number(given, o)) continue;
        return usage_about(c->name, std::string(o->name) + " takes " + o->number_noun + " from " +
                                        std::to_string(o->low) + " to " + std::to_string(o->high));
    }
    return TOOL_GO_ON;
}

// An output named when one is required: "no output file given (-o OUT.DAT)",
// or, with a second way to name it, exactly one of them.
static int check_outputs(const tool_command* c, const tool_args* args) {
    if (!(c->checks & TOOL_WRITES_REQUIRED)) return TOOL_GO_ON;
    const tool_option* ways[2] = {nullptr, nullptr};
    int count = 0;
    for (const tool_option* o = c->options; o->kind != OPT_END && count < 2; ++o) {
        if (is_output(o)) ways[count++] = o;
    }
    int given = (args->output != nullptr) + (args->into != nullptr);
    if (count == 1 && given == 0) return usage_about(c->name, "no output file given (" + option_words(ways[0]) + ")");
    if (count == 2 && given != 1) {
        return usage_about(c->name, "give either " + option_words(ways[0]) + " or " + option_words(ways[1]));
    }
    return TOOL_GO_ON;
}

static int check_arguments(const tool_command* c, const tool_args* args, const char* const* numbers) {
    int status = TOOL_GO_ON;
    if (!(c->checks & TOOL_VALUES_LAST) && (status = check_values(c, numbers)) != TOOL_GO_ON) return status;
    if ((c->checks & (TOOL_ONE_INPUT | TOOL_INPUTS)) && args->inputs.empty()) {
        return usage_about(c->name, std::string("no ") + c->input_noun + " given");
    }
    if ((status = check_outputs(c, args)) != TOOL_GO_ON) return status;
    if ((c->checks & TOOL_VALUES_LAST) && (status = check_values(c, numbers)) != TOOL_GO_ON) return status;
    const char* written = args->output != nullptr ? args->output : args->into;
    if ((c->checks & TOOL_OUTPUT_NOT_INPUT) && tool_refuse_input_as_output(written, args->inputs)) return EXIT_FAILED;
    // A library written in place exists; only a new output is refused.
    if ((c->checks & TOOL_FORCE) && args->output != nullptr && tool_refuse_existing(args->output, args->force)) {
        return EXIT_FAILED;
    }
    return TOOL_GO_ON;
}

int tool_parse_args(const tool_command* command, int argc, char** argv, tool_args* args) {
    tool_begin_command();
    set_defaults(command->options, args);
    int count = 0;
    while (command->options[count].kind != OPT_END) ++count;
    std::vector<const char*> numbers(static_cast<std::size_t>(count) + 1, nullptr);
    int status = read_arguments(command, argc, argv, args, numbers.data());
    if (status != TOOL_GO_ON) return status;
    return check_arguments(command, args, numbers.data());
}

int tool_run_command(int argc, char** argv) {
    const tool_command* command = argc > 0 ? tool_find_command(argv[0]) : nullptr;
    if (command == nullptr) return EXIT_USAGE;
    tool_args args{};
    int status = tool_parse_args(command, argc, argv, &args);
    return status == TOOL_GO_ON ? command->run(&args) : status;
}
