// Colour objects (DBCOLOR) and the named colours of entities that refer to them, through the DWG
// stream filers and the DXF writer and loader.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbAttribute.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbColor.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEntityImpl.h"
#include "KvDbLine.h"
#include "KvDbNamedColors.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbSymbolTable.h"
#include "KvDwgFileStream.h"
#include "KvEntityContainer.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiMapper.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"
#include "KvXDataStore.h"

namespace kvdbentitycolormappertest {

namespace {

KvCmColor bookColor(uint8_t r, uint8_t g, uint8_t b, const KvChar* name, const KvChar* book) {
  KvCmColor c;
  c.assignRgb(r, g, b);
  if (name) c.assignNames(KvString(name), KvString(book ? book : u""));
  return c;
}

// Extended-data applications as files name them: the records of the drawing's application
// table.
class RegAppRegistry : public KvXDataApplications {
 public:
  explicit RegAppRegistry(KvDbDatabase* database) : database_(database) {}
  // Applications of the table get their keys on first use.
  uint32_t keyOf(const KvString& name) const override {
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i].compareIgnoringCase(name) == 0) return uint32_t(i + 1);
    if (recordNamed(name).isNull()) return 0;
    names_.push_back(name);
    return uint32_t(names_.size());
  }
  KvString nameOf(uint32_t key) const override {
    return key >= 1 && key <= names_.size() ? names_[key - 1] : KvString();
  }
  uint32_t registerApplication(const KvString& name) override {
    if (uint32_t key = keyOf(name)) return key;
    database_->ensureRegApp(name);
    names_.push_back(name);
    return uint32_t(names_.size());
  }
  KvDbObjectId recordOf(uint32_t key) const override {
    return key >= 1 && key <= names_.size() ? recordNamed(names_[key - 1]) : KvDbObjectId();
  }
  uint32_t keyOfRecord(KvDbObjectId record) const override {
    for (uint32_t key = 1; key <= names_.size(); ++key)
      if (recordOf(key) == record) return key;
    return 0;
  }
  KvDbHandle layerHandleOf(const KvString&) const override { return KvDbHandle(); }
  KvString layerNameOf(KvDbHandle) const override { return KvString(); }

 private:
  KvDbObjectId recordNamed(const KvString& name) const {
    const KvSmartPtr<KvDbSymbolTable> table =
        KvDbSymbolTable::cast(database_->regAppTableId().openOrThrow().get());
    return table->fetchRecordId(name);
  }

  KvDbDatabase* database_;
  mutable std::vector<KvString> names_;
};

class NamedColors : public KvDbEntitiesTest {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {nullptr, nullptr},
  };
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    kvdbRegisterDxfFilerClasses();
    db = newDrawing();
    applications = std::make_unique<RegAppRegistry>(db.get());
    db->databaseImpl()->xDataApplications_ = applications.get();
  }
  void TearDown() override {
    db->databaseImpl()->xDataApplications_ = nullptr;
    applications.reset();
    db = nullptr;
    kvdbUnregisterDxfFilerClasses();
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  KvSmartPtr<KvDbDatabase> newDrawing() {
    KvSmartPtr<KvDbDatabase> d =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    d->databaseImpl()->hostServices_ = &host;
    d->createDefaultObjects(0);
    return d;
  }

  // A colour object stored under its key in the drawing's colour dictionary.
  KvDbObjectId addColor(const KvCmColor& color) {
    const KvSmartPtr<KvDbColor> object = KvDbColor::cast(kvdbCreateColorObject().get());
    object->setCmColor(color);
    const KvDbDictionaryPtr colors =
        KvDbDictionary::cast(db->colorDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
    return colors->store(color.namedColorKey(), object.get());
  }
  KvDbObjectId addLine(KvDbObjectId colorId) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(3, 4, 0));
    const auto model = KvDbBlockTableRecord::query(
        db->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId id = model->addEntity(line.get());
    if (!colorId.isNull()) line->putColorId(colorId);
    return id;
  }

  KvArray<uint8_t> writeDwg(KvDbObjectId id, KvDb::DwgVersion version) {
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(db.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    out.setCurrentObject(id);
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
    return bytes;
  }
  KvDbObjectId readDwg(KvRxClass* c, const KvArray<uint8_t>& bytes, KvDb::DwgVersion version,
                       KvDbObjectId owner) {
    const KvDbObjectId id = db->addObject(KvDbObject::cast(c->newInstance().get()).get(), owner);
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(db.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    return id;
  }

  static KvSmartPtr<KvDbDxfFiler> newFiler(bool binary) {
    if (binary) return KvSmartPtr<KvDbDxfFiler>(KvDbBinaryDxfFilerImpl::createInstance().get());
    return KvSmartPtr<KvDbDxfFiler>(KvDbAsciiDxfFilerImpl::createInstance().get());
  }
  // One object's DXF record, ended by "0 EOF".
  std::string writeDxfRecord(KvDbObjectId id, KvDb::DwgVersion version, bool binary = false) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(db.get(), nullptr);
    writer->setVersion(version, 0);
    const KvSmartPtr<KvDbDxfFiler> filer = newFiler(binary);
    filer->setController(writer.get());
    id.openOrThrow()->writeDxf(*filer);
    filer->writeString(0, KvString(u"EOF"));
    return bytesOf(*stream);
  }
  KvSmartPtr<KvDbObject> loadDxfRecord(const std::string& text, KvDb::DwgVersion version,
                                       bool binary = false) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(db.get(), nullptr);
    loader->setVersion(version, 0);
    const KvSmartPtr<KvDbDxfFiler> filer = newFiler(binary);
    filer->setController(loader.get());
    KvSmartPtr<KvDbObject> object = loader->loadDxfObject(*filer);
    loader->runDxfLoadResolvers();
    return object;
  }

  // The whole drawing as a DXF file, and a new drawing loaded from it.
  KvSmartPtr<KvDbDatabase> throughDxfFile(KvDb::DwgVersion version, bool binary) {
    db->databaseImpl()->fileVersion_ = version;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1 << 16);
    {
      const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
      const KvSmartPtr<KvDbDxfFiler> filer = newFiler(binary);
      writer->setStream(stream.get());
      writer->setFiler(filer.get());
      if (binary) static_cast<KvDbBinaryDxfFilerImpl*>(filer.get())->writeSentinel();
      writer->writeFile(db.get());
    }
    stream->moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> back =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    back->databaseImpl()->hostServices_ = &host;
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    const KvSmartPtr<KvDbDxfFiler> filer = newFiler(binary);
    loader->setStream(stream.get());
    loader->setFiler(filer.get());
    loader->attachDatabase(back.get(), nullptr);
    if (binary) static_cast<KvDbBinaryDxfFilerImpl*>(filer.get())->startReading();
    loader->loadDrawing();
    return back;
  }

  // The after-load conversion of a DWG file of the version.
  static void upgrade(KvDbObjectId id, KvDb::DwgVersion version) {
    const KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(o.get())->upgradeAfterLoad(o.get(), 0, version);
  }
  static KvCmColor colorOf(KvDbObjectId id) {
    return KvDbColor::cast(id.openOrThrow().get())->cmColor();
  }
  static void expectSameColor(const KvCmColor& actual, const KvCmColor& expected) {
    EXPECT_EQ(actual.packedColor(), expected.packedColor());
    EXPECT_EQ(actual.colorNameValue(), expected.colorNameValue());
    EXPECT_EQ(actual.bookNameValue(), expected.bookNameValue());
  }
  // The "ACAD" extended data of the object as code/text pairs after the 1001 item.
  static std::vector<std::pair<int, std::string>> acadItems(KvDbObjectId id) {
    std::vector<std::pair<int, std::string>> items;
    const KvResBufPtr chain = id.openOrThrow()->xDataFor(KvString(u"ACAD"));
    for (KvResBufPtr b = chain ? chain->nextInChain() : KvResBufPtr(); b; b = b->nextInChain()) {
      std::string text;
      switch (b->groupCode()) {
        case 1070:
          text = std::to_string(b->int16Value());
          break;
        case 1071:
          text = std::to_string(uint32_t(b->intValue()));
          break;
        default:
          text = b->stringValue().toAnsi();
      }
      items.emplace_back(b->groupCode(), text);
    }
    return items;
  }

  KvSmartPtr<KvDbDatabase> db;
  std::unique_ptr<RegAppRegistry> applications;
};

