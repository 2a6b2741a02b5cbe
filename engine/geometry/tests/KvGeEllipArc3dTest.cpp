#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeAngle.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipArc3dImpl.h"
#include "KvGeExtents3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvTestSupport.h"

namespace kvgeelliparc3dtest {

using namespace kvgecurvetest;

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

struct EllipseCase {
  P center;
  V major, minor;
  double majorRadius, minorRadius, start, end;
};
// Tilted planes, partial and full, the minor axis on either side of the major one.
const EllipseCase kEllipses[] = {
    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2, 1, 0, 2 * kPi},
    {{1, 2, 3}, {1, 1, 0}, {-1, 1, 1}, 3, 0.5, 0.4, 2.5},
    {{-2, 0, 1}, {0, 0, 1}, {1, 0, 0}, 1.5, 1.2, -2.0, 3.0},
    {{0, 0, 5}, {1, 2, 2}, {2, -2, 1}, 4, 1, 3.0, 6.0},
};

KvGeEllipArc3d makeEllipse(const EllipseCase& c) {
  return KvGeEllipArc3d(c.center, c.major, c.minor, c.majorRadius, c.minorRadius, c.start, c.end);
}

// A shear in the plane of the first case: the axes stop being perpendicular.
KvGeMatrix3d shear() {
  KvGeMatrix3d m;
  m.entry[0][1] = 0.6;
  return m;
}

}  // namespace

TEST(KvGeEllipArc3d, DefaultIsTheUnitCircle) {
  const KvGeEllipArc3d arc;
  EXPECT_EQ(arc.kind(), kEllipArc3d);
  EXPECT_TRUE(arc.isOfKind(kCurve3d));
  EXPECT_EQ(arc.majorRadius(), 1.0);
  EXPECT_EQ(arc.minorRadius(), 1.0);
  EXPECT_TRUE(arc.isCircleShaped());
  expectNear(arc.evalPoint(kPi / 2), {0, 1, 0});
}

TEST(KvGeEllipArc3d, NegativeRadiiTurnTheirAxes) {
  const KvGeEllipArc3d arc(P{}, V{2, 0, 0}, V{0, 1, 0}, -2, 1);
  EXPECT_EQ(arc.majorRadius(), 2.0);
  expectNear(arc.majorAxis(), {-1, 0, 0});
  expectNear(arc.evalPoint(0), {-2, 0, 0});
}

TEST(KvGeEllipArc3d, EvaluationMatchesItsDefinitionAndDifferences) {
  for (const EllipseCase& c : kEllipses) {
    const KvGeEllipArc3d arc = makeEllipse(c);
    const V x = c.major.unitCopy(), y = c.minor.unitCopy();
    for (double t = c.start; t <= c.end; t += 0.29) {
      V d[3];
      const P expected =
          c.center + x * (c.majorRadius * std::cos(t)) + y * (c.minorRadius * std::sin(t));
      expectNear(arc.evaluate(t, 3, d), expected, 1e-12);
      expectNear(d[0], differenceQuotient(arc, t), 1e-8);
      expectNear(d[1], (c.center - expected) * 1.0, 1e-12);
      expectNear(d[2], d[0] * -1.0, 1e-12);
    }
    KvArray<V> many;
    arc.evaluate(c.start, 5, many);
    EXPECT_EQ(many.length(), 3);  // never more than three derivatives
  }
}

