// The surfaces that keep what they were made from (extruded, lofted, revolved, swept): their
// embedded profile entities as curve bytes or solid-model data, their own DWG and DXF fields,
// their creation through the modeller and their transforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dProfile.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDb3dSolid.h"
#include "KvDbArc.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbCircle.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbProfileSurfaceTestData.h"
#include "KvDbExtrudedSurface.h"
#include "KvDbHelix.h"
#include "KvDbLine.h"
#include "KvDbLoftSettings.h"
#include "KvDbLoftedSurface.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvError.h"
#include "KvDbModelerTestData.h"
#include "KvDbObjectImpl.h"
#include "KvDbPoint.h"
#include "KvDbPolyline.h"
#include "KvDbRegion.h"
#include "KvDbRevolveSettings.h"
#include "KvDbRevolvedSurface.h"
#include "KvDbSpline.h"
#include "KvDbSurface.h"
#include "KvDbSurfaceProfile.h"
#include "KvDbSweepOptions.h"
#include "KvDbSurfaceImpl.h"
#include "KvDbSweptSurface.h"
#include "KvDwgFileStream.h"
#include "KvDwgStream.h"
#include "KvGePoint3d.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"

namespace kvdbprofilesurfacetest {

namespace {

using namespace kvprofilesurfaces;
using Bytes = std::vector<uint8_t>;

struct ProfileCase {
  const char* what;
  std::function<KvDbEntityPtr()> make;
  int32_t code;
};

const ProfileCase kProfiles[] = {
    {"arc", arcProfile, 17},           {"circle", circleProfile, 18},
    {"line", lineProfile, 19},         {"point", pointProfile, 27},
    {"ellipse", ellipseProfile, 35},   {"spline", splineProfile, 36},
    {"lwpolyline", polylineProfile, 77}, {"helix", helixProfile, 501},
    {"region", regionProfile, 37},     {"plane surface", planeSurfaceProfile, 502},
};

class ProfileSurfaces : public KvDbEntitiesTest {
 protected:
  KvDbObjectId addExtruded(const KvDbEntityPtr& profile) {
    return add(makeExtruded(profile, data).get());
  }
  KvDbObjectId addRevolved(const KvDbEntityPtr& profile) {
    return add(makeRevolved(profile, data).get());
  }
  KvDbObjectId addSwept(const KvDbEntityPtr& profile, const KvDbEntityPtr& path) {
    return add(makeSwept(profile, path, data).get());
  }
  KvDbObjectId addLofted(const KvArray<KvDbEntityPtr>& sections,
                         const KvArray<KvDbEntityPtr>& guides, const KvDbEntityPtr& path) {
    return add(makeLofted(sections, guides, path, data).get());
  }

  std::vector<KvDbObjectId> everyKind() {
    return {addExtruded(arcProfile()),
            addRevolved(splineProfile()),
            addSwept(circleProfile(), helixProfile()),
            // (the ellipse, whose angles come back within rounding, is left to the bytes test)
            addLofted(entities({pointProfile(), polylineProfile(), regionProfile()}),
                      entities({lineProfile()}), planeSurfaceProfile())};
  }

  const Bytes data = kvSampleSat(700, 2);
};

}  // namespace

TEST_F(ProfileSurfaces, EveryProfileKindHasItsTypeCode) {
  for (const ProfileCase& c : kProfiles) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kvdbProfileTypeCode(c.make().get()), c.code);
  }
  EXPECT_EQ(kvdbProfileTypeCode(nullptr), 0);
  // A class without a fixed DWG number is written as no profile.
  EXPECT_EQ(kvdbProfileTypeCode(KvDbSurface::createInstance().get()), 0);
  EXPECT_EQ(kvdbProfileTypeCode(KvDb3dSolid::createInstance().get()), 38);
}

// Curve bytes are written from and read into an entity of the class their code names only; a
// code outside the curve kinds writes no bytes and reads nothing.
TEST_F(ProfileSurfaces, CurveBytesNeedAnEntityOfTheirCodesClass) {
  const auto raised = [](const std::function<void()>& run) {
    try {
      run();
    } catch (const KvError& e) {
      return e.resultCode();
    }
    return eOk;
  };
  for (const ProfileCase& c : kProfiles) {
    if (c.code == 37 || c.code == 502) continue;  // solid-model data, no curve bytes
    SCOPED_TRACE(c.what);
    const KvDbEntityPtr other = c.code == 19 ? circleProfile() : lineProfile();
    KvArray<uint8_t> bytes;
    EXPECT_EQ(raised([&] { kvdbWriteProfileBytes(*other, c.code, bytes, KvDb::kDwgAC1032); }),
              eNotThatKindOfClass);
    kvdbWriteProfileBytes(*c.make(), c.code, bytes, KvDb::kDwgAC1032);
    EXPECT_EQ(raised([&] { kvdbReadProfileBytes(*other, c.code, bytes, KvDb::kDwgAC1032); }),
              eNotThatKindOfClass);
  }
  KvArray<uint8_t> bytes;
  bytes.append(uint8_t(1));
  kvdbWriteProfileBytes(*lineProfile(), 38, bytes, KvDb::kDwgAC1032);
  EXPECT_EQ(bytes.length(), 0) << "a solid's code has no curve bytes";
  const KvDbEntityPtr line = lineProfile();
  kvdbReadProfileBytes(*line, 38, bytes, KvDb::kDwgAC1032);
  expectSameProfile(line.get(), lineProfile().get());
}

// Curve bytes are whole 16-bit words padded with 0xCC, and read back into a new entity of the
// code's class they give the same values.
TEST_F(ProfileSurfaces, CurveBytesComeBackAsTheSameCurveInEveryVersion) {
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1024, KvDb::kDwgAC1032}) {
    for (const ProfileCase& c : kProfiles) {
      if (c.code == 37 || c.code == 502) continue;
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(int(version)));
      const KvDbEntityPtr profile = c.make();
      KvArray<uint8_t> bytes;
      kvdbWriteProfileBytes(*profile, c.code, bytes, version);
      ASSERT_GT(bytes.length(), 0);
      EXPECT_EQ(bytes.length() % 2, 0);
      const KvDbEntityPtr back = kvdbCreateProfileEntity(c.code);
      ASSERT_TRUE(back);
      kvdbReadProfileBytes(*back, c.code, bytes, version);
      if (c.code == 35) {
        expectSameProfile(profile.get(), back.get());
        continue;
      }
      KvArray<uint8_t> again;
      kvdbWriteProfileBytes(*back, c.code, again, version);
      EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()),
                std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
  }
  // The arc's own values, and the padding of a record that ends inside a word.
  const KvDbEntityPtr arc = arcProfile();
  KvArray<uint8_t> bytes;
  kvdbWriteProfileBytes(*arc, 17, bytes, KvDb::kDwgAC1032);
  const KvDbEntityPtr back = kvdbCreateProfileEntity(17);
  kvdbReadProfileBytes(*back, 17, bytes, KvDb::kDwgAC1032);
  const KvSmartPtr<KvDbArc> a = KvDbArc::query(back.get());
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->fetchCenter() == KvGePoint3d(1.5, -2.25, 3));
  EXPECT_EQ(a->fetchRadius(), 4.75);
  EXPECT_TRUE(a->fetchNormal().equalsComponentwise(KvGeVector3d(0, 0.6, 0.8), 1e-12));
  EXPECT_DOUBLE_EQ(a->fetchStartAngle(), 0.3);
  EXPECT_DOUBLE_EQ(a->fetchEndAngle(), 2.9);
  // A point: three 64-bit doubles with their 2-bit codes are 198 bits, so 26 bytes; the last
  // bits up to the word end are zero and the padding byte after them 0xCC.
  KvArray<uint8_t> point;
  kvdbWriteProfileBytes(*pointProfile(), 27, point, KvDb::kDwgAC1032);
  ASSERT_EQ(point.length(), 26);
  EXPECT_EQ(point[25], 0xCC);
  // The class the code names and no other.
  EXPECT_THROW(kvdbWriteProfileBytes(*circleProfile(), 17, bytes, KvDb::kDwgAC1032), KvError);
}

// Every point and vector read from curve bytes is held within 1e100 per coordinate.
TEST_F(ProfileSurfaces, CurveBytesReadBackWithinTheCoordinateLimit) {
  const KvSmartPtr<KvDbPoint> far = KvDbPoint::createInstance();
  far->putPosition(KvGePoint3d(1e200, -1e300, 5));
  KvArray<uint8_t> bytes;
  kvdbWriteProfileBytes(*far, 27, bytes, KvDb::kDwgAC1032);
  const KvDbEntityPtr point = kvdbCreateProfileEntity(27);
  kvdbReadProfileBytes(*point, 27, bytes, KvDb::kDwgAC1032);
  EXPECT_TRUE(KvDbPoint::query(point.get())->fetchPosition() == KvGePoint3d(1e100, -1e100, 5));
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putStartPoint(KvGePoint3d(-1e150, 2, 1e101));
  line->putEndPoint(KvGePoint3d(3, 1e100, -4));
  kvdbWriteProfileBytes(*line, 19, bytes, KvDb::kDwgAC1032);
  const KvDbEntityPtr back = kvdbCreateProfileEntity(19);
  kvdbReadProfileBytes(*back, 19, bytes, KvDb::kDwgAC1032);
  const KvSmartPtr<KvDbLine> read = KvDbLine::query(back.get());
  EXPECT_TRUE(read->fetchStartPoint() == KvGePoint3d(-1e100, 2, 1e100));
  EXPECT_TRUE(read->fetchEndPoint() == KvGePoint3d(3, 1e100, -4));
}

