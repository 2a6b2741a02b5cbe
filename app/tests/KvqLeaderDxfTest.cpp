// Leaders, feature control frames and multilines written by another program (the independent
// DXF library's writer), converted by the program into DXF of Release 2018, 2000, 14 and 12 and
// into DWG of Releases 13 to 2000 and back, and read by that library: each keeps its values
// from Release 13 on; in Release 12 leaders, multilines and frames become inserts of blocks of
// their pieces (or their one piece).

#include <gtest/gtest.h>

#include <string>

#include "KvAppTestSupport.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqleaderdxftest {

namespace {

const char* const kMakeFixture = R"PY(
import sys, ezdxf
doc = ezdxf.new(sys.argv[2])
msp = doc.modelspace()
msp.add_leader([(0, 0, 0), (5, 5, 0), (8, 5, 0)], dxfattribs={"color": 1})
msp.add_leader([(10, 0, 0), (12, 3, 0), (15, 4, 0), (18, 4, 0)],
               dxfattribs={"path_type": 1, "has_arrowhead": 0})
msp.new_entity("TOLERANCE", dict(content="{\\Fgdt;j}%%v0.05%%vA", insert=(3, 4, 0),
                                 dimstyle="Standard"))
msp.new_entity("TOLERANCE", dict(content="{\\Fgdt;r}%%v0.1^J{\\Fgdt;n}%%v0.2",
                                 insert=(3, 9, 0), x_axis_vector=(0, 1, 0), dimstyle="Standard"))
msp.add_mline([(0, 20), (10, 20), (10, 30)])
m = msp.add_mline([(20, 20), (30, 20), (30, 30), (20, 32)], close=True,
                  dxfattribs={"scale_factor": 2.5, "justification": 0})
doc.saveas(sys.argv[1])
)PY";

// argv: source, output, "r12" when the output is Release 12. Prints each difference and exits
// 1 when there is any.
const char* const kCompare = R"PY(
import sys, ezdxf
from ezdxf import recover
src = ezdxf.readfile(sys.argv[1])
doc, auditor = recover.readfile(sys.argv[2])
problems = ["audit error %s" % e.message for e in auditor.errors]
def of(d, kind):
    return [e for e in d.modelspace() if e.dxftype() == kind]
def near(a, b):
    return len(a) == len(b) and all(abs(x - y) <= 1e-9 for p, q in zip(a, b) for x, y in zip(p, q))
if sys.argv[3] == "r12":
    # Each becomes an insert of a block of its pieces, or its one piece (a leader without
    # arrowhead along a spline: one polyline).
    wanted = len(of(src, "LEADER")) + len(of(src, "MLINE")) + len(of(src, "TOLERANCE"))
    inserts = of(doc, "INSERT")
    placed = len(inserts) + len(of(doc, "POLYLINE")) + len(of(doc, "LINE"))
    if placed != wanted:
        problems.append("%d inserts and pieces for %d leaders, multilines and frames" % (placed, wanted))
    for kind in ("LEADER", "MLINE", "TOLERANCE"):
        if of(doc, kind):
            problems.append("%s written to Release 12" % kind)
    for insert in inserts:
        if not len(doc.blocks[insert.dxf.name]):
            problems.append("block %s is empty" % insert.dxf.name)
