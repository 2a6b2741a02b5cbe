#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbFakeFilers.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLayerTableFixture.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbLoadedCore.h"
#include "KvDbRecordingHost.h"
#include "KvDbRegAppTable.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTables.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdblayertablerecordtest {

namespace {

std::string narrow(const KvString& s) { return s.toAnsi(); }

// The chain as "code:value" items, strings and 16/32-bit integers only.
std::vector<std::string> itemsOf(const KvResBufPtr& chain) {
  std::vector<std::string> out;
  for (KvResBufPtr item = chain; item; item = item->nextInChain()) {
    const int32_t code = item->groupCode();
    std::string value =
        code == 1071 ? std::to_string(item->intValue()) : narrow(item->stringValue());
    out.push_back(std::to_string(code) + ":" + value);
  }
  return out;
}

using LayerRecord = KvDbLayerTableFixture;

TEST_F(LayerRecord, NewRecordsHoldTheDefaults) {
  const KvDbLayerTableRecordPtr r = KvDbLayerTableRecord::createInstance();
  EXPECT_EQ(r->fetchColor().indexValue(), 7);
  EXPECT_EQ(r->fetchLineweight(), -3);
  EXPECT_TRUE(r->isPlottable());
  EXPECT_FALSE(r->isOff());
  EXPECT_TRUE(r->isInUse());
  EXPECT_FALSE(r->isFrozen());
  EXPECT_FALSE(r->isLocked());
  // Outside a database nothing resolves.
  EXPECT_TRUE(r->fetchLinetypeId().isNull());
  EXPECT_TRUE(r->fetchMaterialId().isNull());
  EXPECT_TRUE(r->fetchPlotStyleNameId().isNull());
  EXPECT_EQ(r->fetchTransparency(), 0u);
}

TEST_F(LayerRecord, LineweightIndexesMapThroughTheList) {
  const struct {
    int index;
    int32_t lineweight;
  } kCases[] = {{0, 0}, {7, 25}, {23, 211}, {29, -1}, {30, -2}, {31, -3}, {40, -1}, {-1, -1}};
  const KvDbLayerTableRecordPtr r = KvDbLayerTableRecord::createInstance();
  for (const auto& c : kCases) {
    r->layerImpl()->lineweightIndex_ = int8_t(c.index);
    EXPECT_EQ(r->fetchLineweight(), c.lineweight) << c.index;
  }
  r->putLineweight(25);
  EXPECT_EQ(r->layerImpl()->lineweightIndex_, 7);
  r->putLineweight(17);  // not in the list
  EXPECT_EQ(r->fetchLineweight(), -1);
  // Stored as no index at all, as a DXF value not in the list is, not as "by layer".
  EXPECT_EQ(r->layerImpl()->lineweightIndex_, -1);
}

TEST_F(LayerRecord, DefpointsIsNeverPlottable) {
  const struct {
    const KvChar* name;
    bool plottable;
  } kCases[] = {{u"Defpoints", false},
                {u"DEFPOINTS", false},
                {u"defPoints", false},
                {u"Defpoint", true},
                {u"Walls", true}};
  for (const auto& c : kCases) {
    const KvDbLayerTableRecordPtr r = KvDbLayerTableRecord::createInstance();
    r->putName(c.name);
    r->putPlottable(true);
    EXPECT_EQ(r->isPlottable(), c.plottable) << narrow(KvString(c.name));
    EXPECT_EQ(r->layerImpl()->isPlottable(), c.plottable);
  }
}

TEST_F(LayerRecord, UnsetLinetypeResolvesToContinuousAndKeepsIt) {
  KvDbObjectId& continuous = database->databaseImpl()->header_.ids.continuousLinetype;
  continuous = database->addObject(KvDbTestObject::create().get());
  const KvDbObjectId layer = addLayer(u"Walls");
  const KvDbObjectId first = continuous;
  EXPECT_EQ(open(layer)->fetchLinetypeId(), first);
  // The resolved id was stored: a later change of the default does not reach the layer.
  continuous = database->addObject(KvDbTestObject::create().get());
  EXPECT_EQ(open(layer)->fetchLinetypeId(), first);

  const KvDbObjectId dashed = database->addObject(KvDbTestObject::create().get());
  open(layer, KvDb::openForWriting)->putLinetypeId(dashed);
  EXPECT_EQ(open(layer)->fetchLinetypeId(), dashed);
}

// The drawing's "Continuous" id is asked of the drawing, which looks it up again in the linetype
// table when what it kept is gone, not taken from what it kept.
TEST_F(LayerRecord, UnsetLinetypeResolvesToTheLiveContinuous) {
  const KvDbObjectId linetypes = database->addObject(KvDbLinetypeTable::createInstance().get());
  database->databaseImpl()->header_.ids.linetypeTable = linetypes;
  const KvDbLinetypeTableRecordPtr record = KvDbLinetypeTableRecord::createInstance();
  record->putName(KvString(u"Continuous"));
  const KvDbObjectId continuous =
      KvDbSymbolTable::cast(linetypes.openOrThrow(KvDb::openForWriting).get())
          ->addRecord(record.get());
  const KvDbObjectId gone = database->addObject(KvDbTestObject::create().get());
  gone.openOrThrow(KvDb::openForWriting)->setErased(true);
  const struct {
    const char* kept;
    KvDbObjectId id;
    const KvChar* layer;
  } cases[] = {{"nothing", KvDbObjectId(), u"Walls"}, {"an erased object", gone, u"Doors"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    database->databaseImpl()->header_.ids.continuousLinetype = c.id;
    const KvDbObjectId layer = addLayer(KvString(c.layer));
    EXPECT_EQ(open(layer)->fetchLinetypeId(), continuous);
  }
}

TEST_F(LayerRecord, TransparencyComesFromItsExtendedData) {
  const KvDbObjectId layer = addLayer(u"Glass");
  EXPECT_EQ(open(layer)->fetchTransparency(), 0u);

  const KvDbObjectId other = addLayer(u"Tinted");
  {
    const KvDbLayerTableRecordPtr r = open(other, KvDb::openForWriting);
    KvResBufPtr chain = KvResBuf::createWithString(1001, u"AcCmTransparency");
    chain->linkNext(KvResBuf::createWithString(1000, u"skipped").get())
        ->linkNext(KvResBuf::newWithInt32(1071, 0x02000033).get())
        ->linkNext(KvResBuf::newWithInt32(1071, 7).get());
    r->setXData(chain.get());
  }
  EXPECT_EQ(open(other)->fetchTransparency(), 0x02000033u);
}

// A table record of a Release 12 file carries no extended data; from Release 13 on it does.
TEST_F(LayerRecord, ExtendedDataIsWrittenToDxfAboveRelease12Only) {
  const struct {
    KvDb::DwgVersion version;
    bool written;
  } kCases[] = {{KvDb::kDwgAC1009, false}, {KvDb::kDwgAC1012, true}, {KvDb::kDwgAC1015, true}};
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId layer = addLayer(KvString(u"Tinted") + KvString(std::to_string(n++).c_str()));
    {
      const KvDbLayerTableRecordPtr r = open(layer, KvDb::openForWriting);
      KvResBufPtr chain = KvResBuf::createWithString(1001, u"AcCmTransparency");
      chain->linkNext(KvResBuf::newWithInt32(1071, 0x02000033).get());
      r->setXData(chain.get());
    }
    // References are written as the handles they stand for.
    struct Filer : KvFakeDxfFiler {
      using KvFakeDxfFiler::KvFakeDxfFiler;
      void writeObjectId(int code, const KvDbObjectId& id) override {
        items.push_back({code, int64_t(id.handle().value())});
      }
    } filer(c.version, KvDb::kFileFiler, database.get());
    open(layer)->writeDxf(filer);
    const bool written = std::any_of(filer.items.begin(), filer.items.end(),
                                     [](const KvFakeDxfItem& item) { return item.code == 1001; });
    EXPECT_EQ(written, c.written);
    // The data stays with the record whatever the file could hold.
    EXPECT_TRUE(open(layer)->xDataFor(u"AcCmTransparency"));
  }
}

TEST_F(LayerRecord, DescriptionIsTheSecondStringOfItsApplication) {
  const KvDbLayerTableRecordPtr loose = KvDbLayerTableRecord::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { loose->putDescription(u"x"); }), eNoDatabase);

  const KvDbObjectId apps = database->addObject(KvDbRegAppTable::createInstance().get());
  database->databaseImpl()->header_.ids.regAppTable = apps;
  const KvDbObjectId layer = addLayer(u"Walls");
  open(layer, KvDb::openForWriting)->putDescription(u"Outer walls");
  EXPECT_EQ(itemsOf(open(layer)->xDataFor(u"AcAecLayerStandard")),
            (std::vector<std::string>{"1001:AcAecLayerStandard", "1000:", "1000:Outer walls"}));
  EXPECT_TRUE(KvDbSymbolTable::cast(apps.openOrThrow().get())->containsName(u"AcAecLayerStandard"));

  // Existing data: only the second string changes.
  {
    const KvDbLayerTableRecordPtr r = open(layer, KvDb::openForWriting);
    KvResBufPtr chain = KvResBuf::createWithString(1001, u"AcAecLayerStandard");
    chain->linkNext(KvResBuf::createWithString(1000, u"first").get())
        ->linkNext(KvResBuf::createWithString(1000, u"old").get());
    r->setXData(chain.get());
    r->putDescription(u"new");
  }
  EXPECT_EQ(itemsOf(open(layer)->xDataFor(u"AcAecLayerStandard")),
            (std::vector<std::string>{"1001:AcAecLayerStandard", "1000:first", "1000:new"}));
}

