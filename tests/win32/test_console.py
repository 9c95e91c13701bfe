"""The console back end end to end under Wine.

The screen demo runs in a Windows console that Wine draws onto a
pseudo-terminal, started by `console_driver keep`, which notes the console's
state first and waits after the program has ended. A second
`console_driver attach` types key and mouse records into that console and
reads every cell back with its attribute, so that the test sees the console
as the program left it, not only what Wine's drawing on the pty shows.
"""

import os
import re
import shutil
import subprocess
import tempfile
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
WINE = os.environ.get("WINE", "wine")
# Exit status of a run that cannot test anything here (ctest's SKIP_RETURN_CODE).
SKIPPED = 77


def missing():
    """The Debian package this test needs and the machine lacks, or None."""
    try:
        import pyte  # noqa: F401
    except ImportError:
        return "python3-pyte"
    return None if shutil.which(WINE) else "wine"


if missing() is None:
    from harness import Terminal  # noqa: E402
    from test_dialog import BOXES, BUTTON_ROW, BUTTONS, FIRST_SCREEN, TITLE  # noqa: E402

DRIVER = os.environ.get("CONSOLE_DRIVER_EXE", "")
DEMO = os.environ.get("SCREEN_DEMO_EXE", "")
LUMVEX = os.environ.get("LUMVEX_EXE", "")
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
    "Esc": (0x1B, 0x01, 27, 0),
    "Tab": (0x09, 0x0F, 9, 0),
    "Backspace": (0x08, 0x0E, 8, 0),
    "Space": (0x20, 0x39, 32, 0),
    "β": (0x42, 0x30, 0x3B2, 0),  # a Greek keyboard's b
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
        """The console once `test` holds and two reads in a row agree: a frame
        is written row by row, and a read may fall between two rows."""
        end = time.monotonic() + timeout
        last = None
        while True:
            screen = self.read()
            if test(screen) and last is not None and screen.same(last):
                return screen
            last = screen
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

    def same(self, other):
        return (self.cells, self.cursor, self.visible, self.cursor_size) == \
            (other.cells, other.cursor, other.visible, other.cursor_size)

    def row_text(self, row):
        return "".join(character for character, _ in self.cells[row - 1])

    def attributes(self, row, first, last):
        return [attribute for _, attribute in self.cells[row - 1][first - 1:last]]

    def text(self):
        return "\n".join(self.row_text(row) for row in range(1, self.rows + 1))


class KeptConsole(unittest.TestCase):
    """A program in a console of its own, kept by `console_driver keep`."""

    def keep(self, program, rows=25, cols=80, cwd=None):
        # The console is attached to through the keeper, by a name of its own:
        # the program may end before the attach (a failed start), and an
        # earlier program of the same name may still be going away.
        folder = tempfile.mkdtemp(prefix="lumvex_keeper_", dir=os.environ.get("TMPDIR"))
        self.addCleanup(shutil.rmtree, folder, True)
        keeper = shutil.copy(DRIVER, os.path.join(folder, "keeper_%s.exe" % os.path.basename(folder)[-8:]))
        self.terminal = Terminal([WINE, keeper, "keep", program], rows=rows, cols=cols, env=ENV, cwd=cwd)
        self.addCleanup(self.terminal.close)
        # Read from what was written, not the screen: the program's first frame
        # may already cover the keeper's line when the test looks.
        self.terminal.wait_for(lambda t: re.search(rb"kept input=\S+ cursor=\S+ at=[0-9,]+\r", t.output), timeout=30)
        kept = re.search(rb"kept (input=\S+ cursor=\S+ at=[0-9,]+)\r", self.terminal.output).group(1).decode().split()
        self.kept = dict(field.split("=") for field in kept)
        self.console = Console(os.path.basename(keeper))
        self.addCleanup(self.console.close)
        return self.console

    def ended(self, status):
        """The program has ended with `status` and the console is the user's again."""
        self.terminal.wait_for("exited %d" % status, timeout=10)
        screen = self.console.read()
        self.assertIn("kept input=", screen.text())  # the user's buffer, not the program's
        self.assertEqual("%x" % screen.input_mode, self.kept["input"])
        self.assertEqual("%d,%d" % (screen.cursor_size, screen.visible), self.kept["cursor"])
        # The driver leaves the console before the keeper ends it, so that the
        # console goes away with no other process on it: Wine ends those that
        # are, the driver at times before it has answered the key that let the
        # keeper go, and a keeper started just then could end with them.
        self.console.close()
        self.assertEqual(self.console.process.returncode, 0, "the driver's end")
        self.terminal.send("a")  # lets the keeper go, typed as a user would
        self.assertEqual(self.terminal.wait_exit(timeout=10), 0, "the keeper's end")


