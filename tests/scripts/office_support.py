"""What the office checks share: a list of failed checks, deckmend-cli runs,
strict looks at a repaired container, and LibreOffice's page counts."""

import json
import os
import re
import shutil
import struct
import subprocess
import zipfile


class Checks:
    """Collects the checks that failed and prints each one as it fails."""

    def __init__(self):
        self.failures = []

    def check(self, condition, what):
        if not condition:
            self.failures.append(what)
            print("FAIL:", what, flush=True)
        return bool(condition)

    def summary(self):
        return f"{len(self.failures)} checks failed" if self.failures else "all checks passed"


def find_soffice():
    return shutil.which("soffice") or shutil.which("libreoffice")


def run_cli(cli, files, out_dir, trees, timeout=300):
    """Repairs files with one deckmend-cli call saving into out_dir; trees must
    not exist yet. Returns (exit status, the JSON report or None, stderr)."""
    run = subprocess.run([cli, "--json", "--out", out_dir, "--work-dir", trees] + list(files),
                         capture_output=True, text=True, timeout=timeout)
    try:
        report = json.loads(run.stdout)
    except ValueError:
        report = None
    return run.returncode, report, run.stderr


def mimetype_header_problem(path):
    """None when the container's first local header is an entry named mimetype,
    stored, with no extra field; otherwise what is wrong."""
    with open(path, "rb") as f:
        head = f.read(30)
        if len(head) < 30 or head[:4] != b"PK\x03\x04":
            return "no local header at offset 0"
        method, = struct.unpack_from("<H", head, 8)
        name_len, extra_len = struct.unpack_from("<HH", head, 26)
        name = f.read(name_len)
    if name != b"mimetype":
        return f"first entry is {name!r}, not mimetype"
    if method != 0:
        return f"mimetype compressed with method {method}"
    if extra_len:
        return f"mimetype local header has a {extra_len}-byte extra field"
    return None


def zip_problem(path):
    """None when Python's zipfile reads the container and finds every CRC right."""
    try:
        with zipfile.ZipFile(path) as z:
            bad = z.testzip()
        return None if bad is None else f"bad CRC in {bad}"
    except (zipfile.BadZipFile, OSError, EOFError, ValueError, NotImplementedError) as e:
        return f"zipfile cannot read it: {e}"


def file_type(path):
    if not shutil.which("file"):
        return None
    return subprocess.run(["file", "--brief", path], capture_output=True, text=True).stdout.strip()


def file_entries(path):
    """Every entry of a ZIP that is a file, name to bytes; an entry that does
    not read maps to None."""
    entries = {}
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            if info.is_dir():
                continue
            try:
                entries[info.filename] = z.read(info)
            except (zipfile.BadZipFile, OSError, EOFError, ValueError, NotImplementedError):
                entries[info.filename] = None
    return entries


def count_pages(pdf):
    if shutil.which("pdfinfo"):
        out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
        m = re.search(r"^Pages:\s+(\d+)", out, re.M)
        if m:
            return int(m.group(1))
    data = open(pdf, "rb").read()
    return len(re.findall(rb"/Type\s*/Page(?![s\w])", data))


def convert_to_pdf(soffice, files, out_dir, profile_dir, timeout=900):
    """Headless LibreOffice converting every file into out_dir with a profile of
    its own, in one call unless LibreOffice stops early: it converts in order
    and prints one line per file, so when it ends before the last file it is
    called again for the files after the one it stopped at; a file that still
    has no PDF is then converted alone. Returns
    {file: page count, or None when no PDF came}. The files' base names must
    differ."""
    names = [os.path.splitext(os.path.basename(f))[0] for f in files]
    assert len(set(names)) == len(names), "PDF names would collide"
    pdfs = [os.path.join(out_dir, name + ".pdf") for name in names]
    start = 0
    while start < len(files):
        run = subprocess.run([soffice, "--headless", "--norestore", "-env:UserInstallation=file://" + profile_dir,
                              "--convert-to", "pdf", "--outdir", out_dir] + list(files[start:]),
                             capture_output=True, text=True, timeout=timeout)
        # One line per file it reached: "convert ..." or "Error: ...".
        reached = len(re.findall(r"^(?:convert |Error: )", run.stdout + run.stderr, re.M))
        if reached >= len(files) - start:
            break
        stopped = start + reached
        print(f"LibreOffice stopped at {files[stopped]} (exit status {run.returncode}); "
              "going on with the files after it")
        start = stopped + 1
    # A batch that stopped early may have ended inside the file before the one it
    # names; each file still without a PDF is given one run of its own.
    if len(files) > 1:
        for f, pdf in zip(files, pdfs):
            if not os.path.exists(pdf):
                print(f"LibreOffice made no PDF of {f} in the batch; trying it alone")
                subprocess.run([soffice, "--headless", "--norestore", "-env:UserInstallation=file://" + profile_dir,
                                "--convert-to", "pdf", "--outdir", out_dir, f],
                               capture_output=True, text=True, timeout=timeout)
    return {f: count_pages(pdf) if os.path.exists(pdf) else None for f, pdf in zip(files, pdfs)}
