// Every viewport of the current paper space owns a sun: a floating viewport gets a copy of the
// model's active view sun, the overall viewport a new one; nothing is made while undo replays, a
// file loads or a version conversion runs. Layouts keep whether all annotations are visible.
#include "KvDbConversionScope.h"
#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbObjectImpl.h"
#include "KvDbSun.h"
#include "KvDbViewport.h"
#include "KvDbViewportImpl.h"
#include "KvDbViewportSun.h"
#include "KvDbViewportTableRecord.h"
#include "KvResBuf.h"

namespace kvdbviewportsuntest {

namespace {

// A viewport that counts how often it is opened for write.
class WatchedViewport : public KvDbViewport {
 public:
  KvResult openHook(KvDb::OpenMode mode) override {
    if (mode == KvDb::openForWriting) ++writeOpens;
    return KvDbViewport::openHook(mode);
  }
  int writeOpens = 0;
};

class ViewportSun : public KvDbLayoutEntitiesTest {
 protected:
  void SetUp() override {
    KvDbLayoutEntitiesTest::SetUp();
    database->databaseImpl()->header_.vars.TILEMODE = false;
  }
  // A viewport of the current paper space, closed once (the first close lists it).
  KvDbObjectId addViewport(KvSmartPtr<KvDbViewport> viewport = KvSmartPtr<KvDbViewport>()) {
    if (!viewport) viewport = KvDbViewport::createInstance();
    viewport->viewportImpl()->width = 4;
    viewport->viewportImpl()->height = 2;
    const auto owner =
        KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get());
    return owner->addEntity(viewport.get());
  }
  static KvDbViewportPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbViewport::cast(id.openOrThrow(mode).get());
  }
  static KvSmartPtr<KvDbSun> openSun(KvDbObjectId id) {
    return KvDbSun::cast(id.openOrThrow().get());
  }
  KvDbObjectId activeRecord() {
    const KvDbObjectId layout =
        KvDbBlockTableRecord::query(modelBlock().openOrThrow().get())->owningLayoutId();
    return openLayout(layout)->mainViewportId();
  }
  KvSmartPtr<KvDbAbstractViewTableRecord> openRecord(KvDbObjectId id,
                                                     KvDb::OpenMode mode = KvDb::openForReading) {
    return KvSmartPtr<KvDbAbstractViewTableRecord>::fromObject(id.openOrThrow(mode).get());
  }
  // Gives the "*Active" record a sun that differs from a new one in every field tested.
  KvDbObjectId giveActiveViewASun() {
    const KvSmartPtr<KvDbSun> sun = KvDbSun::createInstance();
    sun->setOn(true);
    sun->setIntensity(0.25);
    sun->setDaylightSaving(true);
    return openRecord(activeRecord(), KvDb::openForWriting)->attachSun(sun.get());
  }
  static void dropSun(KvDbObjectId viewport) {
    open(viewport, KvDb::openForWriting)->viewportImpl()->sunId = KvDbObjectId();
  }
};

TEST_F(ViewportSun, FloatingViewportCopiesTheActiveViewSunAndTheOverallOneGetsANewSun) {
  const KvDbObjectId activeSun = giveActiveViewASun();
  const KvDbObjectId overall = addViewport();
  const KvDbObjectId floating = addViewport();
  ASSERT_EQ(openLayout(open(overall)->layoutId())->paperViewportId(), overall);

  const KvDbObjectId copyId = open(floating)->fetchSun();
  ASSERT_FALSE(copyId.isNull());
  EXPECT_NE(copyId, activeSun);
  const auto copy = openSun(copyId);
  const auto source = openSun(activeSun);
  EXPECT_EQ(copy->ownerObjectId(), floating);
  EXPECT_EQ(copy->isOn(), source->isOn());
  EXPECT_EQ(copy->intensity(), source->intensity());
  EXPECT_EQ(copy->isDaylightSaving(), source->isDaylightSaving());
  EXPECT_EQ(copy->sunColor(), source->sunColor());

  const KvDbObjectId freshId = open(overall)->fetchSun();
  ASSERT_FALSE(freshId.isNull());
  EXPECT_NE(freshId, activeSun);
  const auto fresh = openSun(freshId);
  const KvSmartPtr<KvDbSun> defaults = KvDbSun::createInstance();
  EXPECT_EQ(fresh->ownerObjectId(), overall);
  EXPECT_EQ(fresh->isOn(), defaults->isOn());
  EXPECT_EQ(fresh->intensity(), defaults->intensity());
}

