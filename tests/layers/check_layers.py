#!/usr/bin/env python3
"""Fails when a file under src/ or app/ includes a folder above its own layer.

The layers, lowest first; folders on one line are siblings and do not include
each other:
    core
    controls
    dictionary
    query
    sales analysis messaging customisation reports admin
    mainwindow
    app (the executables)
A folder not named here is an error too, so a new folder has to be placed.
"""
import re
import sys
from pathlib import Path

LAYERS = [
    ["core"],
    ["controls"],
    ["dictionary"],
    ["query"],
    ["sales", "analysis", "messaging", "customisation", "reports", "admin"],
    ["mainwindow"],
    ["app"],
]
LEVEL = {folder: i for i, row in enumerate(LAYERS) for folder in row}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def folder_of(root: Path, path: Path) -> str:
    rel = path.relative_to(root).parts
    return "app" if rel[0] == "app" else rel[1]


def check(root: Path) -> list[str]:
    faults = []
    files = [p for p in (root / "src").rglob("*") if p.suffix in (".h", ".cpp")]
    files += [p for p in (root / "app").rglob("*") if p.suffix in (".h", ".cpp")]
    for path in sorted(files):
        own = folder_of(root, path)
        if own not in LEVEL:
            faults.append(f"{path.relative_to(root)}: folder '{own}' has no layer")
            continue
        text = path.read_text(encoding="utf-8")
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            if "/" not in target:
                continue  # the file's own folder
            other = target.split("/", 1)[0]
            if other == own:
                continue
            line = text.count("\n", 0, match.start()) + 1
            where = f"{path.relative_to(root)}:{line}"
            if other not in LEVEL:
                faults.append(f"{where}: includes \"{target}\" from folder '{other}', which has no layer")
            elif LEVEL[other] >= LEVEL[own]:
                kind = "a sibling" if LEVEL[other] == LEVEL[own] else "a layer above"
                faults.append(f"{where}: '{own}' includes \"{target}\" from {kind}")
    return faults


def main() -> int:
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    faults = check(root)
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include(s) against the layers" if faults else "includes follow the layers")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
