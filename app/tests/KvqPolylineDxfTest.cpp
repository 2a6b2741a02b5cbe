// POLYLINE records of every kind (2D with bulges and widths, 3D, polygon mesh, polyface mesh)
// written by another program (the independent DXF library's writer), converted by the program
// into Release 12, 14, 2000 and 2018 DXF and read back by that library: every polyline must come
// back with its kind, flags and vertices, and the independent audit must find nothing. The
// simple 2D polylines of the Release 12 source are read as lightweight polylines, so there they
// must come back with the same drawing in whichever form the target holds.

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvTestPaths.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqpolylinedxftest {

namespace {

const char* const kMakeFixtures = R"PY(
import sys, ezdxf
def make(version, path):
    doc = ezdxf.new(version)
    doc.layers.add("OUTLINE", color=3)
    msp = doc.modelspace()
    p = msp.add_polyline2d([(0, 0), (4, 0), (4, 3), (0, 3)], close=True,
                           dxfattribs={"layer": "OUTLINE", "elevation": (0, 0, 1.5),
                                       "default_start_width": 0.25, "default_end_width": 0.5})
    p.vertices[1].dxf.bulge = 0.5
    p.vertices[2].dxf.start_width = 1.0
    p.vertices[2].dxf.end_width = 2.0
    q = msp.add_polyline2d([(1, 1), (2, 2), (3, 1)], dxfattribs={"extrusion": (0, 0, -1), "color": 4})
    q.vertices[0].dxf.bulge = -1.0
    msp.add_polyline3d([(0, 0, 0), (1, 2, 3), (-2, 5, 1.25)], close=True)
    mesh = msp.add_polymesh((3, 2), dxfattribs={"flags": 32})
    for m in range(3):
        for n in range(2):
            mesh.set_mesh_vertex((m, n), (m, n, 0.25 * (m + n)))
    faces = msp.add_polyface()
    faces.append_faces([[(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)],
                        [(0, 0, 0), (1, 0, 0), (0.5, 0.5, 1)]])
    block = doc.blocks.new("FRAME")
    block.add_polyline2d([(0, 0), (1, 0), (1, 1)], close=True)
    msp.add_blockref("FRAME", (10, 10))
    doc.saveas(path)
folder = sys.argv[1]
for version in sys.argv[2:]:
    make(version, "%s/src_%s.dxf" % (folder, version))
)PY";

// argv: the probe, then lines "source|output". Prints one line per difference; exit 1 on any.
const char* const kCompare = R"PY(
import importlib.util, math, sys, ezdxf
spec = importlib.util.spec_from_file_location("kv_dxf_probe", sys.argv[1])
probe = importlib.util.module_from_spec(spec)
spec.loader.exec_module(probe)

def r(v):
    return round(float(v), 9)

def flat(e):
    # A 2D polyline's drawing, in the form a lightweight polyline holds it as well: each vertex's
    # own widths, else the polyline's defaults.
    d = e.dxf
    if e.dxftype() == "LWPOLYLINE":
        vertices = [([r(x), r(y)], r(b), r(s), r(t)) for x, y, s, t, b in e.get_points("xysetb")]
        return (d.flags & 1, d.get("color", 256), d.layer.upper(),
                [r(c) for c in d.get("extrusion", (0, 0, 1))], r(d.get("elevation", 0)), vertices)
    start, end = d.get("default_start_width", 0), d.get("default_end_width", 0)
    vertices = []
    for v in e.vertices:
        x = v.dxf
        s, t = x.get("start_width", -1), x.get("end_width", -1)
        vertices.append(([r(c) for c in list(x.location)[:2]], r(x.get("bulge", 0)),
                         r(s if s >= 0 else start), r(t if t >= 0 else end)))
    return (d.flags & 1, d.get("color", 256), d.layer.upper(),
            [r(c) for c in d.get("extrusion", (0, 0, 1))], r(d.elevation[2]), vertices)

def polylines(path, names=None):
    doc = ezdxf.readfile(path)
    found = []
    spaces = [doc.modelspace()] + [b for b in doc.blocks if not b.name.startswith("*")]
    for space in spaces:
        # Blocks the output has of its own (arrowheads) are not the source's.
        if names is not None and space.name.upper() not in names:
            continue
        for e in space:
            if e.dxftype() == "LWPOLYLINE":
                found.append((None, flat(e)))
                continue
            if e.dxftype() != "POLYLINE":
                continue
            d = e.dxf
            vertices = []
            for v in e.vertices:
                x = v.dxf
                if e.get_mode() == "AcDbPolyFaceMesh" and x.flags & 128 and not x.flags & 64:
                    vertices.append(("face", [x.get(k, 0) for k in ("vtx0", "vtx1", "vtx2", "vtx3")]))
                    continue
                # A 2D vertex lies at its polyline's elevation, which its Z is written as.
                at = list(x.location)[:2] if e.get_mode() == "AcDb2dPolyline" else list(x.location)
                vertices.append(([r(c) for c in at], r(x.get("bulge", 0)),
                                 r(x.get("start_width", -1)), r(x.get("end_width", -1)), x.flags))
            found.append(((e.get_mode(), d.flags, d.get("color", 256), d.layer.upper(),
                           [r(c) for c in d.get("extrusion", (0, 0, 1))],
                           r(d.elevation[2]), r(d.get("default_start_width", 0)),
                           r(d.get("default_end_width", 0)), d.get("m_count", 0), d.get("n_count", 0),
                           vertices),
                          flat(e) if e.get_mode() == "AcDb2dPolyline" else None))
    return found

problems = []
for line in open(sys.argv[2]).read().splitlines():
    source, output = line.split("|")
    out = probe.probe(output)
    for e in probe.findings(out):
        problems.append("%s: audit: %s" % (output, e))
    source_doc = ezdxf.readfile(source)
    names = set([source_doc.modelspace().name.upper()] + [b.name.upper() for b in source_doc.blocks])
    want, got = polylines(source), polylines(output, names)
    # A Release 12 source's simple 2D polylines are read as lightweight ones: the output holds
    # their drawing, in whichever form its version has.
    converted = source.endswith("_R12.dxf")
    if len(want) != len(got):
        problems.append("%s: %d polylines, read back %d" % (output, len(want), len(got)))
    for i, (w, g) in enumerate(zip(want, got)):
        same = w[0] is not None and w[0] == g[0]
        if not same and not (converted and w[1] is not None and w[1] == g[1]):
            problems.append("%s: polyline %d\n  wrote %r\n  read  %r" % (output, i, w, g))
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

}  // namespace

