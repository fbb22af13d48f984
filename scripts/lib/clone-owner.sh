# Source it after setting `root` (the clone). refuse_foreign_clone PROGRAM
# ends the script at once when it runs as root in a clone that another user
# owns (as under sudo): what it would make there (builds, the demo's
# folders) would be root's, and the clone's owner could neither remove nor
# rebuild it.
refuse_foreign_clone() {
  local program=$1 owner
  [ "$(id -u)" -eq 0 ] || return 0
  [ "$(stat -c %u "$root")" -eq 0 ] && return 0
  owner=$(stat -c %U "$root")
  echo "$program: refused: running as root in $owner's clone ($root), it would leave files there that $owner could not remove or rebuild." >&2
  echo "$program: run it as $owner, without sudo: only scripts/setup needs root, and it asks for sudo itself when a package is missing." >&2
  exit 1
}
