// The contours that clip what a paper-space viewport shows, for the viewport's explode.
#ifndef KV_DB_VIEWPORT_CLIP_BOUNDARY_H
#define KV_DB_VIEWPORT_CLIP_BOUNDARY_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"

class KvDbViewport;
class KvGiDeviation;

// Appends the viewport's clip contours to counts (points per contour) and points (the contours
// one after the other): the loops its clip entity draws while non-rectangular clipping is on
// and the clip entity is not erased and draws any, else the viewport's own rectangle on paper
// (lower left, upper left, upper right, lower right). Curves are flattened with the deviation
// given, else with that of the graphics view of the layout's overall viewport. The viewport
// must be open for read; a clip object that is no entity raises KvError_NotThatKindOfClass; the
// answer is always true.
bool kvdbViewportClipBoundary(const KvDbViewport* viewport, KvArray<int32_t>& counts,
                              KvArray<KvGePoint3d>& points,
                              const KvGiDeviation* deviation = nullptr);

#endif  // KV_DB_VIEWPORT_CLIP_BOUNDARY_H
