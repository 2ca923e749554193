#!/usr/bin/env bash
# A large saved session at start: KelboIE after an unfinished run (a crash, a
# kill) with 1, 20 and 100 saved tabs behind the first page, offscreen. For
# each size it prints the time from the start to the first page loaded, how
# long bringing the tabs back held the window (where the build logs it), and
# the PSS of the main process (and its private memory) and of the whole
# process tree once the start has settled (--settle seconds). With --before PROGRAM another build of
# KelboIE is measured in the same runs, taken in turn with this one.
# Usage: bench/session_restore.sh [--runs 5] [--settle 8] [--before PROGRAM] [BUILD_DIR]
#        (needs python3; medians of runs taken in turn)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
settle=8
before=""
build_arg=build
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --settle) settle="$2"; shift 2 ;;
    --before) before="$(realpath "$2")"; shift 2 ;;
    *) build_arg="$1"; shift ;;
  esac
done
build="$(cd "$build_arg" && pwd)"
cmake --build "$build" --target KelboIE kelbo-tool >/dev/null
sizes=(1 20 100)

work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
base="http://127.0.0.1:$port"
python3 bench/startup/world.py --port "$port" &
server_pid=$!
for _ in $(seq 100); do curl -fs -o /dev/null "$base/appconfig.ini" && break; sleep 0.05; done

export QT_QPA_PLATFORM=offscreen KELBO_MESSAGES_TO_STDERR=1
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
unset http_proxy QTWEBENGINE_CHROMIUM_FLAGS

# program NAME BINARY: a program folder as an install makes it, no update due.
program() {
  mkdir -p "$work/$1"
  cp "$2" "$work/$1/KelboIE"
  printf '[Edition]\r\nv=v2.0 Build 250\r\nt=2026-1-1\r\n' >"$work/$1/Beta.ini"
  "$build/tools/kelbo-tool/kelbo-tool" make-settings --out "$work/$1/st.dat" \
    --home "$base" --renova "$base" --appkey "$base/appconfig.ini" --default "$base/page.html" \
    --nick bench >/dev/null
}
programs=(after)
program after "$build/browser/KelboIE"
if [ -n "$before" ]; then
  programs=(before after)
  program before "$before"
fi

# A data folder for each size, as an unfinished run with that many tabs left it.
KELBO_DATA_DIR="$work/seed" KELBO_QUIT_AFTER_LOAD=1 "$work/after/KelboIE" >/dev/null 2>&1
for n in "${sizes[@]}"; do
  cp -r "$work/seed" "$work/seed-$n"
  python3 - "$work/seed-$n/kelbo.db" "$n" "$base" <<'PY'
import sqlite3, sys
db, n, base = sqlite3.connect(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
db.execute("DELETE FROM session_tabs")
db.executemany("INSERT INTO session_tabs VALUES(?, ?, ?, x'', 0, 0)",
               [(i, f"{base}/shop/{i}.html", f"商品 {i} - 购物") for i in range(n)])
db.execute("INSERT OR REPLACE INTO settings VALUES('clean_exit', '0')")
db.commit()
PY
done

# Each start gets a fresh copy of its data folder: a run changes the session.
for name in "${programs[@]}"; do
  for n in "${sizes[@]}"; do
    cat >"$work/run-$name-$n" <<EOF
#!/bin/sh
rm -rf "$work/data-$name-$n" && cp -r "$work/seed-$n" "$work/data-$name-$n"
KELBO_DATA_DIR="$work/data-$name-$n" exec "$work/$name/KelboIE"
EOF
    chmod +x "$work/run-$name-$n"
  done
done

commands=()
for n in "${sizes[@]}"; do
  for name in "${programs[@]}"; do commands+=("$name-$n=$work/run-$name-$n"); done
done
KELBO_QUIT_AFTER_LOAD=1 python3 bench/startup/alternate.py "$runs" 1 "${commands[@]}" \
  >"$work/times.json"

# The main process's own memory: its PSS also shares the engine's libraries
# with the page processes, so it falls as their number grows.
private_kb() {
  awk '/^Private_(Clean|Dirty):/ { kb += $2 } END { print kb }' "/proc/$1/smaps_rollup"
}

# Memory: each started in turn, left to settle, measured, ended.
: >"$work/memory.txt"
for round in $(seq 3); do
  for n in "${sizes[@]}"; do
    for name in "${programs[@]}"; do
      QT_LOGGING_RULES="kelbo.browser.info=true" "$work/run-$name-$n" >/dev/null \
        2>"$work/log-$name-$n" &
      pid=$!
      sleep "$settle"
      # How long bringing the tabs back held the window, where the build says so.
      took="$(sed -n 's/.*tabs of the last run brought back in \([0-9]*\) ms.*/\1/p' \
        "$work/log-$name-$n" | head -n1)"
      echo "$name-$n $(python3 bench/memory/tree.py pss "$pid") $(private_kb "$pid") ${took:--1}" \
        >>"$work/memory.txt"
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    done
  done
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$work/times.json" "$work/memory.txt" "${#programs[@]}" <<'PY'
import json, statistics, sys
times = json.load(open(sys.argv[1]))
memory = {}
for line in open(sys.argv[2]):
    name, *figures = line.split()
    memory.setdefault(name, []).append([int(f) for f in figures])
for name in times:
    tree, main, count, private, took = (statistics.median(r[i] for r in memory[name])
                                        for i in range(5))
    program, n = name.rsplit("-", 1)
    restore = f"{took:4.0f} ms" if took >= 0 else "   -   "
    print(f"{program:6} {int(n):3} saved tabs: first page {times[name] * 1000:5.0f} ms,"
          f" tabs brought back in {restore},"
          f" main process PSS {main / 1024:4.0f} MB (private {private / 1024:4.0f} MB),"
          f" tree PSS {tree / 1024:4.0f} MB ({count:.0f} processes)")
PY
