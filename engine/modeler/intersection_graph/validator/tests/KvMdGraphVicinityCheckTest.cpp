#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvMdGraphTestBuilder.h"
#include "KvMdIntersectionGraphValidator.h"
#include "KvMdOptionRecords.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvMdVicinitySectors.h"

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using kvmdgraphtest::GraphBuilder;
using kvmdgraphtest::PlacedCube;

struct VicinityRecord {
  bool missed = false;
  int point = -1;
  int curve = -1;
  V direction;
  KvArray<KvMdIntersectionElement*> elements;
};

std::vector<VicinityRecord> vicinityRecords(KvMdIntersectionGraph& graph) {
  KvMdGraphValidatorOptions options;
  options.linearizedCheckAtPoints = true;
  KvMdIntersectionGraphValidator validator(options);
  validator.setGraph(&graph);
  validator.run();
  std::vector<VicinityRecord> found;
  for (const KvMdGraphValidationError& e : validator.errors()) {
    const std::string text(e.message.toAnsi());
    VicinityRecord r;
    r.elements = e.elements;
    char again[200] = "";
    if (std::sscanf(text.c_str(),
                    "p%d vicinity: missed intersection curve in direction [%lf %lf %lf]", &r.point,
                    &r.direction.x, &r.direction.y, &r.direction.z) == 4) {
      r.missed = true;
      std::snprintf(again, sizeof again,
                    "p%d vicinity: missed intersection curve in direction [%0.3lf %0.3lf %0.3lf]",
                    r.point, r.direction.x, r.direction.y, r.direction.z);
    } else if (std::sscanf(
                   text.c_str(),
                   "p%d vicinity: intersection curve %d has unexpected direction [%lf %lf %lf]",
                   &r.point, &r.curve, &r.direction.x, &r.direction.y, &r.direction.z) == 5) {
      std::snprintf(again, sizeof again,
                    "p%d vicinity: intersection curve %d has unexpected direction [%0.3lf %0.3lf "
                    "%0.3lf]",
                    r.point, r.curve, r.direction.x, r.direction.y, r.direction.z);
    } else {
      continue;
    }
    EXPECT_EQ(text, again);
    found.push_back(r);
  }
  return found;
}

bool near(const V& a, const V& b) { return (a - b).length() < 2e-3; }

// [0, 2]^3 and [1, 3]^3: the face x = 2 of the first and y = 1 of the second meet along z at
// (2, 1, 1.5), where the graph's point lies.
struct CrossingFaces {
  PlacedCube a{P(0, 0, 0)}, b{P(1, 1, 1)};
  KvMdFace* fa = a.face(0, 2.0);
  KvMdFace* fb = b.face(1, 1.0);
  P at{2, 1, 1.5};
};

TEST(KvMdGraphVicinityCheck, CurvesAlongTheLineOfTwoFacesAreExpectedAndAMissingOneIsReported) {
  const CrossingFaces x;
  struct Case {
    bool up, down;
    std::vector<V> missed;
  };
  const std::vector<Case> cases = {{true, true, {}},
                                   {true, false, {V(0, 0, -1)}},
                                   {false, true, {V(0, 0, 1)}},
                                   {false, false, {V(0, 0, -1), V(0, 0, 1)}}};
  for (const Case& c : cases) {
    GraphBuilder g;
    KvMdIntersectionPoint* p = g.point(x.fa, x.fb, x.at);
    if (c.up) g.segment(x.fa, x.fb, x.at, P(2, 1, 2), p, nullptr);
    if (c.down) g.segment(x.fa, x.fb, P(2, 1, 1), x.at, nullptr, p);
    const std::vector<VicinityRecord> found = vicinityRecords(g.finish());
    ASSERT_EQ(found.size(), c.missed.size()) << c.up << c.down;
    for (size_t k = 0; k < found.size(); ++k) {
      EXPECT_TRUE(found[k].missed);
      EXPECT_EQ(found[k].point, 0);
      EXPECT_TRUE(near(found[k].direction, c.missed[k]));
      ASSERT_EQ(found[k].elements.length(), 1);
      EXPECT_EQ(found[k].elements[0], p);
    }
  }
}

