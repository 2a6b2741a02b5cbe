// A dimension whose block is missing (a null or an erased block id: constraint dimensions come
// so from their program) goes into every file, DWG and DXF of every version, with the block its
// geometry gives: other readers drop a dimension without its block. The save leaves the drawing
// as it was; the program's audit makes the blocks and counts them in its line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvCollectingAudit.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionKinds.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLoadSteps.h"
#include "KvDbPoint.h"
#include "KvDbSymbolTable.h"
#include "KvIndependentReader.h"
#include "KvRecomputeDimBlockModule.h"
#include "KvRxDynamicLinker.h"
#include "KvThreadPool.h"
#include "KvqCommandLine.h"
#include "KvqDrawingSave.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace kvqdimensionblockforsavetest {

namespace {

// argv: the output. Every DIMENSION names a block that holds its three definition points (the
// extension line origins and where the dimension line meets the second) as POINT entities, and
// lines; then the independent reader's
// audit finds no error and fixes nothing. Prints each problem and exits 1 when there is any.
const char* const kCheck = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
problems = []
dims = [e for e in doc.modelspace() if e.dxftype() == "DIMENSION"]
expected = [{(0, 0), (10, 0), (10, 5)}, {(20, 0), (30, 0), (30, 5)}, {(40, 0), (50, 0), (50, 5)}]
if len(dims) != len(expected):
    problems.append("%d dimensions" % len(dims))
for i, (d, points) in enumerate(zip(dims, expected)):
    name = d.dxf.get("geometry")
    if not name or name not in doc.blocks:
        problems.append("dimension %d names no block (%r)" % (i, name))
        continue
    kinds = [e.dxftype() for e in doc.blocks[name]]
    found = {(round(e.dxf.location.x, 6), round(e.dxf.location.y, 6))
             for e in doc.blocks[name] if e.dxftype() == "POINT"}
    if found != points or kinds.count("LINE") < 3:
        problems.append("dimension %d block holds %s, points %s" % (i, kinds, sorted(found)))
auditor = doc.audit()
problems += ["audit error: %s" % e.message for e in auditor.errors]
problems += ["audit fix: %s" % f.message for f in auditor.fixes]
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

KvDbObjectId addToModelSpace(KvDbDatabase* database, KvDbEntity* entity) {
  entity->applyDatabaseDefaults(database);
  if (const auto d = KvSmartPtr<KvDbDimension>::queryFrom(entity))
    d->putDimensionStyle(database->fetchDIMSTYLE());
  return KvDbBlockTableRecordPtr::fromObject(
             database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(entity);
}

KvDbObjectId addRotated(KvDbDatabase* database, double x, KvDbObjectId layer) {
  const auto made = KvDbRotatedDimension::createInstance();
  made->putXLine1Point(KvGePoint3d(x, 0, 0));
  made->putXLine2Point(KvGePoint3d(x + 10, 0, 0));
  made->putDimLinePoint(KvGePoint3d(x, 5, 0));
  if (!layer.isNull()) made->putLayerId(layer, false, true);
  return addToModelSpace(database, made.get());
}

KvSmartPtr<KvDbDimension> openDimension(KvDbObjectId id,
                                        KvDb::OpenMode mode = KvDb::openForReading) {
  return KvDbDimension::cast(id.openOrThrow(mode).get());
}

bool lacksBlock(KvDbObjectId dimension) {
  return KvDbDimensionImpl::of(openDimension(dimension).get())->lacksBlock();
}

// Three dimensions without their blocks: one on the constraints layer, which nothing here
// rebuilds (its block id stays null), one whose block id is null, one whose block is erased.
struct Fixture {
  KvSmartPtr<KvDbDatabase> database;
  std::vector<KvDbObjectId> dimensions;
};

Fixture blocklessDimensions(KvqServices& host) {
  Fixture f;
  f.database = host.newDatabase(true, 0);
  KvDbDatabase* database = f.database.get();
  const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
  layer->putName(KvString(u"*ADSK_CONSTRAINTS"));
  const KvDbObjectId constraints =
      KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(layer.get());
  f.dimensions.push_back(addRotated(database, 0, constraints));
  f.dimensions.push_back(addRotated(database, 20, KvDbObjectId()));
  // As a file leaves it: read, not changed, so nothing rebuilds it.
  KvDbDimensionImpl::of(openDimension(f.dimensions[1]).get())->blockId_ = KvDbObjectId();
  {
    // Closed, it has its block.
    const auto aligned = KvDbAlignedDimension::createInstance();
    aligned->putXLine1Point(KvGePoint3d(40, 0, 0));
    aligned->putXLine2Point(KvGePoint3d(50, 0, 0));
    aligned->putDimLinePoint(KvGePoint3d(50, 5, 0));
    f.dimensions.push_back(addToModelSpace(database, aligned.get()));
  }
  openDimension(f.dimensions[2])->fetchDimBlockId().openOrThrow(KvDb::openForWriting)->setErased(
      true);
  for (const KvDbObjectId& id : f.dimensions)
    EXPECT_TRUE(lacksBlock(id));
  return f;
}

// The points of the dimension's block, in the plane.
std::vector<KvGePoint3d> blockPoints(KvDbObjectId dimension) {
  std::vector<KvGePoint3d> points;
  const KvDbObjectId blockId = openDimension(dimension)->fetchDimBlockId();
  if (blockId.isNull() || blockId.objectErased()) return points;
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::query(blockId.openOrThrow().get());
  if (!block) return points;
  for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
       id = block->nextEntityId(id))
    if (const auto point = KvSmartPtr<KvDbPoint>::queryFrom(id.openOrThrow().get()))
      points.push_back(point->fetchPosition());
  return points;
}

std::vector<KvDbObjectId> modelSpaceDimensions(KvDbDatabase* database) {
  std::vector<KvDbObjectId> found;
  const KvDbBlockTableRecordPtr space =
      KvDbBlockTableRecordPtr::fromObject(database->modelSpaceBlockId().openOrThrow().get());
  for (KvDbObjectId id = space->nextEntityId(KvDbObjectId()); !id.isNull();
       id = space->nextEntityId(id))
    if (!id.objectErased() && KvSmartPtr<KvDbDimension>::queryFrom(id.openOrThrow().get()))
      found.push_back(id);
  return found;
}

class DimensionBlockForSave : public ::testing::Test {
 protected:
  void SetUp() override {
    host.initializeKit();
    ASSERT_TRUE(host.isKitInitialized());
    ASSERT_TRUE(kvrxLoadModuleByName(KvString(u"RecomputeDimBlock")));
  }
  KvqServices host;
};

const struct {
  const char* name;
  int32_t fileType;
  KvDb::DwgVersion version;
} kOutputs[] = {
    {"dxf2018", kFileTypeAsciiDxf, KvDb::kDwgAC1032}, {"dxf2000", kFileTypeAsciiDxf, KvDb::kDwgAC1015},
    {"dxf12", kFileTypeAsciiDxf, KvDb::kDwgAC1009},   {"dwg2018", kFileTypeDwg, KvDb::kDwgAC1032},
    {"dwg2000", kFileTypeDwg, KvDb::kDwgAC1015},
};

// The walk that follows a read, counted: it stands in for the module's step and does its work.
int walksAfterRead = 0;
void countedWalk(KvDbDatabase* database, int32_t, int32_t) {
  ++walksAfterRead;
  kvRecomputeDimBlocksOfDrawing(database);
}

// The counted walk for the time of a scope, the module's own step again after it.
struct CountedWalkScope {
  CountedWalkScope() {
    walksAfterRead = 0;
    kvdbProvideLoadStepFunction(kvdbRecomputeDimBlocksAfterLoadStep, &countedWalk);
  }
  ~CountedWalkScope() {
    kvdbProvideLoadStepFunction(kvdbRecomputeDimBlocksAfterLoadStep,
                                [](KvDbDatabase* database, int32_t, int32_t) {
                                  kvRecomputeDimBlocksOfDrawing(database);
                                });
  }
  CountedWalkScope(const CountedWalkScope&) = delete;
  CountedWalkScope& operator=(const CountedWalkScope&) = delete;
};

}  // namespace

