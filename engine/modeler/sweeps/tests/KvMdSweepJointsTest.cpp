// The joint analyzer: the side faces of two path curves made by the face builders, cut against
// each other where the path turns. Mitred joints of straight paths meet on the bisector plane,
// plane side faces at a sharp corner meet where their rails cross, and the small routines the
// resolution rests on hold their own rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbExtrusion.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvMdOptionRecords.h"
#include "KvMdSweepJoints.h"
#include "KvMdSweepUtilities.h"
#include "SweepFaceBuilders.h"

namespace kvmdsweepjointstest {
namespace {

constexpr double kPi = std::numbers::pi;
const KvGeTolerance kTol{1e-10, 1e-10};
constexpr double kNear = 1e-8;

KvResult jointCodeOf(const KvError& e) {
  const auto& previous = e.context()->previous();
  return previous ? previous->resultCode() : e.resultCode();
}

std::string jointTextOf(const KvError& e) { return std::string(e.fullText().toAnsi()); }

KvGePoint3d startOf(const KvGeCurve3d& c) { return kvmdCurveEndPoint(c, false); }
KvGePoint3d endOf(const KvGeCurve3d& c) { return kvmdCurveEndPoint(c, true); }

// Points at evenly spaced parameters over the curve's interval, ends included.
std::vector<KvGePoint3d> samplesOf(const KvGeCurve3d& curve, int count) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  std::vector<KvGePoint3d> points;
  for (int i = 0; i < count; ++i)
    points.push_back(
        curve.evalPoint(interval.lowerBound + (interval.upperBound - interval.lowerBound) *
                                                  double(i) / double(count - 1)));
  return points;
}

double distanceToLine(const KvGePoint3d& p, const KvGePoint3d& origin, const KvGeVector3d& unit) {
  const KvGeVector3d w = p - origin;
  return (w - unit * w.dotProduct(unit)).length();
}

// The face curves a builder made, in the analyzer's order.
struct SideFace {
  std::unique_ptr<KvGeSurface> surface;
  SweepFaceCurves curves;
};

SideFace takeFace(SweepSideFaceBuilder& builder) {
  EXPECT_TRUE(builder.run());
  SideFace face;
  face.surface = std::move(builder.m_surface);
  face.curves[0] = std::move(builder.m_sectionCurves[0]);
  face.curves[1] = std::move(builder.m_sectionCurves[1]);
  face.curves[2] = std::move(builder.m_railCurves[0]);
  face.curves[3] = std::move(builder.m_railCurves[1]);
  return face;
}

std::unique_ptr<KvGePlane> boundedBisector(const KvGeVector3d& t0, const KvGeVector3d& t1,
                                           const KvGePoint3d& joint) {
  std::unique_ptr<KvGePlane> plane = kvmdBisectorPlane(t0, t1, joint, kTol);
  const KvGePoint2d uv = plane->paramOf(joint, kTol);
  plane->setEnvelope(KvGeParamInterval(uv.x - 20.0, uv.x + 20.0),
                     KvGeParamInterval(uv.y - 20.0, uv.y + 20.0));
  return plane;
}

// Two straight path curves meeting at the origin: B along +x, A turned by the angle about z.
// Both reach e past the joint, as the sweep lengthens them, so that their faces overlap there.
struct StraightJoint {
  double angle;
  double length = 5.0;
  double overrun = 2.5;
  KvGeVector3d dirB{1, 0, 0};
  KvGeVector3d dirA;
  std::unique_ptr<KvGeLineSeg3d> pathB;
  std::unique_ptr<KvGeLineSeg3d> pathA;
  std::unique_ptr<KvGePlane> plane;

  explicit StraightJoint(double a) : angle(a), dirA(std::cos(a), std::sin(a), 0) {
    pathB = std::make_unique<KvGeLineSeg3d>(KvGePoint3d(-length, 0, 0), KvGePoint3d(overrun, 0, 0));
    pathA = std::make_unique<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0) - dirA * overrun,
                                            KvGePoint3d(0, 0, 0) + dirA * length);
    plane = boundedBisector(dirB, dirA, KvGePoint3d(0, 0, 0));
  }
  // The contour at B's start carried to A's start: moved to the joint, turned with the path,
  // moved back along A.
  std::unique_ptr<KvGeCurve3d> contourForA(const KvGeCurve3d& contourB) const {
    std::unique_ptr<KvGeCurve3d> c = contourB.copyCurve();
    c->moveBy(KvGeVector3d(length, 0, 0));
    c->rotateAbout(angle, KvGeVector3d(0, 0, 1), KvGePoint3d(0, 0, 0));
    c->moveBy(dirA * -overrun);
    return c;
  }
  void resolve(SideFace& a, SideFace& b) const {
    SweepJointAnalyzer analyzer(a.surface.get(), b.surface.get(), a.surface.get(), b.surface.get(),
                                pathA.get(), pathB.get(), false, true, plane.get(), a.curves,
                                b.curves, 1.0, &kTol);
  }
  double planeDistance(const KvGePoint3d& p) const { return std::fabs(plane->signedDistanceTo(p)); }
};

// --- mitred joints of straight paths ----------------------------------------------------------

struct CircleRow {
  const char* name;
  double angle;
  // +1: the contour circle runs counter-clockwise about the path direction, -1 clockwise.
  double sense;
};

class CircleAlongTwoLines : public testing::TestWithParam<CircleRow> {};

