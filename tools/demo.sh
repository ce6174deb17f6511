#!/usr/bin/env bash
# Builds the two bundled titles with the freshly built cartpak:
#   build/demo/minimal.srl         the minimal template (examples/minimal), the
#                                  title the README's quick start starts from
#   build/demo/sample/sample.srl   the sample title with overlays and a file tree
# The list phase writes its tables into a title's directory, so each build
# runs on a fresh copy of the title that the build generated.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
demo=$build/demo
rm -rf "$demo"
cp -R "$build/examples/minimal/title" "$demo"
cp -R "$build/examples/sample/title" "$demo/sample"

cd "$demo"
"$build/bin/cartpak" minimal.rsf
echo "List file $demo/minimal.zlf:"
cat minimal.zlf
echo "ROM image $demo/minimal.srl: $(wc -c < minimal.srl) bytes"

cd "$demo/sample"
"$build/bin/cartpak" sample.rsf
echo "ROM image $demo/sample/sample.srl: $(wc -c < sample.srl) bytes"
