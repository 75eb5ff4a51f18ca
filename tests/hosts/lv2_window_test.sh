#!/bin/sh
# Opens the plug-in's window in a real LV2 host (jalv.gtk3 on a dummy JACK server) on a virtual
# display and checks that the host embeds a window of the design's proportions.
#   lv2_window_test.sh XVFB_RUN LV2_DIR URI
xvfb_run=$1
lv2_dir=$2
uri=$3

"$xvfb_run" -a sh -c '
    server=vexo-test-$$
    export JACK_DEFAULT_SERVER=$server
    jackd --no-realtime -n "$server" -d dummy -r 48000 -p 512 >/dev/null 2>&1 &
    jack=$!
    sleep 2
    LV2_PATH="$1" jalv.gtk3 -n "$server" "$2" >/dev/null 2>&1 &
    host=$!
    found=""
    for i in 1 2 3 4 5 6 7 8 9 10 11 12; do
        sleep 1
        found=$(xwininfo -root -tree 2>/dev/null | grep "\"Vexo\": (\"jalv" | head -n 1)
        [ -n "$found" ] && break
    done
    kill $host $jack 2>/dev/null
    wait 2>/dev/null
    if [ -z "$found" ]; then
        echo "no Vexo window appeared in the host" >&2
        exit 1
    fi
    echo "$found"
    size=$(echo "$found" | grep -o "[0-9]*x[0-9]*+" | head -n 1 | tr -d +)
    width=${size%x*}
    height=${size#*x}
    # The window keeps 999:848 within a pixel and lies between 249 and 999 pixels wide.
    [ "$width" -ge 249 ] && [ "$width" -le 999 ] && [ $(( (width * 848 - height * 999) * (width * 848 - height * 999) )) -le $(( 999 * 999 )) ] || {
        echo "unexpected window size $size" >&2
        exit 1
    }
' sh "$lv2_dir" "$uri"
