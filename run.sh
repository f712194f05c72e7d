#!/usr/bin/env bash
# Installs what is missing, builds a Release build and starts the emulator.
# Arguments are passed on: the first one names a game file to load.
set -euo pipefail
# ccache shares objects between checkouts in other folders.
export CCACHE_BASEDIR="$(cd "$(dirname "$0")" && pwd)" CCACHE_NOHASHDIR=1
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tavo
exec "$here/build/release/tavo" "$@"
