#!/usr/bin/env bash
# The Windows preview tool, with the Windows DLL, under Wine, draws what the Linux build draws:
# one still frame from the example layout and the last of a short paced sequence on a grid.
# Needs build/windows (the tool and its DLL) and build/linux (the tool and preview_compare).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
windows=build/windows/tools/preview/kerbstitch-preview.exe
linux=build/linux/tools/preview/kerbstitch-preview
compare=build/linux/tests/preview/preview_compare
for file in "$windows" "$linux" "$compare"; do
  [[ -f "$file" ]] || { echo "windows_matches_linux: $file is missing (build the windows and linux presets)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/ks-preview-wine.XXXXXX")
trap 'rm -rf "$work"' EXIT
still=(--input "$root/examples/stage.png" --preset "$root/examples/stage.xml" --size 320x180 --set "Look=Star Fans")
moving=(--grid --size 160x90 --frames 3 --fps 15 --set "Stripe Speed=1" --set "Spoke Rotation=0.5" --set "Look=Ticket")

"$linux" "${still[@]}" --out "$work/linux_still.png" >/dev/null
"$linux" "${moving[@]}" --out "$work/linux_moving.png" >/dev/null 2>&1
bash scripts/wine-run "$windows" "${still[@]}" --out "$work/windows_still.png" \
  --- "$windows" "${moving[@]}" --out "$work/windows_moving.png"

"$compare" "$work/linux_still.png" "$work/windows_still.png" 1 0
"$compare" "$work/linux_moving_0002.png" "$work/windows_moving_0002.png" 1 0
