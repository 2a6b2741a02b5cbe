#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeTolerance.h"
#include "KvGeUvChain.h"
#include "SurfaceEmbeddedGraph.h"

namespace surfaceembeddedgraphtest {

namespace {

constexpr double kSegPi = 3.141592653589793;

KvResult segCodeOf(const KvError& e) {
  const auto& previous = e.context()->previous();
  return previous ? previous->resultCode() : e.resultCode();
}

// A face on the plane z = 0 whose parameters are x and y, so that areas in the parameter space
// are the test's oracle.
struct SegPlan {
  KvGePlane plane{KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)};
  std::vector<std::unique_ptr<KvGeCurve3d>> curves3d;
  std::vector<std::unique_ptr<KvGeCurve2d>> curves2d;
  std::vector<KvGePoint2d> points;
  SurfaceEmbeddedGraph graph;
  // Coedge index -> the coedge's own sampler, start to end along the coedge.
  std::vector<std::function<KvGePoint2d(double)>> samplers;

  SegPlan() {
    graph.setTolerance(1e-10, 1e-7);
    graph.setFace(&plane, false);
  }

  int32_t vertex(double x, double y) {
    points.emplace_back(x, y);
    return graph.addVertex(KvGePoint3d(x, y, 0), 1e-9, int32_t(points.size()) - 1);
  }

  int32_t addEdgeWith(int32_t v0, int32_t v1, std::unique_ptr<KvGeCurve3d> c3,
                      std::unique_ptr<KvGeCurve2d> c2, bool interior, int32_t* coedges) {
    KvGeParamInterval i3, i2;
    c3->getInterval(i3);
    c2->getInterval(i2);
    const double r3[2] = {i3.lowerBound, i3.upperBound};
    const double r2[2] = {i2.lowerBound, i2.upperBound};
    const int32_t e = graph.addEdge(c3.get(), 0, r3, 1e-9, v0, v1, graph.vertices().count);
    const KvGeCurve2d* curve = c2.get();
    const double lo = r2[0], hi = r2[1];
    coedges[0] = graph.addCoedge(e, 0, curve, 0, r2, 100 + int32_t(samplers.size()));
    samplers.push_back([curve, lo, hi](double x) { return curve->evalPoint(lo + x * (hi - lo)); });
    coedges[1] = -1;
    if (interior) {
      coedges[1] = graph.addCoedge(e, 1, curve, SurfaceEmbeddedGraph::kCurveReversed, r2,
                                   100 + int32_t(samplers.size()));
      samplers.push_back(
          [curve, lo, hi](double x) { return curve->evalPoint(hi - x * (hi - lo)); });
    }
    curves3d.push_back(std::move(c3));
    curves2d.push_back(std::move(c2));
    return e;
  }

  // The coedge of side 0 (from v0 to v1); interior edges get the other side too.
  int32_t segment(int32_t v0, int32_t v1, bool interior, int32_t* back = nullptr) {
    const KvGePoint2d a = points[size_t(v0)], b = points[size_t(v1)];
    int32_t c[2];
    addEdgeWith(v0, v1,
                std::make_unique<KvGeLineSeg3d>(KvGePoint3d(a.x, a.y, 0), KvGePoint3d(b.x, b.y, 0)),
                std::make_unique<KvGeLineSeg2d>(a, b), interior, c);
    if (back) *back = c[1];
    return c[0];
  }

  // A full circle through its vertex v (at angle 0), counter-clockwise along side 0.
  int32_t circle(int32_t v, const KvGePoint2d& centre, double radius, bool interior,
                 int32_t* back = nullptr) {
    int32_t c[2];
    addEdgeWith(
        v, v,
        std::make_unique<KvGeCircArc3d>(KvGePoint3d(centre.x, centre.y, 0), KvGeVector3d(0, 0, 1),
                                        KvGeVector3d(1, 0, 0), radius, 0.0, 2 * kSegPi),
        std::make_unique<KvGeCircArc2d>(centre, radius, 0.0, 2 * kSegPi), interior, c);
    if (back) *back = c[1];
    return c[0];
  }

  // An interior counter-clockwise arc from v0 to v1.
  int32_t arc(int32_t v0, int32_t v1, const KvGePoint2d& centre, double radius, double a0,
              double a1) {
    int32_t c[2];
    addEdgeWith(
        v0, v1,
        std::make_unique<KvGeCircArc3d>(KvGePoint3d(centre.x, centre.y, 0), KvGeVector3d(0, 0, 1),
                                        KvGeVector3d(1, 0, 0), radius, a0, a1),
        std::make_unique<KvGeCircArc2d>(centre, radius, a0, a1), true, c);
    return c[0];
  }

  // An existing loop: its coedges in order, each one's sector with the next.
  void loop(const std::vector<int32_t>& coedges) {
    for (size_t i = 0; i < coedges.size(); ++i)
      graph.addSector(coedges[i], coedges[(i + 1) % coedges.size()]);
  }

  // A boundary polygon through new vertices, counter-clockwise for an outer loop.
  std::vector<int32_t> polygon(const std::vector<KvGePoint2d>& corners,
                               std::vector<int32_t>* vertexOut = nullptr) {
    std::vector<int32_t> vs, cs;
    for (const KvGePoint2d& p : corners)
      vs.push_back(vertex(p.x, p.y));
    for (size_t i = 0; i < vs.size(); ++i)
      cs.push_back(segment(vs[i], vs[(i + 1) % vs.size()], false));
    if (vertexOut) *vertexOut = vs;
    return cs;
  }

