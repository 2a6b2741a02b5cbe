// The face silhouette tracer against answers computed here: (Su x Sv) . V from the surface's own
// derivatives at every traced point, the closed-form silhouettes of spheres, cylinders and tori,
// and a dense grid (or, for boundary seeds, a dense walk along the loops) that brackets every
// sign change of (Su x Sv) . V.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeFaceSilhouetteTracer.h"
#include "KvGeKnotSequence.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

namespace {

using namespace KvGeZeroCurveTracerNamespace;

constexpr double kFstPi = 3.14159265358979323846;
constexpr double kFstTol = 1e-10;

std::string fstText(const KvError& e) {
  const KvString text = e.fullText();
  std::string out;
  for (int32_t i = 0; i < text.length(); ++i)
    out.push_back(char(text[i]));
  return out;
}

KvGeVector3d fstV(const KvGePoint3d& p) { return KvGeVector3d(p.x, p.y, p.z); }

// (Su x Sv) . V and the unit-normal form |N . V| from the surface's first derivatives.
void fstSilhouetteValue(const KvGeSurface& s, double u, double v, const KvGeVector3d& view,
                        double& raw, double& normalised) {
  KvArray<KvGeVector3d> d;
  KvGeVector3d normal;
  s.evalPoint(KvGePoint2d(u, v), 1, d, normal);
  const KvGeVector3d n = d[0].cross(d[1]);
  raw = n.dotProduct(view);
  const double l = n.length();
  normalised = l > 0.0 ? std::fabs(raw) / l : 0.0;
}

struct FstFace {
  KvGeUvBox box;
  KvGeRegion region;
};

// The face over the given box, one box loop in the parameter plane.
void fstFaceOverBox(const KvGeSurface& surface, const KvGeUvBox& box, FstFace& face) {
  face.box = box;
  const double u0 = face.box.u.lowerBound, u1 = face.box.u.upperBound;
  const double v0 = face.box.v.lowerBound, v1 = face.box.v.upperBound;
  const KvGePoint2d c[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  KvArray<const KvGeCurve2d*> loop;
  for (int32_t i = 0; i < 4; ++i) {
    auto seg = std::make_unique<KvGeLineSeg2d>(c[i], c[(i + 1) % 4]);
    loop.pushBack(seg.get());
    face.region.ownedCurves2d.push_back(std::move(seg));
  }
  face.region.curves2d.pushBack(loop);
  face.region.loopReversed.pushBack(false);
  face.region.surface = &surface;
}

// The face over the surface's envelope.
void fstBoxFace(const KvGeSurface& surface, FstFace& face) {
  KvGeUvBox box;
  surface.getEnvelope(box);
  fstFaceOverBox(surface, box, face);
}

struct FstTrace {
  std::unique_ptr<FaceSilhouetteTracer> tracer;
  std::vector<std::vector<KvGeVector3d>> curves;  // dense samples of each spatial spline
  double length = 0.0;                            // total polyline length of the samples
};

// Runs the tracer and checks every traced point and every spline sample against the surface.
FstTrace fstTrace(const KvGeSurface& surface, const FstFace& face, const KvGeVector3d& view,
                  bool withRegion = true, double tolerance = kFstTol) {
  FstTrace out;
  out.tracer = std::make_unique<FaceSilhouetteTracer>();
  FaceSilhouetteTracer& t = *out.tracer;
  t.setTolerance(tolerance);
  t.setViewDirection(view);
  t.setFace(&surface, &face.box, withRegion ? &face.region : nullptr);
  t.prepare();
  t.run();
  const KvGeVector3d unit = view * (1.0 / view.length());
  for (int32_t i = 0; i < t.curveCount(); ++i) {
    const TraceCurve& c = t.curveAt(i);
    for (int32_t k = 0; k < c.pointCount; ++k) {
      const double* x = c.points[k]->coordinates;
      const KvGePoint3d p(x[0], x[1], x[2]);
      EXPECT_LE(p.distanceTo(surface.evalPoint(KvGePoint2d(x[3], x[4]))), 1e-9) << i << " " << k;
      double raw = 0.0, normalised = 0.0;
      fstSilhouetteValue(surface, x[3], x[4], unit, raw, normalised);
      EXPECT_LE(std::fabs(raw), 10.0 * tolerance) << "curve " << i << " point " << k;
    }
    KvGeLightNurbCurve spatial, uv;
    EXPECT_TRUE(t.getCurve(i, &spatial, &uv));
    std::vector<KvGeVector3d> samples;
    for (int32_t k = 3; k + 4 < spatial.numKnots; k += 2) {
      const double a = spatial.knots[k], b = spatial.knots[k + 2];
      for (int32_t j = 0; j <= 8; ++j) {
        KvGeVector3d p[1], q[1];
        const double s = a + (b - a) * j / 8.0;
        if (!spatial.evaluate(s, 0, p, j == 8) || !uv.evaluate(s, 0, q, j == 8)) continue;
        samples.push_back(p[0]);
        double raw = 0.0, normalised = 0.0;
        fstSilhouetteValue(surface, q[0].x, q[0].y, unit, raw, normalised);
        EXPECT_LE(normalised, 1e-4) << "spline of curve " << i;
      }
    }
    for (size_t k = 1; k < samples.size(); ++k)
      out.length += (samples[k] - samples[k - 1]).length();
    out.curves.push_back(samples);
  }
  return out;
}

double fstSegmentDistance(const KvGeVector3d& p, const KvGeVector3d& a, const KvGeVector3d& b) {
  const KvGeVector3d ab = b - a;
  const double l2 = ab.dotProduct(ab);
  double t = l2 > 0 ? (p - a).dotProduct(ab) / l2 : 0.0;
  t = std::fmin(1.0, std::fmax(0.0, t));
  return (p - (a + ab * t)).length();
}

double fstDistanceToCurves(const KvGeVector3d& p, const FstTrace& trace) {
  double best = 1e300;
  for (const auto& c : trace.curves)
    for (size_t i = 1; i < c.size(); ++i)
      best = std::fmin(best, fstSegmentDistance(p, c[i - 1], c[i]));
  return best;
}

// Every sign change of (Su x Sv) . V between neighbours of an n x n grid over the box lies near
// a traced curve: the tracer missed no branch.
void fstExpectCoverage(const KvGeSurface& surface, const KvGeUvBox& box, const KvGeVector3d& view,
                       const FstTrace& trace, int32_t n, double slack) {
  std::vector<double> f(size_t((n + 1) * (n + 1)));
  auto uAt = [&](int32_t i) {
    return box.u.lowerBound + (box.u.upperBound - box.u.lowerBound) * i / n;
  };
  auto vAt = [&](int32_t j) {
    return box.v.lowerBound + (box.v.upperBound - box.v.lowerBound) * j / n;
  };
  for (int32_t i = 0; i <= n; ++i)
    for (int32_t j = 0; j <= n; ++j) {
      double raw = 0.0, normalised = 0.0;
      fstSilhouetteValue(surface, uAt(i), vAt(j), view, raw, normalised);
      f[size_t(i * (n + 1) + j)] = normalised > 1e-12 ? raw : 0.0;
    }
  int32_t crossings = 0;
  for (int32_t i = 0; i <= n; ++i)
    for (int32_t j = 0; j <= n; ++j)
      for (int32_t d = 0; d < 2; ++d) {
        const int32_t i2 = i + (d == 0), j2 = j + (d == 1);
        if (i2 > n || j2 > n) continue;
        const double a = f[size_t(i * (n + 1) + j)], b = f[size_t(i2 * (n + 1) + j2)];
        if (a == 0.0 || b == 0.0 || (a < 0.0) == (b < 0.0)) continue;
        // The crossing itself, by bisection along the grid edge.
        double lo = 0.0, hi = 1.0, flo = a;
        for (int32_t k = 0; k < 50; ++k) {
          const double w = 0.5 * (lo + hi);
          double raw = 0.0, normalised = 0.0;
          fstSilhouetteValue(surface, uAt(i) + w * (uAt(i2) - uAt(i)),
                             vAt(j) + w * (vAt(j2) - vAt(j)), view, raw, normalised);
          if ((raw < 0.0) == (flo < 0.0)) {
            lo = w;
            flo = raw;
          } else {
            hi = w;
          }
        }
        const double w = 0.5 * (lo + hi);
        const KvGePoint2d uv(uAt(i) + w * (uAt(i2) - uAt(i)), vAt(j) + w * (vAt(j2) - vAt(j)));
        const KvGeVector3d p = fstV(surface.evalPoint(uv));
        ++crossings;
        EXPECT_LE(fstDistanceToCurves(p, trace), slack)
            << "grid crossing at " << uv.x << ", " << uv.y;
      }
  EXPECT_GT(crossings, 0);
}

KvGeVector3d fstRandomUnit(std::mt19937& rng) {
  std::normal_distribution<double> g(0.0, 1.0);
  KvGeVector3d v(g(rng), g(rng), g(rng));
  return v * (1.0 / v.length());
}

TEST(KvGeFaceSilhouetteTracerTest, SphereSilhouetteIsOneGreatCircle) {
  std::mt19937 rng(4501);
  const KvGePoint3d centre(1.0, -2.0, 0.5);
  const double radius = 2.0;
  const KvGeSphere sphere(radius, centre, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), -kFstPi / 2,
                          kFstPi / 2, -kFstPi, kFstPi);
  FstFace face;
  fstBoxFace(sphere, face);
  for (int32_t trial = 0; trial < 4; ++trial) {
    KvGeVector3d view = fstRandomUnit(rng);
    // Keep the circle away from the poles; a view near the axis is the generic case too.
    if (std::fabs(view.z) < 0.2) view = KvGeVector3d(view.x, view.y, 0.5) * 1.0;
    view = view * (1.0 / view.length());
    const FstTrace trace = fstTrace(sphere, face, view * 3.0);
    EXPECT_TRUE(trace.tracer->result());
    ASSERT_GE(trace.tracer->curveCount(), 1) << trial;
    for (const auto& c : trace.curves)
      for (const KvGeVector3d& p : c) {
        const KvGeVector3d r = p - fstV(centre);
        EXPECT_NEAR(r.length(), radius, 1e-6);
        EXPECT_NEAR(r.dotProduct(view), 0.0, 1e-5);
      }
    EXPECT_NEAR(trace.length, 2 * kFstPi * radius, 2e-3 * radius) << trial;
    // The circle crosses the longitude seam once: a pair of seeds, one on each side, with one
    // owner and one spatial point (the seam edge on the other side found the same root, and the
    // merge dropped it).
    const FaceSilhouetteTracer& t = *trace.tracer;
    int32_t seamSeeds = 0;
    for (int32_t i = 0; i < t.seedCount(); ++i) {
      const TracerSeed* a = t.seedAt(i);
      if (!a || std::fabs(std::fabs(a->coordinates[4]) - kFstPi) > 1e-9) continue;
      // A pole's seeds are one point whatever the longitude: merged into one.
      if (std::fabs(std::fabs(a->coordinates[3]) - kFstPi / 2) < 1e-9) continue;
      ++seamSeeds;
      int32_t twins = 0;
      for (int32_t j = 0; j < t.seedCount(); ++j) {
        const TracerSeed* b = t.seedAt(j);
        if (j == i || !b || b->owner != a->owner) continue;
        ++twins;
        EXPECT_NEAR(std::fabs(b->coordinates[4] - a->coordinates[4]), 2 * kFstPi, 1e-9);
        for (int32_t k = 0; k < 3; ++k)
          EXPECT_EQ(b->coordinates[k], a->coordinates[k]);
      }
      EXPECT_EQ(twins, 1);
    }
    EXPECT_EQ(seamSeeds, 2) << trial;
    fstExpectCoverage(sphere, face.box, view, trace, 60, 1e-3);
  }
}

TEST(KvGeFaceSilhouetteTracerTest, CylinderAlongItsAxisHasNoSilhouette) {
  const KvGeCylinder cylinder(1.5, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 3.0), -kFstPi, kFstPi);
  FstFace face;
  fstBoxFace(cylinder, face);
  const FstTrace trace = fstTrace(cylinder, face, KvGeVector3d(0, 0, -2));
  EXPECT_TRUE(trace.tracer->result());
  EXPECT_EQ(trace.tracer->curveCount(), 0);
  EXPECT_EQ(trace.tracer->seedCount(), 0);
}

