#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only those that are missing),
# then configures and builds the project with Ninja.
#   scripts/setup.sh [FOLDER [CMAKE-OPTIONS...]]   (default folder: build)
# JOBS limits the parallel compilers; TARGET builds the named targets (separated by blanks)
# instead of all.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  cmake g++ qt6-base-dev qt6-multimedia-dev libqt6svg6 qtkeychain-qt6-dev libcurl4-openssl-dev
  libzip-dev libicu-dev libsqlite3-dev mdbtools-dev libssl-dev libgtest-dev libgmock-dev libbenchmark-dev
  ninja-build ccache pkg-config gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  python3-pyftpdlib curl poppler-utils wamerican fonts-dejavu-core clang libclang-rt-14-dev locales mdbtools
  openssl desktop-file-utils appstream dpkg-dev file libglib2.0-bin libical-dev python3-icalendar python3-dateutil xvfb x11-utils
  dbus python3-dbus python3-gi libxcb1-dev libfuse3-dev fuse3 unzip
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo -n"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update </dev/null
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}" </dev/null
fi

# The tests also run under a German locale (decimal comma, day-first dates), which must exist.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo -n"; fi
  if grep -q '^# *de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *de_DE\.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  elif ! grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen </dev/null
fi

BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
folder="${1:-build}"
shift || true
cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "${launcher[@]}" "$@" </dev/null
targets=()
read -r -a targets <<<"${TARGET:-}"
cmake --build "$folder" --parallel "${JOBS:-$(nproc)}" ${targets[@]+--target "${targets[@]}"} </dev/null
