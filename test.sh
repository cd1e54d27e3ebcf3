#!/usr/bin/env bash
# Sets up a fresh machine (packages, build) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300 </dev/null
