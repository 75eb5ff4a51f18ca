"""The Debian package as a user gets it: built by scripts/package from the suite's build, checked
by lintian, unpacked into a scratch root (dpkg-deb -x, the machine's own folders untouched) and
used there: every file in its place, the installed vexo-render renders the demo as the build's
does, vexo-host loads the installed LV2 by its URI and the installed VST3 by its class ID,
lv2_validate accepts the installed bundle, the capture tools and manual pages work.

Usage: package_test.py REPO BUILD_DIR VEXO_RENDER VEXO_HOST LV2_VALIDATE_TEST LV2_VALIDATE LINTIAN
"""

import fnmatch
import gzip
import os
import re
import struct
import subprocess
import sys
import tempfile

import numpy as np
import soundfile

APP_ID = "example.marrowtone.vexo"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
PROGRAMS = ("vexo", "vexo-render", "vexo-capture", "vexo-train")

# Every file the package may hold, as patterns of its path, and the ones that must be there.
PLACES = [
    *(f"usr/bin/{program}" for program in PROGRAMS),
    "usr/lib/vst3/Vexo.vst3/Contents/x86_64-linux/Vexo.so",
    "usr/lib/lv2/Vexo.lv2/libVexo.so",
    "usr/lib/lv2/Vexo.lv2/*.ttl",
    f"usr/share/applications/{APP_ID}.desktop",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
    *(f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in ICON_SIZES),
    *(f"usr/share/man/man1/{program}.1.gz" for program in PROGRAMS),
    "usr/share/doc/vexo/README.md",
    "usr/share/doc/vexo/copyright",
    "usr/share/doc/vexo/changelog.gz",
    "usr/share/doc/vexo/fonts/basic_sans_serif_7.LICENSE.txt",
    "usr/share/doc/vexo/fonts/jd_lcd_rounded.LICENSE.txt",
    "usr/share/vexo/capture/*.py",
    "usr/share/vexo/train/*.py",
    "usr/share/vst3/presets/Marrowtone/Vexo/*.vstpreset",
]
REQUIRED = [place for place in PLACES if "*" not in place] + [
    "usr/lib/lv2/Vexo.lv2/manifest.ttl",
    "usr/lib/lv2/Vexo.lv2/dsp.ttl",
    "usr/share/vexo/capture/vexo_capture.py",
    "usr/share/vexo/capture/vexo_train.py",
    "usr/share/vexo/train/model.py",
]
EXECUTABLE = [f"usr/bin/{program}" for program in PROGRAMS]
VST3_CLASS_ID = "ABCDEF019182FAEB4D7277745665786F"

failures = []


def check(condition, message):
    print(("ok: " if condition else "FAILED: ") + message)
    if not condition:
        failures.append(message)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=600, **kwargs)


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    return struct.unpack(">II", header[16:24]) if header[:8] == b"\x89PNG\r\n\x1a\n" else None


