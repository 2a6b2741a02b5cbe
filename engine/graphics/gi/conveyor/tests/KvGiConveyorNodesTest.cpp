#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <numbers>
#include <string>

#include "KvGeBoundBlock3d.h"
#include "KvGeCircArc2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiConveyorClasses.h"
#include "KvGiConveyorEmbranchmentImpl.h"
#include "KvGiExtAccumImpl.h"
#include "KvGiHatchPattern.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiTextStyle.h"
#include "KvGiTranslationXformImpl.h"
#include "KvGiXformImpl.h"

namespace kvgiconveyornodestest {
namespace {

using kvgi_pipeline_test::Context;
using kvgi_pipeline_test::Sink;

constexpr double kPi = std::numbers::pi;
const KvGeVector3d kZ(0, 0, 1);

class ConveyorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
  }
  template <class Interface>
  KvSmartPtr<Interface> create() {
    return KvSmartPtr<Interface>::fromObject(Interface::staticClass()->newInstance().get());
  }
  kvgi_pipeline_test::Runtime runtime_;
};

KvGeMatrix3d scale(double x, double y, double z) {
  KvGeMatrix3d m;
  m.entry[0][0] = x;
  m.entry[1][1] = y;
  m.entry[2][2] = z;
  return m;
}

TEST_F(ConveyorTest, TransformClassesTable) {
  KvGeMatrix3d rotated = KvGeMatrix3d::rotationMatrix(0.3, KvGeVector3d(1, 2, 3));
  rotated = scale(2, 2, 2) * rotated;
  KvGeMatrix3d perspective;
  perspective.entry[3][2] = 0.1;
  KvGeMatrix3d skew;
  skew.entry[0][1] = 0.5;
  struct Case {
    const char* what;
    KvGeMatrix3d m;
    KvGiXformImpl::Kind kind;
    const char* circleArrivesAs;
  } cases[] = {
      {"identity", KvGeMatrix3d(), KvGiXformImpl::kIdentity, "circle"},
      {"translation", KvGeMatrix3d::translationMatrix(KvGeVector3d(5, 0, 0)),
       KvGiXformImpl::kTranslation, "circle"},
      {"uniform scale and rotation", rotated, KvGiXformImpl::kSimilarity, "circle2"},
      {"mirror", scale(-1, 1, 1), KvGiXformImpl::kSimilarity, "circle2"},
      {"non-uniform", scale(2, 1, 1), KvGiXformImpl::kNonUniform, "ellipArc"},
      {"skew", skew, KvGiXformImpl::kSkew, "ellipArc"},
      {"flat", scale(1, 1, 0), KvGiXformImpl::kDegenerate, "ellipArc"},
      {"perspective", perspective, KvGiXformImpl::kSimilarity, "polyline"},
  };
  for (const Case& c : cases) {
    Sink sink;
    KvSmartPtr<KvGiXform> node = create<KvGiXform>();
    node->outputSide().attachDestination(sink);
    node->setTransform(c.m);
    KvGiConveyorEntryPoint entry;
    node->inputSide().attachSource(entry);
    auto* impl = static_cast<KvGiXformImpl*>(node.get());
    EXPECT_EQ(impl->kind(), c.kind) << c.what;
    if (c.kind == KvGiXformImpl::kIdentity) {
      EXPECT_EQ(&entry.destination(), &sink) << c.what;
    }
    entry.destination().circleProc(KvGePoint3d(1, 0, 0), 1.0, kZ, nullptr);
    ASSERT_FALSE(sink.out.empty()) << c.what;
    EXPECT_EQ(sink.out[0].kind, c.circleArrivesAs) << c.what;
    if (c.kind == KvGiXformImpl::kTranslation) {
      EXPECT_DOUBLE_EQ(sink.out[0].points[0].x, 6.0);
      EXPECT_DOUBLE_EQ(sink.out[0].radius, 1.0);
    }
  }
}

