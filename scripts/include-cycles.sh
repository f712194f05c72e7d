#!/usr/bin/env bash
# Prints every folder-to-folder include of src/ that closes a circle, and exits 1 if there is one.
# Two views are checked: the top-level folders of src/ (cpu, machine, boards ...), and the same
# with the CPU, board and platform folders split one level deeper (cpu/z80, boards/mpu4,
# platform/qt), so that a circle between those subfolders shows too.
# Usage: scripts/include-cycles.sh [source root]        (default: the src/ beside this script)
#        scripts/include-cycles.sh --edges [root]       prints the split folder graph instead
set -euo pipefail
mode=check
if [[ ${1:-} == --edges ]]; then
  mode=edges
  shift
fi
root=${1:-"$(dirname "$0")/../src"}
cd "$root"

includes=$(grep -rEn --include='*.h' --include='*.cpp' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . || true)

# "./file:line:#include "a/b/c.h"" -> "from-folder to-folder file:line" for includes across
# folders; split=1 counts the CPU, board and platform subfolders apart.
edges() {
  awk -F: -v split_deep="$1" '
    function folder(path,   n, p) {
      n = split(path, p, "/")
      if (n == 1) return "."
      if (split_deep && n > 2 && (p[1] == "cpu" || p[1] == "boards" || p[1] == "platform"))
        return p[1] "/" p[2]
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
    }' <<<"$includes"
}

# An include from a to b closes a circle when b reaches a again; the closure is over the folder
# graph (a few dozen folders).
circle_edges() {
  awk '
    { edge[$1 SUBSEP $2] = 1; node[$1] = 1; node[$2] = 1; line[NR] = $0 }
    END {
      for (a in node) for (b in node) reach[a, b] = (a SUBSEP b) in edge
      for (k in node) for (a in node) if (reach[a, k]) for (b in node) if (reach[k, b]) reach[a, b] = 1
      for (i = 1; i <= NR; i++) {
        split(line[i], f, " ")
        if (reach[f[2], f[1]]) print "  " f[1] " -> " f[2] "   " f[3]
      }
    }'
}

if [[ $mode == edges ]]; then
  edges 1 | awk '{ print $1, "->", $2 }' | sort | uniq -c
  exit 0
fi

circle=$( (edges 0 | circle_edges; edges 1 | circle_edges) | sort -u)
if [[ -z $circle ]]; then
  echo "no circle between the folders of src/"
  exit 0
fi
echo "includes that close a circle between folders:"
echo "$circle"
exit 1
