#!/usr/bin/env bash
# The demo walked as a user walks it, inside Xvfb: the launcher starts the
# client, the demo account logs in, the system check passes, 手机缴费 opens
# its page, the card's balance is read, one recharge is paid and loaded, the
# balance is read again and 交易记录 lists the recharge. Each step waits for
# the window or the text it should bring and fails, with a screenshot, when
# it does not come. Exit status 0 only when every step did what it should.
# Arguments: application folder, screenshot folder, log folder, login,
# password, the card's balance before (yuan, "10.00"; empty: no terminal, the
# walk ends after 手机缴费).
set -euo pipefail
app=$1 shots=$2 logs=$3 login=$4 password=$5 before=$6
screen=$(dirname "$app")/screen.png  # the screen as last read, this walk's own
# shellcheck source=client-steps.sh
. "$(dirname "$0")/client-steps.sh"

# Through the launcher, which finds nothing to update and starts the client.
start_client "$app/TarvoClient" "$app/Start"
log_in "$login" "$password"
shot 03-main-window
# The demo's one terminal must pass the check; without it (no terminal) the
# check can only warn, and the walk goes on.
check_system "$before"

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
  echo "run: the walk-through ended before the card steps (no terminal)"
  exit 0
fi

query_balance "$before"
echo "run: the card holds $before yuan"
shot 05-balance

# A recharge of the amount the page starts with (10 yuan): the bank page is
# paid by the stand-in browser, the payment confirmed in the wait dialog.
pay_recharge
shot 06-bank-confirmation
after=$(awk -v b="$before" 'BEGIN { printf "%.2f", b + 10 }')
confirm_payment "$after"
query_balance "$after"
shot 08-balance-after

# 交易记录 (at 50,200 in the window) queried for today (its 查询 at 762,151)
# lists the recharge: its amount in the first row's 交易金额 column. The
# page is there once its start date (at 252,142) shows today.
click $((mx + 50)) $((my + 200))
wait_for_digits $((mx + 252)) $((my + 142)) 100 22 "$(date +%Y%m%d)" 30 || fail "交易记录 did not open on today's date"
click $((mx + 762)) $((my + 151))
wait_for_amount $((mx + 640)) $((my + 234)) 95 24 10.00 30 || fail "交易记录 does not list today's recharge of 10.00"
echo "run: 交易记录 lists today's recharge of 10.00 yuan"
shot 09-records
close_client
rm -f "$screen"
echo "run: the walk-through passed"
