# Shared by the make-run tests: a state directory of its own, runs started in
# the background with their logs, and waits that end on the event or a bound.
set -euo pipefail
source_dir=$1
build_dir=$2
state=$(mktemp -d)
export VEK_STATE_DIR=$state
# No display: the editor only says how to run it, so no window holds a run open.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
aliases=$state/visa/aliases.conf
run_pids=()

cleanup() {
  for pid in "${run_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${run_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # An editor ended by Ctrl-C dies of the signal, holding the state's registry
  # counter in shared memory; the state's next user finds it stale and takes
  # it along when it ends. Be that user before the state goes.
  "$build_dir/bin/iviconfig" list >/dev/null 2>&1 || true
  rm -rf "$state"
}
trap cleanup EXIT

fail() { echo "FAILED: $*"; for log in "$state"/*.log; do [ -f "$log" ] && { echo "--- $log"; cat "$log"; }; done; exit 1; }

# start_run NAME: make run in the background, its output in $state/NAME.log.
start_run() {
  "$source_dir/scripts/run.sh" "$build_dir" >"$state/$1.log" 2>&1 &
  run_pids+=($!)
}

# The port of the virtual load aliased as GPIB0::1::INSTR, waiting up to 10 s for it.
wait_for_alias_port() {
  local line
  for _ in $(seq 100); do
    line=$(grep '^GPIB0::1::INSTR = TCPIP0::127.0.0.1::[0-9]*::SOCKET type=1$' "$aliases" 2>/dev/null) && break
    sleep 0.1
  done
  [ -n "${line:-}" ] || fail "no alias written"
  sed -E 's/.*::([0-9]+)::SOCKET.*/\1/' <<<"$line"
}

# The identity the instrument at 127.0.0.1:PORT answers.
identity_at() {
  local reply
  exec 3<>"/dev/tcp/127.0.0.1/$1"
  printf '*IDN?\n' >&3
  read -r -t 5 reply <&3 || reply=
  exec 3>&-
  printf '%s' "$reply"
}
