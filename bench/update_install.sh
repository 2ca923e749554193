#!/usr/bin/env bash
# Download and installation of an update package from the sandbox over loopback:
#  - renova's own code (renova_bench_driver, signature checked) against curl +
#    unzip (traditional encryption) and curl + 7z (AES) on the same 50 MB
#    package, unlimited and at 20 MB/s on both sides: times and ratio;
#  - the real renova with its window (offscreen) against curl + 7z on a 40 MB
#    package, from its start until it has recorded the version;
#  - the same for a package of about 1 KB: renova's own start;
#  - the peak resident memory of the updater for a 10 MB and a 200 MB package,
#    both of the window-free driver and of the real renova (offscreen).
# Times are medians of RUNS rounds (default 11) in which the commands take
# turns, so a shared machine's changing load falls on all of them alike.
# usage: bench/update_install.sh [BUILD_DIR]    (BUILD_DIR defaults to ./build)
#        RENOVA=PROGRAM measures that renova (another build) instead
#        BEFORE=PROGRAM adds that renova (an earlier build) to the window's rounds
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/sandbox.sh"
build=$(cd "${1:-$root/build}" && pwd)
tool=$build/tools/kelbo-tool/kelbo-tool
sandbox=$build/sandbox/kelbo-sandbox
driver=$build/bench/renova_bench_driver
renova=${RENOVA:-$build/updater/renova}  # RENOVA=path compares another build
before=${BEFORE:-}
runs=${RUNS:-11}
# The build's test key pair: renova trusts it, the packages here are signed with it.
private_key=$build/update-test-key/update.pem
public_key=$build/update-test-key/update.pub.pem
rate=$((20 * 1024 * 1024))
for program in "$tool" "$sandbox" "$driver" "$renova"; do
  [[ -x $program ]] || { echo "missing $program: build it first" >&2; exit 1; }
done
for program in curl unzip 7z python3; do
  command -v "$program" >/dev/null || { echo "missing $program" >&2; exit 1; }
done

work=$(mktemp -d)
sandbox_pid=
cleanup() {
  [[ -n $sandbox_pid ]] && kill "$sandbox_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cp -r "$root/sandbox/data" "$work/data"
mkdir -p "$work/data/update"

# A release folder of MB megabytes in 8 files of text that deflates to about 3/4,
# like program files, plus a subfolder.
make_release() {
  local dir=$1 mb=$2
  rm -rf "$dir" && mkdir -p "$dir/skin"
  local each=$((mb * 1024 * 1024 / 8))
  for i in 1 2 3 4 5 6 7; do head -c $((each * 3 / 4)) /dev/urandom | base64 -w 76 >"$dir/part$i.dat"; done
  head -c $((each * 3 / 4)) /dev/urandom | base64 -w 76 >"$dir/skin/skin.dat"
}

# publish MB VERSION [--zipcrypto]; every release takes the next number.
release=0
publish() {
  make_release "$work/release" "$1"
  release=$((release + 1))
  "$tool" make-package --out "$work/data/update/renova.zip" ${3:-} \
    --sign "$private_key" --version "$2" --release "$release" "$work/release" >/dev/null
  printf '%s\r\n2024-01-01\r\n' "$2" >"$work/data/update/Beta.txt"
}

start_sandbox "$sandbox" "$work/sandbox.log" --data "$work/data"
base=http://update.kelbo.com
url=$base/qzConfig/renova/renova.zip
mkdir -p "$work/app" "$work/plain"

# alternate PREPARE NAME=COMMAND...: RUNS rounds after one for warming up, each
# command once a round after PREPARE; the medians in ms as JSON.
cat >"$work/alternate.py" <<'PY'
import json, statistics, subprocess, sys, time
runs, prepare = int(sys.argv[1]), sys.argv[2]
commands = [arg.split("=", 1) for arg in sys.argv[3:]]
times = {name: [] for name, _ in commands}
for round_ in range(runs + 1):
    for name, command in commands:
        subprocess.run(prepare, shell=True, check=True)
        start = time.perf_counter()
        subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL, timeout=600)
        if round_:
            times[name].append(time.perf_counter() - start)
print(json.dumps({name: statistics.median(values) * 1000 for name, values in times.items()}))
PY
alternate() { python3 "$work/alternate.py" "$runs" "$@"; }

# ratio_line LABEL MEDIANS_JSON OURS THEIRS
ratio_line() {
  python3 -c "import json,sys; m=json.loads(sys.argv[2]); o,t=m[sys.argv[3]],m[sys.argv[4]]; print(f'{sys.argv[1]:<26} renova {o:7.0f} ms   curl+tool {t:7.0f} ms   ratio {o/t:4.2f}')" "$@"
}

