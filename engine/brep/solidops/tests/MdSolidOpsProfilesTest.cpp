// The profile operations: drawing curves made contours, the checks of extrusions and
// revolutions with their codes, and known solids made through the modeller, measured as the
// modeller bodies their solid-model data convert back to.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvBrBrep.h"
#include "KvDbCircle.h"
#include "KvDbLine.h"
#include "KvDbPoint.h"
#include "KvDbPolyline.h"
#include "KvGeCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"
#include "KvModelerGeometry.h"
#include "KvModelerProfileEntity.h"
#include "MdSolidOps.h"
#include "MdSolidOpsDrawingFixture.h"

namespace mdsolidopsprofilestest {
namespace {

const double kPi = M_PI;

// A closed lightweight polyline through the corners, at the elevation.
KvSmartPtr<KvDbPolyline> polygon(const std::vector<KvGePoint2d>& corners, double elevation = 0) {
  KvSmartPtr<KvDbPolyline> polyline = KvDbPolyline::createInstance();
  for (uint32_t n = 0; n < corners.size(); ++n)
    polyline->insertVertex(n, corners[n]);
  polyline->putClosed(true);
  polyline->putElevation(elevation);
  return polyline;
}

KvSmartPtr<KvDbPolyline> rectangle(double x0, double y0, double x1, double y1,
                                   double elevation = 0) {
  return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, elevation);
}

KvSmartPtr<KvDbCircle> circle(const KvGePoint3d& centre, double radius) {
  KvSmartPtr<KvDbCircle> made = KvDbCircle::createInstance();
  made->putCenter(centre);
  made->putRadius(radius);
  return made;
}

// What the validator finds wrong with a solid at its default tolerance: the parameter curves of
// circles come back from solid-model data exact, not as fits; empty for a valid one.
std::string findings(KvMdBody& body) {
  KvArray<KvMdTopologyValidationError> errors;
  if (body.validate(KvMdValidatorOptions().setSolidBody(), &errors))
    return "";
  std::string text;
  for (const KvMdTopologyValidationError& error : errors)
    text += std::string(error.codeText().toAnsi()) + "\n";
  return text.empty() ? "invalid without a record" : text;
}

class MdSolidOpsProfiles : public mdsolidopsdrawingfixture::DrawingTest {
 protected:
  static KvModelerGeometryPtr extruded(const KvDbEntity* profile, double distance) {
    const KvModelerProfileEntity entity(profile);
    MdSolidOps::ExtrudeParams record;
    EXPECT_EQ(MdSolidOps::checkExtrudeInput(record, &entity, distance, 0, true), eOk);
    KvModelerGeometryPtr result;
    EXPECT_EQ(MdSolidOps::extrude(record, result), eOk);
    return result;
  }
  static KvModelerGeometryPtr revolved(const KvDbEntity* profile, const KvGePoint3d& axisPoint,
                                       const KvGeVector3d& axis, double angle) {
    const KvModelerProfileEntity entity(profile);
    MdSolidOps::RevolveParams record;
    EXPECT_EQ(
        MdSolidOps::checkRevolveInput(record, &entity, axisPoint, axis, 0, angle, true, false),
        eOk);
    KvModelerGeometryPtr result;
    EXPECT_EQ(MdSolidOps::revolve(record, result), eOk);
    return result;
  }
};

TEST_F(MdSolidOpsProfiles, EntityChecksAnswerByKind) {
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  const KvSmartPtr<KvDbPolyline> square = rectangle(0, 0, 1, 1);
  const KvSmartPtr<KvDbCircle> round = circle({0, 0, 0}, 1);
  const KvSmartPtr<KvDbPoint> point = KvDbPoint::createInstance();
  const struct {
    const char* what;
    const KvDbEntity* entity;
    KvResult profile, path;
  } cases[] = {
      {"line", line.get(), eOk, eOk},
      {"lightweight polyline", square.get(), eOk, eOk},
      {"circle", round.get(), eOk, eOk},
      {"point", point.get(), eInvalidInput, eInvalidInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvModelerProfileEntity entity(c.entity);
    EXPECT_EQ(MdSolidOps::checkProfileEntity(&entity), c.profile);
    EXPECT_EQ(MdSolidOps::checkPathEntity(&entity), c.path);
  }
  EXPECT_EQ(MdSolidOps::checkProfileEntity(nullptr), eNullPtr);
  EXPECT_EQ(MdSolidOps::checkPathEntity(nullptr), eNullPtr);
}

// A closed polyline is one contour of one curve per segment in its plane; a straight curve
// yields no plane; what is no curve is no profile.
TEST_F(MdSolidOpsProfiles, ProfilesBecomeContoursInTheirPlane) {
  const KvSmartPtr<KvDbPolyline> pentagon = polygon({{0, 0}, {2, 0}, {3, 1}, {1, 3}, {-1, 1}}, 2.5);
  const KvModelerProfileEntity entity(pentagon.get());
  MdSolidOps record;
  ASSERT_EQ(MdSolidOps::convertProfile(record, &entity), eOk);
  EXPECT_EQ(record.profileKind, kMdClosedPlanarContours);
  ASSERT_EQ(record.contours.size(), 1u);
  EXPECT_EQ(record.contours[0].size(), 5u);
  ASSERT_NE(record.plane, nullptr);
  EXPECT_NEAR(std::fabs(record.plane->unitNormal().z), 1.0, 1e-12);
  EXPECT_NEAR(record.plane->signedDistanceTo({0, 0, 2.5}), 0.0, 1e-12);

  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putStartPoint({0, 0, 0});
  line->putEndPoint({1, 1, 0});
  const KvModelerProfileEntity straight(line.get());
  MdSolidOps onLine;
  EXPECT_EQ(MdSolidOps::convertProfile(onLine, &straight), eInvalidInput);
  EXPECT_EQ(onLine.profileKind, kMdStraightCurve);
  // The curves are kept though no plane holds them.
  ASSERT_EQ(onLine.contours.size(), 1u);
  EXPECT_EQ(onLine.contours[0].size(), 1u);

  const KvSmartPtr<KvDbPoint> point = KvDbPoint::createInstance();
  const KvModelerProfileEntity notCurve(point.get());
  MdSolidOps none;
  EXPECT_EQ(MdSolidOps::convertProfile(none, &notCurve), eInvalidInput);
  EXPECT_EQ(none.profileKind, kMdNoProfile);
}

TEST_F(MdSolidOpsProfiles, ExtrusionChecksRefuseWhatIsNotMade) {
  const KvSmartPtr<KvDbPolyline> square = rectangle(0, 0, 1, 1);
  const KvModelerProfileEntity entity(square.get());
  const KvGeVector3d down(0, 0, -2), oblique(0, 1, 1), none(0, 0, 0);
  const struct {
    const char* what;
    double distance, taper;
    const KvGeVector3d* direction;
    KvResult expected;
    double storedTaper;
  } cases[] = {
      {"distance 1e-7", 1e-7, 0, nullptr, eOutOfRange, 0},
      {"distance -1e-7", -1e-7, 0, nullptr, eOutOfRange, 0},
      {"distance NaN", std::nan(""), 0, nullptr, eOutOfRange, 0},
      {"taper of a right angle", 1, kPi / 2, nullptr, eOutOfRange, 0},
      {"taper just short of it", 1, kPi / 2 - 0.9e-6, nullptr, eOutOfRange, 0},
      {"taper 5e-7 is none", 1, 5e-7, nullptr, eOk, 0},
      {"taper 1e-3", 1, 1e-3, nullptr, eNotImplementedYet, 1e-3},
      {"negative distance", -2, 0, nullptr, eOk, 0},
      {"direction against the normal", 1, 0, &down, eOk, 0},
      {"oblique direction", 1, 0, &oblique, eNotImplementedYet, 0},
      {"zero direction", 1, 0, &none, eNotImplementedYet, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MdSolidOps::ExtrudeParams record;
    EXPECT_EQ(
        MdSolidOps::checkExtrudeInput(record, &entity, c.distance, c.taper, true, c.direction),
        c.expected);
    if (c.expected == eOutOfRange) continue;
    EXPECT_EQ(record.taper, c.storedTaper);
    EXPECT_EQ(record.distance, c.distance);
  }
  MdSolidOps::ExtrudeParams record;
  EXPECT_EQ(MdSolidOps::checkExtrudeInput(record, nullptr, 1, 0, true), eInvalidInput);
}

// An outline that crosses, touches or runs back over itself bounds no face: both checks refuse it
// with the reason before anything is built, while outlines that only come close stay accepted.
TEST_F(MdSolidOpsProfiles, SelfCrossingProfilesAreRefusedBeforeBuilding) {
  const struct {
    const char* what;
    std::vector<KvGePoint2d> corners;
    KvResult expected;
  } cases[] = {
      {"figure of eight", {{1, 0}, {2, 1}, {2, 0}, {1, 1}}, eLoopSelfIntersecting},
      {"spike running out and back along an edge",
       {{1, 0}, {3, 0}, {3, 1}, {5, 1}, {3, 1}, {1, 1}},
       eLoopSelfIntersecting},
      {"two squares joined by one path run there and back",
       {{1, 1}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 5}, {2, 5}, {2, 6}, {1, 6}, {1, 5}},
       eLoopSelfIntersecting},
      {"corner touching an edge", {{1, 0}, {5, 0}, {5, 3}, {3, 0}, {1, 3}}, eLoopSelfIntersecting},
      {"concave outline", {{1, 0}, {3, 0}, {3, 1}, {2, 1}, {2, 2}, {1, 2}}, eOk},
      {"narrow strip", {{1, 0}, {11, 0}, {11, 1e-3}, {1, 1e-3}}, eOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbPolyline> outline = polygon(c.corners);
    const KvModelerProfileEntity entity(outline.get());
    MdSolidOps::ExtrudeParams extrusion;
    EXPECT_EQ(MdSolidOps::checkExtrudeInput(extrusion, &entity, 1, 0, true), c.expected);
    // Beside the axis x = 0, so that only the outline itself can be at fault.
    MdSolidOps::RevolveParams revolution;
    EXPECT_EQ(MdSolidOps::checkRevolveInput(revolution, &entity, KvGePoint3d(0, 0, 0),
                                            KvGeVector3d(0, 1, 0), 0, kPi, true, false),
              c.expected);
  }
}

// A negative distance extrudes against the normal from the profile's plane.
TEST_F(MdSolidOpsProfiles, NegativeDistanceExtrudesBelowTheProfile) {
  const KvSmartPtr<KvDbPolyline> square = rectangle(0, 0, 1, 1);
  const KvModelerGeometryPtr made = extruded(square.get(), -2);
  ASSERT_FALSE(made.isNull());
  const std::unique_ptr<KvMdBody> body = bodyOf(*made);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(kvmdtest::bodyVolume(*body), 2.0, 2e-9);
  const KvGeExtents3d box = body->getExtents();
  EXPECT_NEAR(box.minPoint.z, -2.0, 1e-9);
  EXPECT_NEAR(box.maxPoint.z, 0.0, 1e-9);
}

TEST_F(MdSolidOpsProfiles, RevolutionChecksRefuseWhatIsNotMade) {
  const KvSmartPtr<KvDbPolyline> square = rectangle(1, 0, 2, 1);
  const KvModelerProfileEntity entity(square.get());
  const KvGePoint3d origin(0, 0, 0);
  const KvGeVector3d alongY(0, 1, 0);
  const struct {
    const char* what;
    KvGePoint3d point;
    KvGeVector3d axis;
    double angle;
    bool solid, project;
    KvResult expected;
    double storedAngle;
  } cases[] = {
      {"zero axis", origin, {0, 0, 0}, 1, true, false, eOutOfRange, 0},
      {"zero angle", origin, alongY, 0, true, false, eOutOfRange, 0},
      {"angle 1e-7", origin, alongY, 1e-7, true, false, eOutOfRange, 0},
      {"negative angle", origin, alongY, -1, true, false, eOutOfRange, 0},
      {"10 radians is a full turn", origin, alongY, 10, true, false, eOk, 2 * kPi},
      {"a quarter", origin, alongY, kPi / 2, true, false, eOk, kPi / 2},
      {"sheet", origin, alongY, 1, false, false, eNotImplementedYet, 1},
      {"axis out of the plane", origin, {0, 1, 1}, 1, true, false, eNotImplementedYet, 1},
      {"axis out of the plane, projected", {0, 0, 5}, {0, 1, 1}, 1, true, true, eOk, 1},
      {"axis along the normal, projected", origin, {0, 0, 1}, 1, true, true, eOutOfRange, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MdSolidOps::RevolveParams record;
    EXPECT_EQ(MdSolidOps::checkRevolveInput(record, &entity, c.point, c.axis, 0.25, c.angle,
                                            c.solid, c.project),
              c.expected);
    if (c.expected == eOutOfRange && c.storedAngle == 0) continue;
    EXPECT_EQ(record.angle, c.storedAngle);
    EXPECT_EQ(record.startAngle, 0.25);
    if (c.expected != eOk) continue;
    // Projected onto the profile's plane and made a unit vector.
    EXPECT_NEAR(record.axisPoint.z, 0.0, 1e-12);
    EXPECT_NEAR(record.axisDirection.length(), 1.0, 1e-12);
    EXPECT_NEAR(record.axisDirection.y, 1.0, 1e-12);
  }
  for (double start : {std::nan(""), HUGE_VAL}) {
    MdSolidOps::RevolveParams record;
    EXPECT_EQ(MdSolidOps::checkRevolveInput(record, &entity, origin, alongY, start, 1, true, false),
              eOutOfRange)
        << start;
  }
}

// A full circle whose start lies on the axis is cut in two halves; elsewhere it stays whole.
TEST_F(MdSolidOpsProfiles, CircleStartingOnTheAxisIsSplitInTwo) {
  const struct {
    const char* what;
    KvGePoint3d axisPoint;
    size_t pieces;
  } cases[] = {
      // The circle starts at (centre.x + r, centre.y): on the axis x = 3 along y.
      {"start on the axis", {3, 0, 0}, 2},
      {"start beside the axis", {-1, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbCircle> round = circle({2, 5, 0}, 1);
    const KvModelerProfileEntity entity(round.get());
    MdSolidOps::RevolveParams record;
    ASSERT_EQ(
        MdSolidOps::checkRevolveInput(record, &entity, c.axisPoint, {0, 1, 0}, 0, kPi, true, false),
        eOk);
    ASSERT_EQ(record.contours.size(), 1u);
    ASSERT_EQ(record.contours[0].size(), c.pieces);
    if (c.pieces == 1) continue;
    KvGeParamInterval first, second;
    record.contours[0][0]->getInterval(first);
    record.contours[0][1]->getInterval(second);
    EXPECT_NEAR(first.upperBound - first.lowerBound, kPi, 1e-12);
    EXPECT_NEAR(second.lowerBound, first.upperBound, 1e-12);
    EXPECT_NEAR(second.upperBound - second.lowerBound, kPi, 1e-12);
    // The halves join where the circle comes round, opposite the axis.
    KvGePoint3d end;
    ASSERT_TRUE(record.contours[0][0]->hasEndPoint(end));
    EXPECT_TRUE(end.isEqualTo({1, 5, 0})) << end.x << " " << end.y;
  }
}

TEST_F(MdSolidOpsProfiles, KnownSolidsHaveTheirVolumesAndAreas) {
  const KvGePoint3d origin(0, 0, 0);
  const KvGeVector3d alongY(0, 1, 0);
  const double r = 0.75, h = 2.5;
  const struct {
    const char* what;
    std::function<KvModelerGeometryPtr()> make;
    double volume, area;
    int32_t faces;
  } cases[] = {
      {"unit square extruded 0 to 1", [] { return extruded(rectangle(0, 0, 1, 1).get(), 1); }, 1, 6,
       6},
      {"circle extruded",
       [&] {
         return extruded(circle({1, -2, 0}, r).get(), h);
       },
       kPi * r * r * h, 2 * kPi * r * (r + h), 3},
      {"square [0,1]^2 beside the axis, full turn",
       [&] { return revolved(rectangle(0, 0, 1, 1).get(), origin, alongY, 2 * kPi); }, kPi, 4 * kPi,
       3},
      {"rectangle [1,2]x[0,1], full turn",
       [&] { return revolved(rectangle(1, 0, 2, 1).get(), origin, alongY, 2 * kPi); }, 3 * kPi,
       12 * kPi, 4},
      // Pappus: the unit circle's centre runs at distance 1 from the axis. The circle is cut in
      // two where it touches the axis, each half making a face of its own.
      {"circle touching the axis, half turn",
       [&] { return revolved(circle({2, 5, 0}, 1).get(), {3, 0, 0}, alongY, kPi); }, kPi * kPi,
       2 * kPi * kPi + 2 * kPi, 4},
      {"circle touching the axis, full turn",
       [&] { return revolved(circle({2, 5, 0}, 1).get(), {3, 0, 0}, alongY, 2 * kPi); },
       2 * kPi * kPi, 4 * kPi * kPi, 2},
      {"rectangle [1,2]x[0,1], 90 degrees",
       [&] { return revolved(rectangle(1, 0, 2, 1).get(), origin, alongY, kPi / 2); }, 3 * kPi / 4,
       3 * kPi + 2, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvModelerGeometryPtr made = c.make();
    ASSERT_FALSE(made.isNull());
    const std::unique_ptr<KvMdBody> body = bodyOf(*made);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(findings(*body), "");
    EXPECT_EQ(body->collectFaces().length(), c.faces);
    EXPECT_NEAR(kvmdtest::bodyVolume(*body), c.volume, 1e-9 * c.volume);
    EXPECT_NEAR(kvmdtest::bodyArea(*body), c.area, 1e-9 * c.area);
  }
}

// The modeller's own bodies and the ones made through the operations combine alike: a box
// extruded from a square less a cylinder revolved from a rectangle beside its axis, the axis
// running through the box's middle along y and the cylinder reaching beyond both faces.
TEST_F(MdSolidOpsProfiles, ExtrudedBoxLessARevolvedCylinder) {
  const KvModelerGeometryPtr box = extruded(rectangle(0, 0, 2, 2).get(), 2);
  const KvModelerGeometryPtr rod =
      revolved(rectangle(1, -1, 1.5, 3, 1).get(), {1, 0, 1}, {0, 1, 0}, 2 * kPi);
  ASSERT_FALSE(box.isNull());
  ASSERT_FALSE(rod.isNull());
  KvModelerGeometryPtr result;
  ASSERT_EQ(MdSolidOps::boolean(nullptr, 2, box.get(), rod.get(),
                                MdSolidOps::kBooleanSolid, MdSolidOps::kBooleanSolid, result),
            eOk);
  ASSERT_FALSE(result.isNull());
  const std::unique_ptr<KvMdBody> body = bodyOf(*result);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(findings(*body), "");
  const double volume = 8 - 0.5 * kPi, area = 24 + 1.5 * kPi;
  EXPECT_NEAR(kvmdtest::bodyVolume(*body), volume, 1e-9 * volume);
  EXPECT_NEAR(kvmdtest::bodyArea(*body), area, 1e-9 * area);
  const KvGeTolerance tol{1e-10, 1e-10};
  EXPECT_EQ(body->classifyPoint({1, 1, 1}, tol), 1);
  EXPECT_EQ(body->classifyPoint({0.2, 1, 0.2}, tol), 0);
}

}  // namespace
}  // namespace mdsolidopsprofilestest
