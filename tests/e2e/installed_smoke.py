"""Checks an installed lumvex: it must find its own registry editor without any
setting, show the values of the registry that editor uses by default, and quit
on Esc, YES; beside it lie the documents a user reads (the manual page, a
README about the installed program, the licence).

    /usr/bin/python3 tests/e2e/installed_smoke.py /usr/bin/lumvex
"""

import gzip
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import KEYS, Terminal, run_without_terminal  # noqa: E402


# A registry where the installed regedit looks without any setting, with values
# the dialog must show.
USER_REG = (
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
    "#arch=win64\n\n"
    "[Software\\\\Valve\\\\Half-Life\\\\Player Profiles\\\\Player\\\\CVAR] 1798693164\n"
    "#time=1dd98e3ac5265a4\n"
    "\"brightness\"=\"1.5\"\n"
    "\"gamma\"=\"2.2\"\n"
)


def check_dialog(program):
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "data")
        os.makedirs(os.path.join(data, "lumvex"))
        with open(os.path.join(data, "lumvex", "user.reg"), "w") as registry:
            registry.write(USER_REG)
        env = {"HOME": home, "XDG_DATA_HOME": data,
               "LUMVEX_REGEDIT": None, "LUMVEX_REGISTRY": None, "WINEPREFIX": None}
        with Terminal([program], env=env, cwd=home) as term:
            term.wait_for("Lumvex For OEM HalfLife", timeout=15)
            term.wait_for(lambda t: "1.5" in t.text() and "2.2" in t.text())
            term.send(KEYS["ESC"])
            term.wait_for("Quit Lumvex?")
            term.send(KEYS["ENTER"])
            status = term.wait_exit()
        if status != 0:
            raise SystemExit(f"installed lumvex ended with status {status}")
        with open(os.path.join(home, "HALFLIFE.REG"), encoding="latin-1") as export:
            if '"brightness"="1.5"' not in export.read():
                raise SystemExit("installed lumvex did not export the registry's values to HALFLIFE.REG")


def check_help(program):
    """--help ends with the registry Go changes, as the installed regedit (not Wine's) finds it."""
    with tempfile.TemporaryDirectory() as home:
        home = os.path.realpath(home)
        data = os.path.join(home, "data")
        env = {"HOME": home, "XDG_DATA_HOME": data,
               "LUMVEX_REGEDIT": None, "LUMVEX_REGISTRY": None, "WINEPREFIX": None}
        done = run_without_terminal([program, "--help"], env=env, cwd=home)
        text = done.stdout.decode()
        if done.returncode != 0 or f"  registry: {data}/lumvex/user.reg\n" not in text:
            raise SystemExit("installed lumvex --help does not name the registry Go changes:\n" + text)
        if os.listdir(home):
            raise SystemExit("installed lumvex --help left files in HOME: %s" % os.listdir(home))


def check_documents(program):
    share = os.path.join(os.path.dirname(os.path.dirname(program)), "share")
    docs = os.path.join(share, "doc", "lumvex")
    with gzip.open(os.path.join(share, "man", "man1", "lumvex.1.gz"), "rt") as page:
        if not page.readline().startswith(".TH LUMVEX 1"):
            raise SystemExit("the installed manual page is not lumvex(1)")
    with open(os.path.join(docs, "README")) as readme:
        text = readme.read()
    # The user's README says how to run the program, not how to build it.
    if "lumvex" not in text or "cmake" in text or "ctest" in text:
        raise SystemExit("the installed README is not the one for users of the installed program")
    with open(os.path.join(docs, "copyright")) as copyright_file:
        copyright_text = copyright_file.read()
    if not copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/") \
            or "License: Expat" not in copyright_text:
        raise SystemExit("the installed copyright file is not in Debian's format with the MIT licence")
    with gzip.open(os.path.join(docs, "changelog.Debian.gz"), "rt") as changelog:
        if not changelog.readline().startswith("lumvex ("):
            raise SystemExit("the installed changelog.Debian.gz is not lumvex's")


def main(program):
    check_dialog(program)
    check_help(program)
    check_documents(program)
    print("installed lumvex: showed its registry's values and quit with status 0, named that registry in --help; "
          "its documents are in place")


if __name__ == "__main__":
    main(sys.argv[1])