TEST_P(CircleAlongTwoLines, SectionsMeetOnTheBisectorPlaneAndRailsStopThere) {
  const CircleRow row = GetParam();
  const double r = 1.0;
  const StraightJoint joint(row.angle);
  const KvGeCircArc3d contourB(KvGePoint3d(-joint.length, 0, 0), joint.dirB * row.sense,
                               KvGeVector3d(0, 0, 1), r, 0.0, 2 * kPi);
  const std::unique_ptr<KvGeCurve3d> contourA = joint.contourForA(contourB);
  SweepExtrusionFaceBuilder builderB(joint.pathB.get(), &contourB, &kTol);
  SweepExtrusionFaceBuilder builderA(joint.pathA.get(), contourA.get(), &kTol);
  SideFace b = takeFace(builderB);
  SideFace a = takeFace(builderA);
  ASSERT_EQ(a.surface->kind(), kCylinder);
  ASSERT_EQ(b.surface->kind(), kCylinder);
  // Where the old sections head from their start: along normal x reference.
  const KvGeVector3d headingA = (joint.dirA * row.sense).cross(KvGeVector3d(0, 0, 1));
  const KvGeVector3d headingB = (joint.dirB * row.sense).cross(KvGeVector3d(0, 0, 1));
  const KvGeCurve3d* farSectionA = a.curves[1].get();
  const KvGeCurve3d* farSectionB = b.curves[0].get();

  joint.resolve(a, b);

  const KvGePoint3d top(0, 0, r);
  const double major = r / std::cos(row.angle / 2);
  const struct {
    const KvGeCurve3d* section;
    KvGeVector3d heading;
  } sides[2] = {{a.curves[0].get(), headingA}, {b.curves[1].get(), headingB}};
  for (const auto& side : sides) {
    ASSERT_NE(side.section, nullptr);
    EXPECT_EQ(side.section->kind(), kNurbCurve3d);
    EXPECT_LT(startOf(*side.section).distanceTo(top), kNear);
    EXPECT_LT(endOf(*side.section).distanceTo(top), kNear);
    double farthest = 0.0;
    for (const KvGePoint3d& p : samplesOf(*side.section, 41)) {
      EXPECT_LT(joint.planeDistance(p), 1e-7);
      EXPECT_NEAR(distanceToLine(p, KvGePoint3d(0, 0, 0), joint.dirA), r, 1e-7);
      EXPECT_NEAR(distanceToLine(p, KvGePoint3d(0, 0, 0), joint.dirB), r, 1e-7);
      farthest = std::max(farthest, p.distanceTo(KvGePoint3d(0, 0, 0)));
    }
    EXPECT_LE(farthest, major + 1e-7);
    EXPECT_GT(farthest, r + 0.5 * (major - r));
    // The new section keeps the old one's sense of travel.
    KvGeParamInterval interval;
    side.section->getInterval(interval);
    const KvGePoint3d early = side.section->evalPoint(
        interval.lowerBound + 0.02 * (interval.upperBound - interval.lowerBound));
    EXPECT_GT((early - top).dotProduct(side.heading), 0.0) << row.name;
  }
  // Both sides end on the one mitre curve.
  for (const KvGePoint3d& p : samplesOf(*a.curves[0], 17))
    EXPECT_LT(b.curves[1]->distanceTo(p), 1e-7);
  // The rails run from the plane on A and up to it on B; their far ends stay.
  for (int k = 2; k < 4; ++k) {
    EXPECT_LT(startOf(*a.curves[k]).distanceTo(top), kNear);
    EXPECT_LT(endOf(*a.curves[k]).distanceTo(top + joint.dirA * joint.length), kNear);
    EXPECT_LT(endOf(*b.curves[k]).distanceTo(top), kNear);
    EXPECT_LT(startOf(*b.curves[k]).distanceTo(KvGePoint3d(-joint.length, 0, r)), kNear);
  }
  // The sections away from the joint are not touched.
  EXPECT_EQ(a.curves[1].get(), farSectionA);
  EXPECT_EQ(b.curves[0].get(), farSectionB);
}

