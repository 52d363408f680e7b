#!/usr/bin/env python3
"""Every link and picture of README.md and docs/*.md that points into the
repository finds its file, and every #anchor a heading of that page. With
--installed, the same of the guides an install put in PREFIX/share/doc/korvel,
each link resolving inside what was installed under PREFIX.

  docs_links_test.py [SOURCE_DIR]
  docs_links_test.py --installed PREFIX
"""
import glob
import os
import re
import sys


def anchors(path):
    """The anchors of a page's headings, as a Markdown renderer makes them."""
    found = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                text = line.lstrip("#").strip().lower()
                found.add(re.sub(r"[^a-z0-9 _-]", "", text).replace(" ", "-"))
    return found


def broken_links(pages, root):
    """Prints each relative link of PAGES; counts those whose file is not inside ROOT or whose heading is missing."""
    broken = 0
    for page in pages:
        with open(page, encoding="utf-8") as f:
            text = f.read()
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"[a-z]+:", target):
                continue
            path, _, anchor = target.partition("#")
            file = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            name = f"{os.path.relpath(page, root)} -> {target}"
            if os.path.commonpath([root, os.path.abspath(file)]) != root or not os.path.exists(file):
                print(f"BROKEN {name}: no such file in {root}")
                broken += 1
            elif anchor and (not file.endswith(".md") or anchor not in anchors(file)):
                print(f"BROKEN {name}: no heading #{anchor}")
                broken += 1
            else:
                print(f"ok  {name}")
    return broken


def main():
    if sys.argv[1:2] == ["--installed"]:
        root = os.path.abspath(sys.argv[2])
        pages = sorted(glob.glob(os.path.join(root, "share", "doc", "korvel", "*.md")))
        if not pages:
            print(f"BROKEN no guide in {root}/share/doc/korvel")
            return 1
    else:
        root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
        pages = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    return 1 if broken_links(pages, root) else 0


if __name__ == "__main__":
    sys.exit(main())
