"""Which registry Lumvex changes, end to end: `lumvex --help` names it as our regedit
finds it from the folder, and a first start (the key not there yet) is no failure.

Prefixes are laid out as a game manager lays them out, with only what Wine makes
there (dosdevices/, drive_c/); HOME is a temporary folder of the test's own.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import KEYS, LUMVEX_BIN, REGEDIT_BIN, Terminal, run_without_terminal

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE_REGEDIT = os.path.join(HERE, "fake_regedit.py")
TITLE = "Lumvex For OEM HalfLife"
BUTTON_ROW = 24
NOT_READ = "The values could not be read from the registry."
GAME = os.path.join("drive_c", "Sierra", "Half-Life")
WHAT_A_PREFIX_HOLDS = ("a Wine prefix holds the folder dosdevices, or the folder drive_c beside system.reg or "
                       "user.reg")


def user_reg(brightness, gamma):
    """A Wine user.reg holding the game's two values."""
    return ("WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
            "[Software\\\\Valve\\\\Half-Life\\\\Player Profiles\\\\Player\\\\CVAR] 1798693164\n"
            "#time=1dd98e3b47dd538\n\"brightness\"=\"%s\"\n\"gamma\"=\"%s\"\n" % (brightness, gamma))


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def read(path):
    with open(path) as f:
        return f.read()


class Layout:
    """A HOME with a Lutris prefix ~/Games/half-life holding the game's folder."""

    def __init__(self, test):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="lumvex_registry_"))
        test.addCleanup(shutil.rmtree, self.root, True)
        self.home = os.path.join(self.root, "home")
        self.prefix = os.path.join(self.home, "Games", "half-life")
        self.game = os.path.join(self.prefix, GAME)
        os.makedirs(self.game)
        os.makedirs(os.path.join(self.prefix, "dosdevices"))

    def files(self):
        """Every path below the root, to tell that nothing was written."""
        return sorted(os.path.join(folder, name) for folder, folders, names in os.walk(self.root)
                      for name in folders + names)


@unittest.skipUnless(os.path.isfile(REGEDIT_BIN) and os.access(REGEDIT_BIN, os.X_OK), "our regedit is not built")
class Help(unittest.TestCase):
    def help_text(self, layout, env):
        before = layout.files()
        done = run_without_terminal([LUMVEX_BIN, "--help"], env=dict({"HOME": layout.home}, **env), cwd=layout.game)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr, b"")
        self.assertEqual(layout.files(), before, "no export, no file written")
        text = done.stdout.decode()
        self.assertTrue(text.startswith("usage: lumvex"), text)
        return text

    def test_help_ends_with_the_registry_go_changes(self):
        layout = Layout(self)
        named = ("\nFrom this folder, Go changes (regedit --which-registry):\n"
                 "  registry: %s/user.reg\n"
                 "  why:      the Wine prefix ~/Games/half-life, which holds this folder\n" % layout.prefix)
        log = os.path.join(layout.root, "regedit.log")
        cases = [
            ("our regedit, beside lumvex", {"LUMVEX_REGEDIT": None}, named),
            ("LUMVEX_REGEDIT naming our regedit", {"LUMVEX_REGEDIT": REGEDIT_BIN}, named),
            ("another editor", {"LUMVEX_REGEDIT": FAKE_REGEDIT, "FAKE_REGEDIT_LOG": log},
             "\nLUMVEX_REGEDIT names another registry editor, %s: which registry Go changes is that editor's "
             "choice, which Lumvex cannot tell.\n" % FAKE_REGEDIT),
            ("a refused WINEPREFIX", {"LUMVEX_REGEDIT": None, "WINEPREFIX": layout.game},
             "\nFrom this folder, Go would be refused; our regedit says:\n"
             "  regedit: WINEPREFIX names %s, which Wine has not set up as a prefix (%s); the Wine prefix that "
             "holds it is %s\n" % (layout.game, WHAT_A_PREFIX_HOLDS, layout.prefix)),
        ]
        for name, env, end in cases:
            with self.subTest(name):
                text = self.help_text(layout, env)
                self.assertTrue(text.endswith(end), text)
                self.assertFalse(os.path.exists(log), "another editor is never run for --help")

    def test_a_folder_name_with_control_characters_is_shown_not_sent(self):
        # A folder above the game's named by someone else: its name reaches
        # the terminal only as text, never as a title, a cleared screen or
        # the alternate screen.
        layout = Layout(self)
        hostile = os.path.join(layout.root, "x\x1b]0;owned\x07\x1b[2J\x1b[?1049hy")
        os.mkdir(hostile)
        text = self.help_text(layout, {"LUMVEX_REGEDIT": None, "LUMVEX_REGISTRY": os.path.join(hostile, "user.reg")})
        self.assertNotIn("\x1b", text)
        self.assertNotIn("\x07", text)
        self.assertIn("  registry: %s/x^[]0;owned^G^[[2J^[[?1049hy/user.reg\n" % layout.root, text)


