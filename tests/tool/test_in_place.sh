#!/usr/bin/env bash
# The real tovrek-lib saving a library in place (--force over a file with a
# second hard link, or another user's file it cannot replace whole): on file
# systems without fallocate (ramfs, a FUSE mount) and without user extended
# attributes (ramfs), under a file size limit, where the folder refuses the
# copy of the old bytes, and over an attribute of the trusted namespace only
# the administrator sees. Saves are killed mid-way by strace. Runs as root
# (it mounts file systems and acts as another user); outside CI a machine
# that cannot do so skips it, in CI it fails.
set -uo pipefail
tool="$(realpath "$1")"
fixtures="$2"

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_root_and "mount file systems and act as another user" strace prlimit setpriv setfattr getfattr python3 bindfs fusermount

work="$(mktemp -d /tmp/tovrek-in-place-XXXXXX)"
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
cp "$fixtures"/*.DAT "$work"/
chmod 755 "$work"
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work/home" "$@"; }
mark() { getfattr --only-values -n user.tovrek.unfinished "$1" 2>/dev/null; }

write_big_library BIG.DAT
"$tool" merge BIG.DAT LETTERS.DAT -o GROWN.DAT >/dev/null || fail "merge -o GROWN.DAT"
[ "$(stat -c %s GROWN.DAT)" -gt "$(stat -c %s BIG.DAT)" ] || fail "GROWN.DAT is no larger than BIG.DAT"

# A library with a second hard link in $1: a save writes it in place.
linked_library() {
  rm -f "$1/LIB.DAT" "$1/OTHER.DAT"
  cp BIG.DAT "$1/LIB.DAT" && ln "$1/LIB.DAT" "$1/OTHER.DAT"
}

# --- File systems without fallocate: the space is reserved with zeros past
# the old end, and the save goes through, growing or shrinking.
mkdir ramfs bindfs-under bindfs
mount -t ramfs ramfs ramfs && mounts+=("$work/ramfs") || fail "ramfs mount"
bindfs bindfs-under bindfs && mounts+=("$work/bindfs") || fail "bindfs mount"
# The FUSE mount caches what it last saw of a name, so the links are made,
# and the results looked at, in the folder under it.
for fsdir in ramfs:ramfs bindfs:bindfs-under; do
  through="${fsdir%%:*}"
  under="${fsdir#*:}"
  linked_library "$under"
  "$tool" merge BIG.DAT LETTERS.DAT -o "$through/LIB.DAT" --force >/dev/null 2>err.txt || fail "$through: growing in place: $(cat err.txt)"
  cmp -s "$under/LIB.DAT" GROWN.DAT && cmp -s "$under/OTHER.DAT" GROWN.DAT || fail "$through: the grown library is not what was saved"
  "$tool" merge WORKED.DAT -o "$through/LIB.DAT" --force >/dev/null 2>err.txt || fail "$through: shrinking in place: $(cat err.txt)"
  cmp -s "$under/LIB.DAT" WORKED.DAT && cmp -s "$under/OTHER.DAT" WORKED.DAT || fail "$through: the shrunk library is not what was saved"
  [ "$(ls -A "$under" | tr '\n' ' ')" = "LIB.DAT OTHER.DAT " ] || fail "$through: files left: $(ls -A "$under")"
done

# --- No user extended attributes (ramfs): a save killed after its write,
# at its cut, leaves the library torn and no mark; the copy beside it tells
# of it, the tool names it, and the next whole save takes it away.
linked_library ramfs
(strace -f -o /dev/null -P "$work/ramfs/LIB.DAT" -e trace=ftruncate -e inject=ftruncate:signal=SIGKILL \
  "$tool" merge WORKED.DAT -o ramfs/LIB.DAT --force >/dev/null 2>&1) 2>/dev/null
got=$?
[ "$got" = 137 ] || fail "the save at its cut was not killed: $got"
[ "$(head -c 12 ramfs/LIB.DAT | od -An -tx1)" = "$(od -An -tx1 WORKED.DAT)" ] &&
  [ "$(stat -c %s ramfs/LIB.DAT)" = "$(stat -c %s BIG.DAT)" ] || fail "the killed save did not tear the library"
cmp -s ramfs/.LIB.DAT.unfinished BIG.DAT || fail "no copy of the old bytes beside the torn library: $(ls -A ramfs)"
"$tool" info ramfs/LIB.DAT >out.txt 2>err.txt
got=$?
[ "$got" = 1 ] || fail "info over a torn library exits $got"
grep -qxF "tovrek-lib: ramfs/LIB.DAT: damaged: save not finished; the file before that save is in $work/ramfs/.LIB.DAT.unfinished" err.txt ||
  fail "info over a torn library: $(cat err.txt)"
"$tool" merge WORKED.DAT -o ramfs/LIB.DAT --force >/dev/null 2>err.txt || fail "the save after the torn one: $(cat err.txt)"
cmp -s ramfs/LIB.DAT WORKED.DAT || fail "the save after the torn one did not write the library"
[ "$(ls -A ramfs | tr '\n' ' ')" = "LIB.DAT OTHER.DAT " ] || fail "files left after the whole save: $(ls -A ramfs)"
"$tool" info ramfs/LIB.DAT >/dev/null 2>err.txt || fail "info after the whole save: $(cat err.txt)"

# --- A file size limit: below the old size (the copy could not be kept) or
# between the old and the new size, the save fails before a byte changes.
mkdir limit
old_size="$(stat -c %s BIG.DAT)"
new_size="$(stat -c %s GROWN.DAT)"
for size in 4096 $(((old_size + new_size) / 2)); do
  linked_library limit
  prlimit --fsize="$size" "$tool" merge BIG.DAT LETTERS.DAT -o limit/LIB.DAT --force >/dev/null 2>err.txt
  got=$?
  [ "$got" = 1 ] || fail "limit $size: exit $got"
  grep -qxF "tovrek-lib: limit/LIB.DAT: reserve failed: File too large" err.txt || fail "limit $size: $(cat err.txt)"
  cmp -s limit/LIB.DAT BIG.DAT || fail "limit $size: the library changed"
  [ "$(ls -A limit | tr '\n' ' ')" = "LIB.DAT OTHER.DAT " ] || fail "limit $size: files left: $(ls -A limit)"
  [ -z "$(mark limit/LIB.DAT)" ] || fail "limit $size: the mark was left"
done

# --- A writable library in a read-only folder, a home without ~/.local yet:
# the copy goes to the state directory, its parents made 0700; killed at its
# cut, the save leaves the mark naming that copy.
mkdir ro home
chown nobody:nogroup home
cp BIG.DAT ro/LIB.DAT
chown nobody:nogroup ro/LIB.DAT
(HOME="$work/home" strace -u nobody -f -o /dev/null -P "$work/ro/LIB.DAT" -e trace=ftruncate -e inject=ftruncate:signal=SIGKILL \
  "$tool" merge WORKED.DAT -o ro/LIB.DAT --force >/dev/null 2>&1) 2>/dev/null
got=$?
[ "$got" = 137 ] || fail "the save into a read-only folder was not killed at its cut: $got"
copy="$work/home/.local/state/tovrek/unfinished-$(stat -c '%d-%i' ro/LIB.DAT)"
[ "$(mark ro/LIB.DAT)" = "$copy" ] || fail "the mark names '$(mark ro/LIB.DAT)', not $copy"
cmp -s "$copy" BIG.DAT || fail "the copy in the state directory: $(ls -AR home)"
for made in .local .local/state .local/state/tovrek; do
  [ "$(stat -c %a "home/$made")" = 700 ] || fail "~/$made made with mode $(stat -c %a "home/$made")"
done
as_nobody "$tool" info ro/LIB.DAT >out.txt 2>err.txt
grep -qxF "tovrek-lib: ro/LIB.DAT: damaged: save not finished; the file before that save is in $copy" err.txt ||
  fail "info over the torn library: $(cat err.txt)"
as_nobody "$tool" merge WORKED.DAT -o ro/LIB.DAT --force >/dev/null 2>err.txt || fail "the whole save: $(cat err.txt)"
[ ! -e "$copy" ] && [ -z "$(mark ro/LIB.DAT)" ] || fail "the copy or the mark outlived the whole save"
# A home the user may not write: no copy can be kept, so nothing is written.
rm -rf home/.local
chown root:root home
chmod 755 home
cp BIG.DAT ro/LIB.DAT
as_nobody "$tool" merge WORKED.DAT -o ro/LIB.DAT --force >/dev/null 2>err.txt
got=$?
[ "$got" = 1 ] || fail "a save with no place for the copy exits $got"
grep -qxF "tovrek-lib: ro/LIB.DAT: copy failed: Permission denied" err.txt || fail "no place for the copy: $(cat err.txt)"
cmp -s ro/LIB.DAT BIG.DAT && [ -z "$(mark ro/LIB.DAT)" ] || fail "a save with no place for the copy changed the library"
chown nobody:nogroup home

# --- An attribute of the trusted namespace, set by the administrator on a
# user's library: the user cannot see it, so the save writes in place and
# the attribute stays; the administrator's own save carries it.
mkdir own
chown nobody:nogroup own
cp BIG.DAT own/LIB.DAT
chown nobody:nogroup own/LIB.DAT
setfattr -n trusted.origin -v admin own/LIB.DAT
as_nobody "$tool" merge BIG.DAT LETTERS.DAT -o own/LIB.DAT --force >/dev/null 2>err.txt || fail "the user's save: $(cat err.txt)"
cmp -s own/LIB.DAT GROWN.DAT || fail "the user's save did not write the library"
[ "$(getfattr --only-values -n trusted.origin own/LIB.DAT 2>/dev/null)" = admin ] || fail "the user's save dropped trusted.origin"
[ "$(ls -A own)" = LIB.DAT ] || fail "files left by the user's save: $(ls -A own)"
inode_before="$(stat -c %i own/LIB.DAT)"
"$tool" merge WORKED.DAT -o own/LIB.DAT --force >/dev/null 2>err.txt || fail "the administrator's save: $(cat err.txt)"
[ "$(getfattr --only-values -n trusted.origin own/LIB.DAT 2>/dev/null)" = admin ] || fail "the administrator's save dropped trusted.origin"
[ "$(stat -c %i own/LIB.DAT)" != "$inode_before" ] || fail "the administrator's save was written in place"
[ "$(stat -c %U own/LIB.DAT)" = nobody ] || fail "the administrator's save took the file from its owner"

[ "$failures" = 0 ] || exit 1
echo PASS
