#!/usr/bin/env bash
# Makes docs/screenshot.png: build/player under a private X server and sound
# server, in a folder of a few generated WAV files, caught while the second
# file plays. Needs xvfb, xdotool, imagemagick, pulseaudio and python3.
# Usage: scripts/screenshot.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
player=$build/player
output=$root/docs/screenshot.png
[[ -x "$player" ]] || { echo "no player at $player: build it first" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -m 700 "$work/runtime"
mkdir "$work/music"
python3 - "$work/music" <<'PY'
import math, struct, sys, wave
for name, hz, seconds in [("Evening.wav", 330, 6), ("Morning chime.wav", 523, 8),
                          ("Rain.wav", 220, 5), ("Theme.wav", 440, 7)]:
    with wave.open(f"{sys.argv[1]}/{name}", "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(b"".join(struct.pack("<h", int(6000 * math.sin(2 * math.pi * hz * i / 22050)))
                               for i in range(22050 * seconds)))
PY

# A null sink with a reader on its monitor, so the stream's clock runs freely.
export XDG_RUNTIME_DIR=$work/runtime
socket=$work/pulse.sock
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
  -L "module-null-sink sink_name=shot rate=44100 channels=2" >"$work/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER=unix:$socket
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { cat "$work/pulse.log" >&2; exit 1; }
parec --device=shot.monitor --latency-msec=20 >/dev/null 2>&1 &
pids+=($!)

exec {display_fd}>"$work/display"
Xvfb -displayfd "$display_fd" -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec {display_fd}>&-
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"

(cd "$work/music" && exec env -u QT_QPA_PLATFORM "$player") >"$work/player.log" 2>&1 &
player_pid=$!
pids+=("$player_pid")
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^Player$' 2>/dev/null | head -n1 || true)
  [[ -n "$window" ]] && break
  [[ -d /proc/$player_pid ]] || break
  sleep 0.1
done
[[ -n "$window" ]] || { cat "$work/player.log" >&2; exit 1; }

# The list starts 44 px down, 16 px an entry: click the second one and let
# it play for a while, so the gauge and the buttons show a playing window.
sleep 1
xdotool mousemove --window "$window" 60 68 click 1
sleep 3
xdotool mousemove 700 500
mkdir -p "$(dirname "$output")"
import -window "$window" "$output"
echo "wrote $output"
