#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "KvDbDictionary.h"
#include "KvDbExtensionRecords.h"
#include "KvDbLight.h"
#include "KvDbObjectImpl.h"
#include "KvDbStyleTestSupport.h"
#include "KvDbSun.h"
#include "KvDbSunPosition.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewTableRecord.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvGiClasses.h"
#include "KvGiLightTraits.h"
#include "KvTestSupport.h"

namespace kvdbsuntest {

namespace {

constexpr double kPi = std::numbers::pi;

KvDbDate dateAt(uint32_t day, int hour, int minute) {
  KvDbDate date;
  date.setJulianDayAndMs(day, uint32_t((hour * 60 + minute) * 60000));
  return date;
}

KvCmColor rgbColor(uint8_t r, uint8_t g, uint8_t b) {
  KvCmColor color;
  color.assignRgb(r, g, b);
  return color;
}

// Every field away from its default.
KvGiShadowParameters distinctShadow() {
  KvGiShadowParameters shadow;
  shadow.shadowsOn = false;
  shadow.shadowSoftness = 7;
  shadow.shadowType = KvGiShadowParameters::kShadowMaps;
  shadow.shadowMapSize = 1024;
  return shadow;
}

// A sun of the current class whose DWG record states a class version of 0, followed by values
// that must not be read.
class ZeroVersionSun : public KvDbSun {
 public:
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    filer.writeInt32(0);
    filer.writeBool(true);
    filer.writeDouble(9.0);
  }
};

// A sun whose DWG record carries a shadow map size that is no power of two.
class OddMapSizeSun : public KvDbSun {
 public:
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    filer.writeInt32(1);
    filer.writeBool(true);
    KvCmColor().writeDwg(filer);
    filer.writeDouble(2.5);
    filer.writeBool(false);
    dateAt(2455000, 10, 30).writeDwg(filer);
    filer.writeBool(true);
    filer.writeInt32(0);
    filer.writeInt16(300);
    filer.writeUInt8(3);
  }
};

// An audit that keeps what it reports.
class KeepingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    errors.push_back(std::string(name.toAnsi()) + "|" + value.toAnsi() + "|" + validation.toAnsi() +
                     "|" + defaultValue.toAnsi());
  }
  void printInfo(const KvString& text) override { notes.push_back(text.toAnsi()); }
  std::vector<std::string> errors;
  std::vector<std::string> notes;
};

// Light traits that note each value they are given, in order.
template <class Base>
class NotingLightTraits : public Base {
 public:
  void setOn(bool on) override { notes.push_back("on " + std::to_string(on)); }
  void setIntensity(double intensity) override {
    notes.push_back("intensity " + std::to_string(intensity));
  }
  void setColor(const KvCmEntityColor& color) override {
    notes.push_back("color " + std::to_string(color.color()));
  }
  void setShadowParameters(const KvGiShadowParameters& parameters) override {
    notes.push_back("shadow map " + std::to_string(parameters.shadowMapSize));
  }
  std::vector<std::string> notes;
};

class NotingDistantTraits : public NotingLightTraits<KvGiDistantLightTraits> {
 public:
  void setDirection(const KvGeVector3d& direction) override {
    notes.push_back("direction z " + std::to_string(direction.z));
  }
  void setIsSunlight(bool sunlight) override {
    notes.push_back("sunlight " + std::to_string(sunlight));
  }
  void setPhysicalIntensity(double candela) override {
    notes.push_back("candela " + std::to_string(candela));
  }
  void setLampColor(const KvGiLampColor&) override { notes.push_back("lamp colour"); }
};

// Point light traits: only the common values are noted.
class NotingPointTraits : public NotingLightTraits<KvGiPointLightTraits> {
 public:
  void setPosition(const KvGePoint3d&) override {}
  void setAttenuation(const KvGiLightAttenuation&) override {}
  void setPhysicalIntensity(double) override {}
  void setLampColor(const KvGiLampColor&) override {}
  void setHasTarget(bool) override {}
  void setTargetLocation(const KvGePoint3d&) override {}
};

