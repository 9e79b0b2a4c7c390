#!/usr/bin/env bash
# The client gives the terminal back as it found it: after a normal quit, after
# Ctrl+C, and after being killed by SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV
# and SIGABRT. Drives the real binary in a private tmux server.
set -euo pipefail

BIN="${ZX_BIN_DIR:?}/client-tui/zentrivox-tui2"
[[ -x "$BIN" ]] || { echo "missing $BIN"; exit 1; }
command -v tmux >/dev/null || { echo "tmux is required"; exit 1; }

WORK=$(mktemp -d)
SOCK="zx-restore-$$"
cleanup() {
  tmux -L "$SOCK" kill-server 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

passed=0
failed=0

# wait_for FILE [tenths]: true once FILE exists.
wait_for() {
  local f=$1 n=${2:-100}
  for ((i = 0; i < n; i++)); do
    [[ -e $f ]] && return 0
    sleep 0.1
  done
  return 1
}

# run_case NAME ACTION: starts the client in a fresh pane, waits until it
# draws the login screen, applies ACTION ("keys:<tmux keys>" or
# "signal:<NAME>"), then compares the terminal state with the one before.
run_case() {
  local name=$1 action=$2
  local dir="$WORK/$name"
  mkdir -p "$dir/home"
  # The pane's shell records the terminal settings around the client's run.
  cat >"$dir/run.sh" <<SCRIPT
cd "$dir"
stty -g > before
sh -c 'echo \$\$ > pid; exec env -i PATH="$PATH" TERM=xterm-256color HOME="$dir/home" ZENTRIVOX_DATA_DIR="$dir/data" "$BIN"'
echo \$? > status
stty -g > after
touch done
exec sleep 600
SCRIPT
  tmux -L "$SOCK" new-session -d -s "$name" -x 120 -y 40 "bash --norc --noprofile $dir/run.sh"
  local ok=1
  if ! wait_for "$dir/pid"; then ok=0; fi
  # The login screen is up once its title is on the pane.
  for ((i = 0; i < 100 && ok; i++)); do
    tmux -L "$SOCK" capture-pane -p -t "$name" | grep -q "Zentrivox Login" && break
    sleep 0.1
  done
  case $action in
    keys:*) tmux -L "$SOCK" send-keys -t "$name" "${action#keys:}" ;;
    signal:*) kill -s "${action#signal:}" "$(cat "$dir/pid")" ;;
  esac
  if ! wait_for "$dir/done" 100; then
    echo "FAIL $name: the client did not end"
    ok=0
  fi
  if ((ok)); then
    if [[ "$(cat "$dir/before")" != "$(cat "$dir/after")" ]]; then
      echo "FAIL $name: terminal settings differ: $(cat "$dir/before") vs $(cat "$dir/after")"
      ok=0
    fi
    local alt cursor
    alt=$(tmux -L "$SOCK" display -p -t "$name" '#{alternate_on}')
    cursor=$(tmux -L "$SOCK" display -p -t "$name" '#{cursor_flag}')
    if [[ $alt != 0 ]]; then echo "FAIL $name: still on the alternate screen"; ok=0; fi
    if [[ $cursor != 1 ]]; then echo "FAIL $name: cursor hidden"; ok=0; fi
  fi
  tmux -L "$SOCK" kill-session -t "$name" 2>/dev/null || true
  if ((ok)); then
    echo "ok   $name (exit status $(cat "$dir/status"))"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
}

run_case ctrl_c "keys:C-c"
run_case esc "keys:Escape"
for sig in TERM HUP INT QUIT SEGV ABRT; do
  run_case "sig_$sig" "signal:$sig"
done

echo "$passed passed, $failed failed"
((failed == 0))
