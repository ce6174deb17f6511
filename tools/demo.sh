#!/usr/bin/env bash
# Builds the sample title that the build generates (build/examples/sample/title)
# with the freshly built cartpak into build/demo/sample.srl, then shows the list
# file and the image size.  The list phase writes its tables into the title's
# directory, so the build runs on a fresh copy of the title each time.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
demo=$build/demo
rm -rf "$demo"
cp -R "$build/examples/sample/title" "$demo"
cd "$demo"
"$build/bin/cartpak" sample.rsf
echo "List file $demo/sample.zlf:"
cat sample.zlf
echo "ROM image $demo/sample.srl: $(wc -c < sample.srl) bytes"