class Sun : public KvDbStyleTest {
 protected:
  KvDbObjectId newSun(KvSmartPtr<KvDbSun> sun = KvSmartPtr<KvDbSun>()) {
    if (!sun) sun = KvDbSun::createInstance();
    return add(sun.get());
  }
  static KvSmartPtr<KvDbSun> open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbSun::cast(id.openOrThrow(mode).get());
  }
  void placeAt(double latitude, double longitude, int32_t timeZone, double north) {
    database->assignLATITUDE(latitude);
    database->assignLONGITUDE(longitude);
    database->assignTIMEZONE(timeZone);
    database->assignNORTHDIRECTION(north);
  }
  KvDbObjectId distinctSun() {
    const KvDbObjectId id = newSun();
    const auto sun = open(id, KvDb::openForWriting);
    sun->setOn(true);
    sun->setIntensity(0.75);
    sun->setSunColor(rgbColor(250, 200, 10));
    sun->setShadowParameters(distinctShadow());
    sun->setDateTime(dateAt(2456000, 9, 45));
    sun->setDaylightSaving(true);
    return id;
  }
};

TEST_F(Sun, RegistersItsClass) {
  KvRxClass* c = KvDbSun::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbSun"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"SUN"));
  EXPECT_EQ(c->applicationName(), KvString(u"SCENEOE"));
  uint16_t maintenance = 7;
  EXPECT_EQ(c->classVersion(&maintenance), 27);
  EXPECT_EQ(maintenance, 1);
  EXPECT_EQ(c->proxyBits(), 0x481);
  EXPECT_EQ(c->customBits(), 0x180u);
  EXPECT_TRUE(c->derivesFrom(KvDbObject::staticClass()));
  EXPECT_EQ(errorRaisedBy([] { KvDbSun::registerClass(); }), eExtendedError);
}

TEST_F(Sun, NewSunHoldsItsDefaults) {
  const auto sun = open(newSun());
  EXPECT_FALSE(sun->isOn());
  EXPECT_EQ(sun->intensity(), 1.0);
  EXPECT_TRUE(sun->sunColor().isRgb());
  EXPECT_EQ(sun->sunColor().entityColor().color(), 0xC2FFFFFFu);
  const KvGiShadowParameters shadow = sun->shadowParameters();
  EXPECT_TRUE(shadow.shadowsOn);
  EXPECT_EQ(shadow.shadowSoftness, 1);
  EXPECT_FALSE(shadow.shapeVisibility);
  EXPECT_EQ(shadow.shadowType, 2);
  EXPECT_EQ(shadow.shadowMapSize, 256);
  EXPECT_EQ(shadow.shadowSamples, 16);
  EXPECT_EQ(shadow.extendedLightShape, 4);
  EXPECT_EQ(sun->dateTime().julianDay(), 2455826u);
  EXPECT_EQ(sun->dateTime().msecPastMidnight(), 54000000u);
  int16_t month = 0, day = 0, year = 0;
  sun->dateTime().getDate(month, day, year);
  EXPECT_EQ(year * 10000 + month * 100 + day, 20110921);
  EXPECT_FALSE(sun->isDaylightSaving());
}

TEST_F(Sun, StepsOfThePositionMatchThePublishedCalculator) {
  // 21 September 2011, 15:00 universal time.
  const double jd = kvdbJulianDay(2011, 9, 21);
  EXPECT_EQ(jd, 2455825.5);
  const double t = (jd + 15.0 / 24.0 - 2451545.0) / 36525.0;
  EXPECT_NEAR(t, 0.1172108, 1e-7);
  const double l0 = kvdbSunMeanLongitude(t);
  const double m = 357.52911 + t * (35999.05029 - 0.0001537 * t);
  EXPECT_NEAR(kvdbEquationOfTime(t, l0, m), 6.8315, 1e-3);
  EXPECT_NEAR(kvdbSunDeclination(t, l0, kvdbSunEquationOfCenter(t, m)), 0.6805, 1e-3);
  // January and February count as months of the year before.
  EXPECT_EQ(kvdbJulianDay(2000, 1, 1), 2451544.5);
  EXPECT_EQ(kvdbJulianDay(2000, 3, 1) - kvdbJulianDay(2000, 2, 28), 2.0);
}

TEST_F(Sun, DefaultSunStandsWhereTheCalculatorPutsIt) {
  const struct {
    double latitude;
    double altitude;
    double azimuth;
  } cases[] = {{0.0, 43.305, -89.065}, {51.5, 25.891, -126.022}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.latitude);
    placeAt(c.latitude, 0.0, 0, 0.0);
    const auto sun = open(newSun());
    EXPECT_NEAR(sun->altitude(), c.altitude, 1e-3);
    EXPECT_NEAR(sun->azimuth(), c.azimuth, 1e-3);
    const KvGeVector3d d = sun->sunDirection();
    EXPECT_NEAR(d.length(), 1.0, 1e-12);
    EXPECT_NEAR(std::asin(d.z) * 180.0 / kPi, sun->altitude(), 1e-9);
    // An afternoon sun stands in the west.
    EXPECT_LT(d.x, 0.0);
  }
}