def check_places(root, build):
    # The factory bank: a VST3 preset file and an LV2 preset for every preset.
    with open(os.path.join(build, "factory-presets", "bank.txt")) as f:
        bank = [line.strip() for line in f if line.strip()]
    with open(os.path.join(root, "usr/lib/lv2/Vexo.lv2/manifest.ttl")) as f:
        lv2_presets = f.read().count("a pset:Preset")
    check(lv2_presets == len(bank), f"the LV2 manifest lists {lv2_presets} presets of the bank's {len(bank)}")
    required = REQUIRED + [f"usr/share/vst3/presets/Marrowtone/Vexo/{name}.vstpreset" for name in bank]
    files = sorted(os.path.relpath(os.path.join(d, f), root) for d, _, names in os.walk(root) for f in names)
    stray = [f for f in files if not any(fnmatch.fnmatchcase(f, place) for place in PLACES)]
    check(not stray, "every file is in its place" + (f"; not: {stray}" if stray else ""))
    missing = [place for place in required if place not in files]
    check(not missing, "every file the package promises is there" + (f"; missing: {missing}" if missing else ""))
    for program in EXECUTABLE:
        path = os.path.join(root, program)
        check(os.path.isfile(path) and os.access(path, os.X_OK), f"{program} is executable")
    wrong = [n for n in ICON_SIZES
             if png_size(os.path.join(root, f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png")) != (n, n)]
    check(not wrong, "each icon has the size of its folder" + (f"; not {wrong}" if wrong else ""))


def check_control(deb):
    control = run(["dpkg-deb", "-f", deb]).stdout
    fields = dict(re.findall(r"^([\w-]+): (.*)$", control, re.MULTILINE))
    check(fields.get("Package") == "vexo" and fields.get("Architecture") == "amd64", "package vexo for amd64")
    return fields


def check_depends(root, fields):
    """Each library a binary links is provided by a package the control file depends on."""
    depends = {re.split(r"[ (]", d.strip())[0] for d in fields.get("Depends", "").split(",")}
    libraries = set()
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                if f.read(4) != b"\x7fELF":
                    continue
            libraries |= set(re.findall(r"\(NEEDED\).*\[(.+)\]", run(["readelf", "-d", path]).stdout))
    check(bool(libraries), f"the binaries link {len(libraries)} libraries")
    cache = dict(re.findall(r"^\s*(\S+) \(libc6,x86-64[^)]*\) => (\S+)$", run(["ldconfig", "-p"]).stdout, re.MULTILINE))
    for library in sorted(libraries):
        path = cache.get(library, library)
        # dpkg knows each file under one of the names a merged /usr gives it.
        owners = (run(["dpkg", "-S", p]).stdout for p in (path, "/usr" + path, os.path.realpath(path)))
        owner = next((o.split(":")[0].strip() for o in owners if o), "")
        check(owner in depends, f"{library} (from {owner or 'no package'}) is in Depends")


def check_lintian(lintian, deb):
    command = [lintian, "--fail-on", "error", deb]
    if os.getuid() == 0:
        command.insert(1, "--allow-root")
    result = run(command)
    output = result.stdout + result.stderr
    print(output)
    check(result.returncode == 0 and not re.search(r"^E: ", output, re.MULTILINE), "lintian reports no error")


def check_render(root, scratch, build_render):
    """The installed vexo-render renders the demo exactly as the build's does."""
    env = dict(os.environ, HOME=os.path.join(scratch, "home"), XDG_CONFIG_HOME=os.path.join(scratch, "home", ".config"))
    outputs = {}
    for name, program in (("installed", os.path.join(root, "usr/bin/vexo-render")), ("built", build_render)):
        out = os.path.join(scratch, name, "demo.wav")
        result = run([program, "-o", out, "--quiet"], env=env)
        check(result.returncode == 0, f"the {name} vexo-render renders the demo" + (f": {result.stderr}" if result.returncode else ""))
        outputs[name] = soundfile.read(out, always_2d=True)[0] if result.returncode == 0 else None
    installed, built = outputs["installed"], outputs["built"]
    if installed is not None and built is not None:
        check(np.sqrt(np.mean(installed ** 2)) > 0.01, "the installed render is not silent")
        check(installed.shape == built.shape and np.array_equal(installed, built), "the installed render equals the build's")
    return env


def check_plugins(root, host, env):
    lv2 = os.path.join(root, "usr/lib/lv2/Vexo.lv2")
    vst3 = os.path.join(root, "usr/lib/vst3/Vexo.vst3")
    for form, bundle, identity in (("lv2", lv2, "its URI"), ("vst3", vst3, f"its class ID {VST3_CLASS_ID}")):
        result = run([host, form, bundle, "--check"], env=dict(env, LV2_PATH=os.path.dirname(lv2)))
        check(result.returncode == 0, f"vexo-host loads the installed {form.upper()} by {identity}"
              + ("" if result.returncode == 0 else f": {result.stdout}{result.stderr}"))


def check_tools(root, env):
    for tool in ("vexo-capture", "vexo-train"):
        result = run([os.path.join(root, "usr/bin", tool), "--help"], env=env)
        check(result.returncode == 0 and tool in result.stdout, f"the installed {tool} answers --help from its modules in share/vexo")
    for program in PROGRAMS:
        with gzip.open(os.path.join(root, f"usr/share/man/man1/{program}.1.gz"), "rt") as f:
            page = f.read().replace("\\-", "-")
        check(re.search(rf"^\.SH NAME\n{re.escape(program)} - ", page, re.MULTILINE) is not None,
              f"the manual page of {program} names it")
    with gzip.open(os.path.join(root, "usr/share/man/man1/vexo-render.1.gz"), "rt") as f:
        check("--preset" in f.read().replace("\\-", "-"), "vexo-render's manual page is its --help (it lists --preset)")


def main():
    repo, build, build_render, host, lv2_validate_test, lv2_validate, lintian = sys.argv[1:8]
    with tempfile.TemporaryDirectory() as scratch:
        result = run([os.path.join(repo, "scripts/package"), "--build-dir", build, "-o", scratch, "--fast"])
        deb = result.stdout.strip().splitlines()[-1] if result.returncode == 0 and result.stdout.strip() else ""
        check(result.returncode == 0 and re.fullmatch(r"vexo_[\d.]+_amd64\.deb", os.path.basename(deb)) is not None,
              f"scripts/package builds {os.path.basename(deb) or 'nothing'}" + (f": {result.stderr}" if result.returncode else ""))
        if not deb:
            return 1
        root = os.path.join(scratch, "root")
        check(run(["dpkg-deb", "-x", deb, root]).returncode == 0, "dpkg-deb -x unpacks it into a scratch root")

        check_places(root, build)
        check_depends(root, check_control(deb))
        check_lintian(lintian, deb)
        env = check_render(root, scratch, build_render)
        check_plugins(root, host, env)
        result = run([sys.executable, lv2_validate_test, lv2_validate, os.path.join(root, "usr/lib/lv2/Vexo.lv2")])
        check(result.returncode == 0, "lv2_validate accepts the installed bundle" + ("" if result.returncode == 0 else f":\n{result.stdout}"))
        check_tools(root, env)

    print(f"{len(failures)} failed" if failures else "the package installs and works")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
