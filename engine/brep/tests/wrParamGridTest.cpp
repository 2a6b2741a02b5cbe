// The cell tree of a parameter domain: the cell store, the refinement test, building with and
// without a pre-split, the depth limit, split refusal and the T-junction points of split lines.
#include "wrParamGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "wrDrawContext.h"
#include "wrParamDomain.h"

namespace wrparamgridtest {

namespace {

constexpr double kGridPi = 3.14159265358979323846;

KvGeParamInterval gridRange(double lower, double upper) {
  return KvGeParamInterval(lower, upper, 1e-12);
}

KvGePlane gridPlane() {
  return KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
}

KvGeCylinder gridCylinder(double radius) {
  return KvGeCylinder(radius, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                      gridRange(-100, 100), 0.0, 2 * kGridPi);
}

wrGridCell unitCell() {
  wrGridCell cell;
  cell.uMin = 0, cell.vMin = 0, cell.uMax = 1, cell.vMax = 1;
  cell.corner0 = 10, cell.corner1 = 11, cell.corner2 = 12, cell.corner3 = 13;
  return cell;
}

wrLoopVertex gridVertex(double u, double v, int32_t source = 0) {
  wrLoopVertex vertex;
  vertex.u = u;
  vertex.v = v;
  vertex.sourceId = source;
  return vertex;
}

class FixedDeviation : public wrDeviationSource {
 public:
  explicit FixedDeviation(double d) : value(d) {}
  double currentDeviation(const KvGiCommonDraw*) override {
    ++asked;
    return value;
  }
  double value;
  int asked = 0;
};

// The tree's structural rules, checked against the points and the parents.
void expectSoundTree(const wrParamGrid& grid) {
  for (int32_t i = 0; i < grid.cells.length(); ++i) {
    const wrGridCell& c = grid.cells[i];
    const KvGePoint2d corners[] = {grid.points[c.corner0], grid.points[c.corner1],
                                   grid.points[c.corner2], grid.points[c.corner3]};
    EXPECT_EQ(corners[0].x, c.uMin);
    EXPECT_EQ(corners[0].y, c.vMin);
    EXPECT_EQ(corners[1].x, c.uMin);
    EXPECT_EQ(corners[1].y, c.vMax);
    EXPECT_EQ(corners[2].x, c.uMax);
    EXPECT_EQ(corners[2].y, c.vMax);
    EXPECT_EQ(corners[3].x, c.uMax);
    EXPECT_EQ(corners[3].y, c.vMin);
    EXPECT_LE(c.countedDepth(), wrParamGrid::kMaxDepth);
    if (c.isLeaf()) {
      EXPECT_EQ(c.child0, -1);
      continue;
    }
    ASSERT_EQ(c.child1, c.child0 + 1);
    const wrGridCell& lo = grid.cells[c.child0];
    const wrGridCell& hi = grid.cells[c.child1];
    EXPECT_EQ(lo.parent, i);
    EXPECT_EQ(hi.parent, i);
    EXPECT_EQ(lo.depth, c.depth + 1);
    if (c.splitDir == 0) {
      EXPECT_EQ(lo.uMax, c.splitValue);
      EXPECT_EQ(hi.uMin, c.splitValue);
      EXPECT_EQ(lo.uMin, c.uMin);
      EXPECT_EQ(hi.uMax, c.uMax);
    } else {
      EXPECT_EQ(lo.vMax, c.splitValue);
      EXPECT_EQ(hi.vMin, c.splitValue);
      EXPECT_EQ(lo.vMin, c.vMin);
      EXPECT_EQ(hi.vMax, c.vMax);
    }
  }
}

// The point of the triangle abc nearest p, by the region of the triangle's plane p projects to.
KvGePoint3d nearestOnTriangle(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b,
                              const KvGePoint3d& c) {
  const KvGeVector3d ab = b - a, ac = c - a, ap = p - a;
  const double d1 = ab.dotProduct(ap), d2 = ac.dotProduct(ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const KvGeVector3d bp = p - b;
  const double d3 = ab.dotProduct(bp), d4 = ac.dotProduct(bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const KvGeVector3d cp = p - c;
  const double d5 = ab.dotProduct(cp), d6 = ac.dotProduct(cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const double denominator = 1.0 / (va + vb + vc);
  return a + ab * (vb * denominator) + ac * (vc * denominator);
}

// How far a triangle with its corners on a sphere about the origin strays from it at most: its
// points lie inside, and the one nearest the centre strays furthest.
double triangleOffSphere(double radius, const KvGePoint3d& a, const KvGePoint3d& b,
                         const KvGePoint3d& c) {
  const KvGePoint3d origin(0, 0, 0);
  return radius - nearestOnTriangle(origin, a, b, c).asVector().length();
}

// The most a cell's triangles stray from a surface, cut along either diagonal, measured on a
// grid of `steps`ths of each triangle: corners in the order (uMin, vMin), (uMax, vMin),
// (uMin, vMax), (uMax, vMax); distance(point) the point's distance from the surface.
template <class Distance>
double cellStraysOnGrid(const KvGePoint3d (&p)[4], Distance distance, int32_t steps = 12) {
  constexpr int32_t kTriangles[4][3] = {{0, 1, 3}, {0, 3, 2}, {0, 1, 2}, {1, 3, 2}};
  double largest = 0.0;
  for (const auto& t : kTriangles)
    for (int32_t i = 0; i <= steps; ++i)
      for (int32_t j = 0; i + j <= steps; ++j) {
        const double a = double(i) / steps, b = double(j) / steps;
        largest = std::max(
            largest, distance(p[t[0]] + (p[t[1]] - p[t[0]]) * a + (p[t[2]] - p[t[0]]) * b));
      }
  return largest;
}

// The longitude width of each of `bands` bands of latitude `step` wide from uLow, checked on
// every leaf of a band cut: it spans one band exactly, is as wide as the band's other leaves, and
// its triangles stray no more than h (strays(leaf)).
template <class Strays>
std::vector<double> bandWidthsOfLeaves(const wrParamGrid& grid, double uLow, double step,
                                       int32_t bands, double h, Strays strays) {
  std::vector<double> width(size_t(bands), 0.0);
  for (const wrGridCell& c : grid.cells) {
    if (!c.isLeaf()) continue;
    const int32_t band = std::clamp(int32_t((0.5 * (c.uMin + c.uMax) - uLow) / step), 0, bands - 1);
    EXPECT_NEAR(c.uMin, uLow + band * step, 1e-12);
    EXPECT_NEAR(c.uMax, uLow + (band + 1) * step, 1e-12);
    if (width[size_t(band)] == 0.0) width[size_t(band)] = c.vMax - c.vMin;
    EXPECT_NEAR(c.vMax - c.vMin, width[size_t(band)], 1e-12);
    EXPECT_LE(strays(c), h * (1 + 1e-9))
        << "leaf " << c.uMin << ".." << c.uMax << " x " << c.vMin << ".." << c.vMax;
  }
  return width;
}

}  // namespace

TEST(WrGridCellStore, AddSegmentTable) {
  const struct {
    KvGePoint2d p, q;
    int vertices, segments;
  } rows[] = {
      {{0.5, 0.5}, {0.5, 0.5}, 0, 0},          // ends coincide
      {{0.5, 0.5}, {0.5, 0.5 + 5e-11}, 0, 0},  // within the default tolerance
      {{0, 0.8}, {0, 0.2}, 0, 0},              // down along uMin
      {{0, 0.2}, {0, 0.8}, 2, 1},              // up along uMin
      {{1, 0.2}, {1, 0.8}, 0, 0},              // up along uMax
      {{1, 0.8}, {1, 0.2}, 2, 1},
      {{0.2, 0}, {0.8, 0}, 0, 0},  // along vMin towards growing u
      {{0.8, 0}, {0.2, 0}, 2, 1},
      {{0.8, 1}, {0.2, 1}, 0, 0},  // along vMax towards smaller u
      {{0.2, 1}, {0.8, 1}, 2, 1},
      {{0.2, 0.3}, {0.7, 0.6}, 2, 1},
      {{0.2, 0.3}, {0.2 + 1e-9, 0.3}, 1, 0},  // both ends find one store vertex
  };
  for (const auto& row : rows) {
    wrGridCell cell = unitCell();
    cell.addSegment(gridVertex(row.p.x, row.p.y, 1), gridVertex(row.q.x, row.q.y, 7), 1, 4, 1e-8);
    ASSERT_EQ(cell.vertices.length(), row.vertices) << row.p.x << "," << row.p.y;
    ASSERT_EQ(cell.segments.length(), row.segments);
    ASSERT_EQ(cell.starts.length(), cell.vertices.length());
    if (row.segments == 1) {
      const wrCellSegment& s = cell.segments[0];
      EXPECT_EQ(cell.starts[s.startVertex], 0);
      EXPECT_EQ(cell.starts[s.endVertex], -1);
      EXPECT_EQ(cell.vertices[s.startVertex].u, row.p.x);
      EXPECT_EQ(cell.vertices[s.endVertex].v, row.q.y);
      EXPECT_EQ(s.loopIndex, 4);
      EXPECT_EQ(s.loopFlag, 1);
      EXPECT_EQ(s.sourceId, 7);  // the end's id
    }
  }
}

TEST(WrGridCellStore, EndsOnCornersTakeTheCornerIndex) {
  const struct {
    KvGePoint2d corner;
    int32_t index;
  } rows[] = {{{0, 0}, 10}, {{0, 1}, 11},   {{1, 1}, 12},
              {{1, 0}, 13}, {{0.5, 1}, -1}, {{1e-11, 1 - 1e-11}, 11}};
  for (const auto& row : rows) {
    wrGridCell cell = unitCell();
    wrLoopVertex from = gridVertex(0.4, 0.6);
    from.vertexIndex = 99;  // a store vertex never keeps an index of its own
    cell.addSegment(from, gridVertex(row.corner.x, row.corner.y), 0, 0, 1e-10);
    ASSERT_EQ(cell.segments.length(), 1);
    EXPECT_EQ(cell.vertices[cell.segments[0].endVertex].vertexIndex, row.index);
    EXPECT_EQ(cell.vertices[cell.segments[0].startVertex].vertexIndex, -1);
  }
}

TEST(WrGridCellStore, FindOrAddVertexAgreesWithABackwardSearch) {
  std::mt19937 random(17);
  std::uniform_real_distribution<double> coordinate(0.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 3);
  wrGridCell cell = unitCell();
  const double tol = 1e-3;
  for (int i = 0; i < 3000; ++i) {
    // Many points fall near earlier ones, several within tolerance of more than one.
    wrLoopVertex p = gridVertex(coordinate(random), coordinate(random));
    if (pick(random) == 0 && cell.vertices.length() > 0) {
      const wrLoopVertex& near = cell.vertices[int32_t(random() % cell.vertices.length())];
      p.u = near.u + 0.6 * tol * (coordinate(random) - 0.5);
      p.v = near.v + 0.6 * tol * (coordinate(random) - 0.5);
    }
    int32_t expected = -1;
    for (int32_t j = cell.vertices.length() - 1; j >= 0 && expected < 0; --j)
      if (std::hypot(cell.vertices[j].u - p.u, cell.vertices[j].v - p.v) < tol) expected = j;
    const int32_t before = cell.vertices.length();
    const int32_t got = cell.findOrAddVertex(p, tol);
    if (expected >= 0) {
      ASSERT_EQ(got, expected);
      ASSERT_EQ(cell.vertices.length(), before);
    } else {
      ASSERT_EQ(got, before);
    }
    // A copy of the cell searches its own vertices from scratch and agrees.
    if (i % 500 == 0) {
      wrGridCell copy = cell;
      EXPECT_EQ(copy.findOrAddVertex(cell.vertices[got], tol), got);
    }
  }
}

// Loop points on lines of one parameter (a cylinder's rim circles run at one axial u, a
// cone's at one v) are found again by looking at a few index entries each, not by walking the
// line: the rims of a finely sampled cylinder put thousands into one leaf.
TEST(WrGridCellStore, PointsOnALineOfOneParameterAreFoundWithoutWalkingTheLine) {
  const struct {
    bool constantU;
    int32_t perLine;
    double tolerance;
  } rows[] = {{true, 4096, 1e-10}, {true, 3000, 1e-5}, {false, 4096, 1e-10}, {false, 3000, 1e-5}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << (row.constantU ? "u" : "v") << " fixed, tolerance "
                                    << row.tolerance);
    wrGridCell cell = unitCell();
    const auto point = [&](int32_t line, int32_t k) {
      const double fixed = line == 0 ? 0.0 : 1.0;
      const double along = double(k) / row.perLine;
      return row.constantU ? gridVertex(fixed, along) : gridVertex(along, fixed);
    };
    for (int32_t line = 0; line < 2; ++line)
      for (int32_t k = 0; k < row.perLine; ++k)
        ASSERT_EQ(cell.findOrAddVertex(point(line, k), row.tolerance), line * row.perLine + k);
    const int64_t lookups = 4 * int64_t(row.perLine);
    for (int32_t line = 0; line < 2; ++line)
      for (int32_t k = 0; k < row.perLine; ++k)
        ASSERT_EQ(cell.findOrAddVertex(point(line, k), row.tolerance), line * row.perLine + k);
    EXPECT_EQ(cell.vertices.length(), 2 * row.perLine);
    EXPECT_LE(cell.vertexIndex.examined(), 4 * lookups) << "entries looked at in " << lookups
                                                        << " lookups";
  }
}

TEST(WrGridCellStore, DefaultCellAndSpanTests) {
  const wrGridCell cell;
  EXPECT_EQ(cell.parent, -1);
  EXPECT_EQ(cell.child0, -1);
  EXPECT_EQ(cell.child1, -1);
  EXPECT_EQ(cell.splitDir, -1);
  EXPECT_EQ(cell.splitValue, 0.0);
  EXPECT_EQ(cell.uMin, 1e20);
  EXPECT_EQ(cell.vMin, 1e20);
  EXPECT_EQ(cell.uMax, -1e20);
  EXPECT_EQ(cell.vMax, -1e20);
  EXPECT_EQ(cell.corner0, -1);
  EXPECT_EQ(cell.corner1, -1);
  EXPECT_EQ(cell.corner2, -1);
  EXPECT_EQ(cell.corner3, -1);
  EXPECT_TRUE(cell.vertices.isEmpty() && cell.starts.isEmpty() && cell.segments.isEmpty() &&
              cell.tJunctions.isEmpty());
  EXPECT_EQ(cell.depth, 0);

  // Within the span grown by the tolerance on both sides, bounds included.
  const wrCellBox box{0, 10, 2, 11};
  const struct {
    double x;
    bool inU, inV;
  } rows[] = {{-0.1, true, false}, {-0.2, false, false}, {2.1, true, false},
              {2.2, false, false}, {10.5, false, true},  {9.9, false, true},
              {11.1, false, true}, {11.2, false, false}, {1.0, true, false}};
  for (const auto& row : rows) {
    EXPECT_EQ(wrInUSpan(row.x, 0.1 + 1e-12, box), row.inU) << row.x;
    EXPECT_EQ(wrInVSpan(row.x, 0.1 + 1e-12, box), row.inV) << row.x;
  }
}

TEST(WrGridCellStore, BoxSideCodes) {
  const wrCellBox box{0, 0, 2, 1};
  const struct {
    double u, v;
    int32_t code;
  } rows[] = {{0, 0, 5},   {0, 1, 9},       {2, 1, 10},      {2, 0, 6},
              {0, 0.5, 1}, {2, 0.5, 2},     {1, 0, 4},       {1, 1, 8},
              {1, 0.5, 0}, {5e-11, 0.5, 1}, {3e-10, 0.5, 0}, {1, 1 - 5e-11, 8}};
  for (const auto& row : rows)
    EXPECT_EQ(wrBoxSideCode(box, row.u, row.v), row.code);
}

TEST(WrParamTestsCells, LoopAreaPointsAndLoopSets) {
  const double w = 3.0, h = 2.0;
  KvArray<wrLoopVertex> ccw{gridVertex(1, 1), gridVertex(1 + w, 1), gridVertex(1 + w, 1 + h),
                            gridVertex(1, 1 + h)};
  EXPECT_NEAR(wrLoopVertexArea(ccw), w * h, 1e-12);
  KvArray<wrLoopVertex> cw{ccw[3], ccw[2], ccw[1], ccw[0]};
  EXPECT_NEAR(wrLoopVertexArea(cw), -w * h, 1e-12);
  EXPECT_EQ(wrLoopVertexArea(KvArray<wrLoopVertex>()), 0.0);

  const KvGePlane plane(KvGePoint3d(0, 0, 5), KvGeVector3d(2, 0, 0), KvGeVector3d(0, 1, 0));
  wrLoopVertex own = gridVertex(1, 1);
  own.hasPoint3d = true;
  own.point3d = KvGePoint3d(7, 8, 9);
  EXPECT_TRUE(wrLoopVertexPoint3d(own, &plane).isEqualTo(KvGePoint3d(7, 8, 9)));
  const KvGePoint3d evaluated = wrLoopVertexPoint3d(gridVertex(1.5, -2), &plane);
  EXPECT_TRUE(evaluated.isEqualTo(plane.evalPoint(KvGePoint2d(1.5, -2))));

  // A ring: outer square counter-clockwise, hole clockwise.
  const KvArray<KvArray<KvGePoint2d>> ring{KvArray<KvGePoint2d>{{0, 0}, {4, 0}, {4, 4}, {0, 4}},
                                           KvArray<KvGePoint2d>{{1, 1}, {1, 3}, {3, 3}, {3, 1}}};
  const KvArray<double> areas{16.0, -4.0};
  const struct {
    KvGePoint2d p;
    bool inside;
  } rows[] = {{{0.5, 0.5}, true},
              {{2, 2}, false},
              {{5, 2}, false},
              {{2, 3}, true} /* on the hole's boundary */,
              {{0, 2}, true}};
  for (const auto& row : rows)
    EXPECT_EQ(wrPointInLoopSet(ring, row.p, 1e-10, areas), row.inside) << row.p.x << "," << row.p.y;
}

TEST(WrCellSplitDirection, PlaneCylinderAndLimits) {
  const KvGePlane plane = gridPlane();
  const double r = 5.0;
  const KvGeCylinder cylinder = gridCylinder(r);
  // On this cylinder u runs along the axis and v is the angle.
  const double angle = 1.0;
  const double sagitta = r * (1.0 - std::cos(angle / 2.0));  // the chord's largest deviation
  wrDrawContext context;
  const struct {
    const KvGeSurface* surface;
    KvGePoint2d uRange, vRange;
    double deviation, maxEdge;
    int32_t expected;
  } rows[] = {
      {&plane, {0, 1}, {0, 1}, 0.0, 10.0, -1},
      {&plane, {0, 4}, {0, 1}, 0.0, 3.0, 0},
      {&plane, {0, 1}, {0, 4}, 0.0, 3.0, 1},
      {&plane, {0, 4}, {0, 4}, 0.0, 0.0, -1},     // no length limit
      {&plane, {0, 4}, {0, 4}, 0.0, 1e-300, -1},  // nor this one
      {&cylinder, {0, 0.1}, {0, angle}, sagitta * 0.99, 100.0, 1},
      {&cylinder, {0, 0.1}, {0, angle}, sagitta * 1.01, 100.0, -1},
      {&cylinder, {0, 50}, {0, 0.01}, 1.0, 10.0, 0},  // long along the axis
      {&cylinder, {0, 0.1}, {0, angle}, sagitta * 1.01, 2.0 * r * std::sin(angle / 2) * 0.99, 1},
      {&cylinder, {0, NAN}, {0, angle}, 0.0, 1.0, -1},
      {&cylinder, {0, 1}, {-INFINITY, angle}, 0.0, 1.0, -1},
  };
  for (const auto& row : rows) {
    context.deviation = row.deviation;
    context.maxEdgeLength = row.maxEdge;
    EXPECT_EQ(
        wrCellSplitDirection(row.surface, gridRange(row.uRange.x, row.uRange.y),
                             gridRange(row.vRange.x, row.vRange.y), &context, nullptr, nullptr),
        row.expected)
        << row.deviation << " " << row.maxEdge;
  }
  // The render's deviation wins over the context's on a curved surface, never on a plane.
  context.deviation = sagitta * 0.5;
  context.maxEdgeLength = 100.0;
  FixedDeviation coarse(sagitta * 2.0);
  EXPECT_EQ(wrCellSplitDirection(&cylinder, gridRange(0, 0.1), gridRange(0, angle), &context,
                                 &coarse, nullptr),
            -1);
  EXPECT_EQ(coarse.asked, 1);
  FixedDeviation fine(0.0);
  EXPECT_EQ(
      wrCellSplitDirection(&plane, gridRange(0, 1), gridRange(0, 1), &context, &fine, nullptr), -1);
  EXPECT_EQ(fine.asked, 0);
}

// Beside a sphere's pole the parameter lines converge: the surface point at the middle
// parameters of a cell's diagonal lies beside the diagonal's chord, along the surface, by far
// more than the chord stands off the sphere. Only the stand-off counts, so a cell whose triangles
// stay within the deviation is not split for that offset; one whose triangles do not still is.
TEST(WrCellSplitDirection, CellsBesideAPoleAreSplitOnlyForTheirSag) {
  const double r = 10.0, h = 0.01;
  const KvGeSphere sphere(r, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          0.0, 2 * kGridPi, -kGridPi / 2, kGridPi / 2);
  wrDrawContext context;
  context.deviation = h;
  context.maxEdgeLength = 0.0;
  const double pole = kGridPi / 2;
  const struct {
    double longitude, latitude;  // the cell's extent from the pole
    bool split;
  } rows[] = {
      {0.16, 0.06, false},  // the lower side stands off its latitude circle along the sphere
      {0.4, 0.03, false},
      {0.6, 0.06, false},
      {0.16, 0.1, true},  // the meridians alone sag 0.0125
      {2.4, 0.06, true},  // the lower side sags across the sphere
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.longitude) + " x " + std::to_string(row.latitude));
    const int32_t dir =
        wrCellSplitDirection(&sphere, gridRange(pole - row.latitude, pole),
                             gridRange(0.5, 0.5 + row.longitude), &context, nullptr, nullptr);
    EXPECT_EQ(dir != -1, row.split);
    // What decides is the sag of the cell's two triangles, measured from the sphere itself.
    // On this sphere u is the latitude and v the longitude.
    const KvGePoint2d corners[4] = {{pole - row.latitude, 0.5},
                                    {pole - row.latitude, 0.5 + row.longitude},
                                    {pole, 0.5 + row.longitude},
                                    {pole, 0.5}};
    double sag = 0.0;
    for (const int32_t t : {0, 1}) {
      const KvGePoint3d a = sphere.evalPoint(corners[0]);
      const KvGePoint3d b = sphere.evalPoint(corners[1 + t]);
      const KvGePoint3d c = sphere.evalPoint(corners[2 + t]);
      for (int32_t i = 0; i <= 16; ++i)
        for (int32_t j = 0; i + j <= 16; ++j) {
          const KvGePoint3d q = a + (b - a) * (i / 16.0) + (c - a) * (j / 16.0);
          sag = std::max(sag, r - q.asVector().length());
        }
    }
    EXPECT_EQ(sag > h, row.split) << sag;
  }
}

TEST(WrCellSplitDirection, AnUnevenParameterOnAFlatStripIsNoDeviation) {
  // A flat strip whose u parameter runs unevenly: x = u^5 (controls 0, 0, 0, 0, 0, 1) or
  // x = 1 - (1 - u)^5 (controls 0, 1, 1, 1, 1, 1). The chord from x = 0 to x = 1 is the segment
  // itself: the surface point at fraction w lies |x(w) - w| beside the chord's point at w, largest
  // away from the middle, but along the strip. Every triangle lies on the strip, so no deviation,
  // however fine, splits it; the edge length limit still does.
  const double samples[] = {0.3102637180713, 0.5, 0.6897362819287};
  const struct {
    double controls[6];
    double (*x)(double);
  } rows[] = {{{0, 0, 0, 0, 0, 1}, [](double w) { return std::pow(w, 5); }},
              {{0, 1, 1, 1, 1, 1}, [](double w) { return 1 - std::pow(1 - w, 5); }}};
  const double knotsU[] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
  const double knotsV[] = {0, 0, 1, 1};
  for (const auto& row : rows) {
    KvArray<KvGePoint3d> controls;
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 2; ++j)
        controls.append(KvGePoint3d(row.controls[i], j, 0));
    const KvGeNurbSurface strip(5, 1, 0, 0, 6, 2, controls, KvArray<double>(),
                                KvGeKnotSequence(12, knotsU, 1e-12),
                                KvGeKnotSequence(4, knotsV, 1e-12));
    ASSERT_NEAR(strip.evalPoint(KvGePoint2d(0.7, 0.5)).x, row.x(0.7), 1e-12);
    double f = 0.0;
    for (const double w : samples)
      f = std::fmax(f, std::fabs(row.x(w) - w));
    const double middle = std::fabs(row.x(0.5) - 0.5);
    ASSERT_GT(f, middle + 0.05);  // a middle-only test would see less
    wrDrawContext context;
    context.maxEdgeLength = 100.0;
    const struct {
      double deviation, maxEdge;
      int32_t expected;
    } limits[] = {{f - 1e-9, 100.0, -1}, {(f + middle) / 2, 100.0, -1}, {1e-9, 100.0, -1},
                  {1e-9, 0.5, 0}};
    for (const auto& limit : limits) {
      context.deviation = limit.deviation;
      context.maxEdgeLength = limit.maxEdge;
      EXPECT_EQ(wrCellSplitDirection(&strip, gridRange(0, 1), gridRange(0, 1), &context, nullptr,
                                     nullptr),
                limit.expected)
          << limit.deviation;
    }
  }
}

