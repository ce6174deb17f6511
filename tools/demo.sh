#!/usr/bin/env bash
# Builds the bundled sample title with the freshly built cartpak: the sample's
# inputs (generated at build time into build/examples/sample/title) are copied
# into build/demo, where cartpak writes the list file and the finished image.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
demo=$build/demo
rm -rf "$demo"
cp -r "$build/examples/sample/title" "$demo"
cd "$demo"
"$build/bin/cartpak" sample.rsf
size=$(stat -c %s sample.srl)
echo "ROM image: $demo/sample.srl ($size bytes)"
