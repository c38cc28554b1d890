#!/usr/bin/env python3
"""The README.txt of the Windows zip as its reader meets it in Notepad: no Linux paths, no build
commands, no Markdown, no line over 100 columns, Windows line ends, one line for each command,
and every parameter of the README listed; and Windows line ends in every text file of the zip.

usage: readme_txt_check.py --zip ZIP        checks the README.txt packed in that zip
       readme_txt_check.py --source ROOT    packs a zip from the sources there (the programs as
                                            placeholders) and checks its README.txt
"""
import os
import re
import subprocess
import sys
import tempfile
import zipfile

LINUX_PATH = re.compile(r"(?<![\w\\])(~/|/usr/|/home/|/tmp/|/etc/|/opt/|\./)"
                        r"|\b(build|scripts|docs|tests|dist|out|examples)/"
                        r"|\b[\w.-]+/[\w.-]+\.(xml|png|jpg|webp|so|exe|dll|md|txt|sh|py)\b")
BUILD_COMMAND = re.compile(r"\b(cmake|ninja|make|apt-get|apt|sudo|gcc|g\+\+|mingw|bash|ctest|git)\b"
                           r"|scripts[/\\]\w+|\.sh\b|\bLinux\b|Debian|Ubuntu")
MARKDOWN = re.compile(r"^\s*\|.*\|\s*$|\|\s*-{3,}|^#{1,6} |\*\*|`|!\[|\]\(|<!--|^\s*```")


def problems(text, parameter_names):
    found = []
    if "\n" in text.replace("\r\n", ""):
        found.append("lines end in a bare LF, which Notepad of older Windows shows as one line")
    lines = text.split("\r\n")
    for n, line in enumerate(lines, 1):
        where = "README.txt:%d: %s" % (n, line)
        if len(line) > 100:
            found.append("%s\n  is %d columns wide (at most 100)" % (where, len(line)))
        for what, pattern in (("a Linux path", LINUX_PATH), ("a build command", BUILD_COMMAND),
                              ("Markdown", MARKDOWN)):
            m = pattern.search(line)
            if m:
                found.append("%s\n  has %s: %r" % (where, what, m.group(0)))
        if line.rstrip().endswith(" \\"):
            found.append("%s\n  continues a command on the next line" % where)
        command = re.match(r"^\s+(kerbstitch-\S+)", line)
        if command:
            if not command.group(1).endswith(".exe"):
                found.append("%s\n  runs %s, which the zip does not have" % (where, command.group(1)))
            if "--animation" in line:
                found.append("%s\n  uses --animation, which the Windows program refuses" % where)
            if "'" in line:
                found.append("%s\n  quotes with ', which a command prompt does not" % where)
    for required in ("certutil -hashfile", "Get-FileHash", "Polygon slices", "Troubleshooting",
                     "not signed", 'kerbstitch-slices.exe "C:\\Shows\\'):
        if required not in text:
            found.append("README.txt never says %r" % required)
    for name in parameter_names:
        if not re.search(r"^  %s  " % re.escape(name), text, re.M):
            found.append("README.txt does not list the parameter %r" % name)
    return found


def bare_line_ends(z):
    """Every file of the zip but the programs and pictures is text a reader may open in Notepad."""
    found = []
    for name in z.namelist():
        if name.endswith("/") or name.lower().endswith((".dll", ".exe", ".png")):
            continue
        data = z.read(name)
        if b"\n" not in data or b"\n" in data.replace(b"\r\n", b""):
            found.append("%s has lines that do not end in CR LF" % name)
    return found


def parameter_names(readme):
    block = readme.split("<!-- parameters:begin", 1)[1].split("<!-- parameters:end", 1)[0]
    names = []
    for line in block.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if line.startswith("|") and cells[0] not in ("Parameter", "") and not set(cells[0]) <= set("-:"):
            names.append(cells[0])
    return names


def packed_from_source(root, into):
    placeholders = []
    for name in ("Kerbstitch.dll", "kerbstitch-preview.exe", "kerbstitch-slices.exe"):
        path = os.path.join(into, name)
        with open(path, "wb") as f:
            f.write(b"MZ placeholder")
        placeholders += ["--file", "%s=%s" % (name, path)]
    version = re.search(r"project\(Kerbstitch VERSION ([\d.]+)",
                        open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8").read()).group(1)
    zip_path = os.path.join(into, "k.zip")
    subprocess.run([sys.executable, os.path.join(root, "scripts", "release_zip.py"), "--version", version,
                    "--epoch", "1700000000", "--out", zip_path, "--readme", os.path.join(root, "README.md"),
                    "--license", os.path.join(root, "LICENSE"), "--changelog", os.path.join(root, "CHANGELOG.md"),
                    *placeholders, "--file", "gallery.png=" + os.path.join(root, "docs", "gallery.png"),
                    "--file", "examples/stage.xml=" + os.path.join(root, "examples", "stage.xml")],
                   check=True)
    return zip_path


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("--zip", "--source"):
        sys.exit(__doc__)
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[2] if sys.argv[1] == "--source" else os.path.join(here, "..", "..")
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        names = parameter_names(f.read())
    with tempfile.TemporaryDirectory() as tmp:
        zip_path = packed_from_source(root, tmp) if sys.argv[1] == "--source" else sys.argv[2]
        with zipfile.ZipFile(zip_path) as z:
            readme = [n for n in z.namelist() if n.endswith("/README.txt")]
            changes = [n for n in z.namelist() if n.endswith("/CHANGES.txt")]
            if len(readme) != 1 or len(changes) != 1:
                sys.exit("readme_txt_check: the zip has no README.txt or no CHANGES.txt")
            text = z.read(readme[0]).decode("utf-8")
            found = problems(text, names) + [p.replace("README.txt", "CHANGES.txt")
                                             for p in problems(z.read(changes[0]).decode("utf-8"), [])
                                             if "never says" not in p]
            found += bare_line_ends(z)
    for p in found:
        print("FAIL:", p)
    print("%d passed, %d failed" % (1 if not found else 0, 1 if found else 0))
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
