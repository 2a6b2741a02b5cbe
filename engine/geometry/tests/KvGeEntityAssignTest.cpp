#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeEllipArc2d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGePolyline3d.h"
#include "KvGeExternalSurface.h"
#include "KvGeSphere.h"

namespace kvgeentityassigntest {

namespace {

// Reads which implementation object a public object holds; never instantiated.
struct ImplPeek : KvGeEntity3d {
  static const void* of(const KvGeEntity3d& entity) { return implOf(entity); }
};
struct ImplPeek2d : KvGeEntity2d {
  static const void* of(const KvGeEntity2d& entity) { return implOf(entity); }
};

// Assigns b to a through Curve's own assignment, and says whether a kept its implementation
// object and now runs through b's points.
template <class Curve>
void expectAssignedInPlace(Curve& a, const Curve& b, const char* what) {
  const void* held;
  if constexpr (std::is_base_of_v<KvGeEntity3d, Curve>)
    held = ImplPeek::of(a);
  else
    held = ImplPeek2d::of(a);
  a = b;
  if constexpr (std::is_base_of_v<KvGeEntity3d, Curve>)
    EXPECT_EQ(ImplPeek::of(a), held) << what;
  else
    EXPECT_EQ(ImplPeek2d::of(a), held) << what;
  KvGeParamInterval range;
  b.getInterval(range);
  for (double f : {0.0, 0.3, 1.0}) {
    const double t = range.lowerBound + f * (range.upperBound - range.lowerBound);
    EXPECT_TRUE(a.evalPoint(t).isEqualTo(b.evalPoint(t))) << what;
  }
}

TEST(KvGeEntityAssign, CurvesOfTheSameKindCopyIntoTheHeldImplementation) {
  using P = KvGePoint3d;
  using V = KvGeVector3d;
  using P2 = KvGePoint2d;
  KvGeLine3d line;
  expectAssignedInPlace(line, KvGeLine3d(P(1, 2, 3), V(0, 1, 1)), "line");
  KvGeCircArc3d circle;
  expectAssignedInPlace(circle, KvGeCircArc3d(P(1, 0, 0), V(0, 1, 0), V(1, 0, 0), 2, 0.5, 2),
                        "circular arc");
  KvGeEllipArc3d ellipse;
  expectAssignedInPlace(ellipse, KvGeEllipArc3d(P(0, 0, 1), V(1, 0, 0), V(0, 1, 0), 3, 1, 0, 2),
                        "elliptical arc");
  KvGeCurve3dList pieces{std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0))};
  KvGeCompositeCurve3d chain;
  expectAssignedInPlace(chain, KvGeCompositeCurve3d(pieces), "composite");
  KvGeLine2d line2d;
  expectAssignedInPlace(line2d, KvGeLine2d(P2(1, 1), KvGeVector2d(1, 2)), "2d line");
  KvGeLineSeg2d segment2d;
  expectAssignedInPlace(segment2d, KvGeLineSeg2d(P2(1, 1), P2(3, -1)), "2d segment");
  KvGeCircArc2d circle2d;
  expectAssignedInPlace(circle2d, KvGeCircArc2d(P2(1, 1), 3.0, 0.5, 1.5), "2d circular arc");
  KvGeEllipArc2d ellipse2d;
  expectAssignedInPlace(
      ellipse2d, KvGeEllipArc2d(P2(0, 1), KvGeVector2d(1, 0), KvGeVector2d(0, 1), 3, 2, 0, 1),
      "2d elliptical arc");
  KvGeCurve2dList pieces2d{std::make_shared<KvGeLineSeg2d>(P2(0, 0), P2(1, 1))};
  KvGeCompositeCurve2d chain2d;
  expectAssignedInPlace(chain2d, KvGeCompositeCurve2d(pieces2d), "2d composite");
}