constexpr KvDb::DwgVersion kNamedVersions[] = {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                               KvDb::kDwgAC1027, KvDb::kDwgAC1032};

// --- the colour object ------------------------------------------------------------------------

TEST_F(NamedColors, ColourObjectClassIsRegisteredWithItsFileNames) {
  KvRxClass* c = KvDbColor::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c, kvdbColorClass());
  EXPECT_EQ(c->className(), KvString(u"AcDbColor"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"DBCOLOR"));
  EXPECT_EQ(c->applicationName(), KvString(u"ObjectDBX Classes"));
  EXPECT_EQ(c->parentClass(), KvDbObject::staticClass());
  uint16_t maintenance = 0;
  EXPECT_EQ(c->classVersion(&maintenance), 23);
  EXPECT_EQ(maintenance, 14);
  EXPECT_EQ(c->proxyBits(), 0);
  EXPECT_EQ(c->customBits(), 0x180u);
  EXPECT_EQ(errorRaisedBy([] { KvDbColor::registerClass(); }), eExtendedError);
  // Type 83 of an AC1018 file of maintenance release 0 is the colour class.
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  controller->setVersion(KvDb::kDwgAC1018, 0);
  EXPECT_EQ(controller->classForType(83), c);
  controller->setVersion(KvDb::kDwgAC1018, 1);
  EXPECT_EQ(errorRaisedBy([&] { controller->classForType(83); }), eDwgNeedsRecovery);
}

TEST_F(NamedColors, ColourObjectDwgRoundTripKeepsNamesFromAC1018On) {
  const KvCmColor color = bookColor(12, 34, 56, u"Ocean", u"Book One");
  const KvDbObjectId id = addColor(color);
  for (KvDb::DwgVersion version : kNamedVersions) {
    SCOPED_TRACE(kvdbDwgVersionString(version));
    const KvDbObjectId back =
        readDwg(KvDbColor::staticClass(), writeDwg(id, version), version, KvDbObjectId());
    expectSameColor(colorOf(back), color);
    EXPECT_EQ(KvDbColor::cast(back.openOrThrow().get())->entityColor().color(),
              color.packedColor());
  }
  // Up to AC1015 the record holds only the index.
  const KvDbObjectId old = readDwg(KvDbColor::staticClass(), writeDwg(id, KvDb::kDwgAC1015),
                                   KvDb::kDwgAC1015, KvDbObjectId());
  KvCmColor expected;
  expected.setIndexColor(color.indexValue());
  expectSameColor(colorOf(old), expected);
}

TEST_F(NamedColors, ColourObjectDxfGroupsByVersion) {
  const KvCmColor color = bookColor(255, 0, 0, u"N", u"B");
  const KvDbObjectId id = addColor(color);
  for (bool binary : {false, true})
    for (KvDb::DwgVersion version : kNamedVersions) {
      SCOPED_TRACE(std::string(kvdbDwgVersionString(version)) + (binary ? " binary" : " ascii"));
      const std::string text = writeDxfRecord(id, version, binary);
      if (!binary) {
        const auto groups = dxfGroups(text, 100, "AcDbColor");
        ASSERT_GE(groups.size(), 4u);
        EXPECT_EQ(groups[1], (std::pair<int, std::string>{62, "1"}));
        EXPECT_EQ(groups[2], (std::pair<int, std::string>{420, "16711680"}));
        EXPECT_EQ(groups[3], (std::pair<int, std::string>{430, "B$N"}));
      }
      const KvSmartPtr<KvDbColor> back =
          KvDbColor::cast(loadDxfRecord(text, version, binary).get());
      ASSERT_TRUE(back);
      expectSameColor(back->cmColor(), color);
    }
  // AC1015 DXF carries only the marker, which reads back as ByLayer.
  const std::string old = writeDxfRecord(id, KvDb::kDwgAC1015);
  const auto groups = dxfGroups(old, 100, "AcDbColor");
  ASSERT_EQ(groups.size(), 1u);
  const KvSmartPtr<KvDbColor> back = KvDbColor::cast(loadDxfRecord(old, KvDb::kDwgAC1015).get());
  ASSERT_TRUE(back);
  expectSameColor(back->cmColor(), KvCmColor());
}

