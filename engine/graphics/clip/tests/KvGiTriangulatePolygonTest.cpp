// Triangles of the area an outline fills, checked by total area and by which points they cover,
// never by the order they come in.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "KvGiPolygonRoutines.h"
#include "KvTestDeadline.h"

namespace kvgitriangulatepolygontest {

double turn(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool inTriangle(const KvGePoint2d& p, const KvGePoint3d& a, const KvGePoint3d& b,
                const KvGePoint3d& c) {
  const KvGePoint3d q(p.x, p.y, 0);
  return turn(a, b, q) >= 0 && turn(b, c, q) >= 0 && turn(c, a, q) >= 0;
}

// Even-odd membership by a ray count, independent of the library's classifier.
bool evenOddInside(const std::vector<KvGePoint2d>& poly, const KvGePoint2d& p) {
  bool inside = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const KvGePoint2d &a = poly[i], &b = poly[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
      inside = !inside;
  }
  return inside;
}

struct Case {
  const char* name;
  std::vector<KvGePoint2d> outline;
  double area;  // of the even-odd region
};

TEST(TriangulatePolygon, CoversExactlyTheEvenOddAreaOfTheOutline) {
  const double s = 1e-11;
  std::vector<KvGePoint2d> flatTurn = {{6, 8 * s}, {23, 23}, {23, -4}, {-3, 16 * s}, {31 * s, 0}};
  flatTurn.insert(flatTurn.end(), 21, KvGePoint2d(0, 0));
  const Case cases[] = {
      {"convex hexagon", {{2, 0}, {4, 1}, {4, 3}, {2, 4}, {0, 3}, {0, 1}}, 12},
      {"clockwise square", {{0, 0}, {0, 4}, {4, 4}, {4, 0}}, 16},
      {"concave comb",
       {{0, 0},
        {9, 0},
        {9, 5},
        {8, 5},
        {8, 1},
        {6, 1},
        {6, 5},
        {5, 5},
        {5, 1},
        {3, 1},
        {3, 5},
        {2, 5},
        {2, 1},
        {1, 1},
        {1, 5},
        {0, 5}},
       9 + 4 * 4 * 1 + 0},
      {"bow tie", {{0, 0}, {4, 4}, {4, 0}, {0, 4}}, 8},
      {"collinear vertices", {{0, 0}, {2, 0}, {4, 0}, {4, 2}, {4, 4}, {0, 4}}, 16},
      // A pentagram drawn in one stroke: by the even-odd rule its inner pentagon is a hole.
      {"pentagram", {}, 0},
      // A square wound twice with a smaller one inside: the inner square is a hole.
      {"square with a hole by winding",
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {3, 3}, {3, 7}, {7, 7}, {7, 3}, {3, 3}},
       100 - 16},
      // A turn whose heights lie within the tolerance of its neighbours, its last corner
      // repeated: the sweep behind the triangulation once went round it without end. The
      // triangle (6, 0), (23, 23), (23, -4) and the one that corner makes with (-3, 0).
      {"a nearly flat turn", flatTurn, 27 * 17 / 2.0 + 4 * 9 / 2.0},
  };
  std::mt19937 random(7);
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    const KvTestDeadline deadline(c.name, std::chrono::seconds(2));
    if (c.outline.empty()) {
      for (int k = 0; k < 5; ++k) {
        const double a = M_PI / 2 + k * 4 * M_PI / 5;
        c.outline.push_back({10 * std::cos(a), 10 * std::sin(a)});
      }
      // Five tips; each tip is the star's area minus the pentagon, known in closed form.
      const double r = 10, inner = r * std::sin(M_PI / 10) / std::sin(7 * M_PI / 10);
      const double star = 5 * r * inner * std::sin(M_PI / 5);
      const double pentagon = 2.5 * inner * inner * std::sin(2 * M_PI / 5);
      c.area = star - pentagon;
    }
    KvArray<int32_t> faces;
    KvArray<KvGePoint3d> vertices;
    const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(KvGeVector3d(100, 200, 5));
    const int32_t count = kvgiTriangulatePolygon2d(c.outline.data(), int32_t(c.outline.size()),
                                                   faces, vertices, move);
    ASSERT_EQ(faces.length(), count * 4);
    double total = 0;
    std::vector<std::array<KvGePoint3d, 3>> triangles;
    for (int32_t f = 0; f < faces.length(); f += 4) {
      ASSERT_EQ(faces[f], 3);
      std::array<KvGePoint3d, 3> t;
      for (int k = 0; k < 3; ++k) {
        ASSERT_GE(faces[f + 1 + k], 0);
        ASSERT_LT(faces[f + 1 + k], vertices.length());
        t[size_t(k)] = vertices[faces[f + 1 + k]];
        EXPECT_EQ(t[size_t(k)].z, 5);
        t[size_t(k)] = t[size_t(k)] - KvGeVector3d(100, 200, 5);
      }
      const double twice = turn(t[0], t[1], t[2]);
      EXPECT_GT(twice, 0) << "triangle " << f / 4 << " turns clockwise";
      total += twice / 2;
      triangles.push_back(t);
    }
    EXPECT_NEAR(total, c.area, 1e-9 * std::max(1.0, c.area));
    // Random points: covered by a triangle exactly when the outline's even-odd rule has them
    // inside (points within a hair of an edge are left out).
    double lo = 1e300, hi = -1e300;
    for (const KvGePoint2d& p : c.outline) {
      lo = std::min({lo, p.x, p.y});
      hi = std::max({hi, p.x, p.y});
    }
    std::uniform_real_distribution<double> coordinate(lo - 1, hi + 1);
    for (int s = 0; s < 400; ++s) {
      const KvGePoint2d p(coordinate(random), coordinate(random));
      bool nearEdge = false;
      for (size_t i = 0; i < c.outline.size() && !nearEdge; ++i)
        nearEdge = kvgiPointNearSegment2d(c.outline[(i + 1) % c.outline.size()], c.outline[i], p,
                                          KvGeTolerance{1e-6, 1e-6});
      if (nearEdge) continue;
      int covering = 0;
      for (const auto& t : triangles)
        covering += inTriangle(p, t[0], t[1], t[2]) ? 1 : 0;
      EXPECT_EQ(covering > 0, evenOddInside(c.outline, p)) << p.x << ", " << p.y;
      EXPECT_LE(covering, 1) << "triangles overlap at " << p.x << ", " << p.y;
    }
  }
}

