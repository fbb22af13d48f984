# Starting and stopping the simulated peers on 127.0.0.1 (ephemeral ports),
# shared by scripts/run and scripts/card-control. Source it after setting
# `bin` (the built programs) and `logs` (one log per peer); every peer started
# here is stopped by stop_peers, which the caller traps on EXIT.

pids=()

stop_peers() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  [ ${#pids[@]} -gt 0 ] && echo "run: stopped ${#pids[@]} peer(s)"
  pids=()
}

# Waits until the log of a peer shows a line matching `pattern` (while the
# peer runs, for at most a minute: a sanitizer build on a busy machine is
# slow to start); sets `port` to the first number of that line.
wait_for_line() {
  local log=$1 pattern=$2 pid=$3 line deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    line=$(grep -m1 -E "$pattern" "$log" 2>/dev/null || true)
    if [ -n "$line" ]; then
      port=$(grep -oE '[0-9]+' <<<"$line" | head -1)
      return 0
    fi
    alive "$pid" || break
    sleep 0.05
  done
  echo "run: $(basename "$log" .log) did not start; see $log" >&2
  return 1
}

# start_peer NAME PROGRAM PATTERN ARGS...: starts a built peer in the
# background and sets `port`. A peer that is not built is skipped.
start_peer() {
  local name=$1 program=$2 pattern=$3
  shift 3
  if [ ! -x "$bin/$program" ]; then
    echo "run: $name is not built ($program); skipped" >&2
    return 1
  fi
  "$bin/$program" "$@" >"$logs/$name.log" 2>&1 &
  pids+=($!)
  wait_for_line "$logs/$name.log" "$pattern" $!
}

# A free port whose successor is free too (vpcd listens on both).
free_port_pair() {
  python3 - <<'PY'
import socket
for _ in range(100):
    a = socket.socket(); a.bind(("127.0.0.1", 0)); port = a.getsockname()[1]
    b = socket.socket()
    try:
        b.bind(("127.0.0.1", port + 1)); print(port); break
    except OSError:
        pass
    finally:
        a.close(); b.close()
PY
}

# Why the simulated terminal's pcscd cannot run here; nothing when it can.
# It runs in a mount namespace of its own; a user who is not root takes it
# from a user namespace of its own, which the kernel may refuse: then it
# names the setting of this machine that allows them.
namespace_refusal() {
  local error
  [ "$(id -u)" -eq 0 ] && return 0
  error=$(unshare --user --map-root-user --mount true 2>&1) && return 0
  printf 'the kernel refuses user namespaces to this user (%s); ' "${error#unshare: }"
  if [ "$(cat /proc/sys/kernel/unprivileged_userns_clone 2>/dev/null)" = 0 ]; then
    echo "allow them with: sudo sysctl -w kernel.unprivileged_userns_clone=1"
  elif [ "$(cat /proc/sys/user/max_user_namespaces 2>/dev/null)" = 0 ]; then
    echo "allow them with: sudo sysctl -w user.max_user_namespaces=10000"
  elif [ "$(cat /proc/sys/kernel/apparmor_restrict_unprivileged_userns 2>/dev/null)" = 1 ]; then
    echo "allow them with: sudo sysctl -w kernel.apparmor_restrict_unprivileged_userns=0"
  else
    echo "they are allowed by kernel.unprivileged_userns_clone=1, user.max_user_namespaces above 0 and" \
      "kernel.apparmor_restrict_unprivileged_userns=0 (sysctl -w), in a container also by its seccomp profile"
  fi
}

# start_private_pcscd FOLDER READER-NAME [DRIVER]: a pcscd of our own in a
# private mount namespace (and, for a user who is not root, a user namespace
# in which the user is root), its socket in FOLDER, with one vpcd reader of
# that name; exports PCSCLITE_CSOCK_NAME for the programs started after it
# and sets `vpcd` to the reader's vpcd channel. DRIVER is the IFD handler
# the reader loads (default: the vpcd driver itself, with its two slots).
# pcscd's socket folder (/run/pcscd) is a folder of a /run of its own: the
# machine's /run is left as it is.
start_private_pcscd() {
  local folder=$1 reader=$2 driver=${3:-/usr/lib/pcsc/drivers/serial/libifdvpcd.so} user=()
  mkdir -p "$folder"
  chmod 755 "$folder"
  [ "$(id -u)" -eq 0 ] || user=(--user --map-root-user)
  vpcd=$(free_port_pair)
  cat >"$folder/reader.conf" <<CONF
FRIENDLYNAME "$reader"
DEVICENAME   /dev/null:$vpcd
LIBPATH      $driver
CHANNELID    $vpcd
CONF
  unshare "${user[@]}" --mount --propagation private sh -c \
    'mount -t tmpfs -o mode=0755 tarvo-run /run && mkdir /run/pcscd && mount --bind "$1" /run/pcscd &&
     exec /usr/sbin/pcscd -f -c "$1/reader.conf"' sh "$folder" >"$logs/pcscd.log" 2>&1 &
  pids+=($!)
  export PCSCLITE_CSOCK_NAME=$folder/pcscd.comm
  local deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -S "$PCSCLITE_CSOCK_NAME" ] && return 0
    alive "${pids[-1]}" || break
    sleep 0.05
  done
  echo "run: pcscd did not start; see $logs/pcscd.log" >&2
  return 1
}

