// The five side-face builders: each surface carries the contour curve at the path's start and
// the transported contour at its end, the rails join the sections' ends along the path, and the
// special shapes (bounded planes, NURBS sections, laid-on lines) come out as the face needs them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvMdOptionRecords.h"
#include "KvMdSweepUtilities.h"
#include "SweepFaceBuilders.h"

namespace kvmdsweepfacebuilderstest {
namespace {

constexpr double kPi = std::numbers::pi;
const KvGeTolerance kTol{1e-10, 1e-10};
// The NURBS sweeps interpolate their frames; their curves are held to this.
constexpr double kNear = 1e-6;
constexpr int kSamples = 9;

using CurveMaker = std::function<std::unique_ptr<KvGeCurve3d>()>;

KvResult codeOf(const KvError& e) {
  const auto& previous = e.context()->previous();
  return previous ? previous->resultCode() : e.resultCode();
}

std::string textOf(const KvError& e) { return std::string(e.fullText().toAnsi()); }

std::unique_ptr<KvGeCurve3d> line(const KvGePoint3d& a, const KvGePoint3d& b) {
  return std::make_unique<KvGeLineSeg3d>(a, b);
}

// The arc of radius r about the z axis from angle a0 to a1.
std::unique_ptr<KvGeCurve3d> zArc(double r, double a0, double a1) {
  return std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                         KvGeVector3d(1, 0, 0), r, a0, a1);
}

// The ellipse of radii 3 (x) and 2 (y) about the origin from angle 0 to a1.
std::unique_ptr<KvGeCurve3d> xyEllipse(double a1) {
  return std::make_unique<KvGeEllipArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0),
                                          KvGeVector3d(0, 1, 0), 3.0, 2.0, 0.0, a1);
}

// The exact quarter circle of radius 3 about the z axis, from (3, 0, 0) to (0, 3, 0).
std::unique_ptr<KvGeCurve3d> nurbsQuarter() {
  KvArray<KvGePoint3d> points{KvGePoint3d(3, 0, 0), KvGePoint3d(3, 3, 0), KvGePoint3d(0, 3, 0)};
  KvArray<double> weights{1.0, std::sqrt(0.5), 1.0};
  KvGeKnotSequence knots(KvArray<double>{0, 0, 0, 1, 1, 1}, 1e-9);
  return std::make_unique<KvGeNurbCurve3d>(2, knots, points, weights, false);
}

// A quadratic arch in the plane y = 0 from (1, 0, 0) over (1.5, 0, 1) to (2, 0, 0).
std::unique_ptr<KvGeCurve3d> nurbsArch() {
  KvArray<KvGePoint3d> points{KvGePoint3d(1, 0, 0), KvGePoint3d(1.5, 0, 1), KvGePoint3d(2, 0, 0)};
  KvGeKnotSequence knots(KvArray<double>{0, 0, 0, 1, 1, 1}, 1e-9);
  return std::make_unique<KvGeNurbCurve3d>(2, knots, points, KvArray<double>(), false);
}

// Where the contour must arrive at the path's end, computed from the two curves alone.
using Transport = std::function<void(KvGeCurve3d&)>;
Transport moveBy(const KvGeVector3d& v) {
  return [v](KvGeCurve3d& c) { c.moveBy(v); };
}
Transport turnAboutZ(double angle) {
  return [angle](KvGeCurve3d& c) { c.rotateAbout(angle, KvGeVector3d(0, 0, 1)); };
}

KvGePoint3d sampleAt(const KvGeCurve3d& curve, int i) {
  return curve.pointAtFraction(double(i) / (kSamples - 1));
}

// The largest distance of the curve's samples from the other curve.
double deviation(const KvGeCurve3d& curve, const KvGeCurve3d& from) {
  double worst = 0.0;
  for (int i = 0; i < kSamples; ++i)
    worst = std::fmax(worst, from.distanceTo(sampleAt(curve, i)));
  return worst;
}

double offSurface(const KvGeCurve3d& curve, const KvGeSurface& surface) {
  double worst = 0.0;
  for (int i = 0; i < kSamples; ++i) {
    const KvGePoint3d p = sampleAt(curve, i);
    worst = std::fmax(worst, surface.closestPointTo(p).distanceTo(p));
  }
  return worst;
}

enum class Kind { kRuled, kExtrusion, kRevolution, kNurbs, kGeneralized };

std::unique_ptr<SweepSideFaceBuilder> makeBuilder(Kind kind, const KvGeCurve3d* path,
                                                  const KvGeCurve3d* contour, double endScale) {
  switch (kind) {
    case Kind::kRuled:
      return std::make_unique<SweepRuledFaceBuilder>(path, contour, &kTol);
    case Kind::kExtrusion:
      return std::make_unique<SweepExtrusionFaceBuilder>(path, contour, &kTol);
    case Kind::kRevolution:
      return std::make_unique<SweepRevolutionFaceBuilder>(path, contour, false, &kTol);
    case Kind::kNurbs:
      return std::make_unique<SweepNurbsFaceBuilder>(path, contour, 1.0, endScale, 0.0, 0.0, &kTol,
                                                     KvMdSweepInterpolation());
    case Kind::kGeneralized:
      return std::make_unique<GeneralizedSweepFaceBuilder>(path, contour, &kTol);
  }
  return nullptr;
}

