#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, only
# when something is missing. The one list of dependencies of the project.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev libtinyxml2-dev zlib1g-dev libminizip-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 zip unzip xdg-user-dirs procps
  libssl-dev
  gettext dpkg-dev lintian man-db
  # The window (Qt 6), its CJK labels, and a real X display with a tray host
  # for the few window tests that need one.
  qt6-base-dev qt6-svg-dev qt6-webengine-dev fonts-wqy-zenhei
  xvfb xauth trayer
  # clang's libFuzzer and sanitizer runtimes for the fuzz targets (fuzz/).
  clang libclang-rt-dev llvm
)
# Extra packages for the hand-run benchmarks (bench/).
if [[ "${1:-}" == "--bench" ]]; then
  PACKAGES+=(nginx-light aria2 axel curl iproute2 time iptables libnetfilter-queue-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
