#!/bin/bash
# Runs every fuzz target of a fuzz build for a number of seconds, a few at a
# time, each on its own corpus (seeded from fuzz/seeds/<target>). An input
# that crashes, takes over a second or needs more than 2 GB is a finding: it
# is saved under <build>/fuzz-findings/ and the run fails.
#   scripts/fuzz.sh <build-dir> [seconds per target] [targets at once] [target name ...]
set -u
build=${1:?build folder}
seconds=${2:-60}
jobs=${3:-4}
shift $(( $# < 3 ? $# : 3 ))
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
corpus_root=$build/fuzz-corpus
findings=$build/fuzz-findings
logs=$build/fuzz-logs
mkdir -p "$corpus_root" "$findings" "$logs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/bin/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/bin"; exit 1; }

run_one() {
  local name=$1 corpus=$corpus_root/$1
  mkdir -p "$corpus"
  [ -d "$here/fuzz/seeds/$name" ] && cp -n "$here/fuzz/seeds/$name"/* "$corpus"/ 2>/dev/null
  (cd "$logs" && "$build/bin/$name" "$corpus" -max_total_time="$seconds" -max_len=65536 -timeout=1 \
     -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$name-" > "$logs/$name.log" 2>&1)
  local rc=$? runs
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$logs/$name.log")
  if [ $rc -eq 0 ]; then
    printf '%-28s clean   %12s runs in %ss\n' "$name" "${runs:-?}" "$seconds"
  else
    printf '%-28s FINDING %12s runs (exit %s), see %s\n' "$name" "${runs:-?}" "$rc" "$logs/$name.log"
  fi
  return $rc
}
export -f run_one
export build here seconds corpus_root findings logs

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
status=$?
ls "$findings" 2>/dev/null | grep -q . && { echo "findings in $findings:"; ls "$findings"; status=1; }
exit $status
