// Edges sampled into the parameter space of a face: the shared edge cache that keeps an edge's
// samples from its first to its last use, the sampling by curve kind, the loop order, closed edges
// and the repair of samples jumping across a seam.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvIBrEntity.h"
#include "wrSharedEdgeCache.h"
#include "wrSurface.h"
#include "wrTestAdapters.h"

namespace wredgesamplingtest {

namespace {

constexpr double kSamplingPi = std::numbers::pi;

class SampLoop final : public KvIBrLoop {
 public:
  KvIBrFace* owningFace() const override { return nullptr; }
  KvIBrCoedge* stepCoedge(KvIBrCoedge*, KvIBrCoedge*& current) const override {
    return current = nullptr;
  }
  KvIBrVertex* stepVertex(KvIBrVertex*, KvIBrVertex*& current) const override {
    return current = nullptr;
  }
  KvIBrCoedge* coedgeOfEdge(const KvIBrEdge*) const override { return nullptr; }
  KvGeCurve2d* createParamCurve(const KvIBrCoedge*) const override { return nullptr; }
  bool fillParamNurbCurve(const KvIBrCoedge*, KvGeNurbCurve2d&) const override { return false; }
  KvGeCurve3d* createEdgeCurve(const KvIBrCoedge*) const override { return nullptr; }
  bool fillEdgeNurbCurve(const KvIBrCoedge*, KvGeNurbCurve3d&) const override { return false; }
  bool isCoedgeSameSense(const KvIBrCoedge*) const override { return true; }
};

class SampCoedge final : public KvIBrCoedge {
 public:
  KvIBrEdge* edge() const override { return owner; }
  KvIBrLoop* loop() const override { return inLoop; }
  void stepPartner(KvIBrCoedge* start, KvIBrCoedge*& current) const override {
    if (!start) {
      current = const_cast<SampCoedge*>(this);
      return;
    }
    auto* at = static_cast<SampCoedge*>(current ? current : start);
    current = at->partner ? at->partner : start;
  }
  KvIBrEdge* owner = nullptr;
  SampLoop* inLoop = nullptr;
  SampCoedge* partner = nullptr;
};

// An edge used by as many loops as it is given.
class SampEdge final : public KvIBrEdge {
 public:
  explicit SampEdge(int loops) : coedges(loops), rings(loops) {
    for (int k = 0; k < loops; ++k) {
      coedges[k].owner = this;
      coedges[k].inLoop = &rings[k];
      if (k + 1 < loops) coedges[k].partner = &coedges[k + 1];
    }
  }
  KvIBrVertex* startVertex() const override { return nullptr; }
  KvIBrVertex* endVertex() const override { return nullptr; }
  KvGeEntityKind curveKind() const override { return kNurbCurve3d; }
  KvResult getCurve(KvGeCurve3d*& curve) const override {
    curve = nullptr;
    return eDegenerateGeometry;
  }
  KvGeCurve3d* createCurve() const override { return nullptr; }
  bool fillNurbCurve(KvGeNurbCurve3d&) const override { return false; }
  bool isSameSenseAsCurve() const override { return true; }
  KvIBrCoedge* stepCoedge(KvIBrCoedge* start, KvIBrCoedge*& current) const override {
    if (coedges.empty()) return current = nullptr;
    auto* first = const_cast<SampCoedge*>(&coedges[0]);
    if (!start) return current = first;
    first->stepPartner(start, current);
    return current;
  }
  std::vector<SampCoedge> coedges;
  std::vector<SampLoop> rings;
};

KvBrEdge handleOf(KvIBrEdge& impl) {
  KvBrEdge edge;
  edge.setImplementation(&impl);
  return edge;
}

using PlaneAdapter = wrtest::SharedAdapter<KvGePlane>;
using CylinderAdapter = wrtest::SharedAdapter<KvGeCylinder>;

// An adapter of the xy plane with its edge cache, in wire mode.
struct PlaneFace {
  PlaneFace() : adapter(new KvGePlane(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0))) {
    adapter.edgeCache = &cache;
    adapter.wireMode = 1;
    adapter.settings = &settings;
    adapter.chordTolerance = 1e-3;
  }
  wrSharedEdgeCache cache;
  wrIsolineSettings settings;
  PlaneAdapter adapter;
};

}  // namespace

