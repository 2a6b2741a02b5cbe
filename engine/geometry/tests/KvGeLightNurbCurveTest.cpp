#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "KvAnsiString.h"
#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"

namespace kvgelightnurbcurvetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

struct Definition {
  std::vector<double> knots;
  std::vector<P> points;
  std::vector<double> weights;  // empty: non-rational
};

// A cubic with uneven interior knots, the rational quarter circle, a uniform (unclamped)
// quadratic whose domain ends are single knots, and the cubic of the split table.
const Definition kCubic{{0, 0, 0, 0, 0.4, 1.5, 2, 2, 2, 2},
                        {P(0, 0, 0), P(1, 2, 1), P(3, 3, -1), P(5, 1, 2), P(6, 0, 0), P(7, 2, 1)},
                        {}};
const Definition kQuarter{
    {0, 0, 0, 1, 1, 1}, {P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}, {1, std::sqrt(0.5), 1}};
const Definition kUniform{
    {0, 1, 2, 3, 4, 5, 6, 7}, {P(0, 0, 0), P(1, 3, 0), P(2, -1, 1), P(4, 2, 0), P(5, 0, 2)}, {}};
const Definition kTable{{0, 0, 0, 0, 1, 2, 2, 2, 2},
                        {P(0, 0, 0), P(1, 3, 0), P(3, 4, 1), P(5, 1, -1), P(6, 0, 2)},
                        {}};
const Definition kTableRational{kTable.knots, kTable.points, {1, 2, 0.5, 1.5, 1}};
// A cubic broken at 1 (a knot of multiplicity 4): the parts before and after do not meet.
const Definition kBroken{{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2},
                         {P(0, 0, 0), P(1, 1, 0), P(2, 1, 0), P(3, 0, 0), P(4, 4, 0), P(5, 5, 0),
                          P(6, 4, 0), P(7, 0, 0)},
                         {}};

// The Cox-de Boor recursion over the whole knot vector, in homogeneous form: the curve's point
// at t from nothing but the definition. At the domain's end the last non-empty span is taken.
P coxDeBoor(const Definition& d, double t) {
  const int n = int(d.points.size()), p = int(d.knots.size()) - n - 1;
  const std::vector<double>& u = d.knots;
  int span = p;
  for (int i = p; i < n; ++i)
    if (u[size_t(i)] <= t && u[size_t(i)] < u[size_t(i) + 1]) span = i;
  std::vector<double> basis(u.size() - 1, 0.0);
  basis[size_t(span)] = 1.0;
  for (int k = 1; k <= p; ++k)
    for (int i = 0; i + k + 1 < int(u.size()); ++i) {
      const double a = u[size_t(i + k)] - u[size_t(i)], b = u[size_t(i + k + 1)] - u[size_t(i + 1)];
      basis[size_t(i)] = (a > 0 ? (t - u[size_t(i)]) / a * basis[size_t(i)] : 0.0) +
                         (b > 0 ? (u[size_t(i + k + 1)] - t) / b * basis[size_t(i + 1)] : 0.0);
    }
  double x = 0, y = 0, z = 0, w = 0;
  for (int i = 0; i < n; ++i) {
    const double weight = d.weights.empty() ? 1.0 : d.weights[size_t(i)];
    const double b = basis[size_t(i)] * weight;
    x += b * d.points[size_t(i)].x;
    y += b * d.points[size_t(i)].y;
    z += b * d.points[size_t(i)].z;
    w += b;
  }
  return P(x / w, y / w, z / w);
}

Definition definitionOf(const KvGeLightNurbCurve& c) {
  Definition d;
  d.knots.assign(c.knots, c.knots + c.numKnots);
  d.points.assign(c.controlPoints, c.controlPoints + c.numControlPoints);
  if (c.numWeights) d.weights.assign(c.weights, c.weights + c.numWeights);
  return d;
}

void view(KvGeLightNurbCurve& c, const Definition& d) {
  c.setView(d.knots.data(), int32_t(d.knots.size()), d.points.data(), int32_t(d.points.size()),
            d.weights.empty() ? nullptr : d.weights.data(), int32_t(d.weights.size()));
}

P pointAt(const KvGeLightNurbCurve& c, double t) {
  P out[1];
  c.evaluate(t, out, 1, 0.0);
  return out[0];
}

// The part reproduces the source (the oracle) at 1,000 parameters of [a, b].
void expectFollows(const KvGeLightNurbCurve& part, const Definition& source, double a,
                   double b, double within = 1e-12) {
  const Definition d = definitionOf(part);
  for (int i = 0; i <= 1000; ++i) {
    const double t = a + (b - a) * i / 1000;
    ASSERT_LT(coxDeBoor(d, t).distanceTo(coxDeBoor(source, t)), within) << t;
  }
}

// An allocator that counts: blocks out, bytes asked for, and blocks given back.
class CountingAllocator final : public KvGeAllocator {
 public:
  void* allocate(size_t size) override {
    sizes.push_back(size);
    void* block = kvgeTheMallocAllocator.allocate(size);
    live.insert(block);
    return block;
  }
  void release(void* block) override {
    EXPECT_EQ(live.erase(block), 1u) << "a block this allocator did not give";
    kvgeTheMallocAllocator.release(block);
  }
  void freeAll() override {}
  std::vector<size_t> sizes;
  std::set<void*> live;
};

using kvgecurvetest::codeBehindMessage;
using kvgecurvetest::messageOf;

}  // namespace

