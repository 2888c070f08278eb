#!/usr/bin/env bash
# make run: registers the suite's components in the user's own state (or the
# one VEK_STATE_DIR names) and starts the sequence editor when it has been
# built. Unless an instrument is configured as GPIB0::1::INSTR in the VISA
# alias file, a virtual load is started and aliased under that name for as
# long as this runs. Ctrl-C ends it all. A second run on the same state
# directory uses the first one's virtual load while that one is alive.
# `run.sh --check` only checks VEK_APP and VEK_MODEL (make run asks before it
# builds, so a mistake is said at once, not after the build).
set -euo pipefail
check_only=
if [ "${1:-}" = --check ]; then
  check_only=1
  shift
fi
build=${1:-build}
shift || true
bin=$build/bin
lib=$build/lib

# VEK_APP names the program to start, in any letter case.
case $(printf %s "${VEK_APP:-Trellan}" | tr '[:upper:]' '[:lower:]') in
  trellan) app=Trellan ;;
  cobbet) app=Cobbet ;;
  *)
    echo "run: VEK_APP=\"$VEK_APP\" is no program of the suite; it is Trellan (the default) or Cobbet" >&2
    exit 2 ;;
esac
# VEK_MODEL names the model the virtual load emulates.
model=$(printf %s "${VEK_MODEL:-6TA}" | tr '[:lower:]' '[:upper:]')
case $model in
  6T|6TA|6TL|6TK|VEK-Y|8T|8TK) ;;
  *)
    echo "run: VEK_MODEL=\"${VEK_MODEL:-}\" is no model of the family; it is one of 6T, 6TA, 6TL, 6TK, VEK-Y, 8T, 8TK (default 6TA)" >&2
    exit 2 ;;
esac
[ -n "$check_only" ] && exit 0

state=${VEK_STATE_DIR:-${XDG_STATE_HOME:-$HOME/.local/state}/quelmor}
export VEK_STATE_DIR=$state
if ! problem=$(mkdir -p "$state/visa" 2>&1); then
  echo "run: the state directory $state cannot be made (${problem##*: }); set VEK_STATE_DIR to a folder you can write, or unset it" >&2
  exit 1
fi
aliases=$state/visa/aliases.conf
marker='# virtual load of make run'
touch "$aliases"

# Ctrl-C is how a run ends, not a failure (make would say "Error 130"); the
# EXIT trap below still cleans up.
trap 'exit 0' INT

# Started outside a login session (su, ssh, a container) there is no runtime
# folder, and Qt would say so on every start before falling back to this one.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=${TMPDIR:-/tmp}/runtime-$(id -un)
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi

