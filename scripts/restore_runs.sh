#!/usr/bin/env bash
# Runs every terminal-restore row N times and prints a table row x passes/N.
#   scripts/restore_runs.sh N [BUILD_DIR]     (default 20, build/release)
#   ZX_RESTORE_ROWS="burst_parallel" scripts/restore_runs.sh 50
# Failure reasons follow the table.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
N=${1:-20}
export ZX_BIN_DIR="${ZX_BIN_DIR:-${2:-$ROOT/build/release}}"
export ZX_RESTORE_REPEAT=$N

out=$(mktemp)
trap 'rm -f "$out"' EXIT
bash "$ROOT/tests/e2e/terminal_restore.sh" >"$out" 2>&1

declare -A pass fail
order=()
while read -r verdict row rest; do
  case $verdict in
    ok) ;;
    FAIL) row=${row%:} ;;
    *) continue ;;
  esac
  [[ -n ${pass[$row]+x} ]] || { order+=("$row"); pass[$row]=0; fail[$row]=0; }
  if [[ $verdict == ok ]]; then pass[$row]=$((pass[$row] + 1)); else fail[$row]=$((fail[$row] + 1)); fi
done <"$out"

printf '%-22s %s\n' row passes
bad=0
for row in "${order[@]}"; do
  total=$((pass[$row] + fail[$row]))
  printf '%-22s %d/%d\n' "$row" "${pass[$row]}" "$total"
  ((fail[$row] == 0 && total == N)) || bad=1
done
# Rows that time the hand-back (quit_cancels) report their slowest run.
awk '/^ok .*terminal back in/ {
  match($0, /terminal back in [0-9]+/); back = substr($0, RSTART + 17, RLENGTH - 17) + 0
  match($0, /ended in [0-9]+/); end = substr($0, RSTART + 9, RLENGTH - 9) + 0
  n[$2]++; if (back > b[$2]) b[$2] = back; if (end > e[$2]) e[$2] = end
} END { for (r in n) printf "%s: terminal back within %d ms, process ended within %d ms of the quit (slowest of %d)\n", r, b[r], e[r], n[r] }' "$out"
if ((bad)); then
  echo
  grep -E '^(FAIL|     )' "$out"
fi
exit $bad
