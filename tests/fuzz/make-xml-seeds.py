#!/usr/bin/env python3
"""Writes the XML mender fuzzer's seeds into a folder of your choice: the XML
parts of the real documents under CORPUS (every content.xml, styles.xml,
meta.xml, settings.xml and manifest, embedded objects' too), each whole when
small and cut to its first 16 KiB otherwise, and each with one fault of two
kinds the mender must mend (tests/scripts/xml_faults.py). The seeds come from
the corpus's documents, so they stay out of the repository; run this again and
it writes the same bytes.

    python3 tests/fuzz/make-xml-seeds.py CORPUS build-fuzz/xml-seeds
    build-fuzz/tests/fuzz/deckmend-fuzz-xml-mender -max_len=65536 -max_total_time=600 CORPUS_DIR build-fuzz/xml-seeds
"""

import hashlib
import os
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from xml_faults import KINDS  # noqa: E402

PARTS = ("content.xml", "styles.xml", "meta.xml", "settings.xml", "manifest.xml")
CUT = 16 * 1024


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    corpus, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    kinds = sorted(KINDS)
    written = 0
    documents = sorted(os.path.join(folder, name) for folder, _, names in os.walk(corpus) for name in names
                       if name.lower().endswith((".odp", ".odt", ".ods", ".odg", ".otp", ".ott", ".ots", ".otg")))
    for number, path in enumerate(documents):
        with zipfile.ZipFile(path) as z:
            names = [n for n in z.namelist() if n.split("/")[-1] in PARTS]
            for name in names:
                part = z.read(name)
                if len(part) > CUT:
                    part = part[:CUT]
                seeds = [part]
                for k in range(2):
                    faulty = KINDS[kinds[(number * 2 + k + len(name)) % len(kinds)]](part)
                    if faulty is not None:
                        seeds.append(faulty)
                for seed in seeds:
                    digest = hashlib.sha1(seed).hexdigest()[:16]
                    with open(os.path.join(out, digest + ".xml"), "wb") as f:
                        f.write(seed)
                    written += 1
    print(f"{written} seeds from {len(documents)} documents")


if __name__ == "__main__":
    main()
