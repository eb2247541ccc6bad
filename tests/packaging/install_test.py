"""cmake --install into a temporary DESTDIR: every file of the player lands
where the desktop looks for it, and the entry, icon and metadata agree."""
import configparser
import os
import pathlib
import stat
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

cmake, build_dir, app_id, version, module = sys.argv[1:6]
PREFIX = "usr"
ICON_SIZES = (16, 32, 48, 64, 128)

EXPECTED = {
    f"{PREFIX}/bin/player",
    f"{PREFIX}/share/applications/{app_id}.desktop",
    f"{PREFIX}/share/metainfo/{app_id}.metainfo.xml",
    f"{PREFIX}/share/icons/hicolor/scalable/apps/{app_id}.svg",
    f"{PREFIX}/share/doc/player/copyright",
    f"{PREFIX}/{module}",
} | {f"{PREFIX}/share/icons/hicolor/{n}x{n}/apps/{app_id}.png" for n in ICON_SIZES}

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


def png_size(path):
    data = path.read_bytes()[:24]
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


with tempfile.TemporaryDirectory() as tmp:
    root = pathlib.Path(tmp)
    subprocess.run(
        [cmake, "--install", build_dir, "--prefix", f"/{PREFIX}", "--component", "player"],
        env=dict(os.environ, DESTDIR=tmp), check=True, stdout=subprocess.DEVNULL)
    installed = {str(p.relative_to(root)) for p in root.rglob("*") if not p.is_dir()}
    for path in sorted(EXPECTED - installed):
        failures.append(f"missing: /{path}")
    for path in sorted(installed - EXPECTED):
        failures.append(f"unexpected: /{path}")

    binary = root / PREFIX / "bin/player"
    check(binary.is_file() and binary.stat().st_mode & stat.S_IXOTH, "player is not executable by all")

    # The installed player finds its media module once its window has painted.
    if binary.is_file():
        module_file = root / PREFIX / module
        work = root / "cwd"
        work.mkdir(mode=0o700)
        env = {key: value for key, value in os.environ.items() if not key.startswith(("DISPLAY", "WAYLAND_"))}
        env.update(QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=str(work))
        player = subprocess.Popen([binary], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 10
            mapped = False
            while not mapped and player.poll() is None and time.monotonic() < deadline:
                mapped = str(module_file) in pathlib.Path(f"/proc/{player.pid}/maps").read_text()
                time.sleep(0.05)
            check(mapped, f"the installed player did not load {module_file}")
        finally:
            player.kill()
            _, errors = player.communicate()
        if failures:
            print(errors.decode(errors="replace")[-2000:])

    for n in ICON_SIZES:
        png = root / PREFIX / f"share/icons/hicolor/{n}x{n}/apps/{app_id}.png"
        if png.is_file():
            check(png_size(png) == (n, n), f"{png.name} in {n}x{n} is {png_size(png)}")

    desktop = root / PREFIX / f"share/applications/{app_id}.desktop"
    if desktop.is_file():
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(desktop)
        group = entry["Desktop Entry"]
        # The program on the PATH, handed the files opened with it as paths.
        check(group.get("Exec") == "player %F", f"Exec={group.get('Exec')}")
        mime_types = set(filter(None, group.get("MimeType", "").split(";")))
        for wanted in ("audio/x-wav", "audio/wav", "audio/vnd.wave", "audio/midi", "audio/x-midi",
                       "audio/sp-midi", "video/x-msvideo", "video/avi", "video/msvideo"):
            check(wanted in mime_types, f"MimeType lacks {wanted}")
        check(group.get("Icon") == app_id, f"Icon={group.get('Icon')}")
        check(group.get("StartupWMClass") == "Player", f"StartupWMClass={group.get('StartupWMClass')}")

    metainfo = root / PREFIX / f"share/metainfo/{app_id}.metainfo.xml"
    if metainfo.is_file():
        component = ET.parse(metainfo).getroot()
        check(component.findtext("id") == app_id, f"metainfo id {component.findtext('id')}")
        check(component.findtext("launchable") == f"{app_id}.desktop",
              f"launchable {component.findtext('launchable')}")
        check(component.findtext("provides/binary") == "player", "metainfo does not provide the player binary")
        releases = [r.get("version") for r in component.iter("release")]
        check(version in releases, f"no release {version} in metainfo (has {releases})")

for failure in failures:
    print(failure)
if failures:
    sys.exit(1)
print(f"installed {len(EXPECTED)} files where expected")
