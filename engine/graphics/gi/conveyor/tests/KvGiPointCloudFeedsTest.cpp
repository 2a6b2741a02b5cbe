#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvGeBoundBlock3d.h"
#include "KvGiConveyorClasses.h"
#include "KvGiConveyorEmbranchmentImpl.h"
#include "KvGiExtAccumImpl.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiPointCloud.h"
#include "KvGiXformImpl.h"

namespace kvgipointcloudfeedstest {
namespace {

using kvgi_pipeline_test::Context;
using kvgi_pipeline_test::Sink;

// A cloud of fixed points handed out in batches of a given size; it applies the receiver's
// filter chain to each batch the way an application's cloud must.
class TestCloud : public KvStaticRxObject<KvGiPointCloud> {
 public:
  int32_t displayLevel(const KvGiViewport* viewport, int32_t size) const override {
    askedViewport = viewport;
    askedSize = size;
    return 7;
  }
  KvGeMatrix3d transform() const override { return own; }
  int32_t pointSize() const override { return 3; }
  bool boundBlock(KvGeBoundBlock3d& block) const override {
    if (!hasBlock) return false;
    block.set(blockLow, blockHigh);
    return true;
  }
  bool extents(KvGeExtents3d& e, const KvGeMatrix3d*) const override {
    if (!hasExtents) return false;
    e = KvGeExtents3d(blockLow, blockHigh);
    return true;
  }
  void traverse(KvGiPointCloudReceiver& receiver, int32_t level) const override {
    traversedLevel = level;
    for (size_t first = 0; first < points.size(); first += batch) {
      const size_t n = std::min(batch, points.size() - first);
      KvGiPointCloudComponents c;
      c.points = points.data() + first;
      c.normals = normals.empty() ? nullptr : normals.data() + first;
      int32_t count = int32_t(n);
      if (receiver.filter() && !receiver.filter()->filterPoints(c, count)) continue;
      if (!receiver.addPoints(c, count, 0)) break;
    }
  }

  std::vector<KvGePoint3d> points;
  std::vector<KvGeVector3d> normals;
  size_t batch = 2;
  KvGeMatrix3d own;
  bool hasBlock = true, hasExtents = false;
  KvGePoint3d blockLow, blockHigh{1, 1, 1};
  mutable const KvGiViewport* askedViewport = nullptr;
  mutable int32_t askedSize = -1, traversedLevel = -1;
};

// Records what the feeds send back into the simplifier, with the traits at each primitive.
class FeedRecorder : public KvGiGeometrySimplifier {
 public:
  struct Out {
    std::vector<KvGePoint3d> points;
    intptr_t marker;
    KvCmEntityColor color, fill;
    int32_t fillType;
    uint32_t drawFlags;
    KvCmTransparency transparency;
  };
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                    const KvGeVector3d*, intptr_t marker) override {
    record(count, points, marker);
  }
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                   const KvGeVector3d*) override {
    record(count, points, -1);
  }
  void polypointProc(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
                     const KvCmTransparency* transparencies, const KvGeVector3d* normals,
                     const KvGeVector3d* extrusions, const intptr_t* markers,
                     int32_t pointSize) override {
    pointSizes.push_back(pointSize);
    if (normals) batchNormals.insert(batchNormals.end(), normals, normals + count);
    KvGiGeometrySimplifier::polypointProc(count, points, colors, transparencies, normals,
                                          extrusions, markers, pointSize);
  }
  void record(int32_t count, const KvGePoint3d* points, intptr_t marker) {
    Out o{{points, points + count}, marker, {}, {}, 0, 0, {}};
    if (traits) {
      o.color = traits->getTrueColor();
      o.fill = traits->getSecondaryTrueColor();
      o.fillType = traits->getFillType();
      o.drawFlags = traits->getDrawFlags();
      o.transparency = traits->getTransparency();
    }
    out.push_back(o);
  }
  KvGiSubEntityTraits* traits = nullptr;
  std::vector<Out> out;
  std::vector<int32_t> pointSizes;
  std::vector<KvGeVector3d> batchNormals;
};

class PointCloudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
  }
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(PointCloudTest, ExtentsReceiverWidensFromAnInvalidBox) {
  KvSmartPtr<KvGiPointCloudExtentsReceiver> r =
      KvSmartPtr<KvGiPointCloudExtentsReceiver>::fromObject(
          KvGiPointCloudExtentsReceiver::staticClass()->newInstance().get());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->filter(), nullptr);
  EXPECT_EQ(r->extents().minPoint, KvGePoint3d(1e20, 1e20, 1e20));
  EXPECT_EQ(r->extents().maxPoint, KvGePoint3d(-1e20, -1e20, -1e20));
  struct Step {
    KvGePoint3d point, low, high;
  } steps[] = {
      {{2, 3, 4}, {2, 3, 4}, {2, 3, 4}},
      {{-1, 5, 4}, {-1, 3, 4}, {2, 5, 4}},
      {{0, 0, 9}, {-1, 0, 4}, {2, 5, 9}},
  };
  for (const Step& s : steps) {
    KvGiPointCloudComponents c;
    c.points = &s.point;
    EXPECT_TRUE(r->addPoints(c, 1, 0));
    EXPECT_EQ(r->extents().minPoint, s.low);
    EXPECT_EQ(r->extents().maxPoint, s.high);
  }
}

TEST_F(PointCloudTest, TransformFilterMapsPointsAndNormalsIntoItsOwnArrays) {
  KvSmartPtr<KvGiPointCloudXformFilter> f = KvSmartPtr<KvGiPointCloudXformFilter>::fromObject(
      KvGiPointCloudXformFilter::staticClass()->newInstance().get());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->transform(), KvGeMatrix3d::kIdentity);
  const KvGePoint3d pts[2] = {{1, 2, 3}, {4, 5, 6}};
  const KvGeVector3d nrm[2] = {{0, 0, 1}, {1, 0, 0}};
  const KvCmEntityColor colors[2];
  struct Case {
    const char* what;
    KvGeMatrix3d m;
    bool normals;
  } cases[] = {
      {"identity", KvGeMatrix3d(), true},
      {"translation", KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, -1)), true},
      {"turn", KvGeMatrix3d::rotationMatrix(0.7, KvGeVector3d(1, 1, 0)), true},
      {"no normals", KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 1, 1)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f->transform() = c.m;
    KvGiPointCloudComponents batch;
    batch.points = pts;
    batch.colors = colors;
    batch.normals = c.normals ? nrm : nullptr;
    int32_t count = 2;
    EXPECT_TRUE(f->applyToPoints(batch, count));
    EXPECT_EQ(count, 2);
    ASSERT_NE(batch.points, nullptr);
    EXPECT_NE(batch.points, pts);
    EXPECT_EQ(batch.colors, colors);
    for (int i = 0; i < 2; ++i) {
      KvGePoint3d want = pts[i];
      want.applyMatrix(c.m);
      EXPECT_TRUE(batch.points[i].isEqualTo(want));
    }
    if (!c.normals) {
      EXPECT_EQ(batch.normals, nullptr);
      continue;
    }
    ASSERT_NE(batch.normals, nullptr);
    EXPECT_NE(batch.normals, nrm);
    for (int i = 0; i < 2; ++i) {
      KvGeVector3d want = nrm[i];
      want.applyMatrix(c.m);  // a translation leaves it as it was
      EXPECT_LT((batch.normals[i] - want).length(), 1e-12);
    }
  }
  KvGiPointCloudComponents empty;
  empty.points = pts;
  empty.normals = nrm;
  int32_t none = 0;
  EXPECT_TRUE(f->applyToPoints(empty, none));
  EXPECT_EQ(empty.points, nullptr);
  EXPECT_EQ(empty.normals, nullptr);

  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3));
  f->transform() = move;
  KvGeMatrix3d m;
  EXPECT_EQ(f->applyToTransform(m), move);
  KvGeMatrix3d scaled = KvGeMatrix3d::uniformScaleMatrix(2.0);
  EXPECT_EQ(f->applyToTransform(scaled), move * KvGeMatrix3d::uniformScaleMatrix(2.0));
}

// A filter that records its call and may reject.
class MarkingFilter : public KvStaticRxObject<KvGiPointCloudFilter> {
 public:
  MarkingFilter(std::vector<int>& calls, int id, bool accept)
      : calls_(calls), id_(id), accept_(accept) {}
  bool applyToBoundBlock(KvGeBoundBlock3d&) override {
    calls_.push_back(id_);
    return accept_;
  }

 private:
  std::vector<int>& calls_;
  int id_;
  bool accept_;
};

TEST_F(PointCloudTest, BoundBlockChainsRunPredecessorsFirstAndStopAtARejection) {
  struct Case {
    bool first, second;
    std::vector<int> calls;
    bool result;
  } cases[] = {{true, true, {1, 2}, true}, {false, true, {1}, false}, {true, false, {1, 2}, false}};
  for (const Case& c : cases) {
    std::vector<int> calls;
    MarkingFilter one(calls, 1, c.first), two(calls, 2, c.second);
    two.setPredecessor(&one);
    one.setPredecessor(&two);  // would close a loop: refused
    EXPECT_EQ(one.predecessor(), nullptr);
    KvGeBoundBlock3d b;
    EXPECT_EQ(two.filterBoundBlock(b), c.result);
    EXPECT_EQ(calls, c.calls);
  }
}

