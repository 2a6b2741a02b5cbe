// Regions, 3D solids and bodies written by another program (the independent DXF library's
// writer) with SAT text of their own, converted by the program into DXF and DWG of every
// version that holds SAT text and read back by that library: each entity keeps its SAT lines
// exactly; Release 12 leaves them out and says so. The 2013 and later formats keep the data in
// their data-storage section (DWG) or ACDSDATA (DXF), which the program reads back.

#include <gtest/gtest.h>

#include <string>

#include "KvAppTestSupport.h"
#include "KvTestPaths.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqsolidsdxftest {

namespace {

// Each entity's lines differ; one is longer than a DXF group holds.
const char* const kMakeFixture = R"PY(
import sys, ezdxf
doc = ezdxf.new(sys.argv[2])
msp = doc.modelspace()
def sat(kind, n):
    lines = ["700 0 1 0", "@8 Quillmark 12 ACIS 7.0 NT 24 Mon Dec 14 20:00:00 2026",
             "1 9.9999999999999995e-007 1e-010", "%s $-1 -1 $-1 $1 $-1 $2 #" % kind]
    lines.append("point $-1 -1 $-1 " + " ".join("%d.5" % (i * n) for i in range(80)) + " #")
    lines.append("End-of-ACIS-data")
    return lines
for n, make in enumerate((msp.add_3dsolid, msp.add_region, msp.add_body)):
    e = make(dxfattribs={"color": n + 1})
    e.sat = sat("body", n + 3)
doc.saveas(sys.argv[1])
)PY";

// argv: source, output, whether the entities are to be left out (Release 12). Prints each
// difference and exits 1 when there is any.
const char* const kCompare = R"PY(
import sys, ezdxf
from ezdxf import recover
src = ezdxf.readfile(sys.argv[1])
doc, auditor = recover.readfile(sys.argv[2])
left_out = sys.argv[3] == "1"
problems = ["audit error %s" % e.message for e in auditor.errors]
kinds = ("3DSOLID", "REGION", "BODY")
want = [e for e in src.modelspace() if e.dxftype() in kinds]
got = [e for e in doc.modelspace() if e.dxftype() in kinds]
if left_out:
    if got:
        problems.append("%d solid-model entities in Release 12" % len(got))
else:
    if [e.dxftype() for e in got] != [e.dxftype() for e in want]:
        problems.append("entities %s for %s" % ([e.dxftype() for e in got], [e.dxftype() for e in want]))
    for w, g in zip(want, got):
        if list(w.sat) != list(g.sat):
            problems.append("%s: SAT lines differ: %r" % (g.dxftype(), list(g.sat)[:2]))
        if w.dxf.color != g.dxf.color:
            problems.append("%s: colour %d, read back %d" % (g.dxftype(), w.dxf.color, g.dxf.color))
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

}  // namespace

TEST(KvqSolidsDxf, SolidModelEntitiesKeepTheirSatTextThroughEveryVersionThatHoldsIt) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF writer";
  KvTempFolder temp;
  writeText(temp.path("make.py"), kMakeFixture);
  writeText(temp.path("compare.py"), kCompare);
  for (const char* sourceVersion : {"R2000", "R2010"}) {
    const std::string source = temp.path(std::string("src_") + sourceVersion + ".dxf");
    const ProgramRun made =
        runPythonScript(temp, {temp.path("make.py"), source, sourceVersion});
    ASSERT_EQ(made.status, 0) << made.err;
    struct Target {
      const char* version;
      const char* extension;
    };
    const Target targets[] = {{"acad2010", "dxf"}, {"acad2007", "dxf"}, {"acad2004", "dxf"},
                              {"acad2000", "dxf"}, {"acad12", "dxf"},   {"acad2004", "dwg"},
                              {"acad2000", "dwg"}, {"acad14", "dwg"},   {"acad2018", "dxf"},
                              {"acad2013", "dwg"}, {"acad2018", "dwg"}};
    for (const Target& t : targets) {
      const std::string label = std::string(sourceVersion) + " -> " + t.version + " " + t.extension;
      SCOPED_TRACE(label);
      std::string output =
          temp.path("out_" + std::string(sourceVersion) + "_" + t.version + "." + t.extension);
      const ProgramRun run =
          runProgram(temp, {"/InFile", source, "/OutFile", output, "/OutVer", t.version});
      ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
      const bool release12 = std::string(t.version) == "acad12";
      EXPECT_EQ((run.out + run.err).find("Solid-model data"), std::string::npos)
          << run.out << run.err;
      if (release12) {
        // Counted once per class for the save.
        EXPECT_NE((run.out + run.err)
                      .find(" left out (a solid model cannot be turned into older entities "
                            "without a modeller)"),
                  std::string::npos)
            << run.out << run.err;
      }
      const bool dataStorage =
          std::string(t.version) == "acad2013" || std::string(t.version) == "acad2018";
      if (dataStorage && std::string(t.extension) == "dxf") {
        const ProgramRun probed = checkWithIndependentReader({output});
        EXPECT_EQ(probed.status, 0) << probed.out << probed.err;
      }
      if (std::string(t.extension) == "dwg" || dataStorage) {
        // Read back by the program, its DXF then by the independent reader (which reads no
        // data of a data-storage section).
        const std::string back = output + ".dxf";
        const ProgramRun again =
            runProgram(temp, {"/InFile", output, "/OutFile", back, "/OutVer", "acad2010"});
        ASSERT_EQ(again.status, kExitConverted) << again.out << again.err;
        output = back;
      }
      const ProgramRun compared = runPythonScript(temp, {temp.path("compare.py"), source, output, release12 ? "1" : "0"});
      EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
    }
  }
}

}  // namespace kvqsolidsdxftest
