#!/usr/bin/env bash
# A save written in place on a file system without user extended attributes
# (ramfs), so with no mark on the file, killed at its cut by strace: the
# library is torn, and the editor still finds the copy of its old bytes
# beside it, asks "Save not finished! Load old?", and yes and Ctrl-S put the
# old library back. Mounting needs root: without it the script skips (in CI
# it fails).
source "$(dirname "$0")/lib.sh"
TOOL="$4"

[ "$(id -u)" = 0 ] || e2e_skip "needs root to mount a ramfs"
command -v strace >/dev/null || e2e_skip "strace is not installed"
mount -t ramfs ramfs "$WORK" || e2e_skip "a ramfs mount was refused"
trap 'e2e_cleanup_mounted' EXIT
e2e_cleanup_mounted() {
  exec 3>&- 2>/dev/null || true
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  umount -l "$WORK" 2>/dev/null || true
  rm -rf "$WORK"
}
old="78 00 67 80 58 40 69 70 57 69 ee 00"
printf '\x78\x00\x67\x80\x58\x40\x69\x70\x57\x69\xee\x00' >"$WORK/TORN.DAT"
ln "$WORK/TORN.DAT" "$WORK/OTHER.DAT"                       # so the save writes in place
printf '\x78\x00\x67\x40' >"$WORK/NEW.DAT"
(cd "$WORK" && strace -f -o /dev/null -P "$WORK/TORN.DAT" -e trace=ftruncate -e inject=ftruncate:signal=SIGKILL \
  "$TOOL" merge NEW.DAT -o TORN.DAT --force >/dev/null 2>&1) 2>/dev/null && fail "the save was not killed"
[ "$(hex_of "$WORK/TORN.DAT")" = "78 00 67 40 58 40 69 70 57 69 ee 00" ] || fail "the save was not torn: $(hex_of "$WORK/TORN.DAT")"
[ "$(hex_of "$WORK/.TORN.DAT.unfinished")" = "$old" ] || fail "no copy beside the torn library: $(ls -A "$WORK")"

e2e_open "torn"
e2e_wait_text 17 60 76 ink                  # "Save not finished! Load old?", longer than the file name
e2e_keys y ctrl+s
e2e_wait_bytes "$WORK/TORN.DAT" "$old"
[ "$(hex_of "$WORK/OTHER.DAT")" = "$old" ] || fail "the other link holds $(hex_of "$WORK/OTHER.DAT")"
[ ! -e "$WORK/.TORN.DAT.unfinished" ] || fail "the copy outlived the whole save"
e2e_keys ctrl+q
e2e_expect_exit 0
echo PASS
