#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvGePieceGraph.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbSurface.h"
#include "KvGeTolerance.h"

namespace kvgepiecegraphtest {

namespace {

constexpr double kPgPi = 3.141592653589793;

// Vertices and pieces on the plane z = 0, owned here.
struct PgGraph {
  KvGePlane plane{KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)};
  std::vector<std::unique_ptr<KvGePieceGraphVertex>> vertices;
  std::vector<std::unique_ptr<KvGePieceGraphEdge>> edges;
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;

  KvGePieceGraphVertex* vertex(double x, double y) {
    vertices.push_back(
        std::make_unique<KvGePieceGraphVertex>(int32_t(vertices.size()), KvGePoint3d(x, y, 0)));
    return vertices.back().get();
  }
  KvGePieceGraphEdge* piece(std::unique_ptr<KvGeCurve3d> curve, KvGePieceGraphVertex* a,
                            KvGePieceGraphVertex* b, bool reversed = false) {
    KvGeParamInterval range;
    curve->getInterval(range);
    edges.push_back(std::make_unique<KvGePieceGraphEdge>(
        int32_t(edges.size()), 7, 0, curve.get(), KvGeRange{range.lowerBound, range.upperBound},
        reversed, true));
    curves.push_back(std::move(curve));
    KvGePieceGraphEdge* e = edges.back().get();
    e->start = a;
    e->end = b;
    a->edges.pushBack(e);
    if (b != a) b->edges.pushBack(e);
    return e;
  }
  KvGePieceGraphEdge* segment(KvGePieceGraphVertex* a, KvGePieceGraphVertex* b) {
    return piece(std::make_unique<KvGeLineSeg3d>(a->point, b->point), a, b);
  }
  // The pieces of a split take the old one's place in the list of owned edges.
  void split(KvGePieceGraphEdge* e, double x, KvGePieceGraphVertex* at) {
    KvGePieceGraphEdge::Split parts = e->splitAt(x, 100, 101, at);
    edges.push_back(std::move(parts.first));
    edges.push_back(std::move(parts.second));
  }

  std::vector<KvGePieceGraphVertex*> list() const {
    std::vector<KvGePieceGraphVertex*> out;
    for (const auto& v : vertices)
      out.push_back(v.get());
    return out;
  }
};

// The signed area each loop encloses, from its pieces sampled in walking direction, and a check
// that each loop is closed.
std::vector<double> pgLoopAreas(const std::vector<KvGePieceGraphLoop>& loops) {
  std::vector<double> areas;
  for (const KvGePieceGraphLoop& loop : loops) {
    double area = 0.0;
    for (size_t k = 0; k < loop.size(); ++k) {
      const KvGePieceGraphEdge& e = *loop[k].edge;
      // Walking from start to end along the piece runs from its lower end unless reversed.
      const bool fromUpper = e.reversed != loop[k].backwards;
      auto at = [&](double t) {
        return e.curve->evalPoint(fromUpper ? e.upper - t * (e.upper - e.lower)
                                            : e.lower + t * (e.upper - e.lower));
      };
      const KvGePieceGraphEdge& n = *loop[(k + 1) % loop.size()].edge;
      const bool nextFromUpper = n.reversed != loop[(k + 1) % loop.size()].backwards;
      EXPECT_LT(at(1.0).distanceTo(n.curve->evalPoint(nextFromUpper ? n.upper : n.lower)), 1e-9);
      constexpr int32_t kSteps = 200;
      for (int32_t j = 0; j < kSteps; ++j) {
        const KvGePoint3d p = at(double(j) / kSteps), q = at(double(j + 1) / kSteps);
        area += 0.5 * (p.x * q.y - q.x * p.y);
      }
    }
    areas.push_back(std::round(area * 100) / 100);
  }
  std::sort(areas.begin(), areas.end());
  return areas;
}

}  // namespace