TEST(KvGeEllipArc3d, ParameterOfPointsAlsoOnConjugateAxes) {
  const KvGeEllipArc3d plain(P{}, V{1, 0, 0}, V{0, 1, 0}, 2, 1);
  EXPECT_NEAR(plain.parameterOf(P{0, 1, 0}), kPi / 2, 1e-15);
  KvGeEllipArc3d sheared = plain;
  sheared.transformBy(shear());
  EXPECT_GT(std::fabs(sheared.majorAxis().dotProduct(sheared.minorAxis())), 0.1);
  for (const KvGeEllipArc3d* arc : {static_cast<const KvGeEllipArc3d*>(&plain), static_cast<const KvGeEllipArc3d*>(&sheared)}) {
    for (double t = 0.1; t < 2 * kPi; t += 0.3) {
      const P p = arc->evalPoint(t);
      EXPECT_NEAR(arc->parameterOf(p), t, 1e-12);
      double param = 0;
      EXPECT_TRUE(arc->isOn(p, param));
      EXPECT_NEAR(param, t, 1e-12);
      EXPECT_FALSE(arc->isOn(p + V{0, 0, 1e-6}));
      EXPECT_FALSE(arc->isOn(P{p.x * 1.01, p.y * 1.01, 0}));
    }
  }
}

TEST(KvGeEllipArc3d, NearestPointIsTheNearestOfTheArc) {
  for (const EllipseCase& c : kEllipses) {
    const KvGeEllipArc3d arc = makeEllipse(c);
    const V n = arc.normal();
    for (double a = -2.0; a <= 8.0; a += 0.55) {
      for (double scale : {0.2, 0.9, 1.6}) {
        const P p = c.center + arc.majorAxis() * (scale * c.majorRadius * std::cos(a)) +
                    arc.minorAxis() * (scale * c.minorRadius * std::sin(a)) + n * (scale - 0.9);
        double param = 0;
        const P nearest = arc.closestPointTo(p, param, nullptr);
        EXPECT_GE(param, c.start - 1e-12);
        EXPECT_LE(param, c.end + 1e-12);
        SCOPED_TRACE(testing::Message() << a << " " << scale << " " << c.majorRadius);
        expectNearest(arc, p, nearest, c.start, c.end, c.majorRadius);
      }
    }
  }
}

TEST(KvGeEllipArc3d, LengthByClosedFormOrQuadrature) {
  const KvGeEllipArc3d circle;
  EXPECT_NEAR(circle.length(), 2 * kPi, 1e-15);
  const KvGeEllipArc3d ellipse(P{}, V{1, 0, 0}, V{0, 1, 0}, 2, 1);
  // The complete elliptic integral: 4 a E(1 - b^2/a^2) for a = 2, b = 1.
  EXPECT_NEAR(ellipse.length(), 9.688448220547675, 1e-9);
  EXPECT_NEAR(ellipse.length(2.0, 0.5), ellipse.length(0.5, 2.0), 0);
  for (const EllipseCase& c : kEllipses) {
    const KvGeEllipArc3d arc = makeEllipse(c);
    // Against the polyline of a dense sampling.
    double polyline = 0;
    P previous = arc.evalPoint(c.start);
    const int n = 200000;
    for (int i = 1; i <= n; ++i) {
      const P p = arc.evalPoint(c.start + (c.end - c.start) * i / n);
      polyline += p.distanceTo(previous);
      previous = p;
    }
    EXPECT_NEAR(arc.length(), polyline, 1e-8);
    const double middle = arc.paramAtLength(c.start, 0.5 * arc.length());
    // paramAtLength walks chords of at most a thousandth of a turn.
    EXPECT_NEAR(arc.length(c.start, middle), 0.5 * arc.length(), 1e-4);
  }
}

TEST(KvGeEllipArc3d, SampleCountsFollowTheDeviation) {
  struct Case {
    double majorRadius, minorRadius, from, to, deviation;
    int32_t points;
  };
  const Case cases[] = {
      {1, 1, 0, 2 * kPi, 0, 34},        // 33 steps of pi/16
      {1, 1, 0, 2 * kPi, 1e-7, 1001},   // 1000 steps of 2pi/1000
      {1, 1, 0, 4 * kPi, 1e-7, 1501},   // at most 1500 steps
      {0, 0, 0, 2 * kPi, 0.1, 33},      // 32 steps without a radius
  };
  for (const Case& c : cases) {
    const KvGeEllipArc3d arc(P{}, V{1, 0, 0}, V{0, 1, 0}, c.majorRadius, c.minorRadius);
    KvArray<P> points;
    KvArray<double> params;
    arc.getSamplePoints(c.from, c.to, c.deviation, points, &params);
    EXPECT_EQ(points.length(), c.points);
    for (int32_t i = 0; i < points.length(); ++i)
      expectNear(points[i], arc.evalPoint(params[i]), 1e-11);
  }
}

