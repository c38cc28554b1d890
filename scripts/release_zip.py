#!/usr/bin/env python3
"""Packs the Windows release zip with the same bytes on every run: fixed order, fixed times, fixed
attributes, and a read-me and checksum list made from the sources here.

usage: release_zip.py --version V --epoch SECONDS --out ZIP --readme README.md --license LICENSE
                      --file NAME=PATH...
The files go into the folder Kerbstitch-V/ of the zip in the order given, then README.txt,
LICENSE.txt and SHA256SUMS.
"""
import argparse
import hashlib
import io
import os
import re
import sys
import time
import zipfile

# The parts of the README a user of the zip needs, in this order.
USER_SECTIONS = [
    "Install it in the host",
    "Where the slices come from",
    "Parameters",
    "The preview tool",
    "Look at a slice file",
    "Troubleshooting",
]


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


def plain(lines):
    """Markdown as a text file reads: no pictures, no HTML comments, no surplus blank lines."""
    out = []
    for line in lines:
        if line.startswith("![") or line.startswith("<!--"):
            continue
        line = re.sub(r"\[([^\]]+)\]\(#[^)]*\)", r"\1", line)  # links within the README
        if not line.strip() and out and not out[-1].strip():
            continue
        out.append(line.rstrip())
    while out and not out[0].strip():
        out.pop(0)
    while out and not out[-1].strip():
        out.pop()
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


def user_readme(markdown, version, listing):
    head, found = sections(markdown)
    missing = [t for t in USER_SECTIONS if t not in found]
    if missing:
        sys.exit("release_zip: README.md has no section " + ", ".join(missing))
    lines = ["Kerbstitch %s for Windows (64-bit)" % version, "=" * len("Kerbstitch %s for Windows (64-bit)" % version), ""]
    lines += [l for l in plain(head) if not l.startswith("# ")]
    lines += ["", "", "In this folder", "-" * len("In this folder"), ""]
    lines += ["    " + name.replace("/", "\\") for name in listing]
    lines += ["", "Try the preview on the example stage, from a command prompt in this folder:", "",
              "    kerbstitch-preview.exe --input examples\\stage.png --preset examples\\stage.xml --out preview.png"]
    for title in USER_SECTIONS:
        body = plain(found[title])
        if title == "Install it in the host":
            body = installed_from_the_zip(body)
        lines += ["", "", title, "-" * len(title), ""] + body
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--epoch", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--readme", required=True)
    parser.add_argument("--license", required=True)
    parser.add_argument("--file", action="append", default=[])
    args = parser.parse_args()

    entries = []  # (name in the folder, bytes)
    for entry in args.file:
        name, path = entry.split("=", 1)
        with open(path, "rb") as f:
            entries.append((name, f.read()))
    names = [n for n, _ in entries] + ["README.txt", "LICENSE.txt", "SHA256SUMS"]
    with open(args.readme, encoding="utf-8") as f:
        entries.append(("README.txt", user_readme(f.read(), args.version, names)))
    with open(args.license, "rb") as f:
        entries.append(("LICENSE.txt", crlf(f.read())))
    sums = "".join("%s *%s\n" % (hashlib.sha256(data).hexdigest(), name) for name, data in entries)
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
