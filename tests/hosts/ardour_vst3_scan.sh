#!/bin/sh
# Ardour's own VST3 scanner indexes the built bundle, as Ardour does when it starts, and finds
# Vexo under its class ID.
# Usage: ardour_vst3_scan.sh SCANNER VST3_BUNDLE
set -eu

scanner=$1
vexo_id=ABCDEF019182FAEB4D7277745665786F

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The scanner writes its index under the user's cache folder; keep it in the scratch folder.
HOME="$scratch" XDG_CACHE_HOME="$scratch/cache" LD_LIBRARY_PATH=/usr/lib/ardour7 \
    "$scanner" -v "$2"

if ! grep -rqs "uid=\"$vexo_id\" name=\"Vexo\" vendor=\"Marrowtone\"" "$scratch/cache"; then
    echo "FAILED: the scanner exited cleanly but did not index Vexo ($vexo_id)"
    exit 1
fi

echo "Ardour's scanner indexed Vexo ($vexo_id)"
