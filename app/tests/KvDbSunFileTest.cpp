// Suns of viewport records, view records and viewports through whole drawings: every file version
// that holds them keeps each field, older ones carry them in the records' round-trip data, and
// the DXF files the engine writes pass the independent reader's audit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbSun.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewTableRecord.h"
#include "KvDbViewport.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbXrecord.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"

namespace kvdbsunfiletest {

namespace {

using DwgVersion = KvDb::DwgVersion;

// What each holder's sun is given: distinct from the defaults and from one another.
struct SunValues {
  bool on;
  double intensity;
  uint8_t red;
  uint8_t softness;
  int32_t shadowType;
  uint16_t mapSize;
  uint32_t day;
  uint32_t ms;
  bool daylightSaving;
};

constexpr SunValues kRecordSun{true, 0.75, 200, 5, 1, 1024, 2456000, 35100000, true};
constexpr SunValues kViewSun{true, 1.25, 100, 9, 0, 64, 2457000, 1000, false};
constexpr SunValues kViewportSun{false, 2.5, 50, 2, 2, 4096, 2458000, 86000000, true};

KvSmartPtr<KvDbSun> sunOf(const SunValues& v) {
  const KvSmartPtr<KvDbSun> sun = KvDbSun::createInstance();
  sun->setOn(v.on);
  sun->setIntensity(v.intensity);
  KvCmColor color;
  color.assignRgb(v.red, 128, 32);
  sun->setSunColor(color);
  KvGiShadowParameters shadow;
  shadow.shadowSoftness = v.softness;
  shadow.shadowType = v.shadowType;
  shadow.shadowMapSize = v.mapSize;
  shadow.shadowsOn = !v.on;
  sun->setShadowParameters(shadow);
  KvDbDate date;
  date.setJulianDayAndMs(v.day, v.ms);
  sun->setDateTime(date);
  sun->setDaylightSaving(v.daylightSaving);
  return sun;
}

// Whether ASCII DXF text holds a SUN record (not just the class of the name).
bool holdsSunRecord(const std::string& text) {
  return text.find("0\nSUN\n") != std::string::npos ||
         text.find("0\r\nSUN\r\n") != std::string::npos;
}

class KvDbSunFile : public KvDbDrawingEngineTest<> {
 protected:
  static constexpr const KvChar* kViewName = u"Morning";

  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    giveSuns();
  }
  // A new drawing with the standard contents and the three suns in place of the fixture's.
  void startAgain() {
    database = newDatabase();
    database->createDefaultObjects(0);
    giveSuns();
  }
  void giveSuns() {
    activeRecord(database.get(), KvDb::openForWriting)->attachSun(sunOf(kRecordSun).get());
    const KvSmartPtr<KvDbViewTableRecord> view = KvDbViewTableRecord::createInstance();
    view->putName(KvString(kViewName));
    const KvDbObjectId viewId =
        openAs<KvDbSymbolTable>(database->viewTableId())->addRecord(view.get());
    openAs<KvDbViewTableRecord>(viewId)->attachSun(sunOf(kViewSun).get());
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->putCenterPoint(KvGePoint3d(5, 4, 0));
    viewport->putWidth(3);
    viewport->putHeight(2);
    const KvDbObjectId viewportId =
        openAs<KvDbBlockTableRecord>(database->paperSpaceBlockId())->addEntity(viewport.get());
    openAs<KvDbViewport>(viewportId)->putSun(sunOf(kViewportSun).get());
  }

  static KvSmartPtr<KvDbViewportTableRecord> activeRecord(
      KvDbDatabase* drawing, KvDb::OpenMode mode = KvDb::openForReading) {
    const KvDbObjectId id =
        openAs<KvDbViewportTable>(drawing->viewportTableId(), KvDb::openForReading)
            ->activeViewportId();
    return openAs<KvDbViewportTableRecord>(id, mode);
  }
  // The paper-space viewport the fixture added; null when the drawing has none.
  static KvDbObjectId addedViewport(KvDbDatabase* drawing) {
    const auto paper =
        openAs<KvDbBlockTableRecord>(drawing->paperSpaceBlockId(), KvDb::openForReading);
    for (KvDbObjectId id = paper->nextEntityId({}); !id.isNull(); id = paper->nextEntityId(id)) {
      const auto viewport = KvSmartPtr<KvDbViewport>::queryFrom(id.openOrThrow().get());
      if (viewport && viewport->fetchCenterPoint().x == 5) return id;
    }
    return KvDbObjectId();
  }

