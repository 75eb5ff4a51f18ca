#!/usr/bin/env bash
# Copies the two embedded fonts from Debian's font packages into resources/, each with its
# licence beside it. Needs fonts-dseg and fonts-dejavu-core (both in scripts/setup).
set -euo pipefail

resources="$(cd "$(dirname "$0")/../.." && pwd)/resources"

copy_font()
{
    local source="$1" package="$2" target="$3"
    cp "$source" "$resources/$target.ttf"
    {
        echo "$target.ttf is $(basename "$source") from the Debian package $package,"
        echo "copied unchanged. Its copyright and licence follow."
        echo
        cat "/usr/share/doc/$package/copyright"
    } > "$resources/$target.LICENSE.txt"
}

# The rate read-out shows "44100 Hz ": the fourteen-segment face draws H and z legibly,
# where the seven-segment faces turn them into "h" and "2".
copy_font /usr/share/fonts/truetype/dseg/DSEG14Classic-Bold.ttf fonts-dseg jd_lcd_rounded
copy_font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf fonts-dejavu-core basic_sans_serif_7
