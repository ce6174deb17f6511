#!/usr/bin/env bash
# Builds the sample title that the build generates (build/examples/sample/title)
# with the freshly built cartpak, then shows the list file and the image.  The
# list phase writes its tables into the title's directory, so the build runs on
# a fresh copy (build/examples/sample/demo) each time.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
sample=$build/examples/sample
rm -rf "$sample/demo"
cp -R "$sample/title" "$sample/demo"
cd "$sample/demo"
"$build/bin/cartpak" sample.rsf
echo "List file $sample/demo/sample.zlf:"
cat sample.zlf
echo "ROM image $sample/demo/sample.srl: $(wc -c < sample.srl) bytes"
