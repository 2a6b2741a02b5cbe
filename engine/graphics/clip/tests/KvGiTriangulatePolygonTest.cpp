// Triangles of a polygon that cannot be filled as it stands.
#include <gtest/gtest.h>

#include <vector>

#include "KvGiTriangulatePolygon.h"

namespace kvgitriangulatepolygontest {

namespace {

double turn(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

TEST(TriangulatePolygon, AStripFromBothEndsWhoseTrianglesAllTurnAlike) {
  // A hexagon, counter-clockwise.
  const KvGePoint2d hexagon[] = {{2, 0}, {4, 1}, {4, 3}, {2, 4}, {0, 3}, {0, 1}};
  KvArray<int32_t> faces;
  KvArray<KvGePoint3d> vertices;
  kvgiTriangulatePolygon(hexagon, 6, faces, vertices,
                         KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 20, 5)));
  // Vertices in the order 0, 1, 5, 2, 4, 3, moved by the matrix.
  const int order[] = {0, 1, 5, 2, 4, 3};
  ASSERT_EQ(vertices.length(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(vertices[i].x, hexagon[order[i]].x + 10);
    EXPECT_EQ(vertices[i].y, hexagon[order[i]].y + 20);
    EXPECT_EQ(vertices[i].z, 5);
  }
  const std::vector<int32_t> expected = {3, 0, 1, 2, 3, 2, 1, 3, 3, 2, 3, 4, 3, 4, 3, 5};
  ASSERT_EQ(faces.length(), int32_t(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(faces[int32_t(i)], expected[i]) << i;
  // Every triangle of the convex hexagon turns the same way, and together they cover its area.
  double total = 0;
  for (int32_t f = 0; f < faces.length(); f += 4) {
    const double t = turn(vertices[faces[f + 1]], vertices[faces[f + 2]], vertices[faces[f + 3]]);
    EXPECT_GT(t, 0) << "triangle " << f / 4;
    total += t / 2;
  }
  EXPECT_DOUBLE_EQ(total, 12.0);
}

TEST(TriangulatePolygon, FewerThanThreePointsGiveNothing) {
  const KvGePoint2d two[] = {{0, 0}, {1, 1}};
  KvArray<int32_t> faces;
  KvArray<KvGePoint3d> vertices;
  faces.pushBack(7);
  vertices.pushBack(KvGePoint3d(1, 2, 3));
  kvgiTriangulatePolygon(two, 2, faces, vertices, KvGeMatrix3d());
  EXPECT_EQ(faces.length(), 0);
  EXPECT_EQ(vertices.length(), 0);
}

}  // namespace

}  // namespace kvgitriangulatepolygontest
