#!/bin/sh
# The standalone application on a virtual display, used with the mouse: a click on Save opens a
# "Save Preset" chooser even where the desktop's chooser programs are broken (a zenity on PATH that
# fails at once, as in many hosts' environments), and confirming it saves the preset.
#   standalone_dialog_test.sh XVFB_RUN APP SCRATCH_DIR [SCREENSHOT.png]
xvfb_run=$1
app=$2
scratch=$3
screenshot=${4:-}

rm -rf "$scratch" && mkdir -p "$scratch/bin" "$scratch/home" || exit 1
printf '#!/bin/sh\nexit 1\n' > "$scratch/bin/zenity"
printf '#!/bin/sh\nexit 1\n' > "$scratch/bin/kdialog"
chmod +x "$scratch/bin/zenity" "$scratch/bin/kdialog"

HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" PATH="$scratch/bin:$PATH" \
"$xvfb_run" -a -s "-screen 0 1600x1200x24" sh -c '
    app=$1; screenshot=$2
    presets="$XDG_CONFIG_HOME/Application Support/Marrowtone/Presets/Vexo"
    "$app" &
    pid=$!
    trap "kill $pid 2>/dev/null" EXIT

    window=""
    for i in $(seq 1 20); do
        sleep 0.5
        window=$(xdotool search --onlyvisible --name "^Vexo$" 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
    done
    [ -n "$window" ] || { echo "no window named Vexo appeared" >&2; exit 1; }
    sleep 1

    # The window opens at the full design on this screen, the plug-in at the bottom of the
    # application window (the standalone puts its own bar above it); Save sits at 677, 53 of the
    # 999 x 848 design.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" -ge 999 ] || { echo "the window opened $WIDTH wide, not at the full design" >&2; exit 1; }
    top=$((Y + HEIGHT - 848))
    xdotool mousemove $((X + 677)) $((top + 53)) click 1

    dialog=""
    for i in $(seq 1 20); do
        sleep 0.5
        dialog=$(xdotool search --onlyvisible --name "^Save Preset$" 2>/dev/null | head -n 1)
        [ -n "$dialog" ] && break
    done
    [ -n "$dialog" ] || { echo "clicking Save opened no Save Preset window" >&2; exit 1; }
    [ -n "$screenshot" ] && import -window root "$screenshot"

    # The chooser offers a free name in the preset folder; Save (Return) takes it.
    xdotool windowactivate --sync "$dialog" 2>/dev/null
    xdotool key Return
    for i in $(seq 1 20); do
        sleep 0.5
        [ -f "$presets/New Preset.rcp" ] && { echo "saved $presets/New Preset.rcp through the window"; exit 0; }
    done
    echo "the chooser saved nothing; the folder holds:" >&2
    ls -la "$presets" >&2
    exit 1
' sh "$app" "$screenshot"