@unittest.skipUnless(DRIVER and DEMO, "the Windows build's console driver and screen demo")
class ConsoleBackEnd(KeptConsole):
    def start(self, rows=25, cols=80):
        return self.keep(DEMO, rows, cols)

    def demo_screen(self, console):
        return console.wait_for(lambda s: s.row_text(25).startswith("bottom") and "mouse: yes" in s.row_text(2))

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


# The first screen's colour letters as console attributes.
ATTRIBUTES = {".": 0x70, "H": 0x7F, "F": 0x30, "T": 0x4F}
SHADOW = 0x08  # dark grey on black, over the character that was there
CVAR = "HKCU\\Software\\Valve\\Half-Life\\Player Profiles\\Player\\CVAR"


def reg(*arguments):
    done = subprocess.run([WINE, "reg"] + list(arguments), env=dict(os.environ, **ENV), capture_output=True,
                          text=True, timeout=60)
    return done.returncode, done.stdout.replace("\r", "")


@unittest.skipUnless(LUMVEX, "the Windows build's lumvex.exe")
class Usage(unittest.TestCase):
    def test_help_points_to_the_readme_of_the_zip(self):
        done = subprocess.run([WINE, LUMVEX, "--help"], env=dict(os.environ, **ENV), capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("(see README.txt)", done.stdout)
        self.assertNotIn("lumvex(1)", done.stdout, "Windows has no manual pages")


@unittest.skipUnless(DRIVER and LUMVEX, "the Windows build's console driver and lumvex.exe")
class DialogInAConsole(KeptConsole):
    """lumvex.exe with our regedit.exe beside it, on the test prefix's registry."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="lumvex_console_", dir=os.environ.get("TMPDIR"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.addCleanup(reg, "delete", "HKCU\\Software\\Valve", "/f")
        for name, value in (("brightness", "1.000000"), ("gamma", "0.800000")):
            status, said = reg("add", CVAR, "/v", name, "/t", "REG_SZ", "/d", value, "/f")
            self.assertEqual(status, 0, "wine reg add: " + said)

    def started(self):
        console = self.keep(LUMVEX, cwd=self.dir)
        return console.wait_for(lambda s: TITLE in s.row_text(1) and s.cursor == (BUTTON_ROW, 4) and s.visible)

    def click(self, console, row, col):
        console.mouse(col, row, LEFT)
        console.mouse(col, row, 0)

    def test_the_first_screen_cell_by_cell(self):
        screen = self.started()
        with open(FIRST_SCREEN, encoding="utf-8") as f:
            golden = f.read().split("\n")
        for row in range(1, 26):
            characters, colours = golden[2 * row - 2], golden[2 * row - 1]
            self.assertEqual(screen.row_text(row), characters, "row %d" % row)
            self.assertEqual(screen.attributes(row, 1, 80), [ATTRIBUTES[letter] for letter in colours], "row %d" % row)
        # Wine draws it onto the pseudo-terminal too.
        self.terminal.wait_for(TITLE)

    def test_about_by_a_click_in_its_box_with_the_shadow(self):
        before = self.started()
        self.click(self.console, BUTTON_ROW, BUTTONS["About"] + 1)
        (top, bottom), (left, right), (text_row, text), (shadow_rows, shadow_cols), \
            (bottom_row, bottom_cols) = BOXES["about"]
        screen = self.console.wait_for(lambda s: text in s.row_text(text_row)[left - 1:right])
        self.assertEqual(screen.row_text(top - 1)[left - 2], "┌")
        self.assertEqual(screen.row_text(bottom + 1)[right], "┘")
        at = screen.row_text(text_row).index(text) + 1
        self.assertEqual(screen.attributes(text_row, at, at), [0x4F])
        self.assertEqual(screen.attributes(text_row, left, left), [0x47])
        shadow = [(r, c) for r in range(shadow_rows[0], shadow_rows[1] + 1)
                  for c in range(shadow_cols[0], shadow_cols[1] + 1)]
        shadow += [(bottom_row, c) for c in range(bottom_cols[0], bottom_cols[1] + 1)]
        for r, c in shadow:
            self.assertEqual(screen.cells[r - 1][c - 1], (before.cells[r - 1][c - 1][0], SHADOW), (r, c))
        for r, c in [(top - 1, right + 3), (bottom_row + 1, left + 1), (bottom_row, left - 1)]:
            self.assertEqual(screen.cells[r - 1][c - 1], before.cells[r - 1][c - 1], (r, c))
        self.console.key("Enter")
        after = self.console.wait_for(lambda s: text not in s.row_text(text_row)[left - 1:right])
        for row in list(range(1, 18)) + [23, 24, 25]:  # the help area follows the focus
            self.assertEqual(after.cells[row - 1], before.cells[row - 1], "row %d" % row)

    def test_go_writes_both_values_into_the_registry(self):
        self.started()
        console = self.console
        for key in ("Shift+Tab", "Shift+Tab", "Backspace", "Backspace", "2", ".", "2", "Tab", "Home", "Del", "End",
                    "5"):
            console.key(key)
        console.wait_for(lambda s: s.row_text(9)[41:51] == "2.2       " and s.row_text(12)[41:51] == ".85       ")
        console.key("Enter")
        end = time.monotonic() + 20
        while True:
            _, query = reg("query", CVAR)
            if "2.2" in query or time.monotonic() > end:
                break
            time.sleep(0.2)
        self.assertRegex(query, r"\n +brightness +REG_SZ +2\.2\n")
        self.assertRegex(query, r"\n +gamma +REG_SZ +\.85\n")
        console.key("Esc")
        console.wait_for(lambda s: "Quit Lumvex?" in s.text())
        console.key("Enter")
        self.ended(0)

    def test_a_typed_greek_beta_reaches_the_field_as_on_linux(self):
        self.started()
        for key in ("Shift+Tab", "Shift+Tab", "End", "β"):
            self.console.key(key)
        # Code page 437's 225, the sharp s that also serves as beta.
        self.console.wait_for(lambda s: s.row_text(9)[41:51] == " 1ß       ")
        self.console.key("Esc")
        self.console.wait_for(lambda s: "Quit Lumvex?" in s.text())
        self.console.key("Enter")
        self.ended(0)

    def test_lumvex_alone_in_a_folder_names_the_editor_and_where_it_was_looked_for(self):
        alone, game = os.path.join(self.dir, "bin"), os.path.join(self.dir, "game")
        os.mkdir(alone)
        os.mkdir(game)
        self.keep(shutil.copy(LUMVEX, alone), cwd=game)  # it ends at once
        self.terminal.wait_for("exited 1", timeout=20)
        # The console wraps long lines at its width, wherever the folder's name puts the end of a
        # row (a blank there may be lost): compare without blanks.
        said = "".join("".join(self.console.read().row_text(row) for row in range(1, 26)).split())
        windows = lambda folder: "Z:" + folder.replace("/", "\\")  # noqa: E731  Wine's drive for /
        expected = ("Bad command or file name: regedit was looked for in %s\\lumvex and in %s (beside lumvex); "
                    "LUMVEX_REGEDIT can name another HALFLIFE.REG in %s: File not found (the registry editor "
                    "could not be started)" % (windows(alone), windows(alone), windows(game)))
        self.assertIn("".join(expected.split()), said)
        self.ended(1)

    def test_go_without_the_editor_names_it_and_where_it_was_looked_for(self):
        alone = os.path.join(self.dir, "bin")
        os.makedirs(os.path.join(alone, "lumvex"))
        lumvex = shutil.copy(LUMVEX, alone)
        editor = shutil.copy(os.path.join(os.path.dirname(LUMVEX), "regedit.exe"), os.path.join(alone, "lumvex"))
        console = self.keep(lumvex, cwd=self.dir)
        console.wait_for(lambda s: TITLE in s.row_text(1) and s.cursor == (BUTTON_ROW, 4) and s.visible)
        os.remove(editor)
        console.key("Enter")  # Go
        screen = console.wait_for(lambda s: "< OK >" in s.text() and "not saved" in s.text())
        # The box's rows between its frame in columns 3 and 77, as wrapped.
        rows = [screen.row_text(row)[3:76].strip() for row in range(1, 26)
                if screen.row_text(row)[2] == "│" and screen.row_text(row)[76] == "│"]
        windows = "Z:" + alone.replace("/", "\\")  # Wine's drive for /
        said = ("The registry editor could not be started: Bad command or file name: regedit was looked for "
                "in %s\\lumvex and in %s (beside lumvex); LUMVEX_REGEDIT can name another" % (windows, windows))
        # A path longer than a row is cut where the row ends: compared without blanks.
        self.assertIn("".join(said.split()), "".join("".join(rows).split()), rows)
        console.key("Enter")  # OK
        console.wait_for(lambda s: "not saved" not in s.text())
        console.key("Esc")
        console.wait_for(lambda s: "Quit Lumvex?" in s.text())
        console.key("Enter")
        self.ended(0)

    def test_exit_and_esc_yes_give_the_console_back(self):
        ends = [("a click on Exit", lambda c: self.click(c, BUTTON_ROW, BUTTONS["Exit"] + 3)),
                ("Esc and YES", lambda c: (c.key("Esc"), c.wait_for(lambda s: "Quit Lumvex?" in s.text()),
                                           c.key("Enter")))]
        for name, end in ends:
            with self.subTest(name):
                self.started()
                end(self.console)
                self.ended(0)
                self.doCleanups()
                self.setUp()


if __name__ == "__main__":
    if missing() is not None:
        print("skipped: the console test needs %s, which is not installed" % missing())
        sys.exit(SKIPPED)
    unittest.main()
