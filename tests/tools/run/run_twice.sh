#!/usr/bin/env bash
# Two `make run`s on one state directory: the second uses the first one's
# virtual load and leaves it alone; the first keeps serving and cleans up.
source "$(dirname "$0")/run_lib.sh"
start_run first
port=$(wait_for_alias_port)

timeout 30 "$source_dir/scripts/run.sh" "$build_dir" >"$state/second.log" 2>&1 || fail "the second run failed"
grep -q "^Another make run (pid [0-9]*) is running on the state directory $state;" "$state/second.log" ||
  fail "the second run does not say that one is running"
grep -qF "this run uses its instrument: GPIB0::1::INSTR = TCPIP0::127.0.0.1::$port::SOCKET type=1." \
  "$state/second.log" || fail "the second run does not name the instrument it uses"

[ "$(grep -c 'GPIB0::1::INSTR' "$aliases")" = 1 ] || fail "the alias file has changed: $(cat "$aliases")"
[ "$(wait_for_alias_port)" = "$port" ] || fail "the first run's alias was replaced"
case "$(identity_at "$port")" in
  QUELMOR,VEK506TA,*) ;;
  *) fail "the first run's virtual load stopped answering" ;;
esac

# Ending the first run takes its alias away, and a new run starts its own load.
kill "${run_pids[0]}"
wait "${run_pids[0]}" 2>/dev/null || true
grep -q 'GPIB0::1::INSTR' "$aliases" && fail "the alias outlived the run"
start_run third
port=$(wait_for_alias_port)
case "$(identity_at "$port")" in
  QUELMOR,VEK506TA,*) ;;
  *) fail "a run after the first one ended does not serve" ;;
esac
echo "ok"
