#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve2dImpl.h"
#include "KvGeCurveCurveInt2d.h"
#include "KvGeCurveCurveInt2dImpl.h"
#include "KvGeCurveCurveInt3d.h"
#include "KvGeCurveCurveInt3dImpl.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCurvePairIntersector2d.h"
#include "KvGeErrorRecorder.h"
#include "KvGeHeapPool.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGePointOnCurve2d.h"
#include "KvGePlane.h"
#include "KvGePointOnCurve3d.h"
#include "KvGePolyline2d.h"
#include "KvGePolyline3d.h"
#include "KvGeReplayCurveCurveInt.h"
#include "KvGeTolerance.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"
#include "KvResult.h"
#include "KvString.h"

namespace kvgecurvecurveinttest {

namespace {

using P2 = KvGePoint2d;
using P3 = KvGePoint3d;

// What the typed tests need of one dimension: its curves, its entity and its replay record.
struct Space {
  using Entity = KvGeCurveCurveInt3d;
  using Impl = KvGeCurveCurveInt3dImpl;
  using Point = KvGePoint3d;
  using Segment = KvGeLineSeg3d;
  using Line = KvGeLine3d;
  using Arc = KvGeCircArc3d;
  using Polyline = KvGePolyline3d;
  using PointOn = KvGePointOnCurve3d;
  using Record = KvGeReplayCurveCurveInt3d;
  static constexpr const char* kFamily = "CurveCurveInt3d";
  static constexpr const char16_t* kImplName = u"KvGeCurveCurveInt3dImpl";
  static constexpr const char16_t* kKindName = u"kCurveCurveInt3d";

  static Point at(double x, double y) { return P3(x, y, 0.0); }
  static Segment segment(double x0, double y0, double x1, double y1) {
    return Segment(at(x0, y0), at(x1, y1));
  }
  static Line line(double x0, double y0, double dx, double dy) {
    return Line(at(x0, y0), KvGeVector3d(dx, dy, 0.0));
  }
  static Arc circle(double cx, double cy, double r) {
    return Arc(at(cx, cy), KvGeVector3d::kZAxis, r);
  }
  static Polyline polyline(const std::vector<P2>& vertices) {
    KvArray<P3> points;
    for (const P2& v : vertices)
      points.pushBack(at(v.x, v.y));
    return Polyline(points);
  }
  template <class C1, class C2>
  static Entity make(const C1& a, const C2& b, const KvGeTolerance& tol = kvgeDefaultTolerance) {
    return Entity(a, b, KvGeVector3d(), tol);
  }
  static Impl impl(const KvGeCurve3d* a, const KvGeCurve3d* b) {
    return Impl(a, b, KvGeVector3d(), kvgeDefaultTolerance);
  }
  template <class C1, class C2>
  static Entity make(const C1& a, const C2& b, const KvGeParamInterval& r1,
                     const KvGeParamInterval& r2, const KvGeTolerance& tol = kvgeDefaultTolerance) {
    return Entity(a, b, r1, r2, KvGeVector3d(), tol);
  }
  template <class C1, class C2>
  static void reset(Entity& e, const C1& a, const C2& b) {
    e.set(a, b, KvGeVector3d(), kvgeDefaultTolerance);
  }
  static double x(const Point& p) { return p.x; }
  static double y(const Point& p) { return p.y; }
  static Point origin() { return P3(0.0, 0.0, 0.0); }
  static double parameter(const PointOn& p) { return p.curveParameter(); }
  static void transform(Entity& e) { e.transformBy(KvGeMatrix3d()); }
  // Every base move, each of which builds a matrix for transformBy; then the base isOn.
  static std::vector<std::function<void()>> movers(Impl& impl) {
    return {[&] { impl.moveBy(KvGeVector3d(1, 0, 0)); },
            [&] { impl.rotateAbout(0.5, KvGeVector3d::kZAxis, P3(0, 0, 0)); },
            [&] { impl.reflectIn(KvGePlane(P3(0, 0, 0), KvGeVector3d::kZAxis)); },
            [&] { impl.scaleAbout(2.0, P3(0, 0, 0)); }};
  }
  static void isOn(const Impl& impl, const Entity& owner) {
    (void)impl.isOn(owner, P3(0, 0, 0), kvgeDefaultTolerance);
  }
  static constexpr const char16_t* kBaseName = u"KvGeEntity3dImpl";
  static constexpr int32_t kKind = 60;
  static constexpr int32_t kBaseKind = kEntity3d;
  static constexpr int32_t kOtherBaseKind = kEntity2d;
};

struct Plane {
  using Entity = KvGeCurveCurveInt2d;
  using Impl = KvGeCurveCurveInt2dImpl;
  using Point = KvGePoint2d;
  using Segment = KvGeLineSeg2d;
  using Line = KvGeLine2d;
  using Arc = KvGeCircArc2d;
  using Polyline = KvGePolyline2d;
  using PointOn = KvGePointOnCurve2d;
  using Record = KvGeReplayCurveCurveInt2d;
  static constexpr const char* kFamily = "CurveCurveInt2d";
  static constexpr const char16_t* kImplName = u"KvGeCurveCurveInt2dImpl";
  static constexpr const char16_t* kKindName = u"kCurveCurveInt2d";

