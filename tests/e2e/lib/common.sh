# Helpers shared by the end-to-end scripts: a private tmux server, polling
# waits and a local simulator on free ports. Sourced, never run.
# Expects ZX_BIN_DIR; sets CLIENT, HOOKS_CLIENT, SIM and WORK and removes everything on exit.
# CLIENT is the program users run; HOOKS_CLIENT the test build of the same sources, which
# alone obeys the test hooks (ZENTRIVOX_TEST_*, ZX_BENCH_FRAME_STAMPS).

CLIENT="${ZX_BIN_DIR:?}/client-tui/zentrivox-tui2"
HOOKS_CLIENT="$ZX_BIN_DIR/client-tui/zentrivox-tui2-test-hooks"
SIM="$ZX_BIN_DIR/sim/zentrivox-sim"
[[ -x "$CLIENT" ]] || { echo "missing $CLIENT"; exit 1; }
[[ -x "$HOOKS_CLIENT" ]] || { echo "missing $HOOKS_CLIENT"; exit 1; }
command -v tmux >/dev/null || { echo "tmux is required"; exit 1; }

WORK=$(mktemp -d)
TMUX_SOCK="zx-e2e-$$-$RANDOM"
SIM_PID=
EXTRA_PIDS=()
e2e_cleanup() {
  tmux -L "$TMUX_SOCK" kill-server 2>/dev/null || true
  local p
  for p in $SIM_PID "${EXTRA_PIDS[@]}"; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap e2e_cleanup EXIT

tm() { tmux -L "$TMUX_SOCK" "$@"; }

# poll TENTHS COMMAND...: true as soon as COMMAND succeeds, polled every 0.1 s.
poll() {
  local n=$1 i
  shift
  for ((i = 0; i < n; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# screen_of SESSION: the visible pane. fail SESSION WHY: says why and shows it, then ends.
screen_of() { tm capture-pane -p -t "$1"; }
fail() {
  echo "FAIL $2"
  screen_of "$1"
  exit 1
}

# pane_has SESSION TEXT: the visible pane shows TEXT.
pane_has() { tm capture-pane -p -t "$1" 2>/dev/null | grep -qF -- "$2"; }

# start_sim DIR [SIM ARGS...]: starts the simulator with the single user
# "e2e" whose password is in $DIR/password, on a free block of ports; sets
# SIM_PID and ADMIN_PORT. Tries a few bases because other tests may hold ports.
start_sim() {
  local dir=$1 attempt
  shift
  [[ -x "$SIM" ]] || { echo "missing $SIM"; return 1; }
  mkdir -p "$dir"
  (umask 077 && printf 'e2e:%s\n' "$(cat "$dir/password")" >"$dir/users")
  for attempt in 1 2 3 4 5; do
    ADMIN_PORT=$((20000 + (RANDOM % 400) * 100))
    "$SIM" --admin-port "$ADMIN_PORT" --users-file "$dir/users" "$@" >"$dir/sim.log" 2>&1 &
    SIM_PID=$!
    if poll 300 grep -q "trading ingress" "$dir/sim.log" && kill -0 "$SIM_PID" 2>/dev/null; then
      sleep 0.3
      kill -0 "$SIM_PID" 2>/dev/null && return 0
    fi
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=
  done
  echo "the simulator did not start:"
  cat "$dir/sim.log"
  return 1
}

# stop_sim: ends the simulator, as a platform going down does.
stop_sim() {
  kill "$SIM_PID" 2>/dev/null || true
  wait "$SIM_PID" 2>/dev/null || true
  SIM_PID=
}

# restart_sim DIR [SIM ARGS...]: starts the stopped simulator again on the same ports.
restart_sim() {
  local dir=$1
  shift
  "$SIM" --admin-port "$ADMIN_PORT" --users-file "$dir/users" "$@" >"$dir/sim.log" 2>&1 &
  SIM_PID=$!
  poll 300 grep -q "trading ingress" "$dir/sim.log" && kill -0 "$SIM_PID" 2>/dev/null
}

# write_config FILE AUTH_ENDPOINT: a one-profile Config.toml for user e2e.
write_config() {
  cat >"$1" <<TOML
[connection]
username = "e2e"

[[connection.profiles]]
name = "Local simulator"
host = "127.0.0.1"
auth = "$2"
TOML
}

# start_client SESSION DIR [VAR=VALUE...]: runs the client ($CLIENT_BIN, else
# $CLIENT) in a fresh pane (120x40, or E2E_COLS x E2E_ROWS) with a clean
# environment plus the given
# variables. The pane's shell records `stty -g` before and after, the client's
# pid, exit status and standard error (DIR/stderr), then touches DIR/done and
# stays open.
start_client() {
  local name=$1 dir=$2
  shift 2
  mkdir -p "$dir/home"
  local vars=(PATH="$PATH" TERM=xterm-256color HOME="$dir/home" ZENTRIVOX_DATA_DIR="$dir/data"
    "$@")
  {
    echo "cd '$dir'"
    echo "stty -g > before"
    printf "sh -c 'echo \$\$ > pid; exec \"\$@\" 2>stderr' sh env -i"
    printf " %q" "${vars[@]}" "${CLIENT_BIN:-$CLIENT}"
    printf "\n"
    echo "echo \$? > status"
    echo "stty -g > after"
    echo "touch done"
    echo "exec sleep 600"
  } >"$dir/run.sh"
  tm new-session -d -s "$name" -x "${E2E_COLS:-120}" -y "${E2E_ROWS:-40}" \
    "bash --norc --noprofile $dir/run.sh"
  poll 200 test -s "$dir/pid"
}

# terminal_back SESSION DIR: prints why the terminal was not handed back, if it was not.
terminal_back() {
  local name=$1 dir=$2 alt cursor
  if [[ "$(cat "$dir/before")" != "$(cat "$dir/after")" ]]; then
    echo "terminal settings differ: $(cat "$dir/before") vs $(cat "$dir/after")"
    return 1
  fi
  alt=$(tm display -p -t "$name" '#{alternate_on}')
  cursor=$(tm display -p -t "$name" '#{cursor_flag}')
  [[ $alt == 0 ]] || { echo "still on the alternate screen"; return 1; }
  [[ $cursor == 1 ]] || { echo "cursor hidden"; return 1; }
}
