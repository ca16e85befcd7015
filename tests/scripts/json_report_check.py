#!/usr/bin/env python3
"""Validates deckmend-cli --json reports against the schema README.md gives.

Runs the command line with --json (and once more with --json --out) over the
files and folders named (folders: every .odp below them), one run per file and
one run over all, plus a copy of the first file under a name that is not UTF-8,
and checks every report with jsonschema. Exit status 0 when every report is
valid, 1 otherwise."""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import jsonschema


def schema_from(readme):
    text = open(readme, encoding="utf-8").read()
    match = re.search(r"<!-- json-report-schema -->\s*```json\n(.*?)\n```", text, re.S)
    if not match:
        sys.exit(f"{readme}: no JSON report schema found")
    return json.loads(match.group(1))


def inputs(paths):
    found = []
    for path in paths:
        if os.path.isdir(path):
            for root, _, names in sorted(os.walk(path)):
                found += [os.path.join(root, n) for n in sorted(names) if n.lower().endswith(".odp")]
        else:
            found.append(path)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--readme", required=True)
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    validator = jsonschema.Draft202012Validator(schema_from(args.readme))
    files = inputs(args.paths)
    if not files:
        sys.exit("no input files")
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        odd = os.path.join(os.fsencode(folder), b"caf\xe9 <&'>.odp")
        shutil.copyfile(files[0], odd)
        runs = [[f] for f in files] + [files, [os.fsdecode(odd)]]
        env = dict(os.environ, TMPDIR=folder)
        for i, run in enumerate(runs):
            for extra in ([], ["--out", os.path.join(folder, f"out{i}")]):
                result = subprocess.run([args.cli, "--json", *extra, *run], capture_output=True, env=env,
                                        timeout=600)
                try:
                    report = json.loads(result.stdout)
                except ValueError as error:
                    print(f"FAIL {run}: not JSON ({error}); exit status {result.returncode}")
                    failures += 1
                    continue
                errors = list(validator.iter_errors(report))
                entries = sum(len(f["entries"]) for f in report["files"])
                if errors or len(report["files"]) != len(run):
                    failures += 1
                    for error in errors[:5]:
                        print(f"FAIL {run}: {'/'.join(map(str, error.path))}: {error.message}")
                else:
                    print(f"ok   {len(run)} file(s), {entries} entries, exit status {result.returncode}"
                          f"{' with --out' if extra else ''}")
    print(f"{len(files)} files, {failures} invalid reports")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
