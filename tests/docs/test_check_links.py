#!/usr/bin/env python3
"""The link check finds what GitHub would show as a dead link, and nothing else."""

import importlib.util
import sys
import tempfile
import unittest
from pathlib import Path

loader_of = importlib.util.spec_from_file_location("check_links", Path(__file__).with_name("check-links.py"))
check_links = importlib.util.module_from_spec(loader_of)
loader_of.loader.exec_module(check_links)


class Slug(unittest.TestCase):
    def test_github_anchor(self):
        cases = [
            ("What Ambrel does not do on Linux", "what-ambrel-does-not-do-on-linux"),
            ("Another program's version", "another-programs-version"),
            ("`src/core/` and `ambrel_core`", "srccore-and-ambrel_core"),
            ("Quitting — what is kept", "quitting--what-is-kept"),
            ("Test connection (HTTP 429)", "test-connection-http-429"),
            ("使用 屏幕阅读器：«提示»", "使用-屏幕阅读器提示"),
            ("[Agent files](agent-files.md) and *more*", "agent-files-and-more"),
        ]
        for heading, anchor in cases:
            with self.subTest(heading=heading):
                self.assertEqual(check_links.slug(heading), anchor)


class BrokenLinks(unittest.TestCase):
    def test_reports_exactly_the_links_that_do_not_resolve(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            (root / "docs" / "pictures").mkdir(parents=True)
            (root / "docs" / "pictures" / "a.png").write_bytes(b"")
            (root / "README.md").write_text(
                "# Title\n"
                "[ok](docs/guide.md#setup) [ok](docs/guide.md#setup-1) [ok](#title) ![ok](docs/pictures/a.png)\n"
                "[folder](docs/pictures/) [web](https://example.org/x.md#nowhere) `[code](missing.md)`\n"
                "[gone](docs/missing.md) [bad anchor](docs/guide.md#nowhere)\n"
                "```\n[in a fence](missing.md)\n```\n"
                "[ref]: docs/also-missing.md\n",
                encoding="utf-8")
            (root / "docs" / "guide.md").write_text(
                "Setup\n=====\n\n## Setup\n\n[back](../README.md#title) [self](#not-here)\n"
                '<a href="pictures/b.png">b</a>\n',
                encoding="utf-8")
            self.assertEqual(check_links.broken_links(root), [
                "README.md:4: docs/missing.md (no such file)",
                "README.md:4: docs/guide.md#nowhere (no such heading)",
                "README.md:8: docs/also-missing.md (no such file)",
                "docs/guide.md:6: #not-here (no such heading)",
                "docs/guide.md:7: pictures/b.png (no such file)",
            ])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