  // Each face as the sorted signed areas of its loops, checking on the way that every loop is
  // closed in the parameter space and that every coedge lies in exactly one loop.
  std::vector<std::vector<double>> faces() {
    std::vector<int32_t> seen(samplers.size(), 0);
    std::vector<std::vector<double>> out;
    for (int32_t f = 0; f < graph.faceCount(); ++f) {
      std::vector<double> areas;
      for (int32_t l = 0; l < graph.loopCount(f); ++l) {
        const int32_t n = graph.coedgeCount(f, l);
        double area = 0.0;
        for (int32_t k = 0; k < n; ++k) {
          const int32_t c = graph.coedgeIndex(f, l, k);
          const int32_t next = graph.coedgeIndex(f, l, (k + 1) % n);
          ++seen[size_t(c)];
          const auto& s = samplers[size_t(c)];
          EXPECT_LT(s(1.0).distanceTo(samplers[size_t(next)](0.0)), 1e-9)
              << "loop " << l << " of face " << f << " breaks after coedge " << c;
          constexpr int32_t kSteps = 256;
          for (int32_t j = 0; j < kSteps; ++j) {
            const KvGePoint2d p = s(double(j) / kSteps), q = s(double(j + 1) / kSteps);
            area += 0.5 * (p.x * q.y - q.x * p.y);
          }
        }
        areas.push_back(std::round(area * 1e2) / 1e2);
      }
      std::sort(areas.begin(), areas.end());
      out.push_back(areas);
    }
    for (size_t c = 0; c < seen.size(); ++c)
      EXPECT_EQ(seen[c], 1) << "coedge " << c;
    std::sort(out.begin(), out.end());
    return out;
  }

  std::vector<std::vector<int32_t>> faceIndices() const {
    std::vector<std::vector<int32_t>> out;
    for (int32_t f = 0; f < graph.faceCount(); ++f)
      for (int32_t l = 0; l < graph.loopCount(f); ++l) {
        std::vector<int32_t> row{f, l};
        for (int32_t k = 0; k < graph.coedgeCount(f, l); ++k)
          row.push_back(graph.coedgeIndex(f, l, k));
        out.push_back(row);
      }
    return out;
  }
};

double segRound(double a) { return std::round(a * 1e2) / 1e2; }

const std::vector<KvGePoint2d> kSegSquare = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};

}  // namespace

