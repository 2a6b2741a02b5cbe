// An associative hatch saved to a version without hatches (Release 13 and older) travels in a
// block reference, and its boundary objects point back at it in their extended data: read back,
// the hatch is whole and associative again, each boundary object has it as a reactor once more,
// an audit of the drawing finds nothing, and the anonymous block that held its pieces for the
// older readers is gone with the reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbHatch.h"
#include "KvDbLine.h"
#include "KvDbSymbolTable.h"
#include "KvHostPath.h"

namespace kvdbhatchboundarylinkfiletest {

namespace {

struct Target {
  int32_t fileType;
  KvDb::DwgVersion version;
  const char* name;
};

constexpr Target kTargets[] = {
    {kFileTypeDwg, KvDb::kDwgAC1012, "Release 13 DWG"},
    {kFileTypeAsciiDxf, KvDb::kDwgAC1012, "Release 13 DXF"},
    {kFileTypeAsciiDxf, KvDb::kDwgAC1009, "Release 12 DXF"},
    {kFileTypeDwg, KvDb::kDwgAC1009, "Release 12 DWG"},
};

// What the audit finds, one line each.
class FindingsAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString&) override {
    findings.push_back((name + u" | " + value + u" | " + validation).toAnsi());
  }
  std::vector<std::string> findings;
};

class HatchBoundaryLink : public KvDbDrawingEngineTest<> {};

// The names of the drawing's blocks that hold entities, the spaces left out.
std::vector<std::string> blocksWithEntities(KvDbDatabase* drawing) {
  std::vector<std::string> names;
  const KvSmartPtr<KvDbSymbolTable> table =
      KvDbSymbolTable::cast(drawing->blockTableId().openOrThrow().get());
  for (auto it = table->newIterator(); !it->done(); it->step()) {
    const auto block = KvDbBlockTableRecord::query(it->recordId().openOrThrow().get());
    if (!block || block->isLayout() || block->nextEntityId(KvDbObjectId()).isNull()) continue;
    std::string name;
    kvHostBytes(block->fetchName(), name);
    names.push_back(name);
  }
  return names;
}

}  // namespace

// A pattern hatch and a solid fill: the older versions' readers learn the pattern's boundary
// objects from those objects' own data, and the fill's from nothing but the hatch.
class HatchBoundaryLinkByFill : public HatchBoundaryLink,
                                public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(PatternAndSolid, HatchBoundaryLinkByFill, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Solid" : "Pattern"; });

TEST_P(HatchBoundaryLinkByFill, AnAssociativeHatchComesBackFromAnOlderVersionWithItsBoundaryReactors) {
  const bool solid = GetParam();
  const KvDbObjectId space = database->modelSpaceBlockId();
  const KvGePoint2d corners[] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
  KvArray<KvDbObjectId> sides;
  std::vector<KvDbHatchEdge> edges;
  for (int i = 0; i < 4; ++i) {
    const KvGePoint2d& from = corners[i];
    const KvGePoint2d& to = corners[(i + 1) % 4];
    const KvSmartPtr<KvDbLine> side = KvDbLine::createInstance();
    side->applyDatabaseDefaults(database.get());
    side->putStartPoint(KvGePoint3d(from.x, from.y, 0));
    side->putEndPoint(KvGePoint3d(to.x, to.y, 0));
    sides.pushBack(openAs<KvDbBlockTableRecord>(space)->addEntity(side.get()));
    edges.push_back(KvDbHatchEdge::line(from, to));
  }
  KvDbObjectId hatchId;
  {
    const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::createInstance();
    hatch->applyDatabaseDefaults(database.get());
    if (solid)
      hatch->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
    else
      hatch->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
    hatch->appendEdgeLoop(KvDbHatchLoop::kExternal, edges, sides);
    hatch->putAssociative(true);
    hatchId = openAs<KvDbBlockTableRecord>(space)->addEntity(hatch.get());
  }
  for (const KvDbObjectId side : sides)
    side.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(hatchId);

  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.name);
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), target.fileType, target.version);
    ASSERT_TRUE(stream);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    FindingsAudit audit;
    audit.setFixErrors(false);
    loaded->runAudit(&audit);
    EXPECT_EQ(audit.numErrors(), 0) << ::testing::PrintToString(audit.findings);
    const std::vector<KvDbObjectId> hatches = modelSpaceEntitiesOf<KvDbHatch>(loaded.get());
    ASSERT_EQ(hatches.size(), 1u);
    const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::cast(hatches[0].openOrThrow().get());
    EXPECT_TRUE(hatch->isAssociative());
    ASSERT_EQ(hatch->numLoops(), 1);
    const KvArray<KvDbObjectId>& bounds = hatch->loopAt(0).sourceIds;
    ASSERT_EQ(bounds.length(), 4);
    for (const KvDbObjectId bound : bounds)
      EXPECT_TRUE(bound.openOrThrow()->hasPersistentReactor(hatches[0]))
          << "boundary " << bound.handleText().toAnsi();
    EXPECT_EQ(blocksWithEntities(loaded.get()), blocksWithEntities(database.get()));
  }
}

}  // namespace kvdbhatchboundarylinkfiletest
