# What the tool's tests that need root share: a test that cannot run here is
# skipped (exit 77) on a developer's machine and fails in CI, which runs as
# root with every tool installed, so nothing is skipped there unseen.
skip() {
  if [ -n "${CI:-}" ]; then echo "FAIL: $*"; exit 1; fi
  echo "SKIP: $*"
  exit 77
}

# Root, for REASON, and every command named after it.
need_root_and() {
  local reason="$1"; shift
  [ "$(id -u)" = 0 ] || skip "needs root to $reason"
  local t
  for t in "$@"; do
    command -v "$t" >/dev/null || skip "$t is not installed"
  done
}

# FILE: the centre and a line of 100 moves, each with a 70-letter comment
# (7.2 KB), larger than the stream's buffer.
write_big_library() {
  python3 - "$1" <<'PY'
import sys
data = bytearray([0x78, 0x00])
for k in range(100):
    square = 1 + (k % 15) + 16 * ((k // 15) % 14)
    data += bytes([square, 0x20 | (0x40 if k == 99 else 0)])
    data += b"a" * 69 + bytes([ord("a") | 0x80])
open(sys.argv[1], "wb").write(data)
PY
}
