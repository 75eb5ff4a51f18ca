#!/usr/bin/env bash
# Puts the two embedded fonts from Debian's font packages into resources/, each with its licence
# beside it: the LCD face shrunk by make_lcd_font.py, the sans face unchanged. Needs fonts-dseg,
# fonts-dejavu-core and python3-fonttools (all in scripts/setup).
set -euo pipefail

tools="$(cd "$(dirname "$0")" && pwd)"
resources="$(cd "$tools/../.." && pwd)/resources"

# Writes the licence of $package beside $target.ttf, after a note on where the file came from.
write_licence()
{
    local package="$1" target="$2" origin="$3"
    {
        echo "$origin Its copyright and licence follow."
        echo
        cat "/usr/share/doc/$package/copyright"
    } > "$resources/$target.LICENSE.txt"
}

copy_font()
{
    local source="$1" package="$2" target="$3"
    cp "$source" "$resources/$target.ttf"
    write_licence "$package" "$target" \
        "$target.ttf is $(basename "$source") from the Debian package $package,
copied unchanged."
}

# The rate read-out shows "44100 Hz ": the fourteen-segment face draws H and z legibly,
# where the seven-segment faces turn them into "h" and "2".
lcd_source=/usr/share/fonts/truetype/dseg/DSEG14Classic-Bold.ttf
/usr/bin/python3 "$tools/make_lcd_font.py" "$lcd_source" "$resources/jd_lcd_rounded.ttf"
write_licence fonts-dseg jd_lcd_rounded \
    "jd_lcd_rounded.ttf is a modified version of $(basename "$lcd_source") from the Debian package
fonts-dseg, made by tools/assets/make_lcd_font.py: its outlines, advance widths and metrics are
scaled down so that the text fits the plug-in's sample-rate read-out, its hinting instructions
are removed, and it is renamed \"Vexo LCD\" because the licence reserves the name \"DSEG\"
for the original."

copy_font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf fonts-dejavu-core basic_sans_serif_7