TEST(SurfaceEmbeddedGraph, EachLoopWithoutInteriorEdgesIsAFace) {
  struct Case {
    const char* name;
    std::vector<KvGePoint2d> corners;
    double area;
  };
  const Case cases[] = {
      {"square", kSegSquare, 16.0},
      {"triangle", {{0, 0}, {3, 0}, {0, 2}}, 3.0},
      {"concave", {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}, 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SegPlan plan;
    const std::vector<int32_t> loop = plan.polygon(c.corners);
    plan.loop(loop);
    plan.graph.build();
    ASSERT_EQ(plan.graph.faceCount(), 1);
    ASSERT_EQ(plan.graph.loopCount(0), 1);
    ASSERT_EQ(plan.graph.coedgeCount(0, 0), int32_t(loop.size()));
    // The loop keeps the prescribed order, from its first coedge.
    for (size_t k = 0; k < loop.size(); ++k)
      EXPECT_EQ(plan.graph.coedgeIndex(0, 0, int32_t(k)), loop[k]);
    EXPECT_EQ(plan.faces(), (std::vector<std::vector<double>>{{c.area}}));
  }
}

// Interior edges cutting the square [0, 4]^2; each case lists the faces as the signed areas of
// their loops.
TEST(SurfaceEmbeddedGraph, InteriorEdgesCutTheFace) {
  struct Case {
    const char* name;
    std::function<void(SegPlan&)> make;
    std::vector<std::vector<double>> faces;
  };
  const Case cases[] = {
      {"one edge from side to side",
       [](SegPlan& p) {
         std::vector<int32_t> v;
         v.push_back(p.vertex(0, 0));
         v.push_back(p.vertex(1, 0));
         v.push_back(p.vertex(4, 0));
         v.push_back(p.vertex(4, 4));
         v.push_back(p.vertex(3, 4));
         v.push_back(p.vertex(0, 4));
         std::vector<int32_t> loop;
         for (size_t i = 0; i < v.size(); ++i)
           loop.push_back(p.segment(v[i], v[(i + 1) % v.size()], false));
         p.loop(loop);
         p.segment(v[1], v[4], true);
       },
       {{8.0}, {8.0}}},
      {"diagonal",
       [](SegPlan& p) {
         std::vector<int32_t> v;
         const std::vector<int32_t> loop = p.polygon(kSegSquare, &v);
         p.loop(loop);
         p.segment(v[0], v[2], true);
       },
       {{8.0}, {8.0}}},
      {"dangling edge ending inside",
       [](SegPlan& p) {
         std::vector<int32_t> v;
         const std::vector<int32_t> loop = p.polygon(kSegSquare, &v);
         p.loop(loop);
         const int32_t inside = p.vertex(2, 1.5);
         p.segment(v[0], inside, true);
       },
       {{16.0}}},
      {"three edges meeting inside",
       [](SegPlan& p) {
         std::vector<int32_t> v;
         const std::vector<int32_t> loop = p.polygon(kSegSquare, &v);
         p.loop(loop);
         const int32_t centre = p.vertex(2, 2);
         p.segment(centre, v[0], true);
         p.segment(v[1], centre, true);
         p.segment(centre, v[2], true);
       },
       // Triangles (0,0)-(4,0)-(2,2) and (4,0)-(4,4)-(2,2) of area 4; the rest 8.
       {{4.0}, {4.0}, {8.0}}},
      {"two edges leaving tangentially",
       [](SegPlan& p) {
         // From (0, 2) a straight edge to (4, 2) and a quarter circle to (2, 4) both leave
         // along +x; they separate only as the arc bends away.
         const int32_t v0 = p.vertex(0, 0), v1 = p.vertex(4, 0), v2 = p.vertex(4, 2);
         const int32_t v3 = p.vertex(4, 4), v4 = p.vertex(2, 4), v5 = p.vertex(0, 4);
         const int32_t v6 = p.vertex(0, 2);
         p.loop({p.segment(v0, v1, false), p.segment(v1, v2, false), p.segment(v2, v3, false),
                 p.segment(v3, v4, false), p.segment(v4, v5, false), p.segment(v5, v6, false),
                 p.segment(v6, v0, false)});
         p.segment(v6, v2, true);
         p.arc(v6, v4, KvGePoint2d(0, 4), 2.0, -0.5 * kSegPi, 0.0);
       },
       {{segRound(kSegPi)}, {segRound(8.0 - kSegPi)}, {8.0}}},
      {"hole and island",
       [](SegPlan& p) {
         p.loop(p.polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
         // The hole runs clockwise: the face lies on its left, outside it.
         p.loop(p.polygon({{2, 2}, {2, 4}, {4, 4}, {4, 2}}));
         p.circle(p.vertex(8, 7), KvGePoint2d(7, 7), 1.0, true);
       },
       {{segRound(-kSegPi), -4.0, 100.0}, {segRound(kSegPi)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SegPlan plan;
    c.make(plan);
    plan.graph.build();
    std::vector<std::vector<double>> expected = c.faces;
    for (auto& face : expected)
      std::sort(face.begin(), face.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(plan.faces(), expected);
  }
}

// Islands at seeded random places in a square: every island is its own component, so the faces
// depend on the random relating step, which must give the same answer on every run.
TEST(SurfaceEmbeddedGraph, RestrictedSectorsGiveWayToTheAngularOrder) {
  // Two triangles meet at V0; its two sectors are prescribed crosswise, each triangle's incoming
  // coedge on to the other's outgoing one. Linked as given they make one loop of six; restricted
  // (a vertex with one sector only keeps it), the angles pair each triangle with itself.
  struct Case {
    bool restrict;
    std::vector<int32_t> loopSizes;
  } cases[] = {{false, {6}}, {true, {3, 3}}};
  for (const Case& c : cases) {
    SegPlan p;
    p.graph.setRestrictSectors(c.restrict);
    const int32_t o = p.vertex(0, 0);
    const int32_t a = p.vertex(2, 0), b = p.vertex(2, 2);
    const int32_t d = p.vertex(-2, 0), e = p.vertex(-2, -2);
    const int32_t oa = p.segment(o, a, false), ab = p.segment(a, b, false);
    const int32_t bo = p.segment(b, o, false);
    const int32_t od = p.segment(o, d, false), de = p.segment(d, e, false);
    const int32_t eo = p.segment(e, o, false);
    p.graph.addSector(oa, ab);
    p.graph.addSector(ab, bo);
    p.graph.addSector(od, de);
    p.graph.addSector(de, eo);
    p.graph.addSector(bo, od);
    p.graph.addSector(eo, oa);
    p.graph.build();
    std::vector<int32_t> sizes;
    for (int32_t f = 0; f < p.graph.faceCount(); ++f)
      for (int32_t l = 0; l < p.graph.loopCount(f); ++l) sizes.push_back(p.graph.coedgeCount(f, l));
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, c.loopSizes) << c.restrict;
  }
}

TEST(SurfaceEmbeddedGraph, TwoRunsGiveIdenticalFaces) {
  std::mt19937 random(4027);
  std::uniform_real_distribution<double> where(1.5, 18.5);
  for (int32_t round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::vector<KvGePoint2d> centres;
    while (centres.size() < 6) {
      const KvGePoint2d c(where(random), where(random));
      bool apart = true;
      for (const KvGePoint2d& o : centres)
        apart = apart && o.distanceTo(c) > 2.5;
      if (apart) centres.push_back(c);
    }
    std::vector<std::vector<int32_t>> runs[2];
    for (int32_t run = 0; run < 2; ++run) {
      SegPlan plan;
      plan.loop(plan.polygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}}));
      for (const KvGePoint2d& c : centres)
        plan.circle(plan.vertex(c.x + 1.0, c.y), c, 1.0, true);
      plan.graph.build();
      // One face holds the outer loop and the six island rims; each island is a face.
      std::vector<std::vector<double>> expected(6, std::vector<double>{segRound(kSegPi)});
      std::vector<double> big(6, segRound(-kSegPi));
      big.push_back(400.0);
      expected.push_back(big);
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(plan.faces(), expected);
      runs[run] = plan.faceIndices();
    }
    EXPECT_EQ(runs[0], runs[1]);
  }
}

// Every failure of the graph, each from the smallest input that raises it.
TEST(SurfaceEmbeddedGraph, FailuresRaiseTheirMessages) {
  struct Case {
    const char* message;
    KvResult code;
    std::function<void(SegPlan&)> make;  // raises here or in build
  };
  const Case cases[] = {
      {"Sector is not connected", eInvalidInput,
       [](SegPlan& p) {
         const std::vector<int32_t> loop = p.polygon(kSegSquare);
         p.graph.addSector(loop[0], loop[2]);
       }},
      {"relinking coedge C103", eInvalidInput,
       [](SegPlan& p) {
         const std::vector<int32_t> loop = p.polygon(kSegSquare);
         p.loop(loop);
         // A second sector at the first vertex sends the loop's last coedge on again.
         p.graph.addSector(loop[3], loop[0]);
       }},
      {"different number of ingoing and outgoing coedges at V0", eInvalidInput,
       [](SegPlan& p) {
         const int32_t a = p.vertex(0, 0), b = p.vertex(1, 0), c = p.vertex(1, 1);
         p.segment(a, b, false);
         p.segment(b, c, true);
         p.segment(b, c, true);
       }},
      {"void-void edges not supported", eNotImplementedYet,
       [](SegPlan& p) {
         const int32_t a = p.vertex(0, 0), b = p.vertex(1, 0), c = p.vertex(1, 1);
         p.segment(a, b, true);
         p.segment(b, c, true);
         p.segment(c, a, true);
         p.graph.setEdgeVoid(1, true);
       }},
      {"SurfaceEmbeddedGraph: edge direction is uncertain", eGeneralModelingFailure,
       [](SegPlan& p) {
         p.graph.setTolerance(1e-10, 0.01);
         const int32_t centre = p.vertex(0, 0);
         // A closed edge that never leaves the vertex's disc has no direction to sort by.
         const int32_t a = p.vertex(1, 0), b = p.vertex(-1, 1);
         p.segment(centre, a, true);
         p.segment(centre, b, true);
         p.circle(centre, KvGePoint2d(-0.003, 0), 0.003, true);
       }},
      {"Cannot resolve coedges order at V0", eGeneralModelingFailure,
       [](SegPlan& p) {
         // Two triangles of one-sided edges, no sectors, meet at V0, the second turning the
         // other way: round the vertex two incoming coedges follow each other, and no edge
         // there has two sides to repair the order with.
         const int32_t o = p.vertex(0, 0);
         const int32_t a = p.vertex(2, 0), b = p.vertex(2, 2);
         const int32_t c = p.vertex(-2, -2), d = p.vertex(-2, 0);
         for (const auto& [from, to] : {std::pair{o, a}, {a, b}, {b, o}, {o, c}, {c, d}, {d, o}})
           p.segment(from, to, false);
       }},
      {"component without coedges", eNotImplementedYet,
       [](SegPlan& p) {
         p.loop(p.polygon(kSegSquare));
         p.vertex(2, 2);
       }},
      {"Failed to relate on component to others", eGeneralModelingFailure,
       [](SegPlan& p) {
         p.loop(p.polygon(kSegSquare));
         // A vertex whose tolerance covers the whole face turns every probe away.
         const int32_t v = p.vertex(2.5, 2);
         p.graph.setVertexToleranceFixed(v, true);
         p.graph.vertices()[v]->tolerance = 10.0;
         p.circle(v, KvGePoint2d(2, 2), 0.5, true);
       }},
      {"mixed relation between components", eGeneralModelingFailure,
       [](SegPlan& p) {
         p.loop(p.polygon(kSegSquare));
         // An island outside the face: the stretch between them has the face on one side only.
         p.circle(p.vertex(8, 2), KvGePoint2d(7, 2), 1.0, true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SegPlan plan;
    try {
      c.make(plan);
      plan.graph.build();
      ADD_FAILURE() << "no error";
    } catch (const KvError& e) {
      EXPECT_EQ(segCodeOf(e), c.code);
      EXPECT_NE(std::string(e.fullText().toAnsi()).find(c.message), std::string::npos)
          << e.fullText().toAnsi();
    }
  }
}

TEST(SurfaceEmbeddedGraph, SupportOperations) {
  SegPlan plan;
  const int32_t a = plan.vertex(1, 2), b = plan.vertex(4, 6);
  int32_t back = -1;
  const int32_t front = plan.segment(a, b, true, &back);
  SurfaceEmbeddedGraph::Coedge* c0 = plan.graph.coedges()[front];
  SurfaceEmbeddedGraph::Coedge* c1 = plan.graph.coedges()[back];
  SurfaceEmbeddedGraph::linkCoedges(c0, c1, false);
  EXPECT_EQ(c0->next, c1);
  EXPECT_EQ(c1->previous, c0);
  try {
    SurfaceEmbeddedGraph::linkCoedges(c0, c1, false);
    ADD_FAILURE() << "relinked";
  } catch (const KvError& e) {
    EXPECT_EQ(segCodeOf(e), eInvalidInput);
    EXPECT_NE(std::string(e.fullText().toAnsi()).find("relinking coedge C100"), std::string::npos);
  }
  EXPECT_NO_THROW(SurfaceEmbeddedGraph::linkCoedges(c0, c1, true));

  // The reversed side starts at the segment's far end and runs back: derivative -(b - a).
  KvGeVector2d d[2];
  const KvGePoint2d start = SurfaceEmbeddedGraph::evaluateCoedge(*c1, 0.0, 1, d);
  EXPECT_LT(start.distanceTo(KvGePoint2d(4, 6)), 1e-12);
  EXPECT_NEAR(d[0].x, -3.0, 1e-12);
  EXPECT_NEAR(d[0].y, -4.0, 1e-12);
  const KvGePoint2d middle = SurfaceEmbeddedGraph::evaluateCoedge(*c0, 0.25, 0, nullptr);
  EXPECT_LT(middle.distanceTo(KvGePoint2d(1.75, 3)), 1e-12);

  // From the end vertex the edge runs back towards a, derivative in t is a - b.
  SurfaceEmbeddedGraph::Vertex* vb = plan.graph.vertices()[b];
  KvGeVector3d d3[1];
  const KvGePoint3d p = SurfaceEmbeddedGraph::evaluateIncidence(vb->incidences[0], 0.5, 1, d3);
  EXPECT_LT(p.distanceTo(KvGePoint3d(2.5, 4, 0)), 1e-12);
  EXPECT_NEAR(d3[0].x, -3.0, 1e-12);
  EXPECT_NEAR(d3[0].y, -4.0, 1e-12);

  // The measured tolerance keeps a larger given one and is measured once.
  vb->tolerance = 0.5;
  EXPECT_EQ(plan.graph.vertexTolerance(*vb), 0.5);
  vb->point = KvGePoint3d(4, 7, 0);  // now 1 away from its edge's end
  EXPECT_EQ(plan.graph.vertexTolerance(*vb), 0.5);
  SurfaceEmbeddedGraph::Vertex* va = plan.graph.vertices()[a];
  va->point = KvGePoint3d(1, 2, 2);
  EXPECT_NEAR(plan.graph.vertexTolerance(*va), 2.2, 1e-12);
}

// A cylinder band (height 2 along u, the angle in v) with its seam on v = 0 / 2 pi, cut round its
// middle by a chain of two edges whose second half is drawn in the chart v in [-pi, 0]. The two
// faces must come out, and each loop must be continuous in uv once the chain aligns its entries.
TEST(SurfaceEmbeddedGraph, PeriodicFacesStayContinuousInUv) {
  const KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 2.0), 0.0, 2 * kSegPi);
  // The loop runs with the face on its left about the surface normal.
  KvArray<KvGeVector3d> derivatives;
  KvGeVector3d normal;
  cylinder.evalPoint(KvGePoint2d(1, 1), 1, derivatives, normal);
  const bool ccw = derivatives[0].cross(derivatives[1]).dotProduct(normal) > 0.0;

  std::vector<std::unique_ptr<KvGeCurve3d>> c3;
  std::vector<std::unique_ptr<KvGeCurve2d>> c2;
  std::vector<std::array<KvGePoint2d, 2>> ends;  // per coedge, start and end in uv
  SurfaceEmbeddedGraph g;
  g.setTolerance(1e-10, 1e-7);
  g.setFace(&cylinder, false);
  auto at = [](double u, double v) { return KvGePoint3d(std::cos(v), std::sin(v), u); };
  const int32_t vb = g.addVertex(at(0, 0), 1e-9, 0), vm = g.addVertex(at(1, 0), 1e-9, 1);
  const int32_t vt = g.addVertex(at(2, 0), 1e-9, 2), vq = g.addVertex(at(1, kSegPi), 1e-9, 3);
  auto edge = [&](std::unique_ptr<KvGeCurve3d> curve, int32_t a, int32_t b) {
    KvGeParamInterval i;
    curve->getInterval(i);
    const double r[2] = {i.lowerBound, i.upperBound};
    const int32_t e = g.addEdge(curve.get(), 0, r, 1e-9, a, b, int32_t(c3.size()));
    c3.push_back(std::move(curve));
    return e;
  };
  auto circle = [&](double u, double a0, double a1, int32_t a, int32_t b) {
    return edge(std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, u), KvGeVector3d(0, 0, 1),
                                                KvGeVector3d(1, 0, 0), 1.0, a0, a1),
                a, b);
  };
  auto coedge = [&](int32_t e, int32_t side, KvGePoint2d from, KvGePoint2d to) {
    auto line = std::make_unique<KvGeLineSeg2d>(from, to);
    KvGeParamInterval i;
    line->getInterval(i);
    const double r[2] = {i.lowerBound, i.upperBound};
    const int32_t c = g.addCoedge(e, side, line.get(), 0, r, 100 + int32_t(ends.size()));
    c2.push_back(std::move(line));
    ends.push_back({from, to});
    return c;
  };
  const double tp = 2 * kSegPi;
  const int32_t e0 = circle(0, 0, tp, vb, vb), e1 = circle(2, 0, tp, vt, vt);
  const int32_t s1 = edge(std::make_unique<KvGeLineSeg3d>(at(0, 0), at(1, 0)), vb, vm);
  const int32_t s2 = edge(std::make_unique<KvGeLineSeg3d>(at(1, 0), at(2, 0)), vm, vt);
  const int32_t m1 = circle(1, 0, kSegPi, vm, vq), m2 = circle(1, kSegPi, tp, vq, vm);
  // The seam side running up in u lies on v = 0 for a counter-clockwise loop, else on 2 pi.
  const double up = ccw ? 0.0 : tp, down = tp - up;
  std::vector<int32_t> loop;
  if (ccw) {
    loop = {coedge(s1, 0, {0, up}, {1, up}),     coedge(s2, 0, {1, up}, {2, up}),
            coedge(e1, 0, {2, 0}, {2, tp}),      coedge(s2, 1, {2, down}, {1, down}),
            coedge(s1, 1, {1, down}, {0, down}), coedge(e0, 1, {0, tp}, {0, 0})};
  } else {
    loop = {coedge(e0, 0, {0, 0}, {0, tp}),      coedge(s1, 0, {0, up}, {1, up}),
            coedge(s2, 0, {1, up}, {2, up}),     coedge(e1, 1, {2, tp}, {2, 0}),
            coedge(s2, 1, {2, down}, {1, down}), coedge(s1, 1, {1, down}, {0, down})};
  }
  for (size_t i = 0; i < loop.size(); ++i)
    g.addSector(loop[i], loop[(i + 1) % loop.size()]);
  // The cut: its first half drawn over [0, pi], its second over [-pi, 0].
  coedge(m1, 0, {1, 0}, {1, kSegPi});
  coedge(m1, 1, {1, kSegPi}, {1, 0});
  coedge(m2, 0, {1, -kSegPi}, {1, 0});
  coedge(m2, 1, {1, 0}, {1, -kSegPi});
  g.build();

  ASSERT_EQ(g.faceCount(), 2);
  std::vector<double> heights;
  for (int32_t f = 0; f < 2; ++f) {
    ASSERT_EQ(g.loopCount(f), 1);
    const int32_t n = g.coedgeCount(f, 0);
    EXPECT_EQ(n, 5);
    KvGeUvChain chain;
    chain.attachSurface(&cylinder, kvgeDefaultTolerance);
    for (int32_t k = 0; k < n; ++k) {
      const auto& e = ends[size_t(g.coedgeIndex(f, 0, k) - 0)];
      chain.append(e[0], KvGePoint2d(0.5 * (e[0].x + e[1].x), 0.5 * (e[0].y + e[1].y)), e[1]);
    }
    for (int32_t k = 0; k + 1 < n; ++k)
      chain.alignWithPrevious(k);
    // Both loops run along the cut, whose halves lie in different charts.
    bool shifted = false;
    for (int32_t k = 0; k < n; ++k)
      shifted = shifted || chain.shift(k).v != 0;
    EXPECT_TRUE(shifted);
    double area = 0.0, uSum = 0.0;
    for (int32_t k = 0; k < n; ++k) {
      // Each coedge starts where the one before it ended, once shifted by whole periods.
      if (k + 1 < n)
        EXPECT_LT(chain.entry(k).points[2].distanceTo(chain.entry(k + 1).points[0]), 1e-9);
      for (int32_t j = 0; j < 2; ++j) {
        const KvGePoint2d p = chain.entry(k).points[j], q = chain.entry(k).points[j + 1];
        area += 0.5 * (p.x * q.y - q.x * p.y);
        uSum += p.x;
      }
    }
    // The loop closes after one turn round the band: a strip one high and one period wide.
    const KvGePoint2d last = chain.entry(n - 1).points[2], first = chain.entry(0).points[0];
    EXPECT_NEAR(last.x, first.x, 1e-9);
    EXPECT_NEAR(std::fabs(last.y - first.y), 0.0, 1e-9);
    EXPECT_NEAR(std::fabs(area), tp, 1e-9);
    heights.push_back(uSum / (2 * n));
  }
  std::sort(heights.begin(), heights.end());
  EXPECT_LT(heights[0], 1.0);  // the lower band
  EXPECT_GT(heights[1], 1.0);  // the upper band
}

// A reversed face lies on the left of its loops about the reversed normal: the same cuts with
// every loop running the other way give the same faces, their areas negated.
TEST(SurfaceEmbeddedGraph, ReversedFaceRunsItsLoopsTheOtherWay) {
  struct Case {
    const char* name;
    std::function<void(SegPlan&)> make;
    std::vector<std::vector<double>> faces;
  };
  const Case cases[] = {
      {"diagonal",
       [](SegPlan& p) {
         std::vector<int32_t> v;
         p.loop(p.polygon({{0, 0}, {0, 4}, {4, 4}, {4, 0}}, &v));
         p.segment(v[0], v[2], true);
       },
       {{-8.0}, {-8.0}}},
      {"three edges meeting inside",
       [](SegPlan& p) {
         std::vector<int32_t> v;
         p.loop(p.polygon({{0, 0}, {0, 4}, {4, 4}, {4, 0}}, &v));
         const int32_t centre = p.vertex(2, 2);
         p.segment(centre, v[0], true);
         p.segment(v[3], centre, true);
         p.segment(centre, v[2], true);
       },
       {{-4.0}, {-4.0}, {-8.0}}},
      {"hole and island",
       [](SegPlan& p) {
         p.loop(p.polygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
         p.loop(p.polygon({{2, 2}, {4, 2}, {4, 4}, {2, 4}}));
         p.circle(p.vertex(8, 7), KvGePoint2d(7, 7), 1.0, true);
       },
       {{-100.0, 4.0, segRound(kSegPi)}, {segRound(-kSegPi)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SegPlan plan;
    plan.graph.setFace(&plan.plane, true);
    c.make(plan);
    plan.graph.build();
    std::vector<std::vector<double>> expected = c.faces;
    for (auto& face : expected)
      std::sort(face.begin(), face.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(plan.faces(), expected);
  }
}

// Outside input is refused where it enters, before any record points at it.
TEST(SurfaceEmbeddedGraph, RefusesInvalidInput) {
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  struct Case {
    const char* name;
    std::function<void(SegPlan&)> call;
  };
  const Case cases[] = {
      {"NaN point", [&](SegPlan& p) { p.graph.addVertex(KvGePoint3d(nan, 0, 0), 0, 9); }},
      {"huge point", [](SegPlan& p) { p.graph.addVertex(KvGePoint3d(0, 1e300, 0), 0, 9); }},
      {"infinite tolerance", [&](SegPlan& p) { p.graph.addVertex(KvGePoint3d(0, 0, 0), inf, 9); }},
      {"graph tolerance NaN", [&](SegPlan& p) { p.graph.setTolerance(1e-10, nan); }},
      {"graph tolerance negative", [](SegPlan& p) { p.graph.setTolerance(-1, 0); }},
      {"edge to no vertex",
       [](SegPlan& p) {
         const double r[2] = {0, 1};
         p.graph.addEdge(p.curves3d.empty() ? nullptr : p.curves3d[0].get(), 0, r, 0, 0, 5, 0);
       }},
      {"edge without curve",
       [](SegPlan& p) {
         p.vertex(0, 0);
         const double r[2] = {0, 1};
         p.graph.addEdge(nullptr, 0, r, 0, 0, 0, 0);
       }},
      {"edge over a NaN interval",
       [&](SegPlan& p) {
         const int32_t a = p.vertex(0, 0), b = p.vertex(1, 0);
         p.segment(a, b, false);
         const double r[2] = {0, nan};
         p.graph.addEdge(p.curves3d[0].get(), 0, r, 0, a, b, 0);
       }},
      {"coedge on a taken side",
       [](SegPlan& p) {
         const int32_t a = p.vertex(0, 0), b = p.vertex(1, 0);
         p.segment(a, b, false);
         const double r[2] = {0, 1};
         p.graph.addCoedge(0, 0, p.curves2d[0].get(), 0, r, 7);
       }},
      {"coedge on side 2",
       [](SegPlan& p) {
         const int32_t a = p.vertex(0, 0), b = p.vertex(1, 0);
         p.segment(a, b, false);
         const double r[2] = {0, 1};
         p.graph.addCoedge(0, 2, p.curves2d[0].get(), 0, r, 7);
       }},
      {"sector of no coedge", [](SegPlan& p) { p.graph.addSector(0, 1); }},
      {"face read past the end", [](SegPlan& p) { p.graph.loopCount(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SegPlan plan;
    try {
      c.call(plan);
      ADD_FAILURE() << "accepted";
    } catch (const KvError& e) {
      EXPECT_EQ(segCodeOf(e), eInvalidInput);
    }
  }
  SurfaceEmbeddedGraph bare;
  EXPECT_THROW(bare.build(), KvError) << "a graph with no face";
  // A refused vertex leaves no record behind.
  EXPECT_THROW(bare.addVertex(KvGePoint3d(0, 0, HUGE_VAL), 0, 1), KvError);
  EXPECT_EQ(bare.vertices().count, 0);
}

}  // namespace surfaceembeddedgraphtest

namespace surfaceembeddedgraphtest {

namespace {

// A sphere of radius 2: a whole circle through both poles, from the south pole up the side of
// +x, spun half a turn about z. Every point is covered once, and the south pole stands at both
// ends of the circle's range. Latitudes and longitudes below are the sphere's: latitude u in
// [-pi/2, 3 pi/2] (past pi/2 on the far side), longitude v in [0, pi].
struct SegPoleFace {
  KvGeCircArc3d profile{KvGePoint3d(0, 0, 0), KvGeVector3d(0, -1, 0), KvGeVector3d(0, 0, -1), 2.0,
                        0.0, 2 * kSegPi};
  KvGeSpunSurf sphere;
  bool profileFirst = true;
  SurfaceEmbeddedGraph graph;

  SegPoleFace() {
    sphere.set(profile, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
    sphere.setAngles(0.0, kSegPi);
    profileFirst = sphere.evalPoint(KvGePoint2d(0.0, 1.0)).distanceTo(KvGePoint3d(0, 0, -2)) < 1e-9;
  }
  // The surface parameters of latitude u and longitude v.
  KvGePoint2d uv(double u, double v) const {
    return profileFirst ? KvGePoint2d(u + kSegPi / 2, v) : KvGePoint2d(v, u + kSegPi / 2);
  }
  std::vector<std::unique_ptr<KvGeCurve3d>> curves3d;
  std::vector<std::unique_ptr<KvGeCurve2d>> curves2d;
  // Per coedge, start and end as (latitude, longitude).
  std::vector<std::array<KvGePoint2d, 2>> ends;

  // The meridian half-circle at longitude v from latitude u0 to u1.
  int32_t meridian(double v, double u0, double u1, int32_t a, int32_t b) {
    const KvGeVector3d radial(std::cos(v), std::sin(v), 0.0);
    auto curve = std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, 0),
                                                 radial.cross(KvGeVector3d(0, 0, 1)), radial, 2.0,
                                                 u0, u1);
    const double r[2] = {u0, u1};
    const int32_t e = graph.addEdge(curve.get(), 0, r, 1e-9, a, b, int32_t(curves3d.size()));
    curves3d.push_back(std::move(curve));
    return e;
  }
  // A coedge from (latitude, longitude) to (latitude, longitude).
  int32_t coedge(int32_t e, int32_t side, KvGePoint2d fromLatLon, KvGePoint2d toLatLon) {
    const KvGePoint2d from = uv(fromLatLon.x, fromLatLon.y), to = uv(toLatLon.x, toLatLon.y);
    auto line = std::make_unique<KvGeLineSeg2d>(from, to);
    KvGeParamInterval i;
    line->getInterval(i);
    const double r[2] = {i.lowerBound, i.upperBound};
    const int32_t c = graph.addCoedge(e, side, line.get(), 0, r, 100 + int32_t(ends.size()));
    curves2d.push_back(std::move(line));
    ends.push_back({fromLatLon, toLatLon});
    return c;
  }
};

}  // namespace

// Meridians that meet at a pole with two parameter positions: the vertex there is split into
// one vertex per position, so that the edges reaching the pole at either end of the latitude
// range are linked only with each other. A face between two meridians through both poles, cut
// by interior edges from the south pole at either position, stays one face whose loop joins
// coedges only along one pole line at a time.
TEST(SurfaceEmbeddedGraph, VertexOnAPoleWithTwoPositionsIsSplit) {
  const double a = 0.6, b = 2.2, m = 1.4;
  const double low = -kSegPi / 2, high = 3 * kSegPi / 2;
  struct Case {
    const char* name;
    bool cutLow, cutHigh;
    int32_t coedges;
  };
  const Case cases[] = {{"cut at the lower position", true, false, 4},
                        {"cut at the upper position", false, true, 4},
                        {"cuts at both positions", true, true, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SegPoleFace f;
    f.graph.setTolerance(1e-10, 1e-7);
    f.graph.setFace(&f.sphere, false);
    KvArray<KvGeVector3d> derivatives;
    KvGeVector3d normal;
    const KvGePoint3d expectedAt(2 * std::cos(0.3) * std::cos(m), 2 * std::cos(0.3) * std::sin(m),
                                 2 * std::sin(0.3));
    ASSERT_LT(f.sphere.evalPoint(f.uv(0.3, m)).distanceTo(expectedAt), 1e-9);
    f.sphere.evalPoint(f.uv(0.0, m), 1, derivatives, normal);
    // Counter-clockwise in (latitude, longitude) when Su x Sv runs with the normal and the
    // latitude is the first parameter, or against it and the second.
    const bool ccw =
        (derivatives[0].cross(derivatives[1]).dotProduct(normal) > 0.0) == f.profileFirst;
    const int32_t south = f.graph.addVertex(KvGePoint3d(0, 0, -2), 1e-9, 0);
    const int32_t e1 = f.meridian(b, low, high, south, south);
    const int32_t e2 = f.meridian(a, low, high, south, south);
    // The face on the left of its loop about the normal.
    std::vector<int32_t> loop;
    if (ccw)
      loop = {f.coedge(e2, 0, {low, a}, {high, a}), f.coedge(e1, 1, {high, b}, {low, b})};
    else
      loop = {f.coedge(e1, 0, {low, b}, {high, b}), f.coedge(e2, 1, {high, a}, {low, a})};
    for (size_t i = 0; i < loop.size(); ++i)
      f.graph.addSector(loop[i], loop[(i + 1) % loop.size()]);
    // Dangling cuts into the face, up from the pole at the lower position (longitude m) or down
    // from it at the upper one (the same longitude in parameters, the opposite one in space).
    int32_t id = 1;
    if (c.cutLow) {
      const int32_t w = f.graph.addVertex(f.sphere.evalPoint(f.uv(0.0, m)), 1e-9, id++);
      const int32_t e = f.meridian(m, low, 0.0, south, w);
      f.coedge(e, 0, {low, m}, {0.0, m});
      f.coedge(e, 1, {0.0, m}, {low, m});
    }
    if (c.cutHigh) {
      const int32_t w = f.graph.addVertex(f.sphere.evalPoint(f.uv(kSegPi, m)), 1e-9, id++);
      // In space the meridian at longitude m + pi, latitude -pi/2 to 0.
      const int32_t e = f.meridian(m + kSegPi, low, 0.0, south, w);
      f.coedge(e, 0, {high, m}, {kSegPi, m});
      f.coedge(e, 1, {kSegPi, m}, {high, m});
    }
    const int32_t before = f.graph.vertices().count;
    try {
      f.graph.build();
    } catch (const KvError& e) {
      ADD_FAILURE() << e.fullText().toAnsi();
      continue;
    }
    EXPECT_EQ(f.graph.vertices().count, before + 1);
    ASSERT_EQ(f.graph.faceCount(), 1);
    ASSERT_EQ(f.graph.loopCount(0), 1);
    const int32_t n = f.graph.coedgeCount(0, 0);
    EXPECT_EQ(n, c.coedges);
    for (int32_t k = 0; k < n; ++k) {
      const auto& from = f.ends[size_t(f.graph.coedgeIndex(0, 0, k))];
      const auto& to = f.ends[size_t(f.graph.coedgeIndex(0, 0, (k + 1) % n))];
      // A coedge continues where the last one ended, or slides along the pole line it ended on.
      const bool same = from[1].distanceTo(to[0]) < 1e-9;
      const bool onPoleLine =
          std::fabs(from[1].x - low) < 1e-9 || std::fabs(from[1].x - high) < 1e-9;
      const bool alongPole = std::fabs(from[1].x - to[0].x) < 1e-9 && onPoleLine;
      EXPECT_TRUE(same || alongPole) << "coedge " << k << " ends at (" << from[1].x << ", "
                                     << from[1].y << "), the next starts at (" << to[0].x << ", "
                                     << to[0].y << ")";
    }
  }
}

TEST(SurfaceEmbeddedGraph, SupportOperationsAtTheirOtherBranches) {
  SegPlan plan;
  const int32_t a = plan.vertex(0, 0), b = plan.vertex(3, 0), c = plan.vertex(0, 5);
  int32_t back = -1;
  const int32_t first = plan.segment(a, b, true, &back);
  const int32_t second = plan.segment(b, c, false);
  SurfaceEmbeddedGraph::Coedge* c0 = plan.graph.coedges()[first];
  SurfaceEmbeddedGraph::Coedge* c1 = plan.graph.coedges()[back];
  SurfaceEmbeddedGraph::Coedge* c2 = plan.graph.coedges()[second];
  EXPECT_EQ(SurfaceEmbeddedGraph::linkCoedges(c0, c1, false), c1);
  // A free source onto a target linked already: the target is named.
  try {
    SurfaceEmbeddedGraph::linkCoedges(c2, c1, false);
    ADD_FAILURE() << "relinked";
  } catch (const KvError& e) {
    EXPECT_NE(std::string(e.fullText().toAnsi()).find("relinking coedge C" + std::to_string(c1->id)),
              std::string::npos)
        << e.fullText().toAnsi();
  }
  EXPECT_EQ(c2->next, nullptr);
  EXPECT_EQ(SurfaceEmbeddedGraph::linkCoedges(c2, c1, true), c1);
  EXPECT_EQ(c1->previous, c2);

  // Second derivatives in x scale by the square of the interval: on the unit-speed circle of
  // radius 2 over [0, 2 pi], at x = 0, -(2 pi)^2 (2, 0), whichever way the coedge runs.
  const int32_t v = plan.vertex(5, 0);
  int32_t reversed = -1;
  const int32_t round = plan.circle(v, KvGePoint2d(3, 0), 2.0, true, &reversed);
  const double k = 4 * kSegPi * kSegPi;
  for (const int32_t index : {round, reversed}) {
    KvGeVector2d d[2];
    const KvGePoint2d p =
        SurfaceEmbeddedGraph::evaluateCoedge(*plan.graph.coedges()[index], 0.0, 2, d);
    EXPECT_LT(p.distanceTo(KvGePoint2d(5, 0)), 1e-12) << index;
    EXPECT_NEAR(d[0].y, index == round ? 4 * kSegPi : -4 * kSegPi, 1e-9) << index;
    EXPECT_NEAR(d[1].x, -2 * k, 1e-9) << index;
    EXPECT_NEAR(d[1].y, 0.0, 1e-9) << index;
  }

  // Path compression: every node on the way ends pointing at the root.
  SurfaceEmbeddedGraph::Loop loops[3] = {};
  loops[0].parent = &loops[0];
  loops[1].parent = &loops[0];
  loops[2].parent = &loops[1];
  EXPECT_EQ(SurfaceEmbeddedGraph::findRoot(&loops[2]), &loops[0]);
  EXPECT_EQ(loops[2].parent, &loops[0]);
  SurfaceEmbeddedGraph::Component parts[3] = {};
  parts[2].parent = &parts[2];
  parts[1].parent = &parts[2];
  parts[0].parent = &parts[1];
  EXPECT_EQ(SurfaceEmbeddedGraph::findRoot(&parts[0]), &parts[2]);
  EXPECT_EQ(parts[0].parent, &parts[2]);
}

TEST(SurfaceEmbeddedGraph, AVertexToleranceReachesTheSurfacePointsOfItsCoedges) {
  // The edge runs from vertex to vertex, its one coedge half a unit off the edge in the plane:
  // each vertex measures its coedge's end on the surface, leaving at a and arriving at b.
  SegPlan plan;
  const int32_t a = plan.vertex(0, 0), b = plan.vertex(4, 0);
  int32_t coedges[2];
  plan.addEdgeWith(a, b,
                   std::make_unique<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0)),
                   std::make_unique<KvGeLineSeg2d>(KvGePoint2d(0, 0.5), KvGePoint2d(4, 0.5)), false,
                   coedges);
  for (const int32_t index : {a, b}) {
    SurfaceEmbeddedGraph::Vertex* vertex = plan.graph.vertices()[index];
    EXPECT_NEAR(plan.graph.vertexTolerance(*vertex), 0.55, 1e-12) << index;
  }
}

}  // namespace surfaceembeddedgraphtest
