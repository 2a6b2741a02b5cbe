#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "KvDbDictionaryWithDefault.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbFileType.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLoadedCore.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectReactor.h"
#include "KvDbPlotStyleNameText.h"
#include "KvDbRecordingHost.h"
#include "KvDbResidentObject.h"
#include "KvDbTestEntity.h"
#include "KvDbTestFilers.h"
#include "KvDbValidateNormal.h"
#include "KvEntityContainer.h"
#include "KvGiMapper.h"
#include "KvGiQuietSubEntityTraits.h"
#include "KvGiSubEntityTraits.h"
#include "KvIdFiler.h"
#include "KvMutexPool.h"
#include "KvResBuf.h"
#include "KvRuntimeInterfaces.h"
#include "KvTestSupport.h"
#include "KvThreadRegistry.h"

namespace kvdbentitytest {

namespace {

class EntityBase : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    database->databaseImpl()->hostServices_ = &host;
    try {
      drawing = std::make_unique<KvDbTestDrawing>(database.get());
    } catch (const KvError& e) {
      FAIL() << e.resultCode() << " " << e.fullText().toAnsi();
    }
  }
  void TearDown() override {
    drawing.reset();
    KvDbLoadedCore::TearDown();
  }
  KvDbTestEntityImpl* implOf(KvDbTestEntity* e) {
    return static_cast<KvDbTestEntityImpl*>(e->entityImpl());
  }
  KvDbHeader::Variables& vars() { return database->databaseImpl()->header_.vars; }
  // An entity in model space with the stored material id and kind, its plot style by id without
  // an id.
  KvSmartPtr<KvDbTestEntity> entityWithMaterial(const KvDbObjectId& stored, uint8_t kind) {
    const auto e = KvDbTestEntity::create();
    database->addObject(e.get(), drawing->modelSpace);
    e->entityImpl()->putStoredMaterialId(stored);
    e->entityImpl()->setMaterialKind(kind);
    EXPECT_EQ(e->assignPlotStyleName(3, KvDbObjectId()), eOk);
    return e;
  }

  KvDbRecordingHost host;
  std::unique_ptr<KvDbTestDrawing> drawing;
};

TEST_F(EntityBase, NewEntityAnswersTheDefaults) {
  const auto e = KvDbTestEntity::create();
  EXPECT_EQ(e->fetchEntityColor().colorMethod(), KvCmEntityColor::kByLayer);
  EXPECT_EQ(e->fetchColorIndex(), 256);
  EXPECT_EQ(e->entityImpl()->lineWeightIndex_, 29);
  EXPECT_EQ(e->fetchLineWeight(), -1);
  EXPECT_EQ(e->fetchLinetypeScale(), 1.0);
  EXPECT_EQ(e->fetchTransparency(), 0u);
  EXPECT_EQ(e->fetchVisibility(), 0);
  EXPECT_TRUE(e->fetchCastsShadows());
  EXPECT_TRUE(e->fetchReceivesShadows());
  EXPECT_EQ(e->entityImpl()->setFlags_, 0);
  EXPECT_TRUE(e->layerObjectId().isNull());
  EXPECT_TRUE(e->fetchLinetypeId().isNull());

  const KvDbObjectId id = database->addObject(e.get(), drawing->modelSpace);
  ASSERT_FALSE(id.isNull());
  EXPECT_EQ(e->layerObjectId(), drawing->layer0);
  EXPECT_EQ(e->fetchLayerName(), KvString(u"0"));
  EXPECT_EQ(e->fetchLinetypeId(), drawing->byLayer);
  EXPECT_EQ(e->fetchLinetypeName(), KvString(u"ByLayer"));
}

TEST_F(EntityBase, LineweightIndexTable) {
  const struct {
    int32_t weight;
    uint8_t index;
    int32_t readBack;
  } kCases[] = {
      {0, 0, 0},      {5, 1, 5},      {9, 2, 9},     {25, 7, 25},  {53, 12, 53},
      {106, 18, 106}, {211, 23, 211}, {-1, 29, -1},  {-2, 30, -2}, {-3, 31, -3},
      {7, 255, -1},   {212, 255, -1}, {-4, 255, -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.weight);
    EXPECT_EQ(kvdbEntityLineWeightIndex(c.weight), c.index);
    EXPECT_EQ(kvdbEntityLineWeightFromIndex(c.index), c.readBack);
  }
  for (uint8_t unused : {24, 25, 26, 27})
    EXPECT_EQ(kvdbEntityLineWeightFromIndex(unused), 0);
  EXPECT_EQ(kvdbEntityLineWeightFromIndex(28), -1);
  EXPECT_EQ(kvdbEntityLineWeightFromIndex(32), -1);
}

TEST_F(EntityBase, SettersMarkTheirPropertiesAsSet) {
  const auto e = KvDbTestEntity::create();
  e->putLineWeight(7);
  EXPECT_EQ(e->entityImpl()->lineWeightIndex_, 255);
  EXPECT_EQ(e->fetchLineWeight(), -1);
  EXPECT_TRUE(e->entityImpl()->setFlags_ & KvDbEntitySetFlags::kLineWeight);

  e->putColorIndex(257);
  EXPECT_EQ(e->fetchEntityColor().colorMethod(), KvCmEntityColor::kNone);
  EXPECT_FALSE(e->entityImpl()->setFlags_ & KvDbEntitySetFlags::kColor);

  // An index beyond 257 is refused before anything changes.
  EXPECT_EQ(errorRaisedBy([&] { e->putColorIndex(258); }), eInvalidInput);
  EXPECT_EQ(e->fetchEntityColor().colorMethod(), KvCmEntityColor::kNone);

  // None leaves the colour to the database's current colour.
  KvCmColor current;
  current.setIndexColor(3);
  vars().CECOLOR = current;
  database->addObject(e.get(), drawing->modelSpace);
  ASSERT_EQ(e->applyDatabaseDefaults(), eOk);
  EXPECT_EQ(e->fetchColorIndex(), 3);

  e->putColorIndex(5);
  EXPECT_TRUE(e->entityImpl()->setFlags_ & KvDbEntitySetFlags::kColor);
  EXPECT_EQ(e->putVisualStyleId(drawing->walls, 3), eInvalidIndex);
  EXPECT_TRUE(e->fetchVisualStyleId(0).isNull());
}

TEST_F(EntityBase, HiddenLayerNeedsPermission) {
  const auto e = KvDbTestEntity::create();
  database->addObject(e.get(), drawing->modelSpace);
  ASSERT_EQ(e->putLayerId(drawing->walls), eOk);
  EXPECT_EQ(e->putLayerId(drawing->hidden), eHiddenLayerNotAllowed);
  EXPECT_EQ(e->layerObjectId(), drawing->walls);
  EXPECT_EQ(e->setLayerByName(KvString(u"*Hidden")), eHiddenLayerNotAllowed);
  EXPECT_EQ(e->setLayerByName(KvString(u"Nowhere")), eKeyNotFound);
  ASSERT_EQ(e->putLayerId(drawing->hidden, true, true), eOk);
  // Leaving a hidden layer needs permission as well.
  EXPECT_EQ(e->putLayerId(drawing->walls), eHiddenLayerNotAllowed);
  EXPECT_EQ(e->layerObjectId(), drawing->hidden);
  EXPECT_EQ(KvDbTestEntity::create()->setLayerByName(KvString(u"0")), eNoDatabase);
}

