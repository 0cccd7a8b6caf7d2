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

export NORVALE_HOME=$work/home NORVALE_PASSWORD=secret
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

# The tip of the day comes first (DayHint is on in a new installation).
# It is taken with the main window around it, 780 pixels wide.
hint=$(window "每日提示")
sleep 2
eval "$(xdotool getwindowgeometry --shell "$hint")"
left=$((390 - WIDTH / 2))
import -window root -crop "780x$((HEIGHT + 120))+$((X + WIDTH / 2 - 390))+$((Y - 60))" +repage "$out/dayhint.png"
# The virtual display has no window manager: a frame marks the window.
convert "$out/dayhint.png" -fill none -stroke '#4a6a9a' -strokewidth 2 \
    -draw "rectangle $((left - 1)),59 $((left + WIDTH)),$((60 + HEIGHT))" "$out/dayhint.png"
xdotool windowactivate --sync "$hint" 2>/dev/null || xdotool windowfocus "$hint"
xdotool key Escape

main=$(window "星岚客户关系管理系统")
xdotool windowsize "$main" 1200 760
sleep 2
shot "$main" main

# F1 opens this manual (a click first gives the window the keyboard).
click "$main" 600 400
xdotool key F1
help=$(window "Norvale帮助")
shot "$help" help
xdotool key Escape
sleep 1

# The query window from the first button of the tool bar.
click "$main" 24 36
query=$(window "^查询$")
shot "$query" query
xdotool key Escape
sleep 1

# The record editor of the second customer of the list (its title: company - name).
click "$main" 350 188 2
editor=$(window " - ")
shot "$editor" editor
# Letters in a number field are refused with a message.
click "$editor" 190 14
sleep 1
click "$editor" 330 76
xdotool key ctrl+a
xdotool type --delay 40 "12x"
click "$editor" 278 565
sleep 1
eval "$(xdotool getwindowgeometry --shell "$editor")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/refused.png"
xdotool key Return

# Quick queries and reminders: three schemes, two of them marked as reminders of the
# manager, then a new start (the reminder window comes at start).
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
NORVALE_PASSWORD=secret "$build/app/norvale-cli" --db "$db" --user manager sql >/dev/null <<'SQL'
insert into querydescription (name, condition, remark, usercode) values ('生日在※※天内', '(cast(strftime(''%j'', strftime(''%Y'',''now'') || substr(cm_birtdate,5,6)) as integer) - cast(strftime(''%j'',''now'') as integer)) between 0 and (1)', '<0>生日在几天之内的顾客', '0.001');
insert into querydescription (name, condition, remark, usercode) values ('持会员卡的顾客', 'cm_cardno <> ''''', '<0>有会员卡号的顾客', '0.001');
insert into querydescription (name, condition, remark, usercode) values ('今年新增', 'cm_input_d >= strftime(''%Y'',''now'') || ''-01-01''', '', 'manager');
insert into user_defined (emp_code, paramname, paramvalue) select 'manager', 'query_' || id, '7' from querydescription where name='生日在※※天内';
insert into user_defined (emp_code, paramname, paramvalue) select 'manager', 'query_' || id, '' from querydescription where name<>'生日在※※天内';
SQL
"$build/app/norvale" --db "$db" >/dev/null 2>&1 &
app=$!
login=$(window "用户登录")
xdotool windowactivate --sync "$login" 2>/dev/null || xdotool windowfocus "$login"
xdotool type --delay 40 "secret"
xdotool key Return
main=$(window "星岚客户关系管理系统")
xdotool windowsize "$main" 1200 760
sleep 3
click "$main" 105 727            # the section "快捷查询"
sleep 1
prompt=$(window "自动提醒")
click "$prompt" 125 172          # "设置(&S)"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$main")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/reminders.png"
xdotool key Escape

# Wide pictures are made smaller so that the help window shows them whole.
for picture in "$out"/*.png; do
    convert "$picture" -resize '780x>' "$picture"
done
echo "pictures are in $out"
