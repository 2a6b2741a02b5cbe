// The annotation scale an object records through an xrecord of its extension dictionary: the
// lookup with its fallbacks, the recorded scale without them, and a viewport recording a scale
// of the scale list with the annotation-scale reactors told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbAbstractViewportData.h"
#include "KvDbAnnotationScale.h"
#include "KvDbAnnotationScaleLookup.h"
#include "KvDbAnnotationScaleReactorMgr.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbObjectContext.h"
#include "KvDbRoundTripValues.h"
#include "KvDbScale.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewport.h"
#include "KvDbViewportImpl.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbviewportannotationscaletest {

namespace {

const KvString kKey(kvdbAnnotationScaleXrecordKey);

class LoggingScaleReactor : public KvDbAnnotationScaleReactor {
 public:
  void annotationScaleChanged(KvDbDatabase*, KvDbObject* object, const KvDbAnnotationScale* scale,
                              bool initial) override {
    log.push_back((scale ? scale->fetchName().toAnsi() : std::string("none")) +
                  (initial ? " initial" : "") + (object == expectedObject ? "" : " other"));
  }
  const KvDbObject* expectedObject = nullptr;
  std::vector<std::string> log;
};

class ViewportAnnotationScale : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(1);
    viewportId = addViewport();
  }

  KvDbObjectId addViewport() {
    const auto paper = KvDbBlockTableRecord::query(
        database->paperSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    return paper->addEntity(KvDbViewport::createInstance().get());
  }
  KvDbViewportPtr viewport(KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbViewport::cast(viewportId.openOrThrow(mode).get());
  }
  KvDbAnnotationScaleCollectionBase& scales() { return *kvdbAnnotationScales(database.get()); }
  // The SCALE object of the scale list that the context of the name mirrors.
  KvDbObjectId scaleId(const KvChar* name) {
    const KvDbObjectContextPtr context = scales().fetchContext(KvString(name));
    return context ? context->uniqueIdentifier() : KvDbObjectId();
  }
  KvDbScalePtr openScale(const KvChar* name) {
    return KvDbScale::cast(scaleId(name).openOrThrow(KvDb::openForWriting).get());
  }
  // The xrecord under the key given the 340 items, each after a (90, 1).
  void record(const std::vector<KvDbObjectId>& scaleIds) {
    const KvResBufPtr head = KvResBuf::newWithInt32(90, 1);
    KvResBufPtr last = head;
    for (const KvDbObjectId id : scaleIds)
      last = last->linkNext(KvResBuf::createWithObjectId(340, id).get());
    kvdbXrecordAtKey(viewport(KvDb::openForWriting).get(), kKey, true)
        ->storeResBufChain(head.get(), database.get());
  }
  std::string lookedUp() {
    const KvDbObjectContextPtr scale = kvdbLookupAnnotationScale(viewport().get(), kKey);
    return scale ? scale->fetchName().toAnsi() : "null";
  }
  std::string recorded() {
    const KvDbObjectContextPtr scale = viewport()->annotationScaleFromXrecord();
    return scale ? scale->fetchName().toAnsi() : "null";
  }
  KvResult put(const KvChar* name) {
    const KvDbAnnotationScalePtr scale = KvDbAnnotationScale::createInstance();
    scale->data().name = KvString(name);
    KvResult result = eOk;
    const KvResult raised =
        errorRaisedBy([&] { result = viewport(KvDb::openForWriting)->putAnnotationScale(scale.get()); });
    return raised != eOk ? raised : result;
  }
  // An erased SCALE object that was never in the scale list.
  KvDbObjectId erasedScale() {
    const KvDbScalePtr scale = KvDbScale::createInstance();
    scale->putScaleName(KvString(u"5:1"));
    const KvDbObjectId id = database->addObject(scale.get(), KvDbObjectId());
    scale->setErased(true);
    return id;
  }

  KvDbObjectId viewportId;
};

