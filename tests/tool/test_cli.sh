#!/usr/bin/env bash
# The real tovrek-lib binary: exit statuses, what goes to standard output and
# standard error, the refusal to replace a file and --force, and a write that
# the file system refuses.
set -uo pipefail
tool="$(realpath "$1")"
fixtures="$2"
work="$(mktemp -d /tmp/tovrek-cli-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp "$fixtures"/*.DAT "$work"/
chmod 755 "$work"
cd "$work"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# status | arguments (words split on spaces) | a line standard error must hold ('-': empty)
cases=(
  "0|--version|-"
  "0|--help|-"
  "2||tovrek-lib: no command given"
  "2|list WORKED.DAT|tovrek-lib: unknown command 'list'"
  "0|info WORKED.DAT LETTERS.DAT|-"
  "1|info WORKED.DAT CUT.DAT|tovrek-lib: CUT.DAT: damaged: cut off"
  "1|info EMPTY.DAT|tovrek-lib: EMPTY.DAT: empty: no moves"
  "1|info NONE.DAT|tovrek-lib: NONE.DAT: open failed: No such file or directory"
  "2|info|Try 'tovrek-lib info --help'."
  "0|dump LETTERS.DAT|-"
  "1|dump CUT.DAT|tovrek-lib: CUT.DAT: damaged: cut off"
  "2|dump --all LETTERS.DAT|tovrek-lib: dump: unknown option '--all'"
  "0|positions WORKED.DAT --fold|-"
  "1|positions CUT.DAT|tovrek-lib: CUT.DAT: damaged: cut off"
  "2|positions|Try 'tovrek-lib positions --help'."
  "0|merge WORKED.DAT LETTERS.DAT -o OUT.DAT|-"
  "1|merge WORKED.DAT -o OUT.DAT|tovrek-lib: OUT.DAT: exists; --force replaces it"
  "0|merge WORKED.DAT -o OUT.DAT --force|-"
  "1|merge WORKED.DAT NONE.DAT -o NEW.DAT|tovrek-lib: NONE.DAT: open failed: No such file or directory"
  "2|merge WORKED.DAT|tovrek-lib: merge: no output file given (-o OUT.DAT)"
  "0|render WORKED.DAT --line h8,g9 -o BOARD.PNG|-"
  "1|render WORKED.DAT -o BOARD.PNG|tovrek-lib: BOARD.PNG: exists; --force replaces it"
  "0|render WORKED.DAT --scale 1 -o BOARD.PNG --force|-"
  "1|render WORKED.DAT --line h8,g7 -o NEW.PNG|tovrek-lib: WORKED.DAT: g7 (move 2 of the line) is not in the library"
  "2|render WORKED.DAT --scale 0 -o NEW.PNG|tovrek-lib: render: --scale takes a whole number from 1 to 16"
  "1|export WORKED.DAT -o WORKED.DAT --force|tovrek-lib: WORKED.DAT: is also an input; nothing written"
  "1|dump WORKED.DAT -o ./WORKED.DAT --force|tovrek-lib: ./WORKED.DAT: is also an input; nothing written"
  "1|render WORKED.DAT -o WORKED.DAT --force|tovrek-lib: WORKED.DAT: is also an input; nothing written"
  "1|merge LETTERS.DAT WORKED.DAT -o WORKED.DAT --force|tovrek-lib: WORKED.DAT: is also an input; nothing written"
  "1|positions WORKED.DAT -o WORKED.DAT --force|tovrek-lib: WORKED.DAT: is also an input; nothing written"
  "1|positions WORKED.DAT --fold -o ./WORKED.DAT|tovrek-lib: ./WORKED.DAT: is also an input; nothing written"
)
for c in "${cases[@]}"; do
  IFS='|' read -r want args err_line <<<"$c"
  read -ra words <<<"$args"
  "$tool" "${words[@]}" >out.txt 2>err.txt
  got=$?
  [ "$got" = "$want" ] || fail "'$args' exits $got, not $want: $(cat err.txt)"
  if [ "$err_line" = "-" ]; then
    [ -s err.txt ] && fail "'$args' writes to standard error: $(cat err.txt)"
  else
    grep -qxF -- "$err_line" err.txt || fail "'$args' does not report '$err_line': $(cat err.txt)"
  fi
  if [ "$want" = 2 ]; then
    [ "$(wc -l <err.txt)" = 2 ] && grep -q "^Try 'tovrek-lib" err.txt || fail "'$args': not one line and a hint: $(cat err.txt)"
  fi