TEST_F(EntityBase, DatabaseDefaultsFillWhatWasNotGiven) {
  vars().CLAYER = drawing->walls;
  vars().CELTYPE = drawing->dashed;
  vars().CELTSCALE = 2.5;
  vars().CELWEIGHT = 35;
  vars().CSHADOW = 2;
  vars().THICKNESS = 4.0;
  vars().CETRANSPARENCY = KvCmTransparency(0x0200007F);

  const auto fresh = KvDbTestEntity::create();
  fresh->putLinetypeScale(0.5);
  ASSERT_EQ(fresh->applyDatabaseDefaults(database.get()), eOk);
  EXPECT_EQ(fresh->layerObjectId(), drawing->walls);
  EXPECT_EQ(fresh->fetchLinetypeId(), drawing->dashed);
  EXPECT_EQ(fresh->fetchLinetypeScale(), 0.5);
  EXPECT_EQ(fresh->fetchLineWeight(), 35);
  EXPECT_EQ(fresh->thickness(), 4.0);
  EXPECT_EQ(fresh->fetchTransparency(), 0x0200007Fu);
  EXPECT_FALSE(fresh->fetchCastsShadows());

  // An entity read from a file keeps everything but null ids, invisibility and shadows.
  const auto read = KvDbTestEntity::create();
  KvDbTestEntityImpl* r = implOf(read.get());
  r->setFlags_ = KvDbEntitySetFlags::kAllFromFile;
  r->color_.assignColorIndex(1);
  r->linetypeScale_ = 3.0;
  r->lineWeightIndex_ = 7;
  r->thickness_ = 1.0;
  r->transparency_ = 0;
  r->entityFlags_ = KvDbEntityFlags::kInvisible;
  r->plotStyleType_ = 1;
  database->addObject(read.get(), drawing->modelSpace);
  ASSERT_EQ(read->applyDatabaseDefaults(), eOk);
  EXPECT_EQ(read->layerObjectId(), drawing->walls);
  EXPECT_EQ(read->fetchLinetypeId(), drawing->dashed);
  EXPECT_EQ(read->fetchColorIndex(), 1);
  EXPECT_EQ(read->fetchLinetypeScale(), 3.0);
  EXPECT_EQ(read->fetchLineWeight(), 25);
  EXPECT_EQ(read->thickness(), 1.0);
  EXPECT_EQ(read->fetchTransparency(), 0u);
  EXPECT_EQ(read->fetchPlotStyleNameType(), 1);
  EXPECT_EQ(read->fetchVisibility(), 0);
  EXPECT_EQ(r->entityFlags_ & KvDbEntityFlags::kShadowBits, 2);
}

// The named objects dictionary with a plot style dictionary ("Normal" its default, "Thin") and a
// material dictionary with the three standard materials and "Steel", all of test objects.
struct NamedEntries {
  KvDbObjectId plotStyles, normal, thin;
  KvDbObjectId materials, byLayer, byBlock, global, steel;
};

NamedEntries addNamedEntries(KvDbDatabase* db) {
  NamedEntries n;
  KvDbHeader::DatabaseIds& ids = db->databaseImpl()->header_.ids;
  ids.namedObjectsDictionary = db->addObject(KvDbDictionary::createInstance().get());
  const KvDbDictionaryPtr named =
      KvDbDictionary::cast(ids.namedObjectsDictionary.openOrThrow(KvDb::openForWriting).get());
  const KvSmartPtr<KvDbDictionaryWithDefault> plotStyles =
      KvDbDictionaryWithDefault::cast(KvDbDictionaryWithDefault::newInstance().get());
  n.plotStyles = named->store(KvString(u"ACAD_PLOTSTYLENAME"), plotStyles.get());
  n.normal = plotStyles->store(KvString(u"Normal"), KvDbTestObject::create().get());
  n.thin = plotStyles->store(KvString(u"Thin"), KvDbTestObject::create().get());
  plotStyles->setDefaultId(n.normal);
  const KvDbDictionaryPtr materials = KvDbDictionary::createInstance();
  n.materials = named->store(KvString(u"ACAD_MATERIAL"), materials.get());
  n.byLayer = materials->store(KvString(u"ByLayer"), KvDbTestObject::create().get());
  n.byBlock = materials->store(KvString(u"ByBlock"), KvDbTestObject::create().get());
  n.global = materials->store(KvString(u"Global"), KvDbTestObject::create().get());
  n.steel = materials->store(KvString(u"Steel"), KvDbTestObject::create().get());
  return n;
}

TEST_F(EntityBase, PlotStyleByNameFindsTheEntryOrTheByWords) {
  const NamedEntries n = addNamedEntries(database.get());
  vars().PSTYLEMODE = 0;
  // Without the objects module no placeholder can be made for an unknown name: it stays type 3
  // without an id.
  const struct {
    const KvChar* name;
    int8_t type;
    KvDbObjectId id;
  } kCases[] = {
      {u"Thin", 3, n.thin},       {u"tHIN", 3, n.thin},        {u"Normal", 3, n.normal},
      {u"bylayer", 0, n.normal},  {u"BYBLOCK", 1, n.normal},   {u"Unknown", 3, KvDbObjectId()},
  };
  for (const auto& c : kCases) {
    const auto e = KvDbTestEntity::create();
    database->addObject(e.get(), drawing->modelSpace);
    ASSERT_EQ(e->putPlotStyleNameByName(KvString(c.name)), eOk) << KvString(c.name).toAnsi();
    EXPECT_EQ(e->fetchPlotStyleNameType(), c.type) << KvString(c.name).toAnsi();
    // A missing id reads as the dictionary's default entry.
    EXPECT_EQ(e->fetchPlotStyleNameId(), c.id.isNull() ? n.normal : c.id)
        << KvString(c.name).toAnsi();
    EXPECT_TRUE(e->entityImpl()->setFlags_ & KvDbEntitySetFlags::kPlotStyle);
  }

  const auto e = KvDbTestEntity::create();
  database->addObject(e.get(), drawing->modelSpace);
  vars().PSTYLEMODE = 1;
  EXPECT_EQ(e->putPlotStyleNameByName(KvString(u"Thin")), ePlotStyleInColorDependentMode);
  EXPECT_EQ(e->fetchPlotStyleNameType(), 0);
  EXPECT_FALSE(e->entityImpl()->setFlags_ & KvDbEntitySetFlags::kPlotStyle);
  EXPECT_EQ(errorRaisedBy([] { KvDbTestEntity::create()->putPlotStyleNameByName(KvString(u"Thin")); }),
            eNoDatabase);
  KvDbObjectId none;
  EXPECT_EQ(kvdbPlotStyleIdForName(nullptr, KvString(u"Thin"), none), eNoDatabase);
  EXPECT_EQ(kvdbPlotStyleIdForName(database.get(), KvString(u"Thin"), none),
            ePlotStyleInColorDependentMode);
  vars().PSTYLEMODE = 0;
  KvDbObjectId found;
  EXPECT_EQ(kvdbPlotStyleIdForName(database.get(), KvString(u"thin"), found), eOk);
  EXPECT_EQ(found, n.thin);
}

TEST_F(EntityBase, PlotStyleTextsByModeAndDictionary) {
  const NamedEntries n = addNamedEntries(database.get());
  const struct {
    int16_t mode;
    KvDbObjectId id;
    int32_t color;
    const char* text;
  } kCases[] = {
      {1, KvDbObjectId(), 0, "ByBlock"},   {1, KvDbObjectId(), 256, "ByLayer"},
      {1, KvDbObjectId(), 300, "ByLayer"}, {1, KvDbObjectId(), int32_t(0x80000005), "ByLayer"},
      {1, n.thin, 17, "Color_17"},         {0, n.thin, 17, "Thin"},
      {0, KvDbObjectId(), 17, "Normal"},
  };
  for (const auto& c : kCases) {
    vars().PSTYLEMODE = c.mode;
    EXPECT_EQ(std::string(kvdbPlotStyleNameText(database.get(), c.id, c.color).toAnsi()),
              c.text)
        << c.mode << " " << c.color;
  }
  vars().PSTYLEMODE = 0;
  EXPECT_TRUE(kvdbPlotStyleNameText(nullptr, n.thin, 1).isEmpty());

  // A drawing whose plot style key holds some other object reads as one without the dictionary.
  {
    const KvDbDictionaryPtr named = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    named->removeKey(KvString(u"ACAD_PLOTSTYLENAME"));
    named->store(KvString(u"ACAD_PLOTSTYLENAME"), KvDbTestObject::create().get());
  }
  database->databaseImpl()->header_.ids.plotStyleNameDictionary = KvDbObjectId();
  for (const KvDbObjectId id : {n.thin, KvDbObjectId()})
    EXPECT_EQ(std::string(kvdbPlotStyleNameText(database.get(), id, 1).toAnsi()), "Normal");
}

