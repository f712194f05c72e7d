#!/usr/bin/env bash
# Prints every include by which a tool window reaches into the main window's parts instead of
# through ToolHost and LayoutEdit, and exits 1 if there is one.
# Usage: scripts/tool-window-includes.sh [source root]        (default: the src/ beside this script)
set -euo pipefail
root=${1:-"$(dirname "$0")/../src"}
cd "$root/ui"
windows=(about debugger designer inspector reel_editor tools tconfig.h tconfig.cpp)
if grep -rEn --include='*.h' --include='*.cpp' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(ui/main_(files|play|layout|window)|model/main_model)\.h"' \
  "${windows[@]}"; then
  exit 1
fi
