#!/usr/bin/env python3
"""Measures the XML mender on real documents. For every document of the corpus
folders given it makes one copy per kind of fault buggy writers make
(xml_faults.py) and per part (content.xml, and styles.xml), the fault put near
the middle of that part and the container otherwise whole, repairs all copies
with one deckmend-cli --out --json run, and checks for each:
  - the file is repaired, and its report names the part's mends: the part is
    listed as mended, with at least one mend, each with its place, kind and
    words; the outcome's words say "N faults in PART mended";
  - the repaired part keeps at least 99.9 % of the original part's characters
    of text (character data, compared in order);
  - a fault in styles.xml keeps every style the original defines;
  - with --office N, LibreOffice converts N repaired containers (0: all) to PDF,
    each with as many pages as the original's.
Prints the figures by kind and every failed check.

Exit status: 0 when every check holds, 1 otherwise, 77 when no corpus folder is
there. The corpus is only read; the copies live in a temporary folder."""

import argparse
import collections
import copy
import difflib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import xml.parsers.expat
import zipfile

from family_measure import convert, pdf_of
from office_support import Checks, count_pages, find_soffice
from xml_faults import KINDS

SKIP = 77
EXTENSIONS = (".odp", ".odt", ".ods", ".odg")
PARTS = ("content.xml", "styles.xml")
KEPT_AT_LEAST = 0.999
STYLE_ELEMENTS = ("style:style", "style:page-layout", "style:master-page", "style:default-style",
                  "text:list-style", "number:number-style", "style:presentation-page-layout", "draw:gradient",
                  "draw:marker", "draw:stroke-dash", "draw:fill-image", "draw:hatch")


def text_nodes(data):
    """The part's character data, one string per run between tags."""
    nodes = []
    current = []

    def flush(*_):
        if current:
            nodes.append("".join(current))
            current.clear()

    parser = xml.parsers.expat.ParserCreate()
    parser.CharacterDataHandler = current.append
    parser.StartElementHandler = flush
    parser.EndElementHandler = flush
    parser.Parse(data, True)
    flush()
    return nodes


def kept_share(original, repaired):
    """The share of the original's characters of text the repaired part holds,
    in order: the runs they share at the start and at the end, then the
    characters the differing middle keeps."""
    total = sum(len(n) for n in original)
    if total == 0:
        return 1.0
    start = 0
    while start < min(len(original), len(repaired)) and original[start] == repaired[start]:
        start += 1
    end = 0
    while (end < min(len(original), len(repaired)) - start and
           original[len(original) - 1 - end] == repaired[len(repaired) - 1 - end]):
        end += 1
    kept = sum(len(n) for n in original[:start]) + sum(len(n) for n in original[len(original) - end:])
    a = "".join(original[start:len(original) - end])
    b = "".join(repaired[start:len(repaired) - end])
    if a and b:
        if len(a) + len(b) <= 200000:
            kept += sum(block.size for block in difflib.SequenceMatcher(None, a, b, autojunk=False).get_matching_blocks())
        else:
            kept += sum((collections.Counter(a) & collections.Counter(b)).values())
    return kept / total


def styles_defined(data):
    """The (element, name) of every style the part defines."""
    defined = set()
    parser = xml.parsers.expat.ParserCreate()

    def start(name, attributes):
        if name in STYLE_ELEMENTS:
            defined.add((name, attributes.get("style:name") or attributes.get("draw:name")))

    parser.StartElementHandler = start
    parser.Parse(data, True)
    return defined


class Copy:
    def __init__(self, original, part, kind, path, original_part):
        self.original = original
        self.part = part
        self.kind = kind
        self.path = path
        self.original_part = original_part


def make_copies(corpora, folder):
    copies = []
    originals = []
    for corpus in corpora:
        for name in sorted(os.listdir(corpus)):
            stem, ext = os.path.splitext(name)
            if ext not in EXTENSIONS:
                continue
            source = os.path.join(corpus, name)
            originals.append(source)
            with zipfile.ZipFile(source) as z:
                entries = [(info, z.read(info)) for info in z.infolist()]
            parts = {info.filename: data for info, data in entries if info.filename in PARTS}
            for part, data in sorted(parts.items()):
                for kind, fault in KINDS.items():
                    faulty = fault(data)
                    if faulty is None:
                        continue
                    target = os.path.join(folder, f"{stem}-{part.split('.')[0]}-{kind}{ext}")
                    with zipfile.ZipFile(target, "w") as out:
                        # Each entry as the original has it (name, method, time), written afresh.
                        for info, bytes_ in entries:
                            out.writestr(copy.copy(info), faulty if info.filename == part else bytes_)
                    copies.append(Copy(source, part, kind, target, data))
    return originals, copies