TEST(KvGeFaceSilhouetteTracerTest, CylinderSideOnGivesTwoRulings) {
  const KvGeVector3d axis(0.3, -0.4, 1.0);
  const KvGePoint3d origin(2, 1, -1);
  const double radius = 1.5;
  const KvGeCylinder cylinder(radius, origin, axis, KvGeVector3d(1, 0, 0),
                              KvGeParamInterval(0.0, 3.0), -kFstPi + 0.3, kFstPi + 0.3);
  FstFace face;
  fstBoxFace(cylinder, face);
  // The constructor makes the axis perpendicular to the reference axis: read back what it kept.
  const KvGeVector3d kept = cylinder.axisOfSymmetry();
  const KvGeVector3d a = kept * (1.0 / kept.length());
  const KvGeVector3d base = fstV(cylinder.origin());
  const KvGeVector3d c00 =
      fstV(cylinder.evalPoint(KvGePoint2d(face.box.u.lowerBound, face.box.v.lowerBound)));
  const double height =
      std::fabs(
          (fstV(cylinder.evalPoint(KvGePoint2d(face.box.u.upperBound, face.box.v.lowerBound))) -
           c00)
              .dotProduct(a)) +
      std::fabs(
          (fstV(cylinder.evalPoint(KvGePoint2d(face.box.u.lowerBound, face.box.v.upperBound))) -
           c00)
              .dotProduct(a));
  for (const KvGeVector3d& raw : {KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0.4)}) {
    // Side-on: the view perpendicular to the axis.
    KvGeVector3d view = raw - a * raw.dotProduct(a);
    view = view * (1.0 / view.length());
    const FstTrace trace = fstTrace(cylinder, face, view);
    EXPECT_TRUE(trace.tracer->result());
    ASSERT_EQ(trace.tracer->curveCount(), 2);
    for (const auto& c : trace.curves) {
      ASSERT_GE(c.size(), 2u);
      const KvGeVector3d d = c.back() - c.front();
      // A ruling: straight, along the axis, at the full radius, beside the axis across V.
      EXPECT_NEAR(d.cross(a).length(), 0.0, 1e-6);
      for (const KvGeVector3d& p : c) {
        const KvGeVector3d r = p - base;
        const KvGeVector3d across = r - a * r.dotProduct(a);
        EXPECT_NEAR(across.length(), radius, 1e-6);
        EXPECT_NEAR(across.dotProduct(view), 0.0, 1e-6);
      }
      EXPECT_NEAR(d.length(), height, 1e-6);
    }
  }
}

