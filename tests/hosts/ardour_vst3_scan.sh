#!/bin/sh
# Ardour's own VST3 scanner indexes the built bundle, as Ardour does when it starts.
# Exits 77 (reported by ctest as skipped) when Debian's Ardour is not installed.
# Usage: ardour_vst3_scan.sh VST3_BUNDLE
set -eu

scanner=/usr/lib/ardour7/ardour-vst3-scanner

if [ ! -x "$scanner" ]; then
    echo "Ardour 7 is not installed ($scanner): skipped"
    exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The scanner writes its index under the user's cache folder; keep it in the scratch folder.
# The scanner names the bundle after the last part of its path, so it gets the path without "..".
HOME="$scratch" XDG_CACHE_HOME="$scratch/cache" LD_LIBRARY_PATH=/usr/lib/ardour7 \
    "$scanner" -v "$(realpath "$1")"

if ! grep -rqs 'Vexo' "$scratch/cache"; then
    echo "FAILED: the scanner exited cleanly but indexed no plug-in named Vexo"
    exit 1
fi

echo "Ardour's scanner indexed Vexo"