// The cloud through a transform node into the simplifier: its points arrive moved, as point sets
// at the cloud's size, the caller's own filter applied first and left unchanged.
TEST_F(PointCloudTest, CloudsThroughTransformNodesArriveMovedAsPointSets) {
  TestCloud cloud;
  cloud.points = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  cloud.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  const KvGeMatrix3d turn =
      KvGeMatrix3d::rotationMatrix(std::acos(-1.0) / 2, KvGeVector3d(0, 1, 0));
  struct Case {
    const char* what;
    KvGeMatrix3d node;
    bool callerFilter;
  } cases[] = {
      {"pure translation", KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 5)), false},
      {"turn", turn, false},
      {"translation after the caller's filter",
       KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 5)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Context context;
    FeedRecorder sink;
    sink.attachDrawContext(&context);
    KvSmartPtr<KvGiXform> node =
        KvSmartPtr<KvGiXform>::fromObject(KvGiXform::staticClass()->newInstance().get());
    node->outputSide().attachDestination(sink);
    KvGiConveyorEntryPoint entry;
    node->inputSide().attachSource(entry);
    node->setTransform(c.node);
    KvSmartPtr<KvGiPointCloudXformFilter> own = KvGiPointCloudXformFilter::createInstance();
    const KvGeMatrix3d callerMove = KvGeMatrix3d::translationMatrix(KvGeVector3d(100, 0, 0));
    own->transform() = callerMove;
    entry.destination().pointCloudProc(cloud, c.callerFilter ? own.get() : nullptr);

    EXPECT_EQ(cloud.askedViewport, &context.viewportInfo());
    EXPECT_EQ(cloud.askedSize, 3);
    EXPECT_EQ(cloud.traversedLevel, 7);
    EXPECT_EQ(sink.pointSizes, (std::vector<int32_t>{3, 3}));  // batches of 2 and 1
    ASSERT_EQ(sink.out.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      KvGePoint3d want = cloud.points[i];
      if (c.callerFilter) want.applyMatrix(callerMove);
      want.applyMatrix(c.node);
      ASSERT_EQ(sink.out[i].points.size(), 2u);
      EXPECT_TRUE(sink.out[i].points[0].isEqualTo(want)) << i;
      EXPECT_TRUE(sink.out[i].points[1].isEqualTo(want)) << i;
      KvGeVector3d n = cloud.normals[i];
      n.applyMatrix(c.node);
      ASSERT_EQ(sink.batchNormals.size(), 3u);
      EXPECT_LT((sink.batchNormals[i] - n).length(), 1e-12) << i;
    }
    EXPECT_EQ(own->transform(), callerMove) << "the caller's filter is not changed";
    EXPECT_EQ(own->predecessor(), nullptr);
  }
}

// One caller's filter down two branches, each with its own transform: each branch places the
// cloud by its own transform after the caller's, and the caller's filter is the same afterwards
// (were it changed in place, the second branch would also get the first branch's transform).
TEST_F(PointCloudTest, BranchesPlaceOneCloudEachByItsOwnTransform) {
  TestCloud cloud;
  cloud.points = {{1, 2, 3}};
  KvSmartPtr<KvGiConveyorEmbranchment> fork = KvSmartPtr<KvGiConveyorEmbranchment>::fromObject(
      KvGiConveyorEmbranchment::staticClass()->newInstance().get());
  KvGiConveyorEntryPoint entry;
  fork->inputSide().attachSource(entry);
  const KvGeMatrix3d moves[2] = {KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0)),
                                 KvGeMatrix3d::rotationMatrix(1.0, KvGeVector3d(0, 0, 1))};
  Context contexts[2];
  FeedRecorder sinks[2];
  KvSmartPtr<KvGiXform> nodes[2];
  for (int b = 0; b < 2; ++b) {
    sinks[b].attachDrawContext(&contexts[b]);
    nodes[b] = KvSmartPtr<KvGiXform>::fromObject(KvGiXform::staticClass()->newInstance().get());
    nodes[b]->outputSide().attachDestination(sinks[b]);
    nodes[b]->setTransform(moves[b]);
  }
  nodes[0]->inputSide().attachSource(fork->outputSide());
  nodes[1]->inputSide().attachSource(fork->secondOutput());
  KvSmartPtr<KvGiPointCloudXformFilter> own = KvGiPointCloudXformFilter::createInstance();
  const KvGeMatrix3d scaled = KvGeMatrix3d::uniformScaleMatrix(2.0);
  own->transform() = scaled;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (FeedRecorder& sink : sinks)
      sink.out.clear();
    entry.destination().pointCloudProc(cloud, own.get());
    for (int b = 0; b < 2; ++b) {
      ASSERT_EQ(sinks[b].out.size(), 1u) << b;
      KvGePoint3d want = cloud.points[0];
      want.applyMatrix(scaled);
      want.applyMatrix(moves[b]);
      EXPECT_TRUE(sinks[b].out[0].points[0].isEqualTo(want)) << b;
    }
    EXPECT_EQ(own->transform(), scaled);
  }
}

