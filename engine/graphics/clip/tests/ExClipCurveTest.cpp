// Circles, arcs, elliptical arcs, lines and splines clipped in their own parameter space by planes and
// polygon prisms. Pieces are checked by walking the curve: a point of the curve away from every
// boundary lies in a piece exactly when the shapes keep it, tested point by point against the
// shapes' own definitions, and the curve of a piece runs over the same points.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ExClipChainGeometry.h"
#include "ExClipContext.h"
#include "ExClipSpace.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePolyline3d.h"

namespace exclipcurvetest {

using ExClip::ClipIntervalList;
using ExClip::ClipSpace;

struct P2 {
  double x, y;
};

int winding(const std::vector<P2>& p, P2 q) {
  int w = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const P2& a = p[i];
    const P2& b = p[(i + 1) % p.size()];
    const double side = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
    if (a.y <= q.y && b.y > q.y && side > 0) ++w;
    if (a.y > q.y && b.y <= q.y && side < 0) --w;
  }
  return w;
}

double distanceToRing(const std::vector<P2>& p, P2 q) {
  double best = HUGE_VAL;
  for (size_t i = 0; i < p.size(); ++i) {
    const P2& a = p[i];
    const P2& b = p[(i + 1) % p.size()];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / l2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    best = std::min(best, std::hypot(a.x + t * dx - q.x, a.y + t * dy - q.y));
  }
  return best;
}

// The shapes of one case: half-planes a x + b y + c >= 0 and at most one polygon prism along z.
struct Shapes {
  std::vector<std::array<double, 3>> halfPlanes;
  std::vector<P2> polygon;
  bool inverted = false;

  void attach(ClipSpace& space) const {
    for (const auto& h : halfPlanes) {
      ExClip::ClipPlane* plane = space.createPlane();
      ExClip::ShapePlane record;
      record.normal = KvGeVector3d(h[0], h[1], 0);
      record.offset = h[2];
      space.setPlane(plane, record);
      space.attachShape(plane);
    }
    if (!polygon.empty()) {
      std::vector<KvGePoint3d> pts;
      for (const P2& p : polygon)
        pts.emplace_back(p.x, p.y, 0.0);
      ExClip::ClipPoly* poly = space.createPoly();
      ExClip::PolygonDefinition def;
      def.count = static_cast<int32_t>(pts.size());
      def.points = pts.data();
      EXPECT_TRUE(space.setPoly(poly, def, inverted ? 1 : 0));
      space.attachShape(poly);
    }
  }
  // -1 too close to a boundary to say, else whether the point is kept.
  int keeps(const KvGePoint3d& p) const {
    bool kept = true;
    for (const auto& h : halfPlanes) {
      const double s = (h[0] * p.x + h[1] * p.y + h[2]) / std::hypot(h[0], h[1]);
      if (std::fabs(s) < 1e-7) return -1;
      kept = kept && s > 0;
    }
    if (!polygon.empty()) {
      if (distanceToRing(polygon, {p.x, p.y}) < 1e-7) return -1;
      kept = kept && ((winding(polygon, {p.x, p.y}) != 0) != inverted);
    }
    return kept ? 1 : 0;
  }
};

// Whether the parameter lies in a piece, a piece past the seam counting one period later.
bool inPieces(const ClipIntervalList& in, double t, double period) {
  for (const ExClip::ClipInterval* i = in.first; i; i = i->next) {
    const double lo = i->start ? i->start->parameter : -HUGE_VAL;
    const double hi = i->end ? i->end->parameter : HUGE_VAL;
    for (double u : {t, t + period})
      if (u >= lo && u <= hi) return true;
  }
  return false;
}

