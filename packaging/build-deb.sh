#!/bin/sh
# Builds the Debian package zanderlox_VERSION_ARCH.deb from a built CMake
# tree: whatever its install rules install, staged under /usr, with the
# systemd units, /etc/default/zanderlox, the copyright and the Debian
# changelog added, manual pages compressed, binaries stripped and Depends
# computed from the binaries. Needs no network.
# Usage: build-deb.sh BUILD_DIR [OUTPUT_DIR]   (prints the path of the package)
set -eu

[ $# -ge 1 ] || { echo "usage: build-deb.sh BUILD_DIR [OUTPUT_DIR]" >&2; exit 2; }
[ -f "$1/CMakeCache.txt" ] || { echo "build-deb: $1 is no configured build directory" >&2; exit 2; }
build=$(cd "$1" && pwd)
out=$(cd "${2:-.}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for tool in dpkg-deb dpkg-shlibdeps cmake gzip; do
  command -v "$tool" >/dev/null || { echo "build-deb: $tool is missing (apt-get install dpkg-dev cmake)" >&2; exit 2; }
done

# The version is the changelog's; it must be the version the programs were built as.
version=$(sed -n '1s/^zanderlox (\([^)]*\)).*/\1/p' "$here/changelog")
upstream=${version%-*}
built=$("$build/zanderlox" --version | sed 's/^zanderlox //')
[ "$built" = "$upstream" ] || {
  echo "build-deb: packaging/changelog is for $upstream, but the build is $built" >&2; exit 1; }
maintainer=$(sed -n 's/^ -- \(.*>\)  .*/\1/p' "$here/changelog" | head -n 1)
arch=$(dpkg --print-architecture)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# dpkg-shlibdeps expects the package tree where debhelper would put it.
root=$work/debian/zanderlox
umask 022

DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null
install -D -m 644 "$here/zanderlox.service" "$root/usr/lib/systemd/system/zanderlox.service"
install -D -m 644 "$here/zanderlox.timer" "$root/usr/lib/systemd/system/zanderlox.timer"
install -D -m 644 "$here/zanderlox.default" "$root/etc/default/zanderlox"
doc=$root/usr/share/doc/zanderlox
install -D -m 644 "$here/copyright" "$doc/copyright"
gzip -9n < "$here/changelog" > "$doc/changelog.Debian.gz"
install -D -m 644 "$here/lintian-overrides" "$root/usr/share/lintian/overrides/zanderlox"
[ ! -d "$root/usr/share/man" ] || find "$root/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} +
# The empty directories of the example station are shipped as they are; the
# files that keep them in git are not needed.
find "$root" -name .keep -type f -delete

# Directories 755; files 644, or 755 when installed executable.
find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -perm /111 -exec chmod 755 {} +
find "$root" -type f ! -perm /111 -exec chmod 644 {} +

# Depends from the shared libraries the binaries need; the sections that only
# name the compiler go, as debhelper's strip does. dpkg-shlibdeps finds the
# package by its DEBIAN directory, made now, and measured out of the size.
size=$(du -sk "$root" | cut -f1)
mkdir -m 755 "$root/DEBIAN"
printf 'Source: zanderlox\n\nPackage: zanderlox\nArchitecture: any\n' > "$work/debian/control"
elfs=""
for f in $(find "$root" -type f -perm /111); do
  [ "$(head -c 4 "$f" | od -An -c | tr -d ' \n')" = '177ELF' ] || continue
  strip --remove-section=.comment --remove-section=.note "$f"
  elfs="$elfs -e${f#"$work"/}"
done
depends=$(cd "$work" && dpkg-shlibdeps -O $elfs | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "build-deb: no Depends found for the binaries" >&2; exit 1; }

sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@MAINTAINER@|$maintainer|" \
    -e "s|@SIZE@|$size|" -e "s|@DEPENDS@|$depends|" "$here/control.in" > "$root/DEBIAN/control"
(cd "$root" && find etc -type f | sed 's|^|/|') > "$root/DEBIAN/conffiles"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/conffiles" "$root/DEBIAN/md5sums"

deb=$out/zanderlox_${version}_${arch}.deb
dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
echo "$deb"
