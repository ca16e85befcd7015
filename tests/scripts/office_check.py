#!/usr/bin/env python3
"""Repairs the sample presentations with deckmend-cli --out, checks every
repaired container with Python's zipfile and Info-ZIP's unzip -t as strict
readers, compares the salvaged entries with the intact original, and has
LibreOffice convert each container to PDF, expecting every slide. Then does the
same for a text document, a spreadsheet and a drawing made here, whole and
damaged (office_family.py)."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
from xml.etree import ElementTree

from office_family import check_family, pdf_text
from office_support import Checks, convert_to_pdf, find_soffice, run_cli

ORIGINAL = "harbour-talk.odp"
PAGES = 4
ALL_ENTRIES = ["mimetype", "content.xml", "styles.xml", "meta.xml", "settings.xml",
               "Pictures/harbour.png", "Thumbnails/thumbnail.png", "Pictures/boats.png",
               "META-INF/manifest.xml"]

EMPTY_FILE = "Configurations2/accelerator/current.xml"

# What each damaged copy must give back byte for byte, what it loses (an empty
# placeholder stands in for a lost picture the slides refer to), the pages
# LibreOffice shows, and what the report says of content.xml.
EXPECTED = {
    "harbour-talk.odp": (ALL_ENTRIES, [], PAGES, "complete"),
    "damaged/harbour-talk-no-directory.odp": (ALL_ENTRIES, [], PAGES, "complete"),
    "damaged/harbour-talk-cut-60.odp": (
        [e for e in ALL_ENTRIES if e not in ("Pictures/boats.png", "META-INF/manifest.xml")],
        ["Pictures/boats.png"], PAGES, "complete"),
    "damaged/harbour-talk-zeroed-block.odp": (
        [e for e in ALL_ENTRIES if e != "Pictures/harbour.png"], ["Pictures/harbour.png"], PAGES, "complete"),
    # The central directory gives back content.xml whose header signature is gone.
    "damaged/harbour-talk-zeroed-content-signature.odp": (ALL_ENTRIES, [], PAGES, "complete"),
    # The file ends inside content.xml's last slide: the three before it are kept.
    "damaged/harbour-talk-cut-in-content.odp": (
        ["mimetype"], ["Pictures/harbour.png", "Pictures/boats.png"], PAGES - 1, "partial"),
    # content.xml's data zeroed: the slides are lost; the thumbnail and both pictures
    # get a page each after the template's.
    "damaged/harbour-talk-zeroed-content.odp": (
        [e for e in ALL_ENTRIES if e not in ("content.xml", "META-INF/manifest.xml")], [], 1 + 3, "template"),
    # A stored entry with a descriptor and an empty stored file, with no directory to help.
    # (Its manifest also lists the empty file, so it differs from the original's.)
    "damaged/harbour-talk-stored-entries-no-directory.odp": (
        [e for e in ALL_ENTRIES if e != "META-INF/manifest.xml"] + [EMPTY_FILE], [], PAGES, "complete"),
    # Whole, but its XML written wrong: content.xml, styles.xml and meta.xml mended in place.
    "damaged/harbour-talk-xml-faults.odp": (
        [e for e in ALL_ENTRIES if e not in ("content.xml", "styles.xml", "meta.xml")], [], PAGES, "complete"),
}
# The faults the XML sample's parts hold, and text LibreOffice must show of the mended slides.
XML_MENDS = {"content.xml": 5, "meta.xml": 1, "styles.xml": 1}
XML_TEXT = ["A weekend of boats, music & lanterns on the old quay", "harbour master\u2019s cup",
            "Questions and ideas are welcome"]
# The pages after the template's, in order: the thumbnail's copy, then the pictures in the container's order.
PLACED_PICTURES = ["Pictures/thumbnail.png", "Pictures/harbour.png", "Pictures/boats.png"]
CUT_MANIFEST_ORDER = ["Pictures/boats.png", "Pictures/harbour.png", "Thumbnails/thumbnail.png",
                      "content.xml", "meta.xml", "settings.xml", "styles.xml"]

checks = Checks()
check = checks.check


def placed_pictures(content):
    """The picture of each page after the first, as the document names it."""
    ns = {"draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0", "xlink": "http://www.w3.org/1999/xlink",
          "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0"}
    pages = ElementTree.fromstring(content).findall("office:body/office:presentation/draw:page", ns)
    return [image.get(f"{{{ns['xlink']}}}href") for page in pages[1:] for image in page.iter(f"{{{ns['draw']}}}image")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--samples", required=True)
    args = parser.parse_args()

    soffice = find_soffice()
    if not soffice:
        print("FAIL: LibreOffice (soffice) is not installed; scripts/setup installs it")
        return 1

    work = tempfile.mkdtemp(prefix="deckmend-office-")
    try:
        out = os.path.join(work, "fixed")
        os.mkdir(out)
        files = [os.path.join(args.samples, name) for name in EXPECTED]
        status, report, stderr = run_cli(args.cli, files, out, os.path.join(work, "trees"))
        print(stderr, end="")
        # 3: repaired, some with losses (the slides after the cut inside content.xml).
        check(status == 3, f"deckmend-cli exit status {status}")
        if report is None:
            check(False, "deckmend-cli printed no JSON report")
            return 1
        original = zipfile.ZipFile(os.path.join(args.samples, ORIGINAL))

        containers = []
        for entry in report["files"]:
            name = os.path.relpath(entry["path"], os.path.realpath(args.samples))
            check(entry["repaired"] and entry["saved"], f"{name}: repaired and saved")
            container = entry["container"]
            containers.append((name, container))
            check(os.path.basename(container) == "NOVRAK_" + os.path.basename(name), f"{name}: container name")
            with zipfile.ZipFile(container) as z:
                check(z.testzip() is None, f"{name}: zipfile finds every CRC right")
                names = z.namelist()
                check(not any("partial" in n or n.endswith("/") for n in names), f"{name}: no partial or folder entries")
                whole, lost, _, content_state = EXPECTED[name]
                check(entry["content"]["state"] == content_state,
                      f"{name}: content.xml is {entry['content']['state']}, expected {content_state}")
                for e in whole:
                    expected = b"" if e == EMPTY_FILE else original.read(e)
                    check(e in names and z.read(e) == expected, f"{name}: {e} byte for byte")
                for e in lost:
                    check(e in names and z.read(e) == b"", f"{name}: {e} is an empty placeholder")
                check(len(z.read("content.xml")) >= 3459, f"{name}: content.xml of at least 3459 bytes")
                if name.endswith("cut-60.odp"):
                    manifest = z.read("META-INF/manifest.xml").decode()
                    listed = re.findall(r'full-path="([^"]+)"', manifest)
                    check(listed == ["/"] + CUT_MANIFEST_ORDER, f"{name}: rebuilt manifest lists the tree: {listed}")
                    check('manifest:version="1.3"' in manifest, f"{name}: manifest carries the document's version")
                if name.endswith("xml-faults.odp"):
                    mends = {p["part"]: len(p["mends"]) for p in entry["xmlParts"] if p["mended"]}
                    check(mends == XML_MENDS, f"{name}: parts mended {mends}, expected {XML_MENDS}")
                    check(entry["outcome"] == "repaired with losses" and
                          "1 character of text removed" in entry["detail"], f"{name}: outcome {entry['detail']!r}")
                    for part in XML_MENDS:
                        try:
                            ElementTree.fromstring(z.read(part))
                        except ElementTree.ParseError as e:
                            check(False, f"{name}: the mended {part} does not parse: {e}")
                if name.endswith("zeroed-content.odp"):
                    check(z.read("Pictures/thumbnail.png") == original.read("Thumbnails/thumbnail.png"),
                          f"{name}: the thumbnail is copied below Pictures/")
                    check(placed_pictures(z.read("content.xml")) == PLACED_PICTURES,
                          f"{name}: pages after the template's show {placed_pictures(z.read('content.xml'))}")
                    listed = re.findall(r'full-path="([^"]+)"', z.read("META-INF/manifest.xml").decode())
                    check("Pictures/thumbnail.png" in listed, f"{name}: the salvaged manifest lists the copy")
            if shutil.which("unzip"):
                t = subprocess.run(["unzip", "-t", "-qq", container], capture_output=True, text=True)
                check(t.returncode == 0, f"{name}: unzip -t reports no errors ({t.stdout.strip()} {t.stderr.strip()})")

        pages_of = convert_to_pdf(soffice, [c for _, c in containers], os.path.join(work, "pdf"),
                                  os.path.join(work, "profile"), timeout=400)
        for name, container in containers:
            pages = pages_of[container]
            if pages is None:
                check(False, f"{name}: LibreOffice made no PDF of the repaired container")
                continue
            expected_pages = EXPECTED[name][2]
            check(pages == expected_pages, f"{name}: LibreOffice shows {pages} pages, expected {expected_pages}")
            if name.endswith("xml-faults.odp"):
                pdf = os.path.join(work, "pdf", os.path.splitext(os.path.basename(container))[0] + ".pdf")
                text = " ".join(pdf_text(pdf).split())
                for words in XML_TEXT:
                    check(words in text, f"{name}: LibreOffice does not show {words!r}")
            print(f"{name}: {pages} pages")

        check_family(args.cli, soffice, work, check)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(checks.summary())
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
