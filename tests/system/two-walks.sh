#!/usr/bin/env bash
# The demo walked through twice at once from one clone, started as from a
# user's desktop: a display of the user's, the desktop's session variables,
# and a browser of the user's registered as the handler of web addresses (it
# only notes what reaches it). Both runs ask for the same folder, named
# through a symbolic link: one takes it, the other takes the next one and
# says so. Both must pass, and the user's browser must never have run.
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

# The user's display, and every walk started here, stopped on every way out.
xvfb=""
declare -A walks=()  # the walks still running, by name
stop_all() {
  local pid
  for pid in "${walks[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${walks[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  kill ${xvfb:-} 2>/dev/null || true
}
trap stop_all EXIT
start_xvfb "$user/display" "$user/xvfb.log" || { echo "two-walks: the user's Xvfb did not start" >&2; exit 1; }

export DISPLAY=$display XDG_SESSION_TYPE=x11 XDG_CURRENT_DESKTOP=GNOME DESKTOP_SESSION=gnome
export XDG_CONFIG_HOME=$user/config XDG_DATA_HOME=$user/data BROWSER=$user/bin/user-browser
export DBUS_SESSION_BUS_ADDRESS=unix:path=$user/bus
# The user's browser answers as registered (the fixture itself is sound).
[ "$(xdg-mime query default x-scheme-handler/http)" = user-browser.desktop ] ||
  { echo "two-walks: the user's browser is not registered" >&2; exit 1; }

# Both ask for the folder through a link to it (as a user may name a
# folder); each starts afresh: nothing an earlier test run left counts.
mkdir -p "$build/walk-through"
ln -sfn "$build/walk-through" "$build/walk-through-link"
walk() {
  exec "$root/scripts/run" --shots "$shots/$1" --build "$build" --folder "$build/walk-through-link" --afresh \
    >"$user/$1.log" 2>&1
}
walk first & walks[first]=$!
walk second & walks[second]=$!
for name in first second; do
  status=0
  wait "${walks[$name]}" || status=$?
  unset "walks[$name]"
  sed "s/^/$name: /" "$user/$name.log"
  case $status in
    0) ;;
    # No terminal for the card steps (the kernel refuses the namespaces it
    # needs): a walk without them tests nothing of the recharge.
    77) echo "two-walks: skipped: the $name walk had no card terminal: $(grep -m1 '^run: no card terminal:' "$user/$name.log" || true)" >&2
        exit 77 ;;
    *) echo "two-walks: FAILED: the $name walk ended with $status" >&2; exit 1 ;;
  esac
done

[ "$(cat "$user/first.log" "$user/second.log" | grep -c 'walk-through-link is in use by another run; this run uses .*/walk-through-link-2$')" -eq 1 ] ||
  { echo "two-walks: FAILED: the two walks did not take a folder each" >&2; exit 1; }
[ ! -e "$user/opened" ] ||
  { echo "two-walks: FAILED: the user's browser was started with: $(cat "$user/opened")" >&2; exit 1; }
echo "two-walks: both walks passed, each in its own folder; the user's browser never ran"
