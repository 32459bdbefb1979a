# Shared by the end-to-end scripts: a private Xvfb server, the real tovrek in
# its own directory with its standard input from the script, keys sent with
# xdotool, and screenshots read pixel by pixel. Sourced with the tovrek binary
# as $1 and the e2e_tool binary as $2.
set -euo pipefail

TOVREK="$1"
E2E_TOOL="$2"
WINDOW_DRIVER="${6:-}"
BLUE="0 0 170"      # colour 1: stones, grid, text
GREY="170 170 170"  # colour 7: the background
SCALE=2             # the window's default scale
PATIENCE=30         # seconds any wait may take: a loaded machine is slow, a pass is quick

# Outside CI a machine without X tools skips these tests; in CI it fails them.
e2e_skip() {
  if [ -n "${CI:-}" ]; then echo "FAIL: $*" >&2; exit 1; fi
  echo "SKIP: $*"
  exit 77
}

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || e2e_skip "$tool is not installed"
done

WORK="$(mktemp -d /tmp/tovrek-e2e-XXXXXX)"
# The program's settings live in the test's own folder, never the user's.
# The tests of the screen alone start with the frame and pane off, as F2
# leaves them; e2e_default_settings gives the program its defaults.
export XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$XDG_CONFIG_HOME/tovrek"
printf 'frame = off\n' >"$XDG_CONFIG_HOME/tovrek/settings"
e2e_default_settings() { rm -f "$XDG_CONFIG_HOME/tovrek/settings"; }
XVFB_PID=""
APP_PID=""

e2e_cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap e2e_cleanup EXIT

fail() { echo "FAIL: $*" >&2; [ -f "$WORK/app.out" ] && sed 's/^/  tovrek: /' "$WORK/app.out" >&2; exit 1; }

# Starts Xvfb on a display number it picks itself, so parallel runs never
# share a server.
# XVFB_SCREEN and XVFB_DPI, when set, give the display another size or density.
e2e_start_x() {
  rm -f "$WORK/display"                     # a server started before wrote its number there
  # shellcheck disable=SC2046
  Xvfb -displayfd 5 -screen 0 "${XVFB_SCREEN:-1600x1000x24}" $([ -n "${XVFB_DPI:-}" ] && echo -dpi "$XVFB_DPI") \
    -nolisten tcp 5>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local deadline=$((SECONDS + PATIENCE))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if [ -s "$WORK/display" ]; then
      export DISPLAY=":$(tr -dc 0-9 <"$WORK/display")"
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  e2e_skip "no X display could be started: $(cat "$WORK/xvfb.log")"
}

# Starts tovrek in $WORK; lines for its standard input go through fd 3.
e2e_start_app() {
  rm -f "$WORK/stdin"
  mkfifo "$WORK/stdin"
  (cd "$WORK" && exec "$TOVREK" <"$WORK/stdin" >"$WORK/app.out" 2>&1) &
  APP_PID=$!
  exec 3>"$WORK/stdin"
}

e2e_type_line() { printf '%s\n' "$1" >&3; }

# Waits for the window named TOVREK and gives it the keyboard focus. The
# window first found can still be replaced while the renderer starts (the X
# window is made anew for it), so the search goes on until the focus holds.
e2e_wait_window() {
  WIN=""
  local deadline=$((SECONDS + PATIENCE))
  while [ "$SECONDS" -lt "$deadline" ]; do
    WIN="$(xdotool search --name '^TOVREK$' 2>/dev/null | head -n 1 || true)"
    if [ -n "$WIN" ] && xdotool windowfocus --sync "$WIN" 2>/dev/null; then
      e2e_picture_of_window
      return 0
    fi
    kill -0 "$APP_PID" 2>/dev/null || fail "tovrek ended before its window appeared"
    sleep 0.05
  done
  fail "no window named TOVREK took the focus; windows: $(xdotool search --name . getwindowname %@ 2>&1 | tr '\n' ',')"
}

