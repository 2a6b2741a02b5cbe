// The "Intersections" operator in replay documents: the keys of its input and output, an input
// read back into a new operator (a surface's region with it) and intersected again, the points
// and curves shown for each kind of result, and the comparison of two outputs by count and
// dimension.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeIntersectionRecord.h"
#include "KvGeJsonGeometryIntersector.h"
#include "KvGeJsonIntersections.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeReplayOperators.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"
#include "KvJsonTestDocs.h"
#include "KvReplayManager.h"

namespace {

using GeIsxOp = KvGeReplayGeometryIntersector;

const KvReplay::OperatorCodec& geIsxCodec() {
  const KvReplay::OperatorCodec* codec =
      KvReplay::findCodec(kvGeReplayIntersectorCodecs, "Intersections");
  EXPECT_NE(codec, nullptr);
  return *codec;
}

std::vector<std::string> geIsxNames(const KvJsonData::JNode* node) {
  std::vector<std::string> names;
  for (const KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    names.emplace_back(p->name() ? p->name() : "");
  return names;
}

KvGeParamInterval geIsxInterval(double lower, double upper) {
  return KvGeParamInterval(lower, upper);
}

// An operator read back from the input the given one writes, through a copy of the document.
std::unique_ptr<GeIsxOp> geIsxReadBack(const GeIsxOp& op) {
  KvJsonData::JFile file;
  KvJsonData::JNode* input = geIsxCodec().writeInput(op, file);
  KvJsonData::JFile copy(false);
  KvJsonData::JNode* again = copy.duplicate(input, true);
  std::unique_ptr<KvReplay::Operator> made(geIsxCodec().create());
  geIsxCodec().readInput(*made, again);
  return std::unique_ptr<GeIsxOp>(static_cast<GeIsxOp*>(made.release()));
}

TEST(KvGeJsonGeometryIntersector, InputsHoldTheKeysOfTheirSides) {
  KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0));
  KvGeLineSeg3d b(KvGePoint3d(1, -1, 0), KvGePoint3d(1, 1, 0));
  KvGeLineSeg2d c(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
  KvGeLineSeg2d e(KvGePoint2d(0, 1), KvGePoint2d(1, 0));
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  using Names = std::vector<std::string>;
  struct Case {
    const char* what;
    std::function<void(GeIsxOp&)> fill;
    Names keys;
  };
  const Case cases[] = {
      {"two 3d curves",
       [&](GeIsxOp& op) {
         op.curve3d[0].reset(&a, false);
         op.curve3d[1].reset(&b, false);
       },
       {"curve3d1", "domain1", "curve3d2", "domain2", "settings"}},
      {"two 2d curves, the second ignoring its domain",
       [&](GeIsxOp& op) {
         op.curve2d[0].reset(&c, false);
         op.curve2d[1].reset(&e, false);
         op.ignoreDomain[1] = true;
       },
       {"curve2d1", "domain1", "curve2d2", "domain2", "ignoreDom2", "settings"}},
      {"a surface and a curve",
       [&](GeIsxOp& op) {
         op.surface[0].reset(&plane, false);
         op.curve3d[1].reset(&a, false);
       },
       {"surface1", "domain1", "curve3d2", "domain2", "settings"}},
      {"nothing on either side", [](GeIsxOp&) {}, {"settings"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    GeIsxOp op((KvGeIntersectorSettings()));
    k.fill(op);
    KvJsonData::JFile file;
    KvJsonData::JNode* input = geIsxCodec().writeInput(op, file);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(geIsxNames(input), k.keys);
  }
}

TEST(KvGeJsonGeometryIntersector, AnInputReadsBackAsTheSameSides) {
  KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0));
  KvGeLineSeg2d c(KvGePoint2d(0, 0), KvGePoint2d(1, 3));
  KvGePlane plane(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1));
  KvGeIntersectorSettings settings;
  settings.tol3d.equalPoint = 1e-6;
  settings.unboundedMode = true;
  settings.zeroCurveLength = 0.5;
  for (int32_t surfaceSide = 0; surfaceSide < 2; ++surfaceSide) {
    SCOPED_TRACE(surfaceSide);
    GeIsxOp op(settings);
    const int32_t curveSide = 1 - surfaceSide;
    op.curve3d[curveSide].reset(&a, false);
    op.domain[curveSide].u = geIsxInterval(0.25, 0.75);
    op.ignoreDomain[curveSide] = true;
    op.surface[surfaceSide].reset(&plane, false);
    op.domain[surfaceSide].u = geIsxInterval(-1, 1);
    op.domain[surfaceSide].v = geIsxInterval(-2, 5);
    const std::unique_ptr<GeIsxOp> back = geIsxReadBack(op);
    ASSERT_NE(back->curve3d[curveSide].get(), nullptr);
    EXPECT_TRUE(back->curve3d[curveSide].owns());
    EXPECT_EQ(back->curve2d[curveSide].get(), nullptr);
    for (const double t : {0.0, 0.5, 1.0})
      EXPECT_LT((back->curve3d[curveSide].get()->evalPoint(t) - a.evalPoint(t)).length(), 1e-12);
    EXPECT_EQ(back->domain[curveSide].u.lowerBound, 0.25);
    EXPECT_EQ(back->domain[curveSide].u.upperBound, 0.75);
    EXPECT_TRUE(back->ignoreDomain[curveSide]);
    ASSERT_NE(back->surface[surfaceSide].get(), nullptr);
    EXPECT_TRUE(back->surface[surfaceSide].owns());
    const KvGePoint3d p = back->surface[surfaceSide].get()->evalPoint(KvGePoint2d(0.5, -0.25));
    EXPECT_NEAR(p.z, 1.0, 1e-12);
    EXPECT_FALSE(back->ignoreDomain[surfaceSide]);
    EXPECT_EQ(back->domain[surfaceSide].v.lowerBound, -2.0);
    EXPECT_EQ(back->domain[surfaceSide].v.upperBound, 5.0);
    EXPECT_TRUE(back->isSurfaceSide(surfaceSide) && back->isCurveSide(curveSide));
    EXPECT_EQ(back->settings.tol3d.equalPoint, 1e-6);
    EXPECT_TRUE(back->settings.unboundedMode);
    EXPECT_EQ(back->settings.zeroCurveLength, 0.5);
    EXPECT_TRUE(back->isComposite());
  }
  // A 2d curve side reads back as one.
  GeIsxOp flat((KvGeIntersectorSettings()));
  flat.curve2d[0].reset(&c, false);
  flat.domain[0].u = geIsxInterval(0, 1);
  const std::unique_ptr<GeIsxOp> back = geIsxReadBack(flat);
  ASSERT_NE(back->curve2d[0].get(), nullptr);
  EXPECT_LT((back->curve2d[0].get()->evalPoint(1.0) - KvGePoint2d(1, 3)).length(), 1e-12);
  EXPECT_FALSE(back->ignoreDomain[0]);
  EXPECT_FALSE(back->isCurveSide(1) || back->isSurfaceSide(1));
}

