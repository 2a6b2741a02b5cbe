// The grid strokes of a face: the inside pieces of its subdivision lines, an extra line through
// loops that no grid line meets, the knot lines of NURBS faces, and the ordering and cleaning of
// each direction's strokes.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "KvGeExtents2d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "wrDrawContext.h"
#include "wrFaceTessellator.h"
#include "wrGridLineSet.h"
#include "wrNurbSurface.h"
#include "wrTestAdapters.h"

namespace wrgridstrokestest {

namespace {

// A plane whose subdivision grid the test sets; its grid strokes are the shared ones.
class StrokePlane : public wrtest::SharedAdapter<KvGePlane> {
 public:
  StrokePlane()
      : wrtest::SharedAdapter<KvGePlane>(
            new KvGePlane(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0))) {}
  bool subdivisionGrid(const KvGeExtents2d*, wrGridLines* g, wrRenderSettings) override {
    *g = grid;
    return false;
  }
  void addGridStrokes(wrFaceTessellator& t, wrGridLineSet& u, wrGridLineSet& v,
                      wrGridEndSet& e) override {
    wrSurfaceImpl::addGridStrokes(t, u, v, e);
  }
  wrGridLines grid;
};

struct StrokeFace {
  explicit StrokeFace(wrSurface* s)
      : tessellator(s, &points, &edges, &nodes),
        uLines(edges, nodes),
        vLines(edges, nodes),
        ends(edges, nodes) {}
  void rect(double u0, double v0, double u1, double v1, bool counterClockwise) {
    stLoop2d& l = tessellator.beginLoop();
    std::vector<KvGePoint2d> p = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    if (!counterClockwise) p = {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};
    for (const KvGePoint2d& q : p)
      l.nodes.pushBack(nodes.allocateNode(q, wrEdgeSample{}));
    l.nodes.pushBack(l.nodes[0]);
    l.flags = counterClockwise ? stLoop2d::kCounterClockwise : stLoop2d::kClockwise;
  }
  KvArray<KvGePoint3d> points;
  wrEdgePool edges;
  wrNodePool nodes;
  wrFaceTessellator tessellator;
  wrGridLineSet uLines, vLines;
  wrGridEndSet ends;
};

// The value of every line of a set (its first stroke's start), u or v.
std::vector<double> lineValues(const wrGridLineSet& set, bool u) {
  std::vector<double> out;
  for (const KvArray<stEdge*>& line : set.lines)
    out.push_back(u ? line[0]->start->uv.x : line[0]->start->uv.y);
  return out;
}

bool hasValue(const std::vector<double>& values, double x) {
  for (double v : values)
    if (std::fabs(v - x) <= 1e-12) return true;
  return false;
}

// A gently twisted strip: u knots 0, 0, 0, 1, 2, 3, 3, 3 (degree 2), v knots 0, 0, 1, 1 (degree 1).
KvGeNurbSurface* twistedStrip() {
  KvArray<KvGePoint3d> points;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 2; ++j)
      points.append(KvGePoint3d(i, j, 0.1 * i * j));
  const double ku[] = {0, 0, 0, 1, 2, 3, 3, 3};
  const double kv[] = {0, 0, 1, 1};
  return new KvGeNurbSurface(2, 1, 0, 0, 5, 2, points, KvArray<double>(),
                             KvGeKnotSequence(ku, 8, 1e-9), KvGeKnotSequence(kv, 4, 1e-9));
}

// A face on another kind through the NURBS form of the strip: its grid is the one the test sets.
class StrokeUnkSurface : public wrUnkSurface {
 public:
  StrokeUnkSurface()
      : wrUnkSurface(new KvGePlane(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)),
                     twistedStrip()) {}
  bool subdivisionGrid(const KvGeExtents2d*, wrGridLines* g, wrRenderSettings) override {
    *g = grid;
    return false;
  }
  wrGridLines grid;
};

}  // namespace