// The DXF profile reader starts at the type group, needs the size group the caller names, takes
// the binary chunks and leaves the first other item for the caller.
TEST_F(ProfileSurfaces, DxfProfilesNeedTheirSizeGroupAndLeaveTheNextItem) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  {
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(KvDb::kDwgAC1032, 0);
    const KvSmartPtr<KvDbDxfFiler> filer = KvDbAsciiDxfFilerImpl::createInstance().get();
    filer->setController(writer.get());
    kvdbWriteProfileDxf(*filer, 90, arcProfile().get(), true, 91);
    filer->writeInt16(70, 7);
    filer->writeString(0, KvString(u"EOF"));
  }
  const std::string text = bytesOf(*stream);
  ASSERT_NE(text.find(" 91"), std::string::npos) << text;
  const auto read = [&](int sizeCode, KvDbEntityPtr& profile, int& after) {
    const KvSmartPtr<KvMemoryStream> in = KvMemoryStream::createNew(4096);
    in->writeBytes(text.data(), uint32_t(text.size()));
    in->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(in.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1032, 0);
    const KvSmartPtr<KvDbDxfFiler> filer = KvDbAsciiDxfFilerImpl::createInstance().get();
    filer->setController(loader.get());
    EXPECT_EQ(filer->nextGroupCode(), 90);
    const KvResult result = kvdbReadProfileDxf(*filer, profile, sizeCode);
    after = filer->nextGroupCode();
    return result;
  };
  KvDbEntityPtr profile;
  int after = 0;
  ASSERT_EQ(read(91, profile, after), eOk);
  expectSameProfile(profile.get(), arcProfile().get());
  EXPECT_EQ(after, 70);
  profile = arcProfile();
  EXPECT_EQ(read(92, profile, after), eBadDxfSequence);
  EXPECT_FALSE(profile);
}

// Each surface kind through DWG records of several versions: every value comes back, and the
// record written again is the same bytes.
TEST_F(ProfileSurfaces, DwgRecordsCarryEveryValueAndEveryProfileKind) {
  const std::vector<KvDbObjectId> ids = everyKind();
  // Versions whose records hold the data themselves; from 2013 on they lie in the data-storage
  // section, which only whole files carry (the file tests take those).
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
                                         KvDb::kDwgAC1024}) {
    for (const KvDbObjectId id : ids) {
      SCOPED_TRACE(std::string(id.openOrThrow()->dynamicClass()->className().toAnsi()) + " " +
                   std::to_string(int(version)));
      const KvArray<uint8_t> bytes = writeDwg(id, version);
      const KvDbObjectId back = readDwg(id.openOrThrow()->dynamicClass(), bytes, version);
      expectSameSurface(id.openOrThrow().get(), back.openOrThrow().get());
      EXPECT_EQ(writeDwg(back, version), bytes);
    }
  }
}

// An extruded surface's own part of the record, field by field: in DWG the sweep options, the
// sweep vector, the transform row by row and the profile after the surface's fields; in DXF the
// profile, the vector, the transform and then the options.
TEST_F(ProfileSurfaces, AnExtrudedRecordHoldsItsFieldsInTheirOrder) {
  const KvDbObjectId id = addExtruded(arcProfile());
  {
    const KvSmartPtr<KvDbSurface> open =
        KvDbSurface::cast(id.openOrThrow(KvDb::openForWriting).get());
    open->putUIsolines(3);
    open->putVIsolines(9);
  }
  const KvGeMatrix3d transform = sampleMatrix(2);
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1024);
  KvStaticRxObject<KvDwgFileStream> in;
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  skipCommonFields(in, id, bytes, KvDb::kDwgAC1024, controller.get());
  const KvDbObjectId scratch = add(KvDbSurface::createInstance().get());
  {
    const KvSmartPtr<KvDbSurface> surface =
        KvDbSurface::cast(scratch.openOrThrow(KvDb::openForWriting).get());
    KvDbSurfaceImpl::of(surface.get())->readDwgModelerData(in, *surface);
    EXPECT_EQ(kvdbModelerDataOf(*surface), data);
  }
  EXPECT_EQ(in.readInt16(), 3);
  EXPECT_EQ(in.readInt16(), 9);
  KvDbSweepOptions options;
  options.readDwgSweepOptions(in);
  expectSameSweepOptions(options, sampleSweepOptions());
  EXPECT_TRUE(sameVector(in.readVector3d(), KvGeVector3d(0, 0, 5)));
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(in.readDouble(), transform.entry[i / 4][i % 4]) << i;
  EXPECT_EQ(in.readInt32(), 17) << "the arc profile";

  const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1024), 100, "AcDbExtrudedSurface");
  ASSERT_GT(groups.size(), 3u);
  EXPECT_EQ(groups[1], (std::pair<int, std::string>{90, "17"}));
  EXPECT_EQ(groups[2].first, 90);
  size_t at = 3;
  while (at < groups.size() && groups[at].first == 310) ++at;
  EXPECT_GT(at, 3u) << "the arc's bytes";
  ASSERT_GT(groups.size(), at + 3 + 16 + 1);
  EXPECT_EQ(groups[at].first, 10);
  EXPECT_EQ(std::stod(groups[at + 2].second), 5.0);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(groups[at + 3 + i].first, 40) << i;
    EXPECT_EQ(std::stod(groups[at + 3 + i].second), transform.entry[i / 4][i % 4]) << i;
  }
  EXPECT_EQ(groups[at + 3 + 16].first, 42) << "the sweep options come last";
}

// The revolved and lofted surfaces' own parts of their DWG records, field by field after the
// surface's fields.
TEST_F(ProfileSurfaces, RevolvedAndLoftedRecordsHoldTheirFieldsInTheirOrder) {
  const auto surfaceRecord = [&](KvDbObjectId id, KvDwgFileStream& in,
                                 const KvSmartPtr<KvEntitiesTestController>& controller,
                                 const KvArray<uint8_t>& bytes) {
    skipCommonFields(in, id, bytes, KvDb::kDwgAC1024, controller.get());
    const KvDbObjectId scratch = add(KvDbSurface::createInstance().get());
    const KvSmartPtr<KvDbSurface> surface =
        KvDbSurface::cast(scratch.openOrThrow(KvDb::openForWriting).get());
    KvDbSurfaceImpl::of(surface.get())->readDwgModelerData(in, *surface);
    EXPECT_EQ(in.readInt16(), 6);
    EXPECT_EQ(in.readInt16(), 6);
  };
  const auto expectMatrix = [](KvDwgFileStream& in, const KvGeMatrix3d& m) {
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(in.readDouble(), m.entry[i / 4][i % 4]) << i;
  };
  {
    SCOPED_TRACE("revolved");
    const KvDbObjectId id = addRevolved(arcProfile());
    const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1024);
    KvStaticRxObject<KvDwgFileStream> in;
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    surfaceRecord(id, in, controller, bytes);
    for (const double value : {0.2, 1.125, 2.25, 0.4})
      EXPECT_EQ(in.readDouble(), value);
    EXPECT_TRUE(in.readBool()) << "solid";
    EXPECT_TRUE(in.readBool()) << "close to axis";
    EXPECT_TRUE(in.readPoint3d() == KvGePoint3d(1, 2, 3));
    EXPECT_TRUE(sameVector(in.readVector3d(), KvGeVector3d(0, 0, 2)));
    EXPECT_EQ(in.readDouble(), 4.5);
    EXPECT_EQ(in.readDouble(), 0.75);
    expectMatrix(in, sampleMatrix(5));
    EXPECT_EQ(in.readInt32(), 17) << "the arc profile";
  }
  {
    SCOPED_TRACE("lofted");
    const KvDbObjectId id = addLofted(entities({arcProfile(), lineProfile()}),
                                      entities({circleProfile()}), KvDbEntityPtr());
    const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1024);
    KvStaticRxObject<KvDwgFileStream> in;
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    surfaceRecord(id, in, controller, bytes);
    expectMatrix(in, sampleMatrix(9));
    EXPECT_EQ(in.readInt32(), 2) << "cross sections";
    EXPECT_EQ(in.readInt32(), 1) << "guides";
    EXPECT_FALSE(in.readBool()) << "no path";
    for (const double value : {0.5, 1.25, 2.0, 7.0})
      EXPECT_EQ(in.readDouble(), value);
    // Arc length, no twist, align direction, solid, simple, closed, ruled, virtual guide.
    for (const bool flag : {true, false, false, true, false, true, true, false})
      EXPECT_EQ(in.readBool(), flag);
    EXPECT_EQ(in.readInt16(), 3) << "the lofting type";
    EXPECT_EQ(in.readInt32(), 17) << "the first cross section";
  }
}

// The order of the groups each of the three surfaces writes after its subclass marker (runs of
// one code counted once; a profile record is its type group, its size group 90 and its chunks).
TEST_F(ProfileSurfaces, LoftedRevolvedAndSweptDxfGroupsComeInTheirOrder) {
  const auto codesOf = [&](KvDbObjectId id, const char* subclass) {
    std::vector<int> codes;
    for (const auto& group : dxfGroups(writeDxf(id, KvDb::kDwgAC1024), 100, subclass))
      if (codes.empty() || codes.back() != group.first) codes.push_back(group.first);
    return codes;
  };
  EXPECT_EQ(codesOf(addRevolved(arcProfile()), "AcDbRevolvedSurface"),
            (std::vector<int>{100, 90, 310, 10, 20, 30, 11, 21, 31, 40, 41, 42, 43, 44, 45, 46, 290,
                              291}));
  EXPECT_EQ(codesOf(addSwept(circleProfile(), lineProfile()), "AcDbSweptSurface"),
            (std::vector<int>{100, 90, 310, 91, 90, 310, 40,  41,  42,  43,  44, 45, 48, 49,
                              46,  47, 290, 70, 71, 292, 293, 294, 295, 296, 11, 21, 31}));
  EXPECT_EQ(codesOf(addLofted(entities({arcProfile(), lineProfile()}), entities({circleProfile()}),
                              lineProfile()),
                    "AcDbLoftedSurface"),
            (std::vector<int>{100, 40, 90, 310, 90,  310, 91,  90,  310, 92,  90,  310, 70,
                              41,  42, 43, 44,  290, 291, 292, 293, 294, 295, 296, 297}));
}

