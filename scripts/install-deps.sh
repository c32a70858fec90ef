#!/usr/bin/env bash
# Installs what building, testing and running need on a Debian 12 machine.
# Run as root; does nothing when everything is already there.
set -euo pipefail
packages=(
  g++ clang-14 libclang-rt-14-dev clang-format-14 cmake ninja-build
  libasio-dev libgtest-dev libgmock-dev libbenchmark-dev
  libcrypt-dev libssl-dev libsqlite3-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
