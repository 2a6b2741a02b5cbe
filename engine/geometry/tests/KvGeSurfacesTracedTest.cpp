// The outer stages of the surfaces intersector: free-form surfaces that are planes or cylinders
// within tolerance solved in closed form, and the traced fallback checked against a dense grid
// search of the crossings written here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeIntersectionSettings.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeRegionConstructions.h"
#include "KvGeRegionTestSupport.h"
#include "KvGeRuled.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeSurfacesIntersector.h"
#include "KvGeSurfacesSeedSearch.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

namespace {

constexpr double kTrPi = 3.14159265358979323846;
constexpr double kTrOpen = 1e100;

// Dense polylines of the result curves, every sample checked on both surfaces by its closest
// point and against the result's uv curves.
std::vector<std::vector<KvGePoint3d>> trCheckResultCurves(const KvGeSurfacesIntersector& ssi,
                                                          const KvGeSurface& a,
                                                          const KvGeSurface& b, double tol) {
  std::vector<std::vector<KvGePoint3d>> out;
  for (const KvGeSurfacesIntersection& r : ssi.results()) {
    if (!r.isCurve()) continue;
    std::vector<KvGePoint3d> samples;
    const double t0 = r.curveRange.lowerBound, t1 = r.curveRange.upperBound;
    EXPECT_LT(t0, t1);
    constexpr int32_t kSamples = 2000;
    for (int32_t k = 0; k <= kSamples; ++k) {
      const KvGePoint3d p = r.curve->evalPoint(t0 + (t1 - t0) * k / kSamples);
      EXPECT_LE(p.distanceTo(a.closestPointTo(p)), tol) << k;
      EXPECT_LE(p.distanceTo(b.closestPointTo(p)), tol) << k;
      samples.push_back(p);
    }
    // The uv curves run over the same points on their surfaces.
    const KvGeCurve2d* uv[2] = {r.uvCurve0, r.uvCurve1};
    const KvGeRange uvRange[2] = {r.uvRange0, r.uvRange1};
    const KvGeSurface* surf[2] = {&a, &b};
    for (int32_t i = 0; i < 2; ++i) {
      EXPECT_NE(uv[i], nullptr);
      if (!uv[i]) continue;
      for (int32_t k = 0; k <= 20; ++k) {
        const double s =
            uvRange[i].lowerBound + (uvRange[i].upperBound - uvRange[i].lowerBound) * k / 20.0;
        const KvGePoint3d q = surf[i]->evalPoint(uv[i]->evalPoint(s));
        EXPECT_LE(q.distanceTo(r.curve->closestPointTo(q)), 10 * tol) << i << " " << k;
      }
    }
    out.push_back(std::move(samples));
  }
  return out;
}

double trDistanceToPolyline(const KvGePoint3d& p, const std::vector<KvGePoint3d>& line) {
  double best = 1e300;
  for (size_t i = 1; i < line.size(); ++i) {
    const KvGeVector3d ab = line[i] - line[i - 1];
    const double l2 = ab.dotProduct(ab);
    double t = l2 > 0 ? (p - line[i - 1]).dotProduct(ab) / l2 : 0.0;
    t = std::fmin(1.0, std::fmax(0.0, t));
    best = std::fmin(best, p.distanceTo(line[i - 1] + ab * t));
  }
  return best;
}

double trDistanceToPolylines(const KvGePoint3d& p,
                             const std::vector<std::vector<KvGePoint3d>>& lines) {
  double best = 1e300;
  for (const auto& line : lines)
    best = std::fmin(best, trDistanceToPolyline(p, line));
  return best;
}

// The crossings of the sphere |P| = 2 with the cylinder (x - 1)^2 + y^2 = 1, angles [a0, a1]
// about +x, z in [-zMax, zMax]: along each ruling of a dense set, sign changes of |P|^2 - 4
// refined by bisection.
std::vector<KvGePoint3d> trVivianiGrid(double a0, double a1, double zMax) {
  std::vector<KvGePoint3d> out;
  constexpr int32_t kRulings = 360, kSteps = 400;
  for (int32_t i = 0; i <= kRulings; ++i) {
    const double th = a0 + (a1 - a0) * i / kRulings;
    const double x = 1 + std::cos(th), y = std::sin(th);
    auto f = [&](double z) { return x * x + y * y + z * z - 4.0; };
    for (int32_t k = 0; k < kSteps; ++k) {
      double lo = -zMax + 2 * zMax * k / kSteps, hi = -zMax + 2 * zMax * (k + 1) / kSteps;
      if ((f(lo) < 0) == (f(hi) < 0)) continue;
      for (int32_t it = 0; it < 60; ++it) {
        const double mid = 0.5 * (lo + hi);
        ((f(lo) < 0) == (f(mid) < 0) ? lo : hi) = mid;
      }
      out.emplace_back(x, y, 0.5 * (lo + hi));
    }
  }
  return out;
}

int32_t trCount(const KvGeSurfacesIntersector& ssi, bool curves) {
  int32_t n = 0;
  for (const KvGeSurfacesIntersection& r : ssi.results())
    n += curves ? r.isCurve() : r.isPoint();
  return n;
}

struct TrVivianiCase {
  const char* name;
  double a0, a1;
  // The double point (2, 0, 0), where the surfaces touch, lies on the cylinder face.
  bool throughDoublePoint;
  double tol;
};

// Viviani's curve (1 + cos t, sin t, 2 sin(t / 2)), t in [0, 4 pi), covered once by the traced
// polylines: every sample lies within tol of exactly one of them, except next to the double
// point (2, 0, 0), where the two branches come within tol of each other, and where two curves
// meet end to end in one point.
void trExpectVivianiCoveredOnce(const std::vector<std::vector<KvGePoint3d>>& lines, double tol) {
  constexpr int32_t kSamples = 4001;
  int32_t uncovered = 0, doubled = 0;
  for (int32_t k = 0; k < kSamples; ++k) {
    const double t = 4 * kTrPi * k / kSamples;
    const KvGePoint3d p(1 + std::cos(t), std::sin(t), 2 * std::sin(t / 2));
    if (p.distanceTo(KvGePoint3d(2, 0, 0)) < 1e3 * tol) continue;
    int32_t near = 0;
    bool atJoint = true;
    for (const auto& line : lines) {
      if (!(trDistanceToPolyline(p, line) <= tol)) continue;
      ++near;
      atJoint = atJoint && std::fmin(p.distanceTo(line.front()), p.distanceTo(line.back())) <= tol;
    }
    uncovered += near == 0;
    doubled += near > 1 && !atJoint;
    EXPECT_LE(near, atJoint ? 2 : 1) << "t " << t;
    EXPECT_GE(near, 1) << "t " << t;
  }
  EXPECT_EQ(uncovered, 0);
  EXPECT_EQ(doubled, 0);
  // No curve runs over another: the samples of each, away from its ends, keep off the others.
  for (size_t i = 0; i < lines.size(); ++i)
    for (size_t j = 0; j < lines.size(); ++j) {
      if (i == j) continue;
      int32_t shared = 0;
      for (const KvGePoint3d& q : lines[i])
        shared += q.distanceTo(KvGePoint3d(2, 0, 0)) >= 1e3 * tol &&
                  std::fmin(q.distanceTo(lines[j].front()), q.distanceTo(lines[j].back())) > tol &&
                  trDistanceToPolyline(q, lines[j]) <= tol;
      EXPECT_EQ(shared, 0) << "curves " << i << " and " << j;
    }
}

TEST(KvGeSurfacesTraced, TracesVivianisCurveOnNurbsFormsOfASphereAndACylinder) {
  const TrVivianiCase cases[] = {
      {"the cylinder keeps out the double point", 0.3, 2 * kTrPi - 0.3, false, 1e-6},
      {"half of the cylinder", 0.5, kTrPi, false, 1e-6},
      {"the whole cylinder, its seam on the sphere's axis", -kTrPi, kTrPi, true, 1e-6},
      // Where the traced points cannot be told from the double point the curves still end
      // there, rather than run past it over the branches traced from the other side.
      {"the whole cylinder at a fine tolerance", -kTrPi, kTrPi, true, 1e-10},
  };
  const KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kTrPi / 2, kTrPi / 2, -kTrPi, kTrPi);
  const KvGeTolerance conversion{1e-10, 1e-10};
  std::unique_ptr<KvGeNurbSurface> s0(kvgeConvertSurfaceToNurbs(sphere, conversion, false));
  ASSERT_TRUE(s0);
  for (const TrVivianiCase& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeCylinder cylinder(1.0, KvGePoint3d(1, 0, 0), KvGeVector3d(0, 0, 1),
                                KvGeVector3d(1, 0, 0), KvGeParamInterval(-3.0, 3.0), c.a0, c.a1);
    std::unique_ptr<KvGeNurbSurface> s1(kvgeConvertSurfaceToNurbs(cylinder, conversion, false));
    ASSERT_TRUE(s1);
    const double tol = c.tol;
    KvGeSurfacesIntersector ssi;
    ssi.setSurface(0, s0.get(), {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
    ssi.setSurface(1, s1.get(), {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
    ssi.setTolerance(KvGeTolerance{tol, tol});
    ssi.setGenericAlgorithm(true);
    ASSERT_TRUE(ssi.run());
    EXPECT_FALSE(ssi.solvedAnalytically());
    ASSERT_GE(trCount(ssi, true), 1);
    const auto lines = trCheckResultCurves(ssi, *s0, *s1, 10 * tol);
    const std::vector<KvGePoint3d> grid = trVivianiGrid(c.a0, c.a1, 3.0);
    ASSERT_GT(grid.size(), 300u);
    double worst = 0.0;
    for (const KvGePoint3d& p : grid)
      worst = std::fmax(worst, trDistanceToPolylines(p, lines));
    EXPECT_LT(worst, 1e-4);
    // Every traced curve belongs to the intersection: its samples lie near a grid crossing.
    for (const auto& line : lines)
      for (size_t k = 0; k < line.size(); k += 50) {
        double best = 1e300;
        for (const KvGePoint3d& g : grid)
          best = std::fmin(best, g.distanceTo(line[k]));
        EXPECT_LT(best, 0.05);
      }
    // The polylines stand 2000 samples for each curve: their chords keep within 1e-6 of it.
    if (c.throughDoublePoint) trExpectVivianiCoveredOnce(lines, std::fmax(10 * tol, 1e-5));
  }
}

TEST(KvGeSurfacesTraced, TracesTheClosedLoopsOfCrossingCylinders) {
  // Radius 1 about x and radius 0.5 about y, both of height [-5, 5]: no closed form, two closed
  // loops (0.5 cos t, +-sqrt(1 - 0.25 sin^2 t), 0.5 sin t) crossing the seams of both faces.
  const KvGeCylinder big(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                         KvGeParamInterval(-5.0, 5.0), -kTrPi, kTrPi);
  const KvGeCylinder small(0.5, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1),
                           KvGeParamInterval(-5.0, 5.0), -kTrPi, kTrPi);
  KvGeSurfacesIntersector ssi;
  ssi.setSurface(0, &big, {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
  ssi.setSurface(1, &small, {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
  ssi.setTolerance(KvGeTolerance{1e-7, 1e-7});
  ASSERT_TRUE(ssi.run());
  EXPECT_FALSE(ssi.solvedAnalytically());
  ASSERT_GE(trCount(ssi, true), 2);
  const auto lines = trCheckResultCurves(ssi, big, small, 1e-6);
  for (const double side : {1.0, -1.0})
    for (int32_t k = 0; k < 90; ++k) {
      const double t = 2 * kTrPi * k / 90;
      const double s = std::sin(t);
      const KvGePoint3d p(0.5 * std::cos(t), side * std::sqrt(1 - 0.25 * s * s), 0.5 * s);
      EXPECT_LT(trDistanceToPolylines(p, lines), 1e-4) << side << " " << k;
    }
  for (const auto& line : lines)
    for (const KvGePoint3d& p : line)
      EXPECT_NEAR(p.y * p.y + p.z * p.z, 1.0, 1e-5);
}

// A bilinear NURBS sheet over the corners (u, v in [0, 1]).
std::unique_ptr<KvGeNurbSurface> trSheet(const KvGePoint3d& p00, const KvGePoint3d& p10,
                                         const KvGePoint3d& p01, const KvGePoint3d& p11) {
  KvArray<KvGePoint3d> points;
  points.append(p00);
  points.append(p01);
  points.append(p10);
  points.append(p11);
  const double knots[] = {0, 0, 1, 1};
  const KvGeKnotSequence k(4, knots, 1e-9);
  return std::make_unique<KvGeNurbSurface>(1, 1, 0, 0, 2, 2, points, KvArray<double>(), k, k);
}

struct TrRecognitionCase {
  const char* name;
  std::shared_ptr<KvGeSurface> freeForm;
  std::shared_ptr<KvGeSurface> analytic;
  int32_t curves;
  // Points of the exact intersection, t in [0, 1].
  std::function<KvGePoint3d(int32_t curve, double t)> exact;
};

TEST(KvGeSurfacesTraced, SurfacesRecognisedAsAnalyticAreSolvedInClosedForm) {
  // A ruled surface between two half circles is a half cylinder (radius 1 about z, angles
  // [0, pi], z in [-2, 2]); a bilinear NURBS sheet is a square of the plane x + y = 1. Neither
  // has a closed form with a sphere as given: without recognition the pair is undecided when
  // the fallback is off, and traced into NURBS curves when it is on.
  const auto rail0 = std::make_shared<KvGeCircArc3d>(KvGePoint3d(0, 0, -2), KvGeVector3d(0, 0, 1),
                                                     KvGeVector3d(1, 0, 0), 1.0, 0.0, kTrPi);
  const auto rail1 = std::make_shared<KvGeCircArc3d>(KvGePoint3d(0, 0, 2), KvGeVector3d(0, 0, 1),
                                                     KvGeVector3d(1, 0, 0), 1.0, 0.0, kTrPi);
  // Whole turns: the corners of the face meet in one angle of the recognised cylinder.
  const auto ring0 = std::make_shared<KvGeCircArc3d>(KvGePoint3d(0, 0, -2), KvGeVector3d(0, 0, 1),
                                                     KvGeVector3d(1, 0, 0), 1.0, 0.0, 2 * kTrPi);
  const auto ring1 = std::make_shared<KvGeCircArc3d>(KvGePoint3d(0, 0, 2), KvGeVector3d(0, 0, 1),
                                                     KvGeVector3d(1, 0, 0), 1.0, 0.0, 2 * kTrPi);
  const std::shared_ptr<KvGeSurface> sheet(
      trSheet(KvGePoint3d(2.5, -1.5, -2), KvGePoint3d(-1.5, 2.5, -2), KvGePoint3d(2.5, -1.5, 2),
              KvGePoint3d(-1.5, 2.5, 2))
          .release());
  const double h = std::sqrt(1.5 * 1.5 - 1.0);
  const double rs = std::sqrt(0.5);
  const TrRecognitionCase cases[] = {
      {"half cylinder in a sphere of radius 1.5: two half circles",
       std::make_shared<KvGeRuled>(*rail0, *rail1),
       std::make_shared<KvGeSphere>(1.5, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                    KvGeVector3d(1, 0, 0), -kTrPi / 2, kTrPi / 2, -kTrPi, kTrPi),
       2,
       [h](int32_t c, double t) {
         return KvGePoint3d(std::cos(kTrPi * t), std::sin(kTrPi * t), c == 0 ? h : -h);
       }},
      {"whole cylinder in a sphere of radius 1.5: two circles",
       std::make_shared<KvGeRuled>(*ring0, *ring1),
       std::make_shared<KvGeSphere>(1.5, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                    KvGeVector3d(1, 0, 0), -kTrPi / 2, kTrPi / 2, -kTrPi, kTrPi),
       2,
       [h](int32_t c, double t) {
         return KvGePoint3d(std::cos(2 * kTrPi * t), std::sin(2 * kTrPi * t), c == 0 ? h : -h);
       }},
      {"plane sheet through the unit sphere: one circle", sheet,
       std::make_shared<KvGeSphere>(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                    KvGeVector3d(1, 0, 0), -kTrPi / 2, kTrPi / 2, -kTrPi, kTrPi),
       1,
       [rs](int32_t, double t) {
         const double a = 2 * kTrPi * t;
         const KvGeVector3d across = KvGeVector3d(-1, 1, 0) * (1.0 / std::sqrt(2.0));
         return KvGePoint3d(0.5, 0.5, 0) + across * (rs * std::cos(a)) +
                KvGeVector3d(0, 0, 1) * (rs * std::sin(a));
       }},
  };
  for (const TrRecognitionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // recognise, fallback
    const bool modes[3][2] = {{true, false}, {false, false}, {false, true}};
    for (const auto& mode : modes) {
      SCOPED_TRACE(mode[0] ? "recognised" : mode[1] ? "traced" : "as given");
      KvGeSurfacesIntersector ssi;
      ssi.setSurface(0, c.freeForm.get(), {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
      ssi.setSurface(1, c.analytic.get(), {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
      ssi.setTolerance(KvGeTolerance{1e-7, 1e-7});
      ssi.setRecognizeInput(mode[0]);
      ssi.setGenericAlgorithm(mode[1]);
      const bool answer = ssi.run();
      ASSERT_EQ(answer, mode[0] || mode[1]);
      if (!answer) {
        EXPECT_EQ(ssi.results().length(), 0);
        continue;
      }
      EXPECT_EQ(ssi.solvedAnalytically(), mode[0]);
      const int32_t curves = trCount(ssi, true);
      if (mode[0]) {
        EXPECT_EQ(curves, c.curves);
        EXPECT_EQ(trCount(ssi, false), 0);
      } else {
        EXPECT_GE(curves, c.curves);
      }
      for (const KvGeSurfacesIntersection& r : ssi.results())
        if (r.isCurve()) EXPECT_EQ(r.curve->kind() == kNurbCurve3d, !mode[0]);
      const auto lines = trCheckResultCurves(ssi, *c.freeForm, *c.analytic, 1e-6);
      for (int32_t k = 0; k < c.curves; ++k)
        for (int32_t i = 0; i <= 40; ++i) {
          const KvGePoint3d p = c.exact(k, i / 40.0);
          EXPECT_LT(trDistanceToPolylines(p, lines), 1e-4) << k << " " << i;
        }
      // Nothing but the exact intersection: every sample lies on an exact curve.
      for (const auto& line : lines)
        for (size_t j = 0; j < line.size(); j += 40) {
          double best = 1e300;
          for (int32_t k = 0; k < c.curves; ++k)
            for (int32_t i = 0; i <= 2000; ++i)
              best = std::fmin(best, line[j].distanceTo(c.exact(k, i / 2000.0)));
          EXPECT_LT(best, 1e-2);
        }
    }
  }
}

TEST(KvGeSurfacesTraced, ARecognisedPlaneMeetsAPlaneInClosedFormOrCoincides) {
  // A NURBS sheet in the plane x + y = 1 (a square of side 4 about it) against z = 0: one line
  // segment across the sheet. The same sheet against its own plane: one overlap.
  const std::unique_ptr<KvGeNurbSurface> sheet =
      trSheet(KvGePoint3d(2.5, -1.5, -2), KvGePoint3d(-1.5, 2.5, -2), KvGePoint3d(2.5, -1.5, 2),
              KvGePoint3d(-1.5, 2.5, 2));
  const KvGePlane floor(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGePlane own(KvGePoint3d(1, 0, 0), KvGeVector3d(-1, 1, 0), KvGeVector3d(0, 0, 1));
  {
    KvGeSurfacesIntersector ssi;
    ssi.setSurface(0, sheet.get(), {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
    ssi.setSurface(1, &floor, {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
    ssi.setRecognizeInput(true);
    ssi.setGenericAlgorithm(false);
    ASSERT_TRUE(ssi.run());
    EXPECT_TRUE(ssi.solvedAnalytically());
    ASSERT_EQ(ssi.results().length(), 1);
    const KvGeSurfacesIntersection& r = ssi.results()[0];
    ASSERT_TRUE(r.isCurve());
    const KvGePoint3d e0 = r.curve->evalPoint(r.curveRange.lowerBound);
    const KvGePoint3d e1 = r.curve->evalPoint(r.curveRange.upperBound);
    // The sheet's edges v = 0 and v = 1 at height 0.
    const KvGePoint3d want0(2.5, -1.5, 0), want1(-1.5, 2.5, 0);
    EXPECT_LT(std::fmin(e0.distanceTo(want0) + e1.distanceTo(want1),
                        e0.distanceTo(want1) + e1.distanceTo(want0)),
              1e-8);
    trCheckResultCurves(ssi, *sheet, floor, 1e-8);
  }
  {
    KvGeSurfacesIntersector ssi;
    ssi.setSurface(0, sheet.get(), {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
    ssi.setSurface(1, &own, {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
    ssi.setRecognizeInput(true);
    ASSERT_TRUE(ssi.run());
    EXPECT_TRUE(ssi.solvedAnalytically());
    ASSERT_EQ(ssi.results().length(), 1);
    EXPECT_TRUE(ssi.results()[0].isOverlap());
  }
}

// A face of a NURBS plane patch given by parameter-space curves alone is recognised as a plane
// with its face: the edges are drawn on the patch, moved onto the plane, and the closed-form line
// is cut by them. The ends come from the patch's bilinear form, written here.
TEST(KvGeSurfacesTraced, ARecognisedPlaneKeepsAFaceGivenInItsParametersAlone) {
  const KvGePoint3d p00(2.5, -1.5, -2), p10(-1.5, 2.5, -2), p01(2.5, -1.5, 2), p11(-1.5, 2.5, 2);
  const std::unique_ptr<KvGeNurbSurface> sheet = trSheet(p00, p10, p01, p11);
  auto bilinear = [&](double u, double v) {
    const KvGeVector3d a = p00.asVector() * ((1 - u) * (1 - v)) + p10.asVector() * (u * (1 - v)) +
                           p01.asVector() * ((1 - u) * v) + p11.asVector() * (u * v);
    return KvGePoint3d(a.x, a.y, a.z);
  };
  for (const double u : {0.1, 0.6})
    for (const double v : {0.3, 0.9})
      ASSERT_LT(sheet->evalPoint(KvGePoint2d(u, v)).distanceTo(bilinear(u, v)), 1e-12);
  const KvGePlane floor(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  struct Row {
    double u0, v0, u1, v1;
  };
  // The floor z = 0 is v = 1/2 on the patch: each face holds the part of that line with u in
  // [u0, u1].
  const Row rows[] = {
      {0.25, 0.25, 0.75, 0.75},
      {0.0, 0.4, 0.3, 0.6},
      {0.5, 0.1, 1.0, 0.9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.u0 << " " << row.v0 << " " << row.u1 << " " << row.v1);
    KvGeRegion face;
    face.surface = sheet.get();
    kvgeregiontest::addBoxLoop(face, row.u0, row.v0, row.u1, row.v1);
    KvGeSurfacesIntersector ssi;
    ssi.setSurface(0, sheet.get(), {0, 1}, {0, 1}, &face);
    ssi.setSurface(1, &floor, {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
    ssi.setRecognizeInput(true);
    ssi.setGenericAlgorithm(false);
    ASSERT_TRUE(ssi.run());
    EXPECT_TRUE(ssi.solvedAnalytically());
    ASSERT_EQ(ssi.results().length(), 1);
    const KvGeSurfacesIntersection& r = ssi.results()[0];
    ASSERT_TRUE(r.isCurve());
    const KvGePoint3d e0 = r.curve->evalPoint(r.curveRange.lowerBound);
    const KvGePoint3d e1 = r.curve->evalPoint(r.curveRange.upperBound);
    const KvGePoint3d want0 = bilinear(row.u0, 0.5), want1 = bilinear(row.u1, 0.5);
    EXPECT_LT(std::fmin(e0.distanceTo(want0) + e1.distanceTo(want1),
                        e0.distanceTo(want1) + e1.distanceTo(want0)),
              1e-7);
    trCheckResultCurves(ssi, *sheet, floor, 1e-7);
  }
}

// The square [0, 4]^2 of the plane z = 0 as a face, its edges' 3d curves scaled by far: a far
// edge cannot be intersected with anything, so the boundary step fails.
struct TrSquareFace {
  KvGePlane plane{KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)};
  KvGeRegion region;

  explicit TrSquareFace(double far) {
    region.surface = &plane;
    kvgeregiontest::addChordLoop(
        region, {{0, 0}, {4, 0}, {4, 4}, {0, 4}},
        [far](const KvGePoint2d& p) { return KvGePoint3d(p.x * far, p.y * far, 0); });
  }
};

TEST(KvGeSurfacesTraced, AFailedBoundaryIntersectionLeavesTheRunUndecided) {
  // A NURBS sphere of radius 1 about (2, 2, 0) through the square face: the equator, traced from
  // the hits of the sphere's box sides on the face. With an edge beyond any size the boundary
  // step fails and the run answers false.
  const KvGeSphere sphere(1.0, KvGePoint3d(2, 2, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kTrPi / 2, kTrPi / 2, -kTrPi, kTrPi);
  std::unique_ptr<KvGeNurbSurface> ball(
      kvgeConvertSurfaceToNurbs(sphere, KvGeTolerance{1e-10, 1e-10}, false));
  ASSERT_TRUE(ball);
  for (const double far : {1.0, 1e290}) {
    SCOPED_TRACE(far);
    TrSquareFace face(far);
    KvGeSurfacesIntersector ssi;
    ssi.setSurface(0, ball.get(), {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
    ssi.setSurface(1, &face.plane, {0, 4}, {0, 4}, &face.region);
    ssi.setTolerance(KvGeTolerance{1e-7, 1e-7});
    const bool answer = ssi.run();
    EXPECT_EQ(answer, far == 1.0);
    if (!answer) continue;
    ASSERT_GE(trCount(ssi, true), 1);
    const auto lines = trCheckResultCurves(ssi, *ball, face.plane, 1e-6);
    for (int32_t k = 0; k < 64; ++k) {
      const double t = 2 * kTrPi * k / 64;
      EXPECT_LT(trDistanceToPolylines(KvGePoint3d(2 + std::cos(t), 2 + std::sin(t), 0), lines),
                1e-4)
          << k;
    }
  }
}

TEST(KvGeSurfacesTraced, BoundaryHitsAreCollectedOnceEach) {
  // A line through the unit sphere's centre meets it twice; collecting it twice adds nothing.
  const KvGeSphere sphere(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kTrPi / 2, kTrPi / 2, -kTrPi, kTrPi);
  const KvGeLineSeg3d line(KvGePoint3d(-3, 0.6, 0), KvGePoint3d(3, 0.6, 0));
  KvGeParamInterval own;
  line.getInterval(own);
  const KvGeRange range{own.lowerBound, own.upperBound};
  KvArray<KvGePoint3d> points;
  const KvGeTolerance tol{1e-10, 1e-10};
  ASSERT_TRUE(kvgeCollectCurveSurfaceHits(tol, points, line, range, sphere, nullptr));
  ASSERT_TRUE(kvgeCollectCurveSurfaceHits(tol, points, line, range, sphere, nullptr));
  ASSERT_EQ(points.length(), 2);
  for (const KvGePoint3d& p : points) {
    EXPECT_NEAR(std::fabs(p.x), 0.8, 1e-9);
    EXPECT_NEAR(p.y, 0.6, 1e-12);
  }
  // A curve lying in the surface overlaps it: no hit point stands for that.
  const KvGePlane ground(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGeLineSeg3d onGround(KvGePoint3d(-3, 0.6, 0), KvGePoint3d(3, 0.6, 0));
  KvArray<KvGePoint3d> none;
  ASSERT_TRUE(kvgeCollectCurveSurfaceHits(tol, none, onGround, range, ground, nullptr));
  EXPECT_EQ(none.length(), 0);
  // Distinctness is strict: a point exactly the distance away is another point.
  KvArray<KvGePoint3d> row;
  kvgeAppendDistinctPoint(KvGePoint3d(0, 0, 0), 0.5, row);
  kvgeAppendDistinctPoint(KvGePoint3d(0.4, 0, 0), 0.5, row);
  kvgeAppendDistinctPoint(KvGePoint3d(0.5, 0, 0), 0.5, row);
  kvgeAppendDistinctPoint(KvGePoint3d(0.9, 0, 0), 0.5, row);
  ASSERT_EQ(row.length(), 2);
  EXPECT_EQ(row[1].x, 0.5);
}

// A bicubic sheet over [0, 1]^2, z = lift + 0.2 sin 7x cos 5y at its control points: free
// form, neither plane nor extrusion.
std::unique_ptr<KvGeNurbSurface> trWavy(int32_t n, double lift) {
  std::vector<double> knots;
  for (int32_t i = 0; i < 4; ++i)
    knots.push_back(0.0);
  for (int32_t i = 1; i < n - 3; ++i)
    knots.push_back(double(i) / (n - 3));
  for (int32_t i = 0; i < 4; ++i)
    knots.push_back(1.0);
  KvArray<KvGePoint3d> points;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) {
      const double x = double(i) / (n - 1), y = double(j) / (n - 1);
      points.append(KvGePoint3d(x, y, lift + 0.2 * std::sin(7 * x) * std::cos(5 * y)));
    }
  const KvGeKnotSequence k(int32_t(knots.size()), knots.data(), 1e-9);
  return std::make_unique<KvGeNurbSurface>(3, 3, 0, 0, n, n, points, KvArray<double>(), k, k);
}

TEST(KvGeSurfacesTraced, BoxSidesOfTwoSelfCrossingToriAtACoarseToleranceGiveFewHits) {
  // Two self-crossing tori, the second centred on the first, met on their NURBS forms at a
  // tolerance of several times the first's major radius: the box sides of the second pass within
  // the tolerance of the first along whole stretches. Each stretch is one touch; were its roots
  // given no width, a side would be cut into thousands of roots until the search gave up.
  const KvGeTorus apple(1.0, 15.79296875, KvGePoint3d(-15.873291015625, 3.509765625, -4.3291015625),
                        KvGeVector3d(1, 0, 0));
  const KvGeTorus lemon(-2.313720703125, -15.818603515625, apple.evalPoint(KvGePoint2d(0.0, 0.0)),
                        KvGeVector3d(-9.73388671875, -1.477294921875, 0.64111328125));
  const KvGeTolerance tol{4.7080078125, 7.872802734375};
  KvGeParamInterval appleU, appleV, lemonU, lemonV;
  apple.getEnvelope(appleU, appleV);
  lemon.getEnvelope(lemonU, lemonV);
  std::unique_ptr<KvGeNurbSurface> target(kvgeConvertSurfaceBoxToNurbs(
      apple, KvGeUvBox{KvGeParamInterval(-6.328369140625, appleU.upperBound), appleV}, tol, false));
  std::unique_ptr<KvGeNurbSurface> source(kvgeConvertSurfaceBoxToNurbs(
      lemon, KvGeUvBox{lemonU, KvGeParamInterval(-0.85595703125, lemonV.upperBound)}, tol, false));
  ASSERT_TRUE(target && source);
  KvGeParamInterval u, v;
  source->getEnvelope(u, v);
  for (const double side : {v.lowerBound, v.upperBound}) {
    SCOPED_TRACE(side);
    std::unique_ptr<KvGeCurve3d> meridian(source->makeIsoCurve(false, side, u));
    ASSERT_TRUE(meridian);
    KvGeParamInterval own;
    meridian->getInterval(own);
    KvArray<KvGePoint3d> hits;
    ASSERT_TRUE(kvgeCollectCurveSurfaceHits(tol, hits, *meridian,
                                            KvGeRange{own.lowerBound, own.upperBound}, *target,
                                            nullptr));
    // Each side comes within the tolerance of the first torus; a circle meets a torus at most
    // eight times.
    EXPECT_GE(hits.length(), 1);
    EXPECT_LE(hits.length(), 8);
    for (const KvGePoint3d& p : hits)
      EXPECT_LE(apple.evalPoint(apple.paramOf(p)).distanceTo(p), tol.equalPoint) << p.x;
  }
}

TEST(KvGeSurfacesTraced, ASeedSearchThatGivesUpLeavesTheRunUndecided) {
  // Two copies of one free-form sheet coincide: every patch pair of the seed search may hold a
  // seed, so it gives up. Answering from the boundary hits alone would report "no intersection"
  // for surfaces that coincide; the run answers false instead. A copy lifted clear of the sheet
  // is decided: nothing.
  const std::unique_ptr<KvGeNurbSurface> sheet = trWavy(8, 0.0);
  struct {
    double lift;
    bool decided;
  } const cases[] = {{0.0, false}, {0.05, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lift);
    const std::unique_ptr<KvGeNurbSurface> other = trWavy(8, c.lift);
    KvGeSurfacesSeedSearch search;
    search.setSurface(0, sheet.get(), {0, 1}, {0, 1}, nullptr);
    search.setSurface(1, other.get(), {0, 1}, {0, 1}, nullptr);
    search.setFlags(KvGeSurfacesSeedSearch::kTangency | KvGeSurfacesSeedSearch::kTurning);
    search.setTolerance(KvGeTolerance{1e-10, 1e-10});
    EXPECT_EQ(search.run(), c.decided);
    KvGeSurfacesIntersector ssi;
    ssi.setSurface(0, sheet.get(), {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
    ssi.setSurface(1, other.get(), {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
    EXPECT_EQ(ssi.run(), c.decided);
    EXPECT_FALSE(ssi.solvedAnalytically());
    EXPECT_EQ(ssi.results().length(), 0);
  }
}

TEST(KvGeSurfacesTraced, TracesVivianisCurveAtTheDefaultTolerance) {
  // The NURBS forms of the sphere |P| = 2 and of the cylinder (x - 1)^2 + y^2 = 1, which holds
  // the sphere's centre and its axis: every branch ends at a pole of the sphere, where the
  // sphere's seam meridians meet the cylinder and the sphere's parameters collapse. Traced with
  // the intersector's own tolerance; the oracles are the two equations and the grid search.
  struct {
    const char* name;
    double a0, a1;
    // The branches between the faces' boundaries and the double point (2, 0, 0).
    int32_t arcs;
  } const cases[] = {
      {"the cylinder keeps out the double point", 0.3, 2 * kTrPi - 0.3, 4},
      {"half of the cylinder", 0.5, kTrPi, 2},
      {"the whole cylinder, its seam on the sphere's axis", -kTrPi, kTrPi, 4},
  };
  const KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kTrPi / 2, kTrPi / 2, -kTrPi, kTrPi);
  const KvGeTolerance conversion{1e-10, 1e-10};
  std::unique_ptr<KvGeNurbSurface> ball(kvgeConvertSurfaceToNurbs(sphere, conversion, false));
  ASSERT_TRUE(ball);
  const double tol = KvGeSurfacesIntersector().tolerance().equalPoint;
  ASSERT_EQ(tol, 1e-10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeCylinder cylinder(1.0, KvGePoint3d(1, 0, 0), KvGeVector3d(0, 0, 1),
                                KvGeVector3d(1, 0, 0), KvGeParamInterval(-3.0, 3.0), c.a0, c.a1);
    std::unique_ptr<KvGeNurbSurface> tube(kvgeConvertSurfaceToNurbs(cylinder, conversion, false));
    ASSERT_TRUE(tube);
    KvGeSurfacesIntersector ssi;
    ssi.setSurface(0, ball.get(), {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
    ssi.setSurface(1, tube.get(), {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
    ASSERT_TRUE(ssi.run());
    EXPECT_FALSE(ssi.solvedAnalytically());
    const int32_t curves = trCount(ssi, true);
    EXPECT_EQ(curves, c.arcs);
    EXPECT_EQ(trCount(ssi, false), 0);
    std::vector<const KvGeSurfacesIntersection*> found;
    for (const KvGeSurfacesIntersection& r : ssi.results()) {
      if (!r.isCurve()) continue;
      found.push_back(&r);
      const KvGeCurve2d* uv[2] = {r.uvCurve0, r.uvCurve1};
      const KvGeRange uvRange[2] = {r.uvRange0, r.uvRange1};
      const KvGeSurface* surf[2] = {ball.get(), tube.get()};
      ASSERT_TRUE(uv[0] && uv[1]);
      constexpr int32_t kSamples = 2000;
      for (int32_t k = 0; k <= kSamples; ++k) {
        const double s = double(k) / kSamples;
        const KvGePoint3d p = r.curve->evalPoint(
            r.curveRange.lowerBound + (r.curveRange.upperBound - r.curveRange.lowerBound) * s);
        EXPECT_LE(std::fabs((p - KvGePoint3d(0, 0, 0)).length() - 2.0), tol) << k;
        EXPECT_LE(std::fabs(std::hypot(p.x - 1, p.y) - 1.0), tol) << k;
        for (int32_t i = 0; i < 2; ++i) {
          const double at =
              uvRange[i].lowerBound + (uvRange[i].upperBound - uvRange[i].lowerBound) * s;
          const KvGePoint3d q = surf[i]->evalPoint(uv[i]->evalPoint(at));
          EXPECT_LE(q.distanceTo(r.curve->closestPointTo(q)), tol) << i << " " << k;
        }
      }
    }
    // Every crossing of the grid search lies on a result curve.
    const std::vector<KvGePoint3d> grid = trVivianiGrid(c.a0, c.a1, 3.0);
    ASSERT_GT(grid.size(), 300u);
    for (const KvGePoint3d& g : grid) {
      double best = 1e300;
      for (const KvGeSurfacesIntersection* r : found)
        best = std::fmin(best, g.distanceTo(r->curve->closestPointTo(g)));
      EXPECT_LE(best, tol) << g.x << " " << g.y << " " << g.z;
    }
  }
}


// The traced fallback on a face of a ruled half cylinder, its region given with or without 3d
// curves: the surface is traced on its NURBS form with the region moved onto it, and the answer
// is the two arcs at z = +-h of the sphere of radius 1.5, cut to the face's angles, computed here
// in closed form.
TEST(KvGeSurfacesTraced, ATracedFaceOfARuledSurfaceIsCutToItsRegion) {
  const KvGeCircArc3d rail0(KvGePoint3d(0, 0, -2), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                            1.0, 0.0, kTrPi);
  const KvGeCircArc3d rail1(KvGePoint3d(0, 0, 2), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                            1.0, 0.0, kTrPi);
  const KvGeRuled ruled(rail0, rail1);
  const KvGeSphere ball(1.5, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                        -kTrPi / 2, kTrPi / 2, -kTrPi, kTrPi);
  for (const double u : {0.0, 0.3, 1.0})
    for (const double v : {0.0, 0.6, 1.0})
      ASSERT_LT(ruled.evalPoint(KvGePoint2d(u, v))
                    .distanceTo(KvGePoint3d(std::cos(kTrPi * u), std::sin(kTrPi * u), -2 + 4 * v)),
                1e-12);
  const double h = std::sqrt(1.5 * 1.5 - 1.0);
  struct Row {
    double u0, u1;
    bool withCurves3d;
  };
  const Row rows[] = {
      {0.2, 0.7, true},
      {0.1, 0.45, false},
      {0.55, 0.95, true},
      {0.2, 0.7, false},
      {0.1, 0.45, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.u0 << " " << row.u1 << " 3d " << row.withCurves3d);
    const KvGeUvBox faceBox{KvGeParamInterval(row.u0, row.u1), KvGeParamInterval(0.1, 0.9)};
    std::unique_ptr<KvGeRegion> face;
    if (row.withCurves3d) {
      face.reset(kvgeRegionFromSurfaceBox(&ruled, KvGeTolerance{1e-10, 1e-10}, &faceBox));
    } else {
      face = std::make_unique<KvGeRegion>();
      face->surface = &ruled;
      kvgeregiontest::addBoxLoop(*face, row.u0, 0.1, row.u1, 0.9);
    }
    ASSERT_TRUE(face);
    KvGeSurfacesIntersector ssi;
    ssi.setSurface(0, &ruled, {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen}, face.get());
    ssi.setSurface(1, &ball, {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
    ssi.setTolerance(KvGeTolerance{1e-7, 1e-7});
    ssi.setRecognizeInput(false);
    ssi.setGenericAlgorithm(true);
    ASSERT_TRUE(ssi.run());
    EXPECT_FALSE(ssi.solvedAnalytically());
    ASSERT_GE(trCount(ssi, true), 2);
    const auto lines = trCheckResultCurves(ssi, ruled, ball, 1e-6);
    double length = 0.0;
    for (const auto& line : lines)
      for (size_t k = 1; k < line.size(); ++k) length += line[k].distanceTo(line[k - 1]);
    EXPECT_NEAR(length, 2 * kTrPi * (row.u1 - row.u0), 1e-4);
    for (const double z : {-h, h})
      for (int32_t k = 0; k <= 40; ++k) {
        const double a = kTrPi * (row.u0 + (row.u1 - row.u0) * k / 40.0);
        EXPECT_LT(trDistanceToPolylines(KvGePoint3d(std::cos(a), std::sin(a), z), lines), 1e-4)
            << z << " " << k;
      }
  }
}

TEST(KvGeSurfacesTraced, ARecognisedFaceKeepsItsRegion) {
  // The ruled half cylinder of radius 1 about z (u in [0, 1] the angle pi u, v in [0, 1] the
  // height -2 + 4 v) limited by a face region, the rectangle u in [0.2, 0.7], v in [0.1, 0.9]
  // with its edges' 3d curves, against the sphere of radius 1.5: with recognition the two arcs
  // at z = +-h, cut to the face, in closed form. A region given in parameters alone has its
  // edges drawn on the ruled surface first and answers the same.
  const KvGeCircArc3d rail0(KvGePoint3d(0, 0, -2), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                            1.0, 0.0, kTrPi);
  const KvGeCircArc3d rail1(KvGePoint3d(0, 0, 2), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                            1.0, 0.0, kTrPi);
  const KvGeRuled ruled(rail0, rail1);
  const KvGeSphere ball(1.5, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                        -kTrPi / 2, kTrPi / 2, -kTrPi, kTrPi);
  // The parametrisation the oracle below relies on.
  for (const double u : {0.0, 0.3, 1.0})
    for (const double v : {0.0, 0.6, 1.0})
      ASSERT_LT(ruled.evalPoint(KvGePoint2d(u, v))
                    .distanceTo(KvGePoint3d(std::cos(kTrPi * u), std::sin(kTrPi * u), -2 + 4 * v)),
                1e-12);
  const double u0 = 0.2, u1 = 0.7;
  const KvGeUvBox faceBox{KvGeParamInterval(u0, u1), KvGeParamInterval(0.1, 0.9)};
  const std::unique_ptr<KvGeRegion> face(
      kvgeRegionFromSurfaceBox(&ruled, KvGeTolerance{1e-10, 1e-10}, &faceBox));
  ASSERT_TRUE(face);
  ASSERT_FALSE(face->curves3d.isEmpty());
  KvGeRegion flat;
  flat.surface = &ruled;
  kvgeregiontest::addBoxLoop(flat, u0, 0.1, u1, 0.9);
  const double h = std::sqrt(1.5 * 1.5 - 1.0);
  struct {
    const char* name;
    const KvGeRegion* region;
    bool recognised;
  } const cases[] = {{"edges with 3d curves", face.get(), true},
                     {"edges in parameters only", &flat, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeSurfacesIntersector ssi;
    ssi.setSurface(0, &ruled, {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen}, c.region);
    ssi.setSurface(1, &ball, {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
    ssi.setTolerance(KvGeTolerance{1e-9, 1e-9});
    ssi.setRecognizeInput(true);
    ssi.setGenericAlgorithm(false);
    ASSERT_EQ(ssi.run(), c.recognised);
    if (!c.recognised) {
      EXPECT_EQ(ssi.results().length(), 0);
      continue;
    }
    EXPECT_TRUE(ssi.solvedAnalytically());
    ASSERT_EQ(ssi.results().length(), 2);
    bool heights[2] = {false, false};
    for (const KvGeSurfacesIntersection& r : ssi.results()) {
      ASSERT_TRUE(r.isCurve());
      EXPECT_NE(r.curve->kind(), kNurbCurve3d);
      const KvGePoint3d e0 = r.curve->evalPoint(r.curveRange.lowerBound);
      const KvGePoint3d e1 = r.curve->evalPoint(r.curveRange.upperBound);
      const bool up = e0.z > 0;
      heights[up] = true;
      // The arc runs over the face's angles, end to end.
      const double a0 = std::atan2(e0.y, e0.x), a1 = std::atan2(e1.y, e1.x);
      EXPECT_NEAR(std::fmin(a0, a1), kTrPi * u0, 1e-8);
      EXPECT_NEAR(std::fmax(a0, a1), kTrPi * u1, 1e-8);
      for (int32_t k = 0; k <= 200; ++k) {
        const KvGeRange& t = r.curveRange;
        const KvGePoint3d p =
            r.curve->evalPoint(t.lowerBound + (t.upperBound - t.lowerBound) * k / 200);
        EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-9);
        EXPECT_NEAR(p.z, up ? h : -h, 1e-9);
        const double a = std::atan2(p.y, p.x);
        EXPECT_GE(a, kTrPi * u0 - 1e-8);
        EXPECT_LE(a, kTrPi * u1 + 1e-8);
      }
      // The uv curve on the given surface is in the ruled surface's own parameters.
      ASSERT_NE(r.uvCurve0, nullptr);
      for (int32_t k = 0; k <= 20; ++k) {
        const KvGeRange& w = r.uvRange0;
        const double s = w.lowerBound + (w.upperBound - w.lowerBound) * k / 20;
        const KvGePoint2d uv = r.uvCurve0->evalPoint(s);
        EXPECT_NEAR(-2 + 4 * uv.y, up ? h : -h, 1e-8);
        EXPECT_GE(uv.x, u0 - 1e-8);
        EXPECT_LE(uv.x, u1 + 1e-8);
      }
    }
    EXPECT_TRUE(heights[0] && heights[1]);
  }
}

// A bicubic Bezier net over [0, 1]^2 with control points (i / 3, j / 3, h[i][j]): x and y are
// u and v, z the Bernstein sum the test evaluates itself.
using TrHeights = double[4][4];

std::unique_ptr<KvGeNurbSurface> trBezier(const TrHeights& h) {
  KvArray<KvGePoint3d> net;
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j)
      net.append(KvGePoint3d(i / 3.0, j / 3.0, h[i][j]));
  const double k[] = {0, 0, 0, 0, 1, 1, 1, 1};
  return std::make_unique<KvGeNurbSurface>(3, 3, 0, 0, 4, 4, net, KvArray<double>(),
                                           KvGeKnotSequence(8, k, 1e-9),
                                           KvGeKnotSequence(8, k, 1e-9));
}

double trBezierHeight(const TrHeights& h, double u, double v) {
  const auto b = [](int32_t i, double t) {
    const double c[] = {1, 3, 3, 1};
    return c[i] * std::pow(t, i) * std::pow(1 - t, 3 - i);
  };
  double z = 0.0;
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j)
      z += h[i][j] * b(i, u) * b(j, v);
  return z;
}

// Vertices of an outside graph, none removed.
class TrVertices final : public KvGeVertexSource {
 public:
  std::vector<KvGePoint3d> points;
  bool isVertexRemoved(int32_t) const override { return false; }
  KvGePoint3d vertexPoint(int32_t v) const override { return points[size_t(v)]; }
  void vertexSideItem(int32_t, int32_t, void*& item, void*& data) const override {
    item = nullptr;
    data = nullptr;
  }
  void setItemValue(void*, int32_t, double) override {}
};

TEST(KvGeSurfacesTraced, ALoopWhoseSeedsAreKnownVerticesIsTracedFromThem) {
  // A dome and a tilted sheet over the unit square cross in one closed loop that touches no
  // border: only the seed search's two turning points start it. Listed as vertices of the
  // caller's graph, they are known points the search turns away; the loop is then traced from
  // the vertices themselves, and every crossing of the oracle lies on it either way.
  const TrHeights dome = {{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}};
  const TrHeights sheet = {{0.30, 0.31, 0.32, 0.33},
                           {0.32, 0.33, 0.34, 0.35},
                           {0.34, 0.35, 0.36, 0.37},
                           {0.36, 0.37, 0.38, 0.39}};
  const std::unique_ptr<KvGeNurbSurface> a = trBezier(dome), b = trBezier(sheet);
  KvGeSurfacesSeedSearch search;
  search.setSurface(0, a.get(), {0, 1}, {0, 1}, nullptr);
  search.setSurface(1, b.get(), {0, 1}, {0, 1}, nullptr);
  search.setTolerance(KvGeTolerance{1e-10, 1e-10});
  ASSERT_TRUE(search.run());
  const KvArray<KvGeSurfacesSeedSearch::Seed> seeds = search.seeds(6);
  ASSERT_EQ(seeds.length(), 2);
  TrVertices graph;
  KvArray<int32_t> indices;
  for (int32_t k = 0; k < seeds.length(); ++k) {
    graph.points.push_back(seeds[k].point);
    indices.pushBack(k);
  }
  KvGeVertexList vertices(&graph, indices);
  // The oracle: sign changes of the height difference along lines of constant x, bisected.
  std::vector<KvGePoint3d> crossings;
  for (int32_t i = 1; i < 100; ++i) {
    const double x = i / 100.0;
    const auto f = [&](double y) {
      return trBezierHeight(dome, x, y) - trBezierHeight(sheet, x, y);
    };
    for (int32_t k = 0; k < 400; ++k) {
      double lo = k / 400.0, hi = (k + 1) / 400.0;
      if ((f(lo) < 0) == (f(hi) < 0)) continue;
      for (int32_t it = 0; it < 60; ++it) {
        const double mid = 0.5 * (lo + hi);
        ((f(lo) < 0) == (f(mid) < 0) ? lo : hi) = mid;
      }
      const double y = 0.5 * (lo + hi);
      crossings.emplace_back(x, y, trBezierHeight(dome, x, y));
    }
  }
  ASSERT_GT(crossings.size(), 50u);
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "seeds listed as vertices" : "no vertex list");
    KvGeSurfacesIntersector ssi;
    ssi.setSurface(0, a.get(), {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
    ssi.setSurface(1, b.get(), {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
    ssi.setTolerance(KvGeTolerance{1e-9, 1e-9});
    if (listed) ssi.setVertexList(&vertices);
    ASSERT_TRUE(ssi.run());
    ASSERT_GE(trCount(ssi, true), 1);
    trCheckResultCurves(ssi, *a, *b, 1e-8);
    for (const KvGePoint3d& g : crossings) {
      double best = 1e300;
      for (const KvGeSurfacesIntersection& r : ssi.results())
        if (r.isCurve()) best = std::fmin(best, g.distanceTo(r.curve->closestPointTo(g)));
      EXPECT_LT(best, 1e-7) << g.x << " " << g.y;
    }
    // The loop runs through both vertices.
    for (const KvGePoint3d& v : graph.points) {
      double best = 1e300;
      for (const KvGeSurfacesIntersection& r : ssi.results())
        if (r.isCurve()) best = std::fmin(best, v.distanceTo(r.curve->closestPointTo(v)));
      EXPECT_LT(best, 1e-8);
    }
  }
}


TEST(KvGeSurfacesTraced, ABoundedPlaneWithoutARegionIsTracedToItsBoxSides) {
  // The plane z = 0 limited to u, v in [0, 4] and no region, against NURBS unit spheres about
  // (cx, cy, 0) whose seams lie outside the square: the circle is cut by the square's sides,
  // which are the only boundaries the curves inside can start from (the plane's own envelope is
  // open, so it has no box sides of its own). The oracle is the exact circle, sampled.
  struct {
    double cx, cy;
  } const centres[] = {{4.0, 2.0}, {3.5, 2.0}, {2.0, 2.0}, {3.6, 3.7}};
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const double tol = 1e-8;
  const auto inSquare = [](const KvGePoint3d& p, double margin) {
    return p.x >= -margin && p.x <= 4 + margin && p.y >= -margin && p.y <= 4 + margin;
  };
  for (const auto& c : centres)
    for (const int32_t order : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.cx << " " << c.cy << " order " << order);
      // Longitude 0 towards -x, so that the seam meridian meets the plane at (cx + 1, cy).
      const KvGeSphere sphere(1.0, KvGePoint3d(c.cx, c.cy, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(-1, 0, 0), -kTrPi / 2, kTrPi / 2, -kTrPi, kTrPi);
      std::unique_ptr<KvGeNurbSurface> ball(
          kvgeConvertSurfaceToNurbs(sphere, KvGeTolerance{1e-10, 1e-10}, false));
      ASSERT_TRUE(ball);
      KvGeSurfacesIntersector ssi;
      ssi.setSurface(order, ball.get(), {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
      ssi.setSurface(1 - order, &plane, {0, 4}, {0, 4});
      ssi.setTolerance(KvGeTolerance{tol, tol});
      ASSERT_TRUE(ssi.run());
      ASSERT_GE(trCount(ssi, true), 1);
      const KvGeSurface* surfaces[2] = {ball.get(), &plane};
      if (order == 1) std::swap(surfaces[0], surfaces[1]);
      double traced = 0.0;
      for (const KvGeSurfacesIntersection& r : ssi.results()) {
        if (!r.isCurve()) continue;
        const KvGeRange& t = r.curveRange;
        KvGePoint3d last = r.curve->evalPoint(t.lowerBound);
        for (int32_t k = 1; k <= 2000; ++k) {
          const KvGePoint3d p =
              r.curve->evalPoint(t.lowerBound + (t.upperBound - t.lowerBound) * k / 2000);
          EXPECT_NEAR(p.z, 0.0, 10 * tol);
          EXPECT_NEAR(p.distanceTo(KvGePoint3d(c.cx, c.cy, 0)), 1.0, 10 * tol);
          EXPECT_TRUE(inSquare(p, 10 * tol)) << p.x << " " << p.y;
          traced += p.distanceTo(last);
          last = p;
        }
        // The uv curves run over the same points on their surfaces.
        const KvGeCurve2d* uv[2] = {r.uvCurve0, r.uvCurve1};
        const KvGeRange uvRange[2] = {r.uvRange0, r.uvRange1};
        for (int32_t i = 0; i < 2; ++i) {
          ASSERT_NE(uv[i], nullptr);
          for (int32_t k = 0; k <= 20; ++k) {
            const KvGeRange& w = uvRange[i];
            const KvGePoint3d q = surfaces[i]->evalPoint(
                uv[i]->evalPoint(w.lowerBound + (w.upperBound - w.lowerBound) * k / 20));
            EXPECT_LE(q.distanceTo(r.curve->closestPointTo(q)), 10 * tol) << i << " " << k;
          }
        }
      }
      // The exact circle inside the square: its length, and each of its points on a curve.
      double inside = 0.0;
      constexpr int32_t kCircle = 20000;
      for (int32_t k = 0; k < kCircle; ++k) {
        const double a = 2 * kTrPi * (k + 0.5) / kCircle;
        const KvGePoint3d p(c.cx + std::cos(a), c.cy + std::sin(a), 0);
        if (!inSquare(p, 0.0)) continue;
        inside += 2 * kTrPi / kCircle;
        if (k % 50 != 0 || !inSquare(p, -1e-3)) continue;
        double best = 1e300;
        for (const KvGeSurfacesIntersection& r : ssi.results())
          if (r.isCurve()) best = std::fmin(best, p.distanceTo(r.curve->closestPointTo(p)));
        EXPECT_LT(best, 10 * tol) << a;
      }
      EXPECT_NEAR(traced, inside, 1e-3);
    }
}

// The zero crossings of a signed distance along the rulings of the half cylinder
// (cos pi u, sin pi u, z) over u in [u0, u1], z in [z0, z1]: sign changes on a dense row of
// heights refined by bisection.
std::vector<KvGePoint3d> trRulingCrossings(const std::function<double(const KvGePoint3d&)>& f,
                                           double u0, double u1, double z0, double z1) {
  std::vector<KvGePoint3d> out;
  constexpr int32_t kRulings = 200, kSteps = 400;
  for (int32_t i = 0; i <= kRulings; ++i) {
    const double a = kTrPi * (u0 + (u1 - u0) * i / kRulings);
    const auto at = [&](double z) { return KvGePoint3d(std::cos(a), std::sin(a), z); };
    for (int32_t k = 0; k < kSteps; ++k) {
      double lo = z0 + (z1 - z0) * k / kSteps, hi = z0 + (z1 - z0) * (k + 1) / kSteps;
      if ((f(at(lo)) < 0) == (f(at(hi)) < 0)) continue;
      for (int32_t it = 0; it < 60; ++it) {
        const double mid = 0.5 * (lo + hi);
        ((f(at(lo)) < 0) == (f(at(mid)) < 0) ? lo : hi) = mid;
      }
      out.push_back(at(0.5 * (lo + hi)));
    }
  }
  return out;
}

TEST(KvGeSurfacesTraced, ARuledFaceClassifiedInModelSpaceIsTraced) {
  // The ruled half cylinder of radius 1 about z (u in [0, 1] the angle pi u, v in [0, 1] the
  // height -2 + 4 v), limited by a face region whose edges carry 3d curves and whose points are
  // classified in model space, against a tilted plane and a cylinder about y: the traced curves
  // lie on both surfaces and pass through every crossing of the face's rulings.
  const KvGeCircArc3d rail0(KvGePoint3d(0, 0, -2), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                            1.0, 0.0, kTrPi);
  const KvGeCircArc3d rail1(KvGePoint3d(0, 0, 2), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                            1.0, 0.0, kTrPi);
  const KvGeRuled ruled(rail0, rail1);
  const KvGeVector3d planeNormal = KvGeVector3d(0.3, 0.2, 1.0).unitCopy();
  const KvGePoint3d planeOrigin(0, 0, 0.3);
  const KvGePlane plane(planeOrigin, planeNormal);
  const KvGeCylinder cylinder(1.5, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-3.0, 3.0), 0.0, 2 * kTrPi);
  struct Row {
    const char* name;
    const KvGeSurface* other;
    std::function<double(const KvGePoint3d&)> signedDistance;
    int32_t curves;
  };
  const Row rows[] = {
      {"plane", &plane,
       [&](const KvGePoint3d& p) { return (p - planeOrigin).dotProduct(planeNormal); }, 1},
      {"cylinder", &cylinder,
       [](const KvGePoint3d& p) { return std::hypot(p.x, p.z) - 1.5; }, 2},
  };
  const double u0 = 0.2, u1 = 0.7, v0 = 0.1, v1 = 0.9;
  const KvGeUvBox faceBox{KvGeParamInterval(u0, u1), KvGeParamInterval(v0, v1)};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<KvGeRegion> face(
        kvgeRegionFromSurfaceBox(&ruled, KvGeTolerance{1e-10, 1e-10}, &faceBox));
    ASSERT_TRUE(face);
    face->enablePointInRegion3d(true);
    KvGeSurfacesIntersector ssi;
    ssi.setSurface(0, &ruled, {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen}, face.get());
    ssi.setSurface(1, row.other, {-kTrOpen, kTrOpen}, {-kTrOpen, kTrOpen});
    ssi.setTolerance(KvGeTolerance{1e-7, 1e-7});
    ssi.setRecognizeInput(false);
    ssi.setGenericAlgorithm(true);
    ASSERT_TRUE(ssi.run());
    EXPECT_FALSE(ssi.solvedAnalytically());
    ASSERT_GE(trCount(ssi, true), row.curves);
    const auto lines = trCheckResultCurves(ssi, ruled, *row.other, 1e-6);
    const auto crossings =
        trRulingCrossings(row.signedDistance, u0, u1, -2 + 4 * v0, -2 + 4 * v1);
    ASSERT_GT(crossings.size(), size_t(100));
    for (const KvGePoint3d& p : crossings)
      EXPECT_LT(trDistanceToPolylines(p, lines), 1e-4) << p.x << " " << p.y << " " << p.z;
    // Nothing is traced outside the face.
    for (const auto& line : lines)
      for (const KvGePoint3d& p : line) {
        const double angle = std::atan2(p.y, p.x) / kTrPi;
        EXPECT_GE(angle, u0 - 1e-6);
        EXPECT_LE(angle, u1 + 1e-6);
        EXPECT_GE(p.z, -2 + 4 * v0 - 1e-6);
        EXPECT_LE(p.z, -2 + 4 * v1 + 1e-6);
      }
  }
}

}  // namespace