// A period below 0 takes a whole turn of an arc as closed; 0 is an open curve.
void expectCurvePieces(const KvGeCurve3d& curve, double lo, double hi, const Shapes& shapes,
                       const char* what, double period = -1.0) {
  ClipSpace space;
  shapes.attach(space);
  ClipIntervalList in;
  const bool made = space.clipCurve(curve, in);
  if (period < 0) period = std::fabs(hi - lo - 2 * M_PI) < 1e-12 ? 2 * M_PI : 0.0;
  const bool closed = period > 0;
  int checked = 0, kept = 0;
  for (int k = 0; k <= 2000; ++k) {
    const double t = lo + (hi - lo) * (k + 0.5) / 2001;
    const int want = shapes.keeps(curve.evalPoint(t));
    if (want < 0) continue;
    ASSERT_EQ(inPieces(in, t, period), want == 1) << what << " at t = " << t;
    ++checked;
    kept += want;
  }
  EXPECT_GT(checked, 1900) << what;
  // A whole curve kept or removed makes no pieces.
  if (kept == 0) EXPECT_TRUE(in.isEmpty()) << what;
  if (kept == checked) EXPECT_FALSE(made) << what;
  // Every piece's own curve runs from the curve's point at the piece's start to the one at its
  // end (across the seam too) and stays where the shapes keep the curve.
  for (const ExClip::ClipInterval* i = in.first; i; i = i->next) {
    std::unique_ptr<KvGeCurve3d> piece(ClipSpace::makeCurvePiece(curve, *i));
    if (!i->start || !i->end) continue;
    ASSERT_NE(piece, nullptr) << what;
    const double t0 = i->start->parameter, t1 = i->end->parameter;
    auto onCurve = [&](double t) {
      return curve.evalPoint(closed ? std::fmod(t - lo, period) + lo : t);
    };
    KvGeParamInterval own;
    piece->getInterval(own);
    ASSERT_TRUE(own.boundedBelow && own.boundedAbove) << what;
    EXPECT_NEAR(piece->evalPoint(own.lowerBound).distanceTo(onCurve(t0)), 0.0, 1e-9) << what;
    EXPECT_NEAR(piece->evalPoint(own.upperBound).distanceTo(onCurve(t1)), 0.0, 1e-9) << what;
    for (double f : {0.13, 0.37, 0.81}) {
      const KvGePoint3d p = piece->evalPoint(own.lowerBound + f * (own.upperBound - own.lowerBound));
      EXPECT_NE(shapes.keeps(p), 0) << what << " piece " << t0 << " to " << t1;
    }
  }
  space.releaseIntervals(in);
  space.reset(true);
}

const std::vector<P2> kSquare = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
const std::vector<P2> kEll = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};

TEST(ClipCurve, CirclesAndArcsAgainstPlanesAndPrisms) {
  struct Case {
    const char* what;
    KvGePoint3d centre;
    double radius, start, end;
    Shapes shapes;
  };
  const double full = 2 * M_PI;
  const Case cases[] = {
      {"circle, x <= 1", {0, 0, 0}, 2, 0, full, {{{-1, 0, 1}}, {}, false}},
      {"circle, x >= 1 (across the seam)", {0, 0, 0}, 2, 0, full, {{{1, 0, -1}}, {}, false}},
      {"circle, a band", {0, 0, 0}, 2, 0, full, {{{1, 0, 1}, {-1, 0, 1}}, {}, false}},
      {"circle over the corners of a square", {0, 0, 0}, 1.2, 0, full, {{}, kSquare, false}},
      {"circle round a square, inverted", {0, 0, 0}, 1.2, 0, full, {{}, kSquare, true}},
      {"circle wholly inside", {0, 0, 0}, 0.5, 0, full, {{}, kSquare, false}},
      {"circle wholly outside", {5, 5, 0}, 0.5, 0, full, {{}, kSquare, false}},
      {"circle crossing the square exactly at two corners", {2, 0, 0}, std::sqrt(2.0), 0, full,
       {{}, kSquare, false}},
      {"circle through the L's reflex corner", {4, 4, 0}, 3, 0, full, {{}, kEll, false}},
      {"arc through the L", {5, 5, 2}, 4.5, 0.4, 4.0, {{}, kEll, false}},
      {"arc against a plane and the L", {5, 5, 0}, 4.5, 1.0, 5.5, {{{0, 1, -3}}, kEll, false}},
      {"circle touching a plane", {0, 0, 0}, 2, 0, full, {{{1, 0, 2}}, {}, false}},
  };
  for (const Case& k : cases) {
    const KvGeCircArc3d arc(k.centre, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), k.radius,
                            k.start, k.end);
    expectCurvePieces(arc, k.start, k.end, k.shapes, k.what);
  }
}

TEST(ClipCurve, TiltedEllipsesAndLinesAgainstTheL) {
  const KvGeVector3d major = KvGeVector3d(1, 0.3, 0.4) * (1.0 / KvGeVector3d(1, 0.3, 0.4).length());
  const KvGeVector3d minor0(0, 1, -0.75);
  const KvGeVector3d minor = (minor0 - major * major.dotProduct(minor0)) *
                             (1.0 / (minor0 - major * major.dotProduct(minor0)).length());
  const KvGeEllipArc3d full(KvGePoint3d(4, 4, 1), major, minor, 6, 2.5);
  expectCurvePieces(full, 0, 2 * M_PI, {{}, kEll, false}, "tilted ellipse");
  expectCurvePieces(full, 0, 2 * M_PI, {{{0, -1, 6}}, kEll, true}, "tilted ellipse, inverted");
  const KvGeEllipArc3d part(KvGePoint3d(4, 4, 1), major, minor, 6, 2.5, 2.0, 5.0);
  expectCurvePieces(part, 2.0, 5.0, {{{1, 1, -6}}, kEll, false}, "elliptical arc");
  const KvGeLineSeg3d segment(KvGePoint3d(-3, 7, 0), KvGePoint3d(12, 2, 5));
  KvGeParamInterval range;
  segment.getInterval(range);
  expectCurvePieces(segment, range.lowerBound, range.upperBound, {{}, kEll, false}, "segment");
}

