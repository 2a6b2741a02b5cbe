#include <functional>
#include <tuple>

#include "KvDbLayoutTestSupport.h"
#include "KvDbLayoutUpdater.h"
#include "KvDbLoadSteps.h"
#include "KvDbSymbolTable.h"
#include "KvDbUCSTableRecord.h"

namespace kvdblayoutupdatertest {

namespace {

using LayoutUpdater = KvDbLayoutTest;

// What the updater may copy into a layout.
auto copiedFields(const KvDbLayoutImpl& l) {
  return std::make_tuple(l.insertionBase, l.extMin, l.extMax, l.limMin, l.limMax,
                         l.layoutControlFlags, l.namedUcsId);
}

int reactorCount(KvDbDatabase* database, KvDbDatabaseReactor* reactor) {
  int count = 0;
  for (KvDbDatabaseReactor* r : database->databaseImpl()->reactors_)
    count += r == reactor;
  return count;
}

}  // namespace

TEST_F(LayoutUpdater, ANewDrawingHasItOnceAndAddingAgainKeepsOne) {
  KvDbLayoutUpdater* updater = KvDbLayoutUpdater::instance();
  EXPECT_EQ(reactorCount(database.get(), updater), 1);
  EXPECT_TRUE(kvdbRunLoadStep(kvdbAddLayoutUpdaterStep, database.get(), 0, 0));
  EXPECT_EQ(reactorCount(database.get(), updater), 1);
  EXPECT_EQ(updater->referenceCount(), 1);
}

TEST_F(LayoutUpdater, EachHeaderChangeReachesOnlyItsOwnLayout) {
  const KvDbObjectId model =
      KvDbBlockTableRecord::query(modelBlock().openOrThrow().get())->owningLayoutId();
  const KvDbObjectId paper =
      KvDbBlockTableRecord::query(paperBlock().openOrThrow().get())->owningLayoutId();
  // The second paper layout of a new drawing belongs to no current block and must not follow.
  const KvDbObjectId other = layoutNamed(u"Layout2");
  ASSERT_FALSE(model.isNull());
  ASSERT_FALSE(paper.isNull());
  ASSERT_FALSE(other.isNull());

  const KvGePoint2d p2(3, 4);
  const KvGePoint3d p3(5, 6, 7);
  const KvSmartPtr<KvDbUCSTableRecord> ucs = KvDbUCSTableRecord::createInstance();
  ucs->putName(KvString(u"Roof"));
  const KvDbObjectId ucsId =
      KvDbSymbolTable::cast(database->ucsTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(ucs.get());
  const struct {
    const char* name;
    std::function<void(KvDbDatabase&)> set;
    bool paper;
    std::function<bool(const KvDbLayoutImpl&)> follows;
  } cases[] = {
      {"INSBASE", [&](KvDbDatabase& d) { d.assignINSBASE(p3); }, false,
       [&](const KvDbLayoutImpl& l) { return l.insertionBase == p3; }},
      {"EXTMIN", [&](KvDbDatabase& d) { d.assignEXTMIN(p3); }, false,
       [&](const KvDbLayoutImpl& l) { return l.extMin == p3; }},
      {"EXTMAX", [&](KvDbDatabase& d) { d.assignEXTMAX(p3); }, false,
       [&](const KvDbLayoutImpl& l) { return l.extMax == p3; }},
      {"LIMMIN", [&](KvDbDatabase& d) { d.assignLIMMIN(p2); }, false,
       [&](const KvDbLayoutImpl& l) { return l.limMin == p2; }},
      {"LIMMAX", [&](KvDbDatabase& d) { d.assignLIMMAX(p2); }, false,
       [&](const KvDbLayoutImpl& l) { return l.limMax == p2; }},
      {"LIMCHECK", [&](KvDbDatabase& d) { d.assignLIMCHECK(true); }, false,
       [&](const KvDbLayoutImpl& l) { return (l.layoutControlFlags & 2) != 0; }},
      {"PINSBASE", [&](KvDbDatabase& d) { d.assignPINSBASE(p3); }, true,
       [&](const KvDbLayoutImpl& l) { return l.insertionBase == p3; }},
      {"PLIMCHECK", [&](KvDbDatabase& d) { d.assignPLIMCHECK(true); }, true,
       [&](const KvDbLayoutImpl& l) { return (l.layoutControlFlags & 2) != 0; }},
      {"PEXTMIN", [&](KvDbDatabase& d) { d.assignPEXTMIN(p3); }, true,
       [&](const KvDbLayoutImpl& l) { return l.extMin == p3; }},
      {"PEXTMAX", [&](KvDbDatabase& d) { d.assignPEXTMAX(p3); }, true,
       [&](const KvDbLayoutImpl& l) { return l.extMax == p3; }},
      {"PLIMMIN", [&](KvDbDatabase& d) { d.assignPLIMMIN(p2); }, true,
       [&](const KvDbLayoutImpl& l) { return l.limMin == p2; }},
      {"PLIMMAX", [&](KvDbDatabase& d) { d.assignPLIMMAX(p2); }, true,
       [&](const KvDbLayoutImpl& l) { return l.limMax == p2; }},
      {"PSLTSCALE", [&](KvDbDatabase& d) { d.assignPSLTSCALE(false); }, true,
       [&](const KvDbLayoutImpl& l) { return (l.layoutControlFlags & 1) == 0; }},
      {"PUCSNAME", [&](KvDbDatabase& d) { d.assignPUCSNAME(ucsId); }, true,
       [&](const KvDbLayoutImpl& l) { return l.namedUcsId == ucsId; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId own = c.paper ? paper : model;
    const KvDbObjectId twin = c.paper ? model : paper;
    ASSERT_FALSE(c.follows(*implOf(own)));
    const auto twinBefore = copiedFields(*implOf(twin));
    const auto otherBefore = copiedFields(*implOf(other));
    c.set(*database);
    EXPECT_TRUE(c.follows(*implOf(own)));
    EXPECT_TRUE(copiedFields(*implOf(twin)) == twinBefore);
    EXPECT_TRUE(copiedFields(*implOf(other)) == otherBefore);
  }
}

TEST_F(LayoutUpdater, ASpaceBlockWithoutALayoutLeavesTheHeaderChangeAlone) {
  {
    const auto block =
        KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get());
    block->putLayoutId(KvDbObjectId());
  }
  database->assignPLIMMIN(KvGePoint2d(8, 9));
  EXPECT_EQ(database->fetchPLIMMIN(), KvGePoint2d(8, 9));
}

}  // namespace kvdblayoutupdatertest
