// Clip-space behaviours held against hand-worked answers: extents checks that ask the sectioning
// shapes first, the curves built for pieces of unbounded lines, and the curve kinds the space
// clips in parameter space.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "ExClipSpace.h"
#include "KvFlatMemStream.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeExtents3d.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePolyline3d.h"
#include "KvGeTolerance.h"

namespace exclipspacecheckedtest {

using ExClip::ClipIntervalList;
using ExClip::ClipSpace;

// A plane shape keeping normal·p + offset >= 0.
ExClip::ClipPlane* checkedAddPlane(ClipSpace& space, KvGeVector3d normal, double offset) {
  ExClip::ClipPlane* plane = space.createPlane();
  ExClip::ShapePlane record;
  record.normal = normal;
  record.offset = offset;
  space.setPlane(plane, record);
  space.attachShape(plane);
  return plane;
}

// The answer the rules give, worked out independently from the shapes' own answers: with the
// sectioning shapes first, a crossing of theirs settles it; then the rest in list order.
int checkedOracle(const std::vector<int>& answers, const std::vector<bool>& sectioning,
                  const std::vector<bool>& cutting, bool sectionsFirst, bool allowCut) {
  int result = 1;
  auto visit = [&](size_t i, bool& done) {
    const int r = answers[i];
    if (r < 0) {
      result = r;
      if (sectionsFirst && sectioning[i]) done = true;
    } else if (r == 0) {
      if (allowCut && cutting[i]) {
        if (!(result & 2)) result = 2;
      } else {
        result = 0;
        done = true;
      }
    }
  };
  bool done = false;
  if (sectionsFirst)
    for (size_t i = 0; i < answers.size() && !done; ++i)
      if (sectioning[i]) visit(i, done);
  for (size_t i = 0; i < answers.size() && !done; ++i)
    if (!(sectionsFirst && sectioning[i])) visit(i, done);
  return result;
}

// Each case: a box against two planes, the first keeping x <= 1 and the second y >= 0; which of
// them collects sections, and the flags of the call.
struct CheckedExtentsCase {
  const char* what;
  KvGePoint3d lo, hi;
  bool firstSectioning, secondSectioning;
  uint32_t flags;
  int expected;
};

TEST(ClipSpaceChecked, ExtentsAskTheSectioningShapesFirst) {
  const CheckedExtentsCase cases[] = {
      // Hidden by the first plane, crossing the sectioning second one: asked first, it answers.
      {"hidden, crossing a section, sections first", {2, -1, 0}, {3, 1, 1}, false, true, 2, -1},
      {"hidden, crossing a section, list order", {2, -1, 0}, {3, 1, 1}, false, true, 0, 0},
      {"hidden by both", {2, 1, 0}, {3, 2, 1}, false, true, 2, 0},
      {"crossing the first, inside the section", {0, 1, 0}, {2, 2, 1}, false, true, 2, -1},
      {"inside both", {0, 1, 0}, {0.5, 2, 1}, false, true, 2, 1},
      {"hidden by the section, crossing the other", {0, -3, 0}, {2, -2, 1}, false, true, 2, 0},
      {"no sectioning shape", {2, -1, 0}, {3, 1, 1}, false, false, 2, 0},
      {"both sectioning, in list order", {2, -1, 0}, {3, 1, 1}, true, true, 2, 0},
  };
  for (const CheckedExtentsCase& c : cases) {
    ClipSpace space;
    ExClip::ClipPlane* a = checkedAddPlane(space, KvGeVector3d(-1, 0, 0), 1.0);
    ExClip::ClipPlane* b = checkedAddPlane(space, KvGeVector3d(0, 1, 0), 0.0);
    space.setShapeSectioning(a, c.firstSectioning);
    space.setShapeSectioning(b, c.secondSectioning);
    const KvGeExtents3d box(c.lo, c.hi);
    const std::vector<int> answers{a->checkExtents(box, false), b->checkExtents(box, false)};
    EXPECT_EQ(checkedOracle(answers, {c.firstSectioning, c.secondSectioning}, {false, false},
                            (c.flags & 2) != 0, (c.flags & 4) != 0),
              c.expected)
        << c.what << ": the worked answer";
    EXPECT_EQ(space.checkExtents(box, c.flags), c.expected) << c.what;
    space.reset(true);
  }
}

TEST(ClipSpaceChecked, ExtentsSectionsFirstKeepTheCutAnswer) {
  // The sectioning shape is a cutting one: what it hides is in the cut part (2) when the call
  // allows it; then the non-cutting first plane still decides on hidden boxes.
  ClipSpace space;
  ExClip::ClipPlane* a = checkedAddPlane(space, KvGeVector3d(-1, 0, 0), 1.0);
  ExClip::ClipPlane* b = checkedAddPlane(space, KvGeVector3d(0, 1, 0), 0.0);
  space.setShapeSectioning(b, true);
  space.setShapeCutting(b, true);
  space.setCutting(true);
  EXPECT_EQ(space.checkExtents(KvGeExtents3d({0, -3, 0}, {0.5, -2, 1}), 2 | 4), 2);
  EXPECT_EQ(space.checkExtents(KvGeExtents3d({0, -3, 0}, {0.5, -2, 1}), 2), 0);
  EXPECT_EQ(space.checkExtents(KvGeExtents3d({2, -3, 0}, {3, -2, 1}), 2 | 4), 0);
  // With every shape disabled the space answers 1 without asking anyone.
  space.disableShape(a);
  space.disableShape(b);
  EXPECT_EQ(space.checkExtents(KvGeExtents3d({2, -3, 0}, {3, -2, 1}), 2 | 4), 1);
  space.reset(true);
}

// The pieces of an unbounded line clipped as a curve by planes, and the curve built for each.
struct CheckedLineCase {
  const char* what;
  std::vector<std::array<double, 4>> planes;  // normal, offset
  int32_t kind;                               // of the one piece's curve
  KvGePoint3d origin;                         // where a ray starts
  KvGeVector3d direction;                     // its unit direction
};

TEST(ClipSpaceChecked, UnboundedLinePiecesBecomeRaysAndLines) {
  const KvGeLine3d line(KvGePoint3d(1, 1, 0), KvGeVector3d(2, 0, 0));
  const CheckedLineCase cases[] = {
      {"kept beyond x = 4", {{1, 0, 0, -4}}, kRay3d, {4, 1, 0}, {1, 0, 0}},
      {"kept before x = 4", {{-1, 0, 0, 4}}, kRay3d, {4, 1, 0}, {-1, 0, 0}},
      {"no shape cuts it", {{0, 1, 0, 0}}, kLine3d, {1, 1, 0}, {1, 0, 0}},
      {"between two planes", {{1, 0, 0, 0}, {-1, 0, 0, 3}}, kLineSeg3d, {0, 1, 0}, {1, 0, 0}},
  };
  for (const CheckedLineCase& c : cases) {
    ClipSpace space;
    for (const auto& p : c.planes)
      checkedAddPlane(space, KvGeVector3d(p[0], p[1], p[2]), p[3]);
    ClipIntervalList in;
    space.clipCurve(line, in);
    ASSERT_NE(in.first, nullptr) << c.what;
    ASSERT_EQ(in.first, in.last) << c.what << ": one piece";
    KvGeCurve3d* piece = ClipSpace::makeCurvePiece(line, *in.first);
    ASSERT_NE(piece, nullptr) << c.what;
    EXPECT_EQ(piece->kind(), c.kind) << c.what;
    const auto* linear = static_cast<const KvGeLinearEnt3d*>(piece);
    if (c.kind == kLineSeg3d) {
      const auto* seg = static_cast<const KvGeLineSeg3d*>(piece);
      EXPECT_LT(seg->startPoint().distanceTo(KvGePoint3d(0, 1, 0)), 1e-9) << c.what;
      EXPECT_LT(seg->endPoint().distanceTo(KvGePoint3d(3, 1, 0)), 1e-9) << c.what;
    } else {
      EXPECT_LT(linear->originPoint().distanceTo(c.origin), 1e-9) << c.what;
      EXPECT_LT((linear->unitDirection() - c.direction).length(), 1e-12) << c.what;
      // Every point the piece runs over is one the planes keep.
      for (double t : {0.5, 3.0, 40.0}) {
        const KvGePoint3d q = linear->originPoint() + linear->unitDirection() * t;
        for (const auto& p : c.planes)
          EXPECT_GE(p[0] * q.x + p[1] * q.y + p[2] * q.z + p[3], -1e-9) << c.what << " at " << t;
      }
    }
    ClipSpace::deleteCurvePiece(piece);
    space.releaseIntervals(in);
    space.reset(true);
  }
}

TEST(ClipSpaceChecked, CurveKindsClippedInParameterSpace) {
  const KvGeLineSeg3d seg(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const KvGeLine3d line(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 2.0);
  const KvGeEllipArc3d ellipse(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                               3.0, 1.0);
  const KvGePoint3d control[] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}};
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const KvGeNurbCurve3d spline(3, 8, knots, 4, control, nullptr);
  const KvGePoint3d corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  const KvGePolyline3d polyline(3, corners);
  struct Row {
    const char* what;
    const KvGeCurve3d* curve;
    int32_t kind;
  } rows[] = {{"segment", &seg, 21},     {"line", &line, 21},     {"circle", &circle, 11},
              {"ellipse", &ellipse, 17}, {"spline", &spline, 42}, {"polyline", &polyline, -1}};
  for (const Row& r : rows) {
    EXPECT_EQ(ClipSpace::curveKind(*r.curve), r.kind) << r.what;
    EXPECT_EQ(ClipSpace::isCurveSupported(*r.curve), r.kind >= 0) << r.what;
  }
  // An unsupported kind is left alone: no seeding, false.
  ClipSpace space;
  checkedAddPlane(space, KvGeVector3d(1, 0, 0), -0.5);
  ClipIntervalList in;
  EXPECT_FALSE(space.clipCurve(polyline, in));
  EXPECT_TRUE(in.isEmpty());
  space.reset(true);
}

