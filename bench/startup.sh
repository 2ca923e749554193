#!/usr/bin/env bash
# Start-up: KelboIE from its start to its first tab's page loaded,
# against a bare Qt WebEngine window loading the same page from the same
# loopback server. Three runs of both:
#   - every answer at once: the ratio of KelboIE to the bare window;
#   - every answer after --latency-ms: KelboIE's cost over the bare window in
#     round trips (the difference divided by the latency);
#   - a version file that is accepted and never answered: KelboIE's time to
#     its first page;
#   - answers at once again, KelboIE with a 50 MB Firefox history
#     (places.sqlite) among the other browsers' typed addresses, beside
#     KelboIE without one: what reading it adds to the first page.
# Usage: bench/startup.sh [--latency-ms N] [--runs N] [BUILD_DIR]
#        (needs python3; runs offscreen; medians of runs taken in turn)
set -euo pipefail
cd "$(dirname "$0")/.."
latency=300
runs="${RUNS:-10}"
build_arg=build
while [ $# -gt 0 ]; do
  case "$1" in
    --latency-ms) latency="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) build_arg="$1"; shift ;;
  esac
done
build="$(cd "$build_arg" && pwd)"
cmake --build "$build" --target KelboIE kelbo-tool bench_bare_view >/dev/null

work="$(mktemp -d)"
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  server_pid=""
}
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
base="http://127.0.0.1:$port"
page="$base/page.html"

# serve [world.py options]: the outside world, ready when this returns.
serve() {
  stop_server
  python3 bench/startup/world.py --port "$port" "$@" &
  server_pid=$!
  for _ in $(seq 100); do
    curl -fs -o /dev/null "$base/appconfig.ini" && return
    sleep 0.05
  done
  echo "the loopback server did not start" >&2
  exit 1
}

# The installed version equals the server's: no update, as on most starts.
mkdir -p "$work/program"
cp "$build/browser/KelboIE" "$work/program/KelboIE"
printf '[Edition]\r\nv=v2.0 Build 250\r\nt=2026-1-1\r\n' > "$work/program/Beta.ini"
"$build/tools/kelbo-tool/kelbo-tool" make-settings --out "$work/program/st.dat" \
  --home "$base" --renova "$base" --appkey "$base/appconfig.ini" --default "$page" \
  --nick bench >/dev/null

export QT_QPA_PLATFORM=offscreen
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export KELBO_QUIT_AFTER_LOAD=1 KELBO_MESSAGES_TO_STDERR=1
export KELBO_DATA_DIR="$work/data" XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
# A second home whose Firefox profile holds a large history.
history_home="$work/history-home"
mkdir -p "$history_home/.mozilla/firefox/bench.default"
python3 bench/startup/history.py --megabytes 50 \
  --out "$history_home/.mozilla/firefox/bench.default/places.sqlite" >/dev/null
unset http_proxy QTWEBENGINE_CHROMIUM_FLAGS

# measure NAME RUNS [--with-history] [world.py options]: the programs in turn,
# their medians in $work/NAME.json.
measure() {
  local name="$1" count="$2"
  shift 2
  local other=("bare=$build/bench/bench_bare_view $page")
  if [ "${1:-}" = --with-history ]; then
    other=("history=env HOME=$history_home $work/program/KelboIE")
    shift
  fi
  serve "$@"
  python3 bench/startup/alternate.py "$count" 2 "KelboIE=$work/program/KelboIE" \
    "${other[@]}" > "$work/$name.json"
}

measure immediate "$runs"
measure latency "$runs" --latency-ms "$latency"
serve --silent-version
python3 bench/startup/alternate.py "$(( runs < 5 ? runs : 5 ))" 1 \
  "KelboIE=$work/program/KelboIE" > "$work/silent.json"
measure history "$runs" --with-history
stop_server

python3 - "$work" "$latency" <<'PY'
import json, sys
work, latency = sys.argv[1], int(sys.argv[2])
def medians(name):
    return json.load(open(f"{work}/{name}.json"))
now, slow, silent = medians("immediate"), medians("latency"), medians("silent")
history = medians("history")
print(f"answers at once:   KelboIE {now['KelboIE']*1000:.0f} ms, bare {now['bare']*1000:.0f} ms,"
      f" ratio {now['KelboIE']/now['bare']:.2f}")
cost = (slow["KelboIE"] - slow["bare"]) / (latency / 1000)
print(f"answers after {latency} ms: KelboIE {slow['KelboIE']*1000:.0f} ms,"
      f" bare {slow['bare']*1000:.0f} ms, cost over the bare window {cost:.2f} round trips")
print(f"silent version file: first page after {silent['KelboIE']*1000:.0f} ms")
print(f"50 MB Firefox history: KelboIE {history['history']*1000:.0f} ms,"
      f" without it {history['KelboIE']*1000:.0f} ms"
      f" ({(history['history'] - history['KelboIE'])*1000:+.0f} ms)")
PY