TEST(KvMdGraphVicinityCheck, ACurveOffTheLineIsMatchedOnlyWhenAnEdgeGeneratedIt) {
  const CrossingFaces x;
  // 0.05 rad off +z towards +y, and a curve along -z.
  const double off = 0.05;
  const P tip(2, 1 + 0.5 * std::sin(off), 1.5 + 0.5 * std::cos(off));
  // An edge of the face x = 2 of the first cube.
  KvMdEdge* edge = x.a.edgeBetween(P(2, 0, 0), P(2, 2, 0));
  ASSERT_NE(edge, nullptr);
  for (bool byEdge : {false, true}) {
    GraphBuilder g;
    KvMdIntersectionPoint* p = g.point(x.fa, x.fb, x.at);
    g.segment(x.fa, x.fb, P(2, 1, 1), x.at, nullptr, p);
    KvMdIntersectionCurve* tilted =
        g.segment(byEdge ? static_cast<KvMdTopology*>(edge) : x.fa, x.fb, x.at, tip, p, nullptr);
    const std::vector<VicinityRecord> found = vicinityRecords(g.finish());
    if (byEdge) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[0].missed);
    EXPECT_TRUE(near(found[0].direction, V(0, 0, 1)));
    EXPECT_FALSE(found[1].missed);
    EXPECT_EQ(found[1].curve, tilted->elemId);
    EXPECT_TRUE(near(found[1].direction, V(0, std::sin(off), std::cos(off))));
    ASSERT_EQ(found[1].elements.length(), 2);
    EXPECT_EQ(found[1].elements[0], p);
    EXPECT_EQ(found[1].elements[1], tilted);
  }
}

TEST(KvMdGraphVicinityCheck, CurvesBetweenTangentFacesAreExcused) {
  // [2, 4] x [0, 2] x [0, 2] touches [0, 2]^3 along x = 2: the faces there are tangent.
  const PlacedCube a(P(0, 0, 0)), b(P(2, 0, 0));
  KvMdFace* fa = a.face(0, 2.0);
  KvMdFace* fb = b.face(0, 2.0);
  KvMdFace* other = b.face(1, 0.0);
  for (bool tangentGenerators : {true, false}) {
    GraphBuilder g;
    KvMdIntersectionPoint* p = g.point(fa, fb, P(2, 1, 1));
    g.segment(fa, tangentGenerators ? fb : other, P(2, 1, 1), P(2, 1.5, 1.2), p, nullptr);
    const std::vector<VicinityRecord> found = vicinityRecords(g.finish());
    if (tangentGenerators) {
      EXPECT_TRUE(found.empty());
    } else {
      ASSERT_EQ(found.size(), 1u);
      EXPECT_FALSE(found[0].missed);
      EXPECT_EQ(found[0].curve, 0);
    }
  }
}

TEST(KvMdGraphVicinityCheck, DirectionsAlongAnEdgeLieOnItsHalfDiscsAndAreNeverMissed) {
  // The edge of [0, 2]^3 along x at y = z = 2 on the bottom face z = 2 of [1, 3] x [1, 3] x [2, 4].
  const PlacedCube a(P(0, 0, 0)), b(P(1, 1, 2));
  KvMdEdge* edge = a.edgeBetween(P(0, 2, 2), P(2, 2, 2));
  ASSERT_NE(edge, nullptr);
  GraphBuilder g;
  KvMdIntersectionPoint* p = g.point(edge, b.face(2, 2.0), P(1.5, 2, 2));
  KvMdIntersectionGraph& graph = g.finish();
  KvArray<KvMdVicinitySector> s0, s1;
  ASSERT_TRUE(collectVicinitySectors(*p, s0, s1, kvgeDefaultTolerance));
  ASSERT_EQ(s0.length(), 2);
  ASSERT_EQ(s1.length(), 1);
  for (const KvMdVicinitySector& s : s0) {
    EXPECT_NEAR(s.sweep, std::numbers::pi, 1e-12);
    EXPECT_FALSE(s.fullCircle);
    // Each half disc starts along the edge and covers its face.
    EXPECT_NEAR(std::fabs(s.start.x), 1.0, 1e-12);
    bool edgeOfSector = false;
    const V inward = s.normal.z > 0.5 ? V(0, -1, 0) : V(0, 0, -1);
    EXPECT_TRUE(s.contains(inward, KvGeTolerance{0.005, 1e-10}, edgeOfSector));
    EXPECT_FALSE(edgeOfSector);
    EXPECT_FALSE(s.contains(-inward, KvGeTolerance{0.005, 1e-10}, edgeOfSector));
  }
  EXPECT_TRUE(s1[0].fullCircle);
  EXPECT_TRUE(vicinityRecords(graph).empty());
}