TEST_F(Sun, TimeZoneCodesMoveTheTimeOnlyByWholeAndHalfHours) {
  const KvDbDate local = dateAt(2455826, 12, 0);
  const struct {
    int32_t zone;
    bool daylightSaving;
    int64_t movedMinutes;
  } cases[] = {
      {5300, false, -330}, {5030, false, 0},    {5045, false, 0}, {-8000, false, 480},
      {14000, false, 0},   {-13000, false, 0},  {1000, true, 0},  {-5000, true, 240},
      {0, true, 60},       {-8300, false, 510},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    // The position of a local time equals that of the expected universal time in zone 0.
    KvDbDate universal = local;
    const int64_t ms = int64_t(local.msecPastMidnight()) + c.movedMinutes * 60000;
    universal.setJulianDayAndMs(local.julianDay(), uint32_t(ms));
    const KvDbSunAngles moved = kvdbSunPosition(local, c.daylightSaving, 10.0, 40.0, c.zone, 0.0);
    const KvDbSunAngles expected = kvdbSunPosition(universal, false, 10.0, 40.0, 0, 0.0);
    EXPECT_EQ(moved.azimuth, expected.azimuth);
    EXPECT_EQ(moved.altitude, expected.altitude);
  }
  // The day carries over midnight both ways.
  const KvDbDate late = kvdbSunLocalToUniversal(dateAt(2455826, 23, 0), -8000);
  EXPECT_EQ(late.julianDay(), 2455827u);
  EXPECT_EQ(late.msecPastMidnight(), 7u * 3600000u);
  const KvDbDate early = kvdbSunLocalToUniversal(dateAt(2455826, 2, 0), 5300);
  EXPECT_EQ(early.julianDay(), 2455825u);
  EXPECT_EQ(early.msecPastMidnight(), uint32_t((20 * 60 + 30) * 60000));
}

TEST_F(Sun, RefractionFollowsTheElevationBands) {
  const auto te = [](double a) { return std::tan(a * kPi / 180.0); };
  EXPECT_EQ(kvdbRefractionCorrection(90.0 - 86.0), 0.0);
  const double a10 = 10.0;
  EXPECT_NEAR(
      kvdbRefractionCorrection(90.0 - a10),
      (58.1 / te(a10) - 0.07 / std::pow(te(a10), 3) + 0.000086 / std::pow(te(a10), 5)) / 3600.0,
      1e-15);
  EXPECT_NEAR(kvdbRefractionCorrection(90.0 - 2.0),
              (1735.0 + 2.0 * (-518.2 + 2.0 * (103.4 + 2.0 * (-12.79 + 2.0 * 0.711)))) / 3600.0,
              1e-15);
  // Exactly -0.575 belongs to the band below the horizon.
  EXPECT_NEAR(kvdbRefractionCorrection(90.575), (-20.774 / te(-0.575)) / 3600.0, 1e-12);
}

TEST_F(Sun, SunAtThePoleStandsDueSouthAsMinus180) {
  EXPECT_EQ(kvdbSolarAzimuth(45.0, 0.0, 45.0, 0.0), 180.0);
  EXPECT_EQ(kvdbSolarAzimuth(-45.0, 0.0, -45.0, 0.0), 0.0);
  placeAt(90.0, 0.0, 0, 0.0);
  const auto sun = open(newSun());
  EXPECT_EQ(sun->azimuth(), -180.0);
}

TEST_F(Sun, DirectionAndAnglesConvertBothWays) {
  for (const double north : {0.0, 0.4, -2.0}) {
    for (const auto& [altitude, azimuth] :
         {std::pair{30.0, 45.0}, {-10.0, -120.0}, {80.0, 170.0}, {5.0, -5.0}}) {
      const KvGeVector3d v = kvdbSunDirectionVector(altitude, azimuth, north);
      EXPECT_NEAR(v.length(), 1.0, 1e-12);
      double az = 0.0, alt = 0.0;
      kvdbSunAnglesFromDirection(v, north, az, alt);
      EXPECT_NEAR(az, azimuth, 1e-9) << north;
      EXPECT_NEAR(alt, altitude, 1e-9) << north;
    }
  }
}

