#!/usr/bin/env python3
"""Repairs every intact presentation of a corpus of real files with
deckmend-cli --out and checks each repaired container: Python's zipfile finds
every CRC right, mimetype comes first, stored, with no extra field, `file`
names it an OpenDocument presentation, every file entry of the original is
there byte for byte, and LibreOffice shows as many pages as for the original.

With --damaged it also repairs four damaged copies of every file, made the same
way on every run:
  no-directory  the central directory and the end record cut off
  cut-60        the file cut at 60 % of its length
  zeroed-sig    the local header signature of content.xml zeroed
  size-flip     the second byte of the first local header's compressed size
                XORed with 0xFF, so the size is off by up to 65 280 bytes
Every repaired copy must be a sound container LibreOffice opens; the
no-directory, zeroed-sig and size-flip copies must keep every slide (content.xml
of a zeroed-sig copy comes back through the central directory). The pages of
cut-60 copies are printed, since slides may be lost there.

Exit status: 0 when every check that must hold holds, 1 otherwise, 77 when the
corpus folder is absent."""

import argparse
import collections
import json
import os
import shutil
import struct
import sys
import tempfile
import time
import zipfile

from office_support import (Checks, convert_to_pdf, file_entries, file_type, find_soffice,
                            mimetype_header_problem, run_cli, zip_problem)

SKIP = 77
MANIFEST = "META-INF/manifest.xml"
INTACT = "intact"


def cut_directory(data):
    eocd = data.rfind(b"PK\x05\x06")
    if eocd < 0 or eocd + 22 > len(data):
        return None
    start, = struct.unpack_from("<I", data, eocd + 16)
    if start >= eocd or data[start:start + 4] != b"PK\x01\x02":
        return None
    return data[:start]