TEST_F(EntityBase, MaterialReadsByKindAndIsSetByName) {
  const NamedEntries n = addNamedEntries(database.get());
  const struct {
    uint8_t kind;
    KvDbObjectId expected;
  } kKinds[] = {{0, n.byLayer}, {1, n.byBlock}, {2, n.global}, {3, KvDbObjectId()}};
  for (const auto& c : kKinds) {
    const auto e = KvDbTestEntity::create();
    EXPECT_TRUE(e->fetchMaterialId().isNull());
    database->addObject(e.get(), drawing->modelSpace);
    e->entityImpl()->setMaterialKind(c.kind);
    EXPECT_EQ(e->fetchMaterialId(), c.expected) << int(c.kind);
    EXPECT_EQ(e->entityImpl()->materialKind(), c.kind);
  }

  const auto e = KvDbTestEntity::create();
  database->addObject(e.get(), drawing->modelSpace);
  ASSERT_EQ(e->putMaterialByName(KvString(u"steel")), eOk);
  EXPECT_EQ(e->fetchMaterialId(), n.steel);
  EXPECT_EQ(e->entityImpl()->materialKind(), 3);
  EXPECT_EQ(errorRaisedBy([&] { e->putMaterialByName(KvString(u"Brass")); }),
            eInvalidSymbolTableName);
  EXPECT_EQ(e->fetchMaterialId(), n.steel);
  EXPECT_EQ(errorRaisedBy([] { KvDbTestEntity::create()->putMaterialByName(KvString(u"Steel")); }),
            eNoDatabase);
}

// The standard materials are looked up in the material dictionary as it stands at each lookup,
// whatever its open state: closed, held open by a reader or by a writer.
TEST_F(EntityBase, StandardMaterialsFollowTheDictionaryInEveryOpenState) {
  const NamedEntries n = addNamedEntries(database.get());
  const struct {
    const char* what;
    int mode;  // -1 closed, else the mode the dictionary is held open in during the lookups
  } kStates[] = {{"closed", -1}, {"open for read", 0}, {"open for write", 1}};
  const auto lookups = [&] {
    return std::vector<KvDbObjectId>{database->byLayerMaterialId(), database->byBlockMaterialId(),
                                     database->globalMaterialId()};
  };
  for (const auto& state : kStates) {
    SCOPED_TRACE(state.what);
    KvDbObjectPtr held;
    if (state.mode >= 0)
      held = n.materials.openOrThrow(state.mode ? KvDb::openForWriting : KvDb::openForReading);
    EXPECT_EQ(lookups(), (std::vector<KvDbObjectId>{n.byLayer, n.byBlock, n.global}));
  }
  // An entry replaced and one removed, each while the dictionary is open for write, are what the
  // next lookups find once it is closed again.
  KvDbObjectId replacement;
  {
    const KvDbDictionaryPtr materials =
        KvDbDictionary::cast(n.materials.openOrThrow(KvDb::openForWriting).get());
    ASSERT_EQ(materials->removeKey(KvString(u"BYLAYER")), n.byLayer);
    replacement = materials->store(KvString(u"ByLayer"), KvDbTestObject::create().get());
    ASSERT_EQ(materials->removeKey(KvString(u"Global")), n.global);
  }
  ASSERT_FALSE(replacement.isNull());
  EXPECT_NE(replacement, n.byLayer);
  for (int pass = 0; pass < 2; ++pass)
    EXPECT_EQ(lookups(), (std::vector<KvDbObjectId>{replacement, n.byBlock, KvDbObjectId()}));
  // The lookups leave the dictionary as closed as they found it.
  const KvDbObjectImpl* impl = KvDbObjectImpl::of(n.materials.openOrThrow().get());
  EXPECT_EQ(impl->currentOpenMode(), -1);
}

// An object is read in place only where a read open and its close would do nothing else.
TEST_F(EntityBase, ObjectsReadInPlaceOnlyWhenClosedUnsharedAndOfTheExactClass) {
  const NamedEntries n = addNamedEntries(database.get());
  KvRxClass* const plain = KvDbDictionary::staticClass();
  const struct {
    const char* what;
    KvDbObjectId id;
    KvRxClass* asked;
    std::function<KvDbObjectPtr()> hold;  // what the test keeps during the question
    std::function<void(KvDbObjectImpl*, bool)>
        mark;  // a state set for the question, then taken back
    bool readable;
  } kCases[] = {
      {"closed", n.materials, plain, nullptr, nullptr, true},
      {"another class asked", n.materials, KvDbDictionaryWithDefault::staticClass(), nullptr,
       nullptr, false},
      {"a derived class", n.plotStyles, plain, nullptr, nullptr, false},
      {"open for read", n.materials, plain,
       [&] { return n.materials.openOrThrow(KvDb::openForReading); }, nullptr, false},
      {"open for write", n.materials, plain,
       [&] { return n.materials.openOrThrow(KvDb::openForWriting); }, nullptr, false},
      {"new", n.materials, plain, nullptr,
       [](KvDbObjectImpl* impl, bool on) {
         if (on)
           impl->setState(KvDbObjectState::kNew);
         else
           impl->clearState(KvDbObjectState::kNew);
       },
       false},
      {"null id", KvDbObjectId(), plain, nullptr, nullptr, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    KvDbObjectImpl* impl = nullptr;
    if (!c.id.isNull()) impl = KvDbObjectImpl::of(kvdbResidentObject(c.id));
    const KvDbObjectPtr held = c.hold ? c.hold() : KvDbObjectPtr();
    if (c.mark) c.mark(impl, true);
    const KvDbObject* readable = kvdbObjectReadableInPlace(c.id, c.asked);
    if (c.mark) c.mark(impl, false);
    EXPECT_EQ(readable != nullptr, c.readable);
    if (readable) EXPECT_EQ(readable, kvdbResidentObject(c.id));
  }
  // A second reference held without an open: a close would leave the object open, so it is
  // not read in place either; erased objects never are.
  const KvDbObject* resident = kvdbResidentObject(n.materials);
  ASSERT_NE(resident, nullptr);
  resident->addReference();
  EXPECT_EQ(kvdbObjectReadableInPlace(n.materials, plain), nullptr);
  resident->release();
  EXPECT_NE(kvdbObjectReadableInPlace(n.materials, plain), nullptr);
  KvRxClass* const steelClass = n.steel.openOrThrow()->dynamicClass();
  EXPECT_NE(kvdbObjectReadableInPlace(n.steel, steelClass), nullptr);
  n.steel.openOrThrow(KvDb::openForWriting)->setErased(true);
  EXPECT_EQ(kvdbObjectReadableInPlace(n.steel, steelClass), nullptr);
}

TEST_F(EntityBase, DwgRecordNamesStandardMaterialsByFlagAndTheDefaultPlotStyleById) {
  const NamedEntries n = addNamedEntries(database.get());
  vars().PSTYLEMODE = 0;
  const struct {
    KvDbObjectId stored;
    uint8_t kind;
    uint8_t kindRead;
    KvDbObjectId idRead;
  } kCases[] = {
      {n.byLayer, 3, 0, KvDbObjectId()}, {n.byBlock, 3, 1, KvDbObjectId()},
      {n.global, 3, 2, KvDbObjectId()},  {n.steel, 3, 3, n.steel},
      {KvDbObjectId(), 2, 2, KvDbObjectId()},
  };
  for (const auto& c : kCases) {
    const auto e = entityWithMaterial(c.stored, c.kind);
    KvRecordingDwgFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1021, database.get());
    e->writeDwgFields(filer);
    // The reference that fills the place of the missing plot style is the default entry.
    size_t defaults = 0, standards = 0;
    for (const auto& value : filer.values) {
      if (const KvDbObjectId* id = std::get_if<KvDbObjectId>(&value)) {
        defaults += *id == n.normal;
        standards += *id == n.byLayer || *id == n.byBlock || *id == n.global;
      }
    }
    EXPECT_EQ(defaults, 1u);
    EXPECT_EQ(standards, 0u);

    const auto back = KvDbTestEntity::create();
    database->addObject(back.get(), drawing->modelSpace);
    filer.position = 0;
    back->readDwgFields(filer);
    EXPECT_EQ(back->entityImpl()->materialKind(), c.kindRead);
    EXPECT_EQ(back->entityImpl()->materialId(), c.idRead);
    EXPECT_EQ(back->fetchPlotStyleNameType(), 3);
    EXPECT_EQ(back->entityImpl()->plotStyleId(), n.normal);
  }
}

