#!/usr/bin/env bash
# The installed tree: installs the build into a temporary root as a package
# would (prefix /usr), checks its files, the desktop entry and the AppStream
# data, and runs the installed launcher on the sandbox to its first page.
# Usage: installed_browser.sh BUILD_DIR KELBO_SANDBOX
set -euo pipefail
build="$1"
sandbox="$2"

work="$(mktemp -d)"
sandbox_pid=""
cleanup() {
  [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install"; }

usr="$root/usr"
for file in lib/kelboie/KelboIE lib/kelboie/renova lib/kelboie/st.dat lib/kelboie/Beta.ini \
  lib/kelboie/renova.release \
  share/applications/com.kelbo.kelboie.desktop share/metainfo/com.kelbo.kelboie.metainfo.xml \
  share/man/man1/kelboie.1.gz share/doc/kelboie/copyright; do
  [ -f "$usr/$file" ] || fail "$file is not installed"
done
for size in 16 22 24 32 48 64 128 256; do
  [ -f "$usr/share/icons/hicolor/${size}x${size}/apps/com.kelbo.kelboie.png" ] ||
    fail "no ${size}x${size} icon"
done
[ -L "$usr/bin/kelboie" ] || fail "the launcher is not a link"
[ "$(readlink -f "$usr/bin/kelboie")" = "$(readlink -f "$usr/lib/kelboie/KelboIE")" ] ||
  fail "the launcher does not lead to the program folder"

desktop-file-validate "$usr/share/applications/com.kelbo.kelboie.desktop" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$usr/share/metainfo/com.kelbo.kelboie.metainfo.xml" ||
  fail "appstreamcli validate"

version="$("$usr/bin/kelboie" --version)"
case "$version" in KelboIE\ [0-9]*) ;; *) fail "kelboie --version said: $version" ;; esac

# The sandbox on a data folder; sets $port and $log.
start_sandbox() {
  log="$work/sandbox-$1.log"
  "$sandbox" --port 0 --data "$2" >"$log" 2>&1 &
  sandbox_pid=$!
  port=""
  for _ in $(seq 300); do
    port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -n1)"
    [ -n "$port" ] && break
    kill -0 "$sandbox_pid" 2>/dev/null || { cat "$log" >&2; fail "the sandbox ended"; }
    sleep 0.1
  done
  [ -n "$port" ] || fail "the sandbox did not start"
}
stop_sandbox() {
  kill "$sandbox_pid" 2>/dev/null
  wait "$sandbox_pid" 2>/dev/null || true
  sandbox_pid=""
}

# Runs the installed launcher (through "$@" as a wrapper) until its first page
# has loaded; fails unless it got there and fetched the configuration without
# handing off.
run_to_first_page() {
  mkdir -p "$work/run" "$work/home"
  chmod 700 "$work/run"
  local status=0
  env -u HTTP_PROXY -u no_proxy -u NO_PROXY \
    http_proxy="http://127.0.0.1:$port" \
    QTWEBENGINE_CHROMIUM_FLAGS="--proxy-server=http://127.0.0.1:$port" \
    QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
    XDG_RUNTIME_DIR="$work/run" HOME="$work/home" KELBO_DATA_DIR="$work/data" \
    KELBO_MESSAGES_TO_STDERR=1 KELBO_QUIT_AFTER_LOAD=1 \
    timeout 240 "$@" "$usr/bin/kelboie" || status=$?
  [ "$status" -eq 0 ] || { cat "$log" >&2; fail "kelboie ended with $status"; }
  grep -q "config.kelbo.com" "$log" || fail "no configuration was downloaded"
  grep -q "www.kelbo.com /" "$log" || { cat "$log" >&2; fail "the first page was not asked for"; }
  if grep -q "renova.zip" "$log"; then fail "the installed browser handed off"; fi
  [ "$(grep -c "Beta.txt " "$log")" -eq 1 ] || fail "the version was checked more than once"
  [ "$(grep -c "Beta.txt.sig 200" "$log")" -eq 1 ] || fail "the version statement was not fetched once"
}

# The installed release is the one the sandbox offers: the first page opens.
start_sandbox current "$build/sandbox/data"
run_to_first_page
stop_sandbox

# A newer release on the server while the program folder is read-only, as a
# system package's is: no hand-off, the browser opens as usual. A read-only
# mount is the only way to deny root; without the right to make one, skip.
if unshare -m true 2>/dev/null; then
  cp -r "$build/sandbox/data" "$work/newer"
  printf 'v2.0 Build 999\r\n2030-1-1\r\n' >"$work/newer/update/Beta.txt"
  start_sandbox newer "$work/newer"
  folder="$usr/lib/kelboie"
  run_to_first_page unshare -m sh -c 'mount --bind -o ro "$0" "$0" && exec "$@"' "$folder"
  stop_sandbox
else
  echo "read-only program folder: skipped (no mount namespace)"
fi
echo "installed browser reached its first page"
