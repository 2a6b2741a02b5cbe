#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvMdGraphTestBuilder.h"
#include "KvMdIntersectionGraphValidator.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace {

using P = KvGePoint3d;
using kvmdgraphtest::GraphBuilder;
using kvmdgraphtest::PlacedCube;

struct MissedRecord {
  int face0, face1;
  P at;
};

std::vector<MissedRecord> missedRecords(KvMdIntersectionGraph& graph,
                                        const KvArray<KvMdTopology*>& side0,
                                        const KvArray<KvMdTopology*>& side1, bool enabled = true) {
  KvMdGraphValidatorOptions options;
  options.checkMissedFaceIntersections = enabled;
  KvMdIntersectionGraphValidator validator(options);
  validator.setGraph(&graph, side0, side1);
  validator.run();
  std::vector<MissedRecord> found;
  for (const KvMdGraphValidationError& e : validator.errors()) {
    const std::string text(e.message.toAnsi());
    MissedRecord r{};
    if (std::sscanf(text.c_str(),
                    "Missed intersection of Face %d and Face %d, common point [%lf %lf %lf]",
                    &r.face0, &r.face1, &r.at.x, &r.at.y, &r.at.z) == 5) {
      EXPECT_EQ(e.elements.length(), 0) << text;
      char again[160];
      std::snprintf(
          again, sizeof again,
          "Missed intersection of Face %d and Face %d, common point [%0.3lf %0.3lf %0.3lf]",
          r.face0, r.face1, r.at.x, r.at.y, r.at.z);
      EXPECT_EQ(text, again);
      found.push_back(r);
    }
  }
  return found;
}

int numberOf(const KvMdFace* face) { return face->id % kMdIdStride; }

// Where the faces x = 2, y = 2, z = 2 of [0, 2]^3 cross the faces x = 1, y = 1, z = 1 of [1, 3]^3:
// the pairs whose planes are not parallel, each along a segment inside both faces.
std::vector<std::pair<KvMdFace*, KvMdFace*>> crossingPairs(const PlacedCube& a,
                                                           const PlacedCube& b) {
  std::vector<std::pair<KvMdFace*, KvMdFace*>> pairs;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != j) pairs.emplace_back(a.face(i, 2.0), b.face(j, 1.0));
  return pairs;
}

TEST(KvMdGraphMissedIntersectionCheck, EveryCrossingFacePairMissingFromTheGraphIsReportedOnce) {
  const PlacedCube a(P(0, 0, 0)), b(P(1, 1, 1));
  GraphBuilder g;
  const std::vector<MissedRecord> found = missedRecords(g.finish(), a.roots(), b.roots());
  std::set<std::pair<int, int>> expected, seen;
  for (const auto& [fa, fb] : crossingPairs(a, b))
    expected.emplace(numberOf(fa), numberOf(fb));
  for (const MissedRecord& r : found) {
    EXPECT_TRUE(seen.emplace(r.face0, r.face1).second) << "pair reported twice";
    // The common point lies on the line where both planes meet, inside both squares.
    int onPlanes = 0;
    for (int axis = 0; axis < 3; ++axis) {
      const double c = r.at[axis];
      if (std::abs(c - 2.0) < 1e-3 || std::abs(c - 1.0) < 1e-3) ++onPlanes;
      EXPECT_GT(c, 1.0 - 1e-3);
      EXPECT_LT(c, 2.0 + 1e-3);
    }
    EXPECT_GE(onPlanes, 2);
  }
  EXPECT_EQ(seen, expected);
}

// The segment where the pair's planes meet: their two coordinates fixed, the third from 1 to 2.
void addCrossingCurve(GraphBuilder& g, const PlacedCube& a, const PlacedCube& b, KvMdFace* fa,
                      KvMdFace* fb) {
  double from[3], to[3];
  for (int axis = 0; axis < 3; ++axis) {
    const bool onA = fa == a.face(axis, 2.0), onB = fb == b.face(axis, 1.0);
    from[axis] = onA ? 2.0 : 1.0;
    to[axis] = onA ? 2.0 : (onB ? 1.0 : 2.0);
  }
  g.segment(fa, fb, P(from[0], from[1], from[2]), P(to[0], to[1], to[2]), nullptr, nullptr);
}

TEST(KvMdGraphMissedIntersectionCheck, CurvesOfTheGraphCoverTheirCrossings) {
  const PlacedCube a(P(0, 0, 0)), b(P(1, 1, 1));
  const std::vector<std::pair<KvMdFace*, KvMdFace*>> pairs = crossingPairs(a, b);
  GraphBuilder all;
  for (const auto& [fa, fb] : pairs)
    addCrossingCurve(all, a, b, fa, fb);
  EXPECT_TRUE(missedRecords(all.finish(), a.roots(), b.roots()).empty());
  // Without the first curve its pair comes back, once.
  GraphBuilder fewer;
  for (size_t k = 1; k < pairs.size(); ++k)
    addCrossingCurve(fewer, a, b, pairs[k].first, pairs[k].second);
  const std::vector<MissedRecord> found = missedRecords(fewer.finish(), a.roots(), b.roots());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].face0, numberOf(pairs[0].first));
  EXPECT_EQ(found[0].face1, numberOf(pairs[0].second));
}

