#!/bin/sh
# No module of the build keeps a copy of the platform's process-wide state:
# data of vek::sys and vek::registry is defined in their shared libraries only.
# Usage: one_copy_symbols.sh LIBDIR
set -u
libdir=$1
status=0
for module in "$libdir"/*.so; do
  case $(basename "$module") in
    libvek_sys.so | libvek_registry.so) continue ;;
  esac
  copies=$(nm -C --defined-only "$module" | grep -E ' [bBdDuV] ' | grep -E 'vek::(sys|registry)::')
  if [ -n "$copies" ]; then
    echo "$(basename "$module") keeps its own copy of:"
    echo "$copies"
    status=1
  fi
done
exit $status
