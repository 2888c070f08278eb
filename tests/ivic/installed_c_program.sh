#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds a plain C program
# against the installed header with pkg-config (and a CMake project through
# the package config), registers the modules from the prefix and runs the
# program on a virtual load started from the prefix.
# Usage: installed_c_program.sh BUILD_DIR C_SOURCE C_COMPILER
set -euo pipefail
build=$1
source=$2
cc=$3
work=$(mktemp -d)
load_pid=
cleanup() {
  [ -n "$load_pid" ] && kill "$load_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
prefix=$work/prefix
pcdir=$(dirname "$(find "$prefix" -name quvek_64.pc | head -n 1)")
export PKG_CONFIG_PATH=$pcdir

# Only the installed header: the compiler sees no source or build folder.
flags=$(pkg-config --cflags --libs quvek_64)
case "$flags" in *"$build"*|*"$(dirname "$source")"*) echo "pkg-config points outside the prefix: $flags" >&2; exit 1;; esac
"$cc" -std=c99 -pedantic -Wall -Wextra -Werror -x c "$source" -o "$work/c_program" $flags

# The same through the CMake package.
mkdir -p "$work/cmake_user"
cp "$source" "$work/cmake_user/main.c"
cat >"$work/cmake_user/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(quvek_user C)
find_package(quvek_64 1.0 REQUIRED)
add_executable(c_user main.c)
target_link_libraries(c_user PRIVATE quvek_64::quvek_64)
CMAKE
cmake -S "$work/cmake_user" -B "$work/cmake_user/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" >"$work/cmake_user.log"
cmake --build "$work/cmake_user/build" >>"$work/cmake_user.log"

export VEK_STATE_DIR=$work/state
"$prefix/bin/vek-register" >"$work/register.log"

# The store names the module where it was installed.
grep -q "$prefix" "$VEK_STATE_DIR/ivi/IviConfigurationStore.xml" || {
  echo "the configuration store does not name the installed module" >&2
  exit 1
}

exec 3< <("$prefix/bin/vekload" --model 6TA --tcp 0)
load_pid=$!
read -r -t 30 resource <&3 || { echo "the virtual load did not start" >&2; exit 1; }

"$work/c_program" "$resource"
"$work/cmake_user/build/c_user" "$resource"
"$prefix/bin/vek-register" -u >>"$work/register.log"