TEST_F(LayerRecord, LayerZeroAndTheCurrentLayerCannotBeErased) {
  database->startUndoStep();
  const KvDbObjectId zero = addLayer(u"0");
  const KvDbObjectId current = addLayer(u"Current");
  const KvDbObjectId other = addLayer(u"Other");
  database->databaseImpl()->header_.vars.CLAYER = current;
  EXPECT_EQ(open(zero, KvDb::openForWriting)->setErased(true), eCannotBeErasedByCaller);
  EXPECT_EQ(open(current, KvDb::openForWriting)->setErased(true), eCannotBeErasedByCaller);
  EXPECT_FALSE(zero.objectErased());
  EXPECT_FALSE(current.objectErased());
  EXPECT_EQ(open(other, KvDb::openForWriting)->setErased(true), eOk);
  EXPECT_EQ(open(other, KvDb::openForWriting, true)->setErased(false), eOk);
  EXPECT_FALSE(other.objectErased());
  // Once another layer is current, the former one goes.
  database->databaseImpl()->header_.vars.CLAYER = other;
  EXPECT_EQ(open(current, KvDb::openForWriting)->setErased(true), eOk);
}

TEST_F(LayerRecord, LayerZeroKeepsItsName) {
  const KvDbObjectId zero = addLayer(u"0");
  EXPECT_NO_THROW(open(zero, KvDb::openForWriting)->putName(u"0"));
  EXPECT_EQ(errorRaisedBy([&] { open(zero, KvDb::openForWriting)->putName(u"Base"); }),
            eInvalidInput);
  EXPECT_EQ(narrow(kvdbRecordNameOf(zero)), "0");
  // Other layers rename freely, to hidden names too.
  const KvDbObjectId walls = addLayer(u"Walls");
  open(walls, KvDb::openForWriting)->putName(u"*Hidden");
  EXPECT_TRUE(open(walls)->isHidden());
  EXPECT_FALSE(open(zero)->isHidden());
}

