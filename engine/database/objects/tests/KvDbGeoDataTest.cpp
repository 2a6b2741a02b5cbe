#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbGeoData.h"
#include "KvDbGeoDataAccess.h"
#include "KvDbObjectsFilingTest.h"
#include "KvError.h"
#include "KvRxClass.h"

namespace kvdbgeodatatest {

namespace {

KvString lettersOf(int length) {
  KvString s;
  for (int i = 0; i < length; ++i)
    s += KvChar(u'a' + i % 26);
  return s;
}

// A GEODATA whose DWG record states another object version.
class OtherVersionGeoData : public KvDbGeoData {
 public:
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    filer.writeInt32(4);
  }
};

// A GEODATA whose DWG mesh has a face naming a point that is not there.
class BadFaceGeoData : public KvDbGeoData {
 public:
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    filer.writeInt32(3);
    filer.writeSoftPointerRef(KvDbObjectId());
    filer.writeInt16(0);
    for (int i = 0; i < 2; ++i)
      filer.writePoint3d(KvGePoint3d(0, 0, 0));
    filer.writeDouble(1);
    filer.writeInt32(6);
    filer.writeDouble(1);
    filer.writeInt32(6);
    filer.writeVector3d(KvGeVector3d(0, 0, 1));
    filer.writeVector2d(KvGeVector2d(0, 1));
    filer.writeInt32(3);
    filer.writeDouble(1);
    filer.writeBool(false);
    filer.writeDouble(0);
    filer.writeDouble(0);
    for (int i = 0; i < 5; ++i)
      filer.writeString(KvString());
    filer.writeInt32(3);
    for (int i = 0; i < 3; ++i) {
      filer.writePoint2d(KvGePoint2d(i, 0));
      filer.writePoint2d(KvGePoint2d(0, i));
    }
    filer.writeInt32(1);
    for (int32_t index : {0, 1, 3})
      filer.writeInt32(index);
  }
};

class GeoData : public KvDbObjectsFilingTest {
 protected:
  KvDbObjectId addGeoData(const KvString& definition = KvString()) {
    const auto geo = KvDbGeoData::createInstance();
    geo->setCoordinateSystem(definition);
    return database->addObject(geo.get());
  }
  void setNorth(KvDbObjectId id, const KvGeVector2d& north) {
    ASSERT_EQ(
        KvDbGeoData::cast(id.openOrThrow(KvDb::openForWriting).get())->putNorthDirection(north),
        eOk);
  }
  static KvGeVector2d northOf(KvDbObjectId id) {
    return KvDbGeoData::cast(id.openOrThrow().get())->northDirection();
  }
};

