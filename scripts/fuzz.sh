#!/usr/bin/env bash
# The libFuzzer harnesses of fuzz/, built with clang 16 in build-fuzz/.
#   scripts/fuzz.sh --smoke              build, replay every corpus, then fuzz each harness
#                                        for ZX_FUZZ_SMOKE_SECONDS (20) with new inputs kept
#                                        in a temporary directory, ZX_FUZZ_PARALLEL (the
#                                        number of cores) harnesses at a time
#   scripts/fuzz.sh --campaign SECONDS [HARNESS...]
#                                        build, then fuzz each harness (default: all) for
#                                        SECONDS, one after another; new inputs go to
#                                        fuzz/corpus-work/<harness>/; with ZX_FUZZ_RUNS set, a
#                                        harness also stops after that many executions
#   scripts/fuzz.sh --seeds              build, then rewrite fuzz/corpus/ seeds from make_seeds
# Exit status is nonzero when any harness crashes, leaks or times out. A failing input is
# left in fuzz/corpus-work/artifacts/<harness>/; copy it into fuzz/corpus/<harness>/ once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mode=${1:-}
case "$mode" in
  --smoke) ;;
  --seeds) ;;
  --campaign)
    seconds=${2:-}
    [[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: $0 --campaign SECONDS" >&2; exit 2; }
    ;;
  *)
    echo "usage: $0 --smoke | --campaign SECONDS | --seeds" >&2
    exit 2
    ;;
esac

scripts/setup.sh --packages-only

build=$root/build-fuzz
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# A tree configured with another generator cannot switch to Ninja: it is configured afresh.
if [[ -f $build/CMakeCache.txt ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
# The libraries compile as unity batches, as in the sanitizer presets (cmake/unity.cmake).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 \
  -DZX_FUZZ=ON -DZX_BUILD_TESTS=OFF -DZX_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${ZX_FUZZ_JOBS:-$(nproc)}" --target fuzz_all

if [[ $mode == --seeds ]]; then
  "$build/fuzz/make_seeds" "$root/fuzz/corpus"
  echo "fuzz: seeds written to fuzz/corpus/"
  exit 0
fi

harnesses=()
if [[ $mode == --campaign && $# -gt 2 ]]; then
  harnesses=("${@:3}")
else
  for src in "$root"/fuzz/fuzz_*.cpp; do harnesses+=("$(basename "$src" .cpp)"); done
fi

# max_len of a harness, from fuzz/<harness>.options.
max_len() {
  sed -n 's/^max_len *= *\([0-9]*\).*/\1/p' "$root/fuzz/$1.options"
}

common=(-timeout=1 -rss_limit_mb=2048)
campaign_runs=()
[[ $mode == --campaign && -n ${ZX_FUZZ_RUNS:-} ]] && campaign_runs=(-runs="$ZX_FUZZ_RUNS")
failed=()

# Runs every corpus file once; prints the slowest in milliseconds.
replay() {
  local h=$1; shift
  local files=()
  for dir in "$@"; do
    [[ -d $dir ]] && while IFS= read -r -d '' f; do files+=("$f"); done \
      < <(find "$dir" -maxdepth 1 -type f -print0)
  done
  ((${#files[@]})) || { echo "0 -"; return 0; }
  local log
  log=$(mktemp)
  # The first input also pays for the process's warm-up, so it runs once more, unmeasured.
  if ! "$build/fuzz/$h" "${common[@]}" "${files[0]}" "${files[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  # "Executed <file> in <n> ms"
  awk '/^Executed .* in [0-9]+ ms$/ && seen++ {
         if ($(NF-1) + 0 >= max) { max = $(NF-1) + 0; file = $2 } }
       END { printf "%d %s\n", max, file }' "$log"
  rm -f "$log"
}

# Fuzzes one harness; prints "<executions> <seconds>".
fuzz() {
  local h=$1 seconds=$2 out=$3 artifacts=$4
  mkdir -p "$out" "$artifacts"
  local log
  log=$(mktemp)
  local started=$SECONDS
  if ! "$build/fuzz/$h" "${common[@]}" -max_len="$(max_len "$h")" -max_total_time="$seconds" \
      "${campaign_runs[@]}" -print_final_stats=1 -artifact_prefix="$artifacts/" "$out" "$root/fuzz/corpus/$h" \
      >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    rm -f "$log"
    return 1
  fi
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "${runs:-0} $((SECONDS - started))"
  rm -f "$log"
}

if [[ $mode == --smoke ]]; then
  smoke_seconds=${ZX_FUZZ_SMOKE_SECONDS:-20}
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  # One harness's smoke run: its corpus replayed, then new inputs for smoke_seconds.
  smoke() {
    local h=$1 result
    if ! replay "$h" "$root/fuzz/corpus/$h" >/dev/null; then
      echo "fuzz: $h fails on its corpus" >&2
      return 1
    fi
    if ! result=$(fuzz "$h" "$smoke_seconds" "$tmp/$h" "$root/fuzz/corpus-work/artifacts/$h"); then
      echo "fuzz: $h failed; the input is in fuzz/corpus-work/artifacts/$h/" >&2
      return 1
    fi
    printf 'fuzz: %-26s %10s executions in %s s\n' "$h" $result
  }
  # A harness is one process on one core, so as many run at once as there are cores (each
  # still gets its full smoke_seconds); their reports come out in the harnesses' order.
  parallel=${ZX_FUZZ_PARALLEL:-$(nproc 2>/dev/null || echo 1)}
  for h in "${harnesses[@]}"; do
    while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
    (
      set +e
      smoke "$h" >"$tmp/$h.out" 2>"$tmp/$h.err"
      echo $? >"$tmp/$h.status"
    ) &
  done
  wait
  for h in "${harnesses[@]}"; do
    cat "$tmp/$h.out"
    cat "$tmp/$h.err" >&2
    [[ $(cat "$tmp/$h.status" 2>/dev/null) == 0 ]] || failed+=("$h")
  done
else
  printf '%-26s %12s %8s %8s %10s  %s\n' harness executions exec/s corpus slowest_ms slowest_input
  for h in "${harnesses[@]}"; do
    work=$root/fuzz/corpus-work/$h
    if ! result=$(fuzz "$h" "$seconds" "$work" "$root/fuzz/corpus-work/artifacts/$h"); then
      echo "fuzz: $h failed; the input is in fuzz/corpus-work/artifacts/$h/" >&2
      failed+=("$h")
      continue
    fi
    read -r runs took <<<"$result"
    read -r slow_ms slow_file < <(replay "$h" "$work" "$root/fuzz/corpus/$h")
    entries=$(find "$work" -maxdepth 1 -type f | wc -l)
    printf '%-26s %12s %8s %8s %10s  %s\n' "$h" "$runs" "$((runs / (took > 0 ? took : 1)))" \
      "$entries" "$slow_ms" "${slow_file#"$root"/}"
  done
fi

if ((${#failed[@]})); then
  echo "fuzz: failures in ${failed[*]}" >&2
  exit 1
fi
