#!/usr/bin/env bash
# The user's resting orders before and after the kill switch, against the simulator, whose
# robot keeps orders working for the user: the asset screen lists them and says how many
# "k" would cancel; after "k" the confirmed count is that number and the list is empty.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$WORK/password"
start_sim "$WORK"
write_config "$WORK/Config.toml" "127.0.0.1:$ADMIN_PORT"
E2E_COLS=200 E2E_ROWS=50 start_client c "$WORK" ZENTRIVOX_CONFIG="$WORK/Config.toml" \
  ZENTRIVOX_USER=e2e ZENTRIVOX_PASS="$(cat "$WORK/password")"

screen_of() { tm capture-pane -p -t c; }
fail() {
  echo "FAIL $*"
  screen_of
  tm send-keys -t c 4  # the event log says what the kill switch and the lists did
  sleep 1
  screen_of
  exit 1
}
# What the panel's title says "k" would cancel, empty while it says nothing.
listed() { screen_of | sed -n 's/.*MY ORDERS · k cancels \([0-9][0-9]*\).*/\1/p' | head -1; }
has_orders() { local n; n=$(listed); [[ -n $n && $n -gt 0 ]]; }
confirmed() { screen_of | sed -n 's/.* \([0-9][0-9]*\) cancellations confirmed (AUR, asset 1).*/\1/p' | head -1; }
# The kill switch said how it went: confirmed, or stopped (an order that left the book
# between the list and its cancel is refused, which the robot can cause).
outcome() { screen_of | grep -qE 'cancellations confirmed \(AUR, asset 1\)|Cancellation stopped'; }

poll 150 pane_has c "TRADE" || fail "no market data"
tm send-keys -t c 2
poll 50 pane_has c "SPREAD" || fail "the market screen did not open"
tm send-keys -t c Enter
poll 100 pane_has c "MY ORDERS" || fail "no order panel on the asset screen"

# The robot places, withdraws and trades against orders now and then, and the list is read
# again at most every 2 s: compare only a count that held still for 3 s before "k", and
# give a change that slipped in between another go.
steady_list() {
  local tries
  for ((tries = 0; tries < 30; tries++)); do
    poll 450 has_orders || return 1
    before=$(listed)
    sleep 3
    [[ $(listed) == "$before" ]] && return 0
  done
  return 1
}
for attempt in 1 2 3; do
  steady_list || fail "no resting orders listed, or the list never held still for 3 s"
  tm send-keys -t c k
  poll 150 outcome || fail "no kill switch outcome"
  got=$(confirmed)
  if [[ -z $got ]]; then
    echo "attempt $attempt: the kill switch stopped: $(screen_of | grep -o 'Cancellation stopped.*' | head -1)"
    sleep 6  # past the message, so the next outcome is a new one
    continue
  fi
  poll 50 pane_has c "No open orders" || fail "the list did not empty itself after the kill switch"
  if [[ $got == "$before" ]]; then
    echo "ok: the panel listed $before orders and the kill switch confirmed $got"
    exit 0
  fi
  echo "attempt $attempt: listed $before, confirmed $got; trying again"
  sleep 6  # past the message, so the next outcome is a new one
done
fail "the confirmed count never matched the listed one"
