#!/usr/bin/env python3
"""Checks the layering of the sources by their #include lines: nothing under
platform/, archive/ or engine/ includes the window (app/, controls/, richtext/,
msgbox/, res/), the job procedures (jobs/), the command line (cli/) or Qt; and
nothing under jobs/ includes Qt or the window. Prints every include that breaks
a rule; exit status 0 when none does, 1 otherwise."""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
WINDOW = ("app/", "controls/", "richtext/", "msgbox/", "res/")
# Each folder, and what its files may not include.
RULES = {
    "platform": WINDOW + ("jobs/", "cli/", "engine/", "archive/"),
    "archive": WINDOW + ("jobs/", "cli/", "engine/"),
    "engine": WINDOW + ("jobs/", "cli/"),
    "jobs": WINDOW + ("cli/",),
}


def is_qt(name):
    return name.startswith("Q") or name.startswith("qt") or "/Q" in name


def problems(root):
    found = []
    for folder, refused in RULES.items():
        for base, _, files in os.walk(os.path.join(root, folder)):
            for f in sorted(files):
                if not f.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(base, f)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        name = match.group(2)
                        if name.startswith(refused) or (match.group(1) == "<" and is_qt(name)):
                            found.append(f"{os.path.relpath(path, root)}:{number}: includes {name}")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    args = parser.parse_args()
    found = problems(os.path.abspath(args.source))
    for problem in found:
        print(problem)
    print(f"{len(found)} includes across the layers' bounds")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
