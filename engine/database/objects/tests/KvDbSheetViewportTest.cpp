// What the objects library does with paper-space viewports it does through KvDbSheetViewport
// alone: with no viewport class registered, stand-ins that implement the interface serve the VX
// table rebuild, the switching step of a DWG read and the visual style's in-use check, and an
// entity that only a layout takes for a viewport stops the rebuild with eNotThatKindOfClass.
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbHeaderVariables.h"
#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbLayoutOperations.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbLoadSteps.h"
#include "KvDbSheetViewport.h"
#include "KvDbSymbolTable.h"
#include "KvDbVXTable.h"
#include "KvDbVXTableRebuild.h"
#include "KvDbVisualStyle.h"
#include "KvTestSupport.h"

namespace kvdbsheetviewporttest {

namespace {

class StandInViewport : public KvTestViewport, public KvDbSheetViewport {
 public:
  StandInViewport(int16_t number, bool on) : KvTestViewport(number, 1), on_(on) {}
  KvDbObjectId fetchVXRecordId() const override { return vxRecord_; }
  void putVXRecordId(KvDbObjectId id) override { vxRecord_ = id; }
  void setOn() override { on_ = true; }
  void setOff() override { on_ = false; }
  bool isDisplayed() const override { return on_; }
  KvDbObjectId fetchVisualStyleId() const override { return visualStyle_; }
  void putVisualStyle(KvDbObjectId id) { visualStyle_ = id; }