INSTANTIATE_TEST_SUITE_P(Joints, CircleAlongTwoLines,
                         testing::Values(CircleRow{"right angle", kPi / 2, 1.0},
                                         CircleRow{"right angle, clockwise", kPi / 2, -1.0},
                                         CircleRow{"shallow", kPi / 9, 1.0},
                                         CircleRow{"shallow, clockwise", kPi / 9, -1.0}),
                         [](const testing::TestParamInfo<CircleRow>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The point where the line through p along d crosses the plane.
KvGePoint3d crossing(const KvGePlane& plane, const KvGePoint3d& p, const KvGeVector3d& d) {
  const double s = -plane.signedDistanceTo(p) / d.dotProduct(plane.unitNormal());
  return p + d * s;
}

TEST(SweepJointsTest, SquareContourFacesAreCutByStraightSegmentsOnTheBisector) {
  for (const double angle : {kPi / 2, kPi / 9}) {
    const StraightJoint joint(angle);
    const double x = -joint.length;
    const KvGePoint3d corners[4] = {KvGePoint3d(x, -1, -1), KvGePoint3d(x, 1, -1),
                                    KvGePoint3d(x, 1, 1), KvGePoint3d(x, -1, 1)};
    for (int side = 0; side < 4; ++side) {
      const KvGeLineSeg3d contourB(corners[side], corners[(side + 1) % 4]);
      const std::unique_ptr<KvGeCurve3d> contourA = joint.contourForA(contourB);
      SweepExtrusionFaceBuilder builderB(joint.pathB.get(), &contourB, &kTol);
      SweepExtrusionFaceBuilder builderA(joint.pathA.get(), contourA.get(), &kTol);
      SideFace b = takeFace(builderB);
      SideFace a = takeFace(builderA);
      ASSERT_EQ(a.surface->kind(), kPlane);
      const KvGePoint3d expected[2] = {crossing(*joint.plane, startOf(contourB), joint.dirB),
                                       crossing(*joint.plane, endOf(contourB), joint.dirB)};

      joint.resolve(a, b);

      for (const SweepCurveSlot* section : {&a.curves[0], &b.curves[1]}) {
        ASSERT_EQ((*section)->kind(), kLineSeg3d);
        EXPECT_LT(startOf(**section).distanceTo(expected[0]), kNear) << angle << " " << side;
        EXPECT_LT(endOf(**section).distanceTo(expected[1]), kNear) << angle << " " << side;
      }
      for (int k = 0; k < 2; ++k) {
        EXPECT_LT(startOf(*a.curves[2 + k]).distanceTo(expected[k]), kNear);
        EXPECT_LT(endOf(*b.curves[2 + k]).distanceTo(expected[k]), kNear);
      }
    }
  }
}

// --- plane faces along a curved path ----------------------------------------------------------

// B: the arc of radius 5 about the origin from -90° to the joint at (5, 0, 0), lengthened by
// 0.3 rad; A: the line from the joint turned left by 60°, lengthened back by 1. The contour is
// the radial segment of length 1 in the path's plane, so both side faces lie in z = 0.
struct CornerJoint {
  double turn = kPi / 3;
  KvGePoint3d j{5, 0, 0};
  KvGeVector3d d{-std::sin(kPi / 3), std::cos(kPi / 3), 0};
  KvGeVector3d n{std::cos(kPi / 3), std::sin(kPi / 3), 0};
  std::unique_ptr<KvGeCircArc3d> pathB;
  std::unique_ptr<KvGeLineSeg3d> pathA;
  std::unique_ptr<KvGeLineSeg3d> contourB;
  std::unique_ptr<KvGeLineSeg3d> contourA;

  CornerJoint(double arcOverrun, double lineOverrun) {
    pathB = std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                            KvGeVector3d(1, 0, 0), 5.0, -kPi / 2, arcOverrun);
    const KvGePoint3d a0 = j - d * lineOverrun;
    pathA = std::make_unique<KvGeLineSeg3d>(a0, j + d * 4.0);
    contourB = std::make_unique<KvGeLineSeg3d>(KvGePoint3d(0, -5.5, 0), KvGePoint3d(0, -4.5, 0));
    contourA = std::make_unique<KvGeLineSeg3d>(a0 + n * 0.5, a0 - n * 0.5);
  }
  // Where A's rail at offset o along n from the path line meets the circle of radius rho: the
  // crossing nearest the joint.
  KvGePoint3d railCrossing(double o, double rho) const {
    const double c = 5.0 * n.x + o;  // the line's distance from the origin along n
    const double s = std::sqrt(rho * rho - c * c);
    const KvGePoint3d p1 = KvGePoint3d(0, 0, 0) + n * c + d * s;
    const KvGePoint3d p2 = KvGePoint3d(0, 0, 0) + n * c - d * s;
    return p1.distanceTo(j) < p2.distanceTo(j) ? p1 : p2;
  }
};

TEST(SweepJointsTest, PlaneFacesAtASharpCornerMeetWhereTheirRailsCross) {
  const CornerJoint corner(0.3, 1.0);
  SweepRevolutionFaceBuilder builderB(corner.pathB.get(), corner.contourB.get(), false, &kTol);
  SweepExtrusionFaceBuilder builderA(corner.pathA.get(), corner.contourA.get(), &kTol);
  SideFace b = takeFace(builderB);
  SideFace a = takeFace(builderA);
  ASSERT_EQ(a.surface->kind(), kPlane);
  ASSERT_EQ(b.surface->kind(), kPlane);
  const KvGePoint3d outer = corner.railCrossing(0.5, 5.5);
  const KvGePoint3d inner = corner.railCrossing(-0.5, 4.5);

  // The gap is large and one path curve is an arc: neither the plane nor the general faces
  // are needed.
  SweepJointAnalyzer analyzer(nullptr, nullptr, a.surface.get(), b.surface.get(),
                              corner.pathA.get(), corner.pathB.get(), false, true, nullptr,
                              a.curves, b.curves, 0.5, &kTol);

  for (const SweepCurveSlot* section : {&a.curves[0], &b.curves[1]}) {
    ASSERT_EQ((*section)->kind(), kLineSeg3d);
    EXPECT_LT(startOf(**section).distanceTo(outer), kNear);
    EXPECT_LT(endOf(**section).distanceTo(inner), kNear);
  }
  EXPECT_LT(startOf(*a.curves[2]).distanceTo(outer), kNear);
  EXPECT_LT(startOf(*a.curves[3]).distanceTo(inner), kNear);
  EXPECT_LT(endOf(*b.curves[2]).distanceTo(outer), kNear);
  EXPECT_LT(endOf(*b.curves[3]).distanceTo(inner), kNear);
  // The far ends stay.
  EXPECT_LT(startOf(*b.curves[2]).distanceTo(KvGePoint3d(0, -5.5, 0)), kNear);
  EXPECT_LT(endOf(*a.curves[3]).distanceTo(corner.j + corner.d * 4.0 - corner.n * 0.5), kNear);
}

TEST(SweepJointsTest, ASmoothJointBetweenArcsIsCutOnTheBisectorPlane) {
  // One circle split at (5, 0, 0), both halves lengthened past it: their rails overlap instead
  // of crossing, and only the bisector plane can cut them.
  const KvGeCircArc3d pathB(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 5.0,
                            -kPi / 2, 0.3);
  const KvGeCircArc3d pathA(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 5.0,
                            -0.3, kPi / 2);
  const KvGeLineSeg3d contourB(KvGePoint3d(0, -5.5, 0), KvGePoint3d(0, -4.5, 0));
  KvGeLineSeg3d contourA(KvGePoint3d(5.5, 0, 0), KvGePoint3d(4.5, 0, 0));
  contourA.rotateAbout(-0.3, KvGeVector3d(0, 0, 1), KvGePoint3d(0, 0, 0));
  SweepRevolutionFaceBuilder builderB(&pathB, &contourB, false, &kTol);
  SweepRevolutionFaceBuilder builderA(&pathA, &contourA, false, &kTol);
  SideFace b = takeFace(builderB);
  SideFace a = takeFace(builderA);
  const KvGePoint3d j(5, 0, 0);
  const std::unique_ptr<KvGePlane> plane =
      boundedBisector(KvGeVector3d(0, 1, 0), KvGeVector3d(0, 1, 0), j);
  {
    SweepFaceCurves ca, cb;
    for (int i = 0; i < 4; ++i) {
      ca[i] = a.curves[i]->copyCurve();
      cb[i] = b.curves[i]->copyCurve();
    }
    // Taken for a sharp corner, the overlapping rails have no crossing.
    try {
      SweepJointAnalyzer sharp(nullptr, nullptr, a.surface.get(), b.surface.get(), &pathA, &pathB,
                               false, true, plane.get(), ca, cb, 1.0, &kTol);
      ADD_FAILURE() << "overlapping rails gave a crossing";
    } catch (const KvError& e) {
      EXPECT_NE(jointTextOf(e).find("intersect curve-curve not find point"), std::string::npos);
    }
  }
  SweepJointAnalyzer analyzer(nullptr, nullptr, a.surface.get(), b.surface.get(), &pathA, &pathB,
                              false, true, plane.get(), a.curves, b.curves, 1e-10, &kTol);
  for (const SweepCurveSlot* section : {&a.curves[0], &b.curves[1]}) {
    ASSERT_EQ((*section)->kind(), kLineSeg3d);
    EXPECT_LT(startOf(**section).distanceTo(KvGePoint3d(5.5, 0, 0)), kNear);
    EXPECT_LT(endOf(**section).distanceTo(KvGePoint3d(4.5, 0, 0)), kNear);
  }
  EXPECT_LT(startOf(*a.curves[2]).distanceTo(KvGePoint3d(5.5, 0, 0)), kNear);
  EXPECT_LT(endOf(*b.curves[3]).distanceTo(KvGePoint3d(4.5, 0, 0)), kNear);
}

// The general faces: a vertical segment along the arc makes a cylinder, along the line a plane;
// their NURBS sweeps meet along the vertical line through the joint, which ends straight.
TEST(SweepJointsTest, GeneralFacesMeetAlongTheCurveBetweenTheRailCrossings) {
  const CornerJoint corner(0.3, 1.0);
  const KvGeLineSeg3d contourB(KvGePoint3d(0, -5, -0.5), KvGePoint3d(0, -5, 0.5));
  const KvGePoint3d a0 = startOf(*corner.pathA);
  const KvGeLineSeg3d contourA(a0 + KvGeVector3d(0, 0, -0.5), a0 + KvGeVector3d(0, 0, 0.5));
  SweepRevolutionFaceBuilder builderB(corner.pathB.get(), &contourB, false, &kTol);
  SweepExtrusionFaceBuilder builderA(corner.pathA.get(), &contourA, &kTol);
  const KvMdSweepInterpolation interpolation;
  SweepNurbsFaceBuilder generalB(corner.pathB.get(), &contourB, 1.0, 1.0, 0.0, 0.0, &kTol,
                                 interpolation);
  SweepNurbsFaceBuilder generalA(corner.pathA.get(), &contourA, 1.0, 1.0, 0.0, 0.0, &kTol,
                                 interpolation);
  ASSERT_TRUE(generalB.run());
  ASSERT_TRUE(generalA.run());
  ASSERT_EQ(generalA.m_surface->kind(), kNurbSurface);
  ASSERT_EQ(generalB.m_surface->kind(), kNurbSurface);
  SideFace b = takeFace(builderB);
  SideFace a = takeFace(builderA);
  ASSERT_NE(a.surface->kind() == kPlane && b.surface->kind() == kPlane, true);

  SweepJointAnalyzer analyzer(generalA.m_surface.get(), generalB.m_surface.get(), a.surface.get(),
                              b.surface.get(), corner.pathA.get(), corner.pathB.get(), false, true,
                              nullptr, a.curves, b.curves, 0.5, &kTol);

  const KvGePoint3d low(5, 0, -0.5), high(5, 0, 0.5);
  for (const SweepCurveSlot* section : {&a.curves[0], &b.curves[1]}) {
    ASSERT_EQ((*section)->kind(), kLineSeg3d);
    EXPECT_LT(startOf(**section).distanceTo(low), 1e-7);
    EXPECT_LT(endOf(**section).distanceTo(high), 1e-7);
  }
  EXPECT_LT(startOf(*a.curves[2]).distanceTo(low), 1e-7);
  EXPECT_LT(startOf(*a.curves[3]).distanceTo(high), 1e-7);
  EXPECT_LT(endOf(*b.curves[2]).distanceTo(low), 1e-7);
  EXPECT_LT(endOf(*b.curves[3]).distanceTo(high), 1e-7);
}

TEST(SweepJointsTest, RailsThatDoNotMeetAreCutWhereTheyCrossTheOtherFace) {
  // B's rails stop short of the joint while its face reaches past it: A's rails cannot meet
  // them, but they cross B's face at the joint.
  const CornerJoint corner(0.3, 1.0);
  const KvGeLineSeg3d contourB(KvGePoint3d(0, -5, -0.5), KvGePoint3d(0, -5, 0.5));
  const KvGePoint3d a0 = startOf(*corner.pathA);
  const KvGeLineSeg3d contourA(a0 + KvGeVector3d(0, 0, -0.5), a0 + KvGeVector3d(0, 0, 0.5));
  const KvGeCircArc3d shortB(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                             5.0, -kPi / 2, -0.1);
  SweepExtrusionFaceBuilder builderA(corner.pathA.get(), &contourA, &kTol);
  SweepRevolutionFaceBuilder builderB(corner.pathB.get(), &contourB, false, &kTol);
  SweepRevolutionFaceBuilder shortRailsB(&shortB, &contourB, false, &kTol);
  SideFace a = takeFace(builderA);
  SideFace b = takeFace(builderB);
  SideFace shortFaceB = takeFace(shortRailsB);
  ASSERT_EQ(a.surface->kind(), kPlane);
  ASSERT_NE(b.surface->kind(), kPlane);
  SweepRailBlock rails;
  for (int k = 0; k < 2; ++k) {
    rails[0][k] = std::move(a.curves[2 + k]);
    rails[1][k] = std::move(shortFaceB.curves[2 + k]);
  }
  KvGePoint3d met[2];
  EXPECT_THROW(SweepJointAnalyzer::railMeetingPoints(*corner.pathA, rails, false, met, kTol),
               KvError);

  try {
    SweepJointAnalyzer::isAnalyzeSuccess(*a.surface, *b.surface, false, *corner.pathA, rails,
                                         rails[0], a.curves[0], kTol);
  } catch (const KvError& e) {
    FAIL() << jointTextOf(e);
  }

  const KvGePoint3d low(5, 0, -0.5), high(5, 0, 0.5);
  EXPECT_LT(startOf(*rails[0][0]).distanceTo(low), 1e-7);
  EXPECT_LT(startOf(*rails[0][1]).distanceTo(high), 1e-7);
  EXPECT_LT(startOf(*a.curves[0]).distanceTo(low), 1e-7);
  EXPECT_LT(endOf(*a.curves[0]).distanceTo(high), 1e-7);
  for (const KvGePoint3d& p : samplesOf(*a.curves[0], 9)) {
    EXPECT_NEAR(p.x, 5.0, 1e-7);
    EXPECT_NEAR(p.y, 0.0, 1e-7);
  }
  // B's rails are left to B's own side of the joint.
  EXPECT_LT(
      endOf(*rails[1][0]).distanceTo(KvGePoint3d(5 * std::cos(0.1), -5 * std::sin(0.1), -0.5)),
      1e-7);
}

// --- failures ---------------------------------------------------------------------------------

TEST(SweepJointsTest, RailsOfPlaneFacesThatDoNotMeetAreAnError) {
  // Without the lengthening the outer rails stop short of each other.
  const CornerJoint corner(0.0, 0.0);
  SweepRevolutionFaceBuilder builderB(corner.pathB.get(), corner.contourB.get(), false, &kTol);
  SweepExtrusionFaceBuilder builderA(corner.pathA.get(), corner.contourA.get(), &kTol);
  SideFace b = takeFace(builderB);
  SideFace a = takeFace(builderA);
  try {
    SweepJointAnalyzer analyzer(nullptr, nullptr, a.surface.get(), b.surface.get(),
                                corner.pathA.get(), corner.pathB.get(), false, true, nullptr,
                                a.curves, b.curves, 0.5, &kTol);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(jointCodeOf(e), eInvalidInput);
    EXPECT_NE(jointTextOf(e).find("intersect curve-curve not find point"), std::string::npos);
  }
  for (const SweepCurveSlot& slot : a.curves)
    EXPECT_NE(slot, nullptr);
  for (const SweepCurveSlot& slot : b.curves)
    EXPECT_NE(slot, nullptr);
}

TEST(SweepJointsTest, AnErrorOnTheSecondSideHandsBackWhatTheFirstSideChanged) {
  const StraightJoint joint(kPi / 2);
  // B stops at x = -1, before the plane x + y = 0 at its rail y = -1.
  const KvGeLineSeg3d pathB(KvGePoint3d(-5, 0, 0), KvGePoint3d(-1, 0, 0));
  const KvGeLineSeg3d contourB(KvGePoint3d(-5, -1, 1), KvGePoint3d(-5, 1, 1));
  const std::unique_ptr<KvGeCurve3d> contourA = joint.contourForA(contourB);
  SweepExtrusionFaceBuilder builderB(&pathB, &contourB, &kTol);
  SweepExtrusionFaceBuilder builderA(joint.pathA.get(), contourA.get(), &kTol);
  SideFace b = takeFace(builderB);
  SideFace a = takeFace(builderA);
  const KvGeCurve3d* oldSectionA = a.curves[0].get();
  const KvGeCurve3d* oldRailB = b.curves[2].get();
  try {
    SweepJointAnalyzer analyzer(a.surface.get(), b.surface.get(), a.surface.get(), b.surface.get(),
                                joint.pathA.get(), &pathB, false, true, joint.plane.get(), a.curves,
                                b.curves, 1.0, &kTol);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(jointCodeOf(e), eInvalidInput);
    EXPECT_NE(jointTextOf(e).find("intersect curve with surface2 (bissector plane) not find point"),
              std::string::npos);
  }
  // A's side was resolved and stays so; the caller holds the new section, not the deleted one.
  ASSERT_NE(a.curves[0], nullptr);
  EXPECT_NE(a.curves[0].get(), oldSectionA);
  EXPECT_EQ(a.curves[0]->kind(), kLineSeg3d);
  EXPECT_LT(joint.planeDistance(startOf(*a.curves[0])), kNear);
  EXPECT_LT(joint.planeDistance(endOf(*a.curves[0])), kNear);
  EXPECT_EQ(b.curves[2].get(), oldRailB);
  EXPECT_LT(endOf(*b.curves[2]).distanceTo(KvGePoint3d(-1, -1, 1)), kNear);
}

TEST(SweepJointsTest, AMeetingCurveThatMissesTheRailPointsIsAnError) {
  // A's contour is shorter than B's: its rails cross B's face at heights -0.4 and 0.4, but the
  // two faces meet along the whole height of B's, from -0.5 to 0.5.
  const CornerJoint corner(0.3, 1.0);
  const KvGeLineSeg3d contourB(KvGePoint3d(0, -5, -0.5), KvGePoint3d(0, -5, 0.5));
  const KvGePoint3d a0 = startOf(*corner.pathA);
  const KvGeLineSeg3d contourA(a0 + KvGeVector3d(0, 0, -0.4), a0 + KvGeVector3d(0, 0, 0.4));
  SweepExtrusionFaceBuilder builderA(corner.pathA.get(), &contourA, &kTol);
  SweepRevolutionFaceBuilder builderB(corner.pathB.get(), &contourB, false, &kTol);
  SideFace a = takeFace(builderA);
  SideFace b = takeFace(builderB);
  try {
    SweepJointAnalyzer analyzer(a.surface.get(), b.surface.get(), a.surface.get(), b.surface.get(),
                                corner.pathA.get(), corner.pathB.get(), false, true, nullptr,
                                a.curves, b.curves, 0.5, &kTol);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(jointCodeOf(e), eInvalidInput);
    EXPECT_NE(jointTextOf(e).find("isAnalyzeSuccess - not find success curve intersect"),
              std::string::npos)
        << jointTextOf(e);
  }
  // The rails were cut before the meeting curve was looked for, and stay cut.
  EXPECT_LT(startOf(*a.curves[2]).distanceTo(KvGePoint3d(5, 0, -0.4)), 1e-7);
  EXPECT_LT(startOf(*a.curves[3]).distanceTo(KvGePoint3d(5, 0, 0.4)), 1e-7);
}

TEST(SweepJointsTest, MissingInputIsAnError) {
  const StraightJoint joint(kPi / 2);
  SweepFaceCurves a, b;
  for (int i = 0; i < 4; ++i) {
    a[i] = std::make_unique<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
    b[i] = std::make_unique<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  }
  b[3].reset();
  const std::function<void()> calls[] = {
      [&] {
        SweepJointAnalyzer x(nullptr, nullptr, joint.plane.get(), joint.plane.get(),
                             joint.pathA.get(), joint.pathB.get(), false, true, joint.plane.get(),
                             a, b, 1.0, &kTol);
      },
      [&] {
        SweepJointAnalyzer x(nullptr, nullptr, joint.plane.get(), joint.plane.get(),
                             joint.pathA.get(), joint.pathB.get(), false, true, joint.plane.get(),
                             a, a, 1.0, nullptr);
      },
      [&] { SpecialSurfacesIntersector x(joint.plane.get(), nullptr, nullptr, nullptr, kTol); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const KvError& e) {
      EXPECT_EQ(jointCodeOf(e), eInvalidInput);
      const std::string text = jointTextOf(e);
      EXPECT_TRUE(text.find("invalid input") != std::string::npos) << text;
    }
  }
  for (const SweepCurveSlot& slot : a)
    EXPECT_NE(slot, nullptr);
}

// The flat NURBS patch of the segment from a to b extruded by (0, 4, 0).
std::unique_ptr<KvGeNurbSurface> flatNurbs(const KvGePoint3d& a, const KvGePoint3d& b) {
  const KvGeLineSeg3d edge(a, b);
  const std::unique_ptr<KvGeNurbCurve3d> nurbs(
      kvgeConvertCurve3dToNurbs(edge, kvgeDefaultTolerance, false));
  auto surface = std::make_unique<KvGeNurbSurface>();
  EXPECT_TRUE(
      kvgeExtrudeNurbCurve(nurbs.get(), KvGeVector3d(0, 4, 0), *surface, kvgeDefaultTolerance));
  return surface;
}

// The two patches meet along x = 2, z = 0, which the rail points do not lie on.
TEST(SweepJointsTest, SpecialIntersectorWithRailPointsOffTheMeetingLineIsAnError) {
  const auto lower = flatNurbs({0, 0, 0}, {4, 0, 0});
  const auto upper = flatNurbs({2, 0, -2}, {2, 0, 2});
  const KvGePoint3d p0(1, 1, 0), p1(3, 3, 0);
  try {
    SpecialSurfacesIntersector x(lower.get(), upper.get(), &p0, &p1, kTol);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(jointCodeOf(e), eInvalidInput);
    EXPECT_NE(jointTextOf(e).find("KvGeSweepBreakCurveBuilder run return fail"), std::string::npos)
        << jointTextOf(e);
  }
}

// Rails that cross the other side's surface twice: the crossing nearest the joint counts.
TEST(SweepJointsTest, RailSurfacePointsTakeTheCrossingNearestTheJoint) {
  KvGePlane plane(KvGePoint3d(0.5, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1));
  plane.setEnvelope(KvGeParamInterval(-5.0, 5.0), KvGeParamInterval(-5.0, 5.0));
  const double h = std::sqrt(0.75);
  for (const double side : {1.0, -1.0}) {
    SCOPED_TRACE(side);
    SweepRailPair rails;
    for (int k = 0; k < 2; ++k)
      rails[k] = std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, k), KvGeVector3d(0, 0, 1),
                                                 KvGeVector3d(1, 0, 0), 1.0, 0.1, 6.0);
    const KvGeLineSeg3d path(KvGePoint3d(-3, 0, 0), KvGePoint3d(0.5, 0.9 * side, 0));
    KvGePoint3d points[2];
    SweepJointAnalyzer::railSurfacePoints(path, rails, plane, true, points, kTol);
    for (int k = 0; k < 2; ++k)
      EXPECT_LT(points[k].distanceTo(KvGePoint3d(0.5, h * side, k)), 1e-8) << k;
  }
}

