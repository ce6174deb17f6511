#!/usr/bin/env bash
# Makes sure the build tools and libraries are there.  As root, missing ones are
# installed with apt-get; otherwise the script stops and names the packages.
set -euo pipefail

# command-or-file to look for, and the Debian package that provides it
checks=(
  "cmd:cmake cmake"
  "cmd:ninja ninja-build"
  "cmd:g++ g++"
  "cmd:flex flex"
  "cmd:bison bison"
  "cmd:openssl openssl"
  "file:/usr/include/openssl/evp.h libssl-dev"
  "file:/usr/include/gtest/gtest.h libgtest-dev"
  "file:/usr/include/png.h libpng-dev"
  "cmd:pkg-config pkg-config"
  "file:/usr/bin/python3-config python3-dev"
  "file:/usr/lib/python3/dist-packages/pybind11/__init__.py python3-pybind11"
  "file:/usr/lib/python3/dist-packages/numpy/__init__.py python3-numpy"
  "file:/usr/lib/python3/dist-packages/PIL/__init__.py python3-pil"
  "cmd:man man-db"
  "cmd:groff groff-base"
  "cmd:chromium chromium"
  "cmd:lintian lintian"
  "cmd:dpkg-shlibdeps dpkg-dev"
  "cmd:file file"
  "cmd:strace strace"
)

missing=()
for check in "${checks[@]}"; do
  what=${check%% *}
  package=${check#* }
  case $what in
    cmd:*) command -v "${what#cmd:}" >/dev/null 2>&1 || missing+=("$package") ;;
    file:*) [ -e "${what#file:}" ] || missing+=("$package") ;;
  esac
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "Missing build tools; please install these packages: ${missing[*]}" >&2
  echo "  (for example: sudo apt-get install ${missing[*]})" >&2
  exit 1
fi
