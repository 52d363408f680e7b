#!/usr/bin/env python3
"""An install of the build plays from any folder and passes Debian's checks.

  install_test.py BUILD_DIR SOURCE_DIR

Installs BUILD_DIR with `cmake --install` into a scratch prefix (and once
staged through DESTDIR), checks the installed files' places, validates the
desktop entry, the metainfo and the manual page with Debian's tools, then runs
the installed programs from other, empty folders, before and after the tree is
moved, and with a stray entry named like the song in the current folder: a
directory, a pipe, a link to a device, a file it cannot read (as `nobody`) and
a 1-byte file. Exits 77 (skipped) with the reason when a tool cannot be had.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

# The song file's name as the build has it from its one home.
with open(os.path.join(sys.argv[1], "project", "song.txt"), encoding="utf-8") as f:
    SONG = f.read().strip()

INSTALLED = [
    "games/korvel",
    "games/korvel-gated",
    f"share/games/korvel/{SONG}",
    "share/applications/korvel.desktop",
    "share/metainfo/org.example.korvel.metainfo.xml",
    "share/icons/hicolor/48x48/apps/korvel.png",
    "share/icons/hicolor/64x64/apps/korvel.png",
    "share/icons/hicolor/128x128/apps/korvel.png",
    "share/icons/hicolor/256x256/apps/korvel.png",
    "share/man/man6/korvel.6",
    "libexec/xscreensaver/korvel",
    "share/xscreensaver/config/korvel.xml",
    "share/man/man6/korvel-gated.6",
    "share/doc/korvel/COPYING",
    "share/doc/korvel/usage.md",
    "share/doc/korvel/formats.md",
    "share/doc/korvel/copyright.console-setup-linux",
]
TOOLS = ["desktop-file-validate", "appstreamcli", "man", "cmake", "setpriv"]
failures = 0


def check(ok, name, detail=""):
    global failures
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else f": {detail}"))
    failures += not ok


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kw)


def install(build, prefix, destdir=None):
    env = dict(os.environ)
    if destdir:
        env["DESTDIR"] = destdir
    result = run(["cmake", "--install", build, "--prefix", prefix], env=env)
    if result.returncode != 0:
        sys.exit(f"cmake --install failed:\n{result.stderr}")


def show_runs(scratch, usr):
    """(name, program, arguments, prepare, expectations) of the runs from an empty folder."""
    song = os.path.join(usr, f"share/games/korvel/{SONG}")
    kept = os.path.join(scratch, "song-kept")

    def hide_song(folder):
        shutil.move(song, kept)

    def song_here(folder):
        shutil.move(song, kept)
        shutil.copy(kept, os.path.join(folder, SONG.lower()))

    def link_here(folder):
        os.symlink(os.path.join(usr, "games/korvel"), os.path.join(folder, "play"))

    show = ["--headless", "--frames", "700", "--snapshot", "last=x.png", "--trace", "t.tr"]
    return [
        ("installed", "games/korvel", show, None, {"code": 0, "opened": f"{SONG} 0", "files": {"x.png", "t.tr"}}),
        ("through a link elsewhere", "LINK", show, link_here,
         {"code": 0, "opened": f"{SONG} 0", "files": {"x.png", "t.tr", "play"}}),
        ("the current folder's song first", "games/korvel", show, song_here,
         {"code": 0, "opened": f"{SONG} 0", "files": {"x.png", "t.tr", SONG.lower()}}),
        ("no song anywhere", "games/korvel", ["--headless", "--trace", "t.tr"], hide_song,
         {"code": 0, "opened": f"{SONG} 2", "files": {"t.tr"}, "says": "share/games/korvel"}),
        ("gated with one argument", "games/korvel-gated", show + ["--", "word"], None,
         {"code": 0, "opened": f"{SONG} 0", "files": {"x.png", "t.tr"}}),
    ]


def peak(path):
    """The loudest sample of a WAV, or -1 when there is none."""
    if not os.path.exists(path):
        return -1
    data = open(path, "rb").read()[44:]
    return max((abs(int.from_bytes(data[i:i + 2], "little", signed=True)) for i in range(0, len(data) - 1, 2)), default=-1)


def stray_entries(usr):
    """(name, make the entry in FOLDER, arguments, as nobody, played, said) of the song search's rows.

    played: "installed" (the tune), "stray" (the 1-byte file: a silent show) or "none";
    said: the one line after "korvel: " (HERE the current folder, DATA the data folder), or "" for none."""
    data = os.path.realpath(os.path.join(usr, "share/games/korvel"))

    def directory(folder):
        os.mkdir(os.path.join(folder, SONG))

    def pipe(folder):
        os.mkfifo(os.path.join(folder, SONG.lower()))

    def device(folder):
        os.symlink("/dev/zero", os.path.join(folder, SONG))

    def unreadable(folder):
        # One byte: were it read, the show would be silent.
        one_byte(folder)
        os.chmod(os.path.join(folder, SONG.lower()), 0)

    def installed_link(folder):
        os.symlink(os.path.join(data, SONG), os.path.join(folder, SONG))

    def one_byte(folder):
        with open(os.path.join(folder, SONG.lower()), "wb") as f:
            f.write(b"x")

    run = ["--headless", "--frames", "70", "--trace", "t.tr", "--wav", "w.wav"]
    return [
        ("a directory", directory, run, False, "installed", ""),
        ("a pipe", pipe, run, False, "installed", ""),
        ("a link to a device", device, run, False, "installed", ""),
        ("a file it cannot read", unreadable, run, True, "installed", ""),
        ("a 1-byte file", one_byte, run, False, "stray", f"playing {SONG} from HERE"),
        ("a link to the installed song", installed_link, run, False, "installed", ""),
        ("a 1-byte file, --installed-song", one_byte, run + ["--installed-song"], False, "installed", ""),
        ("no song but a directory", directory, run, False, "none",
         f"cannot open {SONG} (a directory in HERE; no such file in DATA), so the show ended at once"),
    ]


def search_everywhere(scratch, usr, label):
    song = os.path.join(usr, f"share/games/korvel/{SONG}")
    kept = os.path.join(scratch, "song-kept")
    for name, make, args, as_nobody, played, said in stray_entries(usr):
        folder = tempfile.mkdtemp(prefix="search-", dir=scratch)
        row = f"{label}, the current folder's {SONG} {name}"
        try:
            make(folder)
            if played == "none":
                shutil.move(song, kept)
            command = [os.path.join(usr, "games/korvel")] + args
            if as_nobody:
                os.chmod(folder, 0o777)
                command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command
            result = run(command, cwd=folder)
            check(result.returncode == 0, f"{row}: exit code", f"{result.returncode}, {result.stderr}")
            trace = os.path.join(folder, "t.tr")
            opens = [l for l in open(trace).read().splitlines() if l.startswith("open ")] if os.path.exists(trace) else []
            code = "0" if played != "none" else "5"
            check(len(opens) == 1 and opens[0].endswith(f" {SONG} " + code), f"{row}: the song's open in the trace", opens)
            loudest = peak(os.path.join(folder, "w.wav"))
            check((loudest > 0) == (played == "installed"), f"{row}: the {played} song played", f"peak {loudest}")
            words = said.replace("HERE", os.path.realpath(folder)).replace("DATA", os.path.realpath(os.path.dirname(song)))
            wanted = [f"korvel: {words}"] if said else []
            check(result.stderr.splitlines() == wanted, f"{row}: what it says", result.stderr.splitlines())
        finally:
            if os.path.exists(kept):
                shutil.move(kept, song)
            shutil.rmtree(folder, ignore_errors=True)


def play_everywhere(scratch, usr, label):
    for name, program, args, prepare, expect in show_runs(scratch, usr):
        folder = tempfile.mkdtemp(prefix="run-", dir=scratch)
        try:
            if prepare:
                prepare(folder)
            path = os.path.join(folder, "play") if program == "LINK" else os.path.join(usr, program)
            result = run([path] + args, cwd=folder)
            row = f"{label}, {name}"
            check(result.returncode == expect["code"], f"{row}: exit code", f"{result.returncode}, {result.stderr}")
            check(set(os.listdir(folder)) == expect["files"], f"{row}: files in the current folder",
                  sorted(os.listdir(folder)))
            trace = os.path.join(folder, "t.tr")
            opens = [l for l in open(trace).read().splitlines() if l.startswith("open ")] if os.path.exists(trace) else []
            check(len(opens) == 1 and opens[0].endswith(expect["opened"]), f"{row}: the song's open in the trace", opens)
            if "says" in expect:
                lines = result.stderr.splitlines()
                check(len(lines) == 1 and expect["says"] in lines[0] and os.path.realpath(folder) in lines[0],
                      f"{row}: one line naming both folders", lines)
                check(bool(lines) and lines[0].startswith(os.path.basename(path) + ": "),
                      f"{row}: the line begins with the program's name", lines)
        finally:
            if os.path.exists(os.path.join(scratch, "song-kept")):
                shutil.move(os.path.join(scratch, "song-kept"), os.path.join(usr, f"share/games/korvel/{SONG}"))
            shutil.rmtree(folder, ignore_errors=True)


def check_screensaver(usr, label):
    """The hack of the settings' name starts the installed program with every word the settings give it."""
    settings = ElementTree.parse(os.path.join(usr, "share/xscreensaver/config/korvel.xml")).getroot()
    hack = os.path.join(usr, "libexec/xscreensaver", settings.get("name"))
    words = [c.get("arg") for c in settings.iter("command")] + [b.get("arg-set") for b in settings.iter("boolean")]
    check(os.access(hack, os.X_OK), f"{label}, screensaver: the hack of the settings' name", hack)
    # --help last: every word before it is taken (an unknown one ends the run with 2), then the usage is printed.
    helped = run([hack] + words + ["--help"], cwd=usr)
    check(helped.returncode == 0 and helped.stdout.startswith("Usage: korvel ") and "--screensaver" in helped.stdout,
          f"{label}, screensaver: the hack runs the installed program with {words}", helped.stdout[:80] + helped.stderr)


