// The software rasteriser's primitives: pixels, spans, discs, lines and the clip mask. Every
// operation clips to the device's clip rectangle (inclusive, in memory rows) and honours the clip
// mask; coordinates outside the 32-bit range or far outside the buffer draw nothing, and every
// loop runs over clipped rows or columns only, so hostile coordinates cost nothing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "KvGeVector2d.h"
#include "KvGsBitmapVectorizeDevice.h"

namespace {

uint8_t redOf(uint32_t color) { return uint8_t(color); }
uint8_t greenOf(uint32_t color) { return uint8_t(color >> 8); }
uint8_t blueOf(uint32_t color) { return uint8_t(color >> 16); }
uint8_t alphaOf(uint32_t color) { return uint8_t(color >> 24); }

uint8_t blendChannel(uint8_t c, uint8_t s, uint8_t alpha) {
  // Signed: the shift of a negative difference floors toward minus infinity.
  const int32_t d = int32_t(c) - int32_t(s);
  return uint8_t(int32_t(c) - ((d * int32_t(alpha)) >> 8));
}

bool fitsInt32(__int128 v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Moves a line's end point onto a clip line: the other coordinate follows the line, with a wide
// product so that no coordinate pair of 32-bit values can overflow it.
bool moveAlong(int64_t& along, int64_t& across, int64_t limit, int64_t otherAlong,
               int64_t otherAcross) {
  const __int128 moved =
      __int128(across) + (__int128(limit - along) * (otherAcross - across)) / (otherAlong - along);
  if (!fitsInt32(moved)) return false;
  across = int64_t(moved);
  along = limit;
  return true;
}

// Clips one end point of an integer line against [minimum, maximum] along one axis; false when
// nothing is to be drawn.
bool clipEnd(int64_t& along, int64_t& across, int64_t otherAlong, int64_t otherAcross,
             int64_t minimum, int64_t maximum) {
  if (along < minimum) {
    if (otherAlong < minimum) return false;
    return moveAlong(along, across, minimum, otherAlong, otherAcross);
  }
  if (along > maximum) {
    if (otherAlong > maximum) return false;
    return moveAlong(along, across, maximum, otherAlong, otherAcross);
  }
  return true;
}

// The same in doubles for the smooth line.
bool clipEndDouble(double& along, double& across, double otherAlong, double otherAcross,
                   double minimum, double maximum) {
  if (along < minimum) {
    if (otherAlong < minimum) return false;
    across += (minimum - along) * (otherAcross - across) / (otherAlong - along);
    along = minimum;
  }
  if (along > maximum) {
    if (otherAlong > maximum) return false;
    across += (maximum - along) * (otherAcross - across) / (otherAlong - along);
    along = maximum;
  }
  return true;
}

double fraction(double v) { return v - std::trunc(v); }

}  // namespace

void kvBlendBytes(uint8_t red, uint8_t green, uint8_t blue, uint8_t sourceRed, uint8_t sourceGreen,
                  uint8_t sourceBlue, uint8_t alpha, uint8_t& outRed, uint8_t& outGreen,
                  uint8_t& outBlue) {
  outRed = blendChannel(red, sourceRed, alpha);
  outGreen = blendChannel(green, sourceGreen, alpha);
  outBlue = blendChannel(blue, sourceBlue, alpha);
}

void KvGsBitmapVectorizeDevice::writePixel(uint8_t* address, uint8_t red, uint8_t green,
                                           uint8_t blue, uint8_t alpha) {
  if (alpha == 255) {
    address[0] = blue;
    address[1] = green;
    address[2] = red;
  } else if (alpha != 0) {
    kvBlendBytes(address[2], address[1], address[0], red, green, blue, alpha, address[2],
                 address[1], address[0]);
  }
}

uint8_t* KvGsBitmapVectorizeDevice::maskByte(int32_t column, int32_t row) const {
  if (!mask_) return nullptr;
  const int64_t c = int64_t(column) - maskColumn_, r = int64_t(row) - maskRow_;
  if (c < 0 || r < 0 || c >= maskStride_ || r >= maskRows_) return nullptr;
  return mask_ + r * maskStride_ + c;
}

bool KvGsBitmapVectorizeDevice::visible(int32_t column, int32_t row) const {
  if (!bits_ || column < clipMinColumn_ || column > clipMaxColumn_ || row < clipMinRow_ ||
      row > clipMaxRow_)
    return false;
  if (!mask_) return true;
  // A pixel the mask does not cover is outside it.
  const uint8_t* m = maskByte(column, row);
  return m && *m != 0;
}

void KvGsBitmapVectorizeDevice::plotPixel(int32_t column, int32_t row, uint32_t color) {
  writePixel(bits_ + size_t(row) * size_t(stride_) + size_t(column) * 3, redOf(color),
             greenOf(color), blueOf(color), alphaOf(color));
}

void KvGsBitmapVectorizeDevice::plotPointPixel(int32_t x, int32_t y, uint32_t color) {
  const int64_t row = int64_t(height_) - y;
  if (row < clipMinRow_ || row > clipMaxRow_) return;
  if (!visible(x, int32_t(row))) return;
  plotPixel(x, int32_t(row), color);
}

void KvGsBitmapVectorizeDevice::plotCoverage(int32_t column, int32_t row, uint8_t red,
                                             uint8_t green, uint8_t blue, uint8_t alpha,
                                             double coverage) {
  if (!visible(column, row)) return;
  const double product = double(alpha) * coverage;
  if (!(product > 0.0)) return;
  const int32_t g = product >= 255.0 ? 255 : int32_t(product);
  if (g == 0) return;
  uint8_t* p = bits_ + size_t(row) * size_t(stride_) + size_t(column) * 3;
  if (g >= 255) {
    p[0] = blue;
    p[1] = green;
    p[2] = red;
  } else {
    kvBlendBytes(p[2], p[1], p[0], red, green, blue, uint8_t(g), p[2], p[1], p[0]);
  }
}

void KvGsBitmapVectorizeDevice::fillSpan(int32_t row, int32_t x1, int32_t x2, uint32_t color) {
  if (!bits_ || row < clipMinRow_ || row > clipMaxRow_) return;
  if (x1 > x2) std::swap(x1, x2);
  x1 = std::max(x1, clipMinColumn_);
  x2 = std::min(x2, clipMaxColumn_);
  const uint8_t alpha = alphaOf(color);
  if (x1 > x2 || alpha == 0) return;
  const uint8_t r = redOf(color), g = greenOf(color), b = blueOf(color);
  uint8_t* p = bits_ + size_t(row) * size_t(stride_) + size_t(x1) * 3;
  const int32_t count = x2 - x1 + 1;
  if (mask_) {
    for (int32_t i = 0; i < count; ++i, p += 3) {
      const uint8_t* m = maskByte(x1 + i, row);
      if (m && *m) writePixel(p, r, g, b, alpha);
    }
  } else if (alpha == 255) {
    for (int32_t i = 0; i < count; ++i, p += 3) {
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  } else {
    for (int32_t i = 0; i < count; ++i, p += 3)
      kvBlendBytes(p[2], p[1], p[0], r, g, b, alpha, p[2], p[1], p[0]);
  }
}

void KvGsBitmapVectorizeDevice::markMaskSpan(int32_t row, int32_t x1, int32_t x2) {
  if (!mask_ || row < clipMinRow_ || row > clipMaxRow_) return;
  if (x1 > x2) std::swap(x1, x2);
  x1 = std::max(x1, clipMinColumn_);
  x2 = std::min(x2, clipMaxColumn_);
  for (int32_t x = x1; x <= x2 && x >= x1; ++x)
    if (uint8_t* m = maskByte(x, row)) *m |= 2;
}

void KvGsBitmapVectorizeDevice::fillMaskTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                                 int32_t x2, int32_t y2) {
  if (!mask_) return;
  struct Vertex {
    int64_t x, row;
  };
  Vertex v[3] = {
      {x0, int64_t(height_) - y0}, {x1, int64_t(height_) - y1}, {x2, int64_t(height_) - y2}};
  std::stable_sort(v, v + 3, [](const Vertex& a, const Vertex& b) { return a.row < b.row; });
  const Vertex &t = v[0], &m = v[1], &b = v[2];
  auto mark = [&](int64_t row, int64_t xa, int64_t xb) {
    auto clampColumn = [](int64_t x) {
      return int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
    };
    markMaskSpan(int32_t(row), clampColumn(xa), clampColumn(xb));
  };
  if (t.row == b.row) {
    if (t.row < clipMinRow_ || t.row > clipMaxRow_) return;
    mark(t.row, std::min({t.x, m.x, b.x}), std::max({t.x, m.x, b.x}));
    return;
  }
  // Rows outside the clip mark nothing: only the clipped ones are visited.
  const int64_t first = std::max<int64_t>(t.row, clipMinRow_);
  const int64_t last = std::min<int64_t>(b.row, clipMaxRow_);
  for (int64_t r = first; r <= last; ++r) {
    const int64_t longX = t.x + ((b.x - t.x) * (r - t.row)) / (b.row - t.row);
    int64_t shortX;
    if (r < m.row)
      shortX = t.x + ((r - t.row) * (m.x - t.x)) / (m.row - t.row);
    else if (m.row == b.row)
      shortX = m.x;
    else
      shortX = m.x + ((r - m.row) * (b.x - m.x)) / (b.row - m.row);
    mark(r, longX, shortX);
  }
}

void KvGsBitmapVectorizeDevice::drawDisc(int32_t x, int32_t y, double radius, uint32_t color) {
  if (!bits_) return;
  const int32_t n = kvBitmapRoundHalfUp(2.0 * radius);
  if (n < 2) {
    plotPointPixel(x, y, color);
    return;
  }
  const int64_t r = n / 2;
  const int64_t row = int64_t(height_) - y;
  if (x - r > clipMaxColumn_ || x + r < clipMinColumn_ || row - r > clipMaxRow_ ||
      row + r < clipMinRow_)
    return;
  // Span k lies in memory row row + k - 1: only the k of clipped rows are visited. The top and
  // bottom rows (k = -r and r, width 0) keep their one pixel, so the disc spans 2r + 1 rows.
  const int64_t kFirst = std::max(-r, int64_t(clipMinRow_) - row + 1);
  const int64_t kLast = std::min(r, int64_t(clipMaxRow_) - row + 1);
  for (int64_t k = kFirst; k <= kLast; ++k) {
    const int64_t w =
        kvBitmapRoundHalfUp(2.0 * std::sqrt(double(r) * double(r) - double(k) * double(k)));
    const int64_t left = int64_t(x) - w / 2;
    const int64_t right = left + w;
    fillSpan(int32_t(row + k - 1), int32_t(std::max<int64_t>(left, INT32_MIN)),
             int32_t(std::min<int64_t>(right, INT32_MAX)), color);
  }
}

void KvGsBitmapVectorizeDevice::drawThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                             uint32_t color) {
  const uint8_t alpha = alphaOf(color);
  if (!bits_ || alpha == 0) return;
  int64_t c0 = x0, c1 = x1;
  int64_t r0 = int64_t(height_) - y0, r1 = int64_t(height_) - y1;
  if (!clipEnd(c0, r0, c1, r1, clipMinColumn_, clipMaxColumn_)) return;
  if (!clipEnd(c1, r1, c0, r0, clipMinColumn_, clipMaxColumn_)) return;
  if (!clipEnd(r0, c0, r1, c1, clipMinRow_, clipMaxRow_)) return;
  if (!clipEnd(r1, c1, r0, c0, clipMinRow_, clipMaxRow_)) return;
  // Both ends now lie in the clip rectangle, and so does every pixel between them.
  if (c0 < clipMinColumn_ || c0 > clipMaxColumn_ || c1 < clipMinColumn_ || c1 > clipMaxColumn_ ||
      r0 < clipMinRow_ || r0 > clipMaxRow_ || r1 < clipMinRow_ || r1 > clipMaxRow_)
    return;

  const int64_t dx = std::llabs(c1 - c0), dy = std::llabs(r1 - r0);
  const int64_t columnStep = c1 >= c0 ? 1 : -1;
  const int64_t rowStep = r1 >= r0 ? 1 : -1;
  const uint8_t r = redOf(color), g = greenOf(color), b = blueOf(color);
  int64_t column = c0, row = r0;
  auto plot = [&] {
    if (mask_) {
      const uint8_t* m = maskByte(int32_t(column), int32_t(row));
      if (!m || !*m) return;
    }
    writePixel(bits_ + size_t(row) * size_t(stride_) + size_t(column) * 3, r, g, b, alpha);
  };
  plot();
  if (dx < dy) {
    int64_t error = 2 * dx - dy;
    for (int64_t i = 0; i < dy; ++i) {
      row += rowStep;
      if (error > 0) {
        column += columnStep;
        error += 2 * (dx - dy);
      } else {
        error += 2 * dx;
      }
      plot();
    }
  } else {
    int64_t error = 2 * dy - dx;
    for (int64_t i = 0; i < dx; ++i) {
      column += columnStep;
      if (error > 0) {
        row += rowStep;
        error += 2 * (dy - dx);
      } else {
        error += 2 * dy;
      }
      plot();
    }
  }
}

