#!/usr/bin/env bash
# Runs the list phase of the freshly built cartpak on the sample title that the
# build generates (build/examples/sample/title) and shows the list file.  The
# list phase writes its tables into the title's directory, so it runs on a
# fresh copy (build/examples/sample/demo) each time.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
sample=$build/examples/sample
rm -rf "$sample/demo"
cp -R "$sample/title" "$sample/demo"
cd "$sample/demo"
"$build/bin/cartpak" -l sample.rsf sample.zlf
echo "List file $sample/demo/sample.zlf:"
cat sample.zlf
