#include "KvGeSurfaceProperties.h"

#include <algorithm>
#include <cmath>

#include "KvGeNurbSurface.h"
#include "KvGeNurbSurfaceImpl.h"
#include "KvGeSurfaceImpl.h"

namespace {

constexpr int32_t kSamples = 6;
constexpr double kWeightTolerance = 1e-10;

struct Boundary {
  KvGePoint3d points[kSamples];
  KvGeVector3d across[kSamples];  // the derivative across the boundary
};

// The boundary line at the given value of one direction, sampled over the other.
void sampleBoundary(const KvGeSurfaceImpl& s, bool isU, double at, const KvGeParamInterval& other,
                    Boundary& b) {
  for (int32_t k = 0; k < kSamples; ++k) {
    const double a = double(k) / (kSamples - 1);
    const double t = (1.0 - a) * other.lowerBound + a * other.upperBound;
    KvGeVector3d m[4];
    s.evaluate(isU ? KvGePoint2d(at, t) : KvGePoint2d(t, at), 1, m, nullptr);
    b.points[k] = KvGePoint3d::kOrigin + m[0];
    b.across[k] = isU ? m[2] : m[1];
  }
}

bool collapsed(const Boundary& b, const KvGeTolerance& tol) {
  for (int32_t k = 1; k < kSamples; ++k)
    if (b.points[k].distanceTo(b.points[0]) > tol.equalPoint) return false;
  return true;
}

int32_t directionWord(const KvGeSurfaceImpl& s, bool isU, const KvGeParamInterval& range,
                      const KvGeParamInterval& other, const KvGeTolerance& tol) {
  Boundary start, end;
  sampleBoundary(s, isU, range.lowerBound, other, start);
  sampleBoundary(s, isU, range.upperBound, other, end);
  bool closed = true;
  bool smooth = true;
  for (int32_t k = 0; k < kSamples; ++k) {
    if (start.points[k].distanceTo(end.points[k]) > tol.equalPoint) closed = false;
    // Derivatives are compared relative to their size: their scale is that of the parameters.
    const double size =
        std::max({1.0, start.across[k].length(), end.across[k].length()});
    if ((start.across[k] - end.across[k]).length() > tol.equalPoint * size) smooth = false;
  }
  int32_t word = closed ? KvGe::kClosed : KvGe::kOpen;
  if (closed && smooth) word |= KvGe::kPeriodic;
  const bool poleAtStart = collapsed(start, tol);
  const bool poleAtEnd = collapsed(end, tol);
  if (poleAtStart && poleAtEnd)
    word |= KvGe::kPoleAtBoth;
  else if (poleAtStart)
    word |= KvGe::kPoleAtMin;
  else if (poleAtEnd)
    word |= KvGe::kPoleAtMax;
  else
    word |= KvGe::kNoPoles;
  return word;
}

// Whether the weights vary along the direction: for some fixed index of the other direction.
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

bool kvgeClassifySurfaceProperties(const KvGeSurfaceImpl& surface, int32_t& propsU,
                                   int32_t& propsV, const KvGeTolerance& tol) {
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  if (!u.isBounded() || !v.isBounded()) return false;
  int32_t wordU = directionWord(surface, true, u, v, tol);
  int32_t wordV = directionWord(surface, false, v, u, tol);
  if (surface.kind() == kNurbSurface) {
    const auto& nurbs = static_cast<const KvGeNurbSurfaceImpl&>(surface);
    if (rationalAlong(nurbs, true)) wordU |= KvGe::kRational;
    if (rationalAlong(nurbs, false)) wordV |= KvGe::kRational;
  }
  propsU = wordU;
  propsV = wordV;
  return true;
}