// A 10 x 10 square with a 2 x 2 hole, bridged into one contour and taken apart again: the hole
// comes back as a hole only while the outer's area (100) exceeds the hole's (4) by more than the
// tolerance's vector value; the point value only decides which vertices meet.
TEST(ClipSpaceChecked, SplitAtBridgesSortsWithTheVectorTolerance) {
  struct Row {
    double equalVector, equalPoint;
    bool holeKept;
  } rows[] = {{1e-10, 1e-10, true},
              {50.0, 1e-9, true},
              {95.9, 1e-9, true},
              {96.1, 1e-9, false},
              {200.0, 1e-9, false}};
  for (const Row& r : rows) {
    ClipSpace space;
    ExClip::ClipChainList list;
    const double outer[] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
    const double hole[] = {4, 4, 0, 4, 6, 0, 6, 6, 0, 6, 4, 0};
    space.appendChain(list, outer, 4, 3);
    space.appendChain(list, hole, 4, 3, ExClip::ChainBody::kContinuation);
    ASSERT_TRUE(space.bridgeHoles(list, kvgeDefaultTolerance));
    ASSERT_EQ(list.size(), 1);
    ASSERT_EQ(list.first->vertexCount(), 10);
    const KvGeTolerance tolerance{r.equalVector, r.equalPoint};
    EXPECT_TRUE(space.splitAtBridges(list, tolerance)) << r.equalVector;
    ASSERT_EQ(list.size(), 2) << r.equalVector;
    int holes = 0;
    for (const ExClip::ClipChain* c = list.first; c; c = c->next) {
      EXPECT_EQ(c->vertexCount(), 4) << r.equalVector;
      if (c->flags & ExClip::ChainBody::kContinuation) ++holes;
    }
    EXPECT_EQ(holes, r.holeKept ? 1 : 0) << r.equalVector;
    // The outer comes first whenever the hole is one.
    if (r.holeKept) EXPECT_EQ(ExClip::containsPoint(*list.first, 1.0, 1.0, 1e-9), 1);
    list.clear();
    space.reset(true);
  }
}

