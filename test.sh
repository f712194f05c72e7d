#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exit code non-zero on any failure.
set -euo pipefail
# ccache shares objects between checkouts in other folders.
export CCACHE_BASEDIR="$(cd "$(dirname "$0")" && pwd)" CCACHE_NOHASHDIR=1
# Some targets build on precompiled headers; these let ccache cache the objects built on them.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
cd "$(dirname "$0")"
scripts/install-deps.sh --tests
cmake --preset release -DTAVO_REQUIRE_FIXTURE_TOOLS=ON >/dev/null
cmake --build --preset release
scripts/ctest-run.sh build/release "$@"
