#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvDbSubentPath.h"
#include "KvGeMatrix3d.h"
#include "KvGeScale3d.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbcirclearctest {

namespace {

constexpr double kPi = std::numbers::pi;

class CircleArcTest : public KvDbEntitiesTest {
 protected:
  static KvSmartPtr<KvDbCircle> circle(const KvGePoint3d& center, double radius,
                                       const KvGeVector3d& normal = KvGeVector3d(0, 0, 1)) {
    KvSmartPtr<KvDbCircle> c = KvDbCircle::createInstance();
    c->putCenter(center);
    c->putRadius(radius);
    c->putNormal(normal);
    return c;
  }
  static KvSmartPtr<KvDbArc> arc(const KvGePoint3d& center, double radius, double start,
                                 double end) {
    KvSmartPtr<KvDbArc> a = KvDbArc::createInstance();
    a->putCenter(center);
    a->putRadius(radius);
    a->putStartAngle(start);
    a->putEndAngle(end);
    return a;
  }
};

TEST_F(CircleArcTest, CircleWithReversedNormalKeepsItsCenterInTheObjectSystem) {
  auto c = circle(KvGePoint3d(1, 2, 3), 2, KvGeVector3d(0, 0, -1));
  KvGePoint3d start;
  ASSERT_EQ(c->pointOfStart(start), eOk);
  EXPECT_TRUE(start.isEqualTo(KvGePoint3d(-1, 2, 3)));
  const KvDbObjectId id = add(c.get());
  c = nullptr;  // closes it
  const Groups g = dxfGroups(writeDxf(id, KvDb::kDwgAC1015), 100, "AcDbCircle");
  EXPECT_EQ(std::stod(groupValue(g, 10)), -1.0);
  EXPECT_EQ(std::stod(groupValue(g, 20)), 2.0);
  EXPECT_EQ(std::stod(groupValue(g, 30)), -3.0);
  EXPECT_EQ(groupValue(g, 230), "-1.0");
}

TEST_F(CircleArcTest, CircleCurveQueries) {
  const auto c = circle(KvGePoint3d(1, 1, 0), 2);
  const struct {
    KvGePoint3d point;
    KvResult result;
    double param;
  } kCases[] = {
      {{6, 1, 0}, eOk, 0},              // five units out, in the plane
      {{1, -4, 0}, eOk, 1.5 * kPi},     // below the center: the angle made positive
      {{1, 1, 0}, eInvalidInput, 0},    // the center
      {{3, 1, 0.5}, eInvalidInput, 0},  // off the plane
  };
  for (const auto& k : kCases) {
    double t = -1;
    EXPECT_EQ(c->paramFromPoint(k.point, t), k.result);
    if (k.result == eOk) {
      EXPECT_NEAR(t, k.param, 1e-12);
    }
  }
  double t = 0;
  EXPECT_EQ(c->paramFromDist(kPi, t), eOk);
  EXPECT_DOUBLE_EQ(t, kPi / 2);
  const auto zero = circle(KvGePoint3d(0, 0, 0), 0);
  EXPECT_EQ(zero->paramFromDist(1.0, t), eInvalidInput);
  const auto zeroArc = arc(KvGePoint3d(0, 0, 0), 0, 0, 1);
  EXPECT_EQ(zeroArc->paramFromDist(0.5, t), eInvalidInput);
  double area = 0;
  EXPECT_EQ(c->areaOf(area), eOk);
  EXPECT_DOUBLE_EQ(area, 4 * kPi);
  EXPECT_EQ(c->reverseDirection(), eNotImplementedYet);
}

TEST_F(CircleArcTest, CircleRefusesNonUniformScaling) {
  auto c = circle(KvGePoint3d(1, 0, 0), 2);
  c->putThickness(1);
  EXPECT_EQ(c->transformBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 1, 1))),
            eCannotScaleNonUniformly);
  EXPECT_EQ(c->fetchRadius(), 2.0);
  EXPECT_EQ(c->fetchCenter(), KvGePoint3d(1, 0, 0));
  ASSERT_EQ(c->transformBy(KvGeMatrix3d::uniformScaleMatrix(3)), eOk);
  EXPECT_DOUBLE_EQ(c->fetchRadius(), 6.0);
  EXPECT_DOUBLE_EQ(c->fetchThickness(), 3.0);
  EXPECT_TRUE(c->fetchCenter().isEqualTo(KvGePoint3d(3, 0, 0)));
}

