#!/usr/bin/env python3
"""Reads DXF files with the independent reader and prints what it saw as JSON.

Usage: kv_dxf_probe.py FILE...
       kv_dxf_probe.py --check FILE...
For each file: the DXF version it read, the findings of its audit (errors, fixes, and apart the
fixes of what the reader had made itself, "readers_own_fixes": see readers_own), the
layers (with colour, linetype and flags), linetypes (with their patterns), blocks with their
base points and entities, the model and paper space entities with their DXF attributes, the
VIEWPORT entities of every paper layout with their placement, view and status, and the drawing
properties of the HEADER section ("properties": the ones present, by variable name;
"custom_properties": the tag/value pairs in file order) and its arrowhead names ("arrows").
With --check it only reads and audits, and prints a line for each error of a file that is not
clean ("FILE: error") and for each fix its audit made ("FILE: fix: what it mended"): the same
verdict, at about half the cost of the full picture.
With --serve it answers checks on its standard input and output until they close, so that a test
process pays for starting the reader once: it says "ready", then each request is the count of
files on a line and one path per line, and each answer is "STATUS LENGTH" on a line and LENGTH
bytes of what --check would print (its standard error included). A request "run N" instead runs
one of the tests' own Python scripts in this process (see run_script), which spares them a start
of Python and of the reader each.
Exits 1 when a file cannot be read or its audit finds errors or has to fix anything, 2 when the
reader is not installed (the caller skips then).
"""
import contextlib
import gc
import io
import json
import math
import os
import re
import runpy
import sys
import traceback

try:
    import ezdxf
except ImportError:
    print("python3-ezdxf is not installed", file=sys.stderr)
    sys.exit(2)


# The reader hands points and vectors as objects of its own vector types, known here by name
# only: nothing of its geometry is used.
VECTOR_TYPES = ("Vec2", "Vec3")


def plain(value):
    if type(value).__name__ in VECTOR_TYPES:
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


@contextlib.contextmanager
def no_cycle_collection():
    """Reading a drawing makes millions of objects that live as long as the document, and the
    cycle collector walks them again and again as they pile up, with nothing to free: a sixth to
    a third of a read. It runs again when the read is over and frees what the file left behind
    in its usual course (a collection forced after each file cost more than it saved)."""
    was_enabled = gc.isenabled()
    gc.disable()
    try:
        yield
    finally:
        if was_enabled:
            gc.enable()


def read_and_audit(path):
    with no_cycle_collection():
        doc = ezdxf.readfile(path)
        # The images the reader dropped while reading whose reactors it kept; its audit purges
        # them, so they are found before it runs.
        doc.kv_dropped_images = set()
        for reactor in doc.objects.query("IMAGEDEF_REACTOR"):
            owner = doc.entitydb.get(reactor.dxf.get("owner"))
            if owner is not None and owner.dxftype() == "IMAGE" and not owner.is_alive:
                doc.kv_dropped_images.add(reactor.dxf.owner.upper())
        return doc, doc.audit()


# Repairs the reader makes of its own doing. Reading a Release 12 file it makes a SEQEND
# of its own for every polyline and insert with attributes, and one made for those in a block
# gets no owner, so its audit deletes it again. It has a handle the reader gave it, at or above
# the file's $HANDSEED, which no object of the file holds (the reader does the same with the
# Release 12 files it writes itself).
OWN_SEQEND = re.compile(r"Deleted SEQEND\(#([0-9A-Fa-f]+)\) entity with invalid owner handle "
                        r"#None\.$")


# And one that follows from what it does without a word while reading: an IMAGE whose definition
# reference is null it drops, and then deletes the image's reactor for an owner that it no
# longer holds, though the file does.
OWN_REACTOR = re.compile(r"Deleted IMAGEDEF_REACTOR\(#[0-9A-Fa-f]+\) entity with invalid owner "
                         r"handle #([0-9A-Fa-f]+)\.$")


def readers_own(doc, message):
    found = OWN_SEQEND.match(message)
    if found:
        if doc.dxfversion != "AC1009":
            return False
        try:
            return int(found.group(1), 16) >= int(str(doc.header.get("$HANDSEED", "0")), 16)
        except ValueError:
            return False
    found = OWN_REACTOR.match(message)
    if found:
        return found.group(1).upper() in getattr(doc, "kv_dropped_images", ())
    return False


def audit_of(doc, auditor):
    """The audit's errors, the fixes it made to our file, and those it made of what it had made
    itself while reading (see readers_own), which say nothing of the file."""
    fixes = [str(f.message) for f in auditor.fixes]
    return {"errors": [str(e.message) for e in auditor.errors],
            "fixes": [f for f in fixes if not readers_own(doc, f)],
            "readers_own_fixes": [f for f in fixes if readers_own(doc, f)]}


