"""Runs an installed lumvex once in a pseudo-terminal: it must find its own
registry editor without any setting, show the dialog, and quit on Esc, YES.

    /usr/bin/python3 tests/e2e/installed_smoke.py /usr/bin/lumvex
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import KEYS, Terminal  # noqa: E402


def main(program):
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
    print("installed lumvex: exported, showed the dialog and quit with status 0")


if __name__ == "__main__":
    main(sys.argv[1])
