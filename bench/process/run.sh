#!/usr/bin/env bash
# Whole-process figures of the client against the local simulator, in tmux (200 x 50):
#   7 idle CPU and terminal silence, 8 snapshot-to-frame latency, 9 terminal output rate,
#   10 memory under a firehose with reconnects, 12 idle CPU of the login screen.
# Prints one markdown table row per figure on stdout; progress and details on stderr.
# Always exits 0 once the figures are taken, met or not.
#
# Environment:
#   ZX_BUILD_DIR          build with zentrivox-sim, zentrivox-tui2-test-hooks (the client's test
#                         build, which takes ZX_BENCH_FRAME_STAMPS) and bench/process (default
#                         build-benchp next to this repository's sources)
#   ZX_PROC_MEM_SECONDS   length of the memory run (default 600)
#   ZX_PROC_IDLE_SECONDS  length of the idle window (default 60)
#   ZX_PROC_FIREHOSE_RATE snapshots per second in the memory run (default 20000)
#   ZX_PROC_PORT          first admin port to use (default 12701; each run takes its own)
#   ZX_PROC_KEEP=1        keep the work directory (recordings, logs, stamps)
#   ZX_PROC_FIGURES       which figures to take (default "7 12 8 10"; 8 also gives 9)
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${ZX_BUILD_DIR:-$ROOT/build-benchp}
SIM=$BUILD/sim/zentrivox-sim
CLIENT=$BUILD/client-tui/zentrivox-tui2-test-hooks
IDLE=$BUILD/bench/process/bench_idle_poll
REPORT=$BUILD/bench/process/bench_latency_report
MEM_SECONDS=${ZX_PROC_MEM_SECONDS:-600}
IDLE_SECONDS=${ZX_PROC_IDLE_SECONDS:-60}
FIREHOSE_RATE=${ZX_PROC_FIREHOSE_RATE:-20000}
PORT=${ZX_PROC_PORT:-12701}
COLS=200
ROWS=50

for b in "$SIM" "$CLIENT" "$IDLE" "$REPORT"; do
  if [[ ! -x $b ]]; then
    echo "run.sh: $b is missing; build zentrivox-sim zentrivox-tui2-test-hooks bench_idle_poll bench_latency_report" >&2
    exit 1
  fi
done
command -v tmux >/dev/null || { echo "run.sh: tmux is needed" >&2; exit 1; }

WORK=$(mktemp -d)
SOCK=$WORK/tmux.sock
SIM_PID=
say() { echo "process-bench: $*" >&2; }
tm() { tmux -S "$SOCK" "$@"; }
cleanup() {
  stop_sim
  tm kill-server 2>/dev/null
  if [[ ${ZX_PROC_KEEP:-0} == 1 ]]; then say "work directory kept: $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

umask 077
PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 20)
printf 'bench:%s\n' "$PASSWORD" >"$WORK/users"

tm -f /dev/null new-session -d -s bench -x $COLS -y $ROWS -n hold 'sleep 100000'
tm set-option -g default-size ${COLS}x$ROWS
tm set-option -g remain-on-exit off
tm set-option -g history-limit 0

# --- helpers -------------------------------------------------------------------------------

start_sim() {  # port, log, extra args...
  local port=$1 log=$2
  shift 2
  "$SIM" --admin-port "$port" --users-file "$WORK/users" "$@" >"$log" 2>&1 &
  SIM_PID=$!
  for _ in $(seq 50); do
    grep -q "admin service on" "$log" 2>/dev/null && return 0
    sleep 0.1
  done
  say "simulator did not start:"; cat "$log" >&2; return 1
}

stop_sim() {
  if [[ -n $SIM_PID ]] && kill -0 "$SIM_PID" 2>/dev/null; then
    kill -TERM "$SIM_PID" 2>/dev/null
    wait "$SIM_PID" 2>/dev/null
  fi
  SIM_PID=
}