TEST_F(Sun, PositionIsComputedAgainOnlyWhenItsInputsChange) {
  placeAt(40.0, -75.0, -5000, 0.0);
  const KvDbObjectId id = newSun();
  const double first = open(id)->altitude();
  // The setters' values stand while nothing changes.
  {
    const auto sun = open(id, KvDb::openForWriting);
    EXPECT_EQ(sun->setAzimuth(3.5), eInvalidInput);
    EXPECT_EQ(sun->setAltitude(-1.6), eInvalidInput);
    EXPECT_EQ(sun->setAzimuth(1.0), eOk);
    EXPECT_EQ(sun->azimuth(), 1.0);
    EXPECT_EQ(sun->altitude(), first);
    const KvGeVector3d expected = kvdbSunDirectionVector(first, 1.0, 0.0);
    const KvGeVector3d d = sun->sunDirection();
    EXPECT_EQ(d.x, expected.x);
    EXPECT_EQ(d.y, expected.y);
    EXPECT_EQ(d.z, expected.z);
    EXPECT_EQ(sun->setAltitude(1.5), eOk);
    EXPECT_EQ(sun->altitude(), 1.5);
    EXPECT_EQ(sun->azimuth(), 1.0);
  }
  // A header variable, the date-time and the daylight saving flag each bring the computed
  // position back.
  database->assignNORTHDIRECTION(0.5);
  EXPECT_EQ(open(id)->altitude(), first);
  open(id, KvDb::openForWriting)->setAzimuth(0.5);
  open(id, KvDb::openForWriting)->setDaylightSaving(true);
  EXPECT_NE(open(id)->azimuth(), 0.5);
  const double saving = open(id)->altitude();
  open(id, KvDb::openForWriting)->setDateTime(dateAt(2455826, 8, 0));
  EXPECT_NE(open(id)->altitude(), saving);
}

TEST_F(Sun, SunOutsideADatabaseHasNoPosition) {
  const KvSmartPtr<KvDbSun> sun = KvDbSun::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { sun->azimuth(); }), eNoDatabase);
  EXPECT_EQ(errorRaisedBy([&] { sun->sunDirection(); }), eNoDatabase);
  EXPECT_EQ(errorRaisedBy([&] { sun->setSunDirection(KvGeVector3d(0, 1, 0)); }), eNoDatabase);
  // A refused value is refused before anything else.
  EXPECT_EQ(sun->setAzimuth(4.0), eInvalidInput);
}

TEST_F(Sun, SkySettingsTravelInTheExtensionDictionary) {
  placeAt(10.0, 20.0, 1000, 0.3);
  const KvDbObjectId id = newSun();
  // Without a record: the defaults and the sun's own direction.
  KvGiSkyParameters sky;
  sky.haze = 99.0;
  open(id)->fillSkyParameters(sky);
  KvGiSkyParameters expected;
  expected.sunDirection = open(id)->sunDirection();
  EXPECT_TRUE(sky == expected);
  EXPECT_FALSE(sky.illumination);
  EXPECT_EQ(sky.intensityFactor, 1.0);
  EXPECT_EQ(sky.haze, 0.0);
  EXPECT_EQ(sky.horizonHeight, 0.0);
  EXPECT_EQ(sky.horizonBlur, 0.1);
  EXPECT_EQ(sky.groundColor.color(), 0xC2808080u);
  EXPECT_EQ(sky.nightColor.color(), 0xC2010205u);
  EXPECT_FALSE(sky.aerialPerspective);
  EXPECT_EQ(sky.visibilityDistance, 10000.0);
  EXPECT_EQ(sky.diskScale, 4.0);
  EXPECT_EQ(sky.glowIntensity, 1.0);
  EXPECT_EQ(sky.diskIntensity, 1.0);
  EXPECT_EQ(sky.solarDiskSamples, 8);
  EXPECT_EQ(sky.redBlueShift, 0.0);
  EXPECT_EQ(sky.saturation, 1.0);
  // The record's own direction, before a sun fills it.
  const KvGeVector3d own = KvGiSkyParameters().sunDirection;
  EXPECT_EQ(own.x, 0.35);
  EXPECT_EQ(own.y, 1.0);
  EXPECT_EQ(own.z, -0.25);

  KvGiSkyParameters stored;
  stored.illumination = true;
  stored.intensityFactor = 1.5;
  stored.haze = 2.5;
  stored.horizonHeight = -0.25;
  stored.horizonBlur = 0.5;
  stored.groundColor = KvCmEntityColor(0xC2102030u);
  stored.nightColor = KvCmEntityColor(0xC2405060u);
  stored.aerialPerspective = true;
  stored.visibilityDistance = 500.0;
  stored.diskScale = 3.0;
  stored.glowIntensity = 0.5;
  stored.diskIntensity = 0.25;
  stored.solarDiskSamples = 4;
  stored.sunDirection = KvGeVector3d(0.0, -0.6, 0.8);
  stored.redBlueShift = 0.5;
  stored.saturation = 0.5;
  open(id, KvDb::openForWriting)->storeSkyParameters(stored);
  // Stored twice, the record is replaced.
  open(id, KvDb::openForWriting)->storeSkyParameters(stored);
  const KvGeVector3d direction = open(id)->sunDirection();
  EXPECT_NEAR(direction.y, -0.6, 1e-12);
  EXPECT_NEAR(direction.z, 0.8, 1e-12);
  KvGiSkyParameters read;
  open(id)->fillSkyParameters(read);
  KvGiSkyParameters want = stored;
  want.sunDirection = direction;
  want.redBlueShift = 0.0;
  want.saturation = 1.0;
  EXPECT_TRUE(read == want);

  // The record holds exactly the groups of the layout, in order.
  const KvDbObjectPtr sunObject = id.openOrThrow();
  const auto record = kvdbExtensionRecord(sunObject.get(), KvString(u"ADSK_XREC_SKYINFO"), false);
  ASSERT_NE(record.get(), nullptr);
  std::vector<int> codes;
  for (KvResBufPtr b = record->dataChain(database.get()); b; b = b->nextInChain())
    codes.push_back(b->groupCode());
  EXPECT_EQ(codes, (std::vector<int>{70, 40, 41, 42, 43, 62, 420, 291, 63, 421, 293, 71, 44, 45, 46,
                                     47, 72}));
}

