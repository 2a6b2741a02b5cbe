#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvMdBoxPairSearch.h"
#include "KvMdGraphBuilderTestSupport.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphBuilder.h"
#include "KvMdIntersectionGraphBuilderImpl.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvTimelineTracer.h"

namespace {

using kvmdgbtest::boxAt;
using kvmdgbtest::codeOf;
using kvmdgbtest::firstLineOf;
using kvmdgbtest::GraphRun;
using P = KvGePoint3d;

// --- Set-up and run errors.

struct SetupCase {
  const char* name;
  KvGeTolerance tolerance;
  bool tolerance_set;
  bool mark0;
  bool mark1;
  const char* message;
};

TEST(KvMdIntersectionGraphBuilder, SetGraphRefusesBadTolerancesAndEmptySidesInOrder) {
  const double nan = std::nan("");
  const SetupCase cases[] = {
      {"unset", {}, false, true, true, "Intersection tolerance must be set to positive value"},
      {"nan point",
       {1e-10, nan},
       true,
       true,
       true,
       "Intersection tolerance must be set to positive value"},
      {"nan vector",
       {nan, 1e-6},
       true,
       true,
       true,
       "Intersection tolerance must be set to positive value"},
      {"zero",
       {1e-10, 0.0},
       true,
       true,
       true,
       "Intersection tolerance must be set to positive value"},
      {"below 1e-50",
       {1e-10, 1e-51},
       true,
       true,
       true,
       "Intersection tolerance must be set to positive value"},
      {"point 2", {1e-10, 2.0}, true, true, true, "Intersection tolerance is too large"},
      {"vector 2", {2.0, 1e-6}, true, true, true, "Intersection tolerance is too large"},
      // The tolerance is checked before the sides, and side 0 before side 1.
      {"unset, nothing marked",
       {},
       false,
       false,
       false,
       "Intersection tolerance must be set to positive value"},
      {"side 0 empty",
       {1e-10, 1e-6},
       true,
       false,
       true,
       "Side 0 of intersection has no topologies marked"},
      {"both empty",
       {1e-10, 1e-6},
       true,
       false,
       false,
       "Side 0 of intersection has no topologies marked"},
      {"side 1 empty",
       {1e-10, 1e-6},
       true,
       true,
       false,
       "Side 1 of intersection has no topologies marked"},
  };
  for (const SetupCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto a = kvmdtest::makeBox(1, 1, 1);
    const auto b = boxAt(0.5, 0.5, 0.5, 1, 1, 1);
    KvMdIntersectionGraphBuilder builder;
    if (c.tolerance_set) builder.setTolerance(c.tolerance);
    if (c.mark0) builder.addTopology(0, a.get());
    if (c.mark1) builder.addTopology(1, b.get());
    KvMdIntersectionGraph graph;
    try {
      builder.setGraph(&graph);
      ADD_FAILURE() << "no error";
    } catch (const KvError& e) {
      EXPECT_EQ(firstLineOf(e), c.message);
      EXPECT_EQ(codeOf(e), eInvalidInput);
    }
    // Not attached: a run finds no graph.
    try {
      builder.run();
      ADD_FAILURE() << "ran without a graph";
    } catch (const KvError& e) {
      EXPECT_EQ(firstLineOf(e), "Intersection graph not initialized");
    }
  }
}

TEST(KvMdIntersectionGraphBuilder, RunWithoutGraphOrASecondTimeFailsBeforeAnyPass) {
  const auto a = kvmdtest::makeBox(2, 2, 2);
  const auto b = boxAt(1, 1, 1, 2, 2, 2);
  {
    KvMdIntersectionGraphBuilder builder;
    builder.setTolerance(KvGeTolerance{1e-10, 1e-6});
    builder.addTopology(0, a.get());
    builder.addTopology(1, b.get());
    try {
      builder.run();
      ADD_FAILURE();
    } catch (const KvError& e) {
      EXPECT_EQ(firstLineOf(e), "Intersection graph not initialized");
      EXPECT_EQ(codeOf(e), eInvalidInput);
    }
  }
  GraphRun first;
  first.run(a.get(), b.get());
  const int32_t points = first.graph.pointElementCount();
  ASSERT_GT(points, 0);
  try {
    first.builder.run();
    ADD_FAILURE();
  } catch (const KvError& e) {
    EXPECT_EQ(firstLineOf(e), "Intersection graph builder: method run called second time");
    EXPECT_EQ(codeOf(e), eInvalidInput);
  }
  // The refused run touched nothing: the first run's graph is still there to read.
  EXPECT_EQ(first.graph.pointElementCount(), points);

  // A new builder attached to a built graph clears it first, so it may run.
  KvMdIntersectionGraphBuilder again;
  again.setTolerance(KvGeTolerance{1e-10, 1e-6});
  again.addTopology(0, a.get());
  again.addTopology(1, b.get());
  again.setGraph(&first.graph);
  EXPECT_TRUE(first.graph.isEmpty());
  again.run();
  EXPECT_EQ(first.graph.pointElementCount(), points);
}

TEST(KvMdIntersectionGraphBuilder, SidesOtherThanZeroAndOneAndNullTopologiesAreRefused) {
  const auto a = kvmdtest::makeBox(1, 1, 1);
  KvMdIntersectionGraphBuilder builder;
  for (int32_t side : {-1, 2}) {
    try {
      builder.addTopology(side, a.get());
      ADD_FAILURE();
    } catch (const KvError& e) {
      EXPECT_EQ(codeOf(e), eInvalidIndex);
    }
  }
  try {
    builder.addTopology(0, nullptr);
    ADD_FAILURE();
  } catch (const KvError& e) {
    EXPECT_EQ(codeOf(e), eInvalidInput);
  }
}

// --- Known solids.

// The points where two curve ends meet, each once: a closed chain of n curves has n such points,
// each the end of exactly two curves.
bool formsOneClosedChain(const KvMdIntersectionGraph& graph) {
  const int32_t n = graph.curveElementCount();
  if (n == 0) return false;
  std::vector<const KvMdIntersectionPoint*> ends;
  for (int32_t i = 0; i < n; ++i)
    for (const KvMdIntersectionPoint* end : graph.curveElement(i)->endpoints) {
      if (!end) return false;
      ends.push_back(end);
    }
  for (const KvMdIntersectionPoint* end : ends)
    if (std::count(ends.begin(), ends.end(), end) != 2) return false;
  // Connected: walk from the first curve along shared points.
  std::vector<bool> seen(size_t(n), false);
  std::vector<int32_t> stack{0};
  seen[0] = true;
  int32_t reached = 1;
  while (!stack.empty()) {
    const KvMdIntersectionCurve* c = graph.curveElement(stack.back());
    stack.pop_back();
    for (int32_t j = 0; j < n; ++j) {
      if (seen[size_t(j)]) continue;
      const KvMdIntersectionCurve* d = graph.curveElement(j);
      bool shares = false;
      for (const KvMdIntersectionPoint* e : c->endpoints)
        shares = shares || e == d->endpoints[0] || e == d->endpoints[1];
      if (shares) {
        seen[size_t(j)] = true;
        ++reached;
        stack.push_back(j);
      }
    }
  }
  return reached == n;
}

TEST(KvMdIntersectionGraphBuilder, OverlappingBoxesGiveSixPointsAndAClosedChainOfSixLines) {
  const auto a = kvmdtest::makeBox(2, 2, 2);
  const auto b = boxAt(1, 1, 1, 2, 2, 2);
  GraphRun run;
  run.run(a.get(), b.get());
  const KvMdIntersectionGraph& graph = run.graph;
  ASSERT_EQ(graph.pointElementCount(), 6);
  ASSERT_EQ(graph.curveElementCount(), 6);
  EXPECT_EQ(graph.surfaceElementCount(), 0);
  // Side 0's edges from its corner (2, 2, 2) pierce side 1's faces; side 1's edges from its
  // corner (1, 1, 1) pierce side 0's faces.
  const std::vector<P> edgeFace{P(2, 2, 1), P(2, 1, 2), P(1, 2, 2)};
  const std::vector<P> faceEdge{P(1, 1, 2), P(1, 2, 1), P(2, 1, 1)};
  int32_t ef = 0, fe = 0;
  for (int32_t i = 0; i < 6; ++i) {
    const KvMdIntersectionPoint* p = graph.pointElement(i);
    const std::string type = p->elemType;
    const std::vector<P>& expected = type == "pEF" ? edgeFace : faceEdge;
    ASSERT_TRUE(type == "pEF" || type == "pFE") << type;
    (type == "pEF" ? ef : fe) += 1;
    bool matched = false;
    for (const P& q : expected)
      matched = matched || p->position.distanceTo(q) < 1e-9;
    EXPECT_TRUE(matched) << type << " at " << p->position.x << " " << p->position.y << " "
                         << p->position.z;
    // The edge's parameter and the face's (u, v), each on its own side.
    const int32_t edgeSide = type == "pEF" ? 0 : 1;
    double t = 0.0;
    EXPECT_TRUE(graph.getPointPosition(p, p->generatorOf(edgeSide), t));
    const auto* edge = static_cast<const KvMdEdge*>(p->generatorOf(edgeSide));
    EXPECT_LT(edge->curve3d->evalPoint(t).distanceTo(p->position), 1e-9);
  }
  EXPECT_EQ(ef, 3);
  EXPECT_EQ(fe, 3);
  for (int32_t i = 0; i < 6; ++i) {
    const KvMdIntersectionCurve* c = graph.curveElement(i);
    EXPECT_STREQ(c->elemType, "cFF");
    // A straight piece of length 1 between its two end points.
    ASSERT_NE(c->endpoints[0], nullptr);
    ASSERT_NE(c->endpoints[1], nullptr);
    const P s = c->endpoints[0]->position, e = c->endpoints[1]->position;
    EXPECT_NEAR(s.distanceTo(e), 1.0, 1e-9);
    const P mid = c->curve3d->evalPoint(0.5 * (c->range[0] + c->range[1]));
    EXPECT_LT(mid.distanceTo(s + (e - s) * 0.5), 1e-9);
    // Each end lists the curve as incident; each face representation has its parameter curve.
    for (const KvMdIntersectionPoint* end : c->endpoints)
      EXPECT_TRUE(end->incident.contains(const_cast<KvMdIntersectionCurve*>(c)));
    for (int32_t side = 0; side < 2; ++side) {
      ASSERT_FALSE(c->params(side).isEmpty());
      EXPECT_NE(c->params(side)[0].curve2d, nullptr);
    }
  }
  EXPECT_TRUE(formsOneClosedChain(graph));
  EXPECT_EQ(kvmdgbtest::graphFindings(run.graph, 1e-6, a.get(), b.get()), "");
  // The same check finds a point moved off its generators.
  run.graph.pointElement(0)->position =
      run.graph.pointElement(0)->position + KvGeVector3d(0, 0, 0.1);
  EXPECT_NE(kvmdgbtest::graphFindings(run.graph, 1e-6, a.get(), b.get()), "");
}

// The cylinder of radius 0.5 on the axis x = y = 1 from z = -1 to 3: its seam runs at x = 1.5.
std::unique_ptr<KvMdBody> piercingCylinder() {
  return kvmdgbtest::moved(kvmdtest::makeCylinder(0.5, 4.0), KvGeVector3d(1, 1, -1));
}

TEST(KvMdIntersectionGraphBuilder, ACylinderThroughABoxGivesTwoCirclesAndPointsOnlyOnItsSeam) {
  const auto box = kvmdtest::makeBox(2, 2, 2);
  const auto cylinder = piercingCylinder();
  GraphRun run;
  run.run(box.get(), cylinder.get());
  const KvMdIntersectionGraph& graph = run.graph;
  std::vector<double> heights;
  for (int32_t i = 0; i < graph.curveElementCount(); ++i) {
    const KvMdIntersectionCurve* c = graph.curveElement(i);
    EXPECT_STREQ(c->elemType, "cFF");
    // Sampled along its range, every point lies on the circle of radius 0.5 at one height.
    const P first = c->curve3d->evalPoint(c->range[0]);
    for (int32_t k = 0; k <= 16; ++k) {
      const P q = c->curve3d->evalPoint(c->range[0] + (c->range[1] - c->range[0]) * k / 16.0);
      EXPECT_NEAR(std::hypot(q.x - 1.0, q.y - 1.0), 0.5, 1e-6);
      EXPECT_NEAR(q.z, first.z, 1e-9);
    }
    heights.push_back(first.z);
    // The whole turn.
    EXPECT_NEAR(c->curve3d->length(c->range[0], c->range[1]), std::numbers::pi, 1e-6);
  }
  std::sort(heights.begin(), heights.end());
  ASSERT_EQ(heights.size(), 2u);
  EXPECT_NEAR(heights[0], 0.0, 1e-9);
  EXPECT_NEAR(heights[1], 2.0, 1e-9);
  // The only edge of the cylinder that meets the box's faces is its seam.
  ASSERT_EQ(graph.pointElementCount(), 2);
  for (int32_t i = 0; i < graph.pointElementCount(); ++i) {
    const KvMdIntersectionPoint* p = graph.pointElement(i);
    EXPECT_STREQ(p->elemType, "pFE");
    EXPECT_NEAR(p->position.x, 1.5, 1e-9);
    EXPECT_NEAR(p->position.y, 1.0, 1e-9);
  }
  EXPECT_EQ(kvmdgbtest::graphFindings(run.graph, 1e-6, box.get(), cylinder.get()), "");
}

TEST(KvMdIntersectionGraphBuilder, DisjointBoxesGiveAnEmptyGraph) {
  const auto a = kvmdtest::makeBox(1, 1, 1);
  const auto b = boxAt(3, 0, 0, 1, 1, 1);
  GraphRun run;
  run.run(a.get(), b.get());
  EXPECT_TRUE(run.graph.isEmpty());
  EXPECT_EQ(run.graph.allElements().length(), 0);
  EXPECT_EQ(kvmdgbtest::graphFindings(run.graph, 1e-6, a.get(), b.get()), "");
}

TEST(KvMdIntersectionGraphBuilder, BoxesTouchingFaceToFaceGiveASurfaceOfTheTwoFaces) {
  const auto a = kvmdtest::makeBox(1, 1, 1);
  const auto b = boxAt(1, 0, 0, 1, 1, 1);
  GraphRun run;
  run.run(a.get(), b.get());
  const KvMdIntersectionGraph& graph = run.graph;
  ASSERT_EQ(graph.surfaceElementCount(), 1);
  const KvMdIntersectionSurface* s = graph.surfaceElement(0);
  EXPECT_STREQ(s->elemType, "sFF");
  // Both generators are the faces on the plane x = 1.
  for (int32_t side = 0; side < 2; ++side) {
    const auto* face = static_cast<const KvMdFace*>(s->generatorOf(side));
    for (const KvMdVertex* v : face->collectVertices())
      EXPECT_NEAR(v->point.x, 1.0, 1e-12);
  }
  // The four shared corners met vertex to vertex.
  int32_t vv = 0;
  for (int32_t i = 0; i < graph.pointElementCount(); ++i)
    vv += std::string(graph.pointElement(i)->elemType) == "pVV";
  EXPECT_EQ(vv, 4);
  EXPECT_EQ(kvmdgbtest::graphFindings(run.graph, 1e-6, a.get(), b.get()), "");
}

// --- Vertex distance.

TEST(KvMdIntersectionGraphBuilder, VerticesMeetAtTheMidpointExactlyAtTheToleranceSumNotBeyond) {
  // All values are exact in binary, so "exactly at the sum" is exact.
  const double tol = 0.25, ta = 0.125, tb = 0.0625;
  struct Case {
    double gap;
    bool unsetB;
    bool meets;
  } const cases[] = {
      {tol + ta + tb, false, true},
      {tol + ta + tb + 1e-12, false, false},
      // An unset tolerance counts as none.
      {tol + ta, true, true},
      {tol + ta + 1e-12, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    KvMdTopologyFactory factory;
    KvMdVertex* a = factory.createVertex(P(0, 0, 0));
    KvMdVertex* b = factory.createVertex(P(c.gap, 0, 0));
    a->tolerance = ta;
    b->tolerance = c.unsetB ? -1.0 : tb;
    KvMdIntersectionGraph graph;
    KvMdIntersectionGraphBuilder builder;
    builder.setTolerance(KvGeTolerance{1e-10, tol});
    builder.addTopology(0, a);
    builder.addTopology(1, b);
    builder.setGraph(&graph);
    builder.run();
    ASSERT_EQ(graph.pointElementCount(), c.meets ? 1 : 0);
    if (!c.meets) continue;
    const KvMdIntersectionPoint* p = graph.pointElement(0);
    EXPECT_STREQ(p->elemType, "pVV");
    EXPECT_EQ(p->position, P(c.gap / 2, 0, 0));
    EXPECT_EQ(p->tolerance, tol + ta + (c.unsetB ? 0.0 : tb));
    EXPECT_EQ(graph.intersectionsFor(a, b, false).length(), 1);
  }
}

TEST(KvMdIntersectionGraphBuilder, AVertexOnAnEdgeEndIsInheritedNotFoundAgain) {
  // Side 1 is the single vertex (1, 0, 0), a corner of side 0's unit box.
  const auto box = kvmdtest::makeBox(1, 1, 1);
  KvMdTopologyFactory factory;
  KvMdVertex* v = factory.createVertex(P(1, 0, 0));
  GraphRun run;
  run.builder.setTolerance(KvGeTolerance{1e-10, 1e-6});
  run.builder.addTopology(0, box.get());
  run.builder.addTopology(1, v);
  run.builder.setGraph(&run.graph);
  run.builder.run();
  // One point only: the corner met in VV, shared by the three edges and three faces there.
  ASSERT_EQ(run.graph.pointElementCount(), 1);
  const KvMdIntersectionPoint* p = run.graph.pointElement(0);
  EXPECT_STREQ(p->elemType, "pVV");
  int32_t edges = 0, faces = 0;
  for (const KvMdPointParamRep& r : p->param1) {
    if (r.base->type() == kMdEdge) {
      ++edges;
      const auto* e = static_cast<const KvMdEdge*>(r.base);
      EXPECT_LT(e->curve3d->evalPoint(r.params[0]).distanceTo(v->point), 1e-12);
    }
    if (r.base->type() == kMdFace) {
      ++faces;
      const auto* f = static_cast<const KvMdFace*>(r.base);
      EXPECT_LT(f->surface->evalPoint(KvGePoint2d(r.params[0], r.params[1])).distanceTo(v->point),
                1e-9);
    }
  }
  EXPECT_EQ(edges, 3);
  EXPECT_EQ(faces, 3);
  // Two coedges of the corner's edges lie on each of the three faces.
  EXPECT_EQ(p->coedge1.length(), 6);
  for (const KvMdPointParamRep& r : p->param1)
    if (r.base->type() != kMdVertex)
      EXPECT_EQ(run.graph.intersectionsFor(r.base, v, false).length(), 1);
}

TEST(KvMdIntersectionGraphBuilder, TopologiesMarkedSinglyAreCountedButGetNoNewRepresentation) {
  const auto box = kvmdtest::makeBox(1, 1, 1);
  KvMdTopologyFactory factory;
  KvMdVertex* v = factory.createVertex(P(1, 0, 0));
  KvMdVertex* corner = nullptr;
  for (KvMdVertex* w : box->collectVertices())
    if (w->point.distanceTo(v->point) < 1e-12) corner = w;
  ASSERT_NE(corner, nullptr);
  KvMdEdge* edge = corner->incidentEdges[0];
  KvMdIntersectionGraph graph;
  KvMdIntersectionGraphBuilder builder;
  builder.setTolerance(KvGeTolerance{1e-10, 1e-6});
  builder.addTopologyOnly(0, corner);
  builder.addTopologyOnly(0, edge);
  builder.addTopologyOnly(1, v);
  builder.setGraph(&graph);
  builder.run();
  ASSERT_EQ(graph.pointElementCount(), 1);
  const KvMdIntersectionPoint* p = graph.pointElement(0);
  // Registered for the edge pair, but no parameter on the edge.
  EXPECT_EQ(graph.intersectionsFor(edge, v, false).length(), 1);
  EXPECT_EQ(p->param1.length(), 1);
  EXPECT_EQ(p->param1[0].base, corner);
  // Marked singly, the graph may be built on.
  EXPECT_NO_THROW(builder.run());
}

// --- Tracing.

struct TraceCapture {
  TimelineTracer::Buffer buffer;
  TimelineTracer::Buffer* previous = TimelineTracer::setCurrentThreadBuffer(&buffer);
  ~TraceCapture() { TimelineTracer::setCurrentThreadBuffer(previous); }
};

TEST(KvMdIntersectionGraphBuilder, PassesRunInOrderInTheirScopesWithPairNotesAndTheCountNote) {
  const auto a = kvmdtest::makeBox(1, 1, 1);
  const auto b = boxAt(1, 0, 0, 1, 1, 1);
  std::vector<TimelineTracer::Buffer::Record> records;
  int32_t points = 0, curves = 0, surfaces = 0;
  {
    TraceCapture capture;
    GraphRun run;
    run.run(a.get(), b.get());
    points = run.graph.pointElementCount();
    curves = run.graph.curveElementCount();
    surfaces = run.graph.surfaceElementCount();
    records = capture.buffer.records();
  }
  using Buffer = TimelineTracer::Buffer;
  std::vector<std::string> passes;
  std::map<uint32_t, std::string> scopeOf;
  std::map<std::string, std::vector<std::string>> notesOf;
  uint32_t top = 0;
  std::string last;
  for (const Buffer::Record& r : records) {
    if (r.tag == Buffer::kBeginTag) {
      scopeOf[r.id] = r.text;
      if (r.text == "IntersectionGraph") top = r.id;
      if (r.text.rfind("IntersectionGraph:All", 0) == 0) passes.push_back(r.text.substr(21));
    }
    if (r.tag == Buffer::kNoteTag) {
      notesOf[scopeOf[r.id]].push_back(r.text);
      if (r.id == top) last = r.text;
    }
  }
  EXPECT_EQ(passes,
            (std::vector<std::string>{"VV", "EV", "VE", "FV", "VF", "EE", "FE", "EF", "FF"}));
  char expected[64];
  std::snprintf(expected, sizeof expected, "P%d C%d S%d", points, curves, surfaces);
  EXPECT_EQ(last, expected);
  // Every pair scope names its pair (a vertex always first) and may count what it made.
  const std::pair<const char*, const char*> formats[] = {
      {"VV", "V\\d+ V\\d+"}, {"EV", "E\\d+ V\\d+"}, {"VE", "V\\d+ E\\d+"},
      {"FV", "F\\d+ V\\d+"}, {"VF", "V\\d+ F\\d+"}, {"EE", "E\\d+ E\\d+"},
      {"FE", "F\\d+ E\\d+"}, {"EF", "E\\d+ F\\d+"}, {"FF", "F\\d+ F\\d+"}};
  for (const auto& [pass, format] : formats) {
    SCOPED_TRACE(pass);
    const std::vector<std::string>& notes = notesOf[std::string("IntersectionGraph:") + pass];
    ASSERT_FALSE(notes.empty());
    const std::regex pair(format), count("#inters=\\d+");
    for (const std::string& note : notes)
      EXPECT_TRUE(std::regex_match(note, pair) || std::regex_match(note, count)) << note;
    EXPECT_TRUE(std::regex_match(notes.front(), pair)) << notes.front();
  }
  // The vertex passes skip every pair that inherited a point: the corners met in VV.
  int32_t counted = 0;
  for (const std::string& note : notesOf["IntersectionGraph:EV"])
    counted += note.rfind("#inters", 0) == 0;
  EXPECT_LT(counted, int32_t(notesOf["IntersectionGraph:EV"].size()) / 2);
}

TEST(KvMdIntersectionGraphBuilder, NothingIsTracedWhenTracingIsOff) {
  ASSERT_EQ(TimelineTracer::currentThreadBuffer(), nullptr);
  const auto a = kvmdtest::makeBox(2, 2, 2);
  const auto b = boxAt(1, 1, 1, 2, 2, 2);
  GraphRun run;
  run.run(a.get(), b.get());
  EXPECT_EQ(run.graph.pointElementCount(), 6);
}

// --- A failed pass.

TEST(KvMdIntersectionGraphBuilder, AnErrorInAPassLeavesTheGraphUnusableUntilCleared) {
  const auto a = kvmdtest::makeBox(2, 2, 2);
  const auto b = boxAt(1, 1, 1, 2, 2, 2);
  // A coedge of side 1 without its parameter curve: a pass meets it and raises.
  KvMdCoedge* broken = nullptr;
  for (KvMdFace* f : b->collectFaces())
    for (KvMdCoedge* c : f->loops[0]->coedges)
      if (!broken && c->edge->start->point.distanceTo(P(1, 1, 1)) < 1e-12) broken = c;
  ASSERT_NE(broken, nullptr);
  // The faces' parameter boxes are taken while every curve is there (they are kept).
  for (KvMdFace* f : b->collectFaces())
    f->getUvBox();
  KvGeCurve2d* kept = broken->curve2d;
  broken->curve2d = nullptr;
  GraphRun run;
  try {
    run.run(a.get(), b.get());
    ADD_FAILURE() << "no error";
  } catch (const KvError&) {
  }
  broken->curve2d = kept;
  EXPECT_FALSE(run.graph.isUsable());
  EXPECT_GT(run.graph.storedPointCount(), 0);
  EXPECT_EQ(run.graph.currentTopology(0), nullptr);
  const auto query = [&](const char* what, auto call) {
    SCOPED_TRACE(what);
    try {
      call();
      ADD_FAILURE() << "read an unusable graph";
    } catch (const KvError& e) {
      EXPECT_EQ(codeOf(e), eInvalidInput);
      EXPECT_EQ(firstLineOf(e), "Intersection graph is unusable: its build failed");
    }
  };
  query("points", [&] { run.graph.points(); });
  query("curves", [&] { run.graph.curves(); });
  query("point count", [&] { run.graph.pointElementCount(); });
  query("curve count", [&] { run.graph.curveElementCount(); });
  query("surface count", [&] { run.graph.surfaceElementCount(); });
  query("point", [&] { run.graph.pointElement(0); });
  query("curve", [&] { run.graph.curveElement(0); });
  query("surface", [&] { run.graph.surfaceElement(0); });
  query("all", [&] { run.graph.allElements(); });
  run.graph.clear();
  EXPECT_TRUE(run.graph.isUsable());
  EXPECT_EQ(run.graph.pointElementCount(), 0);
}

// --- The box pair search.

TEST(KvMdBoxPairSearch, FindsExactlyThePairsTheDoubleLoopKeepsInItsOrder) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(-10.0, 10.0), size(0.0, 3.0);
  const auto boxOf = [&](double scale) {
    const P lo(at(random), at(random), at(random));
    return KvGeExtents3d(lo, lo + KvGeVector3d(size(random), size(random), size(random)) * scale);
  };
  std::vector<KvGeExtents3d> inner;
  for (int32_t i = 0; i < 400; ++i)
    inner.push_back(boxOf(i % 50 == 0 ? 8.0 : 1.0));
  // Boxes the grid cannot place: empty, flat, NaN and huge ones.
  inner.push_back(KvGeExtents3d());
  inner.push_back(KvGeExtents3d(P(1, 1, 1), P(1, 1, 1)));
  inner.push_back(KvGeExtents3d(P(std::nan(""), 0, 0), P(1, 1, 1)));
  inner.push_back(KvGeExtents3d(P(-1e30, -1e30, -1e30), P(1e30, 1e30, 1e30)));
  const double tol = 0.01;
  const KvMdBoxPairSearch search(inner, tol);
  std::vector<int32_t> near;
  int64_t visited = 0;
  for (int32_t k = 0; k < 300; ++k) {
    const KvGeExtents3d box = k == 0 ? KvGeExtents3d(P(0, 0, 0), P(0, 0, 0)) : boxOf(1.0);
    std::vector<int32_t> expected;
    const KvGeTolerance t{1e-10, tol};
    for (int32_t i = 0; i < int32_t(inner.size()); ++i)
      if (!box.isSeparatedFrom(inner[size_t(i)], t)) expected.push_back(i);
    search.near(box, near);
    EXPECT_EQ(near, expected);
    visited += search.visited();
  }
  // Far boxes are not looked at: far fewer than every box per query.
  EXPECT_LT(visited, int64_t(300) * int64_t(inner.size()) / 4);
}

TEST(KvMdBoxPairSearch, BoxesExactlyTheToleranceApartAreNearSlightlyFartherAreNot) {
  const std::vector<KvGeExtents3d> inner{KvGeExtents3d(P(0, 0, 0), P(1, 1, 1)),
                                         KvGeExtents3d(P(5, 5, 5), P(6, 6, 6))};
  const KvMdBoxPairSearch search(inner, 0.5);
  std::vector<int32_t> near;
  search.near(KvGeExtents3d(P(1.5, 0, 0), P(2, 1, 1)), near);
  EXPECT_EQ(near, std::vector<int32_t>{0});
  search.near(KvGeExtents3d(P(1.5000001, 0, 0), P(2, 1, 1)), near);
  EXPECT_TRUE(near.empty());
}

}  // namespace

