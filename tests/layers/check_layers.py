#!/usr/bin/env python3
"""Checks that the includes of src/ run down the floors of the house and
form no loop.

Floors, from the ground: platform, state, the rules of the game (rules:
the judgement of a move and the search of continuous fours, over the board's
geometry alone), the engine protocol's client over the rules (engine:
the programs the editor and the tool ask for a move), the record of what a change touches (changes, which every
part of the model that changes a node calls), the model (library, comments,
files, and the game-record formats, records: SGF, .psq and their charsets,
which only the tool uses), the undo history and its journal over the model
(undo), the screen that shows what the model reports,
then the editor's loops (app) beside the command-line tool (tool) and the
book engine (book), a program that plays from a library. A file
may include its own folder's headers and those of any floor below
(CROSSINGS names the one call that goes up); nothing outside app includes
app. A module is a header together with its source file, and no chain of
includes may lead from a module back to itself. Prints every include that runs up and every loop; exits 1 if any.
"""
import os
import re
import sys

FLOORS = ["platform", "state", "rules", "engine", "changes", "library", "comments", "files", "records", "undo", "screen", "app", "tool", "book"]
# The editor's loops, the command-line tool and the book engine stand side by
# side on the top floor: none includes another.
TOP = {"app", "tool", "book"}
# The editor's loops have no use for the game records.
NOT_FOR = {("app", "records")}
# Calls that cross a floor upwards on purpose, each without a loop: the
# deletion of a sub-tree gives its comments back to the store.
CROSSINGS = {
    ("library/delete", "comments/store"),
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def modules(src):
    """{module: set of modules it includes}, a module being 'folder/name'."""
    graph = {}
    for folder in FLOORS:
        top = os.path.join(src, folder)
        if not os.path.isdir(top):
            continue
        for name in sorted(os.listdir(top)):
            stem, ext = os.path.splitext(name)
            if ext not in (".h", ".cpp"):
                continue
            module = f"{folder}/{stem}"
            with open(os.path.join(top, name), encoding="utf-8") as f:
                targets = {os.path.splitext(t)[0] for t in INCLUDE.findall(f.read())}
            graph.setdefault(module, set()).update(t for t in targets if t != module)
    return graph


def upward(graph):
    found = []
    for module, targets in sorted(graph.items()):
        floor = FLOORS.index(module.split("/")[0])
        for target in sorted(targets):
            folder = target.split("/")[0]
            if folder not in FLOORS:
                found.append(f"{module} includes {target}, which is no module of src/")
            elif folder in TOP and module.split("/")[0] in TOP and folder != module.split("/")[0]:
                found.append(f"{module} includes {target}: the editor and the tool share nothing of their own")
            elif (module.split("/")[0], folder) in NOT_FOR:
                found.append(f"{module} includes {target}: the editor does not read game records")
            elif FLOORS.index(folder) > floor and (module, target) not in CROSSINGS:
                found.append(f"{module} includes {target} on a higher floor")
    return found


def loops(graph):
    """Every module that lies on a loop, with one loop through it."""
    found = []
    for start in sorted(graph):
        stack = [(start, [start])]
        seen = set()
        while stack:
            module, path = stack.pop()
            for target in sorted(graph.get(module, ())):
                if target == start:
                    found.append(" -> ".join(path + [start]))
                    stack = []
                    break
                if target not in seen:
                    seen.add(target)
                    stack.append((target, path + [target]))
    return found


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "src")
    graph = modules(src)
    problems = upward(graph) + [f"loop: {l}" for l in loops(graph)]
    for problem in problems:
        print(problem)
    print(f"{len(graph)} modules, {sum(len(t) for t in graph.values())} includes, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
