#!/usr/bin/env python3
"""The annotator's HTML report: well-formed, self-contained, one graph per game.

Usage: tests/annotate/report_test.py ORMOLITH FIXTURE.pgn SCREENSHOT.png
Annotates the fixture with --report, checks the page and, where Debian's
chromium is installed, saves a headless screenshot of it for a person to look at.
"""

import html.parser
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ENGINE, FIXTURE, SCREENSHOT = sys.argv[1:4]
VOID = {"meta", "br", "img", "input", "link", "hr", "rect", "line", "path", "circle"}


class PageShape(html.parser.HTMLParser):
    """Checks that every element is closed in order and counts what matters."""

    def __init__(self):
        super().__init__()
        self.open, self.errors, self.tags, self.sections = [], [], [], []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.tags.append((tag, attrs))
        if tag == "section":
            self.sections.append([])
        if tag == "svg" and self.sections:
            self.sections[-1].append(attrs.get("class"))
        if tag not in VOID:
            self.open.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.tags.append((tag, dict(attrs)))

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.open or self.open[-1] != tag:
            self.errors.append(f"</{tag}> closes {self.open[-1:]} at {self.getpos()}")
        else:
            self.open.pop()


class Report(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="ormolith_report_")
        cls.page_file = os.path.join(cls.dir, "report.html")
        run = subprocess.run([ENGINE, "annotate", "--depth", "5", "--quiet", "--report", cls.page_file,
                              "-o", os.path.join(cls.dir, "out.pgn"), FIXTURE],
                             capture_output=True, text=True, timeout=300)
        assert run.returncode == 0, run.stderr
        with open(cls.page_file, encoding="utf-8") as f:
            cls.page = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def test_page_is_well_formed_and_has_one_graph_per_game(self):
        shape = PageShape()
        shape.feed(self.page)
        shape.close()
        self.assertEqual(shape.errors, [])
        self.assertEqual(shape.open, [])
        # Seven of the eight fixture games can be read; the broken one has no graph.
        self.assertEqual(len(shape.sections), 7)
        self.assertTrue(all(s == ["graph"] for s in shape.sections), shape.sections)
        tags = [t for t, _ in shape.tags]
        self.assertEqual(tags.count("table"), 2)  # the players, the worst moves
        self.assertIn("circle", tags)  # the marks

    def test_report_only_reads_the_same_report_back_from_the_output(self):
        again = os.path.join(self.dir, "again.html")
        run = subprocess.run([ENGINE, "annotate", "--report-only", "--report", again,
                              os.path.join(self.dir, "out.pgn")], capture_output=True, text=True, timeout=300)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))
        with open(again, encoding="utf-8") as f:
            self.assertEqual(f.read(), self.page)

    def test_page_loads_nothing_from_elsewhere(self):
        shape = PageShape()
        shape.feed(self.page)
        self.assertNotIn("script", [t for t, _ in shape.tags])
        for tag, attrs in shape.tags:
            for name in ("src", "href"):
                self.assertFalse(attrs.get(name, "#").split(":")[0] in ("http", "https"), (tag, attrs))

    def test_worst_moves_name_the_queen_left_en_prise(self):
        self.assertIn("3... Qg5", self.page)
        self.assertIn("Alpha, Ann", self.page)

    def test_screenshot(self):
        browser = shutil.which("chromium")
        if not browser:
            self.skipTest("chromium is not installed")
        if os.path.exists(SCREENSHOT):
            os.remove(SCREENSHOT)
        subprocess.run([browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                        f"--user-data-dir={os.path.join(self.dir, 'profile')}",
                        f"--screenshot={os.path.abspath(SCREENSHOT)}", "--window-size=1000,2400",
                        "file://" + self.page_file],
                       capture_output=True, timeout=120)
        self.assertTrue(os.path.getsize(SCREENSHOT) > 10000)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
