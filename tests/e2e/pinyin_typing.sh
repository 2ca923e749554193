#!/usr/bin/env bash
# Inside an X display and a session bus: ibus with its pinyin engine, KelboIE
# with ibus as its input method, and pinyin typed into the address bar, then
# into the page's field. Usage: pinyin_typing.sh WORK_DIR
set -euo pipefail
[ -n "${KELBO_TRACE:-}" ] && set -x
work="$1"
wait_for() {
  local seconds="$1"
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
export GSETTINGS_BACKEND=memory
ibus-daemon --daemonize --replace --panel=disable --emoji-extension=disable \
  >"$work/ibus.log" 2>&1 || true
wait_for 30 timeout 5 ibus list-engine || { echo "ibus did not start"; exit 1; }
# Setting the engine answers with an error while no field has the focus; it is set all the same.
wait_for 30 sh -c 'timeout 5 ibus engine libpinyin; [ "$(timeout 5 ibus engine)" = libpinyin ]' ||
  { echo "ibus did not take the pinyin engine"; exit 1; }
export QT_IM_MODULE=ibus
"$work/program/KelboIE" >"$work/browser.out" 2>"$work/browser.log" &
browser=$!
# ibus runs detached from this shell: it is told to end, so it stops writing
# its cache into the work folder before that folder is removed.
finish() {
  kill $browser 2>/dev/null || true
  wait $browser 2>/dev/null || true
  timeout 5 ibus exit >/dev/null 2>&1 || true
  wait_for 10 sh -c '! pgrep -u "$(id -u)" -f "ibus-daemon --daemonize" >/dev/null' || true
}
trap finish EXIT
# The caption carries the page's title once the page has loaded.
wait_for 120 xdotool search --onlyvisible --name "typing-ready" ||
  { echo "the first page did not load"; exit 1; }
window="$(xdotool search --onlyvisible --name "typing-ready" | head -n1)"
# No window manager: the window gets the keyboard's focus directly.
xdotool windowfocus "$window"
sleep 1

# A syllable at a time, as a person types; the space takes the first candidate.
type_pinyin() {
  xdotool type --delay 120 "$1"
  sleep 1
  xdotool key space
  sleep 1
}

# The page's field covers the page: a click below the toolbar and the tab row.
xdotool mousemove --window "$window" 400 300 click 1
sleep 1
type_pinyin zhongguo
xdotool key Return
wait_for 30 grep -q "/list.php?field=" "$work/sandbox.log" || echo "the page's form was not sent"
# The answer is shown before the address bar is asked for: the keys typed while
# the old page is still up went to its field (seen once under load).
wait_for 30 sh -c '! xdotool search --onlyvisible --name "typing-ready"' ||
  echo "the form's answer did not replace the page"
sleep 1

xdotool key ctrl+l
sleep 1
type_pinyin zhongguo
xdotool key Return
wait_for 30 grep -q "/list.php?q=" "$work/sandbox.log" || echo "the address bar did not search"
