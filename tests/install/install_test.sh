#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: exactly the two programs, their manual pages, the README
# and the example configuration, nothing from tests, benchmarks or fuzzers; the installed
# programs run from there, the manual pages render without a warning and name every option
# the programs accept, and the example configuration loads.
set -euo pipefail
build=${ZX_BIN_DIR:?}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"

expected='bin/zentrivox-sim
bin/zentrivox-tui2
share/doc/zentrivox-tui2/Config.toml
share/doc/zentrivox-tui2/README.md
share/man/man1/zentrivox-sim.1.gz
share/man/man1/zentrivox-tui2.1.gz'
actual=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [[ $actual != "$expected" ]]; then
  fail "installed files differ from the expected list:"
  diff <(echo "$expected") <(echo "$actual") >&2 || true
fi

for program in zentrivox-tui2 zentrivox-sim; do
  exe=$prefix/bin/$program
  [[ -x $exe ]] || { fail "$exe is not executable"; continue; }
  if ! "$exe" --help >"$tmp/$program.help" 2>"$tmp/$program.help.err"; then
    fail "$program --help exited non-zero"
    cat "$tmp/$program.help.err" >&2
    continue
  fi
  grep -q "^Usage: $program " "$tmp/$program.help" || fail "$program --help shows no usage line"

  page=$prefix/share/man/man1/$program.1.gz
  found=$(LC_ALL=C.UTF-8 MANPATH=$prefix/share/man man -w "$program" 2>/dev/null || true)
  [[ $found == "$page" ]] || fail "man -w $program finds '$found', not $page"
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$tmp/$program.txt" 2>"$tmp/$program.man.err"; then
    fail "man could not render $page"
  fi
  if [[ -s $tmp/$program.man.err ]]; then
    fail "$page renders with warnings:"
    cat "$tmp/$program.man.err" >&2
  fi
  # Every option the program declares has its entry in the page.
  for option in $(grep -oE '^ +(-[a-z],)?--[a-z][a-z-]*' "$tmp/$program.help" | grep -oE -- '--[a-z-]+'); do
    grep -qE -- "^ +(-[a-z], )?$option( |$)" "$tmp/$program.txt" ||
      fail "$program(1) has no entry for $option"
  done
done

# The example configuration loads without a warning, also with every key it shows in comments
# switched on. A data directory that is a file stops the client right after loading its
# configuration, before it touches the terminal.
example=$prefix/share/doc/zentrivox-tui2/Config.toml
sed -E 's/^# (\[|[a-z_]+ = )/\1/' "$example" >"$tmp/every-key.toml"
grep -q '^dashboard = ' "$tmp/every-key.toml" || fail "the keys in comments were not switched on"
touch "$tmp/not-a-directory"
mkdir "$tmp/home"
for config in "$example" "$tmp/every-key.toml"; do
  status=0
  (cd "$tmp/home" && env -i PATH="$PATH" HOME="$tmp/home" ZENTRIVOX_CONFIG="$config" \
    ZENTRIVOX_DATA_DIR="$tmp/not-a-directory" "$prefix/bin/zentrivox-tui2" \
    </dev/null >"$tmp/run.out" 2>"$tmp/run.err") || status=$?
  if [[ $status -ne 1 ]] || ! grep -q '^Error: ' "$tmp/run.err"; then
    fail "the client did not stop at its log file (status $status)"
    cat "$tmp/run.err" >&2
  fi
  if grep -q 'could not load Config.toml' "$tmp/run.err"; then
    fail "$config does not load:"
    cat "$tmp/run.err" >&2
  fi
done

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install layout: all checks passed"