compare() {  # LABEL BASELINE_COMMAND [RATE]
  local label=$1 baseline=$2
  # Each run installs the same release afresh: no record of it yet.
  ratio_line "$label" "$(alternate "rm -f '$work/app/Beta.ini'" \
    "ours='$driver' $base '$work/app/' '$public_key' ${3:-0}" "theirs=$baseline")" ours theirs
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== 50 MB package, download + install over loopback (medians of $runs rounds)"
publish 50 vBench
compare "7z x (AES-256)" \
  "curl -sf -o '$work/plain/renova.bug' $url && 7z x -y -pplumvine -o'$work/plain' '$work/plain/renova.bug' >/dev/null && rm '$work/plain/renova.bug'"
compare "7z x, 20 MB/s" \
  "curl -sf --limit-rate $rate -o '$work/plain/renova.bug' $url && 7z x -y -pplumvine -o'$work/plain' '$work/plain/renova.bug' >/dev/null && rm '$work/plain/renova.bug'" \
  $rate
publish 50 vBench --zipcrypto
compare "unzip (ZipCrypto)" \
  "curl -sf -o '$work/plain/renova.bug' $url && unzip -o -q -P plumvine '$work/plain/renova.bug' -d '$work/plain' && rm '$work/plain/renova.bug'"
compare "unzip, 20 MB/s" \
  "curl -sf --limit-rate $rate -o '$work/plain/renova.bug' $url && unzip -o -q -P plumvine '$work/plain/renova.bug' -d '$work/plain' && rm '$work/plain/renova.bug'" \
  $rate

# The real updater with its window (offscreen), from its start until it has
# recorded the new version: what a user waits for after the hand-off.
# renova_run.sh FOLDER runs the renova in FOLDER.
mkdir -p "$work/prog" "$work/run"
chmod 700 "$work/run"
cp "$renova" "$work/prog/renova"
export XDG_RUNTIME_DIR=$work/run
cat >"$work/renova_run.sh" <<EOF
#!/usr/bin/env bash
QT_QPA_PLATFORM=offscreen "\$1/renova" "kelbo|$base|KelboIE" >/dev/null 2>&1 &
pid=\$!
until grep -q vWindow "\$1/Beta.ini" 2>/dev/null; do sleep 0.002; done
kill \$pid
wait \$pid 2>/dev/null || true
EOF
chmod +x "$work/renova_run.sh"
old_version="printf '[Edition]\\r\\nv=old\\r\\n' >'$work/prog/Beta.ini'"
window_runs=("renova=$work/renova_run.sh '$work/prog'")
if [[ -n $before ]]; then
  mkdir -p "$work/prog-before"
  cp "$before" "$work/prog-before/renova"
  old_version+="; printf '[Edition]\\r\\nv=old\\r\\n' >'$work/prog-before/Beta.ini'"
  window_runs+=("before=$work/renova_run.sh '$work/prog-before'")
fi
curl_7z="curl -sf -o '$work/plain/renova.bug' $url && 7z x -y -pplumvine -o'$work/plain' '$work/plain/renova.bug' >/dev/null && rm '$work/plain/renova.bug'"

window() {  # LABEL
  local medians
  medians=$(alternate "$old_version" "${window_runs[@]}" "curl=$curl_7z")
  ratio_line "$1" "$medians" renova curl
  if [[ -n $before ]]; then ratio_line "$1, before" "$medians" before curl; fi
}

echo "== 40 MB package, renova with its window from its start to the recorded version (medians of $runs rounds)"
publish 40 vWindow
window "window, 7z x"
echo "== 1 KB package, the same: renova's own start"
rm -rf "$work/release" && mkdir -p "$work/release"
head -c 768 /dev/urandom | base64 >"$work/release/small.dat"
release=$((release + 1))
"$tool" make-package --out "$work/data/update/renova.zip" --sign "$private_key" \
  --version vWindow --release "$release" "$work/release" >/dev/null
window "window 1 KB, 7z x"

echo "== peak resident memory (VmHWM)"
for mb in 10 200; do
  publish "$mb" "vMem$mb"
  rm -rf "$work/app" && mkdir -p "$work/app"
  driver_kb=$("$driver" $base "$work/app/" "$public_key" | sed -n 's/^peak_kb //p')

  # The real updater, offscreen, until it has recorded the version.
  rm -rf "$work/prog" && mkdir -p "$work/prog"
  cp "$renova" "$work/prog/renova"
  printf '[Edition]\r\nv=old\r\n' >"$work/prog/Beta.ini"
  QT_QPA_PLATFORM=offscreen "$work/prog/renova" "kelbo|$base|KelboIE" >/dev/null 2>&1 &
  renova_pid=$!
  for _ in $(seq 1200); do
    grep -q "vMem$mb" "$work/prog/Beta.ini" 2>/dev/null && break
    sleep 0.1
  done
  renova_kb=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$renova_pid/status" 2>/dev/null || echo '?')
  kill "$renova_pid" 2>/dev/null || true
  wait "$renova_pid" 2>/dev/null || true
  printf '%4d MB package   driver %6d kB   renova (window) %6s kB\n' "$mb" "$driver_kb" "$renova_kb"
done
