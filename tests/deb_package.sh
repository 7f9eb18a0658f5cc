#!/usr/bin/env bash
# Builds the Debian package from the build into a scratch folder, lets lintian judge it, unpacks
# it into a scratch root and checks it there: the same files as `make install` with PREFIX /usr
# (manual pages compressed, plus the copyright file and changelog), a Depends worked out from the
# programs with the landmark model's package added, a copyright file naming the page's npm
# packages, a valid metainfo, and the unpacked quenvo-cli scanning a photo with the unpacked photo
# worker. Installs nothing into the system; every scratch folder is removed at the end.
#
#   deb_package.sh BUILD        (run from the source folder)
set -euo pipefail
build=$(cd "$1" && pwd)
app_id=com.quenvo.Quenvo
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "$@" >&2
  exit 1
}

deb=$(./scripts/build-deb.sh "$build" "$scratch/out")
version=$("$build/quenvo-cli" --version | sed 's/^quenvo-cli //')
[ "$deb" = "$scratch/out/quenvo_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "the package is $deb, not named after version $version"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"

lintian --fail-on error,warning --tag-display-limit 0 "$deb"

# Depends: what dpkg-shlibdeps found for the programs' libraries, the HEIF library they load on
# first use, and the landmark model's package.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libwebkit2gtk-4.1-0 libexiv2-27 libdlib19.1 libheif1 libdlib-data; do
  grep -Eq "(^|, )$package( |,|$)" <<< "$depends" || fail "Depends lacks $package: $depends"
done
# Every package it names exists (each is installed here, where the programs were built and run).
for package in $(sed 's/([^)]*)//g; s/|[^,]*//g; s/,/ /g' <<< "$depends"); do
  dpkg-query -W "$package" >/dev/null 2>&1 || fail "Depends names $package, which is not installed"
done

# Owned by root, files not writable by others, the programs stripped.
if dpkg-deb -c "$deb" | awk '$2 != "root/root" || $1 ~ /w.$/' | grep .; then
  fail "the files above are not root/root or are writable by others"
fi

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for program in usr/bin/quenvo usr/bin/quenvo-cli usr/libexec/quenvo/quenvo-photo-worker; do
  file "$root/$program" | grep -q ', stripped' || fail "$program is not stripped"
done

# The same files as `make install`, with the manual pages compressed and the package's documents.
install="$scratch/install"
QUENVO_INSTALL_RECORDS="$scratch" DESTDIR="$install" ./scripts/install.sh install "$build" /usr >/dev/null
expected=$(
  cd "$install" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\.||; s|^/usr/share/man/.*|&.gz|'
  printf '%s\n' /usr/share/doc/quenvo/copyright /usr/share/doc/quenvo/changelog.gz
)
packaged=$(cd "$root" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\.||')
if [ "$(sort <<< "$packaged")" != "$(sort <<< "$expected")" ]; then
  echo "the package's files differ from make install's (< install, > package):"
  diff <(sort <<< "$expected") <(sort <<< "$packaged") || true
  exit 1
fi
grep -q "^/usr/libexec/quenvo/quenvo-photo-worker$" <<< "$packaged" || fail "no photo worker in libexec"

appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
  fail "the packaged metainfo does not validate"
zcat "$root/usr/share/man/man1/quenvo-cli.1.gz" | grep -q '^\.TH' || fail "quenvo-cli.1.gz is no manual page"

# The copyright file names each npm package the page is built with, and none of its build tools.
copyright="$root/usr/share/doc/quenvo/copyright"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$copyright" ||
  fail "the copyright file is not in the machine-readable format"
while read -r package dev; do
  if [ "$dev" = true ]; then
    grep -q "^Files: ui/node_modules/$package/\*$" "$copyright" && fail "a build tool is named: $package"
  else
    grep -q "^Files: ui/node_modules/$package/\*$" "$copyright" || fail "the page's $package is not named"
  fi
done < <(node -e '
  for (const [path, entry] of Object.entries(require("./ui/package-lock.json").packages))
    if (path) console.log(path.replace(/^node_modules\//, ""), entry.dev === true);')

# The unpacked programs run, and quenvo-cli reads a photo with the unpacked worker: with that
# worker taken away, the same scan can no longer read it.
"$root/usr/bin/quenvo-cli" --version | grep -qx "quenvo-cli $version"
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/quenvo" --version | grep -qx "quenvo $version"
shoot="$scratch/shoot"
mkdir "$shoot"
/usr/bin/python3 -c "from PIL import Image; Image.new('RGB', (96, 64), (90, 120, 150)).save('$shoot/a.jpg')"
scan() {
  XDG_CACHE_HOME="$scratch/cache" "$root/usr/bin/quenvo-cli" scan_folder "{\"folder\": \"$shoot\"}" 2>/dev/null
}
scan | grep -q '"unreadable":\[\]' || fail "the unpacked quenvo-cli could not read a photo"
rm -rf "$scratch/cache"
mv "$root/usr/libexec/quenvo/quenvo-photo-worker" "$scratch/"
if scan | grep -q '"unreadable":\[\]'; then
  fail "the unpacked quenvo-cli read the photo without the unpacked worker"
fi

# Removed: the scratch root goes with the rest at exit.
echo "$(basename "$deb"): $(wc -l <<< "$packaged") files, lintian clean, scan read a photo"
