# What a user does with the client on an X display, step by step, for the
# demo's walk-through and the system tests: find its windows, click, type,
# and read what it shows off the screen (OCR), each step waiting for the
# window or the text it should bring. Source it after setting `shots` (the
# screenshot folder), `logs` (the run's logs) and `screen` (a scratch file
# for the screen); `step_name` prefixes what it prints (default "run").
# A step that fails calls `fail`, which prints why, takes a screenshot
# (failed.png), ends the client and exits 1.
# shellcheck source=peers.sh
. "$(dirname "${BASH_SOURCE[0]}")/peers.sh"

client=""
step_name=${step_name:-run}
# tesseract starts a thread per processor by default; several OCRs at once on
# a busy machine then take minutes instead of seconds.
export OMP_THREAD_LIMIT=1

shot() { import -window root "$shots/$1.png" && echo "$step_name: screenshot $shots/$1.png"; }
fail() {
  echo "$step_name: FAILED: $*" >&2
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
  while :; do
    window_of_width "$1" && return 0
    alive "$client" || return 1
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
wait_gone() {
  local deadline=$((SECONDS + $2))
  while :; do
    window_of_width "$1" >/dev/null || return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
click() { xdotool mousemove "$1" "$2" click 1; }
double_click() { xdotool mousemove "$1" "$2" click --repeat 2 --delay 80 1; }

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
# A reading taken before the deadline counts, however long it took.
wait_for_amount() {
  local deadline=$((SECONDS + $6)) seen=""
  while :; do
    seen=$(read_amount "$1" "$2" "$3" "$4")
    [ "${seen:0:${#5}}" = "$5" ] && return 0
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.5
  done
  echo "$step_name: the screen shows \"$seen\" where $5 was expected" >&2
  return 1
}

# wait_for_digits X Y W H DIGITS SECONDS: until the digits shown there (by
# OCR, everything else left out) are DIGITS, such as a date's.
wait_for_digits() {
  local deadline=$((SECONDS + $6)) seen=""
  while :; do
    seen=$(read_amount "$1" "$2" "$3" "$4" | tr -cd 0-9)
    [ "$seen" = "$5" ] && return 0
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.5
  done
  echo "$step_name: the screen shows \"$seen\" where the digits $5 were expected" >&2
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
  local deadline=$((SECONDS + $5)) mean
  while :; do
    mean=$(screen_box "$1" "$2" "$3" "$4" -format '%[fx:int(mean*100)]' info:)
    [ -n "$mean" ] && [ "$mean" -lt 97 ] && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.3
  done
}

# start_client CLIENT COMMAND...: runs COMMAND (the folder's launcher, which
# finds nothing to update and starts the client, or the demo's start-client)
# and finds the client by its program file CLIENT; sets `client`. A launcher
# that ends with a failure, or shows a box instead of starting the client,
# fails the step.
start_client() {
  local program=$1 launcher status deadline=$((SECONDS + 60))
  shift
  "$@" >>"$logs/client.log" 2>&1 &
  launcher=$!
  until client=$(program_pid "$program"); do
    if [ -n "$launcher" ] && ! alive "$launcher"; then
      status=0
      wait "$launcher" || status=$?
      [ "$status" -eq 0 ] || fail "the launcher ended with $status; see $logs/client.log"
      launcher=""
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      [ -n "$launcher" ] && kill "$launcher" 2>/dev/null
      fail "the launcher started no client; see $logs/client.log"
    fi
    sleep 0.1
  done
}

# log_in LOGIN PASSWORD: at the login window; sets `mx my`, the main window's
# place.
log_in() {
  local x y
  read -r x y < <(wait_for_width 900 60) || fail "no login window"
  sleep 1  # the login window paints its background
  shot 01-login
  click $((x + 305)) $((y + 341))
  xdotool type --delay 15 "$1"
  click $((x + 483)) $((y + 341))
  xdotool type --delay 15 "$2"
  shot 02-login-typed
  xdotool key Return
  read -r mx my < <(wait_for_width 1015 60) || fail "login failed: no main window"
  echo "$step_name: logged in as $1"
  sleep 1
}

# The automatic system check opens over the window shortly after logging in
# and checks the PC: the demo's one terminal passes it ("检测完成，可以正常
# 交易"); without one it warns ("检测完成，可能无法正常交易，请按提示操作").
# check_system TERMINAL: TERMINAL non-empty: the check must pass. Closed by
# its button.
check_system() {
  local cx cy deadline verdict="" passed=""
  read -r cx cy < <(wait_for_width 640 15) || return 0
  deadline=$((SECONDS + 60))
  while :; do
    verdict=$(read_text $((cx + 25)) $((cy + 130)) 430 36)
    if grep -qE '无法|可能|提示|操作' <<<"$verdict"; then
      [ -n "$1" ] && fail "the system check warns: \"$verdict\" (see its log lines)"
      echo "$step_name: the system check warns, as it must without a terminal: \"$verdict\""
      passed=1
      break
    fi
    if grep -qE '可以|以正常' <<<"$verdict"; then
      echo "$step_name: the system check passed: \"$verdict\""
      passed=1
      break
    fi
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.5
  done
  [ -n "$passed" ] || fail "the system check gave no verdict (it reads \"$verdict\")"
  shot 04-system-check
  click $((cx + 640 - 20)) $((cy + 10))
  wait_gone 640 30 || fail "the system check did not close"
}

# The recharge page lies at (177, 165) in the window; its balance figure at
# (125, 115) in the page, its balance button at (656, 30), its recharge
# button at (557, 30).
# query_balance AMOUNT: 查询余额 shows AMOUNT ("12.34").
query_balance() {
  click $((mx + 177 + 656 + 45)) $((my + 165 + 30 + 16))
  wait_for_amount $((mx + 177 + 120)) $((my + 165 + 110)) 110 34 "$1" 60 ||
    fail "the balance query did not show $1"
}

# The bank pages the stand-in browser paid.
pages_paid() { cat "$logs/bank-pages.log" 2>/dev/null | grep -c -- '-> 200$' || true; }

# pay_recharge: 充值 for the amount the page starts with (10 yuan); the bank
# page goes to the browser, which pays it (the stand-in notes it in
# bank-pages.log). Waits for the wait dialog's buttons; sets `wx wy`.
pay_recharge() {
  local paid deadline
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
}

# confirm_payment AFTER: 完成付款 in the wait dialog; the load dialog shows
# the balance AFTER ("12.34") and is closed.
confirm_payment() {
  local rx ry
  click $((wx + 212 + 34)) $((wy + 107 + 11))
  read -r rx ry < <(wait_for_width 400 60) || fail "no load dialog"
  wait_for_amount $((rx + 178)) $((ry + 186)) 90 24 "$1" 60 || fail "the load dialog did not show the balance $1"
  echo "$step_name: loaded: the card holds $1 yuan"
  shot 07-load-result
  click $((rx + 215 + 40)) $((ry + 254 + 14))
  wait_gone 400 30 || fail "the load dialog did not close"
}

# Closes the main window by its close button; the client must end.
close_client() {
  local deadline=$((SECONDS + 60))  # a sanitizer build checks for leaks as it ends
  click $((mx + 1015 - 20)) $((my + 10))
  while alive "$client"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the client did not end when its window closed"
    sleep 0.1
  done
  client=""
}

# 补充值 (at 50,275 in the window) lists the paid orders whose load never
# reached the card; the list's rows start at 233 in the window, 18 pixels
# each, the order number (系统订单号) from 225 on.
open_supplementary() { click $((mx + 50)) $((my + 275)); }
# supplementary_row ORDER SECONDS: prints the row (1, 2, ...) that lists the
# order number ORDER, waiting for the list; fails when none does.
supplementary_row() {
  local deadline=$((SECONDS + $2)) row seen
  while :; do
    for row in 1 2 3 4 5; do
      seen=$(read_amount $((mx + 225)) $((my + 233 + 18 * (row - 1))) 165 18)
      [ "$seen" = "$1" ] && { echo "$row"; return 0; }
    done
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.5
  done
}
# complete_supplementary ROW ORDER AFTER: double-clicks the row, checks the
# order number its dialog shows, presses 确定补充值, waits for the balance
# after (交易后金额, "12.34") and closes the dialog with 返回.
complete_supplementary() {
  local bx by
  double_click $((mx + 300)) $((my + 233 + 18 * ($1 - 1) + 9))
  read -r bx by < <(wait_for_width 400 30) || fail "补充值 opened no dialog for row $1"
  wait_for_amount $((bx + 180)) $((by + 128)) 190 22 "$2" 30 || fail "the 补充值 dialog does not show the order $2"
  shot 10-supplementary-order
  click $((bx + 115 + 40)) $((by + 254 + 13))
  wait_for_amount $((bx + 180)) $((by + 187)) 80 20 "$3" 60 || fail "补充值 did not load the card to $3"
  shot 11-supplementary-loaded
  echo "$step_name: 补充值 loaded the order $2: the card holds $3 yuan"
  click $((bx + 215 + 40)) $((by + 254 + 13))
  wait_gone 400 30 || fail "the 补充值 dialog did not close"
}