TEST_F(GeoData, DefinitionIsFiledInPiecesOf250Characters) {
  struct Case {
    int length;
    std::vector<std::pair<int, int>> pieces;  // group code, characters
  };
  const Case cases[] = {{250, {{301, 250}}},
                        {251, {{303, 250}, {301, 1}}},
                        {501, {{303, 250}, {303, 250}, {301, 1}}},
                        {0, {{301, 0}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const KvString definition = lettersOf(c.length);
    for (KvDb::DwgVersion version : {KvDb::kDwgAC1021, KvDb::kDwgAC1032}) {
      const std::string text = writeDxf(addGeoData(definition), version);
      std::vector<std::pair<int, int>> pieces;
      for (const auto& [code, value] : dxfGroups(text))
        if (code == 301 || (code == 303 && !value.empty()))
          pieces.emplace_back(code, int(value.size()));
      EXPECT_EQ(pieces, c.pieces);
      const auto loaded =
          KvDbGeoData::cast(loadDxf(text, version, false, KvDbGeoData::staticClass()).get());
      ASSERT_TRUE(loaded);
      EXPECT_EQ(ascii(loaded->coordinateSystem()), ascii(definition));
    }
  }
}

TEST_F(GeoData, ObjectVersionFollowsTheFileVersion) {
  const KvDbObjectId id = addGeoData();
  for (KvDb::DwgVersion version : dwgVersions()) {
    SCOPED_TRACE(int(version));
    const int expected = version <= KvDb::kDwgAC1021 ? 1 : version <= KvDb::kDwgAC1024 ? 2 : 3;
    const Groups groups = subclassGroups(dxfGroups(writeDxf(id, version)), "AcDbGeoData");
    ASSERT_GE(groups.size(), 2u);
    EXPECT_EQ(groups[1], std::make_pair(90, std::to_string(expected)));
    // Only version 1 carries the "CIVIL3D_DATA_BEGIN" block.
    bool block = false;
    for (const auto& g : groups)
      block |= g == std::make_pair(3, std::string("CIVIL3D_DATA_BEGIN"));
    EXPECT_EQ(block, expected == 1);
  }
}

TEST_F(GeoData, NorthDirectionKeepsItsSideThroughVersionOne) {
  const KvGeVector2d norths[] = {{-1, 0}, {1, 0}, {0, -1}, {0.6, -0.8}, {-0.6, 0.8}};
  for (const KvGeVector2d& north : norths) {
    SCOPED_TRACE(std::to_string(north.x) + "," + std::to_string(north.y));
    const KvDbObjectId id = addGeoData();
    setNorth(id, north);
    const KvDbObjectId dwg =
        readDwg(KvDbGeoData::staticClass(), writeDwg(id, KvDb::kDwgAC1021), KvDb::kDwgAC1021);
    const auto dxf = KvDbGeoData::cast(
        loadDxf(writeDxf(id, KvDb::kDwgAC1021), KvDb::kDwgAC1021, false, KvDbGeoData::staticClass())
            .get());
    ASSERT_TRUE(dxf);
    for (const KvGeVector2d& back : {northOf(dwg), dxf->northDirection()}) {
      EXPECT_NEAR(back.x, north.x, 1e-9);
      EXPECT_NEAR(back.y, north.y, 1e-9);
    }
  }
}

TEST_F(GeoData, ZeroNorthDirectionIsRefused) {
  const KvDbObjectId id = addGeoData();
  const auto geo = KvDbGeoData::cast(id.openOrThrow(KvDb::openForWriting).get());
  EXPECT_EQ(geo->putNorthDirection(KvGeVector2d(0, 0)), eInvalidInput);
  EXPECT_EQ(geo->northDirection().y, 1.0);
  EXPECT_EQ(geo->putNorthDirection(KvGeVector2d(0, -4)), eOk);
  EXPECT_EQ(geo->northDirection().y, -1.0);
}

TEST_F(GeoData, ObjectVersionFourIsKeptAsProxy) {
  const auto other = KvSmartPtr<KvDbGeoData>(new OtherVersionGeoData(), kvAdopt);
  const KvArray<uint8_t> record = writeDwg(database->addObject(other.get()), KvDb::kDwgAC1032);
  try {
    readDwg(KvDbGeoData::staticClass(), record, KvDb::kDwgAC1032);
    ADD_FAILURE() << "version 4 read";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eMakeMeProxy);
  }
  Groups groups = dxfGroups(writeDxf(addGeoData(), KvDb::kDwgAC1032));
  for (auto& g : groups)
    if (g == std::make_pair(90, std::string("3"))) g.second = "4";
  EXPECT_EQ(readDxfInto(addGeoData(), dxfText(groups), KvDb::kDwgAC1032), eMakeMeProxy);
}

TEST_F(GeoData, DxfWithoutObjectVersionIsABadGroupCode) {
  Groups groups = dxfGroups(writeDxf(addGeoData(), KvDb::kDwgAC1032));
  for (size_t i = 0; i < groups.size(); ++i)
    if (groups[i] == std::make_pair(90, std::string("3"))) groups.erase(groups.begin() + long(i));
  EXPECT_EQ(readDxfInto(addGeoData(), dxfText(groups), KvDb::kDwgAC1032), eInvalidGroupCode);
}

TEST_F(GeoData, MeshThatCannotStandIsDroppedWhole) {
  // Three source points and two destination points in DXF.
  const KvDbObjectId id = addGeoData();
  KvArray<KvGePoint2d> points;
  for (int i = 0; i < 3; ++i)
    points.pushBack(KvGePoint2d(i, i));
  KvDbGeoMeshFace face;
  face.index[1] = 1;
  face.index[2] = 2;
  KvArray<KvDbGeoMeshFace> faces;
  faces.pushBack(face);
  ASSERT_EQ(
      KvDbGeoData::cast(id.openOrThrow(KvDb::openForWriting).get())->setMesh(points, points, faces),
      eOk);
  Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1032));
  for (size_t i = groups.size(); i-- > 0;)
    if (groups[i].first == 14) {
      groups.erase(groups.begin() + long(i), groups.begin() + long(i) + 2);
      break;
    }
  const KvDbObjectId read = addGeoData();
  ASSERT_EQ(readDxfInto(read, dxfText(groups), KvDb::kDwgAC1032), eOk);
  const auto dxf = KvDbGeoData::cast(read.openOrThrow().get());
  EXPECT_TRUE(dxf->sourceMeshPoints().isEmpty());
  EXPECT_TRUE(dxf->destinationMeshPoints().isEmpty());
  EXPECT_TRUE(dxf->meshFaces().isEmpty());
  // A DWG face naming point 3 of three.
  KvWarningRecordingHost warned;
  database->databaseImpl()->hostServices_ = &warned;
  const auto bad = KvSmartPtr<KvDbGeoData>(new BadFaceGeoData(), kvAdopt);
  const KvDbObjectId dwg =
      readDwg(KvDbGeoData::staticClass(),
              writeDwg(database->addObject(bad.get()), KvDb::kDwgAC1032), KvDb::kDwgAC1032);
  const auto back = KvDbGeoData::cast(dwg.openOrThrow().get());
  EXPECT_TRUE(back->sourceMeshPoints().isEmpty());
  EXPECT_TRUE(back->meshFaces().isEmpty());
  ASSERT_EQ(warned.warnings.size(), 1u);
  EXPECT_NE(warned.warnings[0].find("mesh left out"), std::string::npos);
  database->databaseImpl()->hostServices_ = &host;
  // setMesh refuses the same mesh.
  faces.writableAt(0).index[2] = 3;
  EXPECT_EQ(
      KvDbGeoData::cast(id.openOrThrow(KvDb::openForWriting).get())->setMesh(points, points, faces),
      eInvalidInput);
}

