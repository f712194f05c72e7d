#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exit code non-zero on any failure.
set -euo pipefail
# ccache shares objects between checkouts in other folders.
export CCACHE_BASEDIR="$(cd "$(dirname "$0")" && pwd)" CCACHE_NOHASHDIR=1
cd "$(dirname "$0")"
scripts/install-deps.sh --tests
cmake --preset release >/dev/null
cmake --build --preset release
scripts/ctest-run.sh build/release "$@"
