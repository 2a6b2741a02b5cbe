// Sweeps of drawing profiles along drawing paths: the plain sweep of a region, the sweep placed
// by the sweep options, the path checks with their codes, and the solids made, measured as the
// modeller bodies their solid-model data convert back to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "KvBrBrep.h"
#include "KvDbCircle.h"
#include "KvDbHelix.h"
#include "KvDbLine.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbPoint.h"
#include "KvDbPolyline.h"
#include "KvDbRegion.h"
#include "KvDbSpline.h"
#include "KvGeCurve3d.h"
#include "KvGeExtents3d.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdTopology.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvModelerProfileEntity.h"
#include "MdSolidOps.h"
#include "MdSolidOpsDrawingFixture.h"

namespace mdsolidopssweeptest {
namespace {

const double kPi = M_PI;

KvSmartPtr<KvDbCircle> circle(const KvGePoint3d& centre, double radius) {
  KvSmartPtr<KvDbCircle> made = KvDbCircle::createInstance();
  made->putCenter(centre);
  made->putRadius(radius);
  return made;
}

KvSmartPtr<KvDbLine> line(const KvGePoint3d& from, const KvGePoint3d& to) {
  KvSmartPtr<KvDbLine> made = KvDbLine::createInstance();
  made->putStartPoint(from);
  made->putEndPoint(to);
  return made;
}

// An open lightweight polyline in z = 0 through the points, each with the bulge of the segment
// it starts.
KvSmartPtr<KvDbPolyline> polyline(const std::vector<KvGePoint2d>& points,
                                  const std::vector<double>& bulges) {
  KvSmartPtr<KvDbPolyline> made = KvDbPolyline::createInstance();
  for (uint32_t n = 0; n < points.size(); ++n)
    made->insertVertex(n, points[n], n < bulges.size() ? bulges[n] : 0.0);
  return made;
}

class MdSolidOpsSweep : public mdsolidopsdrawingfixture::DrawingTest {
 protected:
  // A region of the closed curve, made by the modeller geometry.
  static KvSmartPtr<KvDbRegion> regionOf(const KvDbEntity* curve) {
    const KvModelerGeometryPtr geometry = kvdbGetModelerGeometryCreator()->createGeometry();
    EXPECT_EQ(geometry->createFromEntity(curve), eOk);
    KvSmartPtr<KvDbRegion> region = KvDbRegion::createInstance();
    EXPECT_EQ(kvdbModelerSetGeometry(*region, geometry), eOk);
    return region;
  }
  static void expectBox(const KvMdBody& body, const KvGePoint3d& low, const KvGePoint3d& high) {
    const KvGeExtents3d box = body.getExtents();
    EXPECT_TRUE(box.minPoint.isEqualTo(low, KvGeTolerance{1e-7, 1e-7}))
        << box.minPoint.x << " " << box.minPoint.y << " " << box.minPoint.z;
    EXPECT_TRUE(box.maxPoint.isEqualTo(high, KvGeTolerance{1e-7, 1e-7}))
        << box.maxPoint.x << " " << box.maxPoint.y << " " << box.maxPoint.z;
  }
};

// The circle's centre starts the line or the line ends there, or the line lies off the circle
// along its axis, or starts on the circle's inside beside the centre, or the circle faces away
// from the line: each time the same cylinder standing on the circle.
TEST_F(MdSolidOpsSweep, CircleAlongItsNormalLineIsOneCylinderFromEitherEnd) {
  const double r = 0.75, L = 2.5;
  const KvGePoint3d centre(1, 2, 0);
  const KvGeVector3d up(0, 0, 1), down(0, 0, -1);
  const struct {
    const char* what;
    KvGeVector3d normal;
    KvGePoint3d from, to;
    KvGePoint3d origin;
  } cases[] = {
      {"from the centre", up, {1, 2, 0}, {1, 2, L}, centre},
      {"to the centre", up, {1, 2, L}, {1, 2, 0}, centre},
      {"away from the circle", up, {1, 2, 7}, {1, 2, 7 + L}, centre},
      // A path already on the profile stays where it is.
      {"from beside the centre", up, {1.25, 2, 0}, {1.25, 2, L}, {1.25, 2, 0}},
      {"to beside the centre", up, {1.25, 2, L}, {1.25, 2, 0}, {1.25, 2, 0}},
      {"circle facing away from the line", down, {1, 2, 0}, {1, 2, L}, centre},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbCircle> round = circle(centre, r);
    round->putNormal(c.normal);
    const KvSmartPtr<KvDbRegion> region = regionOf(round.get());
    const KvSmartPtr<KvDbLine> path = line(c.from, c.to);
    const KvModelerProfileEntity profile(region.get()), along(path.get());
    MdSolidOps::SweepParams record;
    ASSERT_EQ(MdSolidOps::prepareSweep(record, &profile, &along, 0, true), eOk);
    EXPECT_TRUE(record.pathOrigin.isEqualTo(c.origin, KvGeTolerance{1e-9, 1e-9}));
    EXPECT_TRUE(record.contourOrigin.isEqualTo(c.origin, KvGeTolerance{1e-9, 1e-9}));
    // The path leaves from its origin.
    KvGePoint3d start;
    ASSERT_TRUE(record.path.front()->hasStartPoint(start));
    EXPECT_TRUE(start.isEqualTo(c.origin, KvGeTolerance{1e-9, 1e-9}));
    EXPECT_NEAR(record.plane->unitNormal().z, 1.0, 1e-12);
    KvModelerGeometryPtr made;
    ASSERT_EQ(MdSolidOps::sweep(record, made), eOk);
    ASSERT_FALSE(made.isNull());
    const std::unique_ptr<KvMdBody> body = bodyOf(*made);
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(kvmdtest::bodyVolume(*body), kPi * r * r * L, 1e-9 * kPi * r * r * L);
    EXPECT_NEAR(kvmdtest::bodyArea(*body), 2 * kPi * r * (r + L), 1e-9 * 2 * kPi * r * (r + L));
    expectBox(*body, {1 - r, 2 - r, 0}, {1 + r, 2 + r, L});
  }
}

TEST_F(MdSolidOpsSweep, PlainSweepRefusesWhatIsNotMade) {
  const KvSmartPtr<KvDbRegion> region = regionOf(circle({0, 0, 0}, 1).get());
  const KvSmartPtr<KvDbCircle> round = circle({0, 0, 0}, 1);
  const KvSmartPtr<KvDbPoint> point = KvDbPoint::createInstance();
  const KvSmartPtr<KvDbLine> upright = line({0, 0, 0}, {0, 0, 3});
  const KvSmartPtr<KvDbLine> oblique = line({0, 0, 0}, {1, 0, 3});
  const KvSmartPtr<KvDbLine> inPlane = line({-2, 0, 0}, {2, 0, 0});
  // Two half circles meeting in a cusp at (1, 0).
  const KvSmartPtr<KvDbPolyline> kinked = polyline({{0, 0}, {1, 0}, {2, 0}}, {1, 1});
  const struct {
    const char* what;
    const KvDbEntity* profile;
    const KvDbEntity* path;
    double taper;
    KvResult expected;
  } cases[] = {
      {"upright line", region.get(), upright.get(), 0, eOk},
      {"taper 5e-7 is none", region.get(), upright.get(), 5e-7, eOk},
      {"taper 1e-3", region.get(), upright.get(), 1e-3, eNotImplementedYet},
      {"two arcs meeting in a kink", region.get(), kinked.get(), 0, eNotImplementedYet},
      {"path not along the normal", region.get(), oblique.get(), 0, eNotImplementedYet},
      {"both ends on the plane", region.get(), inPlane.get(), 0, eNotImplementedYet},
      {"profile that is no region", round.get(), upright.get(), 0, eInvalidInput},
      {"path of another class", region.get(), point.get(), 0, eInvalidInput},
      {"no path", region.get(), nullptr, 0, eNullPtr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvModelerProfileEntity profile(c.profile);
    const KvModelerProfileEntity path(c.path);
    MdSolidOps::SweepParams record;
    EXPECT_EQ(MdSolidOps::prepareSweep(record, &profile, c.path ? &path : nullptr, c.taper, true),
              c.expected);
  }
}

// A joint is a kink when the directions differ, not when the curves only run at different
// speeds there.
TEST_F(MdSolidOpsSweep, PathSmoothnessFollowsTheDirectionsAtTheJoints) {
  const double quarter = std::tan(kPi / 8);
  const struct {
    const char* what;
    KvSmartPtr<KvDbPolyline> path;
    KvResult expected;
  } cases[] = {
      {"a line and the arc it touches", polyline({{0, 0}, {1, 0}, {2, 1}}, {0, quarter}), eOk},
      {"a short and a long line in one direction", polyline({{0, 0}, {1, 0}, {5, 0}}, {}), eOk},
      {"two lines at a right angle", polyline({{0, 0}, {1, 0}, {1, 1}}, {}), eNotImplementedYet},
      {"two arcs in a cusp", polyline({{0, 0}, {1, 0}, {2, 0}}, {1, 1}), eNotImplementedYet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvModelerProfileEntity path(c.path.get());
    MdSolidOps::SweepParams record;
    ASSERT_EQ(MdSolidOps::convertPath(record, &path), eOk);
    ASSERT_EQ(record.path.size(), 2u);
    EXPECT_EQ(MdSolidOps::checkPathSmooth(record), c.expected);
  }
}

MdSolidOps::SweepOptions aligned() {
  MdSolidOps::SweepOptions options;
  options.alignment = 1;
  return options;
}

TEST_F(MdSolidOpsSweep, OptionsOutsideWhatIsMadeAreRefused) {
  const struct {
    const char* what;
    void (*change)(MdSolidOps::SweepOptions&);
    KvResult expected;
  } cases[] = {
      {"aligned", [](MdSolidOps::SweepOptions&) {}, eOk},
      {"taper", [](MdSolidOps::SweepOptions& o) { o.taperAngle = 0.1; }, eNotImplementedYet},
      {"start offset 5e-7", [](MdSolidOps::SweepOptions& o) { o.startTaperOffset = 5e-7; }, eOk},
      {"start offset", [](MdSolidOps::SweepOptions& o) { o.startTaperOffset = 2e-6; },
       eNotImplementedYet},
      {"end offset", [](MdSolidOps::SweepOptions& o) { o.endTaperOffset = -2e-6; },
       eNotImplementedYet},
      {"profile rotation", [](MdSolidOps::SweepOptions& o) { o.alignAngle = 1e-9; },
       eNotImplementedYet},
      {"no alignment", [](MdSolidOps::SweepOptions& o) { o.alignment = 0; }, eNotImplementedYet},
      {"translation only", [](MdSolidOps::SweepOptions& o) { o.alignment = 2; },
       eNotImplementedYet},
      {"not required", [](MdSolidOps::SweepOptions& o) { o.required = false; }, eNotImplementedYet},
      {"twist reference",
       [](MdSolidOps::SweepOptions& o) {
         o.twistReference = {0, 1e-9, 0};
       },
       eNotImplementedYet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MdSolidOps::SweepOptions options = aligned();
    c.change(options);
    MdSolidOps::SweepParams record;
    record.options = &options;
    record.taperAngle = std::fabs(options.taperAngle) <= 1e-6 ? 0 : options.taperAngle;
    EXPECT_EQ(MdSolidOps::checkSweepOptions(record), c.expected);
  }
}

// A circle about the origin in z = 0 carried onto a line that starts elsewhere and runs along x:
// the profile stands across the line at its start (or its end) and the sweep fills the line.
TEST_F(MdSolidOpsSweep, OptionsAlignTheProfileToThePath) {
  const double r = 0.5, L = 3.0;
  const struct {
    const char* what;
    bool alignAtStart;
    double scale;
    double volume;
    double farRadius;
  } cases[] = {
      {"at the start", true, 1.0, kPi * r * r * L, r},
      {"at the end", false, 1.0, kPi * r * r * L, r},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbCircle> round = circle({0, 0, 0}, r);
    const KvSmartPtr<KvDbLine> path = line({5, 5, 5}, {5 + L, 5, 5});
    KvSmartPtr<KvDbEntity> profileCopy =
        KvSmartPtr<KvDbEntity>::fromObject(round->duplicate().get());
    KvModelerProfileEntity profile(profileCopy.get(), nullptr);
    const KvModelerProfileEntity along(path.get());
    MdSolidOps::SweepOptions options = aligned();
    options.alignAtStart = c.alignAtStart;
    options.scaleFactor = c.scale;
    MdSolidOps::SweepParams record;
    ASSERT_EQ(MdSolidOps::prepareSweepWithOptions(record, &profile, &along, options, true, false),
              eOk);
    const KvGePoint3d origin = c.alignAtStart ? KvGePoint3d(5, 5, 5) : KvGePoint3d(5 + L, 5, 5);
    EXPECT_TRUE(record.contourOrigin.isEqualTo(origin, KvGeTolerance{1e-9, 1e-9}));
    EXPECT_TRUE(record.pathOrigin.isEqualTo(origin, KvGeTolerance{1e-9, 1e-9}));
    EXPECT_NEAR(std::fabs(record.plane->unitNormal().x), 1.0, 1e-12);
    // A solid keeps no transform computed for it in the options.
    EXPECT_FALSE(options.profileTransformComputed);
    EXPECT_FALSE(options.pathTransformComputed);
    KvModelerGeometryPtr made;
    ASSERT_EQ(MdSolidOps::sweep(record, made), eOk);
    const std::unique_ptr<KvMdBody> body = bodyOf(*made);
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(kvmdtest::bodyVolume(*body), c.volume, 1e-9 * c.volume);
    const double far = c.farRadius;
    expectBox(*body, {5, 5 - far, 5 - far}, {5 + L, 5 + far, 5 + far});
  }
}

// The options sweep leaves the corners of a lightweight polyline path to the modeller's joints;
// a spline with the same corner is refused.
TEST_F(MdSolidOpsSweep, OptionsSweepTakesThePolylineCornerOnly) {
  const double r = 0.5, L = 3.0;
  const KvSmartPtr<KvDbPolyline> bent = polyline({{0, 0}, {L, 0}, {L, L}}, {});
  const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
  KvArray<KvGePoint3d> corners;
  for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(L, 0, 0), KvGePoint3d(L, L, 0)})
    corners.pushBack(p);
  KvArray<double> knots;
  for (const double k : {0.0, 0.0, 1.0, 2.0, 2.0})
    knots.pushBack(k);
  ASSERT_EQ(spline->setNurbsData(1, false, false, false, corners, knots, KvArray<double>(), 1e-10,
                                 1e-10),
            eOk);
  const struct {
    const char* what;
    const KvDbEntity* path;
    KvResult expected;
  } cases[] = {
      {"polyline", bent.get(), eOk},
      {"spline", spline.get(), eNotImplementedYet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbCircle> round = circle({0, 0, 0}, r);
    KvSmartPtr<KvDbEntity> copy = KvSmartPtr<KvDbEntity>::fromObject(round->duplicate().get());
    KvModelerProfileEntity profile(copy.get(), nullptr);
    const KvModelerProfileEntity along(c.path);
    MdSolidOps::SweepOptions options = aligned();
    MdSolidOps::SweepParams record;
    ASSERT_EQ(MdSolidOps::prepareSweepWithOptions(record, &profile, &along, options, true, false),
              c.expected);
    if (c.expected != eOk) continue;
    KvModelerGeometryPtr made;
    ASSERT_EQ(MdSolidOps::sweep(record, made), eOk);
    const std::unique_ptr<KvMdBody> body = bodyOf(*made);
    ASSERT_NE(body, nullptr);
    // Mitred at 45 degrees, the two legs make up what two straight cylinders of length L would.
    // The mitre's curves on the cylinders are fitted to the operations' equal-point value, 1e-6,
    // which bounds the volume's accuracy.
    EXPECT_NEAR(kvmdtest::bodyVolume(*body), 2 * kPi * r * r * L, 1e-6 * 2 * kPi * r * r * L);
  }
}

// A helix path hands its axis on as the sweep's fixed direction; other paths hand on none.
TEST_F(MdSolidOpsSweep, HelixPathGivesItsAxisAsFixedDirection) {
  const KvSmartPtr<KvDbHelix> helix = KvDbHelix::createInstance();
  helix->setAxisPoint({0, 0, 0});
  helix->setStartPoint({2, 0, 0});
  helix->setAxisVector({1, 0, 0});
  helix->setRadius(2);
  helix->setTurns(1);
  helix->setTurnHeight(10);
  ASSERT_EQ(helix->createHelix(), eOk);
  const KvSmartPtr<KvDbLine> straight = line({0, 0, 0}, {0, 0, 3});
  const struct {
    const char* what;
    const KvDbEntity* path;
    KvGeVector3d fixed;
  } cases[] = {
      {"helix", helix.get(), helix->axisVector()},
      {"line", straight.get(), {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbCircle> round = circle({0, 0, 0}, 0.25);
    KvSmartPtr<KvDbEntity> copy = KvSmartPtr<KvDbEntity>::fromObject(round->duplicate().get());
    KvModelerProfileEntity profile(copy.get(), nullptr);
    const KvModelerProfileEntity along(c.path);
    MdSolidOps::SweepOptions options = aligned();
    MdSolidOps::SweepParams record;
    ASSERT_EQ(MdSolidOps::prepareSweepWithOptions(record, &profile, &along, options, true, false),
              eOk);
    EXPECT_TRUE(record.fixedDirection.equalsComponentwise(c.fixed, 1e-12));
    KvGePoint3d start;
    ASSERT_TRUE(record.path.front()->hasStartPoint(start));
    EXPECT_TRUE(record.contourOrigin.isEqualTo(start, KvGeTolerance{1e-9, 1e-9}));
  }
}

// The options' scale reaches the modeller: the circle grows (or shrinks) linearly along the line
// into a frustum, whose solid-model data read back as the same solid. The end cap's plane carries
// the scale in its parameters, which the data must keep for the cap's loop to stay on it.
TEST_F(MdSolidOpsSweep, ScaledSweepIsASolid) {
  const double r = 0.5, L = 3.0;
  for (const double s : {2.0, 0.5}) {
    SCOPED_TRACE(s);
    const KvSmartPtr<KvDbCircle> round = circle({0, 0, 0}, r);
    const KvSmartPtr<KvDbLine> path = line({0, 0, 0}, {0, 0, L});
    KvSmartPtr<KvDbEntity> copy = KvSmartPtr<KvDbEntity>::fromObject(round->duplicate().get());
    KvModelerProfileEntity profile(copy.get(), nullptr);
    const KvModelerProfileEntity along(path.get());
    MdSolidOps::SweepOptions options = aligned();
    options.scaleFactor = s;
    MdSolidOps::SweepParams record;
    ASSERT_EQ(MdSolidOps::prepareSweepWithOptions(record, &profile, &along, options, true, false),
              eOk);
    KvModelerGeometryPtr made;
    ASSERT_EQ(MdSolidOps::sweep(record, made), eOk);
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(made->getBodyKind(), 2);
    const std::unique_ptr<KvMdBody> body = bodyOf(*made);
    ASSERT_NE(body, nullptr);
    const double volume = kPi * r * r * L * (1 + s + s * s) / 3;
    const double R = s * r;
    const double area = kPi * (r + R) * std::hypot(L, R - r) + kPi * (r * r + R * R);
    EXPECT_NEAR(kvmdtest::bodyVolume(*body), volume, 1e-9 * volume);
    EXPECT_NEAR(kvmdtest::bodyArea(*body), area, 1e-9 * area);
    const double wide = std::max(r, R);
    expectBox(*body, {-wide, -wide, 0}, {wide, wide, L});
  }
}

// The square's sections keep their area however far they turn about the path.
TEST_F(MdSolidOpsSweep, TwistedSquareKeepsItsVolume) {
  const double L = 4.0;
  const KvSmartPtr<KvDbPolyline> square = polyline({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, {});
  square->putClosed(true);
  const KvSmartPtr<KvDbLine> path = line({0, 0, 0}, {0, 0, L});
  KvSmartPtr<KvDbEntity> copy = KvSmartPtr<KvDbEntity>::fromObject(square->duplicate().get());
  KvModelerProfileEntity profile(copy.get(), nullptr);
  const KvModelerProfileEntity along(path.get());
  MdSolidOps::SweepOptions options = aligned();
  options.twistAngle = kPi / 2;
  MdSolidOps::SweepParams record;
  ASSERT_EQ(MdSolidOps::prepareSweepWithOptions(record, &profile, &along, options, true, false),
            eOk);
  KvModelerGeometryPtr made;
  ASSERT_EQ(MdSolidOps::sweep(record, made), eOk);
  const std::unique_ptr<KvMdBody> body = bodyOf(*made);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(kvmdtest::bodyVolume(*body), 4 * L, 1e-6 * 4 * L);
  const KvGeExtents3d box = body->getExtents();
  EXPECT_NEAR(box.minPoint.z, 0.0, 1e-9);
  EXPECT_NEAR(box.maxPoint.z, L, 1e-9);
}

// A sheet moves the profile entity itself and keeps the transforms computed in the options.
TEST_F(MdSolidOpsSweep, SheetPreparationMovesTheProfileAndKeepsTheTransforms) {
  const KvSmartPtr<KvDbCircle> round = circle({0, 0, 0}, 0.5);
  const KvSmartPtr<KvDbLine> path = line({5, 5, 5}, {5, 9, 5});
  KvSmartPtr<KvDbEntity> copy = KvSmartPtr<KvDbEntity>::fromObject(round->duplicate().get());
  KvModelerProfileEntity profile(copy.get(), nullptr);
  const KvModelerProfileEntity along(path.get());
  MdSolidOps::SweepOptions options = aligned();
  MdSolidOps::SweepParams record;
  ASSERT_EQ(MdSolidOps::prepareSweepWithOptions(record, &profile, &along, options, false, false),
            eOk);
  EXPECT_TRUE(options.profileTransformComputed);
  EXPECT_TRUE(options.pathTransformComputed);
  const KvSmartPtr<KvDbCircle> moved = KvDbCircle::cast(copy.get());
  ASSERT_FALSE(moved.isNull());
  EXPECT_TRUE(moved->fetchCenter().isEqualTo({5, 5, 5}, KvGeTolerance{1e-9, 1e-9}));
  EXPECT_NEAR(std::fabs(moved->fetchNormal().y), 1.0, 1e-12);
  // The caller's circle stays where it was.
  EXPECT_TRUE(round->fetchCenter().isEqualTo({0, 0, 0}));
}

}  // namespace
}  // namespace mdsolidopssweeptest