def line_pattern(linetype):
    """The pattern as the file holds it: its total length (group 40), then the length of each
    element (group 49), dashes positive, gaps negative and dots zero."""
    tags = linetype.pattern_tags.tags
    return ([plain(t.value) for t in tags if t.code == 40] +
            [plain(t.value) for t in tags if t.code == 49])


def probe(path):
    doc, auditor = read_and_audit(path)
    audit = audit_of(doc, auditor)
    return {
        "file": path,
        "dxfversion": doc.dxfversion,
        "errors": audit["errors"],
        "fixes": audit["fixes"],
        "readers_own_fixes": audit["readers_own_fixes"],
        "layers": sorted(layer.dxf.name for layer in doc.layers),
        "layerprops": {layer.dxf.name: {"color": layer.dxf.color,
                                        "linetype": layer.dxf.linetype,
                                        "flags": layer.dxf.flags}
                       for layer in doc.layers},
        "linetypepatterns": {lt.dxf.name: line_pattern(lt) for lt in doc.linetypes},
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


def findings(result):
    """What the audit found in a file (a probe result or its "errors" and "fixes"): its errors,
    then each repair it had to make ("fix: ..."). A reader that must mend a file saw a fault in
    it, whether or not it calls it an error."""
    return list(result["errors"]) + ["fix: %s" % f for f in result.get("fixes", [])]


def audit_findings(path):
    try:
        return findings(audit_of(*read_and_audit(path)))
    except Exception as error:  # the reader's own failure is the finding
        return ["unreadable: %s" % error]


def check(paths):
    failed = False
    for path in paths:
        for finding in audit_findings(path):
            print("%s: %s" % (path, finding))
            failed = True
    return 1 if failed else 0


def run_script(folder, argv):
    """Runs a test's Python script here as python3 would run it in FOLDER with ARGV, and answers
    its exit status, standard output and standard error. Modules the script brought in from its
    own folder are forgotten afterwards, so the next script's namesakes load fresh."""
    out, err = io.BytesIO(), io.BytesIO()
    out_text = io.TextIOWrapper(out, encoding="utf-8", errors="surrogateescape", write_through=True)
    err_text = io.TextIOWrapper(err, encoding="utf-8", errors="surrogateescape", write_through=True)
    saved_argv, saved_path, saved_cwd = sys.argv, list(sys.path), os.getcwd()
    saved_modules = set(sys.modules)
    script_folder = os.path.dirname(os.path.abspath(argv[0]))
    status = 0
    try:
        if folder:
            os.chdir(folder)
        sys.argv = list(argv)
        sys.path.insert(0, script_folder)
        with contextlib.redirect_stdout(out_text), contextlib.redirect_stderr(err_text):
            try:
                runpy.run_path(argv[0], run_name="__main__")
            except SystemExit as end:
                if end.code is None:
                    status = 0
                elif isinstance(end.code, int):
                    status = end.code
                else:
                    print(end.code, file=sys.stderr)
                    status = 1
            except BaseException:  # what python3 prints for an uncaught exception, and exit 1
                traceback.print_exc()
                status = 1
    finally:
        sys.argv, sys.path[:] = saved_argv, saved_path
        os.chdir(saved_cwd)
        for name in set(sys.modules) - saved_modules:
            where = getattr(sys.modules[name], "__file__", None) or ""
            if where.startswith(script_folder + os.sep) or (folder and where.startswith(folder)):
                del sys.modules[name]
    out_text.flush()
    err_text.flush()
    return status, out.getvalue(), err.getvalue()


def serve(requests, answers):
    answers.write(b"ready\n")
    answers.flush()
    while True:
        count = requests.readline()
        if not count:
            return 0
        if count.startswith(b"run "):
            # "run N", the folder to run in (empty for this one), then the script and its
            # arguments, one per line; the answer is "STATUS OUT ERR" and those many bytes of each.
            lines = [requests.readline().decode("utf-8", "surrogateescape").rstrip("\n")
                     for _ in range(int(count[4:]) + 1)]
            status, out, err = run_script(lines[0], lines[1:])
            answers.write(b"%d %d %d\n" % (status, len(out), len(err)) + out + err)
            answers.flush()
            continue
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
        failed = failed or bool(findings(result))
        results.append(result)
    json.dump(results, sys.stdout, indent=1, sort_keys=True)
    sys.stdout.write("\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