TEST_F(ConveyorTest, TransformedPrimitivesKeepTheirKind) {
  Sink sink;
  KvSmartPtr<KvGiXform> node = create<KvGiXform>();
  node->outputSide().attachDestination(sink);
  KvGiConveyorEntryPoint entry;
  node->inputSide().attachSource(entry);

  node->setTransform(scale(2, 2, 2));
  entry.destination().circleProc(KvGePoint3d(1, 1, 0), 1.0, kZ, nullptr);
  ASSERT_EQ(sink.out.size(), 1u);
  EXPECT_DOUBLE_EQ(sink.out[0].radius, 2.0);
  EXPECT_NEAR(sink.out[0].normal.z, 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(sink.out[0].points[0].x, 2.0);

  sink.out.clear();
  node->setTransform(scale(2, 1, 1));
  entry.destination().circleProc(KvGePoint3d(), 1.0, kZ, nullptr);
  ASSERT_EQ(sink.out.size(), 1u);
  EXPECT_EQ(sink.out[0].arcType, 2);
  ASSERT_EQ(sink.out[0].points.size(), 2u);
  EXPECT_TRUE(sink.out[0].points[0].isEqualTo(sink.out[0].points[1]));
  EXPECT_NEAR(sink.out[0].radius, 2.0, 1e-12);

  sink.out.clear();
  KvGeMatrix3d perspective;
  perspective.entry[3][2] = 0.1;
  node->setTransform(perspective);
  entry.destination().circleProc(KvGePoint3d(), 1.0, kZ, nullptr);
  ASSERT_EQ(sink.out.size(), 1u);
  EXPECT_EQ(sink.out[0].points.size(), 33u);
  EXPECT_TRUE(sink.out[0].points.front().isEqualTo(sink.out[0].points.back()));

  sink.out.clear();
  node->setTransform(scale(-1, 1, 1));
  const KvGePoint3d v[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const int32_t faces[] = {4, 0, 1, 2, 3, 3, 0, 2, 3};
  entry.destination().shellProc(4, v, 9, faces, nullptr, nullptr, nullptr);
  ASSERT_EQ(sink.out.size(), 1u);
  EXPECT_EQ(sink.out[0].faces, (std::vector<int32_t>{4, 0, 3, 2, 1, 3, 0, 3, 2}));
  EXPECT_DOUBLE_EQ(sink.out[0].points[1].x, -1.0);

  sink.out.clear();
  node->setTransform(scale(1, 1, 1) * KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 3)));
  node->setFlatten(true);
  node->setTransform(scale(3, 3, 3));
  const KvGePoint3d line[2] = {{0, 0, 7}, {1, 0, 7}};
  entry.destination().polylineProc(2, line, nullptr, nullptr, -1);
  ASSERT_EQ(sink.out.size(), 1u);
  EXPECT_EQ(sink.out[0].points[0].z, 0.0);
  EXPECT_EQ(sink.out[0].points[1].x, 3.0);
}

TEST_F(ConveyorTest, TranslationNodeStandsAloneAndServesTheTransformNode) {
  Sink sink;
  KvSmartPtr<KvGiTranslationXform> t = create<KvGiTranslationXform>();
  t->setTranslation(KvGeVector3d(0, 0, 1e-11));
  t->outputSide().attachDestination(sink);
  KvGiConveyorEntryPoint entry;
  t->inputSide().attachSource(entry);
  EXPECT_EQ(&entry.destination(), &sink);  // inactive: bypassed

  KvSmartPtr<KvGiXform> node = create<KvGiXform>();
  node->outputSide().attachDestination(sink);
  KvGiConveyorEntryPoint entry2;
  node->inputSide().attachSource(entry2);
  node->setTransform(KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3)));
  const KvGePoint3d v[8] = {};
  const int32_t faces[] = {4, 0, 1, 2, 3};
  entry2.destination().shellProc(8, v, 5, faces, nullptr, nullptr, nullptr);
  ASSERT_EQ(sink.out.size(), 1u);
  ASSERT_EQ(sink.out[0].points.size(), 8u);
  EXPECT_DOUBLE_EQ(sink.out[0].points[7].z, 3.0);
  EXPECT_EQ(sink.out[0].faces, (std::vector<int32_t>{4, 0, 1, 2, 3}));
}

