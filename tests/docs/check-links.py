#!/usr/bin/env python3
"""Checks that every relative link in README.md and docs/*.md resolves.

    check-links.py <source folder>

A link to a file or folder must name one that exists; a link with an anchor
(#heading) must name a heading of the Markdown file it points to, spelled as
GitHub spells heading anchors. Web addresses are not fetched. Prints each link
that does not resolve and exits 1 when there is one.
"""

import re
import sys
import unicodedata
from pathlib import Path
from urllib.parse import unquote

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
ATX_HEADING = re.compile(r"^ {0,3}(#{1,6})[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$")
SETEXT_UNDERLINE = re.compile(r"^ {0,3}(=+|-+)[ \t]*$")
CODE_SPAN = re.compile(r"(`+)(?:.+?)\1")
# [text](target "title") and ![alt](target); the text may hold one level of
# brackets, as an image inside a link does.
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*(<[^>]*>|[^\s()]*(?:\([^\s()]*\)[^\s()]*)*)(?:\s+[\"'(][^)]*)?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
HTML_ATTRIBUTE = re.compile(r"""<(?:a|img)\b[^>]*?\b(?:href|src)\s*=\s*["']([^"']*)["']""", re.IGNORECASE)
HTML_ANCHOR = re.compile(r"""<a\b[^>]*?\b(?:id|name)\s*=\s*["']([^"']*)["']""", re.IGNORECASE)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def slug(heading):
    """The anchor GitHub gives a heading: its text in lower case, without
    punctuation and symbols other than '-' and '_', spaces made hyphens."""
    text = heading_text(heading).lower()
    kept = []
    for c in text:
        category = unicodedata.category(c)
        if c in "-_" or category[0] in "LNM":
            kept.append(c)
        elif c == " ":
            kept.append("-")
    return "".join(kept)


def heading_text(heading):
    """A heading's text as rendered: links by their text, code and emphasis
    by their content."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = re.sub(r"<[^>]+>", "", text)
    return text.replace("`", "").replace("*", "")


def lines_outside_code(text):
    """(line number, line) of each line not inside a fenced code block."""
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        match = FENCE.match(line)
        if fence:
            if match and match.group(1)[0] == fence[0] and len(match.group(1)) >= len(fence):
                fence = None
            continue
        if match:
            fence = match.group(1)
            continue
        yield number, line


def anchors(text):
    """Every anchor a Markdown file offers: its headings' slugs (a repeated
    slug gets -1, -2, ... as on GitHub) and its HTML ids."""
    found = set()
    seen = {}
    previous = None
    for _, line in lines_outside_code(text):
        heading = None
        match = ATX_HEADING.match(line)
        if match:
            heading = match.group(2)
        elif previous and previous.strip() and SETEXT_UNDERLINE.match(line) and not ATX_HEADING.match(previous):
            heading = previous.strip()
        if heading is not None:
            base = slug(heading)
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
        found.update(HTML_ANCHOR.findall(line))
        previous = line
    return found


def link_targets(text):
    """(line number, target) of every link, image and HTML href or src."""
    for number, line in lines_outside_code(text):
        bare = CODE_SPAN.sub("", line)
        for target in INLINE_LINK.findall(bare):
            yield number, target
        match = REFERENCE_DEFINITION.match(bare)
        if match:
            yield number, match.group(1)
        for target in HTML_ATTRIBUTE.findall(bare):
            yield number, target


def broken_links(root):
    """Each link of README.md and docs/*.md that does not resolve, as
    'file:line: target (reason)'."""
    root = Path(root).resolve()
    documents = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    cached = {}

    def anchors_of(path):
        if path not in cached:
            cached[path] = anchors(path.read_text(encoding="utf-8"))
        return cached[path]

    problems = []
    for document in documents:
        if not document.is_file():
            problems.append(f"{document.relative_to(root)}: missing")
            continue
        for number, target in link_targets(document.read_text(encoding="utf-8")):
            target = target.strip("<>")
            if not target or SCHEME.match(target) or target.startswith("//"):
                continue
            path_part, _, anchor = target.partition("#")
            where = f"{document.relative_to(root)}:{number}: {target}"
            linked = (document.parent / unquote(path_part)).resolve() if path_part else document
            if not linked.exists():
                problems.append(f"{where} (no such file)")
            elif anchor:
                if linked.suffix.lower() != ".md" or not linked.is_file():
                    problems.append(f"{where} (an anchor into a file that is not Markdown)")
                elif unquote(anchor) not in anchors_of(linked):
                    problems.append(f"{where} (no such heading)")
    return problems


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    problems = broken_links(argv[1])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