e2e_keys() { xdotool key --delay 40 "$@"; }

e2e_shot() { import -window "$WIN" -depth 8 "ppm:$WORK/shot.ppm"; }

# The screen's top left in a window at SCALE, whichever picture it shows.
screen_x0() { echo $((PICTURE[2] * SCALE)); }
screen_y0() { echo $((PICTURE[3] * SCALE)); }

# Colour at board point (column, row), read from a fresh screenshot.
board_colour() {
  e2e_shot
  "$E2E_TOOL" pixel "$WORK/shot.ppm" $(($(screen_x0) + 13 * $1 * SCALE)) $(($(screen_y0) + 13 * $2 * SCALE))
}

# Runs a command again and again until it prints the wanted text, for
# PATIENCE seconds at most: the program answers keys at its own pace.
poll_until() {
  local want="$1" what="$2" got="" deadline=$((SECONDS + PATIENCE))
  shift 2
  while :; do
    got="$("$@")" || got=""
    [ "$got" = "$want" ] && return 0
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.1
  done
  fail "$what: found '$got', expected '$want'"
}

e2e_wait_board() { poll_until "$3" "board point ($1,$2)" board_colour "$1" "$2"; }

# Pixels of text colour in text cells row $1, columns $2..$3.
text_ink() {
  e2e_shot
  local x0 y0
  x0="$(screen_x0)" y0="$(screen_y0)"
  "$E2E_TOOL" count "$WORK/shot.ppm" $((x0 + ($2 - 1) * 8 * SCALE)) $((y0 + ((($1 - 1) * 10) + 4) * SCALE)) \
    $((x0 + $3 * 8 * SCALE - 1)) $((y0 + (($1 - 1) * 10 + 12) * SCALE)) $BLUE
}

text_state() { [ "$(text_ink "$@")" -gt 0 ] && echo ink || echo empty; }

# Waits until text row $1 from column $2 to $3 has (ink) or lacks (empty) text.
e2e_wait_text() { poll_until "$4" "text row $1 columns $2..$3" text_state "$1" "$2" "$3"; }

# Waits for tovrek to end; its exit status goes to APP_STATUS. Runs in the
# script's own shell, the only one that can wait for the program.
e2e_wait_exit() {
  local deadline=$((SECONDS + PATIENCE))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if ! kill -0 "$APP_PID" 2>/dev/null; then
      APP_STATUS=0
      wait "$APP_PID" || APP_STATUS=$?
      APP_PID=""
      return 0
    fi
    sleep 0.05
  done
  fail "tovrek did not end"
}