TEST_F(ProfileSurfaces, DxfRecordsCarryEveryValueAndEveryProfileKind) {
  const std::vector<KvDbObjectId> ids = everyKind();
  for (const bool binary : {false, true}) {
    // Up to 2010: later files keep the surface's own data in their data-storage section.
    for (const KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1024}) {
      for (const KvDbObjectId id : ids) {
        SCOPED_TRACE(std::string(id.openOrThrow()->dynamicClass()->className().toAnsi()) + " " +
                     std::to_string(int(version)) + (binary ? " binary" : ""));
        const std::string text = writeDxf(id, version, binary);
        const KvSmartPtr<KvDbDatabase> other = newDatabase();
        const KvSmartPtr<KvDbObject> object = loadDxf(other.get(), text, version, binary);
        ASSERT_TRUE(object);
        expectSameSurface(id.openOrThrow().get(), object.get());
      }
    }
  }
}

// Curve bytes in DXF: the bit length under 90, then 310 chunks of at most 127 bytes.
TEST_F(ProfileSurfaces, DxfCurveBytesGoInChunksOfAtMost127Bytes) {
  const KvDbEntityPtr spline = longSplineProfile();
  KvArray<uint8_t> bytes;
  kvdbWriteProfileBytes(*spline, 36, bytes, KvDb::kDwgAC1032);
  ASSERT_GT(bytes.length(), 127) << "a profile long enough for two chunks";
  const KvDbObjectId id = addRevolved(spline);
  const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1032), 100, "AcDbRevolvedSurface");
  ASSERT_GE(groups.size(), 3u);
  EXPECT_EQ(groups[1], (std::pair<int, std::string>{90, "36"}));
  EXPECT_EQ(groups[2], (std::pair<int, std::string>{90, std::to_string(bytes.length() * 8)}));
  std::string hex;
  size_t chunks = 0;
  for (size_t i = 3; i < groups.size() && groups[i].first == 310; ++i, ++chunks) {
    EXPECT_LE(groups[i].second.size(), 254u);
    if (i + 1 < groups.size() && groups[i + 1].first == 310) EXPECT_EQ(groups[i].second.size(), 254u);
    hex += groups[i].second;
  }
  EXPECT_EQ(chunks, size_t((bytes.length() + 126) / 127));
  EXPECT_EQ(hex.size(), size_t(bytes.length()) * 2);
}

