#!/usr/bin/env bash
# Builds the Debian packages from an optimised build of its own, made with
# the distribution's compiler and linker flags (dpkg-buildflags) and the
# install prefix /usr, and prints the files it made.
#   tools/make-packages.sh [BUILD_DIR]      (default build-package)
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-package}
jobs=${JOBS:-$(nproc)}
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS"
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j "$jobs" >&2
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
find "$(cd "$build" && pwd)/packages" -maxdepth 1 -name '*.*deb' | sort
