// The geographic location's hand-overs to the coordinate-system services: the definition's older
// and current forms around files, the settling of older files' locations after loading, and the
// local frame and transformers of the approximation. The services are recording fakes attached
// as a coordinate-system module attaches its extensions.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KvDbExtensionRecords.h"
#include "KvDbGeoCoordinateSystem.h"
#include "KvDbGeoData.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectsFilingTest.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"

namespace kvdbgeodataconversiontest {

namespace {

// A projected system "UTM" whose units are metres.
class FakeSystem : public KvStaticRxObject<KvDbGeoCoordinateSystem> {
 public:
  KvResult id(KvString& id) const override {
    id = KvString(u"UTM");
    return eOk;
  }
  KvResult olderDefinition(KvString& definition) const override {
    definition = KvString(u"older form");
    return eOk;
  }
  KvResult currentDefinition(KvString& definition) const override {
    definition = KvString(u"current form");
    return eOk;
  }
  KvResult unitKind(int32_t& kind) const override {
    kind = unitKindAnswer;
    return eOk;
  }
  KvResult unitFactor(double& factor) const override {
    factor = 1.0;
    return eOk;
  }
  int32_t unitKindAnswer = 1;
};

class FakeSystems : public KvStaticRxObject<KvDbGeoCoordinateSystemPE> {
 public:
  KvResult create(const KvString& text,
                  KvSmartPtr<KvDbGeoCoordinateSystem>& created) const override {
    asked.push_back(text.toAnsi());
    created = KvSmartPtr<KvDbGeoCoordinateSystem>(&system);
    return eOk;
  }
  mutable std::vector<std::string> asked;
  mutable FakeSystem system;
};

// UTM metres (x, y) lie at longitude 10 + x / 1000 and latitude 50 + y / 1000.
class FakeTransformers : public KvStaticRxObject<KvDbGeoCoordinateSystemTransformerPE> {
 public:
  KvResult transformPoint(const KvString& source, const KvString& target, const KvGePoint3d& p,
                          KvGePoint3d& out) const override {
    if (source == KvString(u"UTM") && target == KvString(u"LL84")) {
      out = KvGePoint3d(10 + p.x / 1000, 50 + p.y / 1000, p.z);
      return eOk;
    }
    if (source == KvString(u"LL84") && target == KvString(u"UTM")) {
      out = KvGePoint3d((p.x - 10) * 1000, (p.y - 50) * 1000, p.z);
      return eOk;
    }
    return eInvalidInput;
  }
  KvResult transformPoints(const KvString&, const KvString&, const KvGePoint3d*, int32_t,
                           KvGePoint3d*) const override {
    return eNotImplementedYet;
  }
  KvResult createTransformer(const KvString& source, const KvString& target,
                             KvSmartPtr<KvDbGeoCoordinateSystemTransformer>& made) const override {
    made = KvSmartPtr<KvDbGeoCoordinateSystemTransformer>(&transformer);
    transformers.push_back(std::string(source.toAnsi()) + ">" + target.toAnsi());
    return eOk;
  }
  mutable std::vector<std::string> transformers;
  mutable KvStaticRxObject<KvDbGeoCoordinateSystemTransformer> transformer;
};

class GeoConversion : public KvDbObjectsFilingTest {
 protected:
  void TearDown() override {
    detach();
    KvDbObjectsFilingTest::TearDown();
  }
  void attach() {
    KvDbGeoCoordinateSystem::staticClass()->addExtension(KvDbGeoCoordinateSystemPE::staticClass(),
                                                         &systems);
    KvDbGeoCoordinateSystemTransformer::staticClass()->addExtension(
        KvDbGeoCoordinateSystemTransformerPE::staticClass(), &transformers);
    attached = true;
  }
  void detach() {
    if (!attached) return;
    KvDbGeoCoordinateSystem::staticClass()->removeExtension(
        KvDbGeoCoordinateSystemPE::staticClass());
    KvDbGeoCoordinateSystemTransformer::staticClass()->removeExtension(
        KvDbGeoCoordinateSystemTransformerPE::staticClass());
    attached = false;
  }
  KvSmartPtr<KvDbGeoData> newGeoData(int16_t type, const KvChar* definition) {
    const KvSmartPtr<KvDbGeoData> geo = KvDbGeoData::createInstance();
    database->addObject(geo.get());
    geo->putCoordinateType(type);
    geo->setCoordinateSystem(KvString(definition));
    return geo;
  }
  static void upgrade(KvDbGeoData* geo, KvDb::DwgVersion version) {
    KvDbObjectImpl::of(geo)->upgradeAfterLoad(geo, 0, version);
  }
  static bool isIdentity(const KvGeMatrix3d& m) { return m.isEqualTo(KvGeMatrix3d()); }

