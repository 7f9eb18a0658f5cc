#!/usr/bin/env bash
# Installs the built programs with their manual pages, desktop entry, metainfo and icons, and
# removes exactly that again. Builds nothing and installs no package: `make install` builds first.
#
#   install.sh install BUILD PREFIX     (honours DESTDIR, as `make install DESTDIR=...` passes it)
#   install.sh uninstall BUILD
#
# CMake's install lists the files it wrote (BUILD/install_manifest.txt, copied to
# installed_files.txt), but not the folders it had to create for them. So the install first runs
# into a scratch folder, and every folder found there that does not yet exist at the destination
# is noted in installed_folders.txt; the uninstall removes the listed files, then those folders
# once they are empty, deepest first. Folders that existed before (/usr/local/bin, a theme's size
# folders) are never removed. Both lists live in BUILD, or in QUENVO_INSTALL_RECORDS when set (the
# install test keeps its own, so it never disturbs a real install's lists).
set -euo pipefail

usage() {
  echo "usage: $0 install BUILD PREFIX | uninstall BUILD" >&2
  exit 2
}

[ $# -ge 2 ] || usage
action=$1
build=$2
records=${QUENVO_INSTALL_RECORDS:-$build}
files="$records/installed_files.txt"
folders="$records/installed_folders.txt"

case "$action" in
  install)
    [ $# -eq 3 ] || usage
    prefix=$3
    case "$prefix" in /*) ;; *) echo "PREFIX must be an absolute path: $prefix" >&2; exit 2 ;; esac
    destdir=${DESTDIR:-}
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    DESTDIR="$scratch" cmake --install "$build" --prefix "$prefix" >/dev/null
    new_folders=()
    while IFS= read -r folder; do
      [ -d "$destdir$folder" ] || new_folders+=("$destdir$folder")
    done < <(cd "$scratch" && find . -mindepth 1 -type d | sed 's|^\.||' | sort)
    DESTDIR="$destdir" cmake --install "$build" --prefix "$prefix"
    # Kept apart from CMake's own list, which the next `cmake --install` of this build replaces.
    # CMake lists the paths without DESTDIR; they are kept with it, as the files lie.
    { [ -f "$files" ] && cat "$files"
      while IFS= read -r file || [ -n "$file" ]; do  # its last line has no line end
        case "$file" in "$destdir"/*) echo "$file" ;; ?*) echo "$destdir$file" ;; esac
      done < "$build/install_manifest.txt"
    } | sort -u > "$files.new"
    mv "$files.new" "$files"
    # Kept across installs, so installing twice and uninstalling once still removes every folder.
    { [ -f "$folders" ] && cat "$folders"; printf '%s\n' "${new_folders[@]}"; } \
      | sed '/^$/d' | sort -u > "$folders.new"
    mv "$folders.new" "$folders"
    ;;
  uninstall)
    [ $# -eq 2 ] || usage
    if [ ! -f "$files" ]; then
      echo "nothing to uninstall: $files is missing (was it installed from $build?)" >&2
      exit 1
    fi
    while IFS= read -r file || [ -n "$file" ]; do
      [ -n "$file" ] || continue
      if [ -f "$file" ] || [ -L "$file" ]; then
        rm -f -- "$file"
        echo "-- Removed: $file"
      fi
    done < "$files"
    if [ -f "$folders" ]; then
      # Deepest first, so a folder's subfolders are gone before it.
      sort -r "$folders" | while IFS= read -r folder; do
        [ -n "$folder" ] && rmdir -- "$folder" 2>/dev/null && echo "-- Removed: $folder/" || true
      done
    fi
    rm -f -- "$files" "$folders"
    ;;
  *)
    usage
    ;;
esac