TEST(KvGePieceGraph, FacesCutAlongCurvesGiveTheirLoops) {
  struct Case {
    const char* name;
    std::function<void(PgGraph&)> make;
    std::vector<double> areas;  // the outer boundary walked clockwise among them
    size_t elements;            // loop elements over all loops: each piece once per side
  };
  const Case cases[] = {
      {"no cut",
       [](PgGraph& g) {
         auto *a = g.vertex(0, 0), *b = g.vertex(4, 0), *c = g.vertex(4, 4), *d = g.vertex(0, 4);
         g.segment(a, b), g.segment(b, c), g.segment(c, d), g.segment(d, a);
       },
       {-16, 16},
       8},
      {"diagonal",
       [](PgGraph& g) {
         auto *a = g.vertex(0, 0), *b = g.vertex(4, 0), *c = g.vertex(4, 4), *d = g.vertex(0, 4);
         g.segment(a, b), g.segment(b, c), g.segment(c, d), g.segment(d, a);
         g.segment(a, c);
       },
       {-16, 8, 8},
       10},
      {"two crossing curves split where they cross",
       [](PgGraph& g) {
         auto *a = g.vertex(0, 0), *b = g.vertex(4, 0), *c = g.vertex(4, 4), *d = g.vertex(0, 4);
         g.segment(a, b), g.segment(b, c), g.segment(c, d), g.segment(d, a);
         KvGePieceGraphEdge* ac = g.segment(a, c);
         KvGePieceGraphEdge* bd = g.segment(b, d);
         KvGePieceGraphVertex* m = g.vertex(2, 2);
         KvGeParamInterval i1, i2;
         ac->curve->getInterval(i1);
         bd->curve->getInterval(i2);
         g.split(ac, 0.5 * (i1.lowerBound + i1.upperBound), m);
         g.split(bd, 0.5 * (i2.lowerBound + i2.upperBound), m);
       },
       {-16, 4, 4, 4, 4},
       16},
      {"curve ending inside",
       [](PgGraph& g) {
         auto *a = g.vertex(0, 0), *b = g.vertex(4, 0), *c = g.vertex(4, 4), *d = g.vertex(0, 4);
         g.segment(a, b), g.segment(b, c), g.segment(c, d), g.segment(d, a);
         g.segment(a, g.vertex(2, 1));
       },
       // The dangling piece is walked out and back inside the face's loop: no area of its own.
       {-16, 16},
       10},
      {"arc cut with reversed piece",
       [](PgGraph& g) {
         auto *a = g.vertex(0, 0), *b = g.vertex(4, 0), *c = g.vertex(4, 4), *d = g.vertex(0, 4);
         g.segment(a, b), g.segment(b, c), g.segment(c, d), g.segment(d, a);
         KvGePieceGraphVertex* e = g.vertex(0, 2);
         KvGePieceGraphVertex* f = g.vertex(2, 4);
         // The quarter circle about (0, 4) runs from (0, 2) to (2, 4); the piece walks it back.
         g.piece(std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 4, 0), KvGeVector3d(0, 0, 1),
                                                 KvGeVector3d(1, 0, 0), 2.0, -0.5 * kPgPi, 0.0),
                 f, e, true);
         // The square's sides at e and f are split where the arc meets them.
         KvGePieceGraphEdge* da = g.vertices[3]->edges[1];
         KvGePieceGraphEdge* cd = g.vertices[2]->edges[1];
         KvGeParamInterval i;
         da->curve->getInterval(i);
         g.split(da, 0.5 * (i.lowerBound + i.upperBound), e);
         cd->curve->getInterval(i);
         g.split(cd, 0.5 * (i.lowerBound + i.upperBound), f);
       },
       {-16, std::round(kPgPi * 100) / 100, std::round((16 - kPgPi) * 100) / 100},
       14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PgGraph g;
    c.make(g);
    std::vector<KvGePieceGraphLoop> loops;
    kvgeTraceGraphLoops(kvgeDefaultTolerance, g.list(), g.plane, loops, false);
    EXPECT_EQ(pgLoopAreas(loops), c.areas);
    size_t elements = 0;
    for (const auto& loop : loops)
      elements += loop.size();
    EXPECT_EQ(elements, c.elements);
    // Every piece is walked once each way; a dangling one both ways within one loop.
    for (const auto& e : g.edges) {
      if (e->start == nullptr) continue;
      int32_t forwards = 0, backwards = 0, loopsWith = 0;
      for (const auto& loop : loops) {
        bool here = false;
        for (const auto& el : loop)
          if (el.edge == e.get()) {
            (el.backwards ? backwards : forwards) += 1;
            here = true;
          }
        loopsWith += here ? 1 : 0;
      }
      // Pieces replaced by a split are no longer in their vertices' lists.
      bool live = false;
      for (int32_t i = 0; i < e->start->edges.length(); ++i)
        live = live || e->start->edges[i] == e.get();
      if (!live) continue;
      EXPECT_EQ(forwards, 1) << "piece " << e->index;
      EXPECT_EQ(backwards, 1) << "piece " << e->index;
      const bool dangling = e->end->edges.length() == 1 || e->start->edges.length() == 1;
      EXPECT_EQ(loopsWith, dangling ? 1 : 2) << "piece " << e->index;
    }
    // With the normal reversed every loop runs the other way round.
    std::vector<KvGePieceGraphLoop> flipped;
    kvgeTraceGraphLoops(kvgeDefaultTolerance, g.list(), g.plane, flipped, true);
    std::vector<double> negated = c.areas;
    for (double& a : negated)
      a = -a;
    std::sort(negated.begin(), negated.end());
    EXPECT_EQ(pgLoopAreas(flipped), negated);
  }
}

