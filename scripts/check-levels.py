#!/usr/bin/env python3
"""Checks that includes between the folders of src/ only look down the levels.

Every folder has a level; a file may include headers of its own folder and of folders on lower
levels only. With --graph it prints the include counts between folders instead, with the levels.
The widget kit may include only the levels named for it in ONLY_FROM. Exit status 1 when an
include points sideways or upwards or outside those, or a folder has no level.
"""
import pathlib
import re
import sys

# Lowest first. Folders on one line share a level and may not include each other.
LEVELS = [
    ["core"],
    ["platform"],
    ["parameters", "session"],
    ["engine"],
    ["effects"],
    ["performance"],
    ["model"],
    ["library"],
    ["processor"],
    ["editor"],
    ["boundwidgets"],
    ["browser", "soundeditor"],
    ["panels"],
    ["window"],
    ["standalone"],
    ["plugin"],
]

# Folders that may include only some of the levels below them. The widget kit holds widgets: what
# reaches the engines, the model, the library or the processor sits in boundwidgets above it.
ONLY_FROM = {
    "editor": {"core", "platform", "parameters", "session"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def level_of_folder():
    return {folder: rank for rank, folders in enumerate(LEVELS) for folder in folders}


def folder_of(path, src):
    return path.relative_to(src).parts[0]


def includes(src):
    """(including folder, included folder, file, line number) for every include between folders."""
    folders = {p.name for p in src.iterdir() if p.is_dir()}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        here = folder_of(path, src)
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1).split("/")[0]
            if target in folders and target != here:
                yield here, target, path.relative_to(src.parent), number


def main():
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    levels = level_of_folder()
    edges = {}
    problems = []
    for folder in sorted(p.name for p in src.iterdir() if p.is_dir()):
        if folder not in levels:
            problems.append(f"src/{folder}: folder has no level in scripts/check-levels.py")
    for here, target, path, number in includes(src):
        edges[(here, target)] = edges.get((here, target), 0) + 1
        if here in levels and target in levels and levels[target] >= levels[here]:
            problems.append(f"{path}:{number}: {here} (level {levels[here]}) includes {target} (level {levels[target]})")
        elif here in ONLY_FROM and target not in ONLY_FROM[here]:
            problems.append(f"{path}:{number}: {here} includes {target}, outside what it may use")

    if "--graph" in sys.argv:
        for (here, target), count in sorted(edges.items(), key=lambda e: (levels.get(e[0][0], 99), e[0])):
            print(f"{here:12} [{levels.get(here, '?')}] -> {target:12} [{levels.get(target, '?')}] {count:4} includes")

    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"{len(problems)} include(s) break the levels", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
