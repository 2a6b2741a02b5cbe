#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"

namespace kvgearcprojectiontest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using P2 = KvGePoint2d;
constexpr double kArcProjectionPi = std::numbers::pi;
using kvgecurvetest::expectNear;
using kvgecurvetest::rangeOf;

// Distance from q to the segment from a to b.
double arcProjectionToSegment(const P& q, const P& a, const P& b) {
  const V ab = b - a;
  const double squared = ab.lengthSqrd();
  const double t = squared > 0 ? std::clamp((q - a).dotProduct(ab) / squared, 0.0, 1.0) : 0.0;
  return q.distanceTo(a + ab * t);
}

// Dense samples of the arc, each carried along the direction onto the plane.
std::vector<P> arcProjectionShadow(const KvGeCurve3d& arc, const KvGePlane& plane,
                                   const V& direction) {
  const KvGeParamInterval range = rangeOf(arc);
  std::vector<P> points;
  for (int j = 0; j <= 4000; ++j)
    points.push_back(
        arc.evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * j / 4000)
            .projectOnPlane(plane, direction));
  return points;
}

std::unique_ptr<KvGeCurve3d> arcProjectionSheared(const KvGeEllipArc3d& arc) {
  auto copy = std::make_unique<KvGeEllipArc3d>(arc);
  KvGeMatrix3d shear;
  shear.entry[0][1] = 0.7;
  copy->transformBy(shear);
  return copy;
}

}  // namespace

TEST(KvGeArcProjection, ConicImagesKeepTheParameters) {
  // A projection along a direction is affine: the image at parameter t is the image of the
  // point at t, whatever frame the image arc chose for itself.
  const KvGePlane floor(P(0, 0, 0), V(0, 0, 1));
  const KvGePlane below(P(0, 0, -1), V(0, 0, 1));
  const KvGePlane slanted(P(1, 0, 0), V(1, 1, 1));
  const KvGePlane wall(P(0, 0, 0), V(1, 0, 0));
  struct Case {
    const char* what;
    std::unique_ptr<KvGeCurve3d> arc;
    const KvGePlane* plane;
    V direction;
    int32_t kind;
  };
  Case cases[6];
  cases[0] = {"tilted circle",
              std::make_unique<KvGeCircArc3d>(P(0, 0, 3), V(1, 0, 1), V(0, 1, 0), 2.0, 0.3, 2.5),
              &floor, V(1, 2, -3), kEllipArc3d};
  cases[1] = {"flat circle onto a parallel plane, obliquely",
              std::make_unique<KvGeCircArc3d>(P(1, 2, 4), V(0, 0, -1), V(1, 1, 0), 1.5, 0.5, 4.0),
              &below, V(1, 1, -2), kCircArc3d};
  cases[2] = {"full ellipse onto a slanted plane",
              std::make_unique<KvGeEllipArc3d>(P(0, 1, 2), V(1, 0, 0), V(0, 1, 1), 3.0, 1.0),
              &slanted, V(1, 1, 2), kEllipArc3d};
  cases[3] = {
      "ellipse whose major image is the shorter",
      std::make_unique<KvGeEllipArc3d>(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 3.0, 1.0, 0.2, 2.0),
      &wall, V(1, 0, 0.2), kEllipArc3d};
  cases[4] = {"sheared ellipse",
              arcProjectionSheared(
                  KvGeEllipArc3d(P(1, 1, 1), V(1, 0, 0), V(0, 0.6, 0.8), 2.0, 0.5, -1.0, 3.0)),
              &floor, V(0.3, -0.2, 1), kEllipArc3d};
  cases[5] = {"circle of an offset frame",
              std::make_unique<KvGeCircArc3d>(P(2, 0, 1), V(0, 1, 1), V(1, 0, 0), 1.0, 5.0, 6.0),
              &slanted, V(0, 0, 1), kEllipArc3d};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<KvGeEntity3d> image(c.arc->projectOnPlane(*c.plane, c.direction));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->kind(), c.kind);
    const auto& curve = static_cast<const KvGeCurve3d&>(*image);
    const KvGeParamInterval range = rangeOf(*c.arc), imageRange = rangeOf(curve);
    EXPECT_NEAR(imageRange.lowerBound, range.lowerBound, 1e-12);
    EXPECT_NEAR(imageRange.upperBound, range.upperBound, 1e-12);
    for (int i = 0; i <= 24; ++i) {
      const double t = range.lowerBound + (range.upperBound - range.lowerBound) * i / 24;
      expectNear(curve.evalPoint(t), c.arc->evalPoint(t).projectOnPlane(*c.plane, c.direction),
                 1e-9);
    }
    if (c.kind == kEllipArc3d) {
      // The image's own axes are the principal ones, the longer first.
      const auto& ellipse = static_cast<const KvGeEllipArc3d&>(curve);
      EXPECT_NEAR(ellipse.majorAxis().dotProduct(ellipse.minorAxis()), 0.0, 1e-12);
      EXPECT_GE(ellipse.majorRadius(), ellipse.minorRadius() - 1e-12);
    }
  }
  // A direction within the plane reaches it nowhere.
  EXPECT_EQ(cases[0].arc->projectOnPlane(floor, V(1, 1, 0)), nullptr);
}

