#!/usr/bin/env python3
"""The README check counts what a reader reads: each paragraph, list item and
table row on its own, code apart, and finds a missing command."""

import importlib.util
import sys
import unittest
from pathlib import Path

loader_of = importlib.util.spec_from_file_location("check_readme", Path(__file__).with_name("check-readme.py"))
check_readme = importlib.util.module_from_spec(loader_of)
loader_of.loader.exec_module(check_readme)

COMMANDS = "```sh\nbash scripts/run --synthetic-home\n```\n\n```sh\nbash scripts/test\n```\n"


def words(n):
    return " ".join(["word"] * n)


class Problems(unittest.TestCase):
    def test_each_piece_is_counted_on_its_own(self):
        text = ("# " + words(5) + "\n\n" + words(60) + "\n" + words(40) + "\n\n"
                "- " + words(90) + "\n- " + words(90) + "\n\n"
                "| " + words(90) + " |\n| " + words(90) + " |\n\n" + COMMANDS)
        self.assertEqual(check_readme.problems(text), [])

    def test_reports_what_is_wrong(self):
        cases = [
            ("a long paragraph", words(101) + "\n\n" + COMMANDS, ["line 1: 101 words in one paragraph, over 100"]),
            ("a long item", "- short\n- " + words(101) + "\n\n" + COMMANDS,
             ["line 2: 101 words in one paragraph, over 100"]),
            ("code is no paragraph", "```\n" + words(200) + "\n```\n\n" + COMMANDS,
             []),
            ("too long in all", "\n\n".join([words(100)] * 15) + "\n\n" + COMMANDS,
             ["1507 words, over 1500"]),
            ("no test command", "```sh\nbash scripts/run\n```\nbash scripts/test in prose\n",
             ["no code block holds `bash scripts/test`"]),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(check_readme.problems(text), expected)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
