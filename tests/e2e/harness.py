"""Runs a program in a pseudo-terminal and reads its screen, for end-to-end tests.

    from harness import Terminal, KEYS, LUMVEX_BIN

    with Terminal([LUMVEX_BIN], rows=25, cols=80) as term:
        term.wait_for("Brightness")            # text anywhere on the screen
        term.send(KEYS["TAB"])                 # bytes or str
        term.click(12, 40)                     # left press + release at row 12, col 40
        term.wait_for(lambda t: t.cell(12, 40).bg == "blue")
        term.send(KEYS["ESC"])
        status = term.wait_exit()              # exit code, or -signal

Coordinates are 1-based everywhere (row 1..rows, column 1..cols), as the program's own
screen interfaces count them.

Terminal(argv, rows=25, cols=80, env=None, cwd=None)
    Starts argv in a new session whose controlling terminal is a fresh pty of the given
    size. The environment is minimal: PATH, HOME and TMPDIR from the test, TERM=xterm-256color,
    LANG=C.UTF-8, then `env` on top (a value of None removes a variable). When the
    locale so set is not UTF-8, the screen reads bytes as Latin-1 and honours the VT100
    line-drawing set (ESC ( 0), as a terminal in such a locale does.
  .screen          the pyte.Screen the output is fed to
  .output          every byte the program wrote so far (bytes), e.g. to check that
                   b"\\x1b[?1049l" (alternate screen left) came at the end
  .pump(seconds)   reads what is available within `seconds`; wait_for and wait_exit call it
  .wait_for(what, timeout=5.0)
                   waits until `what` (a str that appears on the screen, or a callable
                   taking the Terminal) holds; returns True, or raises AssertionError with
                   the screen dump on timeout
  .row_text(row)   the characters of a row, trailing blanks kept
  .text()          the whole screen, one line per row
  .cell(row, col)  Cell(char, fg, bg, bold, reverse); colours are "default", "black",
                   "red", "green", "brown", "blue", "magenta", "cyan", "white" and the
                   bright forms "brightred" ..., or a hex "rrggbb" for other colours
  .style(row, col) the whole pyte Char of a cell (also italics, underscore, strikethrough)
  .cursor()        (row, col, visible)
  .send(data)      writes keys (str is encoded as UTF-8)
  .press(row, col, button=0) / .release(...) / .drag(...) / .click(...)
                   xterm SGR 1006 mouse reports; button 0 left, 1 middle, 2 right
  .resize(rows, cols)
                   sets the pty size (the kernel sends SIGWINCH) and resizes the screen
  .signal(signum)  sends a signal to the program
  .wait_exit(timeout=5.0)
                   waits for the end; returns the exit code, or -N after signal N
  .close()         kills the program if it still runs (also on leaving a with block)

run_without_terminal(argv, env=None, cwd=None) -> subprocess.CompletedProcess
    Runs argv with no controlling terminal (new session, stdin from /dev/null, output
    captured), for start-up failures.

PC_COLORS[n]  the colour name a PC colour number 0..15 shows as (1 -> "blue", 6 -> "brown",
              9 -> "brightblue" ...), for comparing with cell() colours.
KEYS          the bytes an xterm sends for named keys.
LUMVEX_BIN, REGEDIT_BIN, SCREEN_DEMO_BIN
              the built programs, from the environment CTest sets.
"""

import collections
import errno
import fcntl
import os
import select
import signal
import struct
import subprocess
import tempfile
import termios
import time

import pyte

LUMVEX_BIN = os.environ.get("LUMVEX_BIN", "lumvex")
REGEDIT_BIN = os.environ.get("REGEDIT_BIN", "regedit")
SCREEN_DEMO_BIN = os.environ.get("SCREEN_DEMO_BIN", "lumvex_screen_demo")

PC_COLORS = [
    "black", "blue", "green", "cyan", "red", "magenta", "brown", "white",
    "brightblack", "brightblue", "brightgreen", "brightcyan",
    "brightred", "brightmagenta", "brightbrown", "brightwhite",
]