@unittest.skipUnless(os.path.isfile(REGEDIT_BIN) and os.access(REGEDIT_BIN, os.X_OK), "our regedit is not built")
class FirstStart(unittest.TestCase):
    """The game never saved its settings: the dialog opens with empty fields, no failure box."""

    def test_first_start_opens_with_empty_fields_and_no_box(self):
        saved_other = ("WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
                       "[Software\\\\Wine] 1798693145\n\"Version\"=\"win10\"\n")
        cases = [
            # name, the prefix's user.reg (None: none yet), started in the game's folder
            ("the game's prefix, set up without a user.reg", None, True),
            ("the game's prefix, the key not saved yet", saved_other, True),
            ("our own registry, new", None, False),
        ]
        for name, user_reg, in_game in cases:
            with self.subTest(name):
                layout = Layout(self)
                if user_reg is not None:
                    write(os.path.join(layout.prefix, "user.reg"), user_reg)
                folder = layout.game if in_game else layout.home
                t = Terminal([LUMVEX_BIN], env={"HOME": layout.home, "LUMVEX_REGEDIT": None}, cwd=folder)
                self.addCleanup(t.close)
                t.wait_for(TITLE)
                t.wait_for(lambda t: t.cursor() == (BUTTON_ROW, 4, True))
                t.pump(0.3)
                self.assertNotIn(NOT_READ, t.text())
                self.assertEqual((t.row_text(9)[41:51], t.row_text(12)[41:51]), (" " * 10,) * 2)
                t.send(b" ")
                self.assertEqual(t.wait_exit(), 0)
                with open(os.path.join(folder, "HALFLIFE.REG"), "rb") as f:
                    self.assertEqual(f.read(), b"REGEDIT4\r\n\r\n")
                self.assertFalse(os.path.exists(os.path.join(layout.home, ".local")), "an export creates nothing")
                t.close()


@unittest.skipUnless(os.path.isfile(REGEDIT_BIN) and os.access(REGEDIT_BIN, os.X_OK), "our regedit is not built")
class GameFolder(unittest.TestCase):
    def test_started_in_the_games_folder_the_dialog_shows_and_changes_its_prefix(self):
        """With a ~/.wine of other values beside it, as most players have."""
        layout = Layout(self)
        game_reg = os.path.join(layout.prefix, "user.reg")
        write(game_reg, user_reg("1.5", "2"))
        os.makedirs(os.path.join(layout.home, ".wine", "dosdevices"))
        home_reg = os.path.join(layout.home, ".wine", "user.reg")
        write(home_reg, user_reg("9", "9"))
        t = Terminal([LUMVEX_BIN], env={"HOME": layout.home, "LUMVEX_REGEDIT": None}, cwd=layout.game)
        self.addCleanup(t.close)
        t.wait_for(TITLE)
        t.wait_for(lambda t: t.cursor() == (BUTTON_ROW, 4, True))
        self.assertEqual((t.row_text(9)[41:51], t.row_text(12)[41:51]), (" 1.5      ", " 2        "))
        t.send(KEYS["SHIFT_TAB"] + KEYS["BACKSPACE"] * 5 + b"2.5")  # Gamma, a new value
        t.wait_for(lambda t: t.row_text(12)[41:51] == "2.5       ")
        t.send(KEYS["TAB"] + KEYS["ENTER"])  # Go
        t.wait_for(lambda t: '"gamma"="2.5"' in read(game_reg))
        t.send(KEYS["TAB"] + b" ")  # Exit
        self.assertEqual(t.wait_exit(), 0)
        self.assertIn('"brightness"="1.5"', read(game_reg))
        self.assertEqual(read(home_reg), user_reg("9", "9"))


@unittest.skipUnless(shutil.which("man"), "man is not installed")
class ManualPage(unittest.TestCase):
    """The key and the commands in the manual page are never broken or hyphenated."""

    def test_the_key_stands_whole_at_any_width(self):
        page = os.path.join(HERE, "..", "..", "doc", "lumvex.1")
        key = "HKEY_CURRENT_USER\\Software\\Valve\\Half-Life\\Player Profiles\\Player\\CVAR\\"
        for width in ("60", "80", "120"):
            with self.subTest(width):
                done = subprocess.run(["man", "-l", page], capture_output=True, check=True,
                                      env=dict(os.environ, MANWIDTH=width, LC_ALL="C.UTF-8", MANPAGER="cat",
                                               PAGER="cat"))
                text = done.stdout.decode()
                self.assertIn(key, [line.strip() for line in text.splitlines()], text[:2000])
                self.assertIn('regedit /e HALFLIFE.REG "HKEY_CURRENT_USER\\...\\CVAR\\"', text)


if __name__ == "__main__":
    unittest.main()