TEST_F(ViewportAnnotationScale, WithoutARecordTheLookupFallsBackAndTheRecordedScaleIsNull) {
  // flagged: the scale whose unit-scale flag (DXF 290) is set instead of "1:1"'s, or none.
  const struct {
    const char* what;
    const KvChar* flagged;
    bool eraseUnitScale;
    const char* expected;
  } cases[] = {
      {"the flagged unit scale", nullptr, false, "1:1"},
      {"another flagged scale", u"1:4", false, "1:4"},
      {"no flagged scale: by name", u"", false, "1:1"},
      {"no flagged scale, no \"1:1\": the current one", u"", true, "1:2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    newDrawing(1);
    viewportId = addViewport();
    const KvDbObjectContextPtr half = kvdbAnnotationScaleByName(u"1:2", database.get());
    ASSERT_TRUE(half);
    database->assignCANNOSCALE(half.get());
    if (c.flagged) {
      openScale(u"1:1")->putIsUnitScale(false);
      if (*c.flagged) openScale(c.flagged)->putIsUnitScale(true);
    }
    if (c.eraseUnitScale) openScale(u"1:1")->setErased(true);
    const KvDbObjectPtr listed = kvdbCurrentListedScale(database.get());
    EXPECT_EQ(listed ? std::string(KvDbScale::cast(listed.get())->fetchScaleName().toAnsi())
                     : std::string("none"),
              c.flagged && !*c.flagged ? "none" : c.expected);
    EXPECT_EQ(viewport()->extensionDictionaryId(), KvDbObjectId());
    EXPECT_EQ(lookedUp(), c.expected);
    EXPECT_EQ(recorded(), "null");
  }
}

TEST_F(ViewportAnnotationScale, TheLastScaleObjectNamedInTheRecordCounts) {
  const KvDbObjectId layerTable = database->layerTableId();
  const struct {
    const char* what;
    std::vector<KvDbObjectId> items;
    const char* expected;  // for the lookup; the recorded scale is the same or null
    bool named;
  } cases[] = {
      {"one scale", {scaleId(u"1:4")}, "1:4", true},
      {"a later one overrides", {scaleId(u"1:2"), scaleId(u"1:4")}, "1:4", true},
      {"an erased one names nothing", {scaleId(u"1:4"), erasedScale()}, "1:4", true},
      {"only an erased one: fallback", {erasedScale()}, "1:1", false},
      {"only another class: fallback", {layerTable}, "1:1", false},
      {"only a null id: fallback", {KvDbObjectId()}, "1:1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    record(c.items);
    EXPECT_EQ(lookedUp(), c.expected);
    EXPECT_EQ(recorded(), c.named ? c.expected : "null");
  }
}

TEST_F(ViewportAnnotationScale, AScaleTheCollectionLacksIsNull) {
  // A SCALE object outside the scale list has no context in the collection.
  KvDbObjectId strayId;
  {
    const KvDbScalePtr stray = KvDbScale::createInstance();
    stray->putScaleName(KvString(u"7:3"));
    strayId = database->addObject(stray.get(), KvDbObjectId());
  }
  ASSERT_FALSE(scales().hasContext(KvString(u"7:3")));
  record({strayId});
  EXPECT_EQ(lookedUp(), "null");
  EXPECT_EQ(recorded(), "null");
}

TEST_F(ViewportAnnotationScale, AnotherClassUnderTheKeyIsRefused) {
  {
    const KvDbViewportPtr vp = viewport(KvDb::openForWriting);
    vp->ensureExtensionDictionary();
    KvDbDictionary::cast(vp->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get())
        ->store(kKey, KvDbDictionary::createInstance().get());
  }
  EXPECT_EQ(errorRaisedBy([&] { lookedUp(); }), eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { recorded(); }), eNotThatKindOfClass);
}

TEST_F(ViewportAnnotationScale, AScaleListThatIsNoDictionaryIsRefused) {
  // The named objects' "ACAD_SCALELIST" is an xrecord: the fallback cannot walk it.
  {
    const KvDbObjectId list = database->scaleListDictionaryId(true);
    const KvDbDictionaryPtr named = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    named->removeKey(KvString(u"ACAD_SCALELIST"));
    list.openOrThrow(KvDb::openForWriting)->setErased(true);
    named->store(KvString(u"ACAD_SCALELIST"), KvDbXrecord::createInstance().get());
  }
  EXPECT_EQ(errorRaisedBy([&] { kvdbCurrentListedScale(database.get()); }), eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { lookedUp(); }), eNotThatKindOfClass);
}

TEST_F(ViewportAnnotationScale, OutsideADatabaseNothingIsRecorded) {
  const KvDbViewportPtr loose = KvDbViewport::createInstance();
  EXPECT_EQ(loose->annotationScaleFromXrecord().get(), nullptr);
  EXPECT_EQ(errorRaisedBy([&] { kvdbLookupAnnotationScale(loose.get(), kKey); }), eNoDatabase);
  EXPECT_EQ(errorRaisedBy([&] { kvdbLookupAnnotationScale(nullptr, kKey); }),
            eNullObjectPointer);
}