TEST_F(CircleArcTest, TransformedCopyBecomesAnEllipseWhereTheCircleCannotFollow) {
  auto c = circle(KvGePoint3d(1, 0, 0), 2);
  c->putColorIndex(3);
  KvSmartPtr<KvDbEntity> copy;
  ASSERT_EQ(c->copyTransformedBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 1, 1)), copy), eOk);
  const auto e = KvDbEllipse::cast(copy.get());
  ASSERT_NE(e.get(), nullptr);
  EXPECT_TRUE(e->fetchMajorAxis().equalsComponentwiseByDefault(KvGeVector3d(4, 0, 0)));
  EXPECT_NEAR(e->fetchRadiusRatio(), 0.5, 1e-12);
  EXPECT_TRUE(e->fetchCenter().isEqualTo(KvGePoint3d(2, 0, 0)));
  EXPECT_EQ(e->fetchColorIndex(), 3);
  EXPECT_EQ(c->fetchRadius(), 2.0);  // the circle itself is unchanged

  ASSERT_EQ(c->copyTransformedBy(KvGeMatrix3d::uniformScaleMatrix(2), copy), eOk);
  const auto twin = KvDbCircle::cast(copy.get());
  ASSERT_NE(twin.get(), nullptr);
  EXPECT_EQ(twin->fetchRadius(), 4.0);
  EXPECT_EQ(twin->fetchColorIndex(), 3);

  auto zero = circle(KvGePoint3d(1, 0, 0), 0);
  ASSERT_EQ(zero->copyTransformedBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 1, 1)), copy), eOk);
  const auto line = KvDbLine::cast(copy.get());
  ASSERT_NE(line.get(), nullptr);
  EXPECT_TRUE(line->fetchStartPoint().isEqualTo(KvGePoint3d(2, 0, 0)));
  EXPECT_TRUE(line->fetchEndPoint().isEqualTo(KvGePoint3d(2, 0, 0)));
}

// A copy the circle or arc can follow is the entity's own duplicate: its extended data comes
// along, a world point in it moved with the copy.
TEST_F(CircleArcTest, TransformedCopyKeepsTheExtendedData) {
  database->ensureRegApp(KvString(u"KEEP"));
  for (const bool isArc : {false, true}) {
    SCOPED_TRACE(isArc ? "arc" : "circle");
    const KvDbObjectId id = isArc ? add(arc(KvGePoint3d(1, 0, 0), 2, 0, kPi / 2).get())
                                  : add(circle(KvGePoint3d(1, 0, 0), 2).get());
    {
      const auto open = KvDbEntity::cast(id.openOrThrow(KvDb::openForWriting).get());
      const KvResBufPtr data = KvResBuf::createWithString(1001, u"KEEP");
      KvResBufPtr last = data->linkNext(KvResBuf::createWithString(1000, u"tag").get());
      last->linkNext(KvResBuf::createWithPoint3d(1011, KvGePoint3d(1, 1, 0)).get());
      open->setXData(data.get());
    }
    const auto source = KvDbEntity::cast(id.openOrThrow().get());
    KvSmartPtr<KvDbEntity> copy;
    ASSERT_EQ(source->transformedCopy(KvGeMatrix3d::uniformScaleMatrix(2), copy), eOk);
    ASSERT_NE(copy.get(), nullptr);
    const KvResBufPtr kept = copy->xDataFor(KvString(u"KEEP"));
    ASSERT_NE(kept.get(), nullptr);
    ASSERT_NE(kept->nextInChain().get(), nullptr);
    EXPECT_EQ(std::u16string(kept->nextInChain()->stringValue().c_str()), u"tag");
    const KvResBufPtr point = kept->nextInChain()->nextInChain();
    ASSERT_NE(point.get(), nullptr);
    EXPECT_TRUE(point->point3dValue().isEqualTo(KvGePoint3d(2, 2, 0)));
  }
}