def validate(usr):
    desktop = run(["desktop-file-validate", os.path.join(usr, "share/applications/korvel.desktop")])
    check(desktop.returncode == 0 and not desktop.stdout.strip(), "desktop entry: desktop-file-validate",
          desktop.stdout + desktop.stderr)
    entry = open(os.path.join(usr, "share/applications/korvel.desktop")).read()
    # The menu starts the show in the home folder: never a stray song there.
    # By its full path: root's PATH has no games folder.
    check("StartupWMClass=korvel\n" in entry and re.search(r"^Exec=/\S*/games/korvel --installed-song$", entry, re.M)
          and "Icon=korvel\n" in entry, "desktop entry: command by its full path, icon and window class", entry)
    meta = run(["appstreamcli", "validate", "--no-net", "--pedantic",
                os.path.join(usr, "share/metainfo/org.example.korvel.metainfo.xml")])
    check(meta.returncode == 0, "metainfo: appstreamcli validate --no-net", meta.stdout + meta.stderr)
    # With the network allowed, no address of ours can be dead: the metainfo names none it cannot keep.
    metainfo = open(os.path.join(usr, "share/metainfo/org.example.korvel.metainfo.xml")).read()
    net = run(["appstreamcli", "validate", "--pedantic", os.path.join(usr, "share/metainfo/org.example.korvel.metainfo.xml")])
    check(net.returncode == 0 and "http" not in metainfo, "metainfo: appstreamcli validate, network allowed; no address",
          net.stdout + net.stderr)
    # The whole tree: the metainfo's file name, its desktop entry and icon together.
    tree = run(["appstreamcli", "validate-tree", "--no-net", "--pedantic", os.path.dirname(usr)])
    check(tree.returncode == 0, "metainfo: appstreamcli validate-tree --no-net", tree.stdout + tree.stderr)
    page = os.path.join(usr, "share/man/man6/korvel.6")
    env = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
    man = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page], env=env)
    check(man.returncode == 0 and not man.stderr.strip(), "manual page: man -l without groff warnings", man.stderr)
    text = run(["man", "-l", page], env=dict(env, MANPAGER="cat", PAGER="cat")).stdout
    text = re.sub(r"\u2010\n\s*|-\n\s*(?=[a-z])", "", text.replace("\u2010", "-"))
    helped = run([os.path.join(usr, "games/korvel"), "--help"]).stdout
    options = sorted(set(re.findall(r"^  (--[a-z-]+)", helped, re.M)))
    missing = [o for o in options if o not in text]
    check(len(options) > 10 and not missing, "manual page: every option of --help", missing)
    check(helped.startswith("Usage: korvel "), "--help: the installed name", helped.splitlines()[:1])
    # The one-line summary, said alike by the help, the manual page, the menu entry and the metainfo.
    summary = helped.split("\n\n")[1].replace("\n", " ").rstrip(".")
    comment = re.search(r"^Comment=(.*)$", entry, re.M)
    meta_summary = re.search(r"<summary>(.*)</summary>", metainfo)
    name_line = re.search(r"^NAME\n\s+(.*?)\n\n", text, re.S | re.M)
    check(len(summary) > 20 and comment and comment.group(1) == summary and meta_summary and meta_summary.group(1) == summary
          and name_line and " ".join(name_line.group(1).split()).endswith("- " + summary),
          "one summary: --help, the desktop entry, the metainfo, the manual page's name",
          (summary, comment and comment.group(1), meta_summary and meta_summary.group(1), name_line and name_line.group(1)))
    flat = " ".join(text.split())
    for says, times in [("SEE ALSO", 1), ("Exit codes", 1), ("the song file, its name's case ignored", 1),
                        ("/usr/share/doc/korvel/usage.md", 1), ("Shift held on the closing screen", 1),
                        ("MAME's model", 1), ("Ken Silverman's", 1), ("Nuked OPL3", 1), ("DOSBox's OPL3", 1),
                        ("130", 1), ("203", 2), ("host option", 0), ("virtual time", 0), ("DOSBox Raw OPL", 0)]:
        check(flat.count(says) == times, f"manual page: {says!r} {times} times", flat.count(says))
    short = run([os.path.join(usr, "games/korvel"), "--headless", "-h", "--frames", "5"])
    check(short.returncode == 0 and short.stdout == helped, "-h among the options: the help, at once", short.stdout[:80])
    escaped = subprocess.run(["x\x1b[31m", "--no-such-option"], executable=os.path.join(usr, "games/korvel"),
                             capture_output=True, timeout=60)
    check(escaped.returncode == 2 and escaped.stderr.startswith(b"x\\x1B[31m: ") and b"\x1b" not in escaped.stderr,
          "the program's own name escaped in its messages", escaped.stderr)
    version = run([os.path.join(usr, "games/korvel"), "--version"]).stdout
    check(re.fullmatch(r"korvel \(korvel\) \d+\.\d+\.\d+\n", version) is not None, "--version: name and version", version)
    for size in (48, 64, 128, 256):
        with open(os.path.join(usr, f"share/icons/hicolor/{size}x{size}/apps/korvel.png"), "rb") as f:
            head = f.read(24)
        width, height = int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")
        check(head[:8] == b"\x89PNG\r\n\x1a\n" and (width, height) == (size, size), f"icon {size}x{size}", (width, height))


