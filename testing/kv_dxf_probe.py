#!/usr/bin/env python3
"""Reads DXF files with the independent reader and prints what it saw as JSON.

Usage: kv_dxf_probe.py FILE...
       kv_dxf_probe.py --check FILE...
For each file: the DXF version it read, the findings of its audit (errors and fixes), the
layers (with colour, linetype and flags), linetypes (with their patterns), blocks with their
base points and entities, the model and paper space entities with their DXF attributes, the
VIEWPORT entities of every paper layout with their placement, view and status, and the drawing
properties of the HEADER section ("properties": the ones present, by variable name;
"custom_properties": the tag/value pairs in file order) and its arrowhead names ("arrows").
With --check it only reads and audits, and prints a line for each error of a file that is not
clean ("FILE: error"): the same verdict, at about half the cost of the full picture.
With --serve it answers checks on its standard input and output until they close, so that a test
process pays for starting the reader once: it says "ready", then each request is the count of
files on a line and one path per line, and each answer is "STATUS LENGTH" on a line and LENGTH
bytes of what --check would print (its standard error included).
Exits 1 when a file cannot be read or its audit finds errors, 2 when the reader is not installed
(the caller skips then).
"""
import contextlib
import io
import json
import math
import sys

try:
    import ezdxf
    from ezdxf.math import Vec2, Vec3
except ImportError:
    print("python3-ezdxf is not installed", file=sys.stderr)
    sys.exit(2)


def plain(value):
    if isinstance(value, (Vec2, Vec3)):
        return [plain(c) for c in value]
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, float) and not math.isfinite(value):
        return str(value)
    if isinstance(value, (int, float, str)) or value is None:
        return value
    return str(value)


def entity(e):
    attribs = {k: plain(v) for k, v in e.dxf.all_existing_dxf_attribs().items()
               if k not in ("handle", "owner")}
    return {"type": e.dxftype(), "attribs": attribs}


def viewport(layout, e):
    return {"layout": layout.name,
            "center": plain(e.dxf.center),
            "width": plain(e.dxf.width),
            "height": plain(e.dxf.height),
            "view_center": plain(e.dxf.get("view_center_point")),
            "view_height": plain(e.dxf.get("view_height")),
            "status": plain(e.dxf.get("status")),
            "id": plain(e.dxf.get("id"))}


def viewports(doc):
    return [viewport(layout, e)
            for layout in doc.layouts if not layout.is_modelspace
            for e in layout if e.dxftype() == "VIEWPORT"]


# The HEADER variables that carry the drawing properties.
PROPERTY_VARIABLES = ("$TITLE", "$SUBJECT", "$AUTHOR", "$KEYWORDS", "$COMMENTS",
                      "$LASTSAVEDBY", "$REVISIONNUMBER", "$HYPERLINKBASE")


# The HEADER variables that name arrowhead blocks.
ARROW_VARIABLES = ("$DIMBLK", "$DIMBLK1", "$DIMBLK2", "$DIMLDRBLK")


def probe(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    return {
        "file": path,
        "dxfversion": doc.dxfversion,
        "errors": [str(e.message) for e in auditor.errors],
        "fixes": [str(f.message) for f in auditor.fixes],
        "layers": sorted(layer.dxf.name for layer in doc.layers),
        "layerprops": {layer.dxf.name: {"color": layer.dxf.color,
                                        "linetype": layer.dxf.linetype,
                                        "flags": layer.dxf.flags}
                       for layer in doc.layers},
        "linetypepatterns": {lt.dxf.name: plain(lt.simplified_line_pattern())
                             for lt in doc.linetypes},
        "linetypes": sorted(lt.dxf.name for lt in doc.linetypes),
        "blocks": {b.name: [entity(e) for e in b]
                   for b in doc.blocks if not b.is_any_layout},
        "blockbases": {b.name: plain(b.block.dxf.base_point)
                       for b in doc.blocks if not b.is_any_layout},
        "modelspace": [entity(e) for e in doc.modelspace()],
        "paperspace": [entity(e) for e in doc.layouts.active_layout()],
        "viewports": viewports(doc),
        "properties": {name: plain(doc.header[name]) for name in PROPERTY_VARIABLES
                       if name in doc.header},
        "custom_properties": [[tag, value] for tag, value in doc.header.custom_vars],
        "arrows": {name: plain(doc.header[name]) for name in ARROW_VARIABLES
                   if name in doc.header},
    }


def audit_errors(path):
    try:
        return [str(e.message) for e in ezdxf.readfile(path).audit().errors]
    except Exception as error:  # the reader's own failure is the finding
        return ["unreadable: %s" % error]


def check(paths):
    failed = False
    for path in paths:
        for error in audit_errors(path):
            print("%s: %s" % (path, error))
            failed = True
    return 1 if failed else 0


def serve(requests, answers):
    answers.write(b"ready\n")
    answers.flush()
    while True:
        count = requests.readline()
        if not count:
            return 0
        paths = [requests.readline().decode("utf-8", "surrogateescape").rstrip("\n")
                 for _ in range(int(count))]
        said = io.StringIO()
        with contextlib.redirect_stdout(said), contextlib.redirect_stderr(said):
            status = check(paths)
        text = said.getvalue().encode("utf-8", "surrogateescape")
        answers.write(b"%d %d\n" % (status, len(text)) + text)
        answers.flush()


def main(paths):
    if paths[:1] == ["--check"]:
        return check(paths[1:])
    if paths == ["--serve"]:
        return serve(sys.stdin.buffer, sys.stdout.buffer)
    failed = False
    results = []
    for path in paths:
        try:
            result = probe(path)
        except Exception as error:  # the reader's own failure is the finding
            result = {"file": path, "errors": ["unreadable: %s" % error]}
        failed = failed or bool(result["errors"])
        results.append(result)
    json.dump(results, sys.stdout, indent=1, sort_keys=True)
    sys.stdout.write("\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