else:
    for kind in ("LEADER", "TOLERANCE", "MLINE"):
        if len(of(doc, kind)) != len(of(src, kind)):
            problems.append("%d %s for %d" % (len(of(doc, kind)), kind, len(of(src, kind))))
    for i, (w, g) in enumerate(zip(of(src, "LEADER"), of(doc, "LEADER"))):
        if not near(list(w.vertices), list(g.vertices)):
            problems.append("leader %d vertices %s, read back %s" % (i, w.vertices, g.vertices))
        if w.dxf.dimstyle.upper() != g.dxf.dimstyle.upper():
            problems.append("leader %d dimension style %s" % (i, g.dxf.dimstyle))
        # Values equal to the record's defaults may be left out.
        for name, default in (("has_arrowhead", 1), ("path_type", 0), ("annotation_type", 3)):
            if w.dxf.get(name, default) != g.dxf.get(name, default):
                problems.append("leader %d %s %s, read back %s" % (i, name, w.dxf.get(name), g.dxf.get(name)))
    for i, (w, g) in enumerate(zip(of(src, "TOLERANCE"), of(doc, "TOLERANCE"))):
        if w.dxf.content != g.dxf.content:
            problems.append("frame %d text %r, read back %r" % (i, w.dxf.content, g.dxf.content))
        for name in ("insert", "x_axis_vector", "extrusion"):
            if not near([w.dxf.get(name, (1, 0, 0) if name == "x_axis_vector" else (0, 0, 1))],
                        [g.dxf.get(name, (1, 0, 0) if name == "x_axis_vector" else (0, 0, 1))]):
                problems.append("frame %d %s differs" % (i, name))
        if g.dxf.dimstyle.upper() != "STANDARD":
            problems.append("frame %d dimension style %s" % (i, g.dxf.dimstyle))
    for i, (w, g) in enumerate(zip(of(src, "MLINE"), of(doc, "MLINE"))):
        if not near([v.location for v in w.vertices], [v.location for v in g.vertices]):
            problems.append("multiline %d vertices differ" % i)
        if w.dxf.style_name.upper() != g.dxf.style_name.upper():
            problems.append("multiline %d style %s, read back %s" % (i, w.dxf.style_name, g.dxf.style_name))
        for name in ("scale_factor", "justification"):
            if w.dxf.get(name) != g.dxf.get(name):
                problems.append("multiline %d %s %s, read back %s" % (i, name, w.dxf.get(name), g.dxf.get(name)))
        if w.is_closed != g.is_closed:
            problems.append("multiline %d closed %s, read back %s" % (i, w.is_closed, g.is_closed))
        for v, u in zip(w.vertices, g.vertices):
            if len(u.line_params) != len(v.line_params):
                problems.append("multiline %d has %d line records" % (i, len(u.line_params)))
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

}  // namespace

TEST(KvqLeaderDxf, LeadersFramesAndMultilinesKeepTheirValuesThroughEveryFormat) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF writer";
  KvTempFolder temp;
  writeText(temp.path("make.py"), kMakeFixture);
  writeText(temp.path("compare.py"), kCompare);
  for (const char* sourceVersion : {"R2000", "R2018"}) {
    const std::string source = temp.path(std::string("src_") + sourceVersion + ".dxf");
    const ProgramRun made =
        runPythonScript(temp, {temp.path("make.py"), source, sourceVersion});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const char* target : {"acad2018", "acad2000", "acad14", "acad12"}) {
      SCOPED_TRACE(std::string(sourceVersion) + " -> " + target);
      const std::string output =
          temp.path(std::string("out_") + sourceVersion + "_" + target + ".dxf");
      const ProgramRun run =
          runProgram(temp, {"/InFile", source, "/OutFile", output, "/OutVer", target});
      ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
      const bool release12 = std::string(target) == "acad12";
      // Release 12 gets each frame's explode: nothing is left out.
      if (release12) {
        EXPECT_EQ((run.out + run.err).find("left out"), std::string::npos) << run.out << run.err;
      }
      const ProgramRun compared = runPythonScript(temp, {temp.path("compare.py"), source, output, release12 ? "r12" : "-"});
      EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
    }
    // Through DWG and back.
    for (const char* target : {"acad13", "acad14", "acad2000"}) {
      SCOPED_TRACE(std::string(sourceVersion) + " -> DWG " + target);
      const std::string dwg =
          temp.path(std::string("out_") + sourceVersion + "_" + target + ".dwg");
      const ProgramRun toDwg =
          runProgram(temp, {"/InFile", source, "/OutFile", dwg, "/OutVer", target});
      ASSERT_EQ(toDwg.status, kExitConverted) << toDwg.out << toDwg.err;
      const std::string back = dwg + ".dxf";
      const ProgramRun toDxf =
          runProgram(temp, {"/InFile", dwg, "/OutFile", back, "/OutVer", "acad2018"});
      ASSERT_EQ(toDxf.status, kExitConverted) << toDxf.out << toDxf.err;
      EXPECT_FALSE(neededRecovery(toDxf.err)) << toDxf.err;
      const ProgramRun compared =
          runPythonScript(temp, {temp.path("compare.py"), source, back, "-"});
      EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
    }
  }
}

}  // namespace kvqleaderdxftest