done
"$tool" dump WORKED.DAT >/dev/full 2>err.txt
got=$?
[ "$got" = 1 ] || fail "a full standard output exits $got"
grep -qxF "tovrek-lib: standard output: write failed" err.txt || fail "full standard output: $(cat err.txt)"
[ -e NEW.DAT ] && fail "a merge that failed wrote NEW.DAT"
[ -e NEW.PNG ] && fail "a render that failed wrote NEW.PNG"

cmp -s WORKED.DAT "$fixtures/WORKED.DAT" || fail "an output named as its input was written over it"

# "--" ends the options: files named like options after it are files, the
# way "merge -o ALL.DAT -- *" meets them in a directory.
mkdir dashes
cp WORKED.DAT dashes/--force
cp LETTERS.DAT dashes/-o
(cd dashes && "$tool" merge -o ALL.DAT -- * >../out.txt 2>../err.txt)
got=$?
[ "$got" = 0 ] || fail "merge -o ALL.DAT -- * exits $got: $(cat err.txt)"
grep -qxF -- "--force" out.txt && grep -qxF -- "-o" out.txt || fail "merge -- *: the files named like options were not merged: $(cat out.txt)"
"$tool" merge WORKED.DAT LETTERS.DAT -o dashes/REF.DAT >/dev/null 2>&1
cmp -s dashes/ALL.DAT dashes/REF.DAT || fail "merge -- * did not merge both files"
"$tool" dump -- dashes/--force >out.txt 2>err.txt || fail "dump -- --force: $(cat err.txt)"
cmp -s out.txt <("$tool" dump WORKED.DAT) || fail "dump -- --force did not dump the file named --force"

# What the commands wrote.
"$tool" --version | head -1 | grep -qx "tovrek-lib [0-9.]*" || fail "--version: $("$tool" --version)"
"$tool" --version | grep -qx "QZ-TOVREK 1997-02-23" || fail "--version has no version line"
for command in info dump merge render; do
  "$tool" "$command" --help | head -1 | grep -q "^Usage: tovrek-lib $command " || fail "$command --help"
  "$tool" --help | grep -q "^  $command " || fail "--help does not list $command"
done
"$tool" --help | awk 'length > 80 { wide = 1 } END { exit wide }' || fail "--help is wider than 80 columns"
"$tool" dump LETTERS.DAT | grep -qx "  g9\* Börja här" || fail "dump: $("$tool" dump LETTERS.DAT)"
cmp -s OUT.DAT WORKED.DAT || fail "merge --force did not replace OUT.DAT with the worked example"
[ "$(head -c 8 BOARD.PNG | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "BOARD.PNG is no PNG"
[ "$(od -An -tu4 --endian=big -j16 -N8 BOARD.PNG | tr -s ' ')" = " 195 193" ] || fail "BOARD.PNG is not 195 x 193 at scale 1"

# A directory nobody may write to: the write fails, nothing is left behind.
mkdir locked
chmod 555 locked
setpriv --reuid=65534 --regid=65534 --clear-groups "$tool" merge WORKED.DAT -o locked/OUT.DAT >out.txt 2>err.txt
got=$?
[ "$got" = 1 ] || fail "an unwritable directory exits $got"
grep -qxF "tovrek-lib: locked/OUT.DAT: open failed: Permission denied" err.txt || fail "unwritable: $(cat err.txt)"
[ -z "$(ls -A locked)" ] || fail "files left in the unwritable directory"

[ "$failures" = 0 ] && echo PASS || exit 1