// The unit square of a surface's parameter plane, counter-clockwise, on the given surface.
struct GeIsxSquare {
  KvGeLineSeg2d edges[4] = {KvGeLineSeg2d(KvGePoint2d(0, 0), KvGePoint2d(1, 0)),
                            KvGeLineSeg2d(KvGePoint2d(1, 0), KvGePoint2d(1, 1)),
                            KvGeLineSeg2d(KvGePoint2d(1, 1), KvGePoint2d(0, 1)),
                            KvGeLineSeg2d(KvGePoint2d(0, 1), KvGePoint2d(0, 0))};
  KvGeRegion region;
  explicit GeIsxSquare(const KvGeSurface* surface) {
    region.surface = surface;
    region.curves2d.pushBack(
        KvArray<const KvGeCurve2d*>{&edges[0], &edges[1], &edges[2], &edges[3]});
  }
};

// The start of every edge of the region's first loop.
std::vector<KvGePoint2d> geIsxCorners(const KvGeRegionInterface& region) {
  std::vector<KvGePoint2d> corners;
  bool reversed = false;
  int32_t edges = 0;
  const KvGeLoopHandle loop = region.getLoop(0);
  region.getLoopProps(loop, reversed, edges);
  for (int32_t e = 0; e < edges; ++e) {
    const KvGeCurve2d* curve = nullptr;
    KvGeRange range;
    KvGeVector2d displacement;
    region.getCurveProps2d(loop, e, curve, range, reversed, displacement);
    corners.push_back(curve ? curve->evalPoint(range.lowerBound) : KvGePoint2d(-1, -1));
  }
  return corners;
}