TEST(KvGeArcProjection, EdgeOnArcsBecomeTheSegmentTheyCover) {
  // Seen along a direction in its own plane an arc covers a segment: every shadow point lies on
  // it, and its ends are shadow points as far apart as any two.
  const KvGePlane wall(P(5, 0, 0), V(1, 0, 0));
  const KvGePlane floor(P(0, 0, -2), V(0, 0, 1));
  struct Case {
    const char* what;
    std::unique_ptr<KvGeCurve3d> arc;
    const KvGePlane* plane;
    V direction;
  };
  Case cases[5];
  cases[0] = {"one turning point inside",
              std::make_unique<KvGeCircArc3d>(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, 0.3, 2.5),
              &wall, V(1, 0, 0)};
  cases[1] = {"no turning point inside",
              std::make_unique<KvGeCircArc3d>(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, 0.2, 1.2),
              &wall, V(0.5, 1, 0)};
  cases[2] = {"full ellipse",
              std::make_unique<KvGeEllipArc3d>(P(1, 2, 3), V(1, 0, 0), V(0, 1, 0), 3.0, 1.0), &wall,
              V(1, 1, 0)};
  cases[3] = {
      "upright ellipse",
      std::make_unique<KvGeEllipArc3d>(P(0, 0, 4), V(0, 0, 1), V(0, 1, 0), 2.0, 0.5, 1.0, 4.5),
      &floor, V(0, 1, 2)};
  cases[4] = {
      "sheared ellipse",
      arcProjectionSheared(KvGeEllipArc3d(P(0, 0, 1), V(1, 0, 0), V(0, 1, 0), 2.0, 1.0, 0.5, 5.0)),
      &wall, V(2, -1, 0)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<KvGeEntity3d> image(c.arc->projectOnPlane(*c.plane, c.direction));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->kind(), kLineSeg3d);
    P a, b;
    static_cast<const KvGeCurve3d&>(*image).hasStartPoint(a);
    static_cast<const KvGeCurve3d&>(*image).hasEndPoint(b);
    const std::vector<P> shadow = arcProjectionShadow(*c.arc, *c.plane, c.direction);
    double spread = 0.0;
    P far1 = shadow.front();
    for (const P& q : shadow) {
      EXPECT_LT(arcProjectionToSegment(q, a, b), 1e-9);
      far1 = q.distanceTo(shadow.front()) > far1.distanceTo(shadow.front()) ? q : far1;
    }
    for (const P& q : shadow)
      spread = std::max(spread, q.distanceTo(far1));
    EXPECT_NEAR(a.distanceTo(b), spread, 1e-5);
  }
}

TEST(KvGeArcProjection, FlatteningFollowsHowTheArcIsSeenFromAbove) {
  struct Case {
    const char* what;
    std::unique_ptr<KvGeCurve3d> arc;
    int32_t kind;
  };
  Case cases[4];
  cases[0] = {
      "flat ellipse",
      std::make_unique<KvGeEllipArc3d>(P(1, 2, 3), V(1, 1, 0), V(-1, 1, 0), 2.0, 1.0, 0.5, 2.0),
      kEllipArc2d};
  cases[1] = {
      "tilted ellipse",
      std::make_unique<KvGeEllipArc3d>(P(1, 2, 3), V(1, 0, 1), V(0, 1, 0), 2.0, 1.0, 0.5, 4.0),
      kEllipArc2d};
  cases[2] = {"tilted circle",
              std::make_unique<KvGeCircArc3d>(P(0, 0, 1), V(0, 1, 1), V(1, 0, 0), 1.5, 0.0, 5.0),
              kEllipArc2d};
  cases[3] = {"upright circle",
              std::make_unique<KvGeCircArc3d>(P(0, 0, 1), V(1, 1, 0), V(0, 0, 1), 1.5, 0.2, 2.9),
              kLineSeg2d};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<KvGeCurve2d> flat(c.arc->convertTo2d());
    ASSERT_TRUE(flat);
    ASSERT_EQ(flat->kind(), c.kind);
    const KvGeParamInterval range = rangeOf(*c.arc);
    if (c.kind == kEllipArc2d) {
      // Same parameters: the flat point at t is the arc's point at t without its height.
      KvGeParamInterval flatRange;
      flat->getInterval(flatRange);
      EXPECT_NEAR(flatRange.lowerBound, range.lowerBound, 1e-12);
      EXPECT_NEAR(flatRange.upperBound, range.upperBound, 1e-12);
      for (int i = 0; i <= 16; ++i) {
        const double t = range.lowerBound + (range.upperBound - range.lowerBound) * i / 16;
        const P q = c.arc->evalPoint(t);
        const P2 f = flat->evalPoint(t);
        EXPECT_NEAR(f.x, q.x, 1e-9);
        EXPECT_NEAR(f.y, q.y, 1e-9);
      }
      continue;
    }
    // Edge-on from above: every point's (x, y) lies on the segment, whose ends it reaches.
    P2 a, b;
    flat->startPointIfBounded(a);
    flat->endPointIfBounded(b);
    const KvGePlane ground(P(0, 0, 0), V(0, 0, 1));
    const std::vector<P> shadow = arcProjectionShadow(*c.arc, ground, V(0, 0, 1));
    double lowest = 1e300, highest = -1e300;
    const V along = V(b.x - a.x, b.y - a.y, 0) * (1.0 / a.distanceTo(b));
    for (const P& q : shadow) {
      EXPECT_LT(arcProjectionToSegment(q, P(a.x, a.y, 0), P(b.x, b.y, 0)), 1e-9);
      const double s = (q - P(a.x, a.y, 0)).dotProduct(along);
      lowest = std::min(lowest, s);
      highest = std::max(highest, s);
    }
    EXPECT_NEAR(lowest, 0.0, 1e-5);
    EXPECT_NEAR(highest, a.distanceTo(b), 1e-5);
  }
}

}  // namespace kvgearcprojectiontest
