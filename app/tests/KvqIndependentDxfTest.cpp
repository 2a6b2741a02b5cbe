// Drawings written by another program (the independent DXF library's writer), in every version it
// writes, converted by the program into every DXF version, and read back by that library: the
// entities, layers, linetypes and blocks must come out with the values they went in with.

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvTestPaths.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqindependentdxftest {

namespace {

// The versions the independent writer makes, with the program's name of the same version.
struct SourceVersion {
  const char* writerName;
  const char* programName;
};
constexpr SourceVersion kSources[] = {
    {"R12", "acad12"},     {"R2000", "acad2000"}, {"R2004", "acad2004"}, {"R2007", "acad2007"},
    {"R2010", "acad2010"}, {"R2013", "acad2013"}, {"R2018", "acad2018"},
};

// Every DXF version the program writes, and the version the independent reader says a file of
// it holds (it reads Release 13 and 14 files as 2000 ones).
struct TargetVersion {
  const char* programName;
  const char* readAs;
};
constexpr TargetVersion kTargets[] = {
    {"acad12", "AC1009"},   {"acad13", "AC1015"},   {"acad14", "AC1015"},
    {"acad2000", "AC1015"}, {"acad2004", "AC1018"}, {"acad2007", "AC1021"},
    {"acad2010", "AC1024"}, {"acad2013", "AC1027"}, {"acad2018", "AC1032"},
};

// The fixture drawing: every entity kind the program has, with colours, linetypes, thickness and
// a reversed normal set on some, on layers of their own colours and linetypes, and a block with
// entities inserted twice. ELLIPSE does not exist before Release 13.
const char* const kMakeFixtures = R"PY(
import sys, ezdxf
def make(version, path):
    doc = ezdxf.new(version)
    doc.linetypes.add("DASHED", pattern=[0.75, 0.5, -0.25], description="Dashed __ __ __")
    doc.linetypes.add("CENTER2", pattern=[1.125, 0.75, -0.125, 0.125, -0.125],
                      description="Center ____ _ ____")
    doc.layers.add("WALLS", color=1, linetype="DASHED")
    doc.layers.add("DOORS", color=5)
    doc.layers.add("FURNITURE", color=30, linetype="CENTER2")
    chair = doc.blocks.new("CHAIR", base_point=(0.5, 0.25, 0))
    chair.add_line((0, 0), (1, 0), dxfattribs={"layer": "0"})
    chair.add_circle((0.5, 0.5), 0.375, dxfattribs={"layer": "FURNITURE", "color": 3})
    chair.add_point((0.25, 0.75, 0.5))
    msp = doc.modelspace()
    msp.add_line((0, 0, 0), (10.25, 4.5, 1.125), dxfattribs={"layer": "WALLS"})
    msp.add_line((-3.5, 2, 0), (7, -1.75, 0), dxfattribs={
        "layer": "WALLS", "color": 2, "linetype": "CENTER2", "thickness": 0.5})
    msp.add_point((1.5, 2.5, 3.5), dxfattribs={"layer": "DOORS"})
    msp.add_circle((4, 5, 0), 2.25, dxfattribs={"layer": "DOORS", "color": 6})
    msp.add_circle((0, 0, 2), 1.5, dxfattribs={"layer": "FURNITURE", "extrusion": (0, 0, -1)})
    msp.add_arc((2, 3, 0), 1.75, 30, 210, dxfattribs={"layer": "WALLS"})
    if version != "R12":
        msp.add_ellipse((5, 5, 0), (3, 1, 0), 0.5, 0.25, 4.5, dxfattribs={"layer": "FURNITURE"})
    msp.add_solid([(0, 0), (2, 0), (0, 1), (2, 1.5)], dxfattribs={"layer": "DOORS", "color": 4})
    msp.add_trace([(3, 0), (5, 0), (3, 1), (5, 1)], dxfattribs={"layer": "WALLS"})
    msp.add_3dface([(0, 0, 0), (1, 0, 0.5), (1, 1, 1), (0, 1, 0.25)],
                   dxfattribs={"layer": "FURNITURE", "invisible": 5})
    msp.add_blockref("CHAIR", (6, 7, 0), dxfattribs={
        "layer": "FURNITURE", "xscale": 2, "yscale": 1.5, "zscale": 1, "rotation": 45})
    msp.add_blockref("CHAIR", (-2, -3, 0), dxfattribs={"layer": "DOORS"})
    msp.add_text("Door 1", dxfattribs={"layer": "DOORS", "height": 0.75, "rotation": 30,
                                       "width": 0.8, "oblique": 15})
    doc.saveas(path)
folder = sys.argv[1]
for version in sys.argv[2:]:
    make(version, "%s/src_%s.dxf" % (folder, version))
)PY";

// Compares each written file with its source through the probe's view of both. argv: the probe,
// then a manifest of lines "source|output|version the reader must report|version written". Prints
// one line per difference and exits 1 when there is any.
const char* const kCompare = R"PY(
import importlib.util, math, sys
spec = importlib.util.spec_from_file_location("kv_dxf_probe", sys.argv[1])
probe = importlib.util.module_from_spec(spec)
spec.loader.exec_module(probe)

# The values an entity keeps whatever the version, with the value an absent one stands for.
PORTABLE = {
    "layer": None, "color": 256, "linetype": "BYLAYER", "thickness": 0.0,
    "extrusion": [0.0, 0.0, 1.0], "invisible": 0,
    "start": None, "end": None, "location": None, "center": None, "radius": None,
    "start_angle": None, "end_angle": None, "major_axis": None, "ratio": None,
    "start_param": None, "end_param": None,
    "vtx0": None, "vtx1": None, "vtx2": None, "vtx3": None,
    "name": None, "insert": None, "xscale": 1.0, "yscale": 1.0, "zscale": 1.0, "rotation": 0.0,
    "column_count": 1, "row_count": 1, "column_spacing": 0.0, "row_spacing": 0.0,
    "text": None, "height": None, "width": 1.0, "oblique": 0.0, "text_generation_flag": 0,
    "halign": 0, "valign": 0,
}
# Release 12 has no ellipse: a polyline through its points stands in its place, whose values
# are not the ellipse's.
REPLACED_IN = {"AC1009": {"ELLIPSE": "POLYLINE"}}

def same(a, b):
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-12)
    if isinstance(a, str) and isinstance(b, str):
        return a.upper() == b.upper()
    return a == b

