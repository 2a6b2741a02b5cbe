#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "KvDbEntitiesTestSupport.h"
#include "KvDbFace.h"
#include "KvDbLine.h"
#include "KvDbPoint.h"
#include "KvDbRegion.h"
#include "KvDbSolid.h"
#include "KvDbSpline.h"
#include "KvDwgStream.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvTestSupport.h"

namespace kvdbpointsolidfacetest {

namespace {

constexpr double kPi = std::numbers::pi;

using PointSolidFace = KvDbEntitiesTest;

TEST_F(PointSolidFace, PointKeepsItsNormalInEveryReleaseTwelveVersion) {
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1004, KvDb::kDwgAC1009}) {
    SCOPED_TRACE(int(version));
    KvDbObjectId id;
    {
      auto p = KvDbPoint::createInstance();
      p->putPosition(KvGePoint3d(1, 2, 3));
      p->putNormal(KvGeVector3d(0, 0, -1));
      p->putXAxisAngle(kPi / 2);
      id = add(p.get());
    }
    const Groups g = dxfGroups(writeDxf(id, version));
    EXPECT_EQ(groupValue(g, 30), "3.0");
    EXPECT_EQ(groupValue(g, 230), "-1.0");
    EXPECT_EQ(groupValue(g, 50), "90.0");
  }
}

TEST_F(PointSolidFace, PointElevationStandsInForMissingZ) {
  const struct {
    const char* groups;
    double z;
  } kCases[] = {
      {" 10\n1.0\n 20\n2.0\n 38\n7.0\n", 7.0},
      {" 10\n1.0\n 20\n2.0\n 30\n4.0\n 38\n7.0\n", 4.0},
      {" 10\n1.0\n 20\n2.0\n 38\n0.00000000001\n", 0.0},
  };
  for (const auto& c : kCases) {
    const std::string text = std::string("  0\nPOINT\n  8\n0\n") + c.groups + "  0\nEOF\n";
    const auto p = KvDbPoint::cast(loadDxf(database.get(), text, KvDb::kDwgAC1009).get());
    ASSERT_NE(p.get(), nullptr);
    EXPECT_EQ(p->fetchPosition(), KvGePoint3d(1, 2, c.z));
  }
}

TEST_F(PointSolidFace, MirroredPointKeepsItsXDirection) {
  auto p = KvDbPoint::createInstance();
  p->putXAxisAngle(kPi / 6);
  KvGeMatrix3d mirror;
  mirror.entry[2][2] = -1;
  ASSERT_EQ(p->transformBy(mirror), eOk);
  EXPECT_TRUE(p->fetchNormal().equalsComponentwiseByDefault(KvGeVector3d(0, 0, -1)));
  // The OCS x axis of (0, 0, -1) is (-1, 0, 0): the same world direction reads pi - angle.
  EXPECT_NEAR(p->fetchXAxisAngle(), 5 * kPi / 6, 1e-12);
  ASSERT_EQ(p->transformBy(KvGeMatrix3d::rotationMatrix(kPi / 2, KvGeVector3d(0, 0, -1))), eOk);
  EXPECT_NEAR(p->fetchXAxisAngle(), 5 * kPi / 6 + kPi / 2, 1e-12);
}

TEST_F(PointSolidFace, SolidFilesUnderTheTraceMarkerWithOneElevation) {
  KvDbObjectId id;
  {
    auto s = KvDbSolid::createInstance();
    const KvGePoint3d corners[] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    for (int i = 0; i < 4; ++i)
      s->putPointAt(i, corners[i]);
    id = add(s.get());
  }
  const Groups g = dxfGroups(writeDxf(id, KvDb::kDwgAC1015));
  EXPECT_EQ(g.front().second, "SOLID");
  EXPECT_EQ(groupValue(dxfGroups(writeDxf(id, KvDb::kDwgAC1015), 100, "AcDbTrace"), 100),
            "AcDbTrace");
  const std::string text =
      "  0\nSOLID\n100\nAcDbEntity\n  8\n0\n100\nAcDbTrace\n 10\n0.0\n 20\n0.0\n 30\n2.0\n"
      " 11\n1.0\n 21\n0.0\n 31\n5.0\n 12\n0.0\n 22\n1.0\n 32\n-1.0\n 13\n1.0\n 23\n1.0\n"
      " 33\n9.0\n  0\nEOF\n";
  const KvSmartPtr<KvDbDatabase> other = newDatabase();
  const auto s = KvDbSolid::cast(loadDxf(other.get(), text, KvDb::kDwgAC1015).get());
  ASSERT_NE(s.get(), nullptr);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(s->pointAt(i).z, 2.0) << i;
  EXPECT_EQ(s->pointAt(3), KvGePoint3d(1, 1, 2));
  EXPECT_EQ(eInvalidIndex, errorRaisedBy([&] { s->pointAt(4); }));
}

TEST_F(PointSolidFace, ReleaseNineSolidWritesElevationAndFlatCorners) {
  KvDbObjectId id;
  {
    auto t = KvDbTrace::createInstance();
    const KvGePoint3d corners[] = {{0, 0, 3}, {1, 0, 3}, {0, 1, 3}, {1, 1, 3}};
    for (int i = 0; i < 4; ++i)
      t->putPointAt(i, corners[i]);
    t->putNormal(KvGeVector3d(0, 0, -1));
    id = add(t.get());
  }
  const Groups g = dxfGroups(writeDxf(id, KvDb::kDwgAC1004));
  EXPECT_EQ(g.front().second, "TRACE");
  EXPECT_EQ(groupValue(g, 38), "3.0");
  EXPECT_EQ(groupValue(g, 13), "1.0");
  for (int code : {30, 31, 32, 33, 210})
    EXPECT_FALSE(hasGroup(g, code)) << code;
}

