#!/usr/bin/env bash
# Builds the .deb, installs it with apt (so its dependencies resolve), starts
# the installed /usr/bin/player under a private X server and removes the
# package again. It changes the machine, so it runs only in CI as root.
set -euo pipefail
cpack=$1
build_dir=$2
app_id=$3

if [[ "${CI:-}" != "true" || $(id -u) -ne 0 ]]; then
  echo "skipped: installs a system package, runs only with CI=true as root"
  exit 77
fi

work=$(mktemp -d)
xvfb_pid=
player_pid=
installed=
cleanup() {
  if [[ -n "$player_pid" ]]; then
    kill "$player_pid" 2>/dev/null || true
    wait "$player_pid" 2>/dev/null || true
  fi
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if [[ -n "$installed" ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q player >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

"$cpack" --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" \
  || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
echo "built $(basename "$deb")"

# shlibdeps must have found the libraries, and the run-time plugins are named.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6widgets6 libgstreamer1.0-0 libfluidsynth3 gstreamer1.0-plugins-good gstreamer1.0-libav \
  timgm6mb-soundfont qt6-qpa-plugins qt6-wayland qt6-base-abi; do
  grep -qE "(^|, |\| )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed"
done

installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" \
  || { cat "$work/apt.log"; fail "apt-get install"; }
[[ -x /usr/bin/player ]] || fail "/usr/bin/player not installed"
[[ -f /usr/share/applications/$app_id.desktop ]] || fail "desktop entry not installed"

exec {display_fd}>"$work/display"
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec {display_fd}>&-
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
[[ -s "$work/display" ]] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"

mkdir -m 700 "$work/runtime" "$work/cwd"
(cd "$work/cwd" && exec env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work/runtime" /usr/bin/player) \
  >"$work/player.log" 2>&1 &
player_pid=$!

window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^Player$' 2>/dev/null | head -n1 || true)
  [[ -n "$window" ]] && break
  kill -0 "$player_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -n "$window" ]] || { cat "$work/player.log"; fail "no window titled Player appeared"; }
window_pid=$(xdotool getwindowpid "$window") || fail "window $window has no pid"
[[ "$window_pid" == "$player_pid" ]] || fail "window belongs to pid $window_pid, not the player $player_pid"

# A task bar matches the window to its desktop entry by the window's class.
wm_class=$(xprop -id "$window" WM_CLASS) || fail "xprop WM_CLASS"
startup_class=$(sed -n 's/^StartupWMClass=//p' "/usr/share/applications/$app_id.desktop")
[[ "$wm_class" == *"\"$startup_class\""* ]] || fail "$wm_class does not match StartupWMClass=$startup_class"
echo "installed player shows window $window ($wm_class)"

# Once the window has painted the player loads its media module.
module=$(dpkg -L player | grep -E '/libplayer-gstreamer\.so$' || true)
[[ -n "$module" ]] || fail "the package holds no media module"
for _ in $(seq 100); do
  grep -qF "$module" "/proc/$player_pid/maps" 2>/dev/null && break
  sleep 0.1
done
grep -qF "$module" "/proc/$player_pid/maps" || { cat "$work/player.log"; fail "the player did not load $module"; }
echo "installed player loaded $module"

kill "$player_pid"
wait "$player_pid" 2>/dev/null || true
player_pid=
installed=
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q player >"$work/apt.log" \
  || { cat "$work/apt.log"; fail "apt-get remove"; }
[[ ! -e /usr/bin/player ]] || fail "/usr/bin/player is still there after removal"
echo "package removed"
