#!/usr/bin/env bash
# Sets up, builds and runs every test: the release build, the ASan + UBSan build and the
# ThreadSanitizer build each run the suite, then every fuzzing harness gets a short run.
#   scripts/test.sh          everything (what CI runs)
#   scripts/test.sh --quick  the release build only
set -euo pipefail
cd "$(dirname "$0")/.."
presets=(release asan tsan)
[[ ${1:-} == --quick ]] && presets=(release)
jobs=$(nproc 2>/dev/null || echo 2)
# Most tests spend their time waiting on sockets, timers and child processes, so ctest runs
# two per core.
test_jobs=$((2 * jobs))
summary=()
phases=()
# phase NAME COMMAND...: runs the command and keeps how long it took for the summary.
phase() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  phases+=("$(printf '%-16s %5d s' "$name" $((SECONDS - start)))")
}
# The time of each phase, printed however the run ends.
print_phases() {
  echo "== time per phase (total $SECONDS s)"
  printf '%s\n' "${phases[@]}"
}
trap print_phases EXIT
phase packages scripts/setup.sh --packages-only
for preset in "${presets[@]}"; do
  phase "build $preset" scripts/setup.sh "$preset"
  extra=()
  # Terminal end-to-end tests send fatal signals on purpose; ThreadSanitizer defers
  # signals to its own safe points, which is not what those tests are about.
  [[ $preset == tsan ]] && extra=(-E '^e2e\.')
  echo "== ctest ($preset)"
  phase "ctest $preset" bash -c 'set -o pipefail; ctest --preset "$1" -j "$2" "${@:3}" | tee "build/ctest-$1.log"' \
    _ "$preset" "$test_jobs" "${extra[@]}"
  summary+=("$preset: $(grep -E 'tests passed' "build/ctest-$preset.log" | tail -1)")
done
if [[ ${1:-} != --quick && -x scripts/fuzz.sh ]]; then
  echo "== fuzzing smoke run"
  phase "fuzz smoke" scripts/fuzz.sh --smoke
fi
printf '%s\n' "${summary[@]}"
