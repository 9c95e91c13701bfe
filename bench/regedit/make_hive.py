#!/usr/bin/python3
"""Grows a real Wine user.reg to about a given size with copies of its own keys.

    make_hive.py SOURCE TARGET BYTES

Every copy holds all of SOURCE's sections, each key moved under
AABench\\CopyNNNNNN (sorting before every key of a Wine prefix) or ZZBench\\CopyNNNNNN
(sorting after them), in turn, so that the keys of SOURCE, the player profile among
them, end up in the middle of the file, in Wine's order. A BYTES of 0 or less than
SOURCE's size copies SOURCE as it is.
"""

import sys


def split(text):
    """(header, [section, ...]): each section from its [key] line to the next."""
    start = text.find("\n[") + 1
    if start == 0:
        sys.exit("make_hive.py: no key in the source")
    header, sections = text[:start], []
    while start < len(text):
        end = text.find("\n[", start)
        end = len(text) if end < 0 else end + 1
        sections.append(text[start:end])
        start = end
    return header, sections


def moved(sections, root, number):
    prefix = "[%s\\\\Copy%06d\\\\" % (root, number)
    return "".join(prefix + section[1:] for section in sections)


def main():
    source, target, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(source, newline="") as f:
        text = f.read()
    header, sections = split(text)
    before, after, grown, number = [], [], len(text), 0
    while grown < size:
        copy = moved(sections, "AABench" if number % 2 == 0 else "ZZBench", number)
        (before if number % 2 == 0 else after).append(copy)
        grown += len(copy)
        number += 1
    with open(target, "w", newline="") as f:
        f.write(header + "".join(before) + "".join(sections) + "".join(after))


if __name__ == "__main__":
    main()
