#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvGePolyline3d.h"
#include "KvGeSphere.h"

namespace kvgeentityassigntest {

namespace {

// Reads which implementation object a public object holds; never instantiated.
struct ImplPeek : KvGeEntity3d {
  static const void* of(const KvGeEntity3d& entity) { return implOf(entity); }
};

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
  // The sphere's equality test is not implemented and would throw if it were reached.
  const KvGeSphere sphere;
  const KvGePlane plane;
  EXPECT_FALSE(plane.isEqualTo(sphere));
  EXPECT_TRUE(plane != sphere);
  EXPECT_THROW((void)sphere.isEqualTo(KvGeSphere()), KvError);
}

}  // namespace

}  // namespace kvgeentityassigntest
