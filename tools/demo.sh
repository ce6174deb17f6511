#!/usr/bin/env bash
# Runs the list phase of the freshly built cartpak on the sample title that the
# build generates (build/examples/sample/title) and shows the list file.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
title=$build/examples/sample/title
cd "$title"
"$build/bin/cartpak" -l sample.rsf sample.zlf
echo "List file $title/sample.zlf:"
cat sample.zlf
