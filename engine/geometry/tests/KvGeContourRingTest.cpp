#include <gtest/gtest.h>

#include "KvGeContourRing.h"
#include "KvGeTessContour.h"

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
  for (const Case& c : cases) {
    KvGeTessContour contour;
    for (int i = 0; i < c.vertices; ++i) kvgeAppendContourVertex(contour, i, i);
    EXPECT_EQ(hasAtMostTwoVertices(contour), c.atMostTwo) << c.vertices;
    EXPECT_EQ(isTriangleRing(contour), c.triangle) << c.vertices;
    EXPECT_EQ(contour.count, c.vertices);
  }
}

}  // namespace

}  // namespace kvgecontourringtest
