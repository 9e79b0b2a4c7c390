#!/usr/bin/env bash
# Record a session from the simulator and play it back: the recording holds no password, no
# session token, no invite code and no arena credential token; the market screen printed from the recording at its end is the one the
# live client showed once the simulator had stopped; damaged, cut, foreign and future files
# are handled as documented; and the replay's keys move it, while "k" sends nothing.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

PASSWORD="Zx-Marker-Pass-$RANDOM$RANDOM"
printf '%s' "$PASSWORD" >"$WORK/password"
start_sim "$WORK"
TOKENS="$WORK/tokens"
: >"$TOKENS"
python3 "$(dirname "$0")/lib/admin_tap.py" "$WORK/tap.port" "$ADMIN_PORT" "$TOKENS" &
EXTRA_PIDS+=($!)
poll 100 test -s "$WORK/tap.port" || { echo "the admin tap did not start"; exit 1; }
write_config "$WORK/Config.toml" "127.0.0.1:$(cat "$WORK/tap.port")"
printf '[record]\ndir = "%s"\n' "$WORK/rec" >>"$WORK/Config.toml"

fail() {
  echo "FAIL $*"
  tm capture-pane -p -t "${2:-c}" 2>/dev/null || true
  exit 1
}

start_client c "$WORK" ZENTRIVOX_CONFIG="$WORK/Config.toml" ZENTRIVOX_USER=e2e \
  ZENTRIVOX_PASS="$PASSWORD"
poll 150 pane_has c "TRADE" || fail "no market data"
poll 50 pane_has c "REC" || fail "the feed line does not say that it records"
sleep 4
tm send-keys -t c 2
poll 50 pane_has c "SPREAD" || fail "the market screen did not open"
# Once the simulator is gone nothing changes any more: the live screen is final.
stop_sim
sleep 2
tm capture-pane -p -t c >"$WORK/live.txt"
tm send-keys -t c q
poll 100 test -e "$WORK/done" || fail "the client did not end"