TEST(KvGeFaceSilhouetteTracerTest, TorusAlongItsAxisGivesTheTwoEquators) {
  const double major = 3.0, minor = 1.0;
  const KvGePoint3d centre(0.5, 0.5, 1.0);
  const KvGeTorus torus(major, minor, centre, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                        -kFstPi + 0.4, kFstPi + 0.4, -kFstPi + 0.7, kFstPi + 0.7);
  FstFace face;
  fstBoxFace(torus, face);
  const FstTrace trace = fstTrace(torus, face, KvGeVector3d(0, 0, 1));
  EXPECT_TRUE(trace.tracer->result());
  ASSERT_GE(trace.tracer->curveCount(), 2);
  for (const auto& c : trace.curves)
    for (const KvGeVector3d& p : c) {
      const KvGeVector3d r = p - fstV(centre);
      const double fromAxis = std::hypot(r.x, r.y);
      EXPECT_NEAR(r.z, 0.0, 1e-6);
      EXPECT_NEAR(
          std::fmin(std::fabs(fromAxis - major - minor), std::fabs(fromAxis - major + minor)), 0.0,
          1e-6);
    }
  EXPECT_NEAR(trace.length, 2 * kFstPi * (major + minor) + 2 * kFstPi * (major - minor), 0.03);
  fstExpectCoverage(torus, face.box, KvGeVector3d(0, 0, 1), trace, 60, 1e-3);
}

TEST(KvGeFaceSilhouetteTracerTest, TorusSideOnIsCoveredByTracedCurves) {
  const KvGePoint3d centre(-1.0, 0.0, 2.0);
  const KvGeTorus torus(2.5, 1.0, centre, KvGeVector3d(0, 0.2, 1), KvGeVector3d(1, 0, 0),
                        -kFstPi + 0.4, kFstPi + 0.4, -kFstPi + 0.7, kFstPi + 0.7);
  FstFace face;
  fstBoxFace(torus, face);
  for (const KvGeVector3d& view : {KvGeVector3d(1, 0.1, 0.25), KvGeVector3d(0.2, 1, -0.6)}) {
    const KvGeVector3d unit = view * (1.0 / view.length());
    const FstTrace trace = fstTrace(torus, face, view);
    EXPECT_TRUE(trace.tracer->result());
    EXPECT_GE(trace.tracer->curveCount(), 1);
    fstExpectCoverage(torus, face.box, unit, trace, 80, 2e-3);
    // The costliest run of the suite stays well within the budget of evaluations, so what it
    // traces is what the tracer traced before it had one.
    EXPECT_FALSE(trace.tracer->runStepsSpent());
    EXPECT_LT(trace.tracer->evaluationCount(), FaceSilhouetteTracer::kMaxRunEvaluations);
  }
}

// A bicubic-by-linear net of 4 x 7 points, one of which lies 1e100 off along x: the corrector
// never settles, so every step spends its hundred iterations, and without a budget of
// evaluations the run went on to the step limit (some 19 million evaluations, half a minute of
// the fuzz build). The budget ends the run's steps, and the run says it did not finish.
TEST(KvGeFaceSilhouetteTracerTest, ANetWithAFarPoleStopsAtTheBudgetOfEvaluations) {
  const KvGePoint3d net[28] = {{-13.455810546875, 8.6748046875, 7.559326171875},
                               {1.01318359375, 9.884765625, -9.7392578125},
                               {13.034912109375, -7.970947265625, 3.033935546875},
                               {0.50390625, -7.09033203125, 2.66162109375},
                               {7.672607421875, -1.99853515625, -12.99267578125},
                               {13.421875, 4.387451171875, -12.451416015625},
                               {-10.5927734375, -2.08544921875, 9.670654296875},
                               {3.143310546875, -7.316162109375, 1.044189453125},
                               {-0.447021484375, 10.68115234375, -5.197021484375},
                               {-9.7294921875, 1.927734375, 3.26904296875},
                               {-7.336181640625, 3.140625, 1.43505859375},
                               {-2.359375, 4.30712890625, -14.219970703125},
                               {14.01025390625, 9.531005859375, -14.844482421875},
                               {1.04150390625, 15.39306640625, 12.921142578125},
                               {-6.199462890625, 4.013916015625, 6.0537109375},
                               {-2.446044921875, -3.194580078125, 8.916259765625},
                               {-12.4814453125, 2.007080078125, -10.48681640625},
                               {1e100, 14.05126953125, 6.681640625},
                               {-14.829833984375, 13.019287109375, -13.74267578125},
                               {-12.320068359375, 9.407470703125, -3.711669921875},
                               {-15.73291015625, -3.625, -7.489501953125},
                               {12.41943359375, -9.441162109375, -14.82666015625},
                               {-2.822998046875, 4.25439453125, -9.824951171875},
                               {2.675537109375, 6.93115234375, -8.34326171875},
                               {-8.595458984375, -12.729248046875, 5.05810546875},
                               {7.75, -13.6884765625, 12.68701171875},
                               {4.53857421875, 7.502197265625, 1.29052734375},
                               {8.18310546875, -9.35693359375, 8.3056640625}};
  KvArray<KvGePoint3d> points;
  for (const KvGePoint3d& p : net)
    points.append(p);
  const double u[] = {0, 0, 1, 2, 3, 3};
  const double v[] = {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
  const KvGeNurbSurface surface(1, 3, 0, 0, 4, 7, points, KvArray<double>(),
                                KvGeKnotSequence(6, u, 1e-9), KvGeKnotSequence(11, v, 1e-9));
  FaceSilhouetteTracer tracer;
  tracer.setTolerance(1e-3);
  tracer.setViewDirection(KvGeVector3d(-2.5908203125, 15.28173828125, -11.084228515625));
  tracer.setFace(&surface, nullptr, nullptr);
  tracer.prepare();
  tracer.run();
  EXPECT_TRUE(tracer.runStepsSpent());
  EXPECT_FALSE(tracer.result());
  // The budget is tested before each iteration of the corrector, whose iteration is eight
  // evaluations, and before each step.
  EXPECT_GT(tracer.evaluationCount(), FaceSilhouetteTracer::kMaxRunEvaluations);
  EXPECT_LE(tracer.evaluationCount(), FaceSilhouetteTracer::kMaxRunEvaluations + 8);
  for (int32_t i = 0; i < tracer.curveCount(); ++i)
    EXPECT_GE(tracer.curveAt(i).pointCount, 2);
}

TEST(KvGeFaceSilhouetteTracerTest, ConeSeenFromInsideHasNoSilhouette) {
  const KvGeCone cone(std::cos(0.5), std::sin(0.5), KvGePoint3d(0, 0, 0), 2.0,
                      KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 1.5),
                      -kFstPi, kFstPi);
  FstFace face;
  fstBoxFace(cone, face);
  for (const KvGeVector3d& view :
       {KvGeVector3d(0, 0, 1), KvGeVector3d(0, 0, -1), KvGeVector3d(0.1, -0.2, 1)}) {
    const FstTrace trace = fstTrace(cone, face, view);
    EXPECT_TRUE(trace.tracer->result());
    EXPECT_EQ(trace.tracer->curveCount(), 0);
    EXPECT_EQ(trace.tracer->seedCount(), 0);
  }
}

