// The layout as a sheet: the box it reports, the attribute flags it answers, how a clone of it
// enters a dictionary, and what making a viewport active does to the drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbIdMappingImpl.h"
#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbPlotSettings.h"
#include "KvDbSheetViewport.h"
#include "KvDsDatabaseStorage.h"
#include "KvGeExtents3d.h"
#include "KvTestSupport.h"

namespace kvdblayoutsheettest {

namespace {

// A paper-space viewport that covers a fixed box, can be switched off and writes down what the
// layout asks it to hand to the drawing.
class FramedViewport : public KvTestViewport, public KvDbSheetViewport {
 public:
  FramedViewport(const KvGeExtents3d& box, bool on, std::vector<std::string>* log)
      : KvTestViewport(0, 0), box_(box), on_(on), log_(log) {}
  KvResult geometricExtents(KvGeExtents3d& extents) const override {
    requireOpenForRead();
    extents = box_;
    return eOk;
  }
  KvDbObjectId fetchVXRecordId() const override { return KvDbObjectId(); }
  void putVXRecordId(KvDbObjectId) override {}
  void setOn() override { on_ = true; }
  void setOff() override { on_ = false; }
  bool isDisplayed() const override { return on_; }
  KvDbObjectId fetchVisualStyleId() const override { return KvDbObjectId(); }
  void applyAsOverallViewport() override {
    if (log_) log_->push_back("overall");
  }
  void applyAsActiveViewport(bool skipFollow) override {
    if (log_) log_->push_back(skipFollow ? "active, skipping follow" : "active");
  }

 private:
  KvGeExtents3d box_;
  bool on_;
  std::vector<std::string>* log_;
};

KvGeExtents3d boxOf(double x0, double y0, double x1, double y1) {
  return KvGeExtents3d(KvGePoint3d(x0, y0, 0.0), KvGePoint3d(x1, y1, 0.0));
}

std::vector<double> cornersOf(const KvGeExtents3d& box) {
  return {box.minPoint.x, box.minPoint.y, box.minPoint.z,
          box.maxPoint.x, box.maxPoint.y, box.maxPoint.z};
}

class LayoutSheet : public KvDbLayoutTest {
 protected:
  KvDbObjectId addFramed(KvDbObjectId block, const KvGeExtents3d& box, bool on) {
    const auto owner = KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get());
    KvSmartPtr<FramedViewport> viewport(new FramedViewport(box, on, &log), kvAdopt);
    return owner->addEntity(viewport.get());
  }
  KvDbObjectId blockOf(const KvChar* layout) {
    return openLayout(layoutNamed(layout))->spaceBlockId();
  }
  // The lists as reading leaves them, to be rebuilt from the block on first use.
  void relist(const KvChar* layout) { implOf(layoutNamed(layout))->resetViewportLists(); }