TEST(KvGeEllipArc3d, ExtentsAreTheTightBoxOfTheArc) {
  for (const EllipseCase& c : kEllipses) {
    const KvGeEllipArc3d arc = makeEllipse(c);
    const KvGeExtents3d box = arc.calcExtents();
    const KvGeExtents3d sampled = sampledBox(arc, c.start, c.end);
    expectNear(box.minPoint, sampled.minPoint, 1e-8);
    expectNear(box.maxPoint, sampled.maxPoint, 1e-8);
  }
  KvGeEllipArc3d sheared(P{}, V{1, 0, 0}, V{0, 1, 0}, 2, 1, 0.5, 4.0);
  sheared.transformBy(shear());
  const KvGeExtents3d box = sheared.calcExtents();
  const KvGeExtents3d sampled = sampledBox(sheared, 0.5, 4.0);
  expectNear(box.minPoint, sampled.minPoint, 1e-8);
  expectNear(box.maxPoint, sampled.maxPoint, 1e-8);
}

TEST(KvGeEllipArc3d, TransformsMoveItsPoints) {
  const KvGeMatrix3d moves[] = {
      KvGeMatrix3d::rotationMatrix(0.8, V{0, 1, 1}, P{1, 0, 0}),
      KvGeMatrix3d::uniformScaleMatrix(0.5, P{2, 2, 2}),
      shear(),
  };
  for (const KvGeMatrix3d& m : moves) {
    for (const EllipseCase& c : kEllipses) {
      const KvGeEllipArc3d before = makeEllipse(c);
      KvGeEllipArc3d arc = before;
      arc.transformBy(m);
      for (double t = c.start; t <= c.end; t += 0.4) {
        P expected = before.evalPoint(t);
        expectNear(arc.evalPoint(t), expected.applyMatrix(m), 1e-11);
      }
    }
  }
}

TEST(KvGeEllipArc3d, ReverseSplitAndDegenerateForms) {
  for (const EllipseCase& c : kEllipses) {
    const KvGeEllipArc3d before = makeEllipse(c);
    KvGeEllipArc3d arc = before;
    arc.reverseParam();
    for (double t = c.start; t <= c.end; t += 0.3)
      expectNear(arc.evalPoint(c.start + c.end - t), before.evalPoint(t), 1e-12);
    KvGeCurve3d* a = nullptr;
    KvGeCurve3d* b = nullptr;
    const double at = 0.5 * (c.start + c.end);
    before.getSplitCurves(at, a, b);
    std::unique_ptr<KvGeCurve3d> first(a), second(b);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->kind(), kEllipArc3d);
    P end, start;
    ASSERT_TRUE(first->hasEndPoint(end) && second->hasStartPoint(start));
    expectNear(end, before.evalPoint(at));
    expectNear(start, before.evalPoint(at));
  }
  int32_t type = -1;
  EXPECT_TRUE(KvGeEllipArc3d(P{}, V{1, 0, 0}, V{0, 1, 0}, 2, 0, 0, 1).isDegenerate(type));
  EXPECT_EQ(type, kLineSeg3d);
  EXPECT_TRUE(KvGeEllipArc3d(P{}, V{1, 0, 0}, V{0, 1, 0}, 2, 1, 1, 1).isDegenerate(type));
  EXPECT_EQ(type, kPosition3d);
  EXPECT_FALSE(KvGeEllipArc3d(P{}, V{1, 0, 0}, V{0, 1, 0}, 2, 1).isDegenerate(type));
}

}  // namespace kvgeelliparc3dtest

