#include "KvGeLoopNesting.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvgeloopnestingtest {

namespace {

// A square of the side with its lower left corner at (x, y), counter-clockwise.
KvArray<KvGePoint2d> square(double x, double y, double side) {
  KvArray<KvGePoint2d> points;
  for (const KvGePoint2d& p : {KvGePoint2d(x, y), KvGePoint2d(x + side, y),
                               KvGePoint2d(x + side, y + side), KvGePoint2d(x, y + side)})
    points.append(p);
  return points;
}

std::vector<int32_t> faceListOf(const std::vector<KvArray<KvGePoint2d>>& polygons, int32_t mode) {
  KvArray<KvGePoint2d> points;
  KvArray<int32_t> faces;
  points.append(KvGePoint2d(99, 99));  // the outputs are cleared first
  faces.append(-1);
  EXPECT_EQ(kvgeNestLoops(polygons, mode, points, faces, kvgeDefaultTolerance), 0);
  int32_t expectedPoints = 0;
  for (const auto& polygon : polygons)
    expectedPoints += polygon.length();
  EXPECT_EQ(points.length(), expectedPoints);
  return std::vector<int32_t>(faces.data(), faces.data() + faces.length());
}

// Each square's indices in the shared array, in the order the squares were given.
std::vector<int32_t> loop(int32_t first, int32_t count, bool hole) {
  std::vector<int32_t> record = {hole ? -count : count};
  for (int32_t i = 0; i < count; ++i)
    record.push_back(first + i);
  return record;
}

std::vector<int32_t> join(std::initializer_list<std::vector<int32_t>> records) {
  std::vector<int32_t> all;
  for (const auto& r : records)
    all.insert(all.end(), r.begin(), r.end());
  return all;
}

TEST(KvGeLoopNesting, ThreeNestedSquaresInEachMode) {
  // Given inner first, so that the nesting has to rebuild as the larger squares arrive.
  const std::vector<KvArray<KvGePoint2d>> squares = {square(4, 4, 2), square(2, 2, 6),
                                                     square(0, 0, 10)};
  const struct {
    int32_t mode;
    std::vector<int32_t> faces;
  } cases[] = {
      {kNestEveryLevel, join({loop(8, 4, false), loop(4, 4, true), loop(0, 4, false)})},
      {kNestOuterAndHoles, join({loop(8, 4, false), loop(4, 4, true)})},
      {kNestOuterOnly, loop(8, 4, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(faceListOf(squares, c.mode), c.faces);
  }
}

TEST(KvGeLoopNesting, SiblingsAndHolesComeOutLoopByLoop) {
  const struct {
    const char* name;
    std::vector<KvArray<KvGePoint2d>> polygons;
    std::vector<int32_t> faces;
  } cases[] = {
      {"two disjoint squares",
       {square(0, 0, 1), square(5, 0, 1)},
       join({loop(0, 4, false), loop(4, 4, false)})},
      {"a square in a square",
       {square(0, 0, 10), square(1, 1, 2)},
       join({loop(0, 4, false), loop(4, 4, true)})},
      {"two squares, each with a hole",
       {square(0, 0, 10), square(20, 0, 10), square(1, 1, 2), square(21, 1, 2)},
       join({loop(0, 4, false), loop(8, 4, true), loop(4, 4, false), loop(12, 4, true)})},
      {"the same square twice: every vertex on the other's boundary",
       {square(0, 0, 1), square(0, 0, 1)},
       join({loop(0, 4, false), loop(4, 4, false)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(faceListOf(c.polygons, kNestEveryLevel), c.faces);
  }
}

TEST(KvGeLoopNesting, PointsAreOnTheBoundaryInsideOrOutside) {
  KvArray<KvGePoint2d> points = square(0, 0, 4);
  KvArray<int32_t> loop;
  for (int32_t i = 0; i < 4; ++i)
    loop.append(i);
  const struct {
    KvGePoint2d point;
    int32_t where;
  } cases[] = {{{2, 2}, 1},         {{5, 2}, 0},  {{4, 2}, 2},    {{0, 0}, 2},
               {{2, 4 + 1e-12}, 2}, {{-1, 0}, 0}, {{2, 4.001}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    EXPECT_EQ(kvgeClassifyPointInLoop(c.point, loop, points, kvgeDefaultTolerance), c.where);
  }
}

}  // namespace

}  // namespace kvgeloopnestingtest
