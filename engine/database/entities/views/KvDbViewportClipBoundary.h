// The contours that clip what a paper-space viewport shows, for the viewport's explode.
#ifndef KV_DB_VIEWPORT_CLIP_BOUNDARY_H
#define KV_DB_VIEWPORT_CLIP_BOUNDARY_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"

class KvDbViewport;

// Appends the viewport's clip contours to counts (points per contour) and points (the contours
// one after the other): the closed loops of its clip entity's outline while non-rectangular
// clipping is on and the clip entity is not erased and gives loops, else the viewport's own
// rectangle on paper. The viewport must be open for read; the answer is always true.
bool kvdbViewportClipBoundary(const KvDbViewport* viewport, KvArray<int32_t>& counts,
                              KvArray<KvGePoint3d>& points);

#endif  // KV_DB_VIEWPORT_CLIP_BOUNDARY_H
