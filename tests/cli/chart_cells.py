#!/usr/bin/env python3
"""Reads a code-page chart back with Python's own XML or HTML parser and
prints one line per cell: chart lead byte, code, characters, classes,
what the other source gives, and where the cell links to.  The chart tests compare these lines.
With --parse FILE it only parses the file (a sort-order view, say)."""
import sys
import xml.etree.ElementTree as ET
from html.parser import HTMLParser


def svg_cells(path):
    ns = {"s": "http://www.w3.org/2000/svg"}
    root = ET.parse(path).getroot()
    xlink = "{http://www.w3.org/1999/xlink}href"
    for chart in root.findall("s:g[@class='chart']", ns):
        for a in chart.findall("s:a", ns):
            for g in a.findall("s:g", ns):
                g.set("link", a.get("href") or a.get(xlink, ""))
        for g in chart.iter("{http://www.w3.org/2000/svg}g"):
            if g.get("data-code"):
                yield (chart.get("data-lead"), g.get("data-code"), g.get("data-char"), g.get("class"),
                       g.get("data-other", ""), g.get("link", ""))


class _Cells(HTMLParser):
    def __init__(self):
        super().__init__()
        self.lead = None
        self.in_cell = False
        self.cells = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table" and "chart" in a.get("class", ""):
            self.lead = a.get("data-lead")
        elif tag == "td" and "cell" in a.get("class", "").split():
            self.cells.append([self.lead, a["data-code"], a["data-char"], a["class"], a.get("data-other", ""), ""])
            self.in_cell = True
        elif tag == "a" and self.in_cell:
            self.cells[-1][5] = a.get("href", "")

    def handle_endtag(self, tag):
        if tag == "td":
            self.in_cell = False


def html_cells(path):
    parser = _Cells()
    with open(path, encoding="utf-8") as f:
        parser.feed(f.read())
    parser.close()
    return parser.cells


def main():
    if sys.argv[1] == "--parse":
        # Only whether the file parses; an HTML file also needs its tags closed.
        path = sys.argv[2]
        if path.endswith(".html"):
            html_cells(path)
        else:
            ET.parse(path)
        print("parsed")
        return
    path = sys.argv[1]
    cells = html_cells(path) if path.endswith(".html") else svg_cells(path)
    for lead, code, char, cls, other, link in cells:
        print("|".join([lead or "-", code, char or "-", cls, other or "-", link or "-"]))


if __name__ == "__main__":
    main()