TEST(KvGeLightNurbCurve, SplitAtOnePointFiveGivesTheTableHalves) {
  for (const Definition* d : {&kTable, &kTableRational}) {
    SCOPED_TRACE(d->weights.empty() ? "polynomial" : "rational");
    KvGeLightNurbCurve curve, lower, upper;
    view(curve, *d);
    lower.allocator = upper.allocator = &kvgeTheMallocAllocator;
    curve.split(1.5, lower, upper, 1e-9);
    EXPECT_EQ(definitionOf(lower).knots, (std::vector<double>{0, 0, 0, 0, 1, 1.5, 1.5, 1.5, 1.5}));
    EXPECT_EQ(definitionOf(upper).knots, (std::vector<double>{1.5, 1.5, 1.5, 1.5, 2, 2, 2, 2}));
    ASSERT_EQ(lower.numControlPoints, 5);
    ASSERT_EQ(upper.numControlPoints, 4);
    EXPECT_EQ(lower.numWeights, d->weights.empty() ? 0 : 5);
    EXPECT_EQ(upper.numWeights, d->weights.empty() ? 0 : 4);
    const P at = coxDeBoor(*d, 1.5);
    kvgecurvetest::expectNear(lower.controlPoints[4], at, 1e-14);
    kvgecurvetest::expectNear(upper.controlPoints[0], at, 1e-14);
    kvgecurvetest::expectNear(pointAt(curve, 1.5), at, 1e-14);
    expectFollows(lower, *d, 0.0, 1.5);
    expectFollows(upper, *d, 1.5, 2.0);
  }
}