TEST_F(ViewportAnnotationScale, PuttingAListedScaleRecordsItAndTellsTheReactors) {
  LoggingScaleReactor reactor;
  const KvSmartPtr<KvDbAnnotationScaleReactorMgr> manager = kvdbAnnotationScaleReactorMgr();
  manager->addReactor(&reactor);
  reactor.expectedObject = viewport().get();

  EXPECT_EQ(put(u"1:4"), eOk);
  EXPECT_EQ(recorded(), "1:4");
  // The record itself: (90, 1), (340, the SCALE object).
  {
    const auto xrecord = kvdbXrecordAtKey(viewport().get(), kKey, false);
    ASSERT_TRUE(xrecord);
    const KvResBufPtr data = xrecord->dataChain(database.get());
    ASSERT_TRUE(data && data->nextInChain());
    EXPECT_EQ(data->groupCode(), 90);
    EXPECT_EQ(data->intValue(), 1);
    EXPECT_EQ(data->nextInChain()->groupCode(), 340);
    EXPECT_EQ(data->nextInChain()->objectIdValue(database.get()), scaleId(u"1:4"));
    EXPECT_FALSE(data->nextInChain()->nextInChain());
  }
  EXPECT_EQ(put(u"1:2"), eOk);
  EXPECT_EQ(recorded(), "1:2");
  // The scale already recorded is no change.
  EXPECT_EQ(put(u"1:2"), eOk);
  EXPECT_EQ(reactor.log, (std::vector<std::string>{"1:4 initial", "1:2"}));
  manager->removeReactor(&reactor);
}

TEST_F(ViewportAnnotationScale, ANameTheScaleListLacksStoresNothing) {
  LoggingScaleReactor reactor;
  const KvSmartPtr<KvDbAnnotationScaleReactorMgr> manager = kvdbAnnotationScaleReactorMgr();
  manager->addReactor(&reactor);
  // "1:2" leaves the list; names match exactly.
  openScale(u"1:2")->setErased(true);
  for (const KvChar* name : {u"1:2", u"1:4 ", u"", u"7:3"}) {
    SCOPED_TRACE(KvString(name).toAnsi());
    EXPECT_EQ(put(name), eInvalidInput);
    EXPECT_EQ(viewport()->extensionDictionaryId(), KvDbObjectId());
  }
  EXPECT_EQ(viewport(KvDb::openForWriting)->putAnnotationScale(nullptr), eInvalidInput);
  EXPECT_TRUE(reactor.log.empty());
  manager->removeReactor(&reactor);
}

TEST_F(ViewportAnnotationScale, AListEntryThatIsNoScaleIsRefused) {
  // Keys are walked in order: "!" comes before the default scales' keys.
  KvDbDictionary::cast(
      database->scaleListDictionaryId(true).openOrThrow(KvDb::openForWriting).get())
      ->store(KvString(u"!"), KvDbXrecord::createInstance().get());
  EXPECT_EQ(put(u"1:4"), eNotThatKindOfClass);
  EXPECT_EQ(recorded(), "null");
}

TEST_F(ViewportAnnotationScale, UndoTakesBackARecordedScale) {
  ASSERT_EQ(put(u"1:4"), eOk);
  database->startUndoStep();
  ASSERT_EQ(put(u"1:8"), eOk);
  ASSERT_EQ(recorded(), "1:8");
  database->undo();
  EXPECT_EQ(recorded(), "1:4");
}

TEST_F(ViewportAnnotationScale, TheViewportDataProtocolGivesTheRecordedScaleObject) {
  const KvSmartPtr<KvDbAbstractViewportData> data = KvDbAbstractViewportData::cast(viewport().get());
  EXPECT_EQ(data->fetchAnnotationScale(viewport().get()), KvDbObjectId());
  ASSERT_EQ(put(u"1:4"), eOk);
  EXPECT_EQ(data->fetchAnnotationScale(viewport().get()), scaleId(u"1:4"));
}

