// SCALE objects through the real DWG and DXF filers, their save conversions, renaming and undo.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvDbDictionary.h"
#include "KvDbHostAppServices.h"
#include "KvDbScale.h"
#include "KvDbScaleList.h"
#include "KvDbScaleTestSupport.h"
#include "KvTestSupport.h"

namespace kvdbscaletest {

namespace {

// A scale whose record opens with a chosen 16-bit value, and that keeps the value it reads there.
class FlagScale : public KvDbScale {
 public:
  int16_t first = 0;
  int16_t raw = -1;
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    filer.writeInt16(first);
    filer.writeString(scaleImpl()->name);
    filer.writeDouble(scaleImpl()->paperUnits);
    filer.writeDouble(scaleImpl()->drawingUnits);
    filer.writeBool(scaleImpl()->isUnitScale);
  }
  void readDwgFields(KvDbDwgFiler& filer) override {
    KvDbObject::readDwgFields(filer);
    raw = filer.readInt16();
    scaleImpl()->name = filer.readString();
    filer.readDouble();
    filer.readDouble();
    filer.readBool();
  }
};

class KvDbScaleTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(1);
  }

  KvDbObjectId addScale(const KvChar* name, double paper, double drawing, bool unit = false) {
    const KvDbScalePtr scale = KvDbScale::createInstance();
    KvDbScaleImpl* data = scale->scaleImpl();
    data->name = KvString(name);
    data->paperUnits = paper;
    data->drawingUnits = drawing;
    data->isUnitScale = unit;
    return database->addObject(scale.get(), database->namedObjectsDictionaryId());
  }
  // A database that lists the SCALE class, as a file's classes section makes it.
  KvSmartPtr<KvDbDatabase> target() {
    KvSmartPtr<KvDbDatabase> into = newDatabase();
    into->addDrawingClass(KvDbScale::staticClass(), false);
    return into;
  }
  KvDbScalePtr openScale(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbScale::cast(id.openOrThrow(mode).get());
  }

  // A new object of the class read from the record, owned by the named objects dictionary.
  KvDbObjectId readDwg(KvRxClass* c, const KvArray<uint8_t>& bytes, KvDb::DwgVersion version) {
    const KvDbObjectId id = database->addObject(KvDbObject::cast(c->newInstance().get()).get(),
                                                database->namedObjectsDictionaryId());
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    return id;
  }
};

const KvDb::DwgVersion kFileVersions[] = {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
                                          KvDb::kDwgAC1024, KvDb::kDwgAC1032};

TEST_F(KvDbScaleTest, DwgRecordRoundTripsEveryField) {
  const KvDbObjectId source = addScale(u"1:2 \"detail\"", 0.5, 2.0, true);
  for (KvDb::DwgVersion version : kFileVersions) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(source, version);
    const KvDbObjectId copy = readDwg(KvDbScale::staticClass(), bytes, version);
    const KvDbScalePtr read = openScale(copy);
    EXPECT_EQ(read->fetchScaleName(), KvString(u"1:2 \"detail\""));
    EXPECT_EQ(read->fetchPaperUnits(), 0.5);
    EXPECT_EQ(read->fetchDrawingUnits(), 2.0);
    EXPECT_TRUE(read->fetchIsUnitScale());
    EXPECT_FALSE(read->fetchRecordFlag());
  }
}

TEST_F(KvDbScaleTest, RecordFlagIsReadFromTheFirstFieldButWrittenAsZero) {
  for (int16_t first : {int16_t(0), int16_t(1), int16_t(2)}) {
    SCOPED_TRACE(first);
    const KvSmartPtr<FlagScale> written(new FlagScale(), kvAdopt);
    written->first = first;
    written->scaleImpl()->name = KvString(u"1:7");
    const KvDbObjectId source =
        database->addObject(written.get(), database->namedObjectsDictionaryId());
    const KvDbObjectId copy =
        readDwg(KvDbScale::staticClass(), writeDwg(source, KvDb::kDwgAC1024), KvDb::kDwgAC1024);
    EXPECT_EQ(openScale(copy)->fetchRecordFlag(), first == 1);
    EXPECT_EQ(openScale(copy)->fetchScaleName(), KvString(u"1:7"));

    // Written back, the record opens with 0.
    const KvArray<uint8_t> again = writeDwg(copy, KvDb::kDwgAC1024);
    const KvSmartPtr<FlagScale> probe(new FlagScale(), kvAdopt);
    const KvDbObjectId probeId =
        database->addObject(probe.get(), database->namedObjectsDictionaryId());
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(KvDb::kDwgAC1024, 0);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(probeId);
    in.attachArrayForRead(again);
    probeId.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    EXPECT_EQ(probe->raw, 0);
    EXPECT_EQ(probe->scaleImpl()->name, KvString(u"1:7"));
  }
}