struct CarryCase {
  const char* name;
  Kind kind;
  CurveMaker path;
  CurveMaker contour;
  double endScale;
  // Applied to a copy of the contour; then scaled by endScale about the path's end.
  Transport transport;
  double tol;
};

TEST(SweepFaceBuilders, SurfaceCarriesContourAtStartAndTransportedContourAtEnd) {
  const CarryCase cases[] = {
      {"extrusion of a quarter circle", Kind::kExtrusion,
       [] {
         return line({0, 0, 0}, {0, 0, 5});
       },
       [] { return zArc(1, 0, kPi / 2); }, 1.0, moveBy({0, 0, 5}), kTol.equalPoint * 10},
      {"extrusion of an arch across", Kind::kExtrusion,
       [] {
         return line({0, 0, 0}, {0, 4, 1});
       },
       nurbsArch, 1.0, moveBy({0, 4, 1}), kNear},
      {"ruled arch along a line", Kind::kRuled,
       [] {
         return line({0, 0, 0}, {0, 4, 1});
       },
       nurbsArch, 1.0, moveBy({0, 4, 1}), kNear},
      {"ruled line along an ellipse", Kind::kRuled, [] { return xyEllipse(kPi / 2); },
       [] {
         return line({3, 0, 0}, {3, 0, 1});
       },
       1.0, moveBy({-3, 2, 0}), kNear},
      {"ruled line along a NURBS quarter", Kind::kRuled, nurbsQuarter,
       [] {
         return line({3, 0, 0}, {3, 0, 1});
       },
       1.0, moveBy({-3, 3, 0}), kNear},
      {"revolution of a vertical line", Kind::kRevolution, [] { return zArc(3, 0, 2); },
       [] {
         return line({3, 0, -1}, {3, 0, 1});
       },
       1.0, turnAboutZ(2), kNear},
      {"revolution of a tube circle", Kind::kRevolution, [] { return zArc(3, 0, kPi / 2); },
       [] {
         return std::make_unique<KvGeCircArc3d>(KvGePoint3d(3, 0, 0), KvGeVector3d(0, 1, 0),
                                                KvGeVector3d(1, 0, 0), 1.0, 0.0, kPi);
       },
       1.0, turnAboutZ(kPi / 2), kNear},
      {"NURBS sweep of a circle along a line", Kind::kNurbs,
       [] {
         return line({0, 0, 0}, {0, 0, 5});
       },
       [] { return zArc(1, 0, 2 * kPi); }, 1.0, moveBy({0, 0, 5}), kNear},
      {"NURBS sweep of a tube circle along an arc", Kind::kNurbs,
       [] { return zArc(3, 0, kPi / 2); },
       [] {
         return std::make_unique<KvGeCircArc3d>(KvGePoint3d(3, 0, 0), KvGeVector3d(0, 1, 0),
                                                KvGeVector3d(1, 0, 0), 1.0, 0.0, 2 * kPi);
       },
       1.0, turnAboutZ(kPi / 2), 1e-4},
      {"NURBS sweep scaled 1 to 2", Kind::kNurbs,
       [] {
         return line({0, 0, 0}, {0, 0, 5});
       },
       [] { return zArc(1, 0, 2 * kPi); }, 2.0, moveBy({0, 0, 5}), kNear},
      {"generalized line along an arc", Kind::kGeneralized, [] { return zArc(3, 0, kPi / 2); },
       [] {
         return line({3, 0, 0}, {3, 0, 1});
       },
       1.0, moveBy({-3, 3, 0}), kNear},
      {"generalized arch along a line", Kind::kGeneralized,
       [] {
         return line({0, 0, 0}, {0, 4, 1});
       },
       nurbsArch, 1.0, moveBy({0, 4, 1}), kNear},
  };
  for (const CarryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = c.path();
    const auto contour = c.contour();
    auto builder = makeBuilder(c.kind, path.get(), contour.get(), c.endScale);
    ASSERT_TRUE(builder->run());
    const KvGeSurface& surface = *builder->m_surface;
    const KvGeCurve3d& start = *builder->m_sectionCurves[0];
    const KvGeCurve3d& end = *builder->m_sectionCurves[1];

    auto expectedEnd = contour->copyCurve();
    c.transport(*expectedEnd);
    if (c.endScale != 1.0)
      expectedEnd->scaleAroundPoint(c.endScale, kvmdCurveEndPoint(*path, true));
    EXPECT_LE(deviation(start, *contour), c.tol);
    EXPECT_LE(deviation(*contour, start), c.tol);
    EXPECT_LE(deviation(end, *expectedEnd), c.tol);
    EXPECT_LE(deviation(*expectedEnd, end), c.tol);
    EXPECT_LE(offSurface(start, surface), c.tol);
    EXPECT_LE(offSurface(end, surface), c.tol);

    // Each rail runs from one end of the start section to the same end of the end section,
    // on the surface.
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      const KvGeCurve3d& rail = *builder->m_railCurves[k];
      EXPECT_LE(kvmdCurveEndPoint(rail, false).distanceTo(kvmdCurveEndPoint(start, k == 1)), c.tol);
      EXPECT_LE(kvmdCurveEndPoint(rail, true).distanceTo(kvmdCurveEndPoint(end, k == 1)), c.tol);
      EXPECT_LE(offSurface(rail, surface), c.tol);
    }
  }
}

}  // namespace
}  // namespace kvmdsweepfacebuilderstest
