// Undo of the layout operations of a drawing: a layout switch and the erasure of the active
// paper-space layout while model space is current both come back as they were.
#include <gtest/gtest.h>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbLayout.h"

namespace kvdblayoutundofiletest {

namespace {

class LayoutUndo : public KvDbDrawingEngineTest<> {
 protected:
  KvString currentName() {
    return openAs<KvDbLayout>(database->currentSpaceLayoutId(), KvDb::openForReading)->nameText();
  }
  KvString nameOf(KvDbObjectId block) {
    return openAs<KvDbBlockTableRecord>(block, KvDb::openForReading)->fetchName();
  }
};

TEST_F(LayoutUndo, UndoOfASwitchRestoresTheLayoutThatWasCurrent) {
  const struct {
    const KvChar* from;
    const KvChar* to;
  } kCases[] = {{u"Model", u"Layout2"}, {u"Layout1", u"Layout2"}, {u"Layout2", u"Model"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(KvString(c.from).toAnsi() + std::string(" > ") + KvString(c.to).toAnsi());
    database->activateLayoutByName(KvString(c.from));
    ASSERT_EQ(currentName(), KvString(c.from));
    const KvDbObjectId paperBlock = database->paperSpaceBlockId();
    database->startUndoStep();
    database->activateLayoutByName(KvString(c.to));
    EXPECT_EQ(currentName(), KvString(c.to));
    database->undo();
    EXPECT_EQ(currentName(), KvString(c.from));
    EXPECT_EQ(database->fetchTILEMODE(), KvString(c.from) == KvString(u"Model"));
    EXPECT_EQ(database->paperSpaceBlockId(), paperBlock);
  }
}

// Erasing the active paper-space layout with model space current gives the paper-space slot to
// another layout's block; undo gives it back.
TEST_F(LayoutUndo, UndoOfErasingTheActivePaperLayoutGivesItsBlockTheSlotBack) {
  ASSERT_TRUE(database->fetchTILEMODE());
  const KvDbObjectId layout1 = database->layoutIdByName(KvString(u"Layout1"));
  const KvDbObjectId block1 = database->paperSpaceBlockId();
  ASSERT_EQ(database->layoutOfBlock(block1), layout1);
  database->startUndoStep();
  database->eraseLayout(KvString(u"Layout1"));
  EXPECT_TRUE(database->layoutIdByName(KvString(u"Layout1")).isNull());
  EXPECT_NE(database->paperSpaceBlockId(), block1);
  EXPECT_EQ(database->layoutOfBlock(database->paperSpaceBlockId()),
            database->layoutIdByName(KvString(u"Layout2")));
  database->undo();
  EXPECT_EQ(database->layoutIdByName(KvString(u"Layout1")), layout1);
  EXPECT_EQ(database->paperSpaceBlockId(), block1);
  EXPECT_EQ(nameOf(block1), KvString(u"*Paper_Space"));
  EXPECT_TRUE(database->fetchTILEMODE());
}

}  // namespace

}  // namespace kvdblayoutundofiletest