// The form's knots are no lines of the face's own surface: such a face is cut along its
// subdivision grid, as any other kind without knots of its own.
TEST(WrGridStrokes, AFaceThroughANurbsFormIsCutAlongItsSubdivisionGrid) {
  StrokeUnkSurface surface;
  wrDrawContext context;
  context.viewDependent = 0;
  context.splineSubdivisions = 2;
  surface.settings = &context;
  surface.grid.uStart = 0.1;
  surface.grid.uStep = 0.7;
  surface.grid.vStart = 0.1;
  surface.grid.vStep = 0.4;
  StrokeFace f(&surface);
  f.rect(0, 0, 3, 1, true);
  surface.addGridStrokes(f.tessellator, f.uLines, f.vLines, f.ends);
  const std::vector<double> u = lineValues(f.uLines, true);
  ASSERT_EQ(u.size(), 5u);
  for (size_t i = 0; i < u.size(); ++i)
    EXPECT_NEAR(u[i], 0.1 + 0.7 * double(i), 1e-12) << i;
  const std::vector<double> v = lineValues(f.vLines, false);
  ASSERT_EQ(v.size(), 3u);
  for (size_t i = 0; i < v.size(); ++i)
    EXPECT_NEAR(v[i], 0.1 + 0.4 * double(i), 1e-12) << i;
}

TEST(WrGridStrokes, NurbsFaceTakesItsKnotsAndSubdivisions) {
  wrNurbSurface surface(twistedStrip());
  wrDrawContext context;
  context.viewDependent = 0;
  context.splineSubdivisions = 2;
  surface.settings = &context;
  StrokeFace f(&surface);
  f.rect(0, 0, 3, 1, true);
  surface.addGridStrokes(f.tessellator, f.uLines, f.vLines, f.ends);
  // Each line value computed by stepping 1/3 from the knots, as a table of thirds.
  const std::vector<int> uThirds = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<double> u = lineValues(f.uLines, true);
  ASSERT_EQ(u.size(), uThirds.size());
  for (size_t i = 0; i < u.size(); ++i)
    EXPECT_NEAR(u[i], uThirds[i] / 3.0, 1e-12) << i;
  const std::vector<double> v = lineValues(f.vLines, false);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_NEAR(v[0], 1.0 / 3.0, 1e-12);
  EXPECT_NEAR(v[1], 2.0 / 3.0, 1e-12);
  // Each line crosses the rectangle once, from side to side, with both ends on the loop.
  for (const KvArray<stEdge*>& line : f.uLines.lines) {
    ASSERT_EQ(line.length(), 1);
    EXPECT_NEAR(std::fabs(line[0]->end->uv.y - line[0]->start->uv.y), 1.0, 1e-9);
  }
  EXPECT_EQ(f.ends.ends.length(), 2 * (8 + 2));
  for (const stEdge* e : f.ends.loopEdges)
    EXPECT_EQ(e, nullptr);  // the loop was never linked into the graph
}

// With a maximal edge length the knot spans get as many lines as keep neighbouring lines within
// it on the surface, more than the subdivisions alone would give; the knots stay lines and each
// span is divided evenly.
TEST(WrGridStrokes, NurbsKnotLinesKeepToTheEdgeLength) {
  KvGeNurbSurface* nurbs = twistedStrip();
  wrNurbSurface surface(nurbs);
  wrDrawContext context;
  context.viewDependent = 0;
  context.splineSubdivisions = 0;
  context.maxAngle = 0.0;
  context.maxEdgeLength = 0.3;
  surface.settings = &context;
  StrokeFace f(&surface);
  f.rect(0, 0, 3, 1, true);
  surface.addGridStrokes(f.tessellator, f.uLines, f.vLines, f.ends);
  std::vector<double> u = lineValues(f.uLines, true);
  std::vector<double> v = lineValues(f.vLines, false);
  EXPECT_TRUE(hasValue(u, 1.0));
  EXPECT_TRUE(hasValue(u, 2.0));
  ASSERT_GT(u.size(), 2u) << "the subdivisions alone give the two inner knots";
  ASSERT_FALSE(v.empty());
  const double reach = context.maxEdgeLength / std::sqrt(2.0) * 1.02;
  for (std::vector<double>* values : {&u, &v}) {
    const bool alongU = values == &u;
    values->insert(values->begin(), 0.0);
    values->push_back(alongU ? 3.0 : 1.0);
    for (size_t i = 0; i + 1 < values->size(); ++i) {
      const double a = (*values)[i], b = (*values)[i + 1];
      for (double across = 0.0; across <= 1.0 + 1e-12; across += 0.125) {
        const double c = alongU ? across : 3.0 * across;
        const KvGePoint3d p = nurbs->evalPoint(alongU ? KvGePoint2d(a, c) : KvGePoint2d(c, a));
        const KvGePoint3d q = nurbs->evalPoint(alongU ? KvGePoint2d(b, c) : KvGePoint2d(c, b));
        EXPECT_LE(p.distanceTo(q), reach) << (alongU ? "u " : "v ") << a << " to " << b;
      }
    }
    // Within one span the lines are evenly spaced.
    for (size_t i = 0; i + 2 < values->size(); ++i) {
      const double mid = (*values)[i + 1];
      if (std::fabs(mid - std::round(mid)) <= 1e-12) continue;
      EXPECT_NEAR(mid - (*values)[i], (*values)[i + 2] - mid, 1e-9) << i;
    }
  }
}