def compare_entities(where, want, got, problems):
    if [e["type"] for e in want] != [e["type"] for e in got]:
        problems.append("%s: entity kinds %s, read back %s" % (
            where, [e["type"] for e in want], [e["type"] for e in got]))
        return
    for i, (w, g) in enumerate(zip(want, got)):
        if w["attribs"] is None:
            continue
        for key, default in PORTABLE.items():
            a = w["attribs"].get(key, default)
            b = g["attribs"].get(key, default)
            if not same(a, b):
                problems.append("%s: %s #%d %s: %r, read back %r" % (where, w["type"], i, key, a, b))

sources = {}
problems = []
for line in open(sys.argv[2]).read().splitlines():
    source, output, version, written = line.split("|")
    if source not in sources:
        sources[source] = probe.probe(source)
    src = sources[source]
    where = output
    try:
        out = probe.probe(output)
    except Exception as error:
        problems.append("%s: unreadable: %s" % (where, error))
        continue
    if out["dxfversion"] != version:
        problems.append("%s: version %s, expected %s" % (where, out["dxfversion"], version))
    for e in probe.findings(out):
        problems.append("%s: audit: %s" % (where, e))
    # Release 14 and older files hold their record names in capitals.
    upper_layers = {k.upper(): v for k, v in out["layerprops"].items()}
    for name, props in src["layerprops"].items():
        got = upper_layers.get(name.upper())
        if got is None:
            problems.append("%s: layer %s missing" % (where, name))
        elif not all(same(props[k], got.get(k)) for k in props):
            problems.append("%s: layer %s %r, read back %r" % (where, name, props, got))
    upper_patterns = {k.upper(): v for k, v in out["linetypepatterns"].items()}
    for name, pattern in src["linetypepatterns"].items():
        if name.upper() not in upper_patterns:
            problems.append("%s: linetype %s missing" % (where, name))
        elif not same(pattern, upper_patterns[name.upper()]):
            problems.append("%s: linetype %s %r, read back %r" % (
                where, name, pattern, upper_patterns[name.upper()]))
    # Reading a Release 13 or 14 file, the reader upgrades it and adds its arrow blocks.
    added = {n for n in out["blocks"] if n not in src["blocks"]}
    if written in ("acad13", "acad14"):
        added = {n for n in added if not n.startswith("_")}
    if any(n not in out["blocks"] for n in src["blocks"]) or added:
        problems.append("%s: blocks %s, read back %s" % (where, sorted(src["blocks"]), sorted(out["blocks"])))
    for name in src["blocks"]:
        if name in out["blocks"]:
            if not same(src["blockbases"][name], out["blockbases"][name]):
                problems.append("%s: block %s base %r, read back %r" % (
                    where, name, src["blockbases"][name], out["blockbases"][name]))
            compare_entities(where + " block " + name, src["blocks"][name], out["blocks"][name], problems)
    replaced = REPLACED_IN.get(version, {})
    want = [{"type": replaced[e["type"]], "attribs": None} if e["type"] in replaced else e
            for e in src["modelspace"]]
    compare_entities(where + " model space", want, out["modelspace"], problems)
    compare_entities(where + " paper space", src["paperspace"], out["paperspace"], problems)