// The entry of an edge shared by several loops lives from its first selection to the first
// selection after its last use; unshared edges and edges of one loop reuse the scratch entry.
TEST(WrSharedEdgeCache, SharedEdgesKeepTheirEntryUntilTheirLastUse) {
  wrSharedEdgeCache cache;
  EXPECT_EQ(cache.entryCount(), 1);
  EXPECT_EQ(cache.currentIndex(), 0);
  SampEdge two(2), three(3), single(1);
  const KvBrEdge twice = handleOf(two), thrice = handleOf(three), once = handleOf(single);
  EXPECT_EQ(kvbrCountEdgeLoops(thrice), 3);
  EXPECT_EQ(kvbrCountEdgeLoops(KvBrEdge()), 0);

  cache.selectEdge(twice, true);
  EXPECT_EQ(cache.currentIndex(), 1);
  EXPECT_EQ(cache.current().remainingUses, 1);
  cache.current().points.pushBack(KvGePoint3d(1, 2, 3));
  cache.selectEdge(twice, true);
  EXPECT_EQ(cache.currentIndex(), 1);
  EXPECT_EQ(cache.current().remainingUses, 0);
  EXPECT_EQ(cache.current().points.length(), 1) << "the samples of the first use are kept";

  cache.selectEdge(thrice, true);
  EXPECT_EQ(cache.entryCount(), 2) << "the finished edge's entry went";
  EXPECT_EQ(cache.current().remainingUses, 2);
  EXPECT_TRUE(cache.current().edge.isSameEntity(thrice));
  cache.selectEdge(once, true);
  EXPECT_EQ(cache.currentIndex(), 0) << "an edge of one loop takes the scratch entry";
  cache.selectEdge(thrice, true);
  EXPECT_EQ(cache.current().remainingUses, 1);
  cache.selectEdge(thrice, true);
  EXPECT_EQ(cache.current().remainingUses, 0);

  cache.current().points.pushBack(KvGePoint3d());
  cache.selectEdge(twice, false);
  EXPECT_EQ(cache.currentIndex(), 0);
  EXPECT_EQ(cache.entryCount(), 1);
  EXPECT_TRUE(cache.current().points.isEmpty());
  cache.current().points.pushBack(KvGePoint3d());
  cache.selectEdge(twice, false);
  EXPECT_TRUE(cache.current().points.isEmpty()) << "the scratch entry is emptied at every use";
}

// A line gives its two end points; an arc without a parameter curve sampled coarsely exactly six,
// the first and last at its ends; the loop order follows the coedge.
TEST(WrEdgeSampling, LinesAndArcsByKindInLoopOrder) {
  PlaneFace face;
  const KvGeLineSeg3d line(KvGePoint3d(1, 1, 0), KvGePoint3d(4, 5, 0));
  KvArray<KvGePoint2d> out;
  face.cache.selectEdge(KvBrEdge(), false);
  face.adapter.sampleEdge(line.startPoint(), line.endPoint(), true, true, &line, nullptr, &out);
  ASSERT_EQ(out.length(), 2);
  EXPECT_TRUE(out[0].isEqualTo(KvGePoint2d(1, 1)));
  EXPECT_TRUE(out[1].isEqualTo(KvGePoint2d(4, 5)));
  out.clear();
  face.cache.selectEdge(KvBrEdge(), false);
  face.adapter.sampleEdge(line.startPoint(), line.endPoint(), true, false, &line, nullptr, &out);
  ASSERT_EQ(out.length(), 2);
  EXPECT_TRUE(out[0].isEqualTo(KvGePoint2d(4, 5))) << "against the edge: reversed";

  const KvGeCircArc3d arc(KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 2.0, 0.0,
                          kSamplingPi / 2);
  face.adapter.chordTolerance = 100.0;
  for (const bool along : {true, false}) {
    SCOPED_TRACE(along);
    out.clear();
    face.cache.selectEdge(KvBrEdge(), false);
    face.adapter.sampleEdge(KvGePoint3d(2, 0, 0), KvGePoint3d(0, 2, 0), true, along, &arc,
                            nullptr, &out);
    ASSERT_EQ(out.length(), 6);
    ASSERT_EQ(face.cache.current().parameters.length(), 6);
    EXPECT_TRUE(out[along ? 0 : 5].isEqualTo(KvGePoint2d(2, 0), KvGeTolerance{1e-9, 1e-9}));
    EXPECT_TRUE(out[along ? 5 : 0].isEqualTo(KvGePoint2d(0, 2), KvGeTolerance{1e-9, 1e-9}));
    for (int k = 0; k < 6; ++k) {
      const int at = along ? k : 5 - k;
      EXPECT_NEAR(face.cache.current().parameters[k], kSamplingPi / 2 * k / 5, 1e-12);
      EXPECT_NEAR(out[at].asVector().length(), 2.0, 1e-9) << "on the arc";
    }
  }
}

