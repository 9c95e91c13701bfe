#!/usr/bin/python3
"""Lumvex against dialog(1) and whiptail, measured in one pseudo-terminal harness.

    bench/peers/run.py [--lumvex build/lumvex] [--runs 5] [--idle-seconds 10]

Every program runs in a fresh 80 x 25 pseudo-terminal (TERM=xterm-256color, a UTF-8
locale), several times, the programs taking turns. Lumvex runs with our own regedit
beside it and LUMVEX_REGISTRY pointing at a registry file in a temporary folder, so
the export child is part of every figure. The peers run dialog boxes of the same
size: --inputbox, --form with two fields (dialog only: whiptail has none) and
--yesno. What is measured, per run:

  first frame    start of the process to the last byte of its first complete frame:
                 the frame is complete once the screen (read through pyte) shows the
                 program's known texts and the output has settled; also the bytes
                 written up to then
  idle ticks     utime + stime of the process, its waited-for children and its live
                 descendants (/proc/PID/stat), over --idle-seconds of doing nothing
  bytes          written to the terminal per character typed at the end of a field,
                 per Tab, per click that moves the focus; an action that leaves the
                 screen unchanged is reported as "no effect" instead of as 0 bytes
  latency        from writing the key (or the mouse press) to the last byte of the
                 answer
  peak RSS       VmHWM of the process (/proc/PID/status) just before it is told to quit

The medians over the runs are printed side by side, each peer with the ratio
Lumvex / peer; the last column, target, sets Lumvex against the best peer figure
(or against zero, for the idle ticks) and says by how much it misses. --trace
prints what every measured action of the first run wrote, to see where the
bytes go.
"""

import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time

import pyte

TITLE = "Lumvex For OEM HalfLife"
ROWS, COLS = 25, 80
CLOCK_TICK = os.sysconf("SC_CLK_TCK")

# What a terminal answers to the queries a program may send while starting.
QUERIES = (b"\x1b[c", b"\x1b[0c", b"\x1b[>c", b"\x1b[5n", b"\x1b[6n")
# DEC private modes set or reset, several at once as in ESC [ ? 1006 ; 1000 h.
PRIVATE_MODE = re.compile(rb"\x1b\[\?([0-9;]+)([hl])")

# The registry the export reads: Wine's user.reg layout with the player profile key.
REGISTRY_TEXT = """WINE REGISTRY Version 2
;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000

#arch=win64

[Control Panel\\\\Desktop] 1798693145
#time=1dd98e3a91a37d6
"CursorBlinkRate"="530"
"DragFullWindows"="0"

[Software\\\\Valve\\\\Half-Life\\\\Player Profiles\\\\Player\\\\CVAR] 1798693164
#time=1dd98e3b47dd538
"brightness"="1.000000"
"fps_max"=dword:00000064
"gamma"="2.500000"
"hud_fastswitch"="1"

"""


class Keys:
    """The bytes an xterm sends; cursor-like keys depend on the application
    cursor mode (DECCKM) the program set, as they do in a real xterm."""

    TAB = b"\t"
    BACK_TAB = b"\x1b[Z"
    ENTER = b"\r"
    ESC = b"\x1b"

    @staticmethod
    def end(application_mode):
        return b"\x1bOF" if application_mode else b"\x1b[F"