namespace {

// What the graph holds, told without pointers: elements by kind, type text, generator ids,
// position or range, and every pair list by the ids of its pair and its elements.
std::string describe(const KvMdIntersectionGraph& graph) {
  std::string text;
  char line[160];
  for (int32_t i = 0; i < graph.pointElementCount(); ++i) {
    const KvMdIntersectionPoint* p = graph.pointElement(i);
    std::snprintf(line, sizeof line, "%s%d %d %d (%.9f %.9f %.9f)\n", p->elemType, p->elemId,
                  p->topo1->id, p->topo2->id, p->position.x, p->position.y, p->position.z);
    text += line;
  }
  for (int32_t i = 0; i < graph.curveElementCount(); ++i) {
    const KvMdIntersectionCurve* c = graph.curveElement(i);
    std::snprintf(line, sizeof line, "%s%d %d %d [%.9f %.9f] %d %d\n", c->elemType, c->elemId,
                  c->topo1->id, c->topo2->id, c->range[0], c->range[1],
                  c->endpoints[0] ? c->endpoints[0]->elemId : -1,
                  c->endpoints[1] ? c->endpoints[1]->elemId : -1);
    text += line;
  }
  for (const KvMdIntersectionPairMap::Entry& entry : graph.intersectionsOf().entries()) {
    std::snprintf(line, sizeof line, "%d/%d:", entry.first->id, entry.second->id);
    text += line;
    for (const KvMdIntersectionElement* e : entry.elements)
      text += " " + std::string(e->elemType) + std::to_string(e->elemId);
    text += "\n";
  }
  return text;
}

TEST(KvMdIntersectionGraphBuilder, TheSameBodiesGiveTheSameGraphWhereverTheyLieInMemory) {
  std::string first;
  // Bodies made again land at other addresses, and so do the pair hashes of their topologies.
  std::vector<std::unique_ptr<KvMdBody>> keep;
  for (int32_t round = 0; round < 3; ++round) {
    keep.push_back(kvmdtest::makeBox(1, 1, 1));  // shifts later allocations
    const auto box = kvmdtest::makeBox(2, 2, 2);
    const auto cylinder = piercingCylinder();
    const auto other = boxAt(1, 1, 1, 2, 2, 2);
    GraphRun a, b;
    a.run(box.get(), cylinder.get());
    b.run(box.get(), other.get());
    const std::string text = describe(a.graph) + "--\n" + describe(b.graph);
    if (round == 0)
      first = text;
    else
      EXPECT_EQ(text, first);
  }
  EXPECT_NE(first.find("pFE"), std::string::npos);
}

TEST(KvMdIntersectionGraphBuilder, APairTheIntersectorCannotTakeFailsTheBuildAloud) {
  const auto a = kvmdtest::makeBox(2, 2, 2);
  const auto b = boxAt(1, 1, 1, 2, 2, 2);
  // A face of side 1 whose parameter box is not a number: the pair intersector refuses it.
  KvMdFace* broken = b->collectFaces()[0];
  broken->getUvBox();
  broken->uvBox.u.lowerBound = std::nan("");
  GraphRun run;
  try {
    run.run(a.get(), b.get());
    ADD_FAILURE() << "a pair was left out without a word";
  } catch (const KvError& e) {
    EXPECT_EQ(codeOf(e), eGeneralModelingFailure);
    EXPECT_NE(firstLineOf(e).find("cannot be intersected"), std::string::npos) << firstLineOf(e);
  }
  EXPECT_FALSE(run.graph.isUsable());
}

}  // namespace

