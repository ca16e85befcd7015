"""The office check's samples of the rest of the family: a text document, a
spreadsheet and a drawing, each made here whole and damaged four ways (cut
inside content.xml, content.xml's data zeroed, mimetype garbled, and whole but
with its XML written wrong), repaired with deckmend-cli and opened by
LibreOffice, which must show what was kept."""

import os
import random
import struct
import subprocess
import zipfile
import zlib

from office_support import convert_to_pdf, file_type, run_cli

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.3"')
UNITS = 8
# The kinds: extension, media subtype, `file`'s words, and each unit's XML.
KINDS = {
    "text": ("odt", "text", "OpenDocument Text",
             lambda i, words: f"<text:p>unit{i}marker {words}</text:p>"),
    "spreadsheet": ("ods", "spreadsheet", "OpenDocument Spreadsheet",
                    lambda i, words: f'<table:table-row><table:table-cell office:value-type="string"><text:p>'
                                     f"unit{i}marker {words}</text:p></table:table-cell></table:table-row>"),
    "drawing": ("odg", "graphics", "OpenDocument Drawing",
                lambda i, words: f'<draw:page draw:name="page{i}" draw:master-page-name="Default"><draw:frame '
                                 f'svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="10cm"><draw:text-box>'
                                 f"<text:p>unit{i}marker {words}</text:p></draw:text-box></draw:frame></draw:page>"),
}
BODY = {"text": ("office:text", "", ""),
        "spreadsheet": ("office:spreadsheet", '<table:table table:name="Sheet1"><table:table-column/>',
                        "</table:table>"),
        "drawing": ("office:drawing", "", "")}


def words(seed, count=120):
    rng = random.Random(seed)
    return " ".join("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
                    for _ in range(count))


def content_xml(kind):
    element, head, tail = BODY[kind]
    units = "".join(KINDS[kind][3](i, words(i)) for i in range(1, UNITS + 1))
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document-content {NS}><office:automatic-styles/>'
            f"<office:body><{element}>{head}{units}{tail}</{element}></office:body></office:document-content>")


def png(width=40, height=30):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes([200, 60, 40]) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def manifest(media_type):
    entries = [("/", media_type), ("content.xml", "text/xml"), ("styles.xml", "text/xml"),
               ("Pictures/photo.png", "image/png")]
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<manifest:manifest '
            'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">\n' +
            "".join(f' <manifest:file-entry manifest:full-path="{p}"' +
                    (' manifest:version="1.3"' if p == "/" else "") + f' manifest:media-type="{t}"/>\n'
                    for p, t in entries) + "</manifest:manifest>\n")


def make_document(path, kind):
    """A whole document: mimetype stored first, then styles.xml, a picture,
    content.xml and the manifest, deflated. Returns content.xml's data offset
    and compressed size."""
    media_type = "application/vnd.oasis.opendocument." + KINDS[kind][1]
    styles = f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document-styles {NS}/>'
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), media_type)
        z.writestr("styles.xml", styles, zipfile.ZIP_DEFLATED)
        z.writestr("Pictures/photo.png", png(), zipfile.ZIP_STORED)
        z.writestr("content.xml", content_xml(kind), zipfile.ZIP_DEFLATED)
        z.writestr("META-INF/manifest.xml", manifest(media_type), zipfile.ZIP_DEFLATED)
    with zipfile.ZipFile(path) as z:
        info = z.getinfo("content.xml")
    data = open(path, "rb").read()
    name_len, extra_len = struct.unpack_from("<HH", data, info.header_offset + 26)
    return info.header_offset + 30 + name_len + extra_len, info.compress_size


def with_xml_faults(path, kind):
    """The document written whole by a writer that gets its XML wrong:
    content.xml without the declaration of the text prefix, with a bare "&", a
    Windows-1252 byte and an end tag left out; styles.xml with its root left open."""
    content = content_xml(kind).encode()
    content = (content.replace(b'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" ', b"")
               .replace(b"unit2marker ", b"unit2marker fish & chips ")
               .replace(b"unit5marker ", b"unit5marker caf\xe9 ")
               .replace(b"</text:p>", b"", 1))
    with zipfile.ZipFile(path) as z:
        entries = [(info, z.read(info)) for info in z.infolist()]
    with zipfile.ZipFile(path + ".xml", "w") as z:
        for info, data in entries:
            if info.filename == "content.xml":
                data = content
            elif info.filename == "styles.xml":
                data = data.replace(b"/>", b">")
            z.writestr(info, data)
    with open(path + ".xml", "rb") as f:
        faulty = f.read()
    os.remove(path + ".xml")
    return faulty


