#!/usr/bin/env python3
"""Runs kerbstitch-slices as a user would and checks its JSON, its messages and its exit codes.

usage: slices_tool_test.py TOOL FIXTURES_DIR PROJECT_VERSION
"""
import json
import locale
import os
import subprocess
import sys
import tempfile

tool, fixtures = sys.argv[1], os.path.join(sys.argv[2], "advanced_output")
version = sys.argv[3]
failures = []

# The runs below are in a comma-decimal locale; without it they would prove nothing about one.
# scripts/deps installs it, so where CI is set its absence is a failure, elsewhere a skip (77).
COMMA_LOCALE = "de_DE.UTF-8"
try:
    locale.setlocale(locale.LC_ALL, COMMA_LOCALE)
    comma = locale.localeconv()["decimal_point"] == ","
    locale.setlocale(locale.LC_ALL, "C")
except locale.Error:
    comma = False
if not comma:
    print("the locale %s with a decimal comma is not installed here; scripts/deps installs it" % COMMA_LOCALE)
    sys.exit(1 if os.environ.get("CI") else 77)


def check(what, condition):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    # A comma-decimal locale in the environment must change nothing.
    env = dict(os.environ, LC_ALL=COMMA_LOCALE)
    return subprocess.run([tool, *args], capture_output=True, env=env)


def fixture(name):
    return os.path.join(fixtures, name)


# One good file: everything a user reads from it.
r = run(fixture("stage.xml"))
check("stage.xml exits 0", r.returncode == 0)
check("stage.xml writes nothing on stderr", r.stderr == b"")
files = json.loads(r.stdout.decode("utf-8"))
check("one entry", len(files) == 1)
stage = files[0]
check("file named as given", stage["file"] == fixture("stage.xml"))
check("composition size", (stage["compWidth"], stage["compHeight"]) == (1920.5, 1080))
check("screen count", stage["screenCount"] == 2)
check("no preset file", stage["presetFile"] == "")
expected = [
    {"name": "Stage & Truss", "screen": 1, "enabled": True, "isRect": True,
     "points": [[0, 0], [960.25, 0], [960.25, 540], [0, 540]]},
    {"name": "Fl\u00e4che", "screen": 1, "enabled": False, "isRect": False,
     "points": [[200, 100], [300, 300], [100, 300]]},
    {"name": "Slice 3", "screen": 2, "enabled": True, "isRect": True,
     "points": [[1000, 0], [1920, 0], [1920, 1080], [1000, 1080]]},
]
orders = [s.pop("order", "missing") for s in stage["slices"]]
check("slices of stage.xml: %r" % stage["slices"], stage["slices"] == expected)

# Places in each slice order, for the two slices drawn: "Stage & Truss" is the top left quarter,
# centred 551 px from the composition's centre; "Slice 3" the right half, centred 500 px from it.
check("a disabled slice has no place: %r" % orders[1], orders[1] is None)
first, third = orders[0], orders[2]
check("every order listed: %r" % first, list(first) == [
    "Layout", "Left to Right", "Right to Left", "Top to Bottom", "Bottom to Top", "From Centre", "Random"])
for name, top_left_place in (("Layout", 0), ("Left to Right", 0), ("Right to Left", 1), ("Top to Bottom", 0),
                             ("Bottom to Top", 1), ("From Centre", 1)):
    check("%s: %r %r" % (name, first, third), (first[name], third[name]) == (top_left_place, 1 - top_left_place))
check("Random places both slices once: %r %r" % (first, third), {first["Random"], third["Random"]} == {0, 1})

# Names that need escaping, bytes that are not UTF-8, and small numbers still make valid JSON.
r = run(fixture("odd_names.xml"))
check("odd_names.xml exits 0", r.returncode == 0)
odd = json.loads(r.stdout.decode("utf-8"))[0]["slices"][0]
check("escaped name: %r" % odd["name"],
      odd["name"] == 'say "hi" \\ back\ttab\x01ctl \ufffd\ufffd raw \U0001F600')
check("small numbers read back exactly", odd["points"][1] == [1e-07, 0])

# The preferences file names the preset.
r = run(fixture("preferences.xml"))
check("preferences.xml exits 0", r.returncode == 0)
check("preset file named", json.loads(r.stdout)[0]["presetFile"] == "Stage")

# Bad files are named on stderr, the good ones still printed, and the exit status says so.
with tempfile.TemporaryDirectory() as tmp:
    big = os.path.join(tmp, "big.xml")
    with open(big, "wb") as f:
        f.truncate(48 * 1024 * 1024 + 1)
    missing = os.path.join(tmp, "missing.xml")
    r = run(fixture("not_advanced_output.xml"), fixture("stage.xml"), missing, big)
    err = r.stderr.decode("utf-8", "replace")
    check("failures exit 1", r.returncode == 1)
    check("good file still printed", [f["file"] for f in json.loads(r.stdout)] == [fixture("stage.xml")])
    check("not a document reported: " + err,
          "not_advanced_output.xml: not an Advanced Output document" in err)
    check("missing file reported with the reason: " + err,
          "missing.xml: cannot be opened: No such file or directory" in err)
    check("too large reported: " + err, "big.xml: is larger than 48 MiB" in err)

# Show files are named in every language; a folder is no file.
with tempfile.TemporaryDirectory() as tmp:
    named = os.path.join(tmp, "\u0421\u0446\u0435\u043d\u0430 B\u00fchne.xml")
    with open(fixture("stage.xml"), "rb") as src, open(named, "wb") as dst:
        dst.write(src.read())
    r = run(named, tmp)
    err = r.stderr.decode("utf-8", "replace")
    check("a folder exits 1", r.returncode == 1)
    check("the file named in any language is listed by its name",
          [f["file"] for f in json.loads(r.stdout.decode("utf-8"))] == [named])
    check("a folder is reported as one: " + err, tmp + ": is a folder, not a file" in err)

r = run(fixture("not_advanced_output.xml"))
check("only a bad file exits 1", r.returncode == 1)
check("only a bad file prints an empty list", json.loads(r.stdout) == [])

r = run()
check("no arguments exits 2", r.returncode == 2)
check("no arguments prints usage", b"usage: kerbstitch-slices FILE..." in r.stderr)

r = run("--help")
check("--help exits 0", r.returncode == 0)
check("--help prints the usage on stdout", r.stdout.startswith(b"usage: kerbstitch-slices FILE...") and r.stderr == b"")

r = run("--version")
check("--version exits 0", r.returncode == 0)
check("--version prints the project version", r.stdout == b"kerbstitch-slices " + version.encode() + b"\n")

print("%d checks failed" % len(failures) if failures else "all checks passed")
sys.exit(1 if failures else 0)