// The walk over every entity that follows a read runs only when the read met a dimension, in a
// DWG or DXF file of any version and also when the DWG file's objects are read on four threads;
// where it runs, the dimensions read without their blocks get them.
TEST_F(DimensionBlockForSave, TheWalkAfterAReadRunsOnlyWhenTheReadMetADimension) {
  KvTempFolder temp;
  Fixture f = blocklessDimensions(host);
  const KvSmartPtr<KvDbDatabase> plain = host.newDatabase(true, 0);
  const auto point = KvDbPoint::createInstance();
  point->putPosition(KvGePoint3d(1, 2, 0));
  addToModelSpace(plain.get(), point.get());
  const CountedWalkScope counted;
  for (const int threads : {1, 4}) {
    kvrxSetThreadPoolSize(threads);
    host.setThreadedLoadFloor(threads > 1 ? 0 : KvqServices::kThreadedLoadFloor);
    for (const auto& output : kOutputs) {
      for (const bool withDimensions : {true, false}) {
        SCOPED_TRACE(std::string(output.name) + (withDimensions ? " with" : " without") +
                     " dimensions on " + std::to_string(threads) + " threads");
        const std::string path =
            temp.path(std::string(output.name) + (withDimensions ? "-dims" : "-plain") +
                      (output.fileType == kFileTypeDwg ? ".dwg" : ".dxf"));
        host.assignRecomputeDimBlocksRequired(false);
        saveDrawingFile(withDimensions ? f.database.get() : plain.get(), path, output.fileType,
                        output.version);
        host.assignRecomputeDimBlocksRequired(true);
        walksAfterRead = 0;
        const KvSmartPtr<KvDbDatabase> back = host.readDrawing(path);
        ASSERT_TRUE(back);
        EXPECT_EQ(walksAfterRead, withDimensions ? 1 : 0);
        const std::vector<KvDbObjectId> read = modelSpaceDimensions(back.get());
        ASSERT_EQ(read.size(), withDimensions ? f.dimensions.size() : 0u);
        for (const KvDbObjectId& id : read)
          EXPECT_FALSE(lacksBlock(id));
      }
    }
  }
  kvrxSetThreadPoolSize(0);
  host.setThreadedLoadFloor(KvqServices::kThreadedLoadFloor);
}

