#include "KvGiTextCellBox.h"

#include <algorithm>
#include <cmath>

#include "KvGePoint3d.h"
#include "KvGiTextStyle.h"
#include "KvRuntimeInterfaces.h"

void kvgiTextCellBox(const KvGiTextStyle& style, const KvGePoint3d& endPosition,
                     KvGePoint3d& minCorner, KvGePoint3d& maxCorner) {
  if (style.isShxFont()) return;
  const double end = endPosition.x;
  if (!std::isfinite(end) || std::fabs(end) <= 1e-10) return;
  const KvFont* font = style.font().get();
  if (!font) return;
  const double height = style.textHeight();
  if (!std::isfinite(height)) return;
  const double below = font->underlinePosition(height);
  const double above = font->overlinePosition(height);
  if (!std::isfinite(below) || !std::isfinite(above)) return;
  minCorner.x = std::min(0.0, end);
  maxCorner.x = std::max(0.0, end);
  minCorner.y = std::min(below, above);
  maxCorner.y = std::max(below, above);
}