TEST_F(PointCloudTest, AccumulatorsTakeTheBlockPlacedAndFiltered) {
  struct Case {
    const char* what;
    bool block, extents;
    KvGeMatrix3d own, node;
    bool reject;
    bool counted;
    KvGePoint3d low, high;
  } cases[] = {
      {"block", true, false, KvGeMatrix3d(), KvGeMatrix3d(), false, true, {0, 0, 0}, {1, 1, 1}},
      {"extents only",
       false,
       true,
       KvGeMatrix3d(),
       KvGeMatrix3d(),
       false,
       true,
       {0, 0, 0},
       {1, 1, 1}},
      {"neither", false, false, KvGeMatrix3d(), KvGeMatrix3d(), false, false, {}, {}},
      {"own transform",
       true,
       false,
       KvGeMatrix3d::translationMatrix(KvGeVector3d(2, 0, 0)),
       KvGeMatrix3d(),
       false,
       true,
       {2, 0, 0},
       {3, 1, 1}},
      {"through a node",
       true,
       false,
       KvGeMatrix3d::translationMatrix(KvGeVector3d(2, 0, 0)),
       KvGeMatrix3d::uniformScaleMatrix(3.0),
       false,
       true,
       {6, 0, 0},
       {9, 3, 3}},
      {"rejected", true, false, KvGeMatrix3d(), KvGeMatrix3d(), true, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestCloud cloud;
    cloud.hasBlock = c.block;
    cloud.hasExtents = c.extents;
    cloud.own = c.own;
    KvSmartPtr<KvGiExtAccum> acc =
        KvSmartPtr<KvGiExtAccum>::fromObject(KvGiExtAccum::staticClass()->newInstance().get());
    KvSmartPtr<KvGiXform> node =
        KvSmartPtr<KvGiXform>::fromObject(KvGiXform::staticClass()->newInstance().get());
    node->outputSide().attachDestination(acc->geometry());
    KvGiConveyorEntryPoint entry;
    node->inputSide().attachSource(entry);
    node->setTransform(c.node);
    std::vector<int> calls;
    MarkingFilter filter(calls, 1, !c.reject);
    entry.destination().pointCloudProc(cloud, &filter);
    KvGeExtents3d e;
    ASSERT_EQ(acc->getExtents(e), c.counted);
    EXPECT_EQ(calls.size(), c.block || c.extents ? 1u : 0u)
        << "the caller's filter judges the block";
    if (!c.counted) continue;
    EXPECT_TRUE(e.minPoint.isEqualTo(c.low));
    EXPECT_TRUE(e.maxPoint.isEqualTo(c.high));
  }
}

// A traits object that also keeps the secondary colour and the draw flags.
class SetTraits : public kvgi_pipeline_test::Traits {
 public:
  void assignSecondaryTrueColor(const KvCmEntityColor& c) override { secondary = c; }
  KvCmEntityColor getSecondaryTrueColor() const override { return secondary; }
  uint32_t getDrawFlags() const override { return data.drawFlags; }
  KvCmEntityColor secondary;
};

class SetContext : public Context {
 public:
  KvGiSubEntityTraits& traits() const override { return set; }
  bool currentSelectionMarker(intptr_t& marker) const override {
    marker = markerInForce;
    return knowsMarker;
  }
  mutable SetTraits set;
  bool knowsMarker = false;
  intptr_t markerInForce = 0;
};

TEST_F(PointCloudTest, PolygonSetsDrawEachGroupAtEachPositionAndRestoreTheTraits) {
  const int32_t positionCounts[] = {2, 1, 0};
  const KvGePoint3d positions[] = {{0, 0, 0}, {10, 0, 0}, {0, 20, 0}};
  const int32_t vertexCounts[] = {3, 4, 2};
  const KvGePoint3d vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},             // triangle
                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},  // square
                                  {5, 5, 5}, {6, 6, 6}};                       // never drawn
  KvCmEntityColor colors[3], fills[3];
  colors[0].assignColorIndex(1), colors[1].assignColorIndex(2), colors[2].assignColorIndex(3);
  fills[0].assignColorIndex(4), fills[1].assignColorIndex(5), fills[2].assignColorIndex(6);
  KvCmTransparency transparencies[3] = {KvCmTransparency(0x02000000u | 10u),
                                        KvCmTransparency(0x02000000u | 20u),
                                        KvCmTransparency(0x02000000u | 30u)};
  struct Case {
    const char* what;
    bool colors, fills, transparencies;
  } cases[] = {{"plain", false, false, false},
               {"colours", true, false, false},
               {"fills and transparencies", false, true, true},
               {"all", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetContext context;
    KvCmEntityColor before;
    before.assignColorIndex(7);
    context.set.data.trueColor = before;
    context.set.secondary = before;
    context.set.data.fillType = 0;
    context.set.data.drawFlags = 0x4;
    const KvCmTransparency beforeT(uint8_t(99));
    context.set.data.transparency = beforeT;
    FeedRecorder sink;
    sink.traits = &context.set;
    sink.polygonSetProc(&context, 3, positionCounts, positions, vertexCounts, vertices,
                        c.colors ? colors : nullptr, nullptr, c.fills ? fills : nullptr,
                        c.transparencies ? transparencies : nullptr);
    ASSERT_EQ(sink.out.size(), 3u);
    const struct {
      std::vector<KvGePoint3d> points;
      int group;
    } want[] = {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0},
                {{{10, 0, 0}, {11, 0, 0}, {10, 1, 0}}, 0},
                {{{0, 20, 1}, {1, 20, 1}, {1, 21, 1}, {0, 21, 1}}, 1}};
    for (size_t i = 0; i < 3; ++i) {
      const FeedRecorder::Out& o = sink.out[i];
      EXPECT_EQ(o.points, want[i].points) << i;
      const int g = want[i].group;
      EXPECT_EQ(o.color, c.colors ? colors[g] : before) << i;
      EXPECT_EQ(o.fill, c.fills ? fills[g] : before) << i;
      EXPECT_EQ(o.transparency, c.transparencies ? transparencies[g] : beforeT) << i;
      EXPECT_EQ(o.fillType, c.transparencies ? 1 : 0) << i;
      EXPECT_EQ(o.drawFlags, (c.colors || c.fills) ? 0x8004u : 0x4u) << i;
    }
    EXPECT_EQ(context.set.data.trueColor, before);
    EXPECT_EQ(context.set.secondary, before);
    EXPECT_EQ(context.set.data.transparency, beforeT);
    EXPECT_EQ(context.set.data.fillType, 0);
    EXPECT_EQ(context.set.data.drawFlags, 0x4u);
  }
}

