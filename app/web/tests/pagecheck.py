#!/usr/bin/python3
"""Checks a web page of slices with html5lib against what the test expects.

usage: pagecheck.py page.htm expect.json
expect.json: {"W":, "H":, "slices": [{"x", "y", "w", "h" (rows from the top), "alt", "href",
"target", "status"}...]}. Each slice is found by its position. Prints the faults and exits 1
when there are any."""
import json
import os
import re
import sys
import urllib.parse

import html5lib

NS = "{http://www.w3.org/1999/xhtml}"
ALLOWED = {"html", "head", "title", "body", "table", "tbody", "tr", "td", "img", "a"}


def js_string(value, prefix, suffix):
    """The text of the single-quoted JavaScript string between prefix and suffix."""
    if not value.startswith(prefix):
        raise ValueError("handler starts " + repr(value[:30]))
    i, out = len(prefix), []
    esc = {"\\": "\\", "'": "'", '"': '"', "n": "\n", "r": "\r", "t": "\t"}
    while i < len(value):
        c = value[i]
        if c == "'":
            if value[i + 1:] != suffix:
                raise ValueError("string ends early: " + repr(value[i:]))
            return "".join(out)
        if c == "\\":
            n = value[i + 1]
            if n == "x":
                out.append(chr(int(value[i + 2:i + 4], 16)))
                i += 4
                continue
            out.append(esc[n])
            i += 2
            continue
        out.append(c)
        i += 1
    raise ValueError("string not closed")


def src_path(page_dir, src):
    if src.startswith("file://"):
        return urllib.parse.unquote(src[len("file://"):])
    return os.path.normpath(os.path.join(page_dir, urllib.parse.unquote(src)))


def main():
    page, expect = sys.argv[1], json.load(open(sys.argv[2], encoding="utf-8"))
    raw = open(page, "rb").read()
    faults = []
    doc = html5lib.parse(raw, namespaceHTMLElements=True)
    for el in doc.iter():
        if not isinstance(el.tag, str) or not el.tag.startswith(NS):
            continue
        tag = el.tag[len(NS):]
        if tag not in ALLOWED:
            faults.append("unexpected element " + tag)
    table = doc.find(f".//{NS}table")
    trs = table.findall(f"./{NS}tbody/{NS}tr")
    W, H = expect["W"], expect["H"]
    if int(table.get("width")) != W or int(table.get("height")) != H:
        faults.append("table size")
    # The spacer row gives the column widths; the closing cell of each row its height.
    widths = [int(td.find(f"{NS}img").get("width")) for td in trs[0].findall(f"{NS}td")]
    if sum(widths) != W or any(w <= 0 for w in widths):
        faults.append(f"column widths {widths} against {W}")
    ncols = len(widths)
    page_dir = os.path.dirname(os.path.abspath(page))
    heights, occupied, found = [], {}, []
    for r, tr in enumerate(trs[1:]):
        col = 0
        tds = tr.findall(f"{NS}td")
        for k, td in enumerate(tds):
            while (r, col) in occupied:
                col += 1
            cs, rs = int(td.get("colspan", "1")), int(td.get("rowspan", "1"))
            if k == len(tds) - 1:
                if col != ncols:
                    faults.append(f"row {r}: closing cell at column {col}, not {ncols}")
                heights.append(int(td.find(f"{NS}img").get("height")))
                continue
            for dr in range(rs):
                for dc in range(cs):
                    occupied[(r + dr, col + dc)] = True
            found.append((r, col, rs, cs, td))
            col += cs
    if sum(heights) != H or any(h <= 0 for h in heights):
        faults.append(f"row heights {heights} against {H}")
    for img in doc.iter(f"{NS}img"):
        path = src_path(page_dir, img.get("src"))
        if not os.path.isfile(path):
            faults.append("no file for " + img.get("src"))
    cells = {}
    for r, col, rs, cs, td in found:
        x, y = sum(widths[:col]), sum(heights[:r])
        w, h = sum(widths[col:col + cs]), sum(heights[r:r + rs])
        cells[(x, y, w, h)] = td
    if len(cells) != len(expect["slices"]):
        faults.append(f"{len(cells)} cells for {len(expect['slices'])} slices")
    for s in expect["slices"]:
        key = (s["x"], s["y"], s["w"], s["h"])
        td = cells.get(key)
        if td is None:
            faults.append(f"no cell at {key}")
            continue
        a = td.find(f"{NS}a")
        img = td.find(f".//{NS}img")
        if int(img.get("width")) != s["w"] or int(img.get("height")) != s["h"]:
            faults.append(f"image size at {key}")
        if (img.get("alt") or "") != s.get("alt", ""):
            faults.append(f"alt at {key}: {img.get('alt')!r}")
        want_anchor = bool(s.get("href") or s.get("status"))
        if want_anchor != (a is not None):
            faults.append(f"anchor at {key}")
            continue
        if a is None:
            continue
        if a.get("href") != (s.get("href") or "#"):
            faults.append(f"href at {key}: {a.get('href')!r}")
        if (a.get("target") or "") != (s.get("target", "") if s.get("href") else ""):
            faults.append(f"target at {key}: {a.get('target')!r}")
        if s.get("status"):
            try:
                got = js_string(a.get("onmouseover"), "window.status='", "; return true;")
                if got != s["status"]:
                    faults.append(f"status at {key}: {got!r}")
            except (ValueError, KeyError, IndexError) as e:
                faults.append(f"status at {key}: {e}")
        if s.get("status") and a.get("onmouseout") != "window.status=''; return false;":
            faults.append(f"onmouseout at {key}")
        if not s.get("status") and (a.get("onmouseout") is not None or a.get("onmouseover") is not None):
            faults.append(f"mouse handlers without a status text at {key}")
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
