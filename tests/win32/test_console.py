"""The console back end end to end under Wine.

The screen demo runs in a Windows console that Wine draws onto a
pseudo-terminal, started by `console_driver keep`, which notes the console's
state first and waits after the program has ended. A second
`console_driver attach` types key and mouse records into that console and
reads every cell back with its attribute, so that the test sees the console
as the program left it, not only what Wine's drawing on the pty shows.
"""

import os
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from harness import Terminal  # noqa: E402

WINE = os.environ.get("WINE", "wine")
DRIVER = os.environ.get("CONSOLE_DRIVER_EXE", "")
DEMO = os.environ.get("SCREEN_DEMO_EXE", "")
WINE_SETTINGS = ("WINEPREFIX", "TMPDIR", "WINEDEBUG", "WINEDLLOVERRIDES")
ENV = {name: os.environ[name] for name in WINE_SETTINGS if name in os.environ}

# Console key records: virtual key, scan code, character, control key state.
SHIFT, LEFT_CTRL, ENHANCED = 0x10, 0x08, 0x100
KEY_RECORDS = {
    "a": (0x41, 0x1E, ord("a"), 0),
    "Enter": (0x0D, 0x1C, 13, 0),
    "Shift+Tab": (0x09, 0x0F, 9, SHIFT),
    "F1": (0x70, 0x3B, 0, 0),
    "Ins": (0x2D, 0x52, 0, ENHANCED),
    "Del": (0x2E, 0x53, 0, ENHANCED),
    "Home": (0x24, 0x47, 0, ENHANCED),
    "End": (0x23, 0x4F, 0, ENHANCED),
    "Ctrl+End": (0x23, 0x4F, 0, ENHANCED | LEFT_CTRL),
    "Up": (0x26, 0x48, 0, ENHANCED),
    "Ctrl+C": (0x43, 0x2E, 3, LEFT_CTRL),
}
LEFT, RIGHT = 1, 2
MOUSE_MOVED = 1
MOUSE_INPUT, QUICK_EDIT = 0x10, 0x40  # console input modes


def key_record(name_or_character):
    if name_or_character in KEY_RECORDS:
        return KEY_RECORDS[name_or_character]
    return (ord(name_or_character.upper()), 0, ord(name_or_character), 0)