TEST_F(CircleArcTest, ArcTransformedCopyKeepsItsAnglesOnTheEllipse) {
  const auto a = arc(KvGePoint3d(0, 0, 0), 2, 0, kPi / 2);
  KvSmartPtr<KvDbEntity> copy;
  ASSERT_EQ(a->copyTransformedBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 3, 1)), copy), eOk);
  const auto e = KvDbEllipse::cast(copy.get());
  ASSERT_NE(e.get(), nullptr);
  KvGePoint3d start, end;
  e->pointOfStart(start);
  e->pointOfEnd(end);
  EXPECT_TRUE(start.isEqualTo(KvGePoint3d(2, 0, 0)));
  EXPECT_TRUE(end.isEqualTo(KvGePoint3d(0, 6, 0)));
}

// The oldest files hold a 2D center: its height in the object system goes as the elevation.
TEST_F(CircleArcTest, ReleaseNineDxfCarriesTheCentersHeightAsTheElevation) {
  const struct {
    bool isArc;
    double z;
    const char* elevation;  // null: no group 38
  } kCases[] = {{false, 3, "3.0"}, {true, 3, "3.0"}, {false, 0, nullptr}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.isArc ? "arc" : "circle");
    const KvDbObjectId id = c.isArc ? add(arc(KvGePoint3d(1, 2, c.z), 2, 0, kPi / 2).get())
                                    : add(circle(KvGePoint3d(1, 2, c.z), 2).get());
    const Groups g = dxfGroups(writeDxf(id, KvDb::kDwgAC1004));
    EXPECT_FALSE(hasGroup(g, 30));
    EXPECT_EQ(hasGroup(g, 38), c.elevation != nullptr);
    if (c.elevation) EXPECT_EQ(groupValue(g, 38), c.elevation);
  }
}

TEST_F(CircleArcTest, DwgReadsNegativeRadiusAsZero) {
  const KvDbObjectId id = add(circle(KvGePoint3d(1, 2, 3), -3, KvGeVector3d(0, 1, 0)).get());
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1015);
  const KvDbObjectId back = readDwg(KvDbCircle::staticClass(), bytes, KvDb::kDwgAC1015);
  const auto c = KvDbCircle::cast(back.openOrThrow().get());
  EXPECT_EQ(c->fetchRadius(), 0.0);
  EXPECT_TRUE(c->fetchCenter().isEqualTo(KvGePoint3d(1, 2, 3)));
}

TEST_F(CircleArcTest, ArcSettersNormalizeAngles) {
  const struct {
    double given, stored;
  } kCases[] = {
      {-kPi / 2, 1.5 * kPi}, {5 * kPi, kPi}, {-2 * kPi, 2 * kPi},
      {2 * kPi, 0},          {1.0, 1.0},     {-7.5 * kPi, 0.5 * kPi},
  };
  auto a = arc(KvGePoint3d(0, 0, 0), 1, 0, 0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.given);
    a->putStartAngle(c.given);
    a->putEndAngle(c.given);
    EXPECT_NEAR(a->fetchStartAngle(), c.stored, 1e-12);
    EXPECT_NEAR(a->fetchEndAngle(), c.stored, 1e-12);
  }
}

TEST_F(CircleArcTest, ArcParametersRunFromStartPastTheFullTurn) {
  const auto a = arc(KvGePoint3d(1, 1, 0), 2, 1.5 * kPi, 0.5 * kPi);
  double end = 0;
  ASSERT_EQ(a->paramOfEnd(end), eOk);
  EXPECT_DOUBLE_EQ(end, 2.5 * kPi);
  KvGePoint3d p;
  EXPECT_EQ(a->pointFromParam(kPi / 4, p), eOk);
  EXPECT_TRUE(p.isEqualTo(KvGePoint3d(1 + std::sqrt(2.0), 1 + std::sqrt(2.0), 0)));
  EXPECT_EQ(a->pointFromParam(kPi, p), eInvalidInput);
  double dist = 0;
  EXPECT_EQ(a->distFromParam(2 * kPi, dist), eOk);
  EXPECT_DOUBLE_EQ(dist, (2 * kPi - 1.5 * kPi) * 2);
  double t = 0;
  EXPECT_EQ(a->paramFromPoint(KvGePoint3d(3, 1, 0), t), eOk);
  EXPECT_DOUBLE_EQ(t, 2 * kPi);
  EXPECT_EQ(a->paramFromPoint(KvGePoint3d(-1, 1, 0), t), eInvalidInput);
  EXPECT_EQ(a->paramFromDist(10, t), eInvalidInput);
  double area = 0;
  ASSERT_EQ(a->areaOf(area), eOk);
  EXPECT_NEAR(area, 0.5 * 4 * (kPi - std::sin(kPi)), 1e-12);
}