TEST(WrCellSplitDirection, BoundsTheSagAcrossTheCellNotOnlyAlongItsMiddleLines) {
  // A square cell of a sphere about the point where the equator meets the reference meridian:
  // both middle lines are great circles with sagitta s = R (1 - cos(a / 2)). A triangle spanning
  // the cell sags by both bends: the chord between opposite corners passes R sin^2(a / 2) =
  // s (1 + cos(a / 2)) below the centre, nearly 2 s.
  const double radius = 2.0, a = 0.4;
  const KvGeSphere sphere(radius, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                          KvGeVector3d(1, 0, 0), -kGridPi, kGridPi, -kGridPi / 2, kGridPi / 2);
  ASSERT_TRUE(sphere.evalPoint(KvGePoint2d(0, 0)).isEqualTo(KvGePoint3d(radius, 0, 0)));
  const double s = radius * (1.0 - std::cos(a / 2));
  ASSERT_NEAR(radius * std::sin(a / 2) * std::sin(a / 2), s * (1 + std::cos(a / 2)), 1e-12);

  // The bilinear saddle z = x y over [-1, 1]^2: every parameter line is straight, yet the chord
  // between opposite corners runs 1 above the centre.
  KvArray<KvGePoint3d> controls;
  for (const double x : {-1.0, 1.0})
    for (const double y : {-1.0, 1.0})
      controls.append(KvGePoint3d(x, y, x * y));
  const double knots[] = {0, 0, 1, 1};
  const KvGeNurbSurface saddle(1, 1, 0, 0, 2, 2, controls, KvArray<double>(),
                               KvGeKnotSequence(4, knots, 1e-12),
                               KvGeKnotSequence(4, knots, 1e-12));
  ASSERT_NEAR(saddle.evalPoint(KvGePoint2d(0.25, 0.75)).z, -0.25, 1e-12);

  const struct {
    const KvGeSurface* surface;
    double halfWidth;  // the cell is [-w, w]^2 on the sphere, [0, 1]^2 on the saddle
    double deviation;
    bool splits;
  } rows[] = {
      // Each middle line alone is within 1.02 s; a triangle over the cell is not.
      {&sphere, a / 2, 1.02 * s, true},
      {&sphere, a / 2, 1.9 * s, true},
      {&sphere, a / 2, 2.05 * s, false},
      {&saddle, 0.0, 0.99, true},
      {&saddle, 0.0, 1.01, false},
  };
  wrDrawContext context;
  context.maxEdgeLength = 100.0;
  for (const auto& row : rows) {
    context.deviation = row.deviation;
    const bool onSphere = row.surface == &sphere;
    const KvGeParamInterval range =
        onSphere ? gridRange(-row.halfWidth, row.halfWidth) : gridRange(0, 1);
    const int32_t dir =
        wrCellSplitDirection(row.surface, range, range, &context, nullptr, nullptr);
    EXPECT_EQ(dir != -1, row.splits) << (onSphere ? "sphere " : "saddle ") << row.deviation;
    if (row.splits) EXPECT_TRUE(dir == 0 || dir == 1) << dir;
  }
}

