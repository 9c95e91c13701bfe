#!/usr/bin/python3
"""Lumvex while a terminal sends far more keys than it can take.

    bench/input_flood/run.py [--lumvex build/lumvex] [--megabytes 10] [--runs 3]

Lumvex runs in an 80 x 25 pseudo-terminal with our own regedit beside it and
LUMVEX_REGISTRY in a temporary folder. Once its dialog is up, `--megabytes` MB of
the letter "a" (typed into the Brightness field) are written to the terminal as fast
as it takes them, while everything the program writes is read and dropped. Then the
harness waits until the program has used no CPU for a second and ends it with SIGTERM.
Printed per run and as medians:

  typing       seconds from the first byte written until the last was taken
  settle       seconds from the last byte written until the program is idle again
  cpu          utime + stime of the process over the whole flood (seconds)
  peak RSS     wait4's ru_maxrss of the process (MiB)
  idle ticks   clock ticks used in the 3 seconds of waiting after it settled
"""
import argparse
import errno
import fcntl
import os
import pty
import select
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time

TICK = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def drain(fd):
    try:
        while select.select([fd], [], [], 0)[0]:
            if not os.read(fd, 65536):
                return
    except OSError:
        pass


def one_run(lumvex, megabytes, folder):
    env = {"PATH": "/usr/bin:/bin", "HOME": folder, "TMPDIR": folder, "TERM": "xterm-256color",
           "LANG": "C.UTF-8", "LUMVEX_REGISTRY": os.path.join(folder, "user.reg")}
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execve(lumvex, [lumvex], env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    seen = b""
    deadline = time.monotonic() + 10
    while b"Brightness" not in seen and time.monotonic() < deadline:
        if select.select([fd], [], [], 0.1)[0]:
            seen = (seen + os.read(fd, 65536))[-65536:]
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)
    chunk = b"a" * 4096
    left = megabytes * 1000 * 1000
    before = cpu_ticks(pid)
    start = time.monotonic()
    while left > 0:
        readable, writable, _ = select.select([fd], [fd], [], 1)
        if readable:
            drain(fd)
        if writable:
            try:
                left -= os.write(fd, chunk[:min(left, len(chunk))])
            except OSError as error:
                if error.errno != errno.EAGAIN:
                    raise
    typed = time.monotonic()
    last, quiet_since = cpu_ticks(pid), time.monotonic()
    while time.monotonic() - quiet_since < 1.0:
        select.select([fd], [], [], 0.05)
        drain(fd)
        now = cpu_ticks(pid)
        if now != last:
            last, quiet_since = now, time.monotonic()
    settled = quiet_since
    cpu = (last - before) / TICK
    idle_start = cpu_ticks(pid)
    end = time.monotonic() + 3
    while time.monotonic() < end:
        select.select([fd], [], [], 0.1)
        drain(fd)
    idle = cpu_ticks(pid) - idle_start
    os.kill(pid, signal.SIGTERM)
    while True:
        drain(fd)
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            break
        time.sleep(0.01)
    os.close(fd)
    return typed - start, settled - typed, cpu, usage.ru_maxrss / 1024, idle


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lumvex", default="build/lumvex")
    parser.add_argument("--megabytes", type=int, default=10)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    lumvex = os.path.abspath(args.lumvex)
    rows = []
    for run in range(args.runs):
        with tempfile.TemporaryDirectory(prefix="lumvex-flood-") as folder:
            row = one_run(lumvex, args.megabytes, folder)
        rows.append(row)
        print("run %d: typing %.2f s, settle %.2f s, cpu %.2f s, peak RSS %.1f MiB, idle ticks %d" % ((run + 1,) + row))
    medians = [statistics.median(column) for column in zip(*rows)]
    print("median (%d MB typed): typing %.2f s, settle %.2f s, cpu %.2f s, peak RSS %.1f MiB, idle ticks %d"
          % ((args.megabytes,) + tuple(medians)))


if __name__ == "__main__":
    sys.exit(main())
