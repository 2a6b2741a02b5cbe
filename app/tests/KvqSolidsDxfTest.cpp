// Regions, 3D solids and bodies made by the engine with SAT text of their own and saved as 2000
// and 2010 DXF, converted by the program into DXF and DWG of every version that holds SAT text
// and read back by the independent library: each entity keeps its SAT lines exactly; Release 12
// leaves them out and says so. The 2013 and later formats keep the data in their data-storage
// section (DWG) or ACDSDATA (DXF), which the program reads back.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "KvAcisFixtures.h"
#include "KvAppTestSupport.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBody.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerTestData.h"
#include "KvDbRegion.h"
#include "KvTestPaths.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqsolidsdxftest {

namespace {

// Each entity's lines differ; one is longer than a DXF group holds.
class KvqSolidsDxf : public KvDbDrawingEngineTest<> {
 protected:
  void makeFixture() {
    const KvSmartPtr<KvDbBlockTableRecord> space =
        openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId());
    const KvSmartPtr<KvDbEntity> entities[] = {KvDb3dSolid::createInstance(),
                                               KvDbRegion::createInstance(),
                                               KvDbBody::createInstance()};
    for (int n = 0; n < 3; ++n) {
      kvdbSetModelerData(*entities[n], kvSampleSat(700, n + 3));
      entities[n]->putColorIndex(int16_t(n + 1));
      space->addEntity(entities[n].get());
    }
  }
};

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

TEST_F(KvqSolidsDxf, SolidModelEntitiesKeepTheirSatTextThroughEveryVersionThatHoldsIt) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  makeFixture();
  KvTempFolder temp;
  writeText(temp.path("compare.py"), kCompare);
  const std::pair<const char*, KvDb::DwgVersion> sources[] = {{"R2000", KvDb::kDwgAC1015},
                                                              {"R2010", KvDb::kDwgAC1024}};
  for (const auto& [sourceVersion, version] : sources) {
    const std::string source = temp.path(std::string("src_") + sourceVersion + ".dxf");
    ASSERT_TRUE(saveDrawingFile(database.get(), source, kFileTypeAsciiDxf, version));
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
        // Counted once per class for the save. The sample text is no body the modeller reads,
        // and the reason says so: the modeller is loaded.
        EXPECT_NE((run.out + run.err).find(" left out (the modeller cannot read its solid model data"),
                  std::string::npos)
            << run.out << run.err;
        EXPECT_EQ((run.out + run.err).find("without a modeller"), std::string::npos)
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

namespace kvqsolidsdxftest {

// A unit box whose data hold something the modeller does not know, kept as its tokens: a record
// of an unknown kind as the first face's attribute, an attribute of an unknown kind there, or a
// surface of an unknown subtype under the first face.
std::vector<uint8_t> boxWithUnknown(const std::string& kind) {
  std::string sat = kvacisfixtures::boxesSat(1, true);
  const std::string colour = "color-adesk-attrib";
  if (kind == "subtype") {
    const size_t at = sat.find("plane-surface");
    sat.replace(at, sat.find('#', at) - at,
                "spline-surface $-1 -1 $-1 forward { mysterysur 1 2 3 } I I I I ");
  } else {
    sat.replace(sat.find(colour), colour.size(), kind);
  }
  return std::vector<uint8_t>(sat.begin(), sat.end());
}

// argv: drawing; prints the records of each 3D solid's SAT (the lines after the three of the
// header, whose date a new write renews), one solid a line.
const char* const kSolidRecords = R"PY(
import sys, ezdxf
from ezdxf import recover
doc, auditor = recover.readfile(sys.argv[1])
for e in doc.modelspace():
    if e.dxftype() == "3DSOLID":
        print("|".join(list(e.sat)[3:]))
)PY";

// The program's audit leaves the data it carries unparsed, so what the modeller does not know
// cannot cost the solid its place in the output, nor the unknown part its place in the data.
TEST_F(KvqSolidsDxf, ASolidHoldingRecordsTheModellerDoesNotKnowKeepsThemThroughTheProgram) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  KvTempFolder temp;
  writeText(temp.path("records.py"), kSolidRecords);
  const KvSmartPtr<KvDbBlockTableRecord> space =
      openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId());
  for (const char* kind : {"mystery", "mystery-attrib", "subtype"}) {
    const KvSmartPtr<KvDbEntity> solid = KvDb3dSolid::createInstance();
    kvdbSetModelerData(*solid, boxWithUnknown(kind));
    space->addEntity(solid.get());
  }
  const std::string source = temp.path("src.dxf");
  ASSERT_TRUE(saveDrawingFile(database.get(), source, kFileTypeAsciiDxf, KvDb::kDwgAC1015));
  const ProgramRun want = runPythonScript(temp, {temp.path("records.py"), source});
  ASSERT_EQ(want.status, 0) << want.err;
  ASSERT_EQ(std::count(want.out.begin(), want.out.end(), '\n'), 3) << want.out;
  for (const char* extension : {"dxf", "dwg"}) {
    SCOPED_TRACE(extension);
    const std::string output = temp.path(std::string("out-2018.") + extension);
    const ProgramRun run =
        runProgram(temp, {"/InFile", source, "/OutFile", output, "/OutVer", "acad2018"});
    ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
    // The 2018 formats keep the data where the independent reader does not look: the program
    // reads them back into a 2010 DXF.
    const std::string back = output + ".dxf";
    const ProgramRun again =
        runProgram(temp, {"/InFile", output, "/OutFile", back, "/OutVer", "acad2010"});
    ASSERT_EQ(again.status, kExitConverted) << again.out << again.err;
    const ProgramRun got = runPythonScript(temp, {temp.path("records.py"), back});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, want.out);
  }
}

}  // namespace kvqsolidsdxftest