// The plane-record tests against brute force: the largest and smallest s over the eight corners
// of a box, the distance from the plane to a box's points sampled densely, and the circle a plane
// cuts from a sphere by Pythagoras.
TEST(ClipSpaceChecked, PlaneRecordTestsMatchBruteForce) {
  std::mt19937 rng(4104);
  std::uniform_real_distribution<double> coord(-5.0, 5.0);
  for (int round = 0; round < 400; ++round) {
    ExClip::ShapePlane plane;
    plane.normal = KvGeVector3d(coord(rng), coord(rng), coord(rng));
    if (round % 7 == 0) plane.normal.y = 0.0;  // a zero component picks a's coordinate
    plane.offset = coord(rng);
    const double tolerance = round % 3 == 0 ? 0.0 : 0.25;
    KvGePoint3d lo(coord(rng), coord(rng), coord(rng)), hi = lo;
    hi.x += std::fabs(coord(rng));
    hi.y += std::fabs(coord(rng));
    hi.z += std::fabs(coord(rng));
    double best = -HUGE_VAL, worst = HUGE_VAL;
    for (int k = 0; k < 8; ++k) {
      const double v =
          plane.value(KvGePoint3d(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z));
      best = std::max(best, v);
      worst = std::min(worst, v);
    }
    EXPECT_EQ(plane.maxCornerInside(lo, hi, tolerance), best >= -tolerance) << round;
    EXPECT_EQ(plane.maxCornerInside(hi, lo, tolerance), worst >= -tolerance) << round;

    // An oriented box: the plane touches it when s changes sign over its points or comes within
    // the tolerance of zero there; corners bound s, so they decide.
    ExClip::OrientedBox box;
    box.corner = lo;
    box.edges[0] = KvGeVector3d(coord(rng), coord(rng), coord(rng));
    box.edges[1] = KvGeVector3d(coord(rng), coord(rng), coord(rng)) * 0.5;
    box.edges[2] = KvGeVector3d(coord(rng), coord(rng), coord(rng)) * 0.25;
    double sMin = HUGE_VAL, sMax = -HUGE_VAL;
    for (int k = 0; k < 8; ++k) {
      const KvGePoint3d c = box.corner + box.edges[0] * (k & 1 ? 1.0 : 0.0) +
                            box.edges[1] * (k & 2 ? 1.0 : 0.0) + box.edges[2] * (k & 4 ? 1.0 : 0.0);
      sMin = std::min(sMin, plane.value(c));
      sMax = std::max(sMax, plane.value(c));
    }
    const bool near = sMin <= tolerance && sMax >= -tolerance;
    double centreValue = 0.0;
    const bool touches = plane.orientedBoxTouches(box, &centreValue, tolerance);
    // Away from the boundary case (the box's nearest point exactly at the tolerance).
    if (std::fabs(std::fabs(sMin) - tolerance) > 1e-9 &&
        std::fabs(std::fabs(sMax) - tolerance) > 1e-9)
      EXPECT_EQ(touches, near) << round;
    EXPECT_NEAR(centreValue, (sMin + sMax) / 2, 1e-9) << round;

    // A sphere: the circle the plane cuts has radius sqrt(r^2 - d^2), d the distance of the
    // centre from the plane when the normal is unit.
    const double length = plane.normal.length();
    ExClip::ShapePlane unitPlane;
    unitPlane.normal = plane.normal * (1.0 / length);
    unitPlane.offset = plane.offset / length;
    ExClip::Sphere sphere{KvGePoint3d(coord(rng), coord(rng), coord(rng)), std::fabs(coord(rng))};
    double d = 0.0, circle = -1.0;
    const bool meets = unitPlane.sphereTouches(sphere, &d, &circle, tolerance);
    EXPECT_NEAR(d, unitPlane.value(sphere.centre), 1e-12) << round;
    EXPECT_EQ(meets, std::fabs(d) <= sphere.radius + tolerance) << round;
    if (meets) {
      const double expected =
          std::fabs(d) < sphere.radius ? std::sqrt(sphere.radius * sphere.radius - d * d) : 0.0;
      EXPECT_NEAR(circle, expected, 1e-9) << round;
    } else {
      EXPECT_EQ(circle, -1.0) << round << ": untouched without a circle";
    }
  }
}

