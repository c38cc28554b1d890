#!/usr/bin/env bash
# The Windows preview tool, with the Windows DLL, under Wine, draws what the Linux build draws:
# one still frame from the example layout and the last of a short paced sequence on a grid whose
# corners move with the host's bar phase. Only the bar phase moves it, never the wall clock, so
# both sides draw the same frames however busy the machine is (the frame clock on each platform
# is the frame tests' business).
# Needs build/windows (the tool and its DLL) and build/linux (the tool and preview_compare).
#
#   windows_matches_linux.sh                 draws both sides (its own Wine session) and compares
#   windows_matches_linux.sh --wine-args DIR prints, one per line, the scripts/wine-run words that
#                                            draw the Windows side into DIR (for a session shared
#                                            with other programs)
#   windows_matches_linux.sh --from DIR      draws the Linux side and compares it with the Windows
#                                            frames already in DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
windows=build/windows/tools/preview/kerbstitch-preview.exe
linux=build/linux/tools/preview/kerbstitch-preview
compare=build/linux/tests/preview/preview_compare
still=(--input "$root/examples/stage.png" --preset "$root/examples/stage.xml" --size 320x180 --set "Look=Star Fans")
moving=(--grid --size 160x90 --frames 3 --fps 15 --set "Look=Ticket" --set "Stripe Speed=0" --set "Corner Animation=1"
        --set "BPM Sync=1 Beat" --set "Animation Spread=0.5")

wine_args() {  # wine_args DIR
  printf '%s\n' "$windows" "${still[@]}" --out "$1/windows_still.png" \
    --- "$windows" "${moving[@]}" --out "$1/windows_moving.png"
}

if [[ "${1:-}" == --wine-args ]]; then
  wine_args "${2:?windows_matches_linux: --wine-args needs a folder}"
  exit 0
fi

for file in "$windows" "$linux" "$compare"; do
  [[ -f "$file" ]] || { echo "windows_matches_linux: $file is missing (build the windows and linux presets)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/ks-preview-wine.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [[ "${1:-}" == --from ]]; then
  frames=${2:?windows_matches_linux: --from needs a folder}
else
  frames=$work
  mapfile -t args < <(wine_args "$frames")
  bash scripts/wine-run "${args[@]}"
fi
for file in windows_still.png windows_moving_0002.png; do
  [[ -f "$frames/$file" ]] || { echo "windows_matches_linux: the Windows side drew no $file" >&2; exit 1; }
done

"$linux" "${still[@]}" --out "$work/linux_still.png" >/dev/null
"$linux" "${moving[@]}" --out "$work/linux_moving.png" >/dev/null 2>&1

# The same DLL is held to 1 step everywhere.
"$compare" "$work/linux_still.png" "$frames/windows_still.png" 1 0
"$compare" "$work/linux_moving_0002.png" "$frames/windows_moving_0002.png" 1 0
