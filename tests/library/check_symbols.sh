#!/usr/bin/env bash
# Checks what the plug-in library shows a host: it exports exactly plugMain and SetLogCallback,
# and a Windows DLL imports nothing but Windows system DLLs (the runtime is linked in).
# Usage: check_symbols.sh LIBRARY
set -euo pipefail
lib=$1
fail() { echo "check_symbols: $lib: $*" >&2; exit 1; }
[[ -f "$lib" ]] || fail "missing"

case "$lib" in
  *.dll)
    dump=$(x86_64-w64-mingw32-objdump -p "$lib")
    # The names follow the "[Ordinal/Name Pointer] Table" heading, one per line, up to a blank line.
    exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^$/ {on=0} on {print $NF}' <<<"$dump" | sort | tr '\n' ' ')
    imports=$(grep -E '^\s+DLL Name:' <<<"$dump" | awk '{print tolower($3)}' | sort -u)
    allowed='^(kernel32|user32|gdi32|shell32|ole32|oleaut32|advapi32|msvcrt|ucrtbase|ws2_32|api-ms-win-[a-z0-9-]+)\.dll$'
    while read -r dll; do
      [[ -z "$dll" ]] && continue
      [[ "$dll" =~ $allowed ]] || fail "imports $dll, which is not a Windows system DLL"
    done <<<"$imports"
    ;;
  *)
    exports=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWwDdBbRrVviu]$/ {print $3}' | sort | tr '\n' ' ')
    ;;
esac

[[ "$exports" == "SetLogCallback plugMain " ]] || fail "exports [$exports], expected exactly plugMain and SetLogCallback"
echo "check_symbols: $lib exports plugMain and SetLogCallback only${imports:+; imports $(tr '\n' ' ' <<<"$imports")}"
