// Making a paper layout current whose block is not the active paper-space block: the block takes
// the paper-space slot and name, undo and redo give the exchange back and forth, and the drawing
// written as DWG and DXF of Release 2018 reads back with that layout current.
#include <gtest/gtest.h>

#include <vector>

#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDefaultLayouts.h"
#include "KvDbEngineTest.h"
#include "KvDbLayout.h"
#include "KvDbLayoutSwitch.h"
#include "KvDbSymbolTable.h"
#include "KvMemoryStream.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"

namespace kvdblayoutswitchfiletest {

namespace {

class LayoutSwitchFile : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    first = database->paperSpaceBlockId();
    firstLayout = database->layoutOfBlock(first);
    third = addPaperLayout(3);
    thirdLayout = database->layoutOfBlock(third);
  }

  // A further paper-space block with its layout "Layout<number>", made the way a new drawing
  // makes its own.
  KvDbObjectId addPaperLayout(int32_t number) {
    const auto block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"*Paper_Space"));
    const KvDbObjectId id =
        openAs<KvDbSymbolTable>(database->blockTableId())->addRecord(block.get());
    const KvRxObjectPtr found = kvrxClassDictionary()->lookup(KvString(kvdbDefaultLayoutsClass));
    const KvRxObjectPtr maker = static_cast<KvRxClass*>(found.get())->newInstance();
    dynamic_cast<KvDbDefaultLayouts*>(maker.get())->createPaperLayout(database.get(), id, number);
    return id;
  }

  static KvString nameOf(KvDbObjectId block) {
    return openAs<KvDbBlockTableRecord>(block, KvDb::openForReading)->fetchName();
  }
  static KvString layoutNameOf(KvDbDatabase* drawing) {
    return openAs<KvDbLayout>(drawing->currentSpaceLayoutId(), KvDb::openForReading)->nameText();
  }

  // Which block is the active paper space, and how the two blocks are called.
  void expectActive(KvDbObjectId active, KvDbObjectId other) {
    EXPECT_EQ(database->paperSpaceBlockId(), active);
    EXPECT_EQ(
        openAs<KvDbBlockTable>(database->blockTableId(), KvDb::openForReading)->paperSpaceIdRef(),
        active);
    EXPECT_EQ(nameOf(active), KvString(u"*Paper_Space"));
    const KvString numbered = nameOf(other);
    EXPECT_TRUE(numbered.length() > 12 && numbered.firstChars(12) == KvString(u"*Paper_Space"))
        << numbered.toAnsi();
    // The layouts keep their blocks whichever is active.
    EXPECT_EQ(database->layoutOfBlock(first), firstLayout);
    EXPECT_EQ(database->layoutOfBlock(third), thirdLayout);
  }

  KvDbObjectId first, firstLayout, third, thirdLayout;
};

}  // namespace

TEST_F(LayoutSwitchFile, SwitchingToAnotherPaperLayoutActivatesItsBlockWithUndoAndRedo) {
  const KvDbObjectId model = database->layoutOfBlock(database->modelSpaceBlockId());
  // From model space and from the first paper layout alike.
  for (const bool fromModel : {true, false}) {
    SCOPED_TRACE(fromModel ? "from model space" : "from the first layout");
    kvdbSwitchCurrentLayout(database.get(), fromModel ? model : firstLayout,
                            database->currentSpaceLayoutId());
    ASSERT_EQ(database->fetchTILEMODE(), fromModel);
    const KvDbObjectId before = database->currentSpaceLayoutId();

    database->startUndoStep();
    kvdbSwitchCurrentLayout(database.get(), thirdLayout, before);
    EXPECT_FALSE(database->fetchTILEMODE());
    EXPECT_EQ(database->currentSpaceLayoutId(), thirdLayout);
    expectActive(third, first);

    database->undo();
    EXPECT_EQ(database->fetchTILEMODE(), fromModel);
    EXPECT_EQ(database->currentSpaceLayoutId(), before);
    expectActive(first, third);

    database->redo();
    EXPECT_FALSE(database->fetchTILEMODE());
    EXPECT_EQ(database->currentSpaceLayoutId(), thirdLayout);
    expectActive(third, first);

    // Back to the first layout for the next case, the plain way.
    kvdbSwitchCurrentLayout(database.get(), firstLayout, thirdLayout);
    expectActive(first, third);
  }
}

TEST_F(LayoutSwitchFile, TheSwitchedLayoutIsCurrentInTheFileWritten) {
  kvdbSwitchCurrentLayout(database.get(), thirdLayout, database->currentSpaceLayoutId());
  ASSERT_EQ(layoutNameOf(database.get()), KvString(u"Layout3"));
  const struct {
    const char* name;
    int32_t fileType;
  } cases[] = {{"DWG 2018", 0}, {"DXF 2018", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvMemoryStream> file =
        saveDrawing(database.get(), c.fileType, KvDb::DwgVersion(33));
    ASSERT_TRUE(file);
    const KvSmartPtr<KvDbDatabase> copy = loadDrawing(file.get());
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->fetchTILEMODE());
    EXPECT_EQ(layoutNameOf(copy.get()), KvString(u"Layout3"));
    EXPECT_EQ(nameOf(copy->paperSpaceBlockId()), KvString(u"*Paper_Space"));
    // The block that was active before the switch came back as a numbered one with its layout.
    const KvDbObjectId firstCopy = copy->getObjectIdByHandle(first.handleValue());
    ASSERT_FALSE(firstCopy.isNull());
    EXPECT_NE(firstCopy, copy->paperSpaceBlockId());
    EXPECT_EQ(openAs<KvDbLayout>(copy->layoutOfBlock(firstCopy), KvDb::openForReading)->nameText(),
              KvString(u"Layout1"));
  }
}

}  // namespace kvdblayoutswitchfiletest
