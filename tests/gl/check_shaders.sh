#!/usr/bin/env bash
# Compiles every shader stage the plug-in builds (written by shader_stages) with glslang as GLSL
# 4.10 core, links each program's stages, and validates the SPIR-V made from each stage.
#
#   check_shaders.sh PATH/TO/shader_stages
#
# Exit 77 (a skip) when the tools are missing on a developer's machine; a failure where CI is set,
# since scripts/deps installs them there.
set -uo pipefail
stages=${1:?usage: check_shaders.sh PATH/TO/shader_stages}

for tool in glslangValidator spirv-val; do
  if ! command -v "$tool" >/dev/null; then
    if [[ -n "${CI:-}" ]]; then
      echo "check_shaders: $tool is missing, and CI is set: scripts/deps should have installed it" >&2
      exit 1
    fi
    echo "check_shaders: $tool is not installed here; scripts/deps installs it" >&2
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/ks-shaders.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
"$stages" "$work" || { echo "check_shaders: shader_stages failed" >&2; exit 1; }

failed=0
# program: its vertex stage and fragment stage, as shader_stages lists them
mapfile -t programs <"$work/programs.txt"
if [[ ${#programs[@]} -eq 0 ]]; then
  echo "check_shaders: shader_stages listed no program" >&2
  exit 1
fi
for entry in "${programs[@]}"; do
  read -r name vertex fragment <<<"$entry"
  for stage in "$vertex" "$fragment"; do
    if [[ "$(head -n 1 "$work/$stage")" != "#version 410 core" ]]; then
      echo "check_shaders: $stage of $name does not start with #version 410 core" >&2
      failed=1
    fi
  done
  # The GLSL as the drivers get it, both stages linked: the interface between them must match.
  if ! (cd "$work" && glslangValidator -l "$vertex" "$fragment") >"$work/$name.log" 2>&1; then
    echo "check_shaders: $name does not compile or link as GLSL 4.10 core:" >&2
    cat "$work/$name.log" >&2
    failed=1
    continue
  fi
  # SPIR-V under OpenGL semantics, each stage on its own; plain uniforms get locations assigned.
  for stage in "$vertex" "$fragment"; do
    spv="$work/$name.${stage##*.}.spv"
    if ! glslangValidator -G --auto-map-locations --auto-map-bindings -o "$spv" "$work/$stage" \
        >"$work/$name.spv.log" 2>&1; then
      echo "check_shaders: $stage of $name makes no SPIR-V:" >&2
      cat "$work/$name.spv.log" >&2
      failed=1
    elif ! spirv-val --target-env opengl4.5 "$spv"; then
      echo "check_shaders: the SPIR-V of $stage of $name is not valid" >&2
      failed=1
    fi
  done
  echo "check_shaders: $name: $vertex + $fragment compile, link and validate"
done
exit "$failed"