// Plane faces whose rails meet twice: each rail is cut where it meets its partner nearest the
// joint, and the joint section joins those two points.
TEST(SweepJointsTest, PlanarJointTakesTheRailMeetingNearestTheJoint) {
  const double x = std::sqrt(0.75);
  for (const double side : {1.0, -1.0}) {
    SCOPED_TRACE(side);
    SweepRailPair partners, rails;
    for (int k = 0; k < 2; ++k) {
      partners[k] = std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0.5, k), KvGeVector3d(0, 0, 1),
                                                    KvGeVector3d(1, 0, 0), 1.0, 3.3, 6.1);
      rails[k] = std::make_unique<KvGeLineSeg3d>(KvGePoint3d(-2, 0, k), KvGePoint3d(2, 0, k));
    }
    SweepCurveSlot section =
        std::make_unique<KvGeLineSeg3d>(KvGePoint3d(2, 0, 0), KvGePoint3d(2, 0, 1));
    const KvGeLineSeg3d path(KvGePoint3d(-3, 0, 0), KvGePoint3d(0.9 * side, 0, 0));
    SweepJointAnalyzer::resolvePlanarJoint(partners, true, path, rails, section, kTol);
    for (int k = 0; k < 2; ++k)
      EXPECT_LT(endOf(*rails[k]).distanceTo(KvGePoint3d(x * side, 0, k)), 1e-8) << k;
    ASSERT_TRUE(section);
    EXPECT_LT(startOf(*section).distanceTo(KvGePoint3d(x * side, 0, 0)), 1e-8);
    EXPECT_LT(endOf(*section).distanceTo(KvGePoint3d(x * side, 0, 1)), 1e-8);
  }
}

