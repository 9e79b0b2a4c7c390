#!/usr/bin/env bash
# What a trader reads on a small and a common terminal (80x24 and 120x40), against the
# simulator: the kill switch's outcome is shown whole on the market screen, and the arena
# list shows the user's role and the whole invite code.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

failed=0
fail() {
  echo "FAIL $*"
  failed=1
}

# client_in SIZE NAME SIMDIR RUNTIME: a logged-in client in a pane of SIZE (COLSxROWS).
client_in() {
  local size=$1 name=$2 sim=$3 runtime=$4
  mkdir -p "$WORK/$name"
  E2E_COLS=${size%x*} E2E_ROWS=${size#*x} start_client "$name" "$WORK/$name" \
    ZENTRIVOX_CONFIG="$sim/Config.toml" ZENTRIVOX_USER=e2e \
    ZENTRIVOX_PASS="$(cat "$sim/password")" ZENTRIVOX_RUNTIME="$runtime"
}


# sim_in DIR [SIM ARGS...]: a simulator of its own for one kind of runtime.
sim_in() {
  local dir=$1
  shift
  mkdir -p "$dir"
  head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$dir/password"
  start_sim "$dir" "$@"
  EXTRA_PIDS+=("$SIM_PID")
  SIM_PID=
  write_config "$dir/Config.toml" "127.0.0.1:$ADMIN_PORT"
}

sim_in "$WORK/exchange"
sim_in "$WORK/arena" --arena

for size in 80x24 120x40; do
  # The market screen: "k" on the first asset; the demo robot keeps orders resting.
  name="market-$size"
  client_in "$size" "$name" "$WORK/exchange" exchange
  if ! poll 150 pane_has "$name" "TRADE"; then
    fail "$size: no market data: $(screen_of "$name")"
    continue
  fi
  tm send-keys -t "$name" 2
  poll 50 pane_has "$name" "SPREAD" || fail "$size: the market screen did not open"
  tm send-keys -t "$name" k
  if poll 100 sh -c "tmux -L '$TMUX_SOCK' capture-pane -p -t '$name' |
      grep -qE '[0-9]+ cancellations confirmed \(AUR, asset 1\)'"; then
    echo "ok $size: the kill switch's outcome is read whole"
  else
    fail "$size: no whole kill switch outcome on screen:"
    screen_of "$name"
  fi
  tm send-keys -t "$name" q

  # The arena list: role and invite code of the user's own arena, whole.
  name="arenas-$size"
  client_in "$size" "$name" "$WORK/arena" arena
  # A key pressed before the dashboard is up belongs to the login screen: wait for it.
  poll 150 pane_has "$name" "ARENAS" || fail "$size: no arena dashboard: $(screen_of "$name")"
  tm send-keys -t "$name" 3
  if poll 150 sh -c "tmux -L '$TMUX_SOCK' capture-pane -p -t '$name' |
      grep -E ' OWNER *(│|$)' | grep -qE '(^|[ │])1-[A-Z2-9]{6}( |│)'"; then
    echo "ok $size: the arena list shows the role and the whole invite code"
  else
    fail "$size: role or invite code missing or cut:"
    screen_of "$name"
  fi
  poll 50 pane_has "$name" "ROLE" || fail "$size: no ROLE header"
  tm send-keys -t "$name" q
done
exit $failed