TEST_F(Sun, SkyRecordOutOfOrderLeavesTheCallersRecord) {
  const KvDbObjectId id = newSun();
  const struct {
    const char* name;
    std::vector<int> codes;
  } cases[] = {
      {"other group after the ground colour", {70, 40, 41, 42, 43, 62, 420, 292}},
      {"cut short", {70, 40, 41, 42, 43, 62, 420, 291, 63, 421, 293, 71, 44}},
      {"missing haze", {70, 40, 42, 43, 62, 420, 291, 63, 421, 293, 71, 44, 45, 46, 47, 72}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvResBufPtr head, tail;
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(1, u"before"));
    for (const int code : c.codes) {
      KvResBufPtr item = KvResBuf::create(code);
      tail = kvdbAppendItem(head, tail, item);
    }
    {
      const KvDbObjectPtr sun = id.openOrThrow(KvDb::openForWriting);
      kvdbExtensionRecord(sun.get(), KvString(u"ADSK_XREC_SKYINFO"), true)
          ->storeResBufChain(head.get(), database.get());
    }
    KvGiSkyParameters sky;
    sky.haze = 42.0;
    sky.sunDirection = KvGeVector3d(1, 2, 3);
    open(id)->fillSkyParameters(sky);
    EXPECT_EQ(sky.haze, 42.0);
    EXPECT_EQ(sky.sunDirection.z, 3.0);
  }
}

TEST_F(Sun, SkyColourIndexOutOfRangeReadsAsByLayer) {
  const KvDbObjectId id = newSun();
  KvResBufPtr head, tail;
  for (const int code : {70, 40, 41, 42, 43, 62, 291, 63, 293, 71, 44, 45, 46, 47, 72}) {
    KvResBufPtr item = KvResBuf::create(code);
    if (code == 62) item = KvResBuf::createWithInt16(62, 300);
    if (code == 63) item = KvResBuf::createWithInt16(63, 5);
    tail = kvdbAppendItem(head, tail, item);
  }
  {
    const KvDbObjectPtr sun = id.openOrThrow(KvDb::openForWriting);
    kvdbExtensionRecord(sun.get(), KvString(u"ADSK_XREC_SKYINFO"), true)
        ->storeResBufChain(head.get(), database.get());
  }
  KvGiSkyParameters sky;
  open(id)->fillSkyParameters(sky);
  EXPECT_EQ(sky.groundColor.color(), uint32_t(KvCmEntityColor::kByLayer) << 24);
  EXPECT_EQ(sky.nightColor.color(), uint32_t(KvCmEntityColor::kByACI) << 24 | 5u);
}