TEST(KvMdGraphMissedIntersectionCheck, NoListNoOptionOrApartBoxesMeanNoSearch) {
  const PlacedCube a(P(0, 0, 0)), b(P(1, 1, 1)), far(P(10, 0, 0));
  GraphBuilder g;
  KvMdIntersectionGraph& graph = g.finish();
  EXPECT_TRUE(missedRecords(graph, a.roots(), {}).empty());
  EXPECT_TRUE(missedRecords(graph, {}, b.roots()).empty());
  EXPECT_TRUE(missedRecords(graph, a.roots(), b.roots(), false).empty());
  EXPECT_TRUE(missedRecords(graph, a.roots(), far.roots()).empty());
}

TEST(KvMdGraphMissedIntersectionCheck, TouchingFacesAreCoveredByTheirSurfaceElement) {
  // [2, 4] x [0, 2] x [0, 2] touches [0, 2]^3 face to face; every other pair meets only on
  // boundaries.
  const PlacedCube a(P(0, 0, 0)), b(P(2, 0, 0));
  {
    GraphBuilder g;
    const std::vector<MissedRecord> found = missedRecords(g.finish(), a.roots(), b.roots());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].face0, numberOf(a.face(0, 2.0)));
    EXPECT_EQ(found[0].face1, numberOf(b.face(0, 2.0)));
    EXPECT_NEAR(found[0].at.x, 2.0, 1e-9);
  }
  GraphBuilder g;
  g.surface(a.face(0, 2.0), b.face(0, 2.0));
  EXPECT_TRUE(missedRecords(g.finish(), a.roots(), b.roots()).empty());
}

// [0, 2]^3 pierced by a cylinder of radius 0.5 on x = y = 1 from z = -1 to 3: its side face
// crosses the top and the bottom of the box in circles.
struct PiercedBox {
  PlacedCube box{P(0, 0, 0)};
  std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(0.5, 4.0);
  KvMdFace* side = nullptr;
  PiercedBox() {
    cylinder->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 1, -1)));
    for (KvMdFace* f : cylinder->collectFaces())
      if (f->loops.length() == 1 && f->loops[0]->coedges.length() == 4) side = f;
  }
  KvArray<KvMdTopology*> cylinderRoots() const { return KvArray<KvMdTopology*>{cylinder.get()}; }
};

TEST(KvMdGraphMissedIntersectionCheck, ACylinderThroughABoxMissesTwoCirclesUntilTheGraphHasThem) {
  const PiercedBox x;
  ASSERT_NE(x.side, nullptr);
  {
    GraphBuilder g;
    const std::vector<MissedRecord> found =
        missedRecords(g.finish(), x.box.roots(), x.cylinderRoots());
    ASSERT_EQ(found.size(), 2u);
    std::set<int> faces;
    for (const MissedRecord& r : found) {
      faces.insert(r.face0);
      EXPECT_EQ(r.face1, numberOf(x.side));
      EXPECT_NEAR(std::hypot(r.at.x - 1, r.at.y - 1), 0.5, 1e-3);
      EXPECT_TRUE(std::abs(r.at.z) < 1e-3 || std::abs(r.at.z - 2) < 1e-3);
    }
    EXPECT_EQ(faces, (std::set<int>{numberOf(x.box.face(2, 0.0)), numberOf(x.box.face(2, 2.0))}));
  }
  GraphBuilder g;
  for (double z : {0.0, 2.0})
    g.curve(x.box.face(2, z), x.side,
            std::make_shared<KvGeCircArc3d>(P(1, 1, z), KvGeVector3d(0, 0, 1), 0.5), 0.0,
            2 * std::numbers::pi, nullptr, nullptr);
  EXPECT_TRUE(missedRecords(g.finish(), x.box.roots(), x.cylinderRoots()).empty());
}

TEST(KvMdGraphMissedIntersectionCheck, AFaceWithoutAnInnerPointEndsTheRunWithItsError) {
  // A square on the box's top whose coedges carry no parameter-space curves: its region has no
  // point to offer.
  const PlacedCube box(P(0, 0, 0));
  KvMdTopologyFactory factory;
  const P corners[4] = {P(0.5, 0.5, 2), P(1.5, 0.5, 2), P(1.5, 1.5, 2), P(0.5, 1.5, 2)};
  KvMdVertex* vertices[4];
  for (int i = 0; i < 4; ++i)
    vertices[i] = factory.createVertex(corners[i]);
  const KvGeParamInterval unit(0.0, 1.0);
  KvArray<KvMdCoedge*> loop;
  for (int i = 0; i < 4; ++i) {
    KvMdVertex* from = vertices[i];
    KvMdVertex* to = vertices[(i + 1) % 4];
    KvMdEdge* edge =
        factory.createEdge(new KvGeLineSeg3d(from->point, to->point), false, unit, from, to);
    loop.pushBack(factory.createCoedge(edge, 0, nullptr, false, unit));
  }
  KvMdFace* face =
      factory.createFace(new KvGePlane(P(0, 0, 2), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)),
                         false, KvArray<KvMdLoop*>{factory.createLoop(loop)}, false);
  std::unique_ptr<KvMdBody> sheet(factory.createBodyFromComplex(
      factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{face}))));
  GraphBuilder g;
  KvMdIntersectionGraph& graph = g.finish();
  KvMdGraphValidatorOptions options;
  options.checkMissedFaceIntersections = true;
  KvMdIntersectionGraphValidator validator(options);
  validator.setGraph(&graph, KvArray<KvMdTopology*>{sheet.get()}, box.roots());
  try {
    validator.run();
    FAIL() << "the run went on without seeds";
  } catch (const KvError& e) {
    const KvResult code =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    EXPECT_EQ(code, eGeneralModelingFailure);
    const std::string text(e.fullText().toAnsi());
    EXPECT_NE(text.find("Inner params generation failed"), std::string::npos) << text;
  }
}

}  // namespace
