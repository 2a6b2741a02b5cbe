#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbFontFileNames.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbTextStyleTableRecordImpl.h"
#include "KvDwgTestDatabase.h"
#include "KvResBuf.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"
#include "KvXDataStore.h"

namespace kvdblayertextstyledwgtest {

namespace {

class WarningHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  std::vector<std::string> warnings;
};

class LayerTextStyleDwg : public KvDwgDatabaseTest {
 protected:
  void SetUp() override {
    KvDwgDatabaseTest::SetUp();
    database->databaseImpl()->hostServices_ = &host;
    apps = std::make_unique<KvDwgTestAppRegistry>(database.get());
    database->databaseImpl()->xDataApplications_ = apps.get();
    apps->registerApplication(u"ACAD");
    apps->registerApplication(u"AcCmTransparency");
    layers = database->addObject(KvDbLayerTable::createInstance().get(), KvDbObjectId(),
                                 KvDbHandle(0x10));
    styles = database->addObject(KvDbTextStyleTable::createInstance().get(), KvDbObjectId(),
                                 KvDbHandle(0x11));
    database->databaseImpl()->header_.ids.layerTable = layers;
    database->databaseImpl()->header_.ids.textStyleTable = styles;
    linetype = add(0x20);
    plotStyle = add(0x21);
    material = add(0x22);
    auxiliary = add(0x23);
    byLayer = add(0x24);
    database->databaseImpl()->header_.ids.byLayerLinetype = byLayer;
  }
  KvDbObjectId addRecord(KvDbObjectId table, KvDbSymbolTableRecord* record, const KvString& name) {
    record->putName(name);
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(record);
  }
  void write(KvDbObjectId id, KvDb::DwgVersion version, KvArray<uint8_t>& bytes) {
    controller->setVersion(version, 0);
    KvDwgTestFileStream out;
    out.setController(controller.get());
    out.setCurrentObject(id);
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
  }
  void read(KvDbObjectId id, const KvArray<uint8_t>& bytes) {
    KvDwgTestFileStream in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
  }
  // A reader standing after the record base's fields of what was written.
  void skipRecordBase(KvDwgTestFileStream& in, const KvArray<uint8_t>& bytes,
                      KvDb::DwgVersion version) {
    in.setController(controller.get());
    in.attachArrayForRead(bytes);
    const KvDbObjectId scratch =
        database->addObject(KvSmartPtr<KvDbObject>(new KvDwgTestThing(), kvAdopt).get());
    KvDbObjectPtr o = scratch.openOrThrow(KvDb::openForWriting);
    o->KvDbObject::readDwgFields(in);
    in.readString();
    if (version <= KvDb::kDwgAC1018) {
      in.readBool();
      in.readInt16();
      in.readBool();
    } else {
      in.readInt16();
    }
    uint8_t code = 0;
    in.readHandleRef(code);
  }
  static KvDbLayerTableRecordPtr openLayer(KvDbObjectId id,
                                           KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbLayerTableRecord::cast(id.openOrThrow(mode).get());
  }
  static KvDbTextStyleTableRecordPtr openStyle(KvDbObjectId id,
                                               KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbTextStyleTableRecord::cast(id.openOrThrow(mode).get());
  }
  KvDbObjectId newLayerCopy() {
    return database->addObject(KvDbLayerTableRecord::createInstance().get());
  }

  void TearDown() override {
    database->databaseImpl()->xDataApplications_ = nullptr;
    KvDwgDatabaseTest::TearDown();
  }