// Random arcs against random star-shaped prisms and planes.
TEST(ClipCurve, RandomArcsAgainstRandomStars) {
  std::mt19937 rng(6902);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), radius(0.5, 3.0);
  for (int round = 0; round < 30; ++round) {
    Shapes shapes;
    const int n = 5 + round % 9;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * (i + 0.3 * unit(rng)) / n;
      const double r = radius(rng);
      shapes.polygon.push_back({r * std::cos(a), r * std::sin(a)});
    }
    shapes.inverted = round % 3 == 0;
    if (round % 2) shapes.halfPlanes.push_back({unit(rng), unit(rng), unit(rng)});
    const double start = M_PI * unit(rng);
    const double sweep = round % 4 == 0 ? 2 * M_PI : M_PI * (1.0 + unit(rng));
    const KvGeCircArc3d arc(KvGePoint3d(unit(rng), unit(rng), 0), KvGeVector3d(0, 0, 1),
                            KvGeVector3d(1, 0, 0), radius(rng), start, start + sweep);
    KvGeParamInterval range;
    arc.getInterval(range);
    expectCurvePieces(arc, range.lowerBound, range.upperBound, shapes, "random arc");
  }
}

TEST(ClipCurve, KindsNotClippedInParameterSpaceAreLeftAlone) {
  ClipSpace space;
  Shapes{{{1, 0, 0}}, {}, false}.attach(space);
  KvArray<KvGePoint3d> pts;
  for (const KvGePoint3d& p : {KvGePoint3d(-1, 0, 0), KvGePoint3d(0, 1, 0), KvGePoint3d(1, 0, 0)})
    pts.append(p);
  const KvGePolyline3d polyline(pts);
  ClipIntervalList in;
  EXPECT_FALSE(space.clipCurve(polyline, in));
  EXPECT_TRUE(in.isEmpty());
  space.reset(true);
}

KvGeNurbCurve3d clampedSpline(int degree, const std::vector<KvGePoint3d>& pts,
                              const std::vector<double>* weights = nullptr) {
  const int n = static_cast<int>(pts.size());
  std::vector<double> knots;
  for (int i = 0; i <= degree; ++i) knots.push_back(0.0);
  for (int i = 1; i < n - degree; ++i) knots.push_back(double(i) / (n - degree));
  for (int i = 0; i <= degree; ++i) knots.push_back(1.0);
  return KvGeNurbCurve3d(degree, static_cast<int32_t>(knots.size()), knots.data(), n, pts.data(),
                         weights ? weights->data() : nullptr);
}

// A periodic cubic over [start, start + count], one knot per control point.
KvGeNurbCurve3d periodicSpline(const std::vector<KvGePoint3d>& pts, double start) {
  KvArray<double> k;
  for (size_t i = 0; i <= pts.size(); ++i) k.append(start + double(i));
  KvArray<KvGePoint3d> c;
  for (const KvGePoint3d& p : pts) c.append(p);
  return KvGeNurbCurve3d(3, KvGeKnotSequence(k, 1e-9), c, KvArray<double>(), true);
}

