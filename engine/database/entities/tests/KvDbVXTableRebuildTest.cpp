// The VX table made again from the paper-space layout before an R13 to R2000 DWG save, and each
// record handing its on/off state to its viewport after such a file is read.
#include <algorithm>
#include <vector>

#include "KvDbLayout.h"
#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbLayoutImpl.h"
#include "KvDbLoadSteps.h"
#include "KvDbVXTable.h"
#include "KvDbVXTableRebuild.h"
#include "KvDbViewport.h"
#include "KvTestSupport.h"

namespace kvdbvxtablerebuildtest {

namespace {

class KvDbVXTableRebuild : public KvDbLayoutEntitiesTest {
 protected:
  KvDbObjectId addViewport(bool on = true) {
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    if (!on) viewport->setOff();
    const auto owner =
        KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get());
    return owner->addEntity(viewport.get());
  }
  KvDbObjectId tableId() const { return database->databaseImpl()->header_.ids.vxTable; }
  KvSmartPtr<KvDbVXTable> table(KvDb::OpenMode mode = KvDb::openForReading) const {
    return KvSmartPtr<KvDbVXTable>::fromObject(tableId().openOrThrow(mode).get());
  }
  KvDbObjectId addRecord(const KvChar* name) {
    const KvSmartPtr<KvDbVXTableRecord> record = KvDbVXTableRecord::createInstance();
    record->putName(KvString(name));
    record->putNextRecordId(paperBlock());  // a stale link the rebuild must clear
    record->setViewportOn(true);
    return table(KvDb::openForWriting)->addRecord(record.get());
  }
  std::vector<KvDbObjectId> items() const { return table()->tableImpl()->items_; }
  static KvSmartPtr<KvDbVXTableRecord> record(KvDbObjectId id) {
    return KvSmartPtr<KvDbVXTableRecord>::fromObject(
        id.openOrThrow(KvDb::openForReading, true).get());
  }
  static KvDbViewportPtr viewport(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbViewport::cast(id.openOrThrow(mode).get());
  }
};

TEST_F(KvDbVXTableRebuild, RecordsFollowTheLayoutsViewportsAfterABlankOne) {
  const struct {
    int viewports;
    int recordsBefore;
    bool tableBefore;
  } kCases[] = {{3, 0, true}, {2, 6, true}, {1, 1, true}, {3, 0, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message()
                 << c.viewports << " viewports, " << c.recordsBefore << " records before");
    TearDown();
    SetUp();
    if (!c.tableBefore) database->databaseImpl()->header_.ids.vxTable = KvDbObjectId();
    for (int i = 0; i < c.recordsBefore; ++i)
      addRecord(i == 0 ? u"blank?" : u"old");
    std::vector<KvDbObjectId> viewports;
    for (int i = 0; i < c.viewports; ++i)
      viewports.push_back(addViewport(i != 1));  // the second one is switched off

    kvdbRebuildVXTable(database.get());

    ASSERT_FALSE(tableId().isNull());
    const std::vector<KvDbObjectId> all = items();
    const size_t kept = size_t(c.viewports) + 1;
    ASSERT_EQ(all.size(), std::max(kept, size_t(c.recordsBefore)));
    for (size_t i = 0; i < all.size(); ++i)
      EXPECT_EQ(record(all[i])->isMarkedErased(), i >= kept) << "record " << i;

    const auto blank = record(all[0]);
    EXPECT_EQ(blank->fetchName(), KvString());
    EXPECT_TRUE(blank->fetchViewportId().isNull());
    EXPECT_TRUE(blank->fetchNextRecordId().isNull());
    EXPECT_FALSE(blank->isViewportOn());

    // The chain starts at the database's first VX record and runs in the layout's order.
    KvDbObjectId link = database->databaseImpl()->header_.ids.currentViewportEntity;
    for (int i = 0; i < c.viewports; ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(link, all[size_t(i) + 1]);
      const auto r = record(link);
      EXPECT_EQ(r->fetchName(), KvString(i == 0 ? u"1" : u""));
      EXPECT_EQ(r->fetchViewportId(), viewports[size_t(i)]);
      EXPECT_EQ(r->isViewportOn(), i != 1);
      EXPECT_EQ(viewport(viewports[size_t(i)])->fetchVXRecordId(), link);
      link = r->fetchNextRecordId();
    }
    EXPECT_TRUE(link.isNull());
  }
}

TEST_F(KvDbVXTableRebuild, ALayoutWithoutViewportsLeavesTheRecordsAlone) {
  const KvDbObjectId a = addRecord(u"x");
  const KvDbObjectId b = addRecord(u"y");
  kvdbRebuildVXTable(database.get());
  EXPECT_EQ(items(), (std::vector<KvDbObjectId>{a, b}));
  EXPECT_EQ(record(b)->fetchName(), KvString(u"1"));
  EXPECT_EQ(record(b)->fetchNextRecordId(), paperBlock());
  EXPECT_FALSE(record(b)->isMarkedErased());

  database->databaseImpl()->header_.ids.vxTable = KvDbObjectId();
  kvdbRebuildVXTable(database.get());
  ASSERT_FALSE(tableId().isNull());
  EXPECT_TRUE(items().empty());
}

TEST_F(KvDbVXTableRebuild, AWrongClassOnTheWayStopsTheRebuild) {
  const KvDbObjectId vp = addViewport();
  addRecord(u"");
  // An entity where the table's second record should be.
  table(KvDb::openForWriting)->tableImpl()->appendLoadedItem(addEntity(modelBlock()));
  EXPECT_EQ(errorRaisedBy([&] { kvdbRebuildVXTable(database.get()); }), eNotThatKindOfClass);
  EXPECT_TRUE(viewport(vp)->fetchVXRecordId().isNull());
}

TEST_F(KvDbVXTableRebuild, ADwgReadHandsTheRecordsStateToItsViewport) {
  const struct {
    int32_t format;
    bool recordOn;
    bool viewportOnBefore;
    bool viewportOnAfter;
  } kCases[] = {
      {0, false, true, false}, {0, true, false, true},  {0, true, true, true},
      {1, false, true, true},  {2, true, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.format << " record on " << c.recordOn);
    const KvDbObjectId vp = addViewport(c.viewportOnBefore);
    const KvDbObjectId id = addRecord(u"");
    {
      const auto r =
          KvSmartPtr<KvDbVXTableRecord>::fromObject(id.openOrThrow(KvDb::openForWriting).get());
      r->putViewportId(vp);
      r->setViewportOn(c.recordOn);
      KvDbObjectImpl::of(r.get())->upgradeAfterLoad(r.get(), c.format, KvDb::kDwgAC1015);
    }
    EXPECT_EQ(!viewport(vp)->isOff(), c.viewportOnAfter);
  }
}

TEST_F(KvDbVXTableRebuild, ARecordNamingAnotherKindOfObjectIsPassedOverWithAWarning) {
  const KvDbObjectId entity = addEntity(paperBlock());
  const KvDbObjectId id = addRecord(u"");
  const auto r =
      KvSmartPtr<KvDbVXTableRecord>::fromObject(id.openOrThrow(KvDb::openForWriting).get());
  r->putViewportId(entity);
  KvDbObjectImpl::of(r.get())->upgradeAfterLoad(r.get(), 0, KvDb::kDwgAC1014);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("Ignored"), std::string::npos) << host.warnings[0];
}

