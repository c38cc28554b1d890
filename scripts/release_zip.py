#!/usr/bin/env python3
"""Packs the Windows release zip with the same bytes on every run: fixed order, fixed times, fixed
attributes, and a read-me and checksum list made from the sources here.

usage: release_zip.py --version V --epoch SECONDS --out ZIP --readme README.md --license LICENSE
                      --changelog CHANGELOG.md --file NAME=PATH...
The files go into the folder Kerbstitch-V/ of the zip in the order given, then README.txt (the
README's sections for users, as plain text for Windows), CHANGES.txt (this version's part of the
changelog), LICENSE.txt and SHA256SUMS.
"""
import argparse
import hashlib
import io
import os
import re
import sys
import textwrap
import time
import zipfile

# The parts of the README a user of the zip needs, in this order.
USER_SECTIONS = [
    "Install it in the host",
    "Update or remove it",
    "Check the download",
    "Where the slices come from",
    "Polygon slices",
    "Parameters",
    "The preview tool",
    "Look at a slice file",
    "Troubleshooting",
]
WIDTH = 100

# The repository's own programs as the zip has them.
PROGRAMS = {
    "build/linux-release/tools/preview/kerbstitch-preview": "kerbstitch-preview.exe",
    "build/linux-release/tools/kerbstitch-slices": "kerbstitch-slices.exe",
}
# Words that belong to the repository and the build machine, not to the zip: a phrase in
# parentheses naming one is left out; anywhere else it stops the packaging, so that a README
# edit cannot ship build instructions to Windows users unnoticed.
REPOSITORY_ONLY = re.compile(
    r"BENCHMARKS\.md|CHANGELOG\.md|README\.md|CMakeLists\.txt|docs/|scripts/|build/|tests/|~/|"
    r"/usr/|/home/|/tmp/|\bcmake\b|\bapt(-get)?\b|\bsudo\b|\bLinux\b|Debian|Ubuntu|"
    r"at the top of this page|this page")
NO_BREAK = "\x00"
LEAVE_OUT, LEAVE_END = "<!-- zip: leave out -->", "<!-- zip: end -->"


def sections(markdown):
    """The README's title, its opening text, and its '## ' sections by title."""
    head, found, title = [], {}, None
    for line in markdown.splitlines():
        m = re.match(r"^## (.+)$", line)
        if m:
            title = m.group(1).strip()
            found[title] = []
        elif title is None:
            head.append(line)
        else:
            found[title].append(line)
    return head, found


def without_left_out(lines):
    out, skipping = [], False
    for line in lines:
        if line.strip() == LEAVE_OUT:
            skipping = True
        elif line.strip() == LEAVE_END:
            skipping = False
        elif not skipping:
            out.append(line)
    return out


def installed_from_the_zip(lines):
    """The install steps for someone who holds the zip already: its first step, getting the zip,
    is dropped and the others are numbered anew."""
    out, step, skipping = [], 0, False
    for line in lines:
        m = re.match(r"^(\d+)\. (.*)$", line)
        if m:
            skipping = m.group(1) == "1"
            if not skipping:
                step += 1
                line = "%d. %s" % (step, m.group(2))
        elif skipping and not line.startswith("   "):
            skipping = False
        if not skipping:
            out.append(line)
    return out


def windows_path(text):
    """A relative path of the repository as typed on Windows (examples/stage.xml -> examples\\...)."""
    if re.fullmatch(r"[\w.<>()*-]+(/[\w.<>()*-]*)+", text):
        return text.replace("/", "\\")
    return text


def inline(text):
    """Markdown inline marks as plain text."""
    text = re.sub(r"\[([^\]]+)\]\(#[^)]*\)", r"\1", text)          # links within the README
    text = re.sub(r"\[([^\]]+)\]\(([^)]+)\)", r"\1 (\2)", text)     # other links
    text = re.sub(r"\*\*([^*]+)\*\*", r"\1", text)
    # Spaces inside a code span do not break: a command in the text stays on one line.
    text = re.sub(r"`([^`]*)`", lambda m: windows_path(m.group(1)).replace(" ", NO_BREAK), text)
    return text


def drop_repository_phrases(text, where):
    """Leaves out parenthesised phrases about repository files; fails on any other mention."""
    def keep(m):
        return "" if REPOSITORY_ONLY.search(m.group(0)) else m.group(0)
    text = re.sub(r" ?\([^()]*\)", keep, text)
    found = REPOSITORY_ONLY.search(text)
    if found:
        sys.exit("release_zip: the README's %r section says %r, which means nothing to a user of the zip: "
                 "put it between %s and %s, or in parentheses" % (where, found.group(0), LEAVE_OUT, LEAVE_END))
    return text