TEST(KvGeFaceSilhouetteTracerTest, PlaneSeenEdgeOnIsWholeSilhouette) {
  const KvGePlane plane(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1));
  KvGeUvBox box;
  box.u = KvGeParamInterval(-1.0, 1.0);
  box.v = KvGeParamInterval(-1.0, 1.0);
  FaceSilhouetteTracer t;
  t.setViewDirection(KvGeVector3d(1, 1, 0));
  t.setFace(&plane, &box, nullptr);
  t.prepare();
  t.run();
  EXPECT_TRUE(t.result());
  EXPECT_EQ(t.curveCount(), 0);
  EXPECT_EQ(t.seedCount(), 0);
}

TEST(KvGeFaceSilhouetteTracerTest, RefusesBadInputEarly) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), 1e300, 0.0, -1e-3};
  for (double value : bad) {
    FaceSilhouetteTracer t;
    try {
      t.setTolerance(value);
      ADD_FAILURE() << value;
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput);
    }
    if (value == 0.0 || value < 0.0) continue;
    for (int32_t k = 0; k < 3; ++k) {
      KvGeVector3d v(1, 2, 3);
      (k == 0 ? v.x : k == 1 ? v.y : v.z) = value;
      try {
        t.setViewDirection(v);
        ADD_FAILURE() << value;
      } catch (const KvError& e) {
        EXPECT_EQ(e.resultCode(), eInvalidInput);
      }
    }
  }
  FaceSilhouetteTracer t;
  EXPECT_THROW(t.setViewDirection(KvGeVector3d(0, 0, 0)), KvError);
  try {
    t.prepare();
    ADD_FAILURE();
  } catch (const KvError& e) {
    EXPECT_NE(fstText(e).find("Surface not set"), std::string::npos);
  }
}

// Exposes the branch directions of a seed placed by hand.
class FstProbe : public FaceSilhouetteTracer {
 public:
  int32_t seedAtPole(double u, double v, const KvGePoint3d& p) {
    const double x[kCoordinates] = {p.x, p.y, p.z, u, v};
    return appendSeed(1, nullptr, 0.0, x);
  }
  int32_t directions(int32_t index, BranchPair* pairs, int32_t max) {
    return branchDirections(*seedRecord(index), pairs, max);
  }
  // A point of the tracer's own storage: coordinates (x, y, z, u, v) and a spatial tangent.
  TracePoint* point(const KvGePoint3d& at, double u, double v, const KvGeVector3d& tangent) {
    TracePoint* p = newPoint(false);
    const double c[kCoordinates] = {at.x, at.y, at.z, u, v};
    const double t[kCoordinates] = {tangent.x, tangent.y, tangent.z, 0.0, 0.0};
    copyVector(p->coordinates, c);
    copyVector(p->tangent, t);
    return p;
  }
  double ratio(const TracePoint& p, const TracePoint& q) { return errorRatio(p, q); }
};

TEST(KvGeFaceSilhouetteTracerTest, PoleBranchesStayWithinTheCallersRoom) {
  const KvGeSphere sphere(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kFstPi / 2, kFstPi / 2, -kFstPi, kFstPi);
  FstFace face;
  fstBoxFace(sphere, face);
  FstProbe probe;
  probe.setViewDirection(KvGeVector3d(1, 0.3, 0));
  probe.setFace(&sphere, &face.box, &face.region);
  probe.prepare();
  const double poleU = face.box.u.upperBound;
  const int32_t index = probe.seedAtPole(poleU, 0.1, sphere.evalPoint(KvGePoint2d(poleU, 0.1)));
  BranchPair sentinel{reinterpret_cast<double*>(0x10), reinterpret_cast<double*>(0x20)};
  // The silhouette great circle meets the pole on two meridians: four directions with room.
  BranchPair pairs[ZeroCurveTracer::kMaxBranchDirections];
  const int32_t all = probe.directions(index, pairs, ZeroCurveTracer::kMaxBranchDirections);
  ASSERT_EQ(all, 4);
  for (int32_t i = 0; i < all; ++i) {
    ASSERT_NE(pairs[i].start, nullptr);
    double raw = 0.0, normalised = 0.0;
    // Just off the pole along the branch, the surface is on the silhouette.
    const double u = pairs[i].start[3] - 1e-3, v = pairs[i].start[4];
    fstSilhouetteValue(sphere, u, v, KvGeVector3d(1, 0.3, 0) * (1.0 / std::sqrt(1.09)), raw,
                       normalised);
    EXPECT_LE(normalised, 1e-6) << i;
  }
  for (int32_t max : {0, 1, 2, 3}) {
    for (BranchPair& p : pairs)
      p = sentinel;
    const int32_t written = probe.directions(index, pairs, max);
    EXPECT_LE(written, max);
    for (int32_t i = written; i < ZeroCurveTracer::kMaxBranchDirections; ++i)
      EXPECT_EQ(pairs[i].direction, sentinel.direction) << "max " << max << " slot " << i;
  }
}

// Dense samples of (Su x Sv) . V along each boundary curve; the spatial points where it changes
// sign.
std::vector<KvGeVector3d> fstBoundaryCrossings(const KvGeSurface& surface,
                                               const std::vector<const KvGeCurve2d*>& curves,
                                               const KvGeVector3d& view) {
  std::vector<KvGeVector3d> out;
  for (const KvGeCurve2d* c : curves) {
    KvGeParamInterval interval;
    c->getInterval(interval);
    const int32_t n = 4000;
    double previous = 0.0;
    KvGePoint2d previousUv;
    for (int32_t k = 0; k <= n; ++k) {
      const double t = interval.lowerBound + (interval.upperBound - interval.lowerBound) * k / n;
      const KvGePoint2d uv = c->evalPoint(t);
      double raw = 0.0, normalised = 0.0;
      fstSilhouetteValue(surface, uv.x, uv.y, view, raw, normalised);
      if (k > 0 && (raw < 0.0) != (previous < 0.0)) {
        const double w = previous / (previous - raw);
        out.push_back(fstV(surface.evalPoint(KvGePoint2d(
            previousUv.x + w * (uv.x - previousUv.x), previousUv.y + w * (uv.y - previousUv.y)))));
      }
      previous = raw;
      previousUv = uv;
    }
  }
  return out;
}