// The DXF readers' rules for stray groups, per kind.
TEST_F(ProfileSurfaces, DxfReadersTakeStrayGroupsAsTheirKindSays) {
  const std::string nl = "\r\n";
  // Revolved: the sixteen values after the first 42 are the transform whatever their codes.
  {
    const KvDbObjectId id = addRevolved(arcProfile());
    std::string text = writeDxf(id, KvDb::kDwgAC1032);
    const size_t first = text.find(nl + " 42" + nl);
    ASSERT_NE(first, std::string::npos);
    const size_t second = text.find(nl + " 42" + nl, first + 1);
    text.replace(second, nl.size() * 2 + 3, nl + " 47" + nl);
    const KvSmartPtr<KvDbObject> object = loadDxf(newDatabase().get(), text, KvDb::kDwgAC1032);
    const KvSmartPtr<KvDbRevolvedSurface> back = KvDbRevolvedSurface::query(object.get());
    ASSERT_TRUE(back);
    expectSameMatrix(back->fetchRevolvedData().transform, sampleRevolvedData().transform);
  }
  // Lofted: a wrong code among the sixteen 40s fails the record.
  {
    const KvDbObjectId id = addLofted(entities({arcProfile()}), entities({}), KvDbEntityPtr());
    std::string text = writeDxf(id, KvDb::kDwgAC1032);
    const size_t marker = text.find("AcDbLoftedSurface");
    const size_t first = text.find(nl + " 40" + nl, marker);
    const size_t third = text.find(nl + " 40" + nl, text.find(nl + " 40" + nl, first + 1) + 1);
    text.replace(third, nl.size() * 2 + 3, nl + " 47" + nl);
    // The loader refuses the record (and reports it); as written the record reads.
    EXPECT_TRUE(loadDxf(newDatabase().get(), writeDxf(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032));
    EXPECT_THROW(loadDxf(newDatabase().get(), text, KvDb::kDwgAC1032), KvError);
  }
  // Swept: a stray item inside a transform ends it; the values read so far stay, the rest of
  // the record is read.
  {
    const KvDbObjectId id = addSwept(circleProfile(), lineProfile());
    std::string text = writeDxf(id, KvDb::kDwgAC1032);
    const size_t marker = text.find("AcDbSweptSurface");
    size_t at = text.find(nl + " 40" + nl, marker);
    for (int i = 0; i < 4; ++i) at = text.find(nl + " 40" + nl, at + 1);
    text.replace(at, nl.size() * 2 + 3, nl + " 39" + nl);
    const KvSmartPtr<KvDbObject> object = loadDxf(newDatabase().get(), text, KvDb::kDwgAC1032);
    const KvSmartPtr<KvDbSweptSurface> back = KvDbSweptSurface::query(object.get());
    ASSERT_TRUE(back);
    const KvGeMatrix3d read = back->fetchProfileTransform();
    const KvGeMatrix3d written = sampleMatrix(7);
    // The four values before the stray item, then those after it from the fifth entry on.
    for (int i = 0; i < 15; ++i)
      EXPECT_EQ(read.entry[i / 4][i % 4], written.entry[(i + (i >= 4)) / 4][(i + (i >= 4)) % 4])
          << i;
    expectSameMatrix(back->fetchPathTransform(), sampleMatrix(-1));
    expectSameSweepOptions(back->fetchSweepOptions(), sampleSweepOptions());
    expectSameProfile(back->fetchPath().get(), lineProfile().get());
  }
  // A curve profile whose size group is missing fails the record.
  {
    const KvDbObjectId id = addExtruded(arcProfile());
    const std::string text = writeDxf(id, KvDb::kDwgAC1032);
    const size_t marker = text.find("AcDbExtrudedSurface");
    const size_t size = text.find(nl + " 90" + nl, text.find(nl + " 90" + nl, marker) + 1);
    std::string broken = text;
    broken.replace(size, nl.size() * 2 + 3, nl + " 91" + nl);
    EXPECT_THROW(loadDxf(newDatabase().get(), broken, KvDb::kDwgAC1032), KvError)
        << "no profile is made of bytes without their size";
  }
}

// Creation goes through the modeller, which offers no extrusion, revolution, sweep or loft:
// each answers eNotImplementedYet and stores nothing. Given solid-model data the surface takes
// them and stores its parameters.
TEST_F(ProfileSurfaces, CreationAnswersWhatTheModellerAnswersAndStoresOnlyOnSuccess) {
  const KvDbSweepOptions options = sampleSweepOptions();
  {
    const KvSmartPtr<KvDbExtrudedSurface> s = KvDbExtrudedSurface::createInstance();
    EXPECT_EQ(s->createFromProfile(arcProfile().get(), KvGeVector3d(0, 0, 1), options),
              eNotImplementedYet);
    EXPECT_FALSE(s->fetchProfile());
    EXPECT_TRUE(sameVector(s->fetchSweepVector(), KvGeVector3d(0, 0, 0)));
    EXPECT_EQ(s->fetchSweepOptions().scaleFactor(), 1.0);
    s->putTransform(sampleMatrix(3));
    EXPECT_EQ(s->createFromProfile(arcProfile().get(), KvGeVector3d(0, 0, 1), options, &data), eOk);
    // The kept profile is a copy (an arc's copy carries its centre through its plane).
    expectSameProfile(s->fetchProfile().get(), kvdbNormalizeProfile(arcProfile().get()).get());
    expectSameMatrix(s->fetchTransform(), KvGeMatrix3d::kIdentity);
    expectSameSweepOptions(s->fetchSweepOptions(), options);
    EXPECT_EQ(kvdbModelerDataOf(*s), data);
  }
  {
    const KvSmartPtr<KvDbRevolvedSurface> s = KvDbRevolvedSurface::createInstance();
    const KvDbRevolveOptions revolve{0.1, 0.2, true};
    EXPECT_THROW(s->createRevolvedSurface(nullptr, KvGePoint3d(), KvGeVector3d(0, 0, 1), 1, 0,
                                          revolve),
                 KvError);
    EXPECT_THROW(s->createRevolvedSurface(arcProfile().get(), KvGePoint3d(),
                                          KvGeVector3d(0, 0, 1e-11), 1, 0, revolve),
                 KvError);
    EXPECT_EQ(s->createRevolvedSurface(arcProfile().get(), KvGePoint3d(), KvGeVector3d(0, 0, 1),
                                       1, 0, revolve),
              eNotImplementedYet);
    EXPECT_FALSE(s->fetchProfile());
    s->putRevolvedData(sampleRevolvedData());
    EXPECT_EQ(s->createRevolvedSurface(lineProfile().get(), KvGePoint3d(1, 1, 1),
                                       KvGeVector3d(1, 0, 0), 2, 0.5, revolve, &data),
              eOk);
    const KvDbRevolvedSurfaceData d = s->fetchRevolvedData();
    EXPECT_TRUE(d.settings.options() == revolve);
    EXPECT_TRUE(d.axisPoint == KvGePoint3d(1, 1, 1));
    EXPECT_EQ(d.revolveAngle, 2);
    EXPECT_EQ(d.startAngle, 0.5);
    EXPECT_EQ(d.startDraftDistance, 0);
    EXPECT_EQ(d.endDraftDistance, 0);
    EXPECT_FALSE(d.solid);
    expectSameMatrix(d.transform, KvGeMatrix3d::kIdentity);
  }
  {
    const KvSmartPtr<KvDbSweptSurface> s = KvDbSweptSurface::createInstance();
    EXPECT_EQ(s->createSweptSurface(circleProfile().get(), lineProfile().get(), options),
              eNotImplementedYet);
    EXPECT_FALSE(s->fetchProfile());
    EXPECT_FALSE(s->fetchPath());
    EXPECT_EQ(s->createSweptSurface(circleProfile().get(), lineProfile().get(), options, &data),
              eOk);
    expectSameProfile(s->fetchPath().get(), kvdbNormalizeProfile(lineProfile().get()).get());
  }
  {
    const KvSmartPtr<KvDbLoftedSurface> s = KvDbLoftedSurface::createInstance();
    EXPECT_EQ(s->createLoftedSurface(entities({arcProfile(), circleProfile()}), entities({}),
                                     nullptr, sampleLoftOptions()),
              eNotImplementedYet);
    EXPECT_EQ(s->fetchCrossSections().length(), 0);
    EXPECT_TRUE(s->fetchLoftOptions() == KvDbLoftOptions());
    EXPECT_EQ(s->createLoftedSurfaceFromTwo(arcProfile().get(), circleProfile().get()),
              eNotImplementedYet);
    s->putSolid(true);
    EXPECT_EQ(s->createLoftedSurfaceFromTwo(arcProfile().get(), circleProfile().get(), &data), eOk);
    EXPECT_FALSE(s->fetchSolid());
  }
  // The option records' defaults.
  const KvDbLoftOptions loft;
  EXPECT_EQ(loft.startDraftAngle, 1.5707963267948966);
  EXPECT_EQ(loft.endDraftAngle, 1.5707963267948966);
  EXPECT_TRUE(loft.noTwist && loft.alignDirection && loft.simplify && loft.virtualGuide);
  EXPECT_FALSE(loft.arcLengthParam || loft.closed || loft.ruled);
}

namespace {

std::string classOf(const KvDbEntity* entity) {
  return entity ? std::string(entity->dynamicClass()->className().toAnsi()) : "null";
}
std::string triple(double x, double y, double z) {
  char text[96];
  std::snprintf(text, sizeof text, "(%g,%g,%g)", x, y, z);
  return text;
}

// Notes each body-from-profile request with its arguments and answers `answer`.
class ProfileBodyRecorder : public KvModelerGeometry {
 public:
  std::vector<std::string>* log = nullptr;
  KvResult answer = eOk;
  std::vector<const KvDbEntity*> handed;

  KvResult extrudeAlongDirection(const KvDbEntity* profile, const KvGeVector3d& d,
                                 const KvDbSweepOptions& options, bool solid) override {
    handed = {profile};
    log->push_back("extrude " + classOf(profile) + " " + triple(d.x, d.y, d.z) + " scale " +
                   std::to_string(options.scaleFactor()) + " solid " + std::to_string(solid));
    return answer;
  }
  KvResult revolveFromStartAngle(const KvDbEntity* profile, const KvGePoint3d& p,
                                 const KvGeVector3d& d, double angle, double start,
                                 const KvDbRevolveOptions* options, bool solid,
                                 const void* unused) override {
    handed = {profile};
    char text[64];
    std::snprintf(text, sizeof text, " %g %g draft %g", angle, start,
                  options ? options->draftAngle : -1.0);
    log->push_back("revolve " + classOf(profile) + " " + triple(p.x, p.y, p.z) + " " +
                   triple(d.x, d.y, d.z) + text + " solid " + std::to_string(solid) +
                   (unused ? " unused" : ""));
    return answer;
  }
  KvResult sweepWithOptions(const KvDbEntity* profile, const KvDbEntity* path,
                            const KvDbSweepOptions& options, bool solid, bool reserved) override {
    handed = {profile, path};
    log->push_back("sweep " + classOf(profile) + " " + classOf(path) + " scale " +
                   std::to_string(options.scaleFactor()) + " solid " + std::to_string(solid) +
                   " reserved " + std::to_string(reserved));
    return answer;
  }
};

}  // namespace

// Each creation hands its profile to the modeller operation of its kind as a surface (not a
// solid); the modeller's answer decides whether the parameters are kept and the change counted.
TEST_F(ProfileSurfaces, CreationHandsTheProfileToTheModellerOperationOfItsKind) {
  const KvDbSweepOptions options = sampleSweepOptions();
  const std::string scale = std::to_string(options.scaleFactor());
  const KvDbEntityPtr arc = arcProfile(), line = lineProfile(), circle = circleProfile();
  const KvDbRevolveOptions revolve{0.25, 0.0, false};
  std::vector<std::string> log;
  struct Case {
    const char* what;
    std::function<KvSmartPtr<KvDbSurface>()> make;
    std::function<KvResult(KvDbSurface&)> create;
    std::string call;
    std::function<bool(KvDbSurface&)> stored;
  };
  const Case cases[] = {
      {"extruded", [] { return KvSmartPtr<KvDbSurface>(KvDbExtrudedSurface::createInstance()); },
       [&](KvDbSurface& s) {
         return KvDbExtrudedSurface::query(&s)->createFromProfile(arc.get(), {0, 0, 3}, options);
       },
       "extrude AcDbArc (0,0,3) scale " + scale + " solid 0",
       [](KvDbSurface& s) { return bool(KvDbExtrudedSurface::query(&s)->fetchProfile()); }},
      {"revolved", [] { return KvSmartPtr<KvDbSurface>(KvDbRevolvedSurface::createInstance()); },
       [&](KvDbSurface& s) {
         return KvDbRevolvedSurface::query(&s)->createRevolvedSurface(line.get(), {1, 1, 1},
                                                                      {1, 0, 0}, 2, 0.5, revolve);
       },
       "revolve AcDbLine (1,1,1) (1,0,0) 2 0.5 draft 0.25 solid 0",
       [](KvDbSurface& s) { return bool(KvDbRevolvedSurface::query(&s)->fetchProfile()); }},
      {"swept", [] { return KvSmartPtr<KvDbSurface>(KvDbSweptSurface::createInstance()); },
       [&](KvDbSurface& s) {
         return KvDbSweptSurface::query(&s)->createSweptSurface(circle.get(), line.get(), options);
       },
       "sweep AcDbCircle AcDbLine scale " + scale + " solid 0 reserved 0",
       [](KvDbSurface& s) { return bool(KvDbSweptSurface::query(&s)->fetchPath()); }},
  };
  for (const KvResult answer : {eOk, eGeneralModelingFailure}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " answering " + std::to_string(int(answer)));
      const KvSmartPtr<KvDbSurface> surface = c.make();
      KvSmartPtr<ProfileBodyRecorder> m(new KvRxObjectImpl<ProfileBodyRecorder>(), kvAdopt);
      m->log = &log;
      m->answer = answer;
      ASSERT_EQ(kvdbSetModelerGeometryOf(surface.get(), KvModelerGeometryPtr(m.get())), eOk);
      const int32_t before = surface->changeCount();
      log.clear();
      EXPECT_EQ(c.create(*surface), answer);
      EXPECT_EQ(log, std::vector<std::string>{c.call});
      EXPECT_EQ(c.stored(*surface), answer == eOk);
      EXPECT_EQ(surface->changeCount() - before, answer == eOk ? 1 : 0);
      if (c.what != std::string("swept")) continue;
      ASSERT_EQ(m->handed.size(), 2u);
      EXPECT_NE(m->handed[0], circle.get()) << "the sweep works on copies";
      EXPECT_NE(m->handed[1], line.get());
    }
  }
}

// A transform moves the profiles and the stored vectors and matrices, and answers eOk even when
// the surface's own data cannot move without a modeller.
TEST_F(ProfileSurfaces, TransformsMoveTheCreationParametersAndAnswerOk) {
  KvGeMatrix3d move;
  move.makeTranslation(KvGeVector3d(10, 20, 30));
  KvGeMatrix3d turn = move;
  turn.entry[0][0] = 0;
  turn.entry[0][1] = -1;
  turn.entry[1][0] = 1;
  turn.entry[1][1] = 0;
  {
    const KvSmartPtr<KvDbRevolvedSurface> s = KvDbRevolvedSurface::createInstance();
    kvdbSetModelerData(*s, data);
    s->putProfile(arcProfile().get());
    s->putRevolvedData(sampleRevolvedData());
    EXPECT_EQ(s->transformByMatrix(turn), eOk);
    const KvDbRevolvedSurfaceData d = s->fetchRevolvedData();
    EXPECT_TRUE(d.axisPoint.isEqualTo(KvGePoint3d(-2 + 10, 1 + 20, 3 + 30)));
    EXPECT_TRUE(d.axisDirection.equalsComponentwise(KvGeVector3d(0, 0, 2), 1e-12));
    expectSameMatrix(d.transform, sampleRevolvedData().transform * turn);
    const KvSmartPtr<KvDbArc> arc = KvDbArc::query(s->fetchProfile().get());
    EXPECT_TRUE(arc->fetchCenter().isEqualTo(KvGePoint3d(2.25 + 10, 1.5 + 20, 3 + 30)));
  }
  {
    const KvSmartPtr<KvDbExtrudedSurface> s = KvDbExtrudedSurface::createInstance();
    s->putSweepVector(KvGeVector3d(1, 0, 0));
    EXPECT_EQ(s->transformByMatrix(turn), eOk);
    EXPECT_TRUE(s->fetchSweepVector().equalsComponentwise(KvGeVector3d(0, 1, 0), 1e-12)) << "no translation";
    expectSameMatrix(s->fetchTransform(), turn);
  }
  {
    const KvSmartPtr<KvDbLoftedSurface> s = KvDbLoftedSurface::createInstance();
    s->putProfiles(entities({pointProfile()}), entities({pointProfile()}), pointProfile().get());
    EXPECT_EQ(s->transformByMatrix(move), eOk);
    for (const KvDbEntityPtr& p :
         {s->fetchCrossSections()[0], s->fetchGuides()[0], s->fetchPath()})
      EXPECT_TRUE(KvDbPoint::query(p.get())->fetchPosition().isEqualTo(
          KvGePoint3d(10.1, 20.2, 29.7)));
  }
  {
    const KvSmartPtr<KvDbSweptSurface> s = KvDbSweptSurface::createInstance();
    s->putPath(lineProfile().get());
    s->putTransforms(sampleMatrix(1), sampleMatrix(2));
    EXPECT_EQ(s->transformByMatrix(move), eOk);
    expectSameMatrix(s->fetchProfileTransform(), sampleMatrix(1) * move);
    expectSameMatrix(s->fetchPathTransform(), sampleMatrix(2) * move);
    EXPECT_TRUE(KvDbLine::query(s->fetchPath().get())->fetchStartPoint().isEqualTo(
        KvGePoint3d(11, 22, 33)));
  }
}