TEST_F(PointSolidFace, FaceUsesTheCompactFormAbove21) {
  const struct {
    KvDb::DwgVersion version;
    double z;
    int invisible;
  } kCases[] = {
      {KvDb::kDwgAC1015, 0.0, -1},
      {KvDb::kDwgAC1018, 2.5, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    const KvGePoint3d corners[] = {{0, 0, c.z}, {2, 0, c.z}, {2, 2, c.z}, {0, 2, 4}};
    KvDbObjectId id;
    {
      auto f = KvDbFace::createInstance();
      for (int i = 0; i < 4; ++i)
        f->setVertexAt(i, corners[i]);
      if (c.invisible >= 0) f->makeEdgeInvisibleAt(c.invisible);
      id = add(f.get());
    }
    const KvArray<uint8_t> bytes = writeDwg(id, c.version);
    KvStaticRxObject<KvDwgFileStream> in;
    const auto controller = KvEntitiesTestController::create();
    skipCommonFields(in, id, bytes, c.version, controller.get());
    EXPECT_EQ(in.readBool(), c.invisible < 0);  // no flags
    EXPECT_EQ(in.readBool(), c.z == 0.0);       // Z is zero
    EXPECT_EQ(in.readPoint2d(), KvGePoint2d(0, 0));
    if (c.z != 0.0) {
      EXPECT_EQ(in.readRawDouble(), c.z);
    }
    for (int i = 1; i < 4; ++i)
      EXPECT_EQ(in.readPoint3dWithDefaults(corners[i - 1]), corners[i]);
    if (c.invisible >= 0) {
      EXPECT_EQ(in.readInt16(), 1 << c.invisible);
    }
  }
}

TEST_F(PointSolidFace, FaceEdgeVisibilityInDxf) {
  KvDbObjectId visible, hidden;
  {
    auto f = KvDbFace::createInstance();
    visible = add(f.get());
    auto h = KvDbFace::createInstance();
    h->makeEdgeInvisibleAt(2);
    h->makeEdgeInvisibleAt(0);
    h->makeEdgeVisibleAt(0);
    EXPECT_EQ(eInvalidIndex, errorRaisedBy([&] { h->makeEdgeInvisibleAt(4); }));
    EXPECT_EQ(eInvalidIndex, errorRaisedBy([&] { h->setVertexAt(-1, KvGePoint3d()); }));
    hidden = add(h.get());
  }
  EXPECT_FALSE(hasGroup(dxfGroups(writeDxf(visible, KvDb::kDwgAC1015)), 70));
  EXPECT_EQ(groupValue(dxfGroups(writeDxf(hidden, KvDb::kDwgAC1015)), 70), "4");
  EXPECT_EQ(groupValue(dxfGroups(writeDxf(hidden, KvDb::kDwgAC1009)), 70), "4");
  const Groups old = dxfGroups(writeDxf(hidden, KvDb::kDwgAC1004));
  EXPECT_FALSE(hasGroup(old, 70));
  EXPECT_FALSE(hasGroup(old, 30));
}

}  // namespace

namespace {

// Asked through the entity base, as a caller that knows no class does. A SOLID and a 3D face
// stay with the base's answer although their planes may report them planar.
TEST_F(PointSolidFace, EntityBaseAnswersPlanarityPerClass) {
  const struct {
    const char* name;
    KvSmartPtr<KvDbEntity> entity;
    bool planar;
  } kCases[] = {
      {"line", KvDbLine::createInstance(), false},
      {"solid", KvDbSolid::createInstance(), false},
      {"trace", KvDbTrace::createInstance(), true},
      {"3d face", KvDbFace::createInstance(), false},
      {"point", KvDbPoint::createInstance(), true},
      {"region", KvDbRegion::createInstance(), true},
      {"spline along the x axis", KvDbSpline::createInstance(), true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbEntity& entity = *c.entity;
    EXPECT_EQ(entity.isPlanar(), c.planar);
  }
}

TEST_F(PointSolidFace, FacePlanarity) {
  const struct {
    KvGePoint3d corners[4];
    int32_t planarity;
  } kCases[] = {
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1},
      {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 2},  // one line
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}}, 0},  // fourth corner off the plane
      {{{0, 0, 0}, {0, 0, 0}, {1, 0, 1}, {0, 1, 1}}, 1},  // first edge empty: edges 2 and 3
  };
  for (const auto& c : kCases) {
    auto f = KvDbFace::createInstance();
    for (int i = 0; i < 4; ++i)
      f->setVertexAt(i, c.corners[i]);
    KvGePlane plane;
    int32_t planarity = -1;
    EXPECT_EQ(f->planeOf(plane, planarity), eOk);
    EXPECT_EQ(planarity, c.planarity);
    if (planarity != 2) {
      const KvGeVector3d sum = c.corners[0].asVector() + c.corners[1].asVector() +
                               c.corners[2].asVector() + c.corners[3].asVector();
      EXPECT_TRUE(plane.originPoint().isEqualTo(KvGePoint3d(sum.x / 4, sum.y / 4, sum.z / 4)));
    }
  }
}

}  // namespace

}  // namespace kvdbpointsolidfacetest
