#!/usr/bin/env bash
# make run: registers the suite's components in the user's own state (or the
# one VEK_STATE_DIR names), starts a virtual load reachable as GPIB0::1::INSTR,
# and starts the sequence editor when it has been built. Ctrl-C ends it all.
set -euo pipefail
build=${1:-build}
shift || true
bin=$build/bin
lib=$build/lib
state=${VEK_STATE_DIR:-${XDG_STATE_HOME:-$HOME/.local/state}/quelmor}
export VEK_STATE_DIR=$state
mkdir -p "$state/visa"

modules=()
for m in vek_visa.so vek_iviconfigstore.so QuelmorVek.so quvek_64.so; do
  [ -f "$lib/$m" ] && modules+=("$lib/$m")
done
if [ ${#modules[@]} -gt 0 ]; then
  "$bin/regsvr" "${modules[@]}"
fi

# The virtual load on an ephemeral loopback port; its first line names the resource.
fifo=$(mktemp -u)
mkfifo "$fifo"
"$bin/vekload" --model "${VEK_MODEL:-6TA}" --tcp 0 --verbose >"$fifo" &
load_pid=$!
trap 'kill $load_pid 2>/dev/null || true; rm -f "$fifo"' EXIT INT TERM
exec 3<"$fifo"
read -r -t 10 resource <&3 || { echo "run: the virtual load did not start" >&2; exit 1; }

aliases=$state/visa/aliases.conf
touch "$aliases"
grep -v -i '^[[:space:]]*GPIB0::1::INSTR[[:space:]]*=' "$aliases" >"$aliases.tmp" || true
echo "GPIB0::1::INSTR = $resource type=1" >>"$aliases.tmp"
mv "$aliases.tmp" "$aliases"

echo "State directory: $state"
echo "Virtual load (${VEK_MODEL:-6TA}) at $resource, reachable as GPIB0::1::INSTR"
if [ -x "$bin/Trellan" ]; then
  "$bin/Trellan" "$@"
else
  echo "The sequence editor is not built yet; the virtual load runs until Ctrl-C."
  echo "Try: $bin/iviconfig list"
  wait $load_pid
fi
