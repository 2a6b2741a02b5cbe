// The bodies of the graphics interfaces that need no graphics library: a runtime-only user of
// these declarations links without one.

#include <cmath>
#include <cstdint>

#include "KvGsInterfaces.h"

namespace {

int32_t nearestInt32(double v) {
  if (std::isnan(v)) return 0;
  // round() takes halves away from zero; the clamp keeps huge sizes from wrapping.
  const double r = std::round(v);
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return int32_t(r);
}

}  // namespace

KvGsDCRect kvGsRectFromDoubles(const KvGsDCRectDouble& rect) {
  return {nearestInt32(rect.xMin), nearestInt32(rect.yMin), nearestInt32(rect.xMax),
          nearestInt32(rect.yMax)};
}

void KvGsDevice::resizeDouble(const KvGsDCRectDouble& rect) { resize(kvGsRectFromDoubles(rect)); }

KvGsDCRectDouble KvGsDevice::sizeDouble() const {
  const KvGsDCRect r = deviceRect();
  return {double(r.xMin), double(r.yMin), double(r.xMax), double(r.yMax)};
}

KvSmartPtr<KvGsIntProperty> KvGsIntProperty::createNew(int32_t value) {
  return KvRxObjectImpl<KvGsIntProperty>::createObject(value);
}