def main():
    build, source = (os.path.abspath(a) for a in sys.argv[1:3])
    if subprocess.run([os.path.join(source, "tools/setup.sh")]).returncode != 0:
        print("skipped: tools/setup.sh could not install the Debian tools")
        return 77
    absent = [t for t in TOOLS if shutil.which(t) is None]
    if absent:
        print(f"skipped: {', '.join(absent)} cannot be had here")
        return 77
    scratch = tempfile.mkdtemp(prefix="intro-test-install-")
    # The run as `nobody` goes through it to the installed tree.
    os.chmod(scratch, 0o755)
    try:
        staged = os.path.join(scratch, "stage")
        install(build, "/usr/local", destdir=staged)
        for relative in INSTALLED:
            check(os.path.lexists(os.path.join(staged, "usr/local", relative)), f"DESTDIR staging: {relative}")
        shutil.rmtree(staged)

        usr = os.path.join(scratch, "prefix/usr")
        install(build, usr)
        for relative in INSTALLED:
            check(os.path.lexists(os.path.join(usr, relative)), f"prefix: {relative}")
        validate(usr)
        links = run([sys.executable, os.path.join(source, "tests/docs_links_test.py"), "--installed", usr])
        check(links.returncode == 0, "every relative link of the installed guides resolves inside the install",
              "\n".join(l for l in links.stdout.splitlines() if l.startswith("BROKEN")))
        play_everywhere(scratch, usr, "in its prefix")
        search_everywhere(scratch, usr, "in its prefix")
        check_screensaver(usr, "in its prefix")
        moved = os.path.join(scratch, "moved/elsewhere")
        os.makedirs(os.path.dirname(moved))
        shutil.move(usr, moved)
        play_everywhere(scratch, moved, "moved")
        search_everywhere(scratch, moved, "moved")
        check_screensaver(moved, "moved")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
