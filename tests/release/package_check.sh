#!/usr/bin/env bash
# The release package: scripts/package refuses a clone with uncommitted changes; run here and in a
# copy of the tree in another folder it gives the same bytes, with the SHA-256 beside the zip;
# the zip holds exactly the listed files and a README.txt for Windows; under Wine the packaged
# DLL, installed into a fresh prefix's extra effects folder, loads, draws and carries the project
# version, the packaged kerbstitch-preview.exe draws the example stage as the Linux build does,
# and every command line README.txt shows runs as written in the unpacked folder.
#
# The copy builds the Windows release from scratch in its own folder: that second build is the
# point of the test (build paths and link times must not reach the files), so it cannot reuse
# build/windows. Here scripts/package reuses build/windows, which scripts/check has built.
# Needs build/linux for the preview comparison.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
compare=build/linux/tests/preview/preview_compare
linux_preview=build/linux/tools/preview/kerbstitch-preview
for file in "$compare" "$linux_preview"; do
  [[ -f "$file" ]] || { echo "package_check: $file is missing (build the linux preset)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/ks-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

# A clone with a change it has not committed: refused, before anything is built.
git clone -q --no-hardlinks "$root" "$work/clone"
echo "# changed" >>"$work/clone/LICENSE"
if refusal=$(cd "$work/clone" && bash scripts/package --skip-deps 2>&1); then
  echo "package_check: scripts/package packed a tree with uncommitted changes" >&2
  exit 1
fi
grep -q "uncommitted changes" <<<"$refusal" ||
  { echo "package_check: the refusal does not say why: $refusal" >&2; exit 1; }
[[ ! -e "$work/clone/dist" ]] || { echo "package_check: the refused run wrote dist/" >&2; exit 1; }
rm -rf "$work/clone"

# This tree as it stands: a tree with changes is packed as such, and named so.
dirty=()
[[ -z "$(git status --porcelain --untracked-files=normal)" ]] || dirty=(--dirty)
first=$(bash scripts/package --skip-deps "${dirty[@]}" | sed -n 's/^package: //p')
[[ -f "$first" ]] || { echo "package_check: scripts/package named no zip" >&2; exit 1; }
echo "package_check: first  $first"
if ((${#dirty[@]})) && [[ "$first" != *-dirty-windows-x64.zip ]]; then
  echo "package_check: a zip of uncommitted changes is not named -dirty: $first" >&2
  exit 1
fi
[[ "$(cat "$first.sha256")" == "$(sha256sum "$first" | cut -d' ' -f1)  $(basename "$first")" ]] ||
  { echo "package_check: $first.sha256 is missing or wrong" >&2; exit 1; }

# The tree as it stands (tracked and new files, nothing ignored), in another folder.
mkdir "$work/elsewhere"
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
  [[ -e "$f" ]] && printf '%s\0' "$f"
done | tar -c --null -T - | tar -x -C "$work/elsewhere"
second=$(cd "$work/elsewhere" && bash scripts/package --skip-deps "${dirty[@]}" | sed -n 's/^package: //p')
echo "package_check: second $second"
[[ "$(basename "$first")" == "$(basename "$second")" ]] || { echo "package_check: zip names differ" >&2; exit 1; }
if ! cmp "$first" "$second"; then
  echo "package_check: the two packages differ" >&2
  exit 1
fi
echo "package_check: byte-identical, sha256 $(sha256sum "$first" | cut -d' ' -f1)"

version=$(basename "$first" | sed -n 's/^Kerbstitch-\(.*\)-windows-x64\.zip$/\1/p')
version=${version%-dirty}
unpacked="$work/unpacked"
python3 - "$first" "$version" "$unpacked" <<'PY'
import hashlib, sys, zipfile
zip_path, version, into = sys.argv[1:4]
folder = "Kerbstitch-%s/" % version
expected = [folder + n for n in (
    "Kerbstitch.dll", "kerbstitch-preview.exe", "kerbstitch-slices.exe", "examples/stage.xml",
    "examples/stage.png", "gallery.png", "README.txt", "CHANGES.txt", "LICENSE.txt", "SHA256SUMS")]
with zipfile.ZipFile(zip_path) as z:
    names = z.namelist()
    if sorted(names) != sorted(expected):
        sys.exit("package_check: the zip holds %s, not %s" % (names, expected))
    z.extractall(into)
    sums = z.read(folder + "SHA256SUMS").decode().splitlines()
    listed = {}
    for line in sums:
        digest, name = line.split(" *", 1)
        listed[name] = digest
    for name in expected:
        short = name[len(folder):]
        if short == "SHA256SUMS":
            continue
        if listed.get(short) != hashlib.sha256(z.read(name)).hexdigest():
            sys.exit("package_check: SHA256SUMS is wrong for " + short)
print("package_check: the zip holds exactly the %d listed files" % len(expected))
PY

python3 tests/release/readme_txt_check.py --zip "$first"

cmake --build --preset windows --target package_probe -j "${KS_JOBS:-$(nproc)}" >/dev/null
folder="$unpacked/Kerbstitch-$version"
still=(--input "$root/examples/stage.png" --preset "$root/examples/stage.xml" --size 320x180)
"$linux_preview" "${still[@]}" --out "$work/linux_still.png" >/dev/null
bash scripts/wine-run build/windows/tests/release/package_probe.exe "Z:${folder//\//\\}" \
  --- "$folder/kerbstitch-preview.exe" --input "$folder/examples/stage.png" --preset "$folder/examples/stage.xml" \
      --size 320x180 --out "$work/packaged_still.png" \
  --- "$folder/kerbstitch-slices.exe" --version
"$compare" "$work/linux_still.png" "$work/packaged_still.png" 8 0.002

# README.txt's command lines, typed in a command prompt in the unpacked folder (those naming the
# reader's own files under C:\Shows aside).
runs=()
while IFS= read -r line; do
  mapfile -t words < <(python3 -c 'import sys; sys.path.insert(0, "scripts"); import release_zip
print("\n".join(release_zip.windows_arguments(sys.argv[1])))' "$line")
  runs+=(--- "./${words[0]}" "${words[@]:1}")
  echo "package_check: README.txt shows: $line"
done < <(tr -d '\r' <"$folder/README.txt" | sed -n 's/^    \(kerbstitch-[a-z]*\.exe .*\)$/\1/p' | grep -v 'C:\\Shows')
((${#runs[@]} >= 10)) || { echo "package_check: README.txt shows too few command lines" >&2; exit 1; }
(cd "$folder" && bash "$root/scripts/wine-run" "${runs[@]:1}" >/dev/null)
[[ -f "$folder/anim/frame_0000.png" && -f "$folder/sheets/gallery.png" ]] ||
  { echo "package_check: README.txt's commands did not write their pictures" >&2; exit 1; }
echo "package_check: all passed"
