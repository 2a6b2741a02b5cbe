#ifndef KV_GE_GEOMETRY_EXTENSION_H
#define KV_GE_GEOMETRY_EXTENSION_H

// Curves and surfaces made to cover a larger parameter range than they were built for, as the
// modeller needs when it moves vertices or grows faces. The given object is never changed: the
// result is a new object for the caller. NURBS geometry goes on beyond its ends as the Taylor
// polynomial of its end spans (a rational surface in homogeneous form, refused when its weights
// would not stay positive); other geometry widens its interval or envelope.

#include <cstdint>
#include <memory>

#include "KvGeParamInterval.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;

// What an extension made.
enum KvGeExtensionResult : int32_t {
  kExtensionMade = 0,    // out holds the new object
  kExtensionNeeded = 1,  // the object already covers the target; out is empty
  kExtensionFailed = 2,  // nothing could be made; out is empty
};

// The union of the ranges; a side that grows grows by at least twice the margin.
KvGeRange kvgeUniteIntervals(double margin, const KvGeRange& current, const KvGeRange& target);

// Unbounded sides of the targets are -1e100 / 1e100. A target bound that is no number, or a
// lower bound above the upper one, raises KvError eInvalidInput before anything is made.
int32_t kvgeExtendCurve3d(const KvGeCurve3d& curve, const KvGeRange& target,
                          std::unique_ptr<KvGeCurve3d>& out);
int32_t kvgeExtendCurve2d(const KvGeCurve2d& curve, const KvGeRange& target,
                          std::unique_ptr<KvGeCurve2d>& out);
int32_t kvgeExtendSurface(const KvGeSurface& surface, const KvGeRange& targetU,
                          const KvGeRange& targetV, std::unique_ptr<KvGeSurface>& out);

#endif  // KV_GE_GEOMETRY_EXTENSION_H
