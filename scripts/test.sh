#!/usr/bin/env bash
# Sets up, builds and runs every test: the release build, then the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh release asan
jobs=$(nproc 2>/dev/null || echo 2)
ctest --preset release -j "$jobs"
ctest --preset asan -j "$jobs"
