#!/bin/sh
# Run under Xvfb by the install test: starts the launcher of an installed
# application folder from another folder, finds the client it started by its
# program file, and waits for the client's login window (900 pixels wide).
# Prints "login <title>" and ends the client; exits non-zero when no window
# came. Arguments: application folder, runtime folder for the locks.
app=$1
cd / || exit 9
XDG_RUNTIME_DIR=$2 PATH=/usr/bin:/bin "$app/Start" || exit 10
pid=
for _ in $(seq 1 200); do
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$app/TarvoClient" ] && pid=${p#/proc/}
  done
  [ -n "$pid" ] && break
  sleep 0.05
done
[ -n "$pid" ] || exit 11
for _ in $(seq 1 300); do
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    WIDTH=
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
    if [ "$WIDTH" = 900 ]; then
      echo "login $(xdotool getwindowname "$w")"
      kill "$pid"
      exit 0
    fi
  done
  sleep 0.1
done
kill "$pid"
exit 12
