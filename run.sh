#!/usr/bin/env bash
# Installs what is missing, builds a Release build and starts the emulator.
# Arguments are passed on: the first one names a game file to load. Without one, the
# demonstration game starts from the user's data folder, where it is copied the first time:
# a game writes its files (NV-RAM, screenshots, statistics) beside itself, never into the checkout.
set -euo pipefail
# ccache shares objects between checkouts in other folders.
export CCACHE_BASEDIR="$(cd "$(dirname "$0")" && pwd)" CCACHE_NOHASHDIR=1
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
scripts/install-deps.sh
cmake --preset release >/dev/null
if (($# == 0)); then
  cmake --build --preset release --target tavo tavo_demo
  # The program's own data folder (its browse folder): a relative XDG_DATA_HOME does not count.
  data_home="${XDG_DATA_HOME:-}"
  [[ "$data_home" == /* ]] || data_home="$HOME/.local/share"
  data="$data_home/TAVO"
  mkdir -p "$data"
  for f in tavo_demo.gam tavo_demo.dat tavo_demo.p1; do
    [ -e "$data/$f" ] || cp "$here/build/release/demo/$f" "$data/$f"
  done
  set -- "$data/tavo_demo.gam"
else
  cmake --build --preset release --target tavo
fi
exec "$here/build/release/tavo" "$@"
