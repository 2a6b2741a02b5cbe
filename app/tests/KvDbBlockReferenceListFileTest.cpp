// The block reference lists of a drawing read back without an audit, for every file kind and
// version: DWG files from Release 2000 on carry the lists, the older ones and DXF files leave
// them to the references, which register themselves as the drawing is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbLine.h"
#include "KvDbSymbolTable.h"
#include "KvMemoryStream.h"

namespace kvdbblockreferencelistfiletest {

namespace {

class KvDbBlockReferenceListFile : public KvDbDrawingEngineTest<> {
 protected:
  // CELL, inserted twice in model space and once in OUTER, which model space inserts once.
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    const KvDbObjectId cell = addBlock(u"CELL");
    const KvSmartPtr<KvDbLine> edge = KvDbLine::createInstance();
    edge->putEndPoint(KvGePoint3d(2, 1, 0));
    openAs<KvDbBlockTableRecord>(cell)->addEntity(edge.get());
    const KvDbObjectId outer = addBlock(u"OUTER");
    insert(database->modelSpaceBlockId(), cell, KvGePoint3d(0, 0, 0));
    insert(database->modelSpaceBlockId(), cell, KvGePoint3d(5, 0, 0));
    insert(outer, cell, KvGePoint3d(1, 1, 0));
    insert(database->modelSpaceBlockId(), outer, KvGePoint3d(0, 5, 0));
  }

  KvDbObjectId addBlock(const char16_t* name) {
    const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(name));
    return openAs<KvDbSymbolTable>(database->blockTableId())->addRecord(record.get());
  }

  void insert(KvDbObjectId into, KvDbObjectId block, const KvGePoint3d& at) {
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(block);
    reference->putPosition(at);
    openAs<KvDbBlockTableRecord>(into)->addEntity(reference.get());
  }

  // The handles of the live references the block lists, direct or through nesting, sorted.
  static std::vector<uint64_t> listed(KvDbDatabase* drawing, const char16_t* name, bool direct) {
    const KvSmartPtr<KvDbSymbolTable> table =
        openAs<KvDbSymbolTable>(drawing->blockTableId(), KvDb::openForReading);
    const KvSmartPtr<KvDbBlockTableRecord> block = openAs<KvDbBlockTableRecord>(
        table->fetchRecordId(KvString(name)), KvDb::openForReading);
    std::vector<uint64_t> handles;
    if (!block) {
      ADD_FAILURE() << "no block " << KvString(name).toAnsi();
      return handles;
    }
    KvArray<KvDbObjectId> ids;
    block->blockReferenceIds(ids, direct);
    for (const KvDbObjectId& id : ids) handles.push_back(uint64_t(id.handleValue()));
    std::sort(handles.begin(), handles.end());
    return handles;
  }
};

TEST_F(KvDbBlockReferenceListFile, EveryFileReadsBackWithTheReferencesListed) {
  const std::vector<uint64_t> cellDirect = listed(database.get(), u"CELL", true);
  const std::vector<uint64_t> cellNested = listed(database.get(), u"CELL", false);
  const std::vector<uint64_t> outerDirect = listed(database.get(), u"OUTER", true);
  ASSERT_EQ(cellDirect.size(), 3u);
  ASSERT_EQ(cellNested.size(), 4u);
  ASSERT_EQ(outerDirect.size(), 1u);
  const struct {
    int32_t fileType;  // 0 DWG, 1 ASCII DXF, 2 binary DXF
    KvDb::DwgVersion version;
  } cases[] = {
      {0, KvDb::kDwgAC1009}, {0, KvDb::kDwgAC1014}, {0, KvDb::kDwgAC1015}, {0, KvDb::kDwgAC1032},
      {1, KvDb::kDwgAC1009}, {1, KvDb::kDwgAC1014}, {1, KvDb::kDwgAC1015}, {2, KvDb::kDwgAC1032},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileType) + " " + std::to_string(int(c.version)));
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_NE(stream.get(), nullptr);
    const KvSmartPtr<KvDbDatabase> back = loadDrawing(stream.get());
    ASSERT_NE(back.get(), nullptr);
    // Release 12 files give the references new handles: their counts are compared there.
    if (c.version == KvDb::kDwgAC1009) {
      EXPECT_EQ(listed(back.get(), u"CELL", true).size(), cellDirect.size());
      EXPECT_EQ(listed(back.get(), u"CELL", false).size(), cellNested.size());
      EXPECT_EQ(listed(back.get(), u"OUTER", true).size(), outerDirect.size());
      continue;
    }
    EXPECT_EQ(listed(back.get(), u"CELL", true), cellDirect);
    EXPECT_EQ(listed(back.get(), u"CELL", false), cellNested);
    EXPECT_EQ(listed(back.get(), u"OUTER", true), outerDirect);
  }
}

}  // namespace

}  // namespace kvdbblockreferencelistfiletest
