#!/usr/bin/env bash
# Screens printed from a recording made with the simulator (tests/e2e/data/sim-session.zxrec)
# against their golden copies: the replay goes through the same decoders, event mappings and
# aggregation as live data, so a change in any of them that alters what a screen shows is
# caught here. After an intended change, write the copies again with
#   tests/e2e/replay_golden.sh --update
set -euo pipefail
ZX_BIN_DIR=${ZX_BIN_DIR:?}
DATA="${ZX_SOURCE_DIR:?}/tests/e2e/data"
CLIENT="$ZX_BIN_DIR/client-tui/zentrivox-tui2"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# Times on screen are local times.
export TZ=UTC
status=0
for golden in "$DATA"/sim-session-screen*.txt; do
  name=$(basename "$golden" .txt)
  screen=${name#sim-session-screen}
  at=+${screen#*-}
  screen=${screen%%-*}
  "$CLIENT" --replay "$DATA/sim-session.zxrec" --at "$at" --screen "$screen" --size 100x30 \
    >"$WORK/$name.txt"
  if [[ ${1:-} == --update ]]; then
    cp "$WORK/$name.txt" "$golden"
  elif ! diff -u "$golden" "$WORK/$name.txt"; then
    echo "FAIL screen $screen at $at differs from $name.txt"
    status=1
  fi
done
((status == 0)) && echo "PASS replay_golden"
exit $status