TEST(WrGridStrokes, LoopBetweenGridLinesGetsALineOfItsOwn) {
  StrokePlane plane;
  plane.grid = {0.5, 0.5, 2.0, 2.0};
  StrokeFace f(&plane);
  f.rect(0, 0, 10, 10, true);
  f.rect(3.1, 3.1, 3.9, 3.9, false);
  plane.addGridStrokes(f.tessellator, f.uLines, f.vLines, f.ends);
  const std::vector<double> u = lineValues(f.uLines, true);
  const std::vector<double> v = lineValues(f.vLines, false);
  // One extra value each way: the u direction takes it.
  EXPECT_TRUE(hasValue(u, 3.5));
  EXPECT_FALSE(hasValue(v, 3.5));
  for (int k = 0; k < 5; ++k) {
    EXPECT_TRUE(hasValue(u, 0.5 + 2 * k)) << k;
    EXPECT_TRUE(hasValue(v, 0.5 + 2 * k)) << k;
  }
  // The extra line is cut by the hole into two strokes.
  for (const KvArray<stEdge*>& line : f.uLines.lines)
    if (std::fabs(line[0]->start->uv.x - 3.5) < 1e-12) EXPECT_EQ(line.length(), 2);
}

TEST(WrGridStrokes, ExtraLinesGoTheWayWithFewerValues) {
  struct Row {
    int uOnlyHoles;  // holes between two u lines that v lines cross
    bool alongV;
  };
  const Row rows[] = {{3, true}, {2, false}};
  for (const Row& r : rows) {
    StrokePlane plane;
    plane.grid = {0.5, 0.5, 2.0, 2.0};
    StrokeFace f(&plane);
    f.rect(0, 0, 10, 10, true);
    const double uHoles[] = {3.1, 5.1, 7.1};
    for (int i = 0; i < r.uOnlyHoles; ++i)
      f.rect(uHoles[i], 1.0, uHoles[i] + 0.8, 3.0, false);
    f.rect(1.0, 5.1, 4.0, 5.9, false);
    f.rect(1.0, 7.1, 4.0, 7.9, false);
    plane.addGridStrokes(f.tessellator, f.uLines, f.vLines, f.ends);
    const std::vector<double> u = lineValues(f.uLines, true);
    const std::vector<double> v = lineValues(f.vLines, false);
    EXPECT_EQ(hasValue(v, 5.5), r.alongV);
    EXPECT_EQ(hasValue(v, 7.5), r.alongV);
    EXPECT_EQ(hasValue(u, 3.5), !r.alongV);
    EXPECT_EQ(hasValue(u, 5.5), !r.alongV);
  }
}

TEST(WrGridStrokes, ZeroStepsGiveNoStrokes) {
  StrokePlane plane;
  plane.grid = {0.0, 0.0, 1e-11, 0.0};
  StrokeFace f(&plane);
  f.rect(0, 0, 10, 10, true);
  f.rect(3.1, 3.1, 3.9, 3.9, false);
  plane.addGridStrokes(f.tessellator, f.uLines, f.vLines, f.ends);
  EXPECT_TRUE(f.uLines.lines.isEmpty());
  EXPECT_TRUE(f.vLines.lines.isEmpty());
  EXPECT_TRUE(f.ends.ends.isEmpty());
}

