#!/usr/bin/env bash
# Makes app/qm/qm-link-order.txt again: the functions that starting qm and converting a small
# drawing run, which the Release link places together at the front of the program's code (see
# app/CMakeLists.txt). Run it with the Release qm that scripts/convert.sh builds (clang) when the
# engine has changed much; a gcc build names its static initializers and inlines otherwise, and
# its list leaves much of a clang build's start out of order:
#   ./scripts/qm-link-order.sh build/release/app/qm
# It needs valgrind and python3. The drawing is made here: lines, circles, arcs, points, texts and
# block references on a few layers, converted between DXF 2018 and DWG 2018 each way, and from
# Release 12 DXF.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qm="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$work/r12.dxf" <<'EOF'
import sys
out = []
def g(code, value): out.append("%d\n%s\n" % (code, value))
def point(code, x, y, z): g(code, "%.6f" % x); g(code + 10, "%.6f" % y); g(code + 20, "%.6f" % z)
layers = ["WALLS", "DOORS", "TEXT"]
blocks = ["CHAIR", "DESK"]
def entity(i):
    x, y, layer = i % 20 * 1.5, i // 20 * 0.5, layers[i % 3]
    kind = i % 6
    if kind == 0: g(0, "LINE"); g(8, layer); point(10, x, y, 0); point(11, x + 1, y + 0.5, 0)
    elif kind == 1: g(0, "CIRCLE"); g(8, layer); g(62, 1 + i % 7); point(10, x, y, 0); g(40, 0.5)
    elif kind == 2:
        g(0, "ARC"); g(8, layer); point(10, x, y, 0); g(40, 1.5); g(50, i % 360); g(51, (i + 90) % 360)
    elif kind == 3: g(0, "INSERT"); g(8, layer); g(2, blocks[i % 2]); point(10, x, y, 0); g(50, i % 90)
    elif kind == 4: g(0, "TEXT"); g(8, layer); point(10, x, y, 0); g(40, 0.25); g(1, "Label %d" % i)
    else: g(0, "POINT"); g(8, layer); point(10, x, y, 0)
g(0, "SECTION"); g(2, "HEADER"); g(9, "$ACADVER"); g(1, "AC1009"); g(0, "ENDSEC")
g(0, "SECTION"); g(2, "TABLES"); g(0, "TABLE"); g(2, "LAYER"); g(70, len(layers))
for n, layer in enumerate(layers): g(0, "LAYER"); g(2, layer); g(70, 0); g(62, n + 1); g(6, "CONTINUOUS")
g(0, "ENDTAB"); g(0, "ENDSEC")
g(0, "SECTION"); g(2, "BLOCKS")
for b, name in enumerate(blocks):
    g(0, "BLOCK"); g(8, "0"); g(2, name); g(70, 0); point(10, 0, 0, 0)
    for e in range(5):
        if e != 3: entity(e)
    g(0, "ENDBLK"); g(8, "0")
g(0, "ENDSEC"); g(0, "SECTION"); g(2, "ENTITIES")
for i in range(300): entity(i)
g(0, "ENDSEC"); g(0, "EOF")
open(sys.argv[1], "w").write("".join(out))
EOF

"$qm" /InFile "$work/r12.dxf" /OutFile "$work/in.dxf" /OutVer acad2018 /Hide >/dev/null
"$qm" /InFile "$work/r12.dxf" /OutFile "$work/in.dwg" /OutVer acad2018 /Hide >/dev/null
for run in in.dxf:dxf in.dxf:dwg in.dwg:dxf in.dwg:dwg r12.dxf:dxf; do
  from=${run%:*} to=${run#*:}
  valgrind --tool=callgrind --demangle=no --dump-instr=no \
    --callgrind-out-file="$work/profile.$from.$to" \
    "$qm" /InFile "$work/$from" /OutFile "$work/out.$from.$to" /OutVer acad2018 /Hide \
    >/dev/null 2>&1
done

# The functions of qm itself that the profiles saw, those of every conversion first.
python3 - "$qm" "$work"/profile.* >"$root/app/qm/qm-link-order.txt" <<'EOF'
import collections, re, sys
program = sys.argv[1]
runs = collections.Counter()
for path in sys.argv[2:]:
    objects, functions, seen = {}, {}, set()
    current = called = None
    for line in open(path, errors="replace"):
        line = line.rstrip("\n")
        m = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line)
        if m:
            kind, number, name = m.groups()
            if name: objects[number] = name
            if kind == "ob": current = objects.get(number)
            else: called = objects.get(number)
            continue
        m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line)
        if not m: continue
        kind, number, name = m.groups()
        if name: functions[number] = name
        owner = current if kind == "fn" else (called or current)
        if kind == "cfn": called = None
        # Callgrind names each level of a recursion apart ("f'2"); the program has one f.
        name = re.sub(r"'\d+$", "", functions.get(number, ""))
        if owner == program and name and not name.startswith("0x") and not name.startswith("("):
            seen.add(name)
    runs.update(seen)
for name, count in sorted(runs.items(), key=lambda item: (-item[1], item[0])):
    print(name)
EOF
wc -l "$root/app/qm/qm-link-order.txt"
