#!/usr/bin/env bash
# The client gives the terminal back as it found it (settings, main screen,
# visible cursor) however it ends: a normal quit from the dashboard, Ctrl+C,
# Esc, an uncaught exception, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
# SIGABRT, and bursts of signals while logged-in frames are being drawn.
# Drives the real binaries in a private tmux server.
#   ZX_RESTORE_ROWS="esc sig_TERM"  only these rows (default: all)
#   ZX_RESTORE_REPEAT=N             each row N times (default 1)
# Prints one "ok ROW" or "FAIL ROW: why" line per run.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

ALL_ROWS="quit_q ctrl_c esc exception sig_TERM sig_HUP sig_INT sig_QUIT sig_SEGV sig_ABRT
burst_winch_int_term burst_parallel"
ROWS=${ZX_RESTORE_ROWS:-$ALL_ROWS}
REPEAT=${ZX_RESTORE_REPEAT:-1}

SIM_DIR="$WORK/sim"
# Rows that need frames from a logged-in dashboard share one simulator.
ensure_sim() {
  [[ -n $SIM_PID ]] && return 0
  mkdir -p "$SIM_DIR"
  head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$SIM_DIR/password"
  start_sim "$SIM_DIR" --snapshot-rate 50
  write_config "$SIM_DIR/Config.toml" "127.0.0.1:$ADMIN_PORT"
}

# signal_client DIR SIGNAL...: sends the signals back to back.
signal_client() {
  local dir=$1 pid s
  shift
  pid=$(cat "$dir/pid")
  for s in "$@"; do kill -s "$s" "$pid" 2>/dev/null || true; done
}

passed=0
failed=0
run=0

run_row() {
  local row=$1
  run=$((run + 1))
  local name="r$run"
  local dir="$WORK/$name"
  local why=
  local login_screen=1 env=()
  case $row in
    quit_q | burst_*)
      ensure_sim
      login_screen=0
      env=(ZENTRIVOX_CONFIG="$SIM_DIR/Config.toml" ZENTRIVOX_USER=e2e
        ZENTRIVOX_PASS="$(cat "$SIM_DIR/password")")
      ;;
    exception) env=(ZENTRIVOX_TEST_THROW_AFTER_MS=1500) ;;
  esac
  mkdir -p "$dir"
  start_client "$name" "$dir" "${env[@]}" || why="the client did not start"

  if [[ -z $why ]]; then
    if ((login_screen)); then
      poll 150 pane_has "$name" "Zentrivox Login" || why="no login screen"
    else
      # The market list fills from the relay: frames keep coming from here on.
      poll 300 pane_has "$name" "OVERVIEW" || why="no dashboard"
      [[ -n $why ]] || poll 100 pane_has "$name" "AUR" || true
    fi
  fi
  if [[ -z $why ]]; then
    case $row in
      quit_q) tm send-keys -t "$name" q ;;
      ctrl_c) tm send-keys -t "$name" C-c ;;
      esc) tm send-keys -t "$name" Escape ;;
      exception) ;;
      sig_*) signal_client "$dir" "${row#sig_}" ;;
      burst_winch_int_term)
        tm resize-window -t "$name" -x 100 -y 30 2>/dev/null || true
        signal_client "$dir" WINCH WINCH INT WINCH TERM WINCH INT
        ;;
      burst_parallel)
        local pid s senders=()
        pid=$(cat "$dir/pid")
        for s in WINCH TERM HUP INT QUIT WINCH TERM; do
          kill -s "$s" "$pid" 2>/dev/null &
          senders+=($!)
        done
        wait "${senders[@]}" || true
        ;;
      *) why="unknown row" ;;
    esac
  fi
  if [[ -z $why ]] && ! poll 300 test -e "$dir/done"; then
    why="the client did not end"
  fi
  if [[ -z $why ]]; then
    why=$(terminal_back "$name" "$dir") || true
  fi
  if [[ -z $why && $row == exception ]]; then
    # The verbose terminate handler ran after the restore: the exception reached std::terminate.
    grep -q "exception requested by ZENTRIVOX_TEST_THROW_AFTER_MS" "$dir/stderr" ||
      why="no uncaught-exception report on standard error"
    [[ $(cat "$dir/status") != 0 ]] || why="exit status 0 after an uncaught exception"
  fi
  tm kill-session -t "$name" 2>/dev/null || true

  if [[ -z $why ]]; then
    echo "ok   $row (exit status $(cat "$dir/status"))"
    passed=$((passed + 1))
  else
    echo "FAIL $row: $why"
    sed 's/^/     stderr: /' "$dir/stderr" 2>/dev/null | head -5 || true
    failed=$((failed + 1))
  fi
  rm -rf "$dir"
}

for ((k = 0; k < REPEAT; k++)); do
  for row in $ROWS; do run_row "$row"; done
done

echo "$passed passed, $failed failed"
((failed == 0))