TEST_F(Sun, DwgRecordsCarryEveryFieldInEachVersion) {
  const KvDbObjectId sourceId = distinctSun();
  const auto source = open(sourceId);
  for (const KvDb::DwgVersion version :
       {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
        KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(version);
    const KvDbObjectId copyId = newSun();
    copyDwg<KvDwgFileStream>(sourceId, copyId, version);
    const auto copy = open(copyId);
    EXPECT_EQ(copy->isOn(), source->isOn());
    EXPECT_EQ(copy->intensity(), source->intensity());
    // Files up to 2000 keep a colour as its index only.
    if (version >= KvDb::kDwgAC1018)
      EXPECT_EQ(copy->sunColor().entityColor(), source->sunColor().entityColor());
    else
      EXPECT_EQ(copy->sunColor().indexValue(), source->sunColor().indexValue());
    EXPECT_TRUE(copy->shadowParameters() == source->shadowParameters());
    EXPECT_EQ(copy->dateTime(), source->dateTime());
    EXPECT_EQ(copy->isDaylightSaving(), source->isDaylightSaving());
  }
}

TEST_F(Sun, DamagedDwgFieldsAreNotTaken) {
  // A class version of 0 ends the record: the rest keeps its values.
  const KvDbObjectId zero = newSun(KvSmartPtr<KvDbSun>(new ZeroVersionSun(), kvAdopt));
  KvDbObjectId copyId = newSun();
  copyDwg<KvDwgFileStream>(zero, copyId, KvDb::kDwgAC1032);
  EXPECT_FALSE(open(copyId)->isOn());
  EXPECT_EQ(open(copyId)->intensity(), 1.0);
  // A map size of 300 is not taken; the fields around it are.
  const KvDbObjectId odd = newSun(KvSmartPtr<KvDbSun>(new OddMapSizeSun(), kvAdopt));
  copyId = newSun();
  copyDwg<KvDwgFileStream>(odd, copyId, KvDb::kDwgAC1032);
  const auto copy = open(copyId);
  EXPECT_EQ(copy->shadowParameters().shadowMapSize, 256);
  EXPECT_EQ(copy->shadowParameters().shadowSoftness, 3);
  EXPECT_EQ(copy->shadowParameters().shadowType, 0);
  EXPECT_EQ(copy->intensity(), 2.5);
  EXPECT_TRUE(copy->isDaylightSaving());
  EXPECT_EQ(copy->dateTime(), dateAt(2455000, 10, 30));
}

TEST_F(Sun, DxfRecordsCarryEveryField) {
  const KvDbObjectId sourceId = distinctSun();
  const std::string text = writeDxf(sourceId, KvDb::kDwgAC1032);
  std::vector<int> codes = codesOf(groupsAfterMarker(text, "AcDbSun"));
  EXPECT_EQ(codes, (std::vector<int>{90, 290, 63, 421, 40, 291, 91, 92, 292, 70, 71, 280}));
  const KvDbObjectId copyId = newSun();
  ASSERT_EQ(readDxf(copyId, text, KvDb::kDwgAC1032), eOk);
  const auto source = open(sourceId);
  const auto copy = open(copyId);
  EXPECT_EQ(copy->isOn(), source->isOn());
  EXPECT_EQ(copy->intensity(), source->intensity());
  EXPECT_EQ(copy->sunColor().entityColor(), source->sunColor().entityColor());
  EXPECT_TRUE(copy->shadowParameters() == source->shadowParameters());
  EXPECT_EQ(copy->dateTime(), source->dateTime());
  EXPECT_EQ(copy->isDaylightSaving(), source->isDaylightSaving());
}

TEST_F(Sun, DamagedDxfGroupsAreNotTaken) {
  const auto record = [](const std::string& groups) {
    return "0\nSUN\n5\n1F0\n100\nAcDbSun\n" + groups + "0\nEOF\n";
  };
  const struct {
    const char* name;
    std::string groups;
    uint16_t mapSize;
    uint32_t day;
    uint32_t ms;
    double intensity;
  } cases[] = {
      {"map size no power of two", "71\n100\n40\n3.0\n", 256, 2455826, 54000000, 3.0},
      {"map size too large", "71\n8192\n", 256, 2455826, 54000000, 1.0},
      {"map size taken", "71\n64\n", 64, 2455826, 54000000, 1.0},
      {"time past the day", "91\n2455000\n92\n90000000\n", 256, 2455000, 86399999, 1.0},
      {"negative day and time", "91\n-5\n92\n-1\n", 256, 2455826, 54000000, 1.0},
      {"groups in another order, unknown ones skipped", "999\nnote\n40\n0.5\n90\n7\n", 256, 2455826,
       54000000, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = newSun();
    ASSERT_EQ(readDxf(id, record(c.groups), KvDb::kDwgAC1032), eOk);
    const auto sun = open(id);
    EXPECT_EQ(sun->shadowParameters().shadowMapSize, c.mapSize);
    EXPECT_EQ(sun->dateTime().julianDay(), c.day);
    EXPECT_EQ(sun->dateTime().msecPastMidnight(), c.ms);
    EXPECT_EQ(sun->intensity(), c.intensity);
  }
  // Without its marker nothing of the record is read.
  const KvDbObjectId id = newSun();
  ASSERT_EQ(readDxf(id, "0\nSUN\n5\n1F1\n100\nAcDbOther\n40\n5.0\n0\nEOF\n", KvDb::kDwgAC1032),
            eOk);
  EXPECT_EQ(open(id)->intensity(), 1.0);
}

TEST_F(Sun, OlderSavesMarkOrDropTheSun) {
  const struct {
    KvDb::DwgVersion version;
    int32_t format;
    bool erased;
    bool marked;
  } cases[] = {
      {KvDb::kDwgAC1009, 0, true, false},  {KvDb::kDwgAC1015, 1, true, false},
      {KvDb::kDwgAC1018, 1, true, false},  {KvDb::kDwgAC1015, 0, false, true},
      {KvDb::kDwgAC1018, 0, false, true},  {KvDb::kDwgAC1018, 2, true, false},
      {KvDb::kDwgAC1021, 0, false, false}, {KvDb::kDwgAC1021, 1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.format));
    const KvDbObjectId id = newSun();
    {
      const auto sun = open(id, KvDb::openForWriting);
      KvDbObjectImpl::of(sun.get())->downgradeForSave(sun.get(), c.format, c.version);
      // Once per save.
      KvDbObjectImpl::of(sun.get())->downgradeForSave(sun.get(), c.format, c.version);
    }
    EXPECT_EQ(id.objectErased(), c.erased);
    if (c.erased) continue;
    const auto sun = open(id, KvDb::openForWriting);
    const KvResBufPtr xdata = sun->xDataFor(KvString(u"ACAD"));
    if (!c.marked) {
      EXPECT_EQ(xdata.get(), nullptr);
      continue;
    }
    std::vector<std::string> items;
    for (KvResBufPtr b = xdata; b; b = b->nextInChain())
      items.push_back(
          std::to_string(b->groupCode()) + " " +
          (b->groupCode() == 1070 ? std::to_string(b->int16Value()) : b->stringValue().toAnsi()));
    EXPECT_EQ(items,
              (std::vector<std::string>{"1001 ACAD", "1000 AcDbSavedByObjectVersion", "1070 0"}));
    // Loading such a file takes the note away again.
    KvDbObjectImpl::of(sun.get())->upgradeAfterLoad(sun.get(), 0, c.version);
    const KvResBufPtr after = sun->xDataFor(KvString(u"ACAD"));
    for (KvResBufPtr b = after; b; b = b->nextInChain())
      EXPECT_NE(b->groupCode(), 1070);
  }
}

TEST_F(Sun, HandsItselfToLightTraitsAsSunlight) {
  placeAt(51.5, 0.0, 0, 0.0);
  const KvDbObjectId id = distinctSun();
  const auto sun = open(id);
  KvStaticRxObject<NotingDistantTraits> distant;
  EXPECT_EQ(sun->onApplyTraits(&distant), 0u);
  EXPECT_EQ(distant.notes,
            (std::vector<std::string>{"on 1", "color " + std::to_string(0xC2FAC80Au),
                                      "intensity 0.750000", "shadow map 1024", "sunlight 1",
                                      "direction z " + std::to_string(sun->sunDirection().z)}));
  // Light traits of another kind than a distant light's are refused after the common values.
  KvStaticRxObject<NotingPointTraits> point;
  EXPECT_EQ(errorRaisedBy([&] { sun->onApplyTraits(&point); }), eNotThatKindOfClass);
  EXPECT_EQ(point.notes.size(), 4u);
  // Traits that take no light values get nothing.
  EXPECT_EQ(sun->onApplyTraits(nullptr), 0u);
  // The graphics system sorts it with the distant lights.
  const KvSmartPtr<KvDbLight> distantLight = KvDbLight::createInstance();
  KvDbLightValues values;
  values.lightType = KvDbLightValues::kDistantLight;
  distantLight->setValues(values);
  EXPECT_EQ(int(sun->drawableKind()), int(distantLight->drawableKind()));
  EXPECT_EQ(int(sun->drawableKind()), 1);
}

TEST_F(Sun, ViewRecordsConvertTheirSunWithThem) {
  const auto addView = [&](const char16_t* name) {
    const KvSmartPtr<KvDbViewTableRecord> view = KvDbViewTableRecord::createInstance();
    view->putName(KvString(name));
    const KvDbObjectId id =
        KvDbSymbolTable::cast(database->viewTableId().openOrThrow(KvDb::openForWriting).get())
            ->addRecord(view.get());
    const KvDbObjectId sun = KvSmartPtr<KvDbViewTableRecord>::queryFrom(
                                 id.openOrThrow(KvDb::openForWriting).get())
                                 ->attachSun(KvDbSun::createInstance().get());
    return std::pair{id, sun};
  };
  const auto convert = [](KvDbObjectId id, int32_t format, KvDb::DwgVersion version, bool save) {
    const KvDbObjectPtr record = id.openOrThrow(KvDb::openForWriting);
    if (save)
      KvDbObjectImpl::of(record.get())->downgradeForSave(record.get(), format, version);
    else
      KvDbObjectImpl::of(record.get())->upgradeAfterLoad(record.get(), format, version);
  };
  const auto notes = [](KvDbObjectId sun) {
    int count = 0;
    for (KvResBufPtr b = sun.openOrThrow()->xDataFor(KvString(u"ACAD")); b; b = b->nextInChain())
      count += b->groupCode() == 1000 && b->stringValue() == KvString(u"AcDbSavedByObjectVersion");
    return count;
  };
  // A 2004 DWG save marks the sun and the record's round-trip data holds it; the load gives it
  // back unmarked.
  const auto [view, sun] = addView(u"Dawn");
  convert(view, 0, KvDb::kDwgAC1018, true);
  EXPECT_EQ(notes(sun), 1);
  EXPECT_NE(sun.openOrThrow()->ownerObjectId(), view);
  // Objects made in memory count as converted after loading; a load clears the marks.
  sun.stub()->clearFlags(KvDbStubFlags::kConvertedAfterLoad);
  convert(view, 0, KvDb::kDwgAC1018, false);
  EXPECT_EQ(notes(sun), 0);
  EXPECT_EQ(sun.openOrThrow()->ownerObjectId(), view);
  // An ASCII DXF file of 2004 holds no sun.
  const auto [dxfView, dxfSun] = addView(u"Dusk");
  convert(dxfView, 1, KvDb::kDwgAC1018, true);
  EXPECT_TRUE(dxfSun.objectErased());
}

TEST_F(Sun, ViewportRecordAuditGivesARecordAFreshSunForAnotherObject) {
  const KvSmartPtr<KvDbViewportTableRecord> fresh = KvDbViewportTableRecord::createInstance();
  fresh->putName(KvString(u"Sunny"));
  const KvDbObjectId id =
      KvDbSymbolTable::cast(database->viewportTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(fresh.get());
  const auto record = [&](KvDb::OpenMode mode = KvDb::openForReading) {
    return KvSmartPtr<KvDbViewportTableRecord>::queryFrom(id.openOrThrow(mode).get());
  };
  // A record with a sun of its class passes without a note.
  record(KvDb::openForWriting)->attachSun(KvDbSun::createInstance().get());
  {
    KeepingAudit audit;
    audit.setFixErrors(true);
    record(KvDb::openForWriting)->auditObject(audit);
    EXPECT_EQ(audit.numErrors(), 0);
    EXPECT_EQ(audit.errors, std::vector<std::string>());
    EXPECT_EQ(audit.notes, std::vector<std::string>());
  }
  const KvDbObjectId odd =
      record(KvDb::openForWriting)->attachSun(KvDbXrecord::createInstance().get());
  for (const bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    KeepingAudit audit;
    audit.setFixErrors(fixing);
    if (fixing)
      record(KvDb::openForWriting)->auditObject(audit);
    else
      record()->auditObject(audit);
    EXPECT_EQ(audit.numErrors(), 1);
    EXPECT_EQ(audit.numFixes(), fixing ? 1 : 0);
    ASSERT_EQ(audit.errors.size(), 1u);
    EXPECT_NE(audit.errors[0].find("Invalid class type of"), std::string::npos) << audit.errors[0];
    EXPECT_EQ(audit.notes, std::vector<std::string>());
    EXPECT_EQ(odd.objectErased(), fixing);
    const KvDbObjectId now = record()->fetchSunId();
    EXPECT_EQ(now == odd, !fixing);
    const KvDbObjectPtr sun = now.openOrThrow();
    EXPECT_EQ(sun->ownerObjectId(), id);
    EXPECT_EQ(KvSmartPtr<KvDbSun>::queryFrom(sun.get()).get() != nullptr, fixing);
  }
  // Repaired, the record passes.
  KeepingAudit again;
  again.setFixErrors(true);
  record(KvDb::openForWriting)->auditObject(again);
  EXPECT_EQ(again.numErrors(), 0);
}

}  // namespace

}  // namespace kvdbsuntest
