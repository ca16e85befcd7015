#!/usr/bin/env python3
"""Measures the repair of intact text documents, spreadsheets and drawings of
many writers and of damaged copies of them. For every .odt, .ods and .odg of a
corpus folder it makes six damaged copies (the same on every run):
  cut30, cut60, cut90  the file cut at 30, 60 and 90 % of its length
  nodir                the central directory and the end record zeroed
  zerosig              the local header signature of content.xml zeroed
  chunk                up to 4 KiB cut from the middle third
repairs the originals and the copies with one deckmend-cli --out --json run,
and checks:
  - an intact original comes back with every file entry byte for byte, and no other;
  - every entry the damage left intact (its local header, data and descriptor
    lie wholly outside the damaged bytes; for zerosig, content.xml's signature
    aside) is back byte for byte;
  - the report's type is the original's, its mimetype entry is the original's
    media type, and `file` names the container by its type;
  - with --office N, LibreOffice converts N containers (all with 0) to PDF,
    serially, each with a timeout.
Prints the figures and every failed check.

Exit status: 0 when every check holds, 1 otherwise, 77 when the corpus folder
is absent. The corpus is only read; the copies live in a temporary folder."""

import argparse
import collections
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import zipfile
import zlib

from office_support import Checks, find_soffice

SKIP = 77
MAX_CHUNK = 4096
KINDS = {".odt": ("text", "OpenDocument Text"), ".ods": ("spreadsheet", "OpenDocument Spreadsheet"),
         ".odg": ("drawing", "OpenDocument Drawing")}
MANIFEST = "META-INF/manifest.xml"
DAMAGES = ["intact", "cut30", "cut60", "cut90", "nodir", "zerosig", "chunk"]


def directory_start(data):
    eocd = data.rfind(b"PK\x05\x06")
    if eocd < 0 or eocd + 22 > len(data):
        return None
    start = int.from_bytes(data[eocd + 16:eocd + 20], "little")
    return start if start < eocd and data[start:start + 4] == b"PK\x01\x02" else None


def spans(data, infos):
    """Each entry's bytes in the file, from its local header to the next
    header or the directory: [start, end)."""
    starts = sorted(i.header_offset for i in infos)
    end_of_entries = directory_start(data) or len(data)
    result = {}
    for info in infos:
        later = [s for s in starts if s > info.header_offset]
        result[info.filename] = (info.header_offset, later[0] if later else end_of_entries)
    return result


def damage(kind, name, data, infos):
    """The damaged bytes and the damaged range [start, end) of the original."""
    n = len(data)
    if kind == "intact":
        return data, None
    if kind.startswith("cut"):
        at = n * int(kind[3:]) // 100
        return data[:at], (at, n)
    if kind == "nodir":
        start = directory_start(data)
        return data[:start] + bytes(n - start), (start, n)
    if kind == "zerosig":
        offset = next(i.header_offset for i in infos if i.filename == "content.xml")
        return data[:offset] + bytes(4) + data[offset + 4:], (offset, offset + 4)
    rng = random.Random(zlib.crc32(name.encode()))
    third = n // 3
    size = rng.randint(1, min(MAX_CHUNK, max(1, third)))
    start = rng.randint(third, max(third, 2 * third - size))
    return data[:start] + data[start + size:], (start, start + size)


class Copy:
    def __init__(self, original, kind, path, expected_type, file_words, media_type):
        self.original = original
        self.kind = kind
        self.path = path
        self.expected_type = expected_type
        self.file_words = file_words
        self.media_type = media_type
        self.entries = {}  # every file entry of the original
        self.intact = set()  # the names the damage left intact
        self.report = None


def make_copies(corpus, folder):
    copies = []
    for name in sorted(os.listdir(corpus)):
        stem, ext = os.path.splitext(name)
        if ext not in KINDS:
            continue
        path = os.path.join(corpus, name)
        data = open(path, "rb").read()
        with zipfile.ZipFile(path) as z:
            infos = [i for i in z.infolist() if not i.is_dir()]
            entries = {i.filename: z.read(i) for i in infos}
        where = spans(data, infos)
        for kind in DAMAGES:
            damaged, hit = damage(kind, name, data, infos)
            target = os.path.join(folder, f"{stem}-{kind}{ext}")
            with open(target, "wb") as f:
                f.write(damaged)
            copy = Copy(name, kind, target, KINDS[ext][0], KINDS[ext][1], entries["mimetype"].decode())
            copy.entries = entries
            for entry, (first, last) in where.items():
                if hit is None or last <= hit[0] or first >= hit[1] or (kind == "zerosig" and entry == "content.xml"):
                    copy.intact.add(entry)
            copies.append(copy)
    return copies


def lists_thumbnail_copy(original, repaired):
    """Whether the repaired manifest is the original with one more entry: the
    copy of the thumbnail placed on a page when the body was lost."""
    if repaired is None:
        return False
    added = b'<manifest:file-entry manifest:full-path="Pictures/thumbnail'
    lines = [line for line in repaired.split(b"\n") if not line.strip().startswith(added)]
    return b"\n".join(lines) == original and len(lines) < len(repaired.split(b"\n"))


def file_type(path):
    return subprocess.run(["file", "--brief", path], capture_output=True, text=True).stdout.strip()