TEST(KvGeEntityAssign, SameKindCopiesIntoTheHeldImplementation) {
  struct Case {
    const char* what;
    std::function<void(KvGeEntity3d*&, KvGeEntity3d*&)> make;
    std::function<void(KvGeEntity3d&, const KvGeEntity3d&)> assign;
    std::function<bool(const KvGeEntity3d&, const KvGeEntity3d&)> same;
  };
  const auto equal = [](const KvGeEntity3d& a, const KvGeEntity3d& b) { return a.isEqualTo(b); };
  const Case cases[] = {
      {"plane",
       [](KvGeEntity3d*& a, KvGeEntity3d*& b) {
         a = new KvGePlane();
         b = new KvGePlane(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 1, 0));
       },
       [](KvGeEntity3d& a, const KvGeEntity3d& b) {
         static_cast<KvGePlane&>(a) = static_cast<const KvGePlane&>(b);
       },
       equal},
      {"bounding block",
       [](KvGeEntity3d*& a, KvGeEntity3d*& b) {
         a = new KvGeBoundBlock3d();
         b = new KvGeBoundBlock3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 3));
       },
       [](KvGeEntity3d& a, const KvGeEntity3d& b) {
         static_cast<KvGeBoundBlock3d&>(a) = static_cast<const KvGeBoundBlock3d&>(b);
       },
       equal},
      {"polyline",
       [](KvGeEntity3d*& a, KvGeEntity3d*& b) {
         a = new KvGePolyline3d();
         const KvGePoint3d points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
         b = new KvGePolyline3d(3, points);
       },
       [](KvGeEntity3d& a, const KvGeEntity3d& b) {
         static_cast<KvGePolyline3d&>(a) = static_cast<const KvGePolyline3d&>(b);
       },
       // Polyline equality belongs to the curve classes: compare the vertices.
       [](const KvGeEntity3d& a, const KvGeEntity3d& b) {
         const auto& p = static_cast<const KvGePolyline3d&>(a);
         const auto& q = static_cast<const KvGePolyline3d&>(b);
         if (p.numFitPoints() != q.numFitPoints()) return false;
         for (int32_t i = 0; i < p.numFitPoints(); ++i)
           if (p.vertexAtIndex(i) != q.vertexAtIndex(i)) return false;
         return true;
       }},
  };
  for (const Case& c : cases) {
    KvGeEntity3d* target = nullptr;
    KvGeEntity3d* source = nullptr;
    c.make(target, source);
    std::unique_ptr<KvGeEntity3d> ownTarget(target), ownSource(source);
    EXPECT_FALSE(c.same(*target, *source)) << c.what;
    const void* held = ImplPeek::of(*target);
    c.assign(*target, *source);
    EXPECT_EQ(ImplPeek::of(*target), held) << c.what;
    EXPECT_NE(ImplPeek::of(*target), ImplPeek::of(*source)) << c.what;
    EXPECT_TRUE(c.same(*target, *source)) << c.what;
  }
}

TEST(KvGeEntityAssign, OtherKindReplacesTheImplementationByACopy) {
  KvGeLine3d line(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  const KvGeLineSeg3d segment(KvGePoint3d(1, 1, 1), KvGePoint3d(2, 3, 4));
  const void* held = ImplPeek::of(line);
  static_cast<KvGeEntity3d&>(line) = segment;
  EXPECT_EQ(line.kind(), kLineSeg3d);
  EXPECT_NE(ImplPeek::of(line), held);
  EXPECT_NE(ImplPeek::of(line), ImplPeek::of(segment));
  EXPECT_TRUE(line.isEqualTo(segment));

  // A plane that holds another kind's implementation goes the generic way when assigned a plane.
  KvGePlane plane;
  static_cast<KvGeEntity3d&>(plane) = KvGeSphere();
  EXPECT_EQ(plane.kind(), kSphere);
  const KvGePlane other(KvGePoint3d(0, 0, 4), KvGeVector3d(0, 0, 1));
  plane = other;
  EXPECT_EQ(plane.kind(), kPlane);
  EXPECT_TRUE(plane.isEqualTo(other));
}

TEST(KvGeEntityAssign, SelfAssignmentAndHeapCopyGiveFreshEqualObjects) {
  KvGeSphere sphere(2.0, KvGePoint3d(1, 1, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), -1, 1,
                    -2, 2);
  const void* held = ImplPeek::of(sphere);
  KvGeEntity3d& base = sphere;
  base = sphere;
  EXPECT_NE(ImplPeek::of(sphere), held);
  EXPECT_EQ(sphere.radius(), 2.0);
  EXPECT_EQ(sphere.center(), KvGePoint3d(1, 1, 1));

  const KvGeBoundBlock3d block(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 3));
  std::unique_ptr<KvGeEntity3d> copy = block.copy();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->kind(), kBoundBlock3d);
  EXPECT_NE(ImplPeek::of(*copy), ImplPeek::of(block));
  EXPECT_TRUE(copy->isEqualTo(block));
}

TEST(KvGeEntityAssign, DifferentKindsAreUnequalWithoutAskingTheImplementation) {
  // The external surface's equality test is not implemented and would throw if it were reached.
  const KvGeExternalSurface unbuilt(nullptr, 0, false);
  const KvGePlane plane;
  EXPECT_FALSE(plane.isEqualTo(unbuilt));
  EXPECT_TRUE(plane != unbuilt);
  EXPECT_THROW((void)unbuilt.isEqualTo(KvGeExternalSurface(nullptr, 0, false)), KvError);
}

}  // namespace

}  // namespace kvgeentityassigntest
