#!/usr/bin/env bash
# The kill switch from key to outcome, against a simulator whose trading ingress answers each
# order-list request 1.2 s late: "k" pressed while MY ORDERS is still loading says at once that
# it runs ("Cancelling orders on AUR…"), then shows its outcome whole, at 80×24 and 120×40.
# Keys that come with a paste never quit, and a paste whose end is lost never holds the keys.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$WORK/password"
start_sim "$WORK" --ingress-snapshot-delay 1200
write_config "$WORK/Config.toml" "127.0.0.1:$ADMIN_PORT"

outcome() {
  screen_of "$1" | tr -d '\n' | grep -qE '[0-9]+ cancellations confirmed \(AUR, asset 1\)|Cancellation stopped; inspect'
}

for size in 80x24 120x40; do
  s=c$size
  E2E_COLS=${size%x*} E2E_ROWS=${size#*x} start_client "$s" "$WORK/$size" \
    ZENTRIVOX_CONFIG="$WORK/Config.toml" ZENTRIVOX_USER=e2e ZENTRIVOX_PASS="$(cat "$WORK/password")"
  poll 150 pane_has "$s" "AUR" || fail "$s" "$size: no market data"
  tm send-keys -t "$s" 2
  # The overview names the assets before their books come; the market list lists them, and
  # highlights the first, only once they have.
  poll 100 pane_has "$s" "▶" || fail "$s" "$size: the market screen did not list AUR"
  tm send-keys -t "$s" Enter
  poll 50 pane_has "$s" "MY ORDERS" || fail "$s" "$size: no order panel on the asset screen"
  # The list is still being read (its answer comes 1.2 s late) when "k" goes.
  pane_has "$s" "Waiting for the order list" || echo "note: $size: the list was already read"
  tm send-keys -t "$s" k
  poll 20 pane_has "$s" "Cancelling orders on AUR" || fail "$s" "$size: no sign that the kill switch runs"
  poll 100 outcome "$s" || fail "$s" "$size: no outcome within 10 s"
  # The outcome is read whole, and nothing says it is still running.
  pane_has "$s" "Cancelling orders on AUR" && fail "$s" "$size: still running after its outcome"
  echo "ok: $size: $(screen_of "$s" | tr -d '\n' | grep -oE '[0-9]+ cancellations confirmed \(AUR, asset 1\)|Cancellation stopped[^│]*' | head -1)"
  if [[ $size == 120x40 ]]; then
    # A paste that holds an end marker of its own, then "q": the "q" came with the paste.
    tm send-keys -t "$s" -l $'\e[200~x\e[201~q'
    poll 20 pane_has "$s" 'Ignored "q"' || fail "$s" "$size: a pasted q was not refused"
    [[ -e "$WORK/$size/done" ]] && fail "$s" "$size: a pasted q ended the client"
    # A paste start whose end never comes holds the keys for a moment only.
    tm send-keys -t "$s" -l $'\e[200~'
    sleep 0.5
    tm send-keys -t "$s" q
    poll 30 test -e "$WORK/$size/done" || fail "$s" "$size: q after a lost paste end did not quit"
    echo "ok: $size: keys that came with a paste refused, a lost paste end lets go"
  fi
  tm send-keys -t "$s" q
done