  std::vector<std::string> log;
};

// ---- the sheet's box ---------------------------------------------------------------------------

TEST_F(LayoutSheet, TheBoxComesFromTheLimitsOrTheDisplayedFloatingViewports) {
  struct Viewport {
    KvGeExtents3d box;
    bool on;
    bool erased;
  };
  struct Case {
    const char* name;
    bool model;
    int32_t measurement;
    std::vector<Viewport> viewports;  // the first is the overall viewport
    std::vector<double> expected;
  };
  const KvGeExtents3d sheet = boxOf(-1, -1, 500, 400);
  const KvGeExtents3d a = boxOf(10, 10, 20, 30);
  const KvGeExtents3d b = boxOf(50, 5, 60, 15);
  const std::vector<Case> cases = {
      {"model sheet: the drawing limits", true, 0, {}, {1, 2, 0, 30, 40, 0}},
      {"paper without viewports: own limits", false, 0, {}, {-5, -3, 0, 100, 80, 0}},
      {"the overall viewport alone: own limits",
       false,
       0,
       {{sheet, true, false}},
       {-5, -3, 0, 100, 80, 0}},
      {"two floating viewports: their union",
       false,
       0,
       {{sheet, true, false}, {a, true, false}, {b, true, false}},
       {10, 5, 0, 60, 30, 0}},
      {"a floating viewport off adds nothing",
       false,
       0,
       {{sheet, true, false}, {a, true, false}, {b, false, false}},
       {10, 10, 0, 20, 30, 0}},
      {"an erased floating viewport adds nothing",
       false,
       0,
       {{sheet, true, false}, {a, false, false}, {b, true, true}},
       {0, 0, 0, 11, 8.5, 0}},
      {"every floating viewport off, imperial: Letter",
       false,
       0,
       {{sheet, true, false}, {a, false, false}},
       {0, 0, 0, 11, 8.5, 0}},
      {"every floating viewport off, metric: A4",
       false,
       1,
       {{sheet, true, false}, {a, false, false}},
       {0, 0, 0, 297, 210, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId block = addPaperBlock();
    const KvDbObjectId sheetId = addLayout(u"Sheet", block, 3);
    {
      KvDbLayoutImpl* impl = implOf(sheetId);
      impl->limMin = KvGePoint2d(-5, -3);
      impl->limMax = KvGePoint2d(100, 80);
    }
    std::vector<KvDbObjectId> made;
    for (const Viewport& v : c.viewports)
      made.push_back(addFramed(block, v.box, v.on));
    implOf(sheetId)->resetViewportLists();
    openLayout(sheetId)->viewportIdArray();  // the lists are in step before an entry is erased
    for (size_t i = 0; i < made.size(); ++i)
      if (c.viewports[i].erased) made[i].openOrThrow(KvDb::openForWriting)->setErased(true);
    database->assignMEASUREMENT(c.measurement);
    database->assignLIMMIN(KvGePoint2d(1, 2));
    database->assignLIMMAX(KvGePoint2d(30, 40));
    KvGeExtents3d box;
    const KvDbObjectId asked = c.model ? layoutNamed(u"Model") : sheetId;
    EXPECT_EQ(openLayout(asked)->geomExtents(box), eOk);
    EXPECT_EQ(cornersOf(box), c.expected);
    layoutDictionary(KvDb::openForWriting)->removeKey(KvString(u"Sheet"));
  }
}

TEST_F(LayoutSheet, ALayoutWhoseBlockIsInNoDatabaseHasNoBox) {
  const KvDbLayoutPtr layout = KvDbLayout::createInstance();
  KvGeExtents3d box(KvGePoint3d(1, 1, 1), KvGePoint3d(2, 2, 2));
  EXPECT_EQ(layout->geomExtents(box), eInvalidExtents);
  EXPECT_FALSE(box.isValidExtents());
}

TEST_F(LayoutSheet, LayoutsAnswerThePlotSettingsAttributesWithTheFirstBitSet) {
  const KvSmartPtr<KvDbPlotSettings> settings =
      KvDbPlotSettings::cast(KvDbPlotSettings::createInstance().get());
  const uint32_t base = settings->applyTraits(nullptr);
  EXPECT_EQ(base & 0x1u, 0u);
  const KvDbLayoutPtr layout = KvDbLayout::createInstance();
  EXPECT_EQ(layout->applyTraits(nullptr), base | 0x1u);
}

// ---- a clone entering a dictionary
// ---------------------------------------------------------------

TEST_F(LayoutSheet, ACloneInALayoutDictionaryTakesAFreeNameTheLastTabAndOnlyACopiedBlock) {
  struct Case {
    const char* name;
    bool blockCloned;
    bool dictionaryOwner;
    std::string expectedName;
    int32_t expectedTab;
    bool keepsBlock;
  };
  const std::vector<Case> cases = {
      {"taken name, block copied", true, true, "Layout3", 3, true},
      {"taken name, block left out", false, true, "Layout3", 3, false},
      {"an owner that is no dictionary", true, false, "Layout1", 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId source = layoutNamed(u"Layout1");
    const KvDbObjectId copiedBlock = addPaperBlock();
    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), database.get(),
                                            KvDbCloneContext::kDeepCopy);
    if (c.blockCloned) {
      KvDbCloneIdPair block{paperBlock(), copiedBlock};
      block.cloned = true;
      map.record(block);
    }
    const KvDbLayoutPtr clone = KvDbLayout::createInstance();
    KvDbLayoutImpl* impl = KvDbLayoutImpl::of(clone.get());
    impl->layoutName = KvString(u"Layout1");
    impl->tabOrder = 7;
    impl->blockTableRecordId = copiedBlock;
    const KvDbObjectId cloneId = database->addObject(clone.get());
    KvDbCloneIdPair pair{source, cloneId};
    pair.cloned = true;
    const KvDbObjectPtr owner = c.dictionaryOwner
                                    ? KvDbObjectPtr(layoutDictionary(KvDb::openForWriting).get())
                                    : copiedBlock.openOrThrow(KvDb::openForWriting);
    EXPECT_TRUE(clone->addCloneToOwner(pair, owner.get(), map));
    EXPECT_EQ(clone->nameText().toAnsi(), c.expectedName);
    EXPECT_EQ(clone->fetchTabOrder(), c.expectedTab);
    EXPECT_EQ(clone->spaceBlockId(), c.keepsBlock ? copiedBlock : KvDbObjectId());
    if (c.dictionaryOwner) {
      EXPECT_EQ(layoutNamed(u"Layout3"), cloneId);
      EXPECT_EQ(layoutNamed(u"Layout1"), source);
      layoutDictionary(KvDb::openForWriting)->removeKey(KvString(u"Layout3"));
    }
  }
}

// ---- making a viewport active
// --------------------------------------------------------------------

TEST_F(LayoutSheet, MakingAViewportActiveInTheCurrentLayoutHandsItsUcsToTheDrawing) {
  const KvDbObjectId overall = addFramed(paperBlock(), boxOf(0, 0, 300, 200), true);
  const KvDbObjectId floating = addFramed(paperBlock(), boxOf(10, 10, 20, 20), true);
  const KvDbObjectId otherBlock = blockOf(u"Layout2");
  addFramed(otherBlock, boxOf(0, 0, 300, 200), true);
  const KvDbObjectId elsewhere = addFramed(otherBlock, boxOf(10, 10, 20, 20), true);
  relist(u"Layout1");
  relist(u"Layout2");
  database->assignTILEMODE(false);
  ASSERT_EQ(database->currentSpaceLayoutId(), layoutNamed(u"Layout1"));
  struct Case {
    const char* name;
    const KvChar* layout;
    KvDbObjectId viewport;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"a floating viewport of the current layout", u"Layout1", floating, {"active"}},
      {"the overall viewport of the current layout", u"Layout1", overall, {"overall"}},
      {"a viewport of a layout that is not current", u"Layout2", elsewhere, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    openLayout(layoutNamed(c.layout), KvDb::openForWriting)->makeViewportActive(c.viewport);
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(openLayout(layoutNamed(c.layout))->mainViewportId(), c.viewport);
  }
  log.clear();
  EXPECT_EQ(
      errorRaisedBy([&] {
        openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting)->makeViewportActive(elsewhere);
      }),
      eInvalidInput);
  EXPECT_TRUE(log.empty());
}

TEST_F(LayoutSheet, TheFreeIteratorsWalkTheListsAsTheLayoutsOwnDo) {
  const KvDbObjectId a = addFramed(paperBlock(), boxOf(0, 0, 1, 1), true);
  const KvDbObjectId b = addFramed(paperBlock(), boxOf(0, 0, 1, 1), true);
  const KvDbObjectId c = addFramed(paperBlock(), boxOf(0, 0, 1, 1), true);
  relist(u"Layout1");
  openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting)->makeViewportActive(c);
  b.openOrThrow(KvDb::openForWriting)->setErased(true);
  const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"));
  const auto walk = [](KvDbObjectIteratorPtr it) {
    std::vector<KvDbObjectId> ids;
    for (; !it->done(); it->step())
      ids.push_back(it->objectId());
    return ids;
  };
  EXPECT_EQ(walk(kvdbNewLayoutViewportIterator(layout.get())), (std::vector<KvDbObjectId>{a, c}));
  EXPECT_EQ(walk(kvdbNewLayoutActivationIterator(layout.get())), (std::vector<KvDbObjectId>{c, a}));
}