TEST(WrCellSplitDirection, HalvesTakeOverOnlyWhatTheirOwnTestEvaluatesAlike) {
  // Each half of a tested cell, split as the tree splits it, takes over its four corners, the
  // middle of its outer side and the chords along its outer and inner sides. Its own test from
  // nothing must evaluate the same values to the last bit and give the same direction.
  const KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          0.0, 2 * kGridPi, -kGridPi / 2, kGridPi / 2);
  const KvGeCylinder cylinder = gridCylinder(3.0);
  KvArray<KvGePoint3d> controls;
  for (const double x : {-1.0, 0.0, 1.0})
    for (const double y : {-1.0, 0.0, 1.0})
      controls.append(KvGePoint3d(x + 0.3 * y * y, y, x * y + 0.5 * x * x));
  const double knots[] = {0, 0, 0, 1, 1, 1};
  const KvGeNurbSurface bowl(2, 2, 0, 0, 3, 3, controls, KvArray<double>(),
                             KvGeKnotSequence(6, knots, 1e-12), KvGeKnotSequence(6, knots, 1e-12));
  const struct {
    const KvGeSurface* surface;
    double u0, u1, v0, v1;
  } rows[] = {
      {&sphere, 0.3, 1.9, -1.2, 0.7},
      {&sphere, 0.1, 0.1 + 1.0 / 3.0, 1.0, 1.0 + 1.0 / 7.0},
      {&cylinder, 0.0, 1.0, 0.2, 2.9},
      {&bowl, 0.0, 1.0, 0.0, 1.0},
      {&bowl, 0.1, 0.7, 0.35, 0.9},
  };
  wrDrawContext context;
  context.deviation = 1e-4;
  context.maxEdgeLength = 0.0;
  const auto samePoint = [](const KvGePoint3d& a, const KvGePoint3d& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  };
  for (const auto& row : rows) {
    wrCellSamples cell;
    ASSERT_NE(wrCellSplitDirection(row.surface, gridRange(row.u0, row.u1),
                                   gridRange(row.v0, row.v1), &context, nullptr, nullptr, cell),
              -1);
    for (const int32_t dir : {0, 1})
      for (const int32_t half : {0, 1}) {
        SCOPED_TRACE(testing::Message() << row.u0 << " " << row.v0 << " dir " << dir << " half "
                                        << half);
        double u0 = row.u0, u1 = row.u1, v0 = row.v0, v1 = row.v1;
        double& cut = dir == 0 ? (half == 0 ? u1 : u0) : (half == 0 ? v1 : v0);
        cut = dir == 0 ? (row.u0 + row.u1) / 2.0 : (row.v0 + row.v1) / 2.0;
        const wrCellSamples taken = wrCellSamples::ofHalf(cell, dir, half);
        // 4 corners, 1 side middle, 2 side chords.
        EXPECT_EQ(std::popcount(taken.known), 7);
        wrCellSamples own;
        const int32_t expected = wrCellSplitDirection(row.surface, gridRange(u0, u1),
                                                      gridRange(v0, v1), &context, nullptr,
                                                      nullptr, own);
        for (int32_t k = 0; k < 4; ++k) {
          if (taken.known & (1u << k))
            EXPECT_TRUE(samePoint(taken.corners[k], own.corners[k])) << k;
          if (taken.known & (1u << (4 + k)))
            EXPECT_TRUE(samePoint(taken.middles[k], own.middles[k])) << k;
          if (taken.known & (1u << (8 + k))) EXPECT_EQ(taken.sides[k], own.sides[k]) << k;
        }
        wrCellSamples reused = taken;
        EXPECT_EQ(wrCellSplitDirection(row.surface, gridRange(u0, u1), gridRange(v0, v1),
                                       &context, nullptr, nullptr, reused),
                  expected);
        EXPECT_EQ(reused.known, own.known);
      }
  }
}

TEST(WrParamGridBuild, RootAloneWithoutContextOrWhenFineEnough) {
  const KvGePlane plane = gridPlane();
  wrDrawContext coarse;
  coarse.maxEdgeLength = 100.0;
  for (const wrDrawContext* context :
       {static_cast<const wrDrawContext*>(nullptr), static_cast<const wrDrawContext*>(&coarse)}) {
    wrParamGrid grid;
    grid.surface = &plane;
    grid.build(gridRange(1, 3), gridRange(-1, 2), context, -1, nullptr, nullptr);
    ASSERT_EQ(grid.cells.length(), 1);
    ASSERT_EQ(grid.points.length(), 4);
    const KvGePoint2d expected[] = {{1, -1}, {1, 2}, {3, 2}, {3, -1}};
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(grid.points[i].isEqualTo(expected[i]));
    EXPECT_TRUE(grid.cells[0].isLeaf());
    EXPECT_EQ(grid.cells[0].depth, 0);
    EXPECT_EQ(grid.cells[0].parent, -1);
    expectSoundTree(grid);
  }
}

TEST(WrParamGridBuild, PreSplitGivesQuarters) {
  const KvGePlane plane = gridPlane();
  wrDrawContext coarse;
  coarse.maxEdgeLength = 100.0;
  for (const int32_t dir : {0, 1}) {
    wrParamGrid grid;
    grid.surface = &plane;
    grid.build(dir == 0 ? gridRange(0, 4) : gridRange(0, 1),
               dir == 0 ? gridRange(0, 1) : gridRange(0, 4), &coarse, dir, nullptr, nullptr);
    ASSERT_EQ(grid.cells.length(), 7);
    expectSoundTree(grid);
    EXPECT_EQ(grid.cells[3].parent, 1);
    EXPECT_EQ(grid.cells[4].parent, 1);
    EXPECT_EQ(grid.cells[5].parent, 2);
    EXPECT_EQ(grid.cells[6].parent, 2);
    for (int32_t i = 3; i <= 6; ++i) {
      const wrGridCell& c = grid.cells[i];
      EXPECT_TRUE(c.isLeaf());
      EXPECT_EQ(dir == 0 ? c.uMin : c.vMin, double(i - 3));
      EXPECT_EQ(dir == 0 ? c.uMax : c.vMax, double(i - 2));
    }
  }
}

TEST(WrParamGridBuild, RefinementStopsAtDepthThirteen) {
  const KvGePlane plane = gridPlane();
  const KvGeCylinder cylinder = gridCylinder(2.0);
  wrDrawContext always;
  always.maxEdgeLength = 1e-9;  // every cell is too long
  always.deviation = 0.0;       // and every curved cell too far from its chords
  const struct {
    const KvGeSurface* surface;
    int32_t preSplit;
  } rows[] = {{&plane, -1}, {&cylinder, 1}};
  for (const auto& row : rows) {
    wrParamGrid grid;
    grid.surface = row.surface;
    grid.build(gridRange(0, 1), gridRange(0, 2 * kGridPi), &always, row.preSplit, nullptr, nullptr);
    expectSoundTree(grid);
    int32_t leaves = 0;
    for (const wrGridCell& c : grid.cells) {
      if (!c.isLeaf()) continue;
      ++leaves;
      EXPECT_EQ(c.depth, wrParamGrid::kMaxDepth);
    }
    EXPECT_EQ(leaves, 1 << wrParamGrid::kMaxDepth);
    EXPECT_EQ(grid.cells.length(), 2 * leaves - 1);
    // Nobody splits deeper afterwards either.
    const int32_t deepLeaf = grid.cells.length() - 1;
    const wrGridCell leaf = grid.cells[deepLeaf];
    EXPECT_EQ(grid.splitCell(deepLeaf, 0, (leaf.uMin + leaf.uMax) / 2), -1);
    EXPECT_TRUE(grid.cells[deepLeaf].isLeaf());
  }
}

// Where the deviation asks for more than the depth limit allows, the odd first cut must not cost
// the cells halvings: its leaves are at least as narrow as halving alone makes them.
TEST(WrParamGridBuild, AnOddFirstCutStopsNoCoarserThanHalvingAloneAtTheDepthLimit) {
  for (const double deviation : {1e-7, 3e-8, 1e-8, 1e-9}) {
    SCOPED_TRACE(deviation);
    const KvGeCylinder cylinder = gridCylinder(2.0);
    wrDrawContext context;
    context.deviation = deviation;
    context.maxEdgeLength = 0.0;
    wrParamGrid grid;
    grid.surface = &cylinder;
    grid.build(gridRange(0, 1), gridRange(0, 2 * kGridPi), &context, 1, nullptr, nullptr);
    expectSoundTree(grid);
    int32_t leaves = 0;
    double widest = 0.0;
    for (const wrGridCell& c : grid.cells) {
      if (!c.isLeaf()) continue;
      ++leaves;
      widest = std::max(widest, c.vMax - c.vMin);
      EXPECT_EQ(c.countedDepth(), wrParamGrid::kMaxDepth);
    }
    EXPECT_LE(widest, 2 * kGridPi / double(1 << wrParamGrid::kMaxDepth) * (1 + 1e-12));
    EXPECT_LT(leaves, 2 << wrParamGrid::kMaxDepth);
  }
}

