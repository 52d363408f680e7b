#!/usr/bin/env python3
"""The Debian package: built by tools/make_package.sh, its contents and
dependencies, lintian without errors, and its unpacked tree playing.

  package_test.py SOURCE_DIR

The package is built into a scratch folder (intro-test-package-*). Exits 77
(skipped) with the reason when the packaging tools cannot be had.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

CONTENTS = [
    "./usr/games/korvel",
    "./usr/games/korvel-gated",
    "./usr/share/applications/korvel.desktop",
    "./usr/share/metainfo/org.example.korvel.metainfo.xml",
    "./usr/share/icons/hicolor/48x48/apps/korvel.png",
    "./usr/share/icons/hicolor/256x256/apps/korvel.png",
    "./usr/share/man/man6/korvel.6.gz",
    "./usr/libexec/xscreensaver/korvel",
    "./usr/share/xscreensaver/config/korvel.xml",
    "./usr/share/man/man6/korvel-gated.6.gz",
    "./usr/share/doc/korvel/copyright",
    "./usr/share/doc/korvel/changelog.gz",
    "./usr/share/doc/korvel/usage.md",
    "./usr/share/doc/korvel/formats.md",
]
failures = 0


def check(ok, name, detail=""):
    global failures
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else f": {detail}"))
    failures += not ok


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=1500, **kw)


def main():
    source = os.path.abspath(sys.argv[1])
    if run([os.path.join(source, "tools/setup.sh"), "--package"]).returncode != 0:
        print("skipped: tools/setup.sh --package could not install dpkg-dev, debhelper and lintian")
        return 77
    if shutil.which("git") is None or run(["git", "-C", source, "rev-parse"]).returncode != 0:
        print("skipped: the sources are not a git checkout, whose file list the package is made from")
        return 77
    scratch = tempfile.mkdtemp(prefix="intro-test-package-")
    try:
        made = run([os.path.join(source, "tools/make_package.sh")], env=dict(os.environ, BUILD_DIR=scratch))
        check(made.returncode == 0, "tools/make_package.sh", made.stdout[-3000:] + made.stderr[-3000:])
        debs = [f for f in os.listdir(scratch) if f.startswith("korvel_") and f.endswith("_amd64.deb")]
        check(len(debs) == 1, "one package korvel_VERSION_amd64.deb", os.listdir(scratch))
        if len(debs) != 1:
            return 1
        deb = os.path.join(scratch, debs[0])
        listed = run(["dpkg-deb", "--contents", deb]).stdout
        paths = [line.split()[5] for line in listed.splitlines()]
        # The song file's name as the package's build had it from its one home.
        named = glob.glob(os.path.join(scratch, "package", "korvel-*", "debian", "build", "project", "song.txt"))
        song = open(named[0]).read().strip() if len(named) == 1 else None
        check(song is not None, "the package's build names its song file", named)
        for path in CONTENTS + [f"./usr/share/games/korvel/{song}"]:
            check(path in paths, f"contents: {path}")
        fields = run(["dpkg-deb", "--field", deb, "Depends", "Recommends", "Suggests", "Section"]).stdout
        for wanted in ("libsdl2-2.0-0", "libadplug", "libspng0", "libc6", "libavcodec", "Suggests: xscreensaver", "Section: games"):
            check(wanted in fields, f"control: {wanted}", fields)
        # The synopsis is the project's summary, the one --help and the menu entry say; no home page it does not have.
        control = run(["dpkg-deb", "--field", deb]).stdout
        # As the package's build had it from the project() line.
        told = glob.glob(os.path.join(scratch, "package", "korvel-*", "debian", "build", "project", "summary.txt"))
        summary = open(told[0]).read().strip() if len(told) == 1 else None
        check(summary and f"\nDescription: {summary}\n" in control and "Homepage:" not in control,
              "control: the summary as synopsis, no Homepage", control)
        lint = run(["lintian", "--fail-on", "error", deb])
        errors = [l for l in lint.stdout.splitlines() if l.startswith("E:")]
        check(lint.returncode == 0 and not errors, "lintian: no errors", lint.stdout)
        print(lint.stdout, end="")

        unpacked = os.path.join(scratch, "unpacked")
        run(["dpkg-deb", "-x", deb, unpacked])
        folder = os.path.join(scratch, "empty")
        os.makedirs(folder)
        played = run([os.path.join(unpacked, "usr/games/korvel"), "--headless", "--frames", "700",
                      "--snapshot", "last=x.png", "--trace", "t.tr"], cwd=folder)
        trace = open(os.path.join(folder, "t.tr")).read() if os.path.exists(os.path.join(folder, "t.tr")) else ""
        check(played.returncode == 0 and os.path.exists(os.path.join(folder, "x.png")) and
              f" {song} 0\n" in trace, "the unpacked package plays from an empty folder", played.stderr)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
