#!/usr/bin/env bash
# Builds the client and the simulator, starts the simulator, and runs the client logged in to it.
#   scripts/demo.sh                   exchange markets
#   scripts/demo.sh --runtime arena   the arena runtime
#   scripts/demo.sh --record          also record the session, to
#                                     .demo-data/recordings/demo-YYYYMMDD-HHMMSS.zxrec
#                                     (--record FILE records to FILE); replay it with
#                                     zentrivox-tui2 --replay FILE
# Extra arguments go to the client. The simulator stops when the client exits.
# Only what the two programs need is installed and built (in build/demo: no tests, benchmarks
# or fuzzers); each step prints one line, and its output goes to build/demo/demo.log, shown
# only when the step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD="$ROOT/build/demo"
mkdir -p "$BUILD"
LOG="$BUILD/demo.log"
: >"$LOG"

step() {
  local what=$1
  shift
  echo "demo: $what"
  if ! "$@" >>"$LOG" 2>&1; then
    echo "demo: failed: $what (the last lines of $LOG follow)" >&2
    tail -n 40 "$LOG" >&2
    exit 1
  fi
}

step "installing the packages the build needs, if any are missing" scripts/setup.sh --programs-only
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
step "configuring a release build in build/demo" \
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release \
  -DZX_BUILD_TESTS=OFF -DZX_BUILD_BENCH=OFF -DZX_FUZZ=OFF "${launcher[@]}"
step "building zentrivox-tui2 and zentrivox-sim (a few minutes the first time)" \
  cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)" --target zentrivox-tui2 zentrivox-sim
BIN=$BUILD

DEMO_DIR=$(mktemp -d)
SIM_PID=
stop_sim() {
  if [[ -n $SIM_PID ]] && kill -0 "$SIM_PID" 2>/dev/null; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  rm -rf "$DEMO_DIR"
}
trap stop_sim EXIT
trap 'exit 130' INT TERM

DATA_DIR="${ZENTRIVOX_DATA_DIR:-$ROOT/.demo-data}"
# A bare --record gets a dated file of its own; --record FILE goes to the client as it is.
CLIENT_ARGS=()
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  CLIENT_ARGS+=("${args[i]}")
  if [[ ${args[i]} == --record ]] && { ((i + 1 == ${#args[@]})) || [[ ${args[i + 1]} == -* ]]; }; then
    mkdir -p "$DATA_DIR/recordings"
    CLIENT_ARGS+=("$DATA_DIR/recordings/demo-$(date -u +%Y%m%d-%H%M%S).zxrec")
    echo "demo: recording to ${CLIENT_ARGS[-1]}"
  fi
done

PORT=${ZX_DEMO_PORT:-11001}
SIM_ARGS=(--admin-port "$PORT")
for a in "$@"; do
  [[ $a == arena || $a == --runtime=arena ]] && SIM_ARGS+=(--arena)
done

# A fresh password per run, handed over in files only this user can read.
umask 077
PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 20)
printf 'demo:%s\n' "$PASSWORD" >"$DEMO_DIR/users"
cat >"$DEMO_DIR/Config.toml" <<TOML
[connection]
username = "demo"

[[connection.profiles]]
name = "Local simulator"
host = "127.0.0.1"
auth = "127.0.0.1:$PORT"
TOML

echo "demo: starting the simulator on 127.0.0.1:$PORT, then the client"
"$BIN/sim/zentrivox-sim" "${SIM_ARGS[@]}" --users-file "$DEMO_DIR/users" \
  >"$DEMO_DIR/sim.log" 2>&1 &
SIM_PID=$!
sleep 0.3
if ! kill -0 "$SIM_PID" 2>/dev/null; then
  echo "demo: the simulator did not start:" >&2
  cat "$DEMO_DIR/sim.log" >&2
  exit 1
fi

ZENTRIVOX_CONFIG="$DEMO_DIR/Config.toml" \
  ZENTRIVOX_DATA_DIR="$DATA_DIR" \
  ZENTRIVOX_USER=demo ZENTRIVOX_PASS="$PASSWORD" \
  "$BIN/client-tui/zentrivox-tui2" "${CLIENT_ARGS[@]}"
