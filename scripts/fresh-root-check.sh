#!/usr/bin/env bash
# Runs the README's two commands, scripts/run-player.sh and scripts/run-tests.sh,
# each in a fresh minimal Debian 12 root of its own (debootstrap minbase), so
# that neither leans on a package this machine or the other command brought.
# Each root gets its own mount and PID namespace, a clone of one committed
# revision in /root/player, this machine's DNS and apt sources, and nothing
# else; the command runs there as root, the test command with CI=true.
#
# The player has no display in its root: it runs offscreen, and it passes once
# it has loaded its media module (which it does after its window has painted)
# and is still running a few seconds later. Then it is stopped.
#
# Usage: scripts/fresh-root-check.sh [--rev REV] [--scratch DIR] [--keep]
#                                    [--only run|tests] [--cpus N]
#   --rev REV      the commit to test (default HEAD)
#   --scratch DIR  where the roots and logs go (default a new folder in /var/tmp)
#   --keep         keep the roots afterwards (the logs are always kept)
#   --only WHICH   run only the player (run) or only the tests (tests)
#   --cpus N       let each command see only N processors
# Needs root, a few GB of scratch and the network to the package mirror.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rev=HEAD
scratch=
keep=false
only=
cpus=
usage() { sed -n '/^# Usage:/,/^# Needs/s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; }
while (($#)); do
  case "$1" in
    --rev) rev=${2:?}; shift 2 ;;
    --scratch) scratch=${2:?}; shift 2 ;;
    --keep) keep=true; shift ;;
    --only) only=${2:?}; shift 2 ;;
    --cpus) cpus=${2:?}; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
case "$only" in "" | run | tests) ;; *) usage >&2; exit 2 ;; esac
[[ -z "$cpus" || "$cpus" =~ ^[1-9][0-9]*$ ]] || { usage >&2; exit 2; }
[[ $(id -u) -eq 0 ]] || { echo "fresh-root-check: run it as root (it makes roots and namespaces)" >&2; exit 2; }
commit=$(git -C "$repo" rev-parse --verify "$rev^{commit}")

say() { printf '== %s\n' "$*"; }

# A development tool of this machine's, not of the player's: it is named in
# none of the package lists.
if ! command -v debootstrap >/dev/null; then
  say "Installing debootstrap"
  apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends debootstrap
fi

# The first source of this machine's apt that serves bookworm, read from
# sources.list (one-line form) and sources.list.d (one-line and deb822 forms).
bookworm_mirror() {
  local files=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
  local file
  for file in "${files[@]}"; do
    [[ -f "$file" ]] || continue
    if [[ "$file" == *.sources ]]; then
      awk 'BEGIN { RS = ""; FS = "\n" }
           { uris = ""; deb = 0; suite = 0; off = 0
             for (i = 1; i <= NF; i++) {
               line = $i
               if (line ~ /^#/) continue
               split(line, kv, /:[ \t]*/)
               key = tolower(kv[1]); value = substr(line, length(kv[1]) + 2)
               gsub(/^[ \t]+|[ \t]+$/, "", value)
               if (key == "types" && (" " value " ") ~ / deb /) deb = 1
               if (key == "suites" && (" " value " ") ~ / bookworm /) suite = 1
               if (key == "enabled" && tolower(value) == "no") off = 1
               if (key == "uris") uris = value
             }
             if (deb && suite && !off && uris != "") { split(uris, u, /[ \t]+/); print u[1]; exit }
           }' "$file"
    else
      sed -nE 's/^[[:space:]]*deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+)[[:space:]]+bookworm[[:space:]].*/\2/p' "$file"
    fi
  done | awk 'NR == 1' # reads to the end: no writer is cut off by a closed pipe
}

# This machine's apt sources, the keys they name and the settings apt needs to
# reach them (proxies, validity checks: unowned apt.conf.d files that set
# Acquire options). Files a package owns come with that package instead.
copy_apt_configuration() {
  local target=$1 file key
  rm -f "$target/etc/apt/sources.list"
  [[ -f /etc/apt/sources.list ]] && cp /etc/apt/sources.list "$target/etc/apt/"
  for file in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -f "$file" ]] && cp "$file" "$target/etc/apt/sources.list.d/"
  done
  [[ -f /etc/apt/apt.conf ]] && cp /etc/apt/apt.conf "$target/etc/apt/"
  for file in /etc/apt/apt.conf.d/*; do
    [[ -f "$file" ]] && grep -q 'Acquire' "$file" && ! dpkg -S "$file" >/dev/null 2>&1 &&
      cp "$file" "$target/etc/apt/apt.conf.d/"
  done
  [[ -f /etc/apt/trusted.gpg ]] && cp /etc/apt/trusted.gpg "$target/etc/apt/"
  [[ -d /etc/apt/trusted.gpg.d ]] && cp -a /etc/apt/trusted.gpg.d/. "$target/etc/apt/trusted.gpg.d/"
  [[ -d /etc/apt/keyrings ]] && mkdir -p "$target/etc/apt/keyrings" && cp -a /etc/apt/keyrings/. "$target/etc/apt/keyrings/"
  # Keys named by Signed-By that the root lacks (debootstrap brings Debian's).
  grep -ohiE 'signed-by(:|=)[[:space:]]*/[^][:space:]]+' "$target"/etc/apt/sources.list* -r 2>/dev/null |
    sed -E 's/^[^/]*//' | sort -u | while read -r key; do
      [[ -f "$key" && ! -e "$target$key" ]] && mkdir -p "$target$(dirname "$key")" && cp "$key" "$target$key"
      true
    done
  cp -L /etc/resolv.conf "$target/etc/resolv.conf"
}