  static Point at(double x, double y) { return P2(x, y); }
  static Segment segment(double x0, double y0, double x1, double y1) {
    return Segment(at(x0, y0), at(x1, y1));
  }
  static Line line(double x0, double y0, double dx, double dy) {
    return Line(at(x0, y0), KvGeVector2d(dx, dy));
  }
  static Arc circle(double cx, double cy, double r) { return Arc(at(cx, cy), r); }
  static Polyline polyline(const std::vector<P2>& vertices) {
    KvArray<P2> points;
    for (const P2& v : vertices)
      points.pushBack(v);
    return Polyline(points);
  }
  template <class C1, class C2>
  static Entity make(const C1& a, const C2& b, const KvGeTolerance& tol = kvgeDefaultTolerance) {
    return Entity(a, b, tol);
  }
  static Impl impl(const KvGeCurve2d* a, const KvGeCurve2d* b) {
    return Impl(a, b, kvgeDefaultTolerance);
  }
  template <class C1, class C2>
  static Entity make(const C1& a, const C2& b, const KvGeParamInterval& r1,
                     const KvGeParamInterval& r2, const KvGeTolerance& tol = kvgeDefaultTolerance) {
    return Entity(a, b, r1, r2, tol);
  }
  template <class C1, class C2>
  static void reset(Entity& e, const C1& a, const C2& b) {
    e.set(a, b, kvgeDefaultTolerance);
  }
  static double x(const Point& p) { return p.x; }
  static double y(const Point& p) { return p.y; }
  static Point origin() { return P2(0.0, 0.0); }
  static double parameter(const PointOn& p) { return p.parameter(); }
  static void transform(Entity& e) { e.transformBy(KvGeMatrix2d()); }
  static std::vector<std::function<void()>> movers(Impl& impl) {
    return {[&] { impl.moveBy(KvGeVector2d(1, 0)); },
            [&] { impl.rotateAbout(0.5, P2(0, 0)); },
            [&] { impl.reflectIn(KvGeLine2d(P2(0, 0), KvGeVector2d(1, 0))); },
            [&] { impl.scaleAbout(2.0, P2(0, 0)); }};
  }
  static void isOn(const Impl& impl, const Entity& owner) {
    (void)impl.isOn(owner, P2(0, 0), kvgeDefaultTolerance);
  }
  static constexpr const char16_t* kBaseName = u"KvGeEntity2dImpl";
  static constexpr int32_t kKind = 59;
  static constexpr int32_t kBaseKind = kEntity2d;
  static constexpr int32_t kOtherBaseKind = kEntity3d;
};

// Counts the computations through the records they leave, and keeps the last record's output.
template <class D>
class KvGeCurveCurveIntTest : public ::testing::Test, public KvReplayTestListener {
 protected:
  void SetUp() override {
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.whiteList = {D::kFamily};
    ReplayManager::instance().configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
  }
  void inputRecord(const KvReplay::Operator& op, const std::string&) override {
    if (op.name().toAnsi() == std::string(D::kFamily)) ++begun;
  }
  void outputRecord(const KvReplay::Operator& op, const std::string&) override {
    if (auto* record = dynamic_cast<const typename D::Record*>(&op)) {
      ++computed;
      points = record->points;
      params1 = record->curve1Params;
      params2 = record->curve2Params;
      overlaps1 = record->overlapCurve1Interval;
      overlaps2 = record->overlapCurve2Interval;
      inputRange1 = record->range1;
      inputRange2 = record->range2;
      inputTolerance = record->tolerance;
      if constexpr (std::is_same_v<D, Space>) inputNormal = record->planeNormal;
    }
  }

  // Both curves' points at the entity's parameters of point i, which must be the entity's point.
  void expectOnBoth(const typename D::Entity& e, int32_t i, double x, double y) {
    double t1 = 0, t2 = 0;
    e.paramsAt(i, t1, t2);
    const auto p = e.pointAt(i);
    EXPECT_NEAR(D::x(p), x, 1e-9);
    EXPECT_NEAR(D::y(p), y, 1e-9);
    const auto on1 = e.curve1()->evalPoint(t1);
    const auto on2 = e.curve2()->evalPoint(t2);
    EXPECT_NEAR(D::x(on1), x, 1e-9) << i;
    EXPECT_NEAR(D::y(on1), y, 1e-9) << i;
    EXPECT_NEAR(D::x(on2), x, 1e-9) << i;
    EXPECT_NEAR(D::y(on2), y, 1e-9) << i;
  }

  int begun = 0;
  int computed = 0;
  std::vector<typename D::Point> points;
  std::vector<double> params1, params2;
  std::vector<KvGeParamInterval> overlaps1, overlaps2;
  KvGeParamInterval inputRange1, inputRange2;
  KvGeTolerance inputTolerance;
  KvGeVector3d inputNormal;

