#!/usr/bin/env python3
"""Packs the page in a web build's folder into one file that plays from a disk:

    tools/web_single_file.py PAGE_DIR

writes PAGE_DIR/korvel.html: index.html with the page's script inside it, the
program (intro.wasm, the song file in it) gzipped and as base64 (the page
unpacks it with DecompressionStream), the machine's worker's source (intro.js
and machine_worker.js) and the sound worklet's as text, which the page starts
from a Blob and a data: address; nothing else is fetched. Also PAGE_DIR/korvel-web.zip,
that file as index.html at the archive's root, the form hosting sites take
(with a fixed date, so the same page gives the same archive).
"""

import base64
import gzip
import os
import sys
import zipfile


def inline_script(text, name, attributes=""):
    # A script's text ends at the first "</script" whatever the JavaScript means by it.
    if "</script" in text.lower():
        raise SystemExit(f"web_single_file: {name} holds '</script' and cannot go inside the page as it is")
    return f"<script{' ' + attributes if attributes else ''}>\n{text}\n</script>"


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    page = sys.argv[1]

    def read(name):
        with open(os.path.join(page, name), encoding="utf-8") as f:
            return f.read()

    html = read("index.html")
    with open(os.path.join(page, "intro.wasm"), "rb") as f:
        # mtime 0: the same program gives the same page.
        program = base64.b64encode(gzip.compress(f.read(), 9, mtime=0)).decode("ascii")
    # The program and the sources of the worker and the worklet: scripts the page reads, never runs.
    inside = "\n".join([
        inline_script(program, "intro.wasm", 'id="intro-wasm" type="application/octet-stream" data-packing="gzip"'),
        inline_script(read("intro.js") + "\n" + read("machine_worker.js"), "the machine's worker",
                      'id="machine-worker" type="text/plain"'),
        inline_script(read("sound_worklet.js"), "sound_worklet.js", 'id="sound-worklet" type="text/plain"'),
        inline_script(read("intro_page.js"), "intro_page.js")])
    tags = '<script src="intro_page.js"></script>'
    if tags not in html:
        raise SystemExit("web_single_file: index.html does not load intro_page.js as expected")
    single = html.replace(tags, inside)

    out = os.path.join(page, "korvel.html")
    with open(out + ".part", "w", encoding="utf-8") as f:
        f.write(single)
    os.replace(out + ".part", out)

    archive = os.path.join(page, "korvel-web.zip")
    with zipfile.ZipFile(archive + ".part", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        entry = zipfile.ZipInfo("index.html", date_time=(2000, 1, 1, 0, 0, 0))
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.external_attr = 0o644 << 16
        z.writestr(entry, single.encode("utf-8"))
    os.replace(archive + ".part", archive)
    return 0


if __name__ == "__main__":
    sys.exit(main())