// A surface without profile writes the one code 0 and reads back without one; a lofted surface
// without guides or path reads back with none.
TEST_F(ProfileSurfaces, SurfacesWithoutProfilesReadBackWithout) {
  KvDbObjectId extruded, lofted;
  {
    const KvSmartPtr<KvDbExtrudedSurface> e = KvDbExtrudedSurface::createInstance();
    // A new one: no profile, a zero vector, the identity and the default sweep options.
    EXPECT_FALSE(e->fetchProfile());
    EXPECT_EQ(e->fetchSweepVector().length(), 0.0);
    expectSameMatrix(e->fetchTransform(), KvGeMatrix3d());
    expectSameSweepOptions(e->fetchSweepOptions(), KvDbSweepOptions());
    EXPECT_FALSE(e->querySurfaceFlag());
    kvdbSetModelerData(*e, data);
    extruded = add(e.get());
    const KvSmartPtr<KvDbLoftedSurface> l = KvDbLoftedSurface::createInstance();
    kvdbSetModelerData(*l, data);
    l->putProfiles(entities({arcProfile()}), entities({}), nullptr);
    lofted = add(l.get());
  }
  for (const KvDbObjectId id : {extruded, lofted}) {
    const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1024);
    const KvDbObjectId back = readDwg(id.openOrThrow()->dynamicClass(), bytes, KvDb::kDwgAC1024);
    expectSameSurface(id.openOrThrow().get(), back.openOrThrow().get());
  }
  const Groups groups = dxfGroups(writeDxf(extruded, KvDb::kDwgAC1032), 100, "AcDbExtrudedSurface");
  ASSERT_GE(groups.size(), 3u);
  EXPECT_EQ(groups[1], (std::pair<int, std::string>{90, "0"}));
  EXPECT_EQ(groups[2].first, 10) << "nothing follows the code 0";
}

// A profile record of code 0 (an entity of a class without a fixed DWG number is written so)
// holds no profile: a lofted surface read from DWG or DXF keeps only the profiles there are,
// and moves them all.
TEST_F(ProfileSurfaces, ALoftedSurfaceReadKeepsNoEmptyProfile) {
  const KvDbObjectId id = addLofted(
      entities({arcProfile(), KvDbEntityPtr(KvDbSurface::createInstance().get())}),
      entities({KvDbEntityPtr(KvDbSurface::createInstance().get())}), KvDbEntityPtr());
  for (const bool dxf : {false, true}) {
    SCOPED_TRACE(dxf ? "DXF" : "DWG");
    KvSmartPtr<KvDbLoftedSurface> back;
    KvSmartPtr<KvDbDatabase> other;
    if (dxf) {
      other = newDatabase();
      back = KvDbLoftedSurface::query(
          loadDxf(other.get(), writeDxf(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032).get());
    } else {
      const KvDbObjectId read =
          readDwg(KvDbLoftedSurface::staticClass(), writeDwg(id, KvDb::kDwgAC1024), KvDb::kDwgAC1024);
      back = KvDbLoftedSurface::query(read.openOrThrow(KvDb::openForWriting).get());
    }
    ASSERT_TRUE(back);
    const KvArray<KvDbEntityPtr> sections = back->fetchCrossSections();
    ASSERT_EQ(sections.length(), 1);
    ASSERT_TRUE(sections[0]);
    EXPECT_EQ(back->fetchGuides().length(), 0);
    EXPECT_EQ(back->transformByMatrix(KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 0, 0))), eOk);
  }
}

// A simple 2D polyline is kept as a lightweight one with the same points; a spline-fit one as a
// spline of its curve's degree through its control vertices, with clamped knots 0, 1, 2, ...
TEST_F(ProfileSurfaces, TwoDimensionalPolylinesAreKeptAsLightweightPolylinesOrSplines) {
  const KvGePoint3d corners[] = {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {1, 5, 0}, {0, 3, 0}};
  auto polyline = [&](KvDb::Poly2dType kind) {
    const KvSmartPtr<KvDb2dPolyline> p = KvDb2dPolyline::createInstance();
    add(p.get());
    for (const KvGePoint3d& at : corners) {
      const KvSmartPtr<KvDb2dVertex> v = KvDb2dVertex::createInstance();
      v->putPosition(at);
      v->putVertexType(kind == KvDb::k2dSimplePoly ? KvDb::k2dVertex : KvDb::k2dSplineCtlVertex);
      p->appendVertex(v.get());
    }
    // A fit vertex of the spline frame is not a control vertex.
    if (kind != KvDb::k2dSimplePoly) {
      const KvSmartPtr<KvDb2dVertex> fit = KvDb2dVertex::createInstance();
      fit->putPosition(KvGePoint3d(50, 50, 0));
      fit->putVertexType(KvDb::k2dSplineFitVertex);
      p->appendVertex(fit.get());
      p->putPolyType(kind);
    }
    return p;
  };
  {
    const KvSmartPtr<KvDb2dPolyline> simple = polyline(KvDb::k2dSimplePoly);
    const KvSmartPtr<KvDbPolyline> light = KvDbPolyline::query(kvdbNormalizeProfile(simple.get()).get());
    ASSERT_TRUE(light);
    ASSERT_EQ(light->vertexCount(), 5u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(light->fetchPoint3dAt(i).isEqualTo(corners[i]));
  }
  for (const auto& c : {std::pair<KvDb::Poly2dType, int32_t>{KvDb::k2dCubicSplinePoly, 3},
                        std::pair<KvDb::Poly2dType, int32_t>{KvDb::k2dQuadSplinePoly, 2}}) {
    SCOPED_TRACE(c.second);
    const KvSmartPtr<KvDb2dPolyline> fitted = polyline(c.first);
    const KvSmartPtr<KvDbSpline> spline = KvDbSpline::query(kvdbNormalizeProfile(fitted.get()).get());
    ASSERT_TRUE(spline);
    int32_t degree = 0;
    bool rational = true, closed = true, periodic = true;
    KvArray<KvGePoint3d> points;
    KvArray<double> knots, weights;
    double pointTolerance = 0, knotTolerance = 0;
    ASSERT_EQ(spline->nurbsData(degree, rational, closed, periodic, points, knots, weights,
                                pointTolerance, knotTolerance),
              eOk);
    EXPECT_EQ(degree, c.second);
    EXPECT_FALSE(rational);
    EXPECT_FALSE(closed);
    ASSERT_EQ(points.length(), 5);
    for (int32_t i = 0; i < 5; ++i) EXPECT_TRUE(points[i].isEqualTo(corners[i]));
    ASSERT_EQ(knots.length(), 5 + degree + 1);
    for (int32_t i = 0; i <= degree; ++i) {
      EXPECT_EQ(knots[i], 0.0);
      EXPECT_EQ(knots[knots.length() - 1 - i], double(5 - degree));
    }
    for (int32_t i = degree; i < knots.length() - degree; ++i)
      EXPECT_EQ(knots[i], double(i - degree));
  }
}

// Profiles given for a surface are its own copies; a list of them keeps its order and leaves
// out what is missing.
TEST_F(ProfileSurfaces, ProfilesAreNormalisedIntoCopiesInTheirOrder) {
  EXPECT_FALSE(kvdbNormalizeProfile(nullptr));
  const KvDbEntityPtr line = lineProfile();
  const KvDbEntityPtr copy = kvdbNormalizeProfile(line.get());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), line.get());
  expectSameProfile(copy.get(), line.get());
  KvArray<KvDbEntityPtr> given;
  given.append(pointProfile());
  given.append(KvDbEntityPtr());
  given.append(line);
  KvArray<KvDbEntityPtr> out;
  out.append(circleProfile());
  kvdbNormalizeProfiles(given, out);
  ASSERT_EQ(out.length(), 2);
  {
    SCOPED_TRACE("point");
    expectSameProfile(out[0].get(), pointProfile().get());
  }
  {
    SCOPED_TRACE("line");
    expectSameProfile(out[1].get(), line.get());
  }
  EXPECT_NE(out[1].get(), line.get());
}

