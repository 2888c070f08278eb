#!/usr/bin/env bash
# `make run` on a fresh state directory: the components register, and a
# virtual load answers under the default resource GPIB0::1::INSTR; both
# controls are registered too.
source "$(dirname "$0")/run_lib.sh"
start_run smoke
port=$(wait_for_alias_port)
reply=$(identity_at "$port")
[ -n "$reply" ] || fail "no reply from the virtual load"
case "$reply" in
  QUELMOR,VEK506TA,*) ;;
  *) fail "unexpected identity: $reply" ;;
esac
# One line says the registration and where its log is; the load's trace
# goes to a log of its own, not over the terminal.
register_log=$(sed -n 's/^Registered 6 components (log: \(.*\))$/\1/p' "$state/smoke.log")
[ -f "$register_log" ] || fail "no registration log named"
for module in vek_visa.so vek_iviconfigstore.so QuelmorVek.so libquvek_64.so Tabrel.so Glimra.so; do
  grep -q "DllRegisterServer in .*$module succeeded" "$register_log" || fail "$module not registered"
  if grep -q "DllRegisterServer" "$state/smoke.log"; then fail "registration lines on the terminal"; fi
done
load_log=$(sed -n 's/^Its trace of commands and replies: \(.*\)$/\1/p' "$state/smoke.log")
[ -f "$load_log" ] || fail "no trace log named"
for _ in $(seq 100); do grep -qF '<< *IDN?' "$load_log" && break; sleep 0.1; done
grep -qF '<< *IDN?' "$load_log" || fail "the trace has not the command sent"
if grep -qF '*IDN?' "$state/smoke.log"; then fail "the trace goes over the terminal"; fi

# Ending it takes the alias away again.
kill "${run_pids[0]}"
wait "${run_pids[0]}" 2>/dev/null || true
if grep -q 'GPIB0::1::INSTR' "$aliases"; then fail "the alias outlived the run"; fi

# An instrument the user configured under that name is used, not replaced.
configured='GPIB0::1::INSTR = ASRL/dev/ttyUSB0::INSTR'
printf '%s\n' "$configured" >"$aliases"
timeout 30 "$source_dir/scripts/run.sh" "$build_dir" >"$state/configured.log" 2>&1 || fail "run failed"
grep -q 'Using the instrument configured as GPIB0::1::INSTR' "$state/configured.log" ||
  fail "the configured instrument is not used"
[ "$(cat "$aliases")" = "$configured" ] || fail "the configured alias changed"
