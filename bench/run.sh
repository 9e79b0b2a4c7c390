#!/usr/bin/env bash
# Builds the Release benchmarks, runs every in-process benchmark and then the whole-process
# ones (bench/process/run.sh), prints one markdown table of figures, ratios and goals, and
# writes it into bench/README.md between the results markers.
#
# Environment:
#   ZX_BENCH_BUILD_DIR    build directory (default build/bench under the repository)
#   ZX_BENCH_REPETITIONS  repetitions of each in-process benchmark (default 5; medians are quoted)
#   ZX_BENCH_JOBS         parallel build jobs (default 1)
#   ZX_BENCH_PROCESS=0    skip the whole-process benchmarks
#   ZX_BENCH_README=0     print the table without touching bench/README.md
# Needs cmake, a C++ toolchain, libbenchmark-dev and jq (scripts/setup.sh installs them).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${ZX_BENCH_BUILD_DIR:-$ROOT/build/bench}
REPS=${ZX_BENCH_REPETITIONS:-5}
JOBS=${ZX_BENCH_JOBS:-1}
README=$ROOT/bench/README.md
START='<!-- results:start -->'
END='<!-- results:end -->'

say() { echo "bench: $*" >&2; }
command -v jq >/dev/null || { say "jq is needed to read the benchmark output (apt-get install jq)"; exit 1; }

LOAD=$(cut -d' ' -f1-3 /proc/loadavg)
CPU=$(awk -F': *' '/^model name/ {print $2; exit}' /proc/cpuinfo)
CORES=$(nproc)
STARTED=$(date -u +'%Y-%m-%d %H:%M UTC')
COMMIT=$(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)

# --- build --------------------------------------------------------------------------------
IN_PROCESS=(aggregator_bench frame_bytes_bench frame_cpu_bench chart_bench relay_receiver_bench
  replay_bench)
[[ -f $ROOT/bench/report_decode_bench.cpp ]] && IN_PROCESS+=(report_decode_bench)
TARGETS=()
for b in "${IN_PROCESS[@]}"; do TARGETS+=("bench_$b"); done
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
say "configuring $BUILD"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DZX_BUILD_TESTS=OFF -DZX_BUILD_BENCH=ON \
  "${launcher[@]}" >/dev/null
say "building ${TARGETS[*]}"
cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]}" >/dev/null
PROCESS=0
if [[ ${ZX_BENCH_PROCESS:-1} != 0 && -x $ROOT/bench/process/run.sh ]]; then
  say "building the client, the simulator and the process drivers"
  if cmake --build "$BUILD" -j "$JOBS" \
    --target zentrivox-sim zentrivox-tui2-test-hooks bench_idle_poll bench_latency_report >"$BUILD/process-build.log" 2>&1; then
    PROCESS=1
  else
    say "process benchmarks skipped: their build failed (see $BUILD/process-build.log)"
  fi
fi

# --- in-process benchmarks ----------------------------------------------------------------
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
for b in "${IN_PROCESS[@]}"; do
  say "running $b ($REPS repetitions)"
  "$BUILD/bench/bench_$b" --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true \
    --benchmark_out="$OUT/$b.json" --benchmark_out_format=json >"$OUT/$b.txt" 2>&1 ||
    { say "$b failed:"; cat "$OUT/$b.txt" >&2; }
done

