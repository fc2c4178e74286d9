#!/usr/bin/env bash
# The README's recipe for the Debian package, and CI's: on Debian 12 as root,
#   bash contrib/package.sh [--no-install] ["BOARD NAME" PHONE]
# installs what the build needs, builds the package in build/deb of the source
# tree (a Release build for /usr, with zelvik-view --png, Debian's build flags
# and the footer given, at most 13 characters each; without them the footer
# says "Zelvik Board" and "555-0142") and installs it.  --no-install leaves it
# at the build/deb/zelvik_VERSION_ARCH.deb it names, for another machine.
set -euo pipefail
cd "$(dirname "$0")/.."

install=yes
if [ "${1:-}" = --no-install ]; then
  install=no
  shift
fi
case $# in
  0) footer=(-UZELVIK_BOARD_NAME -UZELVIK_BOARD_PHONE) ;; # the defaults, also after another footer
  2) footer=(-DZELVIK_BOARD_NAME="$1" -DZELVIK_BOARD_PHONE="$2") ;;
  *)
    echo 'usage: bash contrib/package.sh [--no-install] ["BOARD NAME" PHONE]' >&2
    exit 2
    ;;
esac

.ci/need cmake make g++ dpkg-dev file libansilove-dev
build=build/deb
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DZELVIK_PNG=ON "${footer[@]}"
cmake --build "$build" -j "${ZELVIK_JOBS:-$(nproc)}"
rm -f "$build"/zelvik_*.deb
(cd "$build" && cpack -G DEB)
deb=$(echo "$build"/zelvik_*.deb)
[ -f "$deb" ] || { echo "package: cpack made no $build/zelvik_*.deb" >&2; exit 1; }

if [ "$install" = yes ]; then
  # --reinstall: a package built again with another footer has the same
  # version, and apt-get would keep the one installed.  Another apt-get at
  # work (unattended upgrades) is waited for.
  apt-get -o DPkg::Lock::Timeout=300 install -y --reinstall "./$deb"
  zelvik --version
else
  echo "package: $deb"
fi