TEST(KvGeFaceSilhouetteTracerTest, BoundarySeedsMatchSignChangesAlongTheLoops) {
  std::mt19937 rng(45108);
  // A sphere patch with a hole: an outer box loop and an inner circle, clockwise.
  const KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kFstPi / 2, kFstPi / 2, -kFstPi, kFstPi);
  KvGeRegion region;
  region.surface = &sphere;
  std::vector<std::unique_ptr<KvGeCurve2d>> owned;
  std::vector<const KvGeCurve2d*> all;
  {
    const KvGePoint2d c[4] = {{-1.2, -2.5}, {1.2, -2.5}, {1.2, 2.5}, {-1.2, 2.5}};
    KvArray<const KvGeCurve2d*> loop;
    for (int32_t i = 0; i < 4; ++i) {
      auto seg = std::make_unique<KvGeLineSeg2d>(c[i], c[(i + 1) % 4]);
      loop.pushBack(seg.get());
      all.push_back(seg.get());
      region.ownedCurves2d.push_back(std::move(seg));
    }
    region.curves2d.pushBack(loop);
    region.loopReversed.pushBack(false);
    auto hole = std::make_unique<KvGeCircArc2d>(KvGePoint2d(0.1, 0.3), 0.6, 0.0, 2 * kFstPi,
                                                KvGeVector2d::kXAxis, true);
    KvArray<const KvGeCurve2d*> inner;
    inner.pushBack(hole.get());
    all.push_back(hole.get());
    region.ownedCurves2d.push_back(std::move(hole));
    region.curves2d.pushBack(inner);
    region.loopReversed.pushBack(false);
  }
  KvGeUvBox box;
  box.u = KvGeParamInterval(-1.2, 1.2);
  box.v = KvGeParamInterval(-2.5, 2.5);
  int32_t total = 0;
  for (int32_t trial = 0; trial < 6; ++trial) {
    const KvGeVector3d view = fstRandomUnit(rng);
    FaceSilhouetteTracer t;
    t.setTolerance(kFstTol);
    t.setViewDirection(view);
    t.setFace(&sphere, &box, &region);
    t.prepare();
    t.run();
    EXPECT_TRUE(t.result());
    const std::vector<KvGeVector3d> expected = fstBoundaryCrossings(sphere, all, view);
    std::vector<KvGeVector3d> seeds;
    for (int32_t i = 0; i < t.seedCount(); ++i) {
      const TracerSeed* s = t.seedAt(i);
      if (!s) continue;
      EXPECT_EQ(s->kind, 1);
      const KvGeVector3d p(s->coordinates[0], s->coordinates[1], s->coordinates[2]);
      double raw = 0.0, normalised = 0.0;
      fstSilhouetteValue(sphere, s->coordinates[3], s->coordinates[4], view, raw, normalised);
      EXPECT_LE(std::fabs(raw), 10.0 * kFstTol);
      seeds.push_back(p);
    }
    // One seed per crossing, each crossing with its seed.
    ASSERT_EQ(seeds.size(), expected.size()) << "trial " << trial;
    for (const KvGeVector3d& e : expected) {
      double best = 1e300;
      for (const KvGeVector3d& s : seeds)
        best = std::fmin(best, (s - e).length());
      EXPECT_LE(best, 1e-5) << "trial " << trial;
    }
    total += int32_t(expected.size());
    // Every crossing is joined by a traced curve.
    EXPECT_GE(2 * t.curveCount(), int32_t(expected.size()) - 0);
  }
  EXPECT_GT(total, 6);
}

// A sphere given as a half circle revolved about its axis has a silhouette for every view: the
// great circle normal to V, clipped to the face. The oracle is the grid of sign changes of
// (Su x Sv) . V over the face's box, independent of the tracer's seeds and steps.
TEST(KvGeFaceSilhouetteTracerTest, RevolvedSphereBoxFacesHaveTheirGreatCircle) {
  const double radius = 2.0;
  const KvGeCircArc3d half(KvGePoint3d(0, 0, 0), KvGeVector3d(0, -1, 0), KvGeVector3d(0, 0, -1),
                           radius, 0.0, kFstPi);
  const KvGeRevolvedSurface sphere(half, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                   KvGeVector3d(1, 0, 0));
  KvGeUvBox envelope;
  sphere.getEnvelope(envelope);
  const double u0 = envelope.u.lowerBound, u1 = envelope.u.upperBound;
  const double v0 = envelope.v.lowerBound, v1 = envelope.v.upperBound;
  const double du = u1 - u0, dv = v1 - v0;
  struct Row {
    double a0, a1, b0, b1;  // the box as fractions of the envelope
  };
  const Row boxes[] = {
      {0.0, 1.0, 0.0, 1.0},
      {0.1, 0.9, 0.05, 0.95},
      {0.2, 0.8, 0.3, 1.0},
  };
  const KvGeVector3d views[] = {
      {0.3, 0.4, 1.0}, {1.0, 0.0, 0.2}, {-0.5, 0.7, 0.3}, {0.2, -1, -0.6}};
  for (const double tolerance : {kFstTol, 1e-6})
    for (const Row& row : boxes)
      for (const KvGeVector3d& raw : views) {
      const bool withRegion = row.a0 > 0.0;
      SCOPED_TRACE(testing::Message()
                   << (withRegion ? "region" : "box only") << " tolerance " << tolerance
                   << " box " << row.a0 << " " << row.a1 << " " << row.b0 << " " << row.b1
                   << " view " << raw.x << " " << raw.y << " " << raw.z);
      const KvGeVector3d view = raw * (1.0 / raw.length());
      KvGeUvBox box;
      box.u = KvGeParamInterval(u0 + row.a0 * du, u0 + row.a1 * du);
      box.v = KvGeParamInterval(v0 + row.b0 * dv, v0 + row.b1 * dv);
      FstFace face;
      fstFaceOverBox(sphere, box, face);
      const FstTrace trace = fstTrace(sphere, face, view, withRegion, tolerance);
      EXPECT_TRUE(trace.tracer->result());
      ASSERT_GE(trace.tracer->curveCount(), 1);
      for (const auto& c : trace.curves)
        for (const KvGeVector3d& p : c) {
          EXPECT_NEAR(p.length(), radius, 1e-6);
          EXPECT_NEAR(p.dotProduct(view), 0.0, 1e-5);
        }
      fstExpectCoverage(sphere, box, view, trace, 60, 1e-3);
      }
}

// Exposes the test of whether an edge runs along the view direction, and the move of such an
// edge into the face.
class FstEdgeProbe : public FaceSilhouetteTracer {
 public:
  KvGePoint2d offsetOf(const KvGeCurve2d& curve) {
    KvGeParamInterval interval;
    curve.getInterval(interval);
    Edge edge;
    edge.curve2d = &curve;
    edge.lower2d = interval.lowerBound;
    edge.upper2d = interval.upperBound;
    offsetIntoFace(edge);
    return edge.offset;
  }
  bool onSilhouette(const KvGeCurve3d& curve, double lower, double upper) const {
    Edge edge;
    edge.curve3d = &curve;
    edge.lower3d = lower;
    edge.upper3d = upper;
    return edgeOnSilhouette(edge);
  }
};

// A polyline along z through t = k/8 (the points a test by nine samples looks at), which turns
// 0.01 off to the side and back between each two of them.
KvGeNurbCurve3d fstWigglingAlongZ() {
  std::vector<double> knots{0.0}, at{0.0};
  std::vector<KvGePoint3d> points{KvGePoint3d(0, 0, 0)};
  for (int32_t k = 0; k < 8; ++k) {
    for (const double d : {0.04, 0.0625, 0.085}) {
      at.push_back(k / 8.0 + d);
      points.push_back(KvGePoint3d(d == 0.0625 ? 0.01 : 0.0, 0, k / 8.0 + d));
    }
  }
  at.push_back(1.0);
  points.push_back(KvGePoint3d(0, 0, 1));
  knots.insert(knots.end(), at.begin(), at.end());
  knots.push_back(1.0);
  return KvGeNurbCurve3d(1, int32_t(knots.size()), knots.data(), int32_t(points.size()),
                         points.data(), nullptr);
}

