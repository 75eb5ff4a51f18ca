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

# The scanner names the plug-in after the path's last part, so it gets the bundle's own path
# rather than one ending in "..".
bundle=$(cd "$1" && pwd -P)

# The scanner writes its index under the user's cache folder; keep it in the scratch folder.
HOME="$scratch" XDG_CACHE_HOME="$scratch/cache" LD_LIBRARY_PATH=/usr/lib/ardour7 \
    "$scanner" -v "$bundle"

if ! grep -rqs 'Vexo' "$scratch/cache"; then
    echo "FAILED: the scanner exited cleanly but indexed no plug-in named Vexo"
    exit 1
fi

echo "Ardour's scanner indexed Vexo"