TEST(KvqPolylineDxf, EveryPolylineKindSurvivesEveryDxfVersion) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF writer";
  KvTempFolder temp;
  writeText(temp.path("make.py"), kMakeFixtures);
  const std::vector<const char*> sources = {"R12", "R2000", "R2018"};
  std::vector<std::string> make = {temp.path("make.py"), temp.folder()};
  make.insert(make.end(), sources.begin(), sources.end());
  const ProgramRun made = runPythonScript(temp, make);
  ASSERT_EQ(made.status, 0) << made.err;
  std::string manifest;
  for (const char* s : sources) {
    const std::string source = temp.path(std::string("src_") + s + ".dxf");
    for (const char* target : {"acad12", "acad14", "acad2000", "acad2018"}) {
      for (const bool binary : {false, true}) {
        // Binary files share the groups' code; two versions of them are enough.
        if (binary && std::string(target) != "acad12" && std::string(target) != "acad2018")
          continue;
        const std::string output =
            temp.path(std::string("out/") + s + "_" + target + (binary ? "_bin" : "") + ".dxf");
        std::vector<std::string> args = {"/InFile", source, "/OutFile", output, "/OutVer", target};
        if (binary) args.push_back("/BinDXF");
        const ProgramRun run = runProgram(temp, args);
        ASSERT_EQ(run.status, kExitConverted) << s << " -> " << target << "\n"
                                              << run.out << run.err;
        EXPECT_FALSE(neededRecovery(run.err)) << s << " -> " << target << " needed the recovery:\n"
                                              << run.err;
        manifest += source + "|" + output + "\n";
      }
    }
  }
  writeText(temp.path("manifest.txt"), manifest);
  writeText(temp.path("compare.py"), kCompare);
  const ProgramRun compared = runPythonScript(temp, {temp.path("compare.py"), kvDxfProbePath(), temp.path("manifest.txt")});
  std::cout << compared.out;
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
}

}  // namespace kvqpolylinedxftest
