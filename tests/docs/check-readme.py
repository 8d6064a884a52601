#!/usr/bin/env python3
"""Checks that the README stays a README a newcomer reads to the end.

    check-readme.py <source folder>

It holds both commands, `bash scripts/run` and `bash scripts/test`, each in a
code block; it has at most 1,500 words; and no paragraph, list item or table
row has over 100. Words are what stands between spaces and holds a letter or
a digit; code blocks count towards the whole but are no paragraph. Prints
what is wrong and exits 1 when anything is.
"""

import re
import sys
from pathlib import Path

MAX_WORDS = 1500
MAX_PARAGRAPH = 100
COMMANDS = ("bash scripts/run", "bash scripts/test")
FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
ITEM = re.compile(r"^\s*(?:[-*+]|\d+[.)])\s+")


def words(text):
    return [w for w in text.split() if any(c.isalnum() for c in w)]


def blocks(text):
    """(first line number, text) of each paragraph, list item and table row,
    and the text of each code block apart."""
    pieces, code, current, start = [], [], [], 0
    fence = None

    def close():
        nonlocal current
        if current:
            pieces.append((start, " ".join(current)))
        current = []

    for number, line in enumerate(text.splitlines(), 1):
        match = FENCE.match(line)
        if fence:
            code[-1] += line + "\n"
            if match and match.group(1)[0] == fence[0] and len(match.group(1)) >= len(fence):
                fence = None
            continue
        if match:
            close()
            fence = match.group(1)
            code.append("")
            continue
        if not line.strip():
            close()
        elif line.lstrip().startswith("|") or ITEM.match(line) or line.lstrip().startswith("#"):
            close()
            start, current = number, [line]
            if not ITEM.match(line):
                close()
        else:
            if not current:
                start = number
            current.append(line)
    close()
    return pieces, code


def problems(text):
    found = []
    pieces, code = blocks(text)
    for command in COMMANDS:
        if not any(command in block for block in code):
            found.append("no code block holds `%s`" % command)
    total = len(words(text))
    if total > MAX_WORDS:
        found.append("%d words, over %d" % (total, MAX_WORDS))
    for line, piece in pieces:
        count = len(words(piece))
        if count > MAX_PARAGRAPH:
            found.append("line %d: %d words in one paragraph, over %d" % (line, count, MAX_PARAGRAPH))
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    readme = Path(sys.argv[1]) / "README.md"
    found = problems(readme.read_text(encoding="utf-8"))
    for problem in found:
        print("README.md: %s" % problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
