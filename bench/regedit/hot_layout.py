#!/usr/bin/python3
"""Writes regedit/hot_sections.ld: the functions an import and an export run,
placed together at the front of regedit's code.

    bench/regedit/hot_layout.py [BUILD-FOLDER]

The kernel maps a program's code in blocks of 64 KiB around every page it
touches, so what an import holds resident is set by how far apart the
functions it calls lie, not by how much of them it runs. This script builds
regedit with a link map in BUILD-FOLDER (a new temporary folder when none is
given), runs it under callgrind on the usual work (imports into a real Wine
user.reg and into one of 1 MiB, exports, each also in a folder that looks like
a Wine prefix), and lists the input sections of the functions that ran: first
those only the imports run, then those both run, then those only the exports
run, so that each of the two finds its code in one stretch.

The list only orders; a function that is renamed or added later falls back to
its ordinary place, and the program stays the same but for that. Rerun the
script after larger changes to the import or the export and commit the result.
Needs valgrind.
"""

import bisect
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
OUTPUT = os.path.join(ROOT, "regedit", "hot_sections.ld")
KEY = "HKEY_CURRENT_USER\\Software\\Valve\\Half-Life\\Player Profiles\\Player\\CVAR\\"


def run(*command, **kwargs):
    subprocess.run(command, check=True, **kwargs)


def build(folder):
    map_file = os.path.join(folder, "regedit.map")
    # Without the present list: valgrind names the program as the object of
    # its functions only when they lie in .text.
    run("cmake", "-S", ROOT, "-B", folder, "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DLUMVEX_TESTS=OFF",
        "-DLUMVEX_HOT_LAYOUT=OFF", "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-Map=" + map_file, stdout=subprocess.DEVNULL)
    run("cmake", "--build", folder, "--target", "regedit", "-j", str(os.cpu_count() or 1),
        stdout=subprocess.DEVNULL)
    return os.path.join(folder, "regedit"), map_file


def text_sections(map_file):
    """[(address, size, name)] of the input sections in the output section .text."""
    sections, in_text = [], False
    lines = open(map_file).read().splitlines()
    for i, line in enumerate(lines):
        if re.match(r"^\.\S", line):
            in_text = line.split()[0] == ".text"
            continue
        m = re.match(r"^ (\.text\S*)(?:\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+))?", line)
        if not m or not in_text:
            continue
        if m.group(2) is None:  # a long name: the address and size are on the next line
            if i + 1 >= len(lines):
                continue
            n = re.match(r"^\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s", lines[i + 1])
            if not n:
                continue
            address, size = n.groups()
        else:
            address, size = m.group(2), m.group(3)
        if m.group(1) != ".text":  # a whole file's .text cannot be placed by name
            sections.append((int(address, 16), int(size, 16), m.group(1)))
    return sorted(sections)


def symbols(program):
    found = {}
    listing = subprocess.run(["nm", "--defined-only", program], check=True, capture_output=True, text=True)
    for line in listing.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3:
            found.setdefault(parts[2], int(parts[0], 16))
    return found


def functions_run(program, work, env, args):
    """The names of regedit's own functions a run called, in callgrind's order."""
    out = os.path.join(work, "callgrind.out")
    run("valgrind", "--tool=callgrind", "--demangle=no", "--callgrind-out-file=" + out, program, *args,
        cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    listing = subprocess.run(["callgrind_annotate", "--threshold=100", out], check=True,
                             capture_output=True, text=True).stdout
    names = []
    for line in listing.splitlines():
        m = re.search(r":(\S+) \[(.*)\]$", line.strip())
        if m and m.group(2) == program:
            names.append(m.group(1))
    return names


def place(names, sections, starts, addresses):
    """The sections holding the named functions, each once, in order."""
    placed = []
    for name in names:
        if name not in addresses:
            continue
        at = addresses[name]
        k = bisect.bisect_right(starts, at) - 1
        if k >= 0 and sections[k][0] <= at < sections[k][0] + max(sections[k][1], 1):
            if sections[k] not in placed:
                placed.append(sections[k])
    return placed


def main():
    if not shutil.which("valgrind"):
        sys.exit("hot_layout.py: needs valgrind")
    build_folder = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix="lumvex-layout-")
    program, map_file = build(os.path.abspath(build_folder))
    sections = text_sections(map_file)
    starts = [s[0] for s in sections]
    addresses = symbols(program)

    hive = os.path.join(ROOT, "..", "shared", "fixtures", "registry", "wine-user-before.reg")
    if not os.path.exists(hive):
        hive = os.path.join(ROOT, "tests", "regedit", "fixtures", "wine-user-before.reg")
    imports, exports = [], []
    with tempfile.TemporaryDirectory(prefix="lumvex-layout-run-") as work:
        profile = os.path.join(work, "profile.reg")
        for n, (brightness, gamma) in enumerate((("1", "2.5"), ("2", "1.5"))):
            with open(profile + str(n), "w", newline="") as f:
                f.write('REGEDIT4\r\n\r\n[%s]\r\n"brightness"="%s"\r\n"gamma"="%s"\r\n' % (KEY, brightness, gamma))
        for name, size, prefix in (("plain", 0, False), ("large", 1 << 20, False), ("prefix", 0, True)):
            folder = os.path.join(work, name)
            os.makedirs(os.path.join(folder, "dosdevices") if prefix else folder)
            run("/usr/bin/python3", os.path.join(HERE, "make_hive.py"), hive, os.path.join(folder, "user.reg"),
                str(size))
            env = dict(os.environ, WINEPREFIX=folder, HOME=work)
            env.pop("LUMVEX_REGISTRY", None)
            for n in range(2):
                imports += functions_run(program, work, env, [profile + str(n)])
                exports += functions_run(program, work, env, ["/e", os.path.join(work, "out.reg"), KEY])

    imported = place(imports, sections, starts, addresses)
    exported = place(exports, sections, starts, addresses)
    if not imported or not exported:
        sys.exit("hot_layout.py: callgrind named none of regedit's functions; %s is left as it was"
                 % os.path.relpath(OUTPUT, ROOT))
    order = ([s for s in imported if s not in exported] + [s for s in imported if s in exported] +
             [s for s in exported if s not in imported])
    with open(OUTPUT, "w") as f:
        f.write("/* Written by bench/regedit/hot_layout.py: the code an import and an export of\n"
                "   regedit run, at the front of its code (%d KiB for an import, %d KiB for an\n"
                "   export), so that the pages the kernel maps around them are few. */\n"
                % (sum(s[1] for s in imported) // 1024, sum(s[1] for s in exported) // 1024))
        f.write("SECTIONS\n{\n  .text.hot :\n  {\n")
        for section in order:
            f.write("    *(%s)\n" % section[2])
        f.write("  }\n}\nINSERT BEFORE .text;\n")
    print("hot_layout.py: %d sections in %s" % (len(order), os.path.relpath(OUTPUT, ROOT)))
    if len(sys.argv) <= 1:
        shutil.rmtree(build_folder)


if __name__ == "__main__":
    main()
