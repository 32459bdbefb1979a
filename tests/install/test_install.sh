#!/usr/bin/env bash
# Installs the build into a temporary prefix, runs the installed editor's
# graphics-failure path, which needs no display, and the installed tool's
# --version.
set -euo pipefail
build="$1"
version="$2"
prefix="$(mktemp -d /tmp/tovrek-install-XXXXXX)"
work="$(mktemp -d /tmp/tovrek-install-run-XXXXXX)"
trap 'rm -rf "$prefix" "$work"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/tovrek" ] || { echo "FAIL: bin/tovrek not installed"; exit 1; }
[ -f "$prefix/share/man/man6/tovrek.6" ] || { echo "FAIL: manual page not installed"; exit 1; }
[ -x "$prefix/bin/pbrain-tovrek" ] || { echo "FAIL: bin/pbrain-tovrek not installed"; exit 1; }
for file in share/man/man1/tovrek-lib.1 share/man/man6/pbrain-tovrek.6 share/doc/tovrek/README.md share/applications/tovrek.desktop; do
  [ -f "$prefix/$file" ] || { echo "FAIL: $file not installed"; exit 1; }
done
shown="$(cd "$work" && "$prefix/bin/tovrek-lib" --version 2>&1)" || { echo "FAIL: tovrek-lib --version: $shown"; exit 1; }
[ "$shown" = "$(printf 'tovrek-lib %s\nQZ-TOVREK 1997-02-23' "$version")" ] || { echo "FAIL: tovrek-lib --version: $shown"; exit 1; }

shown="$("$prefix/bin/pbrain-tovrek" --version 2>&1)" || { echo "FAIL: pbrain-tovrek --version: $shown"; exit 1; }
[ "$shown" = "pbrain-tovrek $version" ] || { echo "FAIL: pbrain-tovrek --version: $shown"; exit 1; }

out="$(cd "$work" && printf 'lib\n\n' | env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/tovrek" 2>&1)" && status=0 || status=$?
[ "$status" = 1 ] || { echo "FAIL: status $status: $out"; exit 1; }
grep -q "Graphics error:" <<<"$out" || { echo "FAIL: no graphics error: $out"; exit 1; }
[ -z "$(ls -A "$work")" ] || { echo "FAIL: files created"; exit 1; }
echo PASS
