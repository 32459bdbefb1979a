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
  "1|merge WORKED.DAT LETTERS.DAT -o OUT.DAT|tovrek-lib: LETTERS.DAT: 2 comments and 1 mark not taken"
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
# Names with control bytes reach the terminal escaped, as ls shows them (a
# backslash doubled, UTF-8 as it is): a file named by someone else cannot
# set the terminal's title or clear its screen. The exact bytes of each
# message, and no control byte but the line ends.
name=$'T\033]0;x\007\\\tB\303\266.DAT'
shown='T\033]0;x\007\\\011B'$'\303\266''.DAT'
cp WORKED.DAT "$name"
no_controls() {
  if LC_ALL=C grep -q $'[\001-\011\013-\037\177]' out.txt err.txt; then
    fail "$1 lets a control byte through: $(cat -v out.txt err.txt)"
  fi
}
"$tool" info $'NO\033[2J.DAT' >out.txt 2>err.txt
[ "$(cat err.txt)" = 'tovrek-lib: NO\033[2J.DAT: open failed: No such file or directory' ] ||
  fail "info of a missing name with ESC reports $(cat -v err.txt)"
no_controls "info of a missing name"
"$tool" info "$name" >out.txt 2>err.txt || fail "info of a name with control bytes exits $?"
[ "$(head -n 1 out.txt)" = "$shown: moves 4, comments 1, marks 1, longest line 3, most replies 2" ] ||
  fail "info names the file as $(head -n 1 out.txt | cat -v)"
no_controls "info"
"$tool" $'li\033st' >out.txt 2>err.txt
[ "$(head -n 1 err.txt)" = "tovrek-lib: unknown command 'li\\033st'" ] || fail "an unknown command reads $(cat -v err.txt)"
no_controls "an unknown command"
"$tool" dump $'--a\033' WORKED.DAT >out.txt 2>err.txt
[ "$(head -n 1 err.txt)" = "tovrek-lib: dump: unknown option '--a\\033'" ] || fail "an unknown option reads $(cat -v err.txt)"
no_controls "an unknown option"
"$tool" merge "$name" -o $'OUT\033.DAT' >out.txt 2>err.txt || fail "merge of a name with control bytes exits $?"
[ "$(head -n 1 out.txt)" = "$shown" ] || fail "merge names its input as $(head -n 1 out.txt | cat -v)"
[ "$(tail -n 2 out.txt | head -n 1)" = 'OUT\033.DAT' ] || fail "merge names its output as $(tail -n 2 out.txt | cat -v)"
no_controls "merge"
"$tool" merge WORKED.DAT -o $'OUT\033.DAT' >out.txt 2>err.txt
[ "$(cat err.txt)" = 'tovrek-lib: OUT\033.DAT: exists; --force replaces it' ] || fail "a refused output reads $(cat -v err.txt)"
no_controls "a refused output"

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
# The two files disagree about two comments and a mark, which is said.
[ "$got" = 1 ] && [ "$(cat err.txt)" = "tovrek-lib: -o: 2 comments and 1 mark not taken" ] ||
  fail "merge -o ALL.DAT -- * exits $got: $(cat err.txt)"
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
