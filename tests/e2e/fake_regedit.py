#!/usr/bin/python3
"""A recording stand-in for the registry editor, for tests.

Every call appends its arguments to the file FAKE_REGEDIT_LOG as one line, the
arguments separated by a TAB. An import (`fake_regedit.py FILE`) also keeps a
copy of FILE's bytes as FAKE_REGEDIT_LOG.import.N (N = 1, 2, ... per import).
An export (`/e FILE KEY`) copies the file FAKE_REGEDIT_EXPORT to FILE when that
setting names a file, and writes nothing otherwise. FAKE_REGEDIT_SAY, when set,
is printed on the standard output first. An import prints FAKE_REGEDIT_IMPORT_SAY
FAKE_REGEDIT_IMPORT_TIMES times (default once) on the standard error and exits
with the status FAKE_REGEDIT_IMPORT_STATUS (default 0).
"""
import os
import shutil
import sys


def main(args):
    log = os.environ.get("FAKE_REGEDIT_LOG")
    say = os.environ.get("FAKE_REGEDIT_SAY")
    if say:
        sys.stdout.write(say)
        sys.stdout.flush()
    if log:
        with open(log, "a", encoding="latin-1") as out:
            out.write("\t".join(args) + "\n")
    if len(args) >= 2 and args[0].lower() == "/e":
        source = os.environ.get("FAKE_REGEDIT_EXPORT")
        if source and os.path.isfile(source):
            shutil.copyfile(source, args[1])
    elif len(args) == 1 and log:
        n = 1
        while os.path.exists("%s.import.%d" % (log, n)):
            n += 1
        shutil.copyfile(args[0], "%s.import.%d" % (log, n))
    if len(args) == 1:
        complaint = os.environ.get("FAKE_REGEDIT_IMPORT_SAY", "")
        for _ in range(int(os.environ.get("FAKE_REGEDIT_IMPORT_TIMES", "1"))):
            sys.stderr.write(complaint)
        sys.stderr.flush()
        return int(os.environ.get("FAKE_REGEDIT_IMPORT_STATUS", "0"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
