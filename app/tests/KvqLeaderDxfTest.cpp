// Leaders, feature control frames and multilines made by the engine and saved as 2000 and 2018
// DXF, converted by the program into DXF of Release 2018, 2000, 14 and 12 and into DWG of
// Releases 13 to 2000 and back, and read by the independent library: each keeps its values
// from Release 13 on; in Release 12 leaders, multilines and frames become inserts of blocks of
// their pieces (or their one piece).

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "KvAppTestSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbFcf.h"
#include "KvDbFileType.h"
#include "KvDbLeader.h"
#include "KvDbMline.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqleaderdxftest {

namespace {

// A straight leader with its arrowhead, a splined one without, two frames (one of two rows,
// turned a quarter), an open multiline and a closed one scaled and justified at its top.
class KvqLeaderDxf : public KvDbDrawingEngineTest<> {
 protected:
  KvDbObjectId add(KvDbEntity* entity) {
    return openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(entity);
  }
  void addLeader(std::initializer_list<KvGePoint3d> vertices, bool splined, bool arrowhead,
                 int16_t color) {
    const KvSmartPtr<KvDbLeader> leader = KvDbLeader::createInstance();
    for (const KvGePoint3d& v : vertices)
      leader->appendVertex(v);
    if (splined) leader->makeSplined();
    if (!arrowhead) leader->disableArrowhead();
    if (color) leader->putColorIndex(color);
    leader->putDimensionStyleId(database->fetchDIMSTYLE());
    add(leader.get());
  }
  void addFrame(const char16_t* text, const KvGePoint3d& at, const KvGeVector3d& direction) {
    const KvSmartPtr<KvDbFcf> frame = KvDbFcf::createInstance();
    frame->setDimensionStyle(database->fetchDIMSTYLE());
    frame->setText(KvString(text));
    frame->setLocation(at);
    frame->setOrientation(KvGeVector3d(0, 0, 1), direction);
    add(frame.get());
  }
  void addMline(std::initializer_list<KvGePoint3d> vertices, bool closed, double scale,
                KvDbMline::Justification justification) {
    const KvSmartPtr<KvDbMline> mline = KvDbMline::createInstance();
    for (const KvGePoint3d& v : vertices)
      mline->appendVertex(v);
    mline->putJustification(justification);
    mline->putScale(scale);
    mline->putClosed(closed);
    add(mline.get());
    mline->putStyle(database->fetchCMLSTYLE());
  }
  void makeFixture() {
    addLeader({{0, 0, 0}, {5, 5, 0}, {8, 5, 0}}, false, true, 1);
    addLeader({{10, 0, 0}, {12, 3, 0}, {15, 4, 0}, {18, 4, 0}}, true, false, 0);
    addFrame(u"{\\Fgdt;j}%%v0.05%%vA", {3, 4, 0}, {1, 0, 0});
    addFrame(u"{\\Fgdt;r}%%v0.1^J{\\Fgdt;n}%%v0.2", {3, 9, 0}, {0, 1, 0});
    addMline({{0, 20, 0}, {10, 20, 0}, {10, 30, 0}}, false, 1.0, KvDbMline::kZero);
    addMline({{20, 20, 0}, {30, 20, 0}, {30, 30, 0}, {20, 32, 0}}, true, 2.5, KvDbMline::kTop);
  }
};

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

TEST_F(KvqLeaderDxf, LeadersFramesAndMultilinesKeepTheirValuesThroughEveryFormat) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  makeFixture();
  KvTempFolder temp;
  writeText(temp.path("compare.py"), kCompare);
  const std::pair<const char*, KvDb::DwgVersion> sources[] = {{"R2000", KvDb::kDwgAC1015},
                                                              {"R2018", KvDb::kDwgAC1032}};
  for (const auto& [sourceVersion, version] : sources) {
    const std::string source = temp.path(std::string("src_") + sourceVersion + ".dxf");
    ASSERT_TRUE(saveDrawingFile(database.get(), source, kFileTypeAsciiDxf, version));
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
