#!/usr/bin/env bash
# `make run` ended with Ctrl-C while the editor is open: the run ends
# successfully (so make adds no "Error 130"), cleans its alias up, and the
# editor got a runtime folder, so Qt does not complain about a missing one.
source "$(dirname "$0")/run_lib.sh"
export QT_QPA_PLATFORM=offscreen TMPDIR=$state
unset XDG_RUNTIME_DIR
log=$state/ctrl_c.log
python3 "$(dirname "$0")/ctrl_c.py" "$source_dir/scripts/run.sh" "$build_dir" >"$log" 2>&1 || fail "the helper failed"

grep -q '^EDITOR=running' "$log" || fail "the editor did not start"
grep -q '^EXIT=0$' "$log" || fail "Ctrl-C did not end the run successfully"
grep -q 'XDG_RUNTIME_DIR not set' "$log" && fail "Qt complained about the runtime folder"
runtime_dir=$(sed -n 's/^RUNTIME_DIR=//p' "$log")
[ -n "$runtime_dir" ] && [ -d "$runtime_dir" ] || fail "the editor had no runtime folder"
[ "$(stat -c '%a %u' "$runtime_dir")" = "700 $(id -u)" ] || fail "the runtime folder is not private: $runtime_dir"
grep -q 'GPIB0::1::INSTR' "$aliases" && fail "the alias outlived the run"
exit 0