// --- the routines the resolution rests on -----------------------------------------------------

TEST(SweepJointsTest, FirstParamBeyondToleranceWalksToTheUpperEnd) {
  const struct {
    const char* name;
    double length;
    int n;
    double expected;  // as a fraction of the interval
  } rows[] = {
      {"first step", 1.0, 20, 1.0 / 19},
      // 1.5e-10 long: the point 13 steps of 19 on is the first at 1e-10 from the start.
      {"several steps", 1.5e-10, 20, 13.0 / 19},
      // Only the upper end itself is far enough: the walk takes its last step.
      {"last step", 1.5e-10, 3, 1.0},
      {"two parameters", 1.0, 2, 1.0},
      // No point is far enough: the walk stops at the upper end.
      {"degenerate", 5e-11, 20, 1.0},
  };
  for (const auto& row : rows) {
    const KvGeLineSeg3d segment(KvGePoint3d(1, 2, 3), KvGePoint3d(1 + row.length, 2, 3));
    KvGeParamInterval interval;
    segment.getInterval(interval);
    const double expected =
        interval.lowerBound + row.expected * (interval.upperBound - interval.lowerBound);
    EXPECT_NEAR(SweepJointAnalyzer::firstParamBeyondTolerance(segment, row.n, kTol), expected,
                1e-12)
        << row.name;
  }
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  for (const int n : {1, 0, -3}) {
    try {
      SweepJointAnalyzer::firstParamBeyondTolerance(segment, n, kTol);
      ADD_FAILURE() << n;
    } catch (const KvError& e) {
      EXPECT_EQ(jointCodeOf(e), eInvalidInput);
    }
  }
  const KvGeLine3d line(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  EXPECT_THROW(SweepJointAnalyzer::firstParamBeyondTolerance(line, 20, kTol), KvError);
}

std::unique_ptr<KvGeCurve3d> arcFragment(double a0, double a1) {
  return std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                         KvGeVector3d(1, 0, 0), 2.0, a0, a1);
}