def cut_60(data):
    return data[:len(data) * 60 // 100]


def zero_content_signature(data, path):
    with zipfile.ZipFile(path) as z:
        try:
            offset = z.getinfo("content.xml").header_offset
        except KeyError:
            return None
    if data[offset:offset + 4] != b"PK\x03\x04":
        return None
    return data[:offset] + b"\0\0\0\0" + data[offset + 4:]


def flip_first_size(data):
    if data[:4] != b"PK\x03\x04":
        return None
    damaged = bytearray(data)
    damaged[19] ^= 0xFF
    return bytes(damaged)


# Damage kind: (how the copy is made, whether every slide must survive).
DAMAGES = {
    "no-directory": (lambda data, path: cut_directory(data), True),
    "cut-60": (lambda data, path: cut_60(data), False),
    "zeroed-sig": (zero_content_signature, True),
    "size-flip": (lambda data, path: flip_first_size(data), True),
}


class Case:
    def __init__(self, original, kind, path):
        self.original = original      # the intact file's name in the corpus
        self.kind = kind
        self.path = path              # the file handed to deckmend-cli
        self.container = None
        self.pages = None
        self.entries_kept = None      # file entries of the original kept byte for byte
        self.manifest_rebuilt = False
        self.failed = set()           # the checks that failed, by name

    def expect(self, condition, check, detail):
        if not checks.check(condition, f"{self.label}: {check}: {detail}"):
            self.failed.add(check)
        return bool(condition)

    @property
    def label(self):
        return self.original if self.kind == INTACT else f"{self.original} [{self.kind}]"


def writers_of(corpus):
    try:
        with open(os.path.join(corpus, "sources.json"), encoding="utf-8") as f:
            sources = json.load(f)
    except (OSError, ValueError):
        return {}
    return {item["file"]: item.get("writer", "unknown") for item in sources.values()
            if isinstance(item, dict) and "file" in item}


def make_damaged(originals, folder):
    cases = []
    for name, path in originals:
        data = open(path, "rb").read()
        stem = os.path.splitext(name)[0]
        for kind, (damage, _) in DAMAGES.items():
            damaged = damage(data, path)
            if damaged is None:
                print(f"note: {name}: no {kind} copy (the layout does not allow it)")
                continue
            target = os.path.join(folder, f"{stem}.{kind}.odp")
            with open(target, "wb") as f:
                f.write(damaged)
            cases.append(Case(name, kind, target))
    return cases


def repair(cli, cases, out_dir, work, batch):
    """Runs deckmend-cli over the cases in batches and notes each container.
    A batch without a JSON report is run again file by file to find the one."""
    def one_run(group, tag):
        trees = os.path.join(work, "trees-" + tag)
        status, report, stderr = run_cli(cli, [c.path for c in group], out_dir, trees, timeout=600)
        shutil.rmtree(trees, ignore_errors=True)
        return status, report, stderr

    def note(group, report):
        by_path = {os.path.realpath(e["path"]): e for e in report.get("files", [])}
        rows = [by_path.get(os.path.realpath(c.path)) for c in group]
        if any(r is None for r in rows) and len(report.get("files", [])) == len(group):
            rows = report["files"]
        for case, row in zip(group, rows):
            if row is None:
                case.expect(False, "repaired and saved", "not in deckmend-cli's report")
                continue
            ok = row.get("repaired") and row.get("saved") and row.get("container")
            case.expect(ok, "repaired and saved", f"{row.get('outcome')}: {row.get('detail')}")
            if row.get("container") and os.path.exists(row["container"]):
                case.container = row["container"]

    for start in range(0, len(cases), batch):
        group = cases[start:start + batch]
        status, report, stderr = one_run(group, str(start))
        if report is not None:
            note(group, report)
            continue
        print(f"deckmend-cli gave no report for a batch (exit status {status}); running its files one by one")
        for i, case in enumerate(group):
            status, report, stderr = one_run([case], f"{start}-{i}")
            if report is None:
                case.expect(False, "repaired and saved",
                            f"deckmend-cli gave no report (exit status {status}): {stderr.strip()[-300:]}")
            else:
                note([case], report)


def check_container(case, original_path):
    if case.container is None:
        case.expect(False, "container", "no repaired container")
        return
    must = [
        (zip_problem(case.container), "zipfile"),
        (mimetype_header_problem(case.container), "mimetype entry"),
    ]
    kind = file_type(case.container)
    if kind is not None and "OpenDocument Presentation" not in kind:
        must.append((f"file --brief says {kind!r}", "file type"))
    for problem, what in must:
        case.expect(problem is None, what, problem)
    if must[0][0] is not None:
        return
    original = file_entries(original_path)
    repaired = file_entries(case.container)
    kept = [n for n, data in original.items() if data is not None and repaired.get(n) == data]
    case.entries_kept = (len(kept), len(original))
    if MANIFEST in original and repaired.get(MANIFEST) not in (None, original[MANIFEST]):
        case.manifest_rebuilt = True
    # A zeroed signature loses nothing: the central directory still describes the entry.
    if case.kind in (INTACT, "zeroed-sig"):
        lost = [n for n in original if n not in kept and not (n == MANIFEST and case.manifest_rebuilt)]
        case.expect(not lost, "entries byte for byte", f"not kept: {lost}")


def table(rows, header):
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "  ".join(str(v).ljust(w) if i == 0 else str(v).rjust(w)
                               for i, (v, w) in enumerate(zip(r, widths)))
    print(line(header))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line(r))