  // The sun of the id: a live KvDbSun holding the values (the colour by index only when the file
  // keeps no more), owned by its holder and without the older versions' note.
  static void expectSun(KvDbObjectId id, KvDbObjectId holder, const SunValues& v,
                        bool colorByIndex) {
    ASSERT_FALSE(id.isNull());
    ASSERT_FALSE(id.objectErased());
    const KvDbObjectPtr object = id.openOrThrow();
    const KvSmartPtr<KvDbSun> sun = KvSmartPtr<KvDbSun>::queryFrom(object.get());
    ASSERT_NE(sun.get(), nullptr) << object->dynamicClass()->className().toAnsi();
    EXPECT_EQ(sun->ownerObjectId(), holder);
    const KvSmartPtr<KvDbSun> expected = sunOf(v);
    EXPECT_EQ(sun->isOn(), v.on);
    EXPECT_EQ(sun->intensity(), v.intensity);
    if (colorByIndex)
      EXPECT_EQ(sun->sunColor().indexValue(), expected->sunColor().indexValue());
    else
      EXPECT_EQ(sun->sunColor().entityColor(), expected->sunColor().entityColor());
    const KvGiShadowParameters shadow = sun->shadowParameters();
    EXPECT_EQ(shadow.shadowSoftness, v.softness);
    EXPECT_EQ(shadow.shadowType, v.shadowType);
    EXPECT_EQ(shadow.shadowMapSize, v.mapSize);
    EXPECT_EQ(shadow.shadowsOn, !v.on);
    EXPECT_EQ(sun->dateTime().julianDay(), v.day);
    EXPECT_EQ(sun->dateTime().msecPastMidnight(), v.ms);
    EXPECT_EQ(sun->isDaylightSaving(), v.daylightSaving);
    EXPECT_EQ(sun->xDataFor(KvString(u"ACAD")).get(), nullptr);
  }

  // Release 13 files keep no round-trip data of viewport records, and DXF files keep the sun of
  // a view record from 2010 on only.
  void expectEverySun(KvDbDatabase* loaded, bool colorByIndex, bool recordSun = true,
                      bool viewSun = true) {
    if (recordSun) {
      SCOPED_TRACE("viewport record");
      const auto record = activeRecord(loaded);
      expectSun(record->fetchSunId(), record->id(), kRecordSun, colorByIndex);
    }
    if (viewSun) {
      SCOPED_TRACE("view record");
      const KvDbObjectId id = openAs<KvDbSymbolTable>(loaded->viewTableId(), KvDb::openForReading)
                                  ->fetchRecordId(KvString(kViewName));
      ASSERT_FALSE(id.isNull());
      const KvDbObjectId sun = openAs<KvDbViewTableRecord>(id, KvDb::openForReading)->fetchSunId();
      expectSun(sun, id, kViewSun, colorByIndex);
    }
    {
      SCOPED_TRACE("viewport");
      const KvDbObjectId id = addedViewport(loaded);
      ASSERT_FALSE(id.isNull());
      const KvDbObjectId sun = openAs<KvDbViewport>(id, KvDb::openForReading)->fetchSun();
      expectSun(sun, id, kViewportSun, colorByIndex);
    }
  }
};

TEST_F(KvDbSunFile, DwgFilesOfEveryVersionKeepTheSuns) {
  // Files up to 2004 know the class by name only and older records keep the sun in their
  // round-trip data; the colour is an index up to 2000.
  for (const DwgVersion version :
       {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
        KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(version);
    startAgain();
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), 0, version);
    ASSERT_NE(stream.get(), nullptr);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_NE(loaded.get(), nullptr);
    expectEverySun(loaded.get(), version <= KvDb::kDwgAC1015, version != KvDb::kDwgAC1012);
  }
}

// A save converts a copy of the drawing's state and gives it back: the drawing keeps its suns
// where they were, so it can be saved again.
TEST_F(KvDbSunFile, SavingForAnOlderVersionLeavesTheDrawingsSunsInPlace) {
  for (const DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018}) {
    SCOPED_TRACE(version);
    startAgain();
    ASSERT_NE(saveDrawing(database.get(), 0, version).get(), nullptr);
    expectEverySun(database.get(), false);
  }
}

TEST_F(KvDbSunFile, DxfFilesKeepTheSunsFrom2007) {
  const struct {
    int32_t fileType;
    DwgVersion version;
  } cases[] = {{1, KvDb::kDwgAC1021},
               {1, KvDb::kDwgAC1032},
               {2, KvDb::kDwgAC1032},
               {2, KvDb::kDwgAC1024},
               {2, KvDb::kDwgAC1021}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileType) + " " + std::to_string(c.version));
    startAgain();
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_NE(stream.get(), nullptr);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_NE(loaded.get(), nullptr);
    expectEverySun(loaded.get(), false, true, c.version > KvDb::kDwgAC1021);
  }
}

