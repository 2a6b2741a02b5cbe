#include <gtest/gtest.h>

#include "KvGeContourRing.h"
#include "KvGeTess.h"
#include "KvGeTess2.h"

namespace kvgecontourringtest {

namespace {

TEST(KvGeContourRing, RingSizesDecideBothTests) {
  struct Case {
    int vertices;
    bool atMostTwo;
    bool triangle;
  };
  const Case cases[] = {{0, false, false}, {1, true, true},   {2, true, false},
                        {3, false, true},  {4, false, false}, {7, false, false}};
  const KvGePoint2d points[8];
  KvGeTess2::OptimizedHolder holder(16, 16);
  for (const Case& c : cases) {
    // Both contour forms, and the members the cutting loops call.
    KvSmartPtr<KvGeTess::Contour> heap = KvGeTess::Contour::createInstance(points, true);
    KvGeTess2::Contour* pooled = KvGeTess2::Contour::create(points, true, holder);
    for (int i = 0; i < c.vertices; ++i) {
      heap->appendVertex(i, i);
      pooled->appendVertex(i, i);
    }
    EXPECT_EQ(hasAtMostTwoVertices(*heap), c.atMostTwo) << c.vertices;
    EXPECT_EQ(isTriangleRing(*heap), c.triangle) << c.vertices;
    EXPECT_EQ(heap->isDegenerate(), c.atMostTwo) << c.vertices;
    EXPECT_EQ(heap->isTriangle(), c.triangle) << c.vertices;
    EXPECT_EQ(pooled->isDegenerate(), c.atMostTwo) << c.vertices;
    EXPECT_EQ(pooled->isTriangle(), c.triangle) << c.vertices;
    EXPECT_EQ(heap->vertexCount(), c.vertices);
    EXPECT_EQ(pooled->vertexCount(), c.vertices);
  }
}

}  // namespace

}  // namespace kvgecontourringtest
