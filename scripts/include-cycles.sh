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

# tsort names the folders of every loop it has to break; the includes between them are the proof.
loops=$(awk '{ print $1, $2 }' <<<"$edges" | sort -u | tsort 2>&1 >/dev/null |
  grep -v 'input contains a loop' | sed 's/^tsort: //' || true)
if [[ -z $loops ]]; then
  echo "no circle between the folders of src/"
  exit 0
fi
echo "folders on a circle:" $(sort -u <<<"$loops")
awk -v names="$(sort -u <<<"$loops" | tr '\n' ' ')" '
  BEGIN { n = split(names, a, " "); for (i = 1; i <= n; i++) on[a[i]] = 1 }
  on[$1] && on[$2] { print "  " $1 " -> " $2 "   " $3 }' <<<"$edges"
exit 1