TEST(KvGePieceGraph, ASeamPieceIsWalkedTwiceEachWayAPlainOneOnce) {
  for (const bool seam : {false, true}) {
    SCOPED_TRACE(seam);
    PgGraph g;
    auto *a = g.vertex(0, 0), *b = g.vertex(4, 0), *c = g.vertex(4, 4), *d = g.vertex(0, 4);
    g.segment(a, b), g.segment(b, c), g.segment(c, d), g.segment(d, a);
    KvGePieceGraphEdge* slit = g.segment(a, g.vertex(2, 1));
    slit->seam = seam;
    std::vector<KvGePieceGraphLoop> loops;
    kvgeTraceGraphLoops(kvgeDefaultTolerance, g.list(), g.plane, loops, false);
    int32_t forwards = 0, backwards = 0;
    for (const auto& loop : loops)
      for (const auto& el : loop)
        if (el.edge == slit) (el.backwards ? backwards : forwards) += 1;
    // Each end of a seam piece starts or continues two walks, of a plain one one walk: a
    // dangling seam is walked out and back within the face's loop and once more on its own.
    EXPECT_EQ(forwards, seam ? 2 : 1);
    EXPECT_EQ(backwards, seam ? 2 : 1);
    ASSERT_EQ(loops.size(), seam ? 3u : 2u);
    EXPECT_EQ(pgLoopAreas(loops), seam ? (std::vector<double>{-16, 0, 16})
                                       : (std::vector<double>{-16, 16}));
    if (seam) {
      const KvGePieceGraphLoop& own = loops.back();
      ASSERT_EQ(own.size(), 2u);
      EXPECT_EQ(own[0].edge, slit);
      EXPECT_FALSE(own[0].backwards);
      EXPECT_EQ(own[1].edge, slit);
      EXPECT_TRUE(own[1].backwards);
    }
  }
}

TEST(KvGePieceGraph, TangentEdgesAreOrderedWhereTheySeparate) {
  // From the origin: a line along +x, a quarter circle leaving along +x and bending up, and a
  // line straight up. Clockwise from the line: up, then the arc just before coming round.
  for (int32_t first = 0; first < 3; ++first) {
    SCOPED_TRACE(first);
    PgGraph g;
    KvGePieceGraphVertex* o = g.vertex(0, 0);
    KvGePieceGraphVertex* x = g.vertex(4, 0);
    KvGePieceGraphVertex* top = g.vertex(2, 2);
    KvGePieceGraphVertex* up = g.vertex(0, 3);
    std::vector<std::function<KvGePieceGraphEdge*()>> makers = {
        [&] { return g.segment(o, x); }, [&] { return g.segment(o, up); },
        [&] {
          return g.piece(
              std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 2, 0), KvGeVector3d(0, 0, 1),
                                              KvGeVector3d(1, 0, 0), 2.0, -0.5 * kPgPi, 0.0),
              o, top);
        }};
    std::vector<KvGePieceGraphEdge*> made(3);
    for (int32_t k = 0; k < 3; ++k)
      made[size_t((first + k) % 3)] = makers[size_t((first + k) % 3)]();
    std::vector<double> angles;
    std::vector<KvGeVector3d> directions;
    kvgeOrderEdgesAtVertex(kvgeDefaultTolerance, *o, g.plane, &angles, &directions, false);
    ASSERT_EQ(o->edges.length(), 3);
    // The cyclic order is line, up, arc whatever the start.
    int32_t at = 0;
    while (o->edges[at] != made[0])
      ++at;
    EXPECT_EQ(o->edges[(at + 1) % 3], made[1]);
    EXPECT_EQ(o->edges[(at + 2) % 3], made[2]);
    EXPECT_TRUE(std::is_sorted(angles.begin(), angles.end()));
    EXPECT_EQ(angles[0], 0.0);
    for (const KvGeVector3d& d : directions)
      EXPECT_NEAR(d.z, 0.0, 1e-12);
  }
}