TEST(ClipCurve, SplinesAgainstPlanesAndPrisms) {
  struct Case {
    const char* what;
    int degree;
    std::vector<KvGePoint3d> control;
    std::vector<double> weights;
    Shapes shapes;
  };
  const double r = std::sqrt(0.5);
  const Case cases[] = {
      {"cubic S across x >= 0.5", 3, {{-1, 0, 0}, {0, 3, 0}, {1, -3, 0}, {2, 0, 0}}, {},
       {{{1, 0, -0.5}}, {}, false}},
      {"cubic wave over the L", 3,
       {{-1, 1, 0}, {3, 12, 1}, {6, -2, 0}, {9, 9, 2}, {12, 2, 0}, {2, 6, 0}, {-2, 3, 0}}, {},
       {{}, kEll, false}},
      {"rational quarter circle against a plane and the square, inverted", 2,
       {{1.3, 0, 0}, {1.3, 1.3, 0}, {0, 1.3, 0}}, {1, r, 1},
       {{{1, -1, 0.2}}, kSquare, true}},
      {"quintic ripple in a band", 5,
       {{-4, 0, 0}, {-3, 2, 0}, {-2, -2, 0}, {-1, 2, 0}, {0, -2, 0}, {1, 2, 0}, {2, -2, 0},
        {3, 2, 0}, {4, 0, 0}},
       {}, {{{0, 1, 0.6}, {0, -1, 0.6}}, {}, false}},
      {"quadratic touching a plane", 2, {{-1, 1, 0}, {0, -1, 0}, {1, 1, 0}}, {},
       {{{0, 1, 0}}, {}, false}},
      {"cubic wholly inside the square", 3, {{-0.5, 0, 0}, {0, 0.5, 0}, {0.5, -0.5, 0}, {0.7, 0, 0}},
       {}, {{}, kSquare, false}},
      {"cubic wholly outside the square", 3, {{2, 2, 0}, {3, 4, 0}, {4, 2, 0}, {5, 3, 0}}, {},
       {{}, kSquare, false}},
  };
  for (const Case& k : cases) {
    const KvGeNurbCurve3d spline =
        clampedSpline(k.degree, k.control, k.weights.empty() ? nullptr : &k.weights);
    expectCurvePieces(spline, 0.0, 1.0, k.shapes, k.what, 0.0);
  }
}

// A periodic spline whose range does not start at 0: the piece that holds the seam is one
// spline from the last crossing round to the first, which is cut from both ends of the range.
TEST(ClipCurve, PeriodicSplinePiecesJoinAcrossTheSeam) {
  const std::vector<KvGePoint3d> loop = {{3, 0, 0}, {2, 2, 0}, {-1, 3, 0}, {-3, 0, 0},
                                         {-1, -3, 0}, {2, -2, 0}};
  for (double start : {0.0, 2.0, -7.5}) {
    const KvGeNurbCurve3d spline = periodicSpline(loop, start);
    double period = 0.0;
    ASSERT_TRUE(spline.isPeriodic(period));
    const double lo = start, hi = start + period;
    // A half-plane holding the seam point, s . p >= |s|^2 / 2.
    const KvGePoint3d seam = spline.evalPoint(lo);
    const Shapes right{{{seam.x, seam.y, -0.5 * (seam.x * seam.x + seam.y * seam.y)}}, {}, false};
    expectCurvePieces(spline, lo, hi, right, "periodic, the seam's side", period);
    ClipSpace space;
    right.attach(space);
    ClipIntervalList in;
    EXPECT_TRUE(space.clipCurve(spline, in));
    ASSERT_NE(in.first, nullptr);
    EXPECT_EQ(in.first, in.last) << "start " << start;
    EXPECT_GT(in.first->end->parameter, hi);
    space.releaseIntervals(in);
    space.reset(true);
    expectCurvePieces(spline, lo, hi, {{}, kSquare, true}, "periodic round the square", period);
    expectCurvePieces(spline, lo, hi, {{{0, 1, -1}, {1, 0, 0}}, {}, false},
                      "periodic, a quadrant", period);
  }
}

TEST(ClipCurve, PiecesMeetingAtTheSeamBecomeOne) {
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 2.0);
  for (bool join : {true, false}) {
    ClipSpace space;
    Shapes{{{1, 0, -1}}, {}, false}.attach(space);  // x >= 1
    ClipIntervalList in;
    EXPECT_TRUE(space.clipCurve(circle, in, nullptr, join));
    std::vector<std::pair<double, double>> got;
    for (const ExClip::ClipInterval* i = in.first; i; i = i->next)
      got.emplace_back(i->start->parameter, i->end->parameter);
    if (join) {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_NEAR(got[0].first, 5 * M_PI / 3, 1e-12);
      EXPECT_NEAR(got[0].second, 2 * M_PI + M_PI / 3, 1e-12);
    } else {
      ASSERT_EQ(got.size(), 2u);
      EXPECT_NEAR(got[0].first, 0.0, 1e-12);
      EXPECT_NEAR(got[0].second, M_PI / 3, 1e-12);
      EXPECT_NEAR(got[1].first, 5 * M_PI / 3, 1e-12);
      EXPECT_NEAR(got[1].second, 2 * M_PI, 1e-12);
    }
    space.releaseIntervals(in);
    space.reset(true);
  }
}

