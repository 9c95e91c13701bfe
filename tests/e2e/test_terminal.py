"""The terminal back end end to end: the screen demo in a pseudo-terminal."""

import os
import re
import shutil
import signal
import tempfile
import unittest

from harness import KEYS, LUMVEX_BIN, PC_COLORS, SCREEN_DEMO_BIN, Terminal, run_without_terminal

TITLE = "Lumvex screen demo"
FAKE_REGEDIT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_regedit.py")
RESTORED = [b"\x1b[?1006l", b"\x1b[?1002l", b"\x1b[?1000l", b"\x1b[0 q", b"\x1b[?1049l", b"\x1b[?25h"]


def demo(**kwargs):
    return Terminal([SCREEN_DEMO_BIN], **kwargs)


class Screen(unittest.TestCase):
    def test_cells_colours_and_cursor(self):
        with demo() as t:
            t.wait_for(TITLE)
            t.wait_for(lambda t: t.cursor() == (23, 10, True))
            self.assertEqual(t.cell(1, 30), ("L", "brightwhite", "blue", False, False))
            self.assertEqual(t.cell(3, 5)[:3], ("┌", "brightbrown", "red"))
            self.assertEqual(t.row_text(3)[19:40], "╔═╗ ░▒▓█ ↑↓→← ∙ ☺ [ ]")
            self.assertEqual(t.row_text(4)[4:12], "│ box  │")
            for color in range(16):
                self.assertEqual(t.cell(7, 5 + color * 3).fg, PC_COLORS[color])
                self.assertEqual(t.cell(8, 5 + color * 3).bg, PC_COLORS[color])
            self.assertEqual(t.row_text(25)[74:79], "right")

    def test_keys_and_mouse_are_echoed(self):
        cases = [
            (KEYS["F1"], "0 59"), (KEYS["F10"], "0 68"), (KEYS["CTRL_END"], "0 117"),
            (KEYS["SHIFT_TAB"], "0 15"), (KEYS["DELETE"], "0 83"), ("é", "130 0"),
            (KEYS["BACKSPACE"], "8 0"), (KEYS["ENTER"], "13 0"), (KEYS["ESC"], "27 0"),
        ]
        with demo() as t:
            t.wait_for(TITLE)
            for number, (key, echo) in enumerate(cases, 1):
                t.send(key)
                t.wait_for("key %d: %s" % (number, echo))
            t.press(25, 80)
            t.wait_for("row 25 col 80 buttons 1")
            t.drag(12, 40)
            t.wait_for("row 12 col 40 buttons 1")
            t.release(12, 41)
            t.wait_for("row 12 col 41 buttons 0")
            t.click(3, 3, button=2)
            t.wait_for("row 3 col 3 buttons 0")
            self.assertIn("key %d:" % len(cases), t.text())  # no mouse byte leaked as a key

    def test_escape_wait(self):
        with demo() as t:
            t.wait_for(TITLE)
            t.send(KEYS["ESC"])  # alone: Esc once the wait is over
            t.wait_for("key 1: 27 0")
            t.send(b"\x1b[1;5")  # cut short: dropped whole once the wait (a second) is over,
            t.pump(1.3)
            t.send("Ax")  # and so is its late final byte; the key after it counts
            t.wait_for("key 2: 120 0")
            self.assertNotIn("key 2: 65", t.text())
            t.send(b"\x1b[2")  # the rest arriving within the wait completes it
            t.send(b"1~")
            t.wait_for("key 3: 0 68")

    def test_sequences_split_by_a_slow_link_arrive_whole(self):
        # A relay that passes on one byte at a time, 100 to 300 ms apart, as a
        # slow SSH link may; ESCDELAY lets the lone Esc wait past such a gap.
        gaps = [0.1, 0.3, 0.15]
        sent = 0

        def relay(t, data):
            nonlocal sent
            for byte in data:
                t.send(bytes([byte]))
                t.pump(gaps[sent % len(gaps)])
                sent += 1

        with demo(env={"ESCDELAY": "500"}) as t:
            t.wait_for(TITLE)
            relay(t, KEYS["CTRL_END"])
            t.wait_for("key 1: 0 117")
            relay(t, b"\x1b[<0;9;5M")
            t.wait_for("row 5 col 9 buttons 1")
            relay(t, "é".encode())
            t.wait_for("key 2: 130 0")  # nothing of the report was typed

    def test_bell_and_cursor_styles(self):
        with demo() as t:
            t.wait_for(TITLE)
            t.send("c")
            t.wait_for(lambda t: b"\x1b[1 q" in t.output)  # block for a tall shape
            t.send("u")
            t.wait_for(lambda t: b"\x1b[3 q" in t.output)  # underline for a thin one
            t.send("h")
            t.wait_for(lambda t: not t.cursor()[2])
            mark = len(t.output)
            t.send("b")
            t.wait_for(lambda t: b"\x07" in t.output[mark:])

    def test_without_mouse(self):
        with demo(env={"LUMVEX_NO_MOUSE": "1"}) as t:
            t.wait_for("mouse: no")
            self.assertNotIn(b"\x1b[?1000h", t.output)


