#include "KvGiKeptRoutines.h"

#include <algorithm>
#include <cmath>

#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"

bool KvGsSharedRefKey::operator<(const KvGsSharedRefKey& other) const {
  const size_t m = std::min(values.size(), other.values.size());
  for (size_t i = 0; i < m; ++i) {
    if (values[i] < other.values[i]) return true;
    if (values[i] > other.values[i]) return false;
  }
  if (values.size() != other.values.size()) return values.size() < other.values.size();
  return number < other.number;
}

bool kvgiBrepSurfaceDeviation(const KvGiBrepDeviationSource& renderer,
                              const KvGiCommonDraw* draw, double& deviation) {
  constexpr double kZero = 1e-10;
  const double resolution = renderer.facetResolution();
  double d = 0.0;
  if (resolution >= -kZero && resolution <= kZero) {
    d = renderer.drawContextDeviation();
  } else {
    if (!draw) return false;
    KvGePoint3d p;
    renderer.representativePoint(p);
    d = draw->deviationFor(4, p) / resolution;
  }
  if (d <= kZero) {
    const double share = d < -kZero ? std::fabs(d) : 0.025;
    KvGeExtents3d box;
    renderer.extents(box, 6);
    d = box.isValidExtents() ? share * (box.maxPoint - box.minPoint).length() : 1.0;
  }
  if (draw) d *= draw->anyGeometry().worldToModelMatrix().largestAxisScale();
  deviation = d;
  return true;
}
