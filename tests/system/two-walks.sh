#!/usr/bin/env bash
# The demo walked through twice at once from one clone, started as from a
# user's desktop: a display of the user's, the desktop's session variables,
# and a browser of the user's registered as the handler of web addresses (it
# only notes what reaches it). Both runs ask for the same folder: one takes
# it, the other takes the next one and says so. Both must pass, and the
# user's browser must never have run.
# Usage: two-walks.sh BUILD SHOTS
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd) shots=$2
user=$build/walk-user-desktop
# shellcheck source=../../scripts/lib/peers.sh
. "$root/scripts/lib/peers.sh"
rm -rf "$user"
mkdir -p "$user/config" "$user/data/applications" "$user/bin"

cat >"$user/bin/user-browser" <<BROWSER
#!/bin/sh
printf '%s\n' "\$*" >>"$user/opened"
BROWSER
chmod 755 "$user/bin/user-browser"
printf '[Desktop Entry]\nType=Application\nName=Browser of the user\nExec=%s %%u\n' \
  "$user/bin/user-browser" >"$user/data/applications/user-browser.desktop"
cat >"$user/config/mimeapps.list" <<'LIST'
[Default Applications]
x-scheme-handler/http=user-browser.desktop
x-scheme-handler/https=user-browser.desktop
x-scheme-handler/mailto=user-browser.desktop
LIST

# The user's display.
xvfb=""
trap 'kill ${xvfb:-} 2>/dev/null || true' EXIT
start_xvfb "$user/display" "$user/xvfb.log" || { echo "two-walks: the user's Xvfb did not start" >&2; exit 1; }

export DISPLAY=$display XDG_SESSION_TYPE=x11 XDG_CURRENT_DESKTOP=GNOME DESKTOP_SESSION=gnome
export XDG_CONFIG_HOME=$user/config XDG_DATA_HOME=$user/data BROWSER=$user/bin/user-browser
export DBUS_SESSION_BUS_ADDRESS=unix:path=$user/bus
# The user's browser answers as registered (the fixture itself is sound).
[ "$(xdg-mime query default x-scheme-handler/http)" = user-browser.desktop ] ||
  { echo "two-walks: the user's browser is not registered" >&2; exit 1; }

walk() {
  "$root/scripts/run" --shots "$shots/$1" --build "$build" --folder "$build/walk-through" >"$user/$1.log" 2>&1
}
walk first & first=$!
walk second & second=$!
status=0
wait $first || status=$?
sed 's/^/first: /' "$user/first.log"
[ "$status" -eq 0 ] || { echo "two-walks: FAILED: the first walk ended with $status" >&2; exit 1; }
status=0
wait $second || status=$?
sed 's/^/second: /' "$user/second.log"
[ "$status" -eq 0 ] || { echo "two-walks: FAILED: the second walk ended with $status" >&2; exit 1; }

[ "$(cat "$user/first.log" "$user/second.log" | grep -c 'walk-through is in use by another run; this run uses .*/walk-through-2$')" -eq 1 ] ||
  { echo "two-walks: FAILED: the two walks did not take a folder each" >&2; exit 1; }
[ ! -e "$user/opened" ] ||
  { echo "two-walks: FAILED: the user's browser was started with: $(cat "$user/opened")" >&2; exit 1; }
echo "two-walks: both walks passed, each in its own folder; the user's browser never ran"
