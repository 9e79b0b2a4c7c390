#!/usr/bin/env bash
# Installs the Debian packages the build and tests need (only those missing),
# then configures and builds. Safe to run again.
#   scripts/setup.sh            release build
#   scripts/setup.sh asan       sanitizer build (ASan + UBSan)
#   scripts/setup.sh release asan
#   scripts/setup.sh --packages-only   only the packages
#   scripts/setup.sh --packaging ...   also what scripts/package.sh needs (cpack's dependency
#                                      lookup and lintian)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config git
  libfmt-dev nlohmann-json3-dev libtomlplusplus-dev libcli11-dev libutf8proc-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  tmux procps jq python3 gdb
  clang-16 libclang-rt-16-dev
  man-db groff-base
)
PACKAGING=(dpkg-dev file lintian)

packages_only=false
presets=()
for arg in "$@"; do
  case $arg in
    --packages-only) packages_only=true ;;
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
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