class Ends(unittest.TestCase):
    def assert_restored(self, t, status):
        self.assertEqual(t.wait_exit(), status)
        tail = t.output[t.output.rindex(b"\x1b[?1006h"):]
        for sequence in RESTORED:
            self.assertIn(sequence, tail)

    def test_terminal_restored_after_every_end(self):
        ends = [
            ("q", lambda t: t.send("q"), 0),
            ("Ctrl+C", lambda t: t.send(KEYS["CTRL_C"]), 128 + signal.SIGINT),
            ("SIGTERM", lambda t: t.signal(signal.SIGTERM), 128 + signal.SIGTERM),
            ("SIGHUP", lambda t: t.signal(signal.SIGHUP), 128 + signal.SIGHUP),
            ("SIGINT", lambda t: t.signal(signal.SIGINT), 128 + signal.SIGINT),
            ("fatal error", lambda t: t.send("f"), 1),
        ]
        for name, end, status in ends:
            with self.subTest(name), demo() as t:
                t.wait_for(TITLE)
                end(t)
                self.assert_restored(t, status)

    def test_mouse_report_without_a_mouse_is_dropped(self):
        # A terminal left in mouse mode sends reports to a program that asked for
        # none; each case names the bytes that give that terminal back at the end.
        cases = [
            ("vt100", {"TERM": "vt100"}, b"\x1b[?1l\x1b>"),
            ("mouse off", {"LUMVEX_NO_MOUSE": "1"}, b"\x1b[?1049l"),
        ]
        for name, env, leave in cases:
            with self.subTest(name), demo(env=env) as t:
                t.wait_for("mouse: no")
                t.press(12, 40)
                t.send("x")
                t.wait_for("key 1: 120 0")
                mark = len(t.output)
                t.signal(signal.SIGTERM)
                self.assertEqual(t.wait_exit(), 128 + signal.SIGTERM)
                self.assertIn(leave, t.output[mark:])

    def test_fatal_message_comes_after_the_restored_screen(self):
        with demo() as t:
            t.wait_for(TITLE)
            t.send("f")
            self.assert_restored(t, 1)
            self.assertGreater(t.output.rindex(b"Demo fatal error"), t.output.rindex(b"\x1b[?1049l"))

    def test_no_terminal(self):
        result = run_without_terminal([SCREEN_DEMO_BIN])
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"terminal", result.stderr)
        self.assertTrue(result.stderr.startswith(b"screen_demo: "), result.stderr)  # the name it registered
        self.assertEqual(result.stdout, b"")

    def test_unusable_term(self):
        for term in ["dumb", "no-such-terminal", ""]:
            with self.subTest(term), demo(env={"TERM": term}) as t:
                self.assertEqual(t.wait_exit(), 1)
                self.assertIn(b"TERM", t.output)
                self.assertNotIn(b"\x1b", t.output)  # the terminal was left alone


class Sizes(unittest.TestCase):
    def test_small_terminal_shows_a_notice_until_enlarged(self):
        with demo(rows=24, cols=80) as t:
            t.wait_for("80 x 25")
            self.assertNotIn(TITLE, t.text())
            t.resize(25, 80)
            t.wait_for(TITLE)
            self.assertNotIn("80 x 25", t.text())
            t.resize(25, 60)
            t.wait_for("60 x 25")

    def test_input_over_the_notice_is_dropped_but_ctrl_c_quits(self):
        with demo(rows=24, cols=80) as t:
            t.wait_for("Ctrl+C to quit")
            t.send(KEYS["ENTER"] + b"x")
            t.click(12, 40)
            t.send(KEYS["CTRL_Z"])  # still suspends: the notice is drawn again
            t.pump(0.3)
            t.resize(25, 80)
            t.wait_for(TITLE)
            t.send("y")
            t.wait_for("key 1: 121 0")  # the first key that counts
            self.assertNotIn("row 12 col 40", t.text())
            self.assertIn(b"Ctrl+C to quit", t.output[t.output.index(b"\x1b[?1049l"):])
            t.resize(24, 80)
            t.wait_for("80 x 24")
            t.send(KEYS["CTRL_C"])
            self.assertEqual(t.wait_exit(), 128 + signal.SIGINT)

    def test_resize_redraws_at_the_top_left(self):
        with demo() as t:
            t.wait_for(TITLE)
            t.screen.reset()  # whatever shows next was drawn anew
            t.resize(30, 100)
            t.wait_for(TITLE)
            t.wait_for("right")
            self.assertEqual(t.row_text(1)[29:47], TITLE)
            self.assertEqual(t.row_text(25)[74:79], "right")
            self.assertEqual(t.row_text(26).strip(), "")
            self.assertEqual(t.row_text(1)[80:].strip(), "")
            t.press(30, 100)  # clamped onto the 80 x 25 screen
            t.wait_for("row 25 col 80 buttons 1")