namespace kvgeelliparc3dtest {

namespace {

// The signed area between the piece from `from` to `to` and its chord: the fan of a fine polygon
// about the first point, measured along the unit normal.
double ellipArc3dFanArea(const KvGeCurve3d& curve, const V& unitNormal, double from, double to) {
  constexpr int kSteps = 20000;
  const P first = curve.evalPoint(from);
  double sum = 0.0;
  P previous = first;
  for (int i = 1; i <= kSteps; ++i) {
    const P next = curve.evalPoint(from + (to - from) * i / kSteps);
    sum += (previous - first).cross(next - first).dotProduct(unitNormal);
    previous = next;
  }
  return 0.5 * sum;
}

}  // namespace

TEST(KvGeEllipArc3d, AreaBetweenArcAndChordInClosedForm) {
  struct Piece {
    double from, to;
  };
  const Piece pieces[] = {{0.0, 2 * kPi}, {0.4, 2.5}, {2.5, 0.4}, {-2.0, 3.0}, {1.0, 1.0},
                          {3.0, 3.0 + 2 * kPi}};
  std::vector<std::unique_ptr<KvGeCurve3d>> arcs;
  std::vector<V> normals;
  for (const EllipseCase& c : kEllipses) {
    auto arc = std::make_unique<KvGeEllipArc3d>(makeEllipse(c));
    normals.push_back(arc->majorAxis().cross(arc->minorAxis()));
    arcs.push_back(std::move(arc));
  }
  {
    auto circle = std::make_unique<KvGeCircArc3d>(P{1, -1, 2}, V{1, 2, -2}, V{2, -1, 0}, 1.5,
                                                  0.2, 4.0);
    normals.push_back(circle->normal());
    arcs.push_back(std::move(circle));
  }
  for (size_t k = 0; k < arcs.size(); ++k) {
    const V n = normals[k] * (1.0 / normals[k].length());
    for (const Piece& piece : pieces) {
      double value = -1.0;
      ASSERT_TRUE(arcs[k]->area(piece.from, piece.to, value)) << k;
      // Equal parameters stand for the whole arc.
      KvGeParamInterval whole;
      arcs[k]->getInterval(whole);
      const bool all = piece.from == piece.to;
      const double expected = ellipArc3dFanArea(*arcs[k], n, all ? whole.lowerBound : piece.from,
                                                all ? whole.upperBound : piece.to);
      EXPECT_NEAR(value, expected, 1e-7 * (1.0 + std::fabs(expected)))
          << k << " " << piece.from << " " << piece.to;
    }
  }
  // The unit circle over a whole turn holds pi; more than a turn is refused, value untouched.
  const KvGeEllipArc3d unit;
  double value = 0.0;
  ASSERT_TRUE(unit.area(0.0, 2 * kPi, value));
  EXPECT_NEAR(value, kPi, 1e-15);
  for (const Piece& beyond : {Piece{0.0, 7.0}, Piece{7.0, 0.0}, Piece{0.0, std::nan("")}}) {
    value = 42.0;
    EXPECT_FALSE(unit.area(beyond.from, beyond.to, value));
    EXPECT_EQ(value, 42.0);
  }
}

}  // namespace kvgeelliparc3dtest

