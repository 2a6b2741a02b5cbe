#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeGraphPairIntersector.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeSurface.h"
#include "KvMdIgTestBoxes.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace {

using P = KvGePoint3d;
using kvmdigtest::Box;

KvResult igCodeOf(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

std::string igTextOf(const KvError& e) {
  const std::string full(e.fullText().toAnsi());
  return full.substr(0, full.find('\n'));
}

bool igAllOnes(double d) { return std::bit_cast<uint64_t>(d) == ~uint64_t(0); }

std::shared_ptr<const KvGeCurve3d> igBorrowed(const KvGeCurve3d* curve) {
  return std::shared_ptr<const KvGeCurve3d>(curve, [](const KvGeCurve3d*) {});
}

TEST(KvMdIntersectionGraph, ANewGraphHoldsNothing) {
  const Box box;
  KvMdIntersectionGraph graph;
  EXPECT_TRUE(graph.isEmpty());
  EXPECT_EQ(graph.pointElementCount() + graph.curveElementCount() + graph.surfaceElementCount(), 0);
  EXPECT_TRUE(graph.allElements().isEmpty());
  EXPECT_TRUE(graph.intersectionPairs().isEmpty());
  EXPECT_TRUE(graph.intersectionsFor(box.faces[0], box.faces[1], false).isEmpty());
  int32_t count = -1;
  EXPECT_EQ(graph.findIntersections(box.faces[0], box.faces[1], true, count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_THROW(graph.pointElement(0), KvError);
  EXPECT_EQ(graph.currentTopology(0), nullptr);
}

TEST(KvMdIntersectionGraph, ElementsAreNumberedPerKindAndNamedByTheirGenerators) {
  const Box a, b;
  KvMdIntersectionGraph graph;
  try {
    graph.createPoint();
    FAIL() << "an element was made without a topology pair";
  } catch (const KvError& e) {
    EXPECT_EQ(igCodeOf(e), eInvalidInput);
  }
  struct Case {
    KvMdTopology* side0;
    KvMdTopology* side1;
    bool swapped;
    const char* pointType;
  };
  const Case cases[] = {{a.vertices[0], b.faces[0], false, "pVF"},
                        {a.vertices[0], b.edges[0], false, "pVE"},
                        {b.edges[1], a.vertices[1], true, "pVE"},
                        {a.faces[2], b.faces[3], false, "pFF"},
                        {a.edges[2], b.vertices[2], false, "pEV"}};
  int32_t made = 0;
  for (const Case& c : cases) {
    graph.setCurrentTopologies(c.side0, c.side1, c.swapped);
    KvMdIntersectionPoint* p = graph.createPoint();
    EXPECT_EQ(p->elemId, made++);
    EXPECT_STREQ(p->elemType, c.pointType);
    EXPECT_EQ(p->topo1, c.swapped ? c.side1 : c.side0);
    EXPECT_EQ(p->topo2, c.swapped ? c.side0 : c.side1);
    EXPECT_EQ(p->flags, 0u);
    EXPECT_EQ(p->tolerance, 0.0);
    EXPECT_EQ(p->position.distanceTo(P(0, 0, 0)), 0.0);
  }
  graph.setCurrentTopologies(a.edges[0], b.faces[0], false);
  KvMdIntersectionCurve* c = graph.createCurve();
  EXPECT_EQ(c->elemId, 0);
  EXPECT_STREQ(c->elemType, "cEF");
  EXPECT_EQ(c->range[0], 1e100);
  EXPECT_EQ(c->range[1], -1e100);
  EXPECT_EQ(c->curve3d, nullptr);
  EXPECT_EQ(c->endpoints[0], nullptr);
  KvMdIntersectionSurface* s = graph.createSurface();
  EXPECT_EQ(s->elemId, 0);
  EXPECT_STREQ(s->elemType, "sEF");
  EXPECT_EQ(graph.storedPointCount(), made);
  // Nothing is live, and no pair is recorded, before the builder says so.
  EXPECT_EQ(graph.pointElementCount(), 0);
  EXPECT_TRUE(graph.intersectionPairs().isEmpty());
  EXPECT_FALSE(graph.isEmpty());
  for (int32_t i = 0; i < 12; ++i)
    graph.createCurve();
  EXPECT_EQ(std::string(graph.elementName(graph.storedCurve(12)).toAnsi()), "cEF12");
  graph.setCurrentTopologies(a.vertices[0], b.vertices[0], false);
  EXPECT_EQ(std::string(graph.elementName(graph.createPoint()).toAnsi()), "pVV5");
}

TEST(KvMdIntersectionGraph, DimensionsFollowKindAndTypeLetters) {
  const Box a, b;
  KvMdIntersectionGraph graph;
  struct Case {
    KvMdTopology* side0;
    KvMdTopology* side1;
    int32_t dims[2];
  };
  for (const Case& c :
       {Case{a.vertices[0], b.edges[0], {0, 1}}, Case{a.faces[0], b.vertices[0], {2, 0}},
        Case{a.edges[0], b.faces[1], {1, 2}}}) {
    graph.setCurrentTopologies(c.side0, c.side1, false);
    KvMdIntersectionElement* made[3] = {graph.createPoint(), graph.createCurve(),
                                        graph.createSurface()};
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(KvMdIntersectionGraph::elementDimension(made[k]), k);
      EXPECT_EQ(graph.kind(made[k]), k);
      for (int32_t side = 0; side < 2; ++side)
        EXPECT_EQ(KvMdIntersectionGraph::generatorDimension(made[k], side), c.dims[side]);
    }
  }
  KvMdIntersectionPoint* p = graph.createPoint();
  p->elemType[2] = 'L';
  EXPECT_EQ(KvMdIntersectionGraph::generatorDimension(p, 1), -1);
}

TEST(KvMdIntersectionGraph, PointParametersTakeTheWordsTheirSideHolds) {
  const Box a, b;
  KvMdIntersectionGraph graph;
  struct Case {
    KvMdTopology* side1;
    int32_t words;
  };
  const double uv[2] = {0.25, 0.75};
  for (const Case& c : {Case{b.vertices[3], 0}, Case{b.edges[3], 1}, Case{b.faces[3], 2}}) {
    graph.setCurrentTopologies(a.faces[0], c.side1, false);
    KvMdIntersectionPoint* p = graph.createPoint();
    graph.addPointParam(p, 1, c.words == 0 ? nullptr : uv);
    ASSERT_EQ(p->param2.length(), 1);
    EXPECT_TRUE(p->param1.isEmpty());
    EXPECT_EQ(p->param2[0].base, c.side1);
    for (int32_t w = 0; w < 2; ++w) {
      if (w < c.words)
        EXPECT_EQ(p->param2[0].params[w], uv[w]);
      else
        EXPECT_TRUE(igAllOnes(p->param2[0].params[w])) << "word " << w << " of " << c.words;
    }
    // The kernel's form reads the same record back as a parameter pair.
    graph.addPointParameter(p, 0, KvGePoint2d(3.0, 4.0));
    EXPECT_EQ(graph.pointParameterCount(p, 0), 1);
    EXPECT_EQ(graph.pointParameter(p, 0, 0).y, 4.0);
    EXPECT_THROW(graph.pointParameter(p, 0, 1), KvError);
  }
  graph.setCurrentTopologies(a.faces[0], b.edges[0], false);
  EXPECT_THROW(graph.addPointParam(graph.createPoint(), 1, nullptr), KvError);
  EXPECT_THROW(graph.addPointParam(graph.createPoint(), 2, uv), KvError);
  EXPECT_THROW(graph.addPointParam(graph.createCurve(), 0, uv), KvError);
}

TEST(KvMdIntersectionGraph, AGeneratingEdgesCurveIsNamedNotKept) {
  const Box a, b;
  KvMdEdge* edge0 = a.edges[0];
  KvMdEdge* edge1 = b.edges[4];
  KvMdIntersectionGraph graph;
  graph.setCurrentTopologies(edge0, edge1, false);
  const double range[2] = {0.25, 0.5};
  // Side 1's edge curve, given as it is and through a curve that refers to it.
  KvMdIntersectionCurve* own = graph.createCurve();
  graph.setCurveGeometry(own, igBorrowed(edge1->curve3d), range, true);
  EXPECT_EQ(own->curve3d, edge1->curve3d);
  EXPECT_EQ(graph.ownedCurve3dCount(), 0);
  KvGeEdgeCurveData record;
  record.setCurve3d(edge0->curve3d, 0.0, 1.0);
  KvMdIntersectionCurve* referred = graph.createCurve();
  graph.setCurveGeometry(referred, std::make_shared<const KvGeEdgeCurve>(record, 0, false), range,
                         false);
  EXPECT_EQ(referred->curve3d, edge0->curve3d);
  EXPECT_EQ(graph.ownedCurve3dCount(), 0);
  EXPECT_EQ(referred->range[0], 0.25);
  EXPECT_EQ(referred->range[1], 0.5);
  EXPECT_TRUE(own->reversed);
  KvGeRange read{0, 0};
  bool readReversed = false;
  EXPECT_EQ(graph.curve3d(own, read, readReversed), edge1->curve3d);
  EXPECT_TRUE(readReversed);
  EXPECT_EQ(read.lowerBound, 0.25);
  EXPECT_EQ(read.upperBound, 0.5);
  // Any other curve is kept, once however many elements share it.
  auto other = std::make_shared<const KvGeLineSeg3d>(P(0, 0, 0), P(0, 0, 5));
  for (int32_t i = 0; i < 3; ++i)
    graph.setCurveGeometry(graph.createCurve(), other, range, false);
  EXPECT_EQ(graph.ownedCurve3dCount(), 1);
  EXPECT_TRUE(graph.ownsCurve(static_cast<const KvGeCurve3d*>(other.get())));
  // On a face pair no edge claims a curve.
  graph.setCurrentTopologies(a.faces[0], b.faces[0], false);
  graph.setCurveGeometry(graph.createCurve(), igBorrowed(edge0->curve3d), range, false);
  EXPECT_EQ(graph.ownedCurve3dCount(), 2);
}

TEST(KvMdIntersectionGraph, CurveParametersAreKeptAndReadPerTopology) {
  const Box a, b;
  KvMdIntersectionGraph graph;
  graph.setCurrentTopologies(a.edges[0], b.faces[0], false);
  KvMdIntersectionCurve* c = graph.createCurve();
  const double r0[2] = {0.0, 1.0};
  const double r1[2] = {2.0, 3.0};
  graph.addCurveParam(c, 0, nullptr, r0, false);
  auto uv = std::make_shared<const KvGeLineSeg2d>(KvGePoint2d(0, 0), KvGePoint2d(1, 1));
  graph.addCurveParam(c, 1, uv, r1, true);
  EXPECT_EQ(graph.ownedCurve2dCount(), 1);
  ASSERT_EQ(graph.coedgeCount(c, 1), 1);
  KvGeRange range;
  bool reversed = false;
  KvGeVector2d shift(9, 9);
  EXPECT_EQ(graph.coedge(c, 1, 0, range, reversed, shift), uv.get());
  EXPECT_EQ(range.lowerBound, 2.0);
  EXPECT_EQ(range.upperBound, 3.0);
  EXPECT_TRUE(reversed);
  EXPECT_EQ(shift.x, 0.0);
  EXPECT_EQ(shift.y, 0.0);
  EXPECT_EQ(graph.coedge(c, 0, 0, range, reversed, shift), nullptr);
  EXPECT_THROW(graph.coedge(c, 0, 1, range, reversed, shift), KvError);
  // Records inherited on other topologies are not the current topology's.
  KvMdCurveParamRep elsewhere;
  elsewhere.base = b.faces[1];
  KvMdIntersectionGraph::insertCurveParam(c, 1, elsewhere);
  EXPECT_EQ(graph.coedgeCount(c, 1), 1);
  graph.clearCurrentTopologies();
  EXPECT_EQ(graph.coedgeCount(c, 1), 2);
}

TEST(KvMdIntersectionGraph, ARunSpansTheFirstToTheLastRecordOnItsTopology) {
  const Box a, b;
  KvMdIntersectionGraph graph;
  KvMdTopology* e0 = a.edges[0];
  KvMdTopology* e1 = a.edges[1];
  KvMdTopology* e2 = a.edges[2];
  graph.setCurrentTopologies(e0, b.vertices[0], false);
  KvMdIntersectionPoint* p = graph.createPoint();
  for (KvMdTopology* base : {e0, e1, e0, e2}) {
    KvMdPointParamRep r;
    r.base = base;
    r.params[0] = double(p->param1.length());
    p->param1.append(r);
  }
  struct Case {
    KvMdTopology* current;
    int32_t first, count;
  };
  for (const Case& c : {Case{e0, 0, 3}, Case{e1, 1, 1}, Case{e2, 3, 1}, Case{a.edges[5], -1, 0},
                        Case{nullptr, 0, 4}}) {
    graph.setCurrentTopologies(c.current, b.vertices[0], false);
    int32_t count = -1;
    const KvMdPointParamRep* first = graph.pointParams(p, 0, count);
    EXPECT_EQ(count, c.count);
    if (c.count == 0) {
      EXPECT_EQ(first, nullptr);
      continue;
    }
    EXPECT_EQ(KvMdIntersectionGraph::pointParamValues(first, 0).x, double(c.first));
    EXPECT_EQ(graph.pointParameterCount(p, 0), c.count);
  }
}

TEST(KvMdIntersectionGraph, InsertionKeepsATopologysRecordsTogetherAndLowerTypesFirst) {
  const Box a;
  KvMdTopology* v0 = a.vertices[0];
  KvMdTopology* e0 = a.edges[0];
  KvMdTopology* e1 = a.edges[1];
  KvMdTopology* e2 = a.edges[2];
  KvMdTopology* f0 = a.faces[0];
  KvMdTopology* f1 = a.faces[1];
  struct Case {
    std::vector<KvMdTopology*> before;
    KvMdTopology* added;
    std::vector<KvMdTopology*> after;
  };
  const Case cases[] = {
      {{}, e0, {e0}},
      {{e0, f0}, e0, {e0, e0, f0}},
      {{e0, f0}, e1, {e0, e1, f0}},
      {{f0, f1}, v0, {v0, f0, f1}},
      {{v0, e0, e1, f0}, e0, {v0, e0, e0, e1, f0}},
      // Without a record of its own base the new one follows the frontmost of its type.
      {{e0, e1}, e2, {e0, e2, e1}},
      {{f0, e0}, e1, {f0, e0, e1}},
      {{e0, f0, f1}, f1, {e0, f0, f1, f1}},
  };
  KvMdIntersectionGraph graph;
  graph.setCurrentTopologies(a.edges[0], a.faces[0], false);
  for (const Case& c : cases) {
    for (int32_t kind = 0; kind < 2; ++kind) {
      std::vector<const KvMdTopology*> got;
      if (kind == 0) {
        KvMdIntersectionPoint* p = graph.createPoint();
        for (KvMdTopology* t : c.before)
          p->param1.append(KvMdPointParamRep{t, {0, 0}});
        KvMdIntersectionGraph::insertPointParam(p, 0, KvMdPointParamRep{c.added, {1, 1}});
        for (const KvMdPointParamRep& r : p->param1)
          got.push_back(r.base);
      } else {
        KvMdIntersectionCurve* curve = graph.createCurve();
        for (KvMdTopology* t : c.before) {
          KvMdCurveParamRep r;
          r.base = t;
          curve->param2.append(r);
        }
        KvMdCurveParamRep added;
        added.base = c.added;
        KvMdIntersectionGraph::insertCurveParam(curve, 1, added);
        for (const KvMdCurveParamRep& r : curve->param2)
          got.push_back(r.base);
      }
      EXPECT_EQ(got, std::vector<const KvMdTopology*>(c.after.begin(), c.after.end()))
          << "case of " << c.before.size() << " records, kind " << kind;
    }
  }
}

TEST(KvMdIntersectionGraph, PointToleranceRisesToItsCoedgesOnTheCurrentFace) {
  const Box a, b;
  KvMdFace* face = a.faceOn(2, 0.0);
  KvMdFace* other = a.faceOn(2, 1.0);
  KvMdIntersectionGraph graph;
  graph.setCurrentTopologies(face, b.vertices[0], false);
  KvMdIntersectionPoint* p = graph.createPoint();
  graph.setPointTolerance(p, 0.1);
  const KvArray<KvMdCoedge*> onFace = face->collectEdges()[0]->coedgesOnFace(face);
  const KvArray<KvMdCoedge*> onOther = other->collectEdges()[0]->coedgesOnFace(other);
  ASSERT_FALSE(onFace.isEmpty());
  ASSERT_FALSE(onOther.isEmpty());
  p->coedge1.append(KvMdPointCoedgeRep{onFace[0], 0.5, 0.05});
  EXPECT_EQ(graph.pointTolerance(p), 0.1);
  p->coedge1.append(KvMdPointCoedgeRep{onOther[0], 0.5, 0.9});
  EXPECT_EQ(graph.pointTolerance(p), 0.1);
  p->coedge1.append(KvMdPointCoedgeRep{onFace[0], 0.5, 0.3});
  EXPECT_EQ(graph.pointTolerance(p), 0.3);
  // Side 1's records count only for a current face of side 1.
  p->coedge2.append(KvMdPointCoedgeRep{onOther[0], 0.5, 0.7});
  EXPECT_EQ(graph.pointTolerance(p), 0.3);
  graph.setCurrentTopologies(face, other, false);
  EXPECT_EQ(graph.pointTolerance(p), 0.7);
  graph.setCurrentTopologies(a.edges[0], b.edges[0], false);
  EXPECT_EQ(graph.pointTolerance(p), 0.1);
}

TEST(KvMdIntersectionGraph, PointPositionsAreReadFromSideZeroFirst) {
  const Box a, b;
  KvMdEdge* edge = a.edges[0];
  KvMdIntersectionGraph graph;
  graph.setCurrentTopologies(edge, b.faces[0], false);
  KvMdIntersectionPoint* p = graph.createPoint();
  double param = 0.0;
  EXPECT_FALSE(graph.getPointPosition(p, edge, param));
  EXPECT_EQ(param, 1e100);
  const double t[1] = {0.4};
  const double uv[2] = {0.1, 0.2};
  graph.addPointParam(p, 1, uv);
  EXPECT_TRUE(graph.getPointPosition(p, nullptr, param));
  EXPECT_EQ(param, 0.1);
  graph.addPointParam(p, 0, t);
  EXPECT_TRUE(graph.getPointPosition(p, nullptr, param));
  EXPECT_EQ(param, 0.4);
  EXPECT_TRUE(graph.getPointPosition(p, b.faces[0], param));
  EXPECT_EQ(param, 0.1);
  EXPECT_FALSE(graph.getPointPosition(p, b.faces[1], param));
  const double uv2[2] = {0.3, 0.4};
  graph.addPointParam(p, 1, uv2);
  KvArray<KvGePoint2d> pairs;
  graph.getPointPosition(p, b.faces[0], pairs);
  ASSERT_EQ(pairs.length(), 2);
  EXPECT_EQ(pairs[1].x, 0.3);
  EXPECT_EQ(pairs[1].y, 0.4);
  KvArray<double> firsts{7.0};
  graph.getPointPosition(p, nullptr, firsts);
  ASSERT_EQ(firsts.length(), 1);  // side 0 answers alone
  EXPECT_EQ(firsts[0], 0.4);
  graph.setPointPosition(p, P(1, 2, 3));
  EXPECT_EQ(graph.getPointPosition(p).distanceTo(P(1, 2, 3)), 0.0);

  KvMdIntersectionCurve* c = graph.createCurve();
  try {
    graph.getPointPosition(c, nullptr, firsts);
    FAIL() << "a curve answered as a point";
  } catch (const KvError& e) {
    EXPECT_EQ(igCodeOf(e), eInvalidInput);
    EXPECT_EQ(igTextOf(e), "getPointPosition: element is not point");
  }
  try {
    KvGeParamInterval interval;
    graph.getCurveGeometry(p, interval);
    FAIL() << "a point answered as a curve";
  } catch (const KvError& e) {
    EXPECT_EQ(igCodeOf(e), eInvalidInput);
    EXPECT_EQ(igTextOf(e), "getCurveGeometry: element is not curve");
  }
  KvGeParamInterval interval(0.0, 1.0);
  EXPECT_EQ(graph.getCurveGeometry(c, interval), nullptr);
  const double open[2] = {-1e100, 1e100};
  graph.setCurveGeometry(c, nullptr, open, false);
  EXPECT_EQ(graph.getCurveGeometry(c, interval), nullptr);
  EXPECT_FALSE(interval.boundedBelow);
  EXPECT_FALSE(interval.boundedAbove);
  const double range[2] = {-2e99, 0.5};
  graph.setCurveGeometry(c, igBorrowed(edge->curve3d), range, false);
  EXPECT_EQ(graph.getCurveGeometry(c, interval), edge->curve3d);
  EXPECT_FALSE(interval.boundedBelow);
  EXPECT_TRUE(interval.boundedAbove);
  EXPECT_EQ(interval.upperBound, 0.5);
}

// The two faces around a manifold edge hold its material on opposite sides of the edge's
// direction: whichever face is current, the curve along the edge sees the material on one side
// only, the other face's on the other, and a curve running the other way sees them swapped.
TEST(KvMdIntersectionGraph, MaterialLiesOnOppositeSidesForTheTwoFacesOfAnEdge) {
  const Box a, b;
  KvMdIntersectionGraph graph;
  for (KvMdEdge* edge : a.edges) {
    const KvArray<KvMdFace*> faces = edge->collectFaces();
    ASSERT_EQ(faces.length(), 2);
    for (const bool reversed : {false, true}) {
      graph.setCurrentTopologies(edge, b.faces[0], false);
      KvMdIntersectionCurve* c = graph.createCurve();
      const double range[2] = {0.0, 1.0};
      graph.addCurveParam(c, 0, nullptr, range, reversed);
      bool seen[2][2];
      for (int32_t k = 0; k < 2; ++k) {
        KvMdCurveParamRep onFace;
        onFace.base = faces[k];
        KvMdIntersectionGraph::insertCurveParam(c, 0, onFace);
        graph.setCurrentTopologies(faces[k], b.faces[0], false);
        graph.curveFaceSides(c, 0, seen[k]);
        EXPECT_NE(seen[k][0], seen[k][1]);
      }
      EXPECT_NE(seen[0][0], seen[1][0]);
      // Reversing the curve's representation on the edge moves the material to the other side.
      graph.setCurrentTopologies(edge, b.faces[0], false);
      KvMdIntersectionCurve* back = graph.createCurve();
      graph.addCurveParam(back, 0, nullptr, range, !reversed);
      KvMdCurveParamRep onFace;
      onFace.base = faces[0];
      KvMdIntersectionGraph::insertCurveParam(back, 0, onFace);
      graph.setCurrentTopologies(faces[0], b.faces[0], false);
      bool flipped[2];
      graph.curveFaceSides(back, 0, flipped);
      EXPECT_EQ(flipped[0], seen[0][1]);
      uint8_t kernel[2] = {9, 9};
      graph.materialSides(back, 0, kernel);
      EXPECT_EQ(kernel[0], uint8_t(flipped[0]));
      EXPECT_EQ(kernel[1], uint8_t(flipped[1]));
      // A face whose parameter plane is seen from behind swaps left and right again.
      faces[0]->orientationCache = faces[0]->isUvOrientationReversed() ? 0 : 1;
      bool mirrored[2];
      graph.curveFaceSides(back, 0, mirrored);
      EXPECT_EQ(mirrored[0], flipped[1]);
      EXPECT_EQ(mirrored[1], flipped[0]);
      faces[0]->orientationCache = -1;
    }
  }
}

TEST(KvMdIntersectionGraph, MaterialSidesOfFaceCurvesAndOfUnplacedCurves) {
  const Box a, b;
  KvMdFace* face = a.faces[0];
  KvMdEdge* edge = face->collectEdges()[0];
  KvMdEdge* away = nullptr;
  for (KvMdEdge* e : a.edges)
    if (!e->collectFaces().contains(face)) away = e;
  ASSERT_NE(away, nullptr);
  KvMdIntersectionGraph graph;
  bool sides[2];
  const auto sidesOf = [&](KvMdIntersectionCurve* c) {
    graph.setCurrentTopologies(face, b.faces[0], false);
    graph.curveFaceSides(c, 0, sides);
    return std::vector<bool>{sides[0], sides[1]};
  };
  graph.setCurrentTopologies(face, b.faces[0], false);
  EXPECT_EQ(sidesOf(graph.createCurve()), (std::vector<bool>{true, true}));
  graph.setCurrentTopologies(edge, b.faces[0], false);
  KvMdIntersectionCurve* none = graph.createCurve();
  EXPECT_EQ(sidesOf(none), (std::vector<bool>{false, false}));
  KvMdIntersectionCurve* twice = graph.createCurve();
  KvMdCurveParamRep onFace;
  onFace.base = face;
  KvMdIntersectionGraph::insertCurveParam(twice, 0, onFace);
  KvMdIntersectionGraph::insertCurveParam(twice, 0, onFace);
  EXPECT_EQ(sidesOf(twice), (std::vector<bool>{true, true}));
  // An edge generator that has no coedge on the face tells neither side.
  graph.setCurrentTopologies(away, b.faces[0], false);
  KvMdIntersectionCurve* stray = graph.createCurve();
  KvMdIntersectionGraph::insertCurveParam(stray, 0, onFace);
  EXPECT_EQ(sidesOf(stray), (std::vector<bool>{false, false}));
}

// Adjacency is checked against what the box's corners say: two corners joined by an edge differ
// in one coordinate, an edge or a vertex touches a face when its corners are the face's, two
// faces meet when they share two corners.
TEST(KvMdIntersectionGraph, AdjacencyToTheCurrentTopologyAgreesWithTheBoxCorners) {
  const Box a, b;
  std::vector<KvMdTopology*> all;
  for (KvMdVertex* v : a.vertices)
    all.push_back(v);
  for (KvMdEdge* e : a.edges)
    all.push_back(e);
  for (KvMdFace* f : a.faces)
    all.push_back(f);
  const auto cornersOf = [](const KvMdTopology* t) {
    std::vector<const KvMdVertex*> corners;
    if (t->type() == kMdVertex) corners.push_back(static_cast<const KvMdVertex*>(t));
    if (t->type() == kMdEdge) {
      corners.push_back(static_cast<const KvMdEdge*>(t)->start);
      corners.push_back(static_cast<const KvMdEdge*>(t)->end);
    }
    if (t->type() == kMdFace)
      for (const KvMdVertex* v : static_cast<const KvMdFace*>(t)->collectVertices())
        corners.push_back(v);
    return corners;
  };
  const auto shared = [&](const KvMdTopology* q, const KvMdTopology* r) {
    int32_t n = 0;
    for (const KvMdVertex* x : cornersOf(q))
      for (const KvMdVertex* y : cornersOf(r))
        n += x == y;
    return n;
  };
  const auto expected = [&](const KvMdTopology* q, const KvMdTopology* r) {
    const int32_t tq = q->type(), tr = r->type();
    if (tq == kMdVertex && tr == kMdVertex) {
      const P& x = static_cast<const KvMdVertex*>(q)->point;
      const P& y = static_cast<const KvMdVertex*>(r)->point;
      const int32_t differ = (x.x != y.x) + (x.y != y.y) + (x.z != y.z);
      return differ <= 1;
    }
    if (tq == kMdFace && tr == kMdFace) return q != r && shared(q, r) == 2;
    if (tq == kMdEdge && tr == kMdEdge) return shared(q, r) >= 1;
    if (tq == kMdFace || tr == kMdFace) {
      const KvMdTopology* other = tq == kMdFace ? r : q;
      return shared(q, r) == int32_t(cornersOf(other).size());
    }
    return shared(q, r) == 1;  // a vertex and an edge
  };
  KvMdIntersectionGraph graph;
  int32_t checked = 0;
  for (KvMdTopology* r : all) {
    for (int32_t side = 0; side < 2; ++side) {
      graph.setCurrentTopologies(r, b.faces[0], side == 1);
      KvMdIntersectionElement* element = graph.createPoint();
      for (KvMdTopology* q : all) {
        if (q == r && q->type() == kMdFace) continue;
        graph.setCurrentTopologies(q, b.faces[0], side == 1);
        EXPECT_EQ(graph.isAdjacentToCurrent(side, element), expected(q, r))
            << kvmdTopologyLabel(q) << " and " << kvmdTopologyLabel(r) << " on side " << side;
        EXPECT_EQ(graph.isOnCurrentFace(side, element), q == r && q->type() == kMdFace);
        ++checked;
      }
      EXPECT_FALSE(graph.isAdjacentToCurrent(2, element));
      EXPECT_FALSE(graph.isOnCurrentFace(-1, element));
      graph.clearCurrentTopologies();
      EXPECT_FALSE(graph.isAdjacentToCurrent(side, element));
    }
  }
  EXPECT_EQ(checked, 2 * 26 * 26 - 2 * 6);
  EXPECT_FALSE(graph.isAdjacentToCurrent(0, nullptr));
}

TEST(KvMdIntersectionGraph, SwappingSidesExchangesGeneratorsAndParametersButNotCoedges) {
  const Box a, b;
  KvMdIntersectionGraph graph;
  graph.setCurrentTopologies(a.vertices[0], b.edges[0], false);
  KvMdIntersectionPoint* p = graph.createPoint();
  const double t[1] = {0.5};
  graph.addPointParam(p, 0, nullptr);
  graph.addPointParam(p, 1, t);
  const KvArray<KvMdCoedge*> coedges = b.edges[0]->collectCoedges();
  p->coedge1.append(KvMdPointCoedgeRep{coedges[0], 0.5, 0.0});
  p->incident.append(nullptr);
  p->tolerance = 0.125;
  KvMdIntersectionGraph::swapSides(p);
  EXPECT_STREQ(p->elemType, "pEV");
  EXPECT_EQ(p->topo1, b.edges[0]);
  EXPECT_EQ(p->topo2, a.vertices[0]);
  ASSERT_EQ(p->param1.length(), 1);
  EXPECT_EQ(p->param1[0].params[0], 0.5);
  EXPECT_EQ(p->param2[0].base, a.vertices[0]);
  EXPECT_EQ(p->coedge1.length(), 1);
  EXPECT_TRUE(p->coedge2.isEmpty());
  EXPECT_EQ(p->tolerance, 0.125);
  EXPECT_EQ(p->incident.length(), 1);

  KvMdIntersectionCurve* c = graph.createCurve();
  const double range[2] = {0.0, 1.0};
  graph.addCurveParam(c, 1, nullptr, range, true);
  KvMdIntersectionGraph::swapSides(c);
  EXPECT_STREQ(c->elemType, "cEV");
  ASSERT_EQ(c->param1.length(), 1);
  EXPECT_TRUE(c->param1[0].reversed);
  EXPECT_TRUE(c->param2.isEmpty());
  KvMdIntersectionGraph::swapSides(c);
  EXPECT_STREQ(c->elemType, "cVE");
  EXPECT_EQ(c->param2.length(), 1);
}

TEST(KvMdIntersectionGraph, ARepresentationsDirectionCountsTheGeneratorsOwn) {
  const Box a, b;
  KvMdIntersectionGraph graph;
  KvMdEdge* edge = a.edges[3];
  struct Case {
    bool edgeReversed, repReversed, expected;
  };
  for (const Case& c : {Case{false, false, false}, Case{false, true, true}, Case{true, false, true},
                        Case{true, true, false}}) {
    edge->reversed = c.edgeReversed;
    graph.setCurrentTopologies(edge, b.faces[0], false);
    KvMdIntersectionCurve* curve = graph.createCurve();
    KvMdCurveParamRep onOther;
    onOther.base = a.faces[0];
    onOther.reversed = !c.repReversed;
    const double range[2] = {0.0, 1.0};
    curve->param1.append(onOther);
    graph.addCurveParam(curve, 0, nullptr, range, c.repReversed);
    EXPECT_EQ(KvMdIntersectionGraph::repReversedOnGenerator(curve, 0), c.expected);
  }
  edge->reversed = false;
}

TEST(KvMdIntersectionGraph, LinksBetweenElementsAreListedByKind) {
  const Box a, b;
  KvMdIntersectionGraph graph;
  graph.setCurrentTopologies(a.faces[0], b.faces[0], false);
  KvMdIntersectionPoint* p0 = graph.createPoint();
  KvMdIntersectionPoint* p1 = graph.createPoint();
  KvMdIntersectionCurve* c = graph.createCurve();
  KvMdIntersectionSurface* s = graph.createSurface();
  graph.setCurveEnd(c, 1, p1);
  graph.registerCurveAtPoint(p1, c);
  graph.addCurveToSurface(s, c);
  graph.addBoundaryElement(s, p0);
  KvArray<KvMdIntersectionElement*> list{p0};
  graph.incidentElements(c, list);
  EXPECT_EQ(list, (KvArray<KvMdIntersectionElement*>{nullptr, p1}));
  graph.incidentElements(p1, list);
  EXPECT_EQ(list, (KvArray<KvMdIntersectionElement*>{c}));
  graph.incidentElements(p0, list);
  EXPECT_TRUE(list.isEmpty());
  graph.incidentElements(s, list);
  EXPECT_EQ(list, (KvArray<KvMdIntersectionElement*>{c, p0}));
  EXPECT_EQ(graph.curveEnd(c, 1), p1);
  EXPECT_EQ(graph.curveEndpoint(c, 0), nullptr);
  EXPECT_THROW(graph.setCurveEnd(c, 0, s), KvError);
  EXPECT_THROW(graph.curveEnd(c, 2), KvError);
  EXPECT_EQ(graph.generator(c, 1), b.faces[0]);
}

TEST(KvMdIntersectionGraph, LiveListsHoldTheStoredElementsNotRemoved) {
  const Box a, b;
  KvMdIntersectionGraph graph;
  graph.setCurrentTopologies(a.faces[0], b.faces[0], false);
  KvMdIntersectionPoint* points[4];
  for (KvMdIntersectionPoint*& p : points)
    p = graph.createPoint();
  KvMdIntersectionCurve* curve = graph.createCurve();
  KvMdIntersectionSurface* surface = graph.createSurface();
  KvMdIntersectionGraph::removeElement(points[1]);
  graph.rebuildLiveLists();
  ASSERT_EQ(graph.pointElementCount(), 3);
  EXPECT_EQ(graph.pointElement(0), points[0]);
  EXPECT_EQ(graph.pointElement(1), points[2]);
  EXPECT_EQ(graph.pointElement(2), points[3]);
  EXPECT_EQ(graph.curveElement(0), curve);
  EXPECT_EQ(graph.surfaceElement(0), surface);
  EXPECT_EQ(graph.storedPointCount(), 4);
  EXPECT_EQ(graph.storedPoint(1)->elemId, -1);
  EXPECT_EQ(graph.allElements(),
            (KvArray<KvMdIntersectionElement*>{points[0], points[2], points[3], curve, surface}));
  EXPECT_EQ(graph.points().length(), 3);
  EXPECT_EQ(graph.curves(), (KvArray<KvMdIntersectionElement*>{curve}));
  try {
    graph.pointElement(3);
    FAIL() << "an index beyond the live points answered";
  } catch (const KvError& e) {
    EXPECT_EQ(igCodeOf(e), eInvalidIndex);
  }
  EXPECT_THROW(graph.curveElement(-1), KvError);
  // Removed after the rebuild: still live until the next one.
  KvMdIntersectionGraph::removeElement(curve);
  EXPECT_EQ(graph.curveElementCount(), 1);
  graph.rebuildLiveLists();
  EXPECT_EQ(graph.curveElementCount(), 0);
}

TEST(KvMdIntersectionGraph, PairListsKeepTheirOrderAndSwapOnRequest) {
  const Box a, b;
  KvMdIntersectionGraph graph;
  graph.setCurrentTopologies(a.edges[0], b.faces[0], false);
  KvMdIntersectionPoint* p = graph.createPoint();
  KvMdIntersectionCurve* c = graph.createCurve();
  graph.addIntersection(p);
  graph.addIntersection(c);
  graph.addIntersection(p);  // appended again: the builder decides
  graph.addIntersectionFor(c, a.faces[1], b.faces[0], false);
  graph.addIntersectionFor(c, b.faces[0], a.faces[1], true);  // the same pair, not added twice
  graph.addIntersectionFor(p, b.faces[0], a.faces[1], true);
  graph.addIntersectionFor(p, a.vertices[0], b.vertices[0], false);
  EXPECT_EQ(graph.intersectionsFor(a.edges[0], b.faces[0], false),
            (KvArray<KvMdIntersectionElement*>{p, c, p}));
  EXPECT_EQ(graph.intersectionsFor(b.faces[0], a.edges[0], true).length(), 3);
  EXPECT_TRUE(graph.intersectionsFor(b.faces[0], a.edges[0], false).isEmpty());
  EXPECT_EQ(graph.intersectionsFor(a.faces[1], b.faces[0], false),
            (KvArray<KvMdIntersectionElement*>{c, p}));
  int32_t count = 0;
  KvMdIntersectionElement* const* first =
      graph.findIntersections(b.vertices[0], a.vertices[0], true, count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(first[0], p);
  const KvArray<KvMdTopologyPair> pairs = graph.intersectionPairs();
  ASSERT_EQ(pairs.length(), 3);
  EXPECT_EQ(pairs[0].first, a.edges[0]);
  EXPECT_EQ(pairs[1].first, a.faces[1]);
  EXPECT_EQ(pairs[2].second, b.vertices[0]);
}

TEST(KvMdIntersectionGraph, ADetachedElementLeavesEveryListThatNamedIt) {
  const Box a, b;
  KvMdIntersectionGraph graph;
  graph.setCurrentTopologies(a.faces[0], b.faces[0], false);
  KvMdIntersectionPoint* p = graph.createPoint();
  KvMdIntersectionPoint* q = graph.createPoint();
  KvMdIntersectionCurve* closed = graph.createCurve();
  KvMdIntersectionCurve* other = graph.createCurve();
  KvMdIntersectionCurve* successor = graph.createCurve();
  // A closed curve starts and ends at one point, which lists it twice.
  graph.setCurveEnd(closed, 0, p);
  graph.setCurveEnd(closed, 1, p);
  p->incident = {closed, other, closed};
  q->incident = {closed};
  graph.addIntersection(closed);
  graph.addIntersection(other);
  graph.addIntersection(closed);
  graph.addIntersectionFor(closed, a.faces[1], b.faces[1], false);
  graph.detachElement(closed, nullptr);
  EXPECT_EQ(p->incident, (KvArray<KvMdIntersectionElement*>{other}));
  EXPECT_EQ(q->incident.length(), 1);  // not an endpoint: left alone
  EXPECT_EQ(graph.intersectionsFor(a.faces[0], b.faces[0], false),
            (KvArray<KvMdIntersectionElement*>{other, closed}));
  EXPECT_TRUE(graph.intersectionsFor(a.faces[1], b.faces[1], false).isEmpty());
  EXPECT_EQ(closed->elemId, 0);  // detaching is not removing
  // With a successor every occurrence is replaced, and the successor is listed once.
  graph.addIntersection(closed);
  graph.addIntersectionFor(closed, a.faces[1], b.faces[1], false);
  graph.addIntersectionFor(other, a.faces[1], b.faces[1], false);
  graph.detachElement(closed, successor);
  EXPECT_EQ(graph.intersectionsFor(a.faces[0], b.faces[0], false),
            (KvArray<KvMdIntersectionElement*>{other, successor}));
  EXPECT_EQ(graph.intersectionsFor(a.faces[1], b.faces[1], false),
            (KvArray<KvMdIntersectionElement*>{successor, other}));
}

TEST(KvMdIntersectionGraph, ClearingReturnsTheGraphToEmpty) {
  const Box a, b;
  KvMdIntersectionGraph graph;
  graph.setCurrentTopologies(a.faces[0], b.faces[0], false);
  const double range[2] = {0.0, 1.0};
  KvMdIntersectionCurve* c = graph.createCurve();
  graph.setCurveGeometry(c, std::make_shared<const KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0)), range,
                         false);
  graph.addCurveParam(c, 0,
                      std::make_shared<const KvGeLineSeg2d>(KvGePoint2d(0, 0), KvGePoint2d(1, 0)),
                      range, false);
  graph.addIntersection(c);
  graph.rebuildLiveLists();
  EXPECT_FALSE(graph.isEmpty());
  graph.clear();
  EXPECT_TRUE(graph.isEmpty());
  EXPECT_EQ(graph.curveElementCount(), 0);
  EXPECT_EQ(graph.ownedCurve3dCount() + graph.ownedCurve2dCount(), 0);
  EXPECT_TRUE(graph.intersectionsFor(a.faces[0], b.faces[0], false).isEmpty());
  // The current pair is the builder's and stays; numbering starts again.
  EXPECT_EQ(graph.createCurve()->elemId, 0);
  // Each kind is empty on its own: a kept curve alone makes the graph non-empty.
  graph.clear();
  graph.keepCurve(std::make_shared<const KvGeLineSeg2d>(KvGePoint2d(0, 0), KvGePoint2d(1, 0)));
  EXPECT_FALSE(graph.isEmpty());
}

TEST(KvMdIntersectionGraph, DisplacementsAreWholePeriodsOfTheFaceSurface) {
  std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(2.0, 3.0);
  KvMdFace* side = nullptr;
  for (KvMdFace* f : cylinder->collectFaces())
    if (f->period(1) > 0.0) side = f;
  ASSERT_NE(side, nullptr);
  KvGeParamInterval u, v;
  side->surface->getEnvelope(u, v);
  ASSERT_TRUE(u.isBounded());
  struct Case {
    int32_t du, dv;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{0, -2}, Case{3, 1}}) {
    KvMdCurveParamRep r;
    r.base = side;
    r.displacement[0] = c.du;
    r.displacement[1] = c.dv;
    const KvGeVector2d d = KvMdIntersectionGraph::displacementVector(r);
    EXPECT_NEAR(d.x, c.du * (u.upperBound - u.lowerBound), 1e-12);
    EXPECT_NEAR(d.y, c.dv * 2.0 * std::numbers::pi, 1e-12);
  }
  // Read through the kernel's form, the displacement is the shift of the parameter curve.
  const Box box;
  KvMdIntersectionGraph graph;
  graph.setCurrentTopologies(side, box.faces[0], false);
  KvMdIntersectionCurve* c = graph.createCurve();
  const double range[2] = {0.0, 1.0};
  graph.addCurveParam(c, 0, nullptr, range, false);
  c->param1.writableAt(0).displacement[1] = 1;
  KvGeRange read;
  bool reversed = true;
  KvGeVector2d shift;
  graph.coedge(c, 0, 0, read, reversed, shift);
  EXPECT_FALSE(reversed);
  EXPECT_EQ(shift.x, 0.0);
  EXPECT_NEAR(shift.y, 2.0 * std::numbers::pi, 1e-12);
  KvMdCurveParamRep onEdge;
  onEdge.base = box.edges[0];
  onEdge.displacement[0] = 4;
  EXPECT_EQ(KvMdIntersectionGraph::displacementVector(onEdge).x, 0.0);
}