TEST(KvMdGraphVicinityCheck, AVertexGivesOneSectorPerFaceBetweenItsEdges) {
  const PlacedCube a(P(0, 0, 0)), b(P(1, 1, 2));
  KvMdVertex* corner = a.vertexAt(P(2, 2, 2));
  ASSERT_NE(corner, nullptr);
  GraphBuilder g;
  KvMdIntersectionPoint* p = g.point(corner, b.face(2, 2.0), P(2, 2, 2));
  KvMdIntersectionGraph& graph = g.finish();
  KvArray<KvMdVicinitySector> s0, s1;
  ASSERT_TRUE(collectVicinitySectors(*p, s0, s1, kvgeDefaultTolerance));
  ASSERT_EQ(s0.length(), 3);
  for (const KvMdVicinitySector& s : s0) {
    EXPECT_NEAR(s.sweep, std::numbers::pi / 2, 1e-12);
    // The quarter between the two edges of the face, pointing back into the cube.
    const V diagonal = (V(-1, -1, -1) - s.normal * s.normal.dotProduct(V(-1, -1, -1))).unitCopy();
    bool edgeOfSector = false;
    EXPECT_TRUE(s.contains(diagonal, KvGeTolerance{0.005, 1e-10}, edgeOfSector));
    EXPECT_FALSE(edgeOfSector);
    EXPECT_NEAR(s.normal.length(), 1.0, 1e-12);
  }
  EXPECT_TRUE(vicinityRecords(graph).empty());
}

TEST(KvMdGraphVicinityCheck, ACurveClosedAtThePointGivesTwoDirectionsOnce) {
  const CrossingFaces x;
  GraphBuilder g;
  KvMdIntersectionPoint* p = g.point(x.fa, x.fb, x.at);
  // A circle through the point in the plane of the second face, leaving and reaching it along x,
  // away from the line the faces meet on.
  auto circle = std::make_shared<KvGeCircArc3d>(P(2, 1, 2.0), V(0, 1, 0), V(0, 0, -1), 0.5, 0.0,
                                                2 * std::numbers::pi);
  g.curve(x.fa, x.fb, circle, 0.0, 2 * std::numbers::pi, p, p);
  ASSERT_EQ(p->incident.length(), 2);
  const std::vector<VicinityRecord> found = vicinityRecords(g.finish());
  int unexpected = 0, missed = 0;
  for (const VicinityRecord& r : found) {
    if (r.missed) {
      ++missed;
      continue;
    }
    ++unexpected;
    EXPECT_NEAR(std::fabs(r.direction.x), 1.0, 1e-3);
  }
  EXPECT_EQ(unexpected, 2);
  EXPECT_EQ(missed, 2);
}

