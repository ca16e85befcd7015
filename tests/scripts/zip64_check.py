#!/usr/bin/env python3
"""Writes presentations with Python's zipfile and force_zip64 (every local
header's sizes in its ZIP64 extra field), stored and deflated parts, once whole
and once with the central directory and end records cut off, repairs them with
deckmend-cli --out --json, and checks that each repaired container holds every
entry of the original byte for byte and that the report calls it repaired.

Exit status: 0 when every check holds, 1 otherwise."""

import argparse
import io
import json
import os
import random
import struct
import subprocess
import sys
import tempfile
import zipfile

CONTENT = (b'<?xml version="1.0" encoding="UTF-8"?>\n<office:document-content '
           b'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
           b'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" office:version="1.3">'
           b'<office:body><office:presentation>' +
           b''.join(b'<draw:page draw:name="page%d"/>' % i for i in range(1, 200)) +
           b'</office:presentation></office:body></office:document-content>')


def entries():
    rng = random.Random(7)
    return [
        ("mimetype", b"application/vnd.oasis.opendocument.presentation", zipfile.ZIP_STORED),
        ("content.xml", CONTENT, zipfile.ZIP_DEFLATED),
        ("Pictures/photo.jpg", rng.randbytes(90_000), zipfile.ZIP_STORED),
        ("Pictures/Größe.png", rng.randbytes(20_000), zipfile.ZIP_DEFLATED),
        ("styles.xml", CONTENT.replace(b"document-content", b"document-styles"), zipfile.ZIP_DEFLATED),
        ("META-INF/manifest.xml",
         b'<?xml version="1.0" encoding="UTF-8"?>\n<manifest:manifest '
         b'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">'
         b'<manifest:file-entry manifest:full-path="/" '
         b'manifest:media-type="application/vnd.oasis.opendocument.presentation"/></manifest:manifest>',
         zipfile.ZIP_DEFLATED),
    ]


def zip64_container():
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data, method in entries():
            info = zipfile.ZipInfo(name, (2024, 5, 1, 12, 0, 0))
            info.compress_type = method
            with z.open(info, "w", force_zip64=True) as f:
                f.write(data)
    return out.getvalue()


def wipe_directory(data):
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        start = min(i.header_offset for i in z.infolist())
        end = data.rfind(b"PK\x05\x06")
        size, offset = struct.unpack_from("<II", data, end + 12)
    cut = data.find(b"PK\x01\x02", start)
    assert cut > 0 and (offset == 0xFFFFFFFF or cut == offset)
    return data[:cut]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True)
    args = parser.parse_args()
    failures = []
    original = {name: data for name, data, _ in entries()}
    with tempfile.TemporaryDirectory(prefix="zip64-check-") as base:
        whole = zip64_container()
        cases = {"zip64-whole.odp": whole, "zip64-no-directory.odp": wipe_directory(whole)}
        paths = []
        for name, data in cases.items():
            path = os.path.join(base, name)
            with open(path, "wb") as f:
                f.write(data)
            paths.append(path)
        out = os.path.join(base, "out")
        run = subprocess.run([args.cli, "--json", "--out", out] + paths, capture_output=True, text=True, timeout=120)
        report = {f["path"]: f for f in json.loads(run.stdout)["files"]}
        for path in paths:
            label = os.path.basename(path)
            if report[path]["outcome"] != "repaired":
                failures.append(f"{label}: outcome {report[path]['outcome']}: {report[path]['detail']}")
            with zipfile.ZipFile(os.path.join(out, "NOVRAK_" + label)) as z:
                names = set(z.namelist())
                for name, data in original.items():
                    if name not in names or z.read(name) != data:
                        failures.append(f"{label}: {name} not back byte for byte")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(failures)} checks failed" if failures else "every entry back byte for byte")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
