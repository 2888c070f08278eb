#!/usr/bin/env bash
# make run: registers the suite's components in the user's own state (or the
# one VEK_STATE_DIR names) and starts the sequence editor when it has been
# built. Unless an instrument is configured as GPIB0::1::INSTR in the VISA
# alias file, a virtual load is started and aliased under that name for as
# long as this runs. Ctrl-C ends it all.
set -euo pipefail
build=${1:-build}
shift || true
bin=$build/bin
lib=$build/lib
state=${VEK_STATE_DIR:-${XDG_STATE_HOME:-$HOME/.local/state}/quelmor}
export VEK_STATE_DIR=$state
mkdir -p "$state/visa"
aliases=$state/visa/aliases.conf
marker='# virtual load of make run'
touch "$aliases"

modules=()
for m in vek_visa.so vek_iviconfigstore.so QuelmorVek.so quvek_64.so; do
  [ -f "$lib/$m" ] && modules+=("$lib/$m")
done
if [ ${#modules[@]} -gt 0 ]; then
  "$bin/regsvr" "${modules[@]}"
fi

# Drops the alias this script wrote (the marker line and the one after it).
drop_our_alias() {
  awk -v m="$marker" '$0 == m { skip = 1; next } skip { skip = 0; next } { print }' \
    "$aliases" >"$aliases.tmp" && mv "$aliases.tmp" "$aliases"
}
drop_our_alias  # a run that was killed may have left one

load_pid=
if grep -qi '^[[:space:]]*GPIB0::1::INSTR[[:space:]]*=' "$aliases"; then
  echo "Using the instrument configured as GPIB0::1::INSTR in $aliases"
else
  # The virtual load on an ephemeral loopback port; its first line names the resource.
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  "$bin/vekload" --model "${VEK_MODEL:-6TA}" --tcp 0 --verbose >"$fifo" &
  load_pid=$!
  trap 'kill $load_pid 2>/dev/null || true; rm -f "$fifo"; drop_our_alias' EXIT INT TERM
  exec 3<"$fifo"
  read -r -t 10 resource <&3 || { echo "run: the virtual load did not start" >&2; exit 1; }
  printf '%s\nGPIB0::1::INSTR = %s type=1\n' "$marker" "$resource" >>"$aliases"
  echo "Virtual load (${VEK_MODEL:-6TA}) at $resource, reachable as GPIB0::1::INSTR"
fi
echo "State directory: $state"

# VEK_APP=Cobbet starts the setup-memory tool instead of the editor.
app=${VEK_APP:-Trellan}
if [ -x "$bin/$app" ]; then
  status=0
  "$bin/$app" "$@" || status=$?
  if [ $status -ne 0 ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    # No display: the program has said how to run it under Xvfb; the virtual
    # load stays for the other clients.
    status=0
    if [ -n "$load_pid" ]; then
      echo "The virtual load runs until Ctrl-C."
      wait $load_pid
    fi
  fi
  exit $status
elif [ -n "$load_pid" ]; then
  echo "$app is not built yet; the virtual load runs until Ctrl-C."
  echo "Try: $bin/iviconfig list"
  wait $load_pid
fi
