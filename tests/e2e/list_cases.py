"""Prints the test cases of end-to-end scripts, one "module.Class.test_name" a line,
read from their source (nothing is imported, so pyte need not be installed to
configure the build). CTest runs each case as a test of its own.

    list_cases.py test_dialog.py test_terminal.py
"""

import ast
import os
import sys


def cases(path):
    module = os.path.splitext(os.path.basename(path))[0]
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read(), path)
    for node in tree.body:
        if not isinstance(node, ast.ClassDef):
            continue
        bases = {getattr(base, "attr", getattr(base, "id", None)) for base in node.bases}
        if "TestCase" not in bases:
            continue
        for item in node.body:
            if isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef)) and item.name.startswith("test"):
                yield "%s.%s.%s" % (module, node.name, item.name)


if __name__ == "__main__":
    for script in sys.argv[1:]:
        for case in cases(script):
            print(case)