// ---- the PNG thumbnail of 2013-format files
// --------------------------------------------------------

TEST_F(LayoutSheet, ThePngThumbnailComesFromAndGoesToTheDataStorageFrom2013On) {
  const std::vector<uint8_t> stored = {0x89, 'P', 'N', 'G', 1, 2, 3};
  const std::vector<uint8_t> own = {0x89, 'P', 'N', 'G', 9, 9};
  struct Case {
    const char* name;
    bool reading;
    KvDb::DwgVersion version;
    bool recordBefore;  // the storage holds `stored` for the layout
    bool pngBefore;     // the layout holds `own`
    std::vector<uint8_t> expectedPng;
    std::vector<uint8_t> expectedRecord;  // empty: no record
  };
  const std::vector<Case> cases = {
      {"read from a 2013 file", true, KvDb::kDwgAC1027, true, false, stored, stored},
      {"read from a 2010 file", true, KvDb::kDwgAC1024, true, false, {}, stored},
      {"read without a record", true, KvDb::kDwgAC1032, false, false, {}, {}},
      {"saved for 2013 without a record", false, KvDb::kDwgAC1027, false, true, own, own},
      {"saved for 2013 over a record", false, KvDb::kDwgAC1027, true, true, own, stored},
      {"saved for 2010", false, KvDb::kDwgAC1024, false, true, own, {}},
  };
  const KvDbObjectId id = layoutNamed(u"Layout1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvDsRecordIndex& records = kvdsDatabaseStorageOf(database.get()).records;
    records.clear();
    if (c.recordBefore) records.add(KvDsRecordIndex::kThumbnailSchema, id.handle(), stored);
    const KvDbLayoutPtr layout = openLayout(id, KvDb::openForWriting);
    KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
    impl->thumbnailPng.clear();
    if (c.pngBefore) impl->thumbnailPng.insertRange(0, own.data(), own.data() + own.size());
    if (c.reading)
      impl->upgradeAfterLoad(layout.get(), 0, c.version);
    else
      impl->downgradeForSave(layout.get(), 0, c.version);
    EXPECT_EQ(std::vector<uint8_t>(impl->thumbnailPng.begin(), impl->thumbnailPng.end()),
              c.expectedPng);
    const auto kept = records.records(KvDsRecordIndex::kThumbnailSchema);
    EXPECT_EQ(kept.size(), c.expectedRecord.empty() ? 0u : 1u);
    if (!kept.empty()) EXPECT_EQ(kept.begin()->second, c.expectedRecord);
  }
}

}  // namespace

}  // namespace kvdblayoutsheettest