TEST_F(GeoData, ApproximationOfUnitsCoordinatesClampsTheLatitude) {
  // Coordinate type 0, feet: degrees and metres per foot; latitude 90 stretches by 1/cos(89.975).
  const KvDbObjectId id = addGeoData();
  const auto geo = KvDbGeoData::cast(id.openOrThrow(KvDb::openForWriting).get());
  geo->setHorizontalUnits(2, 1.0);
  geo->putReferencePoint(KvGePoint3d(5, 90, 0));
  EXPECT_EQ(geo->updateTransforms(), eOk);
  const KvGeMatrix3d m = geo->approximationMatrix();
  const double stretch = 1.0 / std::cos(89.975 * std::numbers::pi / 180.0);
  EXPECT_NEAR(m.entry[0][0], stretch * 2.742980028362413e-6, 1e-15);
  EXPECT_DOUBLE_EQ(m.entry[1][1], 2.742980028362413e-6);
  EXPECT_DOUBLE_EQ(m.entry[2][2], 0.3048);
  EXPECT_DOUBLE_EQ(m.entry[1][3], 90.0);
  KvGePoint2d centre;
  double radius = 0;
  kvGeCircumcircle2d({0, 0}, {2, 0}, {0, 2}, centre, radius);
  EXPECT_DOUBLE_EQ(centre.x, 1.0);
  EXPECT_DOUBLE_EQ(centre.y, 1.0);
  EXPECT_DOUBLE_EQ(radius, 2.0);
  kvGeCircumcircle2d({1, 1}, {2, 2}, {3, 3}, centre, radius);
  EXPECT_EQ(radius, 0.0);
}


TEST_F(GeoData, RegistersItsClassesWithTheirRows) {
  KvRxClass* c = KvDbGeoData::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbGeoData"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"GEODATA"));
  EXPECT_EQ(c->applicationName(), KvString(u"ObjectDBX Classes"));
  EXPECT_EQ(c->parentClass(), KvDbObject::staticClass());
  uint16_t maintenance = 0;
  EXPECT_EQ(c->classVersion(&maintenance), 27);
  EXPECT_EQ(maintenance, 45);
  EXPECT_EQ(c->proxyBits(), 4095);
  EXPECT_EQ(c->customBits(), 384u);
  ASSERT_NE(KvDbGeoDataPE::staticClass(), nullptr);
  EXPECT_EQ(KvDbGeoDataPE::staticClass()->className(), KvString(u"KvDbGeoDataPE"));
  EXPECT_EQ(KvDbGeoDataPE::staticClass()->parentClass(), KvRxObject::staticClass());
}

