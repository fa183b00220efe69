#!/usr/bin/env bash
# Installs the Debian packages Cratewright needs to build and test.
# This is the one list of system dependencies; does nothing when all are present.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build g++ make pkg-config clang-format clang libclang-rt-14-dev ccache
  # libraries
  libgtest-dev libgmock-dev libplist-dev nlohmann-json3-dev libxml2-dev libicu-dev
  zlib1g-dev libdeflate-dev liblzma-dev libssl-dev libcurl4-openssl-dev
  libsecret-1-dev libglib2.0-dev libarchive-dev qt6-base-dev qt6-image-formats-plugins qt6-webengine-dev libxkbcommon-dev libxkbcommon-x11-dev
  libx11-dev libxcb1-dev libxcb-composite0-dev libxtst-dev
  # the desktop application's end-to-end test runs it under a virtual display and a window manager
  xvfb xauth x11-utils openbox xdotool
  # tools the tests use as independent readers and helpers
  libarchive-tools 7zip cpio xz-utils openssl pigz python3
  # secret service for the keychain tests
  dbus dbus-x11 gnome-keyring libsecret-tools
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