TEST_F(LayerRecord, PlotStyleAndMaterialResolveToTheDictionaryDefaults) {
  const KvDbObjectId styles = database->addObject(
      KvDbDictionaryWithDefault::cast(KvDbDictionaryWithDefault::newInstance().get()).get());
  database->databaseImpl()->header_.ids.plotStyleNameDictionary = styles;
  const KvDbObjectId normal = storeNew(styles, u"Normal");
  KvDbDictionaryWithDefault::cast(styles.openOrThrow(KvDb::openForWriting).get())
      ->setDefaultId(normal);
  const KvDbObjectId layer = addLayer(u"Walls");
  EXPECT_EQ(open(layer)->fetchPlotStyleNameId(), normal);
  EXPECT_EQ(open(layer)->layerImpl()->plotStyleNameId_, normal);

  // A plot style dictionary of another class is refused.
  database->databaseImpl()->header_.ids.plotStyleNameDictionary = addDictionary();
  const KvDbObjectId unset = addLayer(u"Unset");
  EXPECT_EQ(errorRaisedBy([&] { open(unset)->fetchPlotStyleNameId(); }), eNotThatKindOfClass);

  database->databaseImpl()->header_.ids.namedObjectsDictionary = addDictionary();
  const KvDbObjectId materials = database->materialDictionaryId(true);
  const KvDbObjectId global = storeNew(materials, u"Global");
  EXPECT_EQ(open(layer)->fetchMaterialId(), global);
}