TEST(WrParamGridBuild, CylinderLeavesMeetTheDeviationWithNoMorePiecesThanItNeeds) {
  const struct {
    double radius, deviation;
  } rows[] = {{3.0, 0.02},  {5.0, 0.01},  {10.0, 0.01}, {1.0, 0.05},
              {2.0, 0.3},   {10.0, 0.005}, {4.0, 0.01}, {20.0, 0.001}};
  for (const auto& row : rows) {
    const double r = row.radius, h = row.deviation;
    SCOPED_TRACE(testing::Message() << "radius " << r << ", deviation " << h);
    const KvGeCylinder cylinder = gridCylinder(r);
    wrDrawContext context;
    context.deviation = h;
    context.maxEdgeLength = 0.0;
    wrParamGrid grid;
    grid.surface = &cylinder;
    grid.build(gridRange(0, 1), gridRange(0, 2 * kGridPi), &context, 1, nullptr, nullptr);
    expectSoundTree(grid);
    // A leaf spanning the angle a deviates r (1 - cos(a / 2)) from its chord. Along the axis
    // nothing bends, so each quarter of the pre-split takes equal pieces: within h, and with
    // one piece fewer beyond it.
    const auto sag = [r](double angle) { return r * (1 - std::cos(angle / 2)); };
    int32_t leaves = 0;
    double step = 0.0;
    for (const wrGridCell& c : grid.cells) {
      if (!c.isLeaf()) continue;
      ++leaves;
      if (step == 0.0) step = c.vMax - c.vMin;
      EXPECT_NEAR(c.vMax - c.vMin, step, 1e-12);
      EXPECT_LE(sag(c.vMax - c.vMin), h * (1 + 1e-9));
      EXPECT_EQ(c.uMax - c.uMin, 1.0);  // lines along the axis are straight
    }
    ASSERT_EQ(leaves % 4, 0);
    const int32_t perQuarter = leaves / 4;
    EXPECT_NEAR(step * perQuarter, kGridPi / 2, 1e-12);
    if (perQuarter > 1) EXPECT_GT(sag((kGridPi / 2) / (perQuarter - 1)), h);
  }
}

// The leaves of a doubly curved face: every triangle of a leaf, cut along either diagonal, lies
// within the deviation of the surface, and every pair of leaves that the cells' tests halved would
// stray past it as one cell, whichever diagonal cut it: no cell the tests split could have been
// kept. Distances are the surfaces' own, from their formulas.
TEST(WrParamGridBuild, EveryLeafHoldsTheDeviationAndNoHalvedPairCouldBeOneCell) {
  const KvGeSphere sphere(10.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kGridPi / 2, kGridPi / 2, 0.0, 2 * kGridPi);
  const auto fromSphere = [](const KvGePoint3d& p) { return std::fabs(p.asVector().length() - 10.0); };
  // The sphere's triangles are measured exactly: a grid of points over a triangle misses its
  // deepest point, by more than a cell that only just strays passes the deviation.
  const auto offSphere = [](const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c) {
    return triangleOffSphere(10.0, a, b, c);
  };
  const KvGeTorus torus(4.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                        KvGeVector3d(1, 0, 0), 0.0, 2 * kGridPi, 0.0, 2 * kGridPi);
  const auto fromTorus = [](const KvGePoint3d& p) {
    return std::fabs(std::hypot(std::hypot(p.x, p.y) - 4.0, p.z) - 1.0);
  };
  const struct {
    const char* name;
    const KvGeSurface* surface;
    std::function<double(const KvGePoint3d&)> distance;
    // The exact largest distance of a triangle, where it is known.
    std::function<double(const KvGePoint3d&, const KvGePoint3d&, const KvGePoint3d&)> exact;
    double uLow, uHigh, vLow, vHigh;
    int32_t presplit;
    double deviation;
  } rows[] = {
      {"sphere", &sphere, fromSphere, offSphere, -kGridPi / 2, kGridPi / 2, 0.0, 2 * kGridPi, 1,
       0.04},
      {"sphere", &sphere, fromSphere, offSphere, -kGridPi / 2, kGridPi / 2, 0.0, 2 * kGridPi, 1,
       0.01},
      {"sphere", &sphere, fromSphere, offSphere, -kGridPi / 2, kGridPi / 2, 0.0, 2 * kGridPi, 1,
       0.0025},
      {"sphere's cap", &sphere, fromSphere, offSphere, 0.4, kGridPi / 2, 0.0, 2 * kGridPi, 1, 0.01},
      {"torus", &torus, fromTorus, nullptr, 0.0, 2 * kGridPi, 0.0, 2 * kGridPi, 0, 0.01},
      {"torus", &torus, fromTorus, nullptr, 0.0, 2 * kGridPi, 0.0, 2 * kGridPi, 0, 0.003},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.name << ", deviation " << row.deviation);
    const double h = row.deviation;
    wrDrawContext context;
    context.deviation = h;
    context.maxEdgeLength = 0.0;
    wrParamGrid grid;
    grid.surface = row.surface;
    KvArray<int8_t> record;
    grid.build(gridRange(row.uLow, row.uHigh), gridRange(row.vLow, row.vHigh), &context,
               row.presplit, nullptr, nullptr, &record);
    expectSoundTree(grid);
    ASSERT_GE(record.length(), 2);
    // The width of a piece of the first cut in each direction: splits of wider cells are the
    // cut's, not the tests'.
    const double span[2] = {(row.uHigh - row.uLow) / (row.presplit == 0 ? 4 : 1),
                            (row.vHigh - row.vLow) / (row.presplit == 1 ? 4 : 1)};
    // A count is negative where it marks a sphere's cut.
    const double piece[2] = {span[0] / std::abs(record[0]), span[1] / std::abs(record[1])};
    // The largest distance over the cell's triangles cut along one diagonal (0: from (uMin, vMin)
    // to (uMax, vMax)), on a grid of twelfths over each triangle.
    const auto cutAlong = [&](const wrGridCell& c, int32_t diagonal) {
      const KvGePoint3d p00 = row.surface->evalPoint(KvGePoint2d(c.uMin, c.vMin));
      const KvGePoint3d p10 = row.surface->evalPoint(KvGePoint2d(c.uMax, c.vMin));
      const KvGePoint3d p01 = row.surface->evalPoint(KvGePoint2d(c.uMin, c.vMax));
      const KvGePoint3d p11 = row.surface->evalPoint(KvGePoint2d(c.uMax, c.vMax));
      const KvGePoint3d triangles[2][3] = {
          {diagonal == 0 ? p00 : p10, diagonal == 0 ? p10 : p11, diagonal == 0 ? p11 : p01},
          {diagonal == 0 ? p00 : p10, diagonal == 0 ? p11 : p01, diagonal == 0 ? p01 : p00}};
      double largest = 0.0;
      if (row.exact) {
        for (const auto& t : triangles)
          largest = std::max(largest, row.exact(t[0], t[1], t[2]));
        return largest;
      }
      constexpr int32_t kSteps = 12;
      for (const auto& t : triangles)
        for (int32_t i = 0; i <= kSteps; ++i)
          for (int32_t j = 0; i + j <= kSteps; ++j) {
            const double a = double(i) / kSteps, b = double(j) / kSteps;
            const KvGePoint3d q = t[0] + (t[1] - t[0]) * a + (t[2] - t[0]) * b;
            largest = std::max(largest, row.distance(q));
          }
      return largest;
    };
    int32_t leaves = 0, halvedPairs = 0;
    for (const wrGridCell& c : grid.cells) {
      if (c.isLeaf()) {
        ++leaves;
        EXPECT_LE(std::max(cutAlong(c, 0), cutAlong(c, 1)), h * (1 + 1e-9))
            << "leaf " << c.uMin << ".." << c.uMax << " x " << c.vMin << ".." << c.vMax;
        continue;
      }
      if (!grid.cells[c.child0].isLeaf() || !grid.cells[c.child1].isLeaf()) continue;
      const double extent = c.splitDir == 0 ? c.uMax - c.uMin : c.vMax - c.vMin;
      if (extent > piece[c.splitDir] * (1 + 1e-9)) continue;
      ++halvedPairs;
      EXPECT_GT(std::min(cutAlong(c, 0), cutAlong(c, 1)), h)
          << "cell " << c.uMin << ".." << c.uMax << " x " << c.vMin << ".." << c.vMax;
    }
    EXPECT_GT(leaves, 16);
    EXPECT_GT(halvedPairs, 0);
  }
}

// A sphere's latitude bands are each cut into the same count of longitude pieces and halved as
// far as the band needs: every band's cells hold the deviation and, halved once less, would not;
// and of all such cuts that hold it, measured exactly on the sphere's triangles, none takes fewer
// triangles (a cell takes one more for each point of a finer band's split lines on its side).
TEST(WrParamGridBuild, ASphereIsCutIntoTheFewestTrianglesWhoseEveryBandHoldsTheDeviation) {
  const struct {
    double radius, uLow, uHigh, vLow, vHigh;
    int32_t presplit;
    double deviation;
  } rows[] = {
      {10.0, -kGridPi / 2, kGridPi / 2, 0.0, 2 * kGridPi, 1, 0.04},
      {10.0, -kGridPi / 2, kGridPi / 2, 0.0, 2 * kGridPi, 1, 0.01},
      {10.0, -kGridPi / 2, kGridPi / 2, 0.0, 2 * kGridPi, 1, 0.0025},
      {10.0, 0.4, kGridPi / 2, 0.0, 2 * kGridPi, 1, 0.01},
      {2.0, -1.0, 0.3, 0.5, 2.0, -1, 0.003},
      {50.0, -kGridPi / 2, kGridPi / 2, 0.0, 2 * kGridPi, 1, 0.04},
  };
  for (const auto& row : rows) {
    const double r = row.radius, h = row.deviation;
    SCOPED_TRACE(testing::Message() << "radius " << r << ", latitudes " << row.uLow << ".."
                                    << row.uHigh << ", deviation " << h);
    const KvGeSphere sphere(r, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                            -kGridPi / 2, kGridPi / 2, 0.0, 2 * kGridPi);
    // The sphere's point from its own formula, and the most a cell's triangles stray.
    const auto at = [r](double u, double v) {
      return KvGePoint3d(r * std::cos(u) * std::cos(v), r * std::cos(u) * std::sin(v),
                         r * std::sin(u));
    };
    const auto cellStrays = [&](double u0, double u1, double v0, double v1) {
      const KvGePoint3d p00 = at(u0, v0), p10 = at(u1, v0), p01 = at(u0, v1), p11 = at(u1, v1);
      return std::max({triangleOffSphere(r, p00, p10, p11), triangleOffSphere(r, p00, p11, p01),
                       triangleOffSphere(r, p00, p10, p01), triangleOffSphere(r, p10, p11, p01)});
    };
    wrDrawContext context;
    context.deviation = h;
    context.maxEdgeLength = 0.0;
    wrParamGrid grid;
    grid.surface = &sphere;
    KvArray<int8_t> record;
    grid.build(gridRange(row.uLow, row.uHigh), gridRange(row.vLow, row.vHigh), &context,
               row.presplit, nullptr, nullptr, &record);
    expectSoundTree(grid);
    ASSERT_GE(record.length(), 2);
    // The record marks a sphere's cut by the sign of its longitude count.
    EXPECT_LT(record[1], 0);
    const int32_t nu = record[0], nv = -record[1];
    // The longitude span the cut divides: a quarter of the pre-split, else the whole range.
    const double span = (row.vHigh - row.vLow) / (row.presplit == 1 ? 4 : 1);
    const double step = (row.uHigh - row.uLow) / nu;
    const std::vector<double> width =
        bandWidthsOfLeaves(grid, row.uLow, step, nu, h, [&](const wrGridCell& c) {
          return cellStrays(c.uMin, c.uMax, c.vMin, c.vMax);
        });
    int64_t triangles = 0, previous = -1;
    for (int32_t i = 0; i < nu; ++i) {
      const double u0 = row.uLow + i * step, u1 = u0 + step;
      ASSERT_GT(width[size_t(i)], 0.0);
      const int64_t pieces = std::llround(span / width[size_t(i)]);
      ASSERT_EQ(pieces % nv, 0) << "band " << i;
      ASSERT_TRUE(std::has_single_bit(uint64_t(pieces / nv))) << "band " << i;
      if (pieces > nv) EXPECT_GT(cellStrays(u0, u1, 0.0, 2 * width[size_t(i)]), h) << "band " << i;
      triangles += 2 * pieces + (previous < 0 ? 0 : std::llabs(pieces - previous));
      previous = pieces;
    }
    // Every cut of the same kind: for each latitude count, each band's least longitude count
    // that holds, then the cut's count rounded up to it by halvings, within the depth the tree
    // leaves them (a piece of the cut counts at the largest power of two not above its count).
    const auto levelsOf = [](int64_t n) { return int32_t(std::bit_width(uint64_t(n))) - 1; };
    const int32_t levelsLeft = wrParamGrid::kMaxDepth - (row.presplit == 1 ? 2 : 0);
    const int32_t leastV = int32_t(std::ceil(span / (kGridPi / 2) - 1e-12));
    int64_t fewest = std::numeric_limits<int64_t>::max();
    for (int32_t cu = 1; cu <= kMostExactPieces; ++cu) {
      const double cutStep = (row.uHigh - row.uLow) / cu;
      std::vector<int64_t> needs(size_t(cu), 0);
      bool holds = true;
      for (int32_t i = 0; i < cu && holds; ++i) {
        const double u0 = row.uLow + i * cutStep, u1 = row.uLow + (i + 1) * cutStep;
        int64_t low = leastV, high = int64_t(kMostExactPieces) << levelsLeft;
        holds = cellStrays(u0, u1, 0.0, span / double(high)) <= h;
        while (holds && low < high) {
          const int64_t middle = (low + high) / 2;
          if (cellStrays(u0, u1, 0.0, span / double(middle)) <= h)
            high = middle;
          else
            low = middle + 1;
        }
        needs[size_t(i)] = low;
      }
      if (!holds) continue;
      for (int64_t cv = leastV; cv <= kMostExactPieces; ++cv) {
        const int32_t budget = levelsLeft - levelsOf(cu) - levelsOf(cv);
        int64_t count = 0, before = -1;
        bool fits = budget >= 0;
        for (int32_t i = 0; i < cu && fits; ++i) {
          int32_t k = 0;
          while ((cv << k) < needs[size_t(i)])
            ++k;
          fits = k <= budget;
          count += 2 * (cv << k) + (before < 0 ? 0 : std::llabs((cv << k) - before));
          before = cv << k;
        }
        if (fits) fewest = std::min(fewest, count);
      }
    }
    EXPECT_EQ(triangles, fewest);
  }
}