TEST_F(EntityBase, DxfGroupsKeepAMaterialNamedByItsKindAndTheDefaultPlotStyle) {
  const NamedEntries n = addNamedEntries(database.get());
  vars().PSTYLEMODE = 0;
  const struct {
    KvDbObjectId stored;
    uint8_t kind;
    KvDbObjectId written;  // null: no group 347
  } kCases[] = {
      {KvDbObjectId(), 0, KvDbObjectId()}, {n.byLayer, 3, KvDbObjectId()},
      {KvDbObjectId(), 1, n.byBlock},      {KvDbObjectId(), 2, n.global},
      {n.steel, 3, n.steel},               {n.global, 3, n.global},
  };
  for (const auto& c : kCases) {
    const auto e = entityWithMaterial(c.stored, c.kind);
    KvRecordingDxfFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1021, database.get());
    e->writeDxfFields(filer);
    std::vector<KvDbObjectId> materials, plotStyles;
    for (const KvResBufPtr& item : filer.items) {
      if (item->groupCode() == 347) materials.push_back(item->objectIdValue(database.get()));
      if (item->groupCode() == 390) plotStyles.push_back(item->objectIdValue(database.get()));
    }
    ASSERT_EQ(materials.size(), c.written.isNull() ? 0u : 1u) << int(c.kind);
    if (!c.written.isNull()) EXPECT_EQ(materials[0], c.written);
    ASSERT_EQ(plotStyles.size(), 1u);
    EXPECT_EQ(plotStyles[0], n.normal);
  }
}

TEST_F(EntityBase, SavedForR2004AMaterialNamedByItsKindComesBack) {
  const NamedEntries n = addNamedEntries(database.get());
  const struct {
    KvDbObjectId stored;
    uint8_t kind;
    KvDbObjectId travels;  // null: no round-trip record
  } kCases[] = {
      {KvDbObjectId(), 0, KvDbObjectId()}, {n.byLayer, 3, KvDbObjectId()},
      {KvDbObjectId(), 1, n.byBlock},      {KvDbObjectId(), 2, n.global},
      {n.steel, 3, n.steel},
  };
  for (const auto& c : kCases) {
    const auto e = KvDbTestEntity::create();
    database->addObject(e.get(), drawing->modelSpace);
    e->entityImpl()->putStoredMaterialId(c.stored);
    e->entityImpl()->setMaterialKind(c.kind);
    e->entityImpl()->downgradeForSave(e.get(), 0, KvDb::kDwgAC1018);
    KvDbObjectId recorded;
    bool named = false;
    for (KvResBufPtr item = e->xDataFor(KvString(u"ACAD")); item; item = item->nextInChain()) {
      if (named && item->groupCode() == 1005) recorded = item->objectIdValue(database.get());
      named = item->groupCode() == 1000 && item->stringValue() == KvString(u"RTMaterial");
    }
    EXPECT_EQ(recorded, c.travels) << int(c.kind);

    // As an older file gives it back: no material in the record itself.
    e->entityImpl()->putStoredMaterialId(KvDbObjectId());
    e->entityImpl()->setMaterialKind(0);
    e->entityImpl()->upgradeAfterLoad(e.get(), 0, KvDb::kDwgAC1018);
    EXPECT_EQ(e->fetchMaterialId(), c.travels.isNull() ? n.byLayer : c.travels) << int(c.kind);
  }
}