namespace {

TEST(KvMdIntersectionGraphBuilder, ALoneVertexMeetsTheLowestTopologyItTouchesOnce) {
  struct Case {
    const char* name;
    P at;
    const char* type;  // null: nothing met
    int32_t faces;     // faces of side 0 the point is represented on
  } const cases[] = {
      {"corner", P(2, 0, 0), "pVV", 3},
      // On an edge: found by the edge, inherited by its two faces, never made by a face.
      {"edge middle", P(1, 0, 0), "pEV", 2},
      {"face inside", P(1, 1, 0), "pFV", 1},
      {"off the box", P(1, 1, -0.5), nullptr, 0},
      {"inside the box", P(1, 1, 1), nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto box = kvmdtest::makeBox(2, 2, 2);
    KvMdTopologyFactory factory;
    KvMdVertex* v = factory.createVertex(c.at);
    GraphRun run;
    run.builder.setTolerance(KvGeTolerance{1e-10, 1e-6});
    run.builder.addTopology(0, box.get());
    run.builder.addTopology(1, v);
    run.builder.setGraph(&run.graph);
    run.builder.run();
    ASSERT_EQ(run.graph.pointElementCount(), c.type ? 1 : 0);
    if (!c.type) continue;
    const KvMdIntersectionPoint* p = run.graph.pointElement(0);
    EXPECT_STREQ(p->elemType, c.type);
    EXPECT_LT(p->position.distanceTo(c.at), 1e-12);
    int32_t faces = 0;
    for (const KvMdPointParamRep& r : p->param1)
      if (r.base->type() == kMdFace) {
        ++faces;
        EXPECT_EQ(run.graph.intersectionsFor(r.base, v, false).length(), 1);
      }
    EXPECT_EQ(faces, c.faces);
    EXPECT_EQ(kvmdgbtest::graphFindings(run.graph, 1e-6, box.get(), v), "");
  }
}

}  // namespace