// The distance of a point from the ellipsoid about the centre with the given orthonormal axes and
// semi-axes: the nearest point is (e_i^2 y_i / (t + e_i^2)) in the axes' coordinates y, where t is
// the root of F(t) = sum (e_i y_i / (t + e_i^2))^2 - 1 above -e_min^2. F falls there and is
// convex, and it is at least 0 at the largest e_k |y_k| - e_k^2, where its k-th term alone is 1:
// Newton's steps from that bound close in on the root from below and never pass it, wherever the
// point lies (steps from 0 may leap past it for a point deep inside), and they end where a step
// no longer moves.
double offEllipsoid(const KvGePoint3d& p, const KvGePoint3d& centre, const KvGeVector3d axes[3],
                    const double semi[3]) {
  double y[3], e2[3], t = -std::numeric_limits<double>::infinity();
  for (int32_t i = 0; i < 3; ++i) {
    y[i] = (p - centre).dotProduct(axes[i]);
    e2[i] = semi[i] * semi[i];
    t = std::max(t, semi[i] * std::abs(y[i]) - e2[i]);
  }
  for (int32_t step = 0; step < 200; ++step) {
    double value = -1.0, slope = 0.0;
    for (int32_t i = 0; i < 3; ++i) {
      if (y[i] == 0.0) continue;
      const double q = semi[i] * y[i] / (t + e2[i]);
      value += q * q;
      slope -= 2.0 * q * q / (t + e2[i]);
    }
    if (value <= 0.0 || slope >= 0.0) break;
    const double next = t - value / slope;
    if (!(next > t)) break;
    t = next;
  }
  double squared = 0.0;
  for (int32_t i = 0; i < 3; ++i) {
    const double d = y[i] - e2[i] * y[i] / (t + e2[i]);
    squared += d * d;
  }
  return std::sqrt(squared);
}

// A sphere whose reference axis leans off the plane across its north axis maps its parameters
// onto an ellipsoid, (cos u cos v, cos u sin v, sin u) taken through the frame of the reference
// axis, the north axis crossed with it and the north axis: its cut must hold the deviation by the
// ellipsoid's own distance, which the sphere's does not, and still cut it into bands of one count
// of longitude pieces each, halved no further than the sphere of its longest semi-axis would be.
TEST(WrParamGridBuild, ASphereOnASlantedReferenceAxisHoldsTheDeviationOfItsEllipsoid) {
  const struct {
    KvGeVector3d north, ref;
    double uLow, uHigh;
    double deviation;
  } rows[] = {
      {KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0.2), -kGridPi / 2, kGridPi / 2, 0.01},
      {KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0.2), -kGridPi / 2, kGridPi / 2, 0.04},
      {KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0.05), -kGridPi / 2, kGridPi / 2, 0.0025},
      {KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, -0.5), -kGridPi / 2, kGridPi / 2, 0.01},
      {KvGeVector3d(1, 2, 2), KvGeVector3d(3, -1, 2), -kGridPi / 2, kGridPi / 2, 0.01},
      {KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0.3), 0.2, 1.2, 0.01},
  };
  const double r = 10.0;
  const KvGePoint3d centre(1, 2, 3);
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "reference axis " << row.ref.x << " " << row.ref.y << " "
                                    << row.ref.z << ", deviation " << row.deviation);
    const double h = row.deviation;
    const KvGeSphere sphere(r, centre, row.north, row.ref, -kGridPi / 2, kGridPi / 2, 0.0,
                            2 * kGridPi);
    // The frame's Gram matrix has the eigenvectors (1, 0, 1), (1, 0, -1) and (0, 1, 0), so the
    // ellipsoid's axes are X + N, X - N and N x X, with the frame's unit axes X and N.
    const KvGeVector3d n = row.north * (1 / row.north.length());
    const KvGeVector3d x = row.ref * (1 / row.ref.length());
    const KvGeVector3d y = n.cross(x);
    const double c = x.dotProduct(n);
    const KvGeVector3d axes[3] = {(x + n) * (1 / (x + n).length()),
                                  (x - n) * (1 / (x - n).length()), y * (1 / y.length())};
    const double semi[3] = {r * std::sqrt(1 + c), r * std::sqrt(1 - c), r * y.length()};
    const auto at = [&](double u, double v) {
      return centre +
             (x * (std::cos(u) * std::cos(v)) + y * (std::cos(u) * std::sin(v)) + n * std::sin(u)) *
                 r;
    };
    // The surface is the frame's ellipsoid.
    for (const KvGePoint2d uv : {KvGePoint2d(0.3, 1.0), KvGePoint2d(-1.2, 4.0)}) {
      EXPECT_LT(sphere.evalPoint(uv).distanceTo(at(uv.x, uv.y)), 1e-9);
      EXPECT_LT(offEllipsoid(at(uv.x, uv.y), centre, axes, semi), 1e-9);
    }
    const auto cellStrays = [&](const wrGridCell& cell) {
      const KvGePoint3d p[4] = {at(cell.uMin, cell.vMin), at(cell.uMax, cell.vMin),
                                at(cell.uMin, cell.vMax), at(cell.uMax, cell.vMax)};
      return cellStraysOnGrid(
          p, [&](const KvGePoint3d& q) { return offEllipsoid(q, centre, axes, semi); });
    };
    wrDrawContext context;
    context.deviation = h;
    context.maxEdgeLength = 0.0;
    wrParamGrid grid;
    grid.surface = &sphere;
    grid.build(gridRange(row.uLow, row.uHigh), gridRange(0, 2 * kGridPi), &context, 1, nullptr,
               nullptr);
    expectSoundTree(grid);
    double largest = 0.0;
    int32_t leaves = 0;
    for (const wrGridCell& cell : grid.cells) {
      if (!cell.isLeaf()) continue;
      ++leaves;
      largest = std::max(largest, cellStrays(cell));
    }
    EXPECT_LE(largest, h);
    // The same face on the sphere of the ellipsoid's longest semi-axis holds the deviation on
    // all of the ellipsoid: no more leaves than that takes.
    const KvGeSphere outer(std::max(semi[0], semi[1]), centre, row.north, n.cross(y), -kGridPi / 2,
                           kGridPi / 2, 0.0, 2 * kGridPi);
    wrParamGrid bound;
    bound.surface = &outer;
    bound.build(gridRange(row.uLow, row.uHigh), gridRange(0, 2 * kGridPi), &context, 1, nullptr,
                nullptr);
    int32_t boundLeaves = 0;
    for (const wrGridCell& cell : bound.cells)
      boundLeaves += cell.isLeaf();
    EXPECT_LE(leaves, boundLeaves);
    EXPECT_GT(leaves, 16);
  }
}

// A latitude range read from a file as a rounded pi / 2 ends a rounding past the pole, where the
// latitude's tangent has turned negative: the band reaching the pole must still be bounded by the
// steepest part of the ellipsoid it passes, and cut as the band that ends at the pole is.
TEST(WrParamGridBuild, ASlantedSphereWhoseLatitudeEndsARoundingPastAPoleHoldsTheDeviation) {
  constexpr double kRoundedHalfPi = 1.5707963267949;  // pi / 2 to 14 places, past it
  const struct {
    double lean, deviation, uLow, uHigh;
  } rows[] = {
      {0.8, 2.0, 0.3, kRoundedHalfPi},
      {0.5, 4.0, 0.0, kRoundedHalfPi},
      {0.95, 4.0, 0.0, kRoundedHalfPi},
      {0.8, 2.0, -kRoundedHalfPi, -0.3},
  };
  const double r = 10.0;
  const KvGePoint3d centre(1, 2, 3);
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "lean " << row.lean << ", deviation " << row.deviation
                                    << ", latitudes " << row.uLow << " to " << row.uHigh);
    const KvGeVector3d n(0, 0, 1), ref(1, 0, row.lean);
    const KvGeSphere sphere(r, centre, n, ref, -kGridPi / 2, kGridPi / 2, 0.0, 2 * kGridPi);
    const KvGeVector3d x = ref * (1 / ref.length()), y = n.cross(x);
    const double c = x.dotProduct(n);
    const KvGeVector3d axes[3] = {(x + n) * (1 / (x + n).length()),
                                  (x - n) * (1 / (x - n).length()), y * (1 / y.length())};
    const double semi[3] = {r * std::sqrt(1 + c), r * std::sqrt(1 - c), r * y.length()};
    // The cut of the range clamped to the pole.
    int32_t past[2] = {0, 0}, atPole[2] = {0, 0};
    std::vector<int32_t> pastHalvings, atPoleHalvings;
    ASSERT_TRUE(wrSphereFirstCut(&sphere, gridRange(row.uLow, row.uHigh), gridRange(0, 2 * kGridPi),
                                 row.deviation, 13, past, pastHalvings));
    ASSERT_TRUE(wrSphereFirstCut(&sphere,
                                 gridRange(std::max(row.uLow, -kGridPi / 2),
                                           std::min(row.uHigh, kGridPi / 2)),
                                 gridRange(0, 2 * kGridPi), row.deviation, 13, atPole,
                                 atPoleHalvings));
    EXPECT_EQ(past[0], atPole[0]);
    EXPECT_EQ(past[1], atPole[1]);
    EXPECT_EQ(pastHalvings, atPoleHalvings);
    wrDrawContext context;
    context.deviation = row.deviation;
    context.maxEdgeLength = 0.0;
    wrParamGrid grid;
    grid.surface = &sphere;
    grid.build(gridRange(row.uLow, row.uHigh), gridRange(0, 2 * kGridPi), &context, 1, nullptr,
               nullptr);
    expectSoundTree(grid);
    // The most the leaves' triangles stray, cut along either diagonal, on a grid of 24ths.
    double largest = 0.0;
    for (const wrGridCell& cell : grid.cells) {
      if (!cell.isLeaf()) continue;
      const KvGePoint3d p[4] = {sphere.evalPoint(KvGePoint2d(cell.uMin, cell.vMin)),
                                sphere.evalPoint(KvGePoint2d(cell.uMax, cell.vMin)),
                                sphere.evalPoint(KvGePoint2d(cell.uMin, cell.vMax)),
                                sphere.evalPoint(KvGePoint2d(cell.uMax, cell.vMax))};
      largest = std::max(
          largest, cellStraysOnGrid(
                       p, [&](const KvGePoint3d& q) { return offEllipsoid(q, centre, axes, semi); },
                       24));
    }
    EXPECT_LE(largest, row.deviation);
  }
}