TEST(KvGeFaceSilhouetteTracerTest, AnEdgeIsOnTheSilhouetteOnlyWhenItRunsAlongTheViewAllTheWay) {
  const KvGeLineSeg3d alongView(KvGePoint3d(1, 2, 0), KvGePoint3d(1, 2, 3));
  const KvGeLineSeg3d across(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 1));
  const KvGeNurbCurve3d wiggling = fstWigglingAlongZ();
  const double halfKnots[] = {0, 0, 0.5, 1, 1};
  const KvGePoint3d halfPoints[] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}};
  const KvGeNurbCurve3d halfAlong(1, 5, halfKnots, 3, halfPoints, nullptr);
  struct Row {
    const char* name;
    const KvGeCurve3d* curve;
    bool expected;
  } rows[] = {{"a line along V", &alongView, true},
              {"a line across V", &across, false},
              {"a curve along V at nine samples only", &wiggling, false},
              {"a curve along V for half its interval", &halfAlong, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KvGeParamInterval interval;
    row.curve->getInterval(interval);
    FstEdgeProbe probe;
    probe.setTolerance(1e-6);
    probe.setViewDirection(KvGeVector3d(0, 0, 2));
    EXPECT_EQ(probe.onSilhouette(*row.curve, interval.lowerBound, interval.upperBound),
              row.expected);
  }
}

// Faces whose boundary the silhouette does not cross: the normal cones of the surface patches
// over each edge's pieces reject them before any root search, whatever the kind of the surface,
// so the run costs a few evaluations of the surface.
TEST(KvGeFaceSilhouetteTracerTest, NormalConesRejectUncrossedEdgesOnEverySurface) {
  const KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kFstPi / 2, kFstPi / 2, -kFstPi, kFstPi);
  const KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 2.0), -kFstPi, kFstPi);
  struct Row {
    const char* name;
    const KvGeSurface* surface;
    KvGeUvBox box;
  } rows[] = {{"sphere cap", &sphere, KvGeUvBox()}, {"cylinder strip", &cylinder, KvGeUvBox()}};
  rows[0].box.u = KvGeParamInterval(0.8, 1.2);
  rows[0].box.v = KvGeParamInterval(-0.5, 0.5);
  KvGeUvBox cylinderBox;
  cylinder.getEnvelope(cylinderBox);
  rows[1].box = cylinderBox;
  rows[1].box.v = KvGeParamInterval(-0.5, 0.5);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FstFace face;
    fstFaceOverBox(*row.surface, row.box, face);
    // The normals over the face stay within 60 degrees of the view.
    const KvGePoint3d middle = row.surface->evalPoint(
        KvGePoint2d(0.5 * (row.box.u.lowerBound + row.box.u.upperBound),
                    0.5 * (row.box.v.lowerBound + row.box.v.upperBound)));
    const KvGeVector3d view = row.surface == &sphere ? fstV(middle) : KvGeVector3d(1, 0, 0);
    const FstTrace trace = fstTrace(*row.surface, face, view);
    EXPECT_TRUE(trace.tracer->result());
    EXPECT_EQ(trace.tracer->seedCount(), 0);
    EXPECT_EQ(trace.tracer->curveCount(), 0);
    EXPECT_LE(trace.tracer->evaluationCount(), 200);
  }
}

// A NURBS sheet z = x^2 seen along x has its silhouette on x = 0, outside the face over x from
// 0.01 to 1. Its knots are tight, or loose to 1e-5: a patch box narrower than the knots resolve
// cannot be cut, so the boxes of the rejection grow by 1000 times the knot tolerance, and the
// edge pieces are rejected before the root search either way.
TEST(KvGeFaceSilhouetteTracerTest, TheRejectionBoxesGrowWithTheKnotTolerance) {
  KvArray<KvGePoint3d> points;
  for (const double x : {-1.0, 0.0, 1.0})
    for (const double y : {0.0, 1.0})
      points.append(KvGePoint3d(x, y, x == 0.0 ? -1.0 : 1.0));
  const double u[] = {0, 0, 0, 1, 1, 1};
  const double v[] = {0, 0, 1, 1};
  int64_t evaluations[2] = {0, 0};
  const double knotTolerances[2] = {1e-12, 1e-5};
  for (int32_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(knotTolerances[k]);
    const KvGeNurbSurface sheet(2, 1, 0, 0, 3, 2, points, KvArray<double>(),
                                KvGeKnotSequence(6, u, knotTolerances[k]),
                                KvGeKnotSequence(4, v, knotTolerances[k]));
    KvGeUvBox box;
    box.u = KvGeParamInterval(0.505, 1.0);
    box.v = KvGeParamInterval(0.0, 1.0);
    FstFace face;
    fstFaceOverBox(sheet, box, face);
    const FstTrace trace = fstTrace(sheet, face, KvGeVector3d(1, 0, 0));
    EXPECT_TRUE(trace.tracer->result());
    EXPECT_EQ(trace.tracer->seedCount(), 0);
    evaluations[k] = trace.tracer->evaluationCount();
  }
  EXPECT_LE(evaluations[0], 150);
  EXPECT_LE(evaluations[1], 150);
}

// A quadratic sheet folded along x, seen along x: a silhouette line across the face at every
// fold. With 32 folds every line is traced well within the budget; with 120 the run spends its
// evaluations before it has them all, and the face is not handled: the lines it has are not all.
TEST(KvGeFaceSilhouetteTracerTest, ARunThatSpentItsBudgetDoesNotHandleTheFace) {
  const struct {
    int32_t folds;
    bool spent;
  } rows[] = {{32, false}, {120, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.folds);
    KvArray<KvGePoint3d> points;
    std::vector<double> u{0, 0, 0};
    for (int32_t i = 0; i <= row.folds; ++i) {
      for (const double y : {0.0, 1.0})
        points.append(KvGePoint3d(double(i) / row.folds, y, (i % 2) ? 0.05 : -0.05));
      if (i > 0 && i < row.folds - 1) u.push_back(double(i) / (row.folds - 1));
    }
    u.insert(u.end(), {1.0, 1.0, 1.0});
    const double v[] = {0, 0, 1, 1};
    const KvGeNurbSurface sheet(2, 1, 0, 0, row.folds + 1, 2, points, KvArray<double>(),
                                KvGeKnotSequence(int32_t(u.size()), u.data(), 1e-9),
                                KvGeKnotSequence(4, v, 1e-9));
    FstFace face;
    fstBoxFace(sheet, face);
    FaceSilhouetteTracer tracer;
    tracer.setTolerance(1e-10);
    tracer.setViewDirection(KvGeVector3d(1, 0, 0));
    tracer.setFace(&sheet, &face.box, &face.region);
    tracer.prepare();
    tracer.run();
    EXPECT_EQ(tracer.runStepsSpent(), row.spent);
    EXPECT_GT(tracer.curveCount(), 0);
    if (!row.spent) EXPECT_EQ(tracer.curveCount(), row.folds - 1);
    EXPECT_EQ(tracer.result(), !row.spent);
  }
}