hex_of() { [ -f "$1" ] && od -An -v -tx1 "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

# Waits until a file holds exactly these bytes (hex, space separated).
e2e_wait_bytes() { poll_until "$2" "$1" hex_of "$1"; }


# 1 when board point (column, row) holds a stone: a stone's body is solid a
# few pixels off its centre, where a reply marker or an empty point is not.
has_stone() {
  e2e_shot
  local c
  c="$("$E2E_TOOL" pixel "$WORK/shot.ppm" $(($(screen_x0) + (13 * $1 + 4) * SCALE)) $(($(screen_y0) + (13 * $2 + 4) * SCALE)))"
  [ "$c" = "$BLUE" ] && echo 1 || echo 0
}

e2e_wait_stone() { poll_until "$3" "stone on board point ($1,$2)" has_stone "$1" "$2"; }

# Starts X and tovrek and opens a library by name.
e2e_open() {
  [ -n "$XVFB_PID" ] || e2e_start_x
  e2e_start_app
  e2e_type_line "$1"
  e2e_wait_window
}

# A second editor on the same display, its standard input on descriptor 4,
# answering the name prompt with $1: B_PID and B_WIN name it.
e2e_open_second() {
  mkfifo "$WORK/stdin2"
  (cd "$WORK" && exec "$TOVREK" <"$WORK/stdin2" >"$WORK/app2.out" 2>&1) &
  B_PID=$!
  exec 4>"$WORK/stdin2"
  printf '%s\n' "$1" >&4
  B_WIN=""
  local deadline=$((SECONDS + PATIENCE))
  while [ -z "$B_WIN" ] && [ "$SECONDS" -lt "$deadline" ]; do
    B_WIN="$(xdotool search --all --pid "$B_PID" --name '^TOVREK$' 2>/dev/null | head -n 1 || true)"
    kill -0 "$B_PID" 2>/dev/null || fail "the second tovrek ended before its window appeared"
    sleep 0.05
  done
  [ -n "$B_WIN" ] || fail "no window of the second tovrek"
}

# The X server ends under the running program, as when the display is lost.
e2e_lose_display() {
  kill "$XVFB_PID"
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=""
}

e2e_expect_exit() {
  e2e_wait_exit
  [ "$APP_STATUS" = "$1" ] || fail "exit status $APP_STATUS, expected $1"
}

# The picture the window shows: its width and height and the screen's place
# in it. The screen alone by default; e2e_picture_surround when the surround
# around it is shown.
PICTURE=(640 200 0 0)
e2e_picture_surround() { PICTURE=(672 286 24 8); }
e2e_picture_screen() { PICTURE=(640 200 0 0); }

# Takes the picture from the window's size as it opens: the surround's at a
# whole scale, else the screen's.
e2e_picture_of_window() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  if [ $((WIDTH % 672)) = 0 ] && [ $((HEIGHT % 286)) = 0 ] && [ $((WIDTH / 672)) = $((HEIGHT / 286)) ]; then
    e2e_picture_surround
  else
    e2e_picture_screen
  fi
}

# The window's coordinates of the middle of screen pixel ($1, $2), as the
# window places the picture: the largest whole scale that fits, centred.
e2e_window_point() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  local s=$((WIDTH / PICTURE[0])) t=$((HEIGHT / PICTURE[1]))
  [ "$t" -lt "$s" ] && s=$t
  [ "$s" -lt 1 ] && s=1
  local left=$(((WIDTH - PICTURE[0] * s) / 2)) top=$(((HEIGHT - PICTURE[1] * s) / 2))
  [ "$left" -lt 0 ] && left=0
  [ "$top" -lt 0 ] && top=0
  echo "$((left + (PICTURE[2] + $1) * s + s / 2)) $((top + (PICTURE[3] + $2) * s + s / 2))"
}

# Presses mouse button $1 (1 left, 3 right, 4 wheel up, 5 wheel down) over
# screen pixel ($2, $3).
e2e_click() {
  local point
  point="$(e2e_window_point "$2" "$3")"
  # shellcheck disable=SC2086
  xdotool mousemove --window "$WIN" $point click "$1"
}

# Colour of screen pixel ($1, $2) in a fresh screenshot, wherever the window
# places the screen.
screen_colour() {
  local point
  point="$(e2e_window_point "$1" "$2")"
  e2e_shot
  # shellcheck disable=SC2086
  "$E2E_TOOL" pixel "$WORK/shot.ppm" $point
}

# The window driver (the backend alone) with arguments "$@"; its lines go to
# $WORK/driver.out, and WIN names its window.
e2e_start_driver() {
  [ -n "$WINDOW_DRIVER" ] || fail "no window driver given"
  [ -n "$XVFB_PID" ] || e2e_start_x
  "$WINDOW_DRIVER" "$@" >"$WORK/driver.out" 2>&1 &
  APP_PID=$!
  e2e_wait_window
  poll_until open "the driver's first line" driver_last
}

driver_last() { tail -n 1 "$WORK/driver.out"; }

# Waits until the driver's last line is $1.
e2e_driver_says() { poll_until "$1" "the driver's last line" driver_last; }

window_size() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  echo "${WIDTH}x${HEIGHT}"
}

e2e_wait_size() { poll_until "$1" "the window's size" window_size; }