class Suspend(unittest.TestCase):
    def test_ctrl_z_without_job_control_redraws_at_once(self):
        with demo() as t:
            t.wait_for(TITLE)
            mark = len(t.output)
            t.screen.reset()
            t.send(KEYS["CTRL_Z"])
            t.wait_for(TITLE)
            self.assertIn(b"\x1b[?1049l", t.output[mark:])
            t.send("x")
            t.wait_for("key 1: 120 0")

    def test_stop_signals_from_outside_redraw_on_continuing(self):
        stops = [("SIGTSTP", [signal.SIGTSTP]), ("SIGSTOP, SIGCONT", [signal.SIGSTOP, signal.SIGCONT])]
        for name, signals in stops:
            with self.subTest(name), demo() as t:
                t.wait_for(TITLE)
                t.screen.reset()
                for signum in signals:
                    t.signal(signum)
                t.wait_for(TITLE)
                t.send("x")
                t.wait_for("key 1: 120 0")

    def test_ctrl_z_and_fg_in_a_shell(self):
        # An interactive bash writes its history at exit: give it a home of its own.
        shell = ["bash", "--norc", "--noprofile", "-i"]
        with tempfile.TemporaryDirectory() as home, Terminal(
                shell, env={"PS1": "$ ", "HOME": home, "HISTFILE": os.path.join(home, ".bash_history")}) as t:
            t.wait_for("$")
            t.send("%s\r" % SCREEN_DEMO_BIN)
            t.wait_for(TITLE)
            t.send(KEYS["CTRL_Z"])
            t.wait_for("Stopped")
            t.screen.reset()
            t.send("fg\r")
            t.wait_for(TITLE)
            t.send("q")
            t.wait_for(lambda t: t.output.endswith(b"$ "))
            t.send("exit\r")
            self.assertEqual(t.wait_exit(), 0)


class DialogInput(unittest.TestCase):
    """Lumvex itself: input acts only on a dialog the user sees, and only as the user meant."""

    BUTTON_ROW, GO, EXIT = 24, 5, 25  # a cell inside each button

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="lumvex_input_")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.log = os.path.join(self.dir, "regedit.log")
        self.export = os.path.join(self.dir, "export.reg")
        with open(self.export, "wb") as f:
            f.write(b"REGEDIT4\r\n")  # a key with no values: the fields start empty

    def start(self, rows=25):
        if os.path.exists(self.log):
            os.remove(self.log)  # each run's calls alone
        env = {"LUMVEX_REGEDIT": FAKE_REGEDIT, "FAKE_REGEDIT_LOG": self.log,
               "FAKE_REGEDIT_EXPORT": self.export}
        t = Terminal([LUMVEX_BIN], rows=rows, env=env, cwd=self.dir)
        self.addCleanup(t.close)
        return t

    def editor_calls(self):
        with open(self.log, encoding="latin-1") as f:
            return [line.rstrip("\n").split("\t")[0] for line in f]

    def test_enter_on_the_notice_runs_nothing(self):
        t = self.start(rows=24)
        t.wait_for("Ctrl+C to quit")
        t.send(KEYS["ENTER"])  # Go has the focus once the dialog shows
        t.pump(0.3)
        t.resize(25, 80)
        t.wait_for("Lumvex For OEM HalfLife")
        t.pump(0.3)
        self.assertEqual(self.editor_calls(), ["/e"])

    def test_a_press_the_machine_lets_go_clicks_nothing(self):
        causes = [("resize on Exit", self.EXIT, lambda t: t.resize(26, 80)),
                  ("Ctrl+Z on Go", self.GO, lambda t: t.send(KEYS["CTRL_Z"]))]
        for name, col, cause in causes:
            with self.subTest(name):
                t = self.start()
                t.wait_for(lambda t: t.cursor() == (self.BUTTON_ROW, 4, True))
                look = t.cell(self.BUTTON_ROW, col)
                t.press(self.BUTTON_ROW, col)
                t.wait_for(lambda t: t.cell(self.BUTTON_ROW, col) != look)  # the pressed look
                mark = len(t.output)
                cause(t)
                t.wait_for(lambda t: len(t.output) > mark and t.cell(self.BUTTON_ROW, col) == look)
                t.release(self.BUTTON_ROW, col)
                self.assertTrue(t.pump(0.4), "the program ended")
                self.assertEqual(self.editor_calls(), ["/e"])
                t.close()


