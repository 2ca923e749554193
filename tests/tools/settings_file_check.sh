#!/usr/bin/env bash
# The configure step's check of KELBO_SETTINGS_FILE: an st.dat made by
# kelbo-tool passes; a folder, a FIFO, devices, links to them, a huge file, a
# plain INI and ZIPs that are not an st.dat fail with a message, none hangs.
# Usage: settings_file_check.sh CMAKE SETTINGS_FILE.cmake KELBO_TOOL
set -euo pipefail
cmake="$1" check="$2" tool="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$tool" make-settings --out st.dat --home h --renova r --appkey a --default d --nick n >/dev/null
mkdir folder
mkfifo fifo
ln -s fifo link-to-fifo
ln -s /dev/zero link-to-zero
truncate -s 2G huge
printf '[config]\r\nNickName=n\r\n' >plain.ini
mkdir release && echo x >release/config.txt
"$tool" make-package --out no-config.zip release >/dev/null

failed=0
run() {  # expected-exit-code expected-text file
  local output code=0
  output=$(timeout 60 "$cmake" -DKELBO_SETTINGS_FILE="$3" -P "$check" 2>&1) || code=$?
  output=$(tr -s ' \n' '  ' <<<"$output")  # CMake wraps its messages
  if [ "$code" != "$1" ] || ! grep -q -- "$2" <<<"$output"; then
    echo "FAIL: $3 gave exit $code, expected $1 with \"$2\":" >&2
    echo "$output" >&2
    failed=1
  fi
}
run 0 "" st.dat
run 1 "is a folder" folder
run 1 "is not a regular file" fifo
run 1 "is not a regular file" link-to-fifo
run 1 "is not a regular file" link-to-zero
run 1 "is not a regular file" /dev/null
run 1 "too big for an st.dat" huge
run 1 "not a ZIP archive" plain.ini
run 1 "no config.ini" no-config.zip
run 1 "does not exist" missing
exit $failed