# Starts the client in its own window once a pipe to `record` (optional) is in place;
# prints its pid. Args: name, port, data dir, record file or "", extra env assignments...
start_client() {
  local name=$1 port=$2 data=$3 record=$4
  shift 4
  mkdir -p "$data"
  cat >"$data/Config.toml" <<TOML
[connection]
username = "bench"

[[connection.profiles]]
name = "Bench simulator"
host = "127.0.0.1"
auth = "127.0.0.1:$port"
TOML
  local go=$data/go
  tm new-window -d -n "$name" \
    "while [ ! -e '$go' ]; do sleep 0.05; done; exec env ZENTRIVOX_CONFIG='$data/Config.toml' ZENTRIVOX_DATA_DIR='$data' ZENTRIVOX_USER=bench ZENTRIVOX_PASS='$PASSWORD' $* '$CLIENT'"
  [[ -n $record ]] && tm pipe-pane -o -t "bench:$name" "cat >> '$record'"
  touch "$go"
  sleep 0.3
  tm display-message -p -t "bench:$name" '#{pane_pid}'
}

wait_for_line() {  # file, text, seconds
  local deadline=$((SECONDS + $3))
  while ((SECONDS < deadline)); do
    grep -q -- "$2" $1 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Ended, or ended and not yet reaped by tmux.
gone() { ! kill -0 "$1" 2>/dev/null || [[ $(sed 's/.*) //' /proc/"$1"/stat 2>/dev/null | cut -d' ' -f1) == Z ]]; }

quit_client() {  # window name, pid
  tm send-keys -t "bench:$1" q
  for _ in $(seq 100); do
    gone "$2" && return 0
    sleep 0.1
  done
  say "client $1 did not quit within 10 s of the quit key; state $(sed 's/.*) //' /proc/"$2"/stat | cut -d' ' -f1), threads:"
  for t in /proc/"$2"/task/*; do
    echo "  $(cat "$t/comm" 2>/dev/null) $(cat "$t/wchan" 2>/dev/null)" >&2
  done
  if command -v gdb >/dev/null; then
    gdb -batch -p "$2" -ex "thread apply all bt" 2>/dev/null | grep -E '^(#|Thread)' | head -40 >&2
  fi
  kill -TERM "$2" 2>/dev/null
}

# CPU time of every live thread, in ns (scheduler accounting, finer than clock ticks).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s + 0}'; }
# utime + stime of the whole process in clock ticks, as /proc/<pid>/stat has them.
cpu_ticks() { sed 's/.*) //' /proc/"$1"/stat | awk '{print $12 + $13}'; }
wchar() { awk '/^wchar:/ {print $2}' /proc/"$1"/io; }
status_kib() { awk -v k="$2:" '$1 == k {print $2}' /proc/"$1"/status; }
fsize() { stat -c %s "$1" 2>/dev/null || echo 0; }
log_size() { local s=0; for f in "$1"/logs/*; do [[ -f $f ]] && s=$((s + $(fsize "$f"))); done; echo $s; }
calc() { awk "BEGIN {printf \"%.6f\\n\", ($*)}"; }
yesno() { awk "BEGIN {if ($*) print \"yes\"; else print \"no\"}"; }
uptime_ns() { awk '{printf "%.0f\n", $1 * 1e9}' /proc/uptime; }
# "tid name ns" per live thread.
thread_cpu() { for t in /proc/"$1"/task/*; do echo "${t##*/} $(cat "$t/comm") $(awk '{print $1}' "$t/schedstat")"; done 2>/dev/null; }
# Where each thread's CPU went between two thread_cpu snapshots, in ms.
thread_delta() {
  awk 'NR == FNR {a[$1] = $3; next} {printf "%s %.1f ms; ", $2, ($3 - a[$1]) / 1e6}' "$1" "$2"
  echo
}
load_avg() { cut -d' ' -f1-3 /proc/loadavg; }
# Frames the client drew (hook file) with write times in [from, to) ns, and their bytes.
frames_between() { awk -v a="$2" -v b="$3" '$1 >= a && $1 < b {n++; s += $2} END {printf "%d %d\n", n, s}' "$1"; }

open_asset_screen() {  # window: the market list, then the first asset's detail
  tm send-keys -t "bench:$1" 2
  sleep 0.5
  tm send-keys -t "bench:$1" Enter
}

# --- 7: idle CPU -----------------------------------------------------------------------------

figure7() {
  local port=$PORT data=$WORK/idle rec=$WORK/idle.term frames=$WORK/idle.frames
  say "7: idle client against a silent simulator, ${IDLE_SECONDS}s (load average $(load_avg))"
  start_sim "$port" "$WORK/sim7.log" --snapshot-rate 0 || return 1
  local pid
  pid=$(start_client idle "$port" "$data" "$rec" "ZX_BENCH_FRAME_STAMPS='$frames'")
  tm new-window -d -n base "exec '$IDLE'"
  local base
  base=$(tm display-message -p -t bench:base '#{pane_pid}')
  if ! wait_for_line "$data/logs/*" "Aggregator thread started" 20; then
    say "7: the client did not log in"; quit_client idle "$pid"; stop_sim; return 1
  fi
  sleep 5
  local c0 t0 b0 bt0 w0 l0 r0 u0
  c0=$(cpu_ns "$pid"); t0=$(cpu_ticks "$pid"); b0=$(cpu_ns "$base"); bt0=$(cpu_ticks "$base")
  w0=$(wchar "$pid"); l0=$(log_size "$data"); r0=$(fsize "$rec"); u0=$(uptime_ns)
  thread_cpu "$pid" >"$WORK/idle.cpu0"
  sleep "$IDLE_SECONDS"
  local c1 t1 b1 bt1 w1 l1 r1 u1
  c1=$(cpu_ns "$pid"); t1=$(cpu_ticks "$pid"); b1=$(cpu_ns "$base"); bt1=$(cpu_ticks "$base")
  w1=$(wchar "$pid"); l1=$(log_size "$data"); r1=$(fsize "$rec"); u1=$(uptime_ns)
  thread_cpu "$pid" >"$WORK/idle.cpu1"
  tm send-keys -t bench:base q
  quit_client idle "$pid"
  stop_sim

  local cms bms ratio term other
  cms=$(calc "($c1 - $c0) / 1e6"); bms=$(calc "($b1 - $b0) / 1e6")
  ratio=$(calc "($b1 - $b0) > 0 ? ($c1 - $c0) / ($b1 - $b0) : 0")
  term=$((r1 - r0)); other=$(( (w1 - w0) - (l1 - l0) ))
  say "7: client ${cms} ms CPU (stat ticks $((t1 - t0))), baseline ${bms} ms (stat ticks $((bt1 - bt0)))"
  say "7: client threads: $(thread_delta "$WORK/idle.cpu0" "$WORK/idle.cpu1")"
  # Frames that wrote anything, from the hook. What an idle overview changes by itself: the
  # ages of its stale marks and of the silent feeds, each second and past a minute each
  # minute, and the observer's "Obs stats" event-log line every 10 s.
  local written gaps drawn
  written=$(awk -v a="$u0" -v b="$u1" '$1 >= a && $1 < b && $2 > 0' "$frames" | wc -l)
  gaps=$(awk -v a="$u0" -v b="$u1" '$1 >= a && $1 < b && $2 > 0 {if (p) printf "%.1f ", ($1 - p) / 1e9; p = $1}' "$frames")
  drawn=$(frames_between "$frames" "$u0" "$u1")
  say "7: frames drawn ${drawn% *}; frames that wrote: $written ($term B through tmux, ${drawn#* } B by the client's count), seconds apart: ${gaps:-none}; wchar $((w1 - w0)) B of which log files $((l1 - l0)) B"
  local met
  # Every frame drawn should be one that wrote: an age that moved on or the event-log line,
  # so at most one a second and one a line.
  met=$(yesno "$ratio <= 2 && $written <= $IDLE_SECONDS * 11 / 10 + 1 && ${drawn% *} <= $written")
  IDLE_CPU_MS=$cms IDLE_WINDOW_S=$IDLE_SECONDS
  printf '| 7 | idle CPU over %ss; frames and bytes to terminal | %.1f ms CPU; %s frames drawn, %s B in %s of them (ages and the 10 s event-log line) | %.1f ms (16 ms poll loop) | %.2fx | <= 2x; no frame without a change | %s |\n' \
    "$IDLE_SECONDS" "$cms" "${drawn% *}" "$term" "$written" "$bms" "$ratio" "$met"
}

# --- 12: idle login screen ---------------------------------------------------------------

# The login screen with nothing to do: no saved password, every server answered (the
# simulator's admin port and a closed one). Same measure and baseline as figure 7.
figure12() {
  local port=$((PORT + 900)) data=$WORK/login rec=$WORK/login.term
  say "12: idle login screen, ${IDLE_SECONDS}s (load average $(load_avg))"
  start_sim "$port" "$WORK/sim12.log" --snapshot-rate 0 || return 1
  local closed
  closed=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mkdir -p "$data"
  cat >"$data/Config.toml" <<TOML
[connection]
username = "bench"

[[connection.profiles]]
name = "Bench simulator"
auth = "127.0.0.1:$port"

[[connection.profiles]]
name = "Nobody home"
auth = "127.0.0.1:$closed"
TOML
  tm new-window -d -n login \
    "exec env ZENTRIVOX_CONFIG='$data/Config.toml' ZENTRIVOX_DATA_DIR='$data' ZENTRIVOX_PASS= '$CLIENT'"
  tm pipe-pane -o -t bench:login "cat >> '$rec'"
  tm new-window -d -n base12 "exec '$IDLE'"
  local pid base
  pid=$(tm display-message -p -t bench:login '#{pane_pid}')
  base=$(tm display-message -p -t bench:base12 '#{pane_pid}')
  sleep 5
  local c0 b0 r0 s0 c1 b1 r1 s1
  c0=$(cpu_ns "$pid"); b0=$(cpu_ns "$base"); r0=$(fsize "$rec")
  s0=$(awk '{s += $3} END {print s}' /proc/"$pid"/task/*/schedstat)
  sleep "$IDLE_SECONDS"
  c1=$(cpu_ns "$pid"); b1=$(cpu_ns "$base"); r1=$(fsize "$rec")
  s1=$(awk '{s += $3} END {print s}' /proc/"$pid"/task/*/schedstat)
  tm send-keys -t bench:base12 q
  tm send-keys -t bench:login Escape
  for _ in $(seq 50); do gone "$pid" && break; sleep 0.1; done
  stop_sim
  local cms bms ratio
  cms=$(calc "($c1 - $c0) / 1e6"); bms=$(calc "($b1 - $b0) / 1e6")
  ratio=$(calc "($b1 - $b0) > 0 ? ($c1 - $c0) / ($b1 - $b0) : 0")
  say "12: login screen ${cms} ms CPU, $((s1 - s0)) wake-ups, $((r1 - r0)) B to the terminal; baseline ${bms} ms"
  printf '| 12 | idle login screen over %ss; wake-ups and bytes to terminal | %.1f ms CPU; %s wake-ups, %s B | %.1f ms (16 ms poll loop) | %.2fx | <= 2x | %s |\n' \
    "$IDLE_SECONDS" "$cms" "$((s1 - s0))" "$((r1 - r0))" "$bms" "$ratio" "$(yesno "$ratio <= 2")"
}

# --- 8 and 9: latency and output rate ------------------------------------------------------

figure8_9() {
  local port=$((PORT + 300)) data=$WORK/load rec=$WORK/load.term
  local stamps=$WORK/stamps.txt frames=$WORK/frames.txt
  # warm-up, steady, burst, recovery
  say "8/9: 1000/s for 8+30 s, 20000/s for 5 s, 1000/s for 5 s, on the asset detail screen (load average $(load_avg))"
  start_sim "$port" "$WORK/sim8.log" --load 1000x8,1000x30,20000x5,1000x5 --load-assets 5 \
    --load-stamps "$stamps" || return 1
  local pid
  pid=$(start_client load "$port" "$data" "$rec" "ZX_BENCH_FRAME_STAMPS='$frames'")
  if ! wait_for_line "$WORK/sim8.log" "load: schedule started" 20; then
    say "8: the client did not connect to the relay"; quit_client load "$pid"; stop_sim; return 1
  fi
  local start=$SECONDS
  sleep 3
  open_asset_screen load
  sleep $((start + 10 - SECONDS))
  local r0 w0 l0 c0 t0
  r0=$(fsize "$rec"); w0=$(wchar "$pid"); l0=$(log_size "$data"); c0=$(cpu_ns "$pid"); t0=$(date +%s%N)
  thread_cpu "$pid" >"$WORK/load.cpu0"
  sleep $((start + 36 - SECONDS))
  local r1 w1 l1 c1 t1
  r1=$(fsize "$rec"); w1=$(wchar "$pid"); l1=$(log_size "$data"); c1=$(cpu_ns "$pid"); t1=$(date +%s%N)
  thread_cpu "$pid" >"$WORK/load.cpu1"
  say "8/9: client threads over the steady window: $(thread_delta "$WORK/load.cpu0" "$WORK/load.cpu1")"
  say "8/9: load average $(load_avg)"
  wait_for_line "$WORK/sim8.log" "load: schedule finished" 40
  sleep 1
  quit_client load "$pid"
  stop_sim
  grep "load: schedule" "$WORK/sim8.log" >&2

  # 8
  local out
  out=$("$REPORT" "$stamps" "$frames" 1)
  say "8: on-screen asset (1):"; echo "$out" >&2
  say "8: all five assets:"; "$REPORT" "$stamps" "$frames" >&2
  field() { echo "$out" | awk -v p="phase=$1" -v k="$2=" '$1 == p {for (i = 2; i <= NF; i++) if (index($i, k) == 1) print substr($i, length(k) + 1)}'; }
  local sp50 bp50 sp99 bp99 rp99 rfirst blast bunshown dropped
  sp50=$(field 1 p50_ms); bp50=$(field 2 p50_ms)
  sp99=$(field 1 p99_ms); bp99=$(field 2 p99_ms); rp99=$(field 3 p99_ms); rfirst=$(field 3 first_s_p99_ms)
  blast=$(field 2 last_s_p99_ms); bunshown=$(field 2 unshown)
  dropped=$(sed -n 's/.*; \([0-9]*\) batches dropped.*/\1/p' "$WORK/sim8.log")
  local worst worst50 met behind
  worst=$(calc "($sp99 > $bp99) ? $sp99 : $bp99")
  worst50=$(calc "($sp50 > $bp50) ? $sp50 : $bp50")
  # A backlog shows as latency that keeps rising through the burst or outlasts it.
  behind=$(yesno "${rfirst:-1e9} > 2 * $sp99 || ${blast:-1e9} > 2 * $sp99 || ${dropped:-1} > 0 || ${bunshown:-1} > 0")
  met=$(yesno "$worst50 <= 10 && $worst <= 20 && \"$behind\" == \"no\"")
  say "8: steady p50 $sp50 ms p99 $sp99 ms, burst p50 $bp50 ms p99 $bp99 ms, after the burst $rp99 ms; batches dropped by the source: ${dropped:-?}"
  printf '| 8 | snapshot-to-frame latency p50 / p99, 1000/s steady; 20000/s burst | %s / %s ms; %s / %s ms (behind: %s) | 20 ms | %.2fx | p50 <= 10 ms, p99 <= 20 ms, never behind | %s |\n' \
    "$sp50" "$sp99" "$bp50" "$bp99" "$behind" "$(calc "$worst / 20")" "$met"

  # 9: replay the recording into a fresh pane until at least 32 MiB went through
  local rate cpu_pct
  rate=$(calc "($r1 - $r0) / (($t1 - $t0) / 1e9)")
  cpu_pct=$(calc "100 * ($c1 - $c0) / ($t1 - $t0)")
  say "9: client wrote $((r1 - r0)) B to the terminal in $(calc "($t1 - $t0) / 1e9") s; wchar less log $(( (w1 - w0) - (l1 - l0) )) B; client CPU ${cpu_pct}% of a core"
  local replay=$WORK/replay.term size
  size=$(fsize "$rec")
  if ((size == 0)); then say "9: nothing recorded"; return 1; fi
  : >"$replay"
  while (($(fsize "$replay") < 32 * 1024 * 1024)); do cat "$rec" >>"$replay"; done
  tm new-window -d -n replay \
    "s=\$(date +%s%N); cat '$replay'; e=\$(date +%s%N); echo \$((e - s)) > '$WORK/replay.ns'; tmux -S '$SOCK' wait-for -S replayed"
  timeout 300 tmux -S "$SOCK" wait-for replayed
  local ns intake
  ns=$(cat "$WORK/replay.ns" 2>/dev/null || echo 0)
  intake=$(calc "$ns > 0 ? $(fsize "$replay") / ($ns / 1e9) : 0")
  say "9: tmux took $(fsize "$replay") B in $(calc "$ns / 1e9") s"
  local pct
  pct=$(calc "$intake > 0 ? 100 * $rate / $intake : 0")
  printf '| 9 | terminal output at 1000 snapshots/s, asset detail screen | %.0f B/s | %.0f B/s (tmux intake) | %.2f%% | <= 1%% | %s |\n' \
    "$rate" "$intake" "$pct" "$(yesno "$intake > 0 && $pct <= 1")"
  # Against the idle figure of the same run when there is one (a share of a core each).
  local idle_pct="" vs=""
  if [[ -n ${IDLE_CPU_MS:-} ]]; then
    idle_pct=$(calc "100 * $IDLE_CPU_MS / 1000 / $IDLE_WINDOW_S")
    vs=$(calc "$idle_pct > 0 ? $cpu_pct / $idle_pct : 0")
  fi
  printf '| 9 | client CPU at 1000 snapshots/s, asset detail screen | %.2f %% of a core | %s | %s | measured | - |\n' \
    "$cpu_pct" "${idle_pct:+$(printf '%.3f %% of a core (idle, figure 7)' "$idle_pct")}" \
    "${vs:+$(printf '%.0fx' "$vs")}"
}

# --- 10: memory --------------------------------------------------------------------------------

figure10() {
  local port=$((PORT + 600)) data=$WORK/mem
  local first=60
  ((MEM_SECONDS < 120)) && first=$((MEM_SECONDS / 2))
  say "10: ${FIREHOSE_RATE}/s for ${MEM_SECONDS}s, connection dropped every 30 s"
  start_sim "$port" "$WORK/sim10.log" --load "${FIREHOSE_RATE}x$((MEM_SECONDS + 60))" \
    --load-assets 5 --load-drop-every 30 || return 1
  local pid
  pid=$(start_client mem "$port" "$data" "")
  if ! wait_for_line "$WORK/sim10.log" "load: schedule started" 20; then
    say "10: the client did not connect to the relay"; quit_client mem "$pid"; stop_sim; return 1
  fi
  local start=$SECONDS
  sleep 3
  open_asset_screen mem
  local rss1= rss_end= hwm= c0 t0
  c0=$(cpu_ns "$pid"); t0=$(date +%s%N)
  while ((SECONDS - start < MEM_SECONDS)); do
    sleep 10
    local el=$((SECONDS - start)) rss
    rss=$(status_kib "$pid" VmRSS)
    [[ -z $rss ]] && { say "10: the client is gone"; break; }
    say "10: ${el}s VmRSS ${rss} KiB VmHWM $(status_kib "$pid" VmHWM) KiB"
    [[ -z $rss1 ]] && ((el >= first)) && rss1=$rss
  done
  rss_end=$(status_kib "$pid" VmRSS); hwm=$(status_kib "$pid" VmHWM)
  local c1 t1
  c1=$(cpu_ns "$pid"); t1=$(date +%s%N)
  say "10: client CPU $(calc "100 * ($c1 - $c0) / ($t1 - $t0)")% of a core; reconnects: $(grep -c "dropping the connection" "$WORK/sim10.log")"
  quit_client mem "$pid"
  stop_sim
  if [[ -z $rss1 || -z $rss_end ]]; then say "10: no figures"; return 1; fi
  local ratio
  ratio=$(calc "$rss_end / $rss1")
  printf '| 10 | memory, %s s firehose (%s/s) with reconnects | VmRSS %.1f MiB at end; VmHWM %.1f MiB | %.1f MiB at %s s | %.3f | within 10%%, peak < 64 MiB | %s |\n' \
    "$MEM_SECONDS" "$FIREHOSE_RATE" "$(calc "$rss_end / 1024")" "$(calc "$hwm / 1024")" \
    "$(calc "$rss1 / 1024")" "$first" "$ratio" \
    "$(yesno "$ratio >= 0.9 && $ratio <= 1.1 && $hwm < 65536")"
}

wanted() { [[ " ${ZX_PROC_FIGURES:-7 12 8 10} " == *" $1 "* ]]; }
if wanted 7; then figure7 || printf '| 7 | idle CPU | failed | | | | no |\n'; fi
if wanted 12; then figure12 || printf '| 12 | idle login screen | failed | | | | no |\n'; fi
if wanted 8; then figure8_9 || printf '| 8-9 | latency, output rate | failed | | | | no |\n'; fi
if wanted 10; then figure10 || printf '| 10 | memory | failed | | | | no |\n'; fi
exit 0
