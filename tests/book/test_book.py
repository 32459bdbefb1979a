#!/usr/bin/env python3
"""The book engine pbrain-tovrek under a scripted manager: whole games on a
small library in and out of the book, turned and mirrored, in another move
order, the random choice, its own VCF and legal move out of the book, the
engine behind it (the tests' scripted engine: good, playing a point it is
told, crashing), and the faults of the library and the commands.

  test_book.py PBRAIN_TOVREK PBRAIN_SCRIPTED TOVREK_LIB
"""
import os
import select
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import positions_bench  # noqa: E402  (the library writer of the benchmarks)

BOOK, SCRIPTED, TOOL = sys.argv[1:4]

# ---------------------------------------------------------------------------
# Points: the players' names, the protocol's "x,y" and the file's square code


def code(name):
    """'h8' -> the square code x + 16 * (y - 1), y the row from the top."""
    column = ord(name[0]) - ord("a") + 1
    row = 16 - int(name[1:])
    return column + 16 * (row - 1)


def name_of(q):
    return chr(ord("a") + (q & 15) - 1) + str(16 - (q // 16 + 1))


def wire(name):
    q = code(name)
    return "%d,%d" % ((q & 15) - 1, q // 16)


def from_wire(text):
    x, y = (int(v) for v in text.split(","))
    return name_of(x + 1 + 16 * y)


# The board's eight symmetries about the centre, as (u, v) -> matrix.
MATRICES = ((1, 0, 0, 1), (0, -1, 1, 0), (-1, 0, 0, -1), (0, 1, -1, 0),
            (-1, 0, 0, 1), (1, 0, 0, -1), (0, 1, 1, 0), (0, -1, -1, 0))


def turned(s, name):
    q = code(name)
    u, v = (q & 15) - 8, q // 16 + 1 - 8
    a, b, c, d = MATRICES[s]
    return name_of(a * u + b * v + 8 + 16 * (c * u + d * v + 8 - 1))


def book_answers(black, white, reply, s):
    """The library's reply to black and white, as the game turned by s may
    get it: the position may stand still under more than one symmetry, and
    its reply turned by each of them is the same move of the book."""
    def position(t):
        return ({turned(t, n) for n in black.split()}, {turned(t, n) for n in white.split()})
    return {turned(t, reply) for t in range(8) if position(t) == position(s)}


# ---------------------------------------------------------------------------
# The library: its lines, written as the editor writes a file by the
# benchmarks' writer (a record of square and flags a move, in pre-order,
# replies in ascending square order).

LINES = [
    "h8 h10 j10 i9 g7",     # the stones of the fourth line after four moves, in another order
    "h8 i9 h10 j9 j11",
    "h8 i9 j10 h10 k11",
    "h8 i9 j8",
    "h8 h10 j10 i9 h8",     # a reply on a stone of its own line, before g7: never played
    "h8 a1 i8 a3 j9 a5 j10 a7 j8",   # j8: black's double-three, a foul under renju
    "h8 a1 i8 a3 j9 a5 j10 a7 n2",
]


def write_library(path, lines):
    positions_bench.write_library(path, [[code(name) for name in line.split()[1:]] for line in lines])


# ---------------------------------------------------------------------------
# The manager


class Manager:
    """Runs the engine and speaks to it a line at a time; every wait has a
    limit, so an engine that does not answer fails the test, never hangs it."""

    def __init__(self, *args):
        self.proc = subprocess.Popen([BOOK, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.pending = b""
        self.messages = []
        self.proc_stderr = ""   # what it wrote there, once it has ended

    def send(self, line):
        self.proc.stdin.write((line + "\r\n").encode())
        self.proc.stdin.flush()

    def line(self, wait=10.0):
        deadline = time.monotonic() + wait
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.proc.stdout], [], [], max(left, 0))
            if not ready:
                raise AssertionError("no answer within %.0f s" % wait)
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                raise AssertionError("the engine closed its output")
            self.pending += chunk
        text, self.pending = self.pending.split(b"\n", 1)
        return text.decode().rstrip("\r")

    def answer(self, line=None, wait=10.0):
        """The answer to line (sent first when given), its MESSAGE lines kept."""
        if line is not None:
            self.send(line)
        self.messages = []
        while True:
            text = self.line(wait)
            if text.startswith("MESSAGE ") or text.startswith("DEBUG "):
                self.messages.append(text)
            else:
                return text

    def board(self, own, opponent):
        """BOARD with the engine's stones and the opponent's, in the order given."""
        self.send("BOARD")
        for names, who in ((own, 1), (opponent, 2)):
            for name in names.split():
                self.send("%s,%d" % (wire(name), who))
        return self.answer("DONE")

    def end(self):
        """END: the engine's exit status."""
        self.send("END")
        try:
            return self.proc.wait(timeout=10)
        finally:
            self.close()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if not self.proc.stderr.closed:
            self.proc_stderr = self.proc.stderr.read().decode(errors="replace")
        for pipe in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            if not pipe.closed:
                try:
                    pipe.close()
                except BrokenPipeError:
                    pass


class BookTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.library = os.path.join(cls.dir.name, "BOOK.DAT")
        write_library(cls.library, LINES)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def engine(self, *args, rule=None):
        m = Manager("--book", self.library, *args)
        self.addCleanup(m.close)
        self.assertEqual(m.answer("START 15"), "OK")
        if rule is not None:
            m.send("INFO rule %d" % rule)
        return m

    def assert_legal(self, answer, stones):
        """An answer of a move on the board, on no stone."""
        self.assertRegex(answer, r"^\d+,\d+$")
        move = from_wire(answer)
        self.assertNotIn(move, stones)
        return move

    # -----------------------------------------------------------------------
    # Whole games

    def play_out(self, m, stones, replies):
        """The manager's replies in turn (each on a free point), the engine's
        legal answers after each; the stones of the game grow by both."""
        for name in replies:
            if name in stones:
                continue
            stones.add(name)
            answer = m.answer("TURN " + wire(name))
            stones.add(self.assert_legal(answer, stones))

    def test_black_game_turned_through_the_book_and_out(self):
        for s in range(8):
            with self.subTest(orientation=s):
                m = self.engine()
                self.assertEqual(from_wire(m.answer("BEGIN")), "h8")
                # h8 i9 h10 j9 j11, the manager's moves turned by s: the
                # book's replies come back turned the same way.
                first = from_wire(m.answer("TURN " + wire(turned(s, "i9"))))
                self.assertIn(first, book_answers("h8", "i9", "h10", s))
                self.assertIn("book", m.messages[0])
                # Whichever image of h10 it played, the line goes on from it.
                lib = [t for t in range(8) if turned(t, "i9") == turned(s, "i9") and turned(t, "h10") == first][0]
                second = from_wire(m.answer("TURN " + wire(turned(lib, "j9"))))
                self.assertIn(second, book_answers("h8 h10", "i9 j9", "j11", lib))
                stones = {"h8", turned(s, "i9"), first, turned(lib, "j9"), second}
                # Out of the book: legal moves to the end of the game.
                self.play_out(m, stones, ["a1", "o15", "a15", "o1", "c3", "m13", "c13", "m3"])
                self.assertTrue(any("out of the book" in text for text in m.messages))
                self.assertEqual(m.end(), 0)

    def test_white_game_mirrored_in_another_move_order(self):
        m = self.engine()
        s = 6   # mirrored on a15-o1
        # h8 i9 h10 as a board whose lines come in another order: the engine
        # is white by the count and answers j9, mirrored.
        answer = m.board(own=turned(s, "i9"), opponent=" ".join(turned(s, n) for n in ("h10", "h8")))
        self.assertEqual(book_answers("h8 h10", "i9", "j9", s), {turned(s, "j9")})
        self.assertEqual(from_wire(answer), turned(s, "j9"))
        # Taken back, the position is asked again and answered again.
        self.assertEqual(m.answer("TAKEBACK " + wire(turned(s, "j9"))), "OK")
        self.assertEqual(m.answer("TAKEBACK " + wire(turned(s, "h10"))), "OK")
        self.assertEqual(from_wire(m.answer("TURN " + wire(turned(s, "h10")))), turned(s, "j9"))
        self.assertEqual(m.end(), 0)

    def test_transposition_first_line_first_and_random_within_the_book(self):
        # Black h8 j10, white i9 h10: reached by h8 h10 j10 i9 (replies h8,
        # on a stone, and g7, first in the library's order) and by h8 i9 j10
        # h10 (reply k11).
        cases = [
            ("h8 j10", "h10 i9", {"g7", "k11"}, "g7"),
            ("h8", "i9", {"h10", "j10", "j8"}, "h10"),
            ("", "h8", {"h10", "i9", "a1"}, "h10"),
        ]
        for own, opponent, replies, first in cases:
            with self.subTest(own=own, opponent=opponent):
                m = self.engine()
                self.assertEqual(from_wire(m.board(own, opponent)), first)
                m.end()
                seen = set()
                for seed in range(1, 25):
                    m = self.engine("--random", "--seed", str(seed))
                    seen.add(from_wire(m.board(own, opponent)))
                    m.end()
                self.assertEqual(seen, replies)
        # The same seed makes the same choices.
        answers = []
        for _ in range(2):
            m = self.engine("--random", "--seed", "7")
            answers.append([m.board("h8", "i9"), m.board("h8 j10", "h10 i9")])
            m.end()
        self.assertEqual(answers[0], answers[1])

    # -----------------------------------------------------------------------
    # Out of the book, alone

    def test_vcf_out_of_the_book(self):
        black = "h9 k8 l8 c7 e7 l7 c6 b5 d5 c4 e4 k2"
        white = "c9 e9 m9 c8 k7 l6 e5 g5 l4 f3 g3 d2"
        tool = subprocess.run([TOOL, "vcf", "--rule", "standard", "--black", black.replace(" ", ","),
                               "--white", white.replace(" ", ",")], capture_output=True, text=True, check=True)
        line = tool.stdout.split()[1:]
        self.assertGreater(len(line), 1)
        m = self.engine(rule=1)
        self.assertEqual(from_wire(m.board(own=black, opponent=white)), line[0])
        self.assertIn("VCF", m.messages[-1])
        m.end()

    def forbidden(self, black, white):
        tool = subprocess.run([TOOL, "judge", "--rule", "renju", "--black", black.replace(" ", ","),
                               "--white", white.replace(" ", ","), "--side", "black"],
                              capture_output=True, text=True, check=True)
        text = tool.stdout.split("forbidden:", 1)[1]
        return {word for word in text.split() if word[0].isalpha() and word[1:].isdigit()}

    # h8 would be black's double-three, and it is the point beside most stones.
    FOUL_BLACK = "g8 i8 h7 h9"
    FOUL_WHITE = "a1 c1 a3 o15"

    def test_renju_own_move_is_no_foul(self):
        self.assertIn("h8", self.forbidden(self.FOUL_BLACK, self.FOUL_WHITE))
        m = self.engine(rule=4)
        answer = m.board(own=self.FOUL_BLACK, opponent=self.FOUL_WHITE)
        move = self.assert_legal(answer, set((self.FOUL_BLACK + " " + self.FOUL_WHITE).split()))
        self.assertNotIn(move, self.forbidden(self.FOUL_BLACK, self.FOUL_WHITE))
        # The same stones under freestyle: h8 is the move.
        m2 = self.engine(rule=0)
        self.assertEqual(from_wire(m2.board(own=self.FOUL_BLACK, opponent=self.FOUL_WHITE)), "h8")
        m.end()
        m2.end()

    def test_renju_book_reply_that_is_a_foul_is_passed_over(self):
        black, white = "h8 i8 j9 j10", "a1 a3 a5 a7"
        self.assertIn("j8", self.forbidden(black, white))
        for rule, expected in ((4, "n2"), (0, "j8"), (1, "j8")):
            with self.subTest(rule=rule):
                m = self.engine(rule=rule)
                self.assertEqual(from_wire(m.board(own=black, opponent=white)), expected)
                m.end()

    # -----------------------------------------------------------------------
    # The engine behind

    def test_engine_behind(self):
        stones = "h8 i9 a1"   # out of the book: a1 is in no line
        occupied = set(stones.split())
        cases = [
            # (the scripted engine's behaviour, the rule, the answer expected or None for any legal one)
            ([SCRIPTED, "play", "3,3"], None, "d12"),
            ([SCRIPTED, "good"], None, None),
            ([SCRIPTED, "crash"], None, None),
            ([SCRIPTED, "garbage"], None, None),
            ([SCRIPTED, "play", "7,7"], None, None),        # h8, a stone: refused
            ([SCRIPTED, "silent"], None, None),
            ([SCRIPTED, "slow-start", "8000"], None, None),   # loading: its start counts in the turn
        ]
        for command, rule, expected in cases:
            with self.subTest(engine=command[1:]):
                m = self.engine("--engine", " ".join(command), rule=rule)
                m.send("INFO timeout_turn 1000")
                answer = m.board(own="i9", opponent="h8 a1")
                move = self.assert_legal(answer, occupied)
                if expected is not None:
                    self.assertEqual(move, expected)
                    self.assertTrue(any("engine" in text for text in m.messages), m.messages)
                else:
                    self.assertTrue(any("out of the book" in text for text in m.messages), m.messages)
                if command[1] in ("silent", "slow-start"):
                    # Stopped at the turn less the own move's quarter and the pipes' 0.1 s,
                    # not at the client's limit a second past the turn.
                    self.assertTrue(any("no answer within 650 ms" in text for text in m.messages), m.messages)
                # The game goes on after a failure: the next question is answered too.
                self.assert_legal(m.answer("TURN " + wire("o15")), occupied | {move, "o15"})
                self.assertEqual(m.end(), 0)

    def test_engine_behind_told_the_rule_and_time(self):
        m = self.engine("--engine", SCRIPTED + " echo", rule=4)
        m.send("INFO timeout_turn 2000")
        m.board(own="i9", opponent="h8 a1")
        said = "\n".join(m.messages)
        self.assertIn("INFO rule 4", said)
        self.assertIn("INFO timeout_turn", said)
        m.end()

    def test_engine_behind_foul_refused_under_renju(self):
        # The engine plays h8, black's double-three: the book engine plays
        # a legal move of its own instead.
        m = self.engine("--engine", SCRIPTED + " play 7,7", rule=4)
        answer = m.board(own=self.FOUL_BLACK, opponent=self.FOUL_WHITE)
        move = self.assert_legal(answer, set((self.FOUL_BLACK + " " + self.FOUL_WHITE).split()))
        self.assertNotIn(move, self.forbidden(self.FOUL_BLACK, self.FOUL_WHITE))
        m.end()

    # -----------------------------------------------------------------------
    # Faults

    def test_library_that_cannot_be_read(self):
        empty = os.path.join(self.dir.name, "EMPTY.DAT")
        open(empty, "wb").close()
        for path, words in ((os.path.join(self.dir.name, "NONE.DAT"), "cannot be read"),
                            (self.dir.name, "cannot be read"), (empty, "no moves")):
            with self.subTest(path=path):
                run = subprocess.run([BOOK, "--book", path], input="START 15\n", capture_output=True, text=True,
                                     timeout=10)
                self.assertEqual(run.returncode, 1)
                self.assertIn(words, run.stderr)
                self.assertIn(path, run.stderr)
                self.assertEqual(run.stdout, "")
        run = subprocess.run([BOOK], capture_output=True, text=True, timeout=10)
        self.assertEqual(run.returncode, 2)
        self.assertIn("--book", run.stderr)

    def test_damaged_library_is_played_as_far_as_it_was_read(self):
        # h8; g9 (a leaf); i8 with j10; g9 again, its reply f10 merged under
        # the first g9: the pool's nodes are then not in the tree's order.
        path = os.path.join(self.dir.name, "TWICE.DAT")
        with open(path, "wb") as f:
            f.write(bytes([code("h8"), 0, code("g9"), 0xC0, code("i8"), 0x80, code("j10"), 0x40,
                           code("g9"), 0, code("f10"), 0x40]))
        m = Manager("--book", path)
        self.addCleanup(m.close)
        self.assertEqual(m.answer("START 15"), "OK")
        self.assertEqual(from_wire(m.board("h8", "i8")), "j10")
        self.assertEqual(from_wire(m.board("h8", "g9")), "f10")
        self.assertEqual(m.end(), 0)
        self.assertIn("damaged", m.proc_stderr)

    def test_bad_commands_answered_and_the_game_goes_on(self):
        m = Manager("--book", self.library)
        self.addCleanup(m.close)
        self.assertTrue(m.answer("TURN 7,7").startswith("ERROR"))   # before START
        self.assertTrue(m.answer("START 20").startswith("ERROR"))
        self.assertEqual(m.answer("START 15"), "OK")
        cases = [
            ("TURN 15,3", "ERROR"),
            ("TURN 3", "ERROR"),
            ("TURN -1,2", "ERROR"),
            ("TURN a,b", "ERROR"),
            ("TAKEBACK 3,3", "ERROR"),
            ("FROBNICATE 1", "UNKNOWN"),
            ("INFO timeout_turn soon", "ERROR"),
        ]
        for line, start in cases:
            with self.subTest(line=line):
                self.assertTrue(m.answer(line).startswith(start))
        m.send("INFO time_left 1000")   # no answer to an INFO it has no use for
        m.send("")                      # nor to an empty line
        self.assertTrue(m.answer("ABOUT").startswith('name="tovrek-book", version="'))
        self.assertEqual(from_wire(m.answer("BEGIN")), "h8")
        self.assertTrue(m.answer("TURN 7,7").startswith("ERROR"))   # h8 holds a stone
        self.assertEqual(from_wire(m.answer("TURN " + wire("i9"))), "h10")
        # A board with a bad line is refused whole; the next one is played.
        m.send("BOARD")
        m.send("7,7,1")
        m.send("7,7,2")
        self.assertTrue(m.answer("DONE").startswith("ERROR"))
        m.send("BOARD")
        m.send("7,7,3")
        self.assertTrue(m.answer("DONE").startswith("ERROR"))
        self.assertEqual(from_wire(m.board("h8", "i9")), "h10")
        # Stones no game in turn could leave (black two, white none): no book
        # move, but a legal one all the same.
        self.assert_legal(m.board("h8 i9", ""), {"h8", "i9"})
        self.assertTrue(any("out of the book" in text for text in m.messages), m.messages)
        self.assertEqual(m.answer("RESTART"), "OK")
        self.assertEqual(from_wire(m.answer("BEGIN")), "h8")
        self.assertEqual(m.end(), 0)

    def test_junk_never_ends_it(self):
        """Lines of junk, long lines and half commands: every answer is one
        the protocol knows, and it plays on to END."""
        import random
        rng = random.Random(11)
        words = ["START", "TURN", "BOARD", "DONE", "TAKEBACK", "INFO", "BEGIN", "RESTART", "ABOUT", "RECTSTART",
                 "rule", "timeout_turn", "7,7", "7,7,1", "1,1,2", "-3,4", "15,15", "99999999999999999999", ",", ",,,",
                 "\t", "x", "\x01"]
        lines = ["START 15"]
        for _ in range(3000):
            lines.append(" ".join(rng.choice(words) for _ in range(rng.randint(0, 4))))
        lines += ["A" * 5000, "TURN " + "7," * 3000, "INFO rule " + "4" * 400, "DONE", "START 15", "BEGIN", "END"]
        run = subprocess.run([BOOK, "--book", self.library], input="\n".join(lines) + "\n", capture_output=True,
                             text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        for text in run.stdout.splitlines():
            self.assertRegex(text, r'^(OK|ERROR .+|UNKNOWN .+|MESSAGE .+|\d+,\d+|name="tovrek-book", .+)$')
        self.assertRegex(run.stdout.splitlines()[-1], r"^\d+,\d+$")

    def test_end_of_input_ends_it(self):
        run = subprocess.run([BOOK, "--book", self.library], input="START 15\nBEGIN\n", capture_output=True,
                             text=True, timeout=10)
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stdout.splitlines()[0], "OK")
        self.assertEqual(run.stdout.splitlines()[-1], "7,7")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
