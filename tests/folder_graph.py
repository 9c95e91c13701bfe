#!/usr/bin/env python3
"""The folder graph of the source, drawn from its #include lines.

    folder_graph.py [SOURCE_TOP] [--dot]

prints, for every top-level source folder, the folders it includes from
(with the number of include lines), or the graph in Graphviz form with
--dot, and exits 1 with one line per fault when the layering is broken:

- a cycle among the program's folders (every folder with sources except
  regedit/, tests/ and bench/): calls go down, never up;
- platform/ including any other folder but codepage/: it is the bottom of
  the program;
- regedit/ including any other folder but codepage/: it is a program of its own;
- codepage/ including any other folder: it lies below both programs;
- an include of a folder's internal/ header by its path: those headers are
  included by name alone, from their own library (and its tests);
- a room (a subfolder of platform/ or regedit/ holding one host's or one
  store's sources, listed in ROOMS) included from outside its folder: only
  the folder itself, its tests and the benchmarks reach into its rooms;
- a file of one host's room including a room of the other host, or a file
  of the folder itself (shared by every host) including any room: each
  host's own file picks its rooms;
- a subfolder with sources that ROOMS does not name.

The graph ends with the rooms, each with what it includes.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".cpp", ".h")
OUTSIDE_THE_PROGRAM = {"regedit", "tests", "bench"}
# Below both programs: anyone may include them, they include nothing.
SHARED_BOTTOM = {"codepage"}
SKIPPED = {"build", "doc", "cmake"}
# The rooms of platform/ and regedit/ and the host each belongs to.
ROOMS = {
    "platform/posix": "posix",  # files, child processes, waits, the start
    "platform/terminal": "posix",  # the terminal back end and terminfo
    "platform/win32": "win32",  # files, child processes, waits, the start
    "platform/win32/console": "win32",  # the console back end
    "regedit/posix": "posix",  # whole files, the choice of store
    "regedit/user_reg": "posix",  # the store on Wine's user.reg
    "regedit/wine": "posix",  # the live Wine server and the hand-off
    "regedit/win32": "win32",  # whole files, the store on the Win32 registry
}
FOLDERS_WITH_ROOMS = {"platform", "regedit"}


def source_folders(top):
    """Top-level folders holding C++ sources, build folders left out."""
    folders = []
    for name in sorted(os.listdir(top)):
        path = os.path.join(top, name)
        if not os.path.isdir(path) or name.startswith((".", "build")) or name in SKIPPED:
            continue
        if any(f.endswith(SOURCE_SUFFIXES) for _, _, files in os.walk(path) for f in files):
            folders.append(name)
    return folders


def includes(top, folder):
    """(file, included path) for every quoted include under the folder."""
    for root, _, files in os.walk(os.path.join(top, folder)):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                for included in INCLUDE.findall(source.read()):
                    yield os.path.relpath(path, top), included


def room_of(path):
    """The room a file or an included path lies in, or None."""
    folder = os.path.dirname(path)
    while folder:
        if folder in ROOMS:
            return folder
        folder = os.path.dirname(folder)
    return None


def room_faults(top):
    """({room: {included folder or room: include lines}}, faults) for the rooms."""
    rooms = {room: {} for room in sorted(ROOMS)}
    faults = []
    for folder in sorted(FOLDERS_WITH_ROOMS):
        base = os.path.join(top, folder)
        if not os.path.isdir(base):
            continue
        for root, _, files in os.walk(base):
            relative = os.path.relpath(root, top)
            if relative == folder or "internal" in relative.split(os.sep):
                continue
            if any(f.endswith(SOURCE_SUFFIXES) for f in files) and relative not in ROOMS:
                faults.append(f"{relative}/ holds sources but is no room the folder check knows (ROOMS)")
    for folder in source_folders(top):
        for path, included in includes(top, folder):
            target = room_of(included)
            source = room_of(path)
            if source:
                edges = rooms[source]
                name = target or included.split("/")[0] if "/" in included else None
                if name and name != source:
                    edges[name] = edges.get(name, 0) + 1
            if not target:
                continue
            owner = target.split("/")[0]
            if folder not in (owner, "tests", "bench"):
                faults.append(f"{path}: includes {included}: only {owner}/ reaches into its rooms")
            elif folder == owner and source is None:
                faults.append(f"{path}: includes {included}: a file every host builds includes no room")
            elif source and ROOMS[source] != ROOMS[target]:
                faults.append(f"{path}: includes {included}: a {ROOMS[source]} room includes "
                              f"nothing of a {ROOMS[target]} one")
    return rooms, faults


def folder_graph(top):
    """{folder: {included folder: include lines}} and the internal-path faults."""
    folders = source_folders(top)
    graph = {folder: {} for folder in folders}
    faults = []
    for folder in folders:
        for path, included in includes(top, folder):
            parts = included.split("/")
            if "internal" in parts[:-1]:
                faults.append(f"{path}: includes {included}: an internal header is included by name, "
                              "from its own folder")
            if len(parts) < 2 or parts[0] not in graph or parts[0] == folder:
                continue  # its own folder, a header beside it, or no folder of ours
            edges = graph[folder]
            edges[parts[0]] = edges.get(parts[0], 0) + 1
    return graph, faults


def find_cycle(graph, nodes):
    """A list of folders a -> b -> ... -> a among `nodes`, or None."""
    state = {}  # 1 on the current path, 2 done

    def visit(node, path):
        state[node] = 1
        path.append(node)
        for target in sorted(graph[node]):
            if target not in nodes:
                continue
            if state.get(target) == 1:
                return path[path.index(target):] + [target]
            if target not in state:
                cycle = visit(target, path)
                if cycle:
                    return cycle
        path.pop()
        state[node] = 2
        return None

    for node in sorted(nodes):
        if node not in state:
            cycle = visit(node, [])
            if cycle:
                return cycle
    return None


def layering_faults(graph):
    faults = []
    program = {folder for folder in graph if folder not in OUTSIDE_THE_PROGRAM}
    cycle = find_cycle(graph, program)
    if cycle:
        faults.append("cycle among the program's folders: " + " -> ".join(cycle))
    for bottom in ("platform", "regedit"):
        for target in sorted(graph.get(bottom, {})):
            if target not in SHARED_BOTTOM:
                faults.append(f"{bottom}/ includes from {target}/")
    for shared in sorted(SHARED_BOTTOM):
        for target in sorted(graph.get(shared, {})):
            faults.append(f"{shared}/ includes from {target}/")
    return faults


def draw(graph, rooms, dot):
    if dot:
        lines = ["digraph folders {"]
        for folder, edges in sorted(graph.items()) + sorted(rooms.items()):
            lines.append(f'  "{folder}";')
            lines += [f'  "{folder}" -> "{target}" [label={count}];' for target, count in sorted(edges.items())]
        return "\n".join(lines + ["}"])
    lines = [f"{folder:9} -> " + ", ".join(f"{t} ({n})" for t, n in sorted(edges.items()))
             for folder, edges in sorted(graph.items())]
    lines += ["rooms:"]
    lines += [f"  {room:22} -> " + ", ".join(f"{t} ({n})" for t, n in sorted(edges.items()))
              for room, edges in sorted(rooms.items())]
    return "\n".join(lines)


def main(argv):
    dot = "--dot" in argv
    arguments = [a for a in argv if a != "--dot"]
    top = arguments[0] if arguments else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    graph, faults = folder_graph(top)
    faults += layering_faults(graph)
    rooms, more = room_faults(top)
    faults += more
    print(draw(graph, rooms, dot))
    for fault in faults:
        print("FAULT:", fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