TEST(KvGePieceGraph, SplitAndDetach) {
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    PgGraph g;
    KvGePieceGraphVertex* a = g.vertex(0, 0);
    KvGePieceGraphVertex* b = g.vertex(10, 0);
    KvGePieceGraphVertex* m = g.vertex(3, 0);
    KvGePieceGraphEdge* e =
        g.piece(std::make_unique<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0)), a, b,
                reversed);
    e->seam = true;
    e->owner = 42;
    // Neighbours cut from the same curve before; the pieces take over the old edge's links.
    KvGePieceGraphEdge before(90, 0, 0, e->curve, KvGeRange{0, 1}, false, false);
    KvGePieceGraphEdge after(91, 0, 0, e->curve, KvGeRange{0, 1}, false, false);
    e->previous = &before;
    e->next = &after;
    KvGeParamInterval range;
    e->curve->getInterval(range);
    const double x = range.lowerBound + 0.3 * (range.upperBound - range.lowerBound);
    EXPECT_TRUE(e->hasRange(KvGeRange{range.lowerBound, range.upperBound}, 0.0));
    EXPECT_FALSE(e->hasRange(KvGeRange{range.lowerBound, x}, 1e-9));
    // Each end may be off by the tolerance itself, not more.
    EXPECT_TRUE(e->hasRange(KvGeRange{range.lowerBound + 0.25, range.upperBound - 0.25}, 0.25));
    EXPECT_FALSE(e->hasRange(KvGeRange{range.lowerBound + 0.25, range.upperBound}, 0.125));
    EXPECT_FALSE(e->hasRange(KvGeRange{range.lowerBound, range.upperBound + 0.25}, 0.125));
    KvGePieceGraphEdge::Split parts = e->splitAt(x, 5, 6, m);
    KvGePieceGraphEdge& first = *parts.first;
    KvGePieceGraphEdge& second = *parts.second;
    // A reversed piece starts at upper: its first part is {x, upper}.
    EXPECT_TRUE(first.hasRange(
        reversed ? KvGeRange{x, range.upperBound} : KvGeRange{range.lowerBound, x}, 0.0));
    EXPECT_TRUE(second.hasRange(
        reversed ? KvGeRange{range.lowerBound, x} : KvGeRange{x, range.upperBound}, 0.0));
    EXPECT_EQ(first.start, a);
    EXPECT_EQ(first.end, m);
    EXPECT_EQ(second.start, m);
    EXPECT_EQ(second.end, b);
    EXPECT_EQ(first.previous, &before);
    EXPECT_EQ(first.next, &second);
    EXPECT_EQ(second.previous, &first);
    EXPECT_EQ(second.next, &after);
    EXPECT_EQ(before.next, nullptr);
    EXPECT_EQ(first.owner, 42);
    EXPECT_EQ(second.owner, 42);
    EXPECT_EQ(first.curve, e->curve);
    EXPECT_EQ(second.curve, e->curve);
    EXPECT_EQ(first.reversed, reversed);
    EXPECT_EQ(first.index, 5);
    EXPECT_EQ(second.index, 6);
    EXPECT_TRUE(first.secondFlag);
    EXPECT_FALSE(second.secondFlag);
    EXPECT_TRUE(first.seam && second.seam);
    EXPECT_EQ(first.tag, 7);
    EXPECT_EQ(second.reversed, reversed);
    ASSERT_EQ(a->edges.length(), 1);
    EXPECT_EQ(a->edges[0], &first);
    ASSERT_EQ(b->edges.length(), 1);
    EXPECT_EQ(b->edges[0], &second);
    EXPECT_EQ(m->edges.length(), 2);
    second.detach();
    EXPECT_EQ(b->edges.length(), 0);
    EXPECT_EQ(m->edges.length(), 1);
    EXPECT_EQ(m->edges[0], &first);
  }
}

