#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed binary's
# graphics-failure path, which needs no display.
set -euo pipefail
build="$1"
prefix="$(mktemp -d /tmp/tovrek-install-XXXXXX)"
work="$(mktemp -d /tmp/tovrek-install-run-XXXXXX)"
trap 'rm -rf "$prefix" "$work"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/tovrek" ] || { echo "FAIL: bin/tovrek not installed"; exit 1; }
[ -f "$prefix/share/man/man6/tovrek.6" ] || { echo "FAIL: manual page not installed"; exit 1; }

out="$(cd "$work" && printf 'lib\n\n' | env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/tovrek" 2>&1)" && status=0 || status=$?
[ "$status" = 1 ] || { echo "FAIL: status $status: $out"; exit 1; }
grep -q "Graphics error:" <<<"$out" || { echo "FAIL: no graphics error: $out"; exit 1; }
[ -z "$(ls -A "$work")" ] || { echo "FAIL: files created"; exit 1; }
echo PASS