// Boundary blocks and block tests pass the transform and translation nodes mapped, the flags
// saying how; nodes that change nothing hand them on as they are.
class BlockSink : public Sink {
 public:
  bool blockTestProc(int32_t, int32_t, const KvGePoint3d& point, const KvGeBoundBlock3d* block) override {
    testPoint = point;
    testBlock = block ? *block : KvGeBoundBlock3d();
    hadBlock = block != nullptr;
    return true;
  }
  void nurbsProc(const KvGeNurbCurve3d& curve) override {
    nurbsFitData = curve.hasFitData();
    curve.hasStartPoint(nurbsStart);
  }
  void boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) override {
    boundary = block;
    boundaryFlags = flags;
    ++boundaries;
  }
  KvGePoint3d testPoint;
  KvGeBoundBlock3d testBlock, boundary;
  bool hadBlock = false;
  uint32_t boundaryFlags = 0;
  int32_t boundaries = 0;
  bool nurbsFitData = true;
  KvGePoint3d nurbsStart;
};

TEST_F(ConveyorTest, BoundaryBlocksAndBlockTestsPassTheTransformNodesMapped) {
  const KvGeBoundBlock3d unit(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1));
  KvGeMatrix3d perspective = scale(2, 2, 2);
  perspective.entry[3][2] = 0.1;
  const struct {
    const char* what;
    KvGeMatrix3d m;
    uint32_t flags;
    KvGePoint3d lower, upper;  // of the block the destination gets (not for perspective)
  } cases[] = {
      {"similarity", scale(2, 2, 2), 0x1, {0, 0, 0}, {2, 2, 2}},
      {"non-uniform", scale(2, 1, 1), 0x3, {0, 0, 0}, {2, 1, 1}},
      {"degenerate", scale(1, 1, 0), 0x7, {0, 0, 0}, {1, 1, 0}},
      {"perspective", perspective, 0x5, {}, {}},
  };
  for (const auto& c : cases) {
    BlockSink sink;
    KvSmartPtr<KvGiXform> made = create<KvGiXform>();
    auto& node = *static_cast<KvGiXformImpl*>(made.get());
    node.outputSide().attachDestination(sink);
    node.setTransform(c.m);
    KvGeBoundBlock3d block = unit;
    uint32_t flags = 0x100;
    node.boundaryBlockProc(block, flags);
    ASSERT_EQ(sink.boundaries, 1) << c.what;
    EXPECT_EQ(sink.boundaryFlags, 0x100 | c.flags) << c.what;
    if (c.what != std::string("perspective")) {
      KvGePoint3d lo, hi;
      sink.boundary.minMaxCorners(lo, hi);
      EXPECT_TRUE(lo.isEqualTo(c.lower) && hi.isEqualTo(c.upper)) << c.what;
    }
    EXPECT_TRUE(node.blockTestProc(0, 0, KvGePoint3d(1, 1, 1), &unit)) << c.what;
    EXPECT_TRUE(sink.hadBlock) << c.what;
    EXPECT_TRUE(sink.testPoint.isEqualTo(node.matrix() * KvGePoint3d(1, 1, 1))) << c.what;
  }

  // The translation node: active, the block moves and the flags get 0x1; inactive, nothing.
  BlockSink sink;
  KvSmartPtr<KvGiTranslationXform> t = create<KvGiTranslationXform>();
  t->setTranslation(KvGeVector3d(1, 2, 3));
  t->outputSide().attachDestination(sink);
  KvGiConveyorGeometry& moved = *dynamic_cast<KvGiConveyorGeometry*>(t.get());
  KvGeBoundBlock3d block = unit;
  uint32_t flags = 0;
  moved.boundaryBlockProc(block, flags);
  EXPECT_EQ(sink.boundaryFlags, 0x1u);
  EXPECT_TRUE(sink.boundary.lowerCorner().isEqualTo(KvGePoint3d(1, 2, 3)));
  EXPECT_TRUE(sink.boundary.upperCorner().isEqualTo(KvGePoint3d(2, 3, 4)));
  EXPECT_TRUE(moved.blockTestProc(0, 0, KvGePoint3d(0, 0, 0), &unit));
  EXPECT_TRUE(sink.testPoint.isEqualTo(KvGePoint3d(1, 2, 3)));
  EXPECT_TRUE(sink.testBlock.lowerCorner().isEqualTo(KvGePoint3d(1, 2, 3)));
  t->setTranslation(KvGeVector3d(0, 0, 0));
  flags = 0;
  moved.boundaryBlockProc(block, flags);
  EXPECT_EQ(flags, 0u);
  EXPECT_TRUE(sink.boundary.lowerCorner().isEqualTo(KvGePoint3d(0, 0, 0)));
}

