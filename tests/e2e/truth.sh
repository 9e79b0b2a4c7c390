#!/usr/bin/env bash
# What the screens say is so, against the simulator: an asset opened after time on other
# screens charts what was received meanwhile (not one point, not a ramp), and a simulator
# restart marks the portfolio "observer lost" until the observer is back, logs the relay's
# and the observer's reconnections, and then shows the portfolio unmarked again.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$WORK/password"
# The sessions outlive the simulator, so that its restart brings the same login back.
SIM_ARGS=(--sessions-file "$WORK/sessions")
start_sim "$WORK" "${SIM_ARGS[@]}"
write_config "$WORK/Config.toml" "127.0.0.1:$ADMIN_PORT"
E2E_COLS=160 E2E_ROWS=45 start_client c "$WORK" ZENTRIVOX_CONFIG="$WORK/Config.toml" \
  ZENTRIVOX_USER=e2e ZENTRIVOX_PASS="$(cat "$WORK/password")"

screen_of() { tm capture-pane -p -t c; }
fail() {
  echo "FAIL $*"
  screen_of
  tm send-keys -t c 4
  sleep 1
  screen_of
  exit 1
}

poll 150 pane_has c "TRADE" || fail "no market data"
# Time on the overview, away from every chart.
sleep 35
tm send-keys -t c 2
poll 50 pane_has c "SPREAD" || fail "the market screen did not open"
tm send-keys -t c Enter
poll 50 pane_has c "◆ PRICE" || fail "no chart on the asset screen"
tm send-keys -t c a  # the whole history
poll 30 pane_has c "[ALL  +/-]" || fail "the zoom key did nothing"
sleep 0.5

# The whole history starts when the market's first book came, well before the asset was
# opened (a chart sampled only while drawn would start now); its time labels never repeat.
screen_of >"$WORK/chart"
python3 - "$WORK/chart" <<'PY' || fail "the chart does not cover the time before it was opened"
import re, sys
rows = open(sys.argv[1], encoding="utf-8").read().split("\n")
top = next(i for i, r in enumerate(rows) if "◆ PRICE" in r)
# The time axis: the corner under the price labels, with the times below (the legend's box
# has a corner too).
axis = next(i for i in range(top, len(rows) - 1) if "└" in rows[i] and "now" in rows[i + 1])
left = rows[axis].index("└")
right = rows[top].index("╮")
labels = rows[axis + 1][left:right].split()
print("time labels:", labels)
m = re.fullmatch(r"-([0-9.]+)([sm])", labels[0])
assert m, "no time label at the left"
seconds = float(m.group(1)) * (60 if m.group(2) == "m" else 1)
assert seconds >= 30, f"the history starts only {seconds} s ago"
assert len(labels) == len(set(labels)), "a time label repeats"
PY

# The platform restarts: the observer's stream breaks, the portfolio is marked until the
# observer is back with the same session, and then it is current again.
stop_sim
poll 100 pane_has c "observer lost" || fail "the portfolio was not marked while the observer was down"
restart_sim "$WORK" "${SIM_ARGS[@]}" || fail "the simulator did not start again"
poll 450 bash -c "! tmux -L '$TMUX_SOCK' capture-pane -p -t c | grep -qF 'observer lost'" ||
  fail "the mark stayed after the simulator came back"
tm send-keys -t c 4
poll 50 pane_has c "Obs reconnected" || fail "the observer's reconnection is not in the log"
poll 50 pane_has c "Market: reconnected to" || fail "the relay's reconnection is not in the log"
if screen_of | grep -q "multicast"; then fail "the relay is called multicast"; fi
echo "ok: history across the time off screen; restart marked, then refreshed"
