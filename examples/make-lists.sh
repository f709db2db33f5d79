#!/bin/sh
# Writes the example station's file lists. The member lists in filelists/ are
# made by zanlist from the example member nodes in examples/members (their
# areas are made by members/make-areas.sh under the build directory). The
# lists in netfiles/ come from other tools and carry the faults the demo
# shows, so they are written from their readable sources in examples/lists:
# each "NN value" line becomes the code byte NN, the value and CR LF (codes
# 10 and 13 are the bytes LF and CR, so no text tool can write them directly).
# Usage: examples/make-lists.sh [BUILD-DIRECTORY]
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
zanlist=$build/zanlist
[ -x "$zanlist" ] || { echo "make-lists: $zanlist is missing; run make first" >&2; exit 1; }

areas=$build/example-members
sh "$here/members/make-areas.sh" "$areas"
for member in "$areas"/*/; do
  (cd "$member" && "$zanlist" -o "$here/station/filelists" >/dev/null)
done

for src in "$here"/lists/new-*.txt; do
  name=$(basename "$src" .txt)
  out="$here/station/netfiles/${name#new-}.asf"
  LC_ALL=C awk '/^#/ || /^$/ { next }
    { code = substr($0, 1, 2) + 0; value = substr($0, 4); printf "%c%s\r\n", code, value }' "$src" > "$out"
done