// The paper-space layout of an R13 to R2000 DWG file takes its lists from the VX records: the
// viewports in record order after the blank first record, the activation order along the chain
// from the current record, then the rest.
TEST_F(KvDbVXTableRebuild, AnOldDwgReadGivesThePaperLayoutItsListsFromTheRecords) {
  enum Chain { kFromSecond, kNoCurrent, kLooping };
  const struct {
    const char* what;
    Chain chain;
    int32_t format;
    KvDb::DwgVersion version;
    bool fromRecords;
  } kCases[] = {
      {"R2000 DWG, chain from the second", kFromSecond, 0, KvDb::kDwgAC1015, true},
      {"R14 DWG, no current record", kNoCurrent, 0, KvDb::kDwgAC1014, true},
      {"R2000 DWG, looping chain", kLooping, 0, KvDb::kDwgAC1015, true},
      {"R2000 DXF", kFromSecond, 1, KvDb::kDwgAC1015, false},
      {"2004 DWG", kFromSecond, 0, KvDb::kDwgAC1018, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const KvDbObjectId v1 = addViewport(), v2 = addViewport(), v3 = addViewport();
    addRecord(u"");
    const KvDbObjectId r1 = addRecord(u"1"), r2 = addRecord(u""), r3 = addRecord(u"");
    const std::pair<KvDbObjectId, KvDbObjectId> links[] = {{r1, v1}, {r2, v2}, {r3, v3}};
    for (const auto& [r, v] : links) {
      const auto rec =
          KvSmartPtr<KvDbVXTableRecord>::fromObject(r.openOrThrow(KvDb::openForWriting).get());
      rec->putViewportId(v);
      rec->putNextRecordId(r == r2 ? r3 : r == r3 ? (c.chain == kLooping ? r2 : r3) : r2);
    }
    database->databaseImpl()->header_.ids.currentViewportEntity =
        c.chain == kNoCurrent ? KvDbObjectId() : r2;
    const KvDbObjectId layoutId = layoutNamed(u"Layout1");
    const KvDbLayoutPtr layout = openLayout(layoutId, KvDb::openForWriting);
    KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
    impl->resetViewportLists();
    impl->upgradeAfterLoad(layout.get(), c.format, c.version);
    std::vector<KvDbObjectId> viewports(impl->viewportIds.begin(), impl->viewportIds.end());
    std::vector<KvDbObjectId> activation(impl->activationOrder.begin(),
                                         impl->activationOrder.end());
    if (!c.fromRecords || c.chain == kLooping) {
      // Left for rebuilding on first use; a chain with more links than records is given up.
      EXPECT_TRUE(viewports.empty());
      EXPECT_EQ(activation, std::vector<KvDbObjectId>{KvDbObjectId()});
      continue;
    }
    EXPECT_EQ(viewports, (std::vector<KvDbObjectId>{v1, v2, v3}));
    EXPECT_EQ(activation, c.chain == kNoCurrent ? (std::vector<KvDbObjectId>{v1, v2, v3})
                                                : (std::vector<KvDbObjectId>{v2, v3, v1}));
  }
}

TEST_F(KvDbVXTableRebuild, TheModuleProvidesTheSaveStep) {
  addViewport();
  EXPECT_TRUE(kvdbRunLoadStep(kvdbRebuildVXTableStep, database.get(), KvDb::kDwgAC1015, 0));
  EXPECT_EQ(items().size(), 2u);
}

}  // namespace

}  // namespace kvdbvxtablerebuildtest