# The records of each source that its conversion to its own version has fewer of, by record
# name as the ASCII file lists them: what the program left out (informative; the values above
# are what must hold).
def records(path):
    lines = open(path, encoding="utf-8", errors="replace").read().splitlines()
    counts = {}
    for i in range(0, len(lines) - 1, 2):
        if lines[i].strip() == "0":
            counts[lines[i + 1].strip()] = counts.get(lines[i + 1].strip(), 0) + 1
    return counts
for line in open(sys.argv[2]).read().splitlines():
    source, output, version, written = line.split("|")
    if output.endswith("_same.dxf"):
        had, kept = records(source), records(output)
        lost = ["%s %d of %d" % (n, had[n] - kept.get(n, 0), had[n])
                for n in sorted(had) if had[n] > kept.get(n, 0)]
        print("records left out of %s: %s" % (source.rsplit("/", 1)[-1], ", ".join(lost) or "none"))
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

}  // namespace

TEST(KvqIndependentDxf, EveryVersionConvertsToEveryVersionWithTheSameContents) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF writer";
  KvTempFolder temp;
  writeText(temp.path("make.py"), kMakeFixtures);
  std::vector<std::string> make = {temp.path("make.py"), temp.folder()};
  for (const SourceVersion& s : kSources)
    make.push_back(s.writerName);
  const ProgramRun made = runPythonScript(temp, make);
  ASSERT_EQ(made.status, 0) << made.err;

  std::string manifest;
  std::map<std::string, std::string> recoveries;
  for (const SourceVersion& s : kSources) {
    const std::string source = temp.path(std::string("src_") + s.writerName + ".dxf");
    for (const TargetVersion& t : kTargets) {
      // ASCII in every version; binary in the source's own version and in Release 12.
      const bool sameVersion = std::string(t.programName) == s.programName;
      const bool release12 = std::string(t.programName) == "acad12";
      for (const bool binary : {false, true}) {
        if (binary && !sameVersion && !release12) continue;
        const std::string output =
            temp.path(std::string("out/") + s.writerName + "_" + t.programName +
                      (binary ? "_bin" : "") + (sameVersion && !binary ? "_same" : "") + ".dxf");
        std::vector<std::string> args = {"/InFile", source,    "/OutFile",
                                         output,    "/OutVer", t.programName};
        if (binary) args.push_back("/BinDXF");
        const ProgramRun run = runProgram(temp, args);
        ASSERT_EQ(run.status, kExitConverted) << s.writerName << " -> " << t.programName << "\n"
                                              << run.out << run.err;
        // A load that needed the recovery says why on the error output; whether it did is the
        // same for every target.
        if (neededRecovery(run.err)) recoveries[s.writerName] = run.err;
        manifest += source + "|" + output + "|" + t.readAs + "|" + t.programName + "\n";
      }
    }
  }
  for (const SourceVersion& s : kSources) {
    const std::string& note = recoveries[s.writerName];
    std::cout << "[ fixture  ] " << s.writerName << ": "
              << (note.empty() ? std::string("loaded without recovery\n") : note);
    // Every class these files hold exists: each must load as it is, without the recovery.
    EXPECT_TRUE(note.empty()) << s.writerName << " needed the recovery:\n" << note;
  }

  writeText(temp.path("manifest.txt"), manifest);
  writeText(temp.path("compare.py"), kCompare);
  const ProgramRun compared = runPythonScript(temp, {temp.path("compare.py"), kvDxfProbePath(), temp.path("manifest.txt")});
  std::cout << compared.out;
  EXPECT_EQ(compared.status, 0) << compared.err;
}

}  // namespace kvqindependentdxftest
