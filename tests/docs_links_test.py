#!/usr/bin/env python3
"""Every link and picture of README.md and docs/*.md that points into the
repository finds its file, and every #anchor a heading of that page.

  docs_links_test.py [SOURCE_DIR]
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


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    pages = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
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
            if not os.path.exists(file):
                print(f"BROKEN {name}: no such file")
                broken += 1
            elif anchor and (not file.endswith(".md") or anchor not in anchors(file)):
                print(f"BROKEN {name}: no heading #{anchor}")
                broken += 1
            else:
                print(f"ok  {name}")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