# take_folder WANTED [given]: a folder for this run alone, held by an flock on it
# for as long as this shell or a program started from it with the lock's
# descriptor (`folder_lock`) runs; sets `folder` (its real path, links
# resolved). WANTED when no other run holds it, else the first of WANTED-2,
# WANTED-3, ... that none holds (and says so). A folder the user gave
# (`given`) that holds anything but an earlier run's files is refused (a
# folder named by mistake). What an earlier run left stays: empty_folder
# removes it.
take_folder() {
  local wanted=$1 given=${2:-} candidate n
  for n in $(seq 1 50); do
    candidate=$wanted
    [ "$n" -gt 1 ] && candidate=$wanted-$n
    mkdir -p "$candidate"
    exec {folder_lock}<"$candidate"
    if flock -n "$folder_lock"; then
      if [ -n "$given" ] && [ ! -e "$candidate/.tarvo-run" ] && [ -n "$(ls -A "$candidate")" ]; then
        echo "run: $candidate holds files of no earlier run; give an empty or new folder" >&2
        exec {folder_lock}<&-
        return 1
      fi
      [ "$n" -gt 1 ] && echo "run: $wanted is in use by another run; this run uses $candidate"
      folder=$(cd -P "$candidate" && pwd)
      : >"$folder/.tarvo-run"
      return 0
    fi
    exec {folder_lock}<&-
  done
  echo "run: $wanted and the next 49 folders beside it are all in use by other runs" >&2
  return 1
}

# Removes everything in the run's folder (but its mark).
empty_folder() {
  find "$folder" -mindepth 1 -maxdepth 1 ! -name .tarvo-run -exec rm -rf {} +
}

# start_xvfb FILE LOG: an X server of our own on a display Xvfb picks free
# (it writes the number to FILE), its output to LOG; sets `xvfb` to its
# process (also when it fails) and `display` to ":N". Fails when it has not
# said its number within 30 s.
start_xvfb() {
  local file=$1 log=$2 deadline=$((SECONDS + 30))
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$file" >"$log" 2>&1 &
  xvfb=$!
  until [ -s "$file" ]; do
    { [ "$SECONDS" -lt "$deadline" ] && alive "$xvfb"; } || return 1
    sleep 0.1
  done
  display=:$(cat "$file")
}

# Sets NAME to VALUE in the operator settings FILE, adding it when missing.
set_setting() {
  local file=$1 name=$2 value=$3
  if grep -q "<$name>" "$file"; then
    sed -i "s|<$name>[^<]*</$name>|<$name>$value</$name>|" "$file"
  else
    sed -i "s|</operator>|  <$name>$value</$name>\n</operator>|" "$file"
  fi
}

# Whether process PID runs: one that ended and waits to be reaped (by a
# parent that is slow to, such as a container's first process) does not.
alive() {
  local state
  read -r _ _ state _ <"/proc/$1/stat" 2>/dev/null && [ "$state" != Z ]
}

# The ids of the running processes of the program file PATH, one a line;
# fails when none runs. Starts no process: the shell compares each
# process's program file with PATH itself (the same file, also through a
# link).
program_pids() {
  local p found=1
  for p in /proc/[0-9]*; do
    [ "$p/exe" -ef "$1" ] && { echo "${p#/proc/}"; found=0; }
  done
  return $found
}
# The id of one running process of PATH; fails when none runs.
program_pid() {
  local p
  for p in /proc/[0-9]*; do
    [ "$p/exe" -ef "$1" ] && { echo "${p#/proc/}"; return 0; }
  done
  return 1
}
