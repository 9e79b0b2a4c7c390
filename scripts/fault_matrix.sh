#!/usr/bin/env bash
# Builds the fault suite, runs every fault scenario in a process of its own plus the CPU
# measurement with every server down, prints the matrix as a markdown table and writes it to
# docs/fault_matrix.md. Exits 1 when any row fails.
#   scripts/fault_matrix.sh
#   ZX_BUILD_DIR=build/x      build directory (default build/release, the release preset's)
#   ZX_JOBS=1                 build jobs (default: every core)
#   ZX_FAULT_CPU_SECONDS=10   length of the CPU measurement (default 5)
#   ZX_FAULT_MATRIX_OUT=FILE  where the table goes (default docs/fault_matrix.md)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZX_BUILD_DIR:-build/release}
jobs=${ZX_JOBS:-$(nproc 2>/dev/null || echo 2)}
cpu_seconds=${ZX_FAULT_CPU_SECONDS:-5}
out=${ZX_FAULT_MATRIX_OUT:-docs/fault_matrix.md}

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "$jobs" --target fault_tests >/dev/null
bin=$build/tests/fault_tests
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Which worker a suite exercises, after its place in the table.
worker_of() {
  case $1 in
    Settings*) echo "0|start-up: .env and Config.toml" ;;
    Login*) echo "1|login flow" ;;
    Relay*) echo "2|relay receiver + market thread" ;;
    Observer*) echo "3|observer thread + reader" ;;
    Ingress*) echo "4|cancel handler + trading I/O" ;;
    Arena*) echo "5|arena thread" ;;
    Worker*) echo "6|worker threads" ;;
    *) echo "7|whole data layer" ;;
  esac
}

# A table row's name ("Relay/Stall.Then/stall_inside_the_length" -> "stall inside the length",
# "Settings/OddDotenv.IsSkipped/env_is_a_fifo" -> "env is a fifo"), else the test's
# ("RelayFaults.OneBytePerRead" -> "one byte per read").
scenario_of() {
  local name=${1##*.}
  if [[ $name == */* ]]; then
    name=${name##*/}
    echo "${name//_/ }"
  else
    sed -E 's/([a-z0-9])([A-Z])/\1 \2/g' <<<"$name" | tr '[:upper:]' '[:lower:]'
  fi
}

mapfile -t tests < <("$bin" --gtest_list_tests --gtest_filter='-CpuWhileServersDown.*' |
  awk '/^[^ ]/ { suite = $1; next } { print suite $1 }')

rows=()
failed=0
for t in "${tests[@]}"; do
  log="$logs/$(tr '/' '_' <<<"$t").log"
  start=$(date +%s%N)
  if "$bin" --gtest_filter="$t" >"$log" 2>&1 && grep -q '^\[  PASSED  \] 1 test' "$log"; then
    outcome=PASS
  else
    outcome=FAIL
    failed=1
    echo "---- $t" >&2
    tail -n 30 "$log" >&2
  fi
  ms=$((($(date +%s%N) - start) / 1000000))
  rows+=("$(worker_of "$t") | $(scenario_of "$t") | $outcome | ${ms} ms |")
done

cpu_log="$logs/cpu.log"
if ZX_FAULT_CPU_SECONDS=$cpu_seconds "$bin" --gtest_filter='CpuWhileServersDown.Measure' \
  >"$cpu_log" 2>&1 && grep -q '^\[  PASSED  \] 1 test' "$cpu_log"; then
  outcome=PASS
else
  outcome=FAIL
  failed=1
  tail -n 30 "$cpu_log" >&2
fi
figure=$(sed -n 's/^CPU while servers are down: \([0-9.]*%\) of one core.*/\1 of one core (limit 2%)/p' \
  "$cpu_log")
# The threads' shares, largest first.
threads=$(awk '/^  [a-z]/ { print $2, $1 }' "$cpu_log" | sort -rn | awk '{ printf "%s%s %s", sep, $2, $1; sep = ", " }')
[[ -n $figure && -n $threads ]] && figure="$figure: $threads"
rows+=("8|whole data layer | CPU with every server down for ${cpu_seconds} s | $outcome | ${figure:-no figure} |")

{
  echo "# Fault matrix"
  echo
  echo "Each row runs one fault scenario against the real client threads (\`scripts/fault_matrix.sh\`,"
  echo "$(date -u +%Y-%m-%d) on $(uname -m), $(nproc 2>/dev/null || echo '?') cores, Release build)."
  echo "Besides its own outcome every row checks that no worker ends before it is stopped, that"
  echo "the worker recovers (a later frame, request or attempt gets through) and that nothing the"
  echo "client sends is sent twice. The figure is the row's wall time, or the measured CPU share."
  echo
  echo "| Worker | Scenario | Outcome | Figure |"
  echo "|---|---|---|---|"
  printf '%s\n' "${rows[@]}" | sort -s -t'|' -k1,1n | cut -d'|' -f2- | sed 's/^/| /'
} >"$logs/table.md"
cat "$logs/table.md"
mkdir -p "$(dirname "$out")"
cp "$logs/table.md" "$out"
exit "$failed"
