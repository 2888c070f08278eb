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
for module in vek_visa.so vek_iviconfigstore.so QuelmorVek.so libquvek_64.so Tabrel.so Glimra.so; do
  grep -q "DllRegisterServer in .*$module succeeded" "$state/smoke.log" || fail "$module not registered"
done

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