// A NURBS curve passes either node moved, without its fit data.
TEST_F(ConveyorTest, NurbsCurvesPassTheTransformNodesWithoutFitData) {
  KvArray<KvGePoint3d> fit;
  for (int i = 0; i < 5; ++i) fit.pushBack(KvGePoint3d(i, i * i, 0));
  const KvGeNurbCurve3d curve(fit, KvGeVector3d(), KvGeVector3d(), false, false, KvGe::kChord);
  ASSERT_TRUE(curve.hasFitData());
  BlockSink sink;
  KvSmartPtr<KvGiXform> made = create<KvGiXform>();
  auto& node = *static_cast<KvGiXformImpl*>(made.get());
  node.outputSide().attachDestination(sink);
  node.setTransform(scale(2, 3, 1));
  node.nurbsProc(curve);
  EXPECT_FALSE(sink.nurbsFitData);
  sink.nurbsFitData = true;
  KvSmartPtr<KvGiTranslationXform> t = create<KvGiTranslationXform>();
  t->setTranslation(KvGeVector3d(1, 2, 3));
  t->outputSide().attachDestination(sink);
  dynamic_cast<KvGiConveyorGeometry*>(t.get())->nurbsProc(curve);
  EXPECT_FALSE(sink.nurbsFitData);
  EXPECT_TRUE(sink.nurbsStart.isEqualTo(KvGePoint3d(1, 2, 3)));
}

class AccumulatorTest : public ConveyorTest {
 protected:
  void SetUp() override {
    ConveyorTest::SetUp();
    acc = create<KvGiExtAccum>();
    acc->setDrawContext(&context);
    KvArray<double> d;
    d.resize(5, 0.0);
    acc->setDeviationValues(d);
  }
  KvGeExtents3d box() const {
    KvGeExtents3d e;
    EXPECT_TRUE(acc->getExtents(e));
    return e;
  }
  void expectBox(const KvGePoint3d& mn, const KvGePoint3d& mx) const {
    const KvGeExtents3d e = box();
    EXPECT_NEAR(e.minPoint.x, mn.x, 1e-12);
    EXPECT_NEAR(e.minPoint.y, mn.y, 1e-12);
    EXPECT_NEAR(e.minPoint.z, mn.z, 1e-12);
    EXPECT_NEAR(e.maxPoint.x, mx.x, 1e-12);
    EXPECT_NEAR(e.maxPoint.y, mx.y, 1e-12);
    EXPECT_NEAR(e.maxPoint.z, mx.z, 1e-12);
  }
  Context context;
  KvSmartPtr<KvGiExtAccum> acc;
};

TEST_F(AccumulatorTest, BoxesMatchHandComputedOnes) {
  KvGeExtents3d none;
  EXPECT_FALSE(acc->getExtents(none));
  KvGiConveyorGeometry& g = acc->geometry();
  g.rayProc(KvGePoint3d(), KvGePoint3d(1, 1, 1));
  g.xlineProc2(KvGePoint3d(), KvGeVector3d(1, 0, 0));
  EXPECT_FALSE(acc->getExtents(none));

  const KvGePoint3d two[2] = {{1, 2, 0}, {3, -1, 0}};
  const KvGeVector3d up(0, 0, 5);
  g.polylineProc(2, two, nullptr, &up, -1);
  expectBox({1, -1, 0}, {3, 2, 5});

  acc->setExtents(KvGeExtents3d());
  g.circleProc(KvGePoint3d(), 2.0, kZ, nullptr);
  expectBox({-2, -2, 0}, {2, 2, 0});

  acc->setExtents(KvGeExtents3d());
  g.circArcProc(KvGePoint3d(), 2.0, kZ, KvGeVector3d(1, 0, 0), kPi / 2, 1, nullptr);
  expectBox({0, 0, 0}, {2, 2, 0});

  acc->setExtents(KvGeExtents3d());
  const KvGePoint3d v[4] = {{-5, -5, -5}, {1, 0, 0}, {2, 3, 0}, {9, 9, 9}};
  const int32_t faces[] = {2, 1, 2, -1, 3};
  g.shellProc(4, v, 5, faces, nullptr, nullptr, nullptr);
  expectBox({-5, -5, -5}, {2, 3, 0});  // vertex 0 counts, the hole does not
}