  FakeSystems systems;
  FakeTransformers transformers;
  bool attached = false;
};

// Files up to 2010 hold the older form of the definition: a save for them asks the services for
// it and a load from them for the current form; later files and a program without the services
// keep the definition as it is.
TEST_F(GeoConversion, TheDefinitionTakesTheFormOfTheFileVersion) {
  const struct {
    const char* name;
    bool saving;
    KvDb::DwgVersion version;
    bool services;
    const char* expected;
  } cases[] = {
      {"save 2010", true, KvDb::kDwgAC1024, true, "older form"},
      {"save 2007", true, KvDb::kDwgAC1021, true, "older form"},
      {"save 2013", true, KvDb::kDwgAC1027, true, "given"},
      {"save 2010 without services", true, KvDb::kDwgAC1024, false, "given"},
      {"load 2010", false, KvDb::kDwgAC1024, true, "current form"},
      {"load 2013", false, KvDb::kDwgAC1027, true, "given"},
      {"load 2010 without services", false, KvDb::kDwgAC1024, false, "given"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.services) attach();
    const KvSmartPtr<KvDbGeoData> geo = newGeoData(0, u"given");
    if (c.saving)
      KvDbObjectImpl::of(geo.get())->downgradeForSave(geo.get(), 0, c.version);
    else
      upgrade(geo.get(), c.version);
    EXPECT_EQ(std::string(geo->coordinateSystem().toAnsi()), c.expected);
    detach();
  }
}

// A 2007 file keeps the coordinate type in a round-trip record; a record that does not hold it
// ends the settling there, before the approximation is worked out.
TEST_F(GeoConversion, AnOlderFileTakesItsCoordinateTypeFromTheRoundTripRecord) {
  enum Record { kNone, kCoordinateType, kOther };
  const struct {
    const char* name;
    Record record;
    int16_t type;
    bool approximated;
  } cases[] = {
      {"no record", kNone, 0, true},
      {"coordinate type", kCoordinateType, 3, true},
      {"other record", kOther, 0, false},
  };
  attach();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbGeoData> geo = newGeoData(0, u"");
    geo->putReferencePoint(KvGePoint3d(7, 40, 0));
    if (c.record != kNone) {
      geo->ensureExtensionDictionary();
      const KvResBufPtr head = KvResBuf::createWithString(
          102, c.record == kCoordinateType ? u"COORDINATE_TYPE" : u"OTHER_VALUE");
      head->linkNext(KvResBuf::newWithInt32(90, 3).get());
      kvdbExtensionRecord(geo.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), true)
          ->storeResBufChain(head.get(), database.get());
    }
    upgrade(geo.get(), KvDb::kDwgAC1021);
    EXPECT_EQ(geo->coordinateType(), c.type);
    EXPECT_EQ(geo->approximationMatrix().entry[1][3], c.approximated ? 40.0 : 0.0);
  }
}

// Type 1 whose design point the system places on the reference point is a type 2 location; a
// reference point that the header's latitude and longitude repeat needs no definition.
TEST_F(GeoConversion, ATypeOneLocationSettlesAgainstItsSystemAndTheHeader) {
  const struct {
    const char* name;
    KvGePoint3d design, reference;
    double latitude, longitude;
    int16_t type;
    const char* definition;
  } cases[] = {
      {"design point on the reference point", {5000, 7000, 0}, {15, 57, 0}, 0, 0, 2, "utm"},
      {"reference point in the header", {1, 2, 0}, {15, 57, 0}, 57, 15, 1, ""},
      {"neither", {1, 2, 0}, {15, 57, 0}, 30, 20, 1, "utm"},
  };
  attach();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database->assignLATITUDE(c.latitude);
    database->assignLONGITUDE(c.longitude);
    const KvSmartPtr<KvDbGeoData> geo = newGeoData(1, u"utm");
    geo->setDesignPoint(c.design);
    geo->putReferencePoint(c.reference);
    upgrade(geo.get(), KvDb::kDwgAC1032);
    EXPECT_EQ(geo->coordinateType(), c.type);
    EXPECT_EQ(std::string(geo->coordinateSystem().toAnsi()), c.definition);
    EXPECT_TRUE(geo->referencePoint().isEqualTo(c.reference));
  }
}

// A 2007 file of an early maintenance version kept the location in the header: latitude,
// longitude and north direction come from there.
TEST_F(GeoConversion, AnEarly2007FileTakesTheLocationFromTheHeader) {
  attach();
  database->assignLATITUDE(47.25);
  database->assignLONGITUDE(8.5);
  database->assignNORTHDIRECTION(0.3);
  const KvSmartPtr<KvDbGeoData> written = newGeoData(0, u"");
  written->putReferencePoint(KvGePoint3d(1, 2, 0));
  const KvArray<uint8_t> record = writeDwg(written->id(), KvDb::kDwgAC1021);
  const KvDbObjectId id = readDwg(KvDbGeoData::staticClass(), record, KvDb::kDwgAC1021);
  const KvSmartPtr<KvDbGeoData> geo = KvDbGeoData::cast(id.openOrThrow(KvDb::openForWriting).get());
  ASSERT_LT(geo->fileMaintenanceVersion(), 45);
  upgrade(geo.get(), KvDb::kDwgAC1021);
  EXPECT_TRUE(geo->referencePoint().isEqualTo(KvGePoint3d(8.5, 47.25, 0)));
  EXPECT_NEAR(geo->northDirection().x, std::sin(0.3), 1e-12);
  EXPECT_NEAR(geo->northDirection().y, std::cos(0.3), 1e-12);
}

