#!/usr/bin/python3
"""Every #include of the program's own headers points down the layer list
(the README's layout): a file includes headers of its own folder or of a
layer below, never of one above or beside it.

    check_includes.py SOURCE_DIR
"""

import os
import re
import sys

# Top first. Folders on one line share a rank but may not include each other.
LAYERS = [
    ["app"],
    ["window"],
    ["desktop"],
    ["playback"],
    ["browsing"],           # the folder action
    ["controls"],
    ["filelist"],
    ["glyphs", "events", "browsing-rules"],
    ["media/gstreamer"],
    ["media"],
    ["core"],
]
RULES = ("TypedPath", "FilterEntries")  # browsing/'s rules, a library below the file list


def layer_of(folder, name):
    if folder == "browsing" and name.startswith(RULES):
        return "browsing-rules"
    return folder


def main(root):
    rank = {layer: index for index, line in enumerate(LAYERS) for layer in line}
    owner = {}
    for line in LAYERS:
        for layer in line:
            folder = "browsing" if layer == "browsing-rules" else layer
            for name in os.listdir(os.path.join(root, folder)):
                if name.endswith(".h"):
                    owner.setdefault(name, layer_of(folder, name))
    faults = []
    for line in LAYERS:
        for layer in line:
            folder = "browsing" if layer == "browsing-rules" else layer
            for name in sorted(os.listdir(os.path.join(root, folder))):
                if not name.endswith((".h", ".cpp")) or layer_of(folder, name) != layer:
                    continue
                with open(os.path.join(root, folder, name), encoding="utf-8") as source:
                    for number, text in enumerate(source, 1):
                        match = re.match(r'\s*#\s*include\s+"([^"]+)"', text)
                        target = match and owner.get(os.path.basename(match.group(1)))
                        if not target or target == layer:
                            continue
                        if rank[target] <= rank[layer]:
                            faults.append(f"{folder}/{name}:{number}: {layer} includes "
                                          f"{match.group(1)} of {target}, which is not below it")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
