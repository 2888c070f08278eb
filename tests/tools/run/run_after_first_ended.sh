#!/usr/bin/env bash
# A second `make run` whose first run ends while the second's program still
# runs: the second says at once that the instrument went with the first.
# VEK_APP is taken in any letter case.
source "$(dirname "$0")/run_lib.sh"
start_run first
port=$(wait_for_alias_port)

# The program of the second run stays up on the offscreen platform; the run
# is its own process group so that it ends whole.
QT_QPA_PLATFORM=offscreen VEK_APP=cobbet setsid "$source_dir/scripts/run.sh" "$build_dir" >"$state/second.log" 2>&1 &
second=$!
run_pids+=("$second")
wait_for_line() {  # FILE TEXT: up to 20 s
  for _ in $(seq 200); do grep -qF "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  fail "no line \"$2\" in $1"
}
wait_for_line "$state/second.log" "this run uses its instrument: GPIB0::1::INSTR = TCPIP0::127.0.0.1::$port::SOCKET"
wait_for_line "$state/second.log" "Ctrl-C ends it."

kill "${run_pids[0]}"
wait "${run_pids[0]}" 2>/dev/null || true
wait_for_line "$state/second.log" "run: the other make run (pid ${run_pids[0]}) has ended, and its virtual load and the alias GPIB0::1::INSTR went with it: Cobbet here cannot reach that instrument any more. End Cobbet and start make run again for a new one."
kill -- -"$second" 2>/dev/null || true
wait "$second" 2>/dev/null || true
echo "ok"