// The crossings of a curve with a plane are positions from the context's pool (segment 0, not
// entering) in increasing order; against a dense walk of the curve's own evaluation, there is
// one at each change of side and each lies on the plane. Without any the answer is the side the
// whole curve lies on. The reference's plane is the one asked for, and clearing the list gives
// every record back.
TEST(ClipCurve, CurveCrossingsAreOrderedPositionsFromThePool) {
  const KvGeCircArc3d circle(KvGePoint3d(1, 2, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 3,
                             0, 2 * M_PI);
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0.6, 0.8), KvGeVector3d(1, 0, 0),
                          2, 0.5, 4.0);
  const KvGeEllipArc3d ellipse(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 4,
                               1.5, 0.0, 2 * M_PI);
  const KvGeLineSeg3d segment(KvGePoint3d(-3, 7, 0), KvGePoint3d(12, 2, 5));
  const KvGeNurbCurve3d spline = clampedSpline(
      3, {{-4, 0, 0}, {-2, 5, 0}, {0, -5, 1}, {2, 5, 0}, {4, -5, 0}, {6, 0, 2}});
  const KvGeCurve3d* curves[] = {&circle, &arc, &ellipse, &segment, &spline};
  const char* names[] = {"circle", "tilted arc", "ellipse", "segment", "spline"};
  ExClip::ClipContext ctx;
  std::mt19937 rng(105);
  std::uniform_real_distribution<double> u(-1, 1), o(-4, 4);
  int roundsWith = 0, roundsWithout = 0;
  for (size_t k = 0; k < std::size(curves); ++k) {
    ExClip::ClipCurveRef ref;
    ASSERT_TRUE(ExClip::prepareCurveRef(ref, *curves[k])) << names[k];
    KvGeParamInterval range;
    curves[k]->getInterval(range);
    const double lo = range.lowerBound, hi = range.upperBound;
    for (int round = 0; round < 40; ++round) {
      KvGeVector3d n(u(rng), u(rng), round % 2 ? u(rng) : 0.0);
      if (n.length() < 0.1) continue;
      n = n * (1.0 / n.length());
      const KvGePoint3d origin(o(rng), o(rng), o(rng) / 4);
      auto side = [&](double t) { return (curves[k]->evalPoint(t) - origin).dotProduct(n); };
      // Changes of side on a dense walk (a grazing touch may hide between two samples).
      constexpr int kSteps = 20000;
      int changes = 0;
      double last = side(lo);
      for (int i = 1; i <= kSteps; ++i) {
        const double s = side(lo + (hi - lo) * i / kSteps);
        if ((s > 0) != (last > 0) && std::fabs(s) > 1e-9 && std::fabs(last) > 1e-9) ++changes;
        if (std::fabs(s) > 1e-9) last = s;
      }
      ExClip::ClipParamList list;
      const bool answer = ExClip::curveCrossings(ctx, ref, origin, n, 1e-10, list);
      const std::string what = std::string(names[k]) + ", round " + std::to_string(round);
      ASSERT_NE(ref.plane, nullptr) << what;
      EXPECT_NEAR(ref.plane->signedDistanceTo(origin), 0.0, 1e-9) << what;
      EXPECT_NEAR(std::fabs(ref.plane->signedDistanceTo(origin + n)), 1.0, 1e-9) << what;
      int count = 0;
      const ExClip::ClipParam* before = nullptr;
      for (const ExClip::ClipParam* c = list.first; c; before = c, c = c->next, ++count) {
        EXPECT_EQ(c->loader, &ctx.paramPool()) << what;
        EXPECT_EQ(c->references, 1) << what;
        EXPECT_EQ(c->segment, 0) << what;
        EXPECT_FALSE(c->entering) << what;
        EXPECT_EQ(c->prev, before) << what;
        if (before) EXPECT_LT(before->parameter, c->parameter) << what;
        EXPECT_GE(c->parameter, lo - 1e-12) << what;
        EXPECT_LE(c->parameter, hi + 1e-12) << what;
        EXPECT_NEAR(side(c->parameter), 0.0, 1e-7) << what;
      }
      EXPECT_EQ(list.last, before) << what;
      EXPECT_EQ(count, changes) << what;
      ++(count == 0 ? roundsWithout : roundsWith);
      if (count == 0)
        EXPECT_EQ(answer, side((lo + hi) / 2) > 0) << what;
      else
        EXPECT_TRUE(answer) << what;
      list.clear();
      EXPECT_FALSE(ctx.paramPool().hasRecordsInUse()) << what;
    }
  }
  // Both answers were exercised.
  EXPECT_GT(roundsWith, 60);
  EXPECT_GT(roundsWithout, 20);
}

}  // namespace exclipcurvetest
