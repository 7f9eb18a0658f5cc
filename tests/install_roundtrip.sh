#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR with PREFIX /usr, checks the installed files (both
# programs, the manual pages, desktop entry, metainfo, hicolor icons with the scalable one, no
# macOS or Windows icon), runs the installed programs' --version, then uninstalls and checks that
# the scratch folder is empty again.
#
#   install_roundtrip.sh BUILD        (run from the source folder)
set -euo pipefail
build=$(cd "$1" && pwd)
app_id=com.quenvo.Quenvo
dest=$(mktemp -d)
records=$(mktemp -d)
trap 'rm -rf "$dest" "$records"' EXIT
export QUENVO_INSTALL_RECORDS="$records"

DESTDIR="$dest" ./scripts/install.sh install "$build" /usr >/dev/null

expected=$(sort <<LIST
/usr/bin/quenvo
/usr/bin/quenvo-cli
/usr/libexec/quenvo/quenvo-photo-worker
/usr/share/applications/$app_id.desktop
/usr/share/icons/hicolor/128x128/apps/$app_id.png
/usr/share/icons/hicolor/16x16/apps/$app_id.png
/usr/share/icons/hicolor/24x24/apps/$app_id.png
/usr/share/icons/hicolor/256x256/apps/$app_id.png
/usr/share/icons/hicolor/32x32/apps/$app_id.png
/usr/share/icons/hicolor/48x48/apps/$app_id.png
/usr/share/icons/hicolor/512x512/apps/$app_id.png
/usr/share/icons/hicolor/64x64/apps/$app_id.png
/usr/share/icons/hicolor/scalable/apps/$app_id.svg
/usr/share/man/man1/quenvo-cli.1
/usr/share/man/man1/quenvo.1
/usr/share/metainfo/$app_id.metainfo.xml
LIST
)
installed=$(cd "$dest" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\.||' | sort)
if [ "$installed" != "$expected" ]; then
  echo "installed files differ from the expected ones:"
  diff <(echo "$expected") <(echo "$installed") || true
  exit 1
fi

# Each PNG is the size its folder names.
for png in "$dest"/usr/share/icons/hicolor/*x*/apps/$app_id.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  actual=$(od -An -tu1 -j16 -N8 "$png" | awk '{ printf "%dx%d", $3*256+$4, $7*256+$8 }')
  [ "$actual" = "$size" ] || { echo "$png is $actual, not $size"; exit 1; }
done

"$dest/usr/bin/quenvo-cli" --version | grep -qx 'quenvo-cli [0-9.]*'
env -u DISPLAY -u WAYLAND_DISPLAY "$dest/usr/bin/quenvo" --version | grep -qx 'quenvo [0-9.]*'
desktop-file-validate "$dest/usr/share/applications/$app_id.desktop"

# The installed scanner finds its photo worker in libexec and reads a photo with it.
shoot=$(mktemp -d)
trap 'rm -rf "$dest" "$records" "$shoot"' EXIT
/usr/bin/python3 -c "from PIL import Image; Image.new('RGB', (96, 64), (90, 120, 150)).save('$shoot/a.jpg')"
XDG_CACHE_HOME="$shoot/cache" "$dest/usr/bin/quenvo-cli" scan_folder "{\"folder\": \"$shoot\"}" 2>/dev/null \
  | grep -q '"unreadable":\[\]' || { echo "the installed quenvo-cli could not read a photo"; exit 1; }

./scripts/install.sh uninstall "$build" >/dev/null
left=$(cd "$dest" && find . -mindepth 1)
if [ -n "$left" ]; then
  echo "left behind after uninstall:"
  echo "$left"
  exit 1
fi
echo "installed and removed $(echo "$expected" | wc -l) files"
