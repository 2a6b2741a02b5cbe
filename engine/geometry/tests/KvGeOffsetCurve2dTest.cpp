#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeEllipArc2d.h"
#include "KvGeExtents2d.h"
#include "KvGeLine2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix2d.h"
#include "KvGeOffsetCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeCurveWrappersImpl.h"
#include "KvGeLine3d.h"
#include "KvGeLine3dImpl.h"
#include "KvGeOffsetCurve2dImpl.h"

namespace kvgeoffsetcurve2dtest {

namespace {

using P = KvGePoint2d;
using V = KvGeVector2d;
constexpr double kPi = std::numbers::pi;
using kvgecurvetest::expectNear;
using kvgecurvetest::errorRaisedBy;

double sampledDistance(const KvGeCurve2d& curve, const P& point, double lower, double upper,
                       int n = 20000) {
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i <= n; ++i)
    best = std::min(best, curve.evalPoint(lower + (upper - lower) * i / n).distanceTo(point));
  return best;
}

}  // namespace

TEST(KvGeOffsetCurve2d, LineAndCircleCases) {
  const KvGeLine2d line(P(0, 0), V(1, 0));
  const KvGeOffsetCurve2d left(line, 1.0);
  P point;
  V derivative[1];
  left.evaluate(point, 0.0, 1, derivative);
  expectNear(point, P(0, 1));
  expectNear(derivative[0], V(1, 0), 1e-15);
  // The left normal of a counter-clockwise circle points to the centre.
  const KvGeCircArc2d circle;
  const KvGeOffsetCurve2d inward(circle, 1.0), outward(circle, -1.0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(inward.evalPoint(2 * kPi * i / 8).distanceTo(P(0, 0)), 0.0, 1e-15);
    EXPECT_NEAR(outward.evalPoint(2 * kPi * i / 8).distanceTo(P(0, 0)), 2.0, 1e-15);
  }
  outward.evaluate(point, 0.0, 1, derivative);
  expectNear(derivative[0], V(0, 2), 1e-15);
  KvGeExtents2d box;
  KvGeOffsetCurve2d(KvGeLineSeg2d(P(0, 0), P(2, 0)), -0.5).calcExtents(box);
  expectNear(box.minPoint, P(-0.5, -0.5));
  expectNear(box.maxPoint, P(2.5, 0.5));
}

TEST(KvGeOffsetCurve2d, EveryPointAtTheDistanceAndExactDerivatives) {
  const V u(std::cos(0.4), std::sin(0.4));
  const KvGeEllipArc2d ellipse(P(1, -1), u, V(-u.y, u.x), 4.0, 2.5, 0.3, 5.5);
  for (const double d : {0.6, -0.6}) {
    const KvGeOffsetCurve2d offset(ellipse, d);
    const double h = 1e-4;
    for (int i = 1; i < 10; ++i) {
      const double t = 0.3 + 5.2 * i / 10;
      const P p = offset.evalPoint(t);
      EXPECT_NEAR(sampledDistance(ellipse, p, 0.3, 5.5), std::fabs(d), 1e-6);
      V dv[3], ahead[3], behind[3];
      P ignored;
      offset.evaluate(ignored, t, 3, dv);
      offset.evaluate(ignored, t + h, 3, ahead);
      offset.evaluate(ignored, t - h, 3, behind);
      expectNear(dv[0], (offset.evalPoint(t + h) - offset.evalPoint(t - h)) * (0.5 / h), 1e-6);
      expectNear(dv[1], (ahead[0] - behind[0]) * (0.5 / h), 1e-6);
      expectNear(dv[2], (ahead[1] - behind[1]) * (0.5 / h), 1e-6);
    }
  }
  // A base that does not move has no side.
  const KvGeOffsetCurve2d stuck(KvGeLineSeg2d(P(1, 1), P(1, 1)), 1.0);
  EXPECT_EQ(errorRaisedBy([&] { stuck.evalPoint(0.5); }), eInvalidCurve);
}