checks = Checks()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--damaged", action="store_true", help="also repair four damaged copies of every file")
    parser.add_argument("--batch", type=int, default=16, help="files per deckmend-cli run")
    args = parser.parse_args()

    corpus = os.path.realpath(args.corpus)
    names = sorted(n for n in os.listdir(corpus) if n.endswith(".odp")) if os.path.isdir(corpus) else []
    if not names:
        print(f"SKIP: no corpus of presentations at {args.corpus}")
        return SKIP
    soffice = find_soffice()
    if not soffice:
        print("FAIL: LibreOffice (soffice) is not installed; scripts/setup installs it")
        return 1
    writer = writers_of(corpus)
    began = time.monotonic()
    timings = []

    work = tempfile.mkdtemp(prefix="deckmend-corpus-")
    try:
        # LibreOffice reads copies, so no lock file ever lands in the corpus.
        originals_dir = os.path.join(work, "originals")
        os.mkdir(originals_dir)
        originals = []
        for name in names:
            shutil.copyfile(os.path.join(corpus, name), os.path.join(originals_dir, name))
            originals.append((name, os.path.join(originals_dir, name)))
        source_of = dict(originals)

        cases = [Case(name, INTACT, path) for name, path in originals]
        if args.damaged:
            damaged_dir = os.path.join(work, "damaged")
            os.mkdir(damaged_dir)
            cases += make_damaged(originals, damaged_dir)

        out_dir = os.path.join(work, "fixed")
        os.mkdir(out_dir)
        t = time.monotonic()
        repair(args.cli, cases, out_dir, work, max(1, args.batch))
        timings.append(("deckmend-cli", time.monotonic() - t))

        t = time.monotonic()
        for case in cases:
            check_container(case, source_of[case.original])
        timings.append(("container checks", time.monotonic() - t))

        t = time.monotonic()
        containers = [c.container for c in cases if c.container]
        files = [path for _, path in originals] + containers
        pages_of = convert_to_pdf(soffice, files, os.path.join(work, "pdf"), os.path.join(work, "profile"),
                                  timeout=120 + 15 * len(files))
        timings.append((f"LibreOffice ({len(files)} files)", time.monotonic() - t))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    original_pages = {name: pages_of[path] for name, path in originals}
    for name, pages in original_pages.items():
        checks.check(pages is not None, f"{name}: LibreOffice made no PDF of the original")
    for case in cases:
        if case.container is None:
            continue
        case.pages = pages_of[case.container]
        if not case.expect(case.pages is not None, "LibreOffice opens", "no PDF of the repaired container"):
            continue
        want = original_pages[case.original]
        if want is None:
            continue
        if case.kind == INTACT or DAMAGES[case.kind][1]:
            case.expect(case.pages == want, "every slide", f"LibreOffice shows {case.pages} pages, the original {want}")

    rebuilt = [c.label for c in cases if c.kind == INTACT and c.manifest_rebuilt]
    if rebuilt:
        print("manifest rebuilt for intact files:", ", ".join(rebuilt))
    if args.damaged:
        print("\nPages (original -> repaired) and file entries kept byte for byte where slides may be lost:")
        for case in cases:
            if case.kind in DAMAGES and not DAMAGES[case.kind][1]:
                kept = "-" if case.entries_kept is None else f"{case.entries_kept[0]}/{case.entries_kept[1]}"
                print(f"  {case.label}: {original_pages[case.original]} -> {case.pages}, entries {kept}")

    kinds = [INTACT] + (list(DAMAGES) if args.damaged else [])
    families = sorted({writer.get(n, "unknown") for n in names})
    counts = collections.defaultdict(lambda: [0, 0, 0])   # opened, all slides kept, copies
    for case in cases:
        for key in ((writer.get(case.original, "unknown"), case.kind), ("all", case.kind)):
            c = counts[key]
            c[2] += 1
            if case.pages is not None:
                c[0] += 1
                if case.pages == original_pages[case.original]:
                    c[1] += 1
    print("\nRepaired containers LibreOffice opened / that kept every slide / copies, per writer:")
    rows = [[family, sum(1 for n in names if writer.get(n, "unknown") == family)] +
            ["{}/{}/{}".format(*counts[(family, k)]) for k in kinds] for family in families + ["all"]]
    rows[-1][1] = len(names)
    table(rows, ["writer", "files"] + kinds)
    failed = collections.Counter((check, c.kind) for c in cases for check in c.failed)
    if failed:
        print("\nCopies failing each check:")
        names_of_checks = sorted({check for check, _ in failed})
        table([[check] + [failed[(check, k)] for k in kinds] for check in names_of_checks], ["check"] + kinds)
    for what, seconds in timings:
        print(f"{what}: {seconds:.1f} s")
    print(f"elapsed: {time.monotonic() - began:.1f} s")
    print(checks.summary())
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
