#!/usr/bin/env bash
# kill -9 of the real renova at random moments of real updates from the
# sandbox: a program folder of FILES files (release A) updated to release B,
# whose package replaces every file, adds a folder and carries KelboIE. After
# every kill:
#  - KelboIE is there at once (every path holds old or new content);
#  - the next start of renova (without a hand-off: it only settles what was
#    interrupted, then ends) leaves the folder entirely A or entirely B, with
#    no temporary file;
#  - then a run without a kill completes the update.
# Prints one line per kill and a summary.
# usage: tests/e2e/update_kill_loop.sh [BUILD_DIR] [KILLS] [FILES]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/lib/sandbox.sh"
build=$(cd "${1:-$root/build}" && pwd)
kills=${2:-25}
files=${3:-4000}
tool=$build/tools/kelbo-tool/kelbo-tool
sandbox=$build/sandbox/kelbo-sandbox
renova=$build/updater/renova
private_key=$build/update-test-key/update.pem
for program in "$tool" "$sandbox" "$renova"; do
  [[ -x $program ]] || { echo "missing $program: build it first" >&2; exit 1; }
done

work=$(mktemp -d)
sandbox_pid=
cleanup() {
  [[ -n $sandbox_pid ]] && kill "$sandbox_pid" 2>/dev/null || true
  [[ -n ${KEEP_WORK:-} ]] || rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/run
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

# make_tree DIR TAG: FILES files of a few KB in 40 folders, all saying TAG.
make_tree() {
  local dir=$1 tag=$2
  rm -rf "$dir" && mkdir -p "$dir"
  python3 - "$dir" "$tag" "$files" <<'EOF'
import os, sys
root, tag, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
for i in range(count):
    folder = os.path.join(root, "lib%02d" % (i % 40))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.dat" % i), "w") as f:
        f.write((tag + " %d\n" % i) * (50 + i % 100))
EOF
  # The browser stand-in: renova starts it after a success.
  printf '#!/bin/sh\n# %s\nexit 0\n' "$tag" >"$dir/KelboIE"
  chmod 755 "$dir/KelboIE"
}

make_tree "$work/release-a" A
make_tree "$work/release-b" B
mkdir -p "$work/release-b/added" && echo B >"$work/release-b/added/new.txt"
cp "$renova" "$work/release-a/renova"
cp "$renova" "$work/release-b/renova"

cp -r "$root/sandbox/data" "$work/data"
mkdir -p "$work/data/update"
"$tool" make-package --out "$work/data/update/renova.zip" --sign "$private_key" \
  --version B --release 2 "$work/release-b" >/dev/null
printf 'B\r\n2024-5-6\r\n' >"$work/data/update/Beta.txt"
echo "package: $(stat -c %s "$work/data/update/renova.zip") bytes, $((files + 3)) files"

start_sandbox "$sandbox" "$work/sandbox.log" --data "$work/data"
handoff="kelbo|http://update.kelbo.com|KelboIE"
app=$work/app

install_a() {
  rm -rf "$app" && cp -r "$work/release-a" "$app"
  printf '[Edition]\r\nv=A\r\nt=2011-1-1\r\nrelease=1\r\n' >"$app/Beta.ini"
}

# Which release the folder holds: A, B, or MIXED (the records and renova aside).
tree_state() {
  if diff -r -q -x Beta.ini -x renova -x renova.bug -x renova.release "$app" "$work/release-a" >/dev/null 2>&1; then
    grep -q '^v=A' "$app/Beta.ini" && echo A || echo MIXED
  elif diff -r -q -x Beta.ini -x renova -x renova.bug -x renova.release "$app" "$work/release-b" >/dev/null 2>&1; then
    grep -q '^v=B' "$app/Beta.ini" && echo B || echo MIXED
  else
    echo MIXED
  fi
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# One update without a kill; prints its duration and that of its commit (from
# the journal's appearance to its removal) in ms. Ends at the record of B.
run_to_end() {
  local start=$(now_ms) journal_at= journal_gone=
  "$app/renova" "$handoff" >>"$work/renova.log" 2>&1 &
  local pid=$!
  for _ in $(seq 60000); do
    if [[ -e $app/.kelbo-commit ]]; then
      [[ -n $journal_at ]] || journal_at=$(now_ms)
    elif [[ -n $journal_at && -z $journal_gone ]]; then
      journal_gone=$(now_ms)
    fi
    # Recorded, and the old files kept aside are gone too.
    [[ -n $journal_gone ]] && grep -q '^v=B' "$app/Beta.ini" 2>/dev/null &&
      [[ -z $(find "$app" -name '.kelbo-*' -print -quit) ]] && break
    sleep 0.005
  done
  local end=$(now_ms)
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$((end - start)) $((${journal_gone:-$end} - ${journal_at:-$end})) $((${journal_gone:-$end} - start))"
}

install_a
read -r full_ms commit_ms until_committed_ms < <(run_to_end)
[[ $(tree_state) == B ]] || { echo "a plain update did not install B" >&2; exit 1; }
echo "one update: ${full_ms} ms, committed after ${until_committed_ms} ms, the commit ${commit_ms} ms"

ended_a=0 ended_b=0 bad=0 missing=0 completed=0
install_a
for i in $(seq "$kills"); do
  # Every other kill at a random moment of the run until its commit ended,
  # the others at a random moment of the commit (after the journal appears).
  "$app/renova" "$handoff" >>"$work/renova.log" 2>&1 &
  pid=$!
  if ((i % 2)); then
    delay_ms=$(((RANDOM * 32768 + RANDOM) % (until_committed_ms + 1)))
    sleep "$(awk -v ms="$delay_ms" 'BEGIN { print ms / 1000 }')"
  else
    for _ in $(seq 60000); do
      [[ -e $app/.kelbo-commit ]] && break
      sleep 0.002
    done
    delay_ms=$(((RANDOM * 32768 + RANDOM) % (commit_ms + 1)))
    sleep "$(awk -v ms="$delay_ms" 'BEGIN { print ms / 1000 }')"
    delay_ms="journal+$delay_ms"
  fi
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  journal=$([[ -e $app/.kelbo-commit ]] && echo "journal" || echo "-")
  [[ -e $app/KelboIE ]] || { missing=$((missing + 1)); echo "kill $i: KelboIE missing" >&2; }
  # The next start settles what was interrupted.
  "$app/renova" >>"$work/renova.log" 2>&1 || true
  state=$(tree_state)
  temps=$(find "$app" -name '.kelbo-*' | wc -l)
  echo "kill $i after ${delay_ms} ms: journal ${journal}, then ${state}, ${temps} temporary files"
  case $state in
    A) ended_a=$((ended_a + 1)) ;;
    B) ended_b=$((ended_b + 1)) ;;
    *) bad=$((bad + 1)) ;;
  esac
  [[ $temps -eq 0 ]] || bad=$((bad + 1))
  # The following run completes the update.
  if [[ $state == A ]]; then
    run_to_end >/dev/null || true
    if [[ $(tree_state) == B ]]; then completed=$((completed + 1)); else bad=$((bad + 1)); fi
  fi
  install_a
done
echo "kills: $kills; ended A: $ended_a, ended B: $ended_b, mixed or with temporary files: $bad," \
  "without KelboIE: $missing; A runs completed by the next run: $completed"
[[ $bad -eq 0 && $missing -eq 0 ]]