class Session:
    """One program in its own pseudo-terminal; every byte it writes is kept with
    the time it was read, and fed to a pyte screen once the output settles."""

    def __init__(self, argv, env, cwd, quiet):
        self.quiet = quiet
        self.screen = pyte.Screen(COLS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.pending = b""          # read but not yet fed to the screen
        self.modes = set()          # private modes (?1h, ?1000h, ?1006h ...) now on
        self.total_bytes = 0
        self.ended = False
        self.status = None
        self.started = time.perf_counter()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
                os.chdir(cwd)
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self.screen.write_process_input = lambda text: os.write(self.fd, text.encode())

    # -- reading -------------------------------------------------------------
    def _read(self, timeout):
        """Reads what arrives within `timeout` seconds: (time of the read, bytes),
        or None when nothing came."""
        if self.ended:
            time.sleep(timeout)
            return None
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return None
        now = time.perf_counter()
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            self.ended = True
            return None
        self.total_bytes += len(data)
        self.pending += data
        self._track_modes(data)
        if any(query in data for query in QUERIES):
            self.feed()  # pyte answers the query at once, as a terminal would
        return now, data

    def _track_modes(self, data):
        for match in PRIVATE_MODE.finditer(data):
            for mode in match.group(1).split(b";"):
                (self.modes.add if match.group(2) == b"h" else self.modes.discard)(mode)

    def feed(self):
        if self.pending:
            self.stream.feed(self.pending)
            self.pending = b""

    def settle(self, timeout=10.0):
        """Reads until the output has been quiet for `quiet` seconds: returns
        (bytes read, time of the last read or None)."""
        data, last = b"", None
        deadline = time.perf_counter() + timeout
        while time.perf_counter() < deadline:
            got = self._read(self.quiet)
            if got is None:
                break
            last = got[0]
            data += got[1]
        self.feed()
        return data, last

    def until_shown(self, texts, timeout=10.0):
        """Reads until every text is on the screen and the output has settled;
        returns the time of the last byte of that frame."""
        deadline = time.perf_counter() + timeout
        last = None
        while time.perf_counter() < deadline:
            got = self._read(self.quiet)
            if got is not None:
                last = got[0]
                continue
            self.feed()
            if last is not None and all(self.shows(text) for text in texts):
                return last
            if self.ended:
                break
        raise RuntimeError("no complete frame (%s) within %.0f s; the screen was:\n%s"
                           % (", ".join(texts), timeout, "\n".join(self.screen.display)))

    def idle(self, seconds):
        """Does nothing for `seconds` but read: (CPU ticks used, bytes written)."""
        written, before = self.total_bytes, self.ticks()
        end = time.perf_counter() + seconds
        while not self.ended and time.perf_counter() < end:
            self._read(min(0.5, max(0.0, end - time.perf_counter())))
        return self.ticks() - before, self.total_bytes - written

    def shows(self, text):
        return any(text in line for line in self.screen.display)

    def find(self, text):
        """(row, col) of text's first character, 1-based, or None."""
        for row, line in enumerate(self.screen.display, 1):
            col = line.find(text)
            if col >= 0:
                return row, col + 1
        return None

    def cursor(self):
        return self.screen.cursor.y + 1, self.screen.cursor.x + 1

    def look(self):
        """Everything a user could see: characters, colours and the cursor."""
        cells = tuple((cell.data, cell.fg, cell.bg, cell.bold, cell.reverse)
                      for y in range(ROWS) for cell in (self.screen.buffer[y][x] for x in range(COLS)))
        cursor = self.screen.cursor
        return cells, cursor.x, cursor.y, cursor.hidden

    # -- acting --------------------------------------------------------------
    def send(self, data):
        moment = time.perf_counter()
        os.write(self.fd, data)
        return moment

    def act(self, data):
        """Sends data and waits for the answer: {bytes, latency, changed, sent, written}."""
        before = self.look()
        sent = self.send(data)
        written, last = self.settle()
        return {"bytes": len(written), "latency": None if last is None else last - sent,
                "changed": self.look() != before, "sent": data, "written": written}

    def mouse_report(self, row, col, press):
        """A left-button press or release in the encoding the program asked for,
        or None when it did not turn mouse reporting on."""
        if not self.modes & {b"1000", b"1002", b"1003"}:
            return None
        if b"1006" in self.modes:
            return b"\x1b[<0;%d;%d%s" % (col, row, b"M" if press else b"m")
        return b"\x1b[M" + bytes([32 + (0 if press else 3), 32 + col, 32 + row])

    def click(self, row, col):
        press = self.mouse_report(row, col, True)
        if press is None:
            return None
        return self.act(press + self.mouse_report(row, col, False))

    # -- the process ---------------------------------------------------------
    def ticks(self):
        """utime + stime of the process and of its children, waited for or alive."""
        total = 0
        for pid in [self.pid] + descendants(self.pid):
            fields = proc_stat(pid)
            if fields:
                total += sum(int(fields[i]) for i in (11, 12, 13, 14))  # utime stime cutime cstime
        return total

    def peak_rss_kb(self):
        try:
            with open("/proc/%d/status" % self.pid) as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def finish(self, keys, timeout=3.0):
        """Sends the quitting keys (one settled step each) and reaps the process."""
        for data in keys:
            if self.ended:
                break
            self.send(data)
            self.settle(timeout=timeout)
        deadline = time.perf_counter() + timeout
        while time.perf_counter() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                break
            self._read(0.02)
        else:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
            self.status = "killed"
        os.close(self.fd)


def proc_stat(pid):
    """Fields of /proc/PID/stat after the command name, or None."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            text = stat.read()
    except OSError:
        return None
    return text[text.rindex(")") + 2:].split()


def descendants(root):
    children = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            fields = proc_stat(int(name))
            if fields:
                children.setdefault(int(fields[1]), []).append(int(name))
    found, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


# ---------------------------------------------------------------------------
# The programs and how each is driven.

class Program:
    """How to start one program, what its complete frame shows, and the keys and
    clicks that reach a field, the Tab stops and the quitting."""

    name = ""
    ready = ()
    typing = True     # has a field to type into
    clicking = True   # has two focus places a click can move between
    quit_keys = (Keys.ENTER,)

    def argv(self):
        raise NotImplementedError

    def env(self, folder):
        return {}

    def prepare(self, folder):
        pass

    def to_field_end(self, session):
        """Keys (settled, not measured) that put the caret at the end of a field."""
        session.act(Keys.end(b"1" in session.modes))

    def clicks(self, session, count, start_cursor):
        """`count` (keys to send first, row, col) steps whose clicks move the focus;
        start_cursor is where the caret stood in the first frame."""
        raise NotImplementedError


class Lumvex(Program):
    name = "lumvex"
    ready = (TITLE, "Brightness:", "Gamma:", "< Go >", "< Exit >", "< Help >", "< About >",
             "Press Go to make Changes")
    # Esc asks "Quit Lumvex?" with YES focused; Enter takes it.
    quit_keys = (Keys.ESC, Keys.ENTER)

    def __init__(self, binary, regedit, registry):
        self.binary, self.regedit, self.registry = binary, regedit, registry

    def argv(self):
        return [self.binary]

    def prepare(self, folder):
        target = os.path.join(folder, "user.reg")
        if self.registry:
            shutil.copyfile(self.registry, target)
        else:
            with open(target, "w", newline="\n") as out:
                out.write(REGISTRY_TEXT)

    def env(self, folder):
        extra = {"LUMVEX_REGISTRY": os.path.join(folder, "user.reg")}
        if self.regedit:
            extra["LUMVEX_REGEDIT"] = self.regedit
        return extra

    def to_field_end(self, session):
        session.act(Keys.BACK_TAB)  # from Go the focus goes back to Gamma
        super().to_field_end(session)

    def clicks(self, session, count, start_cursor):
        # Each field starts two cells after its right-aligned label; click inside it.
        places = []
        for label in ("Brightness:", "Gamma:"):
            row, col = session.find(label)
            places.append((row, col + len(label) + 3))
        return [(b"", *places[i % 2]) for i in range(count)]


class Dialog(Program):
    def __init__(self, tool, kind):
        self.tool, self.kind = tool, kind
        self.name = "%s %s" % (os.path.basename(tool), kind)
        ok, cancel, yes, no = (("OK", "Cancel", "Yes", "No") if "whiptail" not in tool
                               else ("<Ok>", "<Cancel>", "<Yes>", "<No>"))
        self.typing = kind != "yesno"
        self.clicking = kind != "yesno" and "whiptail" not in tool
        if kind == "inputbox":
            self.ready = (TITLE, "Brightness", "1", ok, cancel)
        elif kind == "form":
            self.ready = (TITLE, "Brightness", "Gamma", "1", "2.5", ok, cancel)
        else:
            self.ready = (TITLE, "Quit Lumvex?", yes, no)

    def argv(self):
        head = [self.tool, "--title", TITLE]
        if self.kind == "inputbox":
            return head + ["--inputbox", "Brightness", str(ROWS), str(COLS), "1"]
        if self.kind == "form":
            return head + ["--form", "Brightness and gamma", str(ROWS), str(COLS), "2",
                           "Brightness", "1", "1", "1", "1", "13", "11", "10",
                           "Gamma", "2", "1", "2.5", "2", "13", "11", "10"]
        return head + ["--yesno", "Quit Lumvex?", str(ROWS), str(COLS)]

    def clicks(self, session, count, start_cursor):
        row, col = start_cursor  # in the first field
        if self.kind == "form":
            # The two fields lie one above the other; each click moves to the other.
            return [(b"", row + (i + 1) % 2, col) for i in range(count)]
        # One field: a Tab takes the focus away from it, the click brings it back.
        return [(Keys.TAB, row, col) for _ in range(count)]


# ---------------------------------------------------------------------------
# One run of one program.

def one_run(program, args):
    folder = tempfile.mkdtemp(prefix="lumvex-bench-")
    try:
        program.prepare(folder)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder,
               "TERM": "xterm-256color", "LANG": "C.UTF-8"}
        env.update(program.env(folder))
        session = Session(program.argv(), env, folder, args.quiet_ms / 1000.0)
        figures = {}
        try:
            frame_end = session.until_shown(program.ready)
            figures["frame"] = frame_end - session.started
            figures["frame_bytes"] = session.total_bytes
            start_cursor = session.cursor()
            figures["idle_ticks"], figures["idle_bytes"] = session.idle(args.idle_seconds)

            if program.typing:
                program.to_field_end(session)
                typed = [session.act(ch.encode()) for ch in "2345"]
                figures["type"] = typed
            figures["tab"] = [session.act(Keys.TAB) for _ in range(4)]
            if program.clicking:
                steps = program.clicks(session, 4, start_cursor)
                results = []
                for keys, row, col in steps:
                    if keys:
                        session.act(keys)
                    result = session.click(row, col)
                    if result is not None:
                        results.append(result)
                if results:
                    figures["click"] = results
            figures["rss"] = session.peak_rss_kb()
        finally:
            session.finish(program.quit_keys)
        return figures
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# ---------------------------------------------------------------------------
# Figures and the table.

def action_figure(runs, action, key):
    """Median over runs and actions; None when no run had the action, "no effect"
    when the program left the screen unchanged for every one."""
    values, had = [], False
    for figures in runs:
        for result in figures.get(action, []):
            had = True
            if result["changed"] and result[key] is not None:
                values.append(result[key])
    if not had:
        return None
    return statistics.median(values) if values else "no effect"


def plain_figure(runs, key):
    values = [figures[key] for figures in runs if figures.get(key) is not None]
    return statistics.median(values) if values else None


# Rows: label, how to get the median, unit scale, format, target. The target is
# "peer" (no more than the best peer's figure), "zero", or None (shown only).
ROWS_SHOWN = [
    ("first complete frame (ms)", lambda r: plain_figure(r, "frame"), 1000, "%.1f", "peer"),
    ("bytes of the first frame", lambda r: plain_figure(r, "frame_bytes"), 1, "%g", None),
    ("CPU ticks over the idle time", lambda r: plain_figure(r, "idle_ticks"), 1, "%g", "zero"),
    ("bytes written while idle", lambda r: plain_figure(r, "idle_bytes"), 1, "%g", None),
    ("bytes per typed character", lambda r: action_figure(r, "type", "bytes"), 1, "%g", "peer"),
    ("bytes per Tab", lambda r: action_figure(r, "tab", "bytes"), 1, "%g", "peer"),
    ("bytes per click", lambda r: action_figure(r, "click", "bytes"), 1, "%g", "peer"),
    ("latency, typed character (ms)", lambda r: action_figure(r, "type", "latency"), 1000, "%.2f", "peer"),
    ("latency, Tab (ms)", lambda r: action_figure(r, "tab", "latency"), 1000, "%.2f", "peer"),
    ("latency, click (ms)", lambda r: action_figure(r, "click", "latency"), 1000, "%.2f", "peer"),
    ("peak resident memory (KiB)", lambda r: plain_figure(r, "rss"), 1, "%g", "peer"),
]

NOTES = """n/a: the program has no such action (no field in a yes/no box; whiptail has no mouse).
no effect: the action left the screen as it was (dialog's fields do not take clicks).
target: no more than the best peer figure; idle ticks zero."""


def number(value):
    return isinstance(value, (int, float))


def shown(value, scale, form):
    if value is None:
        return "n/a"
    if isinstance(value, str):
        return value
    return form % (value * scale)


def ratio(mine, theirs):
    if not number(mine) or not number(theirs):
        return ""
    if theirs == 0:
        return " (=)" if mine == 0 else " (+%g)" % mine
    return " (%.2f)" % (mine / theirs)


def verdict(target, mine, peers, scale, form):
    """The target column: what Lumvex must reach and whether it does."""
    if target is None or not number(mine):
        return ""
    if target == "zero":
        return "0: " + ("met" if mine == 0 else "missed by %s" % shown(mine, scale, form))
    measured = [(value, name) for name, value in peers if number(value)]
    if not measured:
        return "no peer figure"
    best, name = min(measured)
    head = "<= %s %s: " % (shown(best, scale, form), name)
    if mine <= best:
        return head + "met"
    return head + "missed by %s%s" % (shown(mine - best, scale, form), ratio(mine, best))


def print_trace(name, figures):
    """What each measured action sent and what the program wrote back."""
    print("== %s" % name)
    for action in ("type", "tab", "click"):
        for result in figures.get(action, []):
            print("%-6s %-16r -> %4d bytes%s %r" % (action, result["sent"], result["bytes"],
                  "" if result["changed"] else " (no effect)", result["written"]))


def print_table(names, results, runs, idle_seconds):
    print()
    print("Medians of %d runs each, idle time %g s; in brackets Lumvex / that peer." % (runs, idle_seconds))
    label_width = 31
    column = max(15, max(len(n) for n in names) + 2)
    print("%-*s" % (label_width, "figure") + "".join("%-*s" % (column, n) for n in names) + "target")
    for label, figure, scale, form, target in ROWS_SHOWN:
        values = [figure(results[n]) for n in names]
        mine = values[0]
        line = "%-*s" % (label_width, label) + "%-*s" % (column, shown(mine, scale, form))
        for value in values[1:]:
            line += "%-*s" % (column, shown(value, scale, form) + ratio(mine, value))
        print(line + verdict(target, mine, list(zip(names[1:], values[1:])), scale, form))
    print()
    print(NOTES)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--lumvex", default="build/lumvex", help="the built lumvex (default %(default)s)")
    parser.add_argument("--regedit", help="registry editor for lumvex (default: its own, beside it)")
    parser.add_argument("--registry", help="a user.reg to start from (default: a small one made here)")
    parser.add_argument("--dialog", default="dialog", help="the dialog program (default %(default)s)")
    parser.add_argument("--whiptail", default="whiptail", help="the whiptail program (default %(default)s)")
    parser.add_argument("--runs", type=int, default=5, help="runs per program (default %(default)s)")
    parser.add_argument("--idle-seconds", type=float, default=10.0,
                        help="length of the idle measurement (default %(default)s)")
    parser.add_argument("--trace", action="store_true",
                        help="print the bytes each action of the first run wrote")
    parser.add_argument("--quiet-ms", type=float, default=150.0,
                        help="output quiet this long counts as settled (default %(default)s)")
    args = parser.parse_args()

    lumvex = os.path.abspath(args.lumvex)
    if not os.access(lumvex, os.X_OK):
        sys.exit("run.py: no lumvex at %s (build it, or give --lumvex)" % lumvex)
    programs = [Lumvex(lumvex, args.regedit and os.path.abspath(args.regedit),
                       args.registry and os.path.abspath(args.registry))]
    for tool, kinds in ((args.dialog, ("inputbox", "form", "yesno")),
                        (args.whiptail, ("inputbox", "yesno"))):
        if shutil.which(tool):
            programs += [Dialog(tool, kind) for kind in kinds]
        else:
            print("run.py: %s not found; its columns are left out" % tool, file=sys.stderr)

    names = [p.name for p in programs]
    results = {name: [] for name in names}
    for run in range(args.runs):
        for program in programs:  # the programs take turns, so drift hits all alike
            print("run %d/%d: %s" % (run + 1, args.runs, program.name), file=sys.stderr, flush=True)
            try:
                results[program.name].append(one_run(program, args))
            except RuntimeError as error:
                sys.exit("run.py: %s: %s" % (program.name, error))
            if args.trace and run == 0:
                print_trace(program.name, results[program.name][0])
    print_table(names, results, args.runs, args.idle_seconds)


if __name__ == "__main__":
    main()
