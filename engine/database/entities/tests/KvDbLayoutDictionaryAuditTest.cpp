// The header audit's check of the layout dictionary in a whole new drawing, with the layouts of
// the objects module.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbLayout.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSymbolTable.h"
#include "KvDbXrecord.h"
#include "KvTestSupport.h"

namespace kvdblayoutdictionaryaudittest {

namespace {

class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    lines.push_back((name + u"|" + value + u"|" + validation + u"|" + defaultValue).toAnsi());
  }
  std::vector<std::string> lines;
};

class LayoutDictionaryAudit : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(1);
  }
  KvDbDictionaryPtr layouts(KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbDictionary::cast(database->layoutDictionaryId(false).openOrThrow(mode).get());
  }
  KvSmartPtr<KvDbBlockTableRecord> block(KvDbObjectId id,
                                         KvDb::OpenMode mode = KvDb::openForReading) {
    return KvSmartPtr<KvDbBlockTableRecord>::fromObject(id.openOrThrow(mode).get());
  }
  std::vector<std::string> audit(bool fixing, RecordingAudit& info) {
    info.setFixErrors(fixing);
    database->databaseImpl()->auditHeader(info);
    std::vector<std::string> layoutLines;
    for (const std::string& line : info.lines)
      if (line.rfind("ACAD_LAYOUT", 0) == 0) layoutLines.push_back(line);
    return layoutLines;
  }
  KvDbObjectId modelLayout() { return block(database->modelSpaceBlockId())->owningLayoutId(); }
  KvDbObjectId paperLayout() { return block(database->paperSpaceBlockId())->owningLayoutId(); }
};

TEST_F(LayoutDictionaryAudit, ANewDrawingPasses) {
  RecordingAudit info;
  EXPECT_TRUE(audit(true, info).empty());
  EXPECT_EQ(layouts()->entryCount(), 3);
}

TEST_F(LayoutDictionaryAudit, AnEntryThatIsNoLayoutIsRemoved) {
  const KvDbObjectId stray =
      layouts(KvDb::openForWriting)->store(KvString(u"Stray"), KvDbXrecord::createInstance().get());
  for (const bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    RecordingAudit info;
    const std::vector<std::string> lines = audit(fixing, info);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ACAD_LAYOUT Dictionary|Layout Id " +
                            std::string(stray.handleText().toAnsi()) + "|Invalid|Removed");
    EXPECT_EQ(layouts()->hasId(stray), !fixing);
    EXPECT_EQ(info.numFixes() > 0, fixing);
  }
  RecordingAudit again;
  EXPECT_TRUE(audit(true, again).empty());
}

TEST_F(LayoutDictionaryAudit, ABlockThatDoesNotPointBackIsRepaired) {
  const KvDbObjectId paper = paperLayout();
  block(database->paperSpaceBlockId(), KvDb::openForWriting)->putLayoutId(KvDbObjectId());
  RecordingAudit info;
  const std::vector<std::string> lines = audit(true, info);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "ACAD_LAYOUT Dictionary|Layout " + std::string(paper.handleText().toAnsi()) +
                          " associated with BlockTableRecord " +
                          database->paperSpaceBlockId().handleText().toAnsi() +
                          " that doesn't point back|Invalid|Repaired");
  EXPECT_EQ(paperLayout(), paper);
  EXPECT_TRUE(layouts()->hasId(paper));
}

TEST_F(LayoutDictionaryAudit, TheSecondLayoutOfABlockIsRemoved) {
  // The paper layout is made to describe model space too: the model block points at "Model".
  const KvDbObjectId paper = paperLayout();
  KvDbLayout::cast(paper.openOrThrow(KvDb::openForWriting).get())
      ->putBlockTableRecordId(database->modelSpaceBlockId());
  RecordingAudit info;
  const std::vector<std::string> lines = audit(true, info);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("that doesn't point back|Invalid|Removed"), std::string::npos);
  EXPECT_FALSE(layouts()->hasId(paper));
  EXPECT_TRUE(layouts()->hasId(modelLayout()));
}

TEST_F(LayoutDictionaryAudit, ALayoutWithoutABlockIsRemovedAndCountedOnlyAsFound) {
  // Whatever else the header audit finds in a new drawing stays out of the count below.
  RecordingAudit before;
  audit(false, before);
  const KvDbObjectId paper = paperLayout();
  KvDbLayout::cast(paper.openOrThrow(KvDb::openForWriting).get())
      ->putBlockTableRecordId(KvDbObjectId());
  RecordingAudit info;
  const std::vector<std::string> lines = audit(false, info);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "ACAD_LAYOUT Dictionary|Layout " + std::string(paper.handleText().toAnsi()) +
                          " associated with invalid BlockTableRecord|Invalid|Removed");
  EXPECT_EQ(info.numErrors(), before.numErrors() + 1);
  EXPECT_EQ(info.numFixes(), 0);
  EXPECT_TRUE(layouts()->hasId(paper));
}

TEST_F(LayoutDictionaryAudit, APaperSpaceBlockWithoutALayoutIsReportedAndGetsOneWhenFixing) {
  KvDbObjectId orphan;
  {
    const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"*Paper_Space"));
    orphan = KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
                 ->addRecord(record.get());
  }
  const std::string line = std::string(kvdbObjectDescription(block(orphan).get()).toAnsi()) +
                           "|Paper Space has no Layout|Invalid|Created";
  for (const bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    RecordingAudit info;
    audit(fixing, info);
    EXPECT_EQ(std::count(info.lines.begin(), info.lines.end(), line), 1)
        << ::testing::PrintToString(info.lines);
    EXPECT_EQ(layouts()->entryCount(), fixing ? 4 : 3);
    EXPECT_EQ(block(orphan)->owningLayoutId().isNull(), !fixing);
  }
  const KvDbLayoutPtr made = KvDbLayout::cast(block(orphan)->owningLayoutId().openOrThrow().get());
  EXPECT_EQ(made->nameText(), KvString(u"Layout3"));
  EXPECT_EQ(made->spaceBlockId(), orphan);
  EXPECT_TRUE(layouts()->hasId(made->id()));
  RecordingAudit again;
  audit(true, again);
  EXPECT_EQ(std::count(again.lines.begin(), again.lines.end(), line), 0);
}

}  // namespace

}  // namespace kvdblayoutdictionaryaudittest