TEST_F(GeoData, ANewObjectHoldsTheDefaults) {
  const auto geo = KvDbGeoData::cast(addGeoData().openOrThrow().get());
  EXPECT_TRUE(geo->blockTableRecordId().isNull());
  EXPECT_EQ(geo->coordinateType(), 0);
  EXPECT_TRUE(geo->designPoint().isEqualTo(KvGePoint3d(0, 0, 0)));
  EXPECT_TRUE(geo->referencePoint().isEqualTo(KvGePoint3d(0, 0, 0)));
  EXPECT_EQ(geo->horizontalUnitScale(), 1.0);
  EXPECT_EQ(geo->horizontalUnits(), 6);
  EXPECT_EQ(geo->verticalUnitScale(), 1.0);
  EXPECT_EQ(geo->verticalUnits(), 6);
  EXPECT_EQ(geo->upDirection().z, 1.0);
  EXPECT_EQ(geo->upDirection().x, 0.0);
  EXPECT_EQ(geo->northDirection().y, 1.0);
  EXPECT_EQ(geo->northDirection().x, 0.0);
  EXPECT_EQ(geo->scaleEstimationMethod(), 3);
  EXPECT_EQ(geo->userScaleFactor(), 1.0);
  EXPECT_FALSE(geo->seaLevelCorrection());
  EXPECT_EQ(geo->seaLevelElevation(), 0.0);
  EXPECT_EQ(geo->coordinateProjectionRadius(), 0.0);
  EXPECT_TRUE(geo->coordinateSystem().isEmpty());
  EXPECT_TRUE(geo->geoRssTag().isEmpty());
  EXPECT_TRUE(geo->observationFromTag().isEmpty());
  EXPECT_TRUE(geo->observationToTag().isEmpty());
  EXPECT_TRUE(geo->observationCoverageTag().isEmpty());
  EXPECT_TRUE(geo->sourceMeshPoints().isEmpty());
  EXPECT_TRUE(geo->meshFaces().isEmpty());
  EXPECT_EQ(geo->fileMaintenanceVersion(), 55);
  EXPECT_TRUE(geo->approximationMatrix().isEqualTo(KvGeMatrix3d()));
}

TEST_F(GeoData, TheDrawingsObjectIsFoundInTheModelSpaceExtensionDictionary) {
  KvDbObjectId id = addGeoData();
  EXPECT_EQ(kvdbGetGeoDataId(nullptr, id), eNoDatabase);
  id = addGeoData();
  // Model space without an extension dictionary.
  EXPECT_EQ(kvdbGetGeoDataId(database.get(), id), eKeyNotFound);
  EXPECT_TRUE(id.isNull());
  database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting)->ensureExtensionDictionary();
  const KvDbObjectId extensionId =
      database->modelSpaceBlockId().openOrThrow()->extensionDictionaryId();
  ASSERT_FALSE(extensionId.isNull());
  id = addGeoData();
  EXPECT_EQ(kvdbGetGeoDataId(database.get(), id), eKeyNotFound);
  EXPECT_TRUE(id.isNull());
  const auto geo = KvDbGeoData::createInstance();
  const KvDbObjectId stored =
      KvDbDictionary::cast(extensionId.openOrThrow(KvDb::openForWriting).get())
          ->store(KvString(kvdbGeoDataKey), geo.get());
  EXPECT_EQ(kvdbGetGeoDataId(database.get(), id), eOk);
  EXPECT_EQ(id, stored);
}

TEST_F(GeoData, DxfReadTakesTheFileMaintenanceVersionAndNeedsItsMarker) {
  const KvDbObjectId id = addGeoData();
  KvDbGeoData::cast(id.openOrThrow(KvDb::openForWriting).get())
      ->putReferencePoint(KvGePoint3d(1, 2, 3));
  Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1032));
  // The newer layout takes a 42 as the reference point's height.
  const Groups withHeight = [&] {
    Groups g = groups;
    g.emplace_back(42, "9.5");
    return g;
  }();
  const KvDbObjectId read = addGeoData();
  ASSERT_EQ(readDxfInto(read, dxfText(withHeight), KvDb::kDwgAC1032), eOk);
  const auto back = KvDbGeoData::cast(read.openOrThrow().get());
  // The fixture's loader states maintenance version 0.
  EXPECT_EQ(back->fileMaintenanceVersion(), 0);
  EXPECT_TRUE(back->referencePoint().isEqualTo(KvGePoint3d(1, 2, 9.5)));
  for (auto& g : groups)
    if (g == std::make_pair(100, std::string("AcDbGeoData"))) g.second = "AcDbOther";
  EXPECT_EQ(readDxfInto(addGeoData(), dxfText(groups), KvDb::kDwgAC1032), eMakeMeProxy);
}

