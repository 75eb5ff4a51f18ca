"""The plug-in's author as LV2 hosts read it from the built bundle: no e-mail or homepage that is
an empty IRI, which resolves to the .ttl file itself, and lv2info shows none of the bundle's
files as either, while the author's name still comes through.

Usage: lv2_author_test.py LV2INFO SORDI LV2_BUNDLE URI
"""

import glob
import os
import pathlib
import re
import subprocess
import sys

FOAF = "http://xmlns.com/foaf/0.1/"
CONTACTS = {f"<{FOAF}mbox>", f"<{FOAF}homepage>"}


def problems_of(sordi, ttl):
    """The foaf:mbox and foaf:homepage statements of `ttl` whose object is the file itself, as an
    empty IRI `<>` reads. sordi parses the file as hosts do, so a file that the tidying left
    broken is a problem too."""
    own = f"<{pathlib.Path(ttl).as_uri()}>"
    result = subprocess.run([sordi, ttl], capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        return [f"not valid Turtle: {result.stderr.strip()}"]
    triples = (line.rsplit(" .", 1)[0].split(" ", 2) for line in result.stdout.splitlines() if line.strip())
    return [f"{predicate} {obj}" for _, predicate, obj in triples if predicate in CONTACTS and obj == own]


def main():
    lv2info, sordi, bundle, uri = sys.argv[1:5]
    failures = []

    for ttl in sorted(glob.glob(os.path.join(bundle, "*.ttl"))):
        failures += [f"{os.path.basename(ttl)}: {problem}" for problem in problems_of(sordi, ttl)]

    env = dict(os.environ, LV2_PATH=os.path.dirname(os.path.abspath(bundle)))
    result = subprocess.run([lv2info, uri], capture_output=True, text=True, timeout=60, env=env)
    if result.returncode != 0 or not re.search(r"^\s*Author:\s+\S", result.stdout, re.M):
        failures.append(f"lv2info gave no author:\n{result.stdout}{result.stderr}")

    bundle_uri = pathlib.Path(os.path.abspath(bundle)).as_uri()
    for line in result.stdout.splitlines():
        if re.search(r"(Email|Homepage):", line) and bundle_uri in line:
            failures.append(f"lv2info: {line.strip()}")

    for failure in failures:
        print(f"FAILED: {failure}")
    if not failures:
        print("the author's contacts name none of the bundle's files")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
