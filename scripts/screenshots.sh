#!/usr/bin/env bash
# Saves screenshots of the programs' windows under a real X server (Xvfb):
# every build/bin/*_screens tool builds its windows in the states worth seeing
# and saves PNGs into the folder it is given.
set -euo pipefail
build=${1:-build}
out=$build/screenshots
mkdir -p "$out"
export VEK_STATE_DIR=$(mktemp -d)
trap 'rm -rf "$VEK_STATE_DIR"' EXIT
shopt -s nullglob
tools=("$build"/bin/*_screens)
if [ ${#tools[@]} -eq 0 ]; then
  echo "screenshots: no *_screens tools in $build/bin (build first)" >&2
  exit 1
fi
for tool in "${tools[@]}"; do
  echo "== $(basename "$tool")"
  xvfb-run -a -s "-screen 0 1280x1024x24" "$tool" "$out"
done
echo "Screenshots in $out"
ls "$out"
