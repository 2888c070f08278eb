#!/usr/bin/env bash
# The install as a user who is not root meets it: into a prefix of the user's
# own, it succeeds, writes nothing outside the prefix (the udev rule goes to
# <prefix>/lib/udev/rules.d) and what it installed registers and runs. Run by
# root (as CI runs the suite), the install runs as the user nobody.
# Usage: install_unprivileged.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
home=$work/user
mkdir "$home"

as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$home" "$@"
  else
    HOME="$home" "$@"
  fi
}
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$home"
  if ! as_user test -r "$build/cmake_install.cmake" -a -r "$source_dir/packaging/udev/60-vek-usbtmc.rules"; then
    echo "SKIP: the user nobody cannot read the build tree $build or the sources $source_dir" >&2
    exit 77
  fi
fi

# cmake --install runs the build tree's install script and then records what
# it installed in the build tree. That tree is not the user's here, so the
# same script records it in the user's folder instead.
script=$(<"$build/cmake_install.cmake")
marker="file(WRITE \"$build/"
case $script in *"$marker"*) ;; *) echo "the install script does not record its files as expected" >&2; exit 1;; esac
printf '%s\n' "${script//"$marker"/"file(WRITE \"$home/"}" >"$work/cmake_install.cmake"

prefix=$home/vek
if ! as_user cmake -DCMAKE_INSTALL_PREFIX="$prefix" -P "$work/cmake_install.cmake" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "the install into $prefix failed for an unprivileged user" >&2
  exit 1
fi

# Every file it wrote, as it reports and records them, is under the prefix.
outside=$(grep -E '^-- (Installing|Up-to-date): ' "$work/install.log" | sed -E 's/^-- [A-Za-z-]+: //' |
  grep -v "^$prefix/" || true)
outside+=$(grep -v "^$prefix/" "$home/install_manifest.txt" || true)
if [ -n "$outside" ]; then
  echo "the install wrote outside its prefix $prefix:" >&2
  echo "$outside" >&2
  exit 1
fi
test -s "$home/install_manifest.txt"
test -f "$prefix/lib/udev/rules.d/60-vek-usbtmc.rules" || { echo "no udev rule under the prefix" >&2; exit 1; }

# What was installed works for that user: registration into the user's own
# state, then the store lists the driver.
export VEK_STATE_DIR=$home/state
as_user "$prefix/bin/vek-register" >"$work/register.log" 2>&1 || { cat "$work/register.log" >&2; exit 1; }
as_user "$prefix/bin/iviconfig" list >"$work/list.log" 2>&1 || { cat "$work/list.log" >&2; exit 1; }
grep -q "QuelmorVek (ProgID QuelmorVek.QuelmorVek)" "$work/list.log" || {
  cat "$work/list.log" >&2
  echo "the installed driver is not registered" >&2
  exit 1
}

# The whole suite is there: both programs with their help pages, and the
# controls registered with the rest.
for program in Trellan Cobbet; do
  as_user "$prefix/bin/$program" --version >"$work/version.log" 2>&1 ||
    { cat "$work/version.log" >&2; echo "the installed $program does not run" >&2; exit 1; }
done
for page in context-2.html context-3.html; do
  test -f "$prefix/bin/help/$page" || { echo "no help page $page beside the installed programs" >&2; exit 1; }
done
for module in Tabrel.so Glimra.so; do
  grep -q "DllRegisterServer in $prefix/lib/$module succeeded." "$work/register.log" ||
    { cat "$work/register.log" >&2; echo "vek-register did not register $module" >&2; exit 1; }
done

# A state directory that cannot be made is said, with why, by each tool.
touch "$home/a-file"
chown --reference="$home" "$home/a-file" 2>/dev/null || true
for tool in vek-register iviconfig; do
  args=
  [ "$tool" = iviconfig ] && args=list
  status=0
  VEK_STATE_DIR=$home/a-file/state as_user "$prefix/bin/$tool" $args >"$work/bad.log" 2>&1 || status=$?
  if [ $status -ne 1 ] || ! grep -q "the state directory $home/a-file/state cannot be made: Not a directory" "$work/bad.log"; then
    cat "$work/bad.log" >&2
    echo "$tool did not say that the state directory cannot be made (status $status)" >&2
    exit 1
  fi
done

# Uninstall: the registrations leave the user's state, and nothing the
# install wrote is left under the prefix.
as_user "$prefix/bin/vek-uninstall" >"$work/uninstall.log" 2>&1 || { cat "$work/uninstall.log" >&2; exit 1; }
unregistered=$(grep -c "^DllUnregisterServer in $prefix/lib/.* succeeded.$" "$work/uninstall.log" || true)
if [ "$unregistered" -ne 6 ]; then
  cat "$work/uninstall.log" >&2
  echo "vek-uninstall unregistered $unregistered modules, not 6" >&2
  exit 1
fi
if [ -e "$prefix" ]; then
  echo "vek-uninstall left these under $prefix:" >&2
  find "$prefix" >&2
  exit 1
fi
status=0
as_user "$build/bin/iviconfig" list >"$work/list.log" 2>&1 || status=$?
if grep -q "QuelmorVek (ProgID" "$work/list.log"; then
  cat "$work/list.log" >&2
  echo "the driver is still registered after vek-uninstall" >&2
  exit 1
fi
echo "install, registration, uninstall: fine"