 private:
  ReplayManager::Settings saved_;
};

using Dimensions = ::testing::Types<Space, Plane>;
TYPED_TEST_SUITE(KvGeCurveCurveIntTest, Dimensions);

void expectNotImplemented(const std::function<void()>& call, const KvString& description) {
  try {
    call();
    ADD_FAILURE() << "expected the not-implemented error";
  } catch (const KvError_GeNotImplemted& e) {
    EXPECT_EQ(e.description(), description);
  }
}

TYPED_TEST(KvGeCurveCurveIntTest, AnswersEveryQueryFromOneRunOfTheIntersector) {
  using D = TypeParam;
  const auto a = D::segment(0, 0, 2, 2);
  const auto b = D::segment(0, 2, 2, 0);
  const auto e = D::make(a, b);
  // Giving the input intersects nothing.
  EXPECT_EQ(this->begun, 0);
  EXPECT_EQ(e.pointCount(), 1);
  EXPECT_EQ(e.pointCount(), 1);
  this->expectOnBoth(e, 0, 1, 1);
  EXPECT_EQ(e.overlapRangeCount(), 0);
  typename D::PointOn on;
  e.pointOnCurve2At(0, on);
  EXPECT_EQ(this->computed, 1);
  EXPECT_EQ(this->begun, 1);
  // The record holds what the entity answers.
  ASSERT_EQ(this->points.size(), 1u);
  double t1 = 0, t2 = 0;
  e.paramsAt(0, t1, t2);
  EXPECT_EQ(this->params1, std::vector<double>{t1});
  EXPECT_EQ(this->params2, std::vector<double>{t2});
  EXPECT_EQ(D::parameter(on), t2);
  EXPECT_EQ(on.curve(), &b);
  EXPECT_TRUE(this->overlaps1.empty());
}

TYPED_TEST(KvGeCurveCurveIntTest, NewInputDropsTheAnswerAndSwapOrSortNeverComputes) {
  using D = TypeParam;
  const auto a = D::segment(0, 0, 2, 2);
  const auto b = D::segment(0, 2, 2, 0);
  const auto apart = D::segment(5, 0, 5, 1);
  auto e = D::make(a, b);
  e.swapCurves();
  e.sortPointsByParam1();
  e.sortPointsByParam2();
  (void)e.pointTolerance(0);
  EXPECT_EQ(this->begun, 0);
  EXPECT_EQ(e.pointCount(), 1);
  // The same curves again: the answer is made anew.
  D::reset(e, a, b);
  EXPECT_EQ(this->computed, 1);
  EXPECT_EQ(e.pointCount(), 1);
  EXPECT_EQ(this->computed, 2);
  D::reset(e, a, apart);
  EXPECT_EQ(e.pointCount(), 0);
  EXPECT_EQ(this->computed, 3);
  // With explicit ranges that end before the crossing on curve 1 there is nothing.
  const auto cut = D::make(a, b, KvGeParamInterval(0.0, 0.25), KvGeParamInterval(0.0, 1.0));
  EXPECT_EQ(cut.pointCount(), 0);
}

TYPED_TEST(KvGeCurveCurveIntTest, ABadIndexAnswersTheOriginAndLeavesOutputsAlone) {
  using D = TypeParam;
  const auto a = D::segment(0, 0, 2, 2);
  const auto b = D::segment(0, 2, 2, 0);
  const auto e = D::make(a, b);
  ASSERT_EQ(e.pointCount(), 1);
  const int32_t count = e.pointCount();
  for (const int32_t index : {-1, count, count + 1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(e.pointAt(index), D::origin()) << index;
    double t1 = 42, t2 = 43;
    e.paramsAt(index, t1, t2);
    EXPECT_EQ(t1, 42) << index;
    EXPECT_EQ(t2, 43) << index;
    typename D::PointOn on;
    e.pointOnCurve1At(index, on);
    EXPECT_EQ(on.curve(), nullptr) << index;
    KvGeParamInterval r1(7.0, 8.0), r2(9.0, 10.0);
    e.overlapRangesAt(index, r1, r2);
    EXPECT_EQ(r1.lowerBound, 7.0) << index;
    EXPECT_EQ(r2.upperBound, 10.0) << index;
    // The point tolerance is the entity's, whatever the index.
    EXPECT_EQ(e.pointTolerance(index), 1e-10);
  }
  // No curve: nothing is computed and every query answers as for a bad index.
  const typename D::Impl none = D::impl(nullptr, &b);
  EXPECT_EQ(none.pointCount(), 0);
  EXPECT_EQ(none.overlapRangeCount(), 0);
  EXPECT_EQ(none.pointAt(0), D::origin());
  EXPECT_FALSE(none.isComputed());
  EXPECT_EQ(this->computed, 1);
}

TYPED_TEST(KvGeCurveCurveIntTest, UnsupportedQueriesNameThemselves) {
  using D = TypeParam;
  const auto a = D::segment(0, 0, 2, 2);
  const auto b = D::segment(0, 2, 2, 0);
  const typename D::Impl impl = D::impl(&a, &b);
  const KvString kind(D::kKindName);
  const KvString prefix(u"Not implemented yet method ");
  const KvString implName(D::kImplName);
  int32_t c1 = 5, c2 = 6;
  const std::vector<std::pair<const char16_t*, std::function<bool()>>> table = {
      {u"::getIntConfigs", [&] { return impl.getIntConfigs(0, c1, c2); }},
      {u"::isTangential", [&] { return impl.isTangential(0); }},
      {u"::isTransversal", [&] { return impl.isTransversal(0); }},
      {u"::overlapDirection", [&] { return impl.overlapDirection(0); }},
  };
  for (const auto& row : table)
    expectNotImplemented([&] { row.second(); }, prefix + implName + KvString(row.first) +
                                                    KvString(u" for Ge type ") + kind);
  {
    // A handler that returns lets each answer false.
    KvGeErrorRecorder recorder;
    for (const auto& row : table)
      EXPECT_FALSE(row.second());
    EXPECT_EQ(KvGeErrorRecorder::codes(), std::vector<KvResult>(table.size(), eNotImplementedYet));
    EXPECT_EQ(c1, 5);
    EXPECT_EQ(c2, 6);
  }
  auto e = D::make(a, b);
  const KvString base(std::is_same_v<D, Space> ? u"KvGeEntity3dImpl" : u"KvGeEntity2dImpl");
  expectNotImplemented([&] { D::transform(e); },
                       prefix + base + KvString(u"::transformBy for Ge type ") + kind);
  // None of them computed anything.
  EXPECT_EQ(this->begun, 0);
}

TYPED_TEST(KvGeCurveCurveIntTest, ItsKindIsItsOwnAndEveryMoveIsRefusedAsATransform) {
  using D = TypeParam;
  const auto a = D::segment(0, 0, 2, 2);
  const auto b = D::segment(0, 2, 2, 0);
  typename D::Impl impl = D::impl(&a, &b);
  EXPECT_EQ(impl.kind(), D::kKind);
  EXPECT_TRUE(impl.isOfKind(D::kKind));
  EXPECT_TRUE(impl.isOfKind(D::kBaseKind));
  EXPECT_FALSE(impl.isOfKind(D::kOtherBaseKind));
  EXPECT_FALSE(impl.isOfKind(D::kKind == 60 ? 59 : 60));
  const KvString prefix(u"Not implemented yet method ");
  const KvString suffix = KvString(u" for Ge type ") + KvString(D::kKindName);
  const KvString transformed =
      prefix + KvString(D::kBaseName) + KvString(u"::transformBy") + suffix;
  for (const auto& move : D::movers(impl))
    expectNotImplemented(move, transformed);
  const auto owner = D::make(a, b);
  expectNotImplemented([&] { D::isOn(impl, owner); },
                       prefix + KvString(D::kBaseName) + KvString(u"::isOn") + suffix);
  EXPECT_EQ(this->begun, 0);
}

TYPED_TEST(KvGeCurveCurveIntTest, InputIsKeptAsGivenAndWholeCurvesAreTheirIntervals) {
  using D = TypeParam;
  const auto a = D::segment(0, 0, 2, 2);
  const auto b = D::circle(1, 1, 0.5);
  const KvGeTolerance tol{1e-7, 1e-5};
  auto whole = D::make(a, b, tol);
  KvGeParamInterval own1, own2, r1, r2;
  a.getInterval(own1);
  b.getInterval(own2);
  whole.getRanges(r1, r2);
  EXPECT_EQ(r1.lowerBound, own1.lowerBound);
  EXPECT_EQ(r1.upperBound, own1.upperBound);
  EXPECT_EQ(r1.isBounded(), own1.isBounded());
  EXPECT_EQ(r2.lowerBound, own2.lowerBound);
  EXPECT_EQ(r2.upperBound, own2.upperBound);
  EXPECT_EQ(whole.tolerance().equalVector, 1e-7);
  EXPECT_EQ(whole.tolerance().equalPoint, 1e-5);
  ASSERT_EQ(whole.pointCount(), 2);
  // The record holds the input as the entity has it.
  EXPECT_EQ(this->inputRange1.upperBound, own1.upperBound);
  EXPECT_EQ(this->inputRange2.lowerBound, own2.lowerBound);
  EXPECT_EQ(this->inputRange2.upperBound, own2.upperBound);
  EXPECT_EQ(this->inputTolerance.equalVector, 1e-7);
  EXPECT_EQ(this->inputTolerance.equalPoint, 1e-5);
  if constexpr (std::is_same_v<D, Space>) {
    EXPECT_EQ(KvGeCurveCurveInt3d(a, b, KvGeVector3d(0, 3, 0)).pointCount(), 2);
    EXPECT_EQ(this->inputNormal.y, 3.0);
  }
  // A point on curve 1 is curve 1 at the first parameter, one on curve 2 curve 2 at the second.
  for (int32_t i = 0; i < 2; ++i) {
    double t1 = 0, t2 = 0;
    whole.paramsAt(i, t1, t2);
    typename D::PointOn on1, on2;
    whole.pointOnCurve1At(i, on1);
    whole.pointOnCurve2At(i, on2);
    EXPECT_EQ(on1.curve(), &a) << i;
    EXPECT_EQ(D::parameter(on1), t1) << i;
    EXPECT_EQ(on2.curve(), &b) << i;
    EXPECT_EQ(D::parameter(on2), t2) << i;
  }
  // Swapping leaves the tolerance where it was.
  whole.swapCurves();
  EXPECT_EQ(whole.tolerance().equalPoint, 1e-5);
  EXPECT_EQ(whole.pointTolerance(0), 1e-5);
  // The record keeps both overlap lists.
  const auto left = D::segment(0, 0, 2, 0);
  const auto right = D::segment(1, 0, 4, 0);
  ASSERT_EQ(D::make(left, right).overlapRangeCount(), 1);
  ASSERT_EQ(this->overlaps2.size(), 1u);
  EXPECT_NEAR(D::x(right.evalPoint(this->overlaps2[0].upperBound)), 2, 1e-9);
  EXPECT_NEAR(D::x(left.evalPoint(this->overlaps1[0].lowerBound)), 1, 1e-9);
}

TYPED_TEST(KvGeCurveCurveIntTest, TheIntersectorWorksToTheEntitysTolerance) {
  using D = TypeParam;
  // A T whose stem stops 1e-4 short of the bar: apart at the default tolerance, touching at 1e-3.
  const auto bar = D::segment(-1, 0, 1, 0);
  const auto stem = D::segment(0, 1e-4, 0, 1);
  EXPECT_EQ(D::make(bar, stem).pointCount(), 0);
  EXPECT_EQ(D::make(bar, stem, KvGeTolerance{1e-3, 1e-3}).pointCount(), 1);
}

TYPED_TEST(KvGeCurveCurveIntTest, CurvesAreComparedWithTheGivenTolerance) {
  using D = TypeParam;
  const auto a = D::segment(0, 0, 2, 2);
  const auto b = D::segment(0, 2, 2, 0);
  const auto bNear = D::segment(0, 2 + 1e-6, 2, 0);
  const KvGeParamInterval r(0.0, 1.0);
  const auto one = D::make(a, b, r, r);
  const auto near = D::make(a, bNear, r, r);
  EXPECT_FALSE(one.isEqualTo(near));
  EXPECT_TRUE(one.isEqualTo(near, KvGeTolerance{1e-5, 1e-5}));
}

TYPED_TEST(KvGeCurveCurveIntTest, SwappingExchangesCurvesRangesParametersAndOverlaps) {
  using D = TypeParam;
  const auto line = D::segment(-2, 0.5, 2, 0.5);
  const auto circle = D::circle(0, 0, 1);
  const KvGeParamInterval r1(-0.25, 1.25);
  KvGeParamInterval r2;
  circle.getInterval(r2);
  auto e = D::make(line, circle, r1, r2);
  ASSERT_EQ(e.pointCount(), 2);
  std::vector<typename D::Point> before;
  std::vector<std::pair<double, double>> paramsBefore;
  for (int32_t i = 0; i < 2; ++i) {
    this->expectOnBoth(e, i, (D::x(e.pointAt(i)) < 0 ? -1 : 1) * std::sqrt(0.75), 0.5);
    double t1 = 0, t2 = 0;
    e.paramsAt(i, t1, t2);
    before.push_back(e.pointAt(i));
    paramsBefore.push_back({t1, t2});
  }
  e.swapCurves();
  EXPECT_EQ(e.curve1(), &circle);
  EXPECT_EQ(e.curve2(), &line);
  KvGeParamInterval s1, s2;
  e.getRanges(s1, s2);
  EXPECT_EQ(s1.lowerBound, r2.lowerBound);
  EXPECT_EQ(s2.lowerBound, r1.lowerBound);
  EXPECT_EQ(s2.upperBound, r1.upperBound);
  for (int32_t i = 0; i < 2; ++i) {
    double t1 = 0, t2 = 0;
    e.paramsAt(i, t1, t2);
    EXPECT_EQ(t1, paramsBefore[i].second);
    EXPECT_EQ(t2, paramsBefore[i].first);
    // The point stays as it was computed.
    EXPECT_EQ(e.pointAt(i), before[i]);
  }
  EXPECT_EQ(this->computed, 1);

  // Collinear segments sharing [1, 2] in x: the overlap's ranges change places.
  const auto left = D::segment(0, 0, 2, 0);
  const auto right = D::segment(1, 0, 4, 0);
  auto shared = D::make(left, right);
  ASSERT_EQ(shared.overlapRangeCount(), 1);
  EXPECT_EQ(shared.pointCount(), 0);
  KvGeParamInterval o1, o2;
  shared.overlapRangesAt(0, o1, o2);
  // The overlap's ends are the points x = 1 and x = 2 on both curves.
  EXPECT_NEAR(D::x(left.evalPoint(o1.lowerBound)), 1, 1e-9);
  EXPECT_NEAR(D::x(left.evalPoint(o1.upperBound)), 2, 1e-9);
  EXPECT_NEAR(D::x(right.evalPoint(o2.lowerBound)), 1, 1e-9);
  EXPECT_NEAR(D::x(right.evalPoint(o2.upperBound)), 2, 1e-9);
  shared.swapCurves();
  KvGeParamInterval w1, w2;
  shared.overlapRangesAt(0, w1, w2);
  EXPECT_EQ(w1.lowerBound, o2.lowerBound);
  EXPECT_EQ(w1.upperBound, o2.upperBound);
  EXPECT_EQ(w2.lowerBound, o1.lowerBound);
  EXPECT_EQ(w2.upperBound, o1.upperBound);
}

TYPED_TEST(KvGeCurveCurveIntTest, OverlapRangesCarryThePointToleranceAndOpenSides) {
  using D = TypeParam;
  const KvGeTolerance tol{1e-10, 1e-6};
  const auto left = D::segment(0, 0, 2, 0);
  const auto right = D::segment(1, 0, 4, 0);
  const auto shared = D::make(left, right, tol);
  ASSERT_EQ(shared.overlapRangeCount(), 1);
  KvGeParamInterval o1, o2;
  shared.overlapRangesAt(0, o1, o2);
  EXPECT_EQ(o1.tolerance, 1e-6);
  EXPECT_EQ(o2.tolerance, 1e-6);
  EXPECT_TRUE(o1.isBounded());
  EXPECT_EQ(shared.pointTolerance(0), 1e-6);
  EXPECT_EQ(this->overlaps1.size(), 1u);
  EXPECT_EQ(this->overlaps1[0].tolerance, 1e-6);

  // Two coincident unbounded lines overlap along the whole of both: open on every side.
  const auto l1 = D::line(0, 1, 1, 0);
  const auto l2 = D::line(3, 1, -2, 0);
  const auto whole = D::make(l1, l2);
  ASSERT_EQ(whole.overlapRangeCount(), 1);
  KvGeParamInterval u1, u2;
  whole.overlapRangesAt(0, u1, u2);
  EXPECT_FALSE(u1.boundedBelow);
  EXPECT_FALSE(u1.boundedAbove);
  EXPECT_FALSE(u2.boundedBelow);
  EXPECT_FALSE(u2.boundedAbove);
  EXPECT_EQ(u1.tolerance, 1e-10);
}

TYPED_TEST(KvGeCurveCurveIntTest, SortingOrdersThePointsAndLeavesTheOverlaps) {
  using D = TypeParam;
  // Crossings of the x axis at 0.7, 0.2 and 0.5 in the polyline's order, then a stretch along it
  // over [0.85, 1].
  const auto axis = D::segment(0, 0, 1, 0);
  const auto zigzag = D::polyline({P2(0.7, 1), P2(0.7, -1), P2(0.2, -1), P2(0.2, 1), P2(0.5, 1),
                                   P2(0.5, -1), P2(0.85, -1), P2(0.85, 0), P2(1.0, 0)});
  auto e = D::make(axis, zigzag);
  ASSERT_EQ(e.pointCount(), 3);
  ASSERT_EQ(e.overlapRangeCount(), 1);
  KvGeParamInterval o1, o2;
  e.overlapRangesAt(0, o1, o2);
  const auto xs = [&] {
    std::vector<double> out;
    for (int32_t i = 0; i < e.pointCount(); ++i)
      out.push_back(std::round(D::x(e.pointAt(i)) * 1e6) / 1e6);
    return out;
  };
  e.sortPointsByParam2();
  EXPECT_EQ(xs(), (std::vector<double>{0.7, 0.2, 0.5}));
  // A copy shares the answer until one of them writes.
  const typename D::Entity kept(e);
  e.sortPointsByParam1();
  EXPECT_EQ(xs(), (std::vector<double>{0.2, 0.5, 0.7}));
  for (int32_t i = 0; i < 3; ++i)
    this->expectOnBoth(e, i, xs()[i], 0);
  KvGeParamInterval p1, p2;
  e.overlapRangesAt(0, p1, p2);
  EXPECT_EQ(p1.lowerBound, o1.lowerBound);
  EXPECT_EQ(p2.upperBound, o2.upperBound);
  EXPECT_NEAR(D::x(kept.pointAt(0)), 0.7, 1e-9);
  EXPECT_EQ(this->computed, 1);
}

TYPED_TEST(KvGeCurveCurveIntTest, CopiesAndAssignmentsShareTheAnswer) {
  using D = TypeParam;
  const auto a = D::segment(0, 0, 2, 2);
  const auto b = D::segment(0, 2, 2, 0);
  const auto c = D::circle(1, 1, 0.5);
  const auto fresh = D::make(a, b);
  typename D::Entity copyOfFresh(fresh);
  EXPECT_EQ(copyOfFresh.pointCount(), 1);
  // Each uncomputed object computes on its own.
  EXPECT_EQ(fresh.pointCount(), 1);
  EXPECT_EQ(this->computed, 2);
  const typename D::Entity copyOfComputed(fresh);
  EXPECT_EQ(copyOfComputed.pointCount(), 1);
  EXPECT_EQ(copyOfComputed.pointAt(0), fresh.pointAt(0));
  EXPECT_EQ(copyOfComputed.curve1(), &a);
  auto assigned = D::make(a, c);
  assigned = fresh;
  EXPECT_EQ(assigned.pointCount(), 1);
  EXPECT_EQ(assigned.curve2(), &b);
  EXPECT_EQ(this->computed, 2);
  // New input on the copy leaves the source's answer.
  D::reset(assigned, a, c);
  EXPECT_EQ(assigned.pointCount(), 2);
  EXPECT_EQ(fresh.pointCount(), 1);
  EXPECT_EQ(this->computed, 3);
  // The implementations come from their class's pool and go back to it.
  if (kvgeHeapPoolingOn()) {
    const KvGeHeapPool* pool = KvGePooled<typename D::Impl>::pool();
    const int32_t used = pool->usedCount();
    {
      const typename D::Entity another(fresh);
      EXPECT_EQ(pool->usedCount(), used + 1);
    }
    EXPECT_EQ(pool->usedCount(), used);
  }
}

TYPED_TEST(KvGeCurveCurveIntTest, EqualityComparesCurvesAndBothRangesButNotTheTolerance) {
  using D = TypeParam;
  const auto a = D::segment(0, 0, 2, 2);
  const auto b = D::segment(0, 2, 2, 0);
  const auto bAgain = D::segment(0, 2, 2, 0);
  const auto other = D::segment(0, 3, 2, 0);
  const KvGeParamInterval r(0.0, 1.0);
  const auto reference = D::make(a, b, r, r);
  struct Case {
    const char* what;
    const typename D::Segment* second;
    KvGeParamInterval range1, range2;
    KvGeTolerance tol;
    bool equal;
  };
  const Case cases[] = {
      {"the same", &b, r, r, kvgeDefaultTolerance, true},
      {"an equal curve", &bAgain, r, r, kvgeDefaultTolerance, true},
      {"another tolerance", &b, r, r, KvGeTolerance{1e-3, 1e-3}, true},
      {"range1 within 1e-10", &b, KvGeParamInterval(5e-11, 1.0), r, kvgeDefaultTolerance, true},
      {"range1 apart", &b, KvGeParamInterval(1e-9, 1.0), r, kvgeDefaultTolerance, false},
      {"range2 within 1e-10", &b, r, KvGeParamInterval(0.0, 1.0 + 5e-11), kvgeDefaultTolerance,
       true},
      {"range2 apart", &b, r, KvGeParamInterval(0.0, 0.5), kvgeDefaultTolerance, false},
      {"another curve", &other, r, r, kvgeDefaultTolerance, false},
  };
  for (const Case& c : cases) {
    const auto e = D::make(a, *c.second, c.range1, c.range2, c.tol);
    EXPECT_EQ(reference.isEqualTo(e), c.equal) << c.what;
    EXPECT_EQ(e.isEqualTo(reference), c.equal) << c.what;
  }
  // Bounds count as stored: an unbounded range with bounds 0 equals a bounded [0, 0].
  EXPECT_TRUE(D::make(a, b, KvGeParamInterval(0.0, 0.0), r)
                  .isEqualTo(D::make(a, b, KvGeParamInterval(), r)));
  EXPECT_FALSE(reference.isEqualTo(a));
  EXPECT_EQ(this->begun, 0);
}

TEST(KvGeCurveCurveInt3d, ThePlaneNormalIsComparedAndKeptButNeverUsed) {
  const KvGeLineSeg3d a(P3(0, 0, 0), P3(2, 2, 0));
  const KvGeLineSeg3d b(P3(0, 2, 0), P3(2, 0, 0));
  const KvGeCurveCurveInt3d up(a, b, KvGeVector3d(0, 0, 1));
  EXPECT_TRUE(up.isEqualTo(KvGeCurveCurveInt3d(a, b, KvGeVector3d(0, 5e-11, 1))));
  EXPECT_FALSE(up.isEqualTo(KvGeCurveCurveInt3d(a, b, KvGeVector3d(0, 1e-9, 1))));
  EXPECT_TRUE(up.isEqualTo(KvGeCurveCurveInt3d(a, b, KvGeVector3d(0, 1e-9, 1)),
                           KvGeTolerance{1e-8, 1e-10}));
  const KvGeCurveCurveInt3d sideways(a, b, KvGeVector3d(1, 0, 0));
  EXPECT_EQ(sideways.planeNormal().x, 1.0);
  EXPECT_EQ(up.pointCount(), sideways.pointCount());
  EXPECT_EQ(up.pointAt(0), sideways.pointAt(0));
  EXPECT_EQ(up.kind(), kCurveCurveInt3d);
  EXPECT_TRUE(up.isOfKind(kEntity3d));
  EXPECT_FALSE(up.isOfKind(kCurveCurveInt2d));
}

TEST(KvGeCurveCurveInt3d, RangesReachTheIntersectorOpenOrClosedAsGiven) {
  // The crossing of an unbounded line with a segment lies beyond the segment's own interval when
  // read on the line; an open range keeps it, a bounded one before it drops it.
  const KvGeLine3d line(P3(0, 0, 0), KvGeVector3d(1, 0, 0));
  const KvGeLineSeg3d post(P3(10, -1, 0), P3(10, 1, 0));
  KvGeParamInterval postRange;
  post.getInterval(postRange);
  const KvGeCurveCurveInt3d open(line, post, KvGeParamInterval(), postRange);
  ASSERT_EQ(open.pointCount(), 1);
  EXPECT_NEAR(open.pointAt(0).x, 10, 1e-9);
  double t1 = 0, t2 = 0;
  open.paramsAt(0, t1, t2);
  const KvGeCurveCurveInt3d below(line, post, KvGeParamInterval(false, t1 - 1.0), postRange);
  EXPECT_EQ(below.pointCount(), 0);
  const KvGeCurveCurveInt3d above(line, post, KvGeParamInterval(true, t1 - 1.0), postRange);
  EXPECT_EQ(above.pointCount(), 1);
}

TEST(KvGeCurveCurveInt3d, AFailedRunReportsAGeneralModelingFailure) {
  const double nan = std::nan("");
  const KvGeLineSeg3d broken(P3(nan, 0, 0), P3(1, nan, 0));
  const KvGeLineSeg3d b(P3(0, 2, 0), P3(2, 0, 0));
  const KvGeCurveCurveInt3d e(broken, b);
  // The default handler throws: nothing is kept and the next query tries again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      (void)e.pointCount();
      ADD_FAILURE() << "expected the general modeling failure";
    } catch (const KvError& error) {
      EXPECT_EQ(error.resultCode(), eGeneralModelingFailure);
      EXPECT_EQ(error.description(), KvString(u"General modeling failure"));
    }
  }
  KvGeErrorRecorder recorder;
  EXPECT_EQ(e.pointCount(), 0);
  EXPECT_EQ(KvGeErrorRecorder::codes(), std::vector<KvResult>{eGeneralModelingFailure});
  // A handler that returns lets the answer stand: no second run.
  EXPECT_EQ(e.pointCount(), 0);
  EXPECT_EQ(KvGeErrorRecorder::codes().size(), 1u);
}

TEST(KvGeCurveCurveInt2d, RandomCubicsMeetSegmentsWhereverTheSignedDistanceChangesSign) {
  // The oracle is written here: the segment's line splits the plane, so each sign change of the
  // cubic's signed distance along dense samples is a crossing, which must be reported when it
  // falls within the segment; every reported point must lie on both curves.
  std::mt19937 rng(45101);
  std::uniform_real_distribution<double> coordinate(0.0, 10.0);
  const double knots[] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
  int crossingsSeen = 0;
  for (int trial = 0; trial < 20; ++trial) {
    KvArray<P2> control;
    for (int i = 0; i < 6; ++i)
      control.pushBack(P2(coordinate(rng), coordinate(rng)));
    const KvGeNurbCurve2d cubic(3, KvGeKnotSequence(10, knots, 1e-9), control);
    const P2 from(coordinate(rng), coordinate(rng));
    const P2 to(coordinate(rng), coordinate(rng));
    const KvGeLineSeg2d segment(from, to);
    const KvGeCurveCurveInt2d e(cubic, segment);
    const int32_t count = e.pointCount();
    std::vector<P2> reported;
    for (int32_t i = 0; i < count; ++i) {
      double t1 = 0, t2 = 0;
      e.paramsAt(i, t1, t2);
      const P2 p = e.pointAt(i);
      EXPECT_LE(cubic.evalPoint(t1).distanceTo(p), 1e-8) << trial;
      EXPECT_LE(segment.evalPoint(t2).distanceTo(p), 1e-8) << trial;
      reported.push_back(p);
    }
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double length = std::hypot(dx, dy);
    const auto side = [&](const P2& q) {
      return (dx * (q.y - from.y) - dy * (q.x - from.x)) / length;
    };
    const auto along = [&](const P2& q) {
      return (dx * (q.x - from.x) + dy * (q.y - from.y)) / length;
    };
    constexpr int kSamples = 100000;
    P2 previous = cubic.evalPoint(0.0);
    for (int k = 1; k <= kSamples; ++k) {
      const P2 q = cubic.evalPoint(3.0 * k / kSamples);
      const double s0 = side(previous), s1 = side(q);
      if ((s0 < 0) != (s1 < 0) && s0 != 0) {
        const P2 crossing((previous.x + q.x) / 2, (previous.y + q.y) / 2);
        const double a = along(crossing);
        // Crossings within a sample's reach of the segment's ends are left to the exact tests.
        if (a > 1e-3 && a < length - 1e-3) {
          ++crossingsSeen;
          const bool found = std::any_of(reported.begin(), reported.end(), [&](const P2& r) {
            return r.distanceTo(crossing) <= 1e-3;
          });
          EXPECT_TRUE(found) << trial << " at " << crossing.x << ", " << crossing.y;
        }
      }
      previous = q;
    }
  }
  // The seed gives crossings to check.
  EXPECT_GT(crossingsSeen, 5);
}

TEST(KvGeCurveCurveInt3d, ACurveThatCrossesItselfShowsTheCrossingInsideTheOverlap) {
  // The cubic (0,0) (2,1) (-1,1) (1,0) meets itself where x(t) = x(1 - t), y being symmetric:
  // t = 0.5 +- sqrt(0.15).
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const P3 control[] = {P3(0, 0, 0), P3(2, 1, 0), P3(-1, 1, 0), P3(1, 0, 0)};
  const KvGeNurbCurve3d loop(3, 8, knots, 4, control, nullptr);
  const KvGeCurveCurveInt3d e(loop, loop);
  ASSERT_EQ(e.overlapRangeCount(), 1);
  KvGeParamInterval o1, o2;
  e.overlapRangesAt(0, o1, o2);
  EXPECT_NEAR(o1.lowerBound, 0.0, 1e-9);
  EXPECT_NEAR(o1.upperBound, 1.0, 1e-9);
  const double a = 0.5 - std::sqrt(0.15), b = 0.5 + std::sqrt(0.15);
  ASSERT_EQ(e.pointCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    double t1 = 0, t2 = 0;
    e.paramsAt(i, t1, t2);
    EXPECT_NEAR(std::min(t1, t2), a, 1e-8);
    EXPECT_NEAR(std::max(t1, t2), b, 1e-8);
    EXPECT_LE(e.pointAt(i).distanceTo(loop.evalPoint(t2)), 1e-8);
  }
}

// A plane curve of a class that answers nothing of its own, not even a copy of itself: it cannot
// be lifted into space.
struct Unliftable2d : KvGeCurve2dImpl {};

TEST(KvGeCurvePairIntersector2d, AnswersOnTheLiftedCurvesWithThePlaneCurvesParameters) {
  const KvGeCircArc2d circle(P2(1, 1), 2.0);
  const KvGeLineSeg2d chord(P2(-3, 1), P2(5, 1));
  KvGeCurvePairIntersector2d intersector;
  intersector.setCurve(0, &circle, {-1e100, 1e100}, false);
  intersector.setCurve(1, &chord, {-1e100, 1e100}, false);
  ASSERT_TRUE(intersector.run());
  ASSERT_EQ(intersector.results().length(), 2);
  std::vector<double> xs;
  for (const KvGeCurvesIntersection& r : intersector.results()) {
    EXPECT_FALSE(r.isOverlap);
    const P2 on0 = circle.evalPoint(r.param0);
    const P2 on1 = chord.evalPoint(r.param1);
    EXPECT_NEAR(on0.distanceTo(on1), 0.0, 1e-9);
    EXPECT_NEAR(on0.y, 1.0, 1e-9);
    xs.push_back(on0.x);
  }
  std::sort(xs.begin(), xs.end());
  EXPECT_NEAR(xs[0], -1.0, 1e-9);
  EXPECT_NEAR(xs[1], 3.0, 1e-9);
  // The stored ranges are the plane curves' intervals.
  KvGeParamInterval own;
  chord.getInterval(own);
  EXPECT_EQ(intersector.range(1).lowerBound, own.lowerBound);
  EXPECT_EQ(intersector.range(1).upperBound, own.upperBound);
}

TEST(KvGeCurvePairIntersector2d, APolylineWithItsOwnKnotsAnswersInThoseKnots) {
  // Knots 0, 1, 2 instead of the chord lengths 0, 4, 6: the crossings must still read on the
  // polyline as it evaluates, whether the polyline comes first or second.
  KvGePolyline2d path(KvArray<P2>{P2(0, 0), P2(4, 0), P2(4, 2)});
  path.setKnotAt(1, 1.0);
  path.setKnotAt(2, 2.0);
  ASSERT_NEAR(path.evalPoint(0.5).x, 2.0, 1e-12);
  const KvGeLineSeg2d cross(P2(1, -1), P2(5, 1));
  for (const bool pathFirst : {true, false}) {
    const KvGeCurve2d& first = pathFirst ? static_cast<const KvGeCurve2d&>(path) : cross;
    const KvGeCurve2d& second = pathFirst ? static_cast<const KvGeCurve2d&>(cross) : path;
    const KvGeCurveCurveInt2d e(first, second);
    ASSERT_EQ(e.pointCount(), 2) << pathFirst;
    for (int32_t i = 0; i < 2; ++i) {
      double t1 = 0, t2 = 0;
      e.paramsAt(i, t1, t2);
      const P2 p = e.pointAt(i);
      EXPECT_LE(first.evalPoint(t1).distanceTo(p), 1e-9) << pathFirst << " " << i;
      EXPECT_LE(second.evalPoint(t2).distanceTo(p), 1e-9) << pathFirst << " " << i;
    }
    std::vector<double> xs = {e.pointAt(0).x, e.pointAt(1).x};
    std::sort(xs.begin(), xs.end());
    // The segment meets the first leg at (3, 0) and the second at (4, 0.5).
    EXPECT_NEAR(xs[0], 3.0, 1e-9) << pathFirst;
    EXPECT_NEAR(xs[1], 4.0, 1e-9) << pathFirst;
  }
}

TEST(KvGeCurvePairIntersector2d, ACurveThatCannotBeLiftedLeavesTheRunUndecided) {
  const KvGeLineSeg2d chord(P2(-3, 1), P2(5, 1));
  std::unique_ptr<KvGeCurve2d> bare(kvgeWrapImpl(new Unliftable2d));
  KvGeCurvePairIntersector2d intersector;
  intersector.setCurve(0, bare.get(), {0.0, 1.0}, true);
  intersector.setCurve(1, &chord, {0.0, 1.0}, true);
  EXPECT_FALSE(intersector.run());
  EXPECT_TRUE(intersector.results().isEmpty());
  KvGeCurvePairIntersector2d missing;
  missing.setCurve(1, &chord, {0.0, 1.0}, true);
  EXPECT_FALSE(missing.run());

  // The entity over such a curve reports the failure; with the default handler nothing is kept
  // and every query tries again.
  const KvGeCurveCurveInt2d e(*bare, chord, KvGeParamInterval(0.0, 1.0),
                              KvGeParamInterval(0.0, 1.0));
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      (void)e.pointCount();
      ADD_FAILURE() << "expected the general modeling failure";
    } catch (const KvError& error) {
      EXPECT_EQ(error.resultCode(), eGeneralModelingFailure);
      EXPECT_EQ(error.description(), KvString(u"General modeling failure"));
    }
  }
  // A handler that returns lets the empty answer stand.
  KvGeErrorRecorder recorder;
  EXPECT_EQ(e.pointCount(), 0);
  EXPECT_EQ(e.pointCount(), 0);
  const std::vector<KvResult>& codes = KvGeErrorRecorder::codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), eGeneralModelingFailure), 1);
}

}  // namespace

}  // namespace kvgecurvecurveinttest
