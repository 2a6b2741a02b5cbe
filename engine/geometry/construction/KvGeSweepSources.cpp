#include "KvGeSweepSources.h"

#include <cfloat>
#include <cmath>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurfaceDerivatives.h"
#include "KvGePoint2d.h"
#include "KvGeSurface.h"
#include "KvGeSweptSurfaceSettings.h"

namespace {

using KvGeHermiteCurveInterpolation::Sample;

// A vector with its derivative along the path parameter.
struct Jet {
  KvGeVector3d v;
  KvGeVector3d d;
};

// Squared lengths at or below this are taken as zero: a reflection in such a vector, or the
// direction of one, would divide by (nearly) nothing and spread inf or NaN over the frame.
constexpr double kVanishingSquared = DBL_MIN * 1e10;

// Each sub-step of the reflection walk costs a path evaluation; a path parametrised over a huge
// range would otherwise take millions per sample (and overflow the count).
constexpr int32_t kMaxSubSteps = 100000;

KvGeVector3d vectorOf(const double* p) { return {p[0], p[1], p[2]}; }

void store(double* out, const KvGeVector3d& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// u = v / |v|, u' = v' / |v| - v (v . v') / |v|^3; false (nothing written) for a vanishing v.
bool unitJet(const Jet& in, Jet& out) {
  const double len2 = in.v.lengthSqrd();
  if (!(len2 > kVanishingSquared)) return false;
  const double len = std::sqrt(len2);
  out.v = in.v * (1.0 / len);
  out.d = in.d * (1.0 / len) - in.v * (in.v.dotProduct(in.d) / (len2 * len));
  return true;
}

Jet crossJet(const Jet& a, const Jet& b) {
  return {a.v.cross(b.v), a.d.cross(b.v) + a.v.cross(b.d)};
}

// r - (r . t) t with its derivative, t a unit jet.
Jet acrossJet(const Jet& r, const Jet& t) {
  const double rt = r.v.dotProduct(t.v);
  const double rtd = r.d.dotProduct(t.v) + r.v.dotProduct(t.d);
  return {r.v - t.v * rt, r.d - t.v * rtd - t.d * rt};
}

// The frame of a reference jet across a unit tangent jet, turned by theta (rate thetaRate):
// X = cos N + sin B, Y = cos B - sin N, B = T x N.
void referenceFrame(const Jet& reference, const Jet& tangent, double theta, double thetaRate,
                    double vectorTolerance, double* out) {
  Jet n;
  Jet r;
  bool defined = unitJet(reference, r);
  if (defined) {
    const Jet across = acrossJet(r, tangent);
    defined = across.v.length() > vectorTolerance && unitJet(across, n);
  }
  if (!defined) {
    // A reference along the tangent (or none) fixes no direction across it: the fallback axis
    // does, held constant, so the frame stays defined and finite.
    const Jet axis{kvgeSweepAxisAcross(KvGeVector3d(1.0, 0.0, 0.0), tangent.v, vectorTolerance),
                   KvGeVector3d()};
    if (!unitJet(acrossJet(axis, tangent), n)) n = axis;
  }
  const Jet b = crossJet(tangent, n);
  const double c = std::cos(theta), s = std::sin(theta);
  const KvGeVector3d x = n.v * c + b.v * s;
  const KvGeVector3d y = b.v * c - n.v * s;
  const KvGeVector3d dx = n.d * c + b.d * s + (b.v * c - n.v * s) * thetaRate;
  const KvGeVector3d dy = b.d * c - n.d * s - (b.v * s + n.v * c) * thetaRate;
  store(out + 3, x);
  store(out + 6, y);
  store(out + 12, dx);
  store(out + 15, dy);
}

// The unit tangent jet of a path at a point from P', P'' (and P''' for the derivative).
Jet tangentJet(const KvGeVector3d& d1, const KvGeVector3d& d2) {
  Jet t;
  t.v = kvgeSweepUnitTangent(d1, d2, KvGeVector3d(0.0, 0.0, 1.0), &t.d);
  return t;
}

bool isFiniteVector(const KvGeVector3d& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

KvGeVector3d kvgeSweepUnitTangent(const KvGeVector3d& d1, const KvGeVector3d& d2,
                                  const KvGeVector3d& fallback, KvGeVector3d* derivative) {
  Jet unit;
  if (unitJet({d1, d2}, unit)) {
    if (derivative) *derivative = unit.d;
    return unit.v;
  }
  if (derivative) *derivative = KvGeVector3d();
  // Where the speed vanishes the tangent's limit direction is that of P''.
  const double len2 = d2.lengthSqrd();
  if (len2 > kVanishingSquared) return d2 * (1.0 / std::sqrt(len2));
  const double f2 = fallback.lengthSqrd();
  return f2 > kVanishingSquared ? fallback * (1.0 / std::sqrt(f2)) : KvGeVector3d(0.0, 0.0, 1.0);
}

KvGeVector3d kvgeSweepAxisAcross(const KvGeVector3d& axis, const KvGeVector3d& unitDirection,
                                 double tol) {
  const KvGeVector3d candidates[3] = {axis, KvGeVector3d(1.0, 0.0, 0.0),
                                      KvGeVector3d(0.0, 1.0, 0.0)};
  for (const KvGeVector3d& c : candidates) {
    KvGeVector3d across = c - unitDirection * c.dotProduct(unitDirection);
    const double len = across.length();
    if (len > tol && std::isfinite(len)) return across * (1.0 / len);
  }
  // Only a direction that is not a unit vector gets here; any unit vector will do then.
  return KvGeVector3d(0.0, 0.0, 1.0);
}

KvGeInterpSourceCurve_Sweep::KvGeInterpSourceCurve_Sweep(const KvGeCurve3d& pathCurve,
                                                         double sizeXValue, double sizeYValue,
                                                         const KvGeSweptSurfaceSettings& settings)
    : sizeX(sizeXValue),
      sizeY(sizeYValue),
      startScale(settings.startScale),
      endScale(settings.endScale),
      pointTolerance(settings.tolerance.equalPoint),
      path(&pathCurve),
      vectorTolerance_(settings.tolerance.equalVector) {
  if (!(pointTolerance > 0.0) || !std::isfinite(pointTolerance) || !(sizeX >= 0.0) ||
      !(sizeY >= 0.0) || !std::isfinite(sizeX) || !std::isfinite(sizeY) ||
      !std::isfinite(startScale) || !std::isfinite(endScale) || !(vectorTolerance_ >= 0.0))
    throw KvError(eInvalidInput, "Sweep: invalid tolerance, size or scale");
  KvGeParamInterval interval;
  pathCurve.getInterval(interval);
  const double len = interval.upperBound - interval.lowerBound;
  if (!interval.isBounded() || !std::isfinite(interval.lowerBound) ||
      !std::isfinite(interval.upperBound) || !(len > 0.0) || !std::isfinite(len))
    throw KvError(eInvalidInput, "Sweep: the path has no bounded interval");
  lower_ = interval.lowerBound;
  length_ = len;
}

void KvGeInterpSourceCurve_Sweep::getInterval(KvGeParamInterval& interval) const {
  interval = KvGeParamInterval();
  path->getInterval(interval);
}

int32_t KvGeInterpSourceCurve_Sweep::estimateError(double t, double& error,
                                                   const double* prediction, bool& ready,
                                                   double* buffer) {
  if (!ready) {
    const int32_t code = evaluate(t, buffer, prediction);
    if (code == 3) {
      error = 0.0;
      ready = true;
      return 0;
    }
    if (code != 0) return code;
    ready = true;
  }
  const double sigma = startScale + (t - lower_) * (endScale - startScale) / length_;
  const KvGeVector3d dp = vectorOf(buffer) - vectorOf(prediction);
  const KvGeVector3d dx = vectorOf(buffer + 3) - vectorOf(prediction + 3);
  const KvGeVector3d dy = vectorOf(buffer + 6) - vectorOf(prediction + 6);
  const double wx = sigma * sizeX, wy = sigma * sizeY;
  const double d = std::sqrt(dp.lengthSqrd() + wx * wx * dx.lengthSqrd() + wy * wy * dy.lengthSqrd());
  error = 2.0 * d / pointTolerance;
  return 0;
}

KvGeInterpSourceCurve_SweepRefVec::KvGeInterpSourceCurve_SweepRefVec(
    const KvGeCurve3d& pathCurve, double sizeXValue, double sizeYValue,
    const KvGeSweptSurfaceSettings& settings)
    : KvGeInterpSourceCurve_Sweep(pathCurve, sizeXValue, sizeYValue, settings),
      referenceVector(settings.referenceVector),
      twist(settings.endTwist - settings.startTwist) {
}

int32_t KvGeInterpSourceCurve_SweepRefVec::evaluate(double t, double* out, const double*) {
  KvGeVector3d d[2];
  const KvGePoint3d p = path->evaluate(t, 2, d);
  store(out, p.asVector());
  store(out + 9, d[0]);
  const Jet tangent = tangentJet(d[0], d[1]);
  const double rate = twist / length_;
  referenceFrame({referenceVector, KvGeVector3d()}, tangent, (t - lower_) * rate, rate,
                 vectorTolerance_, out);
  return 0;
}

KvGeInterpSourceCurve_SweepRefSurf::KvGeInterpSourceCurve_SweepRefSurf(
    const KvGeCurve3d& pathCurve, double sizeXValue, double sizeYValue,
    const KvGeSweptSurfaceSettings& settings)
    : KvGeInterpSourceCurve_Sweep(pathCurve, sizeXValue, sizeYValue, settings),
      referenceSurface(settings.referenceSurface),
      twist(settings.endTwist - settings.startTwist),
      tolerance(settings.tolerance) {
  if (!referenceSurface)
    throw KvError(eInvalidInput, "Sweep: the reference surface is missing");
}

int32_t KvGeInterpSourceCurve_SweepRefSurf::evaluate(double t, double* out, const double*) {
  KvGeVector3d d[2];
  const KvGePoint3d p = path->evaluate(t, 2, d);
  store(out, p.asVector());
  store(out + 9, d[0]);
  const KvGePoint2d uv = referenceSurface->paramOf(p, tolerance);
  KvGeDerivativeMatrix s(3, 3);
  kvgeSurfaceDerivativeMatrix(*referenceSurface, uv, 2, s);
  const KvGeVector3d& su = s.at(1, 0);
  const KvGeVector3d& sv = s.at(0, 1);
  // The pure second derivatives stand for the rates of Su and Sv along the path.
  const Jet normal{su.cross(sv), s.at(2, 0).cross(sv) + su.cross(s.at(0, 2))};
  const Jet tangent = tangentJet(d[0], d[1]);
  const double rate = twist / length_;
  const bool finite = isFiniteVector(normal.v) && isFiniteVector(normal.d);
  referenceFrame(finite ? normal : Jet{}, tangent, (t - lower_) * rate, rate, vectorTolerance_,
                 out);
  return 0;
}

KvGeInterpSourceCurve_SweepFrenet::KvGeInterpSourceCurve_SweepFrenet(
    const KvGeCurve3d& pathCurve, double sizeXValue, double sizeYValue,
    const KvGeSweptSurfaceSettings& settings)
    : KvGeInterpSourceCurve_Sweep(pathCurve, sizeXValue, sizeYValue, settings) {
}

int32_t KvGeInterpSourceCurve_SweepFrenet::evaluate(double t, double* out, const double*) {
  KvGeVector3d d[3];
  const KvGePoint3d p = path->evaluate(t, 3, d);
  store(out, p.asVector());
  store(out + 9, d[0]);
  const double s = d[0].length();
  const KvGeVector3d b = d[0].cross(d[1]);
  const double bl = b.length();
  if (d[1].length() < 1e-8 || bl < 1e-8 || !(s > 0.0)) {
    // No curvature, no normal: any frame across the tangent keeps the values finite.
    const KvGeVector3d tangent = kvgeSweepUnitTangent(d[0], d[1], KvGeVector3d(0, 0, 1), nullptr);
    const KvGeVector3d n = kvgeSweepAxisAcross(KvGeVector3d(1, 0, 0), tangent, vectorTolerance_);
    store(out + 3, n);
    store(out + 6, tangent.cross(n));
    store(out + 12, KvGeVector3d());
    store(out + 15, KvGeVector3d());
    return 3;
  }
  const double kappa = bl / (s * s * s);
  const double tau = b.dotProduct(d[2]) / (bl * bl);
  const KvGeVector3d tu = d[0] * (1.0 / s);
  const KvGeVector3d bu = b * (1.0 / bl);
  const KvGeVector3d nu = bu.cross(tu);
  store(out + 3, nu);
  store(out + 6, bu);
  store(out + 12, (tu * -kappa + bu * tau) * s);
  store(out + 15, nu * (-s * tau));
  return 0;
}

KvGeInterpSourceCurve_SweepRMF::KvGeInterpSourceCurve_SweepRMF(
    const KvGeCurve3d& pathCurve, double sizeXValue, double sizeYValue,
    const KvGeSweptSurfaceSettings& settings)
    : KvGeInterpSourceCurve_Sweep(pathCurve, sizeXValue, sizeYValue, settings),
      twist(settings.endTwist - settings.startTwist) {
  KvGeVector3d d[2];
  pathCurve.evaluate(lower_, 2, d);
  const KvGeVector3d t0 = kvgeSweepUnitTangent(d[0], d[1], KvGeVector3d(0, 0, 1), nullptr);
  initialAxis = kvgeSweepAxisAcross(KvGeVector3d(1.0, 0.0, 0.0), t0, pointTolerance);
}

void KvGeInterpSourceCurve_SweepRMF::setPrevious(const Sample<9>* previous, const double* values) {
  previousParam = previous ? &previous->parameter : nullptr;
  previousValues = previous ? values : nullptr;
}

int32_t KvGeInterpSourceCurve_SweepRMF::subStepCount(double h0) const {
  const double n = std::floor(h0 / std::pow(pointTolerance, 0.25) + 1.0);
  if (!(n >= 1.0)) return 1;
  return n > kMaxSubSteps ? kMaxSubSteps : int32_t(n);
}

int32_t KvGeInterpSourceCurve_SweepRMF::evaluate(double t, double* out, const double*) {
  KvGeVector3d d[3];
  const KvGePoint3d p = path->evaluate(t, 3, d);
  const Jet tangent = tangentJet(d[0], d[1]);
  KvGeVector3d x, y;
  double theta;
  const double rate = twist / length_;
  if (!previousParam || !previousValues) {
    // A restart away from the start takes the part of initialAxis across the tangent there, so
    // that X stays perpendicular to the path (at the start it is initialAxis itself).
    x = kvgeSweepAxisAcross(initialAxis, tangent.v, pointTolerance);
    y = tangent.v.cross(x);
    theta = (t - lower_) * rate;
  } else {
    const double t0 = *previousParam;
    KvGeVector3d r = vectorOf(previousValues + 3);
    const int32_t n = subStepCount(std::fabs(t - t0));
    const double h = (t - t0) / n;
    KvGeVector3d e[2];
    KvGePoint3d before = path->evaluate(t0, 2, e);
    KvGeVector3d tBefore = kvgeSweepUnitTangent(e[0], e[1], tangent.v, nullptr);
    for (int32_t i = 1; i <= n; ++i) {
      const double ti = i == n ? t : t0 + i * h;
      const KvGePoint3d pi = path->evaluate(ti, 2, e);
      const KvGeVector3d tI = kvgeSweepUnitTangent(e[0], e[1], tBefore, nullptr);
      const KvGeVector3d dp = pi - before;
      const double cp = dp.lengthSqrd();
      KvGeVector3d rL = r, tL = tBefore;
      // Coincident sub-step points (a path that stops) give no mirror plane: the frame is
      // carried over unchanged instead.
      if (cp > kVanishingSquared) {
        rL = r - dp * (2.0 / cp * dp.dotProduct(r));
        tL = tBefore - dp * (2.0 / cp * dp.dotProduct(tBefore));
      }
      const KvGeVector3d dt = tI - tL;
      const double ct = dt.lengthSqrd();
      r = ct > kVanishingSquared ? rL - dt * (2.0 / ct * dt.dotProduct(rL)) : rL;
      before = pi;
      tBefore = tI;
    }
    // The walk keeps r across the tangent only up to rounding; the stand-in tangents of a path
    // that stops do not at all.
    x = kvgeSweepAxisAcross(r, tangent.v, pointTolerance);
    y = tangent.v.cross(x);
    theta = (t - t0) * rate;
  }
  const double c = std::cos(theta), s = std::sin(theta);
  const KvGeVector3d xr = x * c + y * s;
  const KvGeVector3d yr = y * c - x * s;
  const KvGeVector3d omega = tangent.v.cross(tangent.d);
  store(out, p.asVector());
  store(out + 3, xr);
  store(out + 6, yr);
  store(out + 9, d[0]);
  store(out + 12, omega.cross(xr) + yr * rate);
  store(out + 15, omega.cross(yr) - xr * rate);
  return 0;
}
