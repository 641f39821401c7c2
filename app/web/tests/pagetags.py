#!/usr/bin/python3
"""Reads a web page with Python's own html.parser and prints, one a line: the number of BODY
start tags, the number of TITLE elements, then the SRC of every IMG but the spacers.

usage: pagetags.py page.htm"""
import html.parser
import sys


class Tags(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.bodies = self.titles = 0
        self.images = []

    def handle_starttag(self, tag, attrs):
        if tag == "body":
            self.bodies += 1
        elif tag == "title":
            self.titles += 1
        elif tag == "img":
            src = dict(attrs).get("src") or ""
            if not src.endswith("spacer.gif"):
                self.images.append(src)


t = Tags()
with open(sys.argv[1], encoding="latin-1") as f:
    t.feed(f.read())
t.close()
print(t.bodies)
print(t.titles)
for src in t.images:
    print(src)
