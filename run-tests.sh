#!/usr/bin/env bash
# Runs the test suite of a build folder (default build/).
set -euo pipefail
cd "$(dirname "$0")"
dir=${1:-build}
jobs=$(nproc 2>/dev/null || echo 8)
ctest --test-dir "$dir" --output-on-failure -j"$jobs"
