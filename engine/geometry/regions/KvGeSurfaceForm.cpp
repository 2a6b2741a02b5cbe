#include "KvGeSurfaceForm.h"

#include <cmath>

#include "KvGeNurbSurfaceImpl.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceImpl.h"

namespace {

constexpr int32_t kSamples = 6;
constexpr double kWeightTolerance = 1e-10;
// A pole is a boundary collapsed onto its corner point, whatever the closure tolerance.
constexpr double kPoleTolerance = 1e-10;

struct Boundary {
  KvGePoint3d points[kSamples];
  KvGeVector3d across[kSamples];  // the derivative across the boundary
};

// The parameter of sample k of a range: its ends and four equally spaced inner values.
double sampleAt(const KvGeParamInterval& range, int32_t k) {
  if (k == kSamples - 1) return range.upperBound;
  return range.lowerBound + k * ((range.upperBound - range.lowerBound) / (kSamples - 1));
}

// The boundary line at the given value of one direction, sampled over the other.
void sampleBoundary(const KvGeSurfaceImpl& s, bool isU, double at, const KvGeParamInterval& other,
                    Boundary& b) {
  for (int32_t k = 0; k < kSamples; ++k) {
    const double t = sampleAt(other, k);
    KvGeVector3d m[4];
    s.evaluate(isU ? KvGePoint2d(at, t) : KvGePoint2d(t, at), 1, m, nullptr);
    b.points[k] = KvGePoint3d::kOrigin + m[0];
    b.across[k] = isU ? m[2] : m[1];
  }
}

// Closure and seam continuity of the direction whose boundaries are start and end.
int32_t closureBits(const Boundary& start, const Boundary& end, double tolerance) {
  for (int32_t k = 0; k < kSamples; ++k)
    if (start.points[k].distanceTo(end.points[k]) > tolerance) return KvGe::kOpen;
  for (int32_t k = 0; k < kSamples; ++k) {
    const double a = start.across[k].length(), b = end.across[k].length();
    if (a < tolerance || b < tolerance) return KvGe::kClosed;
    if ((start.across[k] * (1.0 / a) - end.across[k] * (1.0 / b)).length() > tolerance)
      return KvGe::kClosed;
  }
  return KvGe::kClosed | KvGe::kPeriodic;
}

int32_t poleBits(const Boundary& start, const Boundary& end) {
  bool atStart = true, atEnd = true;
  for (int32_t k = 1; k < kSamples && (atStart || atEnd); ++k) {
    if (start.points[k].distanceTo(start.points[0]) > kPoleTolerance) atStart = false;
    if (end.points[k].distanceTo(end.points[kSamples - 1]) > kPoleTolerance) atEnd = false;
  }
  if (atStart && atEnd) return KvGe::kPoleAtBoth;
  if (atStart) return KvGe::kPoleAtMin;
  if (atEnd) return KvGe::kPoleAtMax;
  return KvGe::kNoPoles;
}

// Whether the weights vary along the direction within some line of the net.
bool rationalAlong(const KvGeNurbSurfaceImpl& s, bool isU) {
  if (s.weights_.isEmpty()) return false;
  const int32_t along = isU ? s.numU_ : s.numV_;
  const int32_t across = isU ? s.numV_ : s.numU_;
  for (int32_t j = 0; j < across; ++j) {
    const auto w = [&](int32_t i) {
      return s.weights_[isU ? i * s.numV_ + j : j * s.numV_ + i];
    };
    for (int32_t i = 1; i < along; ++i)
      if (std::fabs(w(i) - w(0)) > kWeightTolerance) return true;
  }
  return false;
}

}  // namespace

bool kvgeClassifySurfaceForm(const KvGeSurfaceImpl& surface, int32_t& uWord, int32_t& vWord,
                             double pointTolerance) {
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  if (!u.isBounded() || !v.isBounded()) return false;
  int32_t wordU = 0, wordV = 0;
  if (surface.kind() == kNurbSurface) {
    const auto& nurbs = static_cast<const KvGeNurbSurfaceImpl&>(surface);
    if (rationalAlong(nurbs, true)) wordU |= KvGe::kRational;
    if (rationalAlong(nurbs, false)) wordV |= KvGe::kRational;
  }
  // The boundaries at the ends of u (lines along v) and at the ends of v (lines along u).
  Boundary lowU, highU, lowV, highV;
  sampleBoundary(surface, true, u.lowerBound, v, lowU);
  sampleBoundary(surface, true, u.upperBound, v, highU);
  sampleBoundary(surface, false, v.lowerBound, u, lowV);
  sampleBoundary(surface, false, v.upperBound, u, highV);
  wordU |= closureBits(lowU, highU, pointTolerance) | poleBits(lowU, highU);
  wordV |= closureBits(lowV, highV, pointTolerance) | poleBits(lowV, highV);
  uWord = wordU;
  vWord = wordV;
  return true;
}

bool kvgeClassifySurfaceForm(const KvGeSurface& surface, int32_t& uWord, int32_t& vWord,
                             double pointTolerance) {
  const auto* impl = surface.implOfKind<KvGeSurfaceImpl>(surface.kind());
  return impl && kvgeClassifySurfaceForm(*impl, uWord, vWord, pointTolerance);
}