// The same folded sheet with nearly as many folds as an edge has pieces at the finest split
// (64), or more: the slope of F turns at every knot, so a root search from a piece's lower end
// often heads for the previous fold and stalls, and with more folds than pieces some piece holds
// two crossings. Every fold must still give its seed on both edges, or the lines from the seeds
// left without a partner fail and are dropped.
TEST(KvGeFaceSilhouetteTracerTest, EveryFoldOfADenselyFoldedSheetGivesItsLine) {
  for (const int32_t folds : {60, 63, 90}) {
    SCOPED_TRACE(folds);
    KvArray<KvGePoint3d> points;
    std::vector<double> u{0, 0, 0};
    for (int32_t i = 0; i <= folds; ++i) {
      for (const double y : {0.0, 1.0})
        points.append(KvGePoint3d(double(i) / folds, y, (i % 2) ? 0.05 : -0.05));
      if (i > 0 && i < folds - 1) u.push_back(double(i) / (folds - 1));
    }
    u.insert(u.end(), {1.0, 1.0, 1.0});
    const double v[] = {0, 0, 1, 1};
    const KvGeNurbSurface sheet(2, 1, 0, 0, folds + 1, 2, points, KvArray<double>(),
                                KvGeKnotSequence(int32_t(u.size()), u.data(), 1e-9),
                                KvGeKnotSequence(4, v, 1e-9));
    FstFace face;
    fstBoxFace(sheet, face);
    FaceSilhouetteTracer tracer;
    tracer.setTolerance(1e-10);
    tracer.setViewDirection(KvGeVector3d(1, 0, 0));
    tracer.setFace(&sheet, &face.box, &face.region);
    tracer.prepare();
    tracer.run();
    EXPECT_EQ(tracer.seedCount(), 2 * (folds - 1));
    ASSERT_EQ(tracer.curveCount(), folds - 1);
    EXPECT_TRUE(tracer.result());
    // Each line runs across the face at one u, from one edge to the other.
    for (int32_t i = 0; i < tracer.curveCount(); ++i) {
      const TraceCurve& line = tracer.curveAt(i);
      const double* first = line.points[0]->coordinates;
      const double* last = line.points[line.pointCount - 1]->coordinates;
      EXPECT_NEAR(first[3], last[3], 1e-6);
      EXPECT_NEAR(std::fabs(first[4] - last[4]), 1.0, 1e-6);
    }
  }
}

// An edge on the silhouette is moved into the face by the smallest multiple of the tolerance
// (doubled, then refined by bisection) that puts a side of it strictly inside: just past the
// tolerance band of the boundary, whichever way the edge runs. An edge with no side inside the
// face cannot be moved.
TEST(KvGeFaceSilhouetteTracerTest, AnEdgeOnTheSilhouetteMovesJustInsideTheFace) {
  const KvGePlane plane;
  FstFace face;
  KvGeUvBox box;
  box.u = KvGeParamInterval(0.0, 1.0);
  box.v = KvGeParamInterval(0.0, 1.0);
  fstFaceOverBox(plane, box, face);
  const double tolerance = 1e-3;
  const struct {
    const char* name;
    KvGePoint2d from, to;
    KvGeVector2d inward;
  } rows[] = {{"bottom side, along the loop", {0, 0}, {1, 0}, {0, 1}},
              {"bottom side, against the loop", {1, 0}, {0, 0}, {0, 1}},
              {"left side", {0, 1}, {0, 0}, {1, 0}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FstEdgeProbe probe;
    probe.setTolerance(tolerance);
    probe.setViewDirection(KvGeVector3d(0, 0, 1));
    probe.setFace(&plane, &face.box, &face.region);
    probe.prepare();
    const KvGeLineSeg2d side(row.from, row.to);
    const KvGePoint2d offset = probe.offsetOf(side);
    const double along = offset.x * row.inward.x + offset.y * row.inward.y;
    EXPECT_GT(along, tolerance);
    EXPECT_LE(along, 1.01 * tolerance);
    EXPECT_NEAR(offset.x * row.inward.y - offset.y * row.inward.x, 0.0, 1e-15);
  }
  FstEdgeProbe probe;
  probe.setTolerance(tolerance);
  probe.setViewDirection(KvGeVector3d(0, 0, 1));
  probe.setFace(&plane, &face.box, &face.region);
  probe.prepare();
  const KvGeLineSeg2d away(KvGePoint2d(5, 5), KvGePoint2d(6, 5));
  try {
    probe.offsetOf(away);
    ADD_FAILURE() << "an edge away from the face was moved";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eGeneralModelingFailure);
    EXPECT_NE(fstText(e).find("Unable to offset curve!"), std::string::npos) << fstText(e);
  }
}

TEST(KvGeFaceSilhouetteTracerTest, BadDirectionsAndAMissingSurfaceAreInvalidInput) {
  FaceSilhouetteTracer t;
  try {
    t.setViewDirection(KvGeVector3d(0, 0, 0));
    ADD_FAILURE() << "a zero view direction";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
  try {
    t.prepare();
    ADD_FAILURE() << "prepared without a surface";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
}

TEST(KvGeFaceSilhouetteTracerTest, ARegularSeedLeavesBothWaysAlongTheSilhouette) {
  // A cylinder about z seen along x: its silhouette rulings stand at (0, +-1).
  const KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-5.0, 5.0), -kFstPi,
                              kFstPi);
  KvGeUvBox box;
  cylinder.getEnvelope(box);
  FstProbe probe;
  probe.setViewDirection(KvGeVector3d(3, 0, 0));
  probe.setFace(&cylinder, &box, nullptr);
  probe.prepare();
  const KvGePoint2d uv = cylinder.paramOf(KvGePoint3d(0, 1, 2));
  const KvGePoint3d at = cylinder.evalPoint(uv);
  ASSERT_LT(at.distanceTo(KvGePoint3d(0, 1, 2)), 1e-12);
  const int32_t index = probe.seedAtPole(uv.x, uv.y, at);
  BranchPair pairs[ZeroCurveTracer::kMaxBranchDirections];
  ASSERT_EQ(probe.directions(index, pairs, ZeroCurveTracer::kMaxBranchDirections), 2);
  KvArray<KvGeVector3d> d;
  KvGeVector3d normal;
  cylinder.evalPoint(uv, 1, d, normal);
  for (int32_t k = 0; k < 2; ++k) {
    const double* w = pairs[k].direction;
    EXPECT_EQ(pairs[k].start, nullptr) << k;
    // Along the ruling, unit, and the parameter part moves the surface point the same way.
    EXPECT_NEAR(std::fabs(w[2]), 1.0, 1e-9) << k;
    const KvGeVector3d image = d[0] * w[3] + d[1] * w[4];
    EXPECT_NEAR((image - KvGeVector3d(w[0], w[1], w[2])).length(), 0.0, 1e-9) << k;
  }
  for (int32_t i = 0; i < FaceSilhouetteTracer::kCoordinates; ++i)
    EXPECT_EQ(pairs[0].direction[i], -pairs[1].direction[i]) << i;
}

