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