TEST_F(LayerRecord, PlotStyleNamesGoThroughTheDictionaryOrTheColour) {
  const KvDbObjectId styles = database->addObject(
      KvDbDictionaryWithDefault::cast(KvDbDictionaryWithDefault::newInstance().get()).get());
  database->databaseImpl()->header_.ids.plotStyleNameDictionary = styles;
  const KvDbObjectId normal = storeNew(styles, u"Normal");
  const KvDbObjectId thin = storeNew(styles, u"Thin");
  KvDbDictionaryWithDefault::cast(styles.openOrThrow(KvDb::openForWriting).get())
      ->setDefaultId(normal);
  const KvDbObjectId layer = addLayer(u"Walls");
  {
    KvCmColor red;
    red.setIndexColor(1);
    open(layer, KvDb::openForWriting)->putColor(red);
  }
  const struct {
    const char* what;
    bool colourDependent;
    const KvChar* name;
    KvResult result;
    const char* reads;
  } kCases[] = {
      {"named style", false, u"Thin", eOk, "Thin"},
      // Without the objects module there is no placeholder to name it: the default stands.
      {"missing style", false, u"Bold", eKeyNotFound, "Normal"},
      {"colour-dependent drawing", true, u"Thin", ePlotStyleInColorDependentMode, "Color_1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    database->databaseImpl()->header_.vars.PSTYLEMODE = c.colourDependent;
    EXPECT_EQ(open(layer, KvDb::openForWriting)->putPlotStyleName(KvString(c.name)), c.result);
    EXPECT_EQ(std::string(open(layer)->fetchPlotStyleName().toAnsi()), c.reads);
  }
  database->databaseImpl()->header_.vars.PSTYLEMODE = false;
  ASSERT_EQ(open(layer, KvDb::openForWriting)->putPlotStyleName(KvString(u"Thin")), eOk);
  EXPECT_EQ(open(layer)->fetchPlotStyleNameId(), thin);
  const KvDbLayerTableRecordPtr loose = KvDbLayerTableRecord::createInstance();
  EXPECT_EQ(loose->putPlotStyleName(KvString(u"Thin")), eNoDatabase);
}

// A layer an external reference brings whose name the host has already: kept apart from the
// host's (ignored) while the host retains xref layers, taking the host's layer's place otherwise;
// the map's own mode is back afterwards.
TEST_F(LayerRecord, ACloneMeetsAHostLayerAsVisretainSays) {
  const KvDbObjectId host = addLayer(u"Walls");
  const struct {
    const char* what;
    bool visretain;
    bool tookThePlace;
  } kCases[] = {{"VISRETAIN on", true, false}, {"VISRETAIN off", false, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    database->databaseImpl()->header_.vars.VISRETAIN = c.visretain;
    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), database.get(), 0, 0);
    const KvDbLayerTableRecordPtr clone = KvDbLayerTableRecord::createInstance();
    clone->putName(KvString(u"Walls"));
    database->addObject(clone.get());
    KvDbCloneIdPair pair{host, KvDbObjectId()};
    const KvDbSymbolTablePtr table =
        KvDbSymbolTable::cast(layers.openOrThrow(KvDb::openForWriting).get());
    clone->layerImpl()->addCloneToTable(pair, table.get(), map, clone.get());
    EXPECT_EQ(pair.value, host);
    EXPECT_EQ(clone->id() == host, c.tookThePlace);
    EXPECT_EQ(map.duplicatePolicy(), 0);
  }
}

TEST_F(LayerRecord, ColorIndexCheckRepairsToSeven) {
  const struct {
    int16_t read;
    int16_t kept;
  } kCases[] = {{1, 1}, {255, 255}, {0, 7}, {256, 7}, {257, 7}, {-3, 7}, {1000, 7}};
  const KvDbObjectId layer = addLayer(u"Walls");
  const KvDbLayerTableRecordPtr r = open(layer);
  for (const auto& c : kCases) {
    KvFakeDxfFiler filer;
    int16_t index = c.read;
    kvdbCheckLayerColorIndex(index, filer, r.get());
    EXPECT_EQ(index, c.kept) << c.read;
  }
}

TEST_F(LayerRecord, RecordNameReadsErasedRecordsAndIsEmptyForOtherObjects) {
  database->startUndoStep();
  const KvDbObjectId walls = addLayer(u"Walls");
  EXPECT_EQ(open(walls, KvDb::openForWriting)->setErased(true), eOk);
  ASSERT_TRUE(walls.objectErased());
  const KvDbObjectId dictionary = database->addObject(KvDbDictionary::createInstance().get());
  const struct {
    const char* name;
    KvDbObjectId id;
    const char* expected;
  } kCases[] = {
      {"erased layer", walls, "Walls"},
      {"no record", dictionary, ""},
      {"null id", KvDbObjectId(), ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(narrow(kvdbRecordNameOf(c.id)), c.expected) << c.name;
}

TEST_F(LayerRecord, RegisteredAsBuiltinEntry51) {
  const KvRxClass* c = KvDbLayerTableRecord::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(narrow(c->className()), "AcDbLayerTableRecord");
  EXPECT_EQ(narrow(c->dxfClassName()), "LAYER");
  EXPECT_TRUE(c->derivesFrom(KvDbSymbolTableRecord::staticClass()));
  const KvRxObjectPtr made = c->newInstance();
  EXPECT_NE(KvDbLayerTableRecord::query(made.get()).get(), nullptr);
}

}  // namespace

}  // namespace kvdblayertablerecordtest
