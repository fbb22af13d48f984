#!/usr/bin/env bash
# The demo on a user's display, as a user lives with it: the bank page opens
# in the user's own registered browser, where it is paid, and the card is
# loaded; the client is closed and started again from the demo's folder
# while the peers stay up, and reads what the first one loaded; an order
# paid and not yet loaded when the demo is ended with Ctrl-C is completed
# from 补充值, once, by the next run on the folder. Idle at the login window,
# the demo's own scripts use under 1% of a core; Ctrl-C ends the demo, its
# peers and the client started from its folder.
# Usage: demo-keeps-data.sh BUILD [SECONDS]: SECONDS bounds the end after
# Ctrl-C (default 2).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
end_bound=${2:-2}
work=$build/demo-keeps-data
rm -rf "$work"
user=$work/user folder=$work/demo
mkdir -p "$user/config" "$user/data/applications" "$user/bin" "$user/runtime"
chmod 700 "$user/runtime"
shots=$work/screenshots logs=$user screen=$work/screen.png step_name=demo-keeps-data
mkdir -p "$shots"
# shellcheck source=../../scripts/lib/client-steps.sh
. "$root/scripts/lib/client-steps.sh"

# The user's browser: it pays the bank page as a person would (through the
# demo's stand-in payer) and notes every address it is given.
cat >"$user/bin/user-browser" <<BROWSER
#!/bin/sh
printf '%s\n' "\$1" >>"$user/opened"
exec "$build/bin/BankPayer" "\$1" >>"$user/bank-pages.log" 2>&1
BROWSER
chmod 755 "$user/bin/user-browser"
printf '[Desktop Entry]\nType=Application\nName=Browser of the user\nExec=%s %%u\n' \
  "$user/bin/user-browser" >"$user/data/applications/user-browser.desktop"
printf '[Default Applications]\nx-scheme-handler/http=user-browser.desktop\nx-scheme-handler/https=user-browser.desktop\n' \
  >"$user/config/mimeapps.list"

# Each run in a process group of its own, as a terminal gives it: Ctrl-C
# is a SIGINT to the group.
set -m
xvfb="" run=""
stop_all() {
  [ -n "$run" ] && kill -TERM -- "-$run" 2>/dev/null
  [ -n "$client" ] && kill "$client" 2>/dev/null
  kill ${xvfb:-} 2>/dev/null || true
}
trap stop_all EXIT
start_xvfb "$work/display" "$work/xvfb.log" || fail "Xvfb did not start"
# A GNOME session of the user's (its opener is gio), without a session bus.
export DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$user/runtime
export XDG_SESSION_TYPE=x11 XDG_CURRENT_DESKTOP=GNOME DESKTOP_SESSION=gnome DBUS_SESSION_BUS_ADDRESS=unix:path=$user/bus
export XDG_CONFIG_HOME=$user/config XDG_DATA_HOME=$user/data BROWSER=$user/bin/user-browser

