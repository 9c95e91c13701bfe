"""The main dialog end to end: lumvex in a pseudo-terminal, read back through pyte.

The registry editor is the recording stand-in fake_regedit.py, except in the round
trip, which uses our own regedit on a temporary registry file.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest


from harness import KEYS, LUMVEX_BIN, REGEDIT_BIN, Terminal, run_without_terminal



HERE = os.path.dirname(os.path.abspath(__file__))
FAKE_REGEDIT = os.path.join(HERE, "fake_regedit.py")
WINE_EXPORT = os.path.join(HERE, "..", "app", "data", "wine-export-cvar.reg")
# The first screen, a row of characters then a row of colour letters per screen row.
FIRST_SCREEN = os.path.join(HERE, "..", "app", "data", "first_screen.txt")
COLOUR_LETTERS = {".": ("black", "white"), "H": ("brightwhite", "white"), "F": ("black", "cyan"),
                  "T": ("brightwhite", "red")}
SPACE = b" "
KEY = "HKEY_CURRENT_USER\\Software\\Valve\\Half-Life\\Player Profiles\\Player\\CVAR\\"
TITLE = "Lumvex For OEM HalfLife"
RESTORED = [b"\x1b[?1006l", b"\x1b[?1000l", b"\x1b[?1049l", b"\x1b[?25h"]
FIVE_LINES = "REGEDIT4\r\n\r\n[" + KEY + "]\r\n\"brightness\"=\"%s\"\r\n\"gamma\"=\"%s\"\r\n"

NOT_SAVED = "The values were not saved."
# What a LUMVEX_REGEDIT that names no program gives, the setting's value filled in.
NO_SUCH_EDITOR = ("Bad command or file name: LUMVEX_REGEDIT names %s, which is neither the path of a program "
                  "nor a program on PATH")
NOT_READ = "The values could not be read from the registry."

BUTTON_ROW = 24
BUTTONS = {"Go": 3, "Exit": 23, "Help": 39, "About": 56}  # first column of each
INTRO = ["Point the mouse and rightclick on something and help about it will appear.", "",
         "Press Go to make Changes, Exit to Quit"]
GO_EXIT = ["Press Go to make Changes, Exit to Quit"]
GAMMA = ["Gamma, how light everything is and reduces shadows", "", "   1 is dark, .8 is lighter"]
BRIGHTNESS = ["Brightness, how bright the colors are", "", "   1 is dark 99 is bright"]

# Boxes: interior rows and columns, a text row, and the shadow strips (rows, columns).
BOXES = {
    "quit": ((10, 14), (25, 55), (11, "Quit Lumvex?"), ((10, 15), (57, 58)), (16, (26, 58))),
    "help": ((7, 17), (15, 65), (10, "Point the mouse and rightclick on something"),
             ((7, 18), (67, 68)), (19, (16, 68))),
    "about": ((7, 18), (15, 65), (8, "Lumvex"), ((7, 19), (67, 68)), (20, (16, 68))),
}


def cells(t):
    """Every cell's character and colours, for comparing whole screens."""
    return [[t.cell(r, c)[:3] for c in range(1, 81)] for r in range(1, 26)]


def help_rows(t):
    rows = [t.row_text(r)[2:79].rstrip() for r in range(18, 23)]
    while rows and not rows[-1]:
        rows.pop()
    return rows


def _wrap_pattern(text):
    # A blank of the text may be where a line ends; a line may also end inside a word.
    return "".join("[ \n]" if c == " " else re.escape(c) + "\n?" for c in text)


def wrapped(rows, text):
    """Whether a box's rows are `text` wrapped, wherever the box cut it: at a blank,
    which goes, or inside a word too long for a line."""
    return re.fullmatch(_wrap_pattern(text), "\n".join(rows)) is not None


def wrapped_in(rows, text):
    """Whether `text` stands in a box's rows, wrapped as wrapped() allows."""
    return re.search(_wrap_pattern(text), "\n".join(rows)) is not None


def looks(t):
    """N, F or P per button, Go to About, from the colours of its "<" and label."""
    result = ""
    for col in BUTTONS.values():
        bracket, label = t.cell(BUTTON_ROW, col), t.cell(BUTTON_ROW, col + 2)
        if (bracket.fg, bracket.bg, label.fg, label.bg) == ("black", "white", "black", "white"):
            result += "N"
        elif (bracket.fg, bracket.bg, label.fg, label.bg) == ("brightwhite", "white", "black", "white"):
            result += "F"
        elif (bracket.bg, label.bg) == ("black", "black"):
            result += "P"
        else:
            result += "?"
    return result


