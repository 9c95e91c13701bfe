"""folder_graph.py on this source tree (it must pass) and on small made-up
trees, one per kind of fault (each must fail and name it)."""

import contextlib
import io
import os
import shutil
import tempfile
import unittest

import folder_graph

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

# A tree that keeps the rules: app over controls over window over platform.
GOOD = {
    "codepage/cp437.h": "",
    "platform/video.h": "",
    "platform/video.cpp": '#include "platform/video.h"\n#include "codepage/cp437.h"\n',
    "window/window.cpp": '#include "window/window.h"\n#include "platform/video.h"\n',
    "window/window.h": "",
    "controls/button.cpp": '#include "window/window.h"\n#include "step.h"\n',
    "controls/internal/step.h": "",
    "app/app.cpp": '#include "controls/button.h"\n#include <vector>\n',
    "regedit/main.cpp": '#include "regedit/hive.h"\n#include "codepage/cp437.h"\n',
    "platform/posix/host_posix.cpp": '#include "platform/terminal/terminal.h"\n#include "platform/video.h"\n',
    "platform/terminal/terminal.h": "",
    "platform/win32/host_win32.cpp": '#include "platform/win32/console/console.h"\n',
    "platform/win32/console/console.h": '#include "platform/video.h"\n',
    "tests/terminal/terminal_test.cpp": '#include "platform/terminal/terminal.h"\n',
    "tests/window/window_test.cpp": '#include "app/app.h"\n#include "window/window.h"\n',
}


class FolderGraph(unittest.TestCase):
    def run_on(self, files):
        top = tempfile.mkdtemp(prefix="lumvex_folder_graph.")
        self.addCleanup(shutil.rmtree, top)
        for path, text in files.items():
            os.makedirs(os.path.join(top, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(top, path), "w", encoding="utf-8") as f:
                f.write(text)
        return self.run_script(top)

    def run_script(self, top):
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            status = folder_graph.main([top])
        return status, out.getvalue(), err.getvalue()

    def test_this_tree_keeps_the_rules(self):
        status, graph, faults = self.run_script(TOP)
        print(graph)
        self.assertEqual(status, 0, faults)
        self.assertIn("alert", graph)

    def test_a_good_tree_passes_and_is_drawn(self):
        status, graph, faults = self.run_on(GOOD)
        self.assertEqual((status, faults), (0, ""))
        self.assertIn("controls  -> window (1)", graph)
        self.assertIn("platform/posix         -> platform (1), platform/terminal (1)", graph)

    def test_each_fault_fails_and_is_named(self):
        cases = [
            ("cycle through two folders", {"window/window.cpp": '#include "controls/button.h"\n'},
             "cycle among the program's folders: controls -> window -> controls"),
            ("cycle through three folders", {"platform/video.cpp": "", "window/window.h": '#include "app/app.h"\n'},
             "cycle among the program's folders: app -> controls -> window -> app"),
            ("platform includes the toolkit", {"platform/video.cpp": '#include "window/window.h"\n'},
             "platform/ includes from window/"),
            ("regedit includes the program", {"regedit/main.cpp": '#include "platform/video.h"\n'},
             "regedit/ includes from platform/"),
            ("the code page includes the program", {"codepage/cp437.h": '#include "platform/video.h"\n'},
             "codepage/ includes from platform/"),
            ("an internal header by its path", {"app/app.cpp": '#include "controls/internal/step.h"\n'},
             "app/app.cpp: includes controls/internal/step.h"),
            ("a room reached from another folder", {"app/app.cpp": '#include "platform/terminal/terminal.h"\n'},
             "app/app.cpp: includes platform/terminal/terminal.h: only platform/ reaches into its rooms"),
            ("a room included by a file every host builds",
             {"platform/video.cpp": '#include "platform/terminal/terminal.h"\n'},
             "platform/video.cpp: includes platform/terminal/terminal.h: a file every host builds includes no room"),
            ("one host's room including the other's",
             {"platform/win32/host_win32.cpp": '#include "platform/terminal/terminal.h"\n'},
             "a win32 room includes nothing of a posix one"),
            ("a subfolder the check does not know", {"platform/sdl/sdl.cpp": '#include "platform/video.h"\n'},
             "platform/sdl/ holds sources but is no room the folder check knows"),
        ]
        for name, change, fault in cases:
            with self.subTest(name):
                status, _, faults = self.run_on({**GOOD, **change})
                self.assertEqual(status, 1)
                self.assertIn(fault, faults)


if __name__ == "__main__":
    unittest.main()
