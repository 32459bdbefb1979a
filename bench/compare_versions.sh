#!/usr/bin/env bash
# Before/after comparison of two versions of the code: builds dump_state (this
# tree's dump_state.cpp and library builders) against the version at REV
# (default main) and against the working tree, runs both on every library
# shape and size and on the fuzz corpus, and compares what they print: the
# node pool, the comment area, their counters, the line and the screen after
# every load, merge and compaction. Exits non-zero when they differ.
#   bench/compare_versions.sh [REV]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rev="${1:-main}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/old"
git -C "$root" archive "$rev" | tar -x -C "$scratch/old"
# The measuring side comes from this tree, so both versions are asked the
# same. Versions whose reader kept its counts in globals of their own (before
# last_read) keep their own measuring side, which asks the same in their
# names.
if grep -q last_read "$scratch/old/src/files/reader.h"; then
  mkdir -p "$scratch/old/tests/support"
  cp "$root/bench/CMakeLists.txt" "$root/bench/"*.cpp "$root/bench/"*.h "$scratch/old/bench/"
  cp "$root/tests/support/library_check."* "$root/tests/support/library_shapes."* "$scratch/old/tests/support/"
fi

# Versions before the reader counted damaged records apart count them with
# the skipped moves; dump_state then prints that one sum.
build() {
  local src="$1" dir="$2" without=OFF
  grep -q skipped_damaged "$src/src/files/reader.h" || without=ON
  cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTOVREK_BENCH=ON -DTOVREK_TESTS=OFF \
    -DDUMP_WITHOUT_DAMAGE_COUNT="$without" >/dev/null
  cmake --build "$dir" -j"$(nproc)" --target dump_state >/dev/null
}
build "$scratch/old" "$scratch/build-old"
build "$root" "$root/build-bench"

corpus=("$root/fuzz/corpus/load" "$root/fuzz/corpus/merge")
(cd "$scratch" && "$scratch/build-old/bench/dump_state" "${corpus[@]}" >"$scratch/old.txt")
(cd "$scratch" && "$root/build-bench/bench/dump_state" "${corpus[@]}" >"$scratch/new.txt")
steps=$(wc -l <"$scratch/new.txt")
if diff -u "$scratch/old.txt" "$scratch/new.txt"; then
  echo "identical: $steps lines, $rev and the working tree"
else
  echo "DIFFERENT: $rev and the working tree (diff above)" >&2
  exit 1
fi