// The local frame maps the drawing's axes at the design point, scaled by the units, onto the
// system's east, north and up at the reference point; the drawing's north turns the frame. The
// approximation is anchored at the reference point's longitude and latitude, and both
// transformers are made.
TEST_F(GeoConversion, TheLocalFrameAndTransformersComeFromTheServices) {
  const KvGePoint3d design(2, 3, 0);
  const KvGePoint3d reference(5000, 7000, 0);
  const struct {
    const char* name;
    int32_t unitKind;
    KvGeVector2d north;
    // Where design + (1,0,0) and design + (0,1,0) land.
    KvGePoint3d alongX, alongY;
  } cases[] = {
      {"north up", 1, {0, 1}, {5002, 7000, 0}, {5000, 7002, 0}},
      {"north to the east", 1, {1, 0}, {5000, 7002, 0}, {4998, 7000, 0}},
      {"unit kind without frame", 55, {0, 1}, {3, 3, 0}, {2, 4, 0}},
  };
  attach();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    systems.system.unitKindAnswer = c.unitKind;
    transformers.transformers.clear();
    const KvSmartPtr<KvDbGeoData> geo = newGeoData(1, u"utm");
    geo->setDesignPoint(design);
    geo->putReferencePoint(reference);
    geo->setHorizontalUnits(6, 2.0);
    ASSERT_EQ(geo->putNorthDirection(c.north), eOk);
    EXPECT_EQ(geo->updateTransforms(), eOk);
    const KvGeMatrix3d frame = geo->localFrameMatrix();
    const bool framed = c.unitKind != 55;
    EXPECT_EQ(isIdentity(frame), !framed);
    EXPECT_TRUE((frame * design).isEqualTo(framed ? reference : design));
    EXPECT_TRUE((frame * (design + KvGeVector3d(1, 0, 0))).isEqualTo(c.alongX));
    EXPECT_TRUE((frame * (design + KvGeVector3d(0, 1, 0))).isEqualTo(c.alongY));
    if (framed) EXPECT_TRUE((frame * geo->inverseLocalFrameMatrix()).isEqualTo(KvGeMatrix3d()));
    // Anchored at longitude 15, latitude 57 with the frame, at the reference point without.
    const KvGeMatrix3d approximation = geo->approximationMatrix();
    EXPECT_DOUBLE_EQ(approximation.entry[0][3], framed ? 15.0 : 5000.0);
    EXPECT_DOUBLE_EQ(approximation.entry[1][3], framed ? 57.0 : 7000.0);
    EXPECT_EQ(transformers.transformers, (std::vector<std::string>{"LL84>UTM", "UTM>LL84"}));
  }
}


// In an early 2007 file a grid location that its system places elsewhere than the header says
// loses its definition and keeps its own reference point; one the header agrees with takes the
// header's latitude and longitude.
TEST_F(GeoConversion, AnEarly2007GridLocationIsCheckedAgainstTheHeader) {
  const struct {
    const char* name;
    double latitude, longitude, north;
    const char* definition;
    KvGePoint3d reference;
  } cases[] = {
      {"header elsewhere", 47.25, 8.5, 0.3, "", {5000, 7000, 0}},
      {"header agrees", 57, 15, 0, "current form", {15, 57, 0}},
  };
  attach();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database->assignLATITUDE(c.latitude);
    database->assignLONGITUDE(c.longitude);
    database->assignNORTHDIRECTION(c.north);
    const KvSmartPtr<KvDbGeoData> written = newGeoData(1, u"utm");
    written->setDesignPoint(KvGePoint3d(1, 2, 0));
    written->putReferencePoint(KvGePoint3d(5000, 7000, 0));
    const KvDbObjectId id =
        readDwg(KvDbGeoData::staticClass(), writeDwg(written->id(), KvDb::kDwgAC1021),
                KvDb::kDwgAC1021);
    const KvSmartPtr<KvDbGeoData> geo =
        KvDbGeoData::cast(id.openOrThrow(KvDb::openForWriting).get());
    ASSERT_LT(geo->fileMaintenanceVersion(), 45);
    upgrade(geo.get(), KvDb::kDwgAC1021);
    EXPECT_EQ(geo->coordinateType(), 1);
    EXPECT_EQ(std::string(geo->coordinateSystem().toAnsi()), c.definition);
    EXPECT_TRUE(geo->referencePoint().isEqualTo(c.reference));
    EXPECT_NEAR(geo->northDirection().x, std::sin(c.north), 1e-12);
  }
}

}  // namespace

}  // namespace kvdbgeodataconversiontest
