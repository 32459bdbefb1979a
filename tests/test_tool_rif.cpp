// RenjuNet's XML archives of games through games and import: told by their
// content, players, rules and tournaments by their ids, results in the one
// form, what could not be carried counted by kind (with the game's id where
// a game's line ends), and a document that is not well-formed XML refused
// whole. The archives are small hand-made ones under tests/data/rif.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/tool_run.h"

namespace {

std::string data_text(const std::string& name) {
    std::ifstream in(std::string(TOVREK_TEST_DATA) + "/rif/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A hand-made archive copied into the fresh folder under another name.
void copy_archive(const char* name, const char* as) {
    write_dated(as, data_text(name));
}

int exists(const char* path) {
    std::ifstream in(path);
    return in.good();
}

// The tree's lines, as dump prints them.
std::string dump_of(const char* library) {
    const tool_result r = run_tool({"dump", library});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

const char small_tree[] =
    "h8\n"
    "  h9\n"
    "    i9 B+ Ren ? - Anna Berg\n"
    "  i9\n"
    "    h10 Draw Eva Ek & Fors - J\xC3\xB6ns \xC3\x85str\xC3\xB6m\n"
    "    j10\n"
    "      j9 W+ Carl Dahl - Anna Berg\n"
    "      i8\n"
    "        i10 B+ Anna Berg - Carl Dahl\n";

}  // namespace

// Four games of known players: a black win, a white win, a draw; names with
// an entity, UTF-8 letters the library holds, and a character reference to
// a letter it cannot hold.
TEST(ToolRif, GamesWithTheirResultsAndPlayers) {
    harness_fresh_dir();
    copy_archive("small.rif", "small.rif");
    const tool_result r = run_tool({"games", "small.rif", "--result", "-o", "OUT.DAT"});
    EXPECT_EQ(r.status, 1) << r.err;   // the one character turned into ?
    EXPECT_EQ(r.err,
              "tovrek-lib: small.rif: characters outside ASCII and the six letters turned into ?: 1\n"
              "tovrek-lib: small.rif: results and players written as the last move's comment: 4\n");
    EXPECT_EQ(dump_of("OUT.DAT"), small_tree);
    // import reads the same games into the same library.
    const tool_result imported = run_tool({"import", "small.rif", "--result", "-o", "IMPORT.DAT"});
    EXPECT_EQ(imported.status, 1) << imported.err;
    EXPECT_EQ(dump_of("IMPORT.DAT"), small_tree);
}

// By the content, not the name: the archive under any name is an archive,
// and an SGF record named .rif is SGF.
TEST(ToolRif, ToldByItsContent) {
    harness_fresh_dir();
    copy_archive("small.rif", "games.xml");
    write_dated("record.rif", "(;GM[4]SZ[15]PB[a]PW[b]RE[B+];B[hh];W[ii])");
    const tool_result r = run_tool({"games", "games.xml", "record.rif", "--result", "-o", "OUT.DAT"});
    EXPECT_NE(r.err.find("tovrek-lib: games.xml: results and players written as the last move's comment: 4\n"),
              std::string::npos)
        << r.err;
    const std::string dump = dump_of("OUT.DAT");
    EXPECT_NE(dump.find("i10 B+ Anna Berg - Carl Dahl\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n  i7 B+ a - b\n"), std::string::npos) << dump;   // SGF's ii is i7
}

// Each kind of fault of an archive: a line that ends on an occupied point,
// off the board or at a move that is no move is reported with the game's
// id; unknown ids, results other than 1, 0 and 0.5 and games without moves
// are counted for the file; the games are kept with "?" where they can be.
TEST(ToolRif, FaultsCountedByKind) {
    harness_fresh_dir();
    copy_archive("faults.rif", "faults.rif");
    const tool_result r = run_tool({"games", "faults.rif", "--result", "-o", "OUT.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "tovrek-lib: faults.rif: game 202: moves on an occupied point left out: 1\n"
              "tovrek-lib: faults.rif: game 202: moves left out with them: 1\n"
              "tovrek-lib: faults.rif: game 203: moves off the board left out: 1\n"
              "tovrek-lib: faults.rif: game 203: moves left out with them: 1\n"
              "tovrek-lib: faults.rif: game 207: moves left out with them: 2\n"
              "tovrek-lib: faults.rif: results and players written as the last move's comment: 3\n"
              "tovrek-lib: faults.rif: results left out: the game's line was cut short: 3\n"
              "tovrek-lib: faults.rif: games without moves left out: 2\n"
              "tovrek-lib: faults.rif: player ids the archive does not name, shown as ?: 1\n"
              "tovrek-lib: faults.rif: rule ids the archive does not name: 1\n"
              "tovrek-lib: faults.rif: tournament ids the archive does not name: 1\n"
              "tovrek-lib: faults.rif: results other than 1, 0 and 0.5, written as ?: 1\n"
              "tovrek-lib: faults.rif: moves not in the h8 notation, each ending its game: 1\n");
    EXPECT_EQ(dump_of("OUT.DAT"),
              "h8\n"
              "  i9\n"
              "    j10 B+ Anna Berg - ?\n"
              "  i8\n"
              "    j8 ? Anna Berg - Carl Dahl\n"
              "  g7\n"
              "    f6 ? Anna Berg - Carl Dahl\n");
}

// What changes nothing written is a note, and leaves the exit status 0:
// ids of rules and tournaments the archive does not name always (neither
// is written), and players' and results without --result.
TEST(ToolRif, UnknownIdsChangeOnlyWhatIsWritten) {
    harness_fresh_dir();
    write_dated("ids.rif",
                "<database><games><game id=\"1\" rule=\"4\" tournament=\"9\" black=\"3\" white=\"4\" bresult=\"x\">"
                "<move>h8 i9</move></game></games></database>");
    const tool_result plain = run_tool({"games", "ids.rif", "-o", "PLAIN.DAT"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err,
              "tovrek-lib: ids.rif: player ids the archive does not name, shown as ?: 2\n"
              "tovrek-lib: ids.rif: rule ids the archive does not name: 1\n"
              "tovrek-lib: ids.rif: tournament ids the archive does not name: 1\n"
              "tovrek-lib: ids.rif: results other than 1, 0 and 0.5, written as ?: 1\n");
    const tool_result result = run_tool({"games", "ids.rif", "--result", "-o", "RESULT.DAT"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(dump_of("RESULT.DAT"), "h8\n  i9 ? ? - ?\n");
}

// Malformed XML is one error with its line and column, and nothing is
// written: no new library, and a library merged into stays as it was.
TEST(ToolRif, MalformedXmlWritesNothing) {
    harness_fresh_dir();
    copy_archive("broken.rif", "broken.rif");
    copy_archive("small.rif", "small.rif");
    const tool_result r = run_tool({"games", "small.rif", "broken.rif", "-o", "OUT.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tovrek-lib: broken.rif: not well-formed XML (mismatched tag) at line 5, column 3; "
                         "nothing written\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(exists("OUT.DAT"));
    ASSERT_EQ(run_tool({"games", "small.rif", "-o", "MINE.DAT"}).status, 0);
    const std::string before = file_text("MINE.DAT");
    const tool_result into = run_tool({"games", "broken.rif", "--into", "MINE.DAT"});
    EXPECT_EQ(into.status, 1);
    EXPECT_EQ(file_text("MINE.DAT"), before);
    const tool_result imported = run_tool({"import", "broken.rif", "-o", "IMPORT.DAT"});
    EXPECT_EQ(imported.status, 1);
    EXPECT_FALSE(exists("IMPORT.DAT"));
}

// --rule and --tournament keep the games whose rule's or tournament's name
// holds the text, case ignored (the tournament's name through the archive's
// own entity); --player and --as as for the other records.
TEST(ToolRif, OnlyTheGamesAskedFor) {
    struct choice_case {
        std::vector<std::string> options;
        const char* last_comments;   // of the library's lines, in dump order
        const char* note;            // on standard error, or ""
    };
    const choice_case cases[] = {
        {{"--rule", "yama"}, "W+ Carl Dahl - Anna Berg|", "games of other rules left out (--rule): 3"},
        {{"--rule", "RIF"}, "B+ Anna Berg - Carl Dahl|", "games of other rules left out (--rule): 3"},
        // A name none of the archive's rules holds: the report says which it has.
        {{"--rule", "renju"}, "", "no rule of the archive is named like 'renju'; its rules: RIF, Yamaguchi, Gomoku\n"},
        {{"--tournament", "open \xC2\xA9"}, "W+ Carl Dahl - Anna Berg|B+ Anna Berg - Carl Dahl|",
         "games of other tournaments left out (--tournament): 2"},
        {{"--tournament", "cup", "--rule", "gomoku"}, "B+ Ren ? - Anna Berg|Draw Eva Ek & Fors - J\xC3\xB6ns \xC3\x85str\xC3\xB6m|",
         "games of other rules left out (--rule): 2"},
        {{"--player", "berg", "--as", "white"}, "B+ Ren ? - Anna Berg|W+ Carl Dahl - Anna Berg|",
         "games of other players left out: 2"},
        {{"--player", "\xC3\x85str\xC3\xB6m"}, "Draw Eva Ek & Fors - J\xC3\xB6ns \xC3\x85str\xC3\xB6m|",
         "games of other players left out: 3"},
    };
    for (const choice_case& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        harness_fresh_dir();
        copy_archive("small.rif", "small.rif");
        std::vector<std::string> args = {"games", "small.rif", "--result", "-o", "OUT.DAT"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const tool_result r = run_tool(args);
        EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
        std::string comments;
        std::istringstream lines(dump_of("OUT.DAT"));
        for (std::string line; std::getline(lines, line);) {
            std::size_t word = line.find_first_not_of(' ');
            std::size_t blank = line.find(' ', word);
            if (word != std::string::npos && blank != std::string::npos) comments += line.substr(blank + 1) + "|";
        }
        EXPECT_EQ(comments, c.last_comments);
    }
}

// From the archive to the opening tree: games --result, then tree at the
// root and along a line, and one player's games.
TEST(ToolRif, ResultsThenTree) {
    harness_fresh_dir();
    copy_archive("small.rif", "small.rif");
    ASSERT_EQ(run_tool({"games", "small.rif", "--result", "-o", "OUT.DAT"}).status, 1);
    struct tree_case {
        std::vector<std::string> options;
        const char* rows;   // below the header
    };
    const tree_case cases[] = {
        {{}, "i9         3      1      1      1   50.0%\nh9         1      1      0      0  100.0%\n"
             "total      4      2      1      1   62.5%\n"},
        {{"--line", "h8,i9"}, "j10        2      1      1      0   50.0%\nh10        1      0      0      1   50.0%\n"
                              "total      3      1      1      1   50.0%\n"},
        {{"--player", "Anna Berg", "--as", "white"}, "h9         1      1      0      0  100.0%\n"
                                                    "i9         1      0      1      0    0.0%\n"
                                                    "total      2      1      1      0   50.0%\n"},
        // One word of a name: Eva Ek & Fors, black in the draw.
        {{"--player", "ek"}, "i9         1      0      0      1   50.0%\nh9         0      0      0      0       -\n"
                             "total      1      0      0      1   50.0%\n"},
    };
    for (const tree_case& c : cases) {
        std::vector<std::string> args = {"tree", "OUT.DAT"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const tool_result r = run_tool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string("move   games  black  white  draws   score\n") + c.rows);
    }
}

// --moves N takes the first N moves of each game and puts its result on
// the last of them (a later game's on the same move is not taken); --fold
// turns the games into one orientation (h8 i9 and h8 h9 into h8 g9 and h8 h9).
TEST(ToolRif, MovesAndFold) {
    harness_fresh_dir();
    copy_archive("small.rif", "small.rif");
    ASSERT_EQ(run_tool({"games", "small.rif", "--result", "--moves", "2", "-o", "OUT.DAT"}).status, 1);
    EXPECT_EQ(dump_of("OUT.DAT"),
              "h8\n"
              "  h9 B+ Ren ? - Anna Berg\n"
              "  i9 B+ Anna Berg - Carl Dahl\n");
    ASSERT_EQ(run_tool({"games", "small.rif", "--fold", "--moves", "2", "-o", "FOLD.DAT"}).status, 0);
    EXPECT_EQ(dump_of("FOLD.DAT"), "h8\n  g9\n  h9\n");
}

// An archive larger than the blocks it is read in: every game is read
// whatever the block boundaries cut (tags, names, moves).
TEST(ToolRif, ReadBlockByBlock) {
    harness_fresh_dir();
    std::string text = "<?xml version=\"1.0\"?>\n<database>\n<players>\n";
    const int players = 500;
    for (int p = 1; p <= players; p++)
        text += "<player id=\"" + std::to_string(p) + "\" name=\"Player\" surname=\"Number" + std::to_string(p) + "\" />\n";
    text += "</players>\n<games>\n";
    const char* replies[] = {"g7", "g9", "i7", "i9", "h7", "h9", "g8", "i8"};
    const char* thirds[] = {"f6", "f10", "j6", "j10", "h6", "h10", "f8", "j8"};
    const int games = 4000;
    for (int g = 0; g < games; g++) {
        text += "<game id=\"" + std::to_string(g) + "\" black=\"" + std::to_string(g % players + 1) + "\" white=\"" +
                std::to_string((g * 7) % players + 1) + "\" bresult=\"" + (g % 3 == 0 ? "1" : g % 3 == 1 ? "0" : "0.5") +
                "\"><move>h8 " + replies[g % 8] + " " + thirds[(g / 8) % 8] + "</move></game>\n";
    }
    text += "</games>\n</database>\n";
    ASSERT_GT(text.size(), std::size_t{4} * 64 * 1024);
    write_dated("big.rif", text);
    const tool_result r = run_tool({"games", "big.rif", "--player", "number77", "-o", "OUT.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Player 77 is black in games 76, 576, ... and white where 7g % 500 == 76.
    int expected = 0;
    for (int g = 0; g < games; g++) expected += g % players + 1 == 77 || (g * 7) % players + 1 == 77;
    EXPECT_NE(r.err.find("games of other players left out: " + std::to_string(games - expected) + "\n"),
              std::string::npos)
        << r.err;
}

// A fault far into an archive, blocks after its start, is reported at its
// own line and column, and nothing is written.
TEST(ToolRif, AFaultBlocksIntoTheFile) {
    harness_fresh_dir();
    std::string text = "<?xml version=\"1.0\"?>\n<database>\n<games>\n";
    int lines = 3;
    for (int g = 1; g <= 5000; g++, lines += 2)
        text += "<game id=\"" + std::to_string(g) + "\" bresult=\"1\">\n<move>h8 i9 j10</move></game>\n";
    // On line lines + 1; the column is that of the closing tag's name.
    text += "<game id=\"x\"><move>h8</game>\n";
    ASSERT_GT(text.size(), std::size_t{3} * 64 * 1024);
    write_dated("late.rif", text);
    const tool_result r = run_tool({"games", "late.rif", "-o", "OUT.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tovrek-lib: late.rif: not well-formed XML (mismatched tag) at line " + std::to_string(lines + 1) +
                         ", column 24; nothing written\n");
    EXPECT_FALSE(exists("OUT.DAT"));
}