void KvGsBitmapVectorizeDevice::drawSmoothLine(double x0, double y0, double x1, double y1,
                                               uint32_t color) {
  if (!bits_ || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) ||
      !std::isfinite(y1))
    return;
  const double height = double(uint32_t(height_));
  double r0 = height - y0, r1 = height - y1;
  const double minColumn = clipMinColumn_, maxColumn = clipMaxColumn_;
  const double minRow = clipMinRow_, maxRow = clipMaxRow_;
  if (!clipEndDouble(x0, r0, x1, r1, minColumn, maxColumn)) return;
  if (!clipEndDouble(x1, r1, x0, r0, minColumn, maxColumn)) return;
  if (!clipEndDouble(r0, x0, r1, x1, minRow, maxRow)) return;
  if (!clipEndDouble(r1, x1, r0, x0, minRow, maxRow)) return;
  if (!(x0 >= minColumn && x0 <= maxColumn && x1 >= minColumn && x1 <= maxColumn && r0 >= minRow &&
        r0 <= maxRow && r1 >= minRow && r1 <= maxRow))
    return;

  const bool steep = !(std::fabs(r1 - r0) < std::fabs(x1 - x0));
  double major0 = steep ? r0 : x0, minor0 = steep ? x0 : r0;
  double major1 = steep ? r1 : x1, minor1 = steep ? x1 : r1;
  if (major0 > major1) {
    std::swap(major0, major1);
    std::swap(minor0, minor1);
  }
  const double delta = major1 - major0;
  const double gradient = delta == 0.0 ? 0.0 : (minor1 - minor0) / delta;
  const uint8_t r = redOf(color), g = greenOf(color), b = blueOf(color), a = alphaOf(color);
  auto plot = [&](double major, double minor, double coverage) {
    const int32_t maj = int32_t(major), min = int32_t(minor);
    if (steep)
      plotCoverage(min, maj, r, g, b, a, coverage);
    else
      plotCoverage(maj, min, r, g, b, a, coverage);
  };
  auto end = [&](double major, double minor, double gap, double e) {
    const double m = minor + gradient * (e - major);
    const double f = fraction(m);
    plot(e, std::trunc(m), gap * (1.0 - f));
    plot(e, std::trunc(m) + 1.0, f * gap);
    return m;
  };
  const double e = std::trunc(major0 + 0.5);
  const double m = end(major0, minor0, 1.0 - ((major0 + 0.5) - e), e);
  const double e2 = std::trunc(major1 + 0.5);
  end(major1, minor1, (major1 + 0.5) - e2, e2);
  double v = m + gradient;
  for (double k = e + 1.0; k <= e2 - 1.0; k += 1.0, v += gradient) {
    plot(k, std::trunc(v), 1.0 - fraction(v));
    plot(k, std::trunc(v) + 1.0, fraction(v));
  }
}

void KvGsBitmapVectorizeDevice::drawThickSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                                 double width, uint32_t color) {
  const double h = width * 0.5;
  const double dx = double(x1) - x0, dy = double(y1) - y0;
  const double length2 = dx * dx + dy * dy;
  if (length2 > 1e-10 || length2 < -1e-10) {
    KvGeVector2d o(-dy, dx);
    o.normalize();
    o *= h;
    const int32_t ax = kvBitmapRoundHalfUp(x0 + o.x), ay = kvBitmapRoundHalfUp(y0 + o.y);
    const int32_t bx = kvBitmapRoundHalfUp(x1 + o.x), by = kvBitmapRoundHalfUp(y1 + o.y);
    const int32_t cx = kvBitmapRoundHalfUp(x1 - o.x), cy = kvBitmapRoundHalfUp(y1 - o.y);
    const int32_t ex = kvBitmapRoundHalfUp(x0 - o.x), ey = kvBitmapRoundHalfUp(y0 - o.y);
    fillTriangle(ax, ay, bx, by, cx, cy, color);
    fillTriangle(ax, ay, cx, cy, ex, ey, color);
    drawDisc(x0, y0, h, color);
  }
  drawDisc(x1, y1, h, color);
}