TEST(TriangulatePolygon, FewerThanThreePointsGiveNothing) {
  const KvGePoint2d two[] = {{0, 0}, {1, 1}};
  KvArray<int32_t> faces;
  KvArray<KvGePoint3d> vertices;
  faces.pushBack(7);
  vertices.pushBack(KvGePoint3d(1, 2, 3));
  EXPECT_EQ(kvgiTriangulatePolygon2d(two, 2, faces, vertices, KvGeMatrix3d()), 0);
  EXPECT_EQ(faces.length(), 0);
  EXPECT_EQ(vertices.length(), 0);
  // Three points on one line fill nothing.
  const KvGePoint2d line[] = {{0, 0}, {1, 1}, {2, 2}};
  EXPECT_EQ(kvgiTriangulatePolygon2d(line, 3, faces, vertices, KvGeMatrix3d()), 0);
}

// An outline of grid points, far points and points a tolerance apart, as the fuzz target found
// it: the sweep's crossings of such edges are not all finite. The call returns, and whatever it
// fills has finite vertices that its faces name.
TEST(TriangulatePolygon, CrossingsOfFarAndNearEdgesGiveFiniteVerticesOrNothing) {
  const double far = -1e17;
  const KvGePoint2d outline[] = {
      {19, far},       {5e-11, 1.1e-10}, {9e-11, 3.1242411204439044e-125},
      {far, 5e-11},    {far, 9e-11},     {23, 2},
      {0, 23},         {-3, -7},         {-4, -6},
      {-4, far},       {23, -5},         {-4, 23},
      {-3, -7},        {-7, -3},         {5e-11, far},
      {23, 23},        {23, 23},         {23, far},
      {9e-11, 23},     {2, -7}};
  KvArray<int32_t> faces;
  KvArray<KvGePoint3d> vertices;
  const int32_t count = kvgiTriangulatePolygon2d(outline, int32_t(std::size(outline)), faces,
                                                 vertices, KvGeMatrix3d());
  EXPECT_EQ(faces.length(), count * 4);
  for (const KvGePoint3d& v : vertices)
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
        << v.x << ", " << v.y << ", " << v.z;
  for (int32_t f = 0; f < faces.length(); f += 4)
    for (int k = 1; k <= 3; ++k) {
      EXPECT_GE(faces[f + k], 0);
      EXPECT_LT(faces[f + k], vertices.length());
    }
}

}  // namespace kvgitriangulatepolygontest
