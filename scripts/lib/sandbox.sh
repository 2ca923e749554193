# Sourced by the scripts that drive the programs against kelbo-sandbox.

# start_sandbox SANDBOX LOG [ARGS...]: starts the sandbox on a free loopback
# port with ARGS and points curl-based programs at it as their proxy. Sets
# sandbox_pid and port; fails with the sandbox's log when it does not start.
start_sandbox() {
  local program=$1 log=$2
  shift 2
  "$program" --port 0 "$@" >"$log" 2>&1 &
  sandbox_pid=$!
  port=
  for _ in $(seq 300); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -n1)
    [[ -n $port ]] && break
    kill -0 "$sandbox_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z $port ]]; then
    echo "kelbo-sandbox did not start" >&2
    cat "$log" >&2
    return 1
  fi
  export http_proxy=http://127.0.0.1:$port
  unset HTTP_PROXY no_proxy NO_PROXY
}
