#!/usr/bin/env bash
# Installs the Debian packages that are missing and builds the player.
# Usage: scripts/setup.sh [--tests] [cmake options...]
# A rerun with everything present installs nothing and only rebuilds.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
lists=("$root/scripts/packages-build.txt" "$root/scripts/packages-run.txt")
if [[ "${1:-}" == "--tests" ]]; then
  lists+=("$root/scripts/packages-test.txt")
  shift
fi

mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d')
missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build="$root/build"
if [[ ! -f "$build/CMakeCache.txt" ]] || (($#)); then
  cmake -S "$root" -B "$build" "$@" >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)"