TEST(KvGeOffsetCurve2d, TransformsAndReversalKeepThePoints) {
  const KvGeCircArc2d arc(P(1, 2), 3.0, 0.2, 2.5);
  const KvGeOffsetCurve2d original(arc, 0.5, false);
  struct Case {
    const char* name;
    KvGeMatrix2d matrix;
  };
  const Case cases[] = {
      {"scale", KvGeMatrix2d::uniformScaleMatrix(2.0, P(1, 1))},
      {"rotation", KvGeMatrix2d::rotationMatrix(1.1, P(0, 3))},
      {"mirror", KvGeMatrix2d::mirrorMatrix(KvGeLine2d(P(0, 0), V(1, 1)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeOffsetCurve2d moved(original);
    moved.transformBy(c.matrix);
    for (const double t : {0.3, 1.0, 2.4}) {
      P expected = original.evalPoint(t);
      expected.applyMatrix(c.matrix);
      expectNear(moved.evalPoint(t), expected, 1e-11);
    }
  }
  expectNear(arc.evalPoint(1.0), KvGeCircArc2d(P(1, 2), 3.0, 0.2, 2.5).evalPoint(1.0), 0.0);
  KvGeOffsetCurve2d uneven(original);
  KvGeMatrix2d stretch;
  stretch.entry[0][0] = 2.0;
  EXPECT_EQ(errorRaisedBy([&] { uneven.transformBy(stretch); }), eNotApplicable);
  EXPECT_TRUE(uneven.isEqualTo(original));

  KvGeOffsetCurve2d reversed(original);
  reversed.reverseParam();
  EXPECT_TRUE(reversed.isParamReversed());
  KvGeParamInterval range;
  reversed.getInterval(range);
  for (int i = 0; i <= 6; ++i) {
    const P p =
        reversed.evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * i / 6);
    // Within the spacing of the samples (speed 2.5 over steps of 2.3 / 20000).
    EXPECT_NEAR(sampledDistance(original, p, 0.2, 2.5), 0.0, 2.5 * 2.3 / 20000);
  }
  reversed.reverseParam();
  EXPECT_FALSE(reversed.isParamReversed());
}

TEST(KvGeOffsetCurve2d, BaseDistanceAndMatrixAreExchanged) {
  KvGeLineSeg2d first(P(0, 0), P(4, 0));
  KvGeOffsetCurve2d offset(first, 1.0, false);
  expectNear(offset.evalPoint(0.5), P(2, 1));
  // A referenced base: the caller's later change shows.
  KvGeLineSeg2d second(P(0, 0), P(0, 4));
  offset.setBaseCurve(second, false);
  EXPECT_EQ(offset.baseCurve(), &second);
  second.set(P(0, 0), P(0, 8));
  expectNear(offset.evalPoint(0.5), P(-1, 4));
  // An owned copy: the caller's later change does not.
  offset.setBaseCurve(second, true);
  EXPECT_NE(offset.baseCurve(), &second);
  second.set(P(0, 0), P(0, 2));
  expectNear(offset.evalPoint(0.5), P(-1, 4));
  // The held copy handed back, with and without a copy, stays usable.
  offset.setBaseCurve(*offset.baseCurve(), true);
  expectNear(offset.evalPoint(0.5), P(-1, 4));
  offset.setBaseCurve(*offset.baseCurve(), false);
  expectNear(offset.evalPoint(0.5), P(-1, 4));
  // The interval is left as it was: a longer base is still read over [0, 1].
  const KvGeCircArc2d circle(P(0, 0), 2.0);
  offset.setBaseCurve(circle, true);
  const KvGeParamInterval range = kvgecurvetest::rangeOf(offset);
  EXPECT_EQ(range.lowerBound, 0.0);
  EXPECT_EQ(range.upperBound, 1.0);
  offset.setOffsetDistance(-0.5);
  EXPECT_EQ(offset.offsetDistance(), -0.5);
  // A circle run counter-clockwise: a negative distance lies outside.
  for (double t : {0.0, 0.3, 1.0}) {
    const P p = offset.evalPoint(t);
    EXPECT_NEAR(std::hypot(p.x, p.y), 2.5, 1e-12);
  }
  // The matrix is kept and takes part in equality.
  const KvGeOffsetCurve2d same(offset);
  EXPECT_TRUE(same.isEqualTo(offset));
  const KvGeMatrix2d turn = KvGeMatrix2d::rotationMatrix(0.25);
  offset.setTransformation(turn);
  const KvGeMatrix2d kept = offset.getTransformation();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(kept.entry[r][c], turn.entry[r][c]);
  EXPECT_FALSE(same.isEqualTo(offset));
}

// The form in space is a 3D offset curve about the z axis with every field carried over.
TEST(KvGeOffsetCurve2d, LiftsIntoA3dOffsetCurve) {
  const KvGeEllipArc2d base(P(1, -1), V(1, 1), V(-1, 1), 3.0, 1.5, 0.2, 4.0);
  KvGeOffsetCurve2d offset(base, -0.4, true);
  offset.setInterval(KvGeParamInterval(0.5, 3.5));
  KvGeMatrix2d m = KvGeMatrix2d::rotationMatrix(0.3);
  m.entry[0][2] = 5;
  m.entry[1][2] = -2;
  offset.setTransformation(m);
  offset.setParamReversed(true);
  EXPECT_TRUE(offset.paramReversed());

  std::unique_ptr<KvGeCurve3d> lifted(offset.makeEmbedded3dCurve());
  ASSERT_NE(lifted, nullptr);
  ASSERT_EQ(lifted->kind(), kOffsetCurve3d);
  const auto* held = lifted->implOfKind<KvGeOffsetCurve3dImpl>(kOffsetCurve3d);
  ASSERT_NE(held, nullptr);
  const KvGeOffsetCurve3dImpl& impl = *held;
  EXPECT_EQ(impl.offsetDistance(), -0.4);
  expectNear(impl.offsetNormal(), KvGeVector3d(0, 0, 1), 0);
  EXPECT_TRUE(impl.isParamReversed());
  EXPECT_TRUE(impl.ownsBaseCurve());
  KvGeParamInterval range;
  lifted->getInterval(range);
  EXPECT_EQ(range.lowerBound, 0.5);
  EXPECT_EQ(range.upperBound, 3.5);
  // The plane's matrix around an untouched z.
  const double expected[4][4] = {{m.entry[0][0], m.entry[0][1], 0, m.entry[0][2]},
                                 {m.entry[1][0], m.entry[1][1], 0, m.entry[1][2]},
                                 {0, 0, 1, 0},
                                 {m.entry[2][0], m.entry[2][1], 0, m.entry[2][2]}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(impl.transformMatrix().entry[r][c], expected[r][c]) << r << c;
  for (int i = 0; i <= 40; ++i) {
    const double t = 0.5 + 3.0 * i / 40;
    const P p = offset.evalPoint(t);
    const KvGePoint3d q = lifted->evalPoint(t);
    EXPECT_NEAR(q.x, p.x, 1e-12) << t;
    EXPECT_NEAR(q.y, p.y, 1e-12) << t;
    EXPECT_EQ(q.z, 0.0);
  }
  // The split runs on that form: two pieces on the offset curve meeting at the parameter.
  KvGeCurve2d* raw1 = nullptr;
  KvGeCurve2d* raw2 = nullptr;
  offset.getSplitCurves(2.0, raw1, raw2);
  const std::unique_ptr<KvGeCurve2d> piece1(raw1), piece2(raw2);
  ASSERT_NE(piece1, nullptr);
  ASSERT_NE(piece2, nullptr);
  const KvGeParamInterval range1 = kvgecurvetest::rangeOf(*piece1);
  const KvGeParamInterval range2 = kvgecurvetest::rangeOf(*piece2);
  expectNear(piece1->evalPoint(range1.lowerBound), offset.evalPoint(0.5), 1e-12);
  expectNear(piece1->evalPoint(range1.upperBound), offset.evalPoint(2.0), 1e-12);
  expectNear(piece2->evalPoint(range2.lowerBound), offset.evalPoint(2.0), 1e-12);
  expectNear(piece2->evalPoint(range2.upperBound), offset.evalPoint(3.5), 1e-12);
  for (double t : {0.7, 1.4, 1.9})
    expectNear(piece1->evalPoint(t), offset.evalPoint(t), 1e-12);

  // The flag is a field of its own: evaluation does not read it, equality does.
  KvGeOffsetCurve2d plain(offset);
  plain.setParamReversed(false);
  EXPECT_FALSE(plain.isEqualTo(offset));
  expectNear(plain.evalPoint(2.0), offset.evalPoint(2.0), 0);
}

TEST(KvGeOffsetCurve2d, ConvertsIntoA3dOffsetCurveOnly) {
  const KvGeLineSeg2d base(P(0, 0), P(2, 0));
  const KvGeOffsetCurve2dImpl offset(base, 1.0, false);
  const KvGeLineSeg3d otherBase(KvGePoint3d(0, 0, 5), KvGePoint3d(1, 1, 5));
  KvGeOffsetCurve3dImpl target(otherBase, KvGeVector3d(1, 0, 0), 7.0, false);
  offset.convertTo3d(target);
  EXPECT_EQ(target.offsetDistance(), 1.0);
  EXPECT_TRUE(target.ownsBaseCurve());
  const KvGePoint3d q = target.evalPoint(0.5);
  EXPECT_NEAR(q.x, 1.0, 1e-12);
  EXPECT_NEAR(q.y, 1.0, 1e-12);
  EXPECT_NEAR(q.z, 0.0, 1e-12);
  KvGeLineSeg3dImpl segment;
  EXPECT_EQ(errorRaisedBy([&] { offset.convertTo3d(segment); }), eNotThatKindOfClass);
}

}  // namespace kvgeoffsetcurve2dtest