TEST_F(GeoData, ApproximationFactorsFollowTheCoordinateType) {
  const double perMetre = 8.999280057595392e-6;
  const struct {
    const char* name;
    int16_t type;
    int32_t units;
    double unitScale;
    int32_t method;
    double h, v;
    bool stretchByCos;  // else by 1 / cos
  } cases[] = {
      {"units: inches", 0, 1, 1, 3, 2.285817212797925e-7, 0.0254, false},
      {"units: feet", 0, 2, 1, 3, 2.742980028362413e-6, 0.3048, false},
      {"units: miles", 0, 3, 1, 3, 0.01449275362318841, 1609.344, false},
      {"units: millimetres", 0, 4, 1, 3, 8.999280057595392e-9, 0.001, false},
      {"units: centimetres", 0, 5, 1, 3, 8.999280057595393e-8, 0.01, false},
      {"units: metres", 0, 6, 1, 3, perMetre, 1, false},
      {"units: kilometres", 0, 7, 1, 3, 0.008999280057595392, 1000, false},
      {"units: other code", 0, 9, 4, 3, 4 * perMetre, 0.25, false},
      {"grid", 1, 6, 2, 3, 2 * perMetre, 2, true},
      {"grid at the user scale", 1, 6, 2, 2, 2 * perMetre * 1.5, 2, true},
      {"geographic", 2, 6, 2, 2, 2 * perMetre, 2, true},
      {"local", 3, 6, 2, 3, 1, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto geo = KvDbGeoData::cast(addGeoData().openOrThrow(KvDb::openForWriting).get());
    geo->putCoordinateType(c.type);
    geo->setHorizontalUnits(c.units, c.unitScale);
    geo->setVerticalUnits(6, 2.0);
    geo->setScaleEstimation(c.method, 1.5, false, 0, 0);
    geo->putReferencePoint(KvGePoint3d(7, 60, 4));
    EXPECT_EQ(geo->updateTransforms(), eOk);
    const KvGeMatrix3d m = geo->approximationMatrix();
    const double cosLatitude = std::cos(60 * std::numbers::pi / 180.0);
    const double d = c.stretchByCos ? cosLatitude : 1.0 / cosLatitude;
    EXPECT_NEAR(m.entry[0][0], d * c.h, std::abs(d * c.h) * 1e-12);
    EXPECT_NEAR(m.entry[1][1], c.h, c.h * 1e-12);
    EXPECT_NEAR(m.entry[2][2], c.v, c.v * 1e-12);
    EXPECT_TRUE(KvGePoint3d(m.entry[0][3], m.entry[1][3], m.entry[2][3])
                    .isEqualTo(KvGePoint3d(7, 60, 4)));
    EXPECT_TRUE((m * geo->inverseApproximationMatrix()).isEqualTo(KvGeMatrix3d()));
  }
}

TEST_F(GeoData, TheMeshCacheHoldsTheCirclesOfEachFace) {
  const auto geo = KvDbGeoData::cast(addGeoData().openOrThrow(KvDb::openForWriting).get());
  KvArray<KvGePoint2d> source, destination;
  for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(2, 0), KvGePoint2d(0, 2)}) {
    source.pushBack(p);
    destination.pushBack(KvGePoint2d(p.x * 3 + 10, p.y * 3));
  }
  KvDbGeoMeshFace face;
  face.index[0] = 0;
  face.index[1] = 1;
  face.index[2] = 2;
  KvArray<KvDbGeoMeshFace> faces;
  faces.pushBack(face);
  ASSERT_EQ(geo->setMesh(source, destination, faces), eOk);
  EXPECT_TRUE(geo->meshFaceCircles().isEmpty());
  EXPECT_EQ(geo->updateTransforms(), eOk);
  const KvArray<KvDbGeoMeshFaceCircles> cache = geo->meshFaceCircles();
  ASSERT_EQ(cache.length(), 1);
  EXPECT_EQ(cache[0].face, face);
  EXPECT_TRUE(cache[0].sourceCentre.isEqualTo(KvGePoint2d(1, 1)));
  EXPECT_DOUBLE_EQ(cache[0].sourceRadiusSqrd, 2.0);
  EXPECT_TRUE(cache[0].destinationCentre.isEqualTo(KvGePoint2d(13, 3)));
  EXPECT_DOUBLE_EQ(cache[0].destinationRadiusSqrd, 18.0);
}

}  // namespace

}  // namespace kvdbgeodatatest