# The median over the repetitions of one counter of the first benchmark whose name starts
# with $2; empty when missing.
med() {
  [[ -f $OUT/$1.json ]] || return 0
  jq -r --arg n "$2" --arg c "$3" \
    '[.benchmarks[] | select((.run_name | startswith($n)) and .aggregate_name == "median")][0][$c] // empty' \
    "$OUT/$1.json"
}
# fmt VALUE SCALE DECIMALS: VALUE * SCALE with DECIMALS places, or "n/a".
fmt() { [[ -n $1 ]] && awk -v v="$1" -v s="$2" -v d="$3" 'BEGIN {printf "%.*f", d, v * s}' || echo n/a; }
# met VALUE OP LIMIT: yes/no, "n/a" without a value.
met() {
  [[ -n $1 ]] || { echo n/a; return; }
  awk -v v="$1" -v l="$3" -v op="$2" 'BEGIN {
    ok = (op == "<=") ? v <= l : (op == ">=") ? v >= l : (op == "<") ? v < l : v == l
    print ok ? "yes" : "no" }'
}
row() { printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$@"; }

table() {
  echo '| # | figure | value | baseline | ratio | goal | met |'
  echo '|---|---|---|---|---|---|---|'

  local r fps pfps
  r=$(med relay_receiver_bench BM_RelayReceiverVsPlainReader ratio)
  fps=$(med relay_receiver_bench BM_RelayReceiverVsPlainReader receiver_fps)
  pfps=$(med relay_receiver_bench BM_RelayReceiverVsPlainReader plain_fps)
  row 1 "relay receiver throughput, kind-200 frames over loopback" "$(fmt "$fps" 1e-6 2) M frames/s" \
    "$(fmt "$pfps" 1e-6 2) M frames/s (plain read loop)" "$(fmt "$r" 1 2)" ">= 0.85" "$(met "$r" '>=' 0.85)"

  if [[ -f $OUT/report_decode_bench.json ]]; then
    local entry mentry
    r=$(med report_decode_bench BM_ ratio)
    entry=$(med report_decode_bench BM_ entry_ns)
    mentry=$(med report_decode_bench BM_ memcpy_entry_ns)
    row 2 "private report batch decode, per entry" "$(fmt "$entry" 1 1) ns" \
      "$(fmt "$mentry" 1 1) ns (memcpy of the batch)" "$(fmt "$r" 1 2)" "<= 2" "$(met "$r" '<=' 2)"
  else
    row 2 "private report decode" "not built (no bench/report_decode_bench.cpp)" "" "" "<= 2" "n/a"
  fi

  local hold p99 copy eps
  r=$(med aggregator_bench BM_Aggregator ratio)
  hold=$(med aggregator_bench BM_Aggregator hold_p50_us)
  p99=$(med aggregator_bench BM_Aggregator hold_p99_us)
  copy=$(med aggregator_bench BM_Aggregator memcpy_p50_us)
  eps=$(med aggregator_bench BM_Aggregator events_per_s)
  row 3 "aggregator: apply one batch of 256 mixed events (p50), 60 Hz reader" "$(fmt "$hold" 1 2) µs" \
    "$(fmt "$copy" 1 2) µs (memcpy of the batch)" "$(fmt "$r" 1 2)" "<= 3" "$(met "$r" '<=' 3)"
  row 3 "aggregator: write-lock hold per batch, p99" "$(fmt "$p99" 1 1) µs" "" "" "< 50 µs" \
    "$(met "$p99" '<' 50)"
  row 3 "aggregator: 1 M events, receive and apply" "$(fmt "$eps" 1e-6 2) M events/s" "" "" "" ""

  local bytes base name goal
  while IFS='|' read -r name bench goal; do
    bytes=$(med frame_bytes_bench "$bench" bytes)
    base=$(med frame_bytes_bench "$bench" baseline_bytes)
    r=$(med frame_bytes_bench "$bench" ratio)
    local against="full repaint"
    [[ $bench == BM_FullRepaint* ]] && against="naive repaint"
    if [[ -n $goal ]]; then
      row 4 "bytes per frame, 200x50: $name" "$(fmt "$bytes" 1 0) B" "$(fmt "$base" 1 0) B ($against)" \
        "$(fmt "$r" 100 2) %" "<= $goal %" "$(met "$(fmt "$r" 100 4)" '<=' "$goal")"
    else
      row 4 "bytes per frame, 200x50: $name" "$(fmt "$bytes" 1 0) B" "$(fmt "$base" 1 0) B ($against)" \
        "$(fmt "$r" 100 2) %" "" ""
    fi
  done <<'EOF'
full repaint, market screen|BM_FullRepaint/market|7.5
full repaint, asset screen|BM_FullRepaint/asset|7.5
one table row changed|BM_OneRowChanged|1
order book changed|BM_OrderBookChanged|6
5 % of cells scattered|BM_ScatteredFivePercent|
EOF
  local writes
  bytes=$(med frame_bytes_bench BM_NothingChanged bytes)
  writes=$(med frame_bytes_bench BM_NothingChanged writes)
  local quiet=no
  [[ -n $bytes && $(fmt "$bytes" 1 0) == 0 && $(fmt "$writes" 1 0) == 0 ]] && quiet=yes
  row 4 "bytes per frame, 200x50: nothing changed" "$(fmt "$bytes" 1 0) B, $(fmt "$writes" 1 0) write(2)" \
    "" "" "0 B, no write(2)" "$quiet"

  local us
  while IFS='|' read -r name bench goal; do
    us=$(med frame_cpu_bench "$bench" subject_us)
    base=$(med frame_cpu_bench "$bench" baseline_us)
    r=$(med frame_cpu_bench "$bench" ratio)
    row 5 "CPU per frame, 200x50: $name" "$(fmt "$us" 1 1) µs" "$(fmt "$base" 1 1) µs (memcmp of two frames)" \
      "$(fmt "$r" 1 2)" "${goal:+<= $goal}" "$([[ -n $goal ]] && met "$r" '<=' "$goal")"
  done <<'EOF'
build the market screen|BM_Build/market|
build the asset screen (20,000-point chart)|BM_Build/asset|
diff of an unchanged screen|BM_FlushUnchanged|2
one-row update: diff, encode, write|BM_FlushOneRow|10
full repaint: encode, write|BM_FlushFullRepaint|15
EOF

  local few
  while IFS='|' read -r name bench; do
    us=$(med frame_cpu_bench "$bench" subject_us)
    few=$(med frame_cpu_bench "$bench" baseline_us)
    r=$(med frame_cpu_bench "$bench" ratio)
    row 11 "market screen, 200x50, 4,000 markets: $name" "$(fmt "$us" 1 1) µs" \
      "$(fmt "$few" 1 1) µs (the same with 30 markets)" "$(fmt "$r" 1 2)" "<= 2" "$(met "$r" '<=' 2)"
  done <<'EOF'
build the frame|BM_ManyMarkets/build
key to screen (↓, then the frame)|BM_ManyMarkets/key_to_screen
EOF

  us=$(med chart_bench BM_Chart20kPoints subject_us)
  base=$(med chart_bench BM_Chart20kPoints baseline_us)
  r=$(med chart_bench BM_Chart20kPoints ratio)
  row 6 "price chart, 20,000 points on a 190x24 plot" "$(fmt "$us" 1 1) µs" \
    "$(fmt "$base" 1 1) µs (one summing pass)" "$(fmt "$r" 1 2)" "<= 5" "$(met "$r" '<=' 5)"

  local heap budget recent
  heap=$(med chart_bench BM_ChartMemory4000Markets heap_mib)
  budget=$(med chart_bench BM_ChartMemory4000Markets budget_mib)
  recent=$(med chart_bench BM_ChartMemory4000Markets watched_last_15m_points)
  r=$(awk -v a="$heap" -v b="$budget" 'BEGIN { if (a != "" && b > 0) print a / b }')
  row 6 "chart memory, 4,000 markets at 10 mids/s for an hour (chart on screen: $(fmt "$recent" 1 0) points in its last 15 min)" \
    "$(fmt "$heap" 1 2) MiB" "$(fmt "$budget" 1 0) MiB (the budget)" "$(fmt "$r" 1 3)" "<= 1" "$(met "$r" '<=' 1)"

  # Figure 9's client CPU at 1,000 snapshots/s (13.45 % of a core) is the recording's baseline.
  local pct share
  us=$(med replay_bench BM_RecordingCpu subject_us)
  base=$(med replay_bench BM_RecordingCpu baseline_us)
  pct=$(med replay_bench BM_RecordingCpu cpu_percent_of_core)
  share=$(awk -v p="$pct" 'BEGIN { if (p != "") print p / 13.45 }')
  row 13 "recording at 1,000 snapshots/s: hand-over and writer, per second of feed" \
    "$(fmt "$us" 1e-3 2) ms CPU ($(fmt "$pct" 1 2) % of a core)" \
    "13.45 % of a core (client at 1,000 snapshots/s, figure 9); $(fmt "$base" 1e-3 2) ms (the market path's decode and apply)" \
    "$(fmt "$share" 100 1) %" "<= 10 % of the client" "$(met "$share" '<=' 0.10)"
  local rps eps
  rps=$(med replay_bench BM_ReplayRate replay_records_per_s)
  eps=$(med replay_bench BM_ReplayRate aggregator_events_per_s)
  r=$(med replay_bench BM_ReplayRate ratio)
  row 13 "replay without drawing, 200,000 book frames" "$(fmt "$rps" 1e-6 2) M records/s" \
    "$(fmt "$eps" 1e-6 2) M events/s (applying the same books, decoded)" "$(fmt "$r" 1 2)" "" ""
  local secs
  secs=$(med replay_bench BM_JumpToEndOfAnHour seconds)
  row 13 "jump to the end of a one-hour recording at 1,000 snapshots/s (3.6 M records)" \
    "$(fmt "$secs" 1 2) s" "" "" "<= 2 s" "$(met "$secs" '<=' 2)"
}

TABLE=$(table)
if ((PROCESS)); then
  say "running bench/process/run.sh"
  PROC_ROWS=$(ZX_BUILD_DIR=$BUILD "$ROOT/bench/process/run.sh") || say "bench/process/run.sh failed"
  [[ -n ${PROC_ROWS:-} ]] && TABLE+=$'\n'$PROC_ROWS
fi

BLOCK=$(
  echo "$START"
  echo "Run of $STARTED at $COMMIT on $CPU, $CORES cores, load average $LOAD at start;"
  echo "in-process figures are medians of $REPS repetitions."
  echo "Command: \`bench/run.sh\`"
  echo
  echo "$TABLE"
  echo "$END"
)
echo "$BLOCK" | sed '1d;$d'

if [[ ${ZX_BENCH_README:-1} != 0 ]]; then
  printf '%s\n' "$BLOCK" >"$OUT/block"
  if grep -qF "$START" "$README" && grep -qF "$END" "$README"; then
    awk -v start="$START" -v end="$END" -v blockfile="$OUT/block" '
      $0 == start {while ((getline line < blockfile) > 0) print line; skip = 1; next}
      $0 == end {skip = 0; next}
      !skip {print}' "$README" >"$OUT/README.md"
  else
    { cat "$README"; echo; cat "$OUT/block"; } >"$OUT/README.md"
  fi
  cp "$OUT/README.md" "$README"
  say "results written to bench/README.md"
fi
