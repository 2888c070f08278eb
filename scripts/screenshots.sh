#!/usr/bin/env bash
# Saves screenshots of the programs' windows under a real X server (Xvfb):
# every build/bin/*_screens tool builds its windows in the states worth seeing
# and saves PNGs into the folder it is given.
set -euo pipefail
build=${1:-build}
out=$build/screenshots
mkdir -p "$out"
states=$(mktemp -d)
trap 'rm -rf "$states"' EXIT
# Without a login session there is no runtime folder, and Qt would say so for
# every tool: one private folder for all of them.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=$states/runtime
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi
shopt -s nullglob
tools=("$build"/bin/*_screens)
if [ ${#tools[@]} -eq 0 ]; then
  echo "screenshots: no *_screens tools in $build/bin (build first)" >&2
  exit 1
fi
for tool in "${tools[@]}"; do
  name=$(basename "$tool")
  echo "== $name"
  # Each tool on a fresh state directory, as a first start would be.
  mkdir -p "$states/$name"
  VEK_STATE_DIR=$states/$name xvfb-run -a -s "-screen 0 1280x1024x24" "$tool" "$out"
done
echo "Screenshots in $out"
ls "$out"
