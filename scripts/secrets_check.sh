#!/usr/bin/env bash
# Proves that the login password and the session token stay out of the
# client's log file, its standard error and every screen it draws, and that
# no serialised login request survives in its memory (core dumps via gcore).
#   scripts/secrets_check.sh [BUILD_DIR]      all scenarios (default build/release)
#   ZX_SECRETS_SCENARIOS="login_ok wrong_password" ZX_SECRETS_CORE=0 ...
#                                             a subset, without core dumps
# Prints a table scenario x place (log, stderr, screen, core) and exits 1 on
# any leak. Core reports (where copies of the password lie) and the screen
# captures go to $ZX_SECRETS_REPORT_DIR when set.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/.." && pwd)"
export ZX_BIN_DIR="${ZX_BIN_DIR:-${1:-$ROOT/build/release}}"
LIB="$ROOT/tests/e2e/lib"
source "$LIB/common.sh"
command -v python3 >/dev/null || { echo "python3 is required"; exit 1; }

SCENARIOS=${ZX_SECRETS_SCENARIOS:-login_ok login_arena wrong_password unreachable config_error
login_cancelled}
CORE=${ZX_SECRETS_CORE:-1}
if ((CORE)) && ! command -v gcore >/dev/null; then
  echo "gcore (gdb) not found: core dumps skipped"
  CORE=0
fi

PASSWORD="Zx-Marker-Pass-7f3a"
TOKENS="$WORK/tokens"
: >"$TOKENS"

# start_tap DIR UPSTREAM_PORT [--stall]: the token-recording proxy; sets TAP_PORT.
start_tap() {
  local dir=$1
  python3 "$LIB/admin_tap.py" "$dir/tap.port" "$2" "$TOKENS" "${@:3}" &
  EXTRA_PIDS+=($!)
  poll 100 test -s "$dir/tap.port" || { echo "the admin tap did not start"; return 1; }
  TAP_PORT=$(cat "$dir/tap.port")
}

# capture NAME DIR LABEL: the visible screen, saved for the scan.
capture() {
  tm capture-pane -p -t "$1" >"$2/screen-$3.txt"
  SCREENS+=("$2/screen-$3.txt")
}

# dump_core NAME DIR: a core of the running client and its mappings.
dump_core() {
  local pid
  pid=$(cat "$2/pid")
  cp "/proc/$pid/maps" "$2/maps"
  timeout 120 gcore -o "$2/core" "$pid" >"$2/gcore.log" 2>&1 || true
  CORE_FILE=$(ls "$2"/core.* 2>/dev/null | head -1)
}

# The sims: one with the marker password, one whose password the client does not know.
SIM_OK="$WORK/sim-ok"
SIM_ARENA="$WORK/sim-arena"
SIM_WRONG="$WORK/sim-wrong"
# sim_for DIR [SIM ARGS...]: starts that simulator once; sets UP to its admin port.
sim_for() {
  local dir=$1
  shift
  if [[ ! -e "$dir/port" ]]; then
    mkdir -p "$dir"
    [[ -e "$dir/password" ]] || printf '%s' "$PASSWORD" >"$dir/password"
    SIM_PID=
    start_sim "$dir" "$@"
    echo "$ADMIN_PORT" >"$dir/port"
    EXTRA_PIDS+=("$SIM_PID")
    SIM_PID=
  fi
  UP=$(cat "$dir/port")
}