TEST(KvGeLightNurbCurveTable, SplitCases) {
  const double near = 1 + 1e-12;
  struct Case {
    const char* name;
    double u;
    std::vector<double> lowerKnots, upperKnots;  // empty: that side stays empty
    double within = 1e-12;  // the halves' distance from the curve
  };
  const Case cases[] = {
      // 1 counts as a knot of multiplicity 1 (two insertions); u itself bounds the halves.
      // The halves then move by about 1e-12 times the curve's speed.
      {"beside a knot", near, {0, 0, 0, 0, near, near, near, near},
       {near, near, near, near, 2, 2, 2, 2}, 1e-10},
      {"at a knot", 1.0, {0, 0, 0, 0, 1, 1, 1, 1}, {1, 1, 1, 1, 2, 2, 2, 2}},
      {"at the start", 1e-10, {}, kTable.knots},
      {"before the start", -3.0, {}, kTable.knots},
      {"at the end", 2.0 - 1e-10, kTable.knots, {}},
      {"beyond the end", 7.0, kTable.knots, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeLightNurbCurve curve, lower, upper;
    view(curve, kTable);
    lower.allocator = upper.allocator = &kvgeTheMallocAllocator;
    curve.split(c.u, lower, upper, 1e-9);
    EXPECT_EQ(definitionOf(lower).knots, c.lowerKnots);
    EXPECT_EQ(definitionOf(upper).knots, c.upperKnots);
    if (!c.lowerKnots.empty()) {
      EXPECT_NE(lower.knots, curve.knots) << "a copy, not a view";
      expectFollows(lower, kTable, 0.0, std::min(std::max(c.u, 0.0), 2.0), c.within);
    }
    if (!c.upperKnots.empty())
      expectFollows(upper, kTable, std::min(std::max(c.u, 0.0), 2.0), 2.0, c.within);
  }
  // An empty record leaves both outputs empty without an error.
  KvGeLightNurbCurve empty, lower, upper;
  lower.allocator = upper.allocator = &kvgeTheMallocAllocator;
  empty.split(0.5, lower, upper, 1e-9);
  EXPECT_EQ(lower.numKnots + upper.numKnots, 0);
}

TEST(KvGeLightNurbCurve, SplitThatCannotBeMadeRaisesItsMessage) {
  // The cubic broken at 1, and a parameter that is no number.
  const Definition& broken = kBroken;
  struct Case {
    const Definition* d;
    double u;
    const char* text;
  };
  const Case cases[] = {
      {&broken, 1.0,
       "Failed to split NURBS curve at internal param: deg=3 #points=8 with param=1 in [0 2]"},
      {&kTable, std::nan(""),
       "Failed to split NURBS curve at internal param: deg=3 #points=5 with param=nan in [0 2]"},
  };
  for (const Case& c : cases) {
    KvGeLightNurbCurve curve, lower, upper;
    view(curve, *c.d);
    lower.allocator = upper.allocator = &kvgeTheMallocAllocator;
    EXPECT_EQ(codeBehindMessage([&] { curve.split(c.u, lower, upper, 1e-9); }),
              eGeneralModelingFailure);
    EXPECT_EQ(messageOf([&] { curve.split(c.u, lower, upper, 1e-9); }), c.text);
    EXPECT_EQ(lower.numKnots + upper.numKnots, 0);
  }
  // Outputs without an allocator are refused with the allocator's message.
  KvGeLightNurbCurve curve, lower, upper;
  view(curve, kTable);
  EXPECT_EQ(messageOf([&] { curve.split(1.5, lower, upper, 1e-9); }),
            "Allocator must be set for KvGeLightNurbCurve");
}

TEST(KvGeLightNurbCurveTable, SubCurvesFollowTheCurve) {
  struct Case {
    const Definition* d;
    double lo, hi;    // asked for
    double from, to;  // the part's domain
    double within = 1e-12;
    double sampledTo = 0;  // when set: where the comparison stops (the oracle jumps at a break)
  };
  const Case cases[] = {
      {&kCubic, 0.3, 1.8, 0.3, 1.8},    {&kCubic, 0.4, 1.5, 0.4, 1.5},  // between knots, at knots
      {&kCubic, 0.1, 0.2, 0.1, 0.2},    {&kCubic, -5, 1.0, 0.0, 1.0},   // one span; beyond the start
      {&kCubic, 1.0, 1e100, 1.0, 2.0},  {&kQuarter, 0.25, 0.5, 0.25, 0.5},
      {&kQuarter, 0.0, 0.6, 0.0, 0.6},  {&kUniform, 2.0, 5.0, 2.0, 5.0},  // unclamped ends
      {&kUniform, 2.5, 3.5, 2.5, 3.5},  {&kTable, 0.5, 1.0 + 1e-12, 0.5, 1.0},  // cut at the knot 1
      {&kBroken, 0.5, 1.0, 0.5, 1.0, 1e-12, 1.0 - 1e-9},  // up to a break: its left side
      {&kBroken, 1.0, 1.5, 1.0, 1.5},                      // from a break: its right side
      // Ends within the tolerance of a knot are cut at the knot, the points keeping their
      // parameters: the domain start, an inner knot from either side, a clamped end.
      {&kCubic, 6e-10, 1.2, 0.0, 1.2},  {&kCubic, 0.4 - 7e-10, 1.9, 0.4, 1.9},
      {&kCubic, 0.1, 1.5 + 8e-10, 0.1, 1.5},  {&kQuarter, 0.3, 1.0 - 9e-10, 0.3, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << " " << c.hi);
    KvGeLightNurbCurve curve, part;
    view(curve, *c.d);
    part.allocator = &kvgeTheMallocAllocator;
    ASSERT_TRUE(curve.getSubCurve(c.lo, c.hi, part, true, 1e-9));
    const int32_t order = curve.order();
    ASSERT_EQ(part.order(), order);
    EXPECT_EQ(part.allocator, &kvgeTheMallocAllocator);
    for (int32_t i = 0; i < order; ++i) {
      EXPECT_EQ(part.knots[i], c.from);
      EXPECT_EQ(part.knots[part.numKnots - 1 - i], c.to);
    }
    // The inner knots are the source's strictly inside the range, in order.
    std::vector<double> inner;
    for (double k : c.d->knots)
      if (k > c.from + 1e-9 && k < c.to - 1e-9) inner.push_back(k);
    EXPECT_EQ(std::vector<double>(part.knots + order, part.knots + part.numKnots - order), inner);
    EXPECT_EQ(part.numWeights, c.d->weights.empty() ? 0 : part.numControlPoints);
    expectFollows(part, *c.d, c.from, c.sampledTo != 0 ? c.sampledTo : c.to, c.within);
  }
}

TEST(KvGeLightNurbCurve, WholeSubCurveOfAClampedCurveIsAViewOrACopy) {
  KvGeLightNurbCurve curve, part;
  view(curve, kCubic);
  part.allocator = &kvgeTheMallocAllocator;
  ASSERT_TRUE(curve.getSubCurve(0.0, 2.0, part, true, 1e-9));
  EXPECT_EQ(part.allocator, nullptr);
  EXPECT_EQ(part.knots, curve.knots);
  EXPECT_EQ(part.controlPoints, curve.controlPoints);
  EXPECT_EQ(part.numKnots, curve.numKnots);
  KvGeLightNurbCurve copy;
  copy.allocator = &kvgeTheMallocAllocator;
  ASSERT_TRUE(curve.getSubCurve(-1e-10, 2.0 + 1e-10, copy, false, 1e-9));
  EXPECT_EQ(copy.allocator, &kvgeTheMallocAllocator);
  EXPECT_NE(copy.knots, curve.knots);
  EXPECT_EQ(definitionOf(copy).knots, kCubic.knots);
  // Empty and disjoint ranges give nothing.
  KvGeLightNurbCurve none;
  none.allocator = &kvgeTheMallocAllocator;
  for (const auto& [lo, hi] : std::vector<std::pair<double, double>>{
           {1.0, 1.0}, {1.0, 1.0 + 1e-10}, {1.5, 0.5}, {3.0, 4.0}, {-2.0, 0.0}, {std::nan(""), 1.0}})
    EXPECT_FALSE(curve.getSubCurve(lo, hi, none, false, 1e-9)) << lo << " " << hi;
  EXPECT_EQ(none.numKnots, 0);
}

TEST(KvGeLightNurbCurveTable, RefusesRecordsWhoseCountsDisagree) {
  const double knots[12] = {0, 0, 0, 0, 1, 2, 2, 2, 2, 3, 3, 3};
  const P points[6] = {P(0, 0, 0), P(1, 1, 0), P(2, 0, 0), P(3, 1, 0), P(4, 0, 0), P(5, 1, 0)};
  const double weights[6] = {1, 1, 1, 1, 1, 1};
  struct Case {
    const char* name;
    int32_t numKnots, numPoints, numWeights;
  };
  const Case cases[] = {
      {"order 1", 6, 5, 0},
      {"order 0", 5, 5, 0},
      {"fewer points than the order", 12, 3, 0},
      {"weights not one per point", 9, 5, 4},
      {"weights without points", 9, 5, 6},
      {"no points", 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeLightNurbCurve curve, lower, upper;
    curve.setView(knots, c.numKnots, points, c.numPoints, weights, c.numWeights);
    lower.allocator = upper.allocator = &kvgeTheMallocAllocator;
    EXPECT_FALSE(curve.isWellFormed());
    P out[2];
    V vectors[2];
    EXPECT_EQ(codeBehindMessage([&] { curve.evaluate(0.5, out, 2, 0.0); }), eInvalidInput);
    EXPECT_FALSE(curve.evaluate(0.5, 1, vectors));
    EXPECT_EQ(codeBehindMessage([&] { curve.split(0.5, lower, upper, 1e-9); }), eInvalidInput);
    EXPECT_EQ(lower.numKnots + upper.numKnots, 0);
    KvGeLightNurbCurve part;
    part.allocator = &kvgeTheMallocAllocator;
    EXPECT_FALSE(curve.getSubCurve(0.2, 0.8, part, false, 1e-9));
    EXPECT_EQ(codeBehindMessage([&] { std::unique_ptr<KvGeNurbCurve3d>(curve.makeNurbCurve3d(1e-9)); }),
              eInvalidInput);
  }
  // Views of public curves: an empty one is refused and leaves the record empty.
  KvGeLightNurbCurve viewer;
  viewer.setView(knots, 9, points, 5, nullptr, 0);
  EXPECT_EQ(codeBehindMessage([&] { viewer.setViewOf(KvGeNurbCurve3d()); }), eInvalidInput);
  EXPECT_EQ(viewer.numKnots + viewer.numControlPoints, 0);
  EXPECT_EQ(codeBehindMessage([&] { viewer.setViewOf(KvGeNurbCurve2d()); }), eInvalidInput);
  EXPECT_EQ(viewer.knots, nullptr);
}

TEST(KvGeLightNurbCurveTable, HostileDataGivesAnErrorOrAnAnswer) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    Definition d;
    bool subCurve;        // getSubCurve(0.25, 0.75) finds a part
    KvResult splitError;  // what split(0.5) raises
  };
  const std::vector<P> three{P(0, 0, 0), P(1, 1, 0), P(2, 0, 0)};
  const Case cases[] = {
      {"every knot equal", {{0, 0, 0, 0, 0, 0}, three, {}}, false, eOk},
      {"a start that is no number", {{0, 0, nan, 1, 1, 1}, three, {}}, false,
       eGeneralModelingFailure},
      {"an end that is no number", {{0, 0, 0, nan, 1, 1}, three, {}}, false,
       eGeneralModelingFailure},
      {"huge coordinates", {{0, 0, 0, 1, 1, 1}, {P(1e300, 0, 0), P(0, 1e300, 0), P(-1e300, 0, 0)}, {}},
       true, eOk},
      {"huge knots", {{-1e300, -1e300, -1e300, 1e300, 1e300, 1e300}, three, {}}, true, eOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeLightNurbCurve curve, part, lower, upper;
    view(curve, c.d);
    part.allocator = lower.allocator = upper.allocator = &kvgeTheMallocAllocator;
    EXPECT_EQ(curve.getSubCurve(0.25, 0.75, part, false, 1e-9), c.subCurve);
    EXPECT_EQ(codeBehindMessage([&] { curve.split(0.5, lower, upper, 1e-9); }), c.splitError);
    if (c.splitError == eOk && lower.numKnots && upper.numKnots) {
      // A real cut: the halves meet at the curve's point there.
      EXPECT_EQ(lower.controlPoints[lower.numControlPoints - 1], upper.controlPoints[0]);
      EXPECT_EQ(upper.controlPoints[0], pointAt(curve, 0.5));
    }
    P out[3];
    EXPECT_EQ(codeBehindMessage([&] { curve.evaluate(0.5, out, 3, 1e-9); }), eOk);
  }
}

TEST(KvGeLightNurbCurve, SetWithoutAllocatorLeavesTheRecordZeroed) {
  KvGeLightNurbCurve curve;
  view(curve, kCubic);  // a view with counts: the refused set must not keep them
  EXPECT_EQ(messageOf([&] {
              curve.set(kTable.knots.data(), 9, kTable.points.data(), 5, nullptr, 0);
            }),
            "Allocator must be set for KvGeLightNurbCurve");
  EXPECT_EQ(curve.knots, nullptr);
  EXPECT_EQ(curve.controlPoints, nullptr);
  EXPECT_EQ(curve.weights, nullptr);
  EXPECT_EQ(curve.numKnots + curve.numControlPoints + curve.numWeights, 0);
  // The same for copyFrom, and for counts that point at nothing.
  KvGeLightNurbCurve source;
  view(source, kQuarter);
  EXPECT_EQ(codeBehindMessage([&] { curve.copyFrom(source); }), eInvalidInput);
  EXPECT_EQ(curve.numKnots, 0);
  curve.allocator = &kvgeTheMallocAllocator;
  EXPECT_EQ(codeBehindMessage([&] { curve.set(nullptr, 9, kTable.points.data(), 5, nullptr, 0); }),
            eInvalidInput);
  EXPECT_EQ(codeBehindMessage([&] { curve.set(kTable.knots.data(), -1, nullptr, 0, nullptr, 0); }),
            eInvalidInput);
  EXPECT_EQ(curve.numKnots + curve.numControlPoints, 0);
  // Arrays to fill in place are refused alike.
  KvGeLightNurbCurve bare;
  view(bare, kCubic);
  EXPECT_EQ(messageOf([&] { bare.allocateArrays(10, 6, 0); }),
            "Allocator must be set for KvGeLightNurbCurve");
  EXPECT_EQ(bare.numKnots + bare.numControlPoints, 0);
  EXPECT_EQ(bare.knots, nullptr);
  EXPECT_EQ(codeBehindMessage([&] { curve.allocateArrays(-1, 6, 0); }), eInvalidInput);
  // So are the parts of a curve that are no view of the whole of it.
  KvGeLightNurbCurve cubic;
  view(cubic, kCubic);
  const std::function<void(KvGeLightNurbCurve&)> fills[] = {
      [&](KvGeLightNurbCurve& out) { cubic.getSubCurve(0.3, 1.8, out, true, 1e-9); },
      [&](KvGeLightNurbCurve& out) { cubic.getSubCurve(0.0, 2.0, out, false, 1e-9); },
  };
  for (const auto& fill : fills) {
    KvGeLightNurbCurve out;
    EXPECT_EQ(messageOf([&] { fill(out); }), "Allocator must be set for KvGeLightNurbCurve");
    EXPECT_EQ(out.numKnots + out.numControlPoints + out.numWeights, 0);
    EXPECT_EQ(out.knots, nullptr);
  }
}

TEST(KvGeLightNurbCurve, OwningRecordsTakeOneBlockPerArrayFromTheirAllocator) {
  CountingAllocator counting;
  {
    KvGeLightNurbCurve curve;
    curve.allocator = &counting;
    curve.set(kTable.knots.data(), 9, kTable.points.data(), 5, nullptr, 0);
    EXPECT_EQ(counting.sizes, (std::vector<size_t>{9 * 8, 5 * 24}));  // no weight block
    KvGeLightNurbCurve rational;
    rational.allocator = &counting;
    KvGeLightNurbCurve source;
    view(source, kQuarter);
    rational.copyFrom(source);
    EXPECT_EQ(counting.sizes.size(), 5u);
    EXPECT_EQ(counting.sizes.back(), 3u * 8);
    EXPECT_NE(rational.weights, source.weights);
    EXPECT_EQ(definitionOf(rational).weights, kQuarter.weights);
    // A copy of itself keeps the record as it was.
    rational.copyFrom(rational);
    EXPECT_EQ(definitionOf(rational).knots, kQuarter.knots);
    // Storing other arrays, or a view, first gives the owned blocks back.
    rational.set(kCubic.knots.data(), 10, kCubic.points.data(), 6, nullptr, 0);
    EXPECT_EQ(counting.live.size(), 4u);
    rational.setView(kQuarter.knots.data(), 6, kQuarter.points.data(), 3, nullptr, 0);
    EXPECT_EQ(rational.allocator, nullptr);
    EXPECT_EQ(counting.live.size(), 2u);
    curve.clear();
    EXPECT_TRUE(counting.live.empty());
    EXPECT_EQ(curve.allocator, &counting);
    // Arrays to fill in place: one block each, the points zero, the owned ones given back.
    curve.set(kTable.knots.data(), 9, kTable.points.data(), 5, nullptr, 0);
    const size_t before = counting.sizes.size();
    const KvGeLightNurbCurve::Arrays arrays = curve.allocateArrays(8, 4, 4);
    EXPECT_EQ(std::vector<size_t>(counting.sizes.begin() + before, counting.sizes.end()),
              (std::vector<size_t>{8 * 8, 4 * 24, 4 * 8}));
    EXPECT_EQ(counting.live.size(), 3u);
    EXPECT_EQ(curve.knots, arrays.knots);
    EXPECT_EQ(curve.controlPoints, arrays.controlPoints);
    EXPECT_EQ(curve.weights, arrays.weights);
    EXPECT_EQ(curve.numKnots + curve.numControlPoints + curve.numWeights, 16);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(arrays.controlPoints[i].distanceTo(P(0, 0, 0)), 0.0);
    curve.clear();
    // A record moves; its blocks go with it.
    curve.set(kTable.knots.data(), 9, kTable.points.data(), 5, nullptr, 0);
    KvGeLightNurbCurve moved(std::move(curve));
    EXPECT_EQ(curve.numKnots, 0);
    EXPECT_EQ(moved.numKnots, 9);
  }
  EXPECT_TRUE(counting.live.empty()) << "the destructor clears";
  // A stack allocator serves records that are dropped wholesale.
  KvGeStackAllocator stack;
  const KvGeStackAllocatorMark mark = stack.mark();
  {
    KvGeLightNurbCurve curve, lower, upper;
    view(curve, kCubic);
    lower.allocator = upper.allocator = &stack;
    curve.split(0.7, lower, upper, 1e-9);
    expectFollows(lower, kCubic, 0.0, 0.7);
    expectFollows(upper, kCubic, 0.7, 2.0);
  }
  stack.rewindTo(mark);
}

TEST(KvGeLightNurbCurve, EvaluatesAgainstCoxDeBoorOnSeededCurves) {
  std::mt19937 random(140);
  std::uniform_real_distribution<double> coordinate(-10.0, 10.0), weight(0.2, 5.0);
  for (int trial = 0; trial < 200; ++trial) {
    const int p = 1 + trial % 5, n = p + 1 + int(random() % 6);
    Definition d;
    for (int i = 0; i <= p; ++i)
      d.knots.push_back(0.0);
    double knot = 0.0;
    int multiplicity = 0;
    for (int i = p + 1; i < n; ++i) {
      // Now and then a repeated inner knot, never beyond the degree.
      if (i > p + 1 && multiplicity < p && random() % 4 == 0) {
        ++multiplicity;
      } else {
        knot += 0.1 + double(random() % 100) / 50.0;
        multiplicity = 1;
      }
      d.knots.push_back(knot);
    }
    knot += 0.5;
    for (int i = 0; i <= p; ++i)
      d.knots.push_back(knot);
    for (int i = 0; i < n; ++i)
      d.points.push_back(P(coordinate(random), coordinate(random), coordinate(random)));
    if (trial % 2)
      for (int i = 0; i < n; ++i)
        d.weights.push_back(weight(random));
    KvGeLightNurbCurve curve;
    view(curve, d);
    for (int i = 0; i <= 50; ++i) {
      const double t = knot * i / 50;
      ASSERT_LT(pointAt(curve, t).distanceTo(coxDeBoor(d, t)), 1e-11) << trial << " " << t;
    }
    // Derivatives above the degree of a polynomial curve vanish; n = 1 writes the point only.
    if (d.weights.empty()) {
      std::vector<P> out(size_t(p) + 4, P(9, 9, 9));
      curve.evaluate(0.3 * knot, out.data(), p + 3, 0.0);
      for (int k = p + 1; k < p + 3; ++k) {
        EXPECT_EQ(out[size_t(k)].x, 0.0) << k;
        EXPECT_EQ(out[size_t(k)].y, 0.0) << k;
        EXPECT_EQ(out[size_t(k)].z, 0.0) << k;
      }
      EXPECT_EQ(out[size_t(p) + 3].x, 9.0) << "n entries written, no more";
    }
  }
}

TEST(KvGeLightNurbCurve, SpanToleranceEvaluatesBelowAKnotWithTheSpanThere) {
  // A quadratic with a kink at 1 (knot of multiplicity 2): slope (1, 0) before, (0, 1) after.
  const Definition kink{{0, 0, 0, 1, 1, 2, 2, 2},
                        {P(0, 0, 0), P(0.5, 0, 0), P(1, 0, 0), P(1, 0.5, 0), P(1, 1, 0)},
                        {}};
  KvGeLightNurbCurve curve;
  view(curve, kink);
  const double u = 1 - 1e-12;
  P before[2], after[2];
  curve.evaluate(u, before, 2, 0.0);
  curve.evaluate(u, after, 2, 1e-9);
  kvgecurvetest::expectNear(before[0], coxDeBoor(kink, u), 1e-11);
  kvgecurvetest::expectNear(after[0], coxDeBoor(kink, u), 1e-11);
  // The slopes of the two spans, from the oracle's differences well inside each.
  const double h = 1e-6;
  const V left = (coxDeBoor(kink, 1 - h) - coxDeBoor(kink, 1 - 2 * h)) * (1 / h);
  const V right = (coxDeBoor(kink, 1 + 2 * h) - coxDeBoor(kink, 1 + h)) * (1 / h);
  kvgecurvetest::expectNear(before[1].asVector(), left, 1e-5);
  kvgecurvetest::expectNear(after[1].asVector(), right, 1e-5);
}

TEST(KvGeLightNurbCurve, ParametersOutsideTheDomainExtendTheEndSpans) {
  // A quadratic of two spans whose second derivative jumps at 1: each end span's polynomial,
  // known exactly from its Taylor terms inside the span, is what the curve gives beyond that end.
  const Definition two{{0, 0, 0, 1, 2, 2, 2}, {P(0, 0, 0), P(1, 3, 0), P(3, 0, 1), P(4, 2, 0)}, {}};
  KvGeLightNurbCurve curve;
  view(curve, two);
  struct Case {
    double inside, outside;
  };
  for (const Case& c : {Case{0.25, -0.5}, Case{0.25, -3.0}, Case{1.75, 2.5}, Case{1.75, 6.0}}) {
    P d[3];
    curve.evaluate(c.inside, d, 3, 0.0);
    const double h = c.outside - c.inside;
    const P expected = d[0] + d[1].asVector() * h + d[2].asVector() * (h * h / 2);
    kvgecurvetest::expectNear(pointAt(curve, c.outside), expected, 1e-11);
  }
}

TEST(KvGeLightNurbCurve, ZeroWeightSumRaisesInsteadOfGivingAPoint) {
  // Weights 1 and -1 on a line sum to zero halfway; a point with derivatives is asked for too.
  const Definition line{{0, 0, 1, 1}, {P(0, 0, 0), P(1, 0, 0)}, {1, -1}};
  KvGeLightNurbCurve curve;
  view(curve, line);
  for (int32_t n : {1, 2}) {
    P out[2];
    EXPECT_EQ(codeBehindMessage([&] { curve.evaluate(0.5, out, n, 0.0); }),
              eGeneralModelingFailure)
        << n;
    EXPECT_EQ(messageOf([&] { curve.evaluate(0.5, out, n, 1e-9); }), "Zero weight") << n;
  }
  // Elsewhere the same curve evaluates.
  EXPECT_LT(pointAt(curve, 0.25).distanceTo(coxDeBoor(line, 0.25)), 1e-12);
}

TEST(KvGeLightNurbCurve, ViewsPublicCurvesAndBoxesTheirControlPoints) {
  KvArray<double> knots, weights;
  KvArray<P> points;
  for (double k : kQuarter.knots)
    knots.append(k);
  for (const P& q : kQuarter.points)
    points.append(q);
  for (double w : kQuarter.weights)
    weights.append(w);
  const KvGeNurbCurve3d quarter(2, KvGeKnotSequence(knots, 1e-9), points, weights, false);
  KvGeLightNurbCurve curve;
  curve.allocator = &kvgeTheMallocAllocator;
  curve.setViewOf(quarter);
  EXPECT_EQ(curve.allocator, nullptr);
  EXPECT_EQ(definitionOf(curve).knots, kQuarter.knots);
  EXPECT_EQ(definitionOf(curve).weights, kQuarter.weights);
  for (int i = 0; i <= 100; ++i)
    EXPECT_LT(pointAt(curve, i / 100.0).distanceTo(quarter.evalPoint(i / 100.0)), 1e-14);
  const KvGeExtents3d box = curve.controlPointsExtents();
  EXPECT_EQ(box.minPoint, P(0, 0, 0));
  EXPECT_EQ(box.maxPoint, P(1, 1, 0));
  KvArray<KvGePoint2d> points2d;
  for (const P& q : kUniform.points)
    points2d.append(KvGePoint2d(q.x, q.y));
  KvArray<double> uniformKnots;
  for (double k : kUniform.knots)
    uniformKnots.append(k);
  const KvGeNurbCurve2d plane(2, KvGeKnotSequence(uniformKnots, 1e-9), points2d, false);
  curve.setViewOf(plane);
  EXPECT_EQ(curve.degree(), 2);
  EXPECT_EQ(curve.numWeights, 0);
  // The box of the points as the test finds it.
  KvGePoint2d low(1e300, 1e300), high(-1e300, -1e300);
  for (int32_t i = 0; i < curve.numControlPoints; ++i) {
    EXPECT_EQ(curve.controlPoints[i].z, 0.0);
    low = KvGePoint2d(std::min(low.x, curve.controlPoints[i].x), std::min(low.y, curve.controlPoints[i].y));
    high = KvGePoint2d(std::max(high.x, curve.controlPoints[i].x), std::max(high.y, curve.controlPoints[i].y));
  }
  const KvGeExtents2d box2d = curve.controlPointsExtents2d();
  EXPECT_EQ(box2d.minPoint, low);
  EXPECT_EQ(box2d.maxPoint, high);
  KvGeLightNurbCurve empty;
  EXPECT_GT(empty.controlPointsExtents().minPoint.x, empty.controlPointsExtents().maxPoint.x);
}

TEST(KvGeLightNurbCurveTable, PublicCurvesFromARecordRoundTrip) {
  // Field by field: the public curve's definition is the record's.
  for (const Definition* d : {&kCubic, &kQuarter, &kUniform}) {
    KvGeLightNurbCurve curve;
    view(curve, *d);
    std::unique_ptr<KvGeNurbCurve3d> made(curve.makeNurbCurve3d(1e-9));
    EXPECT_EQ(curve.knots, d->knots.data()) << "the record is unchanged";
    KvGeLightNurbCurve back;
    back.setViewOf(*made);
    EXPECT_EQ(definitionOf(back).knots, d->knots);
    EXPECT_EQ(definitionOf(back).weights, d->weights);
    ASSERT_EQ(back.numControlPoints, curve.numControlPoints);
    for (int32_t i = 0; i < back.numControlPoints; ++i)
      EXPECT_EQ(back.controlPoints[i], d->points[size_t(i)]);
    EXPECT_EQ(made->knots().tolerance(), 1e-9);
    std::unique_ptr<KvGeNurbCurve2d> flat(curve.makeNurbCurve2d(1e-9));
    back.setViewOf(*flat);
    EXPECT_EQ(definitionOf(back).knots, d->knots);
    for (int32_t i = 0; i < back.numControlPoints; ++i)
      EXPECT_EQ(back.controlPoints[i], P(d->points[size_t(i)].x, d->points[size_t(i)].y, 0.0));
  }
}

TEST(KvGeLightNurbCurve, ReleaseHandsArrayBuffersOverWithoutCopying) {
  for (bool rational : {false, true}) {
    const Definition& d = rational ? kTableRational : kTable;
    KvGeLightNurbCurve curve;
    curve.allocator = &kvgeTheArrayBufferAllocator;
    curve.set(d.knots.data(), 9, d.points.data(), 5, rational ? d.weights.data() : nullptr,
              rational ? 5 : 0);
    const double* knotBlock = curve.knots;
    const P* pointBlock = curve.controlPoints;
    const double* weightBlock = curve.weights;
    std::unique_ptr<KvGeNurbCurve3d> released(curve.releaseToNurbCurve3d(1e-9));
    EXPECT_EQ(curve.knots, nullptr);
    EXPECT_EQ(curve.numKnots + curve.numControlPoints + curve.numWeights, 0);
    EXPECT_EQ(curve.allocator, &kvgeTheArrayBufferAllocator);
    int32_t degree = 0;
    bool isRational = false, periodic = true;
    KvGeKnotSequence knots;
    KvArray<P> points;
    KvArray<double> weights;
    released->getDefinition(degree, isRational, periodic, knots, points, weights);
    EXPECT_EQ(degree, 3);
    EXPECT_FALSE(periodic);
    EXPECT_EQ(knots.asArray().data(), knotBlock);
    EXPECT_EQ(points.data(), pointBlock);
    if (rational) EXPECT_EQ(weights.data(), weightBlock);
    EXPECT_EQ(weights.length(), rational ? 5 : 0);
    for (int i = 0; i <= 100; ++i)
      EXPECT_LT(released->evalPoint(i / 50.0).distanceTo(coxDeBoor(d, i / 50.0)), 1e-12);
    // The adopted headers state the element counts.
    EXPECT_EQ(points.physicalLength(), 5);
    EXPECT_EQ(knots.asArray().physicalLength(), 9);
  }
  // A plane curve adopts the blocks as well when its points lie at z = 0, and copies them flat
  // otherwise.
  for (double z : {0.0, 5.0}) {
    KvGeLightNurbCurve curve;
    curve.allocator = &kvgeTheArrayBufferAllocator;
    std::vector<P> points = kQuarter.points;
    for (P& q : points)
      q.z = z;
    curve.set(kQuarter.knots.data(), 6, points.data(), 3, kQuarter.weights.data(), 3);
    const P* pointBlock = curve.controlPoints;
    const double* knotBlock = curve.knots;
    std::unique_ptr<KvGeNurbCurve2d> flat(curve.releaseToNurbCurve2d(1e-9));
    EXPECT_EQ(curve.numControlPoints, 0);
    KvGeLightNurbCurve back;
    back.setViewOf(*flat);
    EXPECT_EQ(back.knots, knotBlock);
    EXPECT_EQ(back.controlPoints == pointBlock, z == 0.0) << z;
    EXPECT_EQ(back.controlPoints[1], P(1, 1, 0));
  }
  // Another allocator: a copy, and the record's blocks go back to it.
  CountingAllocator counting;
  KvGeLightNurbCurve curve;
  curve.allocator = &counting;
  curve.set(kQuarter.knots.data(), 6, kQuarter.points.data(), 3, kQuarter.weights.data(), 3);
  std::unique_ptr<KvGeNurbCurve2d> flat(curve.releaseToNurbCurve2d(1e-9));
  EXPECT_TRUE(counting.live.empty());
  EXPECT_EQ(curve.numKnots, 0);
  EXPECT_LT(flat->evalPoint(0.5).distanceTo(KvGePoint2d(std::sqrt(0.5), std::sqrt(0.5))), 1e-14);
  // A refused definition (a knot that is no number) still leaves the record empty.
  KvGeLightNurbCurve bad;
  bad.allocator = &kvgeTheArrayBufferAllocator;
  std::vector<double> nanKnots = kTable.knots;
  nanKnots[4] = std::nan("");
  bad.set(nanKnots.data(), 9, kTable.points.data(), 5, nullptr, 0);
  EXPECT_EQ(codeBehindMessage([&] { std::unique_ptr<KvGeNurbCurve3d>(bad.releaseToNurbCurve3d(1e-9)); }),
            eInvalidInput);
  EXPECT_EQ(bad.numKnots + bad.numControlPoints, 0);
}

TEST(KvGeLightNurbCurve, SplitLetsGoOfWhatItsOutputsHeldBeforeFillingThem) {
  CountingAllocator counting;
  KvGeLightNurbCurve curve, empty;
  view(curve, kTable);
  struct Case {
    const char* name;
    const KvGeLightNurbCurve* source;
    double u;
    bool lowerFilled, upperFilled;
  };
  const Case cases[] = {
      {"at the start", &curve, 0.0, false, true},
      {"at the end", &curve, 2.0, true, false},
      {"an empty record", &empty, 0.5, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeLightNurbCurve lower, upper;
    lower.allocator = upper.allocator = &counting;
    lower.set(kQuarter.knots.data(), 6, kQuarter.points.data(), 3, kQuarter.weights.data(), 3);
    upper.copyFrom(lower);
    c.source->split(c.u, lower, upper, 1e-9);
    // The quarter circle's blocks went back; only the copies of the whole curve remain.
    EXPECT_EQ(counting.live.size(), size_t(c.lowerFilled + c.upperFilled) * 2);
    EXPECT_EQ(lower.numKnots, c.lowerFilled ? 9 : 0);
    EXPECT_EQ(upper.numKnots, c.upperFilled ? 9 : 0);
    EXPECT_EQ(lower.numWeights + upper.numWeights, 0);
    lower.clear();
    upper.clear();
  }
}

TEST(KvGeLightNurbCurve, ReleaseOfAViewCopiesAndLeavesTheRecordEmpty) {
  for (bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "2d" : "3d");
    KvGeLightNurbCurve curve;
    view(curve, kQuarter);
    std::unique_ptr<KvGeNurbCurve3d> solid;
    std::unique_ptr<KvGeNurbCurve2d> plane;
    if (flat)
      plane.reset(curve.releaseToNurbCurve2d(1e-9));
    else
      solid.reset(curve.releaseToNurbCurve3d(1e-9));
    EXPECT_EQ(curve.knots, nullptr);
    EXPECT_EQ(curve.controlPoints, nullptr);
    EXPECT_EQ(curve.weights, nullptr);
    EXPECT_EQ(curve.numKnots + curve.numControlPoints + curve.numWeights, 0);
    KvGeLightNurbCurve back;
    if (flat)
      back.setViewOf(*plane);
    else
      back.setViewOf(*solid);
    EXPECT_NE(back.knots, kQuarter.knots.data()) << "a copy of the viewed arrays";
    EXPECT_EQ(definitionOf(back).knots, kQuarter.knots);
    EXPECT_EQ(definitionOf(back).weights, kQuarter.weights);
    EXPECT_EQ(definitionOf(back).points, kQuarter.points);
  }
}

TEST(KvGeLightNurbCurve, NurbsCurveSplitsThroughIt) {
  KvArray<double> knots, weights;
  KvArray<P> points;
  for (double k : kQuarter.knots)
    knots.append(k);
  for (const P& p : kQuarter.points)
    points.append(p);
  for (double w : kQuarter.weights)
    weights.append(w);
  const KvGeNurbCurve3d quarter(2, KvGeKnotSequence(knots, 1e-9), points, weights, false);
  KvGeCurve3d *a = nullptr, *b = nullptr;
  quarter.getSplitCurves(0.25, a, b);
  std::unique_ptr<KvGeCurve3d> first(a), second(b);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  for (int i = 0; i <= 1000; ++i) {
    const double s = 0.25 * i / 1000, t = 0.25 + 0.75 * i / 1000;
    EXPECT_LT(first->evalPoint(s).distanceTo(quarter.evalPoint(s)), 1e-12);
    EXPECT_LT(second->evalPoint(t).distanceTo(quarter.evalPoint(t)), 1e-12);
  }
  // At an end only the other side gets the curve; outside the domain is an error.
  quarter.getSplitCurves(1.0, a, b);
  std::unique_ptr<KvGeCurve3d> wholeFirst(a), none(b);
  EXPECT_NE(wholeFirst, nullptr);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(codeBehindMessage([&] { quarter.getSplitCurves(1.5, a, b); }), eInvalidInput);
}

}  // namespace kvgelightnurbcurvetest

