#!/usr/bin/env python3
"""Writes the salvage fuzzer's seeds into seeds/ beside this script: small
containers in the layouts the scanner must read, each whole and damaged the way
that layout is damaged in the wild. Run it again and it writes the same bytes.

    python3 tests/fuzz/make-seeds.py
    build-fuzz/tests/fuzz/deckmend-fuzz-salvage -max_total_time=600 CORPUS_DIR tests/fuzz/seeds
"""

import io
import os
import random
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, "seeds")

MIMETYPE = b"application/vnd.oasis.opendocument.presentation"
CONTENT = (b'<?xml version="1.0" encoding="UTF-8"?>\n<office:document-content '
           b'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
           b'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" office:version="1.3">'
           b'<office:body><office:presentation>' +
           b''.join(b'<draw:page draw:name="page%d"/>' % i for i in range(1, 6)) +
           b'</office:presentation></office:body></office:document-content>')
MANIFEST = (b'<?xml version="1.0" encoding="UTF-8"?>\n<manifest:manifest '
            b'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">'
            b'<manifest:file-entry manifest:full-path="/" '
            b'manifest:media-type="application/vnd.oasis.opendocument.presentation"/>'
            b'</manifest:manifest>')


def picture(size, seed):
    """Bytes that do not compress and hold no "PK"."""
    rng = random.Random(seed)
    return bytes(b if b != 0x50 else 0x51 for b in rng.randbytes(size))


ENTRIES = [
    ("mimetype", MIMETYPE, zipfile.ZIP_STORED),
    ("Pictures/a.png", picture(3000, 1), zipfile.ZIP_STORED),
    ("content.xml", CONTENT, zipfile.ZIP_DEFLATED),
    ("Pictures/b.png", picture(1200, 2), zipfile.ZIP_STORED),
    ("META-INF/manifest.xml", MANIFEST, zipfile.ZIP_DEFLATED),
]


def python_zip(force_zip64):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data, method in ENTRIES:
            info = zipfile.ZipInfo(name, (2024, 5, 1, 12, 0, 0))
            info.compress_type = method
            with z.open(info, "w", force_zip64=force_zip64) as f:
                f.write(data)
    return out.getvalue()


def without_directory(data):
    end = data.rfind(b"PK\x05\x06")
    start, = struct.unpack_from("<I", data, end + 16)
    if start == 0xFFFFFFFF:
        start = data.rfind(b"PK\x06\x06")
        start, = struct.unpack_from("<Q", data, start + 48)
    return data[:start]


def raw_deflate(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def streamed(signed, sizes64):
    """Every entry but mimetype deflated with flag bit 3 and its descriptor after
    its data, with or without signature, with 32- or 64-bit sizes; no directory."""
    out = bytearray()
    for name, data, method in ENTRIES:
        packed = raw_deflate(data) if name != "mimetype" else data
        crc = zlib.crc32(data)
        n = name.encode()
        if name == "mimetype":
            out += struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 20, 0, 0, 0, 0, crc, len(data), len(data), len(n), 0)
            out += n + packed
            continue
        extra = struct.pack("<HHQQ", 1, 16, 0, 0) if sizes64 else b""
        marker = 0xFFFFFFFF if sizes64 else 0
        out += struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 45 if sizes64 else 20, 8, 8, 0, 0, 0, marker, marker,
                           len(n), len(extra))
        out += n + extra + packed
        out += b"PK\x07\x08" if signed else b""
        out += struct.pack("<IQQ" if sizes64 else "<III", crc, len(packed), len(data))
    return bytes(out)


def altered_picture(data, change):
    """The first picture's data shortened (change < 0) or lengthened in its middle."""
    at = data.find(b"Pictures/a.png") + len("Pictures/a.png") + 1500
    if change < 0:
        return data[:at] + data[at - change:]
    return data[:at] + picture(change, 9) + data[at:]


def main():
    os.makedirs(SEEDS, exist_ok=True)
    plain = python_zip(False)
    zip64 = python_zip(True)
    seeds = {
        "zip64-python.odp": zip64,
        "zip64-python-no-directory.odp": without_directory(zip64),
        "unsigned-descriptor-32.odp": streamed(False, False),
        "unsigned-descriptor-64.odp": streamed(False, True),
        "signed-descriptor-64.odp": streamed(True, True),
        "stored-shortened.odp": altered_picture(plain, -700),
        "stored-shortened-no-directory.odp": altered_picture(without_directory(plain), -700),
        "stored-lengthened.odp": altered_picture(plain, 500),
    }
    for name, data in seeds.items():
        with open(os.path.join(SEEDS, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
