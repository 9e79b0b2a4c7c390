#!/usr/bin/env bash
# Installs the Debian packages the build and tests need (only those missing),
# then configures and builds. Safe to run again.
#   scripts/setup.sh            release build
#   scripts/setup.sh asan       sanitizer build (ASan + UBSan)
#   scripts/setup.sh release asan
#   scripts/setup.sh --packages-only   only the packages
#   scripts/setup.sh --packaging ...   also what scripts/package.sh needs (cpack's dependency
#                                      lookup and lintian)
#   scripts/setup.sh --programs-only   only the packages that building the client and the
#                                      simulator needs (what scripts/demo.sh installs)
set -euo pipefail
cd "$(dirname "$0")/.."

# The compiler, the build tools (the presets build with Ninja) and the libraries the two
# programs are built from.
PROGRAMS=(
  build-essential cmake ninja-build pkg-config
  libfmt-dev nlohmann-json3-dev libtomlplusplus-dev libcli11-dev libutf8proc-dev
)
# Tests, benchmarks, fuzzing and the manual pages.
DEVELOPMENT=(
  git
  libgtest-dev libgmock-dev libbenchmark-dev
  tmux procps jq python3 gdb
  clang-16 libclang-rt-16-dev
  man-db groff-base
)
PACKAGING=(dpkg-dev file lintian)

PACKAGES=("${PROGRAMS[@]}" "${DEVELOPMENT[@]}")
packages_only=false
presets=()
for arg in "$@"; do
  case $arg in
    --packages-only) packages_only=true ;;
    --programs-only)
      PACKAGES=("${PROGRAMS[@]}")
      packages_only=true
      ;;
    --packaging) PACKAGES+=("${PACKAGING[@]}") ;;
    *) presets+=("$arg") ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  if [[ $(id -u) -eq 0 ]]; then SUDO=(); else SUDO=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

$packages_only && exit 0
((${#presets[@]})) || presets=(release)
jobs=$(nproc 2>/dev/null || echo 2)
for preset in "${presets[@]}"; do
  # cmake refuses to change the generator of a configured tree: one configured before the
  # presets named Ninja starts its configuration afresh.
  cache=build/$preset/CMakeCache.txt
  if [[ -f $cache ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
    rm -rf "$cache" "build/$preset/CMakeFiles"
  fi
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
