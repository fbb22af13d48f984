#!/usr/bin/env bash
# The demo walked as a user walks it, inside Xvfb: the launcher starts the
# client, the demo account logs in, the card's balance is read, one recharge
# is paid and loaded, and the balance is read again. Each step waits for the
# window or the text it should bring and fails, with a screenshot, when it
# does not come. Exit status 0 only when every step did what it should.
# Arguments: application folder, screenshot folder, log folder, login,
# password, the card's balance before (yuan, "10.00"; empty: no terminal, the
# walk ends after the login).
set -euo pipefail
app=$1 shots=$2 logs=$3 login=$4 password=$5 before=$6
client=""
screen=$(dirname "$app")/screen.png  # the screen as last read, this walk's own
# shellcheck source=peers.sh
. "$(dirname "$0")/peers.sh"

shot() { import -window root "$shots/$1.png" && echo "run: screenshot $shots/$1.png"; }
fail() {
  echo "run: FAILED: $*" >&2
  shot failed || true
  [ -n "$client" ] && kill "$client" 2>/dev/null
  exit 1
}

# The shown client window of that width, as "x y" (dialogs without a title
# included: found by the client's process id).
window_of_width() {
  local wid
  for wid in $(xdotool search --onlyvisible --pid "$client" 2>/dev/null); do
    WIDTH='' X='' Y=''  # a window may close between the search and this
    eval "$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null)"
    [ "$WIDTH" = "$1" ] && { echo "$X $Y"; return 0; }
  done
  return 1
}
# wait_for_width WIDTH SECONDS: waits for such a window; prints "x y".
wait_for_width() {
  local deadline=$((SECONDS + $2))
  while [ "$SECONDS" -lt "$deadline" ]; do
    window_of_width "$1" && return 0
    kill -0 "$client" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
wait_gone() {
  local deadline=$((SECONDS + $2))
  while [ "$SECONDS" -lt "$deadline" ]; do
    window_of_width "$1" >/dev/null || return 0
    sleep 0.1
  done
  return 1
}
click() { xdotool mousemove "$1" "$2" click 1; }

# screen_box X Y W H CONVERT-ARGS...: a box of the screen now, in grey,
# handed to convert with the rest of the arguments; nothing when the screen
# cannot be taken.
screen_box() {
  import -window root "$screen" 2>/dev/null || return 0
  convert "$screen" -crop "$3x$4+$1+$2" +repage -colorspace Gray "${@:5}"
}

# The amount shown at X Y (a box W x H pixels of the screen), read as the
# user reads it: from the screen, by OCR.
read_amount() {
  screen_box "$@" -resize 400% -threshold 85% png:- |
    tesseract stdin stdout --psm 7 -c tessedit_char_whitelist=0123456789. 2>/dev/null | tr -d ' \n'
}
# wait_for_amount X Y W H AMOUNT SECONDS: until the screen shows AMOUNT there
# (as "12.34"; a unit after it, such as 元, reads as noise and is let be).
wait_for_amount() {
  local deadline=$((SECONDS + $6)) seen=""
  while [ "$SECONDS" -lt "$deadline" ]; do
    seen=$(read_amount "$1" "$2" "$3" "$4")
    [ "${seen:0:${#5}}" = "$5" ] && return 0
    sleep 0.5
  done
  echo "run: the screen shows \"$seen\" where $5 was expected" >&2
  return 1
}

# The Chinese text shown at X Y (a box W x H), read by OCR; a character or
# two may come out wrong.
read_text() {
  screen_box "$@" -resize 300% -threshold 60% png:- |
    tesseract stdin stdout -l chi_sim --psm 7 2>/dev/null | tr -d ' \n'
}

# wait_for_button X Y W H SECONDS: until the box shows more than a plain
# white dialog face (a button has been shown there).
wait_for_button() {
  local deadline=$(($SECONDS + $5)) mean
  while [ "$SECONDS" -lt "$deadline" ]; do
    mean=$(screen_box "$1" "$2" "$3" "$4" -format '%[fx:int(mean*100)]' info:)
    [ -n "$mean" ] && [ "$mean" -lt 97 ] && return 0
    sleep 0.3
  done
  return 1
}

# The client runs as the launcher's child: found by its program file.
client_pid() {
  local deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    program_pid "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Through the launcher, which finds nothing to update and starts the client.
if ! "$app/Start" >"$logs/client.log" 2>&1 || ! client=$(client_pid "$app/TarvoClient"); then
  fail "the launcher did not start the client; see $logs/client.log"
fi
read -r x y < <(wait_for_width 900 60) || fail "no login window"
sleep 1  # the login window paints its background
shot 01-login
click $((x + 305)) $((y + 341))
xdotool type --delay 15 "$login"
click $((x + 483)) $((y + 341))
xdotool type --delay 15 "$password"
shot 02-login-typed
xdotool key Return
read -r mx my < <(wait_for_width 1015 60) || fail "login failed: no main window"
echo "run: logged in as $login"
sleep 1
shot 03-main-window
# The automatic system check opens over the window shortly after and checks
# the PC: the demo's one terminal must pass it ("检测完成，可以正常交易"), not
# bring its warning ("检测完成，可能无法正常交易，请按提示操作", with
# "连接多个设备，请拔出其它设备" for a second terminal). Closed by its button.
# Without a terminal (not root) it can only warn, and the walk goes on.
if read -r cx cy < <(wait_for_width 640 15); then
  deadline=$((SECONDS + 60)) verdict=""
  until [ "$SECONDS" -ge "$deadline" ]; do
    verdict=$(read_text $((cx + 25)) $((cy + 130)) 430 36)
    if grep -qE '无法|可能|提示|操作' <<<"$verdict"; then
      [ -n "$before" ] && fail "the system check warns: \"$verdict\" (see its log lines)"
      echo "run: the system check warns, as it must without a terminal: \"$verdict\""
      break
    fi
    grep -qE '可以|以正常' <<<"$verdict" && { echo "run: the system check passed: \"$verdict\""; break; }
    sleep 0.5
  done
  [ "$SECONDS" -lt "$deadline" ] || fail "the system check gave no verdict (it reads \"$verdict\")"
  shot 04-system-check
  click $((cx + 640 - 20)) $((cy + 10))
  wait_gone 640 30 || fail "the system check did not close"
fi

close_client() {
  click $((mx + 1015 - 20)) $((my + 10))  # the window's close button
  local deadline=$((SECONDS + 60))  # a sanitizer build checks for leaks as it ends
  while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$client" 2>/dev/null || return 0
    sleep 0.1
  done
  fail "the client did not end when its window closed"
}
# A service link (手机缴费, at 20,416 in the window) opens its page through
# xdg-open: the demo's stand-in notes it, and only a bank page is paid.
opened() { grep -q 'ServePerson/shoujichongzhi\.html$' "$logs/opened-pages.log" 2>/dev/null; }
click $((mx + 60)) $((my + 427))
deadline=$((SECONDS + 30))
until opened; do
  [ "$SECONDS" -lt "$deadline" ] || fail "手机缴费 did not open its page; see $logs/opened-pages.log"
  sleep 0.2
done
! grep -q 'shoujichongzhi' "$logs/bank-pages.log" 2>/dev/null || fail "手机缴费's page went to the bank payer"
echo "run: 手机缴费 opened its page"

if [ -z "$before" ]; then
  close_client
  echo "run: the walk-through passed (no terminal: no card steps)"
  exit 0
fi

# The recharge page lies at (177, 165) in the window; its balance figure at
# (125, 115) in the page, its balance button at (656, 30), its recharge
# button at (557, 30).
balance_x=$((mx + 177 + 120)) balance_y=$((my + 165 + 110))
click $((mx + 177 + 656 + 45)) $((my + 165 + 30 + 16))
wait_for_amount "$balance_x" "$balance_y" 110 34 "$before" 60 || fail "the balance query did not show $before"
echo "run: the card holds $before yuan"
shot 05-balance

# A recharge of the amount the page starts with (10 yuan): the bank page is
# paid by the stand-in browser, the payment confirmed in the wait dialog.
pages_paid() { cat "$logs/bank-pages.log" 2>/dev/null | grep -c -- '-> 200$' || true; }
paid=$(pages_paid)
click $((mx + 177 + 557 + 45)) $((my + 165 + 30 + 16))
deadline=$((SECONDS + 60))
until [ "$(pages_paid)" -gt "$paid" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the bank page was not paid; see $logs/bank-pages.log"
  sleep 0.2
done
read -r wx wy < <(wait_for_width 340 30) || fail "no payment confirmation dialog"
# Its buttons (完成付款 at 212,107 in the dialog) come after a pause.
wait_for_button $((wx + 212)) $((wy + 107)) 69 22 30 || fail "the payment confirmation shows no buttons"
shot 06-bank-confirmation
click $((wx + 212 + 34)) $((wy + 107 + 11))
read -r rx ry < <(wait_for_width 400 60) || fail "no load dialog"
after=$(awk -v b="$before" 'BEGIN { printf "%.2f", b + 10 }')
wait_for_amount $((rx + 178)) $((ry + 186)) 90 24 "$after" 60 || fail "the load dialog did not show the balance $after"
echo "run: loaded 10.00 yuan: the card holds $after yuan"
shot 07-load-result
click $((rx + 215 + 40)) $((ry + 254 + 14))
wait_gone 400 30 || fail "the load dialog did not close"

click $((mx + 177 + 656 + 45)) $((my + 165 + 30 + 16))
wait_for_amount "$balance_x" "$balance_y" 110 34 "$after" 60 || fail "the balance query after the load did not show $after"
shot 08-balance-after

# 交易记录 (at 50,200 in the window) queried for today (its 查询 at 762,151)
# lists the recharge: its amount in the first row's 交易金额 column.
click $((mx + 50)) $((my + 200))
sleep 1
click $((mx + 762)) $((my + 151))
wait_for_amount $((mx + 640)) $((my + 234)) 95 24 10.00 30 || fail "交易记录 does not list today's recharge of 10.00"
echo "run: 交易记录 lists today's recharge of 10.00 yuan"
shot 09-records
close_client
rm -f "$screen"
echo "run: the walk-through passed"