fail_with_run() {
  sed 's/^/demo: /' "$work/run$1.log" >&2
  fail "$2"
}
# start_demo N ARGS...: the Nth run of scripts/run on the folder; waits until
# it runs and finds the client it started.
start_demo() {
  local n=$1 deadline=$((SECONDS + 180))
  shift
  "$root/scripts/run" --build "$build" --folder "$folder" "$@" >"$work/run$n.log" 2>&1 &
  run=$!
  until grep -q '^run: the demo runs until you end it' "$work/run$n.log"; do
    alive "$run" || break
    [ "$SECONDS" -lt "$deadline" ] || fail_with_run "$n" "the demo did not come up"
    sleep 0.2
  done
  if grep -q '^run: no card terminal:' "$work/run$n.log"; then
    echo "demo-keeps-data: skipped: $(grep -m1 '^run: no card terminal:' "$work/run$n.log")" >&2
    exit 77
  fi
  alive "$run" || fail_with_run "$n" "the demo ended by itself"
  until client=$(program_pid "$folder/app/TarvoClient"); do
    [ "$SECONDS" -lt "$deadline" ] || fail_with_run "$n" "the demo started no client"
    sleep 0.1
  done
}
# The processor time (clock ticks) used so far by the run's own scripts:
# its shell, the shells, tails and seds of its pipes and the children they
# waited for; not its peers or the client.
script_ticks() {
  local p sum=0 f
  for p in /proc/[0-9]*; do
    read -ra f <"$p/stat" 2>/dev/null || continue
    [ "${f[4]}" = "$run" ] || continue
    case ${f[1]} in
      "(run)" | "(bash)" | "(tail)" | "(sed)" | "(sleep)") sum=$((sum + f[13] + f[14] + f[15] + f[16])) ;;
    esac
  done
  echo "$sum"
}
# Whether a process of the run's group, or the client, still runs (a process
# that ended but that nobody has reaped yet does not).
runs() {
  local p state
  for p in /proc/[0-9]*; do
    read -r _ _ state _ pgrp _ <"$p/stat" 2>/dev/null || continue
    [ "$state" != Z ] && { [ "$pgrp" = "$run" ] || [ "${p#/proc/}" = "$client" ]; } && return 0
  done
  return 1
}
# end_demo N: Ctrl-C; the run, its peers and the client must all be gone
# within the bound.
end_demo() {
  local start=$EPOCHREALTIME took
  kill -INT -- "-$run"
  while runs; do
    took=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')
    awk -v t="$took" -v b="$end_bound" 'BEGIN { exit !(t > b) }' &&
      fail_with_run "$1" "the demo, its peers or its client still ran ${took} s after Ctrl-C"
    sleep 0.05
  done
  took=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
  wait "$run" 2>/dev/null || true
  run="" client=""
  grep -q '^run: stopped [0-9]* peer(s)' "$work/run$1.log" || fail_with_run "$1" "the demo did not stop its peers"
  echo "demo-keeps-data: Ctrl-C ended the demo, its peers and its client in $took s"
}

# First run, afresh: the card holds 10.00 yuan.
start_demo 1 --afresh
wait_for_width 900 60 >/dev/null || fail "no login window"
before=$(script_ticks)
sleep 10
used=$(($(script_ticks) - before))
echo "demo-keeps-data: idle at the login window, the demo's scripts used $used of $((10 * $(getconf CLK_TCK))) clock ticks in 10 s"
[ "$used" -le $(($(getconf CLK_TCK) / 10)) ] || fail "the idle demo's scripts used more than 1% of a core ($used ticks in 10 s)"
log_in demo@tarvo.example demo-pass-1
check_system terminal
query_balance 10.00
pay_recharge
confirm_payment 20.00
close_client

# The peers stay up: a client started again from the demo's folder finds the
# terminal and the servers, and reads what the first one loaded.
alive "$run" && ! grep -q '^run: stopped' "$work/run1.log" || fail_with_run 1 "the demo ended with its client"
start_client "$folder/app/TarvoClient" "$folder/start-client"
log_in demo@tarvo.example demo-pass-1
check_system terminal
query_balance 20.00
echo "demo-keeps-data: the client started again from $folder reads the 20.00 yuan the first one loaded"

# An order paid in the user's browser, its load not confirmed: Ctrl-C ends
# the demo with it paid and not loaded.
pay_recharge
order=$(awk -F'\t' '$NF == "order" { id = $1 } END { print id }' "$folder/peers/loads.journal")
[ -n "$order" ] || fail "the card front-end's journal holds no order"
end_demo 1

# The next run goes on with the folder's data: the card, the account, the
# paid order, which 补充值 lists and completes once.
start_demo 2
grep -q '^run: going on with what the earlier run left' "$work/run2.log" || fail_with_run 2 "the second run did not say it goes on"
log_in demo@tarvo.example demo-pass-1
check_system terminal
query_balance 20.00
open_supplementary
row=$(supplementary_row "$order" 30) || fail "补充值 does not list the order $order paid in the earlier run"
complete_supplementary "$row" "$order" 30.00
end_demo 2
loads=$(awk -F'\t' -v o="$order" '$2 == o && $NF == "load"' "$folder/peers/loads.journal" | wc -l)
[ "$loads" -eq 1 ] || fail "the order $order was loaded $loads times (journal $folder/peers/loads.journal)"
grep -qx 'card balance 3000' "$folder/logs/terminal.log" ||
  fail "the card does not hold 30.00 yuan at the end ($(grep 'card balance' "$folder/logs/terminal.log" | tail -1))"
echo "demo-keeps-data: the order paid before Ctrl-C was completed once by the next run; the card holds 30.00 yuan"