TEST_F(AccumulatorTest, TextThicknessSurvivesTheFrame) {
  struct Measured : KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
    void textBox(const KvGiTextStyle&, const KvChar*, int32_t, uint32_t, KvGePoint3d& mn,
                 KvGePoint3d& mx, KvGePoint3d*) override {
      mn = KvGePoint3d(0, 0, 0);
      mx = KvGePoint3d(4, 1, 0);
    }
  } measured;
  context.drawContext_ = &measured;
  KvGiTextStyle style;
  const KvGeVector3d thickness(0, 0, 2);
  acc->geometry().textProc(KvGePoint3d(10, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                           u"ABCD", 4, false, &style, &thickness);
  expectBox({10, 0, 0}, {14, 1, 2});
}

TEST_F(ConveyorTest, EmbranchmentFeedsBothDestinationsInOrder) {
  KvSmartPtr<KvGiConveyorEmbranchment> fork = create<KvGiConveyorEmbranchment>();
  KvGiConveyorEntryPoint entry;
  fork->inputSide().attachSource(entry);
  EXPECT_EQ(&entry.destination(), &kvgiEmptyGeometry());
  Sink first, second;
  fork->secondOutput().attachDestination(second);
  EXPECT_EQ(&entry.destination(), &second);
  fork->outputSide().attachDestination(first);
  const KvGePoint3d two[2] = {{0, 0, 0}, {1, 1, 1}};
  entry.destination().polylineProc(2, two, nullptr, nullptr, 4);
  ASSERT_EQ(first.out.size(), 1u);
  ASSERT_EQ(second.out.size(), 1u);
  EXPECT_EQ(second.out[0].marker, 4);
  fork->outputSide().attachDestination(kvgiEmptyGeometry());
  EXPECT_EQ(&entry.destination(), &second);
}

// Hatch dashes of a boundary come out as two-point polylines inside the region.
class DashRecorder : public KvGiGeometrySimplifier {
 public:
  void polylineOut(int32_t count, const KvGePoint3d* points) override {
    dashes.emplace_back(points, points + count);
  }
  std::vector<std::vector<KvGePoint3d>> dashes;
};

TEST_F(ConveyorTest, BoundaryHatchEmitsTheExpectedDashes) {
  Context context;
  DashRecorder s;
  s.attachDrawContext(&context);
  KvSmartPtr<KvGiHatchPattern> pattern = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  pattern->patternLines.resize(1);
  pattern->patternLines.writableAt(0).offset = KvGeVector2d(0, 1);  // horizontal, 1 apart
  pattern->patternLines.writableAt(0).dashes = {0.5, -0.5};
  pattern->deviation = 0.01;
  context.traits_.data.fill = pattern.get();
  KvGeLineSeg2d e1(KvGePoint2d(0.25, 0.5), KvGePoint2d(3.25, 0.5));
  KvGeLineSeg2d e2(KvGePoint2d(3.25, 0.5), KvGePoint2d(3.25, 2.5));
  KvGeLineSeg2d e3(KvGePoint2d(3.25, 2.5), KvGePoint2d(0.25, 2.5));
  KvGeLineSeg2d e4(KvGePoint2d(0.25, 2.5), KvGePoint2d(0.25, 0.5));
  KvArray<KvGeCurve2d*> boundary = {&e1, &e2, &e3, &e4};
  s.edgeProc(boundary, nullptr);
  // The dashes come in the order of the family's sweep; compared line by line from below.
  std::sort(s.dashes.begin(), s.dashes.end(), [](const auto& a, const auto& b) {
    return a[0].y < b[0].y || (a[0].y == b[0].y && a[0].x < b[0].x);
  });
  // Lines y = 1 and y = 2, each cut to [0.25, 3.25]: dashes [0.25, 0.5], [1, 1.5], [2, 2.5], [3, 3.25].
  ASSERT_EQ(s.dashes.size(), 8u);
  EXPECT_DOUBLE_EQ(s.dashes[0][0].x, 0.25);
  EXPECT_DOUBLE_EQ(s.dashes[0][1].x, 0.5);
  EXPECT_DOUBLE_EQ(s.dashes[1][0].x, 1.0);
  EXPECT_DOUBLE_EQ(s.dashes[3][1].x, 3.25);
  EXPECT_DOUBLE_EQ(s.dashes[4][0].y, 2.0);
  context.traits_.data.fill = nullptr;
}

}  // namespace
}  // namespace kvgiconveyornodestest