TEST(ClipSpaceChecked, SphereJustBeyondThePlaneWithinToleranceHasNoCircle) {
  ExClip::ShapePlane plane;
  plane.normal = KvGeVector3d(0, 0, 1);
  struct Row {
    double centreZ, radius, tolerance;
    bool touches;
    double circle;
  } rows[] = {
      {1.05, 1.0, 0.1, true, 0.0},   // the plane passes just beyond the sphere
      {0.0, 0.0, 0.1, true, 0.0},    // a point sphere on the plane
      {0.05, 0.0, 0.1, true, 0.0},   // a point sphere within the tolerance
      {0.6, 1.0, 0.0, true, 0.8},    // 0.6, 0.8, 1
      {-0.6, 1.0, 0.0, true, 0.8},   // either side
      {1.2, 1.0, 0.1, false, -1.0},  // beyond the tolerance
  };
  for (const Row& r : rows) {
    double circle = -1.0;
    const ExClip::Sphere sphere{KvGePoint3d(3, -2, r.centreZ), r.radius};
    EXPECT_EQ(plane.sphereTouches(sphere, nullptr, &circle, r.tolerance), r.touches) << r.centreZ;
    EXPECT_FALSE(std::isnan(circle)) << r.centreZ;
    EXPECT_NEAR(circle, r.circle, 1e-12) << r.centreZ;
  }
  // A box whose edges are not finite cannot be placed on one side.
  ExClip::OrientedBox box;
  box.edges[0] = KvGeVector3d(std::nan(""), 0, 0);
  box.edges[1] = KvGeVector3d(0, 1, 0);
  box.edges[2] = KvGeVector3d(0, 0, 1);
  box.corner = KvGePoint3d(0, 0, 50);
  EXPECT_TRUE(plane.orientedBoxTouches(box, nullptr, 0.0));
}

// Spheres against polygon prisms: the answer worked out from the disc the sphere casts along
// the sweep, by its distance to every contour edge and an even-odd count at its centre.
double checkedSegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0.0;
  t = std::min(1.0, std::max(0.0, t));
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

