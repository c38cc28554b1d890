#!/usr/bin/env python3
"""Runs every command line the README shows for the built programs, as written, from a folder laid
out as a fresh clone is after scripts/preview (the examples, and the programs where scripts/preview
puts them), and checks that each ends well and writes what it names. The zip's README.txt shows
the same lines as Windows command lines: those must give the programs the same arguments.

usage: readme_commands_test.py SOURCE_DIR TOOLS_DIR
TOOLS_DIR is the build's tools folder (kerbstitch-slices, and preview/ with the plug-in beside
kerbstitch-preview); it stands in for build/linux-release/tools.
"""
import importlib.util
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

source, tools = sys.argv[1], os.path.abspath(sys.argv[2])
# The zip's own converter, so the Windows form of each command is the one README.txt shows.
found = importlib.util.spec_from_file_location("release_zip", os.path.join(source, "scripts", "release_zip.py"))
release_zip = importlib.util.module_from_spec(found)
found.loader.exec_module(release_zip)
failures = []
ran = 0


def check(what, condition):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def commands(readme):
    """The README's indented command lines that start one of the built programs."""
    previous = ""
    for line in readme.splitlines():
        if line.startswith("    build/") and (not previous.strip() or previous.startswith("    ")):
            yield line[4:].rstrip()
        previous = line


def written(args):
    """The files a preview command line says it writes."""
    value = {a: args[i + 1] for i, a in enumerate(args[:-1]) if a.startswith("--")}
    frames = int(value.get("--frames", "1"))
    if "--gallery" in value:
        return [os.path.join(value["--gallery"], "gallery.png")]
    if "--animation" in value:
        return [value["--animation"]]
    if "--out" in value:
        out = value["--out"]
        return [out] if frames == 1 else [out[:-4] + "_%04d.png" % k for k in (0, frames - 1)]
    return []


with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
    lines = list(commands(f.read()))
check("the README shows commands for the programs", len(lines) >= 5)
with tempfile.TemporaryDirectory() as clone:
    shutil.copytree(os.path.join(source, "examples"), os.path.join(clone, "examples"))
    os.makedirs(os.path.join(clone, "build", "linux-release"))
    os.symlink(tools, os.path.join(clone, "build", "linux-release", "tools"))
    os.makedirs(os.path.join(clone, "home", "Documents"))
    env = dict(os.environ, HOME=os.path.join(clone, "home"))
    for line in lines:
        args = shlex.split(line)
        r = subprocess.run(line, shell=True, cwd=clone, env=env, capture_output=True)
        ran += 1
        check("%s\n  exits %d: %s" % (line, r.returncode, r.stderr.decode("utf-8", "replace").strip()),
              r.returncode == 0)
        for name in written(args):
            check("%s\n  did not write %s" % (line, name), os.path.isfile(os.path.join(clone, name)))
        if "--animation" in args:
            continue  # the README leaves it out of the zip: the Windows program writes no animations
        shown = release_zip.windows_command(line, "test")
        expected = [a.replace("/", "\\") for a in args[1:]]
        check("%s\n  is shown on Windows as %s" % (line, shown), release_zip.windows_arguments(shown)[1:] == expected)
        check("%s\n  runs %s on Windows" % (line, shown.split()[0]), shown.split()[0].endswith(".exe"))

print("%d passed, %d failed" % (ran - len(set(f.split("\n")[0] for f in failures)), len(set(f.split("\n")[0] for f in failures))))
sys.exit(1 if failures else 0)