// A layer as an older version's decomposition leaves it for the objects of one scale: its
// "ASDK_XREC_ANNO_SCALE_INFO" framed by 70 items; a null scale leaves the reference out.
KvDbObjectId perScaleLayer(KvDbDatabase* database, const KvChar* name, KvDbObjectId scale,
                           bool withRecord = true) {
  const auto layer = KvDbLayerTableRecord::createInstance();
  layer->putName(KvString(name));
  const KvDbObjectId id =
      KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(layer.get());
  if (!withRecord) return id;
  const KvResBufPtr chain = KvResBuf::createWithInt16(70, 1);
  KvResBufPtr last = chain;
  if (!scale.isNull()) last = last->linkNext(KvResBuf::createWithObjectId(340, scale).get());
  last->linkNext(KvResBuf::createWithInt16(70, -1).get());
  id.openOrThrow(KvDb::openForWriting)
      ->openExtensionXrecord(KvString(u"ASDK_XREC_ANNO_SCALE_INFO"), 1)
      ->storeResBufChain(chain.get(), database);
  return id;
}

std::vector<std::string> layerNames(const KvArray<KvDbObjectId>& ids) {
  std::vector<std::string> names;
  for (const KvDbObjectId& id : ids)
    names.push_back(KvDbLayerTableRecord::cast(id.openOrThrow().get())->fetchName().toAnsi());
  return names;
}

TEST_F(ViewportAnnotationScale, SavingWithFidelityFreezesOtherScalesLayersInFloatingViewports) {
  const KvDbObjectId plain = perScaleLayer(database.get(), u"Plain", {}, false);
  perScaleLayer(database.get(), u"Half", scaleId(u"1:2"));
  perScaleLayer(database.get(), u"Quarter", scaleId(u"1:4"));
  perScaleLayer(database.get(), u"NoScale", {});
  const struct {
    const char* name;
    int32_t format;  // 0 DWG, 1 DXF
    KvDb::DwgVersion version;
    int16_t fidelity;
    bool overall;
    bool withScale;
    bool freezes;
  } cases[] = {
      {"2007 DWG", 0, KvDb::kDwgAC1021, 1, false, true, true},
      {"2004 DXF", 1, KvDb::kDwgAC1018, 1, false, true, true},
      {"2000 DXF", 1, KvDb::kDwgAC1015, 1, false, true, true},
      {"Release 14 DWG", 0, KvDb::kDwgAC1014, 1, false, true, true},
      {"Release 13 DWG", 0, KvDb::kDwgAC1012, 1, false, true, true},
      {"2010 DWG", 0, KvDb::kDwgAC1024, 1, false, true, false},
      {"Release 14 DXF", 1, KvDb::kDwgAC1014, 1, false, true, false},
      {"Release 12 DWG", 0, KvDb::kDwgAC1009, 1, false, true, false},
      {"fidelity off", 0, KvDb::kDwgAC1021, 0, false, true, false},
      {"overall viewport", 0, KvDb::kDwgAC1021, 1, true, true, false},
      {"viewport without a scale", 0, KvDb::kDwgAC1021, 1, false, false, false},
  };
  ASSERT_TRUE(viewport()->isOverallPaperViewport());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.assignSAVEFIDELITY(c.fidelity);
    const KvDbObjectId chosen = c.overall ? viewportId : addViewport();
    const KvDbObjectId saved = viewportId;
    viewportId = chosen;
    ASSERT_EQ(viewport()->isOverallPaperViewport(), c.overall);
    if (c.withScale) ASSERT_EQ(put(u"1:2"), eOk);
    // A layer frozen already stays once, at its place.
    viewport(KvDb::openForWriting)->viewportImpl()->frozenLayerIds = KvArray<KvDbObjectId>{plain};
    {
      const KvDbViewportPtr vp = viewport(KvDb::openForWriting);
      vp->viewportImpl()->downgradeForSave(vp.get(), c.format, c.version);
    }
    const KvArray<KvDbObjectId> frozen = viewport()->viewportImpl()->frozenLayerIds;
    const std::vector<std::string> expected = c.freezes
                                                  ? std::vector<std::string>{"Plain", "Quarter"}
                                                  : std::vector<std::string>{"Plain"};
    EXPECT_EQ(layerNames(frozen), expected);
    // Older versions carry the frozen layers in the MVIEW block, the new ones among them.
    if (c.version <= KvDb::kDwgAC1014 && c.version > KvDb::kDwgAC1009) {
      std::vector<std::string> named;
      for (KvResBufPtr item = viewport()->viewportImpl()->KvDbObjectImpl::xDataForApp(
               KvString(u"ACAD"));
           item; item = item->nextInChain())
        if (item->groupCode() == 1003) named.push_back(item->stringValue().toAnsi());
      EXPECT_EQ(named, expected);
    }
    viewportId = saved;
  }
}

}  // namespace

}  // namespace kvdbviewportannotationscaletest
