#!/usr/bin/env bash
# Sets up, builds and runs every test: the release build, the ASan + UBSan build and the
# ThreadSanitizer build each run the suite, then every fuzzing harness gets a short run.
#   scripts/test.sh          everything (what CI runs)
#   scripts/test.sh --quick  the release build only
set -euo pipefail
cd "$(dirname "$0")/.."
presets=(release asan tsan)
[[ ${1:-} == --quick ]] && presets=(release)
scripts/setup.sh "${presets[@]}"
jobs=$(nproc 2>/dev/null || echo 2)
summary=()
for preset in "${presets[@]}"; do
  extra=()
  # Terminal end-to-end tests send fatal signals on purpose; ThreadSanitizer defers
  # signals to its own safe points, which is not what those tests are about.
  [[ $preset == tsan ]] && extra=(-E '^e2e\.')
  echo "== ctest ($preset)"
  ctest --preset "$preset" -j "$jobs" "${extra[@]}" | tee "build/ctest-$preset.log"
  summary+=("$preset: $(grep -E 'tests passed' "build/ctest-$preset.log" | tail -1)")
done
if [[ ${1:-} != --quick && -x scripts/fuzz.sh ]]; then
  echo "== fuzzing smoke run"
  scripts/fuzz.sh --smoke
fi
printf '%s\n' "${summary[@]}"
