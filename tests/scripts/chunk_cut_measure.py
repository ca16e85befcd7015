#!/usr/bin/env python3
"""Measures what comes back from presentations with a chunk cut out of them:
for every presentation of a corpus folder it makes damaged copies with up to
4 KiB cut from the middle third of the file (the same copies on every run, a few
seeds per file), repairs them all with deckmend-cli --out --json, and counts the
intact entries of the original (entries whose local header and data lie
wholly outside the cut) that the repaired container holds byte
for byte, and those the salvage wrote whole before the package fallback (which
adds the pictures it places to the manifest when content.xml was lost). Prints
the fractions, the copies that lost intact entries and why.

Exit status: 0 when the salvage wrote every intact entry whole, 1 otherwise,
77 when the corpus folder is absent. The corpus is only read; the copies live in a
temporary folder."""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile
import zlib

SKIP = 77
MAX_CUT = 4096


def entry_span(data, info):
    """Where the entry's local header and data lie: [start, end)."""
    start = info.header_offset
    name_len = int.from_bytes(data[start + 26:start + 28], "little")
    extra_len = int.from_bytes(data[start + 28:start + 30], "little")
    return start, start + 30 + name_len + extra_len + info.compress_size


def cut_region(name, seed, length):
    """The chunk cut from the copy: [start, start + size), inside the middle third."""
    rng = random.Random(zlib.crc32(name.encode()) * 31 + seed)
    third = length // 3
    size = rng.randint(1, min(MAX_CUT, max(1, third)))
    start = rng.randint(third, max(third, 2 * third - size))
    return start, size


class Copy:
    def __init__(self, original, seed, path, cut):
        self.original = original
        self.seed = seed
        self.path = path
        self.cut = cut
        self.intact = {}   # name: bytes of the original
        self.back = set()  # intact names that came back byte for byte
        self.report = None


def make_copies(corpus, folder, seeds):
    copies = []
    for name in sorted(os.listdir(corpus)):
        if not name.endswith(".odp"):
            continue
        path = os.path.join(corpus, name)
        data = open(path, "rb").read()
        with zipfile.ZipFile(path) as z:
            infos = [i for i in z.infolist() if not i.is_dir()]
            contents = {i.filename: z.read(i) for i in infos}
        for seed in range(seeds):
            start, size = cut_region(name, seed, len(data))
            target = os.path.join(folder, f"{os.path.splitext(name)[0]}-s{seed}.odp")
            with open(target, "wb") as f:
                f.write(data[:start] + data[start + size:])
            copy = Copy(name, seed, target, (start, size))
            for info in infos:
                first, last = entry_span(data, info)
                if last <= start or first >= start + size:
                    copy.intact[info.filename] = contents[info.filename]
            copies.append(copy)
    return copies


def repair(cli, copies, out_dir, trees):
    run = subprocess.run([cli, "--json", "--out", out_dir, "--work-dir", trees] + [c.path for c in copies],
                         capture_output=True, text=True, timeout=3600)
    report = json.loads(run.stdout)
    by_path = {f["path"]: f for f in report["files"]}
    for c in copies:
        c.report = by_path.get(c.path)


def compare(copy, out_dir):
    container = os.path.join(out_dir, "NOVRAK_" + os.path.basename(copy.path))
    if not os.path.exists(container):
        return
    with zipfile.ZipFile(container) as z:
        names = set(z.namelist())
        for name, data in copy.intact.items():
            if name in names and z.read(name) == data:
                copy.back.add(name)


def row_of(copy, name):
    for e in (copy.report or {}).get("entries", []):
        if e["name"] == name:
            return e
    return None


def salvaged_whole(copy, name):
    """Whether the salvage wrote the entry with its checksum verified (the
    package fallback may still change it, as it adds to the manifest the
    pictures it places when content.xml was lost)."""
    row = row_of(copy, name)
    return row is not None and row["outcome"] == "extracted" and row["checksum"] == "matched"


def why_lost(copy, name):
    if copy.report is None:
        return "no report"
    row = row_of(copy, name)
    if row is None:
        return "no row"
    if salvaged_whole(copy, name):
        return f"salvaged whole, then changed by the package fallback; content {copy.report['content']['state']}"
    return row.get("reason", row["outcome"] + "/" + row["checksum"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--seeds", type=int, default=3)
    parser.add_argument("--keep", help="keep the copies, containers and trees in this new folder")
    args = parser.parse_args()
    if not os.path.isdir(args.corpus):
        print("corpus folder absent: skipped")
        return SKIP
    base = args.keep or tempfile.mkdtemp(prefix="chunk-cut-")
    try:
        copies_dir = os.path.join(base, "copies")
        out_dir = os.path.join(base, "out")
        os.makedirs(copies_dir)
        copies = make_copies(args.corpus, copies_dir, args.seeds)
        repair(args.cli, copies, out_dir, os.path.join(base, "trees"))
        intact = back = salvaged = 0
        lossy = 0
        for c in copies:
            compare(c, out_dir)
            intact += len(c.intact)
            back += len(c.back)
            lost = sorted(set(c.intact) - c.back)
            salvaged += len(c.back) + sum(1 for n in lost if salvaged_whole(c, n))
            if lost:
                lossy += 1
                print(f"{os.path.basename(c.path)} (cut {c.cut[1]} bytes at {c.cut[0]}): "
                      f"{len(lost)} of {len(c.intact)} intact entries lost: " +
                      ", ".join(f"{n} ({why_lost(c, n)})" for n in lost[:6]) + (" …" if len(lost) > 6 else ""))
        share = 100.0 * back / intact if intact else 100.0
        print(f"{len(copies)} damaged copies of {len(copies) // max(1, args.seeds)} files; "
              f"intact entries back byte for byte: {back} of {intact} ({share:.2f} %); "
              f"copies losing an intact entry: {lossy}")
        print(f"intact entries the salvage wrote whole (checksum matched): {salvaged} of {intact} "
              f"({100.0 * salvaged / intact if intact else 100.0:.2f} %)")
        return 0 if salvaged == intact else 1
    finally:
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