def make_samples(folder):
    """{path: (kind, damage)} of every sample made in folder."""
    samples = {}
    for kind, (ext, _, _, _) in KINDS.items():
        whole = os.path.join(folder, f"family-{kind}.{ext}")
        offset, size = make_document(whole, kind)
        samples[whole] = (kind, "whole")
        data = open(whole, "rb").read()
        damaged = {
            # The file ends inside content.xml, half way through its data.
            "cut-in-content": data[:offset + size // 2],
            "zeroed-content": data[:offset] + bytes(size) + data[offset + size:],
            # One byte of the stored mimetype garbled (its header says where its data starts).
            "garbled-mimetype": data[:38 + 4] + b"X" + data[38 + 5:],
            "xml-faults": with_xml_faults(whole, kind),
        }
        for damage, bytes_ in damaged.items():
            path = os.path.join(folder, f"family-{kind}-{damage}.{ext}")
            with open(path, "wb") as f:
                f.write(bytes_)
            samples[path] = (kind, damage)
    return samples


def pdf_text(pdf):
    return subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout


def check_family(cli, soffice, work, check):
    """Repairs the family's samples and has LibreOffice open every container."""
    folder = os.path.join(work, "family")
    out = os.path.join(work, "family-fixed")
    os.makedirs(folder)
    samples = make_samples(folder)
    status, report, stderr = run_cli(cli, list(samples), out, os.path.join(work, "family-trees"))
    print(stderr, end="")
    check(status == 3, f"family: deckmend-cli exit status {status}")
    if report is None:
        check(False, "family: deckmend-cli printed no JSON report")
        return
    containers = {}
    for entry in report["files"]:
        path = entry["path"]
        kind, damage = samples[path]
        name = os.path.basename(path)
        media_type = "application/vnd.oasis.opendocument." + KINDS[kind][1]
        check(entry["repaired"] and entry["saved"], f"{name}: repaired and saved")
        check(entry["type"] == kind, f"{name}: reported as {entry['type']}")
        state = entry["content"]["state"]
        expected_state = {"cut-in-content": "partial", "zeroed-content": "template"}.get(damage, "complete")
        check(state == expected_state, f"{name}: content.xml is {state}, expected {expected_state}")
        if damage == "cut-in-content":
            check(0 < entry["content"]["slides"] < UNITS, f"{name}: {entry['content']['slides']} units kept")
        if damage == "xml-faults":
            mended = {p["part"]: len(p["mends"]) for p in entry["xmlParts"] if p["mended"]}
            check(mended == {"content.xml": 4, "styles.xml": 1}, f"{name}: parts mended {mended}")
            check(entry["outcome"] == "repaired", f"{name}: {entry['outcome']}: {entry['detail']}")
        container = entry.get("container")
        if not container or not os.path.exists(container):
            continue
        containers[container] = (name, kind, damage, entry)
        check(os.path.basename(container) == "NOVRAK_" + name, f"{name}: container keeps the extension")
        with zipfile.ZipFile(container) as z:
            check(z.read("mimetype").decode() == media_type, f"{name}: mimetype {z.read('mimetype')!r}")
            if damage == "whole":
                with zipfile.ZipFile(path) as original:
                    for info in original.infolist():
                        check(z.read(info.filename) == original.read(info), f"{name}: {info.filename} byte for byte")
        words_ = file_type(container)
        check(words_ is None or words_.startswith(KINDS[kind][2]), f"{name}: file says {words_!r}")

    pages_of = convert_to_pdf(soffice, list(containers), os.path.join(work, "family-pdf"),
                              os.path.join(work, "profile"), timeout=400)
    for container, (name, kind, damage, entry) in containers.items():
        pages = pages_of[container]
        if not check(pages is not None, f"{name}: LibreOffice made no PDF of the repaired container"):
            continue
        text = pdf_text(os.path.join(work, "family-pdf", os.path.splitext(os.path.basename(container))[0] + ".pdf"))
        kept = {"whole": UNITS, "garbled-mimetype": UNITS, "xml-faults": UNITS,
                "zeroed-content": 0}.get(damage, entry["content"]["slides"])
        shown = [i for i in range(1, UNITS + 1) if f"unit{i}marker" in text]
        check(shown == list(range(1, kept + 1)), f"{name}: LibreOffice shows units {shown}, expected 1 to {kept}")
        if kind == "drawing":
            # A lost body: the template's page and the picture's.
            expected_pages = 2 if damage == "zeroed-content" else kept
            check(pages == expected_pages, f"{name}: {pages} pages, expected {expected_pages}")
        print(f"{name}: {pages} pages, units {shown[:1]}..{shown[-1:]} shown")
