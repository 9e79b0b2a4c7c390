#!/usr/bin/env bash
# Builds the Debian package zentrivox-tui2_<version>_<arch>.deb in build/package/ (a Release
# build of the two programs and their manual pages only) and prints its path.
#   scripts/package.sh           build the package
#   scripts/package.sh --check   then show its control data and files and run lintian
#   ZX_PACKAGE_BUILD_DIR=DIR     build directory (default build/package)
# Install it with `apt install ./build/package/zentrivox-tui2_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
case ${1:-} in
  "") ;;
  --check) check=true ;;
  *)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

scripts/setup.sh --packaging --packages-only
build=${ZX_PACKAGE_BUILD_DIR:-build/package}

# The changelog's date is the last commit's, so the same commit gives the same package.
if [[ -z ${SOURCE_DATE_EPOCH:-} ]] && git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DZX_BUILD_TESTS=OFF -DZX_BUILD_BENCH=OFF -DZX_FUZZ=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${ZX_JOBS:-$(nproc 2>/dev/null || echo 2)}"
rm -f "$build"/zentrivox-tui2_*.deb
(cd "$build" && cpack -G DEB >cpack.log) || {
  cat "$build/cpack.log" >&2
  exit 1
}
debs=("$build"/zentrivox-tui2_*.deb)
deb=${debs[0]}
[[ -f $deb ]] || {
  echo "package: cpack made no package" >&2
  exit 1
}

if $check; then
  dpkg-deb --info "$deb"
  dpkg -c "$deb"
  # Exits non-zero on any error; warnings are printed and left to the reader.
  lintian --info "$deb"
fi
echo "$deb"
