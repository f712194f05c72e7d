#!/usr/bin/env bash
# Prints every folder-to-folder include of src/ that closes a circle, and exits 1 if there is one.
# A folder is a top-level folder of src/, except that the CPU, board and platform folders count
# one level deeper (cpu/z80, boards/mpu4, platform/qt), so a circle between them shows too.
# Usage: scripts/include-cycles.sh [source root]   (default: the src/ beside this script)
#        scripts/include-cycles.sh --edges [root]  prints the folder graph instead
set -euo pipefail
mode=check
if [[ ${1:-} == --edges ]]; then
  mode=edges
  shift
fi
root=${1:-"$(dirname "$0")/../src"}
cd "$root"

# "file:line:#include "a/b/c.h"" -> "from-folder to-folder file:line" for includes across folders
edges=$(grep -rEn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . |
  awk -F: '
    function folder(path,   n, p) {
      n = split(path, p, "/")
      if (n == 1) return "."
      if (n > 2 && (p[1] == "cpu" || p[1] == "boards" || p[1] == "platform")) return p[1] "/" p[2]
      return p[1]
    }
    {
      file = substr($1, 3)
      line = $2
      text = $0
      sub(/^[^"]*"/, "", text)
      sub(/".*$/, "", text)
      # A bare name is beside the including file.
      if (index(text, "/") == 0) { d = file; sub(/[^\/]*$/, "", d); text = d text }
      from = folder(file)
      to = folder(text)
      if (from != to) print from, to, file ":" line
    }')

if [[ $mode == edges ]]; then
  awk '{ print $1, "->", $2 }' <<<"$edges" | sort | uniq -c
  exit 0
fi

# An include from a to b closes a circle when b reaches a again; the closure is over the folder
# graph (a few dozen folders).
circle=$(awk '
  { edge[$1 SUBSEP $2] = 1; node[$1] = 1; node[$2] = 1; line[NR] = $0 }
  END {
    for (a in node) for (b in node) reach[a, b] = (a SUBSEP b) in edge
    for (k in node) for (a in node) if (reach[a, k]) for (b in node) if (reach[k, b]) reach[a, b] = 1
    for (i = 1; i <= NR; i++) {
      split(line[i], f, " ")
      if (reach[f[2], f[1]]) print "  " f[1] " -> " f[2] "   " f[3]
    }
  }' <<<"$edges")
if [[ -z $circle ]]; then
  echo "no circle between the folders of src/"
  exit 0
fi
echo "includes that close a circle between folders:"
echo "$circle"
exit 1