TEST(ClipSpaceChecked, PrismSphereAnswersMatchTheDiscOracle) {
  const std::vector<std::vector<std::array<double, 2>>> outlines{
      {{0, 0}, {10, 0}, {10, 10}, {0, 10}},  // square
      {{4, 4}, {4, 6}, {6, 6}, {6, 4}},      // its hole
  };
  std::mt19937 rng(20111);
  std::uniform_real_distribution<double> coord(-4.0, 14.0), size(0.05, 6.0), height(-50, 50);
  for (int contours = 1; contours <= 2; ++contours)
    for (int inverted = 0; inverted <= 1; ++inverted) {
      ClipSpace space;
      ExClip::ClipPoly* poly = space.createPoly();
      for (int k = 0; k < contours; ++k) {
        std::vector<KvGePoint3d> pts;
        for (const auto& p : outlines[size_t(k)])
          pts.emplace_back(p[0], p[1], 0.0);
        ExClip::PolygonDefinition def;
        def.count = static_cast<int32_t>(pts.size());
        def.points = pts.data();
        ASSERT_TRUE(space.setPoly(poly, def, inverted));
      }
      space.attachShape(poly);
      int decided = 0;
      for (int round = 0; round < 600; ++round) {
        const double x = coord(rng), y = coord(rng), r = size(rng);
        double nearest = HUGE_VAL;
        bool in = false;
        for (int k = 0; k < contours; ++k) {
          const auto& o = outlines[size_t(k)];
          for (size_t i = 0; i < o.size(); ++i) {
            const auto& a = o[i];
            const auto& b = o[(i + 1) % o.size()];
            nearest = std::min(nearest, checkedSegmentDistance(x, y, a[0], a[1], b[0], b[1]));
            if ((a[1] > y) != (b[1] > y) && x < a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]))
              in = !in;
          }
        }
        if (std::fabs(nearest - r) < 1e-6) continue;  // grazing: either answer would do
        const int expected = nearest < r ? -1 : ((in != (inverted == 1)) ? 1 : 0);
        const ExClip::Sphere sphere{KvGePoint3d(x, y, height(rng)), r};
        EXPECT_EQ(poly->checkSphere(sphere, true), expected)
            << contours << " contours, inverted " << inverted << ", centre " << x << ", " << y
            << ", radius " << r;
        EXPECT_EQ(space.checkSphere(sphere, 1), expected) << round;
        if (expected >= 0) ++decided;
      }
      EXPECT_GT(decided, 100) << "enough spheres off the boundary";
      space.reset(true);
    }
}