KEYS = {
    "ENTER": b"\r", "TAB": b"\t", "ESC": b"\x1b", "BACKSPACE": b"\x7f",
    "SHIFT_TAB": b"\x1b[Z", "CTRL_C": b"\x03", "CTRL_Z": b"\x1a",
    "UP": b"\x1b[A", "DOWN": b"\x1b[B", "RIGHT": b"\x1b[C", "LEFT": b"\x1b[D",
    "HOME": b"\x1b[H", "END": b"\x1b[F", "CTRL_END": b"\x1b[1;5F",
    "INSERT": b"\x1b[2~", "DELETE": b"\x1b[3~", "PAGE_UP": b"\x1b[5~", "PAGE_DOWN": b"\x1b[6~",
    "F1": b"\x1bOP", "F2": b"\x1bOQ", "F3": b"\x1bOR", "F4": b"\x1bOS",
    "F5": b"\x1b[15~", "F6": b"\x1b[17~", "F7": b"\x1b[18~", "F8": b"\x1b[19~",
    "F9": b"\x1b[20~", "F10": b"\x1b[21~",
}

Cell = collections.namedtuple("Cell", "char fg bg bold reverse")

_NAMES = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]


class _Screen(pyte.Screen):
    """A pyte screen that keeps bright colours (SGR 90-97, 100-107 and 256-colour
    indexes below 16) apart from bold, which pyte itself folds together, and that
    knows CSI n S and CSI n T (scroll the region up or down), which pyte lacks and
    ncurses sends to move a block of rows."""

    def scroll_up(self, count=1, *args, **kwargs):
        self._scroll(count, True)

    def scroll_down(self, count=1, *args, **kwargs):
        self._scroll(count, False)

    def _scroll(self, count, up):
        # New rows get the current background, as on a terminal that erases with
        # it (xterm's bce).
        y, x = self.cursor.y, self.cursor.x
        top, bottom = self.margins or pyte.screens.Margins(0, self.lines - 1)
        self.cursor.y = bottom if up else top
        for _ in range(max(count, 1)):
            (self.index if up else self.reverse_index)()
            blank_row = bottom if up else top
            for column in range(self.columns):
                self.buffer[blank_row][column] = self.cursor.attrs._replace(data=" ")
        self.cursor.y, self.cursor.x = y, x

    def select_graphic_rendition(self, *attrs, private=False):
        if private:
            return
        attrs = list(attrs) or [0]
        cur = self.cursor.attrs._asdict()
        i = 0
        while i < len(attrs):
            a = attrs[i]
            if a in (38, 48) and i + 2 < len(attrs) and attrs[i + 1] == 5:
                cur["fg" if a == 38 else "bg"] = _indexed(attrs[i + 2])
                i += 3
                continue
            if a == 0:
                cur = self.default_char._asdict()
            elif a in (1, 3, 4, 7, 9, 22, 23, 24, 27, 29):
                field = {1: "bold", 3: "italics", 4: "underscore", 7: "reverse", 9: "strikethrough"}
                on = a < 20
                key = a if on else {22: 1, 23: 3, 24: 4, 27: 7, 29: 9}[a]
                cur[field[key]] = on
            elif 30 <= a <= 37 or 90 <= a <= 97:
                cur["fg"] = _indexed(a - 30 if a < 90 else a - 90 + 8)
            elif 40 <= a <= 47 or 100 <= a <= 107:
                cur["bg"] = _indexed(a - 40 if a < 100 else a - 100 + 8)
            elif a == 39:
                cur["fg"] = "default"
            elif a == 49:
                cur["bg"] = "default"
            i += 1
        self.cursor.attrs = self.cursor.attrs._replace(**cur)


def _indexed(n):
    if n < 8:
        return _NAMES[n]
    if n < 16:
        return "bright" + _NAMES[n - 8]
    return pyte.graphics.FG_BG_256[n]


def _environment(env):
    result = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": os.environ.get("HOME", tempfile.gettempdir()),
        "TERM": "xterm-256color",
        "LANG": "C.UTF-8",
    }
    if os.environ.get("TMPDIR"):
        result["TMPDIR"] = os.environ["TMPDIR"]  # where the test's own files are, for the program too
    for key, value in (env or {}).items():
        if value is None:
            result.pop(key, None)
        else:
            result[key] = value
    return result


def _utf8_locale(environment):
    for name in ("LC_ALL", "LC_CTYPE", "LANG"):
        if environment.get(name):
            return environment[name].lower().replace("-", "").endswith("utf8")
    return False


def _set_size(fd, rows, cols):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))



class _Stream(pyte.ByteStream):
    """pyte's byte stream with the two scroll sequences _Screen adds."""

    csi = dict(pyte.ByteStream.csi, S="scroll_up", T="scroll_down")

