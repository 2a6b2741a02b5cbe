#include "KvGsBackgroundDrawing.h"

#include <cmath>

#include "KvError.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsInterfaces.h"
#include "KvGsViewImpl.h"

void kvgsViewFieldRectangle(const KvGsView& view, KvGePoint3d points[5]) {
  KvGePoint2d low, high;
  kvgsViewFieldCorners(view, low, high);
  points[0] = KvGePoint3d(low.x, low.y, 0.0);
  points[1] = KvGePoint3d(high.x, low.y, 0.0);
  points[2] = KvGePoint3d(high.x, high.y, 0.0);
  points[3] = KvGePoint3d(low.x, high.y, 0.0);
  points[4] = points[0];
}

void kvgsMapEyeToOutput(const KvGsBaseVectorizer& vectorizer, KvGePoint3d* points, int32_t count) {
  const KvGeMatrix3d& eyeToOutput = vectorizer.eyeToOutputTransform();
  for (int32_t i = 0; i < count; ++i)
    points[i].applyMatrix(eyeToOutput);
}

KvGeMatrix3d kvgsEyeToScreenTransform(const KvGsView& view) {
  // The world-to-eye matrix is a rigid motion, so its inverse always exists.
  KvGeMatrix3d eyeToWorld;
  if (!view.worldToEyeMatrix().invertAffine(eyeToWorld, 1e-300)) return view.worldToDeviceMatrix();
  return view.worldToDeviceMatrix() * eyeToWorld;
}

void kvgsDeviceCornersRounded(const KvGsView& view, KvGsDCPoint& corner1, KvGsDCPoint& corner2) {
  const KvGsDCRect rect = kvGsRectFromDoubles(view.getScreenRect());
  corner1 = KvGsDCPoint{rect.xMin, rect.yMin};
  corner2 = KvGsDCPoint{rect.xMax, rect.yMax};
}

KvCmEntityColor kvgsResolveBackgroundColor(KvCmEntityColor color,
                                           const KvGsBaseVectorizer& vectorizer) {
  const uint8_t method = color.colorMethod();
  if (method != KvCmEntityColor::kByACI && method != KvCmEntityColor::kLayerFrozen) return color;
  uint32_t entry = 0;
  try {
    entry = vectorizer.paletteColor(color.indexValue());
  } catch (const KvError_InvalidIndex&) {
    // A damaged drawing's index past the palette costs its colour, not the view's display.
    return color;
  }
  KvCmEntityColor resolved;
  resolved.assignRgb(uint8_t(entry), uint8_t(entry >> 8), uint8_t(entry >> 16));
  return resolved;
}

bool kvgsFieldRectangleDrawable(const KvGePoint3d points[5]) {
  for (int32_t i = 0; i < 4; ++i) {
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) || !std::isfinite(points[i].z))
      return false;
  }
  const double width = (points[1] - points[0]).length();
  const double height = (points[3] - points[0]).length();
  return width > 1e-10 && height > 1e-10 && std::isfinite(width) && std::isfinite(height);
}
