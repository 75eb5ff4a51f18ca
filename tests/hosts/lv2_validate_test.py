"""The LV2 bundle's .ttl files against the LV2 vocabularies (lv2_validate, which runs
sord_validate with every installed one). The framework's generator leaves a few
findings that hosts do not mind; they are listed here, and anything else fails.

Usage: lv2_validate_test.py LV2_VALIDATE LV2_BUNDLE
"""

import glob
import os
import re
import subprocess
import sys

VEXO = "https://marrowtone.example/plugins/vexo"
LV2 = "http://lv2plug.in/ns/lv2core#"
DOAP = "http://usefulinc.com/ns/doap#"

# (message, subject, predicate, object or None), as lv2_validate prints them.
HARMLESS = {
    # The plug-in is not also typed doap:Project; hosts read its name and release all the same.
    (f"Subject not in domain <{DOAP}Project>", VEXO, f"{DOAP}maintainer", None),
    (f"Subject not in domain <{DOAP}Project>", VEXO, f"{DOAP}release", None),
    # The window's description lists a feature as extension data and the other way round; hosts
    # embed and resize the window as they should (jalv, Ardour).
    (f"Object not in range <{LV2}ExtensionData>", f"{VEXO}:UI", f"{LV2}extensionData",
     "http://lv2plug.in/ns/extensions/ui#noUserResize"),
    (f"Object not in range <{LV2}Feature>", f"{VEXO}:UI", f"{LV2}optionalFeature",
     "http://lv2plug.in/ns/ext/options#interface"),
    # The two switches carry port properties, although they are parameters (LV2 properties), not
    # ports: hints that hosts may use or ignore.
    *((f"Subject not in domain <{LV2}Port>", f"{VEXO}:{switch}", f"{LV2}portProperty", f"{LV2}{kind}")
      for switch in ("autoGainButton", "monoButton") for kind in ("enumeration", "toggled")),
}


def findings(output):
    """Each error as (message, subject, predicate, object); blank-node names are left out."""
    result = []
    for block in re.split(r"^error: ", output, flags=re.MULTILINE)[1:]:
        lines = [line.strip() for line in block.splitlines()]
        message = lines[0]
        terms = [t for t in lines[1:] if t and not re.fullmatch(r"b\d+", t) and not t.startswith(("Found ", "Skipping "))]
        result.append((message, *(terms + [None, None, None])[:3]))
    return result


def main():
    lv2_validate, bundle = sys.argv[1:3]
    ttl_files = sorted(glob.glob(os.path.join(bundle, "*.ttl")))
    result = subprocess.run([lv2_validate, *ttl_files], capture_output=True, text=True, timeout=300)
    output = result.stdout + result.stderr
    summary = re.search(r"Found \d+ errors? among \d+ files", output)
    if summary is None and "error:" not in output:
        print(output)
        print("FAILED: lv2_validate gave no result")
        return 1

    failures = 0
    for finding in findings(output):
        known = finding in HARMLESS
        print(("known, harmless: " if known else "FAILED: ") + " | ".join(t for t in finding if t))
        failures += 0 if known else 1

    print(summary.group(0) if summary else "no errors")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
