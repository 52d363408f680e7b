#!/usr/bin/env python3
"""Packs the page in a web build's folder into one file that plays from a disk,
and into the files of an app that a static host serves:

    tools/web_single_file.py PAGE_DIR SUMMARY

writes PAGE_DIR/korvel.html: index.html with the page's script inside it, the
program (intro.wasm, the song file in it) gzipped and as base64 (the page
unpacks it with DecompressionStream), the machine's worker's source (intro.js
and machine_worker.js) and the sound worklet's as text, which the page starts
from a Blob and a data: address; nothing else is fetched.

The app's files: PAGE_DIR/korvel.webmanifest (the name, SUMMARY, the icons of
PAGE_DIR/icons/, full-screen display) and PAGE_DIR/service_worker.js (from
service_worker.template.js, keeping the folder's files). And
PAGE_DIR/korvel-web.zip, what a static host needs: korvel.html as index.html
at the archive's root (with the line that says the app's files stand beside it), the manifest, the icons and a service worker keeping
those (with a fixed date, so the same page gives the same archive).
"""

import base64
import gzip
import hashlib
import json
import os
import sys
import zipfile


def inline_script(text, name, attributes=""):
    # A script's text ends at the first "</script" whatever the JavaScript means by it.
    if "</script" in text.lower():
        raise SystemExit(f"web_single_file: {name} holds '</script' and cannot go inside the page as it is")
    return f"<script{' ' + attributes if attributes else ''}>\n{text}\n</script>"


ICONS = ("icons/korvel-192.png", "icons/korvel-512.png")
# The folder build's files the served page loads, beside the app's own.
FOLDER_FILES = ("index.html", "intro_page.js", "machine_worker.js", "sound_worklet.js", "intro.js", "intro.wasm",
                "korvel.html")


def manifest(summary):
    return json.dumps({
        "name": "KORVEL", "short_name": "KORVEL", "description": summary, "id": "./", "start_url": "./",
        "scope": "./", "display": "fullscreen", "background_color": "#000000", "theme_color": "#000000",
        "icons": [{"src": icon, "sizes": f"{size}x{size}", "type": "image/png", "purpose": "any"}
                  for icon, size in ((icon, icon[len("icons/korvel-"):-len(".png")]) for icon in ICONS)],
    }, indent=2) + "\n"


def service_worker(template, files, contents):
    """The worker that keeps `files`, its cache named for what they hold."""
    build = hashlib.sha256(b"".join(contents)).hexdigest()[:16]
    listed = ", ".join(json.dumps(name) for name in ["./"] + list(files))
    return template.replace('["@FILES@"]', "[" + listed + "]").replace("@BUILD@", build)


def write(path, data):
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.replace(path + ".part", path)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[3].strip(), file=sys.stderr)
        return 2
    page, summary = sys.argv[1], sys.argv[2]
    here = os.path.dirname(os.path.abspath(__file__))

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

    # korvel.html may stand alone, without the app's files beside it; the archive's index.html has them.
    marker = '<link rel="manifest" data-href="korvel.webmanifest">'
    if marker not in single:
        raise SystemExit("web_single_file: index.html does not say that the app's files stand beside it")
    app_page, single = single, "\n".join(line for line in single.split("\n")
                                         if marker not in line and "korvel.html, which may stand alone" not in line)
    write(os.path.join(page, "korvel.html"), single.encode("utf-8"))

    def read_bytes(name):
        with open(os.path.join(page, name), "rb") as f:
            return f.read()

    with open(os.path.join(here, "..", "machine", "web", "page", "service_worker.template.js"), encoding="utf-8") as f:
        template = f.read()
    app = manifest(summary).encode("utf-8")
    write(os.path.join(page, "korvel.webmanifest"), app)
    folder = FOLDER_FILES + ("korvel.webmanifest",) + ICONS
    write(os.path.join(page, "service_worker.js"),
          service_worker(template, folder, [read_bytes(name) for name in folder]).encode("utf-8"))

    # The archive: the one file as index.html, and the app's files beside it.
    icons = {name: read_bytes(name) for name in ICONS}
    kept = ("index.html", "korvel.webmanifest") + ICONS
    worker = service_worker(template, kept, [app_page.encode("utf-8"), app] + list(icons.values())).encode("utf-8")
    archive = os.path.join(page, "korvel-web.zip")
    with zipfile.ZipFile(archive + ".part", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, data in [("index.html", app_page.encode("utf-8")), ("korvel.webmanifest", app),
                           ("service_worker.js", worker)] + list(icons.items()):
            entry = zipfile.ZipInfo(name, date_time=(2000, 1, 1, 0, 0, 0))
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.external_attr = 0o644 << 16
            z.writestr(entry, data)
    os.replace(archive + ".part", archive)
    return 0


if __name__ == "__main__":
    sys.exit(main())