// The largest distance from the ring torus about the z axis of the trapezoid with the corners at
// the tube angles low and high and the major angles 0 and the longitude, by its points on a grid
// of 160ths across both its sides.
double torusTrapezoidStrays(double R, double rho, double low, double high, double longitude) {
  const auto at = [&](double u, double v) {
    return KvGePoint3d((R + rho * std::cos(u)) * std::cos(v), (R + rho * std::cos(u)) * std::sin(v),
                       rho * std::sin(u));
  };
  const KvGePoint3d p00 = at(low, 0), p01 = at(low, longitude), p10 = at(high, 0),
                    p11 = at(high, longitude);
  constexpr int32_t kSteps = 160;
  double largest = 0.0;
  for (int32_t i = 0; i <= kSteps; ++i)
    for (int32_t j = 0; j <= kSteps; ++j) {
      const double a = double(i) / kSteps, b = double(j) / kSteps;
      const KvGeVector3d q = (p00.asVector() * (1 - b) + p01.asVector() * b) * (1 - a) +
                             (p10.asVector() * (1 - b) + p11.asVector() * b) * a;
      largest = std::max(largest, std::fabs(std::hypot(std::hypot(q.x, q.y) - R, q.z) - rho));
    }
  return largest;
}

// The closed form of a torus cell's sag agrees with the trapezoid measured point by point, on the
// outer side, over the top, on the saddle inside where the major circle's chords leave the tube,
// and for bands that reach across from one side to the other.
TEST(WrTorusCellSag, AgreesWithTheTrapezoidMeasuredPointByPoint) {
  const struct {
    double R, rho, low, high, longitude;
  } rows[] = {
      {10, 3, 0.0, 0.2, 0.1},   {10, 3, -0.3, 0.1, 0.3}, {10, 3, 1.4, 1.7, 0.2},
      {10, 3, 3.0, 3.3, 0.05},  {10, 3, 2.5, 2.7, 0.4},  {4, 1, 2.0, 4.0, 0.02},
      {4, 1, -1.0, 1.0, 0.3},   {4, 1, 0.0, 0.0, 0.5},   {4, 1, 0.7, 0.9, 0.0},
      {20, 0.5, 3.1, 3.2, 1.0}, {2, 1.9, 2.8, 3.5, 0.2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.R << " " << row.rho << " " << row.low << ".." << row.high
                                    << " x " << row.longitude);
    const double measured = torusTrapezoidStrays(row.R, row.rho, row.low, row.high, row.longitude);
    const double sag = wrTorusCellSag(row.R, row.rho, row.low, row.high, row.longitude);
    EXPECT_GE(sag, measured * (1 - 1e-12));
    EXPECT_LE(sag, measured * (1 + 1e-3) + 1e-12);
    EXPECT_GT(sag, 0.0);
  }
}

// A ring torus is cut as a sphere is, its bands along the tube: every leaf holds the deviation by
// the torus's own distance, and so do the end bands as pieces as wide as the chords of a loop
// along their rim, each band's pieces are its least count the cut's count reaches by halving, no
// cut of the kind takes fewer triangles, and the cells' own tests with the odd first cut (the
// rule before) take more triangles for the same deviation.
TEST(WrParamGridBuild, ATorusIsCutIntoTheFewestTrianglesWhoseEveryBandHoldsTheDeviation) {
  const struct {
    double R, rho, uLow, uHigh, vLow, vHigh;
    int32_t presplit;
    double deviation;
  } rows[] = {
      {10.0, 3.0, 0.0, 2 * kGridPi, 0.0, 2 * kGridPi, 0, 0.04},
      {10.0, 3.0, 0.0, 2 * kGridPi, 0.0, 2 * kGridPi, 0, 0.01},
      {10.0, 3.0, 0.0, 2 * kGridPi, 0.0, 2 * kGridPi, 0, 0.0025},
      {4.0, 1.0, -kGridPi, kGridPi, 0.0, 2 * kGridPi, 0, 0.003},
      {20.0, 2.0, 0.0, kGridPi / 2, 0.0, kGridPi / 2, -1, 0.01},
      {6.0, 2.0, 0.5, 3.0, 0.0, 2 * kGridPi, 1, 0.02},
  };
  int64_t allNow = 0, allThen = 0;
  for (const auto& row : rows) {
    const double R = row.R, rho = row.rho, h = row.deviation;
    SCOPED_TRACE(testing::Message() << "radii " << R << ", " << rho << ", tube angles " << row.uLow
                                    << ".." << row.uHigh << ", deviation " << h);
    const KvGeTorus torus(R, rho, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                          KvGeVector3d(1, 0, 0), 0.0, 2 * kGridPi, 0.0, 2 * kGridPi);
    const auto distance = [&](const KvGePoint3d& p) {
      return std::fabs(std::hypot(std::hypot(p.x, p.y) - R, p.z) - rho);
    };
    const auto leafStrays = [&](const wrGridCell& c) {
      const KvGePoint3d p[4] = {torus.evalPoint(KvGePoint2d(c.uMin, c.vMin)),
                                torus.evalPoint(KvGePoint2d(c.uMax, c.vMin)),
                                torus.evalPoint(KvGePoint2d(c.uMin, c.vMax)),
                                torus.evalPoint(KvGePoint2d(c.uMax, c.vMax))};
      return cellStraysOnGrid(p, distance);
    };
    // The triangles of the tree's leaves, with the points of finer neighbours on their sides.
    const auto trianglesOf = [&](wrParamGrid& grid) {
      wrParamDomain domain;
      domain.closedU = domain.closedV = true;
      domain.uPeriod = domain.vPeriod = 2 * kGridPi;
      grid.domain = &domain;
      grid.propagateTJunctions();
      KvArray<int32_t> faces;
      KvArray<wrLoopVertex> vertices;
      EXPECT_TRUE(grid.tessellate(faces, vertices, {}, nullptr));
      grid.domain = nullptr;
      int64_t triangles = 0;
      for (int32_t at = 0; at < faces.length(); at += faces[at] + 1)
        triangles += faces[at] - 2;
      return triangles;
    };
    wrDrawContext context;
    context.deviation = h;
    context.maxEdgeLength = 0.0;
    wrParamGrid grid;
    grid.surface = &torus;
    KvArray<int8_t> record;
    grid.build(gridRange(row.uLow, row.uHigh), gridRange(row.vLow, row.vHigh), &context,
               row.presplit, nullptr, nullptr, &record);
    expectSoundTree(grid);
    ASSERT_GE(record.length(), 2);
    EXPECT_LT(record[1], 0);
    const int32_t nu = record[0], nv = -record[1];
    // The tube's spans the bands divide: the quarters of its pre-split, else its whole range.
    const int32_t spans = row.presplit == 0 ? 4 : 1;
    const double spanU = (row.uHigh - row.uLow) / spans;
    const double spanV = (row.vHigh - row.vLow) / (row.presplit == 1 ? 4 : 1);
    const double step = spanU / nu;
    const std::vector<double> width =
        bandWidthsOfLeaves(grid, row.uLow, step, spans * nu, h, leafStrays);
    // The loops along the ends of the tube's range are chords bent by half the deviation: the
    // end bands hold the deviation as pieces that wide as well.
    const auto rimChord = [&](double u) {
      return std::min(kGridPi / 4, 2 * std::acos(1 - 0.5 * h / (R + rho * std::cos(u))));
    };
    EXPECT_LE(torusTrapezoidStrays(R, rho, row.uLow, row.uLow + step, rimChord(row.uLow)), h);
    EXPECT_LE(torusTrapezoidStrays(R, rho, row.uHigh - step, row.uHigh, rimChord(row.uHigh)), h);
    for (int32_t i = 0; i < spans * nu; ++i) {
      const double u0 = row.uLow + i * step, u1 = u0 + step;
      ASSERT_GT(width[size_t(i)], 0.0);
      const int64_t pieces = std::llround(spanV / width[size_t(i)]);
      ASSERT_EQ(pieces % nv, 0) << "band " << i;
      ASSERT_TRUE(std::has_single_bit(uint64_t(pieces / nv))) << "band " << i;
      if (pieces > nv)
        EXPECT_GT(torusTrapezoidStrays(R, rho, u0, u1, 2 * width[size_t(i)]), h) << "band " << i;
    }
    // Every cut of the same kind, by the cell's closed form: for each count of bands in a span,
    // each band's least count of pieces that holds, then the cut's count rounded up to it by
    // halvings within the depth the tree leaves them.
    const auto levelsOf = [](int64_t n) { return int32_t(std::bit_width(uint64_t(n))) - 1; };
    const int32_t levelsLeft = wrParamGrid::kMaxDepth - (row.presplit >= 0 ? 2 : 0);
    const int32_t leastV = int32_t(std::ceil(spanV / (kGridPi / 2) - 1e-12));
    int64_t fewest = std::numeric_limits<int64_t>::max();
    for (int32_t cu = 1; cu <= kMostExactPieces; ++cu) {
      const double cutStep = spanU / cu;
      std::vector<int64_t> needs(size_t(spans * cu), 0);
      bool holds = true;
      for (int32_t i = 0; i < spans * cu && holds; ++i) {
        const double u0 = row.uLow + i * cutStep, u1 = row.uLow + (i + 1) * cutStep;
        int64_t low = leastV, high = int64_t(kMostExactPieces) << levelsLeft;
        holds = wrTorusCellSag(R, rho, u0, u1, spanV / double(high)) <= h;
        if (i == 0) holds = holds && wrTorusCellSag(R, rho, u0, u1, rimChord(u0)) <= h;
        if (i + 1 == spans * cu) holds = holds && wrTorusCellSag(R, rho, u0, u1, rimChord(u1)) <= h;
        while (holds && low < high) {
          const int64_t middle = (low + high) / 2;
          if (wrTorusCellSag(R, rho, u0, u1, spanV / double(middle)) <= h)
            high = middle;
          else
            low = middle + 1;
        }
        needs[size_t(i)] = low;
      }
      if (!holds) continue;
      for (int64_t cv = leastV; cv <= kMostExactPieces; ++cv) {
        const int32_t budget = levelsLeft - levelsOf(cu) - levelsOf(cv);
        int64_t count = 0, before = -1;
        bool fits = budget >= 0;
        for (int32_t i = 0; i < spans * cu && fits; ++i) {
          int32_t k = 0;
          while ((cv << k) < needs[size_t(i)])
            ++k;
          fits = k <= budget;
          count += 2 * (cv << k) + (before < 0 ? 0 : std::llabs((cv << k) - before));
          before = cv << k;
        }
        if (fits) fewest = std::min(fewest, count);
      }
    }
    int64_t counted = 0, previous = -1;
    for (int32_t i = 0; i < spans * nu; ++i) {
      const int64_t pieces = std::llround(spanV / width[size_t(i)]);
      counted += 2 * pieces + (previous < 0 ? 0 : std::llabs(pieces - previous));
      previous = pieces;
    }
    EXPECT_EQ(counted, fewest);
    // The rule before: the odd first cuts, then each cell halved while its own test asks.
    const wrCellBox quarter = grid.cells[row.presplit >= 0 ? 3 : 0].box();
    const KvGeParamInterval wholeU = gridRange(row.uLow, row.uHigh);
    const KvGeParamInterval wholeV = gridRange(row.vLow, row.vHigh);
    const KvGeParamInterval firstU =
        row.presplit == 0 ? gridRange(quarter.uMin, quarter.uMax) : wholeU;
    const KvGeParamInterval firstV =
        row.presplit == 1 ? gridRange(quarter.vMin, quarter.vMax) : wholeV;
    KvArray<int8_t> oddCut;
    for (int32_t d = 0; d < 2; ++d)
      oddCut.pushBack(int8_t(d == row.presplit ? wrOddPieceFactor(&torus, firstU, firstV, d, h)
                                               : wrOddPieceFactor(&torus, wholeU, wholeV, d, h)));
    wrParamGrid before;
    before.surface = &torus;
    before.build(wholeU, wholeV, &context, row.presplit, nullptr, nullptr, nullptr, &oddCut);
    double beforeStrays = 0.0;
    for (const wrGridCell& c : before.cells)
      if (c.isLeaf()) beforeStrays = std::max(beforeStrays, leafStrays(c));
    EXPECT_LE(beforeStrays, h);
    const int64_t now = trianglesOf(grid), then = trianglesOf(before);
    EXPECT_LE(now, then);
    allNow += now;
    allThen += then;
  }
  EXPECT_LT(allNow, allThen);
}

