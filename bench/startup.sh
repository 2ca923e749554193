#!/usr/bin/env bash
# Whole-process start-up: KelboIE from start to its first tab's page loaded,
# against a bare Qt WebEngine window loading the same local page.
# Usage: bench/startup.sh [BUILD_DIR]   (needs hyperfine; runs offscreen)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
cmake --build "$build" --target KelboIE kelbo-tool bench_bare_view >/dev/null

work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The local site: the page both programs load. Nothing else is served, so the
# update check finds no version file and the configuration download fails fast.
mkdir -p "$work/site" "$work/program"
cat > "$work/site/page.html" <<'HTML'
<!DOCTYPE html><html><head><meta charset="utf-8"><title>Start-up page</title></head>
<body><h1>Start-up page</h1><p>A small local page.</p></body></html>
HTML
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 50); do
  curl -fs "http://127.0.0.1:$port/page.html" >/dev/null && break
  sleep 0.1
done
page="http://127.0.0.1:$port/page.html"

cp "$build/browser/KelboIE" "$work/program/KelboIE"
"$build/tools/kelbo-tool/kelbo-tool" make-settings --out "$work/program/st.dat" \
  --home "http://127.0.0.1:$port" --renova "http://127.0.0.1:$port" \
  --appkey "http://127.0.0.1:$port/appconfig.ini" --default "$page" --nick bench >/dev/null

export QT_QPA_PLATFORM=offscreen
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export KELBO_QUIT_AFTER_LOAD=1 KELBO_MESSAGES_TO_STDERR=1
export KELBO_DATA_DIR="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR"
unset http_proxy QTWEBENGINE_CHROMIUM_FLAGS

hyperfine --warmup 2 --runs "${RUNS:-10}" --export-json "$work/result.json" \
  -n KelboIE "$work/program/KelboIE" \
  -n bare "$build/bench/bench_bare_view $page"

python3 - "$work/result.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
kelbo, bare = results["KelboIE"]["mean"], results["bare"]["mean"]
print(f"KelboIE {kelbo*1000:.0f} ms, bare QWebEngineView {bare*1000:.0f} ms: ratio {kelbo/bare:.2f}")
PY
