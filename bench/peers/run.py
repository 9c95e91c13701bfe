#!/usr/bin/python3
"""Lumvex against dialog(1) and whiptail, measured in one pseudo-terminal harness.

    bench/peers/run.py [--lumvex build/lumvex] [--compare OTHER/lumvex] [--runs 21] [--session-runs 5]

Every program runs in a fresh 80 x 25 pseudo-terminal (TERM=xterm-256color, a UTF-8
locale). Lumvex runs with our own regedit beside it and LUMVEX_REGISTRY pointing at a
registry file in a temporary folder, so the export child is part of every figure. It is
measured twice: started in an empty folder, as the very first time, and started again in a
folder that holds the HALFLIFE.REG its last start left (run through regedit /e before the
timed start), as a game folder does every later time. The
peers are dialog --yesno, dialog --inputbox, whiptail --yesno and whiptail --inputbox,
boxes of the same size. Two floor rows show what no program can beat on this machine:
a static program, built here with `cc -static -O2`, that writes Lumvex's own first
frame in one write and waits for a key, and `sh -c :`, which starts and ends.

While a program runs, the harness only reads: every read is kept with the time it
returned. Nothing is parsed until the run is over (the one exception: a terminal
query, which the program waits on, is answered at once). Then the output is fed to a
pyte screen piece by piece:

  first frame    from the fork to the read after which the screen is what it is once
                 the output has settled, which must show the program's known texts
                 (`sh -c :`: to its end); also the bytes written up to then
  peak RSS       the largest resident set of the process or any child it waited for
                 (wait4's ru_maxrss; Lumvex's export child counts)
  idle ticks     utime + stime of the process, its waited-for children and its live
                 descendants (/proc/PID/stat), over --idle-seconds of doing nothing
  bytes          written per character typed at the end of a field, per Tab, per
                 click that moves the focus; an action that leaves the screen
                 unchanged is "no effect" instead of 0 bytes
  latency        from writing the key (or the mouse press) to the last byte of the
                 answer

Output counts as settled after --quiet-ms without a byte (default 500: ncurses holds a
mouse press for its click interval of 166 ms before it answers, as dialog does).

Start-up runs (--runs) and session runs (--session-runs) take turns across the
programs, each round starting one program later, after one untimed run per program
that warms the caches and finds where to click. Every figure is the median with the
minimum and maximum in brackets; the ratio columns set the median against the fastest
(or leanest) peer and against the static floor.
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
import subprocess
import sys
import tempfile
import termios
import time

import pyte

TITLE = "Lumvex For OEM HalfLife"
ROWS, COLS = 25, 80
# Settling time between the quitting keys, which are not measured: longer than any
# program's wait for the rest of an escape sequence.
QUIT_QUIET = 0.15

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

BENCH = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def now():
    """The clock the launcher reads too (CLOCK_MONOTONIC), in seconds."""
    return time.clock_gettime(time.CLOCK_MONOTONIC)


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


def mouse_report(modes, row, col, press):
    """A left-button press or release in the encoding the program asked for,
    or None when it did not turn mouse reporting on."""
    if not modes & {b"1000", b"1002", b"1003"}:
        return None
    if b"1006" in modes:
        return b"\x1b[<0;%d;%d%s" % (col, row, b"M" if press else b"m")
    return b"\x1b[M" + bytes([32 + (0 if press else 3), 32 + col, 32 + row])


def track_modes(modes, data):
    for match in PRIVATE_MODE.finditer(data):
        for mode in match.group(1).split(b";"):
            (modes.add if match.group(2) == b"h" else modes.discard)(mode)


def new_screen():
    screen = pyte.Screen(COLS, ROWS)
    return screen, pyte.ByteStream(screen)


def look(screen):
    """Everything a user could see: characters, colours and the cursor."""
    cells = tuple((cell.data, cell.fg, cell.bg, cell.bold, cell.reverse)
                  for y in range(ROWS) for cell in (screen.buffer[y][x] for x in range(COLS)))
    cursor = screen.cursor
    return cells, cursor.x, cursor.y, cursor.hidden


def shows(screen, text):
    return any(text in line for line in screen.display)


def find(screen, text):
    """(row, col) of text's first character, 1-based, or None."""
    for row, line in enumerate(screen.display, 1):
        col = line.find(text)
        if col >= 0:
            return row, col + 1
    return None