TEST(KvGeJsonGeometryIntersector, ARegionTravelsWithItsSurfaceSide) {
  KvGePlane floor(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  KvGePlane lifted(KvGePoint3d(0, 0, 2), KvGeVector3d(0, 0, 1));
  KvGeLineSeg3d drop(KvGePoint3d(0.5, 0.5, 3), KvGePoint3d(0.5, 0.5, -1));
  struct Case {
    const char* what;
    const KvGeSurface* regionSurface;
    std::vector<std::string> keys;
    bool surfaceOwned;
  };
  const Case cases[] = {
      {"the region carries the side's surface",
       &floor,
       {"curve3d1", "domain1", "domain2", "region2", "settings"},
       false},
      {"the region carries another surface",
       &lifted,
       {"curve3d1", "domain1", "surface2", "domain2", "region2", "settings"},
       true},
      {"the region carries no surface",
       nullptr,
       {"curve3d1", "domain1", "surface2", "domain2", "region2", "settings"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GeIsxSquare square(c.regionSurface);
    GeIsxOp op((KvGeIntersectorSettings()));
    op.curve3d[0].reset(&drop, false);
    op.domain[0].u = geIsxInterval(0, 1);
    op.surface[1].reset(&floor, false);
    op.domain[1].u = geIsxInterval(-3, 4);
    op.domain[1].v = geIsxInterval(-5, 6);
    op.region[1] = &square.region;
    KvJsonData::JFile file;
    EXPECT_EQ(geIsxNames(geIsxCodec().writeInput(op, file)), c.keys);

    const std::unique_ptr<GeIsxOp> back = geIsxReadBack(op);
    ASSERT_NE(back->region[1], nullptr);
    EXPECT_EQ(back->region[1], back->ownedRegions[1].get());
    EXPECT_EQ(back->region[0], nullptr);
    EXPECT_NE(back->region[1], &square.region);
    EXPECT_EQ(geIsxCorners(*back->region[1]),
              (std::vector<KvGePoint2d>{KvGePoint2d(0, 0), KvGePoint2d(1, 0), KvGePoint2d(1, 1),
                                        KvGePoint2d(0, 1)}));
    ASSERT_NE(back->surface[1].get(), nullptr);
    EXPECT_EQ(back->surface[1].owns(), c.surfaceOwned);
    // The side's surface is the floor whichever object holds it.
    const KvGePoint3d onSide = back->surface[1].get()->evalPoint(KvGePoint2d(0.3, 0.7));
    EXPECT_LT(onSide.distanceTo(floor.evalPoint(KvGePoint2d(0.3, 0.7))), 1e-12);
    int32_t loops = 0;
    const KvGeSurface* ofRegion = back->region[1]->getSurface(loops);
    EXPECT_EQ(loops, 1);
    if (c.regionSurface) {
      ASSERT_NE(ofRegion, nullptr);
      // The region keeps the surface it was written with, whichever the side reads.
      EXPECT_NEAR(ofRegion->evalPoint(KvGePoint2d(0.3, 0.7)).z,
                  c.regionSurface->evalPoint(KvGePoint2d(0.3, 0.7)).z, 1e-12);
      EXPECT_EQ(ofRegion == back->surface[1].get(), !c.surfaceOwned);
    } else {
      EXPECT_EQ(ofRegion, nullptr);
    }
    EXPECT_EQ(back->domain[1].u.lowerBound, -3.0);
    EXPECT_EQ(back->domain[1].v.upperBound, 6.0);
  }
}

TEST(KvGeJsonGeometryIntersector, AReadRegionBoundsTheReplayedIntersectionAsItDidTheRecorded) {
  KvGePlane floor(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  GeIsxSquare square(&floor);
  // The floor's parameters of the square's centre and of a point far outside it.
  const KvGePoint3d inside = floor.evalPoint(KvGePoint2d(0.5, 0.5));
  const KvGePoint3d outside = floor.evalPoint(KvGePoint2d(5, 5));
  const struct {
    KvGePoint3d at;
    int32_t found;
  } crossings[] = {{inside, 1}, {outside, 0}};
  for (const auto& [at, expected] : crossings) {
    SCOPED_TRACE(at.x);
    KvGeLineSeg3d drop(at + KvGeVector3d(0, 0, 1), at - KvGeVector3d(0, 0, 1));
    GeIsxOp op((KvGeIntersectorSettings()));
    op.curve3d[0].reset(&drop, false);
    op.domain[0].u = geIsxInterval(0, 1);
    op.surface[1].reset(&floor, false);
    op.domain[1].u = geIsxInterval(-10, 10);
    op.domain[1].v = geIsxInterval(-10, 10);
    op.region[1] = &square.region;
    const std::unique_ptr<GeIsxOp> back = geIsxReadBack(op);
    op.run();
    back->run();
    EXPECT_EQ(op.success, back->success);
    EXPECT_EQ(op.results.length(), expected);
    ASSERT_EQ(back->results.length(), expected);
    if (expected) EXPECT_NEAR(back->results[0].param1.x, 0.5, 1e-9);
  }
}

TEST(KvGeJsonGeometryIntersector, ARegionThatFailsToReadIsFreedWithTheOperator) {
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file,
                       "{\"region2\": {\"uniqueCurves2d\": [{\"type\": \"lineseg2d\", "
                       "\"start\": [0, 0], \"end\": [1, 0]}], \"curves2d\": [[7]]}, "
                       "\"settings\": {\"tol3d\": [1e-10, 1e-10]}}");
  GeIsxOp op((KvGeIntersectorSettings()));
  EXPECT_THROW(geIsxCodec().readInput(op, file.root()), KvError);
  EXPECT_NE(op.ownedRegions[1].get(), nullptr);
  EXPECT_EQ(op.surface[1].get(), nullptr);
}

TEST(KvGeJsonGeometryIntersector, AReadInputRunsAgainToTheRecordedIntersections) {
  KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0));
  KvGeLineSeg3d b(KvGePoint3d(0.5, -1, 0), KvGePoint3d(0.5, 1, 0));
  GeIsxOp op((KvGeIntersectorSettings()));
  op.curve3d[0].reset(&a, false);
  op.curve3d[1].reset(&b, false);
  op.domain[0].u = geIsxInterval(0, 1);
  op.domain[1].u = geIsxInterval(0, 1);
  // The direct intersector's answer is the reference.
  KvGeCurvePairIntersector direct;
  direct.setCurve(0, &a, {0, 1}, false);
  direct.setCurve(1, &b, {0, 1}, false);
  ASSERT_TRUE(direct.run());
  ASSERT_EQ(direct.results().length(), 1);
  const std::unique_ptr<GeIsxOp> back = geIsxReadBack(op);
  back->run();
  EXPECT_TRUE(back->success);
  ASSERT_EQ(back->results.length(), 1);
  EXPECT_EQ(back->results[0].dim, 0);
  EXPECT_NEAR(back->results[0].param1.x, 0.25, 1e-12);
  EXPECT_NEAR(back->results[0].param2.x, 0.5, 1e-12);
  EXPECT_EQ(back->results[0].param1.x, direct.results()[0].param0);
  // The output shows both curves' points at the crossing (0.5, 0, 0).
  KvJsonData::JFile file;
  KvJsonData::JNode* out = geIsxCodec().writeOutput(*back, file, false);
  EXPECT_EQ(geIsxNames(out), (std::vector<std::string>{"intersections", "points", "curves",
                                                       "isAnalytic", "success"}));
  const std::string points = kvJsonTestDocs::dumpOf(out, "points");
  EXPECT_EQ(points, "[[0.5,0,0]~,[0.5,0,0]~]");
  // A side without a curve or a surface makes the run fail.
  GeIsxOp lonely((KvGeIntersectorSettings()));
  lonely.curve3d[0].reset(&a, false);
  lonely.run();
  EXPECT_FALSE(lonely.success);
  EXPECT_TRUE(lonely.results.isEmpty());
}

TEST(KvGeJsonGeometryIntersector, DisplayListsFollowTheKindsOfTheSides) {
  KvGeLineSeg3d along(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0));
  KvGeLineSeg3d across(KvGePoint3d(1, 2, 3), KvGePoint3d(1, 2, -1));
  KvGePlane floor(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  KvGePlane wall(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  KvGeLineSeg2d uv(KvGePoint2d(0, 0), KvGePoint2d(0, 1));
  KvGeLineSeg3d spine(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 1, 0));

  // A point of a 3d curve and a surface: the curve's point and the surface's point.
  GeIsxOp point((KvGeIntersectorSettings()));
  point.curve3d[0].reset(&across, false);
  point.surface[1].reset(&floor, false);
  KvArray<KvGeIntersectionRecord> one;
  const KvGePoint3d expected = across.evalPoint(0.75);
  double u = 0, v = 0;
  {
    // The plane's parameters of the crossing, found from its own evaluation.
    const KvGePoint3d o = floor.evalPoint(KvGePoint2d(0, 0));
    const KvGeVector3d du = floor.evalPoint(KvGePoint2d(1, 0)) - o;
    const KvGeVector3d dv = floor.evalPoint(KvGePoint2d(0, 1)) - o;
    const KvGeVector3d d = expected - o;
    u = d.dotProduct(du) / du.dotProduct(du);
    v = d.dotProduct(dv) / dv.dotProduct(dv);
  }
  one.append(KvGeIntersectionRecord::curveSurfacePoint(0.75, KvGePoint2d(u, v), {0.75, 0.75}));
  point.setResults(one, false);
  KvJsonData::JFile file;
  KvJsonData::JNode* out = geIsxCodec().writeOutput(point, file, false);
  EXPECT_EQ(kvJsonTestDocs::dumpOf(out, "points"), "[[1,2,0]~,[1,2,0]~]");
  EXPECT_EQ(kvJsonTestDocs::dumpOf(out, "curves"), "[]");
  EXPECT_EQ(geIsxNames(KvJsonData::findProperty(out, "intersections", nullptr)
                           ->value()
                           .node()
                           ->first()
                           ->value()
                           .node()),
            (std::vector<std::string>{"dim", "param1", "range1", "params2"}));

  // An overlap of two 3d curves: both curves with their ranges.
  GeIsxOp pair((KvGeIntersectorSettings()));
  pair.curve3d[0].reset(&along, false);
  pair.curve3d[1].reset(&spine, false);
  KvArray<KvGeIntersectionRecord> overlap;
  overlap.append(KvGeIntersectionRecord::curvePairOverlap({0.25, 0.5}, {0.0, 1.0}, false));
  pair.setResults(overlap, false);
  out = geIsxCodec().writeOutput(pair, file, false);
  const KvJsonData::JNode* curves =
      KvJsonData::findProperty(out, "curves", nullptr)->value().node();
  ASSERT_EQ(curves->indexOf(nullptr), 2);
  EXPECT_EQ(kvJsonTestDocs::dumpOf(curves->first()->value().node(), "range"), "[0.25,0.5]~");
  EXPECT_EQ(kvJsonTestDocs::dumpOf(curves->last()->value().node(), "range"), "[0,1]~");
  EXPECT_EQ(kvJsonTestDocs::dumpOf(out, "points"), "[]");

  // An overlap of two surfaces: its 3d curve, then each parameter curve on its surface.
  GeIsxOp surfaces((KvGeIntersectorSettings()));
  surfaces.surface[0].reset(&floor, false);
  surfaces.surface[1].reset(&wall, false);
  KvArray<KvGeIntersectionRecord> line;
  line.append(KvGeIntersectionRecord::surfacePairOverlap(&spine, {0, 1}, &uv, {0, 0.5}, nullptr,
                                                         {0, 1}, false, false));
  surfaces.setResults(line, false);
  out = geIsxCodec().writeOutput(surfaces, file, false);
  curves = KvJsonData::findProperty(out, "curves", nullptr)->value().node();
  ASSERT_EQ(curves->indexOf(nullptr), 2);
  EXPECT_EQ(kvJsonTestDocs::dumpOf(curves->last()->value().node(), "range"), "[0,0.5]~");
}

TEST(KvGeJsonGeometryIntersector, OutputsCompareByCountAndDimension) {
  const auto output = [](KvJsonData::JFile& file, const char* literal) {
    kvJsonTestDocs::fill(file, literal);
    return file.root();
  };
  struct Case {
    const char* first;
    const char* second;
    bool ok;
    const char* message;
  };
  const Case cases[] = {
      {"{\"intersections\": [], \"success\": true}",
       "{\"intersections\": [{\"dim\": 2}], \"success\": true}", false, "Intersections not found"},
      {"{\"intersections\": [{\"dim\": 2}], \"success\": true}",
       "{\"intersections\": [], \"success\": true}", false,
       "Intersection count differs: 0 instead of 1"},
      {"{\"intersections\": [], \"success\": false}", "{\"intersections\": [], \"success\": true}",
       true, ""},
      {"{\"intersections\": [{\"dim\": 0}, {\"dim\": 1}], \"success\": true}",
       "{\"intersections\": [{\"dim\": 0}, {\"dim\": 0}], \"success\": true}", false,
       "Intersection 1 has dimension 0 instead of 1"},
      {"{\"intersections\": [{\"dim\": 1, \"curve\": {\"type\": \"lineseg3d\", \"start\": [0, 0, "
       "0],"
       " \"end\": [1, 0, 0]}}], \"success\": true}",
       "{\"intersections\": [{\"dim\": 1}], \"isAnalytic\": true, \"success\": false}", true, ""},
  };
  GeIsxOp op((KvGeIntersectorSettings()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    KvJsonData::JFile a, b;
    const KvReplay::Verdict verdict =
        geIsxCodec().compareOutput(op, output(a, c.first), output(b, c.second));
    EXPECT_EQ(verdict.ok, c.ok);
    EXPECT_EQ(std::string(verdict.message.toAnsi()), c.message);
  }
  // The operator is left as it was.
  EXPECT_TRUE(op.results.isEmpty());
  // An output without "success" is refused.
  KvJsonData::JFile a, b;
  EXPECT_THROW(geIsxCodec().compareOutput(op, output(a, "{\"intersections\": []}"),
                                          output(b, "{\"intersections\": []}")),
               KvDataReaderError);
}

TEST(KvGeJsonGeometryIntersector, ARunOwnsTheCurvesOfItsResults) {
  KvGePlane floor(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  KvGePlane wall(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  GeIsxOp op((KvGeIntersectorSettings()));
  op.surface[0].reset(&floor, false);
  op.surface[1].reset(&wall, false);
  for (int32_t i = 0; i < 2; ++i) {
    op.domain[i].u = geIsxInterval(-2, 2);
    op.domain[i].v = geIsxInterval(-2, 2);
  }
  // Twice: the second run's curves replace the first's without leaking them.
  for (int32_t round = 0; round < 2; ++round) {
    op.run();
    ASSERT_TRUE(op.success);
    ASSERT_FALSE(op.results.isEmpty());
    const KvGeIntersectionRecord& r = op.results[0];
    ASSERT_EQ(r.dim, 1);
    ASSERT_NE(r.curve, nullptr);
    bool owned = false;
    for (const auto& c : op.ownedCurves3d)
      owned = owned || c.get() == r.curve;
    EXPECT_TRUE(owned);
    // The line where x = 0 and z = 0.
    for (const double t : {r.range.lowerBound, r.range.upperBound}) {
      const KvGePoint3d p = r.curve->evalPoint(t);
      EXPECT_NEAR(p.x, 0.0, 1e-9);
      EXPECT_NEAR(p.z, 0.0, 1e-9);
    }
  }
  KvJsonData::JFile file;
  KvJsonData::JNode* out = geIsxCodec().writeOutput(op, file, false);
  KvArray<KvGeIntersectionRecord> back;
  bool analytic = false, success = false;
  kvgeReadIntersectorResults(out, back, &analytic, &success);
  EXPECT_TRUE(success);
  EXPECT_EQ(analytic, op.isAnalytic);
  EXPECT_EQ(back.length(), op.results.length());
  kvgeDeleteIntersectionCurves(back);
}

}  // namespace

namespace {

TEST(KvGeJsonGeometryIntersector, TheOperatorsOwnSlotsReachTheCodecOfItsName) {
  ReplayManager::instance().addCodecs(kvGeReplayIntersectorCodecs);
  ASSERT_EQ(ReplayManager::instance().codecOf(KvString(u"Intersections")),
            &kvGeReplayIntersectorCodecs[0]);
  KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  GeIsxOp op((KvGeIntersectorSettings()));
  op.curve3d[0].reset(&a, false);
  op.curve3d[1].reset(&a, false);
  KvJsonData::JFile file;
  KvJsonData::JNode* input = op.writeInput(file);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(geIsxNames(input),
            (std::vector<std::string>{"curve3d1", "domain1", "curve3d2", "domain2", "settings"}));
  GeIsxOp read((KvGeIntersectorSettings()));
  read.readInput(input);
  EXPECT_TRUE(read.curve3d[0].owns() && read.curve3d[1].owns());
  KvJsonData::JFile one, two;
  kvJsonTestDocs::fill(one, "{\"intersections\": [], \"success\": true}");
  kvJsonTestDocs::fill(two, "{\"intersections\": [{\"dim\": 1}], \"success\": true}");
  EXPECT_EQ(std::string(op.compareOutput(one.root(), two.root()).message.toAnsi()),
            "Intersections not found");
  // No output reader: the base refusal.
  EXPECT_THROW(read.readOutput(one.root()), KvError);
}

}  // namespace