def check_copy(c, report, check):
    """The checks of one repaired copy; its text share, or None when it was not repaired."""
    label = os.path.basename(c.path)
    if not check(report is not None and report.get("saved"), f"{label}: repaired and saved"):
        return None
    listed = [p for p in report["xmlParts"] if p["part"] == c.part]
    if check(len(listed) == 1 and listed[0]["mended"] and listed[0]["mends"],
             f"{label}: {c.part} not listed as mended: {report['xmlParts']}"):
        for mend in listed[0]["mends"]:
            check(mend["kind"] and mend["done"] and mend["line"] >= 1 and mend["column"] >= 1,
                  f"{label}: a mend without its place or words: {mend}")
        check(f" in {c.part} mended" in report["detail"] or " XML parts mended" in report["detail"],
              f"{label}: the outcome does not name the mends: {report['detail']!r}")
    with zipfile.ZipFile(report["container"]) as z:
        repaired = z.read(c.part) if c.part in z.namelist() else b""
    try:
        share = kept_share(text_nodes(c.original_part), text_nodes(repaired))
    except xml.parsers.expat.ExpatError as e:
        check(False, f"{label}: the repaired {c.part} does not parse: {e}")
        return 0.0
    check(share >= KEPT_AT_LEAST, f"{label}: {100 * share:.3f} % of the text kept")
    if c.part == "styles.xml":
        lost = styles_defined(c.original_part) - styles_defined(repaired)
        check(not lost, f"{label}: styles lost: {sorted(lost)[:5]}")
    return share


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--corpus", action="append", required=True, help="a folder of intact documents (repeatable)")
    parser.add_argument("--office", type=int, default=-1,
                        help="containers LibreOffice converts: 0 all, N a sample of N, -1 none")
    parser.add_argument("--timeout", type=int, default=120)
    parser.add_argument("--keep", help="keep the copies, containers and PDFs in this new folder")
    args = parser.parse_args()
    corpora = [c for c in args.corpus if os.path.isdir(c)]
    if not corpora:
        print("corpus folders absent: skipped")
        return SKIP
    checks = Checks()
    check = checks.check
    base = args.keep or tempfile.mkdtemp(prefix="xml-mend-measure-")
    try:
        folders = {k: os.path.join(base, k) for k in ("copies", "out", "pdf", "original-pdf", "profile")}
        for k in ("copies", "out", "pdf", "original-pdf"):
            os.makedirs(folders[k])
        originals, copies = make_copies(corpora, folders["copies"])
        run = subprocess.run([args.cli, "--json", "--out", folders["out"]] + [c.path for c in copies],
                             capture_output=True, text=True, timeout=14400)
        by_path = {f["path"]: f for f in json.loads(run.stdout)["files"]}

        shares = collections.defaultdict(list)
        verdicts = collections.defaultdict(collections.Counter)
        containers = {}
        for c in copies:
            report = by_path.get(c.path)
            share = check_copy(c, report, check)
            if share is None:
                continue
            shares[(c.part, c.kind)].append(share)
            verdicts[(c.part, c.kind)][report["outcome"]] += 1
            containers[report["container"]] = c

        print(f"{'part':12} {'kind':20} {'copies':>6} {'text kept: least':>17} {'mean':>9}  outcomes")
        for part in PARTS:
            for kind in KINDS:
                got = shares.get((part, kind))
                if not got:
                    continue
                outcomes = ", ".join(f"{n} {v}" for v, n in sorted(verdicts[(part, kind)].items()))
                print(f"{part:12} {kind:20} {len(got):6} {100 * min(got):16.3f}% {100 * sum(got) / len(got):8.3f}%"
                      f"  {outcomes}")
        every = [s for got in shares.values() for s in got]
        if every:
            print(f"all: {len(every)} copies repaired of {len(copies)}; text kept: least {100 * min(every):.3f} %, "
                  f"mean {100 * sum(every) / len(every):.4f} %")

        soffice = find_soffice()
        if args.office >= 0 and soffice:
            sample = sorted(containers)
            if 0 < args.office < len(sample):
                sample = sorted(random.Random(1).sample(sample, args.office))
            wanted = sorted({containers[s].original for s in sample})
            convert(soffice, wanted, folders["original-pdf"], folders["profile"], args.timeout)
            pages = {o: count_pages(pdf_of(o, folders["original-pdf"])) for o in wanted
                     if os.path.exists(pdf_of(o, folders["original-pdf"]))}
            opened = convert(soffice, sample, folders["pdf"], folders["profile"], args.timeout)
            same = 0
            for container in sample:
                label = os.path.basename(container)
                if not check(container in opened, f"{label}: LibreOffice made no PDF"):
                    continue
                original = containers[container].original
                if original in pages:
                    got = count_pages(pdf_of(container, folders["pdf"]))
                    same += got == pages[original]
                    check(got == pages[original], f"{label}: {got} pages, the original {pages[original]}")
            print(f"LibreOffice opened {len(opened)} of {len(sample)} repaired containers, {same} with the "
                  f"original's pages ({len(containers)} repaired in all)")
        print(f"{len(copies)} copies of {len(originals)} documents; {checks.summary()}")
        return 1 if checks.failures else 0
    finally:
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