// Binary DXF files of those versions hold no more than ASCII ones.
TEST_F(KvDbSunFile, OlderDxfAndRelease12FilesLeaveTheSunsOut) {
  const struct {
    int32_t fileType;
    DwgVersion version;
  } cases[] = {{1, KvDb::kDwgAC1018}, {1, KvDb::kDwgAC1015}, {2, KvDb::kDwgAC1018},
               {2, KvDb::kDwgAC1015}, {0, KvDb::kDwgAC1009}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileType) + " " + std::to_string(c.version));
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_NE(stream.get(), nullptr);
    if (c.fileType == 1) {
      EXPECT_FALSE(holdsSunRecord(contentsOf(stream.get())));
    }
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_NE(loaded.get(), nullptr);
    const KvDbObjectId sun = activeRecord(loaded.get())->fetchSunId();
    EXPECT_TRUE(sun.isNull() || sun.objectErased());
    // The drawing itself keeps its suns.
    const KvDbObjectId kept = activeRecord(database.get())->fetchSunId();
    EXPECT_FALSE(kept.objectErased());
  }
}

TEST_F(KvDbSunFile, WrittenDxfPassesTheIndependentReadersAudit) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  KvDxfAuditBatch folder("sun");
  for (const auto& [fileType, version] : {std::pair{1, KvDb::kDwgAC1032},
                                          {2, KvDb::kDwgAC1032},
                                          {1, KvDb::kDwgAC1024},
                                          {1, KvDb::kDwgAC1018},
                                          {2, KvDb::kDwgAC1015}}) {
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), fileType, version);
    ASSERT_NE(stream.get(), nullptr);
    const std::string bytes = contentsOf(stream.get());
    if (fileType == 1 && version >= KvDb::kDwgAC1021) {
      EXPECT_TRUE(holdsSunRecord(bytes));
    }
    folder.add("sun-" + std::to_string(fileType) + "-" + std::to_string(version) + ".dxf", bytes);
  }
  folder.check();
}

// A floating viewport made in the current paper space gets a copy of the model's active view
// sun; files of the current version carry it back, and a save for an older version, which keeps
// the sun in round-trip data, makes no sun of its own.
class KvDbNewViewportSunFile : public KvDbSunFile {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    activeRecord(database.get(), KvDb::openForWriting)->attachSun(sunOf(kRecordSun).get());
    database->assignTILEMODE(false);
    addViewportAt(1);
    floating = addViewportAt(5);
  }
  KvDbObjectId addViewportAt(double x) {
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->putCenterPoint(KvGePoint3d(x, 4, 0));
    viewport->putWidth(3);
    viewport->putHeight(2);
    return openAs<KvDbBlockTableRecord>(database->paperSpaceBlockId())->addEntity(viewport.get());
  }
  static void expectCopiedSun(KvDbDatabase* drawing, bool colorByIndex = false) {
    const KvDbObjectId viewport = addedViewport(drawing);
    ASSERT_FALSE(viewport.isNull());
    const KvDbObjectId sun = openAs<KvDbViewport>(viewport, KvDb::openForReading)->fetchSun();
    EXPECT_NE(sun, activeRecord(drawing)->fetchSunId());
    expectSun(sun, viewport, kRecordSun, colorByIndex);
  }

  KvDbObjectId floating;
};

TEST_F(KvDbNewViewportSunFile, NewFloatingViewportCarriesItsSunThroughFiles) {
  expectCopiedSun(database.get());
  std::string dxf;
  for (const int32_t fileType : {0, 1}) {
    SCOPED_TRACE(fileType);
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), fileType, KvDb::kDwgAC1032);
    ASSERT_NE(stream.get(), nullptr);
    if (fileType == 1) dxf = contentsOf(stream.get());
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_NE(loaded.get(), nullptr);
    expectCopiedSun(loaded.get());
  }
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  KvDxfAuditBatch folder("viewport-sun");
  folder.add("new-viewport-sun.dxf", dxf);
  folder.check();
}

TEST_F(KvDbNewViewportSunFile, SavingForAnOlderVersionMakesNoSun) {
  const KvDbObjectId sun = openAs<KvDbViewport>(floating, KvDb::openForReading)->fetchSun();
  const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), 0, KvDb::kDwgAC1015);
  ASSERT_NE(stream.get(), nullptr);
  EXPECT_EQ(openAs<KvDbViewport>(floating, KvDb::openForReading)->fetchSun(), sun);
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
  ASSERT_NE(loaded.get(), nullptr);
  expectCopiedSun(loaded.get(), true);
}

}  // namespace

}  // namespace kvdbsunfiletest