TEST(KvMdGraphVicinityCheck, SectorsMeetAlongTheirRaysAndAcrossTheirPlanes) {
  KvMdFace* const face = reinterpret_cast<KvMdFace*>(uintptr_t(0x10));
  const KvGeTolerance tol{0.005, 1e-10};
  auto sector = [&](V normal, V start, double sweep) {
    KvMdVicinitySector s;
    s.face = face;
    s.normal = normal;
    s.start = start;
    s.sweep = sweep;
    s.fullCircle = std::fabs(sweep - 2 * std::numbers::pi) <= 0.001;
    return s;
  };
  struct Case {
    KvMdVicinitySector a, b;
    bool answer, tangent;
    std::vector<V> directions;
    std::vector<bool> onBoundary;
  };
  const double pi = std::numbers::pi;
  const std::vector<Case> cases = {
      // Two rays: the same way, or not.
      {sector(V(0, 0, 1), V(1, 0, 0), 0),
       sector(V(0, 1, 0), V(1, 0, 0), 0),
       true,
       false,
       {V(1, 0, 0)},
       {true}},
      {sector(V(0, 0, 1), V(1, 0, 0), 0), sector(V(0, 1, 0), V(-1, 0, 0), 0), false, false, {}, {}},
      // A ray in a half disc, and one outside it.
      {sector(V(0, 0, 1), V(0, 1, 0), 0),
       sector(V(0, 0, 1), V(1, 0, 0), pi),
       true,
       false,
       {V(0, 1, 0)},
       {true}},
      {sector(V(0, 0, 1), V(0, -1, 0), 0),
       sector(V(0, 0, 1), V(1, 0, 0), pi),
       false,
       false,
       {},
       {}},
      // Parallel planes are tangent.
      {sector(V(0, 0, 1), V(), 2 * pi), sector(V(0, 0, -1), V(), 2 * pi), false, true, {}, {}},
      // Two discs: both ways along the line, inside.
      {sector(V(0, 0, 1), V(), 2 * pi),
       sector(V(1, 0, 0), V(), 2 * pi),
       true,
       false,
       {V(0, 1, 0), V(0, -1, 0)},
       {false, false}},
      // A half disc bounded by the line keeps both, on its boundary.
      {sector(V(0, 0, 1), V(0, 1, 0), pi),
       sector(V(1, 0, 0), V(), 2 * pi),
       true,
       false,
       {V(0, 1, 0), V(0, -1, 0)},
       {true, true}},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    KvArray<V> directions;
    KvArray<bool> onBoundary;
    bool tangent = false;
    EXPECT_EQ(kvmdIntersectSectors(c.a, c.b, tol, directions, onBoundary, tangent), c.answer) << k;
    EXPECT_EQ(tangent, c.tangent) << k;
    ASSERT_EQ(directions.length(), int32_t(c.directions.size())) << k;
    for (int32_t i = 0; i < directions.length(); ++i) {
      EXPECT_TRUE(near(directions[i], c.directions[size_t(i)])) << k;
      EXPECT_EQ(onBoundary[i], c.onBoundary[size_t(i)]) << k;
    }
  }
}