TEST_F(NamedColors, ColourObjectSavedToAC1015KeepsItsColourInExtendedData) {
  struct Case {
    KvCmColor color;
    std::string names;
  };
  const Case cases[] = {
      {bookColor(255, 0, 0, u"N", u"B"), "B$N"},
      {bookColor(0, 0, 255, nullptr, nullptr), ""},
      {bookColor(10, 20, 30, u"Plain", nullptr), "UNNAMED$Plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    const KvDbObjectId id = addColor(c.color);
    {
      const KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
      KvDbObjectImpl::of(o.get())->downgradeForSave(o.get(), 0, KvDb::kDwgAC1015);
    }
    const auto items = acadItems(id);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], (std::pair<int, std::string>{1000, "DBColXD"}));
    EXPECT_EQ(items[1].first, 1070);
    EXPECT_EQ(items[1].second, std::to_string(kvcmNearestColorIndex(
                                   c.color.redValue(), c.color.greenValue(), c.color.blueValue())));
    // Pure red and pure blue are index colours 1 and 5 themselves.
    if (c.names == "B$N") EXPECT_EQ(items[1].second, "1");
    if (c.names.empty()) EXPECT_EQ(items[1].second, "5");
    EXPECT_EQ(items[2], (std::pair<int, std::string>{1071, std::to_string(c.color.packedColor())}));
    EXPECT_EQ(items[3], (std::pair<int, std::string>{1000, c.names}));

    // The AC1015 record and its extended data restore the whole colour on load.
    const KvDbObjectId back = readDwg(KvDbColor::staticClass(), writeDwg(id, KvDb::kDwgAC1015),
                                      KvDb::kDwgAC1015, KvDbObjectId());
    upgrade(back, KvDb::kDwgAC1015);
    expectSameColor(colorOf(back), c.color);
    EXPECT_TRUE(acadItems(back).empty());
  }
}

TEST_F(NamedColors, RoundTripDataGoesBeforeExistingItemsAndOnlyForOldDwg) {
  const KvDbObjectId id = addColor(bookColor(255, 0, 0, u"N", u"B"));
  {
    const KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    const KvResBufPtr chain = KvResBuf::createWithString(1001, u"ACAD");
    chain->linkNext(KvResBuf::createWithString(1000, u"Mine").get());
    o->setXData(chain.get());
    // DXF of any version, and newer DWG, add nothing.
    KvDbObjectImpl::of(o.get())->downgradeForSave(o.get(), 1, KvDb::kDwgAC1015);
    KvDbObjectImpl::of(o.get())->downgradeForSave(o.get(), 0, KvDb::kDwgAC1018);
  }
  ASSERT_EQ(acadItems(id).size(), 1u);
  {
    const KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(o.get())->downgradeForSave(o.get(), 0, KvDb::kDwgAC1014);
  }
  auto items = acadItems(id);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].second, "DBColXD");
  EXPECT_EQ(items[4].second, "Mine");
  // Restoring takes the four items out and leaves the application's own.
  upgrade(id, KvDb::kDwgAC1014);
  items = acadItems(id);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].second, "Mine");
}

