"""Checks an installed lumvex: it must find its own registry editor without any
setting, show the dialog and quit on Esc, YES; beside it lie the documents a
user reads (the manual page, a README about the installed program, the
licence).

    /usr/bin/python3 tests/e2e/installed_smoke.py /usr/bin/lumvex
"""

import gzip
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import KEYS, Terminal  # noqa: E402


def check_dialog(program):
    with tempfile.TemporaryDirectory() as home:
        env = {"HOME": home, "XDG_DATA_HOME": os.path.join(home, "data"),
               "LUMVEX_REGEDIT": None, "LUMVEX_REGISTRY": None, "WINEPREFIX": None}
        with Terminal([program], env=env, cwd=home) as term:
            term.wait_for("Brightness", timeout=15)
            term.wait_for("Lumvex For OEM HalfLife")
            term.send(KEYS["ESC"])
            term.wait_for("Quit Lumvex?")
            term.send(KEYS["ENTER"])
            status = term.wait_exit()
        if status != 0:
            raise SystemExit(f"installed lumvex ended with status {status}")
        if not os.path.exists(os.path.join(home, "HALFLIFE.REG")):
            raise SystemExit("installed lumvex did not export HALFLIFE.REG")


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
    check_documents(program)
    print("installed lumvex: exported, showed the dialog and quit with status 0; its documents are in place")


if __name__ == "__main__":
    main(sys.argv[1])