namespace kvgeelliparc3dtest {

namespace {

// |a z^2 + b z + c| for z = re + i im, against the size of the terms.
double ellipArc3dQuadraticResidual(double a, double b, double c, double re, double im) {
  const double realPart = a * (re * re - im * im) + b * re + c;
  const double imagPart = a * 2.0 * re * im + b * im;
  const double scale = std::fabs(a) * (re * re + im * im) + std::fabs(b) * std::hypot(re, im) +
                       std::fabs(c) + 1e-300;
  return std::hypot(realPart, imagPart) / scale;
}

}  // namespace

TEST(KvGeEllipArc3d, QuadraticSolutionKinds) {
  struct Case {
    double a, b, c;
    int32_t kind;
    double r0, r1;  // checked when the kind writes them
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {1, -3, 2, 2, 2, 1},       {1, 2, 5, 0, -1, 2},         {0, 0, 0, -3, 0, 0},
      {0, 0, 4, -2, 0, 0},       {0, 2, -3, -1, 1.5, 0},      {1, -4, 4, 1, 2, 2},
      {-2, 0, 8, 2, 2, -2},      {2, 3, 0, 2, -1.5, 0},       {nan, 1, 1, -2, 0, 0},
      {1, INFINITY, 1, -2, 0, 0},
  };
  for (const Case& c : cases) {
    double roots[2] = {17.0, 17.0};
    EXPECT_EQ(kvgeSolveQuadratic(c.a, c.b, c.c, roots), c.kind) << c.a << " " << c.b << " " << c.c;
    const int32_t written = c.kind == -1 ? 1 : (c.kind >= 0 ? 2 : 0);
    if (written >= 1) EXPECT_DOUBLE_EQ(roots[0], c.r0);
    if (written == 2) EXPECT_DOUBLE_EQ(roots[1], c.r1);
    if (written == 0) EXPECT_EQ(roots[0], 17.0);
  }
  // Seeded random quadratics, wide in scale: every answer satisfies its equation.
  std::mt19937 random(20270101);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-6, 6);
  for (int trial = 0; trial < 2000; ++trial) {
    const double a = mantissa(random) * std::pow(10.0, exponent(random));
    const double b = mantissa(random) * std::pow(10.0, exponent(random));
    const double c = mantissa(random) * std::pow(10.0, exponent(random));
    double roots[2];
    const int32_t kind = kvgeSolveQuadratic(a, b, c, roots);
    ASSERT_EQ(kind, b * b - 4 * a * c > 0 ? 2 : 0) << trial;
    if (kind == 2) {
      EXPECT_LT(ellipArc3dQuadraticResidual(a, b, c, roots[0], 0.0), 1e-12) << trial;
      EXPECT_LT(ellipArc3dQuadraticResidual(a, b, c, roots[1], 0.0), 1e-12) << trial;
    } else {
      EXPECT_LT(ellipArc3dQuadraticResidual(a, b, c, roots[0], roots[1]), 1e-12) << trial;
    }
  }
}

}  // namespace kvgeelliparc3dtest

