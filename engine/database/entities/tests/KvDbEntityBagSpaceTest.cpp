// The space groups of an entity copied into a result-buffer chain: whether its block is paper
// space (67) and the layout the block belongs to (410).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "KvBagFiler.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbLine.h"
#include "KvDbScaleTestSupport.h"

namespace kvdbentitybagspacetest {

namespace {

class EntityBagSpace : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(1);
  }

  KvDbObjectId addLineTo(KvDbObjectId block) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(1, 0, 0));
    return KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(line.get());
  }

  KvDbObjectId newBlock(const KvChar* name) {
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(name));
    return KvDbBlockTable::query(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }

  struct Space {
    std::optional<int> paper;
    std::optional<std::u16string> layout;
  };

  static Space spaceOf(KvDbObjectId id) {
    const KvDbObjectPtr entity = id.openOrThrow();
    Space space;
    for (KvResBufPtr b = kvdbObjectToResBufChain(entity.get(), KvString()); b;
         b = b->nextInChain()) {
      if (b->groupCode() == 67) space.paper = b->int16Value();
      if (b->groupCode() == 410) space.layout = std::u16string(b->stringValue().c_str());
    }
    return space;
  }
};

TEST_F(EntityBagSpace, NamesTheLayoutOfTheEntitysBlock) {
  const struct {
    const char* where;
    KvDbObjectId block;
    int paper;
    std::optional<std::u16string> layout;
  } cases[] = {
      {"model space", database->modelSpaceBlockId(), 0, u"Model"},
      {"paper space", database->paperSpaceBlockId(), 1, u"Layout1"},
      // A block that is no layout's is no space a layout could name.
      {"a plain block", newBlock(u"PLAIN"), 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const Space space = spaceOf(addLineTo(c.block));
    ASSERT_TRUE(space.paper) << c.where;
    EXPECT_EQ(*space.paper, c.paper) << c.where;
    EXPECT_EQ(space.layout, c.layout) << c.where;
  }
}

}  // namespace

}  // namespace kvdbentitybagspacetest
