#!/usr/bin/env bash
# Sets up, builds and runs every test.
#   scripts/test.sh                    release build
#   scripts/test.sh --with-sanitizers  release build, then the ASan + UBSan build
set -euo pipefail
cd "$(dirname "$0")/.."
presets=(release)
[[ ${1:-} == --with-sanitizers ]] && presets+=(asan)
scripts/setup.sh "${presets[@]}"
jobs=$(nproc 2>/dev/null || echo 2)
for preset in "${presets[@]}"; do
  ctest --preset "$preset" -j "$jobs"
done