TEST(SweepJointsTest, JoinIntersectionCurvesJoinsFragmentsThatChain) {
  const struct {
    const char* name;
    std::vector<std::pair<double, double>> arcs;  // angles of each fragment
    std::vector<bool> reversed;
    bool joins;
    KvGePoint3d start;
    KvGePoint3d end;
    double length;
  } rows[] = {
      {"one fragment", {{0, kPi / 2}}, {false}, true, {2, 0, 0}, {0, 2, 0}, kPi},
      {"in order",
       {{0, kPi / 2}, {kPi / 2, kPi}},
       {false, false},
       true,
       {2, 0, 0},
       {-2, 0, 0},
       2 * kPi},
      // Given out of order and one of them backwards: still one curve.
      {"shuffled",
       {{kPi / 2, kPi}, {0, kPi / 2}, {kPi, 1.5 * kPi}},
       {false, true, false},
       true,
       {2, 0, 0},
       {0, -2, 0},
       3 * kPi},
      // A gap between the fragments: the first fragment alone.
      {"apart", {{0, kPi / 2}, {kPi, 1.5 * kPi}}, {false, false}, false, {2, 0, 0}, {0, 2, 0}, kPi},
  };
  for (const auto& row : rows) {
    std::vector<std::unique_ptr<KvGeCurve3d>> fragments;
    for (size_t i = 0; i < row.arcs.size(); ++i) {
      fragments.push_back(arcFragment(row.arcs[i].first, row.arcs[i].second));
      if (row.reversed[i]) fragments.back()->reverseParam();
    }
    const std::unique_ptr<KvGeCurve3d> joined =
        SweepJointAnalyzer::joinIntersectionCurves(fragments, kTol);
    ASSERT_NE(joined, nullptr) << row.name;
    const KvGePoint3d s = startOf(*joined), e = endOf(*joined);
    // A joined chain may run either way; the first fragment keeps its own direction.
    const bool forward = s.distanceTo(row.start) < kNear && e.distanceTo(row.end) < kNear;
    const bool backward = s.distanceTo(row.end) < kNear && e.distanceTo(row.start) < kNear;
    EXPECT_TRUE(forward || (row.joins && backward)) << row.name;
    EXPECT_NEAR(joined->length(kTol), row.length, 1e-8) << row.name;
    for (const KvGePoint3d& p : samplesOf(*joined, 25))
      EXPECT_NEAR(p.distanceTo(KvGePoint3d(0, 0, 0)), 2.0, 1e-9) << row.name;
  }
  try {
    SweepJointAnalyzer::joinIntersectionCurves({}, kTol);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(jointCodeOf(e), eGeneralModelingFailure);
    EXPECT_NE(jointTextOf(e).find("intersect side surface and bissector plane not found"),
              std::string::npos);
  }
}