// Per-point markers go on the traits with a context (and back to the marker in force when the
// context can say it), on the lines without one.
TEST_F(PointCloudTest, PointSetsCarryTheirMarkersOnTheTraitsOrOnTheLines) {
  const KvGePoint3d points[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const intptr_t markers[] = {5, 6, 7};
  KvCmEntityColor colors[3];
  colors[0].assignColorIndex(1), colors[1].assignColorIndex(2), colors[2].assignColorIndex(3);
  const struct {
    const char* what;
    bool withContext, knowsMarker;
    std::vector<intptr_t> traitMarkers;
  } kCases[] = {
      {"none", false, false, {}},
      {"a context without a marker", true, false, {5, 6, 7}},
      {"a context with marker 42", true, true, {5, 6, 7, 42}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    SetContext context;
    context.knowsMarker = c.knowsMarker;
    context.markerInForce = 42;
    KvCmEntityColor before;
    before.assignColorIndex(7);
    context.set.data.trueColor = before;
    FeedRecorder sink;
    sink.traits = &context.set;
    sink.polypointAsPolylines(c.withContext ? &context : nullptr, 3, points, colors, nullptr,
                              nullptr, nullptr, markers);
    ASSERT_EQ(sink.out.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(sink.out[i].points, (std::vector<KvGePoint3d>{points[i], points[i]}));
      EXPECT_EQ(sink.out[i].marker, c.withContext ? -1 : markers[i]);
      EXPECT_EQ(sink.out[i].color, c.withContext ? colors[i] : before);
    }
    EXPECT_EQ(context.set.markers, c.traitMarkers);
    EXPECT_EQ(context.set.data.trueColor, before) << "set back";
  }
}

}  // namespace
}  // namespace kvgipointcloudfeedstest
