#!/usr/bin/env bash
# The client gives the terminal back as it found it (settings, main screen,
# visible cursor) however it ends: a normal quit from the dashboard, Ctrl+C,
# Esc, an uncaught exception, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
# SIGABRT, bursts of signals while logged-in frames are being drawn, a worker
# thread that fails, a quit, a SIGTERM or a SIGHUP while the kill switch waits on a
# slow server (the terminal back within 1 s, the log keeping what was sent, confirmed and
# left in flight), and a stop with Ctrl+Z and `fg` from a job-control shell (raw mode and
# the screen back, then a normal quit).
# Drives the real binaries in a private tmux server; the rows that need a test
# hook run the test build (HOOKS_CLIENT).
#   ZX_RESTORE_ROWS="esc sig_TERM"  only these rows (default: all)
#   ZX_RESTORE_REPEAT=N             each row N times (default 1)
# Prints one "ok ROW" or "FAIL ROW: why" line per run.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

ALL_ROWS="quit_q ctrl_c esc exception sig_TERM sig_HUP sig_INT sig_QUIT sig_SEGV sig_ABRT
burst_winch_int_term burst_parallel worker_fatal worker_lost quit_cancels term_cancels
hup_cancels stop_fg"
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

# A second simulator whose trading ingresses answer each cancel 2.5 s late.
SLOW_DIR="$WORK/slow-sim"
SLOW_PORT=
ensure_slow_sim() {
  [[ -n $SLOW_PORT ]] && return 0
  local keep_pid=$SIM_PID keep_port=${ADMIN_PORT:-}
  SIM_PID=
  mkdir -p "$SLOW_DIR"
  head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$SLOW_DIR/password"
  if ! start_sim "$SLOW_DIR" --ingress-answer-delay 2500; then
    SIM_PID=$keep_pid
    return 1
  fi
  EXTRA_PIDS+=("$SIM_PID")
  SLOW_PORT=$ADMIN_PORT
  write_config "$SLOW_DIR/Config.toml" "127.0.0.1:$SLOW_PORT"
  SIM_PID=$keep_pid
  ADMIN_PORT=$keep_port
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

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

# report ROW DIR WHY NOTE: one "ok" or "FAIL" line for the run, then its directory goes.
report() {
  local row=$1 dir=$2 why=$3 note=$4
  if [[ -z $why ]]; then
    echo "ok   $row (exit status $(cat "$dir/status")$note)"
    passed=$((passed + 1))
  else
    echo "FAIL $row: $why"
    sed 's/^/     stderr: /' "$dir/stderr" 2>/dev/null | head -5 || true
    failed=$((failed + 1))
  fi
  rm -rf "$dir"
}

run_row() {
  local row=$1
  run=$((run + 1))
  local name="r$run"
  local dir="$WORK/$name"
  local why=
  local login_screen=1 env=() CLIENT_BIN= note=
  if [[ $row == stop_fg ]]; then
    run_stop_fg "$name" "$dir"
    return
  fi
  case $row in
    quit_q | burst_* | worker_*)
      ensure_sim
      login_screen=0
      env=(ZENTRIVOX_CONFIG="$SIM_DIR/Config.toml" ZENTRIVOX_USER=e2e
        ZENTRIVOX_PASS="$(cat "$SIM_DIR/password")")
      ;;
    quit_cancels | term_cancels | hup_cancels)
      ensure_slow_sim || why="the slow simulator did not start"
      login_screen=0
      env=(ZENTRIVOX_CONFIG="$SLOW_DIR/Config.toml" ZENTRIVOX_USER=e2e
        ZENTRIVOX_PASS="$(cat "$SLOW_DIR/password")")
      ;;
  esac
  case $row in
    exception)
      CLIENT_BIN=$HOOKS_CLIENT
      env=(ZENTRIVOX_TEST_THROW_AFTER_MS=1500)
      ;;
    worker_fatal)
      # The aggregator: the dashboard cannot go on without it.
      CLIENT_BIN=$HOOKS_CLIENT
      env+=(ZENTRIVOX_TEST_WORKER_THROW=tui-aggregator)
      login_screen=-1
      ;;
    worker_lost)
      CLIENT_BIN=$HOOKS_CLIENT
      env+=(ZENTRIVOX_TEST_WORKER_THROW=tui-market)
      ;;
  esac
  mkdir -p "$dir"
  [[ -n $why ]] || start_client "$name" "$dir" "${env[@]}" || why="the client did not start"

  if [[ -z $why ]]; then
    if ((login_screen > 0)); then
      poll 150 pane_has "$name" "Zentrivox Login" || why="no login screen"
    elif ((login_screen == 0)); then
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
      exception | worker_fatal) ;;
      worker_lost)
        # The other workers go on, and the event log says what happened.
        tm send-keys -t "$name" 4
        poll 100 pane_has "$name" "Thread tui-market ended by an exception" ||
          why="the failed worker is not in the event log"
        [[ -n $why ]] || tm send-keys -t "$name" q
        ;;
      quit_cancels | term_cancels | hup_cancels)
        # The simulator's robot gives the user resting orders once its own relay receivers
        # see quotes, some seconds in; the kill switch then waits 2.5 s for each cancel's
        # answer. A request that found nothing to cancel says so at once ("0 cancellations
        # confirmed", shown 5 s): then it is tried again a little later.
        tm send-keys -t "$name" 2
        poll 100 pane_has "$name" "AUR" || why="no market list"
        local attempt in_flight=0
        for attempt in 1 2 3 4 5 6; do
          [[ -z $why ]] || break
          sleep 4
          tm send-keys -t "$name" k
          sleep 1.5
          if ! pane_has "$name" "cancellations confir"; then
            in_flight=1
            break
          fi
        done
        ((in_flight)) || [[ -n $why ]] || why="the user had no resting order to cancel"
        if [[ -z $why ]]; then
          local t0 back_ms end_ms
          t0=$(now_ms)
          case $row in
            quit_cancels) tm send-keys -t "$name" q ;;
            term_cancels) signal_client "$dir" TERM ;;
            hup_cancels) signal_client "$dir" HUP ;;
          esac
          poll 50 test "$(tm display -p -t "$name" '#{alternate_on}')" = 0 ||
            why="the terminal did not come back"
          back_ms=$(($(now_ms) - t0))
          poll 50 test -e "$dir/done" || why="the client did not end within 5 s of the quit"
          end_ms=$(($(now_ms) - t0))
          note=", terminal back in ${back_ms} ms, ended in ${end_ms} ms"
          ((back_ms < 1000)) || why="the terminal came back ${back_ms} ms after the quit"
          [[ $row == quit_cancels ]] || ((end_ms < 1500)) ||
            why="the client ended ${end_ms} ms after the signal"
        fi
        ;;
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
  if [[ -z $why && $row == worker_fatal ]]; then
    grep -q "^TUI error: Thread tui-aggregator ended by an exception: exception requested by" \
      "$dir/stderr" || why="no error report on standard error"
    [[ $(cat "$dir/status") == 1 ]] || why="exit status $(cat "$dir/status"), not 1"
  fi
  if [[ -z $why && $row == *_cancels ]]; then
    # Without this line no cancel was in flight, and the row tested nothing; with it, the
    # log says which order was sent and left without an answer.
    grep -qh "unconfirmed: the client is shutting down.*sent, unconfirmed: order" \
      "$dir"/data/logs/*.log ||
      why="no record of a cancel awaiting its answer at the end: $(grep -h "Cancel\|Kill" "$dir"/data/logs/*.log | tr '\n' '|')"
  fi
  tm kill-session -t "$name" 2>/dev/null || true
  report "$row" "$dir" "$why" "$note"
}

# stop_fg: the client started from an interactive bash, so with job control. Ctrl+Z stops it
# with the shell's own settings back (what a command run from the prompt sees), `fg` brings back
# raw mode and the login screen, and Ctrl+C then quits as usual.
run_stop_fg() {
  local name=$1 dir=$2 why= tty pid
  mkdir -p "$dir/home"
  tm new-session -d -s "$name" -x 120 -y 40 "env -i PATH=$PATH TERM=xterm-256color PS1='$ ' bash --norc --noprofile -i"
  tty=$(tm display -p -t "$name" '#{pane_tty}')
  tm send-keys -t "$name" "cd '$dir' && stty -g > before" Enter
  tm send-keys -t "$name" "$(printf '%q ' env -i PATH="$PATH" TERM=xterm-256color HOME="$dir/home" ZENTRIVOX_DATA_DIR="$dir/data" "$CLIENT")2>stderr" Enter
  poll 150 pane_has "$name" "Zentrivox Login" || why="no login screen"
  if [[ -z $why ]]; then
    tm send-keys -t "$name" C-z
    poll 100 pane_has "$name" "Stopped" || why="Ctrl+Z did not stop the client"
  fi
  if [[ -z $why ]]; then
    [[ $(tm display -p -t "$name" '#{alternate_on}') == 0 ]] || why="stopped on the alternate screen"
    tm send-keys -t "$name" "stty -g > stopped" Enter
    poll 50 test -s "$dir/stopped" || why="the shell did not run a command while stopped"
  fi
  if [[ -z $why ]]; then
    [[ "$(cat "$dir/before")" == "$(cat "$dir/stopped")" ]] ||
      why="while stopped the terminal is not the shell's: $(cat "$dir/stopped")"
  fi
  if [[ -z $why ]]; then
    tm send-keys -t "$name" clear Enter
    sleep 0.3
    tm send-keys -t "$name" fg Enter
    poll 100 pane_has "$name" "Zentrivox Login" || why="no login screen after fg"
  fi
  if [[ -z $why ]]; then
    [[ $(tm display -p -t "$name" '#{alternate_on}') == 1 ]] || why="not on the alternate screen after fg"
    stty -F "$tty" -a | grep -q -- "-icanon" && stty -F "$tty" -a | grep -q -- "-echo " ||
      why="not in raw mode after fg: $(stty -F "$tty" -a | tr '\n' ' ')"
  fi
  if [[ -z $why ]]; then
    tm send-keys -t "$name" C-c
    sleep 0.5
    tm send-keys -t "$name" 'echo $? > status; stty -g > after; touch done' Enter
    poll 100 test -e "$dir/done" || why="the client did not end"
  fi
  [[ -n $why ]] || why=$(terminal_back "$name" "$dir") || true
  [[ -n $why || $(cat "$dir/status") == 0 ]] || why="exit status $(cat "$dir/status")"
  tm kill-session -t "$name" 2>/dev/null || true
  report stop_fg "$dir" "$why" ""
}

for ((k = 0; k < REPEAT; k++)); do
  for row in $ROWS; do run_row "$row"; done
done

echo "$passed passed, $failed failed"
((failed == 0))