def windows_command(line, where):
    """A command line of the README as typed in a command prompt in the unpacked folder."""
    words = line.split(" ", 1)
    if words[0] in PROGRAMS:
        words[0] = PROGRAMS[words[0]]
        line = " ".join(words)
        line = re.sub(r"(?<![\w\"])([\w.-]+(?:/[\w.-]+)+)", lambda m: m.group(1).replace("/", "\\"), line)
    if REPOSITORY_ONLY.search(line) or line.rstrip().endswith("\\") or "'" in line:
        sys.exit("release_zip: the README's %r section shows a command that is no Windows command line: %s"
                 % (where, line))
    return line


def windows_arguments(line):
    """The arguments a command prompt gives a program for a line without escapes: its words, the
    "quoted" parts of a word taken as they stand."""
    return [w.replace('"', "") for w in re.findall(r'(?:[^\s"]|"[^"]*")+', line)]


def table_cells(rows):
    """The cells of a Markdown table as plain text, the header row first, the rule row left out."""
    return [[inline(c.strip()).replace(NO_BREAK, " ") for c in row.strip().strip("|").split("|")]
            for row in rows if not re.fullmatch(r"\|?[\s|:-]+\|?", row.strip())]


def table(rows):
    """A Markdown table as aligned columns, or as a list when the columns do not fit."""
    cells = table_cells(rows)
    widths = [max(len(r[i]) for r in cells if i < len(r)) for i in range(len(cells[0]))]
    if sum(widths) + 2 * len(widths) <= WIDTH - 2:
        out = []
        for n, r in enumerate(cells):
            out.append("  " + "  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
            if n == 0:
                out.append("  " + "  ".join("-" * w for w in widths))
        return out
    out = []
    for r in cells[1:]:
        out += textwrap.wrap("; ".join("%s: %s" % (h, c) for h, c in zip(cells[0], r)), WIDTH,
                             initial_indent="- ", subsequent_indent="  ")
    return out


def parameter_lists(rows, name_width):
    """A parameter table as a plain-text list: name, kind with range or items, and default on one
    line, what it does below, all aligned."""
    cells = table_cells(rows)
    header, body = cells[0], cells[1:]
    if header[:5] != ["Parameter", "Kind", "Range or items", "Default", "What it does"]:
        sys.exit("release_zip: the parameter tables' columns are %r" % header)
    out = []
    for name, kind, values, default, what in body:
        summary = kind if values in ("any text", "press", "on, off") else "%s: %s" % (kind, values)
        if default != "-":
            summary += "; default " + default
        out += textwrap.wrap(summary, WIDTH, initial_indent="  " + name.ljust(name_width),
                             subsequent_indent=" " * (2 + name_width))
        out += textwrap.wrap(what, WIDTH, initial_indent=" " * (2 + name_width),
                             subsequent_indent=" " * (2 + name_width))
    return out


def plain(lines, where):
    """A README section as a text file reads in Notepad: paragraphs and list items re-flowed to
    WIDTH columns, tables aligned, commands as Windows command lines, no Markdown marks."""
    blocks = []  # (kind, lines)
    for line in without_left_out(lines):
        stripped = line.strip()
        if line.startswith("![") or stripped.startswith("<!--"):
            continue
        if not stripped:
            blocks.append(("blank", []))
        elif stripped.startswith("|"):
            if blocks and blocks[-1][0] == "table":
                blocks[-1][1].append(line)
            else:
                blocks.append(("table", [line]))
        elif line.startswith("#### "):
            blocks.append(("heading", [line[5:].strip()]))
        elif line.startswith("    ") and blocks and blocks[-1][0] == "code":
            blocks[-1][1].append(line[4:])
        elif line.startswith("    ") and (not blocks or blocks[-1][0] == "blank"):
            blocks.append(("code", [line[4:]]))
        elif re.match(r"^\s*([-*]|\d+\.) ", line):
            blocks.append(("item", [line]))
        elif blocks and blocks[-1][0] in ("item", "text"):
            blocks[-1][1].append(line)
        else:
            blocks.append(("text", [line]))

    # One column for the names of every parameter group.
    names = [b[1] for b in blocks if b[0] == "table"]
    name_width = 2 + max([len(r.strip().strip("|").split("|")[0].strip()) for t in names for r in t] or [0])
    out = []
    for kind, body in blocks:
        if kind == "blank":
            if out and out[-1]:
                out.append("")
        elif kind == "heading":
            out += [body[0], "~" * len(body[0])]
        elif kind == "table":
            out += parameter_lists(body, name_width) if where == "Parameters" else table(body)
        elif kind == "code":
            out += ["    " + windows_command(l.rstrip(), where) for l in body]
        else:
            first = body[0]
            m = re.match(r"^(\s*)([-*]|\d+\.) ", first) if kind == "item" else None
            lead = m.group(0) if m else ""
            indent = " " * len(lead)
            text = " ".join(l.strip() for l in body)
            text = drop_repository_phrases(inline(text[len(lead.strip()):].strip() if m else text), where)
            out += [l.replace(NO_BREAK, " ") for l in
                    textwrap.wrap(text, WIDTH, initial_indent=lead.replace("*", "-"), subsequent_indent=indent,
                                  break_long_words=False, break_on_hyphens=False)]
    while out and not out[0]:
        out.pop(0)
    while out and not out[-1]:
        out.pop()
    return out


def underlined(title, mark):
    return [title, mark * len(title)]


def user_readme(markdown, version, listing):
    head, found = sections(markdown)
    missing = [t for t in USER_SECTIONS if t not in found]
    if missing:
        sys.exit("release_zip: README.md has no section " + ", ".join(missing))
    lines = underlined("Kerbstitch %s for Windows (64-bit)" % version, "=") + [""]
    lines += plain([l for l in head if not l.startswith("# ")], "the opening")
    lines += [""] + underlined("In this folder", "-") + [""]
    lines += ["    " + name.replace("/", "\\") for name in listing]
    lines += ["", "gallery.png shows every look and every slice mode on the example stage. To try the",
              "preview yourself, open a command prompt in this folder and type:", "",
              "    kerbstitch-preview.exe --input examples\\stage.png --preset examples\\stage.xml --out preview.png"]
    for title in USER_SECTIONS:
        body = found[title]
        if title == "Install it in the host":
            body = installed_from_the_zip(body)
        lines += ["", ""] + underlined(title, "-") + [""] + plain(body, title)
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def changes_text(changelog, version):
    """This release's part of CHANGELOG.md (newest first, one '## <version>' heading each)."""
    _, found = sections(changelog)
    for title, body in found.items():
        if title.split()[0] in (version, "v" + version):
            text = ["Kerbstitch " + title, "=" * len("Kerbstitch " + title), ""] + plain(body, "changes")
            return ("\r\n".join(text) + "\r\n").encode("utf-8")
    sys.exit("release_zip: CHANGELOG.md has no section for version %s" % version)


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


# What the zip carries that is not text; every other file of it gets Windows line ends, since
# Notepad of older Windows shows a file of bare LFs as one line.
BINARY = (".dll", ".exe", ".png")


def is_text(name):
    return not name.lower().endswith(BINARY)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--epoch", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--readme", required=True)
    parser.add_argument("--license", required=True)
    parser.add_argument("--changelog", required=True)
    parser.add_argument("--file", action="append", default=[])
    args = parser.parse_args()

    entries = []  # (name in the folder, bytes)
    for entry in args.file:
        name, path = entry.split("=", 1)
        with open(path, "rb") as f:
            data = f.read()
        entries.append((name, crlf(data) if is_text(name) else data))
    names = [n for n, _ in entries] + ["README.txt", "CHANGES.txt", "LICENSE.txt", "SHA256SUMS"]
    with open(args.readme, encoding="utf-8") as f:
        entries.append(("README.txt", user_readme(f.read(), args.version, names)))
    with open(args.changelog, encoding="utf-8") as f:
        entries.append(("CHANGES.txt", changes_text(f.read(), args.version)))
    with open(args.license, "rb") as f:
        entries.append(("LICENSE.txt", crlf(f.read())))
    sums = "".join("%s *%s\r\n" % (hashlib.sha256(data).hexdigest(), name) for name, data in entries)
    entries.append(("SHA256SUMS", sums.encode("ascii")))

    # Zip times are local-time fields without a zone: the commit time in UTC, never before 1980.
    stamp = time.gmtime(max(args.epoch, 315532800))[:6]
    folder = "Kerbstitch-%s/" % args.version
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name, data in entries:
            info = zipfile.ZipInfo(folder + name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = (0o100755 if name.endswith((".exe", ".dll")) else 0o100644) << 16
            z.writestr(info, data, compresslevel=9)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "wb") as f:
        f.write(buffer.getvalue())


if __name__ == "__main__":
    main()
