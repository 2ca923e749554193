#!/usr/bin/env bash
# KelboIE on a Linux desktop, on the sandbox, in one of three sessions:
#   wayland        under a headless Wayland compositor (weston), to its first page;
#   accessibility  under Xvfb with the accessibility bus: a walk of the window
#                  through AT-SPI finds no control without a Chinese name;
#   pinyin         under Xvfb with ibus and its pinyin engine: pinyin typed into
#                  the address bar and into a page's text field arrives as Chinese.
# Usage: desktop_session.sh MODE BUILD_DIR
# A session whose programs are missing fails, naming the package: scripts/install-deps
# installs them all.
set -euo pipefail
mode="$1"
build="$(cd "$2" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
tool="$build/tools/kelbo-tool/kelbo-tool"

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # A helper that outlived its session may still write here for a moment:
  # removing the folder is tried again, and its failure never fails the test.
  rm -rf "$work" 2>/dev/null || { sleep 2; rm -rf "$work" 2>/dev/null; } || true
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 40 "$log" >&2; }
  done
  exit 1
}
need() {
  command -v "$1" >/dev/null || fail "$1 is missing (Debian package $2; scripts/install-deps)"
}
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds="$1"
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The sandbox on its example data; sets $port.
"$build/sandbox/kelbo-sandbox" --port 0 --data "$build/sandbox/data" >"$work/sandbox.out" \
  2>"$work/sandbox.log" &
pids+=($!)
port_known() {
  port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sandbox.out" | head -n1)"
  [ -n "$port" ]
}
wait_for 30 port_known || fail "the sandbox did not start"

# The program folder: the browser, settings whose first page is $1, and the
# sandbox's release recorded as installed, so the browser does not hand off.
program_folder() {
  local folder="$work/program"
  mkdir -p "$folder"
  cp "$build/browser/KelboIE" "$folder/KelboIE"
  local plain="$build/sandbox/data/settings/config.plain.ini"
  setting() { sed -n "s/^$1=//p" "$plain" | tr -d '\r' | head -n1; }
  "$tool" make-settings --out "$folder/st.dat" --home "$(setting HomePage)" \
    --renova "$(setting RenovaUrl)" --appkey "$(setting AppkeyUrl)" --default "$1" \
    --nick "$(setting NickName)" >/dev/null
  local beta release
  beta="$(tr -d '\r' <"$build/sandbox/data/update/Beta.txt")"
  release="$(sed -n 's/^KELBO_RELEASE_NUMBER:STRING=//p' "$build/CMakeCache.txt")"
  "$tool" version-record --out "$folder/Beta.ini" --version "$(sed -n 1p <<<"$beta")" \
    --time "$(sed -n 2p <<<"$beta")" --release "${release:-1}" >/dev/null
}

mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" KELBO_DATA_DIR="$work/data"
export http_proxy="http://127.0.0.1:$port"
export QTWEBENGINE_CHROMIUM_FLAGS="--proxy-server=http://127.0.0.1:$port"
unset HTTP_PROXY no_proxy NO_PROXY QT_QPA_PLATFORM QT_IM_MODULE DISPLAY WAYLAND_DISPLAY
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export KELBO_MESSAGES_TO_STDERR=1

case "$mode" in
wayland)
  need weston weston
  [ -n "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland*' -print -quit)" ] ||
    fail "Qt's Wayland platform is missing (Debian package qt6-wayland)"
  program_folder "http://www.kelbo.com/"
  weston --backend=headless-backend.so --socket=kelbo-test --idle-time=0 >"$work/weston.log" 2>&1 &
  pids+=($!)
  wait_for 30 test -S "$XDG_RUNTIME_DIR/kelbo-test" || fail "weston did not start"
  status=0
  WAYLAND_DISPLAY=kelbo-test QT_QPA_PLATFORM=wayland KELBO_QUIT_AFTER_LOAD=1 \
    timeout 240 "$work/program/KelboIE" >"$work/browser.out" 2>"$work/browser.log" || status=$?
  [ "$status" -eq 0 ] || fail "KelboIE ended with $status"
  grep -q "first page loaded" "$work/browser.out" || fail "the first page did not load"
  grep -q "www.kelbo.com /" "$work/sandbox.log" || fail "the first page was not asked for"
  echo "KelboIE loaded its first page under Wayland"
  ;;
accessibility)
  need xvfb-run xvfb
  need dbus-run-session dbus
  /usr/bin/python3 -c "import pyatspi" 2>/dev/null || fail "pyatspi is missing (Debian package python3-pyatspi)"
  program_folder "http://www.kelbo.com/"
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 timeout 300 xvfb-run -a -s "-screen 0 1280x800x24" \
    dbus-run-session -- bash -c '
      # The accessibility bus and its registry up before the browser looks for them.
      /usr/bin/python3 -c "import pyatspi; pyatspi.Registry.getDesktop(0).childCount"
      "$1/program/KelboIE" >"$1/browser.out" 2>"$1/browser.log" &
      browser=$!
      status=0
      /usr/bin/python3 "$2/atspi_walk.py" KelboIE || status=$?
      kill $browser
      wait $browser 2>/dev/null
      exit $status' _ "$work" "$here" >"$work/walk.log" 2>&1 || fail "the AT-SPI walk failed"
  cat "$work/walk.log"
  ;;
pinyin)
  need xvfb-run xvfb
  need dbus-run-session dbus
  need ibus-daemon ibus
  need xdotool xdotool
  [ -n "$(find /usr/lib /usr/share -path '*ibus*' -name 'libpinyin.xml' -print -quit)" ] ||
    fail "ibus's pinyin engine is missing (Debian package ibus-libpinyin)"
  # The first page is one text field over the whole page, which sends what it
  # holds to the sandbox (as "field", to tell it from the address bar's search).
  program_folder "data:text/html;charset=utf-8,<title>typing-ready</title><form action='http://www.kelbo.com/list.php'><input name='field' style='position:fixed;left:0;top:0;width:100%;height:100%;font-size:40px'></form>"
  timeout "${KELBO_PINYIN_SECONDS:-300}" xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
    bash "$here/pinyin_typing.sh" "$work" >"$work/typing.log" 2>&1 ||
    fail "typing pinyin failed"
  cat "$work/typing.log"
  # 中国 in the address bar is words, not an address: searched with Zentiq.
  grep -q "/list.php?q=%E4%B8%AD%E5%9B%BD" "$work/sandbox.log" ||
    fail "the address bar's 中国 did not reach the sandbox as a search"
  grep -q "/list.php?field=%E4%B8%AD%E5%9B%BD" "$work/sandbox.log" ||
    fail "the page's field did not send 中国"
  echo "pinyin reached the address bar and the page as Chinese"
  ;;
*)
  fail "no session named $mode"
  ;;
esac