namespace {

KvSmartPtr<KvDb3dPolyline> polyline3d(KvDb::Poly3dType kind,
                                      std::initializer_list<KvGePoint3d> points, bool closed) {
  const KvSmartPtr<KvDb3dPolyline> p = KvDb3dPolyline::createInstance();
  for (const KvGePoint3d& at : points) {
    const KvSmartPtr<KvDb3dPolylineVertex> v = KvDb3dPolylineVertex::createInstance();
    v->putPosition(at);
    v->putVertexType(kind == KvDb::k3dSimplePoly ? KvDb::k3dSimpleVertex
                                                 : KvDb::k3dControlVertex);
    p->appendVertex(v.get());
  }
  if (kind != KvDb::k3dSimplePoly) {
    // As a file states it: the spline-fit flag and the smooth type (5 quadratic, 6 cubic).
    KvDb3dPolylineImpl* impl = static_cast<KvDb3dPolylineImpl*>(KvDbEntityImpl::of(p.get()));
    impl->flags_ |= KvDbPolylineFlags::kSplineFit;
    impl->smoothType_ = kind == KvDb::k3dQuadSplinePoly ? 5 : 6;
  }
  if (closed) p->makeClosed();
  return p;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

}  // namespace

// A simple polyline becomes five records per segment (point, vertex, edge, coedge, straight
// curve) and a last point and vertex; the first coedge is its own previous, the last its own
// next. Coordinates carry 17 decimals.
TEST_F(ProfileSurfaces, ASimplePolylineIsAWireOfStraightEdges) {
  const KvSmartPtr<KvDb3dPolyline> open =
      polyline3d(KvDb::k3dSimplePoly, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
  std::string text;
  ASSERT_EQ(kvdbSatTextFromPolyline3d(*open, text), eOk);
  const std::vector<std::string> lines = linesOf(text);
  ASSERT_EQ(lines.size(), 3u + 4 + 5 * 2 + 2 + 1);
  EXPECT_EQ(lines[0], "400 16 1 0 ");
  const std::vector<std::string> header = {
      "33 Kestrel Vector Guild ACIS Builder 12 ACIS 4.00 NT 24 Thu Sep 27 10:12:43 2007 ",
      "1 9.9999999999999995e-007 1e-010 ",
      "-0 body $-1 $1 $-1 $-1 #",
      "-1 lump $-1 $-1 $2 $0 #",
      "-2 shell $-1 $-1 $-1 $-1 $3 $1 #",
      "-3 wire $-1 $-1 $7 $2 $-1 out #"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 7), header);
  EXPECT_EQ(lines[8], "-5 vertex $-1 $6 $4 #");
  const std::string one = "1.00000000000000000";
  const std::string zero = "0.00000000000000000";
  EXPECT_EQ(lines[7], "-4 point $-1 " + zero + " " + zero + " " + zero + " #");
  EXPECT_EQ(lines[9], "-6 edge $-1 $5 $10 $7 $8 forward #");
  EXPECT_EQ(lines[10], "-7 coedge $-1 $12 $7 $-1 $6 forward $3 $-1 #") << "its own previous";
  EXPECT_EQ(lines[11], "-8 straight-curve $-1 " + zero + " " + zero + " " + zero + " " + one + " " +
                           zero + " " + zero + " I I #");
  EXPECT_EQ(lines[12], "-9 point $-1 " + one + " " + zero + " " + zero + " #");
  EXPECT_EQ(lines[15], "-12 coedge $-1 $12 $7 $-1 $11 forward $3 $-1 #") << "its own next";
  EXPECT_EQ(lines[17], "-14 point $-1 " + one + " " + one + " " + zero + " #");
  EXPECT_EQ(lines[18], "-15 vertex $-1 $11 $14 #");
  EXPECT_EQ(lines[19], "End-of-ACIS-data #");
  // Closed, it ends where it began: four points.
  const KvSmartPtr<KvDb3dPolyline> closed =
      polyline3d(KvDb::k3dSimplePoly, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true);
  ASSERT_EQ(kvdbSatTextFromPolyline3d(*closed, text), eOk);
  EXPECT_EQ(linesOf(text)[0], "400 21 1 0 ");
  EXPECT_NE(text.find("-19 point $-1 " + zero + " " + zero + " " + zero + " #"), std::string::npos);
  // Nothing to write without vertices.
  EXPECT_EQ(kvdbSatTextFromPolyline3d(*KvDb3dPolyline::createInstance(), text), eInvalidInput);
}

// A spline-fit polyline becomes one B-spline of its degree: knot values 0 to k-1 with the end
// knots of multiplicity d, the control points, and the discontinuity lines of its degree.
TEST_F(ProfileSurfaces, ASplineFitPolylineIsAWireOfOneBSpline) {
  const struct {
    KvDb::Poly3dType kind;
    std::initializer_list<KvGePoint3d> points;
    const char* curve;
    const char* knots;
    const char* after;
  } cases[] = {
      {KvDb::k3dCubicSplinePoly, {{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {3, 0, 0}, {4, 1, 0}},
       "-8 intcurve-curve $-1 forward { exactcur nubs 3 open 3 ", "0 3 1 1 2 3", "0\n1 1 \n\nF 1"},
      {KvDb::k3dQuadSplinePoly, {{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {3, 0, 0}},
       "-8 intcurve-curve $-1 forward { exactcur nubs 2 open 3 ", "0 2 1 1 2 2", "0 \n1 1 \n0\n\nF 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.curve);
    const KvSmartPtr<KvDb3dPolyline> p = polyline3d(c.kind, c.points, false);
    std::string text;
    ASSERT_EQ(kvdbSatTextFromPolyline3d(*p, text), eOk);
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_GT(lines.size(), 14u);
    EXPECT_EQ(lines[0], "400 11 1 0 ");
    const std::vector<std::string> header = {
        "33 Kestrel Vector Guild ACIS Builder 12 ACIS 4.00 NT 24 Thu Sep 27 15:01:47 2007 ",
        "1 9.9999999999999995e-007 1e-010 ",
        "-0 body $-1 $1 $-1 $-1 #",
        "-1 lump $-1 $-1 $2 $0 #",
        "-2 shell $-1 $-1 $-1 $-1 $3 $1 #",
        "-3 wire $-1 $-1 $4 $2 $-1 out #",
        "-4 coedge $-1 $4 $4 $-1 $5 forward $3 $-1 #",
        "-5 edge $-1 $6 $7 $4 $8 forward #",
        "-6 vertex $-1 $5 $9 #",
        "-7 vertex $-1 $5 $10 #"};
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 11), header);
    EXPECT_EQ(lines[11], c.curve);
    // The control points follow the knot line, and the two end points close the text.
    const std::string zero = "0.00000000000000000";
    EXPECT_EQ(lines[13], zero + " " + zero + " " + zero);
    EXPECT_EQ(lines[14], "1.00000000000000000 2.00000000000000000 " + zero);
    const KvGePoint3d last = *(c.points.end() - 1);
    const auto fixed = [](double v) { return std::to_string(int(v)) + ".00000000000000000"; };
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "-9 point $-1 " + zero + " " + zero + " " + zero + " #");
    EXPECT_EQ(lines[lines.size() - 2],
              "-10 point $-1 " + fixed(last.x) + " " + fixed(last.y) + " " + fixed(last.z) + " #");
    EXPECT_EQ(lines[12], c.knots);
    EXPECT_NE(text.find(c.after), std::string::npos);
    EXPECT_EQ(lines.back(), "End-of-ACIS-data #");
  }
}

// A 3D polyline profile is kept as a copy with copies of its vertices (a copy of its record alone
// would name vertices it does not hold), of the same curve type: by surfaces and by the private
// copy of a profile's data alike.
TEST_F(ProfileSurfaces, AThreeDimensionalPolylineIsKeptWithItsVertices) {
  const std::vector<uint8_t> shape = kvSampleSat(700, 1);
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  using Take = std::function<KvDbEntityPtr(const KvDbEntity*)>;
  const std::pair<const char*, Take> takes[] = {
      {"normalised", [](const KvDbEntity* e) { return kvdbNormalizeProfile(e); }},
      {"swept profile",
       [&](const KvDbEntity* e) {
         const auto s = KvDbSweptSurface::createInstance();
         EXPECT_EQ(s->createSweptSurface(e, line.get(), KvDbSweepOptions(), &shape), eOk);
         return s->fetchProfile();
       }},
      {"swept path",
       [&](const KvDbEntity* e) {
         const auto s = KvDbSweptSurface::createInstance();
         EXPECT_EQ(s->createSweptSurface(line.get(), e, KvDbSweepOptions(), &shape), eOk);
         return s->fetchPath();
       }},
      {"private copy of a profile's data",
       [](const KvDbEntity* e) {
         const KvSmartPtr<KvDb3dProfileData> data = KvDb3dProfileData::createInstance();
         data->setEntity(const_cast<KvDbEntity*>(e), true);
         EXPECT_TRUE(data->holdsPrivateCopy());
         return data->entity();
       }},
      {"swept profile put",
       [](const KvDbEntity* e) {
         const auto s = KvDbSweptSurface::createInstance();
         s->putProfile(e);
         return s->fetchProfile();
       }},
      {"swept path put",
       [](const KvDbEntity* e) {
         const auto s = KvDbSweptSurface::createInstance();
         s->putPath(e);
         return s->fetchPath();
       }},
  };
  for (const auto& [how, take] : takes) {
    for (const KvDb::Poly3dType kind : {KvDb::k3dSimplePoly, KvDb::k3dCubicSplinePoly}) {
      SCOPED_TRACE(std::string(how) + " " + std::to_string(int(kind)));
      const KvSmartPtr<KvDb3dPolyline> source =
          polyline3d(kind, {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}, {7, 7, 7}}, true);
      const KvSmartPtr<KvDb3dPolyline> kept = KvDb3dPolyline::query(take(source.get()).get());
      ASSERT_TRUE(kept);
      EXPECT_NE(kept.get(), source.get());
      EXPECT_EQ(kept->fetchPolyType(), kind);
      std::string a, b;
      ASSERT_EQ(kvdbSatTextFromPolyline3d(*source, a), eOk);
      ASSERT_EQ(kvdbSatTextFromPolyline3d(*kept, b), eOk);
      EXPECT_EQ(a, b) << "the same vertices in the same order";
    }
  }
}

