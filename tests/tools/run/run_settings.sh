#!/usr/bin/env bash
# make run's settings: a VEK_APP or VEK_MODEL that names nothing, or a state
# directory that cannot be made, is said in the run's own words before
# anything starts.
source "$(dirname "$0")/run_lib.sh"
check() {  # VARIABLE=VALUE EXPECTED-LINE
  local status=0
  env LC_ALL=C "$1" "$source_dir/scripts/run.sh" "$build_dir" >"$state/settings.log" 2>&1 || status=$?
  [ "$status" = "${3:-2}" ] || fail "$1: exit $status, not ${3:-2}"
  [ "$(cat "$state/settings.log")" = "$2" ] || fail "$1: said \"$(cat "$state/settings.log")\""
}
check VEK_APP=bogus 'run: VEK_APP="bogus" is no program of the suite; it is Trellan (the default) or Cobbet'
check VEK_MODEL=9Z 'run: VEK_MODEL="9Z" is no model of the family; it is one of 6T, 6TA, 6TL, 6TK, VEK-Y, 8T, 8TK (default 6TA)'
touch "$state/a-file"
check VEK_STATE_DIR="$state/a-file/state" "run: the state directory $state/a-file/state cannot be made (Not a directory); set VEK_STATE_DIR to a folder you can write, or unset it" 1
[ ! -e "$aliases" ] || ! grep -q GPIB0 "$aliases" || fail "a run was started"

# make run says it before it configures or builds anything.
status=0
env LC_ALL=C VEK_APP=bogus make -s -C "$source_dir" run BUILD="$state/no-build" >"$state/make.log" 2>&1 || status=$?
[ "$status" != 0 ] || fail "make run went on with VEK_APP=bogus"
grep -qF 'run: VEK_APP="bogus" is no program of the suite' "$state/make.log" || fail "make run did not say what is wrong"
[ ! -e "$state/no-build" ] || fail "make run configured or built before it checked VEK_APP"
echo "ok"
