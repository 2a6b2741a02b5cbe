#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "KvError.h"
#include "KvMdBodyStorage.h"
#include "KvMdInnerPointGenerator.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace {

// The share of grid points whose classification differs from the analytic answer. The grid is
// shifted off the faces so that no point lies on the boundary.
double gridMismatch(const KvMdBody& body, const KvGeExtents3d& around,
                    const std::function<bool(const KvGePoint3d&)>& inside, int n) {
  int wrong = 0, total = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        const auto at = [&](int step, double lo, double hi) {
          return lo + (step + 0.437) * (hi - lo) / n;
        };
        const KvGePoint3d p(at(i, around.minPoint.x, around.maxPoint.x),
                            at(j, around.minPoint.y, around.maxPoint.y),
                            at(k, around.minPoint.z, around.maxPoint.z));
        const int32_t answer = body.classifyPoint(p, {1e-10, 1e-9});
        if (answer != (inside(p) ? kMdInside : kMdOutside)) ++wrong;
        ++total;
      }
  return double(wrong) / total;
}

TEST(KvMdInnerPointGeneratorTest, GridClassificationOfTheFixtures) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(2, 3, 1);
  const double boxShare = gridMismatch(
      *box, KvGeExtents3d(KvGePoint3d(-1, -1, -1), KvGePoint3d(3, 4, 2)),
      [](const KvGePoint3d& p) {
        return p.x > 0 && p.x < 2 && p.y > 0 && p.y < 3 && p.z > 0 && p.z < 1;
      },
      12);
  EXPECT_LE(boxShare, 0.01);
  const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(1.5, 2);
  const double cylinderShare = gridMismatch(
      *cylinder, KvGeExtents3d(KvGePoint3d(-2, -2, -0.5), KvGePoint3d(2, 2, 2.5)),
      [](const KvGePoint3d& p) { return std::hypot(p.x, p.y) < 1.5 && p.z > 0 && p.z < 2; }, 12);
  EXPECT_LE(cylinderShare, 0.01);
}

TEST(KvMdInnerPointGeneratorTest, BoundaryFarPointsAndRepeats) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdInnerPointGenerator generator;
  generator.setFaces(box->complexes[0]->shells[0]);
  EXPECT_EQ(generator.faces.length(), 6);
  EXPECT_NEAR(generator.rayLength, std::sqrt(3.0), 1e-9);
  EXPECT_EQ(generator.classifyPoint(KvGePoint3d(0.5, 0.5, 1.0)), kMdOnBoundary);
  EXPECT_EQ(generator.classifyPoint(KvGePoint3d(0.5, 0.5, 1.0 + 1e-10)), kMdOnBoundary);
  EXPECT_EQ(generator.classifyPoint(KvGePoint3d(5, 5, 5)), kMdOutside);
  EXPECT_EQ(generator.classifyPoint(KvGePoint3d(0.3, 0.6, 0.2)), kMdInside);
  EXPECT_EQ(generator.classifyPoint(KvGePoint3d(0.3, 0.6, 0.2)), kMdInside);
  const KvGePoint3d centre = generator.innerPoint();
  EXPECT_TRUE(centre.isEqualTo(KvGePoint3d(0.5, 0.5, 0.5), {1e-12, 1e-12}));
  KvMdInnerPointGenerator empty;
  EXPECT_EQ(empty.classifyPoint(KvGePoint3d(0, 0, 0)), kMdOutside);
  EXPECT_THROW(empty.innerPoint(), KvError_InvalidIndex);
}

TEST(KvMdInnerPointGeneratorTest, BodyAsksEveryComplex) {
  KvMdTopologyFactory factory;
  const std::unique_ptr<KvMdBody> nothing(factory.createEmptyBody());
  EXPECT_EQ(nothing->classifyPoint(KvGePoint3d(), kvgeDefaultTolerance), kMdOutside);
  // The cylinder around the box's far corner: a point on the box's top face and inside the
  // cylinder is inside the body.
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(3, 4);
  KvMdComplex* second = cylinder->complexes[0];
  box->complexes.pushBack(second);
  const KvGePoint3d onTop(0.5, 0.5, 1.0);
  EXPECT_EQ(box->complexes[0]->classifyPoint(onTop, kvgeDefaultTolerance), kMdOnBoundary);
  EXPECT_EQ(box->classifyPoint(onTop, kvgeDefaultTolerance), kMdInside);
  EXPECT_EQ(box->classifyPoint(KvGePoint3d(0.5, 0.5, 0), kvgeDefaultTolerance), kMdOnBoundary);
  EXPECT_EQ(box->classifyPoint(KvGePoint3d(9, 0.5, 0), kvgeDefaultTolerance), kMdOutside);
  box->complexes.removeLast();
}

}  // namespace