// The load conversion takes back round-trip data and edits the entity in doing so; what it
// leaves is the file's state, not a change.
TEST_F(EntityBase, LoadConversionLeavesTheEntityUnchanged) {
  const struct {
    const char* name;
    std::function<void(KvDbEntity&)> before;
    int32_t lineWeight;
  } kCases[] = {
      {"lineweight record taken back",
       [](KvDbEntity& e) {
         const KvResBufPtr chain = KvResBuf::createWithString(1001, u"ACAD");
         chain->linkNext(KvResBuf::createWithString(1000, u"RTLwPs").get())
             ->linkNext(KvResBuf::createWithInt16(1070, 128 + 8).get());
         e.setXData(chain.get());
       },
       30},
      {"a property set before", [](KvDbEntity& e) { e.putLinetypeScale(2.0); }, -1},
      {"nothing to take back", [](KvDbEntity&) {}, -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto e = KvDbTestEntity::create();
    database->addObject(e.get(), drawing->modelSpace);
    c.before(*e);
    e->entityImpl()->upgradeAfterLoad(e.get(), 0, KvDb::kDwgAC1014);
    EXPECT_EQ(e->fetchLineWeight(), c.lineWeight);
    EXPECT_FALSE(KvDbObjectImpl::of(e.get())->hasState(KvDbObjectState::kModified));
    EXPECT_FALSE(e->xDataFor(KvString(u"ACAD")) &&
                 e->xDataFor(KvString(u"ACAD"))->nextInChain());
  }
}

TEST_F(EntityBase, ResettingContextDataLeavesAnEmptyManagerOnlyWhereOneWas) {
  const size_t emptyCount = KvDbObjectContextDataManager().subManagerCount();
  for (const bool withManager : {false, true}) {
    SCOPED_TRACE(withManager);
    const auto e = KvDbTestEntity::create();
    database->addObject(e.get(), drawing->modelSpace);
    KvDbEntityImpl* impl = e->entityImpl();
    if (withManager) {
      impl->createContextDataManager();
      auto scales = std::make_unique<KvDbContextDataSubManager>(KvString(u"ACDB_ANNOTATIONSCALES"));
      ASSERT_EQ(impl->contextDataManager()->addSubManager(scales), eOk);
      ASSERT_EQ(impl->contextDataManager()->subManagerCount(), emptyCount + 1);
    }
    impl->resetContextDataManager();
    ASSERT_EQ(impl->contextDataManager() != nullptr, withManager);
    if (withManager) {
      EXPECT_EQ(impl->contextDataManager()->subManagerCount(), emptyCount);
      EXPECT_EQ(impl->contextDataManager()->subManager(KvString(u"ACDB_ANNOTATIONSCALES")),
                nullptr);
    }
  }
}

// The owner references and reals an object gives an id filer, in order, and a count of every
// other write; it claims to take only the former when told to.
class OwnersAndRealsLog : public KvIdFiler {
 public:
  OwnersAndRealsLog(KvDbDatabase* database, bool takesOnlyThose)
      : database_(database), takesOnlyThose_(takesOnlyThose) {}
  KvDb::FilerKind filerKind() const override { return KvDb::kCopyFiler; }
  KvDbDatabase* database() const override { return database_; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override {
    if (maintenanceRelease) *maintenanceRelease = 0;
    return KvDb::kDwgAC1032;
  }
  bool takesOwnersAndRealsOnly() const override { return takesOnlyThose_; }

  void writeSoftOwnerRef(const KvDbObjectId& id) override { note("soft owner", id); }
  void writeHardOwnerRef(const KvDbObjectId& id) override { note("hard owner", id); }
  void writeDouble(double v) override { entries.push_back("real " + std::to_string(v)); }
  void writePoint2d(const KvGePoint2d& p) override { reals("point2d", {p.x, p.y}); }
  void writePoint3d(const KvGePoint3d& p) override { reals("point3d", {p.x, p.y, p.z}); }
  void writeVector2d(const KvGeVector2d& v) override { reals("vector2d", {v.x, v.y}); }
  void writeVector3d(const KvGeVector3d& v) override { reals("vector3d", {v.x, v.y, v.z}); }
  void writeScale3d(const KvGeScale3d& v) override { reals("scale3d", {v.sx, v.sy, v.sz}); }

  void writeBool(bool) override { ++others; }
  void writeString(const KvString&) override { ++others; }
  void writeBytes(const void*, uint32_t) override { ++others; }
  void writeInt8(int8_t) override { ++others; }
  void writeUInt8(uint8_t) override { ++others; }
  void writeInt16(int16_t) override { ++others; }
  void writeInt32(int32_t) override { ++others; }
  void writeInt64(int64_t) override { ++others; }
  void writeSoftPointerRef(const KvDbObjectId&) override { ++others; }
  void writeHardPointerRef(const KvDbObjectId&) override { ++others; }

  std::vector<std::string> entries;
  int32_t others = 0;

 private:
  void note(const char* kind, const KvDbObjectId& id) {
    entries.push_back(std::string(kind) + " " +
                      (id.isNull() ? "-" : id.handle().toHexText().toAnsi()));
  }
  void reals(const char* kind, std::initializer_list<double> values) {
    std::string text = kind;
    for (const double v : values)
      text += " " + std::to_string(v);
    entries.push_back(text);
  }
  KvDbDatabase* database_;
  bool takesOnlyThose_;
};

// The audit's walk takes an entity's fields through a filer that keeps only owner references and
// reals: the entity may leave the rest out, but must give that filer every owner reference and
// every real of its full form, in the same order, and leave itself as the full form does.
TEST_F(EntityBase, AFilerOfOwnersAndRealsMeetsAllOfThemAndNothingElseOfTheEntityBase) {
  const KvDbObjectId reactor =
      database->addObject(KvDbTestEntity::create().get(), drawing->modelSpace);
  const struct {
    const char* what;
    std::function<void(KvDbTestEntity&)> make;
  } kCases[] = {
      {"plain", [](KvDbTestEntity&) {}},
      {"huge linetype scale", [](KvDbTestEntity& e) { e.entityImpl()->linetypeScale_ = 1e100; }},
      {"extension dictionary", [](KvDbTestEntity& e) { e.ensureExtensionDictionary(); }},
      {"reactor and extension dictionary",
       [&](KvDbTestEntity& e) {
         e.attachPersistentReactor(reactor);
         e.ensureExtensionDictionary();
       }},
      {"context data", [](KvDbTestEntity& e) { e.entityImpl()->createContextDataManager(); }},
      {"no layer", [](KvDbTestEntity& e) { e.entityImpl()->layerId_ = KvDbObjectId(); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Two entities made alike, one filed each way, so that neither sees what the other's filing
    // left behind.
    std::vector<KvSmartPtr<KvDbTestEntity>> entities;
    for (int32_t i = 0; i < 2; ++i) {
      entities.push_back(KvDbTestEntity::create());
      database->addObject(entities.back().get(), drawing->modelSpace);
      c.make(*entities.back());
    }
    KvStaticRxObject<OwnersAndRealsLog> full(database.get(), false), only(database.get(), true);
    entities[0]->writeDwgFields(full);
    entities[1]->writeDwgFields(only);
    // The entries name the extension dictionary by its handle, which differs between the two.
    auto withoutHandles = [](const KvDbEntity& e, std::vector<std::string> entries) {
      const KvDbObjectId dictionary = e.extensionDictionaryId();
      const std::string handle =
          dictionary.isNull() ? std::string("-") : dictionary.handle().toHexText().toAnsi();
      for (std::string& entry : entries)
        if (const size_t at = entry.rfind(" " + handle); !dictionary.isNull() &&
                                                         at != std::string::npos &&
                                                         at + handle.size() + 1 == entry.size())
          entry = entry.substr(0, at) + " the extension dictionary";
      return entries;
    };
    EXPECT_EQ(withoutHandles(*entities[1], only.entries),
              withoutHandles(*entities[0], full.entries));
    EXPECT_FALSE(full.entries.empty());
    EXPECT_LT(only.others, full.others);
    EXPECT_EQ(entities[1]->entityImpl()->layerId_.isNull(),
              entities[0]->entityImpl()->layerId_.isNull());
    EXPECT_EQ(entities[1]->entityImpl()->layerId_, entities[0]->entityImpl()->layerId_);
  }
}

// An entity list gives such a filer the owner reference of every entity it files and leaves the
// count out, which that filer would drop; an erased entity is left out either way.
TEST_F(EntityBase, AFilerOfOwnersAndRealsMeetsEveryFiledEntityOfAListOnce) {
  for (const int32_t count : {0, 1, 3}) {
    SCOPED_TRACE(count);
    const auto owner = KvDbTestOwner::create();
    std::vector<KvSmartPtr<KvDbTestEntity>> entities;
    for (int32_t i = 0; i < count; ++i) {
      entities.push_back(KvDbTestEntity::create());
      owner->list()->appendEntity(entities.back().get());
    }
    database->addObject(owner.get());
    owner->list()->moveToDatabase();
    ASSERT_TRUE(owner->list()->holdsIds());
    if (count > 1)
      ASSERT_EQ(entities[1]->id().openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    KvStaticRxObject<OwnersAndRealsLog> full(database.get(), false), only(database.get(), true);
    owner->list()->KvEntityContainer::writeDwgEntityList(full);
    owner->list()->KvEntityContainer::writeDwgEntityList(only);
    EXPECT_EQ(only.entries, full.entries);
    std::vector<std::string> filed;
    for (const auto& e : entities)
      if (!e->id().objectErased())
        filed.push_back(std::string("hard owner ") + e->id().handle().toHexText().toAnsi());
    EXPECT_EQ(full.entries, filed);
    EXPECT_GT(full.others, 0);
    EXPECT_EQ(only.others, 0);
  }
}

TEST_F(EntityBase, LockedLayerRefusesWritingWhileTheHostHonoursIt) {
  {
    const KvSmartPtr<KvDbLayerTableRecord> walls =
        KvDbLayerTableRecord::cast(drawing->walls.openOrThrow(KvDb::openForWriting).get());
    walls->putLocked(true);
  }
  KvDbObjectId locked, free;
  {
    const auto onWalls = KvDbTestEntity::create();
    onWalls->putLayerId(drawing->walls);
    locked = database->addObject(onWalls.get(), drawing->modelSpace);
    free = database->addObject(KvDbTestEntity::create().get(), drawing->modelSpace);
  }
  const struct {
    bool honour;
    KvDbObjectId id;
    KvDb::OpenMode mode;
    KvResult expected;
  } kCases[] = {
      {true, locked, KvDb::openForWriting, eOnLockedLayer},
      {true, locked, KvDb::openForNotifying, eOnLockedLayer},
      {true, locked, KvDb::openForReading, eOk},
      {true, free, KvDb::openForWriting, eOk},
      {false, locked, KvDb::openForWriting, eOk},
  };
  for (const auto& c : kCases) {
    host.assignHonourLockedLayer(c.honour);
    KvDbObjectPtr opened;
    EXPECT_EQ(c.id.openCore(opened, c.mode), c.expected) << c.honour << " " << int(c.mode);
    EXPECT_EQ(opened.get() != nullptr, c.expected == eOk);
  }
}

TEST_F(EntityBase, DatabaseDefaultsNeedTheEntitysOwnDatabase) {
  EXPECT_EQ(errorRaisedBy([] { KvDbTestEntity::create()->applyDatabaseDefaults(); }), eNoDatabase);
  const auto e = KvDbTestEntity::create();
  database->addObject(e.get());
  const KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  EXPECT_EQ(errorRaisedBy([&] { e->applyDatabaseDefaults(other.get()); }), eWrongDatabase);
}

TEST_F(EntityBase, CopiedPropertiesLeaveGraphicsAndLinksBehind) {
  const auto source = KvDbTestEntity::create();
  database->addObject(source.get(), drawing->modelSpace);
  source->putLayerId(drawing->walls);
  source->putColorIndex(4);
  source->putLinetypeId(drawing->dashed);
  source->putLineWeight(50);
  source->putVisibility(1);
  implOf(source.get())->thickness_ = 2.0;
  implOf(source.get())->entityFlags_ |= 0xE0;
  implOf(source.get())->plotStyleType_ = -1;
  implOf(source.get())->graphicsBuffer(3);
  implOf(source.get())->putEntityLinks({drawing->walls, drawing->dashed});

  const auto copy = KvDbTestEntity::create();
  copy->copyPropertiesFrom(source.get());
  EXPECT_EQ(copy->owningDatabase(), database.get());
  EXPECT_EQ(copy->layerObjectId(), drawing->walls);
  EXPECT_EQ(copy->fetchColorIndex(), 4);
  EXPECT_EQ(copy->fetchLinetypeId(), drawing->dashed);
  EXPECT_EQ(copy->fetchLineWeight(), 50);
  EXPECT_EQ(copy->fetchVisibility(), 1);
  EXPECT_EQ(copy->thickness(), 2.0);
  EXPECT_EQ(copy->fetchPlotStyleNameType(), 0);
  EXPECT_EQ(implOf(copy.get())->entityFlags_ & 0xE0, 0);
  EXPECT_TRUE(copy->entityImpl()->graphicsData().isEmpty());
  EXPECT_TRUE(copy->entityImpl()->hasNoLinks());
}

TEST_F(EntityBase, VisibilityChangesAreUndone) {
  KvDbObjectId id;
  {
    const auto e = KvDbTestEntity::create();
    id = database->addObject(e.get(), drawing->modelSpace);
  }
  database->startUndoStep();
  {
    auto w = KvDbEntity::cast(id.openOrThrow(KvDb::openForWriting).get());
    w->putVisibility(1);
    EXPECT_EQ(w->fetchVisibility(), 1);
  }
  database->undo();
  EXPECT_EQ(KvDbEntity::cast(id.openOrThrow().get())->fetchVisibility(), 0);
}

// A graphics-cache node that takes redraw requests, noting the entity of each.
class RedrawRequests : public KvGsCache, public KvDbGsRedrawTarget {
 public:
  void graphicsModified(const KvDbEntity* entity) override { asked.push_back(entity); }
  std::vector<const KvDbEntity*> asked;
};

// What an entity's close announces to its transient reactors.
class CloseAnnouncements : public KvRxObjectImpl<KvDbObjectReactor> {
 public:
  void onChanged(const KvDbObject*) override { heard += "changed;"; }
  void onGraphicsChanged(const KvDbObject*) override { heard += "graphics;"; }
  std::string heard;
};

TEST_F(EntityBase, AGraphicsOnlyChangeAsksForARedrawWithoutAnnouncingAModification) {
  KvDbObjectId id;
  {
    const auto e = KvDbTestEntity::create();
    id = database->addObject(e.get(), drawing->modelSpace);
  }
  const struct {
    const char* name;
    KvDb::OpenMode mode;
    std::function<void(KvDbEntity&)> act;
    bool changedAfter;
    bool modifiedAfter;
    const char* announced;
  } kCases[] = {
      {"marked while open for write", KvDb::openForWriting,
       [](KvDbEntity& e) { e.recordGraphicsModified(true); }, true, false, "graphics;"},
      {"marked while open for read", KvDb::openForReading,
       [](KvDbEntity& e) { e.recordGraphicsModified(true); }, true, false, ""},
      {"marked, then cleared", KvDb::openForWriting,
       [](KvDbEntity& e) {
         e.recordGraphicsModified(true);
         e.recordGraphicsModified(false);
       },
       false, false, ""},
      {"a change of the data besides", KvDb::openForWriting,
       [](KvDbEntity& e) {
         e.putColorIndex(3);
         e.recordGraphicsModified(true);
       },
       true, true, "graphics;changed;"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvStaticRxObject<RedrawRequests> node;
    const KvSmartPtr<CloseAnnouncements> notes(new CloseAnnouncements(), kvAdopt);
    {
      const auto e = KvDbEntity::cast(id.openOrThrow(c.mode).get());
      e->attachGsNode(&node);
      e->addTransientReactor(notes.get());
      c.act(*e);
      // Marking asks the node once; clearing asks nothing.
      ASSERT_EQ(node.asked.size(), 1u);
      EXPECT_EQ(node.asked[0], e.get());
      EXPECT_EQ(e->isChanged(), c.changedAfter);
      EXPECT_EQ(KvDbObjectImpl::of(e.get())->hasState(KvDbObjectState::kModified), c.modifiedAfter);
      e->attachGsNode(nullptr);
    }
    EXPECT_EQ(notes->heard, c.announced);
    KvDbEntity::cast(id.openOrThrow().get())->removeTransientReactor(notes.get());
  }
}

// A graphics-cache node that notes each highlight request.
class HighlightRequests : public KvGsCache, public KvDbGsHighlightTarget {
 public:
  void highlight(const KvArray<KvDbObjectId>&, intptr_t marker, bool on) override {
    calls.push_back({marker, on});
  }
  std::vector<std::pair<intptr_t, bool>> calls;
};

TEST_F(EntityBase, HandingTheIdOverTakesTheHighlightOff) {
  for (const bool withNode : {false, true}) {
    SCOPED_TRACE(withNode);
    KvStaticRxObject<HighlightRequests> node;
    KvDbObjectId id;
    {
      const auto giver = KvDbTestEntity::create();
      id = database->addObject(giver.get(), drawing->modelSpace);
      implOf(giver.get())->putEntityLinks({drawing->walls, drawing->dashed});
      if (withNode) giver->attachGsNode(&node);
    }
    const auto taker = KvDbTestEntity::create();
    taker->handOverTo(id);
    ASSERT_EQ(taker->id(), id);
    EXPECT_EQ(kvdbEntityNextLink(taker.get()), drawing->dashed);
    using Calls = std::vector<std::pair<intptr_t, bool>>;
    const Calls expected = withNode ? Calls{{0, false}} : Calls{};
    EXPECT_EQ(node.calls, expected);
    if (withNode) taker->attachGsNode(nullptr);
  }
}

// The stored links give an entity's place in a file's entity list, which belongs to the id: when
// two entities swap ids the links stay where the ids are.
TEST_F(EntityBase, SwappedEntitiesLeaveTheStoredLinksWithTheIds) {
  const KvDbEntityLinks first{drawing->walls, drawing->dashed};
  const KvDbEntityLinks second{drawing->hidden, KvDbObjectId()};
  KvDbObjectId a, b;
  {
    const auto one = KvDbTestEntity::create();
    const auto two = KvDbTestEntity::create();
    one->putColorIndex(1);
    two->putColorIndex(2);
    a = database->addObject(one.get(), drawing->modelSpace);
    b = database->addObject(two.get(), drawing->modelSpace);
    implOf(one.get())->putEntityLinks(first);
    implOf(two.get())->putEntityLinks(second);
  }
  // Colour, previous link, next link of the entity an id opens.
  auto at = [](KvDbObjectId id) {
    const auto e = KvDbEntity::cast(id.openOrThrow().get());
    return std::make_tuple(int(e->fetchColorIndex()), kvdbEntityPreviousLink(e.get()),
                           kvdbEntityNextLink(e.get()));
  };
  const auto firstAtA = std::make_tuple(1, first.previous, first.next);
  const auto secondAtB = std::make_tuple(2, second.previous, second.next);
  database->startUndoStep();
  KvDbEntity::cast(a.openOrThrow(KvDb::openForWriting).get())->swapIdentityWith(b, false, false);
  EXPECT_EQ(at(a), std::make_tuple(2, first.previous, first.next));
  EXPECT_EQ(at(b), std::make_tuple(1, second.previous, second.next));
  database->undo();
  EXPECT_EQ(at(a), firstAtA);
  EXPECT_EQ(at(b), secondAtB);

  // Links cannot go to an object that is not an entity: nothing moves.
  const KvDbObjectId plain = database->addObject(KvDbTestObject::create().get());
  EXPECT_EQ(errorRaisedBy([&] {
              KvDbEntity::cast(a.openOrThrow(KvDb::openForWriting).get())
                  ->swapIdentityWith(plain, false, false);
            }),
            eNotThatKindOfClass);
  EXPECT_EQ(at(a), firstAtA);
}

// Stored graphics go through the in-memory filers in slices; a block larger than one slice must
// come back whole from an undo record, which checks each block's size.
TEST_F(EntityBase, LargeStoredGraphicsComeBackFromUndo) {
  for (const size_t size : {size_t(10), size_t(64 * 1024), size_t(150 * 1024 + 7)}) {
    SCOPED_TRACE(size);
    KvDbObjectId id;
    {
      const auto e = KvDbTestEntity::create();
      uint8_t* bytes = implOf(e.get())->graphicsBuffer(size);
      for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + 3);
      e->putColorIndex(2);
      id = database->addObject(e.get(), drawing->modelSpace);
    }
    database->startUndoStep();
    {
      auto w = KvDbEntity::cast(id.openOrThrow(KvDb::openForWriting).get());
      w->putColorIndex(5);
    }
    database->undo();
    const auto back = KvDbEntity::cast(id.openOrThrow().get());
    EXPECT_EQ(back->fetchColorIndex(), 2);
    const KvArray<uint8_t>& graphics = back->entityImpl()->graphicsData();
    ASSERT_EQ(size_t(graphics.length()), size);
    for (size_t i = 0; i < size; ++i)
      ASSERT_EQ(graphics[int32_t(i)], uint8_t(i * 7 + 3)) << i;
  }
}

TEST_F(EntityBase, NormalsAreCheckedAsRead) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    KvGeVector3d read;
    KvGeVector3d stored;
    const char* report;  // empty: nothing reported
  } kCases[] = {
      {{0, 0, 2}, {0, 0, 1}, "Normal direction (0 0 2)|Invalid|Normalized"},
      {{0, 0, 0}, {0, 0, 1}, "Normal direction (0 0 0)|Invalid|Set to (0 0 1)"},
      {{0, 0, 1.000000005}, {0, 0, 1}, ""},
      {{0.6, 0.8, 0}, {0.6, 0.8, 0}, ""},
      {{0, -3, 4}, {0, -0.6, 0.8}, "Normal direction (0 -3 4)|Invalid|Normalized"},
      {{nan, 0, 1}, {0, 0, 1}, "Normal direction (nan 0 1)|Invalid|Set to (0 0 1)"},
      {{0, inf, 0}, {0, 0, 1}, "Normal direction (0 inf 0)|Invalid|Set to (0 0 1)"},
      {{1e-9, 0, 0}, {0, 0, 1}, "Normal direction (1e-09 0 0)|Invalid|Set to (0 0 1)"},
  };
  const auto e = KvDbTestEntity::create();
  const KvDbObjectId id = database->addObject(e.get(), drawing->modelSpace);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.report);
    KvDbRecordingAudit audit;
    audit.setFixErrors(true);
    const KvGeVector3d v = kvdbValidateNormal(c.read, &audit, id);
    EXPECT_NEAR(v.x, c.stored.x, 1e-12);
    EXPECT_NEAR(v.y, c.stored.y, 1e-12);
    EXPECT_NEAR(v.z, c.stored.z, 1e-12);
    if (*c.report) {
      ASSERT_EQ(audit.errors.size(), 1u);
      EXPECT_NE(audit.errors[0].find(c.report), std::string::npos) << audit.errors[0];
      EXPECT_EQ(audit.numErrors(), 1);
      EXPECT_EQ(audit.numFixes(), 1);
    } else {
      EXPECT_TRUE(audit.errors.empty());
    }
  }
  // Without audit information the host is warned; without an id nobody is told.
  kvdbValidateNormal({0, 0, 0}, nullptr, id);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find(":\nNormal direction (0 0 0)"), std::string::npos);
  const KvGeVector3d quiet = kvdbValidateNormal({0, 0, 5}, nullptr, KvDbObjectId());
  EXPECT_EQ(quiet.z, 1.0);
  EXPECT_EQ(host.warnings.size(), 1u);
}