TEST_F(ViewportSun, WithoutAnActiveViewSunAFloatingViewportGetsANewOne) {
  addViewport();
  const KvDbObjectId floating = addViewport();
  const KvDbObjectId sun = open(floating)->fetchSun();
  ASSERT_FALSE(sun.isNull());
  EXPECT_EQ(openSun(sun)->intensity(), KvDbSun::createInstance()->intensity());
}

TEST_F(ViewportSun, AViewportThatOwnsASunIsNotOpenedForWrite) {
  addViewport();
  const KvDbObjectId id =
      addViewport(KvSmartPtr<KvDbViewport>(new WatchedViewport(), kvAdopt));
  const KvDbObjectId sun = open(id)->fetchSun();
  ASSERT_FALSE(sun.isNull());
  {
    const KvDbViewportPtr viewport = open(id);
    auto* watched = dynamic_cast<WatchedViewport*>(viewport.get());
    ASSERT_NE(watched, nullptr);
    watched->writeOpens = 0;
    kvdbEnsureViewportSun(viewport.get());
    EXPECT_EQ(watched->writeOpens, 0);
    EXPECT_EQ(viewport->fetchSun(), sun);
  }
  // One open for read without a sun is upgraded for the change and handed back for read.
  dropSun(id);
  const KvDbViewportPtr viewport = open(id);
  auto* watched = dynamic_cast<WatchedViewport*>(viewport.get());
  watched->writeOpens = 0;
  kvdbEnsureViewportSun(viewport.get());
  EXPECT_GT(watched->writeOpens, 0);
  EXPECT_FALSE(viewport->isOpenForWrite());
  EXPECT_FALSE(viewport->fetchSun().isNull());
  EXPECT_NE(viewport->fetchSun(), sun);
}

