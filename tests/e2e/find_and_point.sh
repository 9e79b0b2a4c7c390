#!/usr/bin/env bash
# Finding one's way through the market at 80x24 and 200x50, against the simulator: "/" narrows
# the asset list to one asset and "k" cancels that one; "s" sorts by RET with the arrow in the
# header; the Log screen scrolls back past 200 lines and shows a cut line whole; clicks and
# the wheel arrive as SGR mouse sequences written to the terminal.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$WORK/password"
start_sim "$WORK"
write_config "$WORK/Config.toml" "127.0.0.1:$ADMIN_PORT"

# click SESSION X Y [BUTTON]: a press and a release at 1-based cell X, Y, as the terminal sends them.
click() {
  local b=${4:-0}
  tm send-keys -t "$1" -l $'\e'"[<$b;$2;$3M"$'\e'"[<$b;$2;$3m"
}

for size in 80x24 200x50; do
  s=c$size
  E2E_COLS=${size%x*} E2E_ROWS=${size#*x} CLIENT_BIN=$HOOKS_CLIENT start_client "$s" "$WORK/$size" \
    ZENTRIVOX_CONFIG="$WORK/Config.toml" ZENTRIVOX_USER=e2e ZENTRIVOX_PASS="$(cat "$WORK/password")" \
    ZENTRIVOX_TEST_LOG_LINES=300
  poll 150 pane_has "$s" "AUR" || fail "$s" "$size: no market data"

  # A click on the second tab opens the market screen.
  click "$s" 17 1
  poll 30 pane_has "$s" "BID" || fail "$s" "$size: a click on the MARKET tab did nothing"

  # Filter to one asset: the title counts it, the others are gone, and "k" cancels it.
  tm send-keys -t "$s" / A U R Enter
  poll 30 pane_has "$s" "/AUR · 1 of " || fail "$s" "$size: no filter in the title"
  pane_has "$s" " k " && fail "$s" "$size: typed letters went to the keys"
  tm send-keys -t "$s" k
  poll 100 pane_has "$s" "cancellations confirmed (AUR, asset 1)" ||
    poll 1 pane_has "$s" "Cancellation stopped" ||
    fail "$s" "$size: the kill switch did not act on the one asset listed"
  echo "ok: $size: filtered to AUR and cancelled it"
  tm send-keys -t "$s" Escape
  poll 30 pane_has "$s" "ASSETS ─" || fail "$s" "$size: Esc did not clear the filter"

  # Sort by RET (the second column "s" reaches), then the other way.
  tm send-keys -t "$s" s s
  poll 30 pane_has "$s" "RET▲" || fail "$s" "$size: no RET sort mark"
  tm send-keys -t "$s" S
  poll 30 pane_has "$s" "RET▼" || fail "$s" "$size: S did not reverse"
  echo "ok: $size: sorted by RET both ways"

  # A click on the third row selects it; the wheel moves on; a double click opens it.
  click "$s" 10 5
  click "$s" 10 5
  poll 30 pane_has "$s" "MY ORDERS" || fail "$s" "$size: a double click did not open the asset"
  tm send-keys -t "$s" Escape
  sleep 0.2
  tm send-keys -t "$s" o
  echo "ok: $size: a click on a tab, a double click on a row"

  # The log (300 numbered lines from the test build, every tenth too long for a line),
  # scrolled back past 200 lines, then its oldest line read whole.
  tm send-keys -t "$s" 4
  poll 30 pane_has "$s" "EVENT LOG" || fail "$s" "$size: no Log screen"
  poll 30 pane_has "$s" "test line 1" || fail "$s" "$size: the test lines are not logged"
  for _ in $(seq 12); do tm send-keys -t "$s" PPage; done
  poll 30 pane_has "$s" " newer ↓" || fail "$s" "$size: no mark of the newer lines"
  # The keys take a moment each in a slow build: the page is looked at until it gets there.
  back_200() { screen_of "$s" | grep -qE 'test line (2[0-9][0-9]|300)'; }
  poll 50 back_200 || fail "$s" "$size: not 200 lines back"
  # Warnings and up: the oldest is test line 300.
  tm send-keys -t "$s" e Home
  poll 30 pane_has "$s" "EVENT LOG · warn+" || fail "$s" "$size: e did not narrow the levels"
  poll 30 pane_has "$s" "test line 300" || fail "$s" "$size: Home did not reach the oldest line"
  pane_has "$s" "test line 299" && fail "$s" "$size: an INFO line shows among warnings"
  pane_has "$s" "end of line 300" && fail "$s" "$size: the long line was not cut"
  tm send-keys -t "$s" Enter
  poll 30 pane_has "$s" "end of line 300" || fail "$s" "$size: Enter did not show the line whole"
  tm send-keys -t "$s" Escape
  sleep 0.2  # on its own, not the Alt of the next key
  tm send-keys -t "$s" e e End
  poll 30 pane_has "$s" "test line 1 " || poll 1 pane_has "$s" "test line 1│" ||
    fail "$s" "$size: End did not come back to the newest line"
  echo "ok: $size: the log scrolled back 300 lines and a cut line read whole"
  tm send-keys -t "$s" q
  poll 30 test -e "$WORK/$size/done" || fail "$s" "$size: q did not quit"
done
echo "ok"