class Dialog(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="lumvex_e2e_")
        self.log = os.path.join(self.dir, "regedit.log")
        self.export = os.path.join(self.dir, "export.reg")
        with open(self.export, "wb") as f:
            f.write(b"REGEDIT4\r\n\r\n[" + KEY.encode() + b"]\r\n"
                    b"\"brightness\"=\"1.000000\"\r\n\"gamma\"=\"0.800000\"\r\n")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, args=(), export=True, **env):
        environment = {"LUMVEX_REGEDIT": FAKE_REGEDIT, "FAKE_REGEDIT_LOG": self.log,
                       "FAKE_REGEDIT_EXPORT": self.export if export else None}
        environment.update(env)
        t = Terminal([LUMVEX_BIN] + list(args), env=environment, cwd=self.dir)
        self.addCleanup(t.close)
        return t

    def started(self, *args, **kwargs):
        t = self.start(*args, **kwargs)
        t.wait_for(TITLE)
        t.wait_for(lambda t: t.cursor() == (BUTTON_ROW, 4, True))
        return t

    def calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="latin-1") as f:
            return [line.rstrip("\n").split("\t") for line in f]

    def imported(self, n):
        with open("%s.import.%d" % (self.log, n), "rb") as f:
            return f.read().decode("latin-1")

    def wait_calls(self, t, n):
        t.wait_for(lambda t: len(self.calls()) >= n)
        t.pump(0.1)
        self.assertEqual(len(self.calls()), n)

    def until(self, t, test, timeout=5.0):
        """Waits until test(t) holds, at most `timeout` seconds, for the screen a
        frame ends in; the assertions that follow say what differs if it never does."""
        try:
            t.wait_for(test, timeout)
        except AssertionError:
            pass

    def assert_ended(self, t, status=0):
        self.assertEqual(t.wait_exit(), status)
        tail = t.output[t.output.rindex(b"\x1b[?1006h"):]
        for sequence in RESTORED:
            self.assertIn(sequence, tail)

    # The first screen -------------------------------------------------

    def test_first_screen(self):
        t = self.started()
        self.assertEqual(self.calls(), [["/e", "HALFLIFE.REG", KEY]])
        with open(FIRST_SCREEN, encoding="utf-8") as f:
            golden = f.read().split("\n")
        for row in range(1, 26):
            characters, colours = golden[2 * row - 2], golden[2 * row - 1]
            self.assertEqual(t.row_text(row), characters, "row %d" % row)
            shown = [t.cell(row, col)[1:3] for col in range(1, 81)]
            self.assertEqual(shown, [COLOUR_LETTERS[letter] for letter in colours], "row %d" % row)
        self.assertEqual(t.cursor(), (BUTTON_ROW, 4, True))

    def test_values_missing_from_the_export_show_empty_fields(self):
        with open(self.export, "wb") as f:
            f.write(b"REGEDIT4\r\n\r\n\"gamma\"=\"2.500000\"\r\n")
        t = self.started()
        self.assertEqual(t.row_text(9)[41:51], " " * 10)
        self.assertEqual(t.row_text(12)[41:51], " 2.5      ")

    def test_wine_export_in_utf16(self):
        t = self.started(FAKE_REGEDIT_EXPORT=WINE_EXPORT)
        self.assertEqual(t.row_text(9)[41:51], " 1        ")
        self.assertEqual(t.row_text(12)[41:51], " 2.5      ")

    # Boxes --------------------------------------------------------------

    def check_box(self, t, name, under):
        (top, bottom), (left, right), (text_row, text), (shadow_rows, shadow_cols), \
            (bottom_row, bottom_cols) = BOXES[name]
        shadow = [(r, c) for r in range(shadow_rows[0], shadow_rows[1] + 1)
                  for c in range(shadow_cols[0], shadow_cols[1] + 1)]
        shadow += [(bottom_row, c) for c in range(bottom_cols[0], bottom_cols[1] + 1)]
        t.wait_for(lambda t: text in t.row_text(text_row)[left - 1:right])
        # The shadow is drawn last.
        self.until(t, lambda t: t.cell(bottom + 1, right + 1).char == "┘" and
                   all(t.cell(r, c)[1:3] == ("brightblack", "black") for r, c in shadow))
        self.assertEqual(t.cell(top - 1, left - 1).char, "┌")
        self.assertEqual(t.cell(bottom + 1, right + 1).char, "┘")
        at = t.row_text(text_row).index(text) + 1
        self.assertEqual(t.cell(text_row, at)[1:3], ("brightwhite", "red"))
        self.assertEqual(t.cell(text_row, left)[1:3], ("white", "red"))
        for r, c in shadow:
            self.assertEqual(t.cell(r, c)[1:3], ("brightblack", "black"), (r, c))
            self.assertEqual(t.cell(r, c).char, under[r - 1][c - 1][0], "a shadow keeps the character")
        # Just outside the shadow nothing changed.
        for r, c in [(top - 1, right + 3), (bottom_row + 1, left + 1), (bottom_row, left - 1)]:
            self.assertEqual(t.cell(r, c)[:3], under[r - 1][c - 1], (r, c))

    def test_boxes_with_shadows_and_the_screen_restored(self):
        cases = [
            ("help by F1", "help", [KEYS["F1"]], KEYS["ENTER"], "FNNN"),
            ("about by a click", "about", [("click", BUTTONS["About"] + 1, 0)], KEYS["ENTER"], "FNNN"),
            ("help by a right click", "help", [("click", BUTTONS["Help"] + 1, 2)], KEYS["ESC"], "FNNN"),
            ("quit answered NO", "quit", [KEYS["ESC"]], KEYS["TAB"] + KEYS["ENTER"], "FNNN"),
        ]
        for name, box, opening, closing, after_looks in cases:
            with self.subTest(name):
                t = self.started()
                under = cells(t)
                for step in opening:
                    if isinstance(step, tuple):
                        t.click(BUTTON_ROW, step[1], button=step[2])
                    else:
                        t.send(step)
                self.check_box(t, box, under)
                t.send(closing)
                (left, right), (text_row, text) = BOXES[box][1], BOXES[box][2]
                t.wait_for(lambda t: text not in t.row_text(text_row)[left - 1:right])
                outside_help = [row for row in range(1, 26) if not 18 <= row <= 22]
                self.until(t, lambda t: looks(t) == after_looks and
                           all(cells(t)[row - 1] == under[row - 1] for row in outside_help))
                now = cells(t)
                for row in range(1, 26):
                    if 18 <= row <= 22:
                        continue  # the help area follows the focus after the box
                    self.assertEqual(now[row - 1], under[row - 1], "row %d" % row)
                self.assertEqual(looks(t), after_looks)
                t.close()

    # Focus --------------------------------------------------------------

    def test_tab_and_shift_tab_cycles(self):
        # Looks of Go to About, the help shown, and for a field the cursor's row.
        # On a button the cursor is hidden after Tab (a start line after the end line).
        forward = [("NFNN", GO_EXIT), ("NNFN", INTRO), ("NNNF", INTRO), ("NNNF", BRIGHTNESS, 9),
                   ("NNNF", GAMMA, 12), ("NNNF", GO_EXIT)]
        backward = [("FNNF", GO_EXIT), ("FNNF", GAMMA, 12), ("FNNF", BRIGHTNESS, 9), ("NNNF", INTRO),
                    ("NNFN", INTRO), ("NFNN", GO_EXIT), ("FNNN", GO_EXIT)]
        t = self.started()
        steps = [(KEYS["TAB"], step) for step in forward] + [(KEYS["TAB"], ("NFNF", GO_EXIT))]
        steps += [(KEYS["SHIFT_TAB"], step) for step in backward]
        for number, (key, expected) in enumerate(steps, 1):
            t.send(key)
            try:
                t.wait_for(lambda t: (looks(t), help_rows(t)) == expected[:2], timeout=3)
            except AssertionError:
                self.fail("step %d: %r, expected %r" % (number, (looks(t), help_rows(t)), expected))
            if len(expected) > 2:
                t.wait_for(lambda t: t.cursor()[0] == expected[2] and t.cursor()[2])

    # Editing and Go -------------------------------------------------------

    def test_editing_both_fields_and_go(self):
        t = self.started()
        t.send(KEYS["SHIFT_TAB"] + KEYS["SHIFT_TAB"])  # Gamma, then Brightness
        t.wait_for(lambda t: t.cursor()[:2] == (9, 44))
        t.send(KEYS["BACKSPACE"] * 2 + b"2.2")
        t.send(KEYS["TAB"])
        t.wait_for(lambda t: t.cursor()[:2] == (12, 45))
        t.send(KEYS["HOME"] + KEYS["DELETE"] + KEYS["END"] + b"5")
        t.wait_for(lambda t: t.row_text(12)[41:51] == ".85       ")
        t.send(KEYS["ENTER"])
        self.wait_calls(t, 2)
        self.assertEqual(self.calls()[1], ["HALFLIFE.REG"])
        expected = FIVE_LINES % ("2.2", ".85")
        self.assertEqual(self.imported(1), expected)
        with open(os.path.join(self.dir, "HALFLIFE.REG"), "rb") as f:
            self.assertEqual(f.read().decode("latin-1"), expected)
        self.assertEqual(t.cursor()[:2], (12, 45), "Enter leaves the focus in the field")
        self.assertEqual(t.row_text(9)[41:51], "2.2       ")
        t.send(KEYS["TAB"] + SPACE)  # Space on Go leaves without writing
        self.assert_ended(t)
        self.assertEqual(len(self.calls()), 2)

    def test_child_output_during_the_dialog_stays_off_the_screen(self):
        t = self.started(FAKE_REGEDIT_SAY="regedit says hello\n")
        t.send(KEYS["ENTER"])
        self.wait_calls(t, 2)
        self.assertEqual(t.row_text(1)[28:51], TITLE)
        self.assertEqual(t.text().count("regedit says hello"), 0)
        t.click(BUTTON_ROW, BUTTONS["Exit"] + 2)
        self.assert_ended(t)
        # The click is taken once the import has ended: whatever the editor
        # wrote came before it, and none of it reached the dialog's screen.
        left = t.output.rindex(b"\x1b[?1049l")
        self.assertNotIn(b"regedit says hello", t.output[:left])
        self.assertIn(b"regedit says hello", t.output[left:])

    def test_failing_noisy_import_leaves_the_dialog_intact(self):
        t = self.started(FAKE_REGEDIT_IMPORT_SAY="import failed %s\n" % ("#" * 50),
                         FAKE_REGEDIT_IMPORT_TIMES="20000", FAKE_REGEDIT_IMPORT_STATUS="3")
        before = cells(t)
        t.send(KEYS["ENTER"])
        self.wait_calls(t, 2)
        t.wait_for(NOT_SAVED)
        self.assertEqual(t.text().count("import failed " + "#" * 50), 12, "the last lines that fit")
        t.send(KEYS["ENTER"])
        t.wait_for(lambda t: NOT_SAVED not in t.text())
        kept_rows = list(range(1, 18)) + [23, 24, 25]
        self.until(t, lambda t: all(cells(t)[row - 1] == before[row - 1] for row in kept_rows))
        after = cells(t)
        for row in kept_rows:
            self.assertEqual(after[row - 1], before[row - 1], "row %d" % row)
        t.send(KEYS["ENTER"])  # the dialog still answers: a second import
        t.wait_for(NOT_SAVED)
        t.send(KEYS["ENTER"])
        self.wait_calls(t, 3)
        t.send(KEYS["TAB"] + KEYS["ENTER"])
        self.assert_ended(t)
        kept = t.output[t.output.rindex(b"\x1b[?1049l"):]
        self.assertIn(b"import failed", kept)
        self.assertLess(len(kept), 20000, "only the last part of the children's output is kept")

    # Failures shown in the dialog -------------------------------------------

    def box_rows(self, t):
        """The lines of the failure box's interior, blanks at both ends removed."""
        rows = []
        for row in range(1, 26):
            text = t.row_text(row)
            if text[2] == "│" and text[76] == "│":  # the frame in columns 3 and 77
                rows.append(text[3:76].strip())
        return [row for row in rows if row and not row.startswith("< OK >")]

    def fresh(self):
        """A new temporary folder, for the next case of a table."""
        self.tearDown()
        self.setUp()

    def own_editor(self):
        """A copy of the stand-in editor that a test can take away."""
        editor = os.path.join(self.dir, "editor.py")
        shutil.copy(FAKE_REGEDIT, editor)
        return editor

    def test_failed_import_is_shown_and_the_dialog_given_back(self):
        wine = ("regedit: a Wine server is running for the prefix /home/u/.wine; it would overwrite the "
                "change when it ends; nothing was imported\n")
        cases = [
            ("cannot start", {}, ["The registry editor could not be started:"]),
            ("exit status", {"FAKE_REGEDIT_IMPORT_SAY": "Ærger: " + wine, "FAKE_REGEDIT_IMPORT_STATUS": "1"},
             ["The registry editor ended with status 1:",
              "Ærger: regedit: a Wine server is running for the prefix /home/u/.wine;",
              "it would overwrite the change when it ends; nothing was imported"]),
            ("signal, in log mode", {"FAKE_REGEDIT_IMPORT_SAY": "importing|\n", "FAKE_REGEDIT_IMPORT_SIGNAL": "9"},
             ["The registry editor was ended by signal 9 (SIGKILL):", "importing│"]),
        ]
        for name, env, shown in cases:
            with self.subTest(name):
                self.fresh()
                editor = self.own_editor()
                t = self.started(args=["x"] if "log" in name else [], LUMVEX_REGEDIT=editor, **env)
                if name == "cannot start":
                    os.remove(editor)
                t.send(KEYS["SHIFT_TAB"] + KEYS["SHIFT_TAB"] + b"7")
                # The frame ends with the cursor after the 7.
                t.wait_for(lambda t: t.row_text(9)[41:51] == " 17       " and t.cursor() == (9, 45, True))
                before, cursor = cells(t), t.cursor()
                t.send(KEYS["ENTER"])
                t.wait_for(NOT_SAVED)
                self.until(t, lambda t: self.box_rows(t)[:len(shown) + 1] == [NOT_SAVED] + shown and
                           "< OK >" in t.text())
                rows = self.box_rows(t)
                self.assertEqual(rows[:len(shown) + 1], [NOT_SAVED] + shown)
                if name == "cannot start":
                    self.assertTrue(wrapped_in(rows[len(shown) + 1:], NO_SUCH_EDITOR % editor), rows)
                else:
                    self.assertEqual(len(rows), len(shown) + 1)
                t.send(KEYS["ENTER"])
                t.wait_for(lambda t: NOT_SAVED not in t.text())
                self.until(t, lambda t: cells(t) == before and t.cursor() == cursor)
                self.assertEqual(cells(t), before, "the dialog as it was, field as typed")
                self.assertEqual(t.cursor(), cursor)
                t.send(KEYS["TAB"] + KEYS["TAB"] + SPACE)
                self.assert_ended(t)
                t.close()

    def as_nobody(self, argv, folders):
        """argv run as nobody, in `folders` that nobody owns: root writes anywhere."""
        if not shutil.which("setpriv"):
            self.skipTest("root writes anywhere, and there is no setpriv to run as nobody")
        closed = closed_to_others(folders[0])
        if closed:
            self.skipTest("root writes anywhere, and nobody cannot pass through %s" % closed)
        for path in folders:
            os.chown(path, 65534, 65534)
        return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + argv

    def in_game_folder(self):
        """A working folder of its own, apart from the stand-in's log and export."""
        game = os.path.join(self.dir, "game")
        os.mkdir(game)
        return game

    def test_halflife_reg_that_cannot_be_written_is_shown(self):
        as_root = os.geteuid() == 0
        cases = [
            # A folder that takes no new file and holds no HALFLIFE.REG to write in place.
            ("permission", lambda game: (os.remove(os.path.join(game, "HALFLIFE.REG")), os.chmod(game, 0o555)),
             "Permission denied"),
            ("a folder in its place", lambda game: (os.remove(os.path.join(game, "HALFLIFE.REG")),
                                                    os.mkdir(os.path.join(game, "HALFLIFE.REG"))),
             "Path/File access error"),
            ("folder removed", shutil.rmtree, "Path not found"),
            ("disk full", None, "Disk full"),
        ]
        for name, cause, message in cases:
            with self.subTest(name):
                self.fresh()
                game = self.in_game_folder()
                argv = [LUMVEX_BIN]
                if name == "permission" and as_root:
                    argv = self.as_nobody(argv, (self.dir, game))
                if name == "disk full":
                    argv = small_disk(game, argv)
                    if argv is None:
                        self.skipTest("no mount namespace for a small tmpfs here")
                environment = {"LUMVEX_REGEDIT": FAKE_REGEDIT, "FAKE_REGEDIT_LOG": self.log,
                               "FAKE_REGEDIT_EXPORT": self.export}
                t = Terminal(argv, env=environment, cwd=game)
                self.addCleanup(t.close)
                t.wait_for(TITLE)
                t.wait_for(lambda t: t.cursor() == (BUTTON_ROW, 4, True))
                if cause:
                    cause(game)
                t.send(KEYS["SHIFT_TAB"] + b"5")
                t.wait_for(lambda t: t.row_text(12)[41:51] == " .85      " and t.cursor() == (12, 46, True))
                before = cells(t)
                t.send(KEYS["ENTER"])
                t.wait_for(NOT_SAVED)
                said = "HALFLIFE.REG in %s: %s" % (game, message)
                self.until(t, lambda t: wrapped(self.box_rows(t)[1:], said))
                rows = self.box_rows(t)
                self.assertEqual(rows[0], NOT_SAVED)
                self.assertTrue(wrapped(rows[1:], said), "%r is not %r wrapped" % (rows[1:], said))
                self.assertEqual(len(self.calls()), 1, "no import runs")
                t.send(KEYS["ENTER"])
                t.wait_for(lambda t: NOT_SAVED not in t.text())
                self.until(t, lambda t: cells(t) == before)
                self.assertEqual(cells(t), before, "the dialog goes on with the typed values")
                if name == "a folder in its place":
                    os.rmdir(os.path.join(game, "HALFLIFE.REG"))
                    t.send(KEYS["ENTER"])
                    self.wait_calls(t, 2)
                    self.assertEqual(self.imported(1), FIVE_LINES % ("1", ".85"))
                t.close()

    def test_halflife_reg_link_is_replaced_not_written_through(self):
        for kind in ("symbolic", "hard"):
            with self.subTest(kind):
                self.fresh()
                other = os.path.join(self.dir, "user.reg")
                mine = FIVE_LINES.encode() % (b"2.000000", b"3.000000")  # Go writes "2" and "3"
                with open(other, "wb") as f:
                    f.write(mine)
                name = os.path.join(self.dir, "HALFLIFE.REG")
                (os.symlink if kind == "symbolic" else os.link)(other, name)
                t = self.started(export=False)
                self.assertEqual(t.row_text(9)[41:51], " 2        ", "read through the link")
                t.send(KEYS["ENTER"])
                self.wait_calls(t, 2)
                with open(other, "rb") as f:
                    self.assertEqual(f.read(), mine, "never written through")
                self.assertFalse(os.path.islink(name))
                with open(name, "rb") as f:
                    self.assertEqual(f.read(), FIVE_LINES.encode() % (b"2", b"3"))
                self.assertNotEqual(os.stat(name).st_ino, os.stat(other).st_ino)
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 ["HALFLIFE.REG", "export.reg", "regedit.log", "regedit.log.import.1", "user.reg"])
                t.close()

    def test_failed_export_is_shown_before_the_first_wait(self):
        old = FIVE_LINES % ("1.5", "2")
        old_fields = (" 1.5      ", " 2        ")
        cases = [
            # name, HALFLIFE.REG before, settings, the box's lines after the first, the fields
            # (a first start, the key not there yet, is no failure: test_registry.py)
            ("our regedit, a registry it cannot read", old, None,
             ["The fields come from an older HALFLIFE.REG.", "The registry editor ended with status 1:"],
             old_fields),
            ("status, an older file", old, {"FAKE_REGEDIT_EXPORT_SAY": "cannot reach the registry\n",
                                            "FAKE_REGEDIT_EXPORT_STATUS": "2"},
             ["The fields come from an older HALFLIFE.REG.", "The registry editor ended with status 2:",
              "cannot reach the registry"], old_fields),
            ("status after writing the file", old, {"FAKE_REGEDIT_EXPORT": "the setUp file",
                                                    "FAKE_REGEDIT_EXPORT_STATUS": "3"},
             ["The fields come from the HALFLIFE.REG the editor left.", "The registry editor ended with status 3."],
             (" 1        ", " .8       ")),
            # Status 3 is our regedit's word for a key not there yet; from another editor it is a failure.
            ("status 3 from another editor, no values", None, {"FAKE_REGEDIT_EXPORT": "a header alone",
                                                               "FAKE_REGEDIT_EXPORT_STATUS": "3"},
             ["The fields are empty.", "The registry editor ended with status 3."], (" " * 10,) * 2),
            ("signal", old, {"FAKE_REGEDIT_EXPORT_SIGNAL": "15"},
             ["The fields come from an older HALFLIFE.REG.",
              "The registry editor was ended by signal 15 (SIGTERM)."], old_fields),
            ("cannot start", old, {"LUMVEX_REGEDIT": "/nonexistent/regedit"},
             ["The fields come from an older HALFLIFE.REG.", "The registry editor could not be started:"], old_fields),
        ]
        for name, earlier, env, shown, fields in cases:
            with self.subTest(name):
                self.fresh()
                registry = os.path.join(self.dir, "user.reg")
                if env is None:
                    env = {"LUMVEX_REGEDIT": REGEDIT_BIN, "LUMVEX_REGISTRY": registry}
                    os.mkdir(registry)
                if earlier is not None:
                    with open(os.path.join(self.dir, "HALFLIFE.REG"), "wb") as f:
                        f.write(earlier.encode())
                if env.get("FAKE_REGEDIT_EXPORT") == "a header alone":
                    header = os.path.join(self.dir, "header.reg")
                    with open(header, "wb") as f:
                        f.write(b"REGEDIT4\r\n\r\n")
                    env = dict(env, FAKE_REGEDIT_EXPORT=header)
                elif "FAKE_REGEDIT_EXPORT" in env:
                    env = dict(env, FAKE_REGEDIT_EXPORT=self.export)
                t = self.start(export=False, **env)
                t.wait_for(NOT_READ)
                # The box is whole once its OK button is drawn.
                self.until(t, lambda t: self.box_rows(t)[:len(shown) + 1] == [NOT_READ] + shown and
                           "< OK >" in t.text())
                rows = self.box_rows(t)
                self.assertEqual(rows[:len(shown) + 1], [NOT_READ] + shown)
                said = rows[len(shown) + 1:]
                if env.get("LUMVEX_REGEDIT") == REGEDIT_BIN:
                    self.assertTrue(wrapped_in(said, registry), "names the registry in use: %r" % said)
                elif name == "cannot start":
                    self.assertTrue(wrapped_in(said, NO_SUCH_EDITOR % "/nonexistent/regedit"), said)
                else:
                    self.assertEqual(len(rows), len(shown) + 1)
                t.send(KEYS["ENTER"])
                t.wait_for(lambda t: NOT_READ not in t.text())
                t.wait_for(lambda t: t.cursor() == (BUTTON_ROW, 4, True))
                self.assertEqual((t.row_text(9)[41:51], t.row_text(12)[41:51]), fields)
                t.send(SPACE)
                self.assert_ended(t)
                t.close()

    # Mouse ----------------------------------------------------------------

    def test_clicks_left_and_right(self):
        go, exit_ = BUTTONS["Go"] + 2, BUTTONS["Exit"] + 2
        t = self.started()
        t.click(BUTTON_ROW, go, button=2)
        t.wait_for(lambda t: help_rows(t) == GO_EXIT)
        t.click(BUTTON_ROW, exit_, button=2)
        self.assertEqual(len(self.calls()), 1, "a right click on Go writes nothing")
        # Go sets the introduction; when that is already shown the help rule
        # switches to Go's own help, so the two alternate. Input is taken in
        # order: the right click on Exit, had it run anything, would count here.
        t.click(BUTTON_ROW, go)
        self.wait_calls(t, 2)
        t.wait_for(lambda t: help_rows(t) == INTRO)
        t.click(BUTTON_ROW, go)
        self.wait_calls(t, 3)
        t.wait_for(lambda t: help_rows(t) == GO_EXIT)
        t.click(12, 30)  # the Gamma label is part of its field's hot area
        t.wait_for(lambda t: help_rows(t) == GAMMA)
        t.click(BUTTON_ROW, exit_)  # no question asked
        self.assert_ended(t)
        self.assertEqual(len(self.calls()), 3)

    def test_press_dragged_off_a_button(self):
        t = self.started()
        t.press(BUTTON_ROW, BUTTONS["Go"] + 2)
        t.wait_for(lambda t: looks(t) == "PNNN")
        t.drag(20, 40)
        t.wait_for(lambda t: looks(t) == "FNNN")
        t.release(20, 40)
        # Pressed elsewhere and released on Exit: that is a click on Exit.
        t.press(20, 40)
        t.drag(BUTTON_ROW, BUTTONS["Exit"] + 1)
        t.wait_for(lambda t: looks(t) == "FPNN")
        # Input is taken in order: the release off Go came before, and ran nothing.
        self.assertEqual(len(self.calls()), 1)
        t.release(BUTTON_ROW, BUTTONS["Exit"] + 1)
        self.assert_ended(t)

    # Bursts and a larger terminal --------------------------------------------

    def send_burst(self, t, data, chunk=512):
        """Sends many keys or reports at once; the screen is read between chunks
        so that neither side of the pseudo-terminal fills up."""
        for start in range(0, len(data), chunk):
            t.send(data[start:start + chunk])
            t.pump(0.005)

    def test_bursts_of_keys_and_reports_lose_nothing(self):
        t = self.started()
        # 1201 Tabs: the six-step cycle 200 times, then one step from Go to Exit;
        # About keeps the focus look it got on the first round.
        self.send_burst(t, KEYS["TAB"] * 1201)
        t.wait_for(lambda t: (looks(t), help_rows(t)) == ("NFNF", GO_EXIT), timeout=10)
        # Back to Brightness, then typing that overflows the field, all of it
        # rubbed out, and the new value: only the last part stays.
        t.send(KEYS["SHIFT_TAB"] * 3)
        t.wait_for(lambda t: t.cursor()[:2] == (9, 44))
        self.send_burst(t, b"x" * 300 + KEYS["BACKSPACE"] * 300 + b"12.5")
        t.wait_for(lambda t: t.row_text(9)[41:51] == "12.5      ", timeout=10)
        # A fast drag over the help area with the left button held, released on Help.
        t.press(BUTTON_ROW, BUTTONS["Exit"] + 2)
        drag = b"".join(b"\x1b[<32;%d;20M" % (2 + i % 77) for i in range(3000))
        self.send_burst(t, drag)
        t.release(BUTTON_ROW, BUTTONS["Help"] + 2)
        t.wait_for("Point the mouse and rightclick on something", timeout=10)
        self.assertEqual(len(self.calls()), 1, "nothing was written on the way")

    def test_larger_terminal_clicks_outside_hit_nothing(self):
        environment = {"LUMVEX_REGEDIT": FAKE_REGEDIT, "FAKE_REGEDIT_LOG": self.log,
                       "FAKE_REGEDIT_EXPORT": self.export}
        t = Terminal([LUMVEX_BIN], rows=30, cols=100, env=environment, cwd=self.dir)
        self.addCleanup(t.close)
        t.wait_for(TITLE)
        self.assertEqual(t.row_text(1)[28:28 + len(TITLE)], TITLE, "the dialog sits at the top-left")
        self.assertEqual(t.row_text(26).strip(), "", "nothing is drawn below the screen")
        t.wait_for(lambda t: looks(t) == "FNNN")
        # Right of the button row and below Go: taken at the frame, no control there.
        t.click(BUTTON_ROW, 95)
        t.click(30, BUTTONS["Go"] + 2)
        # Exit pressed, dragged off the screen to the right and released there.
        t.press(BUTTON_ROW, BUTTONS["Exit"] + 2)
        t.wait_for(lambda t: looks(t) == "FPNN")
        t.drag(BUTTON_ROW, 100)
        t.wait_for(lambda t: looks(t) == "FNNN")
        t.release(BUTTON_ROW, 100)
        # Exit pressed again shows it pressed: the release off the screen was
        # taken (input goes in order) and ended nothing.
        t.press(BUTTON_ROW, BUTTONS["Exit"] + 2)
        t.wait_for(lambda t: looks(t) == "FPNN")
        self.assertIsNone(t._reap(os.WNOHANG), "still running")
        self.assertEqual(len(self.calls()), 1)
        t.release(BUTTON_ROW, BUTTONS["Exit"] + 2)
        self.assert_ended(t)

    # Log mode ---------------------------------------------------------------

    def test_log_mode(self):
        t = self.started(args=["x"])
        before = cells(t)
        t.send(KEYS["F1"])
        log = os.path.join(self.dir, "Corvane.ERR")
        t.wait_for(lambda t: os.path.exists(log))
        t.click(BUTTON_ROW, BUTTONS["About"] + 1)
        logged = (b"||Point the mouse and rightclick on something| and help about it will appear.| "
                  b"|Press Go to make Changes, Exit to Quit\r\n"
                  b"Lumvex|| Adjusts Gamma and Brightness for||Halflife OEM version\r\n")

        def log_text():
            with open(log, "rb") as f:
                return f.read()

        kept_rows = list(range(1, 18)) + [23, 25]
        self.until(t, lambda t: log_text() == logged and
                   all(cells(t)[row - 1] == before[row - 1] for row in kept_rows))
        self.assertEqual(log_text(), logged)
        self.assertEqual(os.stat(log).st_mode & 0o777, 0o644 & ~current_umask())
        now = cells(t)
        for row in kept_rows:
            self.assertEqual(now[row - 1], before[row - 1], "row %d: no box in log mode" % row)
        t.send(KEYS["ESC"])
        t.wait_for("Quit Lumvex?")
        t.send(KEYS["ENTER"])
        self.assert_ended(t)

    # Ends -------------------------------------------------------------------

    def test_every_way_out(self):
        ends = [
            ("left click on Exit", lambda t: t.click(BUTTON_ROW, BUTTONS["Exit"] + 3)),
            ("Space on Go", lambda t: t.send(SPACE)),
            ("Enter on Exit", lambda t: t.send(KEYS["TAB"] + KEYS["ENTER"])),
            ("Escape and YES", lambda t: (t.send(KEYS["ESC"]), t.wait_for("Quit Lumvex?"),
                                          t.send(KEYS["ENTER"]))),
        ]
        for name, end in ends:
            with self.subTest(name):
                t = self.started()
                end(t)
                self.assert_ended(t)
                self.assertEqual(len(self.calls()), 1, "nothing is written on the way out")
                os.remove(self.log)
                t.close()

    def test_no_export_ends_with_file_not_found_and_its_cause_on_the_last_line(self):
        unwritable = " (no new file can be written in this folder: %s; start Lumvex in a folder it can write)"
        cases = [
            # name, settings (None: our regedit), how the folder is made, the last line after
            # "File not found", the line above it (None: not checked)
            ("the editor wrote none", {"LUMVEX_REGEDIT": FAKE_REGEDIT}, None,
             " (the registry editor ended with status 0 and left none)", None),
            ("a read-only folder", None, "read-only", unwritable % "Permission denied", None),
            ("a full disk", None, "full", unwritable % "Disk full", None),
            # Past the limit a write fails: the program is not ended by SIGXFSZ with the terminal raw.
            ("a file-size limit", None, "size limit", unwritable % "Disk full", None),
            ("a missing editor named by the setting", {"LUMVEX_REGEDIT": "/nonexistent/regedit"}, None,
             " (the registry editor could not be started)", NO_SUCH_EDITOR % "/nonexistent/regedit"),
            ("lumvex alone in a folder", {"LUMVEX_REGEDIT": None}, "alone",
             " (the registry editor could not be started)",
             "Bad command or file name: regedit was looked for in %s and in %s (beside lumvex); "
             "LUMVEX_REGEDIT can name another"),
        ]
        for name, env, folder, cause, above in cases:
            with self.subTest(name):
                self.fresh()
                game = self.in_game_folder()
                argv = [LUMVEX_BIN]
                if env is None:
                    env = {"LUMVEX_REGEDIT": REGEDIT_BIN, "LUMVEX_REGISTRY": os.path.join(self.dir, "user.reg")}
                if folder == "read-only":
                    os.chmod(game, 0o555)
                    if os.geteuid() == 0:
                        argv = self.as_nobody(argv, (self.dir, game))
                elif folder == "full":
                    argv = small_disk(game, argv, full=True)
                    if argv is None:
                        self.skipTest("no mount namespace for a small tmpfs here")
                elif folder == "size limit":
                    # As a shell gives it: SIGXFSZ not ignored (Python ignores it, and its children inherit that).
                    argv = ["env", "--default-signal=XFSZ", "sh", "-c", 'ulimit -f 0 && exec "$@"', "sh"] + argv
                elif folder == "alone":
                    bin_folder = os.path.join(self.dir, "bin")
                    os.mkdir(bin_folder)
                    argv = [shutil.copy(LUMVEX_BIN, bin_folder)]
                    above %= (os.path.join(self.dir, "libexec", "lumvex"), bin_folder)
                t = Terminal(argv, env=dict({"FAKE_REGEDIT_LOG": self.log}, **env), cwd=game)
                self.addCleanup(t.close)
                self.assertEqual(t.wait_exit(), 1)
                said = t.output[t.output.rindex(b"\x1b[?1049l"):].decode("utf-8", "replace").replace("\r", "")
                said = re.sub(r"\x1b(\[[0-9;?]*[A-Za-z]|[=>])", "", said)  # the restore's sequences
                lines = said.rstrip("\n").split("\n")
                self.assertEqual(lines[-1], "HALFLIFE.REG in %s: File not found%s" % (game, cause), said)
                if above is not None:
                    self.assertEqual(lines[-2], above, said)
                self.assertNotIn(TITLE.encode(), t.output)
                self.assertEqual(os.listdir(game), [], "nothing left")
                t.close()

    def test_help_and_version_answer_without_a_terminal(self):
        for argument, start in (("--help", b"usage: lumvex"), ("--version", b"lumvex 1.")):
            with self.subTest(argument):
                done = run_without_terminal([LUMVEX_BIN, argument], env={"LUMVEX_REGEDIT": FAKE_REGEDIT,
                                                                         "FAKE_REGEDIT_LOG": self.log},
                                            cwd=self.dir)
                self.assertEqual(done.returncode, 0)
                self.assertTrue(done.stdout.startswith(start), done.stdout)
                self.assertEqual(done.stderr, b"")
                self.assertEqual(os.listdir(self.dir), ["export.reg"], "no export, no file written")
        t = self.started(args=["-h"])  # any other argument is log mode
        t.send(KEYS["F1"])
        t.wait_for(lambda t: os.path.exists(os.path.join(self.dir, "Corvane.ERR")))

    # The start: the export runs while the terminal is set up --------------

    def test_a_start_that_fails_ends_the_export(self):
        slow = {"LUMVEX_REGEDIT": FAKE_REGEDIT, "FAKE_REGEDIT_LOG": self.log, "FAKE_REGEDIT_EXPORT_SLEEP": "30"}
        for name, term in (("TERM unknown", "no-such-terminal"), ("no terminal", None)):
            with self.subTest(name):
                if term is None:
                    done = run_without_terminal([LUMVEX_BIN], env=slow, cwd=self.dir)
                    status, said = done.returncode, done.stderr
                else:
                    t = self.start(TERM=term, FAKE_REGEDIT_EXPORT_SLEEP="30")
                    status, said = t.wait_exit(), t.output
                self.assertEqual(status, 1)
                self.assertIn(b"terminal" if term is None else b"TERM", said)
                self.assertEqual(running_with(self.dir), [], "the export ended with the program")

    def test_the_exports_output_is_shown_on_the_bare_screen(self):
        t = self.start(FAKE_REGEDIT_EXPORT_SAY="exporting the profile\n", FAKE_REGEDIT_EXPORT_SLEEP="0.3")
        t.wait_for("exporting the profile")
        self.assertNotIn(TITLE, t.text())
        self.assertLess(t.output.index(b"\x1b[?1049h"), t.output.index(b"exporting the profile"),
                        "on the program's screen, not the user's")
        t.wait_for(TITLE)
        t.wait_for(lambda t: t.cursor() == (BUTTON_ROW, 4, True))
        self.assertEqual(self.calls(), [["/e", "HALFLIFE.REG", KEY]])
        t.send(SPACE)
        self.assert_ended(t)

    def test_ending_signals_during_the_export_end_it(self):
        for name, stop, status in (("Ctrl+C", lambda t: t.send(KEYS["CTRL_C"]), 128 + signal.SIGINT),
                                   ("SIGTERM", lambda t: t.signal(signal.SIGTERM), 128 + signal.SIGTERM),
                                   ("SIGHUP", lambda t: t.signal(signal.SIGHUP), 128 + signal.SIGHUP)):
            with self.subTest(name):
                t = self.start(FAKE_REGEDIT_EXPORT_SAY="exporting\n", FAKE_REGEDIT_EXPORT_SLEEP="30")
                t.wait_for("exporting")
                stop(t)
                self.assertEqual(t.wait_exit(), status)
                self.assertEqual(running_with(self.dir), [], "the export ended with the program")
                self.assertIn(b"\x1b[?1049l", t.output, "the terminal given back")
                t.close()

    def test_signal_restores_the_terminal(self):
        t = self.started()
        t.signal(signal.SIGTERM)
        self.assert_ended(t, 128 + signal.SIGTERM)

    def test_ctrl_c_and_signals_end_a_read_that_would_not_end(self):
        # A HALFLIFE.REG of a terabyte of holes and no line end: reading it takes
        # minutes, and every way to stop the program still stops it at once.
        for name, stop, status in [("SIGTERM", lambda t: t.signal(signal.SIGTERM), 128 + signal.SIGTERM),
                                   ("SIGHUP", lambda t: t.signal(signal.SIGHUP), 128 + signal.SIGHUP),
                                   ("Ctrl+C", lambda t: t.send(b"\x03"), 128 + signal.SIGINT)]:
            with self.subTest(name):
                self.fresh()
                with open(os.path.join(self.dir, "HALFLIFE.REG"), "wb") as f:
                    f.truncate(1 << 40)
                t = self.start(export=False)
                t.wait_for(lambda t: os.path.exists(self.log))
                t.pump(0.3)
                stop(t)
                self.assert_ended(t, status)


