#!/bin/sh
# Writes the example station's file lists from their readable sources in
# examples/lists: each "NN value" line becomes the code byte NN, the value and
# CR LF (codes 10 and 13 are the bytes LF and CR, so no text tool can write
# them directly). Sources named new-X go to netfiles, the others to filelists.
set -e
here=$(cd "$(dirname "$0")" && pwd)
for src in "$here"/lists/*.txt; do
  name=$(basename "$src" .txt)
  case $name in
    new-*) out="$here/station/netfiles/${name#new-}.asf" ;;
    *) out="$here/station/filelists/$name.asf" ;;
  esac
  LC_ALL=C awk '/^#/ || /^$/ { next }
    { code = substr($0, 1, 2) + 0; value = substr($0, 4); printf "%c%s\r\n", code, value }' "$src" > "$out"
done
