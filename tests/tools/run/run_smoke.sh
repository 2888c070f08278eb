#!/usr/bin/env bash
# `make run` on a fresh state directory: the components register, and a
# virtual load answers under the default resource GPIB0::1::INSTR; both
# controls are registered too.
set -euo pipefail
source_dir=$1
build_dir=$2
state=$(mktemp -d)
export VEK_STATE_DIR=$state
# No display: the editor says how to run it and the virtual load stays up.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
log=$state/run.log
"$source_dir/scripts/run.sh" "$build_dir" >"$log" 2>&1 &
run_pid=$!
cleanup() {
  kill "$run_pid" 2>/dev/null || true
  wait "$run_pid" 2>/dev/null || true
  rm -rf "$state"
}
trap cleanup EXIT

aliases=$state/visa/aliases.conf
for _ in $(seq 100); do
  grep -q '^GPIB0::1::INSTR = TCPIP0::127.0.0.1::[0-9]*::SOCKET type=1$' "$aliases" 2>/dev/null && break
  sleep 0.1
done
line=$(grep '^GPIB0::1::INSTR' "$aliases") || { cat "$log"; echo "no alias written"; exit 1; }
port=$(sed -E 's/.*::([0-9]+)::SOCKET.*/\1/' <<<"$line")

exec 3<>"/dev/tcp/127.0.0.1/$port"
printf '*IDN?\n' >&3
read -r -t 5 reply <&3 || { echo "no reply from the virtual load"; exit 1; }
exec 3>&-
case "$reply" in
  QUELMOR,VEK506TA,*) ;;
  *) echo "unexpected identity: $reply"; exit 1 ;;
esac
for module in vek_visa.so vek_iviconfigstore.so QuelmorVek.so libquvek_64.so Tabrel.so Glimra.so; do
  grep -q "DllRegisterServer in .*$module succeeded" "$log" || { cat "$log"; echo "$module not registered"; exit 1; }
done

# Ending it takes the alias away again.
kill "$run_pid"
wait "$run_pid" 2>/dev/null || true
if grep -q 'GPIB0::1::INSTR' "$aliases"; then echo "the alias outlived the run"; exit 1; fi

# An instrument the user configured under that name is used, not replaced.
configured='GPIB0::1::INSTR = ASRL/dev/ttyUSB0::INSTR'
printf '%s\n' "$configured" >"$aliases"
timeout 30 "$source_dir/scripts/run.sh" "$build_dir" >"$log" 2>&1 || { cat "$log"; echo "run failed"; exit 1; }
grep -q 'Using the instrument configured as GPIB0::1::INSTR' "$log" || { cat "$log"; exit 1; }
[ "$(cat "$aliases")" = "$configured" ] || { echo "the configured alias changed"; exit 1; }
