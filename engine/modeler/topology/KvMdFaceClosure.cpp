#include "KvGeEntityKind.h"
#include "KvGePeriodicParams.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"
#include "KvMdTopology.h"

namespace {

bool closesAroundByKind(int32_t kind, bool surfaceOnly) {
  switch (kind) {
    case kSphere:
    case kCylinder:
    case kTorus:
    case kCone:
    case kEllipCone:
    case kEllipCylinder:
      return true;
    case kNurbSurface:
      return !surfaceOnly;
    default:
      return false;
  }
}

}  // namespace

bool KvMdFace::isClosedAround(const KvGeTolerance& tol, bool surfaceOnly) {
  if (!surface || !closesAroundByKind(surface->kind(), surfaceOnly)) return false;
  for (int32_t direction = 0; direction < 2; ++direction) {
    const bool closed = direction == 0 ? surface->isClosedInU(tol) : surface->isClosedInV(tol);
    if (!closed) continue;
    if (surfaceOnly) return true;
    double period = 0.0;
    if (!kvgeIsSurfacePeriodic(direction == 0, surface, tol.equalPoint, &period) ||
        !(period > 0.0)) {
      // Closed without a period of its own: the envelope is one turn.
      KvGeUvBox envelope;
      surface->getEnvelope(envelope);
      const KvGeParamInterval& range = direction == 0 ? envelope.u : envelope.v;
      if (!range.isBounded()) continue;
      period = range.upperBound - range.lowerBound;
    }
    const KvGeUvBox& box = getUvBox();
    const KvGeParamInterval& span = direction == 0 ? box.u : box.v;
    if (span.isBounded() && span.upperBound - span.lowerBound >= period - tol.equalPoint)
      return true;
  }
  return false;
}