class Terminal:
    def __init__(self, argv, rows=25, cols=80, env=None, cwd=None):
        self.screen = _Screen(cols, rows)
        self.stream = _Stream(self.screen)
        self.output = b""
        self.status = None
        environment = _environment(env)
        self.stream.use_utf8 = _utf8_locale(environment)
        master, slave = os.openpty()
        _set_size(slave, rows, cols)
        pid = os.fork()
        if pid == 0:
            try:
                os.close(master)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                if slave > 2:
                    os.close(slave)
                if cwd:
                    os.chdir(cwd)
                os.execvpe(argv[0], argv, environment)
            finally:
                os._exit(127)
        os.close(slave)
        self.pid = pid
        self.fd = master

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # Reading -------------------------------------------------------------

    def pump(self, seconds=0.05):
        """Feeds what the program writes within `seconds` to the screen; False once the
        pty is closed (the program and everything that held the terminal ended)."""
        end = time.monotonic() + seconds
        while self.fd is not None:
            left = max(0.0, end - time.monotonic())
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                return True
            try:
                data = os.read(self.fd, 65536)
            except OSError as error:
                if error.errno != errno.EIO:
                    raise
                data = b""
            if not data:
                os.close(self.fd)
                self.fd = None
                return False
            self.output += data
            self.stream.feed(data)
        return False

    def wait_for(self, what, timeout=5.0):
        test = what if callable(what) else (lambda t: what in t.text())
        end = time.monotonic() + timeout
        while True:
            if test(self):
                return True
            if time.monotonic() >= end:
                raise AssertionError("timed out waiting for %r; screen:\n%s" % (what, self.text()))
            if not self.pump(0.05):
                if test(self):
                    return True
                raise AssertionError("program ended while waiting for %r; screen:\n%s"
                                     % (what, self.text()))

    def row_text(self, row):
        line = self.screen.buffer[row - 1]
        return "".join(line[x].data for x in range(self.screen.columns))

    def text(self):
        return "\n".join(self.row_text(r) for r in range(1, self.screen.lines + 1))

    def cell(self, row, col):
        c = self.screen.buffer[row - 1][col - 1]
        return Cell(c.data, c.fg, c.bg, c.bold, c.reverse)

    def style(self, row, col):
        return self.screen.buffer[row - 1][col - 1]

    def cursor(self):
        c = self.screen.cursor
        return (c.y + 1, c.x + 1, not c.hidden)

    # Writing -------------------------------------------------------------

    def send(self, data):
        if self.fd is None:
            raise AssertionError("the program has ended; screen:\n%s" % self.text())
        if isinstance(data, str):
            data = data.encode("utf-8")
        os.write(self.fd, data)

    def _mouse(self, code, row, col, final):
        self.send(b"\x1b[<%d;%d;%d%s" % (code, col, row, final))

    def press(self, row, col, button=0):
        self._mouse(button, row, col, b"M")

    def release(self, row, col, button=0):
        self._mouse(button, row, col, b"m")

    def drag(self, row, col, button=0):
        self._mouse(button + 32, row, col, b"M")

    def click(self, row, col, button=0):
        self.press(row, col, button)
        self.release(row, col, button)

    def resize(self, rows, cols):
        self.screen.resize(rows, cols)
        _set_size(self.fd, rows, cols)

    def signal(self, signum):
        os.kill(self.pid, signum)

    # Ending --------------------------------------------------------------

    def _reap(self, flags):
        if self.status is None:
            pid, status = os.waitpid(self.pid, flags)
            if pid == self.pid:
                self.status = os.waitstatus_to_exitcode(status)
        return self.status

    def wait_exit(self, timeout=5.0):
        end = time.monotonic() + timeout
        while self._reap(os.WNOHANG) is None:
            if time.monotonic() >= end:
                raise AssertionError("program did not end; screen:\n%s" % self.text())
            if not self.pump(0.05):
                time.sleep(0.01)
        while True:  # what it wrote last, until the pty closes or goes quiet
            before = len(self.output)
            if not self.pump(0.05) or len(self.output) == before:
                return self.status

    def close(self):
        if self._reap(os.WNOHANG) is None:
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self._reap(0)
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


def run_without_terminal(argv, env=None, timeout=10, cwd=None):
    return subprocess.run(argv, env=_environment(env), stdin=subprocess.DEVNULL, cwd=cwd,
                          capture_output=True, start_new_session=True, timeout=timeout)
