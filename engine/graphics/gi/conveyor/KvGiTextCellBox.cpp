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
  // The cell alone would cut off what a glyph draws beyond it (descenders below the font's
  // descent, overhangs left of the start): a measured box is kept inside the cell.
  const bool measured = std::isfinite(minCorner.x) && std::isfinite(minCorner.y) &&
                        std::isfinite(maxCorner.x) && std::isfinite(maxCorner.y) &&
                        minCorner.x <= maxCorner.x && minCorner.y <= maxCorner.y;
  double lowX = std::min(0.0, end), highX = std::max(0.0, end);
  double lowY = std::min(below, above), highY = std::max(below, above);
  if (measured) {
    lowX = std::min(lowX, minCorner.x);
    highX = std::max(highX, maxCorner.x);
    lowY = std::min(lowY, minCorner.y);
    highY = std::max(highY, maxCorner.y);
  }
  minCorner.x = lowX;
  maxCorner.x = highX;
  minCorner.y = lowY;
  maxCorner.y = highY;
}