TEST_F(CircleArcTest, ArcTransformsKeepItCounterClockwise) {
  auto a = arc(KvGePoint3d(2, 0, 0), 1, 0, kPi / 2);
  KvGeMatrix3d mirror;
  mirror.entry[0][0] = -1;  // the plane x = 0
  ASSERT_EQ(a->transformBy(mirror), eOk);
  EXPECT_TRUE(a->fetchCenter().isEqualTo(KvGePoint3d(-2, 0, 0)));
  EXPECT_NEAR(a->fetchStartAngle(), kPi / 2, 1e-12);
  EXPECT_NEAR(a->fetchEndAngle(), kPi, 1e-12);
  EXPECT_EQ(a->transformBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 2, 1))),
            eCannotScaleNonUniformly);

  auto b = arc(KvGePoint3d(0, 0, 0), 1, 0.25, 1.25);
  KvGePoint3d s0, e0, s1, e1;
  b->pointOfStart(s0);
  b->pointOfEnd(e0);
  ASSERT_EQ(b->reverseDirection(), eOk);
  b->pointOfStart(s1);
  b->pointOfEnd(e1);
  EXPECT_TRUE(s1.isEqualTo(e0));
  EXPECT_TRUE(e1.isEqualTo(s0));
  EXPECT_TRUE(b->fetchNormal().equalsComponentwiseByDefault(KvGeVector3d(0, 0, -1)));
}

TEST_F(CircleArcTest, ArcRecordWithoutItsOwnMarkerKeepsZeroAngles) {
  const std::string text =
      "  0\nARC\n100\nAcDbEntity\n  8\n0\n100\nAcDbCircle\n 10\n1.0\n 20\n2.0\n 30\n0.0\n"
      " 40\n3.0\n  0\nEOF\n";
  const auto a = KvDbArc::cast(loadDxf(database.get(), text, KvDb::kDwgAC1015).get());
  ASSERT_NE(a.get(), nullptr);
  EXPECT_EQ(a->fetchRadius(), 3.0);
  EXPECT_EQ(a->fetchStartAngle(), 0.0);
  EXPECT_EQ(a->fetchEndAngle(), 0.0);
}

}  // namespace

TEST_F(CircleArcTest, ArcAnswersEveryPartRequestWithACopyOfItself) {
  const auto a = arc(KvGePoint3d(1, 2, 3), 4.0, 0.5, 2.5);
  a->putThickness(1.5);
  for (const int32_t type : {1, 2, 3, 7}) {
    SCOPED_TRACE(type);
    KvDbFullSubentPath path;
    path.subentId.type = type;
    path.subentId.index = 9;
    const KvSmartPtr<KvDbEntity> part = a->subentObject(path);
    const KvSmartPtr<KvDbArc> copy = KvDbArc::cast(part.get());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), a.get());
    EXPECT_TRUE(copy->fetchCenter().isEqualTo(KvGePoint3d(1, 2, 3)));
    EXPECT_DOUBLE_EQ(copy->fetchRadius(), 4.0);
    EXPECT_DOUBLE_EQ(copy->fetchStartAngle(), 0.5);
    EXPECT_DOUBLE_EQ(copy->fetchEndAngle(), 2.5);
    EXPECT_DOUBLE_EQ(copy->fetchThickness(), 1.5);
  }
}

}  // namespace kvdbcirclearctest