  WarningHost host;
  std::unique_ptr<KvDwgTestAppRegistry> apps;
  KvDbObjectId layers, styles, linetype, plotStyle, material, auxiliary, byLayer;
};

TEST_F(LayerTextStyleDwg, LayerStatesPackIntoOneWordFromRelease2000) {
  const struct {
    const KvChar* name;
    bool frozen, off, locked, plottable;
    int8_t lineweightIndex;
    int16_t packed;
  } kCases[] = {
      {u"Walls", true, true, true, true, 7, 251},
      {u"Defpoints", false, false, false, true, 31, 31 * 32},
      {u"Plain", false, false, false, false, 0, 0},
      // A lineweight the list lacks is filed as ByLayer (29), not as bits above the index.
      {u"Odd", true, false, false, true, -1, 29 * 32 + 16 + 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    const KvDbLayerTableRecordPtr r = KvDbLayerTableRecord::createInstance();
    r->putFrozen(c.frozen);
    r->putOff(c.off);
    r->putLocked(c.locked);
    r->putPlottable(c.plottable);
    r->layerImpl()->lineweightIndex_ = c.lineweightIndex;
    r->putLinetypeId(linetype);
    const KvDbObjectId id = addRecord(layers, r.get(), c.name);
    KvArray<uint8_t> bytes;
    write(id, KvDb::kDwgAC1015, bytes);
    KvDwgTestFileStream raw;
    skipRecordBase(raw, bytes, KvDb::kDwgAC1015);
    EXPECT_EQ(raw.readInt16(), c.packed);

    const KvDbObjectId copy = newLayerCopy();
    read(copy, bytes);
    const KvDbLayerTableRecordPtr back = openLayer(copy);
    EXPECT_EQ(back->isFrozen(), c.frozen);
    EXPECT_EQ(back->isOff(), c.off);
    EXPECT_EQ(back->isLocked(), c.locked);
    EXPECT_EQ(back->fetchLineweight(), c.lineweightIndex < 0 ? -1 : r->fetchLineweight());
  }
}

TEST_F(LayerTextStyleDwg, LayersRoundTripThroughEveryFileLayout) {
  const KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                        KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                        KvDb::kDwgAC1027, KvDb::kDwgAC1032};
  const KvDbLayerTableRecordPtr r = KvDbLayerTableRecord::createInstance();
  r->putFrozen(true);
  r->putFrozenInNewViewports(true);
  r->putOff(true);
  r->putPlottable(false);
  r->putLineweight(50);
  KvCmColor color;
  color.assignRgb(10, 20, 30);
  color.assignNames(u"Sea", u"Book");
  r->putColor(color);
  r->putLinetypeId(linetype);
  r->putPlotStyleNameId(plotStyle);
  r->putMaterialId(material);
  r->layerImpl()->auxiliaryObjectId_ = auxiliary;
  const KvDbObjectId id = addRecord(layers, r.get(), u"Sea");
  for (KvDb::DwgVersion version : kVersions) {
    SCOPED_TRACE(int(version));
    KvArray<uint8_t> bytes;
    write(id, version, bytes);
    const KvDbObjectId copy = newLayerCopy();
    read(copy, bytes);
    const KvDbLayerTableRecordImpl* b = openLayer(copy)->layerImpl();
    const bool packed = version >= KvDb::kDwgAC1500;
    EXPECT_EQ(b->name_.toAnsi(), std::string("Sea"));
    EXPECT_EQ(b->flags_ & 0x07, 0x03);
    EXPECT_TRUE(b->off_);
    EXPECT_EQ(b->plottable_, !packed);
    EXPECT_EQ(b->lineweightIndex_, packed ? 11 : 31);
    EXPECT_EQ(b->linetypeId_, linetype);
    EXPECT_EQ(b->plotStyleNameId_, packed ? plotStyle : KvDbObjectId());
    EXPECT_EQ(b->materialId_, version >= KvDb::kDwgAC701a ? material : KvDbObjectId());
    EXPECT_EQ(b->auxiliaryObjectId_, version >= KvDb::kDwgAC1027 ? auxiliary : KvDbObjectId());
    if (version >= KvDb::kDwgAC1018)
      EXPECT_EQ(b->color_, color);
    else
      EXPECT_EQ(b->color_.indexValue(), color.indexValue());
  }
}

TEST_F(LayerTextStyleDwg, ByBlockColourAndMissingLinetypeAreRepaired) {
  const KvDbLayerTableRecordPtr r = KvDbLayerTableRecord::createInstance();
  r->putColor(KvCmColor(KvCmEntityColor::kByBlock));
  const KvDbObjectId id = addRecord(layers, r.get(), u"Loose");
  KvArray<uint8_t> bytes;
  // Without a continuous linetype the reference stays null in the file.
  write(id, KvDb::kDwgAC1015, bytes);
  const KvDbObjectId copy = newLayerCopy();
  read(copy, bytes);
  const KvDbLayerTableRecordPtr back = openLayer(copy);
  EXPECT_EQ(back->fetchColor().indexValue(), 7);
  EXPECT_EQ(back->fetchLinetypeId(), byLayer);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("Undefined line type"), std::string::npos) << host.warnings[0];
}

