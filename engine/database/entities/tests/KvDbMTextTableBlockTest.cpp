// Text in the block of a table lays out as a table cell does: a word longer than the width
// breaks between its characters instead of running past it. A block is a table's when its name
// starts "*T", or when it is an anonymous block inserted once from inside such a block. Tables
// find their text styles by name, never a shape file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbMText.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecordImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvFallbackMeasurerScope.h"
#include "KvMTextFragmentInfo.h"
#include "KvMTextRender.h"
#include "KvNoFontFilesScope.h"

namespace kvdbmtexttableblocktest {

namespace {

class MTextTableBlock : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(1);
    fonts = std::make_unique<KvNoFontFilesScope>();
    measurer = std::make_unique<KvFallbackMeasurerScope>();
  }
  void TearDown() override {
    measurer.reset();
    fonts.reset();
    KvDbDrawingTest::TearDown();
  }
  KvDbObjectId addBlock(const char16_t* name) {
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(name));
    return KvDbBlockTable::query(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }
  KvDbObjectId addTo(KvDbObjectId block, KvDbEntity* entity) {
    return KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  }
  void insert(KvDbObjectId block, KvDbObjectId into) {
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(block);
    addTo(into, reference.get());
  }
  // An MText of one word of ten characters and a short one, 3 wide (five characters).
  KvDbObjectId addText(KvDbObjectId block) {
    const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
    mtext->applyDatabaseDefaults(database.get());
    mtext->putContents(KvString(u"abcdefghij kl"));
    mtext->putTextHeight(1.0);
    mtext->putWidth(3.0);
    return addTo(block, mtext.get());
  }
  static std::vector<std::string> lines(KvDbObjectId id) {
    std::vector<std::string> found(1);
    KvDbMText::cast(id.openOrThrow().get())
        ->explodeFragments(
            [](const MTextFragmentInfo& f, void* data) {
              auto& out = *static_cast<std::vector<std::string>*>(data);
              out.back() += std::string(f.text.toAnsi());
              if (f.endsLine || f.endsParagraph) out.emplace_back();
              return 1;
            },
            &found);
    if (found.back().empty()) found.pop_back();
    for (std::string& line : found)
      while (!line.empty() && line.back() == ' ') line.pop_back();
    return found;
  }
  bool isTableBlock(KvDbObjectId block) {
    return kvdbIsInsideTableBlock(
        KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get()).get());
  }

  std::unique_ptr<KvNoFontFilesScope> fonts;
  std::unique_ptr<KvFallbackMeasurerScope> measurer;
};

}  // namespace

TEST_F(MTextTableBlock, TextInATablesBlockBreaksOverLongWords) {
  const KvDbObjectId table = addBlock(u"*T");
  const KvDbObjectId cellBlock = addBlock(u"*U");
  insert(cellBlock, table);
  const KvDbObjectId twiceInserted = addBlock(u"*U");
  insert(twiceInserted, table);
  insert(twiceInserted, table);
  const KvDbObjectId outside = addBlock(u"*U");
  insert(outside, database->modelSpaceBlockId());
  const KvDbObjectId named = addBlock(u"TITLE");

  const struct {
    const char* what;
    KvDbObjectId block;
    bool table;
  } cases[] = {
      {"the table's block", table, true},
      {"a block inserted once in it", cellBlock, true},
      {"a block inserted twice", twiceInserted, false},
      {"a block inserted in model space", outside, false},
      {"a named block", named, false},
      {"model space", database->modelSpaceBlockId(), false},
  };
  const std::vector<std::string> broken{"abcde", "fghij", "kl"};
  const std::vector<std::string> running{"abcdefghij", "kl"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(isTableBlock(c.block), c.table);
    EXPECT_EQ(lines(addText(c.block)), c.table ? broken : running);
  }
  EXPECT_FALSE(kvdbIsInsideTableBlock(nullptr));
}

// The text style a table names: a record that holds letters, never a shape file.
TEST_F(MTextTableBlock, TablesFindTextStylesByName) {
  const KvDbObjectId standard = kvdbTextStyleIdByName(database.get(), KvString(u"Standard"));
  ASSERT_FALSE(standard.isNull());
  EXPECT_EQ(KvDbTextStyleTableRecord::query(standard.openOrThrow().get())->fetchName(),
            KvString(u"Standard"));
  const KvSmartPtr<KvDbTextStyleTableRecord> shapes = KvDbTextStyleTableRecord::createInstance();
  shapes->putName(KvString(u"SHAPES"));
  shapes->putFileName(KvString(u"ltypeshp.shx"));
  auto* impl = static_cast<KvDbTextStyleTableRecordImpl*>(KvDbObjectImpl::of(shapes.get()));
  impl->putFlagBits(uint8_t(impl->flagBits() | KvDbTextStyleFlags::kShapeFile));
  KvDbSymbolTable::query(database->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
      ->addRecord(shapes.get());
  shapes->downgradeToRead();
  EXPECT_TRUE(kvdbTextStyleIdByName(database.get(), KvString(u"SHAPES")).isNull());
  EXPECT_TRUE(kvdbTextStyleIdByName(database.get(), KvString(u"NONE")).isNull());
  EXPECT_TRUE(kvdbTextStyleIdByName(database.get(), KvString()).isNull());
  EXPECT_TRUE(kvdbTextStyleIdByName(nullptr, KvString(u"Standard")).isNull());
}

}  // namespace kvdbmtexttableblocktest
