#!/usr/bin/env python3
"""Checks the floors of the source tree: every folder includes only itself
and the folders below it, so no include runs back up and no two folders
include each other; product folders never include tests/ or bench/; the core
never includes a Qt header. Prints each offending line and exits 1."""
import os
import re
import sys

# Lowest first. A folder may include the folders listed before it.
FLOORS = [
    "platform",
    "log",
    "app",
    "stats",
    "engine",
    "gamelist",
    "store",
    "engine/facade",
    "install",
    "workflow",
    "ui",
    "tools",
]
CORE = set(FLOORS[: FLOORS.index("workflow") + 1])
NEVER = ("tests", "bench")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def floor_of(path):
    """The floor a path (relative to the root) belongs to, or None."""
    best = None
    for name in FLOORS:
        if path == name or path.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def main(root):
    rank = {name: i for i, name in enumerate(FLOORS)}
    faults = []
    for floor in FLOORS:
        top = os.path.join(root, floor)
        if not os.path.isdir(top):
            continue
        for folder, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".c", ".hpp")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                own = floor_of(path)
                if own != floor:
                    continue  # a subfolder with a floor of its own
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        kind, target = m.groups()
                        where = f"{path}:{number}: {line.strip()}"
                        if kind == "<":
                            if own in CORE and re.match(r"Q[A-Za-z]", target):
                                faults.append(f"{where}  (the core never uses Qt)")
                            continue
                        first = target.split("/")[0]
                        if first in NEVER:
                            faults.append(f"{where}  (product code never includes {first}/)")
                            continue
                        other = floor_of(target)
                        if other is None or other == own:
                            continue
                        if rank[other] > rank[own]:
                            faults.append(f"{where}  ({own}/ may not include {other}/, a floor above it)")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) break the floors: " + " < ".join(FLOORS))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
