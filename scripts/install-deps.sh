#!/usr/bin/env bash
# Installs the Debian packages and the page's npm packages that building and testing need;
# `--bench` adds what the benchmarks need besides (Chromium, for the page benchmark).
# Idempotent: when everything is present it runs no apt-get at all and returns in a moment.
set -euo pipefail
cd "$(dirname "$0")/.."

# Build and run
PACKAGES=(
  build-essential cmake pkg-config git
  nlohmann-json3-dev libgtest-dev
  libjpeg62-turbo-dev libpng-dev libwebp-dev libtiff-dev
  libexiv2-dev libheif-dev libtbb-dev libssl-dev libbrotli-dev brotli
  # RAW files decoded from their sensor data; dcraw_emu is the RAW benchmark's yardstick
  libraw-dev libraw-bin
  # faces: dlib's detector and its 68-point landmark model
  libdlib-dev libdlib-data
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # end-to-end tests: the real window under a virtual display, driven over WebDriver, and real
  # mouse input (a double-click at a person's pace) through xdotool
  webkit2gtk-driver xvfb xauth fonts-noto-cjk fonts-noto-color-emoji xdotool
  # the window tests count windows (xwininfo) on a private session bus (dbus-run-session);
  # the placeholder page, shown until ui/ is built, borrows its font from fonts-dejavu-web
  x11-utils dbus fonts-dejavu-web
  # test fixtures: real photographs and the tools that derive shoots from them
  python3 python3-pil exiv2 libjpeg-turbo-progs
  # a second reader of XMP: the rating tests read embedded packets and sidecars back with exiftool
  libimage-exiftool-perl
  # desktop integration: icons rendered from their SVG source, and the validators of the desktop
  # entry, the AppStream metainfo and the manual pages; script(1) gives the CLI tests a terminal
  librsvg2-bin desktop-file-utils appstream groff-base bsdutils
  # the Debian package: built with dpkg-deb, its Depends from dpkg-shlibdeps, judged by lintian;
  # its test tells stripped programs by file(1)
  dpkg-dev lintian file
  # HEIF test shoots are encoded with heif-enc
  libheif-examples
  # the layout check of the C++ sources
  clang-format
)
[ "${1:-}" = "--bench" ] && PACKAGES+=(chromium)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "installing: ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's build tools (Vite 8, Vitest) need Node.js 20.19 or newer; say so plainly rather than
# failing later inside the page build.
node_version=$(node -p 'process.versions.node' 2>/dev/null || echo 0)
node_major=${node_version%%.*}
if [ "$node_major" -lt 20 ]; then
  echo "Node.js 20 or newer is needed to build the page (found $node_version)." >&2
  exit 1
fi

# The page's packages, exactly as the lockfile records them; skipped when already in place.
if [ -f ui/package-lock.json ]; then
  if [ ! -f ui/node_modules/.package-lock.json ] || ! cmp -s ui/package-lock.json ui/node_modules/.lock-stamp; then
    (cd ui && npm ci --no-audit --no-fund --loglevel=error)
    cp ui/package-lock.json ui/node_modules/.lock-stamp
  fi
fi