 private:
  bool on_;
  KvDbObjectId vxRecord_;
  KvDbObjectId visualStyle_;
};

class SheetViewport : public KvDbLayoutTest {
 protected:
  KvDbObjectId addStandIn(int16_t number, bool on) {
    const auto owner =
        KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get());
    KvSmartPtr<StandInViewport> viewport(new StandInViewport(number, on), kvAdopt);
    return owner->addEntity(viewport.get());
  }
  // The layout lists the paper-space viewports as a file read leaves them.
  void listViewports() {
    const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"));
    KvDbLayoutImpl::of(layout.get())->resetViewportLists();
    layout->rebuildViewportListsFromBlock();
  }
  static StandInViewport* standIn(KvDbObjectId id) {
    return dynamic_cast<StandInViewport*>(id.openOrThrow(KvDb::openForWriting).get());
  }
  static KvSmartPtr<KvDbVXTableRecord> record(KvDbObjectId id) {
    return KvSmartPtr<KvDbVXTableRecord>::fromObject(id.openOrThrow().get());
  }
};

TEST_F(SheetViewport, TheVXRebuildHandsEachViewportItsRecordThroughTheInterface) {
  const std::vector<KvDbObjectId> viewports = {addStandIn(1, true), addStandIn(2, false),
                                               addStandIn(3, true)};
  listViewports();
  kvdbRebuildVXTable(database.get());
  KvDbObjectId link = database->databaseImpl()->header_.ids.currentViewportEntity;
  for (size_t i = 0; i < viewports.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_FALSE(link.isNull());
    EXPECT_EQ(standIn(viewports[i])->fetchVXRecordId(), link);
    const auto r = record(link);
    EXPECT_EQ(r->fetchViewportId(), viewports[i]);
    EXPECT_EQ(r->isViewportOn(), i != 1);
    link = r->fetchNextRecordId();
  }
  EXPECT_TRUE(link.isNull());
}

// An older file's paper layout takes its lists from the VX table: the viewports of every record
// after the first; then, in activation order, the current record's viewport and those its chain
// of next records names, the rest after them. A chain with more links than records asks for
// recovery, which leaves the lists to be rebuilt on first use.
TEST_F(SheetViewport, ListsFromTheVXTableFollowTheCurrentRecordsChain) {
  const std::vector<KvDbObjectId> viewports = {addStandIn(1, true), addStandIn(2, true),
                                               addStandIn(3, true)};
  listViewports();
  kvdbRebuildVXTable(database.get());
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  // The chain from the last record: last, then the first two.
  std::vector<KvDbObjectId> records;
  for (KvDbObjectId link = ids.currentViewportEntity; !link.isNull();
       link = record(link)->fetchNextRecordId())
    records.push_back(link);
  ASSERT_EQ(records.size(), 3u);
  ids.currentViewportEntity = records[2];
  {
    const auto last = KvSmartPtr<KvDbVXTableRecord>::fromObject(
        records[2].openOrThrow(KvDb::openForWriting).get());
    last->putNextRecordId(records[0]);
    const auto second = KvSmartPtr<KvDbVXTableRecord>::fromObject(
        records[1].openOrThrow(KvDb::openForWriting).get());
    second->putNextRecordId(records[1]);  // names itself: the chain ends there
  }
  // The table's first record, the blank one, names a viewport that no list may take from it.
  const KvDbObjectId unlisted = addStandIn(4, true);
  {
    const KvSmartPtr<KvDbSymbolTable> table =
        KvSmartPtr<KvDbSymbolTable>::queryFrom(ids.vxTable.openOrThrow().get());
    ASSERT_TRUE(table);
    const KvDbObjectId blank = table->newIterator(true, true)->recordId();
    ASSERT_EQ(record(blank)->fetchViewportId(), KvDbObjectId());
    KvSmartPtr<KvDbVXTableRecord>::fromObject(blank.openOrThrow(KvDb::openForWriting).get())
        ->putViewportId(unlisted);
  }
  const auto idsOf = [](const KvArray<KvDbObjectId>& list) {
    return std::vector<KvDbObjectId>(list.begin(), list.end());
  };
  const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"));
  KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
  layout->rebuildViewportListsFromVxTable(database.get());
  EXPECT_EQ(idsOf(impl->viewportIds), viewports) << "the first record is passed over";
  EXPECT_EQ(idsOf(impl->activationOrder),
            (std::vector<KvDbObjectId>{viewports[2], viewports[0], viewports[1]}));

  KvSmartPtr<KvDbVXTableRecord>::fromObject(records[1].openOrThrow(KvDb::openForWriting).get())
      ->putNextRecordId(records[2]);  // a loop
  layout->rebuildViewportListsFromVxTable(database.get());
  EXPECT_TRUE(impl->viewportIds.isEmpty());
  EXPECT_EQ(idsOf(impl->activationOrder), (std::vector<KvDbObjectId>{KvDbObjectId()}));
}

TEST_F(SheetViewport, AViewportOnlyTheLayoutKnowsStopsTheRebuild) {
  addStandIn(1, true);
  addViewport(paperBlock(), 2, 1);  // a layout viewport that is no sheet viewport
  listViewports();
  EXPECT_EQ(errorRaisedBy([&] { kvdbRebuildVXTable(database.get()); }), eNotThatKindOfClass);
}

TEST_F(SheetViewport, TheSwitchingStepTurnsTheViewportOnAndOff) {
  const KvDbObjectId id = addStandIn(1, true);
  const struct {
    int32_t value;
    bool displayed;
  } kCases[] = {{0, false}, {0, false}, {1, true}, {0, false}};
  for (const auto& c : kCases) {
    ASSERT_TRUE(kvdbRunObjectStep(kvdbSwitchViewportStep, standIn(id), c.value));
    EXPECT_EQ(standIn(id)->isDisplayed(), c.displayed) << c.value;
  }
  const KvDbObjectId plain = addEntity(paperBlock());
  EXPECT_EQ(errorRaisedBy([&] {
              kvdbRunObjectStep(kvdbSwitchViewportStep,
                                plain.openOrThrow(KvDb::openForWriting).get(), 1);
            }),
            eNotThatKindOfClass);
}

TEST_F(SheetViewport, AViewportsVisualStyleCountsAsInUse) {
  const KvDbObjectId id = addStandIn(1, true);
  listViewports();
  const KvDbObjectId style = addEntity(modelBlock());  // any id serves as the style's
  EXPECT_FALSE(kvdbIsVisualStyleInUse(database.get(), style));
  standIn(id)->putVisualStyle(style);
  EXPECT_TRUE(kvdbIsVisualStyleInUse(database.get(), style));
}

// A paper layout the repair after reading makes takes its viewport lists from its block for DXF
// input, from the file's VX records for a DWG file of Release 2000 or older, and for a newer DWG
// file lists nothing yet.
TEST_F(SheetViewport, ARepairMadePaperLayoutListsTheVXViewportsOfOlderFiles) {
  const std::vector<KvDbObjectId> viewports = {addStandIn(1, true), addStandIn(2, true)};
  listViewports();
  kvdbRebuildVXTable(database.get());
  const struct {
    int32_t readFormat;
    KvDb::DwgVersion version;
    bool listed;
  } cases[] = {{0, KvDb::kDwgAC1015, true}, {0, KvDb::kDwgAC1018, false}, {1, KvDb::kDwgAC1018, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.readFormat) + " " + std::to_string(int(c.version)));
    // The file's dictionary lost its paper layout.
    const KvDbObjectId old =
        KvDbDictionary::cast(database->layoutDictionaryId(true).openOrThrow(KvDb::openForWriting).get())
            ->removeKey(KvString(u"Layout1"));
    old.openOrThrow(KvDb::openForWriting)->setErased(true);
    KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get())
        ->putLayoutId(KvDbObjectId());
    database->databaseImpl()->readFormat_ = c.readFormat;
    database->databaseImpl()->fileVersion_ = c.version;
    kvdbFixLayoutsAfterLoad(database.get());
    const KvDbObjectId made = layoutNamed(u"Layout1");
    ASSERT_FALSE(made.isNull());
    const KvArray<KvDbObjectId>& listed = implOf(made)->viewportIds;
    EXPECT_EQ(listed.isEmpty(), !c.listed);
    int32_t at = 0;
    if (c.listed) EXPECT_TRUE(listed.containsFrom(viewports[1], at));
  }
}

}  // namespace

}  // namespace kvdbsheetviewporttest