# Runs inside the new mount and PID namespace, as its PID 1 (on this machine's
# bash and tools): mounts what a booted system has, then runs one command in
# the root. Every mount goes when the namespace ends.
# shellcheck disable=SC2317 # called through declare -f
inside_namespace() {
  set -eu
  local root=$1 which=$2 log=$3 env=(/usr/bin/env -i HOME=/root TERM=dumb
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
  local name
  for name in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
    [[ -n "${!name:-}" ]] && env+=("$name=${!name}")
  done
  mount -t proc proc "$root/proc"
  mount -t sysfs -o ro sysfs "$root/sys"
  mount -t tmpfs -o mode=755,size=16m tmpfs "$root/dev"
  mknod -m 666 "$root/dev/null" c 1 3
  mknod -m 666 "$root/dev/zero" c 1 5
  mknod -m 666 "$root/dev/full" c 1 7
  mknod -m 666 "$root/dev/random" c 1 8
  mknod -m 666 "$root/dev/urandom" c 1 9
  mknod -m 666 "$root/dev/tty" c 5 0
  mkdir "$root/dev/pts" "$root/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
  ln -s pts/ptmx "$root/dev/ptmx"
  ln -s /proc/self/fd "$root/dev/fd"
  ln -s /proc/self/fd/0 "$root/dev/stdin"
  ln -s /proc/self/fd/1 "$root/dev/stdout"
  ln -s /proc/self/fd/2 "$root/dev/stderr"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"

  if [[ "$which" == tests ]]; then
    chroot "$root" "${env[@]}" CI=true /bin/bash -c 'cd /root/player && exec scripts/run-tests.sh' \
      </dev/null >>"$log" 2>&1
    return
  fi

  # The command's process becomes the player (run-player.sh execs it).
  chroot "$root" "${env[@]}" QT_QPA_PLATFORM=offscreen /bin/bash -c 'cd /root/player && exec scripts/run-player.sh' \
    </dev/null >>"$log" 2>&1 &
  local pid=$! waited=0 module=
  running() {
    local stat
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [[ "${stat%% *}" != Z ]]
  }
  while running && ((waited < 3600)); do
    module=$(grep -m1 'libplayer-gstreamer\.so' "/proc/$pid/maps" 2>/dev/null || true)
    [[ -n "$module" ]] && break
    sleep 0.5
    ((++waited))
  done
  local status=1
  if [[ -n "$module" ]]; then
    sleep 3
    if running; then
      local exe
      exe=$(readlink "/proc/$pid/exe")
      module=${module##* }
      echo "fresh-root-check: ${exe#"$root"} (pid $pid) painted its window," \
        "loaded ${module#"$root"} and still runs: stopping it" >>"$log"
      status=0
    else
      echo "fresh-root-check: the player ended after loading its media module" >>"$log"
    fi
  elif ((waited >= 3600)); then
    echo "fresh-root-check: the player did not load its media module within 30 minutes" >>"$log"
  else
    echo "fresh-root-check: the command ended before the player loaded its media module" >>"$log"
  fi
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return "$status"
}

# Mounts seen from this machine at or under a folder (none, normally: they all
# live in the namespaces).
mounts_under() {
  awk -v dir="$1" '$5 == dir || index($5, dir "/") == 1 { print $5 }' /proc/self/mountinfo
}

roots=()
base=

remove_root() {
  local dir=$1
  [[ -d "$dir" ]] || return 0
  if [[ -n "$(mounts_under "$dir")" ]]; then
    echo "fresh-root-check: $dir still has mounts, left in place:" >&2
    mounts_under "$dir" >&2
    return 1
  fi
  rm -rf --one-file-system "$dir"
}

# Removes the roots unless they are to be kept; the logs stay.
# shellcheck disable=SC2317 # called by the trap
cleanup() {
  $keep && return 0
  local dir
  for dir in "${roots[@]}" "$base"; do remove_root "$dir" || true; done
}

# All of the run in one function, read whole before it starts: an edit to this
# file while it runs cannot change what it does.
main() {
  if [[ -z "$scratch" ]]; then
    scratch=$(mktemp -d /var/tmp/player-fresh-root.XXXXXX)
  else
    mkdir -p "$scratch"
    scratch=$(cd "$scratch" && pwd)
  fi
  logs=$scratch/logs
  mkdir -p "$logs"
  base=$scratch/base
  trap cleanup EXIT

  mirror=$(bookworm_mirror)
  [[ -n "$mirror" ]] || { echo "fresh-root-check: no apt source of this machine serves bookworm" >&2; exit 1; }

  say "Testing $(git -C "$repo" log -1 --format='%h %s' "$commit")"
  say "Scratch $scratch"
  if [[ ! -x "$base/bin/bash" ]]; then
    say "Making a minimal Debian 12 root (debootstrap --variant=minbase bookworm)"
    rm -rf --one-file-system "$base"
    started=$(date +%s)
    debootstrap --variant=minbase bookworm "$base" "$mirror" >"$logs/debootstrap.log" 2>&1 ||
      { tail -n 20 "$logs/debootstrap.log" >&2; exit 1; }
    copy_apt_configuration "$base"
    say "Root made in $(($(date +%s) - started)) s"
  fi

  commands=()
  [[ "$only" != tests ]] && commands+=(run)
  [[ "$only" != run ]] && commands+=(tests)
  taskset=()
  [[ -n "$cpus" ]] && taskset=(taskset -c "0-$((cpus - 1))")

  failed=0
  results=()
  for which in "${commands[@]}"; do
    root=$scratch/root-$which
    log=$logs/$which.log
    [[ "$which" == run ]] && shown=scripts/run-player.sh || shown=scripts/run-tests.sh
    remove_root "$root"
    cp -a "$base" "$root"
    roots+=("$root")
    git clone --quiet --no-checkout "$repo" "$root/root/player"
    git -C "$root/root/player" fetch --quiet origin "$commit"
    git -C "$root/root/player" -c advice.detachedHead=false checkout --quiet --detach "$commit"
    : >"$log"
    say "Running $shown in $root (log $log)"
    started=$(date +%s)
    status=PASS
    "${taskset[@]}" unshare --mount --pid --ipc --uts --fork --kill-child --mount-proc --propagation private \
      bash -c "$(declare -f inside_namespace); inside_namespace \"\$@\"" inside "$root" "$which" "$log" ||
      status=FAIL
    seconds=$(($(date +%s) - started))
    line=$(printf '%s  %-22s %dm%02ds  %s' "$status" "$shown" $((seconds / 60)) $((seconds % 60)) "$log")
    results+=("$line")
    if [[ "$status" == FAIL ]]; then
      failed=1
      tail -n 40 "$log" | sed 's/^/    /'
    fi
    echo "$line"
    $keep || { remove_root "$root" && roots=("${roots[@]/$root/}"); }
  done

  say "Results (rev $(git -C "$repo" rev-parse --short "$commit"))"
  printf '%s\n' "${results[@]}"
  exit $failed
}

main