TEST(ClipSpaceChecked, PrismSphereNearACornerIsNotCrossing) {
  // Beyond the corner (10, 10) of the square by more than its radius, though its bounding box
  // reaches over the corner: it touches both side lines only past the sides' ends.
  ClipSpace space;
  ExClip::ClipPoly* poly = space.createPoly();
  const KvGePoint3d square[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  ExClip::PolygonDefinition def;
  def.count = 4;
  def.points = square;
  ASSERT_TRUE(space.setPoly(poly, def, 0));
  space.attachShape(poly);
  EXPECT_EQ(poly->checkSphere(ExClip::Sphere{KvGePoint3d(12, 12, 3), 2.5}, true), 0);
  EXPECT_EQ(poly->checkSphere(ExClip::Sphere{KvGePoint3d(12, 12, 3), 3.0}, true), -1);
  EXPECT_EQ(poly->checkSphere(ExClip::Sphere{KvGePoint3d(5, 5, -9), 4.5}, true), 1);
  EXPECT_EQ(poly->checkSphere(ExClip::Sphere{KvGePoint3d(5, 5, 0), 40.0}, true), -1);
  const double nan = std::nan("");
  EXPECT_EQ(poly->checkSphere(ExClip::Sphere{KvGePoint3d(nan, 5, 0), 1.0}, true), -1);
  EXPECT_EQ(poly->checkSphere(ExClip::Sphere{KvGePoint3d(5, 5, 0), HUGE_VAL}, true), -1);
  space.reset(true);
}

// The polygon shape keeps the second tolerance setting for its planar tests: the planar block
// follows it and the largest absolute planar bound (the frame is centred on the polygon, so a
// 6 x 4 rectangle has bounds of 3), not the world magnitude the spatial block follows.
TEST(ClipSpaceChecked, PrismKeepsItsPlanarToleranceSetting) {
  // The spacing rule written out: 2^(k - 52) for x = f 2^k, 0.5 <= |f| < 1.
  auto spacing = [](double x) {
    int k = 0;
    std::frexp(x, &k);
    return std::ldexp(1.0, k - 52);
  };
  struct Row {
    const char* what;
    bool givePolygon;
    ExClip::ToleranceSetting polygon;
    double expectedBase;
  } rows[] = {
      {"none given", false, {}, spacing(3.0) * 10},
      {"absolute", true, {0.5, 1}, 0.5},
      {"scaled", true, {4.0, 2}, spacing(3.0) * 10 * 4.0},
      {"offset", true, {1e-3, 3}, spacing(3.0) * 10 + 1e-3},
  };
  const KvGePoint3d rectangle[] = {
      {1000, 2000, 5}, {1006, 2000, 5}, {1006, 2004, 5}, {1000, 2004, 5}};
  for (const Row& r : rows) {
    ClipSpace space;
    ExClip::ClipPoly* poly = space.createPoly();
    space.attachShape(poly);
    const ExClip::ToleranceSetting spatial{0.25, 1};
    space.setShapeTolerance(poly, spatial, r.givePolygon ? &r.polygon : nullptr);
    ExClip::PolygonDefinition def;
    def.count = 4;
    def.points = rectangle;
    ASSERT_TRUE(space.setPoly(poly, def, 0)) << r.what;
    EXPECT_EQ(poly->polygonToleranceSetting().mode, r.givePolygon ? r.polygon.mode : 0) << r.what;
    EXPECT_EQ(poly->polygonToleranceSetting().value, r.givePolygon ? r.polygon.value : 1e-10)
        << r.what;
    EXPECT_DOUBLE_EQ(poly->planarToleranceBlock().base, r.expectedBase) << r.what;
    EXPECT_DOUBLE_EQ(poly->planarToleranceBlock().twice, 2 * r.expectedBase) << r.what;
    // The spatial tolerance follows the first setting alone.
    EXPECT_DOUBLE_EQ(poly->tolerance(), 0.25) << r.what;
    space.reset(true);
  }
}

// Calls with arrays or shapes that are not there, with the log on (it writes the arguments
// first): refused without touching memory, and the log still gets each record.
TEST(ClipSpaceChecked, MissingArraysAndShapesAreRefusedWhileLogging) {
  std::vector<uint8_t> block(1 << 16, 0);
  auto stream = KvFlatMemStream::createNew(block.data(), block.size(), 0);
  ClipSpace space;
  checkedAddPlane(space, KvGeVector3d(1, 0, 0), 0.0);
  space.startLogging(stream.get());
  uint64_t written = stream->position();
  auto grew = [&](const char* what) {
    EXPECT_GT(stream->position(), written) << what << " is logged";
    written = stream->position();
  };
  ClipIntervalList in;
  EXPECT_FALSE(space.clipPolyline(4, nullptr, in));
  EXPECT_TRUE(in.isEmpty());
  grew("clipPolyline");
  const KvGePoint3d points[] = {{1, 0, 0}, {-1, 0, 0}};
  uint8_t results[2] = {7, 7};
  EXPECT_EQ(space.checkPoints(2, nullptr, results, false), 0);
  grew("checkPoints without points");
  EXPECT_EQ(results[0], 7);
  EXPECT_EQ(space.checkPoints(2, points, nullptr, false), 0);
  grew("checkPoints without results");
  EXPECT_EQ(space.checkPoints(0, points, results, false), 1);
  EXPECT_EQ(space.checkPoints(2, points, results, false), -1);
  EXPECT_EQ(results[0], 1);
  EXPECT_EQ(results[1], 0);
  ExClip::ClipPoly* poly = space.createPoly();
  ExClip::PolygonDefinition def;
  def.count = 5;
  def.points = nullptr;
  EXPECT_FALSE(space.setPoly(poly, def, 0));
  grew("setPoly");
  EXPECT_FALSE(space.setPoly(nullptr, def, 0));
  space.enableShape(nullptr);
  space.disableShape(nullptr);
  space.setShapeCutting(nullptr, true);
  space.setShapeTolerance(nullptr, ExClip::ToleranceSetting{});
  const ExClip::ToleranceSetting absolute{0.5, 1};
  space.setPlane(nullptr, ExClip::ShapePlane{}, &absolute);
  grew("the shape calls");
  EXPECT_EQ(space.checkPoint(KvGePoint3d(-1, 0, 0), false), 0);
  space.stopLogging();
  delete poly;
  space.reset(true);
}

// The outline of a box seen along a frame axis against the convex hull of its projected corners
// (gift wrapping written here): same area, every outline corner a hull corner or on the hull.
double checkedHullArea(std::vector<std::array<double, 2>> p) {
  std::sort(p.begin(), p.end());
  std::vector<std::array<double, 2>> hull;
  auto cross = [](const std::array<double, 2>& o, const std::array<double, 2>& a,
                  const std::array<double, 2>& b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
  };
  for (int pass = 0; pass < 2; ++pass) {
    const size_t base = hull.size();
    for (size_t k = 0; k < p.size(); ++k) {
      const auto& q = pass == 0 ? p[k] : p[p.size() - 1 - k];
      while (hull.size() >= base + 2 && cross(hull[hull.size() - 2], hull.back(), q) <= 0)
        hull.pop_back();
      hull.push_back(q);
    }
    hull.pop_back();
  }
  double twice = 0.0;
  for (size_t i = 0; i < hull.size(); ++i) {
    const auto& a = hull[i];
    const auto& b = hull[(i + 1) % hull.size()];
    twice += a[0] * b[1] - b[0] * a[1];
  }
  return std::fabs(twice) / 2;
}

TEST(ClipSpaceChecked, BoxOutlineIsTheHullOfTheProjectedCorners) {
  std::mt19937 rng(20105);
  std::uniform_real_distribution<double> coord(-3.0, 3.0);
  ClipSpace space;
  int closed = 0;
  const int rounds = 300;
  for (int round = 0; round < rounds; ++round) {
    ExClip::OrientedBox box;
    box.corner = KvGePoint3d(coord(rng), coord(rng), coord(rng));
    for (auto& e : box.edges)
      e = KvGeVector3d(coord(rng), coord(rng), coord(rng));
    // Keep the box a real solid: a right-handed, not too thin frame of edges.
    if (box.edges[0].cross(box.edges[1]).dotProduct(box.edges[2]) < 0)
      box.edges[2] = box.edges[2] * -1.0;
    if (std::fabs(box.edges[0].cross(box.edges[1]).dotProduct(box.edges[2])) < 0.5) continue;
    ExClip::BoxFrame frame;
    frame.origin = KvGePoint3d(coord(rng), coord(rng), coord(rng));
    frame.translationOnly = round % 4 == 0;
    if (!frame.translationOnly) {
      KvGeVector3d z(coord(rng), coord(rng), coord(rng));
      z = z * (1.0 / z.length());
      KvGeVector3d x = z.anyPerpendicular();
      x = x * (1.0 / x.length());
      frame.axes[0] = x;
      frame.axes[1] = z.cross(x);
      frame.axes[2] = z;
    }
    KvGePoint3d corners[8];
    ExClip::boxCorners(box, corners);
    std::vector<std::array<double, 2>> projected;
    for (const KvGePoint3d& c : corners) {
      const KvGeVector3d d = c - frame.origin;
      projected.push_back(
          frame.translationOnly
              ? std::array<double, 2>{d.x, d.y}
              : std::array<double, 2>{d.dotProduct(frame.axes[0]), d.dotProduct(frame.axes[1])});
    }
    ExClip::ClipChain* chain = space.newChain();
    ExClip::addRef(chain);
    if (ExClip::boxOutline(space, box, frame, *chain, 1e-9)) {
      ++closed;
      const int32_t n = chain->vertexCount();
      EXPECT_TRUE(n == 4 || n == 6) << round << ": " << n << " corners";
      double twice = 0.0;
      for (const ExClip::ClipVertex* v = chain->first; v; v = v->next) {
        const ExClip::ClipVertex* w = v->next ? v->next : chain->first;
        twice += v->x * w->y - w->x * v->y;
        bool isCorner = false;
        for (const auto& p : projected)
          isCorner = isCorner || (std::fabs(p[0] - v->x) < 1e-9 && std::fabs(p[1] - v->y) < 1e-9);
        EXPECT_TRUE(isCorner) << round;
      }
      EXPECT_NEAR(std::fabs(twice) / 2, checkedHullArea(projected), 1e-9) << round;
    }
    ExClip::releaseRef(chain);
  }
  EXPECT_GT(closed, rounds / 2) << "boxes in general position close their outline";
  // A box seen straight along an edge: its outline is the face square.
  ExClip::OrientedBox cube;
  cube.edges[0] = KvGeVector3d(2, 0, 0);
  cube.edges[1] = KvGeVector3d(0, 2, 0);
  cube.edges[2] = KvGeVector3d(0, 0, 2);
  ExClip::ClipChain* square = space.newChain();
  ExClip::addRef(square);
  ASSERT_TRUE(ExClip::boxOutline(space, cube, ExClip::BoxFrame{}, *square, 1e-9));
  EXPECT_EQ(square->vertexCount(), 4);
  ExClip::releaseRef(square);
  // A corner that is not finite gives no outline.
  cube.corner.x = std::nan("");
  ExClip::ClipChain* none = space.newChain();
  ExClip::addRef(none);
  EXPECT_FALSE(ExClip::boxOutline(space, cube, ExClip::BoxFrame{}, *none, 1e-9));
  EXPECT_EQ(none->vertexCount(), 0);
  ExClip::releaseRef(none);
}

// Oriented boxes against a convex prism, quick and precise alike: the answer worked out in the
// plane across the sweep by separating axes between the outline and the box's hull.
TEST(ClipSpaceChecked, OrientedBoxesAgainstAConvexPrismMatchTheSeparatingAxisOracle) {
  const std::vector<std::array<double, 2>> pentagon{{0, 0}, {10, 0}, {13, 6}, {5, 11}, {-3, 6}};
  std::mt19937 rng(20112);
  std::uniform_real_distribution<double> coord(-8.0, 18.0), edge(-4.0, 4.0), height(-20, 20);
  for (int inverted = 0; inverted <= 1; ++inverted) {
    ClipSpace space;
    ExClip::ClipPoly* poly = space.createPoly();
    std::vector<KvGePoint3d> pts;
    for (const auto& p : pentagon)
      pts.emplace_back(p[0], p[1], 0.0);
    ExClip::PolygonDefinition def;
    def.count = static_cast<int32_t>(pts.size());
    def.points = pts.data();
    ASSERT_TRUE(space.setPoly(poly, def, inverted));
    space.attachShape(poly);
    int decided[3] = {0, 0, 0};
    for (int round = 0; round < 800; ++round) {
      ExClip::OrientedBox box;
      box.corner = KvGePoint3d(coord(rng), coord(rng), height(rng));
      for (KvGeVector3d& e : box.edges)
        e = KvGeVector3d(edge(rng), edge(rng), edge(rng));
      KvGePoint3d corners[8];
      ExClip::boxCorners(box, corners);
      // The box seen along z: its corners' hull, and the outline, each tested on the other's
      // edge normals and on the corners' own extremes.
      std::vector<std::array<double, 2>> hull;
      for (const KvGePoint3d& c : corners) hull.push_back({c.x, c.y});
      auto gapAlong = [&](double nx, double ny) {
        double a0 = HUGE_VAL, a1 = -HUGE_VAL, b0 = HUGE_VAL, b1 = -HUGE_VAL;
        for (const auto& p : pentagon) {
          const double v = nx * p[0] + ny * p[1];
          a0 = std::min(a0, v), a1 = std::max(a1, v);
        }
        for (const auto& p : hull) {
          const double v = nx * p[0] + ny * p[1];
          b0 = std::min(b0, v), b1 = std::max(b1, v);
        }
        return std::max(b0 - a1, a0 - b1) / std::hypot(nx, ny);
      };
      double gap = -HUGE_VAL;
      for (size_t i = 0; i < pentagon.size(); ++i) {
        const auto& p = pentagon[i];
        const auto& q = pentagon[(i + 1) % pentagon.size()];
        gap = std::max(gap, gapAlong(-(q[1] - p[1]), q[0] - p[0]));
      }
      for (size_t i = 0; i < hull.size(); ++i)
        for (size_t j = i + 1; j < hull.size(); ++j)
          if (std::hypot(hull[j][0] - hull[i][0], hull[j][1] - hull[i][1]) > 1e-9)
            gap = std::max(gap, gapAlong(-(hull[j][1] - hull[i][1]), hull[j][0] - hull[i][0]));
      // Inside: every corner on the inner side of every side, with room to spare.
      double depth = HUGE_VAL;
      for (size_t i = 0; i < pentagon.size(); ++i) {
        const auto& p = pentagon[i];
        const auto& q = pentagon[(i + 1) % pentagon.size()];
        const double l = std::hypot(q[0] - p[0], q[1] - p[1]);
        for (const auto& c : hull)
          depth = std::min(depth, ((q[0] - p[0]) * (c[1] - p[1]) - (q[1] - p[1]) * (c[0] - p[0])) / l);
      }
      if (std::fabs(gap) < 1e-6 || std::fabs(depth) < 1e-6) continue;  // grazing
      const int prism = gap > 0 ? 0 : (depth > 0 ? 1 : -1);
      const int expected = prism < 0 ? -1 : (inverted ? 1 - prism : prism);
      for (const bool precise : {false, true})
        EXPECT_EQ(poly->checkOrientedBox(box, precise), expected)
            << "inverted " << inverted << ", round " << round << ", precise " << precise;
      ++decided[expected + 1];
    }
    // Enough boxes of every answer for the table to mean something.
    for (const int count : decided) EXPECT_GT(count, 10);
    space.reset(true);
  }
}

}  // namespace exclipspacecheckedtest