class Console:
    """What `console_driver attach` answers: the console's cells and modes."""

    def __init__(self, process_name):
        self.process = subprocess.Popen([WINE, DRIVER, "attach", process_name], env=dict(os.environ, **ENV),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.answer_ok()

    def answer_ok(self):
        line = self.process.stdout.readline()
        if not line.startswith("ok"):
            raise AssertionError("console driver: %r" % line)
        return line.split()[1:]

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.answer_ok()

    def key(self, name):
        self.command("key %d %d %d %d" % key_record(name))

    def mouse(self, col, row, buttons, flags=0):
        """col and row 1-based, as the screen counts them."""
        self.command("mouse %d %d %d %d" % (col - 1, row - 1, buttons, flags))

    def read(self):
        cols, rows, x, y, visible, size, mode = self.command("screen")
        cells = []
        for _ in range(int(rows)):
            line = self.process.stdout.readline().strip()
            cells.append([(chr(int(line[i:i + 4], 16)), int(line[i + 4:i + 8], 16)) for i in range(0, len(line), 8)])
        return Screen(int(cols), int(rows), (int(y) + 1, int(x) + 1), visible == "1", int(size), int(mode, 16), cells)

    def wait_for(self, test, timeout=10.0):
        end = time.monotonic() + timeout
        while True:
            screen = self.read()
            if test(screen):
                return screen
            if time.monotonic() > end:
                raise AssertionError("timed out; console:\n" + screen.text())
            time.sleep(0.05)

    def close(self):
        try:
            if self.process.poll() is None:
                self.process.stdin.write("quit\n")
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        self.process.wait(timeout=10)
        self.process.stdout.close()


class Screen:
    def __init__(self, cols, rows, cursor, visible, cursor_size, input_mode, cells):
        self.cols, self.rows, self.cursor, self.visible = cols, rows, cursor, visible
        self.cursor_size, self.input_mode, self.cells = cursor_size, input_mode, cells

    def row_text(self, row):
        return "".join(character for character, _ in self.cells[row - 1])

    def attributes(self, row, first, last):
        return [attribute for _, attribute in self.cells[row - 1][first - 1:last]]

    def text(self):
        return "\n".join(self.row_text(row) for row in range(1, self.rows + 1))


@unittest.skipUnless(DRIVER and DEMO, "the Windows build's console driver and screen demo")
class ConsoleBackEnd(unittest.TestCase):
    def start(self, rows=25, cols=80):
        self.terminal = Terminal([WINE, DRIVER, "keep", DEMO], rows=rows, cols=cols, env=ENV)
        self.addCleanup(self.terminal.close)
        self.terminal.wait_for("kept input=", timeout=30)
        kept = self.terminal.text().split("kept ", 1)[1].split("\n", 1)[0].split()
        self.kept = dict(field.split("=") for field in kept)
        self.console = Console("lumvex_screen_demo.exe")
        self.addCleanup(self.console.close)
        return self.console

    def demo_screen(self, console):
        return console.wait_for(lambda s: s.row_text(25).startswith("bottom") and "mouse: yes" in s.row_text(2))

    def ended(self, status):
        """The program has ended with `status` and the console is the user's again."""
        self.terminal.wait_for("exited %d" % status, timeout=10)
        screen = self.console.read()
        self.assertIn("kept input=", screen.text())  # the user's buffer, not the program's
        self.assertEqual("%x" % screen.input_mode, self.kept["input"])
        self.assertEqual("%d,%d" % (screen.cursor_size, screen.visible), self.kept["cursor"])
        self.console.key("a")  # lets the keeper go
        self.assertEqual(self.terminal.wait_exit(timeout=10), 0)

    def test_the_screen_cell_by_cell_with_its_attributes(self):
        console = self.start()
        screen = self.demo_screen(console)
        self.assertEqual((screen.cols, screen.rows), (80, 25))
        self.assertEqual(screen.row_text(1), " " * 29 + "Lumvex screen demo" + " " * 33)
        self.assertEqual(screen.attributes(1, 1, 80), [0x1F] * 80)
        self.assertEqual(screen.row_text(3)[4:12], "┌──────┐")
        self.assertEqual(screen.row_text(4)[4:12], "│ box  │")
        self.assertEqual(screen.attributes(4, 5, 12), [0x4E] * 8)
        # Code page 437 bytes as their pictures, the NUL cell a blank.
        self.assertEqual(screen.row_text(3)[19:40], "╔═╗ ░▒▓█ ↑↓→← ∙ ☺ [ ]")
        self.assertEqual(screen.attributes(3, 20, 40), [0x07] * 21)
        for colour in range(16):
            col = 5 + colour * 3
            self.assertEqual(screen.row_text(7)[col - 1:col + 1], "##")
            self.assertEqual(screen.attributes(7, col, col + 1), [colour] * 2, "foreground %d" % colour)
            # Backgrounds 8 and up: bit 7 of the attribute, the bright background.
            self.assertEqual(screen.attributes(8, col, col + 1), [colour << 4] * 2, "background %d" % colour)
        self.assertEqual(screen.row_text(25), "bottom" + " " * 68 + "right ")
        self.assertEqual(screen.attributes(25, 1, 6), [0x70] * 6)
        self.assertEqual(screen.attributes(25, 7, 74), [0x07] * 68)
        self.assertEqual((screen.cursor, screen.visible, screen.cursor_size), ((23, 10), True, 25))
        # Mouse records on, quick-edit (selecting with the mouse) off while it runs.
        self.assertEqual(screen.input_mode & (MOUSE_INPUT | QUICK_EDIT), MOUSE_INPUT)
        # Wine's console draws the same screen onto the pseudo-terminal.
        self.terminal.wait_for("Lumvex screen demo")
        self.terminal.wait_for(lambda t: t.row_text(25).startswith("bottom"))

    def test_keys_arrive_with_their_bios_codes(self):
        console = self.start()
        self.demo_screen(console)
        expected = [("a", "97 30"), ("Enter", "13 28"), ("Shift+Tab", "0 15"), ("F1", "0 59"), ("Ins", "0 82"),
                    ("Del", "0 83"), ("Home", "0 71"), ("End", "0 79"), ("Ctrl+End", "0 117"), ("Up", "0 72")]
        for number, (name, codes) in enumerate(expected, 1):
            console.key(name)
            echo = "key %d: %s" % (number, codes)
            console.wait_for(lambda s: s.row_text(20).rstrip() == echo)

    def test_mouse_presses_drags_and_releases_of_both_buttons(self):
        console = self.start()
        self.demo_screen(console)
        steps = [((10, 5, LEFT, 0), "row 5 col 10 buttons 1"),
                 ((30, 12, LEFT, MOUSE_MOVED), "row 12 col 30 buttons 1"),
                 ((30, 12, 0, 0), "row 12 col 30 buttons 0"),
                 ((80, 25, RIGHT, 0), "row 25 col 80 buttons 2"),
                 ((79, 24, RIGHT, MOUSE_MOVED), "row 24 col 79 buttons 2"),
                 ((79, 24, 0, 0), "row 24 col 79 buttons 0")]
        for (col, row, buttons, flags), echo in steps:
            console.mouse(col, row, buttons, flags)
            console.wait_for(lambda s: s.row_text(21).rstrip().endswith(echo))
        # A move with no button held is no report: the count stays.
        reports = console.read().row_text(21).split(":")[0]
        console.mouse(40, 10, 0, MOUSE_MOVED)
        console.key("a")
        screen = console.wait_for(lambda s: s.row_text(20).startswith("key 1:"))
        self.assertEqual(screen.row_text(21).split(":")[0], reports)

    def test_cursor_shapes(self):
        console = self.start()
        self.demo_screen(console)
        # The demo's block (scan lines 0-7), hidden (start after end), underline (6-7).
        for key, visible, size in (("c", True, 100), ("h", False, None), ("u", True, 25)):
            console.key(key)
            screen = console.wait_for(lambda s: s.visible == visible and size in (None, s.cursor_size))
            self.assertEqual(screen.cursor, (23, 10))

    def test_each_end_gives_the_console_back(self):
        for key, status in (("q", 0), ("f", 1), ("Ctrl+C", 130)):
            with self.subTest(key=key):
                console = self.start()
                self.demo_screen(console)
                console.key(key)
                self.ended(status)
                self.doCleanups()

    def test_a_small_console_shows_the_notice_and_takes_no_keys(self):
        console = self.start(rows=20, cols=60)
        screen = console.wait_for(lambda s: "needs a terminal of 80 x 25" in s.text())
        self.assertEqual((screen.cols, screen.rows), (60, 20))
        self.assertEqual(screen.row_text(2).rstrip(), "This one is 60 x 20.")
        self.assertFalse(screen.visible)
        console.key("q")  # would end the demo, were it taken
        console.mouse(5, 5, LEFT)
        time.sleep(1)
        self.assertIn("needs a terminal", console.read().text())
        console.key("Ctrl+C")
        self.ended(130)


if __name__ == "__main__":
    unittest.main()