// A 3D polyline profile goes into files as its wire data; read back, the data need the modeller
// to become a polyline again, so the surface stays a proxy that keeps its record. An empty
// block is no profile; a profile whose wire cannot be made is refused by a file filer.
TEST_F(ProfileSurfaces, PolylineProfilesTravelAsWireDataAndComeBackThroughTheModeller) {
  const KvSmartPtr<KvDb3dPolyline> wire =
      polyline3d(KvDb::k3dSimplePoly, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
  KvArray<uint8_t> bytes;
  {
    KvStaticRxObject<KvDwgStream> out;
    out.attachForWrite(bytes);
    kvdbWriteProfileDwg(out, wire.get(), false);
    EXPECT_THROW(kvdbWriteProfileDwg(out, KvDb3dPolyline::createInstance().get(), false), KvError);
    out.finishWrite();
  }
  {
    KvStaticRxObject<KvDwgStream> in;
    in.attachArrayForRead(bytes);
    KvDbEntityPtr profile;
    EXPECT_EQ(kvdbReadProfileDwg(in, profile), eNoInterface);
    EXPECT_FALSE(profile);
  }
  bytes.clear();
  {
    KvStaticRxObject<KvDwgStream> out;
    out.attachForWrite(bytes);
    out.writeInt32(15);
    kvdbWriteDwgAcisBlock(out, KvModelerGeometryPtr());
    out.finishWrite();
  }
  KvStaticRxObject<KvDwgStream> in;
  in.attachArrayForRead(bytes);
  KvDbEntityPtr profile;
  EXPECT_EQ(kvdbReadProfileDwg(in, profile), eOk) << "an empty block is no profile";
  EXPECT_FALSE(profile);
  try {
    kvdbRaiseProfileReadFailure(eNoInterface);
    ADD_FAILURE() << "raises";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eMakeMeProxy);
  }
}

// A profile that lacks its solid-model data is refused by a file as the surface's empty data:
// the error names the surface, not a profile that has no handle; allowed, it goes in empty.
TEST_F(ProfileSurfaces, AProfileWithoutItsDataIsTheSurfacesEmptyDataError) {
  const KvDbObjectId id = addExtruded(KvDbEntityPtr(KvDbRegion::createInstance().get()));
  const std::string handle(id.handleText().toAnsi());
  for (const bool dxf : {false, true}) {
    SCOPED_TRACE(dxf ? "DXF" : "DWG");
    host.assignAllowSavingEmptyAcisObjects(false);
    const auto write = [&] {
      if (dxf)
        writeDxf(id, KvDb::kDwgAC1018);
      else
        writeDwg(id, KvDb::kDwgAC1018);
    };
    bool named = false;
    try {
      write();
      ADD_FAILURE() << "the empty profile is refused";
    } catch (const KvEmptyAcisError& e) {
      EXPECT_EQ(e.resultCode(), eEmptyAcisFile);
      const std::string text = e.description().toAnsi();
      named = text.find("AcDbExtrudedSurface") != std::string::npos &&
              text.find(handle) != std::string::npos;
      EXPECT_TRUE(named) << text;
    } catch (const KvError& e) {
      ADD_FAILURE() << "not the surface's empty-data error: " << e.description().toAnsi();
    }
    host.assignAllowSavingEmptyAcisObjects(true);
    EXPECT_NO_THROW(write());
  }
  host.assignAllowSavingEmptyAcisObjects(false);
}

// A save for Release 13 to 2004 marks an extruded or swept surface in its "ACAD" extended data,
// after what the entry holds or as a new entry; a save for Release 12 or for 2007 and later
// does not.
TEST_F(ProfileSurfaces, SavingForRelease13To2004AddsTheSavedByMark) {
  using Items = std::vector<std::string>;
  const auto itemsOf = [](const KvResBufPtr& chain) {
    Items items;
    for (KvResBufPtr b = chain; b; b = b->nextInChain())
      items.push_back(std::to_string(b->groupCode()) + " " +
                      (b->groupCode() == 1070 ? std::to_string(b->int16Value())
                                              : b->stringValue().toAnsi()));
    return items;
  };
  const Items mark = {"1000 AcDbSavedByObjectVersion", "1070 0"};
  const struct {
    KvDb::DwgVersion version;
    bool marked;
  } cases[] = {{KvDb::kDwgAC1009, false}, {KvDb::kDwgAC1010, true}, {KvDb::kDwgAC1015, true},
               {KvDb::kDwgAC1018, true},  {KvDb::kDwgAC701a, false}, {KvDb::kDwgAC1021, false},
               {KvDb::kDwgAC1032, false}};
  database->ensureRegApp(KvString(u"ACAD"));
  for (const auto& c : cases) {
    for (const bool existing : {false, true}) {
      for (const bool swept : {false, true}) {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version)
                                        << (existing ? " with an entry" : " without")
                                        << (swept ? " swept" : " extruded"));
        const KvDbObjectId id = swept ? addSwept(circleProfile(), lineProfile())
                                      : addExtruded(arcProfile());
        const KvDbObjectPtr surface = id.openOrThrow(KvDb::openForWriting);
        Items expected;
        if (existing) {
          const KvResBufPtr head = KvResBuf::createWithString(1001, u"ACAD");
          head->linkNext(KvResBuf::createWithString(1000, u"first").get());
          surface->setXData(head.get());
          expected = {"1001 ACAD", "1000 first"};
        }
        if (c.marked) {
          if (expected.empty()) expected = {"1001 ACAD"};
          expected.insert(expected.end(), mark.begin(), mark.end());
        }
        KvDbObjectImpl::of(surface.get())->downgradeForSave(surface.get(), 0, c.version);
        EXPECT_EQ(itemsOf(surface->xDataFor(KvString(u"ACAD"))), expected);
      }
    }
  }
}

// A load of a Release 13 to 2004 file takes the saved-by mark off the extruded and swept
// surfaces: the 1000 group and a 1070 right after it, nothing else of the "ACAD" data.
TEST_F(ProfileSurfaces, LoadingTakesOffTheSavedByMarkAndOnlyItsOwnValue) {
  using Items = std::vector<std::string>;
  const auto chainOf = [](const Items& items) {
    KvResBufPtr head, tail;
    for (const std::string& item : items) {
      const int code = std::stoi(item.substr(0, 4));
      const std::string value = item.substr(5);
      KvResBufPtr b = code == 1070   ? KvResBuf::createWithInt16(1070, int16_t(std::stoi(value)))
                      : code == 1040 ? KvResBuf::create(1040)
                                     : KvResBuf::createWithString(code, KvString(value.c_str()));
      if (code == 1040) b->storeDouble(std::stod(value));
      if (!head)
        head = b;
      else
        tail->linkNext(b.get());
      tail = b;
    }
    return head;
  };
  const auto itemsOf = [](const KvResBufPtr& chain) {
    Items items;
    for (KvResBufPtr b = chain; b; b = b->nextInChain()) {
      const int code = b->groupCode();
      const std::string value = code == 1070   ? std::to_string(b->int16Value())
                                : code == 1040 ? std::to_string(b->doubleValue())
                                               : b->stringValue().toAnsi();
      items.push_back(std::to_string(code) + " " + value);
    }
    return items;
  };
  const std::string mark = "1000 AcDbSavedByObjectVersion";
  const struct {
    const char* what;
    KvDb::DwgVersion version;
    Items before, after;
  } cases[] = {
      {"mark and value", KvDb::kDwgAC1018, {"1001 ACAD", mark, "1070 0"}, {"1001 ACAD"}},
      {"among other groups",
       KvDb::kDwgAC1015,
       {"1001 ACAD", "1000 first", mark, "1070 0", "1000 last"},
       {"1001 ACAD", "1000 first", "1000 last"}},
      {"a string after the mark",
       KvDb::kDwgAC1018,
       {"1001 ACAD", mark, "1000 next"},
       {"1001 ACAD", "1000 next"}},
      {"a real after the mark",
       KvDb::kDwgAC1014,
       {"1001 ACAD", mark, "1040 2.500000", "1070 3"},
       {"1001 ACAD", "1040 2.500000", "1070 3"}},
      {"the mark last", KvDb::kDwgAC1018, {"1001 ACAD", "1070 4", mark}, {"1001 ACAD", "1070 4"}},
      {"another text",
       KvDb::kDwgAC1018,
       {"1001 ACAD", "1000 AcDbSavedByObjectVersion2", "1070 0"},
       {"1001 ACAD", "1000 AcDbSavedByObjectVersion2", "1070 0"}},
      {"a 2007 file", KvDb::kDwgAC1021, {"1001 ACAD", mark, "1070 0"},
       {"1001 ACAD", mark, "1070 0"}},
  };
  for (const auto& c : cases) {
    for (const bool swept : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (swept ? " swept" : " extruded"));
      const KvDbObjectId id = swept ? addSwept(circleProfile(), lineProfile())
                                    : addExtruded(arcProfile());
      const KvDbObjectPtr surface = id.openOrThrow(KvDb::openForWriting);
      surface->setXData(chainOf(c.before).get());
      ASSERT_EQ(itemsOf(surface->xDataFor(KvString(u"ACAD"))), c.before);
      KvDbObjectImpl::of(surface.get())->upgradeAfterLoad(surface.get(), 0, c.version);
      const Items after = itemsOf(surface->xDataFor(KvString(u"ACAD")));
      // An "ACAD" entry left with nothing but its name may go altogether.
      if (c.after.size() == 1 && after.empty()) continue;
      EXPECT_EQ(after, c.after);
    }
  }
}

}  // namespace kvdbprofilesurfacetest

