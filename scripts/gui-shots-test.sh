#!/usr/bin/env bash
# Screenshot check of the window made larger: renders the windows with
# orvo-gui-shots into a fresh folder and checks, in the picture, that the log
# box has taken the new room: the picture has the window's size, the log box
# is larger than the template's in both directions, and the grown part of
# the box (right of and below the template's box, clear of the text, the
# frame and the scroll bar) is all the log's background colour, while the
# window's own background around the box is another colour.
#   scripts/gui-shots-test.sh ORVO_GUI_SHOTS
set -euo pipefail
shots_tool="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
fail() {
  echo "gui-shots-test: FAILED: $*" >&2
  exit 1
}

QT_QPA_PLATFORM=offscreen "$shots_tool" "$out" >/dev/null
picture="$out/main-window-large.png"
[ -s "$picture" ] || fail "no $picture"
# shellcheck disable=SC1091
source "$out/main-window-large.txt"

read -r width height < <(identify -format '%w %h\n' "$picture")
[ "$width" = "$window_w" ] && [ "$height" = "$window_h" ] ||
  fail "picture ${width}x$height, window ${window_w}x$window_h"
[ "$log_w" -gt "$template_log_w" ] && [ "$log_h" -gt "$template_log_h" ] ||
  fail "log box ${log_w}x$log_h not larger than the template's ${template_log_w}x$template_log_h"
[ $((log_y + log_h)) -lt "$window_h" ] && [ $((log_x + log_w)) -le "$window_w" ] ||
  fail "log box outside the window"

# The colours of a part of the picture: "count r,g,b" of its first pixel.
colours() {  # W H X Y
  convert "$picture" -crop "$1x$2+$3+$4" +repage \
    -format '%k %[fx:int(255*p{0,0}.r+0.5)],%[fx:int(255*p{0,0}.g+0.5)],%[fx:int(255*p{0,0}.b+0.5)]\n' \
    info:
}

# The grown part: from the template box's right edge to the scroll bar, and
# from the template box's bottom to the box's bottom, four pixels inside the
# frame. The sample log's lines are short; they end left of the template's
# right edge.
inset=4
grown_x=$((template_log_x + template_log_w + inset))
grown_y=$((template_log_y + template_log_h + inset))
grown_w=$((log_x + log_w - scroll_bar_w - inset - grown_x))
grown_h=$((log_y + log_h - inset - grown_y))
[ "$grown_w" -gt 20 ] && [ "$grown_h" -gt 20 ] || fail "grown part ${grown_w}x$grown_h too small"
read -r count colour < <(colours "$grown_w" "$grown_h" "$grown_x" "$grown_y")
[ "$count" = 1 ] && [ "$colour" = "$log_base" ] ||
  fail "grown part ${grown_w}x$grown_h+$grown_x+$grown_y: $count colour(s), first $colour, log $log_base"

# Left of the log box, the window's background: not the log's colour.
read -r count colour < <(colours 2 "$grown_h" 1 "$grown_y")
[ "$colour" != "$log_base" ] || fail "the window's margin has the log's colour"
echo "gui-shots-test: log box ${template_log_w}x$template_log_h -> ${log_w}x$log_h in a" \
  "${window_w}x$window_h picture; its grown part ${grown_w}x$grown_h is the log's colour $log_base"