TEST_F(LayerTextStyleDwg, TransparencyFollowsTheExtendedDataRead) {
  const KvDbLayerTableRecordPtr r = KvDbLayerTableRecord::createInstance();
  r->putLinetypeId(linetype);
  const KvDbObjectId id = addRecord(layers, r.get(), u"Glass");
  KvArray<uint8_t> plain;
  write(id, KvDb::kDwgAC1024, plain);
  {
    const KvDbLayerTableRecordPtr w = openLayer(id, KvDb::openForWriting);
    KvResBufPtr chain = KvResBuf::createWithString(1001, u"AcCmTransparency");
    chain->linkNext(KvResBuf::newWithInt32(1071, 0x0200007F).get());
    w->setXData(chain.get());
  }
  KvArray<uint8_t> tinted;
  write(id, KvDb::kDwgAC1024, tinted);

  const KvDbObjectId copy = newLayerCopy();
  read(copy, plain);
  EXPECT_EQ(openLayer(copy)->fetchTransparency(), 0u);
  read(copy, tinted);
  EXPECT_EQ(openLayer(copy)->fetchTransparency(), 0x0200007Fu);
}

TEST_F(LayerTextStyleDwg, TextStyleFieldsFollowTheirOrder) {
  const KvDbTextStyleTableRecordPtr r = KvDbTextStyleTableRecord::createInstance();
  r->putVertical(true);
  r->putTextSize(2.5);
  r->putWidthFactor(0.8);
  r->putObliqueAngle(0.25);
  r->putBackwards(true);
  r->putUpsideDown(true);
  r->putFileName(u"romans.shx");
  r->putBigFontFileName(u"bigfont.shx");
  const KvDbObjectId id = addRecord(styles, r.get(), u"Annotations");
  openStyle(id, KvDb::openForWriting)->putPriorSize(3.0);
  KvArray<uint8_t> bytes;
  write(id, KvDb::kDwgAC1015, bytes);
  KvDwgTestFileStream raw;
  skipRecordBase(raw, bytes, KvDb::kDwgAC1015);
  EXPECT_FALSE(raw.readBool());
  EXPECT_TRUE(raw.readBool());
  EXPECT_EQ(raw.readDouble(), 2.5);
  EXPECT_EQ(raw.readDouble(), 0.8);
  EXPECT_EQ(raw.readDouble(), 0.25);
  EXPECT_EQ(raw.readUInt8(), 6);
  EXPECT_EQ(raw.readDouble(), 3.0);
  EXPECT_EQ(raw.readString().toAnsi(), std::string("romans.shx"));
  EXPECT_EQ(raw.readString().toAnsi(), std::string("bigfont.shx"));
  // Extended data follows at once: no descriptor or typeface in files.
  EXPECT_EQ(raw.readInt16(), 0);
}

