#!/usr/bin/env bash
# Acceptance run of the desktop program on a virtual X display:
#   scripts/gui-acceptance.sh [BUILD_DIR]
# Builds zufa.eec from the sample firmware, starts orvo-sim (an AN1310 unit on
# a pseudo-terminal) and orvo-updater under Xvfb, presses "Start" as a user
# would, takes screenshots during the update, at its end and of the about box
# (BUILD_DIR/screenshots/gui-*.png), closes the window with Esc and checks the
# unit's memory against the firmware. Prints "memory: equal" on success.
# Every wait is bounded; the whole run is bounded by ORVO_ACCEPT_TIMEOUT
# seconds (300).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$root" && mkdir -p "${1:-build}" && cd "${1:-build}" && pwd)"
title="Brivanta Firmware Updater"
about_title="About Orvo Firmware Updater"
box_title="orvo-updater"  # caption of the application boxes at start-up
shots="$build/screenshots"
work="$build/gui-acceptance"

say() { echo "gui-acceptance: $*" >&2; }
fail() {
  say "FAILED: $*"
  exit 1
}

# ---- On the X display: drive the window -----------------------------------
if [ "${ORVO_ACCEPT_INNER:-}" = 1 ]; then
  updater=""
  cleanup_inner() {
    if [ -n "$updater" ] && kill -0 "$updater" 2>/dev/null; then
      kill -TERM "$updater" 2>/dev/null || true
      sleep 1
      kill -KILL "$updater" 2>/dev/null || true
    fi
  }
  trap cleanup_inner EXIT
  trap 'exit 143' TERM INT
  x() { timeout 10 xdotool "$@"; }
  # The id of the visible window with exactly this title, or nothing.
  window_named() { x search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true; }
  wait_window() {  # TITLE SECONDS
    local id=""
    for _ in $(seq $(($2 * 10))); do
      id="$(window_named "$1")"
      [ -n "$id" ] && break
      sleep 0.1
    done
    echo "$id"
  }
  shot() {  # WINDOW FILE
    timeout 20 import -window "$1" "$2" || say "screenshot $2 failed"
  }
  # Presses the default button of every application box that is up.
  dismiss_boxes() {
    local box
    for _ in $(seq 20); do
      box="$(window_named "$box_title")"
      [ -z "$box" ] && return 0
      say "dismissing a start-up box"
      x windowfocus --sync "$box" || true
      x key --clearmodifiers Return || true
      sleep 0.3
    done
  }

  cd "$work"
  "$build/gui/orvo-updater" >"$work/updater.out" 2>&1 &
  updater=$!
  main="$(wait_window "$title" 20)"
  [ -n "$main" ] || fail "the window \"$title\" did not appear"
  say "window $main is up"
  # The session's start-up boxes (a build without some backends shows them)
  # come right after the window; answer them before pressing "Start".
  sleep 1.5
  dismiss_boxes
  # Let the converter monitor see the unit, as a user would, then click "Start".
  sleep 1
  read -r width height < <(x getwindowgeometry --shell "$main" |
    awk -F= '/^WIDTH/{w=$2} /^HEIGHT/{h=$2} END{print w, h}')
  # "Start" is at 265,55 (50 x 16) of the 321 x 81 template and keeps its
  # distance to the bottom right corner: aim at its middle, 31 x 18 units
  # from the corner. The window opens at the template's width, which gives
  # the unit's size; a vertical unit is close enough to a horizontal one for
  # an aim inside the button.
  x mousemove --window "$main" $((width - 31 * width / 321)) $((height - 18 * width / 321)) click 1
  say "clicked Start"
  # The look of the enabled "Start", to tell later when the session disables
  # it (its end state, right after "Update Complete!"). The pointer moves
  # away first so that no hover highlight is in the picture.
  x mousemove 0 0
  # The middle of "Start": 40 x 6 units, 51 x 21 units from the corner.
  start_area="$((40 * width / 321))x$((6 * width / 321))+$((width - 51 * width / 321))+$((height - 21 * width / 321))"
  sleep 0.5
  start_look() { timeout 20 import -window "$main" -crop "$start_area" +repage "$1"; }
  start_look "$work/start-enabled.png"

  # During the update: a screenshot every two seconds until the unit restarts
  # into its application (orvo-sim then writes its memory out).
  mkdir -p "$shots/acceptance"
  rm -f "$shots"/acceptance/update-*.png
  n=0
  for _ in $(seq 60); do
    [ -s "$work/unit.bin" ] && break
    kill -0 "$updater" 2>/dev/null || fail "orvo-updater ended during the update"
    dismiss_boxes
    n=$((n + 1))
    shot "$main" "$(printf '%s/acceptance/update-%03d.png' "$shots" "$n")"
    sleep 2
  done
  [ -s "$work/unit.bin" ] || fail "the unit did not restart within the bound"
  say "the unit restarted after about $((n * 2)) s"
  # The middle of the run shows the log, the bar and the address label at work.
  during=$(((n + 1) / 2))
  cp "$(printf '%s/acceptance/update-%03d.png' "$shots" "$during")" "$shots/gui-update-during.png"
  # The restart request waits for replies that a restarted unit no longer
  # sends; then the session logs "Update Complete!" and disables "Start".
  done=0
  for _ in $(seq 120); do
    start_look "$work/start-now.png"
    differing="$(compare -metric AE "$work/start-enabled.png" "$work/start-now.png" null: 2>&1 ||
      true)"
    if [ "${differing%% *}" != 0 ]; then
      done=1
      break
    fi
    sleep 0.5
  done
  [ "$done" = 1 ] || fail "\"Start\" was not disabled at the end of the update"
  say "\"Start\" is disabled: the update has ended"
  sleep 0.5
  shot "$main" "$shots/gui-update-done.png"

  # The about box on F1.
  x windowfocus --sync "$main" || true
  x key --clearmodifiers F1
  about="$(wait_window "$about_title" 10)"
  [ -n "$about" ] || fail "the about box did not open on F1"
  sleep 0.5
  shot "$about" "$shots/gui-about.png"
  x windowfocus --sync "$about" || true
  x key --clearmodifiers Escape
  for _ in $(seq 50); do
    [ -z "$(window_named "$about_title")" ] && break
    sleep 0.1
  done
  [ -z "$(window_named "$about_title")" ] || fail "the about box did not close on Esc"

  # Esc is "Cancel": the window closes and the program ends.
  x windowfocus --sync "$main" || true
  x key --clearmodifiers Escape
  for _ in $(seq 100); do
    kill -0 "$updater" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$updater" 2>/dev/null; then fail "orvo-updater did not end after Esc"; fi
  wait "$updater" || fail "orvo-updater ended with status $?"
  updater=""
  say "the window closed on Esc"
  exit 0
