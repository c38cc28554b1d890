#!/usr/bin/env bash
# A traced run of a small host that loads the plug-in with a preferences tree in a temporary
# $HOME/Documents and an explicit preset beside it. Every file the plug-in opens must be opened
# for reading only, it must open nothing outside the chosen folders, and nothing may be
# created, renamed or deleted by anyone in the process.
#
#   readonly_trace.sh HOST_PROGRAM PLUGIN_LIBRARY     (exit 77: no tracer here, skipped; with CI set, a
#                                                      missing strace or a denied trace fails)
set -uo pipefail
host=$1
plugin=$2

# Where CI is set scripts/deps has run, so a missing tracer is a missing install step: a failure.
if ! command -v strace >/dev/null; then
  echo "readonly_trace: strace is not installed (scripts/deps)"
  [[ -n "${CI:-}" ]] && exit 1
  exit 77
fi
# A check that cannot run is no pass where CI is set: the machine that runs it must allow tracing.
if ! strace -f -o /dev/null true 2>/dev/null; then
  echo "readonly_trace: this machine does not allow tracing"
  [[ -n "${CI:-}" ]] && exit 1
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ks-readonly.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
product="$work/home/Documents/Resolume Arena"
mkdir -p "$product/Preferences" "$product/Presets/Advanced Output" "$work/override"

preset() {  # preset NAME [WIDTH]: one screen with one rectangular slice called NAME, WIDTH (100) by 30
  local w=${2:-100}
  printf '<?xml version="1.0"?>\n<XmlState><ScreenSetup><screens><Screen><layers><Slice><Params>'
  printf '<Param name="Name" value="%s"/></Params><InputRect><v x="0" y="0"/><v x="%s" y="0"/>' "$1" "$w"
  printf '<v x="%s" y="30"/><v x="0" y="30"/></InputRect></Slice></layers></Screen></screens></ScreenSetup></XmlState>\n' "$w"
}
printf '<?xml version="1.0"?>\n<XmlState><ScreenSetup presetFile="stage"/></XmlState>\n' \
  >"$product/Preferences/AdvancedOutput.xml"
preset stage >"$product/Presets/Advanced Output/stage.xml"
preset older >"$product/Presets/Advanced Output/older.xml"
touch -d '2020-01-01' "$product/Presets/Advanced Output/older.xml"
preset override 40 >"$work/override/o.xml"  # drawn differently, so the host sees it arrive
chmod -R a-w "$work/home" "$work/override"  # a write would fail anyway; the trace shows any attempt

listing() { find "$work/home" "$work/override" -printf '%p %s %T@ %m\n' | sort; }
before=$(listing)

mkdir "$work/trace"
HOME="$work/home" MESA_SHADER_CACHE_DISABLE=true \
  strace -ff -qq -s 4096 -e trace=%file -o "$work/trace/t" "$host" "$plugin" "$work/override/o.xml"
rc=$?
if ((rc != 0)); then
  echo "readonly_trace: the host program failed ($rc)"
  exit 1
fi
after=$(listing)
if [[ "$before" != "$after" ]]; then
  echo "readonly_trace: the files changed:"
  diff <(echo "$before") <(echo "$after")
  exit 1
fi

python3 - "$work" "$work/trace" <<'EOF'
import os, re, sys

work, trace_dir = sys.argv[1], sys.argv[2]
documents = os.path.join(work, "home", "Documents")
override = os.path.join(work, "override")
writes = re.compile(r"^(creat|rename|renameat2?|unlink|unlinkat|mkdir|mkdirat|rmdir|link|linkat|symlink|symlinkat|"
                    r"truncate|chmod|fchmodat|chown|lchown|fchownat|utime|utimes|utimensat|futimesat|mknod|mknodat)\(")
opens = re.compile(r'^(open|openat|openat2)\((?:[^,]*, )?"((?:[^"\\]|\\.)*)", ([A-Z_|]+)')
path_arg = re.compile(r'"((?:[^"\\]|\\.)*)"')

problems, plugin_opens, plugin_threads, all_lines = [], [], 0, 0
for name in sorted(os.listdir(trace_dir)):
    lines = open(os.path.join(trace_dir, name), errors="replace").read().splitlines()
    all_lines += len(lines)
    # The plug-in's watcher is the one thread that looks into the documents folder.
    touches_work = any(not line.startswith("execve(") and
                       any(p.startswith(documents) or p.startswith(override) for p in path_arg.findall(line))
                       for line in lines)
    plugin_threads += touches_work
    for line in lines:
        if writes.match(line):
            problems.append("writes: " + line)
        m = opens.match(line)
        if m:
            path, flags = m.group(2), m.group(3)
            if any(f in flags for f in ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND")):
                problems.append("opened for writing: " + line)
            if touches_work and (path.startswith(documents) or path.startswith(override)):
                plugin_opens.append(path)
        if touches_work:
            # The threads that read the layout touch only the host's folders and the named preset.
            for p in path_arg.findall(line):
                if p.startswith("/") and not (p.startswith(documents) or p.startswith(override)):
                    problems.append("outside the chosen folders: " + line)

expected = [os.path.join(documents, "Resolume Arena", "Preferences", "AdvancedOutput.xml"),
            os.path.join(documents, "Resolume Arena", "Presets", "Advanced Output", "stage.xml"),
            os.path.join(override, "o.xml")]
for path in expected:
    if path not in plugin_opens:
        problems.append("never read: " + path)
for p in problems:
    print("readonly_trace: " + p)
print("readonly_trace: %d traced calls in %d threads; the plug-in's reading threads: %d, "
      "their opens: %d, all read-only; writes, creations, renames, deletions: %d"
      % (all_lines, len(os.listdir(trace_dir)), plugin_threads, len(plugin_opens), len(problems)))
sys.exit(1 if problems else 0)
EOF