TEST(KvGePieceGraph, SignedAngleAndNormals) {
  struct Case {
    KvGeVector3d a, b;
    double angle;
  };
  const KvGeVector3d z(0, 0, 1);
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, 0.5 * kPgPi},   {{1, 0, 0}, {0, -1, 0}, 1.5 * kPgPi},
      {{1, 0, 0}, {-1, 1e-9, 0}, kPgPi},     {{1, 0, 0}, {2, 0, 0}, 0.0},
      {{1, 1, 0}, {-1, 0, 0}, 0.75 * kPgPi}, {{1, 0, 5}, {0, 1, -3}, 0.5 * kPgPi},
  };
  for (const Case& c : cases) {
    // The oracle: the angle of b's projection minus a's, about z.
    const double expected =
        std::fmod(std::atan2(c.b.y, c.b.x) - std::atan2(c.a.y, c.a.x) + 4 * kPgPi, 2 * kPgPi);
    if (c.a.z == 0 && c.b.z == 0) EXPECT_NEAR(expected, c.angle, 1e-8);
    if (c.a.z == 0 && c.b.z == 0)
      EXPECT_NEAR(kvgeSignedAngleAbout(c.a, c.b, z), c.angle, 1e-8);
    else
      EXPECT_NEAR(kvgeSignedAngleAbout(c.a, c.b, z),
                  std::acos(c.a.dotProduct(c.b) / (c.a.length() * c.b.length())), 1e-12);
  }
  KvGePlane plane(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1));
  const KvGeVector3d n =
      kvgeSurfaceNormalAt(plane, kvgeDefaultTolerance, false, KvGePoint3d(3, 4, 1));
  EXPECT_NEAR(n.z, 1.0, 1e-12);
  EXPECT_NEAR(kvgeSurfaceNormalAt(plane, kvgeDefaultTolerance, true, KvGePoint3d(3, 4, 1)).z, -1.0,
              1e-12);
  KvGeSphere sphere(2.0, KvGePoint3d(1, 1, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                    -0.5 * kPgPi, 0.5 * kPgPi, 0.0, 2 * kPgPi);
  // At both poles the normal is the limit of the normals around it, not zero.
  for (const double z : {3.0, -1.0}) {
    const KvGeVector3d pole =
        kvgeSurfaceNormalAt(sphere, kvgeDefaultTolerance, false, KvGePoint3d(1, 1, z));
    EXPECT_NEAR(pole.length(), 1.0, 1e-6);
    const KvGeVector3d outward = KvGePoint3d(1, 1, z) - KvGePoint3d(1, 1, 1);
    EXPECT_NEAR(std::fabs(pole.dotProduct(outward) / 2.0), 1.0, 1e-6);
  }
  // The sphere's NURBS form has poles the evaluation gives no normal at: there the limit
  // normal is taken, of unit length and turned the way the surface's normals around it are.
  const std::unique_ptr<KvGeNurbSurface> spline(
      kvgeSurfaceToNurbs(&sphere, kvgeDefaultTolerance, false));
  ASSERT_NE(spline, nullptr);
  const KvGeVector3d around =
      kvgeSurfaceNormalAt(*spline, kvgeDefaultTolerance, false, KvGePoint3d(3, 1, 1));
  const double orientation = around.x > 0 ? 1.0 : -1.0;
  EXPECT_NEAR(std::fabs(around.x), 1.0, 1e-9);
  for (const double z : {3.0, -1.0}) {
    const KvGeVector3d pole =
        kvgeSurfaceNormalAt(*spline, kvgeDefaultTolerance, false, KvGePoint3d(1, 1, z));
    EXPECT_NEAR(pole.length(), 1.0, 1e-6) << z;
    EXPECT_NEAR(pole.z * (z - 1.0) / 2.0, orientation, 1e-6) << z;
  }
  const KvGeVector3d side =
      kvgeSurfaceNormalAt(sphere, kvgeDefaultTolerance, false, KvGePoint3d(3, 1, 1));
  EXPECT_NEAR(std::fabs(side.x), 1.0, 1e-9);
}

}  // namespace kvgepiecegraphtest