namespace kvdbprofilesurfacetest {

// A spline-fit polyline needs degree + 1 control vertices for one knot span; with fewer there is
// no curve to write, where the knot count would come out below two.
TEST_F(ProfileSurfaces, ASplineFitPolylineWithTooFewControlVerticesHasNoWire) {
  const struct {
    KvDb::Poly3dType kind;
    std::initializer_list<KvGePoint3d> points;
    KvResult expected;
  } cases[] = {
      {KvDb::k3dQuadSplinePoly, {{0, 0, 0}}, eInvalidInput},
      {KvDb::k3dQuadSplinePoly, {{0, 0, 0}, {1, 1, 0}}, eInvalidInput},
      {KvDb::k3dQuadSplinePoly, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, eOk},
      {KvDb::k3dCubicSplinePoly, {{0, 0, 0}, {1, 1, 0}}, eInvalidInput},
      {KvDb::k3dCubicSplinePoly, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, eInvalidInput},
      {KvDb::k3dCubicSplinePoly, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}}, eOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << " with " << c.points.size());
    std::string text = "kept";
    EXPECT_EQ(kvdbSatTextFromPolyline3d(*polyline3d(c.kind, c.points, false), text), c.expected);
    if (c.expected != eOk) continue;
    // The least curve: one span, knots 0 and 1 at the ends with the degree's multiplicity.
    const int degree = c.kind == KvDb::k3dQuadSplinePoly ? 2 : 3;
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_GT(lines.size(), 12u);
    EXPECT_EQ(lines[11], "-8 intcurve-curve $-1 forward { exactcur nubs " + std::to_string(degree) +
                             " open 2 ");
    EXPECT_EQ(lines[12], "0 " + std::to_string(degree) + " 1 " + std::to_string(degree));
  }
}

// A fresh lofted or revolved surface files the defaults of the settings block it owns.
TEST_F(ProfileSurfaces, FreshLoftedAndRevolvedSurfacesWriteTheSettingsDefaults) {
  const double halfPi = std::numbers::pi / 2;
  const struct {
    const char* subclass;
    std::function<KvDbEntityPtr()> make;
    std::vector<std::pair<int, double>> groups;
  } cases[] = {
      {"AcDbLoftedSurface",
       [] { return KvDbEntityPtr(KvDbLoftedSurface::createInstance().get()); },
       {{70, 0}, {41, halfPi}, {42, halfPi}, {43, 0}, {44, 0}, {290, 0}, {291, 1}, {292, 1},
        {293, 1}, {294, 0}, {296, 0}, {297, 1}}},
      {"AcDbRevolvedSurface",
       [] { return KvDbEntityPtr(KvDbRevolvedSurface::createInstance().get()); },
       {{43, 0}, {46, 0}, {291, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subclass);
    KvDbObjectId id;
    {
      const KvDbEntityPtr surface = c.make();
      ASSERT_TRUE(surface);
      kvdbSetModelerData(*surface, data);
      id = add(surface.get());
    }
    const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1032), 100, c.subclass);
    ASSERT_FALSE(groups.empty());
    for (const std::pair<int, double>& wanted : c.groups) {
      SCOPED_TRACE(wanted.first);
      const auto found = std::find_if(groups.begin(), groups.end(),
                                      [&](const auto& g) { return g.first == wanted.first; });
      ASSERT_NE(found, groups.end());
      EXPECT_NEAR(std::stod(found->second), wanted.second, 1e-12) << found->second;
    }
  }
}

// Each settings handle owns its block: a copy gets a block of its own with the same fields, an
// assignment copies every field, and the options a surface is given are the ones it answers.
TEST_F(ProfileSurfaces, SettingsHandlesOwnOneBlockEach) {
  KvDbLoftSettings loft;
  ASSERT_FALSE(loft.isNull());
  EXPECT_TRUE(loft.options() == KvDbLoftOptions());
  loft.setNormalKind(3);
  loft.setStartDraftAngle(0.25);
  loft.setEndDraftMagnitude(7);
  loft.setRuled(true);
  loft.setVirtualGuide(false);
  KvDbLoftSettings copy(loft);
  EXPECT_TRUE(copy.options() == loft.options());
  copy.setNormalKind(5);
  EXPECT_EQ(loft.normalKind(), 3) << "the copy's block is its own";
  KvDbLoftSettings assigned;
  assigned = loft;
  EXPECT_EQ(assigned.normalKind(), 3);
  EXPECT_EQ(assigned.startDraftAngle(), 0.25);
  EXPECT_EQ(assigned.endDraftMagnitude(), 7);
  EXPECT_TRUE(assigned.ruled());
  EXPECT_FALSE(assigned.virtualGuide());
  EXPECT_EQ(assigned.endDraftAngle(), std::numbers::pi / 2) << "untouched fields keep defaults";

  KvDbRevolveSettings revolve;
  ASSERT_FALSE(revolve.isNull());
  revolve.setDraftAngle(0.5);
  revolve.setCloseToAxis(true);
  KvDbRevolveSettings other(revolve);
  other.setTwistAngle(2);
  EXPECT_EQ(revolve.twistAngle(), 0.0);
  EXPECT_TRUE((other.options() == KvDbRevolveOptions{0.5, 2, true}));

  const KvSmartPtr<KvDbLoftedSurface> surface = KvDbLoftedSurface::createInstance();
  surface->putLoftOptions(loft.options());
  EXPECT_TRUE(surface->fetchLoftOptions() == loft.options());
}

// Each setter writes its own field and nothing else, and its getter reads that field back.
TEST_F(ProfileSurfaces, EachSettingsAccessorReachesItsOwnFieldOnly) {
  using Loft = KvDbLoftSettings;
  const struct {
    const char* field;
    std::function<void(Loft&)> set;
    std::function<bool(const Loft&)> readsBack;
    std::function<void(KvDbLoftOptions&)> expect;
  } loftRows[] = {
      {"normal", [](Loft& l) { l.setNormalKind(4); },
       [](const Loft& l) { return l.normalKind() == 4; },
       [](KvDbLoftOptions& o) { o.normalKind = 4; }},
      {"start angle", [](Loft& l) { l.setStartDraftAngle(0.5); },
       [](const Loft& l) { return l.startDraftAngle() == 0.5; },
       [](KvDbLoftOptions& o) { o.startDraftAngle = 0.5; }},
      {"end angle", [](Loft& l) { l.setEndDraftAngle(0.75); },
       [](const Loft& l) { return l.endDraftAngle() == 0.75; },
       [](KvDbLoftOptions& o) { o.endDraftAngle = 0.75; }},
      {"start magnitude", [](Loft& l) { l.setStartDraftMagnitude(2); },
       [](const Loft& l) { return l.startDraftMagnitude() == 2; },
       [](KvDbLoftOptions& o) { o.startDraftMagnitude = 2; }},
      {"end magnitude", [](Loft& l) { l.setEndDraftMagnitude(3); },
       [](const Loft& l) { return l.endDraftMagnitude() == 3; },
       [](KvDbLoftOptions& o) { o.endDraftMagnitude = 3; }},
      {"first flag", [](Loft& l) { l.setArcLengthParam(true); },
       [](const Loft& l) { return l.arcLengthParam(); },
       [](KvDbLoftOptions& o) { o.arcLengthParam = true; }},
      {"second flag", [](Loft& l) { l.setNoTwist(false); },
       [](const Loft& l) { return !l.noTwist(); }, [](KvDbLoftOptions& o) { o.noTwist = false; }},
      {"third flag", [](Loft& l) { l.setAlignDirection(false); },
       [](const Loft& l) { return !l.alignDirection(); },
       [](KvDbLoftOptions& o) { o.alignDirection = false; }},
      {"fourth flag", [](Loft& l) { l.setSimplify(false); },
       [](const Loft& l) { return !l.simplify(); }, [](KvDbLoftOptions& o) { o.simplify = false; }},
      {"fifth flag", [](Loft& l) { l.setClosed(true); }, [](const Loft& l) { return l.closed(); },
       [](KvDbLoftOptions& o) { o.closed = true; }},
      {"sixth flag", [](Loft& l) { l.setRuled(true); }, [](const Loft& l) { return l.ruled(); },
       [](KvDbLoftOptions& o) { o.ruled = true; }},
      {"seventh flag", [](Loft& l) { l.setVirtualGuide(false); },
       [](const Loft& l) { return !l.virtualGuide(); },
       [](KvDbLoftOptions& o) { o.virtualGuide = false; }},
  };
  for (const auto& r : loftRows) {
    SCOPED_TRACE(r.field);
    Loft loft;
    r.set(loft);
    EXPECT_TRUE(r.readsBack(loft));
    KvDbLoftOptions expected;
    r.expect(expected);
    EXPECT_TRUE(loft.options() == expected);
  }
  using Revolve = KvDbRevolveSettings;
  const struct {
    const char* field;
    std::function<void(Revolve&)> set;
    std::function<bool(const Revolve&)> readsBack;
    KvDbRevolveOptions expected;
  } revolveRows[] = {
      {"first angle",
       [](Revolve& r) { r.setDraftAngle(0.5); },
       [](const Revolve& r) { return r.draftAngle() == 0.5; },
       {0.5, 0.0, false}},
      {"second angle",
       [](Revolve& r) { r.setTwistAngle(2); },
       [](const Revolve& r) { return r.twistAngle() == 2; },
       {0.0, 2.0, false}},
      {"flag",
       [](Revolve& r) { r.setCloseToAxis(true); },
       [](const Revolve& r) { return r.closeToAxis(); },
       {0.0, 0.0, true}},
  };
  for (const auto& r : revolveRows) {
    SCOPED_TRACE(r.field);
    Revolve revolve;
    r.set(revolve);
    EXPECT_TRUE(r.readsBack(revolve));
    EXPECT_TRUE(revolve.options() == r.expected);
  }
}

}  // namespace kvdbprofilesurfacetest