// Saved without an audit, each output holds every dimension with a block of its points, and the
// drawing that was saved still lacks them; read back without the rebuild of missing blocks that
// follows a read, each dimension names its block from the file.
TEST_F(DimensionBlockForSave, EveryFileGetsTheBlockOfADimensionThatLacksIt) {
  KvTempFolder temp;
  writeText(temp.path("check.py"), kCheck);
  Fixture f = blocklessDimensions(host);
  const std::vector<std::vector<KvGePoint3d>> expected = {
      {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}},
      {{20, 0, 0}, {30, 0, 0}, {30, 5, 0}},
      {{40, 0, 0}, {50, 0, 0}, {50, 5, 0}}};
  host.assignRecomputeDimBlocksRequired(false);
  for (const auto& output : kOutputs) {
    SCOPED_TRACE(output.name);
    const std::string path =
        temp.path(std::string(output.name) + (output.fileType == kFileTypeDwg ? ".dwg" : ".dxf"));
    saveDrawingFile(f.database.get(), path, output.fileType, output.version);
    for (const KvDbObjectId& id : f.dimensions)
      EXPECT_TRUE(lacksBlock(id)) << "the save changed the drawing";
    if (output.fileType != kFileTypeDwg) {
      if (!kvHaveIndependentReader()) continue;
      const ProgramRun checked = runPythonScript(temp, {temp.path("check.py"), path});
      EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
      continue;
    }
    const KvSmartPtr<KvDbDatabase> back = host.readDrawing(path);
    const std::vector<KvDbObjectId> read = modelSpaceDimensions(back.get());
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_FALSE(lacksBlock(read[i]));
      std::vector<KvGePoint3d> points = blockPoints(read[i]);
      ASSERT_EQ(points.size(), expected[i].size());
      for (size_t k = 0; k < points.size(); ++k)
        EXPECT_TRUE(points[k].isEqualTo(expected[i][k])) << k;
    }
  }
}

// The audit reports each missing block and, fixing, builds it; a second audit finds nothing.
TEST_F(DimensionBlockForSave, TheAuditBuildsAMissingBlockAndCountsIt) {
  Fixture f = blocklessDimensions(host);
  KvCollectingAudit looking;
  f.database->runAudit(&looking);
  EXPECT_EQ(looking.numErrors(), 3);
  for (const KvDbObjectId& id : f.dimensions)
    EXPECT_TRUE(lacksBlock(id)) << "an audit that does not fix changed the drawing";
  KvCollectingAudit fixing;
  fixing.setFixErrors(true);
  f.database->runAudit(&fixing);
  EXPECT_EQ(fixing.numErrors(), 3);
  EXPECT_EQ(fixing.numFixes(), 3);
  for (const KvDbObjectId& id : f.dimensions) {
    EXPECT_FALSE(lacksBlock(id));
    EXPECT_EQ(blockPoints(id).size(), 3u);
  }
  KvCollectingAudit again;
  again.setFixErrors(true);
  f.database->runAudit(&again);
  EXPECT_EQ(again.findings, std::vector<std::string>());
}

// The program's audit line counts the blocks it built: a DXF whose constraint dimension names no
// block (as its program writes it) converts with one error found and fixed, and its output
// converts again with no audit line.
TEST_F(DimensionBlockForSave, TheProgramsAuditLineCountsTheBuiltBlocks) {
  KvTempFolder temp;
  Fixture f = blocklessDimensions(host);
  // Only the constraint dimension keeps lacking its block after a read.
  const std::string source = temp.path("source.dxf");
  saveDrawingFile(f.database.get(), source, kFileTypeAsciiDxf, KvDb::kDwgAC1032);
  f.database = nullptr;
  std::string text = textOf(source);
  const size_t dimension = text.find("\r\nDIMENSION\r\n");
  ASSERT_NE(dimension, std::string::npos);
  const size_t name = text.find("\r\n  2\r\n*D", dimension);
  ASSERT_NE(name, std::string::npos);
  text.erase(name, text.find("\r\n", name + 7) - name);
  writeText(source, text);

  const std::string output = temp.path("output.dxf");
  ProgramRun run = runConverterHere({"/InFile", source, "/OutFile", output, "/OutVer", "acad2018"});
  ASSERT_EQ(run.status, kExitConverted) << run.err;
  EXPECT_NE(run.err.find("audit: 1 errors found, 1 fixed"), std::string::npos) << run.err;
  run = runConverterHere(
      {"/InFile", output, "/OutFile", temp.path("again.dxf"), "/OutVer", "acad2018"});
  ASSERT_EQ(run.status, kExitConverted) << run.err;
  EXPECT_EQ(run.err.find("audit:"), std::string::npos) << run.err;
}

}  // namespace kvqdimensionblockforsavetest