TEST_F(LayerTextStyleDwg, TextStylesRoundTripWithTheirTrueTypeFont) {
  const KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
                                        KvDb::kDwgAC1021, KvDb::kDwgAC1032};
  const KvDbTextStyleTableRecordPtr r = KvDbTextStyleTableRecord::createInstance();
  r->putTextSize(1.5);
  r->putObliqueAngle(0.1);
  r->putBackwards(true);
  r->putFont(u"Arial", true, false, 0, 34);
  const KvDbObjectId id = addRecord(styles, r.get(), u"Arial Bold");
  for (KvDb::DwgVersion version : kVersions) {
    SCOPED_TRACE(int(version));
    KvArray<uint8_t> bytes;
    write(id, version, bytes);
    const KvDbObjectId copy = database->addObject(KvDbTextStyleTableRecord::createInstance().get());
    read(copy, bytes);
    const KvDbTextStyleTableRecordPtr back = openStyle(copy);
    EXPECT_EQ(back->fetchName().toAnsi(), std::string("Arial Bold"));
    EXPECT_EQ(back->fetchTextSize(), 1.5);
    EXPECT_EQ(back->fetchObliqueAngle(), 0.1);
    EXPECT_TRUE(back->isBackwards());
    EXPECT_FALSE(back->isUpsideDown());
    KvString typeface;
    bool bold = false, italic = true;
    int charset = -1, pitch = -1;
    back->fetchFont(typeface, bold, italic, charset, pitch);
    EXPECT_EQ(typeface.toAnsi(), std::string("Arial"));
    EXPECT_TRUE(bold);
    EXPECT_FALSE(italic);
    EXPECT_EQ(pitch, 34);
  }
}

TEST_F(LayerTextStyleDwg, StylesReadFromAFileListTheirFontFiles) {
  KvDbObjectId id;
  {
    const KvDbTextStyleTableRecordPtr r = KvDbTextStyleTableRecord::createInstance();
    r->putFileName(u"romans");
    r->putBigFontFileName(u"bigfont.shx");
    id = addRecord(styles, r.get(), u"Titles");
  }
  const KvFileDependencyManager& list = database->databaseImpl()->fileDependencies_;
  const KvString font(kvdbFontDependencyFeature);
  EXPECT_EQ(list.registrationCount(font, u"romans.shx"), 1);
  EXPECT_EQ(list.registrationCount(font, u"bigfont.shx"), 1);
  int32_t styles = 1;
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    KvArray<uint8_t> bytes;
    write(id, version, bytes);
    const KvDbObjectId copy = database->addObject(KvDbTextStyleTableRecord::createInstance().get());
    read(copy, bytes);
    ++styles;
    EXPECT_EQ(list.registrationCount(font, u"romans.shx"), styles);
    EXPECT_EQ(list.registrationCount(font, u"bigfont.shx"), styles);
    // Reading the same fields again takes no second registration.
    read(copy, bytes);
    EXPECT_EQ(list.registrationCount(font, u"romans.shx"), styles);
  }
  EXPECT_EQ(list.entryCount(), 2);
}

TEST_F(LayerTextStyleDwg, CopiesCarryTheTrueTypeDescriptionAsFields) {
  const KvDbTextStyleTableRecordPtr r = KvDbTextStyleTableRecord::createInstance();
  r->putFont(u"Consolas", false, true, 161, 49);
  r->recordImpl()->putFlagBits(0x05);
  const KvDbObjectId id = addRecord(styles, r.get(), u"Mono");
  KvDbTextStyleTableRecordPtr o = openStyle(id, KvDb::openForWriting);
  // Without the extended data only the fields can bring the description back.
  o->setXData(KvResBuf::createWithString(1001, u"ACAD").get());
  KvDwgTestStream both;
  KvArray<uint8_t> scratch;
  both.attachForWrite(scratch);
  kvdbCopyObjectThroughFiler(both, *o);
  EXPECT_EQ(o->fetchFontDescriptor(), 0x1000000u | (161u << 8) | 49u);
  EXPECT_TRUE(o->isShapeFile());
  EXPECT_TRUE(o->isVertical());
}

}  // namespace

}  // namespace kvdblayertextstyledwgtest