// The root search along the parameter-space diagonal of a cylinder seen along x: F(t) vanishes
// where the angle is +-pi/2 whichever parameter the angle is.
TEST(KvGeFaceSilhouetteTracerTest, TheBoundaryRootSearchEndsWithTheFlagsOfItsOutcome) {
  const KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-5.0, 5.0), -kFstPi,
                              kFstPi);
  FaceSilhouetteTracer t;
  t.setTolerance(1e-10);
  t.setViewDirection(KvGeVector3d(1, 0, 0));
  t.setFace(&cylinder, nullptr, nullptr);
  t.prepare();
  const KvGeLineSeg2d diagonal(KvGePoint2d(-3, -3), KvGePoint2d(3, 3));
  KvGeParamInterval range;
  diagonal.getInterval(range);
  // The diagonal's parameter of the point (s, s).
  const auto at = [&](double s) { return range.lowerBound + (s + 3.0) / 6.0 * (range.upperBound - range.lowerBound); };
  const double root = at(kFstPi / 2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  using S = FaceSilhouetteTracer::NewtonSettings;
  struct Case {
    const char* what;
    double lower, upper, start;
    S settings;
    double offsetX;
    int32_t flags;  // all of them must be set
    int32_t absent;  // none of them may be set
    bool atRoot;
  } cases[] = {
      {"small often", at(1.0), at(2.5), at(1.0), S{1e-10, 0.0}, 0.0, FaceSilhouetteTracer::kSmallOften,
       FaceSilhouetteTracer::kDiverged | FaceSilhouetteTracer::kEvaluationFailed, true},
      {"converged", at(1.0), at(2.5), at(1.0), S{1e-10, 1e-3}, 0.0, FaceSilhouetteTracer::kConverged,
       FaceSilhouetteTracer::kSmallOften | FaceSilhouetteTracer::kDiverged, false},
      {"clamped start", at(1.0), at(2.5), at(2.9), S{1e-10, 0.0}, 0.0,
       FaceSilhouetteTracer::kSmallOften, FaceSilhouetteTracer::kDiverged, true},
      {"no root", at(-1.0), at(1.0), at(0.5), S{1e-10, 0.0}, 0.0, FaceSilhouetteTracer::kDiverged,
       FaceSilhouetteTracer::kSmallOften | FaceSilhouetteTracer::kConverged, false},
      {"no growth allowed", at(1.0), at(2.5), at(1.0), S{1e-10, 0.0, 2.0, 10, 10, 0.0}, 0.0,
       FaceSilhouetteTracer::kDiverged, FaceSilhouetteTracer::kSmallOften, false},
      {"every step small", at(1.0), at(2.5), at(1.0), S{10.0, 0.0, 2.0, 10, 0, 1e5}, 0.0,
       FaceSilhouetteTracer::kSmallOften, FaceSilhouetteTracer::kNoChange, false},
      {"no room to move", at(2.0), at(2.0), at(2.0), S{1e-10, 0.0}, 0.0,
       FaceSilhouetteTracer::kNoChange | FaceSilhouetteTracer::kDiverged,
       FaceSilhouetteTracer::kSmallOften, false},
      {"evaluation fails", at(1.0), at(2.5), at(1.0), S{1e-10, 0.0}, nan,
       FaceSilhouetteTracer::kEvaluationFailed, FaceSilhouetteTracer::kDiverged, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double t0 = c.start, best = -7, bestValue = -7, startValue = -7;
    const int32_t flags = t.solveOnCurve(diagonal, KvGePoint2d(c.offsetX, 0), c.lower, c.upper,
                                         t0, best, bestValue, c.settings, &startValue);
    EXPECT_EQ(flags & c.flags, c.flags) << std::hex << flags;
    EXPECT_EQ(flags & c.absent, 0) << std::hex << flags;
    EXPECT_GE(best, c.lower);
    EXPECT_LE(best, c.upper);
    // Stopped at its first or second evaluation, the search keeps its start.
    if (c.settings.growthLimit == 0.0 || c.settings.maximumSmallIterations == 0)
      EXPECT_EQ(best, c.start);
    if (c.atRoot) {
      EXPECT_NEAR(best, root, 1e-9);
      EXPECT_LE(bestValue, 1e-10);
    }
    if (c.offsetX == 0.0) {
      // g at the clamped start, and the best seen is no worse.
      const double s0 = std::clamp(c.start, c.lower, c.upper);
      const KvGePoint2d uv = diagonal.evalPoint(s0);
      double g = 0.0;
      ASSERT_TRUE(t.silhouetteFunction(uv.x, uv.y, g));
      EXPECT_NEAR(startValue, g, 1e-12);
      EXPECT_LE(bestValue, std::fabs(g) + 1e-15);
    }
  }
}

// The step control's measure: the largest gap among the two points, their surface points and
// each other, over half the tolerance; or twice the change of the spatial tangent.
TEST(KvGeFaceSilhouetteTracerTest, TheStepErrorWeighsPositionsAndTangentsApart) {
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvGeUvBox box;
  box.u = KvGeParamInterval(-10.0, 10.0);
  box.v = KvGeParamInterval(-10.0, 10.0);
  FstProbe probe;
  probe.setTolerance(1e-6);
  probe.setViewDirection(KvGeVector3d(1, 0, 0));
  probe.setFace(&plane, &box, nullptr);
  probe.prepare();
  const KvGeVector3d along(0, 1, 0);
  const TracePoint& p = *probe.point(KvGePoint3d(1, 2, 0), 1, 2, along);
  const struct {
    const char* what;
    KvGePoint3d at;
    double u, v;
    KvGeVector3d tangent;
    double ratio;
  } cases[] = {
      {"the same point", KvGePoint3d(1, 2, 0), 1, 2, along, 0.0},
      {"off its surface point", KvGePoint3d(1, 2, 1e-6), 1, 2, along, 2.0},
      {"at another surface point", KvGePoint3d(1, 2.5e-6 + 2, 0), 1, 2 + 2.5e-6, along, 5.0},
      {"turned", KvGePoint3d(1, 2, 0), 1, 2, KvGeVector3d(0.3, 1, 0), 0.6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TracePoint& q = *probe.point(c.at, c.u, c.v, c.tangent);
    EXPECT_NEAR(probe.ratio(p, q), c.ratio, 1e-6);
  }
  // Each point 1e-6 from its surface point and from the other, the surface points 3e-6 apart.
  const TracePoint& near = *probe.point(KvGePoint3d(1, 2 + 1e-6, 0), 1, 2, along);
  const TracePoint& far = *probe.point(KvGePoint3d(1, 2 + 2e-6, 0), 1, 2 + 3e-6, along);
  EXPECT_NEAR(probe.ratio(near, far), 6.0, 1e-6);
  // The first point 1e-6 off its surface point, the rest half that apart; and the same for the
  // second point.
  const TracePoint& offFirst = *probe.point(KvGePoint3d(1, 2 + 1e-6, 0), 1, 2, along);
  const TracePoint& halfway = *probe.point(KvGePoint3d(1, 2 + 5e-7, 0), 1, 2 + 5e-7, along);
  EXPECT_NEAR(probe.ratio(offFirst, halfway), 2.0, 1e-6);
  const TracePoint& offSecond = *probe.point(KvGePoint3d(1, 2 + 5e-7, 0), 1, 2 - 5e-7, along);
  EXPECT_NEAR(probe.ratio(p, offSecond), 2.0, 1e-6);
}

}  // namespace
