#!/bin/sh
# Makes the file areas of the example member nodes under DEST: their
# description files (files.bbs, kept here) and, from the manifest, their files
# as empty sparse files of the listed length and date, so that no archive
# need be kept in the repository. Usage: make-areas.sh DEST
set -e
here=$(cd "$(dirname "$0")" && pwd)
dest=${1:?usage: make-areas.sh DEST}
mkdir -p "$dest"
for member in "$here"/*/; do
  name=$(basename "$member")
  rm -rf "${dest:?}/$name"
  cp -R "$member" "$dest/$name"
done
grep -v '^#' "$here/manifest" | while read -r path length date; do
  [ -n "$path" ] || continue
  case $path in
    */) mkdir -p "$dest/$path"; continue ;;
  esac
  : > "$dest/$path"  # its directory came with its files.bbs
  truncate -s "$length" "$dest/$path"
  touch -d "$date 12:00:00" "$dest/$path"
done
