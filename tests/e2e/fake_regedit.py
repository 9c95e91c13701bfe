#!/usr/bin/python3
"""A recording stand-in for the registry editor, for tests.

Every call appends its arguments to the file FAKE_REGEDIT_LOG as one line, the
arguments separated by a TAB. An import (`fake_regedit.py FILE`) also keeps a
copy of FILE's bytes as FAKE_REGEDIT_LOG.import.N (N = 1, 2, ... per import).
An export (`/e FILE KEY`) copies the file FAKE_REGEDIT_EXPORT to FILE when that
setting names a file, and writes nothing otherwise. FAKE_REGEDIT_SAY, when set,
is printed on the standard output first.

Then, with OP being IMPORT or EXPORT: FAKE_REGEDIT_<OP>_SAY is printed
FAKE_REGEDIT_<OP>_TIMES times (default once) on the standard error, the editor
sleeps FAKE_REGEDIT_<OP>_SLEEP seconds (default none), and it ends by the
signal FAKE_REGEDIT_<OP>_SIGNAL (a number) when that is set, else with the
status FAKE_REGEDIT_<OP>_STATUS (default 0).
"""
import os
import shutil
import signal
import sys
import time


def finish(operation):
    setting = lambda name, default="": os.environ.get("FAKE_REGEDIT_%s_%s" % (operation, name), default)
    complaint = setting("SAY")
    for _ in range(int(setting("TIMES", "1"))):
        sys.stderr.write(complaint)
    sys.stderr.flush()
    if setting("SLEEP"):
        time.sleep(float(setting("SLEEP")))
    if setting("SIGNAL"):
        number = int(setting("SIGNAL"))
        if number != signal.SIGKILL:
            signal.signal(number, signal.SIG_DFL)
        os.kill(os.getpid(), number)
    return int(setting("STATUS", "0"))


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
        return finish("EXPORT")
    if len(args) == 1:
        if log:
            n = 1
            while os.path.exists("%s.import.%d" % (log, n)):
                n += 1
            shutil.copyfile(args[0], "%s.import.%d" % (log, n))
        return finish("IMPORT")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