def running_with(marker):
    """The processes still running (a zombie is not) whose environment holds `marker`."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                environment = f.read()
            with open("/proc/%s/stat" % name) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if marker.encode() in environment and state != "Z":
            found.append(int(name))
    return found


def small_disk(folder, argv, full=False):
    """argv run with a tmpfs of one page mounted on `folder`, in a mount namespace of
    its own: the export fills it, so no new file fits beside it (with `full`, a file
    fills it before the program starts). None where no mount namespace can be had."""
    unshare = ["unshare", "--mount"] + ([] if os.geteuid() == 0 else ["--user", "--map-root-user"])
    fill = " && head -c 4096 /dev/zero > fill" if full else ""
    mount = 'mount -t tmpfs -o size=4k tmpfs "$0" && cd "$0"' + fill + ' && exec "$@"'
    probe = subprocess.run(unshare + ["sh", "-c", mount, folder, "true"], capture_output=True)
    return unshare + ["sh", "-c", mount, folder] + argv if probe.returncode == 0 else None


def closed_to_others(path):
    """The first folder above `path` that other users cannot pass through, or None."""
    folder = os.path.dirname(os.path.realpath(path))
    while True:
        if not os.stat(folder).st_mode & 0o001:
            return folder
        if os.path.dirname(folder) == folder:
            return None
        folder = os.path.dirname(folder)


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


@unittest.skipUnless(os.path.isfile(REGEDIT_BIN) and os.access(REGEDIT_BIN, os.X_OK), "our regedit is not built")
class RoundTrip(unittest.TestCase):
    """Our own regedit on a temporary registry: export, read, edit, Go, import, read again."""

    def test_round_trip(self):
        folder = tempfile.mkdtemp(prefix="lumvex_round_trip_")
        self.addCleanup(shutil.rmtree, folder, True)
        env = {"LUMVEX_REGISTRY": os.path.join(folder, "user.reg"), "LUMVEX_REGEDIT": REGEDIT_BIN}
        setup = os.path.join(folder, "setup.reg")
        with open(setup, "wb") as f:
            f.write((FIVE_LINES % ("1.000000", "2.500000")).encode())
        subprocess.run([REGEDIT_BIN, setup], env=dict(os.environ, **env), check=True,
                       stdin=subprocess.DEVNULL, capture_output=True)

        def dialog():
            t = Terminal([LUMVEX_BIN], env=env, cwd=folder)
            self.addCleanup(t.close)
            t.wait_for(TITLE)
            t.wait_for(lambda t: t.cursor() == (BUTTON_ROW, 4, True))
            return t

        t = dialog()
        self.assertEqual(t.row_text(9)[41:51], " 1        ")
        self.assertEqual(t.row_text(12)[41:51], " 2.5      ")
        t.send(KEYS["SHIFT_TAB"] + KEYS["BACKSPACE"] * 4 + b"1.8")
        t.send(KEYS["SHIFT_TAB"] + KEYS["BACKSPACE"] * 2 + b"3")
        t.wait_for(lambda t: t.row_text(9)[41:51] == "3         ")
        t.click(BUTTON_ROW, BUTTONS["Go"] + 2)
        t.wait_for(lambda t: help_rows(t) == INTRO)  # Go's own text after the field's help
        t.click(BUTTON_ROW, BUTTONS["Exit"] + 2)
        self.assertEqual(t.wait_exit(), 0)
        with open(os.path.join(folder, "HALFLIFE.REG"), "rb") as f:
            self.assertEqual(f.read().decode("latin-1"), FIVE_LINES % ("3", "1.8"))
        with open(env["LUMVEX_REGISTRY"], encoding="utf-8") as f:
            registry = f.read()
        self.assertIn('"brightness"="3"', registry)
        self.assertIn('"gamma"="1.8"', registry)

        # The next start must read the registry, not the file Go left behind.
        os.remove(os.path.join(folder, "HALFLIFE.REG"))
        t = dialog()
        self.assertEqual(t.row_text(9)[41:51], " 3        ")
        self.assertEqual(t.row_text(12)[41:51], " 1.8      ")
        t.send(SPACE)
        self.assertEqual(t.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