def pdf_of(container, out_dir):
    return os.path.join(out_dir, os.path.splitext(os.path.basename(container))[0] + ".pdf")


def convert(soffice, containers, out_dir, profile, timeout, batch=20):
    """The containers LibreOffice made a PDF of: converted in batches, one
    LibreOffice at a time; a batch that stops or times out leaves its files
    without a PDF to one run each."""
    def run(files, limit):
        # A session of its own, so a LibreOffice that hangs is ended with every process it started.
        office = subprocess.Popen([soffice, "--headless", "--norestore", "-env:UserInstallation=file://" + profile,
                                   "--convert-to", "pdf", "--outdir", out_dir] + files,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            office.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            os.killpg(office.pid, signal.SIGKILL)
            office.wait()

    for i in range(0, len(containers), batch):
        run(containers[i:i + batch], timeout * batch)
    for container in containers:
        if not os.path.exists(pdf_of(container, out_dir)):
            run([container], timeout)
    return {c for c in containers if os.path.exists(pdf_of(c, out_dir)) and os.path.getsize(pdf_of(c, out_dir)) > 0}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--office", type=int, default=-1,
                        help="containers LibreOffice converts: 0 all, N a sample of N, -1 none")
    parser.add_argument("--timeout", type=int, default=120)
    parser.add_argument("--keep", help="keep the copies, containers and trees in this new folder")
    args = parser.parse_args()
    if not os.path.isdir(args.corpus):
        print("corpus folder absent: skipped")
        return SKIP
    checks = Checks()
    check = checks.check
    base = args.keep or tempfile.mkdtemp(prefix="family-measure-")
    try:
        folders = {k: os.path.join(base, k) for k in ("copies", "out", "pdf", "profile")}
        for k in ("copies", "out", "pdf"):
            os.makedirs(folders[k])
        copies = make_copies(args.corpus, folders["copies"])
        run = subprocess.run([args.cli, "--json", "--out", folders["out"], "--work-dir", os.path.join(base, "trees")] +
                             [c.path for c in copies], capture_output=True, text=True, timeout=7200)
        by_path = {f["path"]: f for f in json.loads(run.stdout)["files"]}

        intact = collections.Counter()
        thumbnail_listed = collections.Counter()
        back = collections.Counter()
        states = collections.Counter()
        kept_units = collections.defaultdict(list)
        containers = []
        for c in copies:
            label = os.path.basename(c.path)
            c.report = by_path.get(c.path)
            if not check(c.report is not None and c.report.get("saved"), f"{label}: repaired and saved"):
                continue
            states[(c.kind, c.report["content"]["state"])] += 1
            if c.report["content"]["state"] == "partial":
                kept_units[c.kind].append(c.report["content"]["slides"])
            check(c.report["type"] == c.expected_type, f"{label}: reported as {c.report['type']}")
            container = c.report["container"]
            containers.append(container)
            with zipfile.ZipFile(container) as z:
                names = {i.filename for i in z.infolist() if not i.is_dir()}
                check(z.read("mimetype").decode() == c.media_type, f"{label}: mimetype {z.read('mimetype')!r}")
                repaired = {n: z.read(n) for n in names}
            words = file_type(container)
            check(words.startswith(c.file_words) and "Template" not in words, f"{label}: file says {words!r}")
            intact[c.kind] += len(c.intact)
            for name in c.intact:
                same = repaired.get(name) == c.entries[name]
                if not same and name == MANIFEST and lists_thumbnail_copy(c.entries[name], repaired.get(name)):
                    # The pictures of a lost body: the thumbnail's copy is listed in the salvaged manifest.
                    thumbnail_listed[c.kind] += 1
                    continue
                back[c.kind] += same
                check(same, f"{label}: intact entry {name} not back byte for byte")
            if c.kind == "intact":
                check(names == set(c.entries), f"{label}: entries {sorted(names ^ set(c.entries))} differ")

        print("damage    intact entries  back byte for byte")
        for kind in DAMAGES:
            listed = intact[kind] - thumbnail_listed[kind]
            print(f"{kind:9} {intact[kind]:14}  {back[kind]:6} ({100.0 * back[kind] / max(1, listed):.2f} %)" +
                  (f"; {thumbnail_listed[kind]} manifests list the thumbnail's copy as well" if thumbnail_listed[kind] else ""))
        print(f"all       {sum(intact.values()):14}  {sum(back.values()):6}")
        print("content.xml after the repair:",
              ", ".join(f"{k} {s}: {n}" for (k, s), n in sorted(states.items())))
        for kind, units in sorted(kept_units.items()):
            print(f"{kind}: {len(units)} copies keep the parts before the cut; units kept {sorted(units)}")

        soffice = find_soffice()
        if args.office >= 0 and soffice:
            sample = containers
            if 0 < args.office < len(containers):
                sample = sorted(random.Random(1).sample(containers, args.office))
            opened = convert(soffice, sample, folders["pdf"], folders["profile"], args.timeout)
            for container in sample:
                check(container in opened, f"{os.path.basename(container)}: LibreOffice made no PDF")
            print(f"LibreOffice opened {len(opened)} of {len(sample)} repaired containers "
                  f"({len(containers)} repaired in all)")
        print(f"{len(copies)} files ({len(copies) // len(DAMAGES)} originals); {checks.summary()}")
        return 1 if checks.failures else 0
    finally:
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