fi

# ---- Outside: build, package, simulator, then the display run -------------
cd "$root"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j2 --target orvo-updater orvo-sim orvo-pack >/dev/null
samples="$root/tools/samples"
rm -rf "$work"
mkdir -p "$work" "$shots"
source "$root/scripts/lib/sim_unit.sh"
sim_unit_start_limit=5
pack_sample "$build/tools/orvo-pack" "$work/zufa.eec" "$samples/header-1310-674.txt"

trap sim_unit_stop EXIT
sim_unit_start "$work" "$build/sim/tool/orvo-sim" unit --protocol 1310 --device-id 674 \
  --flash-out "$work/unit.bin" || fail "$sim_unit_error"
tty="$sim_tty"

status=0
limit="${ORVO_ACCEPT_TIMEOUT:-300}"
# The inner run has its own bound (its trap then ends orvo-updater); the
# outer one also covers Xvfb.
ORVO_ACCEPT_INNER=1 ORVO_FTDI_DEVICES="$tty=ORVOSIM1:0403:6001" \
  timeout --kill-after=10 $((limit + 30)) \
  xvfb-run -a --server-args="-screen 0 1024x768x24" \
  timeout --kill-after=10 "$limit" bash "$0" "$build" || status=$?
sim_unit_stop
[ "$status" -eq 0 ] || fail "the display run ended with status $status (log: $work/updater.out)"

# The unit's program memory over the package's range, against the firmware.
srec_cat "$samples/firmware.hex" -Intel -crop 0x800 0x4800 -fill 0xFF 0x800 0x4800 \
  -offset -0x800 -o "$work/expected.bin" -Binary
dd if="$work/unit.bin" of="$work/written.bin" bs=1 skip=$((0x800)) count=$((0x4000)) \
  status=none
if cmp -s "$work/expected.bin" "$work/written.bin"; then
  echo "memory: equal"
else
  echo "memory: DIFFERENT"
  exit 1
fi
echo "screenshots: $shots/gui-update-during.png $shots/gui-update-done.png $shots/gui-about.png"
