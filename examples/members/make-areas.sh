#!/bin/sh
# Makes the file areas of the example member nodes under DEST: their
# description files (files.bbs, kept here) and, from the manifest, their files
# as empty sparse files of the listed length and date, so that no archive
# need be kept in the repository. Usage: make-areas.sh DEST [MEMBER...]
# (all members when none is named).
set -e
here=$(cd "$(dirname "$0")" && pwd)
dest=${1:?usage: make-areas.sh DEST [MEMBER...]}
shift
[ $# -gt 0 ] || set -- $(cd "$here" && ls -d */ | tr -d /)
mkdir -p "$dest"
for name in "$@"; do
  [ -d "$here/$name" ] || { echo "make-areas: no member $name" >&2; exit 1; }
  rm -rf "${dest:?}/$name"
  cp -R "$here/$name" "$dest/$name"
done
wanted=" $* "
grep -v '^#' "$here/manifest" | while read -r path length date; do
  [ -n "$path" ] || continue
  case $wanted in *" ${path%%/*} "*) ;; *) continue ;; esac
  case $path in
    */) mkdir -p "$dest/$path"; continue ;;
  esac
  : > "$dest/$path"  # its directory came with its files.bbs
  truncate -s "$length" "$dest/$path"
  touch -d "$date 12:00:00" "$dest/$path"
done