no_display() { [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; }

# One run per state directory owns the alias and the virtual load; the lock
# stays held while the run or its virtual load lives.
run_lock=$state/make-run.lock
exec 9>>"$run_lock"
if ! flock -n 9; then
  other=$(head -n 1 "$run_lock" 2>/dev/null || true)
  target=$(grep -i -m 1 '^[[:space:]]*GPIB0::1::INSTR[[:space:]]*=' "$aliases" | sed -E 's/^[^=]*=[[:space:]]*//; s/[[:space:]]*(#.*)?$//' || true)
  echo "Another make run${other:+ (pid $other)} is running on the state directory $state;"
  if [ -n "$target" ]; then
    echo "this run uses its instrument: GPIB0::1::INSTR = $target."
  else
    echo "its instrument GPIB0::1::INSTR is gone already (that run is ending); start make run again once it has ended."
  fi
  exec 9>&-
  if [ -x "$bin/$app" ]; then
    # Said at once when the other run ends: its virtual load and alias go
    # with it, and the program here then finds no GPIB0::1::INSTR.
    flock "$run_lock" -c "echo 'run: the other make run${other:+ (pid $other)} has ended, and its virtual load and the alias GPIB0::1::INSTR went with it: $app here cannot reach that instrument any more. End $app and start make run again for a new one.' >&2" &
    watcher=$!
    echo "Ctrl-C ends it."
    status=0
    "$bin/$app" "$@" || status=$?
    kill "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
    # Without a display the program has said how to run it under Xvfb.
    no_display && status=0
    exit $status
  fi
  echo "Nothing more to start here: the other run keeps the virtual load until you end it there (Ctrl-C)."
  exit 0
fi
printf '%s\n' "$$" >"$run_lock"

# Sets `log` to the log NAME beside the build's log, emptied and held for
# this run; while a run on another state directory holds that one, this
# run's goes into its own state directory.
hold_log() {
  local fd path=$build/run-$1.log
  exec {fd}>>"$path"
  if ! flock -n "$fd"; then
    exec {fd}>&-
    path=$state/run-$1.log
  fi
  : >"$path"
  log=$path
}

store=$state/ivi/IviConfigurationStore.xml
modules=()
for m in vek_visa.so vek_iviconfigstore.so QuelmorVek.so libquvek_64.so Tabrel.so Glimra.so; do
  [ -f "$lib/$m" ] && modules+=("$lib/$m")
done
if [ ${#modules[@]} -gt 0 ]; then
  hold_log register
  register_log=$log
  # A registration that fails (a damaged configuration store) does not stop
  # the virtual load: say what is wrong and how to repair it, and go on. One
  # that succeeds is one line here; regsvr's line per module goes to a log.
  regsvr_errors=$register_log
  if ! "$bin/regsvr" "${modules[@]}" >"$regsvr_errors" 2>&1; then
    cat "$regsvr_errors" >&2
    if grep -q 'configuration store file .* is damaged' "$regsvr_errors"; then
      echo "run: the IVI configuration store $store is damaged, so the driver is not registered in it." >&2
      echo "run: to repair it, move it aside and run make run again (the driver registers itself in a new store;" >&2
      echo "run: logical names you had added must be added again with $bin/iviconfig add):" >&2
      echo "run:   mv '$store' '$store.damaged'" >&2
    else
      echo "run: registering the components failed (see above)." >&2
    fi
    echo "run: going on with the virtual load." >&2
  else
    echo "Registered ${#modules[@]} components (log: $register_log)"
  fi
fi

# Every change of the alias file holds its lock file and reads the file under
# it, so changes made at the same time never lose each other's lines.
with_aliases_locked() {
  (
    flock -w 10 8 || { echo "run: $aliases stayed locked by another process; it is left as it is" >&2; exit 1; }
    "$@"
  ) 8>>"$aliases.lock"
}
# Drops the alias this script wrote (the marker line and the one after it).
drop_alias_unlocked() {
  awk -v m="$marker" '$0 == m { skip = 1; next } skip { skip = 0; next } { print }' \
    "$aliases" >"$aliases.tmp" && sync "$aliases.tmp" && mv "$aliases.tmp" "$aliases"
}
drop_our_alias() { with_aliases_locked drop_alias_unlocked; }
add_our_alias_unlocked() { printf '%s\nGPIB0::1::INSTR = %s type=1\n' "$marker" "$1" >>"$aliases"; }
drop_our_alias  # a run that was killed may have left one

load_pid=
if grep -qi '^[[:space:]]*GPIB0::1::INSTR[[:space:]]*=' "$aliases"; then
  echo "Using the instrument configured as GPIB0::1::INSTR in $aliases"
else
  # The virtual load on an ephemeral loopback port; its first line names the
  # resource. Its trace of every command goes to a log, not over this
  # terminal.
  hold_log load
  load_log=$log
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  "$bin/vekload" --model "$model" --tcp 0 --verbose >"$fifo" 2>"$load_log" &
  load_pid=$!
  trap 'kill $load_pid 2>/dev/null || true; wait $load_pid 2>/dev/null || true; rm -f "$fifo"; drop_our_alias' EXIT
  trap 'exit 143' TERM
  exec 3<"$fifo"
  read -r -t 10 resource <&3 || { cat "$load_log" >&2; echo "run: the virtual load did not start" >&2; exit 1; }
  with_aliases_locked add_our_alias_unlocked "$resource"
  echo "Virtual load ($model) at $resource, reachable as GPIB0::1::INSTR"
  echo "Its trace of commands and replies: $load_log"
fi
echo "State directory: $state"
echo "Ctrl-C ends it."

# VEK_APP=Cobbet starts the setup-memory tool instead of the editor.
if [ -x "$bin/$app" ]; then
  status=0
  "$bin/$app" "$@" || status=$?
  if [ $status -ne 0 ] && no_display; then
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
