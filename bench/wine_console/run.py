#!/usr/bin/python3
"""lumvex.exe under Wine: the time to its first frame and its CPU use while idle.

    bench/wine_console/run.py [--build build-win] [--runs 7] [--idle-seconds 5]

Each run starts `console_driver keep lumvex.exe` with `wine` in a fresh 80 x 25
pseudo-terminal, in a Wine prefix of the run's own (made and removed by
tests/wine/prefix.sh; its registry holds the two values), with our regedit.exe
beside lumvex.exe, so the export child is part of every figure. Times are from
the fork of wine:

  kept          the keeper's first line on the pseudo-terminal: Wine's start of a
                console program, the floor of the figures below
  pty           Wine's console has drawn the first screen onto the pseudo-terminal
                (the title on row 1, the buttons on row 24)
  console       then `console_driver attach`, started only now, has read the first
                screen from the console (the title, the cursor on Go): an upper
                bound that includes the driver's own start

Idle: after the first frame nothing is typed for --idle-seconds; the clock ticks
(utime + stime, /proc/PID/stat) of the lumvex.exe process, of Wine's conhost.exe
and of the prefix's wineserver are counted over that time. Figures are medians
with the minimum and maximum in brackets.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tests", "win32"))

CVAR = "HKCU\\Software\\Valve\\Half-Life\\Player Profiles\\Player\\CVAR"


def ticks(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except OSError:
        return 0


def processes(prefix):
    """The pids of lumvex.exe, conhost.exe and the wineserver of `prefix`."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                environment = f.read().split(b"\0")
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if ("WINEPREFIX=" + prefix).encode() not in environment:
            continue
        for name in ("lumvex.exe", "conhost.exe", "wineserver"):
            if name in command and "console_driver" not in command:
                found.setdefault(name, int(entry))
    return found


def summary(values, unit, digits=0):
    return "%.*f %s [%.*f .. %.*f]" % (digits, statistics.median(values), unit, digits, min(values), digits,
                                       max(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build-win"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--idle-seconds", type=float, default=5.0)
    options = parser.parse_args()
    lumvex = os.path.abspath(os.path.join(options.build, "lumvex.exe"))
    driver = os.path.abspath(os.path.join(options.build, "tests", "console_driver.exe"))
    folder = tempfile.mkdtemp(prefix="lumvex-wine-bench-")
    prefix_script = os.path.join(ROOT, "tests", "wine", "prefix.sh")
    subprocess.run([prefix_script, "create", folder], check=True)
    environment = {"WINEPREFIX": folder + "/prefix", "TMPDIR": folder + "/tmp", "WINEDEBUG": "-all",
                   "WINEDLLOVERRIDES": "winemenubuilder.exe,mscoree,mshtml=d"}
    os.environ.update(environment)
    os.environ["CONSOLE_DRIVER_EXE"] = driver
    import test_console  # the driver's client; reads the settings above
    from harness import Terminal
    try:
        for name, value in (("brightness", "1.000000"), ("gamma", "0.800000")):
            test_console.reg("add", CVAR, "/v", name, "/t", "REG_SZ", "/d", value, "/f")
        work = os.path.join(folder, "tmp", "run")
        os.makedirs(work)
        kept, console_frame, pty_frame, idle = [], [], [], {}
        for run in range(options.runs + 1):  # the first warms the prefix and is not counted
            start = time.monotonic()
            terminal = Terminal(["wine", driver, "keep", lumvex], env=environment, cwd=work)
            try:
                terminal.wait_for("kept input=", timeout=60)
                kept_at = time.monotonic() - start
                terminal.wait_for(lambda t: test_console.TITLE in t.row_text(1) and
                                  t.row_text(24).startswith("│ < Go >"), timeout=60)
                pty_at = time.monotonic() - start
                console = test_console.Console("lumvex.exe")
                console.wait_for(lambda s: test_console.TITLE in s.row_text(1) and s.cursor == (24, 4), timeout=60)
                console_at = time.monotonic() - start
                if run > 0:
                    kept.append(kept_at * 1000)
                    console_frame.append(console_at * 1000)
                    pty_frame.append(pty_at * 1000)
                    pids = processes(environment["WINEPREFIX"])
                    before = {name: ticks(pid) for name, pid in pids.items()}
                    end = time.monotonic() + options.idle_seconds
                    while time.monotonic() < end:
                        terminal.pump(0.1)  # Wine's drawing is read, so the pty never fills
                    for name, pid in pids.items():
                        idle.setdefault(name, []).append((ticks(pid) - before[name]) / options.idle_seconds)
                console.key("Ctrl+C")
                terminal.wait_for("exited 130", timeout=30)
                console.key("a")
                terminal.wait_exit(timeout=30)
                console.close()
            finally:
                terminal.close()
        print("lumvex.exe under %s, %d runs" % (subprocess.run(["wine", "--version"], capture_output=True,
                                                                 text=True).stdout.strip(), options.runs))
        print("  kept (Wine's start)   ", summary(kept, "ms"))
        print("  first frame, pty      ", summary(pty_frame, "ms"))
        print("  read back, console    ", summary(console_frame, "ms"))
        hertz = os.sysconf("SC_CLK_TCK")
        for name, values in sorted(idle.items()):
            print("  idle %-17s" % name, summary(values, "ticks/s (of %d)" % hertz, 2))
    finally:
        test_console.reg("delete", "HKCU\\Software\\Valve", "/f")
        subprocess.run([prefix_script, "remove", folder], check=True)


if __name__ == "__main__":
    main()
