#!/usr/bin/env bash
# `make run` with a damaged configuration store: the run says which file is
# damaged and how to repair it, and the virtual load answers all the same.
source "$(dirname "$0")/run_lib.sh"
store=$state/ivi/IviConfigurationStore.xml
mkdir -p "$state/ivi"
printf '<IviConfigStore formatVersion="1"><Sessions>' >"$store"

start_run first
port=$(wait_for_alias_port)
case "$(identity_at "$port")" in
  QUELMOR,VEK506TA,*) ;;
  *) fail "the virtual load does not answer" ;;
esac
log=$state/first.log
grep -qF "run: the IVI configuration store $store is damaged" "$log" || fail "the damaged file is not named"
grep -qF "run:   mv '$store' '$store.damaged'" "$log" || fail "no repair given"
grep -qF "run: going on with the virtual load." "$log" || fail "does not say it goes on"
grep -q "DllRegisterServer in .*vek_visa.so succeeded" "$log" || fail "the VISA library is not registered"
echo "ok"
