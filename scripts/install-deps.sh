#!/usr/bin/env bash
# Installs the system packages that building and running the program need; with --tests also
# those of the tests, the benchmarks and the test fixtures' assemblers.
# Quick when everything is already there.
set -euo pipefail

with_tests=0
[ "${1:-}" = "--tests" ] && with_tests=1

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev libxcb1-dev
  libsdl2-dev zlib1g-dev libxcb-xkb-dev
)
if ((with_tests)); then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    nlohmann-json3-dev
    xvfb xauth openbox fluxbox x11-utils x11-xkb-utils
    fp-compiler
    crasm binutils-m68k-linux-gnu z80asm
    clang libclang-rt-14-dev
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# node and npm may come from another source already; Debian's only when absent.
if ((with_tests)) && ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi

if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

((with_tests)) || exit 0

# The 6809/6800 fixture assembler comes from npm, kept inside the tree's tools folder.
here=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -x "$here/tools/node_modules/.bin/asm80" ]; then
  mkdir -p "$here/tools"
  (cd "$here/tools" && npm install --no-audit --no-fund --silent asm80 >/dev/null)
fi