// An edge that starts where it ends covers one whole period from its start point's parameter
// (moved by whole periods to end inside the curve's interval); both of its ends are the start
// point's parameters.
TEST(WrEdgeSampling, AClosedEdgeCoversAWholePeriod) {
  PlaneFace face;
  const KvGeCircArc3d circle(KvGePoint3d(), KvGeVector3d(0, 0, 1), 1.0);
  const KvGePoint3d start(std::cos(1.0), std::sin(1.0), 0.0);
  KvArray<KvGePoint2d> out;
  face.cache.selectEdge(KvBrEdge(), false);
  face.adapter.sampleEdge(start, start, true, true, &circle, nullptr, &out);
  const wrCachedEdge& entry = face.cache.current();
  ASSERT_GE(entry.parameters.length(), 6);
  const double first = entry.parameters[0], last = entry.parameters[entry.parameters.length() - 1];
  EXPECT_NEAR(last - first, 2 * kSamplingPi, 1e-9);
  EXPECT_NEAR(std::remainder(first - 1.0, 2 * kSamplingPi), 0.0, 1e-9);
  EXPECT_LE(last, 2 * kSamplingPi + 1e-9) << "inside the circle's interval";
  ASSERT_EQ(out.length(), entry.points.length());
  EXPECT_TRUE(out[0].isEqualTo(out[out.length() - 1]));
  EXPECT_TRUE(out[0].isEqualTo(KvGePoint2d(start.x, start.y), KvGeTolerance{1e-9, 1e-9}));
}

// With a parameter curve the cached parameters are read on it, and on a closed surface every point
// is wrapped into the range of its closed direction.
TEST(WrEdgeSampling, ParameterCurvePointsAreWrappedOnClosedSurfaces) {
  wrSharedEdgeCache cache;
  CylinderAdapter cylinder(new KvGeCylinder(1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1),
                                            KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 5.0),
                                            -kSamplingPi, kSamplingPi));
  cylinder.edgeCache = &cache;
  cylinder.chordTolerance = 1e-3;
  const KvGeSurface& surface = *cylinder.geSurface();
  const bool turnIsU = surface.isClosedInU();
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  const KvGeParamInterval& turn = turnIsU ? u : v;
  // A ruling at the turn's parameter 3 - 2 pi, given by a parameter curve outside the range.
  const double outside = 3.0 - 2 * kSamplingPi;
  const KvGePoint2d from = turnIsU ? KvGePoint2d(outside, 1.0) : KvGePoint2d(1.0, outside);
  const KvGePoint2d to = turnIsU ? KvGePoint2d(outside, 4.0) : KvGePoint2d(4.0, outside);
  const KvGeLineSeg2d pcurve(from, to);
  const KvGePoint3d a = surface.evalPoint(from), b = surface.evalPoint(to);
  const KvGeLineSeg3d ruling(a, b);
  KvArray<KvGePoint2d> out;
  cache.selectEdge(KvBrEdge(), false);
  cylinder.sampleEdge(a, b, true, true, &ruling, &pcurve, &out);
  ASSERT_GE(out.length(), 6) << "a line sampled into fewer than six takes six";
  for (int32_t i = 0; i < out.length(); ++i) {
    const double t = turnIsU ? out[i].x : out[i].y;
    EXPECT_GE(t, turn.lowerBound);
    EXPECT_LE(t, turn.upperBound);
    EXPECT_NEAR(t, 3.0, 1e-9);
    EXPECT_NEAR(surface.evalPoint(out[i]).distanceTo(ruling.evalPoint(cache.current().parameters[i])),
                0.0, 1e-9);
  }
}