// In a drawing that several threads share, the mapper kept in an entity's extended data is
// parsed under the entity's pool lock: drawing threads asking at once wait for it and get the
// one complete record the first of them cached.
TEST_F(EntityBase, MaterialMapperIsCachedOnceUnderThePoolLockWhileThreaded) {
  const auto e = KvDbTestEntity::create();
  const KvDbObjectId id = database->addObject(e.get(), drawing->modelSpace);
  KvGiMapper given;
  given.projection = 2;
  given.uTiling = 3;
  given.vTiling = 4;
  given.autoTransform = 0;
  given.transform.setTranslationPart(KvGeVector3d(5, 6, 7));
  e->putMaterialMapper(&given);
  // The extended data stays; only the parsed record is forgotten, as a change of graphics does.
  e->entityImpl()->putMapperCache(nullptr);
  e->entityImpl()->entityFlags_ &= uint8_t(~KvDbEntityFlags::kMapperCached);
  e->downgradeToRead();

  database->setMultiThreadMode(2);
  KvThreadRegistry& threads = kvrxActiveThreads();
  threads.activeCount.fetch_add(1);
  KvMutexPool* pool = database->databaseImpl()->mutexPool_.get();
  ASSERT_TRUE(pool);
  std::shared_ptr<const KvGiMapper> seen[2];
  std::atomic<int> answered{0};
  {
    KvMutexPoolLock held(id.stub(), pool);
    ASSERT_TRUE(held.isLocked());
    std::vector<std::thread> callers;
    for (auto& slot : seen)
      callers.emplace_back([&] {
        slot = e->fetchMaterialMapper();
        ++answered;
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(answered.load(), 0);
    held.unlock();
    for (std::thread& t : callers)
      t.join();
  }
  threads.activeCount.fetch_sub(1);
  database->setMultiThreadMode(0);
  ASSERT_TRUE(seen[0] && seen[1]);
  EXPECT_EQ(seen[0].get(), seen[1].get());
  EXPECT_EQ(*seen[0], given);
}

// Traits that note which properties they were given, behind a vectorizer of given capabilities.
class CapabilityTraits : public KvStaticRxObject<KvGiQuietSubEntityTraits> {
 public:
  void assignTrueColor(const KvCmEntityColor&) override { given.push_back("color"); }
  void assignLayer(KvGiObjectId) override { given.push_back("layer"); }
  void assignLineType(KvGiObjectId) override { given.push_back("linetype"); }
  void assignLineWeight(int32_t) override { given.push_back("lineweight"); }
  void assignPlotStyle(int32_t, KvGiObjectId) override { given.push_back("plotstyle"); }
  void assignMaterial(KvGiObjectId) override { given.push_back("material"); }
  void assignMapper(const KvGiMapper*) override { given.push_back("mapper"); }
  void assignShadowFlags(uint32_t) override { given.push_back("shadows"); }
  uint32_t capabilityFlags() const override { return capabilities; }
  bool wasGiven(const char* what) const {
    return std::find(given.begin(), given.end(), std::string(what)) != given.end();
  }

  uint32_t capabilities = 3;
  std::vector<std::string> given;
};

// Materials (with the mapper and the shadow flags) reach only traits that ask for them (0x2),
// plot styles only traits that ask for those (0x1); the other properties reach every traits.
TEST_F(EntityBase, TraitsGetMaterialsAndPlotStylesOnlyWhenTheyAskForThem) {
  const auto e = KvDbTestEntity::create();
  database->addObject(e.get(), drawing->modelSpace);
  const struct {
    uint32_t capabilities;
    bool materials;
    bool plotStyles;
  } kCases[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.capabilities);
    CapabilityTraits traits;
    traits.capabilities = c.capabilities;
    const uint32_t result = e->applyTraitsDefault(&traits);
    EXPECT_EQ(result & 0x1u, 0x1u);
    for (const char* always : {"layer", "color", "linetype", "lineweight"})
      EXPECT_TRUE(traits.wasGiven(always)) << always;
    for (const char* material : {"material", "mapper", "shadows"})
      EXPECT_EQ(traits.wasGiven(material), c.materials) << material;
    EXPECT_EQ(traits.wasGiven("plotstyle"), c.plotStyles);
  }
}

// The database counts its annotative entities: one read from a file joins the count once its
// conversion after the load has run, an erased one leaves it and an unerased one comes back.
TEST_F(EntityBase, AnnotativeEntitiesJoinTheCountWhenLoadedAndLeaveItWhenErased) {
  // With undo recording erased entities stay in the database and can be unerased.
  database->startUndoStep();
  database->ensureRegApp(KvString(u"AcadAnnotative"));
  // The mark in the extended data, and the context data an annotative class keeps.
  auto addEntity = [&](bool annotative, bool contextData) {
    const auto e = KvDbTestEntity::create();
    const KvDbObjectId id = database->addObject(e.get(), drawing->modelSpace);
    if (contextData) e->entityImpl()->createContextDataManager();
    if (annotative) {
      KvResBufPtr head = KvResBuf::createWithString(1001, u"AcadAnnotative");
      KvResBufPtr tail = head;
      for (const KvResBufPtr& item :
           {KvResBuf::createWithString(1000, u"AnnotativeData"),
            KvResBuf::createWithString(1002, u"{"), KvResBuf::createWithInt16(1070, 1),
            KvResBuf::createWithInt16(1070, 1), KvResBuf::createWithString(1002, u"}")})
        tail = tail->linkNext(item.get());
      e->setXData(head.get());
    }
    return id;
  };
  const KvDbObjectId annotative = addEntity(true, true);
  const KvDbObjectId plain = addEntity(false, true);
  const KvDbObjectId markedOnly = addEntity(true, false);
  ASSERT_TRUE(KvDbObjectImpl::of(annotative.openOrThrow().get())->isAnnotativeByXData());
  // As read from a file: not converted yet.
  for (const KvDbObjectId& id : {annotative, plain, markedOnly})
    id.stub()->clearFlags(KvDbStubFlags::kConvertedAfterLoad);
  enum Step { kLoad, kErase, kUnerase };
  const struct {
    const char* what;
    Step step;
    KvDbObjectId id;
    int32_t change;
  } kSteps[] = {
      {"load annotative", kLoad, annotative, 1},   {"load plain", kLoad, plain, 0},
      {"load marked without context data", kLoad, markedOnly, 0},
      {"erase marked without context data", kErase, markedOnly, 0},
      {"load annotative again", kLoad, annotative, 0},
      {"erase annotative", kErase, annotative, -1}, {"erase plain", kErase, plain, 0},
      {"unerase annotative", kUnerase, annotative, 1}, {"unerase plain", kUnerase, plain, 0},
  };
  for (const auto& c : kSteps) {
    SCOPED_TRACE(c.what);
    const int32_t before = database->annotativeDwgLockCount();
    const KvDbObjectPtr object = c.id.openOrThrow(KvDb::openForWriting, true);
    if (c.step == kLoad)
      object->upgradeOnce(kFileTypeDwg, KvDb::kDwgAC1032);
    else
      ASSERT_EQ(object->setErased(c.step == kErase), eOk);
    EXPECT_EQ(database->annotativeDwgLockCount() - before, c.change);
  }
}

TEST_F(EntityBase, ContainerHoldsEntitiesUntilItsOwnerIsResident) {
  const auto owner = KvDbTestOwner::create();
  const auto a = KvDbTestEntity::create();
  const auto b = KvDbTestEntity::create();
  KvDbTestOwnerImpl* list = owner->list();
  EXPECT_TRUE(list->appendEntity(a.get()).isNull());
  EXPECT_TRUE(list->insertEntityAfter(nullptr, b.get()).isNull());
  EXPECT_FALSE(list->holdsIds());
  EXPECT_EQ(list->entryCount(), 2u);
  EXPECT_TRUE(list->firstEntityId().isNull());

  // A resident entity cannot join an owner that is not.
  const auto resident = KvDbTestEntity::create();
  database->addObject(resident.get());
  EXPECT_EQ(errorRaisedBy([&] { list->appendEntity(resident.get()); }), eOwnerNotInDatabase);
  EXPECT_EQ(errorRaisedBy([&] { list->appendEntity(nullptr); }), eNullObjectPointer);

  const KvDbObjectId ownerId = database->addObject(owner.get());
  list->moveToDatabase();
  ASSERT_TRUE(list->holdsIds());
  ASSERT_EQ(list->ownedIds().size(), 2u);
  EXPECT_EQ(list->ownedIds()[0], b->id());
  EXPECT_EQ(list->ownedIds()[1], a->id());
  EXPECT_EQ(a->ownerObjectId(), ownerId);
  EXPECT_EQ(list->firstEntityId(), b->id());
  EXPECT_EQ(list->nextEntityId(b->id()), a->id());
  EXPECT_TRUE(list->nextEntityId(a->id()).isNull());

  // Another owner's entity is refused; an entity of the same owner stays where it is.
  const auto other = KvDbTestOwner::create();
  database->addObject(other.get());
  EXPECT_EQ(errorRaisedBy([&] { other->list()->appendEntity(a.get()); }), eAlreadyInDb);
  list->removeEntityId(a->id());
  EXPECT_EQ(errorRaisedBy([&] { list->removeEntityId(a->id()); }), eInvalidIndex);
  EXPECT_EQ(list->indexAmongLive(b->id()), 0);
}

}  // namespace

}  // namespace kvdbentitytest