TEST(SweepJointsTest, SectionParamDirectionOnAPlaneIsThePlainStep) {
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  plane.setEnvelope(KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 1.0));
  const struct {
    KvGePoint3d from, to;
    int du, dv;
  } rows[] = {
      {{0.1, 0.1, 0}, {0.3, 0.1, 0}, 1, 0},
      {{0.9, 0.5, 0}, {0.1, 0.6, 0}, -1, 1},
      // From just below the middle of the box into its upper half: still forwards.
      {{0.49, 0.49, 0}, {0.99, 0.99, 0}, 1, 1},
      {{0.51, 0.51, 0}, {0.01, 0.51, 0}, -1, 0},
  };
  for (const auto& row : rows) {
    const KvGeLineSeg3d segment(row.from, row.to);
    const SweepParamDirection d = SweepJointAnalyzer::sectionParamDirection(segment, plane, kTol);
    EXPECT_EQ(d.du, row.du) << row.from.x << "," << row.from.y;
    EXPECT_EQ(d.dv, row.dv) << row.from.x << "," << row.from.y;
  }
}

TEST(SweepJointsTest, SectionParamDirectionAroundACylinderDoesNotDependOnTheSeam) {
  const KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-5.0, 5.0), -kPi, kPi);
  // Full circles at height 1 starting at several angles, running both ways round.
  std::vector<SweepParamDirection> forward, backward;
  for (const double start : {-kPi, -2.0, 0.0, 0.05, 2.5, 3.0}) {
    for (const double sense : {1.0, -1.0}) {
      KvGeCircArc3d circle(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, sense),
                           KvGeVector3d(std::cos(start), std::sin(start), 0), 1.0, 0, 2 * kPi);
      const SweepParamDirection d =
          SweepJointAnalyzer::sectionParamDirection(circle, cylinder, kTol);
      (sense > 0 ? forward : backward).push_back(d);
    }
  }
  const SweepParamDirection f = forward.front();
  EXPECT_NE(std::abs(f.du) + std::abs(f.dv), 0);
  EXPECT_EQ(std::abs(f.du) + std::abs(f.dv), 1);
  for (size_t i = 0; i < forward.size(); ++i) {
    EXPECT_EQ(forward[i].du, f.du) << i;
    EXPECT_EQ(forward[i].dv, f.dv) << i;
    EXPECT_EQ(backward[i].du, -f.du) << i;
    EXPECT_EQ(backward[i].dv, -f.dv) << i;
  }
}