namespace kvgeelliparc3dtest {

TEST(KvGeEllipArc3d, JoinsTheArcThatFollowsOnTheSameEllipse) {
  const P c(1, -2, 3);
  const V x(1, 0, 0), y(0, 1, 0);
  const KvGeEllipArc3d first(c, x, y, 2.0, 1.0, 0.0, kPi / 2);
  struct Case {
    const char* what;
    KvGeEllipArc3d other;
    bool joins;
    double end;  // the joined end parameter
  };
  const Case cases[] = {
      {"next quarter", KvGeEllipArc3d(c, x, y, 2.0, 1.0, kPi / 2, kPi), true, kPi},
      // The same ellipse named with its axes exchanged: the other's angle 0 is this one's pi/2.
      {"axes exchanged", KvGeEllipArc3d(c, y, -x, 1.0, 2.0, 0.0, 2.0), true, kPi / 2 + 2.0},
      {"closing the ring", KvGeEllipArc3d(c, x, y, 2.0, 1.0, kPi / 2, 2 * kPi), true, 2 * kPi},
      {"other centre", KvGeEllipArc3d(c + V(0, 0, 1), x, y, 2.0, 1.0, kPi / 2, kPi), false, 0},
      {"other sense", KvGeEllipArc3d(c, -x, y, 2.0, 1.0, kPi / 2, kPi), false, 0},
      {"not from the end", KvGeEllipArc3d(c, x, y, 2.0, 1.0, 2.0, 3.0), false, 0},
      {"other radii", KvGeEllipArc3d(c, x, y, 3.0, 1.0, kPi / 2, kPi), false, 0},
      {"running back over it", KvGeEllipArc3d(c, x, y, 2.0, 1.0, kPi / 2, 2 * kPi + 0.5), false,
       0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    KvGeEllipArc3d joined(first);
    const KvResult code = errorRaisedBy([&] { joined.joinWith(k.other); });
    if (!k.joins) {
      EXPECT_EQ(code, eInvalidInput);
      EXPECT_TRUE(joined.isEqualTo(first));
      continue;
    }
    ASSERT_EQ(code, eOk);
    KvGeParamInterval range;
    joined.getInterval(range);
    EXPECT_NEAR(range.lowerBound, 0.0, 1e-15);
    EXPECT_NEAR(range.upperBound, k.end, 1e-14);
    // Both arcs' points are the joined arc's, its ends the first's start and the other's end.
    P start, end, otherEnd;
    expectNear(joined.pointAtStart(start), first.pointAtStart(start), 1e-12);
    expectNear(joined.pointAtEnd(end), k.other.pointAtEnd(otherEnd), 1e-12);
    KvGeParamInterval otherRange;
    k.other.getInterval(otherRange);
    for (int i = 0; i <= 4; ++i) {
      const double span = otherRange.upperBound - otherRange.lowerBound;
      const double t = otherRange.lowerBound + span * i / 4;
      EXPECT_TRUE(joined.isOn(k.other.evalPoint(t), KvGeTolerance{1e-9, 1e-9})) << i;
    }
  }
  // A closed arc joined by more stays one full turn.
  KvGeEllipArc3d ring(c, x, y, 2.0, 1.0, 0.0, 2 * kPi);
  ring.joinWith(KvGeEllipArc3d(c, x, y, 2.0, 1.0, 0.0, 1.0));
  KvGeParamInterval range;
  ring.getInterval(range);
  EXPECT_NEAR(range.upperBound - range.lowerBound, 2 * kPi, 1e-14);
}

}  // namespace kvgeelliparc3dtest

namespace kvgeelliparc3dtest {

namespace {

template <class F>
KvResult spaceArcResultOf(F&& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

void expectBox(const KvGeExtents3d& box, const P& lo, const P& hi) {
  expectNear(box.minPoint, lo, 1e-12);
  expectNear(box.maxPoint, hi, 1e-12);
}

}  // namespace

TEST(KvGeSpaceArcs, EndAnglesRiseByWholeTurnsToTheStart) {
  const double turn = 6.283185307179586;
  const struct {
    double start, end, expected;
  } cases[] = {
      {1, 1, 1},
      {3, 1, 1 + turn},
      {turn + 1, 1, turn + 1},
      {2 * turn, 0, 2 * turn},  // a whole number of turns adds exactly those
      {0.5, 9, 9},              // an end above the start stays
      {10, -1, -1 + 2 * turn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.end);
    EXPECT_NEAR(kvgeNormalizeEndAngle(c.start, c.end), c.expected, 1e-14);
  }
}

TEST(KvGeSpaceArcs, GeomExtentsAreTheArcsBoxAlone) {
  // The output held a far box: the result must not include it.
  const KvGeExtents3d far(P(100, 100, 100), P(101, 101, 101));
  KvGeExtents3d box = far;
  const KvGeCircArc3d circle(P(1, 2, 3), V(0, 0, 1), 2.0);
  expectBox(circle.geomExtents(box), P(-1, 0, 3), P(3, 4, 3));
  box = far;
  const KvGeCircArc3d point(P(1, 2, 3), V(0, 0, 1), V(1, 0, 0), 1e-11, 0.0, kPi);
  expectBox(point.geomExtents(box), P(1, 2, 3), P(1, 2, 3));
  box = far;
  // The upper half of an ellipse of radii 3 and 1 in the xy plane.
  const KvGeEllipArc3d half(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 3.0, 1.0, 0.0, kPi);
  expectBox(half.geomExtents(box), P(-3, 0, 0), P(3, 1, 0));
  box = far;
  const KvGeEllipArc3d whole(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 3.0, 1.0);
  expectBox(whole.geomExtents(box), P(-3, -1, 0), P(3, 1, 0));
}

TEST(KvGeSpaceArcs, AxesMadePerpendicularOnlyWhenTheySpanAPlane) {
  // Ordered perpendicular axes: nothing changes, to the bit.
  KvGeEllipArc3d ordered(P(1, 1, 0), V(1, 0, 0), V(0, 1, 0), 3.0, 1.0, 0.5, 2.0);
  const KvGeEllipArc3d before(ordered);
  KvGe::ErrorCondition status = KvGe::kDegenerateGeometry;
  ordered.makeAxesPerpendicular(kvgeDefaultTolerance, status);
  EXPECT_EQ(status, KvGe::kOk);
  EXPECT_TRUE(ordered.isEqualTo(before, KvGeTolerance{0.0, 0.0}));
  EXPECT_EQ(ordered.startAngle(), before.startAngle());
  EXPECT_EQ(ordered.majorRadius(), before.majorRadius());

  // Conjugate axes of a circle of radius 2 sheared: the curve's points stay on it.
  KvGeEllipArc3d sheared(P(0, 0, 0), V(1, 0, 0), V(1, 1, 0).unitCopy(), 2.0, 2.0);
  const KvGeEllipArc3d shearedBefore(sheared);
  sheared.makeAxesPerpendicular(kvgeDefaultTolerance, status);
  EXPECT_EQ(status, KvGe::kOk);
  EXPECT_NEAR(sheared.majorAxis().dotProduct(sheared.minorAxis()), 0.0, 1e-12);
  for (int i = 0; i < 8; ++i)
    EXPECT_TRUE(sheared.isOn(shearedBefore.evalPoint(i * kPi / 4), KvGeTolerance{1e-9, 1e-9})) << i;

  // Parallel axes span no plane: status 13 and nothing changed; the plain form raises.
  KvGeEllipArc3d flat(P(0, 0, 0), V(1, 0, 0), V(1, 0, 0), 2.0, 1.0);
  const KvGeEllipArc3d flatBefore(flat);
  flat.makeAxesPerpendicular(kvgeDefaultTolerance, status);
  EXPECT_EQ(status, KvGe::kDegenerateGeometry);
  EXPECT_TRUE(flat.isEqualTo(flatBefore, KvGeTolerance{0.0, 0.0}));
  EXPECT_EQ(spaceArcResultOf([&] { flat.makeAxesPerpendicular(); }), eDegenerateGeometry);
}

}  // namespace kvgeelliparc3dtest

namespace kvgeelliparc3dtest {

TEST(KvGeSpaceArcs, ArcsMeetCurvesAndPlanesInTheirPoints) {
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeCircArc3d upperHalf(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, 0.0, kPi);
  const KvGeEllipArc3d ellipse(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 2.0, 1.0);
  const KvGeLineSeg3d acrossX(P(-3, 0, 0), P(3, 0, 0));
  const KvGeLineSeg3d acrossY(P(0, -3, 0), P(0, 3, 0));
  const KvGeLineSeg3d short_(P(0, 0, 0), P(0.2, 0, 0));
  const KvGeLineSeg3d throughPlane(P(0, 1, -2), P(0, 1, 2));
  const KvGeLineSeg3d tangentAtTop(P(-3, 1, 0), P(3, 1, 0));
  const KvGeLine3d majorLine(P(5, 0, 0), V(-1, 0, 0));
  const KvGeLine3d beside(P(0, 1.5, 0), V(1, 0, 0));
  const KvGePlane atHalfX(P(0.5, 0, 0), V(1, 0, 0));
  const KvGePlane atHalfY(P(0, 0.5, 0), V(0, 1, 0));
  const KvGePlane above(P(0, 0, 1), V(0, 0, 1));
  const double h = std::sqrt(0.75), w = std::sqrt(3.0);
  const struct {
    const char* name;
    std::function<bool(int32_t&, P&, P&)> meet;
    std::vector<P> points;
  } cases[] = {
      {"circle and segment",
       [&](int32_t& n, P& a, P& b) {
         return circle.intersectWith(static_cast<const KvGeCurve3d&>(acrossX), n, a, b);
       },
       {P(-1, 0, 0), P(1, 0, 0)}},
      {"half circle and segment through its ends",
       [&](int32_t& n, P& a, P& b) {
         return upperHalf.intersectWith(static_cast<const KvGeCurve3d&>(acrossX), n, a, b);
       },
       {P(-1, 0, 0), P(1, 0, 0)}},
      {"half circle and the segment it crosses once",
       [&](int32_t& n, P& a, P& b) {
         return upperHalf.intersectWith(static_cast<const KvGeCurve3d&>(acrossY), n, a, b);
       },
       {P(0, 1, 0)}},
      {"circle and a segment inside it",
       [&](int32_t& n, P& a, P& b) {
         return circle.intersectWith(static_cast<const KvGeCurve3d&>(short_), n, a, b);
       },
       {}},
      {"circle and plane",
       [&](int32_t& n, P& a, P& b) { return circle.intersectWith(atHalfX, n, a, b); },
       {P(0.5, -h, 0), P(0.5, h, 0)}},
      {"circle and a plane it misses",
       [&](int32_t& n, P& a, P& b) { return circle.intersectWith(above, n, a, b); },
       {}},
      {"ellipse and segment",
       [&](int32_t& n, P& a, P& b) { return ellipse.intersectWith(acrossY, n, a, b); },
       {P(0, -1, 0), P(0, 1, 0)}},
      // The linear form: a line through the plane meets it once, a tangent line at its vertex,
      // an unbounded line along the major axis at both vertices, a line beside it not at all.
      {"ellipse and a line across its plane",
       [&](int32_t& n, P& a, P& b) { return ellipse.intersectWith(throughPlane, n, a, b); },
       {P(0, 1, 0)}},
      {"ellipse and its tangent at the minor vertex",
       [&](int32_t& n, P& a, P& b) { return ellipse.intersectWith(tangentAtTop, n, a, b); },
       {P(0, 1, 0)}},
      {"ellipse and the line of its major axis",
       [&](int32_t& n, P& a, P& b) { return ellipse.intersectWith(majorLine, n, a, b); },
       {P(-2, 0, 0), P(2, 0, 0)}},
      {"ellipse and a line beside it",
       [&](int32_t& n, P& a, P& b) { return ellipse.intersectWith(beside, n, a, b); },
       {}},
      {"ellipse and plane",
       [&](int32_t& n, P& a, P& b) { return ellipse.intersectWith(atHalfY, n, a, b); },
       {P(-w, 0.5, 0), P(w, 0.5, 0)}},
      {"ellipse and a plane it misses",
       [&](int32_t& n, P& a, P& b) { return ellipse.intersectWith(above, n, a, b); },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t count = -1;
    P p1(7, 7, 7), p2(7, 7, 7);
    EXPECT_EQ(c.meet(count, p1, p2), !c.points.empty());
    ASSERT_EQ(count, int32_t(c.points.size()));
    if (c.points.empty()) continue;
    // In either order.
    std::vector<P> found = {p1};
    if (count == 2) found.push_back(p2);
    for (const P& expected : c.points) {
      bool seen = false;
      for (const P& p : found)
        seen = seen || p.distanceTo(expected) < 1e-8;
      EXPECT_TRUE(seen) << expected.x << " " << expected.y << " " << expected.z;
    }
  }
}

}  // namespace kvgeelliparc3dtest