TEST_F(KvDbScaleTest, DxfRecordCarriesTheScaleGroups) {
  const KvDbObjectId source = addScale(u"1:50", 1, 50);
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary);
    const std::string text = writeDxf(source, KvDb::kDwgAC1032, binary);
    if (!binary) {
      const Groups groups = dxfGroups(text, 100, "AcDbScale");
      const Groups expected = {{100, "AcDbScale"}, {70, "0"},     {300, "1:50"},
                               {140, "1.0"},       {141, "50.0"}, {290, "0"}};
      EXPECT_EQ(groups, expected);
    }
    const KvSmartPtr<KvDbObject> loaded = loadDxf(target().get(), text, KvDb::kDwgAC1032, binary);
    const KvDbScalePtr scale = KvDbScale::cast(loaded.get());
    ASSERT_NE(scale.get(), nullptr);
    EXPECT_EQ(scale->fetchScaleName(), KvString(u"1:50"));
    EXPECT_EQ(scale->fetchPaperUnits(), 1.0);
    EXPECT_EQ(scale->fetchDrawingUnits(), 50.0);
    EXPECT_FALSE(scale->fetchIsUnitScale());
  }
}

TEST_F(KvDbScaleTest, DxfReaderSkipsUnknownGroupsAndToleratesAMissingMarker) {
  const std::string text = writeDxf(addScale(u"1:7", 1, 7, true), KvDb::kDwgAC1032);
  const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const std::string marker = "AcDbScale" + eol;
  const size_t at = text.find(marker);
  ASSERT_NE(at, std::string::npos);

  std::string extra = text;
  extra.insert(at + marker.size(),
               " 70" + eol + "5" + eol + "999" + eol + "note" + eol + " 71" + eol + "3" + eol);
  KvSmartPtr<KvDbObject> loaded = loadDxf(target().get(), extra, KvDb::kDwgAC1032);
  KvDbScalePtr scale = KvDbScale::cast(loaded.get());
  EXPECT_EQ(scale->fetchScaleName(), KvString(u"1:7"));
  EXPECT_EQ(scale->fetchDrawingUnits(), 7.0);
  EXPECT_TRUE(scale->fetchIsUnitScale());

  // Without the marker the object keeps its defaults.
  const size_t line = text.rfind('\n', at - eol.size() - 1);
  std::string bare = text;
  bare.erase(line + 1, at + marker.size() - line - 1);
  loaded = loadDxf(target().get(), bare, KvDb::kDwgAC1032);
  scale = KvDbScale::cast(loaded.get());
  EXPECT_EQ(scale->fetchScaleName(), KvString());
  EXPECT_EQ(scale->fetchDrawingUnits(), 1.0);
  EXPECT_FALSE(scale->fetchIsUnitScale());
}

TEST_F(KvDbScaleTest, RatioIsPaperOverDrawingUnitsAndZeroWithoutDrawingUnits) {
  struct Case {
    double paper, drawing, ratio;
  } const cases[] = {{1, 2, 0.5}, {100, 1, 100}, {1, 0, 0}, {1, 1e-11, 0}, {3, -1e-10, 0}};
  for (const Case& c : cases) {
    const KvDbObjectId id = addScale(u"r", c.paper, c.drawing);
    EXPECT_EQ(openScale(id)->fetchScaleRatio(), c.ratio) << c.paper << "/" << c.drawing;
  }
}

TEST_F(KvDbScaleTest, AccessorsNeedTheObjectOpen) {
  const KvDbObjectId id = addScale(u"a", 1, 1);
  const KvDbScalePtr read = openScale(id);
  EXPECT_EQ(errorRaisedBy([&] { read->putPaperUnits(2); }), eNotOpenForWrite);
  read->upgradeToWrite();
  read->putPaperUnits(-3);  // stored unchecked
  EXPECT_EQ(read->fetchPaperUnits(), -3.0);
}

TEST_F(KvDbScaleTest, SaveConversionErasesForOldVersionsOnly) {
  struct Case {
    KvDb::DwgVersion version;
    bool roundTrip;
    bool erased;
  } const cases[] = {
      {KvDb::kDwgAC1009, true, true},   {KvDb::kDwgAC1006, false, true},
      {KvDb::kDwgAC1012, false, true},  {KvDb::kDwgAC1014, false, true},
      {KvDb::kDwgAC1015, false, false}, {KvDb::kDwgAC1032, false, false},
  };
  // With round-trip data on, Release 13 and 14 get a proxy from the I/O module in the scale's
  // place: app/tests/KvDbProxyForSaveTest.cpp saves and reads such files.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.version));
    host.assignSAVEROUNDTRIP(c.roundTrip);
    const KvDbObjectId id = addScale(u"s", 1, 4);
    {
      const KvDbScalePtr scale = openScale(id, KvDb::openForWriting);
      scale->scaleImpl()->downgradeForSave(scale.get(), 0, c.version);
    }
    EXPECT_EQ(id.objectErased(), c.erased);
  }
}

}  // namespace

}  // namespace kvdbscaletest
