#!/usr/bin/env bash
# Checks the Debian package without installing it: its control fields and
# files (dpkg-deb -I / -c), the packaged tovrek-lib run from an unpacked copy,
# and the desktop entry: valid, in a terminal, and starting TOVREK in the
# folder it is given (or the folder of a file), else the home folder.
set -euo pipefail
deb="$1"
work="$(mktemp -d /tmp/tovrek-deb-XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

info="$(dpkg-deb -I "$deb")"
for field in "Package: tovrek" "Section: games" "Architecture: amd64"; do
  grep -q "^ $field\$" <<<"$info" || fail "control has no '$field'"
done
for dependency in libsdl2 libpng libexpat1; do
  grep -q "^ Depends:.*$dependency" <<<"$info" || fail "Depends names no $dependency"
done

contents="$(dpkg-deb -c "$deb" | awk '{print $1, $6}')"
for file in "-rwxr-xr-x ./usr/bin/tovrek" "-rwxr-xr-x ./usr/bin/tovrek-lib" "-rwxr-xr-x ./usr/bin/pbrain-tovrek" \
            "-rw-r--r-- ./usr/share/man/man6/tovrek.6" "-rw-r--r-- ./usr/share/man/man1/tovrek-lib.1" \
            "-rw-r--r-- ./usr/share/man/man6/pbrain-tovrek.6" \
            "-rw-r--r-- ./usr/share/doc/tovrek/README.md" "-rw-r--r-- ./usr/share/applications/tovrek.desktop"; do
  grep -qxF -- "$file" <<<"$contents" || fail "no $file in the package"
done

dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/tovrek-lib" --version | grep -qx "QZ-TOVREK 1997-02-23" || fail "the packaged tovrek-lib --version"
printf 'START 15\nBEGIN\nEND\n' | "$work/root/usr/bin/pbrain-tovrek" --book "$(dirname "$0")/../tool/WORKED.DAT" | grep -qx "7,7" \
  || fail "the packaged pbrain-tovrek does not play the book's first move"

desktop="$work/root/usr/share/applications/tovrek.desktop"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -qx "Terminal=true" "$desktop" || fail "desktop entry not in a terminal"
grep -qx "Categories=Game;.*" "$desktop" || fail "desktop entry not in Game"

# The Exec line as a launcher runs it, %f given the chosen path or dropped,
# with a tovrek that only tells where it was started and with what.
mkdir -p "$work/bin" "$work/home" "$work/a \$b \"c\"" 
printf '#!/bin/sh\npwd\nfor a in "$@"; do echo "[$a]"; done\n' >"$work/bin/tovrek"
chmod +x "$work/bin/tovrek"
touch "$work/a \$b \"c\"/LIB.DAT" "$work/a \$b \"c\"/notes.txt"
started_in() {
  python3 - "$desktop" "$@" <<'PY' | PATH="$work/bin:$PATH" HOME="$work/home" xargs -0 env
import sys
exec_line = next(l[5:] for l in open(sys.argv[1], encoding="utf-8").read().splitlines() if l.startswith("Exec="))
# The string escapes first, then the quoting of arguments.
value, k = "", 0
while k < len(exec_line):
    if exec_line[k] == "\\" and k + 1 < len(exec_line):
        value += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(exec_line[k + 1], exec_line[k:k + 2])
        k += 2
    else:
        value += exec_line[k]
        k += 1
words, word, quoted, k = [], None, False, 0
while k < len(value):
    c = value[k]
    if quoted and c == "\\" and k + 1 < len(value) and value[k + 1] in '"`$\\':
        word, k = word + value[k + 1], k + 2
        continue
    if c == '"':
        quoted, word = not quoted, word or ""
    elif c == " " and not quoted:
        if word is not None:
            words.append(word)
        word = None
    else:
        word = (word or "") + c
    k += 1
if word is not None:
    words.append(word)
words = [w for word in words for w in (sys.argv[2:3] if word == "%f" else [word])]
sys.stdout.write("\0".join(words))
PY
}
dir="$work/a \$b \"c\""
[ "$(started_in "$dir")" = "$dir"$'\n[--]' ] || fail "not started in a chosen folder: $(started_in "$dir")"
[ "$(started_in "$dir/LIB.DAT")" = "$dir"$'\n[--]\n[LIB.DAT]' ] || fail "not started on a chosen library: $(started_in "$dir/LIB.DAT")"
[ "$(started_in "$dir/notes.txt")" = "$dir"$'\n[--]' ] || fail "not started in a chosen file's folder: $(started_in "$dir/notes.txt")"
[ "$(started_in)" = "$work/home"$'\n[--]' ] || fail "not started in the home folder: $(started_in)"

[ "$failures" = 0 ] && echo "PASS: $deb" || exit 1
