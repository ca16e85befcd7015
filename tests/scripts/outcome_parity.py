#!/usr/bin/env python3
"""Compares what two builds of deckmend-cli print for the same files, byte for
byte: standard output, standard error and the exit status of each run, and the
names and bytes of the entries of every container saved (times aside). Meant
for a change that must leave behaviour as it was: run it with the build before
the change as --old and the one after as --new.

For every corpus folder given it makes damaged copies of each file (the same on
every run): cut at 1, 10, 30, 50, 60, 90 and 99 % of its length, its central
directory zeroed, content.xml's local header signature zeroed, up to 4 KiB cut
from its middle third, and its first 64 bytes alone; plus a few inputs of their
own (a missing file, a folder, an empty file, bytes of no container, a name
that is not UTF-8). Each original's copies are one run of each of these:
  -v;  --json;  --log;  -q;  -v --out DIR --media;  --json --out DIR
and each run's output of the old build, with the mended differences applied
(--mend), must equal the new build's.

--mend open-error: the command line used to say "could not be read: REASON"
of a file that could not be opened, where the window says "not repaired: could
not be opened: REASON"; the new build says the window's words everywhere.

Exit status: 0 when every run agrees, 1 otherwise. Corpus folders are only
read; the copies live in a temporary folder."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from family_measure import damage  # noqa: E402

DAMAGES = ["intact", "cut1", "cut10", "cut30", "cut50", "cut60", "cut90", "cut99", "nodir", "zerosig", "chunk",
           "head64"]
SUFFIXES = (".odp", ".odt", ".ods", ".odg", ".otp", ".ott", ".ots", ".otg")
MODES = [["-v"], ["--json"], ["--log"], ["-q"], ["-v", "--out", "{out}", "--media"], ["--json", "--out", "{out}"]]


def damaged_copy(kind, name, data):
    if kind == "head64":
        return data[:64]
    try:
        with zipfile.ZipFile(__import__("io").BytesIO(data)) as z:
            infos = [i for i in z.infolist() if not i.is_dir()]
    except zipfile.BadZipFile:
        infos = []
    if kind in ("nodir", "zerosig") and not any(i.filename == "content.xml" for i in infos):
        return None
    try:
        return damage(kind, name, data, infos)[0]
    except (TypeError, StopIteration):
        return None


def make_batches(corpora, folder):
    """Lists of input paths, one list per original (its copies), then one of odd inputs."""
    batches = []
    for corpus in corpora:
        for name in sorted(os.listdir(corpus)):
            stem, ext = os.path.splitext(name)
            if ext.lower() not in SUFFIXES:
                continue
            data = open(os.path.join(corpus, name), "rb").read()
            batch = []
            for kind in DAMAGES:
                copy = damaged_copy(kind, name, data)
                if copy is None:
                    continue
                path = os.path.join(folder, f"{stem}-{kind}{ext}")
                with open(path, "wb") as f:
                    f.write(copy)
                batch.append(path)
            batches.append(batch)
    odd = os.path.join(folder, "odd")
    os.makedirs(os.path.join(odd, "a folder.odp"))
    open(os.path.join(odd, "empty.odp"), "wb").close()
    with open(os.path.join(odd, "noise.ods"), "wb") as f:
        f.write(bytes(range(256)) * 40)
    odd_name = os.path.join(odd.encode(), b"caf\xe9.odt")
    if batches and batches[0]:
        shutil.copyfile(batches[0][0], odd_name)
    batches.append([os.path.join(odd, "missing.odp"), os.path.join(odd, "a folder.odp"),
                    os.path.join(odd, "empty.odp"), os.path.join(odd, "noise.ods")] +
                   ([os.fsdecode(odd_name)] if batches and batches[0] else []))
    return batches


def containers(out):
    """Each saved container's entries (name and bytes), and every other file's bytes."""
    found = {}
    for folder, _, files in os.walk(out):
        for f in sorted(files):
            path = os.path.join(folder, f)
            rel = os.path.relpath(path, out)
            try:
                with zipfile.ZipFile(path) as z:
                    found[rel] = [(i.filename, i.compress_type, z.read(i)) for i in z.infolist()]
            except (zipfile.BadZipFile, IsADirectoryError):
                found[rel] = open(path, "rb").read()
    return found


def run(cli, mode, files, out):
    shutil.rmtree(out, ignore_errors=True)
    args = [cli] + [a.replace("{out}", out) for a in mode] + files
    done = subprocess.run(args, capture_output=True, timeout=600, env=dict(os.environ, NO_COLOR="1"))
    saved = containers(out) if os.path.isdir(out) else {}
    return done.stdout, done.stderr, done.returncode, saved


def mend_open_error(text):
    text = re.sub(rb"(?m)^(.*): could not be read: ", rb"\1: not repaired: could not be opened: ", text)
    return re.sub(rb'("outcome": )"could not be read",(\s*"detail": )"', rb'\1"not repaired",\2"could not be opened: ', text)


MENDS = {"open-error": mend_open_error}


def first_difference(a, b):
    la, lb = a.split(b"\n"), b.split(b"\n")
    for i, (x, y) in enumerate(zip(la, lb)):
        if x != y:
            return f"line {i + 1}:\n  old: {x[:300]!r}\n  new: {y[:300]!r}"
    return f"line {min(len(la), len(lb)) + 1}: one output is longer ({len(la)} and {len(lb)} lines)"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--old", required=True, help="deckmend-cli before the change")
    parser.add_argument("--new", required=True, help="deckmend-cli after the change")
    parser.add_argument("--mend", action="append", default=[], choices=sorted(MENDS),
                        help="a difference the change means to make, applied to the old output")
    parser.add_argument("corpus", nargs="+", help="folders of intact documents")
    args = parser.parse_args()
    base = tempfile.mkdtemp(prefix="outcome-parity-")
    try:
        copies = os.path.join(base, "copies")
        os.makedirs(copies)
        batches = make_batches([c for c in args.corpus if os.path.isdir(c)], copies)
        out = os.path.join(base, "out")
        runs = differing = files = 0
        for batch in batches:
            files += len(batch)
            for mode in MODES:
                runs += 1
                old = list(run(args.old, mode, batch, out))
                new = list(run(args.new, mode, batch, out))
                for mend in args.mend:
                    old[0] = MENDS[mend](old[0])
                what = [n for n, a, b in zip(("stdout", "stderr", "exit status", "containers"), old, new) if a != b]
                if what:
                    differing += 1
                    print(f"differ ({', '.join(what)}): {' '.join(mode)} {os.path.basename(batch[0])} ...")
                    if "stdout" in what:
                        print(first_difference(old[0], new[0]))
                    if "stderr" in what:
                        print(first_difference(old[1], new[1]))
        print(f"{files} files in {len(batches)} batches, {runs} runs of each build: "
              f"{runs - differing} agree, {differing} differ")
        return 1 if differing else 0
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
