#!/usr/bin/env bash
# The demo on a display of the user's keeps its peers while a launcher of its
# folder runs, not only its client: with the client ended and the launcher
# still showing a message box (here "客户端已经在运行", from a launcher
# started while the client ran), the peers stay up; once the launcher has
# ended too, the demo stops them and ends.
# Usage: demo-keeps-peers.sh BUILD
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$build/demo-keeps-peers
rm -rf "$work"
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
# shellcheck source=../../scripts/lib/peers.sh
. "$root/scripts/lib/peers.sh"

fail() {
  echo "demo-keeps-peers: FAILED: $*" >&2
  sed 's/^/demo: /' "$work/run.log" >&2
  exit 1
}
# until_true SECONDS COMMAND...: runs COMMAND until it succeeds.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
ended() { ! kill -0 "$1" 2>/dev/null; }
shows_a_window() { xdotool search --onlyvisible --pid "$1" >/dev/null 2>&1; }

run="" xvfb=""
trap 'kill ${xvfb:-} ${run:-} 2>/dev/null || true' EXIT
start_xvfb "$work/display" "$work/xvfb.log" || fail "Xvfb did not start"
export DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime

"$root/scripts/run" --build "$build" --folder "$work/demo" >"$work/run.log" 2>&1 &
run=$!
app_folder() { sed -n 's/^run: application folder \(.*\) logs in .*/\1/p' "$work/run.log" | sed 's/;$//'; }
until_true 60 grep -q '^run: application folder' "$work/run.log" || fail "the demo laid out no application folder"
app=$(app_folder)
until_true 60 program_pid "$app/TarvoClient" >/dev/null || fail "the demo started no client"
client=$(program_pid "$app/TarvoClient")

# A launcher that finds the client running says so in a message box and
# waits there.
"$app/Start" >"$work/launcher.log" 2>&1 &
launcher=$!
until_true 30 shows_a_window "$launcher" ||
  fail "the second launcher shows no message box"
kill "$client"
until_true 60 ended "$client" || fail "the client did not end"
# Longer than the moment the demo allows between one program and the next.
sleep 5
if ended "$run" || grep -q '^run: stopped' "$work/run.log"; then
  fail "the demo stopped its peers while its launcher was still running"
fi

kill "$launcher"
until_true 30 ended "$run" || fail "the demo did not end after its launcher"
status=0
wait "$run" || status=$?
[ "$status" -eq 0 ] || fail "the demo ended with $status"
grep -q '^run: stopped [0-9]* peer(s)' "$work/run.log" || fail "the demo did not stop its peers"
echo "demo-keeps-peers: the peers stayed while the launcher ran, and were stopped after it"
