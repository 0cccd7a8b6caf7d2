#!/usr/bin/env bash
# Makes the pictures of the user manual (docs/manual/img/) from the real program on a
# virtual display, so they show the program as it is. Needs a built program (build/ or
# BUILD_DIR) and Xvfb, xdotool and ImageMagick:
#   sudo apt-get install xvfb xdotool imagemagick
# Usage: bash scripts/manual-screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build}
out=$root/docs/manual/img
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (sudo apt-get install xvfb xdotool imagemagick)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/norvale-manual.XXXXXX)
display=:${MANUAL_DISPLAY:-93}
cleanup() {
    [[ -n ${app:-} ]] && kill "$app" 2>/dev/null || true
    [[ -n ${xvfb:-} ]] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export NORVALE_HOME=$work/home LANG=zh_CN.UTF-8 NORVALE_PASSWORD=secret
db=$work/shop.db
"$build/app/norvale-cli" --db "$db" init --admin-password secret >/dev/null
"$build/app/norvale-cli" --db "$db" --user manager demo --customers 300 >/dev/null
unset NORVALE_PASSWORD

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
sleep 1

# Waits for a window whose title contains $1 and prints its id.
window() {
    for _ in $(seq 1 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)
        [[ -n $id ]] && { echo "$id"; return 0; }
        sleep 0.2
    done
    echo "no window '$1'" >&2
    return 1
}
shot() {  # window id, picture name
    sleep 1
    import -window "$1" "$out/$2.png"
    echo "$out/$2.png"
}
# Clicks at a point given relative to a window's top-left corner.
click() {  # window id, x, y, [repeat]
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + $2)) $((Y + $3)) click --repeat "${4:-1}" --delay 80 1
}

mkdir -p "$out"
"$build/app/norvale" --db "$db" >/dev/null 2>&1 &
app=$!
login=$(window "用户登录")
xdotool windowactivate --sync "$login" 2>/dev/null || xdotool windowfocus "$login"
xdotool type --delay 40 "secret"
shot "$login" login
xdotool key Return

main=$(window "星岚")
xdotool windowsize "$main" 1200 760
sleep 2
shot "$main" main

# The record editor of the first customer of the list.
click "$main" ${GRID_X:-420} ${GRID_Y:-150} 2
editor=$(window "${EDITOR_TITLE:-客户}")
shot "$editor" editor
xdotool key Escape
sleep 1

# F1: the manual itself.
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key F1
help=$(window "Norvale帮助")
shot "$help" help
echo "pictures are in $out"