shopt -s nullglob
files=("$WORK"/rec/session-*.zxrec)
((${#files[@]} == 1)) || fail "expected one dated recording, found ${#files[@]}"
REC=${files[0]}
[[ $(stat -c %a "$REC") == 600 ]] || fail "the recording is readable by others"
grep -qaF -- "$PASSWORD" "$REC" && fail "the password is in the recording"
[[ -s $TOKENS ]] || fail "the tap saw no session token"
hex=$(od -An -v -tx1 "$REC" | tr -d ' \n')
while read -r token; do
  [[ $hex == *"$token"* ]] && fail "the session token is in the recording"
  # The JSON form of the token: its bytes as numbers.
  json=$(python3 -c "import sys; print(','.join(str(b) for b in bytes.fromhex(sys.argv[1])))" "$token")
  grep -qaF -- "$json" "$REC" && fail "the session token is in the recording (JSON)"
done <"$TOKENS"

# The market screen at the recording's end is the live one, but for the top bar (the live
# one shows the relay lost), the feed line and the event log's times.
"$CLIENT" --replay "$REC" --at +1h --screen 2 --size 120x40 >"$WORK/replay.txt" \
  2>"$WORK/replay.err" || fail "--at failed: $(cat "$WORK/replay.err")"
assets() { grep -E '^│(AUR|BOR|COB) ' "$1" | sed -e 's/ *$//'; }
if ! diff <(assets "$WORK/live.txt") <(assets "$WORK/replay.txt") >"$WORK/diff"; then
  cat "$WORK/diff"
  fail "the replayed market screen differs from the live one"
fi
[[ -n $(assets "$WORK/replay.txt") ]] || fail "the replayed market screen shows no assets"

# Damaged files: one line each, the replay up to the last whole block, or exit status 2.
size=$(stat -c %s "$REC")
head -c $((size - 7)) "$REC" >"$WORK/cut.zxrec"
"$CLIENT" --replay "$WORK/cut.zxrec" --at +1s >/dev/null 2>"$WORK/cut.err" ||
  fail "a cut recording did not replay"
grep -q "recording cut short" "$WORK/cut.err" || fail "a cut recording is not reported"
cp "$REC" "$WORK/flip.zxrec"
printf '\xff' | dd of="$WORK/flip.zxrec" bs=1 seek=$((size - 50)) conv=notrunc status=none
"$CLIENT" --replay "$WORK/flip.zxrec" --at +1s >/dev/null 2>"$WORK/flip.err" ||
  fail "a damaged recording did not replay"
grep -q "recording damaged after block" "$WORK/flip.err" || fail "damage is not reported"
cp "$REC" "$WORK/future.zxrec"
printf '\x09' | dd of="$WORK/future.zxrec" bs=1 seek=8 conv=notrunc status=none
: >"$WORK/empty.zxrec"
echo "not a recording at all" >"$WORK/text.zxrec"
for f in future empty text; do
  set +e
  "$CLIENT" --replay "$WORK/$f.zxrec" >/dev/null 2>"$WORK/$f.err"
  status=$?
  set -e
  [[ $status == 2 ]] || fail "$f: exit status $status, not 2"
  [[ $(wc -l <"$WORK/$f.err") == 1 ]] || fail "$f: not one line: $(cat "$WORK/$f.err")"
done
grep -q "unsupported recording format version 9" "$WORK/future.err" || fail "future version"
grep -q "not a recording" "$WORK/empty.err" || fail "empty file"

# The replay on screen: its status, its keys, and "k" that sends nothing.
rm -f "$WORK/done" "$WORK/pid"
mkdir -p "$WORK/r"
printf '#!/bin/sh\nexec "%s" --replay "%s"\n' "$CLIENT" "$REC" >"$WORK/replay.sh"
chmod +x "$WORK/replay.sh"
CLIENT_BIN="$WORK/replay.sh" start_client r "$WORK/r"
poll 100 pane_has r "REPLAY" || fail "no replay status" r
poll 100 pane_has r "AUR" || fail "the replay shows no market" r
tm send-keys -t r Space
poll 30 pane_has r "paused" || fail "space did not pause" r
tm send-keys -t r '>' '>'
poll 30 pane_has r "×4 paused" || fail "> did not double the speed" r
tm send-keys -t r k
poll 30 pane_has r "does nothing in a replay" || fail "k did not say it does nothing" r
tm send-keys -t r Home Space
poll 30 pane_has r "×4" || fail "the replay did not go on" r
tm send-keys -t r q
poll 100 test -e "$WORK/r/done" || fail "the replay did not end" r
[[ $(cat "$WORK/r/status") == 0 ]] || fail "the replay ended with status $(cat "$WORK/r/status")"
# An arena session: the invite code on screen and the arena credentials' tokens stay out.
mkdir -p "$WORK/arena"
cp "$WORK/password" "$WORK/arena/password"
start_sim "$WORK/arena" --arena
write_config "$WORK/arena/Config.toml" "127.0.0.1:$ADMIN_PORT"
printf '[record]\ndir = "%s"\n' "$WORK/arena/rec" >>"$WORK/arena/Config.toml"
start_client a "$WORK/arena" ZENTRIVOX_CONFIG="$WORK/arena/Config.toml" ZENTRIVOX_USER=e2e \
  ZENTRIVOX_PASS="$PASSWORD" ZENTRIVOX_RUNTIME=arena
poll 150 pane_has a "OVERVIEW" || fail "no arena dashboard" a
tm send-keys -t a 3
poll 100 pane_has a "OWNER" || fail "no arena of the user's own" a
invite=$(tm capture-pane -p -t a | grep -oE '[0-9]+-[A-Z0-9]{6}' | head -1)
[[ -n $invite ]] || fail "no invite code on screen" a
sleep 2.5  # one more arena cycle recorded
tm send-keys -t a q
poll 100 test -e "$WORK/arena/done" || fail "the arena client did not end" a
arena_rec=("$WORK"/arena/rec/session-*.zxrec)
grep -qaF -- "$invite" "${arena_rec[0]}" && fail "the invite code $invite is in the recording"
grep -qaE '"token":[1-9]' "${arena_rec[0]}" && fail "an arena credential token is in the recording"
grep -qaF -- "$PASSWORD" "${arena_rec[0]}" && fail "the password is in the arena recording"
"$CLIENT" --replay "${arena_rec[0]}" --at +1h --screen 4 >"$WORK/arena/replay.txt" ||
  fail "the arena recording did not replay"
grep -q "OWNER" "$WORK/arena/replay.txt" || fail "the replayed arena list is empty"
echo "PASS recording"