namespace kvgelightnurbcurvetest {

TEST(KvGeNurbCurve3dProjectParam, RangesAcrossTheSeamOfAClosedCurve) {
  // The full circle of radius 2 as nine rational control points; it starts and ends at (2, 0, 0).
  const double r = 2.0, w = std::sqrt(0.5);
  KvArray<double> knots, weights;
  for (double k : {0.0, 0.0, 0.0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1.0, 1.0, 1.0})
    knots.append(k);
  KvArray<P> points;
  const P corners[] = {P(r, 0, 0),   P(r, r, 0),  P(0, r, 0),  P(-r, r, 0), P(-r, 0, 0),
                       P(-r, -r, 0), P(0, -r, 0), P(r, -r, 0), P(r, 0, 0)};
  for (int i = 0; i < 9; ++i) {
    points.append(corners[i]);
    weights.append(i % 2 == 1 ? w : 1.0);
  }
  const KvGeNurbCurve3d circle(2, KvGeKnotSequence(knots, 1e-9), points, weights, false);
  struct Case {
    double lower, upper, at;  // the point is the circle's point at parameter at
    double expected;          // the parameter within the range
  };
  const Case cases[] = {
      {0.9, 1.1, 0.05, 1.05},    // past the seam: given back beyond the end
      {0.9, 1.1, 0.95, 0.95},    // before the seam
      {-0.1, 0.1, 0.95, -0.05},  // before the start: given back below it
      {0.2, 0.6, 0.4, 0.4},      // no seam in the range
  };
  for (const Case& c : cases) {
    const P point = circle.evalPoint(c.at);
    const double param = circle.paramOf(point, KvGeParamInterval(c.lower, c.upper));
    EXPECT_NEAR(param, c.expected, 1e-7) << c.lower << " " << c.at;
    EXPECT_GE(param, c.lower - 1e-12);
    EXPECT_LE(param, c.upper + 1e-12);
  }
  // A point whose nearest point lies outside the range gets the nearer end of the range and is
  // not on the curve there.
  const P opposite = circle.evalPoint(0.5);
  const double param = circle.paramOf(opposite, KvGeParamInterval(0.9, 1.1));
  EXPECT_TRUE(std::fabs(param - 0.9) < 1e-6 || std::fabs(param - 1.1) < 1e-6) << param;
  double onParam = -1.0;
  EXPECT_TRUE(circle.isOn(circle.evalPoint(0.3), onParam));
  EXPECT_NEAR(onParam, 0.3, 1e-7);
  EXPECT_FALSE(circle.isOn(P(0, 0, 0), onParam));
  EXPECT_NEAR(circle.parameterOf(circle.evalPoint(0.7)), 0.7, 1e-7);
}

}  // namespace kvgelightnurbcurvetest
