#!/usr/bin/env bash
# Sets up and builds the player, then starts it in the folder it was run from.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" -DPLAYER_TESTS=OFF -DPLAYER_BENCH=OFF
exec "$root/build/player"