declare -A RESULT
run=0
run_scenario() {
  local sc=$1
  run=$((run + 1))
  local name="s$run" dir="$WORK/$sc"
  mkdir -p "$dir"
  SCREENS=()
  CORE_FILE=
  local env=(ZENTRIVOX_CONFIG="$dir/Config.toml") note=

  case $sc in
    login_ok | login_arena | login_cancelled)
      if [[ $sc == login_arena ]]; then
        sim_for "$SIM_ARENA" --arena
        env+=(ZENTRIVOX_RUNTIME=arena)
      else
        sim_for "$SIM_OK"
      fi
      if [[ $sc == login_cancelled ]]; then start_tap "$dir" "$UP" --stall; else start_tap "$dir" "$UP"; fi
      write_config "$dir/Config.toml" "127.0.0.1:$TAP_PORT"
      env+=(ZENTRIVOX_USER=e2e ZENTRIVOX_PASS="$PASSWORD")
      ;;
    wrong_password)
      mkdir -p "$SIM_WRONG"
      [[ -e "$SIM_WRONG/password" ]] || printf 'other-%s' "$RANDOM$RANDOM" >"$SIM_WRONG/password"
      sim_for "$SIM_WRONG"
      write_config "$dir/Config.toml" "127.0.0.1:$UP"
      env+=(ZENTRIVOX_USER=e2e ZENTRIVOX_PASS="$PASSWORD")
      ;;
    unreachable)
      # A port nothing listens on: the probe says so, and Enter tries anyway.
      write_config "$dir/Config.toml" "127.0.0.1:9"
      env+=(ZENTRIVOX_USER=e2e ZENTRIVOX_PASS="$PASSWORD")
      ;;
    config_error)
      write_config "$dir/Config.toml" "127.0.0.1:9"
      printf 'password = "%s\n' "$PASSWORD" >>"$dir/Config.toml"
      ;;
  esac

  start_client "$name" "$dir" "${env[@]}" || note="the client did not start"
  # A saved login can leave the login screen before a capture sees it: the dashboard will do.
  login_or_dashboard() { pane_has "$name" "Zentrivox Login" || pane_has "$name" "OVERVIEW"; }
  [[ -n $note ]] || poll 150 login_or_dashboard || note="no login screen"
  if [[ -z $note ]]; then
    capture "$name" "$dir" login
    case $sc in
      login_ok | login_arena)
        if poll 300 pane_has "$name" "OVERVIEW"; then
          poll 50 pane_has "$name" "AUR" || true
          capture "$name" "$dir" overview
          local keys
          if [[ $sc == login_ok ]]; then
            keys="2:market Enter:asset 3:arenas 4:log ?:help"
          else
            keys="3:arenas Enter:arena 2:market 4:log ?:help"
          fi
          for k in $keys; do
            tm send-keys -t "$name" "${k%%:*}"
            sleep 1
            capture "$name" "$dir" "${k#*:}"
          done
          tm send-keys -t "$name" Escape
          # An Esc followed within the key decoder's wait by "q" reads as Alt+q.
          sleep 0.5
          ((CORE)) && dump_core "$name" "$dir"
          tm send-keys -t "$name" q
        else
          note="no dashboard"
        fi
        ;;
      wrong_password)
        poll 300 pane_has "$name" "Auth failed" || note="no rejection shown"
        capture "$name" "$dir" rejected
        ((CORE)) && dump_core "$name" "$dir"
        tm send-keys -t "$name" Escape
        ;;
      unreachable)
        poll 100 pane_has "$name" "✗" || true
        tm send-keys -t "$name" Enter
        poll 300 pane_has "$name" "Auth failed" || note="no failure shown"
        capture "$name" "$dir" failed
        tm send-keys -t "$name" Escape
        ;;
      config_error)
        tm send-keys -t "$name" Escape
        ;;
      login_cancelled)
        # The attempt hangs on the silent service; the core is taken while its thread still
        # waits there for the answer (up to the 5 s receive timeout).
        poll 300 pane_has "$name" "127.0.0.1:$TAP_PORT..." || note="no attempt shown"
        capture "$name" "$dir" connecting
        tm send-keys -t "$name" Escape
        poll 100 pane_has "$name" "Cancelled" || note="no cancellation shown"
        ((CORE)) && dump_core "$name" "$dir"
        capture "$name" "$dir" cancelled
        tm send-keys -t "$name" Escape
        ;;
    esac
  fi
  poll 300 test -e "$dir/done" || note="${note:-the client did not end}"
  # After the client: the main screen with whatever it printed.
  capture "$name" "$dir" after
  tm kill-session -t "$name" 2>/dev/null || true
  if [[ $sc == config_error ]] && ! grep -q "Warning: could not load Config.toml" "$dir/stderr"; then
    note="no configuration warning"
  fi

  local log
  log=$(ls "$dir"/data/logs/*.log 2>/dev/null | head -1)
  [[ -n $log ]] || note="${note:-no log file}"
  RESULT[$sc,log]=$(verdict text "${log:-/dev/null}")
  RESULT[$sc,stderr]=$(verdict text "$dir/stderr")
  RESULT[$sc,screen]=$(verdict text "${SCREENS[@]}")
  if [[ -n ${ZX_SECRETS_REPORT_DIR:-} ]]; then
    mkdir -p "$ZX_SECRETS_REPORT_DIR/$sc"
    cp "${SCREENS[@]}" "$ZX_SECRETS_REPORT_DIR/$sc/"
  fi
  if [[ -n $CORE_FILE ]]; then
    RESULT[$sc,core]=$(verdict core "$CORE_FILE" "$dir/maps")
    if [[ -n ${ZX_SECRETS_REPORT_DIR:-} ]]; then
      mkdir -p "$ZX_SECRETS_REPORT_DIR"
      python3 "$LIB/leak_scan.py" core "$PASSWORD" "$TOKENS" "$CORE_FILE" "$dir/maps" \
        >"$ZX_SECRETS_REPORT_DIR/core-$sc.txt" || true
    fi
    rm -f "$CORE_FILE"
  else
    RESULT[$sc,core]="-"
  fi
  RESULT[$sc,note]=${note:-}
}

# verdict MODE FILES...: "clean", or "LEAK" with the findings kept for the end.
verdict() {
  local out
  if out=$(python3 "$LIB/leak_scan.py" "$1" "$PASSWORD" "$TOKENS" "${@:2}" 2>&1); then
    echo clean
  else
    printf '%s\n' "$out" >>"$WORK/findings"
    echo LEAK
  fi
}

# The scan itself must see what it looks for, or every "clean" below means nothing.
printf '0102030405060708090a0b0c0d0e0f10\n' >"$WORK/canary-token"
printf 'pw %s, token 01:02:03:04:05:06:07:08:09:0A:0B:0C:0D:0E:0F:10\n' "$PASSWORD" >"$WORK/canary"
if [[ $(python3 "$LIB/leak_scan.py" text "$PASSWORD" "$WORK/canary-token" "$WORK/canary" |
  wc -l) != 2 ]]; then
  echo "the leak scan misses a planted password or token"
  exit 1
fi

for sc in $SCENARIOS; do
  start=$SECONDS
  run_scenario "$sc"
  RESULT[$sc,time]=$((SECONDS - start))
done

bad=0
printf '%-16s %-7s %-7s %-7s %-7s %-5s %s\n' scenario log stderr screen core secs note
for sc in $SCENARIOS; do
  printf '%-16s %-7s %-7s %-7s %-7s %-5s %s\n' "$sc" "${RESULT[$sc,log]}" "${RESULT[$sc,stderr]}" \
    "${RESULT[$sc,screen]}" "${RESULT[$sc,core]}" "${RESULT[$sc,time]}" "${RESULT[$sc,note]}"
  for place in log stderr screen core; do
    [[ ${RESULT[$sc,$place]} == clean || ${RESULT[$sc,$place]} == - ]] || bad=1
  done
  [[ -z ${RESULT[$sc,note]} ]] || bad=1
done
echo "session tokens granted and searched for: $(wc -l <"$TOKENS")"
[[ -e "$WORK/findings" ]] && sed 's/^/  /' "$WORK/findings"
exit $bad