// A cone's face, straight along its lines, is one row of equal pieces around: the fewest that
// hold the deviation where the cone is widest, as one piece fewer in each quarter would not.
TEST(WrParamGridBuild, AConeTakesTheFewestPiecesAroundThatHoldTheDeviation) {
  const struct {
    double baseRadius, cosine, sine, uHigh, deviation;
  } rows[] = {{5.0, 0.8, 0.6, 4.0, 0.01},
              {5.0, 0.8, 0.6, 4.0, 0.002},
              {2.0, 0.6, 0.8, 1.0, 0.05},
              {1.0, 0.96, 0.28, 10.0, 0.004},
              {20.0, 0.28, 0.96, 3.0, 0.03}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "base radius " << row.baseRadius << ", sine " << row.sine
                                    << ", deviation " << row.deviation);
    const double h = row.deviation;
    const KvGeCone cone(row.cosine, row.sine, KvGePoint3d(0, 0, 0), row.baseRadius,
                        KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), gridRange(0.0, row.uHigh),
                        0.0, 2 * kGridPi);
    // The distance from the line of the cone in the point's half-plane through the axis: the
    // lines run through (base radius, 0) in the direction (sine, cosine) of (radius, height).
    const auto distance = [&](const KvGePoint3d& p) {
      return std::fabs((std::hypot(p.x, p.y) - row.baseRadius) * row.cosine - p.z * row.sine);
    };
    const auto strays = [&](double u0, double u1, double v0, double v1) {
      const KvGePoint3d p[4] = {
          cone.evalPoint(KvGePoint2d(u0, v0)), cone.evalPoint(KvGePoint2d(u1, v0)),
          cone.evalPoint(KvGePoint2d(u0, v1)), cone.evalPoint(KvGePoint2d(u1, v1))};
      return cellStraysOnGrid(p, distance);
    };
    wrDrawContext context;
    context.deviation = h;
    context.maxEdgeLength = 0.0;
    wrParamGrid grid;
    grid.surface = &cone;
    grid.build(gridRange(0.0, row.uHigh), gridRange(0, 2 * kGridPi), &context, 1, nullptr, nullptr);
    expectSoundTree(grid);
    int32_t leaves = 0;
    double step = 0.0;
    for (const wrGridCell& c : grid.cells) {
      if (!c.isLeaf()) continue;
      ++leaves;
      if (step == 0.0) step = c.vMax - c.vMin;
      EXPECT_NEAR(c.vMax - c.vMin, step, 1e-12);
      EXPECT_EQ(c.uMax - c.uMin, row.uHigh);  // the lines are straight
      EXPECT_LE(strays(c.uMin, c.uMax, c.vMin, c.vMax), h * (1 + 1e-9));
    }
    ASSERT_EQ(leaves % 4, 0);
    const int32_t perQuarter = leaves / 4;
    EXPECT_NEAR(step * perQuarter, kGridPi / 2, 1e-12);
    ASSERT_GT(perQuarter, 1);
    EXPECT_GT(strays(0.0, row.uHigh, 0.0, (kGridPi / 2) / (perQuarter - 1)), h);
  }
}

// Whether two builds made the same cells, split alike, in the same order.
bool sameTree(const wrParamGrid& a, const wrParamGrid& b) {
  if (a.cells.length() != b.cells.length()) return false;
  for (int32_t i = 0; i < a.cells.length(); ++i) {
    const wrGridCell &p = a.cells[i], &q = b.cells[i];
    if (p.splitDir != q.splitDir || p.splitValue != q.splitValue || p.uMin != q.uMin ||
        p.uMax != q.uMax || p.vMin != q.vMin || p.vMax != q.vMax)
      return false;
  }
  return true;
}

// A sphere's or a torus's cut is marked in its record, so that a replay ending anywhere goes on
// to the tree the recorded build made, with the bands halved as the cut asked and not as the
// cells' tests would.
TEST(WrParamGridBuild, ASphereCutReplaysAlikeWhereverItsRecordEnds) {
  const KvGeSphere sphere(10.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kGridPi / 2, kGridPi / 2, 0.0, 2 * kGridPi);
  // A torus's cut is marked alike, its bands through the quarters of a pre-split tube.
  const KvGeTorus torus(10.0, 3.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                        KvGeVector3d(1, 0, 0), 0.0, 2 * kGridPi, 0.0, 2 * kGridPi);
  const struct {
    const KvGeSurface* surface;
    double uLow, uHigh, deviation;
    int32_t presplit;
  } rows[] = {{&sphere, -kGridPi / 2, kGridPi / 2, 0.01, 1},
              {&sphere, 0.4, kGridPi / 2, 0.01, 1},
              {&sphere, -kGridPi / 2, kGridPi / 2, 0.0025, 1},
              {&sphere, -0.3, kGridPi / 2, 0.04, 1},
              {&torus, 0.0, 2 * kGridPi, 0.01, 0},
              {&torus, 0.5, 3.0, 0.005, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << (row.surface == &sphere ? "sphere" : "torus") << ", from "
                                    << row.uLow << ", deviation " << row.deviation);
    wrDrawContext context;
    context.deviation = row.deviation;
    context.maxEdgeLength = 0.0;
    wrParamGrid recorded;
    recorded.surface = row.surface;
    KvArray<int8_t> splits;
    recorded.build(gridRange(row.uLow, row.uHigh), gridRange(0, 2 * kGridPi), &context,
                   row.presplit, nullptr, nullptr, &splits);
    ASSERT_GT(splits.length(), 2);
    EXPECT_LT(splits[1], 0);
    // Cells halved for their band's sake and cells left whole both take an entry.
    int32_t halved = 0;
    for (int32_t i = 2; i < splits.length(); ++i)
      halved += splits[i] == 1;
    EXPECT_GT(halved, 0);
    for (const int32_t kept : {splits.length(), splits.length() / 2, 3, 2}) {
      SCOPED_TRACE(kept);
      KvArray<int8_t> part;
      for (int32_t i = 0; i < kept; ++i)
        part.pushBack(splits[i]);
      FixedDeviation asked(row.deviation);
      wrParamGrid again;
      again.surface = row.surface;
      again.build(gridRange(row.uLow, row.uHigh), gridRange(0, 2 * kGridPi), &context,
                  row.presplit, &asked, nullptr, nullptr, &part);
      EXPECT_TRUE(sameTree(recorded, again));
      if (kept == splits.length()) EXPECT_EQ(asked.asked, 0);
    }
  }
}

TEST(WrParamGridBuild, ARecordedBuildReplaysToTheSameTreeWithoutTestingCells) {
  const KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          0.0, 2 * kGridPi, -kGridPi / 2, kGridPi / 2);
  wrDrawContext context;
  context.maxEdgeLength = 0.0;
  for (const int32_t presplit : {-1, 0, 1}) {
    SCOPED_TRACE(presplit);
    FixedDeviation tested(0.01);
    wrParamGrid recorded;
    recorded.surface = &sphere;
    KvArray<int8_t> splits;
    recorded.build(gridRange(0.3, 2 * kGridPi), gridRange(-1.2, 1.5), &context, presplit, &tested,
                   nullptr, &splits);
    ASSERT_GT(recorded.cells.length(), 16);
    // The two odd factors the directions are first cut by, then one entry per cell tested: each
    // asks the deviation once, as the factors did.
    EXPECT_EQ(splits.length(), 2 + tested.asked - 1);

    FixedDeviation replayed(0.01);
    wrParamGrid again;
    again.surface = &sphere;
    again.build(gridRange(0.3, 2 * kGridPi), gridRange(-1.2, 1.5), &context, presplit, &replayed,
                nullptr, nullptr, &splits);
    EXPECT_TRUE(sameTree(recorded, again));
    EXPECT_EQ(replayed.asked, 0);

    // A record that ends early leaves the rest of the cells to be tested: the same tree still.
    KvArray<int8_t> half;
    for (int32_t i = 0; i < splits.length() / 2; ++i)
      half.pushBack(splits[i]);
    FixedDeviation rest(0.01);
    wrParamGrid finished;
    finished.surface = &sphere;
    finished.build(gridRange(0.3, 2 * kGridPi), gridRange(-1.2, 1.5), &context, presplit, &rest,
                   nullptr, nullptr, &half);
    EXPECT_TRUE(sameTree(recorded, finished));
    EXPECT_GT(rest.asked, 0);
    expectSoundTree(finished);
  }
}

TEST(WrParamGridSplit, RefusedNearTheBounds) {
  const struct {
    int32_t dir;
    double value;
    bool accepted;
  } rows[] = {{0, 1 + 5e-11, false}, {0, 3 - 5e-11, false}, {0, 2, true},
              {1, 5e-11, false},     {1, 1 - 5e-11, false}, {1, 0.5, true},
              {0, NAN, false},       {2, 2, false},         {0, 1 + 1e-9, true}};
  for (const auto& row : rows) {
    wrParamGrid grid;
    grid.build(gridRange(1, 3), gridRange(0, 1), nullptr, -1, nullptr, nullptr);
    const int32_t child = grid.splitCell(0, row.dir, row.value);
    EXPECT_EQ(child >= 0, row.accepted) << row.dir << " " << row.value;
    EXPECT_EQ(grid.cells.length(), row.accepted ? 3 : 1);
    EXPECT_EQ(grid.points.length(), row.accepted ? 6 : 4);
    EXPECT_EQ(grid.cells[0].isLeaf(), !row.accepted);
    if (row.accepted) expectSoundTree(grid);
  }
}

TEST(WrParamGridTJunctions, NeighbourOfASplitHalfGetsTheLineEnd) {
  wrParamGrid grid;
  grid.build(gridRange(0, 1), gridRange(0, 1), nullptr, -1, nullptr, nullptr);
  ASSERT_EQ(grid.splitCell(0, 0, 0.5), 1);
  ASSERT_EQ(grid.splitCell(2, 1, 0.25), 3);
  grid.propagateTJunctions();
  const wrGridCell& left = grid.cells[1];
  ASSERT_EQ(left.tJunctions.length(), 1);
  EXPECT_EQ(left.tJunctions[0].u, 0.5);
  EXPECT_EQ(left.tJunctions[0].v, 0.25);
  // The index of the split line's end among the tree's points.
  const int32_t index = left.tJunctions[0].vertexIndex;
  ASSERT_GE(index, 0);
  EXPECT_TRUE(grid.points[index].isEqualTo(KvGePoint2d(0.5, 0.25)));
  EXPECT_EQ(grid.cells[3].tJunctions.length(), 0);
  EXPECT_EQ(grid.cells[4].tJunctions.length(), 0);

  // The root's own split line is never handed on.
  wrParamGrid single;
  single.build(gridRange(0, 1), gridRange(0, 1), nullptr, -1, nullptr, nullptr);
  single.splitCell(0, 1, 0.5);
  single.propagateTJunctions();
  for (const wrGridCell& c : single.cells)
    EXPECT_EQ(c.tJunctions.length(), 0);
}

TEST(WrParamGridTJunctions, FullPeriodCarriesTheEndAcrossTheSeam) {
  wrParamDomain domain;
  domain.closedU = true;
  domain.uLower = 0, domain.uUpper = 2 * kGridPi, domain.uPeriod = 2 * kGridPi;
  for (const bool fullPeriod : {true, false}) {
    wrParamGrid grid;
    grid.domain = &domain;
    grid.build(gridRange(0, fullPeriod ? 2 * kGridPi : 6.0), gridRange(0, 1), nullptr, -1, nullptr,
               nullptr);
    ASSERT_EQ(grid.splitCell(0, 0, 2.0), 1);
    ASSERT_EQ(grid.splitCell(1, 1, 0.5), 3);  // the left part, starting on the seam
    grid.propagateTJunctions();
    const wrGridCell& right = grid.cells[2];
    ASSERT_EQ(right.tJunctions.length(), fullPeriod ? 2 : 1);
    // The line's start, moved across the seam without an index, comes first.
    const wrLoopVertex& inner = right.tJunctions[fullPeriod ? 1 : 0];
    EXPECT_EQ(inner.u, 2.0);  // the end on the inner line keeps its index
    EXPECT_EQ(inner.v, 0.5);
    ASSERT_GE(inner.vertexIndex, 0);
    EXPECT_TRUE(grid.points[inner.vertexIndex].isEqualTo(KvGePoint2d(2.0, 0.5)));
    if (fullPeriod) {
      EXPECT_EQ(right.tJunctions[0].u, 2 * kGridPi);
      EXPECT_EQ(right.tJunctions[0].v, 0.5);
      EXPECT_EQ(right.tJunctions[0].vertexIndex, -1);
    }
  }
}