TEST_F(NamedColors, DamagedRoundTripDataLeavesTheColour) {
  const KvCmColor original = bookColor(1, 2, 3, u"Keep", u"Me");
  struct Case {
    const char* what;
    std::vector<KvResBufPtr> items;
    KvResult raised;
  };
  const Case cases[] = {
      {"cut short",
       {KvResBuf::createWithString(1000, u"DBColXD"), KvResBuf::createWithInt16(1070, 1)},
       eOk},
      {"index of the wrong kind",
       {KvResBuf::createWithString(1000, u"DBColXD"), KvResBuf::createWithString(1000, u"x"),
        KvResBuf::newWithInt32(1071, int32_t(0xC2FF0000u)),
        KvResBuf::createWithString(1000, u"B$N")},
       eInvalidResBuf},
      {"invalid colour method",
       {KvResBuf::createWithString(1000, u"DBColXD"), KvResBuf::createWithInt16(1070, 1),
        KvResBuf::newWithInt32(1071, 0x11000000), KvResBuf::createWithString(1000, u"B$N")},
       eInvalidInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addColor(original);
    const KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    const KvResBufPtr chain = KvResBuf::createWithString(1001, u"ACAD");
    KvResBufPtr tail = chain;
    for (const KvResBufPtr& item : c.items)
      tail = tail->linkNext(item.get());
    o->setXData(chain.get());
    const size_t before = acadItems(id).size();
    EXPECT_EQ(errorRaisedBy([&] {
                KvDbObjectImpl::of(o.get())->upgradeAfterLoad(o.get(), 0, KvDb::kDwgAC1015);
              }),
              c.raised);
    expectSameColor(KvDbColor::cast(o.get())->cmColor(), original);
    EXPECT_EQ(acadItems(id).size(), before);
  }
}

// --- entities with named colours --------------------------------------------------------------

TEST_F(NamedColors, SettingANamedColourFindsOrMakesItsColourObject) {
  const KvCmColor color = bookColor(40, 50, 60, u"Sand", u"Desert");
  const KvDbObjectId first = addLine(KvDbObjectId());
  const KvDbObjectId second = addLine(KvDbObjectId());
  KvDbObjectId made;
  for (KvDbObjectId id : {first, second}) {
    const KvDbEntityPtr line = KvDbEntity::cast(id.openOrThrow(KvDb::openForWriting).get());
    line->setColorValue(color);
    EXPECT_FALSE(line->fetchColorId().isNull());
    if (made.isNull()) made = line->fetchColorId();
    // Both entities share the one object of the key.
    EXPECT_EQ(line->fetchColorId(), made);
    expectSameColor(line->colorValue(), color);
  }
  const KvDbDictionaryPtr colors =
      KvDbDictionary::cast(db->colorDictionaryId(false).openOrThrow().get());
  EXPECT_EQ(colors->idFor(KvString(u"Desert$Sand")), made);
  EXPECT_EQ(colors->entryCount(), 1);

  // An unnamed colour clears the reference.
  const KvDbEntityPtr line = KvDbEntity::cast(first.openOrThrow(KvDb::openForWriting).get());
  line->setColorValue(bookColor(40, 50, 60, nullptr, nullptr));
  EXPECT_TRUE(line->fetchColorId().isNull());
  EXPECT_TRUE(line->colorValue().colorNameValue().isEmpty());
}

TEST_F(NamedColors, PutColorIdTakesTheObjectsColour) {
  const KvCmColor color = bookColor(7, 8, 9, u"Dusk", u"Sky");
  const KvDbObjectId colorId = addColor(color);
  const KvDbObjectId lineId = addLine(KvDbObjectId());
  const KvDbEntityPtr line = KvDbEntity::cast(lineId.openOrThrow(KvDb::openForWriting).get());
  line->putColorId(colorId);
  EXPECT_EQ(line->fetchEntityColor().color(), color.packedColor());
  expectSameColor(line->colorValue(), color);
  // An object that is no colour object cannot give a colour.
  EXPECT_EQ(errorRaisedBy([&] { line->putColorId(db->layerTableId()); }), eNotThatKindOfClass);
}

TEST_F(NamedColors, EntityWithNamedColourThroughDwg) {
  const KvCmColor color = bookColor(200, 100, 50, u"Rust", u"Metals");
  const KvDbObjectId colorId = addColor(color);
  const KvDbObjectId lineId = addLine(colorId);
  const KvDbObjectId owner = db->modelSpaceBlockId();
  for (KvDb::DwgVersion version : kNamedVersions) {
    SCOPED_TRACE(kvdbDwgVersionString(version));
    const KvDbObjectId back =
        readDwg(KvDbLine::staticClass(), writeDwg(lineId, version), version, owner);
    const KvDbEntityPtr line = KvDbEntity::cast(back.openOrThrow().get());
    EXPECT_EQ(line->fetchColorId(), colorId);
    expectSameColor(line->colorValue(), color);
  }
  // R2000 holds the nearest index only.
  const KvDbObjectId old =
      readDwg(KvDbLine::staticClass(), writeDwg(lineId, KvDb::kDwgAC1015), KvDb::kDwgAC1015, owner);
  const KvDbEntityPtr line = KvDbEntity::cast(old.openOrThrow().get());
  EXPECT_TRUE(line->fetchColorId().isNull());
  EXPECT_EQ(line->fetchColorIndex(), color.indexValue());
  EXPECT_FALSE(line->fetchEntityColor().isByColor());
}

TEST_F(NamedColors, EntityWhoseColourObjectIsErasedWritesThePackedColour) {
  const KvCmColor color = bookColor(1, 99, 200, u"Gone", u"Old");
  const KvDbObjectId colorId = addColor(color);
  const KvDbObjectId lineId = addLine(colorId);
  ASSERT_EQ(colorId.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  for (KvDb::DwgVersion version : kNamedVersions) {
    SCOPED_TRACE(kvdbDwgVersionString(version));
    const KvDbObjectId back = readDwg(KvDbLine::staticClass(), writeDwg(lineId, version), version,
                                      db->modelSpaceBlockId());
    const KvDbEntityPtr line = KvDbEntity::cast(back.openOrThrow().get());
    EXPECT_TRUE(line->fetchColorId().isNull());
    EXPECT_EQ(line->fetchEntityColor().color(), color.packedColor());
    EXPECT_TRUE(line->colorValue().colorNameValue().isEmpty());
  }
}

TEST_F(NamedColors, EntityWithNamedColourThroughDxfRecord) {
  const KvCmColor color = bookColor(255, 0, 0, u"N", u"B");
  const KvDbObjectId lineId = addLine(addColor(color));
  for (bool binary : {false, true})
    for (KvDb::DwgVersion version : kNamedVersions) {
      SCOPED_TRACE(std::string(kvdbDwgVersionString(version)) + (binary ? " binary" : " ascii"));
      const std::string text = writeDxfRecord(lineId, version, binary);
      if (!binary) {
        const auto groups = dxfGroups(text);
        EXPECT_EQ(groupValue(groups, 62), "1");
        EXPECT_EQ(groupValue(groups, 420), "16711680");
        EXPECT_EQ(groupValue(groups, 430), "B$N");
      }
      const KvDbEntityPtr back = KvDbEntity::cast(loadDxfRecord(text, version, binary).get());
      ASSERT_TRUE(back);
      EXPECT_FALSE(back->fetchColorId().isNull());
      expectSameColor(back->colorValue(), color);
    }
}

TEST_F(NamedColors, DxfNameOfAnIndexColourFindsNoObject) {
  // A key missing from the dictionary with a colour that is no true colour makes no object.
  const std::string text =
      "0\nLINE\n5\n4F0\n100\nAcDbEntity\n8\n0\n62\n5\n430\nBook$Name\n100\nAcDbLine\n10\n0\n20\n0\n"
      "30\n0\n11\n1\n21\n0\n31\n0\n0\nEOF\n";
  const KvDbEntityPtr back = KvDbEntity::cast(loadDxfRecord(text, KvDb::kDwgAC1018).get());
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->fetchColorId().isNull());
  EXPECT_EQ(back->fetchColorIndex(), 5);
  const KvDbObjectId colors = db->colorDictionaryId(false);
  if (!colors.isNull()) {
    EXPECT_FALSE(KvDbDictionary::cast(colors.openOrThrow().get())->hasKey(KvString(u"Book$Name")));
  }
}

TEST_F(NamedColors, TrueColourSurvivesAnOlderDwgThroughItsRoundTripRecord) {
  struct Case {
    const char* what;
    KvCmColor color;
    bool named;
    std::string key;
  };
  const Case cases[] = {
      {"named", bookColor(200, 30, 90, u"Berry", u"Fruit"), true, "Fruit$Berry"},
      {"unnamed", bookColor(10, 220, 40, nullptr, nullptr), false, "$$NoName$$"},
  };
  for (const Case& c : cases) {
    for (KvDb::DwgVersion version : {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015}) {
      SCOPED_TRACE(std::string(c.what) + " " + kvdbDwgVersionString(version));
      const KvDbObjectId lineId = addLine(c.named ? addColor(c.color) : KvDbObjectId());
      if (!c.named)
        KvDbEntity::cast(lineId.openOrThrow(KvDb::openForWriting).get())->setColorValue(c.color);
      {
        const KvDbObjectPtr o = lineId.openOrThrow(KvDb::openForWriting);
        KvDbObjectImpl::of(o.get())->downgradeForSave(o.get(), 0, version);
      }
      const auto items = acadItems(lineId);
      ASSERT_EQ(items.size(), 4u);
      EXPECT_EQ(items[0], (std::pair<int, std::string>{1000, "RTTcAl"}));
      const int16_t nearest =
          kvcmNearestColorIndex(c.color.redValue(), c.color.greenValue(), c.color.blueValue());
      EXPECT_EQ(items[1].second, std::to_string(int16_t((c.named ? 0xD200 : 0x9200) | nearest)));
      EXPECT_EQ(items[2].second, std::to_string(c.color.packedColor()));
      EXPECT_EQ(items[3], (std::pair<int, std::string>{1000, c.key}));

      // The older file holds the nearest index; the record brings the colour back.
      const KvDbObjectId back = readDwg(KvDbLine::staticClass(), writeDwg(lineId, version), version,
                                        db->modelSpaceBlockId());
      EXPECT_EQ(KvDbEntity::cast(back.openOrThrow().get())->fetchColorIndex(), nearest);
      upgrade(back, version);
      const KvDbEntityPtr line = KvDbEntity::cast(back.openOrThrow().get());
      expectSameColor(line->colorValue(), c.color);
      EXPECT_EQ(line->fetchColorId().isNull(), !c.named);
      EXPECT_TRUE(acadItems(back).empty());

      // Recoloured by the older program: the record is dropped and the index stays.
      const KvDbObjectId recoloured = readDwg(KvDbLine::staticClass(), writeDwg(lineId, version),
                                              version, db->modelSpaceBlockId());
      KvDbEntity::cast(recoloured.openOrThrow(KvDb::openForWriting).get())
          ->putColorIndex(int16_t(nearest == 3 ? 4 : 3));
      upgrade(recoloured, version);
      const KvDbEntityPtr other = KvDbEntity::cast(recoloured.openOrThrow().get());
      EXPECT_EQ(other->fetchColorIndex(), nearest == 3 ? 4 : 3);
      EXPECT_FALSE(other->fetchEntityColor().isByColor());
      EXPECT_TRUE(acadItems(recoloured).empty());
    }
  }
}

TEST_F(NamedColors, NoRoundTripRecordWhereItIsNotNeeded) {
  const KvDbObjectId lineId = addLine(addColor(bookColor(1, 2, 3, u"N", u"B")));
  const KvDbObjectId indexed = addLine(KvDbObjectId());
  KvDbEntity::cast(indexed.openOrThrow(KvDb::openForWriting).get())->putColorIndex(5);
  struct Case {
    const char* what;
    KvDbObjectId id;
    int32_t format;
    KvDb::DwgVersion version;
    bool roundTrip;
  };
  const Case cases[] = {
      {"DXF", lineId, 1, KvDb::kDwgAC1015, true},
      {"2004 DWG", lineId, 0, KvDb::kDwgAC1018, true},
      {"Release 12 DWG", lineId, 0, KvDb::kDwgAC1009, true},
      {"index colour", indexed, 0, KvDb::kDwgAC1015, true},
      {"round trip off", lineId, 0, KvDb::kDwgAC1015, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.assignSAVEROUNDTRIP(c.roundTrip);
    const KvDbObjectPtr o = c.id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(o.get())->downgradeForSave(o.get(), c.format, c.version);
    EXPECT_TRUE(acadItems(c.id).empty());
  }
}

// A line of a host's own class, which may replace any conversion: it counts its write opens.
class HostLine : public KvDbLine {
 public:
  KvResult openHook(KvDb::OpenMode mode) override {
    if (mode == KvDb::openForWriting) ++writeOpens;
    return KvDbLine::openHook(mode);
  }
  int writeOpens = 0;
};

TEST_F(NamedColors, TheBlockConversionsRunInFullWhereTheyHaveWorkAndForAHostsClass) {
  const KvCmColor color = bookColor(10, 220, 40, nullptr, nullptr);
  const KvDbObjectId modelId = db->modelSpaceBlockId();
  auto entitiesOfModel = [&]() -> KvEntityContainer& {
    return static_cast<KvDbBlockTableRecordImpl*>(
               KvDbObjectImpl::of(modelId.openOrThrow().get()))
        ->entities();
  };
  auto colored = [&](KvDbObjectId id) {
    KvDbEntity::cast(id.openOrThrow(KvDb::openForWriting).get())->setColorValue(color);
    return id;
  };
  auto hostOpens = [](KvDbObjectId id) {
    return static_cast<HostLine*>(id.openOrThrow().get())->writeOpens;
  };
  // Format and version of the save, and whether the true colour needs its round-trip record.
  struct Case {
    const char* what;
    int32_t format;
    KvDb::DwgVersion version;
    bool record;
  };
  const Case cases[] = {
      {"DWG 2000", 0, KvDb::kDwgAC1015, true},
      {"DXF 2000", 1, KvDb::kDwgAC1015, false},
      {"DWG 2018", 0, KvDb::kDwgAC1032, false},
      {"DXF 2018", 1, KvDb::kDwgAC1032, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId line = colored(addLine(KvDbObjectId()));
    const KvDbObjectId plain = addLine(KvDbObjectId());
    KvDbObjectId hosts;
    {
      const KvSmartPtr<HostLine> made(new HostLine(), kvAdopt);
      hosts = KvDbBlockTableRecord::query(modelId.openOrThrow(KvDb::openForWriting).get())
                  ->addEntity(made.get());
    }
    colored(hosts);
    const int opensBefore = hostOpens(hosts);
    for (const KvDbObjectId id : {line, plain, hosts})
      id.stub()->clearFlags(KvDbStubFlags::kConvertedForSave);
    entitiesOfModel().decomposeEntitiesForSave(modelId.openOrThrow().get(), c.format, c.version);
    for (const KvDbObjectId id : {line, plain, hosts}) {
      EXPECT_TRUE(id.stub()->hasFlag(KvDbStubFlags::kConvertedForSave));
      const auto items = acadItems(id);
      EXPECT_EQ(!items.empty() && items[0].second == "RTTcAl", c.record && id != plain);
    }
    EXPECT_GT(hostOpens(hosts), opensBefore);

    // After a load of that version the record goes back into the colour; an entity with nothing
    // to convert is still marked converted.
    for (const KvDbObjectId id : {line, plain, hosts})
      id.stub()->clearFlags(KvDbStubFlags::kConvertedAfterLoad);
    const int opensBeforeLoad = hostOpens(hosts);
    entitiesOfModel().composeEntitiesForLoad(modelId.openOrThrow().get(), 0, c.version);
    for (const KvDbObjectId id : {line, plain, hosts}) {
      EXPECT_TRUE(id.stub()->hasFlag(KvDbStubFlags::kConvertedAfterLoad));
      EXPECT_TRUE(acadItems(id).empty());
    }
    expectSameColor(KvDbEntity::cast(line.openOrThrow().get())->colorValue(), color);
    EXPECT_GT(hostOpens(hosts), opensBeforeLoad);
    // A plain line somebody holds open for write is converted in full, which leaves it open for
    // read only, as the writers need it.
    const KvDbObjectId held = addLine(KvDbObjectId());
    {
      const KvDbObjectPtr holder = held.openOrThrow(KvDb::openForWriting);
      entitiesOfModel().decomposeEntitiesForSave(modelId.openOrThrow().get(), c.format, c.version);
      EXPECT_TRUE(held.stub()->hasFlag(KvDbStubFlags::kConvertedForSave));
      EXPECT_FALSE(holder->isOpenForWrite());
    }
    // The next case meets only its own lines.
    for (const KvDbObjectId id : {line, plain, hosts, held})
      ASSERT_EQ(id.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  }
}

// A host's annotative extension for block references: counts the decompositions it is asked
// for and does none. One that judges asks the shared extension whether a save would leave an
// object as it is; one that does not judge answers as any host's extension does by default.
class CountingAnnotative : public KvDbAnnotativeObjectPE {
 public:
  KvResult setAnnotative(KvDbObject*, bool) override { return eNotImplementedYet; }
  bool decomposeForSave(KvDbObject*, int32_t, int32_t) override {
    ++asked;
    return false;
  }
  bool leavesAsIs(const KvDbObject* object, int32_t fileType, int32_t version) const override {
    return judge ? judge->leavesAsIs(object, fileType, version)
                 : KvDbAnnotativeObjectPE::leavesAsIs(object, fileType, version);
  }
  KvSmartPtr<KvDbAnnotativeObjectPE> judge;
  int asked = 0;
};

// Puts the class's own annotative extension back however the test ends.
struct AnnotativeSwap {
  AnnotativeSwap(KvRxClass* c, KvDbAnnotativeObjectPE* replacement)
      : c(c), shared(c->addExtension(KvDbAnnotativeObjectPE::staticClass(), replacement)) {}
  ~AnnotativeSwap() { c->addExtension(KvDbAnnotativeObjectPE::staticClass(), shared.get()); }
  KvRxClass* c;
  KvRxObjectPtr shared;
};

TEST_F(NamedColors, PlainBlockReferencesAreSavedWithoutAWriteOpenWhereNothingActsOnThem) {
  const KvDbObjectId modelId = db->modelSpaceBlockId();
  auto entitiesOfModel = [&]() -> KvEntityContainer& {
    return static_cast<KvDbBlockTableRecordImpl*>(KvDbObjectImpl::of(modelId.openOrThrow().get()))
        ->entities();
  };
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"Chair"));
  const KvDbObjectId blockId =
      KvDbSymbolTable::cast(db->blockTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(block.get());
  KvDbObjectId attribute;
  auto addReference = [&](bool withAttribute) {
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(blockId);
    const KvDbObjectId id =
        KvDbBlockTableRecord::query(modelId.openOrThrow(KvDb::openForWriting).get())
            ->addEntity(reference.get());
    if (withAttribute) {
      const KvDbAttributePtr a = KvDbAttribute::createInstance();
      a->putTag(KvString(u"SEAT"));
      attribute = reference->appendAttribute(a.get());
    }
    return id;
  };
  KvRxClass* references = KvDbBlockReference::staticClass();
  const KvSmartPtr<CountingAnnotative> counting =
      KvRxObjectImpl<CountingAnnotative>::createObject();
  {
    const AnnotativeSwap swap(references, counting.get());
    counting->judge = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(swap.shared.get());
    ASSERT_FALSE(counting->judge.isNull());
    // Format and version of the save, and whether it leaves a plain reference unopened.
    struct Case {
      const char* what;
      int32_t format;
      KvDb::DwgVersion version;
      bool plainUnopened;
    };
    const Case cases[] = {
        {"DWG 2018", 0, KvDb::kDwgAC1032, true},
        {"DXF 2018", 1, KvDb::kDwgAC1032, true},
        {"DXF R14", 1, KvDb::kDwgAC1014, true},
        {"DXF 2000: annotative references become per-scale copies", 1, KvDb::kDwgAC1015, false},
        {"DWG 2000: round-trip records", 0, KvDb::kDwgAC1015, false},
        {"DXF R12: annotative data is dropped", 1, KvDb::kDwgAC1009, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const KvDbObjectId plain = addReference(false);
      const KvDbObjectId attributed = addReference(true);
      const KvDbObjectId ids[] = {plain, attributed, attribute};
      counting->asked = 0;
      for (const KvDbObjectId id : ids)
        id.stub()->clearFlags(KvDbStubFlags::kConvertedForSave);
      entitiesOfModel().decomposeEntitiesForSave(modelId.openOrThrow().get(), c.format, c.version);
      for (const KvDbObjectId id : ids)
        EXPECT_TRUE(id.stub()->hasFlag(KvDbStubFlags::kConvertedForSave));
      // The attributed one is always converted in full.
      EXPECT_EQ(counting->asked, c.plainUnopened ? 1 : 2);

      // After a load every one is marked converted, the attribute with its reference.
      for (const KvDbObjectId id : ids)
        id.stub()->clearFlags(KvDbStubFlags::kConvertedAfterLoad);
      entitiesOfModel().composeEntitiesForLoad(modelId.openOrThrow().get(), c.format, c.version);
      for (const KvDbObjectId id : ids)
        EXPECT_TRUE(id.stub()->hasFlag(KvDbStubFlags::kConvertedAfterLoad));
      // The next case meets only its own references.
      for (const KvDbObjectId id : {plain, attributed})
        ASSERT_EQ(id.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    }

    // A host's extension that cannot tell is asked for every reference, plain or not.
    counting->judge = nullptr;
    counting->asked = 0;
    const KvDbObjectId plain = addReference(false);
    plain.stub()->clearFlags(KvDbStubFlags::kConvertedForSave);
    entitiesOfModel().decomposeEntitiesForSave(modelId.openOrThrow().get(), 1, KvDb::kDwgAC1032);
    EXPECT_TRUE(plain.stub()->hasFlag(KvDbStubFlags::kConvertedForSave));
    EXPECT_EQ(counting->asked, 1);
  }
  // The shared extension is back for the class.
  const KvDbObjectId plain = addReference(false);
  EXPECT_NE(KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(plain.openOrThrow().get()).get(),
            static_cast<KvDbAnnotativeObjectPE*>(counting.get()));
}

// A host's annotative extension for block references that, asked whether a save leaves a
// reference as it is, gives lines an extension of their own before it says yes.
class LineExtensionMaker : public CountingAnnotative {
 public:
  bool leavesAsIs(const KvDbObject*, int32_t, int32_t) const override {
    if (lines && !KvDbLine::staticClass()->getExtension(KvDbAnnotativeObjectPE::staticClass()))
      KvDbLine::staticClass()->addExtension(KvDbAnnotativeObjectPE::staticClass(), lines.get());
    return true;
  }
  KvSmartPtr<CountingAnnotative> lines;
};

// The save walk asks each class once whether it carries an annotative extension, and asks again
// when an extension is added partway: a line after the point where lines got one is converted
// through it, one before is not.
TEST_F(NamedColors, AnAnnotativeExtensionAddedDuringTheSaveWalkActsOnTheEntitiesAfterIt) {
  const KvDbObjectId modelId = db->modelSpaceBlockId();
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"Table"));
  const KvDbObjectId blockId =
      KvDbSymbolTable::cast(db->blockTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(block.get());
  const KvDbObjectId before[] = {addLine(KvDbObjectId()), addLine(KvDbObjectId())};
  {
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(blockId);
    KvDbBlockTableRecord::query(modelId.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(reference.get());
  }
  const KvDbObjectId after[] = {addLine(KvDbObjectId()), addLine(KvDbObjectId())};
  const KvRxClass* annotative = KvDbAnnotativeObjectPE::staticClass();
  ASSERT_TRUE(KvDbLine::staticClass()->getExtension(annotative).isNull());

  const KvSmartPtr<LineExtensionMaker> maker = KvRxObjectImpl<LineExtensionMaker>::createObject();
  maker->lines = KvRxObjectImpl<CountingAnnotative>::createObject();
  {
    const AnnotativeSwap swap(KvDbBlockReference::staticClass(), maker.get());
    KvEntityContainer& entities =
        static_cast<KvDbBlockTableRecordImpl*>(KvDbObjectImpl::of(modelId.openOrThrow().get()))
            ->entities();
    entities.decomposeEntitiesForSave(modelId.openOrThrow().get(), 1, KvDb::kDwgAC1032);
    KvDbLine::staticClass()->removeExtension(annotative);
  }
  // The lines' extension cannot tell, so each line after the reference is converted in full.
  EXPECT_EQ(maker->lines->asked, 2);
  for (const KvDbObjectId id : before)
    EXPECT_TRUE(id.stub()->hasFlag(KvDbStubFlags::kConvertedForSave));
  for (const KvDbObjectId id : after)
    EXPECT_TRUE(id.stub()->hasFlag(KvDbStubFlags::kConvertedForSave));
}

TEST_F(NamedColors, DrawingWithNamedColoursThroughDxfFiles) {
  const KvCmColor color = bookColor(255, 128, 0, u"Amber", u"Lights");
  addLine(addColor(color));
  for (bool binary : {false, true})
    for (KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
      SCOPED_TRACE(std::string(kvdbDwgVersionString(version)) + (binary ? " binary" : " ascii"));
      const KvSmartPtr<KvDbDatabase> back = throughDxfFile(version, binary);
      const auto model = KvDbBlockTableRecord::query(back->modelSpaceBlockId().openOrThrow().get());
      const KvDbObjectId first = model->nextEntityId(KvDbObjectId());
      ASSERT_FALSE(first.isNull());
      const KvDbEntityPtr line = KvDbEntity::cast(first.openOrThrow().get());
      ASSERT_FALSE(line->fetchColorId().isNull());
      expectSameColor(line->colorValue(), color);
      const KvDbDictionaryPtr colors =
          KvDbDictionary::cast(back->colorDictionaryId(false).openOrThrow().get());
      EXPECT_EQ(colors->idFor(KvString(u"Lights$Amber")), line->fetchColorId());
      EXPECT_EQ(colors->entryCount(), 1);
    }
}

}  // namespace

// --- material mapper --------------------------------------------------------------------------

namespace {

using MaterialMapper = NamedColors;

KvGiMapper sampleMapper(int32_t uTiling, int32_t vTiling) {
  KvGiMapper m;
  m.projection = 2;
  m.uTiling = uTiling;
  m.vTiling = vTiling;
  m.autoTransform = 0;
  m.transform.makeFromOriginAndAxes(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 2, 0),
                                    KvGeVector3d(-2, 0, 0), KvGeVector3d(0, 0, 2));
  return m;
}

void expectSameMapper(const std::shared_ptr<const KvGiMapper>& actual, const KvGiMapper& expected) {
  ASSERT_TRUE(actual);
  EXPECT_EQ(actual->projection, expected.projection);
  EXPECT_EQ(actual->uTiling, expected.uTiling);
  EXPECT_EQ(actual->vTiling, expected.vTiling);
  EXPECT_EQ(actual->autoTransform, expected.autoTransform);
  EXPECT_TRUE(actual->transform.isEqualTo(expected.transform, 1e-12));
}

std::vector<int> codesOf(const KvResBufPtr& chain) {
  std::vector<int> codes;
  for (KvResBufPtr b = chain; b; b = b->nextInChain())
    codes.push_back(b->groupCode());
  return codes;
}

TEST_F(MaterialMapper, StoredInExtendedDataAndReadBack) {
  const KvDbObjectId id = addLine(KvDbObjectId());
  const KvDbEntityPtr line = KvDbEntity::cast(id.openOrThrow(KvDb::openForWriting).get());
  EXPECT_FALSE(line->fetchMaterialMapper());
  const KvGiMapper equal = sampleMapper(3, 3);
  line->putMaterialMapper(&equal);
  const KvResBufPtr first = line->xDataFor(KvString(u"ACAD_MATERIAL_MAPPER"));
  EXPECT_EQ(codesOf(first), (std::vector<int>{1001, 1070, 1070, 1070, 1011, 1011, 1011, 1011}));
  EXPECT_EQ(first->nextInChain()->int16Value(), 2);
  // The points are the origin and the origin plus each axis.
  const KvResBufPtr origin = first->nextInChain()->nextInChain()->nextInChain()->nextInChain();
  EXPECT_EQ(origin->point3dValue(), KvGePoint3d(1, 2, 3));
  EXPECT_EQ(origin->nextInChain()->point3dValue(), KvGePoint3d(1, 4, 3));
  EXPECT_FALSE(line->xDataFor(KvString(u"ACAD_MATERIAL_MAPPER_2")));
  expectSameMapper(line->fetchMaterialMapper(), equal);

  // Different tilings need the second list; equal ones drop it again.
  const KvGiMapper different = sampleMapper(3, 5);
  line->putMaterialMapper(&different);
  EXPECT_EQ(codesOf(line->xDataFor(KvString(u"ACAD_MATERIAL_MAPPER_2"))),
            (std::vector<int>{1001, 1070, 1070}));
  line->entityImpl()->setGraphicsChanged(true);
  expectSameMapper(line->fetchMaterialMapper(), different);
  line->putMaterialMapper(&equal);
  EXPECT_FALSE(line->xDataFor(KvString(u"ACAD_MATERIAL_MAPPER_2")));
  line->entityImpl()->setGraphicsChanged(true);
  expectSameMapper(line->fetchMaterialMapper(), equal);

  line->putMaterialMapper(nullptr);
  EXPECT_FALSE(line->fetchMaterialMapper());
  EXPECT_FALSE(line->xDataFor(KvString(u"ACAD_MATERIAL_MAPPER")));
}

TEST_F(MaterialMapper, DataOutOfOrderGiveNoMapper) {
  struct Case {
    const char* what;
    int integers;
    int points;
    bool read;
  };
  const Case cases[] = {
      {"complete", 3, 4, true},
      {"three points", 3, 3, false},
      {"no points", 3, 0, false},
      // Missing integers keep their defaults.
      {"one integer", 1, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addLine(KvDbObjectId());
    db->ensureRegApp(KvString(u"ACAD_MATERIAL_MAPPER"));
    const KvDbEntityPtr line = KvDbEntity::cast(id.openOrThrow(KvDb::openForWriting).get());
    const KvResBufPtr chain = KvResBuf::createWithString(1001, u"ACAD_MATERIAL_MAPPER");
    KvResBufPtr tail = chain;
    for (int i = 0; i < c.integers; ++i)
      tail = tail->linkNext(KvResBuf::createWithInt16(1070, int16_t(4 + i)).get());
    for (int i = 0; i < c.points; ++i)
      tail = tail->linkNext(KvResBuf::createWithPoint3d(
                                1011, KvGePoint3d(i == 1 ? 1 : 0, i == 2 ? 1 : 0, i == 3 ? 1 : 0))
                                .get());
    line->setXData(chain.get());
    line->entityImpl()->setGraphicsChanged(true);
    const auto mapper = line->fetchMaterialMapper();
    EXPECT_EQ(bool(mapper), c.read);
    if (mapper) {
      EXPECT_EQ(mapper->projection, 4);
      EXPECT_EQ(mapper->uTiling, c.integers > 1 ? 5 : 1);
      EXPECT_TRUE(mapper->transform.isEqualTo(KvGeMatrix3d(), 1e-12));
    }
  }
}

TEST_F(MaterialMapper, TravelsThroughDwgAndDxf) {
  const KvDbObjectId id = addLine(KvDbObjectId());
  const KvGiMapper mapper = sampleMapper(2, 7);
  KvDbEntity::cast(id.openOrThrow(KvDb::openForWriting).get())->putMaterialMapper(&mapper);
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(kvdbDwgVersionString(version));
    const KvDbObjectId back =
        readDwg(KvDbLine::staticClass(), writeDwg(id, version), version, db->modelSpaceBlockId());
    const KvDbEntityPtr line = KvDbEntity::cast(back.openOrThrow().get());
    EXPECT_TRUE(line->xDataFor(KvString(u"ACAD_MATERIAL_MAPPER")));
    EXPECT_TRUE(
        KvDbEntity::cast(id.openOrThrow().get())->xDataFor(KvString(u"ACAD_MATERIAL_MAPPER")));
    expectSameMapper(line->fetchMaterialMapper(), mapper);
    for (bool binary : {false, true}) {
      const KvDbEntityPtr fromDxf = KvDbEntity::cast(
          loadDxfRecord(writeDxfRecord(id, version, binary), version, binary).get());
      ASSERT_TRUE(fromDxf);
      expectSameMapper(fromDxf->fetchMaterialMapper(), mapper);
    }
  }
}

}  // namespace

namespace {

using MapperPropagation = NamedColors;

TEST_F(MapperPropagation, OwnedEntitiesTakeTheMapper) {
  const KvDbObjectId ownerId = db->addObject(KvDbTestOwner::create().get());
  const KvSmartPtr<KvDbTestOwner> owner =
      KvSmartPtr<KvDbTestOwner>::fromObject(ownerId.openOrThrow(KvDb::openForWriting).get());
  ASSERT_TRUE(owner);
  std::vector<KvDbObjectId> owned;
  for (int i = 0; i < 2; ++i)
    owned.push_back(owner->list()->appendEntity(KvDbTestEntity::create().get()));

  KvGiMapper mapper;
  mapper.projection = 3;
  mapper.uTiling = 4;
  mapper.vTiling = 6;
  owner->list()->propagateMaterialMapper(&mapper);
  for (KvDbObjectId id : owned) {
    const auto taken = KvDbEntity::cast(id.openOrThrow().get())->fetchMaterialMapper();
    ASSERT_TRUE(taken);
    EXPECT_TRUE(*taken == mapper);
  }
  owner->list()->propagateMaterialMapper(nullptr);
  for (KvDbObjectId id : owned) {
    const KvDbEntityPtr entity = KvDbEntity::cast(id.openOrThrow().get());
    EXPECT_FALSE(entity->fetchMaterialMapper());
    EXPECT_FALSE(entity->xDataFor(KvString(u"ACAD_MATERIAL_MAPPER")));
    EXPECT_FALSE(entity->xDataFor(KvString(u"ACAD_MATERIAL_MAPPER_2")));
  }
}

}  // namespace

}  // namespace kvdbentitycolormappertest