// A circle around a cylinder sampled by inversion crosses the seam once: the samples across it are
// bisected until they meet and then put on the two bounds, the larger one on the upper; every
// point stays on the circle within the repair's tolerance (1e-5 of the samples' diagonal).
TEST(WrEdgeSampling, SamplesAcrossTheSeamAreSplitOntoTheBounds) {
  wrSharedEdgeCache cache;
  CylinderAdapter cylinder(new KvGeCylinder(1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1),
                                            KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 5.0),
                                            -kSamplingPi, kSamplingPi));
  cylinder.edgeCache = &cache;
  cylinder.chordTolerance = 1e-2;
  const KvGeSurface& surface = *cylinder.geSurface();
  const bool turnIsU = surface.isClosedInU();
  (turnIsU ? cylinder.jumpU : cylinder.jumpV) = kSamplingPi;
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  const KvGeParamInterval& turn = turnIsU ? u : v;
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 2), KvGeVector3d(0, 0, 1), KvGeVector3d(0, 1, 0),
                             1.0, 0.0, 2 * kSamplingPi - 0.5);
  KvArray<KvGePoint2d> out;
  cache.selectEdge(KvBrEdge(), false);
  cylinder.sampleEdge(circle.evalPoint(circle.startAng()), circle.evalPoint(circle.endAng()), true, true, &circle, nullptr, &out);
  ASSERT_GE(out.length(), 3);
  int onBounds = 0;
  for (int32_t i = 0; i < out.length(); ++i) {
    EXPECT_NEAR(surface.evalPoint(out[i]).distanceTo(circle.evalPoint(cache.current().parameters[i])),
                0.0, 3e-5)
        << i;
    if (i + 1 == out.length()) break;
    const double t0 = turnIsU ? out[i].x : out[i].y, t1 = turnIsU ? out[i + 1].x : out[i + 1].y;
    if (std::fabs(t1 - t0) > kSamplingPi) {
      ++onBounds;
      EXPECT_EQ(std::max(t0, t1), turn.upperBound);
      EXPECT_EQ(std::min(t0, t1), turn.lowerBound);
    }
  }
  EXPECT_EQ(onBounds, 1) << "one crossing of the seam";
}

// A shared edge is sampled once: the second face draws the points the first one sampled.
TEST(WrEdgeSampling, ASharedEdgeIsSampledOnce) {
  PlaneFace face;
  SampEdge two(2);
  const KvBrEdge shared = handleOf(two);
  const KvGeCircArc3d arc(KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 1.0, 0.0,
                          kSamplingPi);
  KvArray<KvGePoint2d> first, second;
  face.cache.selectEdge(shared, true);
  face.adapter.sampleEdge(arc.evalPoint(arc.startAng()), arc.evalPoint(arc.endAng()), true, true, &arc, nullptr, &first);
  face.adapter.chordTolerance = 1e-6;
  face.cache.selectEdge(shared, true);
  face.adapter.sampleEdge(arc.evalPoint(arc.startAng()), arc.evalPoint(arc.endAng()), true, false, &arc, nullptr, &second);
  ASSERT_EQ(first.length(), second.length());
  for (int32_t i = 0; i < first.length(); ++i)
    EXPECT_TRUE(first[i].isEqualTo(second[second.length() - 1 - i])) << i;
}

}  // namespace wredgesamplingtest