// The graph of [0, 2]^3 and [1, 3]^3 as the builder makes it: three points where edges of the
// first pierce faces of the second, three the other way round, and six face/face segments
// between them in one closed chain. Collisions, vicinity and missed face pairs find nothing.
TEST(KvMdGraphVicinityCheck, TheGraphOfTwoCrossingBoxesGivesNoCollisionVicinityOrMissedFinding) {
  const PlacedCube a(P(0, 0, 0)), b(P(1, 1, 1));
  GraphBuilder g;
  struct Pierce {
    P at;
    int edgeAxes[2];  // the planes of the edge, on the first cube (2) or the second (1)
    bool edgeOfFirst;
    int faceAxis;
  };
  const Pierce pierces[6] = {{P(2, 2, 1), {0, 1}, true, 2},  {P(2, 1, 2), {0, 2}, true, 1},
                             {P(1, 2, 2), {1, 2}, true, 0},  {P(1, 1, 2), {0, 1}, false, 2},
                             {P(1, 2, 1), {0, 2}, false, 1}, {P(2, 1, 1), {1, 2}, false, 0}};
  std::vector<KvMdIntersectionPoint*> points;
  for (const Pierce& pierce : pierces) {
    const PlacedCube& owner = pierce.edgeOfFirst ? a : b;
    const double plane = pierce.edgeOfFirst ? 2.0 : 1.0;
    // The edge's ends: its two plane coordinates fixed, the third at both ends of the cube.
    P ends[2];
    for (int k = 0; k < 2; ++k) {
      double c[3];
      for (int axis = 0; axis < 3; ++axis)
        c[axis] = (axis == pierce.edgeAxes[0] || axis == pierce.edgeAxes[1])
                      ? plane
                      : (pierce.edgeOfFirst ? 2.0 * k : 1.0 + 2.0 * k);
      ends[k] = P(c[0], c[1], c[2]);
    }
    KvMdEdge* edge = owner.edgeBetween(ends[0], ends[1]);
    ASSERT_NE(edge, nullptr);
    KvMdFace* face =
        pierce.edgeOfFirst ? b.face(pierce.faceAxis, 1.0) : a.face(pierce.faceAxis, 2.0);
    points.push_back(pierce.edgeOfFirst ? g.point(edge, face, pierce.at)
                                        : g.point(face, edge, pierce.at));
  }
  auto pointAt = [&](const P& at) {
    for (KvMdIntersectionPoint* p : points)
      if (p->position.distanceTo(at) < 1e-12) return p;
    return static_cast<KvMdIntersectionPoint*>(nullptr);
  };
  struct Segment {
    int axisOfFirst, axisOfSecond;
    P from, to;
  };
  const Segment segments[6] = {{0, 1, P(2, 1, 1), P(2, 1, 2)}, {0, 2, P(2, 1, 1), P(2, 2, 1)},
                               {1, 0, P(1, 2, 1), P(1, 2, 2)}, {1, 2, P(1, 2, 1), P(2, 2, 1)},
                               {2, 0, P(1, 1, 2), P(1, 2, 2)}, {2, 1, P(1, 1, 2), P(2, 1, 2)}};
  for (const Segment& s : segments)
    g.segment(a.face(s.axisOfFirst, 2.0), b.face(s.axisOfSecond, 1.0), s.from, s.to,
              pointAt(s.from), pointAt(s.to));
  KvMdIntersectionGraph& graph = g.finish();
  for (KvMdIntersectionPoint* p : points)
    ASSERT_EQ(p->incident.length(), 2);

  KvMdGraphValidatorOptions options;
  options.linearizedCheckAtPoints = true;
  options.checkMissedFaceIntersections = true;
  KvMdIntersectionGraphValidator validator(options);
  validator.setGraph(&graph, a.roots(), b.roots());
  validator.run();
  std::vector<std::string> ours;
  for (const KvMdGraphValidationError& e : validator.errors()) {
    const std::string text(e.message.toAnsi());
    for (const char* mark : {" collides with ", " duplicates ", " intersects with ",
                             " vicinity: ", "Missed intersection"})
      if (text.find(mark) != std::string::npos) ours.push_back(text);
  }
  EXPECT_TRUE(ours.empty()) << testing::PrintToString(ours);

  // The same graph without one segment: its two ends see a missed direction each, and its face
  // pair is missed.
  GraphBuilder h;
  std::vector<KvMdIntersectionPoint*> copies;
  for (KvMdIntersectionPoint* p : points)
    copies.push_back(h.point(p->topo1, p->topo2, p->position));
  auto copyAt = [&](const P& at) {
    for (KvMdIntersectionPoint* p : copies)
      if (p->position.distanceTo(at) < 1e-12) return p;
    return static_cast<KvMdIntersectionPoint*>(nullptr);
  };
  for (int k = 1; k < 6; ++k)
    h.segment(a.face(segments[k].axisOfFirst, 2.0), b.face(segments[k].axisOfSecond, 1.0),
              segments[k].from, segments[k].to, copyAt(segments[k].from), copyAt(segments[k].to));
  KvMdIntersectionGraph& partial = h.finish();
  KvMdIntersectionGraphValidator second(options);
  second.setGraph(&partial, a.roots(), b.roots());
  second.run();
  int missedDirections = 0, missedPairs = 0;
  for (const KvMdGraphValidationError& e : second.errors()) {
    const std::string text(e.message.toAnsi());
    if (text.find(" vicinity: missed intersection curve") != std::string::npos) ++missedDirections;
    if (text.find("Missed intersection of Face") != std::string::npos) ++missedPairs;
    EXPECT_EQ(text.find("unexpected"), std::string::npos) << text;
  }
  EXPECT_EQ(missedDirections, 2);
  EXPECT_EQ(missedPairs, 1);
}