class Reach(unittest.TestCase):
    """Terminals other than a 256-colour xterm in a UTF-8 locale."""

    def test_eight_colours_show_bright_as_bold(self):
        with demo(env={"TERM": "xterm"}) as t:
            t.wait_for(TITLE)
            self.assertEqual(t.cell(1, 30), ("L", "white", "blue", True, False))
            self.assertEqual(t.cell(7, 5 + 9 * 3)[1:4], ("blue", "black", True))
            self.assertEqual(t.cell(7, 5 + 1 * 3)[1:4], ("blue", "black", False))
            self.assertNotIn(b"\x1b[38;5;", t.output)

    def test_linux_console_gets_no_cursor_style_sequences(self):
        with demo(env={"TERM": "linux"}) as t:
            t.wait_for(TITLE)
            t.send("c")  # a block cursor: the console's own very-visible cursor
            t.wait_for(lambda t: b"\x1b[?8c" in t.output)
            t.send("q")
            self.assertEqual(t.wait_exit(), 0)
            self.assertIsNone(re.search(rb"\x1b\[\d q", t.output))
            self.assertTrue(t.output.endswith(b"\x1b[?25h\x1b[?0c"))

    def test_ascii_locale_writes_no_eight_bit_bytes(self):
        with demo(env={"LANG": "C"}) as t:
            t.wait_for(TITLE)
            t.wait_for("right")
            self.assertLess(max(t.output), 0x80)
            self.assertEqual(t.row_text(3)[4:12], "┌──────┐")  # through the line-drawing set
            self.assertEqual(t.row_text(4)[4:12], "│ box  │")
            self.assertEqual(t.row_text(3)[19:32], "┌─┐ #▒▒# ^v><")

    def test_without_colours_every_look_stays_apart(self):
        for env in [{"NO_COLOR": "1"}, {"TERM": "vt220"}]:
            with self.subTest(env), demo(env=env) as t:
                t.wait_for(TITLE)
                t.wait_for("right")
                for row in range(1, 26):
                    for col in range(1, 81):
                        self.assertEqual(t.cell(row, col)[1:3], ("default", "default"))
                looks = {}
                for color in range(16):
                    c = t.style(8, 5 + color * 3)
                    looks[color] = (c.reverse, c.underscore)
                self.assertEqual(looks[0], (False, False))
                self.assertEqual(looks[7], (True, False))   # the dialog's grey
                self.assertEqual(looks[3], (True, True))    # the fields' cyan
                self.assertEqual(looks[15], (True, False))  # a pressed button on a red box
                self.assertTrue(t.cell(7, 5 + 15 * 3).bold)
                self.assertFalse(t.cell(7, 5 + 7 * 3).bold)

    def test_inside_tmux(self):
        for inner in ["tmux-256color", "screen-256color"]:
            with self.subTest(inner), tempfile.TemporaryDirectory() as folder:
                conf = os.path.join(folder, "tmux.conf")
                with open(conf, "w") as file:
                    file.write("set -g default-terminal %s\nset -g mouse on\nset -g status off\n" % inner)
                command = ["tmux", "-S", os.path.join(folder, "socket"), "-f", conf,
                           "new-session", SCREEN_DEMO_BIN]
                with Terminal(command, env={"TMUX": None}) as t:
                    t.wait_for(TITLE)
                    self.assertEqual(t.cell(1, 30)[:3], ("L", "brightwhite", "blue"))
                    self.assertEqual(t.row_text(3)[19:40], "╔═╗ ░▒▓█ ↑↓→← ∙ ☺ [ ]")
                    keys = [("F1", "0 59"), ("HOME", "0 71"), ("END", "0 79"),
                            ("CTRL_END", "0 117"), ("DELETE", "0 83")]
                    for number, (key, echo) in enumerate(keys, 1):
                        t.send(KEYS[key])
                        t.wait_for("key %d: %s" % (number, echo))
                    t.press(10, 20)
                    t.wait_for("row 10 col 20 buttons 1")
                    t.send("q")
                    self.assertEqual(t.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