// The kernel's pair intersector writes through the graph: what it makes is numbered, typed and
// held as the graph's own elements under the current pair.
TEST(KvMdIntersectionGraph, ThePairIntersectorBuildsItsElementsInTheGraph) {
  const Box a(2.0, 2.0, 2.0), b(1.0, 1.0, 1.0);
  KvMdEdge* alongX = a.edgeBetween(P(0, 0, 0), P(2, 0, 0));
  KvMdEdge* shortX = b.edgeBetween(P(0, 0, 0), P(1, 0, 0));
  ASSERT_NE(alongX, nullptr);
  ASSERT_NE(shortX, nullptr);
  KvMdIntersectionGraph graph;
  {
    // Two crossing lines standing in for the edges' curves meet at the origin: 1/2 along the
    // first (from -1 to 1) and 1/4 along the second (from -1 to 3).
    const KvGeLineSeg3d first(P(-1, 0, 0), P(1, 0, 0));
    const KvGeLineSeg3d second(P(0, -1, 0), P(0, 3, 0));
    graph.setCurrentTopologies(alongX, shortX, false);
    KvGeGraphPairIntersector intersector;
    intersector.setCurveElement(0, &first, KvGeRange{0.0, 1.0});
    intersector.setCurveElement(1, &second, KvGeRange{0.0, 1.0});
    intersector.setGraph(&graph, {});
    ASSERT_TRUE(intersector.run());
    ASSERT_EQ(intersector.results().length(), 1);
    ASSERT_EQ(graph.storedPointCount(), 1);
    KvMdIntersectionPoint* p = graph.storedPoint(0);
    EXPECT_EQ(intersector.results()[0], p);
    EXPECT_STREQ(p->elemType, "pEE");
    EXPECT_LT(p->position.distanceTo(P(0, 0, 0)), 1e-9);
    ASSERT_EQ(p->param1.length(), 1);
    ASSERT_EQ(p->param2.length(), 1);
    EXPECT_EQ(p->param1[0].base, alongX);
    EXPECT_NEAR(p->param1[0].params[0], 0.5, 1e-9);
    EXPECT_NEAR(p->param2[0].params[0], 0.25, 1e-9);
    EXPECT_TRUE(igAllOnes(p->param2[0].params[1]));
  }
  // The edges themselves overlap along [0, 1] of x: a curve on side 0's edge curve, which the
  // graph names and does not keep.
  graph.setCurrentTopologies(alongX, shortX, false);
  KvGeGraphPairIntersector intersector;
  intersector.setCurveElement(0, alongX->curve3d, KvGeRange{0.0, 1.0});
  intersector.setCurveElement(1, shortX->curve3d, KvGeRange{0.0, 1.0});
  intersector.setGraph(&graph, {});
  ASSERT_TRUE(intersector.run());
  ASSERT_GE(graph.storedCurveCount(), 1);
  KvMdIntersectionCurve* c = graph.storedCurve(0);
  EXPECT_STREQ(c->elemType, "cEE");
  EXPECT_EQ(c->curve3d, alongX->curve3d);
  EXPECT_EQ(graph.ownedCurve3dCount(), 0);
  ASSERT_EQ(graph.coedgeCount(c, 0), 1);
  ASSERT_EQ(graph.coedgeCount(c, 1), 1);
  EXPECT_EQ(c->param1[0].base, alongX);
  EXPECT_EQ(c->param2[0].base, shortX);
  // Side 0's range covers x from 0 to 1 on a segment of length 2.
  EXPECT_NEAR(std::abs(c->param1[0].range[1] - c->param1[0].range[0]), 0.5, 1e-9);
  EXPECT_NEAR(std::abs(c->param2[0].range[1] - c->param2[0].range[0]), 1.0, 1e-9);
}

}  // namespace
