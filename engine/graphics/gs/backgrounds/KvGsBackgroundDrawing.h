// What every background drawing starts from: the rectangle of the view's field, the mapping of
// eye coordinates into the vectorizer's output, and colours made true colours of the palette.
#ifndef KV_GS_BACKGROUND_DRAWING_H
#define KV_GS_BACKGROUND_DRAWING_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

class KvGsBaseVectorizer;
class KvGsView;
struct KvGsDCPoint;

// Five points from the field corners (x0, y0) and (x1, y1): (x0, y0), (x1, y0), (x1, y1), (x0, y1)
// and (x0, y0) again, all at z 0. P1 - P0 runs along the view's width, P3 - P0 up its height.
void kvgsViewFieldRectangle(const KvGsView& view, KvGePoint3d points[5]);
// Each point in place by the vectorizer's eye-to-output transform.
void kvgsMapEyeToOutput(const KvGsBaseVectorizer& vectorizer, KvGePoint3d* points, int32_t count);
// From the view's eye space to its pixels on the device.
KvGeMatrix3d kvgsEyeToScreenTransform(const KvGsView& view);
// The view's two device corners, each coordinate rounded half away from zero and held to the
// 32-bit range.
void kvgsDeviceCornersRounded(const KvGsView& view, KvGsDCPoint& corner1, KvGsDCPoint& corner2);
// An indexed colour (or one of a frozen layer) as the true colour of its palette entry; any other
// colour, and an index the palette does not hold, unchanged.
KvCmEntityColor kvgsResolveBackgroundColor(KvCmEntityColor color,
                                           const KvGsBaseVectorizer& vectorizer);
// Whether the rectangle P0..P3 spans a width and a height a unit vector can be taken of: a view
// of no extent, or of coordinates that are not finite, draws no background.
bool kvgsFieldRectangleDrawable(const KvGePoint3d points[5]);

#endif  // KV_GS_BACKGROUND_DRAWING_H