TEST(KvMdGraphVicinityCheck, APointAtAConeApexIsSkipped) {
  // A face on a cone of half angle 45 degrees about z, held by one ruling from the apex to the
  // base circle.
  const double half = std::sqrt(0.5);
  auto* surface = new KvGeCone(half, half, P(0, 0, 0), 1.0, V(0, 0, 1), V(1, 0, 0),
                               KvGeParamInterval(), 0.0, 2 * std::numbers::pi);
  const P apexPoint = surface->apex();
  ASSERT_NEAR(std::fabs(apexPoint.z), 1.0, 1e-12);
  KvMdTopologyFactory factory;
  KvMdVertex* apex = factory.createVertex(apexPoint);
  KvMdVertex* rim = factory.createVertex(P(1, 0, 0));
  KvMdEdge* ruling = factory.createEdge(new KvGeLineSeg3d(apexPoint, rim->point), false,
                                        KvGeParamInterval(0.0, 1.0), apex, rim);
  const KvGePoint2d uvApex = surface->paramOf(apexPoint);
  const KvGePoint2d uvRim = surface->paramOf(rim->point);
  KvMdCoedge* coedge = factory.createCoedge(ruling, 0, new KvGeLineSeg2d(uvApex, uvRim), false,
                                            KvGeParamInterval(0.0, 1.0));
  KvMdFace* cone =
      factory.createFace(surface, false, KvArray<KvMdLoop*>{factory.createLoop({coedge})}, false);
  std::unique_ptr<KvMdBody> body(factory.createBodyFromComplex(
      factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{cone}))));
  const PlacedCube box(P(-1, -1, apexPoint.z));
  KvMdFace* floor = box.face(2, apexPoint.z);
  ASSERT_NE(floor, nullptr);
  // The point's representation on the cone at the apex, or a little way down the ruling.
  for (bool atApex : {true, false}) {
    GraphBuilder g;
    KvMdIntersectionPoint* p = g.point(apex, floor, apexPoint);
    KvMdPointParamRep rep;
    rep.base = cone;
    const KvGePoint2d uv = atApex ? uvApex : surface->paramOf(P(0.5, 0, apexPoint.z / 2));
    rep.params[0] = uv.x;
    rep.params[1] = uv.y;
    p->param1.pushBack(rep);
    g.finish();
    KvArray<KvMdVicinitySector> s0, s1;
    EXPECT_EQ(collectVicinitySectors(*p, s0, s1, kvgeDefaultTolerance), !atApex);
  }
}

TEST(KvMdGraphVicinityCheck, AVertexWithThreeRaysOfOneFaceOneWayIsSkipped) {
  // On the plane z = 0 a slit from the vertex along +x, and a second edge from it along +x.
  KvMdTopologyFactory factory;
  KvMdVertex* v = factory.createVertex(P(0, 0, 0));
  KvMdVertex* w = factory.createVertex(P(1, 0, 0));
  KvMdVertex* u = factory.createVertex(P(2, 0, 0));
  const KvGeParamInterval unit(0.0, 1.0);
  KvMdEdge* slit = factory.createEdge(new KvGeLineSeg3d(v->point, w->point), false, unit, v, w);
  KvMdEdge* along = factory.createEdge(new KvGeLineSeg3d(v->point, u->point), false, unit, v, u);
  auto uvSegment = [](const P& a, const P& b) {
    return new KvGeLineSeg2d(KvGePoint2d(a.x, a.y), KvGePoint2d(b.x, b.y));
  };
  KvArray<KvMdCoedge*> loop{
      factory.createCoedge(slit, 0, uvSegment(v->point, w->point), false, unit),
      factory.createCoedge(slit, 1, uvSegment(w->point, v->point), false, unit),
      factory.createCoedge(along, 0, uvSegment(v->point, u->point), false, unit)};
  KvMdFace* face = factory.createFace(new KvGePlane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0)), false,
                                      KvArray<KvMdLoop*>{factory.createLoop(loop)}, false);
  std::unique_ptr<KvMdBody> body(factory.createBodyFromComplex(
      factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{face}))));
  const PlacedCube box(P(-1, -1, 0));
  GraphBuilder g;
  KvMdIntersectionPoint* p = g.point(v, box.face(2, 0.0), v->point);
  // A curve in any direction: a skipped point reports nothing about it.
  g.segment(v, box.face(2, 0.0), v->point, P(0, 0, 1), p, nullptr);
  KvMdIntersectionGraph& graph = g.finish();
  KvArray<KvMdVicinitySector> s0, s1;
  EXPECT_FALSE(collectVicinitySectors(*p, s0, s1, kvgeDefaultTolerance));
  EXPECT_TRUE(vicinityRecords(graph).empty());
}