class Recording:
    """One program in its own pseudo-terminal. While it runs, every read is kept
    as (time, bytes) and every step the harness takes as a mark; nothing is parsed
    until the run is over, except that a terminal query is answered at once."""

    def __init__(self, argv, env, cwd, quiet, launcher):
        self.quiet = quiet
        self.report = os.path.join(cwd, ".launch-report")
        self.chunks = []            # (time the read returned, bytes)
        self.marks = []             # (label, index into chunks, time, bytes sent)
        self.ended = False
        self.end_time = None        # when the end of the output was seen
        self.status = None
        self.started = None         # the launcher's time just before it forked the program
        self.peak_kb = None         # the peak resident set of the program and its children
        self._answerer = None       # a screen that answers queries, made on the first
        self._answered = 0          # chunks fed to it so far
        pid, fd = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
                os.chdir(cwd)
                os.execve(launcher, [launcher, "-d", self.report] + argv, env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd

    def total_bytes(self):
        return sum(len(data) for _, data in self.chunks)

    def _read(self, timeout):
        """Reads what arrives within `timeout` seconds; False when nothing came."""
        if self.ended:
            time.sleep(timeout)
            return False
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return False
        moment = now()
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            self.ended, self.end_time = True, moment
            return False
        self.chunks.append((moment, data))
        if any(query in data for query in QUERIES):
            self._answer()
        return True

    def _answer(self):
        if self._answerer is None:
            screen, stream = new_screen()
            screen.write_process_input = lambda text: os.write(self.fd, text.encode())
            self._answerer = stream
        for _, data in self.chunks[self._answered:]:
            self._answerer.feed(data)
        self._answered = len(self.chunks)

    def settle(self, timeout=10.0, quiet=None):
        """Reads until the output has been quiet for the quiet time, or has ended."""
        deadline = now() + timeout
        while now() < deadline and self._read(self.quiet if quiet is None else quiet):
            pass

    def first_output(self, timeout=10.0):
        """Reads until the first byte (or the end) and then until it settles."""
        deadline = now() + timeout
        while not self.chunks and not self.ended and now() < deadline:
            self._read(0.05)
        self.settle(timeout)

    def mark(self, label, data=b""):
        """Notes a step; data is sent right after the note."""
        moment = now()
        self.marks.append((label, len(self.chunks), moment, data))
        if data:
            os.write(self.fd, data)

    def act(self, label, data):
        self.mark(label, data)
        self.settle()

    def idle(self, seconds):
        """Only reads for `seconds`: the CPU ticks used meanwhile."""
        self.mark("idle")
        before = self.ticks()
        end = now() + seconds
        while not self.ended and now() < end:
            self._read(min(0.5, max(0.0, end - now())))
        used = self.ticks() - before
        self.mark("idle end")
        return used

    def ticks(self):
        """utime + stime of the process and of its children, waited for or alive."""
        total = 0
        for pid in [self.pid] + descendants(self.pid):
            fields = proc_stat(pid)
            if fields:
                total += sum(int(fields[i]) for i in (11, 12, 13, 14))  # utime stime cutime cstime
        return total

    def wait_end(self, timeout=10.0):
        """Reads until the program's output ends, for a program that just ends."""
        deadline = now() + timeout
        while not self.ended and now() < deadline:
            self._read(0.5)

    def finish(self, keys, timeout=3.0):
        """Sends the quitting keys (one settled step each) and reaps the process."""
        for data in keys:
            if self.ended:
                break
            self.mark("quit", data)
            self.settle(timeout=timeout, quiet=QUIT_QUIET)
        self.mark("end")
        deadline = now() + timeout
        while now() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                break
            self._read(0.02)
        else:
            os.killpg(self.pid, signal.SIGKILL)  # the launcher leads the session
            os.waitpid(self.pid, 0)
            self.status = "killed"
        os.close(self.fd)
        try:
            with open(self.report) as report:
                start_ns, _, peak = report.read().split()
            self.started, self.peak_kb = int(start_ns) / 1e9, int(peak)
        except (OSError, ValueError):
            pass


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


class Replay:
    """A finished recording fed to a pyte screen: the screen at each mark, what
    each step wrote and when its last byte came."""

    def __init__(self, recording):
        self.recording = recording
        screen, stream = new_screen()
        self.screen = screen
        self.steps = []             # per mark: label, look before, look after, bytes, latency
        chunks, marks = recording.chunks, recording.marks
        bounds = [index for _, index, _, _ in marks] + [len(chunks)]
        position = 0
        # The output before the first mark is the start-up's.
        self.startup_chunks = chunks[:bounds[0]]
        self.frame = self._first_frame(stream, self.startup_chunks)
        position = bounds[0]
        for number, (label, _, sent, data) in enumerate(marks):
            before = look(screen)
            written = chunks[position:bounds[number + 1]]
            for _, piece in written:
                stream.feed(piece)
            position = bounds[number + 1]
            self.steps.append({
                "label": label, "sent": data, "written": b"".join(piece for _, piece in written),
                "bytes": sum(len(piece) for _, piece in written),
                "latency": written[-1][0] - sent if written else None,
                "changed": look(screen) != before})

    def _first_frame(self, stream, chunks):
        """(index of the read that completed the frame, its time, bytes up to it),
        leaving the screen as it settled; the modes set by then."""
        settled = new_screen()
        for _, data in chunks:
            settled[1].feed(data)
        final = look(settled[0])
        self.settled_screen = settled[0]
        self.modes = set()
        done = None
        count = 0
        for index, (moment, data) in enumerate(chunks):
            stream.feed(data)
            track_modes(self.modes, data)
            count += len(data)
            if done is None and look(self.screen) == final:
                done = (index, moment, count)
        return done

    def shows_all(self, texts):
        return all(shows(self.settled_screen, text) for text in texts)

    def measured(self, label):
        return [step for step in self.steps if step["label"] == label]


# ---------------------------------------------------------------------------
# The programs and how each is driven.

class Program:
    """How to start one program, what its complete frame shows, and the keys and
    clicks that reach a field, the Tab stops and the quitting."""

    name = ""
    ready = ()
    typing = True     # has a field to type into
    clicking = True   # has two focus places a click can move between
    floor = False     # a floor row, not a peer
    session = True    # runs the session (idle, typing, Tab, clicks)
    ends_alone = False  # shows nothing and ends by itself
    quit_keys = (Keys.ENTER,)

    def argv(self):
        raise NotImplementedError

    def env(self, folder):
        return {}

    def prepare(self, folder):
        pass

    def field_end_keys(self, modes):
        """Keys (not measured) that put the caret at the end of a field."""
        return [Keys.end(b"1" in modes)]

    def clicks(self, screen, count, start_cursor):
        """`count` (keys to send first, row, col) steps whose clicks move the focus;
        start_cursor is where the caret stood in the first frame."""
        raise NotImplementedError


class Lumvex(Program):
    name = "lumvex"
    ready = (TITLE, "Brightness:", "Gamma:", "< Go >", "< Exit >", "< Help >", "< About >",
             "Press Go to make Changes")
    # Esc asks "Quit Lumvex?" with YES focused; Enter takes it.
    quit_keys = (Keys.ESC, Keys.ENTER)

    def __init__(self, binary, regedit, registry, label=""):
        self.binary, self.regedit, self.registry = binary, regedit, registry
        self.name = type(self).name + label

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

    def field_end_keys(self, modes):
        return [Keys.BACK_TAB] + super().field_end_keys(modes)  # from Go back to Gamma

    def clicks(self, screen, count, start_cursor):
        # Each field starts two cells after its right-aligned label; click inside it.
        places = []
        for label in ("Brightness:", "Gamma:"):
            row, col = find(screen, label)
            places.append((row, col + len(label) + 3))
        return [(b"", *places[i % 2]) for i in range(count)]


class LumvexAgain(Lumvex):
    """Lumvex started again where it ran before: the folder holds the
    HALFLIFE.REG that the last start's export left, as a game folder does."""

    name = "lumvex, started again"
    PROFILE_KEY = "HKEY_CURRENT_USER\\Software\\Valve\\Half-Life\\Player Profiles\\Player\\CVAR\\"

    def prepare(self, folder):
        super().prepare(folder)
        regedit = self.regedit or os.path.join(os.path.dirname(self.binary), "regedit")
        env = dict(os.environ, **self.env(folder))
        subprocess.run([regedit, "/e", "HALFLIFE.REG", self.PROFILE_KEY], cwd=folder, env=env, check=True,
                       stdout=subprocess.DEVNULL)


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
        else:
            self.ready = (TITLE, "Quit Lumvex?", yes, no)

    def argv(self):
        head = [self.tool, "--title", TITLE]
        if self.kind == "inputbox":
            return head + ["--inputbox", "Brightness", str(ROWS), str(COLS), "1"]
        return head + ["--yesno", "Quit Lumvex?", str(ROWS), str(COLS)]

    def clicks(self, screen, count, start_cursor):
        # One field: a Tab takes the focus away from it, the click brings it back.
        row, col = start_cursor
        return [(Keys.TAB, row, col) for _ in range(count)]


class StaticFloor(Program):
    """A static program that writes a given frame in one write and waits for a key."""

    name = "floor: static one-frame writer"
    floor = True
    session = False

    def __init__(self, binary, ready):
        self.binary, self.ready = binary, ready

    def argv(self):
        return [self.binary]


class ShellFloor(Program):
    name = "floor: sh -c :"
    floor = True
    session = False
    ends_alone = True
    quit_keys = ()

    def argv(self):
        return ["/bin/sh", "-c", ":"]


def compile_static(cc, source, binary, *options):
    """Builds a static program from a C file under bench/."""
    built = subprocess.run([cc, "-static", "-O2", *options, "-o", binary, os.path.join(BENCH, source)],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if built.returncode != 0:
        sys.exit("run.py: %s -static could not build %s:\n%s" % (cc, source, built.stdout))
    return binary


def build_floor(frame, folder, cc):
    """Compiles the static one-frame writer for `frame` into folder; its path."""
    with open(os.path.join(folder, "frame.inc"), "w") as out:
        out.write(",".join(str(byte) for byte in frame) + "\n")
    return compile_static(cc, "peers/floor.c", os.path.join(folder, "floor"), "-I", folder)


# ---------------------------------------------------------------------------
# Runs.

class Plan:
    """What the untimed run of a program found out: its frame's bytes, the modes it
    set, where its caret stood and the clicks that move its focus."""

    def __init__(self, frame_bytes, modes, start_cursor, clicks):
        self.frame_bytes, self.modes = frame_bytes, modes
        self.start_cursor, self.clicks = start_cursor, clicks


def in_folder(program, args, body):
    folder = tempfile.mkdtemp(prefix="lumvex-bench-")
    try:
        program.prepare(folder)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder,
               "TERM": "xterm-256color", "LANG": "C.UTF-8"}
        env.update(program.env(folder))
        recording = Recording(program.argv(), env, folder, args.quiet_ms / 1000.0, args.launcher)
        try:
            extra = body(recording)
        finally:
            recording.finish(program.quit_keys)
        return recording, extra
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def start_up(recording, program):
    if program.ends_alone:
        recording.wait_end()
    else:
        recording.first_output()


def checked_replay(program, recording):
    if recording.started is None:
        raise RuntimeError("the launcher left no report (the program was killed?)")
    replay = Replay(recording)
    if program.ends_alone:
        if not recording.ended:
            raise RuntimeError("did not end")
        return replay
    if replay.frame is None or not replay.shows_all(program.ready):
        raise RuntimeError("no complete frame (%s); the screen was:\n%s"
                           % (", ".join(program.ready), "\n".join(replay.settled_screen.display)))
    return replay


def plan_run(program, args):
    """The untimed first run: checks the frame and finds the modes and places."""
    recording, _ = in_folder(program, args, lambda rec: start_up(rec, program))
    replay = checked_replay(program, recording)
    if program.ends_alone:
        return Plan(b"", set(), None, [])
    index = replay.frame[0]
    frame_bytes = b"".join(data for _, data in replay.startup_chunks[:index + 1])
    cursor = replay.settled_screen.cursor
    start_cursor = (cursor.y + 1, cursor.x + 1)
    clicks = []
    if program.session and program.clicking:
        clicks = program.clicks(replay.settled_screen, 4, start_cursor)
    return Plan(frame_bytes, replay.modes, start_cursor, clicks)


def frame_figures(program, recording):
    replay = checked_replay(program, recording)
    if program.ends_alone:
        frame, frame_bytes = recording.end_time - recording.started, 0
    else:
        frame, frame_bytes = replay.frame[1] - recording.started, replay.frame[2]
    return replay, {"frame": frame, "frame_bytes": frame_bytes, "rss": recording.peak_kb}


def startup_run(program, args):
    recording, _ = in_folder(program, args, lambda rec: start_up(rec, program))
    return frame_figures(program, recording)[1]


def session_run(program, plan, args):
    def body(recording):
        recording.first_output()
        ticks = recording.idle(args.idle_seconds)
        if program.typing:
            for keys in program.field_end_keys(plan.modes):
                recording.act("setup", keys)
            for character in "2345":
                recording.act("type", character.encode())
        for _ in range(4):
            recording.act("tab", Keys.TAB)
        for keys, row, col in plan.clicks:
            if keys:
                recording.act("setup", keys)
            recording.act("click", mouse_report(plan.modes, row, col, True)
                          + mouse_report(plan.modes, row, col, False))
        return ticks

    recording, ticks = in_folder(program, args, body)
    replay, figures = frame_figures(program, recording)
    figures["idle_ticks"] = ticks
    figures["idle_bytes"] = sum(step["bytes"] for step in replay.measured("idle"))
    for action in ("type", "tab", "click"):
        steps = replay.measured(action)
        if steps:
            figures[action] = steps
    return figures


# ---------------------------------------------------------------------------
# Figures and the tables.

def spread(values):
    """(median, minimum, maximum) of the numbers, or None."""
    values = [value for value in values if value is not None]
    if not values:
        return None
    return statistics.median(values), min(values), max(values)


def action_spread(runs, action, key):
    """Spread over runs and actions of the actions that changed the screen;
    None when no run had the action, "no effect" when none changed the screen."""
    values, had = [], False
    for figures in runs:
        for step in figures.get(action, []):
            had = True
            if step["changed"] and step[key] is not None:
                values.append(step[key])
    if not had:
        return None
    return spread(values) or "no effect"


def shown(figure, scale, form):
    """median [min-max], or n/a, or a word."""
    if figure is None:
        return "n/a"
    if isinstance(figure, str):
        return figure
    middle, low, high = (value * scale for value in figure)
    if low == high:
        return form % middle
    return "%s [%s-%s]" % (form % middle, form % low, form % high)


def ratio(mine, theirs):
    if not isinstance(mine, tuple) or not isinstance(theirs, tuple) or theirs[0] == 0:
        return "-"
    return "%.2f" % (mine[0] / theirs[0])


def best(figures):
    """(figure, name) with the smallest median among named figures, or (None, None)."""
    measured = [(figure[0], name, figure) for name, figure in figures if isinstance(figure, tuple)]
    if not measured:
        return None, None
    _, name, figure = min(measured)
    return figure, name


def table(header, rows):
    widths = [max(len(str(row[i])) for row in [header] + rows) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())


def print_startup(programs, results, runs):
    peers = [p for p in programs if not isinstance(p, Lumvex) and not p.floor]
    frames = {p.name: spread(r["frame"] for r in results[p.name]) for p in programs}
    sizes = {p.name: spread(r["frame_bytes"] for r in results[p.name]) for p in programs}
    rss = {p.name: spread(r["rss"] for r in results[p.name]) for p in programs}
    fastest, fastest_name = best((p.name, frames[p.name]) for p in peers)
    leanest, leanest_name = best((p.name, rss[p.name]) for p in peers)
    floor = frames.get(StaticFloor.name)
    print()
    print("Start-up: %d runs each, interleaved; median [min-max]." % runs)
    print("fastest peer: %s; leanest peer: %s; floor: the static one-frame writer." % (fastest_name, leanest_name))
    rows = []
    for p in programs:
        rows.append([p.name, shown(frames[p.name], 1000, "%.2f"), ratio(frames[p.name], fastest),
                     ratio(frames[p.name], floor), shown(sizes[p.name], 1, "%g"),
                     shown(rss[p.name], 1, "%g"), ratio(rss[p.name], leanest)])
    table(["program", "first frame ms", "/fastest", "/floor", "frame bytes", "peak RSS KiB", "/leanest"], rows)
    for mine in (p for p in programs if isinstance(p, Lumvex)):
        print_targets(mine.name, frames[mine.name], rss[mine.name], fastest, fastest_name, floor, leanest,
                      leanest_name)


# The start-up targets: the first frame clearly ahead of the fastest peer and
# within a small multiple of the static floor.
FASTEST_PEER_SHARE = 0.85
FLOOR_MULTIPLE = 2.5


def print_targets(name, mine_frame, mine_rss, fastest, fastest_name, floor, leanest, leanest_name):
    print()
    print("targets for %s:" % name)
    if fastest:
        bound = FASTEST_PEER_SHARE * fastest[0]
        print("  first frame <= %.2f x fastest peer (%s %.2f ms, so %.2f ms): %s"
              % (FASTEST_PEER_SHARE, fastest_name, fastest[0] * 1000, bound * 1000,
                 "met" if mine_frame[0] <= bound else "missed (%.2fx)" % (mine_frame[0] / fastest[0])))
    if floor:
        bound = FLOOR_MULTIPLE * floor[0]
        print("  first frame <= %g x floor (%.2f ms): %s" % (FLOOR_MULTIPLE, bound * 1000,
              "met" if mine_frame[0] <= bound else "missed (%.2fx)" % (mine_frame[0] / floor[0])))
    if leanest:
        print("  peak RSS <= leanest peer (%s %g KiB): %s" % (leanest_name, leanest[0],
              "met" if mine_rss[0] <= leanest[0] else "missed (%g KiB)" % mine_rss[0]))


SESSION_COLUMNS = [
    ("idle ticks", lambda r: spread(f["idle_ticks"] for f in r), 1, "%g"),
    ("idle bytes", lambda r: spread(f["idle_bytes"] for f in r), 1, "%g"),
    ("bytes/char", lambda r: action_spread(r, "type", "bytes"), 1, "%g"),
    ("bytes/Tab", lambda r: action_spread(r, "tab", "bytes"), 1, "%g"),
    ("bytes/click", lambda r: action_spread(r, "click", "bytes"), 1, "%g"),
    ("ms/char", lambda r: action_spread(r, "type", "latency"), 1000, "%.2f"),
    ("ms/Tab", lambda r: action_spread(r, "tab", "latency"), 1000, "%.2f"),
    ("ms/click", lambda r: action_spread(r, "click", "latency"), 1000, "%.2f"),
]


def print_session(programs, results, runs, idle_seconds):
    print()
    print("Sessions: %d runs each, interleaved, idle time %g s; median [min-max] over runs and actions."
          % (runs, idle_seconds))
    rows = [[p.name] + [shown(figure(results[p.name]), scale, form) for _, figure, scale, form in SESSION_COLUMNS]
            for p in programs]
    table(["program"] + [label for label, _, _, _ in SESSION_COLUMNS], rows)
    print("n/a: no such action (no field in a yes/no box; whiptail has no mouse).")
    print("no effect: every such action left the screen as it was.")


def print_trace(name, figures):
    """What each measured action sent and what the program wrote back."""
    print("== %s" % name)
    for action in ("type", "tab", "click"):
        for step in figures.get(action, []):
            print("%-6s %-16r -> %4d bytes%s %r" % (action, step["sent"], step["bytes"],
                  "" if step["changed"] else " (no effect)", step["written"]))


def interleaved(programs, runs, run_one):
    """run_one(program) for every program, `runs` rounds, each starting one later."""
    results = {p.name: [] for p in programs}
    for run in range(runs):
        for offset in range(len(programs)):
            program = programs[(run + offset) % len(programs)]
            try:
                results[program.name].append(run_one(program))
            except RuntimeError as error:
                sys.exit("run.py: %s: %s" % (program.name, error))
        print("round %d/%d" % (run + 1, runs), file=sys.stderr, flush=True)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--lumvex", default="build/lumvex", help="the built lumvex (default %(default)s)")
    parser.add_argument("--compare", metavar="LUMVEX",
                        help="another build of lumvex (with its own regedit beside it) measured in the same run")
    parser.add_argument("--regedit", help="registry editor for lumvex (default: its own, beside it)")
    parser.add_argument("--registry", help="a user.reg to start from (default: a small one made here)")
    parser.add_argument("--dialog", default="dialog", help="the dialog program (default %(default)s)")
    parser.add_argument("--whiptail", default="whiptail", help="the whiptail program (default %(default)s)")
    parser.add_argument("--cc", default="cc", help="C compiler for the static floor (default %(default)s)")
    parser.add_argument("--runs", type=int, default=21, help="start-up runs per program (default %(default)s)")
    parser.add_argument("--session-runs", type=int, default=5,
                        help="session runs per program, 0 for none (default %(default)s)")
    parser.add_argument("--idle-seconds", type=float, default=5.0,
                        help="length of the idle measurement (default %(default)s)")
    parser.add_argument("--trace", action="store_true",
                        help="print the bytes each action of the first session wrote")
    parser.add_argument("--quiet-ms", type=float, default=500.0,
                        help="output quiet this long counts as settled (default %(default)s)")
    args = parser.parse_args()

    lumvex = os.path.abspath(args.lumvex)
    if not os.access(lumvex, os.X_OK):
        sys.exit("run.py: no lumvex at %s (build it, or give --lumvex)" % lumvex)
    editor, registry = args.regedit and os.path.abspath(args.regedit), args.registry and os.path.abspath(args.registry)
    programs = [Lumvex(lumvex, editor, registry), LumvexAgain(lumvex, editor, registry)]
    if args.compare:
        other = os.path.abspath(args.compare)
        if not os.access(other, os.X_OK):
            sys.exit("run.py: no lumvex at %s" % other)
        label = " (%s)" % args.compare
        programs += [Lumvex(other, None, registry, label), LumvexAgain(other, None, registry, label)]
    for tool in (args.dialog, args.whiptail):
        if shutil.which(tool):
            programs += [Dialog(tool, kind) for kind in ("yesno", "inputbox")]
        else:
            print("run.py: %s not found; its rows are left out" % tool, file=sys.stderr)

    helpers = tempfile.mkdtemp(prefix="lumvex-bench-helpers-")
    try:
        args.launcher = compile_static(args.cc, "common/launch.c", os.path.join(helpers, "launch"))
        measure(programs, args, helpers)
    finally:
        shutil.rmtree(helpers, ignore_errors=True)


def measure(programs, args, helpers):
    plans = {}
    for program in programs:
        try:
            plans[program.name] = plan_run(program, args)
        except RuntimeError as error:
            sys.exit("run.py: %s: %s" % (program.name, error))
    floor = StaticFloor(build_floor(plans["lumvex"].frame_bytes, helpers, args.cc), programs[0].ready)
    programs = programs + [floor, ShellFloor()]
    for program in programs[-2:]:
        try:
            plan_run(program, args)  # warms the caches as the others' first runs did
        except RuntimeError as error:
            sys.exit("run.py: %s: %s" % (program.name, error))
    startup = interleaved(programs, args.runs, lambda p: startup_run(p, args))
    print_startup(programs, startup, args.runs)

    if args.session_runs > 0:
        talking = [p for p in programs if p.session]
        sessions = interleaved(talking, args.session_runs, lambda p: session_run(p, plans[p.name], args))
        print_session(talking, sessions, args.session_runs, args.idle_seconds)
        if args.trace:
            for program in talking:
                print_trace(program.name, sessions[program.name][0])


if __name__ == "__main__":
    main()
