#include "KvGeCoincidence.h"

#include <cmath>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeSampling.h"
#include "KvGeSurface.h"

namespace {

// Every sample of one within tol of the other; a sample that is not finite never lies on it.
template <class Curve, class Points>
bool samplesLieOn(const Points& samples, const Curve& other, double tol) {
  for (const auto& p : samples) {
    // The geometry's own closest-point query stands for the kernel's point inversion.
    const double d = p.distanceTo(other.closestPointTo(p));
    if (!(d <= tol)) return false;
  }
  return true;
}

}  // namespace

bool kvgeCurves2dCoincide(const KvGeCurve2d& a, const KvGeCurve2d& b, double tol,
                          int32_t samples, const KvGeParamInterval* rangeA,
                          const KvGeParamInterval* rangeB) {
  return samplesLieOn(kvgeSampleCurve2dPoints(&a, rangeA, samples), b, tol) &&
         samplesLieOn(kvgeSampleCurve2dPoints(&b, rangeB, samples), a, tol);
}

bool kvgeCurves3dCoincide(const KvGeCurve3d& a, const KvGeCurve3d& b, double tol,
                          int32_t samples, const KvGeParamInterval* rangeA,
                          const KvGeParamInterval* rangeB) {
  return samplesLieOn(kvgeSampleCurve3dPoints(&a, rangeA, samples), b, tol) &&
         samplesLieOn(kvgeSampleCurve3dPoints(&b, rangeB, samples), a, tol);
}

bool kvgeSurfacesCoincide(const KvGeSurface& a, const KvGeSurface& b, double tol,
                          int32_t samples, const KvGeUvBox* boxA, const KvGeUvBox* boxB) {
  return samplesLieOn(kvgeSampleSurfacePoints(&a, boxA, samples, samples), b, tol) &&
         samplesLieOn(kvgeSampleSurfacePoints(&b, boxB, samples, samples), a, tol);
}