TEST(SweepJointsTest, OrientIntersectionCurveMakesTheCurveRunFromP0ToP1) {
  const KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-5.0, 5.0), -kPi, kPi);
  const KvGeCircArc3d reference(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                                1.0, 0, 2 * kPi);
  const SweepParamDirection expected =
      SweepJointAnalyzer::sectionParamDirection(reference, cylinder, kTol);
  const KvGePoint3d p0(0, 1, 1);
  for (const double sense : {1.0, -1.0}) {
    // A closed section starting elsewhere: it is made to start at P0 and to run as the reference.
    KvGeCircArc3d circle(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, sense), KvGeVector3d(-1, 0, 0),
                         1.0, 0, 2 * kPi);
    EXPECT_TRUE(
        SweepJointAnalyzer::orientIntersectionCurve(p0, p0, circle, cylinder, expected, kTol));
    EXPECT_LT(startOf(circle).distanceTo(p0), kNear);
    const SweepParamDirection d = SweepJointAnalyzer::sectionParamDirection(circle, cylinder, kTol);
    EXPECT_EQ(d.du, expected.du) << sense;
    EXPECT_EQ(d.dv, expected.dv) << sense;
    EXPECT_NEAR(circle.length(kTol), 2 * kPi, 1e-9);
  }
  const KvGePoint3d a(1, 0, 1), b(0, 1, 1);
  const struct {
    const char* name;
    KvGePoint3d from, to;
    bool ok;
  } rows[] = {
      {"as given", a, b, true}, {"backwards", b, a, true}, {"elsewhere", a, {0, -1, 1}, false}};
  for (const auto& row : rows) {
    KvGeLineSeg3d segment(row.from, row.to);
    EXPECT_EQ(SweepJointAnalyzer::orientIntersectionCurve(a, b, segment, cylinder, expected, kTol),
              row.ok)
        << row.name;
    if (row.ok) EXPECT_LT(startOf(segment).distanceTo(a), kNear) << row.name;
  }
}

TEST(SweepJointsTest, StraightCurvesBecomeSegmentsAndCylinderSectionsNurbs) {
  // A straight NURBS curve from (0,0,0) to (2,2,0).
  KvArray<KvGePoint3d> points{KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 0), KvGePoint3d(2, 2, 0)};
  const KvGeKnotSequence knots(KvArray<double>{0, 0, 0, 1, 1, 1}, 1e-9);
  SweepCurveSlot slot =
      std::make_unique<KvGeNurbCurve3d>(2, knots, points, KvArray<double>(), false);
  SweepJointAnalyzer::straightenCurve(slot, kTol);
  ASSERT_EQ(slot->kind(), kLineSeg3d);
  EXPECT_LT(startOf(*slot).distanceTo(KvGePoint3d(0, 0, 0)), kNear);
  EXPECT_LT(endOf(*slot).distanceTo(KvGePoint3d(2, 2, 0)), kNear);
  SweepCurveSlot arc = arcFragment(0, 1);
  SweepJointAnalyzer::straightenCurve(arc, kTol);
  EXPECT_EQ(arc->kind(), kCircArc3d);

  const KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-5.0, 5.0), -kPi, kPi);
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const struct {
    const char* name;
    const KvGeSurface* a;
    const KvGeSurface* b;
    bool curved;
    int kind;
  } rows[] = {{"two cylinders", &cylinder, &cylinder, true, kNurbCurve3d},
              {"a cylinder and a plane", &cylinder, &plane, true, kCircArc3d},
              {"two cylinders, straight", &cylinder, &cylinder, false, kLineSeg3d}};
  for (const auto& row : rows) {
    SweepCurveSlot section = row.curved ? arcFragment(0, 2)
                                        : SweepCurveSlot(std::make_unique<KvGeLineSeg3d>(
                                              KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)));
    const std::vector<KvGePoint3d> before = samplesOf(*section, 9);
    SweepJointAnalyzer::cylinderSectionToNurbs(*row.a, *row.b, section);
    EXPECT_EQ(section->kind(), row.kind) << row.name;
    for (const KvGePoint3d& p : before)
      EXPECT_LT(section->distanceTo(p), 1e-9) << row.name;
  }
}

}  // namespace
}  // namespace kvmdsweepjointstest