TEST(WrGridStrokes, SortingOrdersAlongAndAcrossAndDropsShortAndRepeatedStrokes) {
  struct Stroke {
    KvGePoint2d a, b;
    int32_t tag;
  };
  struct Row {
    int32_t direction;
    std::vector<Stroke> in;
    std::vector<int32_t> keptTags;
  };
  const Row rows[] = {
      // Same u within 1e-10: by the lower end's v, whichever end it is.
      {0,
       {{{1, 5}, {1, 6}, 0}, {{1 + 1e-11, 3}, {1 + 1e-11, 2}, 1}, {{0.5, 9}, {0.5, 8}, 2}},
       {2, 1, 0}},
      // A repeat within 1e-6 and a stroke of length 1e-6 go.
      {0, {{{1, 0}, {1, 1}, 0}, {{1, 5e-7}, {1, 1 + 5e-7}, 1}, {{2, 0}, {2, 1e-6}, 2}}, {0}},
      // v strokes: by v, then by the smaller u.
      {1, {{{5, 1}, {4, 1}, 0}, {{3, 1}, {2, 1}, 1}, {{0, 0}, {1, 0}, 2}}, {2, 1, 0}},
      {1, {}, {}},
  };
  for (const Row& r : rows) {
    KvArray<KvGeLineSeg2d> strokes;
    KvArray<KvGeSegmentPair> data;
    for (const Stroke& s : r.in) {
      strokes.pushBack(KvGeLineSeg2d(s.a, s.b));
      data.pushBack({s.tag, 100 + s.tag});
    }
    wrSurfaceImpl::sortAndDedupStrokes(strokes, data, r.direction);
    ASSERT_EQ(strokes.length(), int32_t(r.keptTags.size()));
    ASSERT_EQ(data.length(), strokes.length());
    for (int32_t i = 0; i < strokes.length(); ++i) {
      const int32_t tag = r.keptTags[size_t(i)];
      EXPECT_EQ(data[i].lower, tag);
      EXPECT_EQ(data[i].upper, 100 + tag);
      KvGePoint2d p;
      strokes[i].pointAtStart(p);
      EXPECT_TRUE(p.isEqualTo(r.in[size_t(tag)].a)) << "stroke " << i;
    }
  }
}

TEST(WrGridStrokes, NurbsExtraLinesNeedTheirDirectionsKnotLines) {
  // A single Bezier span in u (no inner knots, so no u lines once the margins are cut) and two
  // spans in v: a hole between two v lines asks for an extra line; in u it would be dropped.
  KvArray<KvGePoint3d> points;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      points.append(KvGePoint3d(i, j, 0.0));
  const double ku[] = {0, 0, 1, 1};
  const double kv[] = {0, 0, 0.5, 1, 1};
  auto* nurbs = new KvGeNurbSurface(1, 1, 0, 0, 2, 3, points, KvArray<double>(),
                                    KvGeKnotSequence(ku, 4, 1e-9), KvGeKnotSequence(kv, 5, 1e-9));
  wrNurbSurface surface(nurbs);
  wrDrawContext context;
  context.viewDependent = 0;
  context.splineSubdivisions = 0;
  surface.settings = &context;
  StrokeFace f(&surface);
  f.rect(0, 0, 1, 1, true);
  f.rect(0.2, 0.6, 0.4, 0.8, false);
  surface.addGridStrokes(f.tessellator, f.uLines, f.vLines, f.ends);
  // v: the inner knot 0.5; the hole [0.6, 0.8] has no v value nearer its middle than 0.5, which
  // lies outside it, so 0.7 joins. u: no knot lines, so the extra u values go nowhere.
  EXPECT_TRUE(f.uLines.lines.isEmpty());
  const std::vector<double> v = lineValues(f.vLines, false);
  EXPECT_TRUE(hasValue(v, 0.5));
  EXPECT_EQ(hasValue(v, 0.7), true);
}

}  // namespace wrgridstrokestest
