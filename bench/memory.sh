#!/usr/bin/env bash
# Memory and idle CPU with many shopping tabs: KelboIE and, when installed, a
# peer browser on Qt WebEngine (Falkon), driven alike from the keyboard under
# Xvfb with a window manager, on the same ten sandbox pages through the same
# proxy. For each browser it prints the PSS of the whole process tree with 1
# and with 10 tabs (after --settle seconds, time for background tabs to be
# frozen or discarded; KelboIE's nine tabs behind are waited for and counted),
# the idle CPU of the tree over --idle seconds with the
# focus in the address bar and on the page, and the PSS after closing 9 of the
# 10 tabs, the main process's own PSS beside each.
# Usage: bench/memory.sh [--settle 25] [--idle 60] [BUILD_DIR]
#        (needs Xvfb, openbox, xdotool, python3; Falkon is optional)
set -euo pipefail
cd "$(dirname "$0")/.."
settle=25
idle=60
build_arg=build
while [ $# -gt 0 ]; do
  case "$1" in
    --settle) settle="$2"; shift 2 ;;
    --idle) idle="$2"; shift 2 ;;
    *) build_arg="$1"; shift ;;
  esac
done
for tool in Xvfb openbox xdotool python3; do
  command -v "$tool" >/dev/null || { echo "bench/memory.sh needs $tool" >&2; exit 1; }
done
build="$(cd "$build_arg" && pwd)"
cmake --build "$build" --target KelboIE kelbo-sandbox kelbo-tool >/dev/null
tree=bench/memory/tree.py

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The outside world: the sandbox, reached by both browsers as their proxy.
"$build/sandbox/kelbo-sandbox" --port 0 >"$work/sandbox.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sandbox.log" | head -n1)"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "kelbo-sandbox did not start" >&2; exit 1; }
export http_proxy="http://127.0.0.1:$port"
export QTWEBENGINE_CHROMIUM_FLAGS="--proxy-server=http://127.0.0.1:$port"
unset HTTP_PROXY no_proxy NO_PROXY
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

pages=(
  http://www.kelbo.com/
  http://item.taobao.com/item.htm?id=520000000001
  http://item.taobao.com/item.htm?id=520000000002
  http://detail.tmall.com/item.htm?id=520000000003
  http://detail.tmall.com/item.htm?id=520000000004
  http://item.taobao.com/item.htm?id=520000000005
  http://www.kelbo.com/mall.php?id=1
  http://www.kelbo.com/read.php?id=29
  http://www.kelbo.com/article_list.php?cid=1
  "http://s.taobao.com/search?q=erji"
)

# A display with a window manager, so that focus and keys behave as on a desktop.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# measure NAME COMMAND...: one browser through the whole sequence.
measure() {
  local name="$1"
  shift
  export HOME="$work/home-$name" XDG_RUNTIME_DIR="$work/run-$name"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  "$@" >"$work/$name.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local window=""
  for _ in $(seq 600); do
    window="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -n1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "$name: no window" >&2; cat "$work/$name.log" >&2; return 1; }
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  sleep "$settle"
  local one
  one="$(python3 "$tree" pss "$pid")"

  # Nine more pages, each typed into a new tab as a user would.
  for page in "${pages[@]:1}"; do
    xdotool key --window "$window" ctrl+t
    sleep 0.5
    xdotool type --delay 5 "$page"
    xdotool key Return
    sleep 2
  done
  sleep "$settle"
  # KelboIE says when it discards a tab: under load the nine behind may not all
  # be discarded by now, so wait for them (up to twice the settling time more)
  # and say how many were.
  local discarded="-" waited=0
  if [ "$name" = KelboIE ]; then
    for waited in $(seq 0 $((settle * 4))); do
      discarded="$(grep -o 'tab [0-9]* discarded after' "$work/$name.log" | sort -u | wc -l)"
      [ "$discarded" -ge 9 ] && break
      sleep 0.5
    done
    # The views given up and the memory trimmed after the last one.
    sleep 3
  fi
  local ten cpu_bar cpu_page
  ten="$(python3 "$tree" pss "$pid")"
  # Idle with the focus in the address bar, then on the page.
  xdotool key --window "$window" ctrl+l
  sleep 1
  cpu_bar="$(python3 "$tree" cpu "$pid" "$idle")"
  xdotool mousemove --window "$window" 640 500 click 1
  sleep 1
  cpu_page="$(python3 "$tree" cpu "$pid" "$idle")"

  for _ in $(seq 9); do
    xdotool key --window "$window" ctrl+w
    sleep 0.5
  done
  sleep "$settle"
  local closed
  closed="$(python3 "$tree" pss "$pid")"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true

  python3 - "$name" "$one" "$ten" "$closed" "$cpu_bar" "$cpu_page" "$discarded" "$waited" <<'PY'
import sys
name, one, ten, closed, bar, page, discarded, waited = sys.argv[1:]
def mb(figures):
    tree, main, n = figures.split()
    return f"{int(tree) / 1024:6.0f} MB (main {int(main) / 1024:4.0f} MB, {n:>2} processes)"
print(f"{name:8} 1 tab    {mb(one)}")
print(f"{name:8} 10 tabs  {mb(ten)}")
if discarded != "-":
    print(f"{name:8}          {discarded} of the 9 tabs behind discarded when measured,"
          f" {int(waited) / 2:.1f} s waited for past the settling time")
print(f"{name:8} closed 9 {mb(closed)}")
print(f"{name:8} idle CPU with 10 tabs: address bar {bar} %, page {page} % of one core")
PY
}

# KelboIE: its program folder as scripts/run makes it, the first page as its default.
program="$work/program"
mkdir -p "$program"
cp "$build/browser/KelboIE" "$program/KelboIE"
plain=sandbox/data/settings/config.plain.ini
setting() { sed -n "s/^$1=//p" "$plain" | tr -d '\r' | head -n1; }
"$build/tools/kelbo-tool/kelbo-tool" make-settings --out "$program/st.dat" \
  --home "$(setting HomePage)" --renova "$(setting RenovaUrl)" \
  --appkey "$(setting AppkeyUrl)" --default "${pages[0]}" --nick "$(setting NickName)" >/dev/null
version="$(curl -fs "http://update.kelbo.com/qzConfig/renova/Beta.txt" | head -n1 | tr -d '\r')"
printf '[Edition]\r\nv=%s\r\nt=2026-12-01\r\n' "$version" >"$program/Beta.ini"
# Background tabs freeze after 5 s and are discarded after 15 s out of sight
# (30 s and 2 min in use), so that a run takes minutes, not a quarter of an hour.
KELBO_DATA_DIR="$work/kelbo-data" KELBO_TAB_FREEZE_MS=5000 KELBO_TAB_DISCARD_MS=15000 \
  QT_LOGGING_RULES="kelbo.browser.info=true" measure KelboIE "$program/KelboIE"

if command -v falkon >/dev/null; then
  measure Falkon falkon --no-remote --no-extensions "${pages[0]}"
else
  echo "Falkon is not installed: no peer to compare with (apt install falkon)"
fi