TEST(KvMdGraphVicinityCheck, ATopologyWithoutGeometryAroundThePointSkipsIt) {
  // A corner of [0, 2]^3 and an edge of it on the bottom face z = 2 of [1, 3] x [1, 3] x [2, 4],
  // with an edge at the corner that lost its curve, or a face along the edge that lost its
  // surface: there is no direction or normal to linearise by.
  struct Case {
    bool atCorner;
    const char* what;
  };
  const std::vector<Case> cases = {{true, "corner with an edge without a curve"},
                                   {false, "edge with a face without a surface"}};
  for (const Case& c : cases) {
    const PlacedCube a(P(0, 0, 0)), b(P(1, 1, 2));
    KvMdFace* floor = b.face(2, 2.0);
    GraphBuilder g;
    KvMdIntersectionPoint* p = nullptr;
    if (c.atCorner) {
      KvMdEdge* bare = a.edgeBetween(P(2, 2, 2), P(2, 2, 0));
      ASSERT_NE(bare, nullptr);
      bare->curve3d = nullptr;
      p = g.point(a.vertexAt(P(2, 2, 2)), floor, P(2, 2, 2));
    } else {
      a.face(1, 2.0)->surface = nullptr;
      p = g.point(a.edgeBetween(P(0, 2, 2), P(2, 2, 2)), floor, P(1.5, 2, 2));
    }
    // A curve leaving in a direction no sector would predict.
    g.segment(floor, floor, p->position, p->position + V(0, 0, 1), p, nullptr);
    KvMdIntersectionGraph& graph = g.finish();
    KvArray<KvMdVicinitySector> s0, s1;
    EXPECT_FALSE(collectVicinitySectors(*p, s0, s1, kvgeDefaultTolerance)) << c.what;
    EXPECT_TRUE(vicinityRecords(graph).empty()) << c.what;
  }
}

TEST(KvMdGraphVicinityCheck, AFaceThatNoCoedgeLeavesTheVertexInSkipsThePoint) {
  // An open loop of one coedge that only reaches the vertex: no ray leaves it to measure from.
  KvMdTopologyFactory factory;
  KvMdVertex* v = factory.createVertex(P(0, 0, 0));
  KvMdVertex* w = factory.createVertex(P(1, 0, 0));
  const KvGeParamInterval unit(0.0, 1.0);
  KvMdEdge* edge = factory.createEdge(new KvGeLineSeg3d(w->point, v->point), false, unit, w, v);
  KvMdCoedge* reaching = factory.createCoedge(
      edge, 0, new KvGeLineSeg2d(KvGePoint2d(1, 0), KvGePoint2d(0, 0)), false, unit);
  KvMdFace* face = factory.createFace(new KvGePlane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0)), false,
                                      KvArray<KvMdLoop*>{factory.createLoop({reaching})}, false);
  std::unique_ptr<KvMdBody> body(factory.createBodyFromComplex(
      factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{face}))));
  const PlacedCube box(P(-1, -1, 0));
  GraphBuilder g;
  KvMdIntersectionPoint* p = g.point(v, box.face(2, 0.0), v->point);
  g.segment(v, box.face(2, 0.0), v->point, P(0, 0, 1), p, nullptr);
  KvMdIntersectionGraph& graph = g.finish();
  KvArray<KvMdVicinitySector> s0, s1;
  EXPECT_FALSE(collectVicinitySectors(*p, s0, s1, kvgeDefaultTolerance));
  EXPECT_TRUE(s0.isEmpty());
  EXPECT_TRUE(vicinityRecords(graph).empty());
}

}  // namespace