TEST_F(ViewportSun, NoSunIsMadeWhileUndoReplaysOrAVersionConversionRuns) {
  giveActiveViewASun();
  addViewport();
  const KvDbObjectId floating = addViewport();
  const struct {
    const char* what;
    bool databaseUndone;
    bool viewportUndone;
    bool applyingUndo;
    bool converting;
  } kCases[] = {
      {"database being undone", true, false, false, false},
      {"viewport being undone", false, true, false, false},
      {"undo replaying", false, false, true, false},
      {"version conversion", false, false, false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    dropSun(floating);
    const KvDbViewportPtr viewport = open(floating, KvDb::openForWriting);
    KvDbDatabaseImpl* db = database->databaseImpl();
    db->setBeingUndone(c.databaseUndone);
    KvDbObjectImpl::of(viewport.get())->setBeingUndone(c.viewportUndone);
    if (c.applyingUndo) db->flags_ |= KvDbUndoFlags::kApplyingUndo;
    {
      std::optional<KvDbConversionScope> converting;
      if (c.converting) converting.emplace(database.get());
      kvdbEnsureViewportSun(viewport.get());
    }
    db->setBeingUndone(false);
    KvDbObjectImpl::of(viewport.get())->setBeingUndone(false);
    db->flags_ &= ~KvDbUndoFlags::kApplyingUndo;
    EXPECT_TRUE(viewport->fetchSun().isNull());
  }
}

TEST_F(ViewportSun, ViewportsMadeWhileLoadingOrConvertingGetNoSun) {
  giveActiveViewASun();
  addViewport();
  database->databaseImpl()->isLoadingFlag_ = true;
  const KvDbObjectId loaded = addViewport();
  database->databaseImpl()->isLoadingFlag_ = false;
  EXPECT_TRUE(open(loaded)->fetchSun().isNull());
  KvDbObjectId converted;
  {
    const KvDbConversionScope converting(database.get());
    EXPECT_TRUE(database->isConverting());
    converted = addViewport();
  }
  EXPECT_FALSE(database->isConverting());
  EXPECT_TRUE(open(converted)->fetchSun().isNull());
}

// A close must not fail: the service's error stays inside the viewport's close hook.
TEST_F(ViewportSun, AnUnreadableModelLayoutRaisesFromTheServiceButNotFromTheClose) {
  addViewport();
  const KvDbObjectId gone = addEntity(modelBlock());
  gone.openOrThrow(KvDb::openForWriting)->setErased(true);
  KvDbBlockTableRecord::query(modelBlock().openOrThrow(KvDb::openForWriting).get())
      ->putLayoutId(gone);
  KvDbObjectId floating;
  EXPECT_NO_THROW(floating = addViewport());
  ASSERT_FALSE(floating.isNull());
  const KvDbViewportPtr viewport = open(floating);
  EXPECT_TRUE(viewport->fetchSun().isNull());
  EXPECT_THROW(kvdbEnsureViewportSun(viewport.get()), KvError);
  EXPECT_FALSE(viewport->isOpenForWrite());
  EXPECT_TRUE(viewport->fetchSun().isNull());
}

TEST_F(ViewportSun, ATableRecordWithoutSunGetsANewOneAndOneWithASunKeepsIt) {
  EXPECT_TRUE(openRecord(activeRecord())->fetchSunId().isNull());
  const auto layout = openLayout(
      KvDbBlockTableRecord::query(modelBlock().openOrThrow().get())->owningLayoutId());
  layout->ensureSunAndCameras();
  const KvDbObjectId sun = openRecord(activeRecord())->fetchSunId();
  ASSERT_FALSE(sun.isNull());
  EXPECT_EQ(openSun(sun)->ownerObjectId(), activeRecord());
  kvdbEnsureViewportSun(openRecord(activeRecord()).get());
  EXPECT_EQ(openRecord(activeRecord())->fetchSunId(), sun);
}

TEST_F(ViewportSun, WithoutTheSunClassTheViewportStaysWithoutSun) {
  addViewport();
  const KvDbObjectId floating = addViewport();
  dropSun(floating);
  KvDbSun::unregisterClass();
  const KvDbViewportPtr viewport = open(floating, KvDb::openForWriting);
  EXPECT_EQ(kvdbNewSunObject().get(), nullptr);
  EXPECT_NO_THROW(kvdbEnsureViewportSun(viewport.get()));
  KvDbSun::registerClass();
  EXPECT_TRUE(viewport->fetchSun().isNull());
}

TEST_F(ViewportSun, SunPointerTakesOnlyObjectsOfTheSunClass) {
  const KvSmartPtr<KvDbSun> sun = KvDbSun::createInstance();
  EXPECT_EQ(KvDbSunPtr::fromObjectByName(sun.get()).get(), sun.get());
  EXPECT_EQ(KvDbSunPtr::fromObjectByName(KvDbTestEntity::create().get()).get(), nullptr);
  EXPECT_EQ(KvDbSunPtr::fromObjectByName(nullptr).get(), nullptr);
}

// ---- all annotations visible ----------------------------------------------------------------

KvResBufPtr annoChain(int16_t value) {
  const KvResBufPtr chain = KvResBuf::createWithString(1001, u"AcadAnnoAV");
  chain->linkNext(KvResBuf::createWithInt16(1070, value).get());
  return chain;
}

TEST_F(ViewportSun, LayoutKeepsWhetherAllAnnotationsAreVisible) {
  const KvDbLayoutPtr layout =
      openLayout(KvDbBlockTableRecord::query(paperBlock().openOrThrow().get())->owningLayoutId(),
                 KvDb::openForWriting);
  EXPECT_FALSE(layout->fetchAnnoAllVisible());
  layout->putAnnoAllVisible(true);
  EXPECT_TRUE(layout->fetchAnnoAllVisible());
  const KvResBufPtr stored = layout->xDataFor(KvString(u"AcadAnnoAV"));
  ASSERT_TRUE(stored && stored->nextInChain());
  EXPECT_EQ(stored->nextInChain()->groupCode(), 1070);
  EXPECT_EQ(stored->nextInChain()->int16Value(), 1);
  EXPECT_FALSE(stored->nextInChain()->nextInChain());
  const auto apps = KvDbSymbolTable::cast(database->regAppTableId().openOrThrow().get());
  EXPECT_FALSE(apps->fetchRecordId(KvString(u"AcadAnnoAV")).isNull());

  layout->putAnnoAllVisible(false);
  EXPECT_FALSE(layout->fetchAnnoAllVisible());
  EXPECT_FALSE(layout->xDataFor(KvString(u"AcadAnnoAV")));

  // Only the value 1 means visible.
  layout->setXData(annoChain(2).get());
  EXPECT_FALSE(layout->fetchAnnoAllVisible());
  layout->setXData(annoChain(1).get());
  EXPECT_TRUE(layout->fetchAnnoAllVisible());
}

TEST_F(ViewportSun, LayoutOutsideADatabaseCannotShowAllAnnotationsButCanHideThem) {
  const KvDbLayoutPtr layout = KvDbLayout::createInstance();
  layout->setXData(annoChain(2).get());
  layout->putAnnoAllVisible(true);
  const KvResBufPtr kept = layout->xDataFor(KvString(u"AcadAnnoAV"));
  ASSERT_TRUE(kept && kept->nextInChain());
  EXPECT_EQ(kept->nextInChain()->int16Value(), 2);
  layout->putAnnoAllVisible(false);
  EXPECT_FALSE(layout->xDataFor(KvString(u"AcadAnnoAV")));
}

}  // namespace

}  // namespace kvdbviewportsuntest
