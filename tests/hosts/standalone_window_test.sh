#!/bin/sh
# Starts the standalone application on a virtual display, checks that a window named "Vexo" appears
# and that the application is still running a few seconds later, then closes it.
xvfb_run=$1
app=$2

"$xvfb_run" -a sh -c '
    "$1" &
    pid=$!
    for i in 1 2 3 4 5 6 7 8 9 10; do
        sleep 1
        if xwininfo -root -tree 2>/dev/null | grep -q "\"Vexo\""; then
            sleep 2
            if kill -0 $pid 2>/dev/null; then
                xwininfo -root -tree | grep "\"Vexo\"" | head -n 1
                kill $pid
                wait $pid 2>/dev/null
                exit 0
            fi
            echo "the application quit after opening its window" >&2
            exit 1
        fi
        kill -0 $pid 2>/dev/null || { echo "the application quit before opening a window" >&2; exit 1; }
    done
    echo "no window named Vexo appeared" >&2
    kill $pid 2>/dev/null
    exit 1
' sh "$app"
