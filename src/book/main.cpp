// pbrain-tovrek: a library of TOVREK as an opening book for any manager of
// engines. It reads the library once, builds its position index, then
// answers the protocol's commands on standard input, one a line, on
// standard output, flushed after every line, until END or the end of its
// input.
//   pbrain-tovrek --book FILE [--engine CMD] [--random] [--seed N]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "book/book.h"
#include "book/protocol.h"

constexpr int EXIT_PLAYED = 0;
constexpr int EXIT_UNREADABLE = 1;
constexpr int EXIT_USAGE = 2;

static const char* program = "pbrain-tovrek";

static void usage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: %s --book FILE [--engine CMD] [--random] [--seed N]\n"
                 "An engine of the five-in-a-row engine protocol that plays from a TOVREK library.\n\n"
                 "  --book FILE    the library: its replies are played while the game is in it,\n"
                 "                 in any orientation of the board and any order of the moves\n"
                 "  --engine CMD   out of the book, ask this engine (a command line, run without\n"
                 "                 a shell); without one, or when it fails, play a VCF when there\n"
                 "                 is one, else a legal move near the stones\n"
                 "  --random       any of the book's replies, not the first\n"
                 "  --seed N       the seed of --random's choice (else one of the system's)\n"
                 "  --help, --version\n",
                 program);
}

// A MESSAGE line goes out with the answer it comes before, in one write.
static void put_line(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    if (std::strncmp(text, "MESSAGE ", 8) != 0) std::fflush(stdout);
}

static int seed_of(const char* text, std::uint32_t* seed) {
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v > 0xffffffffull || text[0] == '-') return 0;
    *seed = static_cast<std::uint32_t>(v);
    return 1;
}

// The file's name without its folders, for ABOUT.
static const char* file_part(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

int main(int argc, char** argv) {
    book_options options = {0, 0, "", ""};
    const char* book = nullptr;
    int seeded = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        int has_value = i + 1 < argc;
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            usage(stdout);
            return EXIT_PLAYED;
        } else if (std::strcmp(a, "--version") == 0) {
            std::printf("%s %s\n", program, TOVREK_VERSION);
            return EXIT_PLAYED;
        } else if (std::strcmp(a, "--book") == 0 && has_value) {
            book = argv[++i];
        } else if (std::strcmp(a, "--engine") == 0 && has_value) {
            options.engine = argv[++i];
        } else if (std::strcmp(a, "--random") == 0) {
            options.random = 1;
        } else if (std::strcmp(a, "--seed") == 0 && has_value) {
            if (!seed_of(argv[++i], &options.seed)) {
                std::fprintf(stderr, "%s: --seed %s: not a whole number 0..4294967295\n", program, argv[i]);
                return EXIT_USAGE;
            }
            seeded = 1;
        } else {
            std::fprintf(stderr, "%s: %s%s\n", program, a,
                         a[0] == '-' && std::strncmp(a, "--", 2) == 0 && !has_value ? ": a value is missing"
                                                                                      : ": unknown argument");
            usage(stderr);
            return EXIT_USAGE;
        }
    }
    if (book == nullptr) {
        std::fprintf(stderr, "%s: no library given (--book FILE)\n", program);
        usage(stderr);
        return EXIT_USAGE;
    }
    if (!seeded) options.seed = std::random_device{}();
    options.book_name = file_part(book);
    book_load_report report;
    if (!book_load(book, &report)) {
        std::fprintf(stderr, "%s: %s: %s\n", program, book, report.problem);
        return EXIT_UNREADABLE;
    }
    if (report.damaged) std::fprintf(stderr, "%s: %s: %s; the book is what could be read\n", program, book, report.problem);
    protocol_start(&options);
    char line[4096];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::size_t n = std::strlen(line);
        // A line longer than the buffer: the rest of it is dropped.
        if (n == sizeof line - 1 && line[n - 1] != '\n') {
            int c;
            while ((c = std::fgetc(stdin)) != EOF && c != '\n') {}
        }
        if (!protocol_line(line, put_line)) break;
    }
    protocol_stop();
    return EXIT_PLAYED;
}