TEST(WrParamGridTJunctions, UnevenDeepTreeGivesEachLineEndToOneLeafSide) {
  wrParamDomain domain;
  domain.closedV = true;
  domain.vLower = 0, domain.vUpper = 2 * kGridPi, domain.vPeriod = 2 * kGridPi;
  wrParamGrid grid;
  grid.domain = &domain;
  grid.build(gridRange(0, 3), gridRange(0, 2 * kGridPi), nullptr, -1, nullptr, nullptr);
  std::mt19937 random(5);
  for (int i = 0; i < 6000; ++i) {
    const int32_t index = int32_t(random() % uint32_t(grid.cells.length()));
    const wrGridCell c = grid.cells[index];
    const int32_t dir = int32_t(random() % 2);
    grid.splitCell(index, dir, dir == 0 ? (c.uMin + c.uMax) / 2 : (c.vMin + c.vMax) / 2);
  }
  expectSoundTree(grid);
  grid.propagateTJunctions();
  int32_t splitCells = 0, points = 0;
  for (int32_t i = 0; i < grid.cells.length(); ++i) {
    const wrGridCell& c = grid.cells[i];
    if (!c.isLeaf()) {
      splitCells += i > 0;
      continue;
    }
    for (const wrLoopVertex& t : c.tJunctions) {
      ++points;
      const int code = wrBoxSideCode(c.box(), t.u, t.v);
      EXPECT_TRUE(code == 1 || code == 2 || code == 4 || code == 8) << code;
    }
  }
  EXPECT_GT(points, splitCells / 4);
  EXPECT_LE(points, 2 * splitCells);
}

TEST(WrParamGridTJunctions, AWalkFromTheStartCellGivesTheLeavesWhatOneFromTheRootGives) {
  // An uneven tree over a domain closed in v; points on the sides and split lines of its cells,
  // moved across the seam, a little off the lines and right on the root's sides, each handed out
  // by a walk from the root and by one from its start cell: every leaf gets the same points in
  // the same order.
  wrParamDomain domain;
  domain.closedV = true;
  domain.vLower = 0, domain.vUpper = 2 * kGridPi, domain.vPeriod = 2 * kGridPi;
  wrParamGrid fromRoot;
  fromRoot.domain = &domain;
  fromRoot.build(gridRange(0, 3), gridRange(0, 2 * kGridPi), nullptr, -1, nullptr, nullptr);
  std::mt19937 random(9);
  for (int i = 0; i < 3000; ++i) {
    const int32_t index = int32_t(random() % uint32_t(fromRoot.cells.length()));
    const wrGridCell c = fromRoot.cells[index];
    const int32_t dir = int32_t(random() % 2);
    fromRoot.splitCell(index, dir, dir == 0 ? (c.uMin + c.uMax) / 2 : (c.vMin + c.vMax) / 2);
  }
  wrParamGrid fromStart = fromRoot;
  int32_t startsBelowRoot = 0;
  for (int32_t i = 0; i < fromRoot.cells.length(); ++i) {
    const wrGridCell c = fromRoot.cells[i];
    const double offsets[] = {0.0, 0.5e-10, -2e-10, 1e-9};
    const double off = offsets[random() % 4];
    const wrLoopVertex points[] = {
        gridVertex(c.uMin + off, (c.vMin + c.vMax) / 2), gridVertex(c.uMax, c.vMin + off),
        gridVertex((c.uMin + c.uMax) / 2, c.vMax - off), gridVertex(c.uMin, c.vMin),
        gridVertex(c.isLeaf() ? c.uMax : c.splitValue, c.isLeaf() ? c.vMax : c.vMin),
    };
    for (const wrLoopVertex& p : points) {
      const int32_t skip = random() % 3 == 0 ? -1 : (c.isLeaf() ? i : c.child0);
      const int32_t start = fromStart.tJunctionWalkStart(p, i);
      startsBelowRoot += start > 0;
      fromRoot.insertTJunction(p, skip, 0);
      fromStart.insertTJunction(p, skip, start);
    }
  }
  EXPECT_GT(startsBelowRoot, fromRoot.cells.length());
  int32_t handedOut = 0;
  for (int32_t i = 0; i < fromRoot.cells.length(); ++i) {
    const KvArray<wrLoopVertex>& a = fromRoot.cells[i].tJunctions;
    const KvArray<wrLoopVertex>& b = fromStart.cells[i].tJunctions;
    ASSERT_EQ(a.length(), b.length()) << i;
    handedOut += a.length();
    for (int32_t k = 0; k < a.length(); ++k)
      EXPECT_TRUE(a[k].u == b[k].u && a[k].v == b[k].v) << i << " " << k;
  }
  EXPECT_GT(handedOut, fromRoot.cells.length());
}

TEST(WrParamGridBuild, HostileRangesAndLimitsStayBounded) {
  const KvGePlane plane = gridPlane();
  const KvGeCylinder cylinder = gridCylinder(1.0);
  const KvGeSphere sphere(10.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kGridPi / 2, kGridPi / 2, 0.0, 2 * kGridPi);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const KvGeSurface* surface;
    double u0, u1, v0, v1;
    double maxEdge, deviation;
    int32_t preSplit;
    int32_t expectedCells;  // -1: any count within the depth limit
  } rows[] = {
      {&plane, 0, 1000, 0, 1000, 0.0, 0.0, -1, 1},    // no length limit on a plane: one cell
      {&plane, 0, 1000, 0, 1000, 1e-300, 0.0, 0, 7},  // nor with a length below the zero test
      {&plane, nan, 1, 0, 1, 1e-6, 0.0, 0, 1},        // the pre-split refuses a NaN middle
      {&plane, 0, 1, nan, nan, 1e-6, 0.0, -1, 1},
      {&plane, -inf, inf, 0, 1, 1e-6, 0.0, -1, 1},
      {&plane, -1e300, 1e300, 0, 1, 1e-6, 0.0, -1, 1},  // the surfaces answer nothing there
      {&cylinder, 0, 1, 0, 2 * kGridPi, 0.0, 0.0, 1, -1},
      {&cylinder, 0, 1, 0, 2 * kGridPi, 0.0, nan, 1, 7},
      {&cylinder, 0, 0, 0, 0, 1e-6, 0.0, 0, 1},  // an empty range cannot be split
      // A sphere's cut: no count holds a deviation this fine, nor one that is no number; past the
      // poles, a sliver of latitude, and a length limit that halves the cut's cells further.
      {&sphere, -kGridPi / 2, kGridPi / 2, 0, 2 * kGridPi, 0.0, 1e-12, 1, -1},
      {&sphere, -kGridPi / 2, kGridPi / 2, 0, 2 * kGridPi, 0.0, nan, 1, 7},
      {&sphere, -3, 3, 0, 2 * kGridPi, 0.0, 0.01, 1, -1},
      {&sphere, 0.1, 0.1 + 1e-12, 0, 2 * kGridPi, 0.0, 0.01, 1, -1},
      {&sphere, -kGridPi / 2, kGridPi / 2, 0, 2 * kGridPi, 0.3, 0.01, 1, -1},
      {&sphere, -kGridPi / 2, kGridPi / 2, 0, 1e-9, 0.0, 0.01, -1, -1},
  };
  for (const auto& row : rows) {
    wrDrawContext context;
    context.maxEdgeLength = row.maxEdge;
    context.deviation = row.deviation;
    for (const double period : {0.0, -1.0, nan, 2 * kGridPi}) {
      wrParamDomain domain;
      domain.closedU = domain.closedV = true;
      domain.uPeriod = domain.vPeriod = period;
      wrParamGrid grid;
      grid.surface = row.surface;
      grid.domain = &domain;
      grid.build(gridRange(row.u0, row.u1), gridRange(row.v0, row.v1), &context, row.preSplit,
                 nullptr, nullptr);
      grid.propagateTJunctions();
      if (row.expectedCells >= 0) EXPECT_EQ(grid.cells.length(), row.expectedCells) << row.u0;
      // Where both directions bend, each first cut leaves up to twice as many pieces as the
      // levels it counts for: the bound the build states.
      const int32_t most = 1 << (wrParamGrid::kMaxDepth + (row.surface == &sphere ? 3 : 1));
      EXPECT_LT(grid.cells.length(), most) << row.u0;
      size_t tPoints = 0;
      for (const wrGridCell& c : grid.cells) {
        EXPECT_LE(c.countedDepth(), wrParamGrid::kMaxDepth);
        tPoints += size_t(c.tJunctions.length());
      }
      EXPECT_LE(tPoints, size_t(2 * grid.cells.length()));
    }
  }
}

TEST(WrParamGridLeafAt, FindsTheLeafHoldingThePointAgainstAWalkOverAllLeaves) {
  wrParamGrid grid;
  grid.build(gridRange(0, 4), gridRange(0, 2), nullptr, -1, nullptr, nullptr);
  // An uneven tree: quarters in u, the second quarter split in v, its upper half again in u.
  const int32_t half = grid.splitCell(0, 0, 2.0);
  const int32_t quarter = grid.splitCell(half, 0, 1.0);
  const int32_t tall = grid.splitCell(quarter + 1, 1, 1.0);
  grid.splitCell(tall + 1, 0, 1.5);
  grid.splitCell(half + 1, 0, 3.0);
  expectSoundTree(grid);
  // The leaf whose box holds the point, lower bounds closed and upper ones open, found by a walk
  // over every leaf; a point on the box's far sides or beyond it belongs to the nearest leaf.
  auto byWalk = [&](double u, double v) {
    u = std::clamp(u, 0.0, 4.0 - 1e-12);
    v = std::clamp(v, 0.0, 2.0 - 1e-12);
    for (int32_t i = 0; i < grid.cells.length(); ++i) {
      const wrGridCell& c = grid.cells[i];
      if (c.isLeaf() && u >= c.uMin && u < c.uMax && v >= c.vMin && v < c.vMax) return i;
    }
    return -1;
  };
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(-1.0, 5.0), v(-1.0, 3.0);
  for (int32_t k = 0; k < 400; ++k) {
    const double pu = u(random), pv = v(random);
    EXPECT_EQ(grid.leafAt(pu, pv), byWalk(pu, pv)) << pu << " " << pv;
  }
  const struct {
    double u, v;
  } edges[] = {{1.5, 1.0}, {1.0, 0.5}, {2.0, 2.0}, {4.0, 0.0}, {3.0, 1.999}};
  for (const auto& p : edges)
    EXPECT_EQ(grid.leafAt(p.u, p.v), byWalk(p.u, p.v)) << p.u << " " << p.v;
  EXPECT_EQ(grid.leafAt(NAN, 1.0), -1);
  EXPECT_EQ(grid.leafAt(1.0, NAN), -1);
  wrParamGrid empty;
  EXPECT_EQ(empty.leafAt(0.0, 0.0), -1);
}

TEST(WrParamGridBuild, RefinesTheUpperHalfFirstAndStopsWhenAPreSplitIsRefused) {
  const KvGePlane plane = gridPlane();
  wrDrawContext fine;
  fine.maxEdgeLength = 0.3;
  {
    // Every cell of this plane is too long: the halves of the root are refined upper one first.
    wrParamGrid grid;
    grid.surface = &plane;
    grid.build(gridRange(0, 2), gridRange(0, 1), &fine, -1, nullptr, nullptr);
    ASSERT_GT(grid.cells.length(), 6);
    expectSoundTree(grid);
    EXPECT_EQ(grid.cells[1].parent, 0);
    EXPECT_EQ(grid.cells[3].parent, 2);
    EXPECT_EQ(grid.cells[4].parent, 2);
  }
  {
    // The middle of [0, 3e-10] may be cut, its lower quarter not: the tree keeps the first cut
    // and is refined no further, though its cells are longer than the limit along v.
    wrParamGrid grid;
    grid.surface = &plane;
    grid.build(gridRange(0, 3e-10), gridRange(0, 1), &fine, 0, nullptr, nullptr);
    ASSERT_EQ(grid.cells.length(), 3);
    EXPECT_TRUE(grid.cells[1].isLeaf());
    EXPECT_TRUE(grid.cells[2].isLeaf());
    EXPECT_EQ(grid.cells[0].splitValue, 1.5e-10);
  }
}

}  // namespace wrparamgridtest
