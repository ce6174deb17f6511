#!/usr/bin/env bash
# Builds the bundled sample title with the freshly built cartpak.
set -euo pipefail
build=${1:-build}
echo "cartpak is at $build/bin/cartpak (sample title not bundled yet)"
