// A dimension broken where a line crosses it keeps its break data and its cut dimension line
// through the program's outputs: written as DXF and as DWG of Release 2018 by the engine, the DWG
// converted back to DXF by the program, each output read by the independent reader with a clean
// audit, and the DWG read back with the break naming the same line.

#include <gtest/gtest.h>

#include <string>

#include "KvAppTestSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBreakData.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDimensionKinds.h"
#include "KvDbLine.h"
#include "KvIndependentReader.h"
#include "KvRxDynamicLinker.h"
#include "KvqCommandLine.h"
#include "KvqDrawingSave.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace kvqdimensionbreaksdxftest {

namespace {

// argv: the output; prints each problem and exits 1 when there is any. The dimension line runs
// along y = 5 from x = 0 to x = 10 with its text in the middle; the line x = 2 crosses it, and
// the default break size of 0.125 leaves the gap from 1.9375 to 2.0625.
const char* const kCheck = R"PY(
import sys, ezdxf
from ezdxf import recover
doc, auditor = recover.readfile(sys.argv[1])
problems = ["audit error %s" % e.message for e in auditor.errors]
dims = [e for e in doc.modelspace() if e.dxftype() == "DIMENSION"]
if len(dims) != 1:
    problems.append("%d dimensions" % len(dims))
else:
    name = dims[0].dxf.get("geometry")
    lines = [e for e in doc.blocks[name] if e.dxftype() == "LINE"] if name in doc.blocks else []
    ends = set()
    for l in lines:
        for p in (l.dxf.start, l.dxf.end):
            if abs(p.y - 5) < 1e-9:
                ends.add(round(p.x, 6))
    for x in (1.9375, 2.0625):
        if x not in ends:
            problems.append("no piece of the dimension line ends at x = %s: %s" % (x, sorted(ends)))
    xdict = dims[0].get_extension_dict() if dims[0].has_extension_dict else None
    if xdict is None or "ACAD_BREAKDATA" not in xdict:
        problems.append("the dimension has no ACAD_BREAKDATA")
    elif xdict["ACAD_BREAKDATA"].dxftype() != "BREAKDATA":
        problems.append("ACAD_BREAKDATA holds %s" % xdict["ACAD_BREAKDATA"].dxftype())
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

KvDbObjectId addToModelSpace(KvDbDatabase* database, KvDbEntity* entity) {
  entity->applyDatabaseDefaults(database);
  return KvDbBlockTableRecordPtr::fromObject(
             database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(entity);
}

}  // namespace

TEST(KvqDimensionBreaksDxf, ABrokenDimensionKeepsItsBreaksInEveryOutput) {
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  KvTempFolder temp;
  writeText(temp.path("check.py"), kCheck);
  KvqServices host;
  host.initializeKit();
  ASSERT_TRUE(host.isKitInitialized());
  // The program loads the rebuild when a drawing needs it; here the test rebuilds first.
  ASSERT_TRUE(kvrxLoadModuleByName(KvString(u"RecomputeDimBlock")));
  KvSmartPtr<KvDbDatabase> database = host.newDatabase(true, 0);

  const auto crossing = KvDbLine::createInstance();
  crossing->putStartPoint(KvGePoint3d(2, -3, 0));
  crossing->putEndPoint(KvGePoint3d(2, 9, 0));
  const KvDbObjectId lineId = addToModelSpace(database.get(), crossing.get());
  const auto made = KvDbRotatedDimension::createInstance();
  made->putXLine1Point(KvGePoint3d(0, 0, 0));
  made->putXLine2Point(KvGePoint3d(10, 0, 0));
  made->putDimLinePoint(KvGePoint3d(0, 5, 0));
  made->putDimensionStyle(database->fetchDIMSTYLE());
  const KvDbObjectId dimensionId = addToModelSpace(database.get(), made.get());
  {
    const auto dimension = KvDbDimension::cast(dimensionId.openOrThrow(KvDb::openForWriting).get());
    const KvDbBreakDataPtr data = KvDbBreakData::createInstance();
    data->putDimensionId(dimensionId);
    const KvDbBreakPointRefPtr ref = KvDbBreakPointRef::createInstance();
    KvDbBreakSubentPath path;
    path.ids.push_back(lineId);
    ref->putSubentPath(path);
    data->addPointRef(ref);
    dimension->ensureExtensionDictionary();
    const auto dictionary = KvDbDictionary::cast(
        dimension->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId dataId = dictionary->store(KvString(kvdbBreakDataKey), data.get());
    lineId.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(dataId);
    dimension->recomputeDimBlock(true);
  }
  const KvString lineHandle = lineId.handleText();

  const std::string direct = temp.path("direct.dxf");
  const std::string dwg = temp.path("out.dwg");
  saveDrawingFile(database.get(), direct, kFileTypeAsciiDxf, KvDb::kDwgAC1032);
  saveDrawingFile(database.get(), dwg, kFileTypeDwg, KvDb::kDwgAC1032);
  database = nullptr;
  const std::string back = temp.path("back.dxf");
  const ProgramRun run =
      runProgram(temp, {"/InFile", dwg, "/OutFile", back, "/OutVer", "acad2018"});
  ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;

  for (const std::string& output : {direct, back}) {
    SCOPED_TRACE(output);
    const ProgramRun checked = runPythonScript(temp, {temp.path("check.py"), output});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  }
  const KvIndependentVerdict verdict = kvIndependentAudit({direct, back});
  EXPECT_EQ(verdict.status, 0) << verdict.findings;

  // The DWG read back: the break still names the line.
  const KvSmartPtr<KvDbDatabase> reread = host.readDrawing(dwg);
  ASSERT_TRUE(reread);
  bool found = false;
  const auto space =
      KvDbBlockTableRecordPtr::fromObject(reread->modelSpaceBlockId().openOrThrow().get());
  for (KvDbObjectId id = space->nextEntityId(KvDbObjectId()); !id.isNull();
       id = space->nextEntityId(id)) {
    const auto dimension = KvSmartPtr<KvDbDimension>::queryFrom(id.openOrThrow().get());
    if (!dimension) continue;
    const KvDbBreakDataPtr data = kvdbBreakDataOf(dimension.get());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->fetchDimensionId(), id);
    ASSERT_EQ(data->fetchPointRefs().size(), 1u);
    const KvDbBreakSubentPath path = data->fetchPointRefs()[0]->fetchSubentPath();
    ASSERT_EQ(path.ids.size(), 1u);
    EXPECT_EQ(path.ids[0].handleText(), lineHandle);
    found = true;
  }
  EXPECT_TRUE(found);
}

}  // namespace kvqdimensionbreaksdxftest
