#!/usr/bin/env bash
# Builds the Debian package quenvo_VERSION_ARCH.deb from a built tree, without a source package:
# the files `make install` installs (PREFIX /usr, binaries stripped, manual pages compressed), the
# copyright file and changelog, and a control file whose Depends dpkg-shlibdeps works out from the
# programs, with the packages they read data from (packaging/control) added.
#
#   build-deb.sh BUILD OUTDIR        (prints the path of the package it wrote)
#
# The version is the build's project version, which CMake reads from core/app_info.hpp; the
# changelog's date is that version's release date in the AppStream metainfo.
set -euo pipefail
cd "$(dirname "$0")/.."

[ $# -eq 2 ] || { echo "usage: $0 BUILD OUTDIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }
# The package carries the real page; a build of the placeholder page is not one to ship.
[ -f "$build/shell/gtk/page-ui.stamp" ] ||
  { echo "$build has not built the page from ui/" >&2; exit 1; }
metainfo=$(echo "$build"/data/*.metainfo.xml)
release_date=$(sed -n "s/.*<release version=\"$version\" date=\"\([0-9-]*\)\".*/\1/p" "$metainfo")
[ -n "$release_date" ] || { echo "$metainfo has no release $version" >&2; exit 1; }
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
maintainer=$(sed -n 's/^Maintainer: //p' packaging/control)

umask 022
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dpkg-shlibdeps expects the files in debian/PACKAGE, below a debian/ folder of its own.
root="$work/debian/quenvo"
doc="$root/usr/share/doc/quenvo"

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
mapfile -t programs < <(find "$root" -type f -perm -u+x | sort)
# As Debian's own packages strip them: the symbols, and the sections only a build needs.
strip --remove-section=.comment --remove-section=.note "${programs[@]}"
gzip -9n "$root"/usr/share/man/man*/*
mkdir -p "$doc"

# A native package (the packaging lives with the code), so its changelog is changelog.gz; one
# entry for the version being packaged, dated by its release.
cat > "$work/debian/changelog" <<CHANGELOG
quenvo ($version) bookworm; urgency=medium

  * Quenvo $version.

 -- $maintainer  $(LC_ALL=C date -u -R -d "$release_date")
CHANGELOG
gzip -9n < "$work/debian/changelog" > "$doc/changelog.gz"

# The page's npm packages: those of the lockfile that are no development tool, which are the ones
# the page's build can bundle. Each is named with the licence its lockfile entry gives and the
# copyright line of its licence file; packaging/copyright.in holds the licence texts and the
# paragraphs that narrow a package's licence for the files the page takes from it.
npm_packages=$(cd ui && node --input-type=module <<'JS'
import { readFileSync, readdirSync } from "node:fs";
const lock = JSON.parse(readFileSync("package-lock.json", "utf8"));
for (const [path, entry] of Object.entries(lock.packages)) {
  if (!path || entry.dev) continue;
  const licenceFile = readdirSync(path).find((name) => /^licen[cs]e/i.test(name));
  const text = licenceFile ? readFileSync(`${path}/${licenceFile}`, "utf8") : "";
  const line = text.split("\n").find((l) => /^\s*copyright\b/i.test(l) && /\d|\(c\)|©/i.test(l));
  if (!line) throw new Error(`${path}: no copyright line in a licence file`);
  const holder = line.replace(/^\s*copyright\s*(\(c\)|©)?\s*/i, "").trim();
  console.log(`Files: ui/${path}/*`);
  console.log(`Copyright: ${holder}`);
  // Debian's name for the MIT licence is Expat.
  console.log(`License: ${entry.license === "MIT" ? "Expat" : entry.license}`);
  const name = path.replace(/.*node_modules\//, "");
  console.log(`Comment: npm package ${name} ${entry.version}, bundled into the page.\n`);
}
JS
)
for licence in $(sed -n 's/^License: //p' <<< "$npm_packages" | sort -u); do
  grep -qx "License: $licence" packaging/copyright.in || {
    echo "packaging/copyright.in lacks the text of $licence, the licence of a page package" >&2
    exit 1
  }
done
awk -v npm="$npm_packages" '$0 == "@NPM_PACKAGES@" { print npm; next } { print }' \
  packaging/copyright.in > "$doc/copyright"

cp packaging/control "$work/debian/control"
mkdir "$root/DEBIAN"
(
  cd "$work"
  dpkg-shlibdeps -Tdebian/substvars "${programs[@]#"$work/"}"
  dpkg-gencontrol -pquenvo -Pdebian/quenvo -Tdebian/substvars -fdebian/files
)

# Every file dated by the release, so that the same build packs into the same bytes.
find "$root" -exec touch -h -d "$release_date 00:00:00 UTC" {} +
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
deb="$out/quenvo_${version}_${arch}.deb"
SOURCE_DATE_EPOCH=$(date -u -d "$release_date" +%s) \
  dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
