#!/usr/bin/env bash
# The real tovrek-lib in a hostile environment: a second program writing the
# same library while the tool runs, a file size limit, an output to a pipe,
# a team's umask, ACLs and extended attributes, another user's symbolic link
# in a sticky shared directory, and a disk that fails a read mid-file (a
# preloaded shim, $4). Runs as root (it acts as other users
# and sets fs.protected_symlinks, putting it back at the end); outside CI a
# machine that cannot do so skips it, in CI it fails.
set -uo pipefail
tool="$(realpath "$1")"
fixtures="$2"
game="$(realpath "$3")"
read_shim="$(realpath "$4")"
# A tool built with the address sanitizer wants its runtime first of all.
asan="$(ldd "$tool" | grep -o '/[^ ]*libasan[^ ]*' | head -n 1 || true)"
preload="${asan:+$asan }$read_shim"

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_root_and "act as other users" strace prlimit setpriv setfacl getfacl setfattr getfattr python3

work="$(mktemp -d /tmp/tovrek-hostile-XXXXXX)"
symlinks_before="$(cat /proc/sys/fs/protected_symlinks)"
trap 'echo "$symlinks_before" >/proc/sys/fs/protected_symlinks 2>/dev/null; rm -rf "$work"' EXIT
cp "$fixtures"/*.DAT "$work"/
cp "$game" "$work"/game.psq
chmod 755 "$work"
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
hex() { od -An -v -tx1 "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

# Runs the tool under strace, its open of $1 held for three seconds, in the
# background; returns once it is inside that open, having read what it reads
# before. TOOL_PID is strace's, whose status is the tool's.
start_held() {
  local held="$1"
  shift
  rm -f trace.txt
  strace -o trace.txt -P "$held" -e trace=openat -e inject=openat:delay_exit=3000000 "$tool" "$@" >held.out 2>held.err &
  TOOL_PID=$!
  local deadline=$((SECONDS + 30))
  until grep -q "DELAYED" trace.txt 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || { fail "the held open of $held never came: $(cat held.err)"; return 1; }
    kill -0 "$TOOL_PID" 2>/dev/null || { fail "the tool ended before its open of $held: $(cat held.err)"; return 1; }
    sleep 0.05
  done
}

# --- Two programs on one library: the tool never writes over a change it did not see.
cp WORKED.DAT LIB.DAT
if start_held "$work/game.psq" games "$work/game.psq" --into LIB.DAT; then
  "$tool" merge WORKED.DAT LETTERS.DAT -o OTHER.DAT >/dev/null 2>&1
  "$tool" merge OTHER.DAT -o LIB.DAT --force >/dev/null 2>&1 || fail "the other writer could not write LIB.DAT"
  theirs="$(hex LIB.DAT)"
  wait "$TOOL_PID"
  got=$?
  [ "$got" = 1 ] || fail "games --into over a library changed meanwhile exits $got: $(cat held.err)"
  grep -qxF "tovrek-lib: LIB.DAT: changed while it was read; nothing written" held.err ||
    fail "games --into: $(cat held.err)"
  [ "$(hex LIB.DAT)" = "$theirs" ] || fail "games --into wrote over the other program's save"
fi
cp WORKED.DAT OUT.DAT
if start_held "$work/LETTERS.DAT" merge WORKED.DAT "$work/LETTERS.DAT" -o OUT.DAT --force; then
  cp CUT.DAT OUT.DAT.new && mv OUT.DAT.new OUT.DAT     # another program's save, by rename
  wait "$TOOL_PID"
  got=$?
  [ "$got" = 1 ] || fail "merge -o --force over a file changed meanwhile exits $got: $(cat held.err)"
  grep -qxF "tovrek-lib: OUT.DAT: changed while tovrek-lib ran; nothing written" held.err ||
    fail "merge --force: $(cat held.err)"
  cmp -s OUT.DAT CUT.DAT || fail "merge --force wrote over the other program's save"
fi
# Without a change in between, --into saves.
cp WORKED.DAT LIB.DAT
"$tool" games game.psq --into LIB.DAT >/dev/null 2>err.txt || fail "games --into: $(cat err.txt)"
[ "$(stat -c %s LIB.DAT)" -gt "$(stat -c %s WORKED.DAT)" ] || fail "games --into did not add the game"

# --- A disk that fails a read in the middle of the file: damage with its
# reason, never a shorter library; games --into leaves such a file alone.
write_big_library BIG.DAT
TOVREK_FAIL_READ=/BIG.DAT LD_PRELOAD="$preload" "$tool" info BIG.DAT >out.txt 2>err.txt
got=$?
[ "$got" = 1 ] || fail "info over a read error exits $got"
grep -qxF "tovrek-lib: BIG.DAT: damaged: read error (read failed: Input/output error)" err.txt || fail "read error: $(cat err.txt)"
grep -qxF "  DAMAGED FILE: read error" out.txt || fail "read error report: $(cat out.txt)"
cp BIG.DAT BIG.KEEP
TOVREK_FAIL_READ=/BIG.DAT LD_PRELOAD="$preload" "$tool" games game.psq --into BIG.DAT >out.txt 2>err.txt
got=$?
[ "$got" = 1 ] && cmp -s BIG.DAT BIG.KEEP || fail "games --into over a read error exits $got and leaves $(stat -c %s BIG.DAT) bytes: $(cat err.txt)"
# A game record cut short by the disk is an error, not a shorter game.
python3 -c 'print("(;FF[4]GM[4]SZ[15]C[" + "x" * 5000 + "];B[hh];W[ii])")' >long.sgf
TOVREK_FAIL_READ=/long.sgf LD_PRELOAD="$preload" "$tool" import long.sgf -o LONG.DAT >out.txt 2>err.txt
got=$?
[ "$got" = 1 ] && [ ! -e LONG.DAT ] || fail "import over a read error exits $got: $(cat err.txt)"
grep -qxF "tovrek-lib: long.sgf: read failed: Input/output error" err.txt || fail "import read error: $(cat err.txt)"

# --- A file size limit: the write fails with its reason, nothing is left behind.
mkdir limit
prlimit --fsize=4096 "$tool" merge BIG.DAT -o limit/OUT.DAT >out.txt 2>err.txt
got=$?
[ "$got" = 1 ] || fail "a write past the file size limit exits $got"
grep -qxF "tovrek-lib: limit/OUT.DAT: write failed: File too large" err.txt || fail "file size limit: $(cat err.txt)"
[ -z "$(ls -A limit)" ] || fail "files left past the file size limit: $(ls -A limit)"
cp WORKED.DAT limit/OUT.DAT
prlimit --fsize=4096 "$tool" merge BIG.DAT -o limit/OUT.DAT --force >out.txt 2>err.txt
[ $? = 1 ] && cmp -s limit/OUT.DAT WORKED.DAT || fail "a replace past the limit: $(cat err.txt)"
[ "$(ls -A limit)" = OUT.DAT ] || fail "files left by a replace past the limit: $(ls -A limit)"

# --- An output to a pipe through /dev/stdout.
"$tool" dump LETTERS.DAT >plain.txt
"$tool" dump LETTERS.DAT -o /dev/stdout | cat >piped.txt
[ "${PIPESTATUS[0]}" = 0 ] && cmp -s plain.txt piped.txt || fail "dump -o /dev/stdout to a pipe: $(cat piped.txt)"
"$tool" export LETTERS.DAT -o /dev/stdout 2>err.txt | cat >piped.sgf
[ "${PIPESTATUS[0]}" = 0 ] && [ -s piped.sgf ] || fail "export -o /dev/stdout to a pipe: $(cat err.txt)"

# --- A FIFO as the output: nobody reading it fails at once instead of
# waiting; with a reader it is written straight.
mkfifo OUT.FIFO
timeout 20 "$tool" dump LETTERS.DAT -o OUT.FIFO >out.txt 2>err.txt
got=$?
[ "$got" = 1 ] || fail "a FIFO nobody reads: exit $got"
grep -qxF "tovrek-lib: OUT.FIFO: open failed: No such device or address" err.txt || fail "FIFO without reader: $(cat err.txt)"
exec 7<>OUT.FIFO
timeout 20 "$tool" dump LETTERS.DAT -o OUT.FIFO 2>err.txt || fail "a FIFO with a reader: $(cat err.txt)"
head -c "$(stat -c %s plain.txt)" <&7 >fifo.txt
exec 7>&-
cmp -s plain.txt fifo.txt || fail "the FIFO carried $(cat fifo.txt)"

# --- A team's files: 0666 less the umask, default ACLs honoured, ACLs and
# extended attributes kept by a save.
(umask 002 && "$tool" merge WORKED.DAT -o TEAM.DAT >/dev/null) || fail "merge -o TEAM.DAT"
[ "$(stat -c %a TEAM.DAT)" = 664 ] || fail "a new file under umask 002 has mode $(stat -c %a TEAM.DAT)"
mkdir shared-acl
setfacl -d -m u:nobody:rw,g::rw,o::r shared-acl
"$tool" merge WORKED.DAT -o shared-acl/NEW.DAT >/dev/null || fail "merge into a directory with a default ACL"
getfacl -p shared-acl/NEW.DAT 2>/dev/null | grep -qx "user:nobody:rw-" || fail "default ACL: $(getfacl -p shared-acl/NEW.DAT)"
getfacl -p shared-acl/NEW.DAT 2>/dev/null | grep -q "#effective" && fail "default ACL cut down: $(getfacl -p shared-acl/NEW.DAT)"
chmod 640 TEAM.DAT
setfacl -m u:nobody:rw TEAM.DAT
setfattr -n user.origin -v anna TEAM.DAT
acl_before="$(getfacl -p TEAM.DAT 2>/dev/null)"
mode_before="$(stat -c %a TEAM.DAT)"
inode_before="$(stat -c %i TEAM.DAT)"
"$tool" merge WORKED.DAT LETTERS.DAT -o TEAM.DAT --force --comments join >/dev/null || fail "merge -o TEAM.DAT --force"
[ "$(getfacl -p TEAM.DAT 2>/dev/null)" = "$acl_before" ] || fail "the ACL changed: $(getfacl -p TEAM.DAT)"
[ "$(stat -c %a TEAM.DAT)" = "$mode_before" ] || fail "the mode changed to $(stat -c %a TEAM.DAT)"
[ "$(getfattr --only-values -n user.origin TEAM.DAT 2>/dev/null)" = anna ] || fail "the extended attribute went"
[ "$(stat -c %i TEAM.DAT)" != "$inode_before" ] || fail "TEAM.DAT was written in place, not replaced"

# --- Another user's link in a sticky shared directory is not followed to the
# victim's file, as the kernel's fs.protected_symlinks rules; the victim's
# own link to a file of theirs in a directory of theirs still works.
echo 1 >/proc/sys/fs/protected_symlinks || fail "fs.protected_symlinks cannot be set"
mkdir -m 1777 sticky
mkdir victim && chown 65534:65534 victim
cp WORKED.DAT victim/MINE.DAT && chown 65534:65534 victim/MINE.DAT
setpriv --reuid=4242 --regid=4242 --clear-groups ln -s "$work/victim/MINE.DAT" sticky/ABC.DAT
as_victim() { setpriv --reuid=65534 --regid=65534 --clear-groups "$tool" "$@"; }
as_victim merge LETTERS.DAT -o sticky/ABC.DAT --force >out.txt 2>err.txt
got=$?
[ "$got" = 1 ] || fail "another user's link was written through (exit $got)"
grep -qxF "tovrek-lib: sticky/ABC.DAT: open failed: Permission denied" err.txt || fail "other user's link: $(cat err.txt)"
cmp -s victim/MINE.DAT WORKED.DAT || fail "the victim's file was written through another user's link"
setpriv --reuid=65534 --regid=65534 --clear-groups ln -s MINE.DAT victim/OWN.DAT
"$tool" merge LETTERS.DAT -o REF.DAT >/dev/null 2>&1
as_victim merge LETTERS.DAT -o victim/OWN.DAT --force >out.txt 2>err.txt || fail "own link: $(cat err.txt)"
cmp -s victim/MINE.DAT REF.DAT || fail "the victim's own link was not written through"
[ -L victim/OWN.DAT ] || fail "the victim's own link was replaced"

[ "$failures" = 0 ] && echo PASS || exit 1
