// The triangle fillers of the software rasteriser: flat, shaded and textured triangles in the
// 16.16 fixed-point scan conversion that splits triangles at the clip rectangle, or in the
// floating-point one, and the texture the textured triangles sample.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGsBitmapVectorizeDevice.h"

namespace {

using TexelReader = void (*)(const uint8_t* rows, const uint32_t* palette, uint32_t rowSize,
                             int32_t column, int32_t row, uint8_t* pixel);
using CoordinateWrapper = void (*)(int32_t& column, int32_t& row, int32_t width, int32_t height);

void storePalette(uint32_t word, uint8_t* pixel) {
  pixel[0] = uint8_t(word >> 16);
  pixel[1] = uint8_t(word >> 8);
  pixel[2] = uint8_t(word);
}

uint32_t indexOf(int32_t format, const uint8_t* rows, uint32_t rowSize, int32_t column,
                 int32_t row) {
  const uint8_t* r = rows + size_t(row) * rowSize;
  if (format == 0) return (r[column >> 3] >> (7 - (column & 7))) & 1u;
  if (format == 1) return (column & 1) ? (r[column >> 1] & 0x0Fu) : (r[column >> 1] >> 4);
  return r[column];
}

template <int32_t Format, bool Transparent>
void readIndexed(const uint8_t* rows, const uint32_t* palette, uint32_t rowSize, int32_t column,
                 int32_t row, uint8_t* pixel) {
  const uint32_t word = palette[indexOf(Format, rows, rowSize, column, row)];
  if (Transparent && (word >> 24) == 0) return;
  storePalette(word, pixel);
}

template <bool RedFirst>
void readTrue24(const uint8_t* rows, const uint32_t*, uint32_t rowSize, int32_t column, int32_t row,
                uint8_t* pixel) {
  const uint8_t* p = rows + size_t(row) * rowSize + size_t(column) * 3;
  pixel[0] = RedFirst ? p[2] : p[0];
  pixel[1] = p[1];
  pixel[2] = RedFirst ? p[0] : p[2];
}

// Kind -1 ignores alpha; 0 skips invisible texels, 1 draws only opaque ones, 2 blends.
template <bool RedFirst, int32_t Kind>
void readTrue32(const uint8_t* rows, const uint32_t*, uint32_t rowSize, int32_t column, int32_t row,
                uint8_t* pixel) {
  const uint8_t* p = rows + size_t(row) * rowSize + size_t(column) * 4;
  const uint8_t blue = RedFirst ? p[2] : p[0], green = p[1], red = RedFirst ? p[0] : p[2];
  const uint8_t alpha = p[3];
  if (Kind == 0 && alpha == 0) return;
  if (Kind == 1 && alpha != 255) return;
  if (Kind == 2) {
    KvGsBitmapVectorizeDevice::writePixel(pixel, red, green, blue, alpha);
    return;
  }
  pixel[0] = blue;
  pixel[1] = green;
  pixel[2] = red;
}

TexelReader chooseReader(int32_t format, bool transparent, bool redFirst, int32_t kind) {
  switch (format) {
    case 0:
      return transparent ? readIndexed<0, true> : readIndexed<0, false>;
    case 1:
      return transparent ? readIndexed<1, true> : readIndexed<1, false>;
    case 2:
      return transparent ? readIndexed<2, true> : readIndexed<2, false>;
    case 3:
      return redFirst ? readTrue24<true> : readTrue24<false>;
    default:
      break;
  }
  if (!transparent) return redFirst ? readTrue32<true, -1> : readTrue32<false, -1>;
  if (kind == 1) return redFirst ? readTrue32<true, 1> : readTrue32<false, 1>;
  if (kind == 2) return redFirst ? readTrue32<true, 2> : readTrue32<false, 2>;
  return redFirst ? readTrue32<true, 0> : readTrue32<false, 0>;
}

void clampCoordinates(int32_t& column, int32_t& row, int32_t width, int32_t height) {
  column = std::clamp(column, 0, width - 1);
  row = std::clamp(row, 0, height - 1);
}

void tileCoordinates(int32_t& column, int32_t& row, int32_t width, int32_t height) {
  // The remainder in 64 bits: the most negative column has no positive counterpart.
  auto wrap = [](int32_t v, int32_t n) {
    int64_t r = int64_t(v) % n;
    if (r < 0) r += n;
    return int32_t(r);
  };
  column = wrap(column, width);
  row = wrap(row, height);
}

// Red, green, blue, s, t.
constexpr int kAttributes = 5;

struct FillVertex {
  int32_t x = 0, y = 0;
  double a[kAttributes] = {0, 0, 0, 0, 0};
};

enum class FillKind { kFlat, kShaded, kTextured };

// The pieces of a split are split again only this deep: each split leaves the outside part
// beyond the clip edge, so a sound triangle needs at most four, and a hostile one cannot recurse
// without bound. A piece past the limit is filled as it stands; the span clipping keeps it in.
constexpr int kMaxSplitDepth = 12;

}  // namespace

// One triangle over the device's buffer, clip, mask and texture state.
class KvGsTriangleFiller {
 public:
  KvGsTriangleFiller(const KvGsBitmapVectorizeDevice& device, FillKind kind, uint32_t color,
                     uint8_t alpha)
      : kind_(kind), color_(color), alpha_(alpha) {
    width_ = device.width_;
    height_ = device.height_;
    stride_ = device.stride_;
    minX_ = device.clipMinColumn_;
    minY_ = device.height_ - device.clipMaxRow_ - 1;
    endX_ = device.clipMaxColumn_ + 1;
    endY_ = device.height_ - device.clipMinRow_;
    bits_ = device.bits_;
    maskColumn_ = device.maskColumn_;
    maskRow_ = device.maskRow_;
    maskStride_ = device.maskStride_;
    maskRows_ = device.maskRows_;
    mask_ = device.mask_;
    if (kind == FillKind::kTextured) {
      texWidth_ = device.texWidth_;
      texHeight_ = device.texHeight_;
      texRowSize_ = device.texRowSize_;
      texels_ = device.texels_;
      palette_ = device.texPalette_.empty() ? nullptr : device.texPalette_.data();
      reader_ = chooseReader(device.texFormat_, device.texTransparent_, device.texRedFirst_,
                             device.texKind_);
    }
  }

  void useTiling(bool tile) { wrapper_ = tile ? tileCoordinates : clampCoordinates; }

  void fill(const FillVertex& a, const FillVertex& b, const FillVertex& c, bool precise) {
    if (!bits_) return;
    if (kind_ == FillKind::kTextured && (!texels_ || texWidth_ <= 0 || texHeight_ <= 0)) return;
    if (code(a) & code(b) & code(c)) return;
    fixedColor_ = !precise && kind_ == FillKind::kShaded;
    if (precise)
      scanFloat(a, b, c);
    else
      fillFixed(a, b, c, 0);
  }

 private:
  int code(const FillVertex& v) const {
    return (v.x < minX_ ? 1 : 0) | (v.y < minY_ ? 2 : 0) | (v.x >= endX_ ? 4 : 0) |
           (v.y > endY_ ? 8 : 0);
  }

  // The point of edge (p, q) on the clip line: x = c when vertical, else y = c.
  static FillVertex cut(const FillVertex& p, const FillVertex& q, int32_t c, bool vertical,
                        bool truncateColor) {
    const FillVertex& lo = vertical ? (p.x <= q.x ? p : q) : (p.y <= q.y ? p : q);
    const FillVertex& hi = &lo == &p ? q : p;
    FillVertex r;
    if (vertical) {
      r.x = c;
      // Between the edge's ends, so within 32 bits; the differences are taken in doubles.
      r.y = int32_t(lo.y +
                    std::trunc((double(c) - lo.x) / (double(hi.x) - lo.x) * (double(hi.y) - lo.y)));
    } else {
      r.y = c;
      r.x = int32_t(lo.x +
                    std::trunc((double(c) - lo.y) / (double(hi.y) - lo.y) * (double(hi.x) - lo.x)));
    }
    const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
    const double ex = double(r.x) - p.x, ey = double(r.y) - p.y;
    const double whole = std::sqrt(dx * dx + dy * dy);
    const double ratio = whole > 0.0 ? std::sqrt(ex * ex + ey * ey) / whole : 0.0;
    for (int i = 0; i < kAttributes; ++i) {
      double v = p.a[i] + ratio * (q.a[i] - p.a[i]);
      if (truncateColor && i < 3) v = std::trunc(v);
      r.a[i] = v;
    }
    return r;
  }

  // Splits at the first clip edge crossing two edges; false when none does.
  bool split(const FillVertex* v, int depth) {
    const int all = code(v[0]) | code(v[1]) | code(v[2]);
    const int32_t minBx = std::min({v[0].x, v[1].x, v[2].x}) - 1;
    const int32_t maxBx = std::max({v[0].x, v[1].x, v[2].x});
    const int32_t minBy = std::min({v[0].y, v[1].y, v[2].y}) - 1;
    const int32_t maxBy = std::max({v[0].y, v[1].y, v[2].y}) + 2;
    struct Line {
      int bit;
      int32_t c;
      bool vertical;
      int outward;
    };
    const Line lines[4] = {
        {1, minX_, true, -1}, {2, minY_, false, -1}, {4, endX_ - 1, true, 1}, {8, endY_, false, 1}};
    for (const Line& line : lines) {
      if (!(all & line.bit)) continue;
      if (line.vertical ? (line.c < minBx || line.c > maxBx) : (line.c < minBy || line.c > maxBy))
        continue;
      int crossed[2], count = 0;
      bool onLine = false;
      for (int e = 0; e < 3 && count < 2; ++e) {
        const FillVertex &p = v[e], &q = v[(e + 1) % 3];
        const int32_t pa = line.vertical ? p.x : p.y, qa = line.vertical ? q.x : q.y;
        if (pa == line.c && qa == line.c) {
          onLine = true;
          break;
        }
        if (std::min(pa, qa) <= line.c && line.c <= std::max(pa, qa)) crossed[count++] = e;
      }
      if (onLine) return false;
      if (count < 2) continue;
      // The lone vertex is the one both crossed edges share.
      const int e0 = crossed[0], e1 = crossed[1];
      const int lone = (e0 + 1) % 3 == e1 ? e1 : e0;
      const int other1 = (lone + 1) % 3, other2 = (lone + 2) % 3;
      const bool truncate = kind_ == FillKind::kShaded;
      // Cuts are interpolated from each edge's first vertex in edge order.
      auto edgeCut = [&](int from, int to) {
        return (from + 1) % 3 == to ? cut(v[from], v[to], line.c, line.vertical, truncate)
                                    : cut(v[to], v[from], line.c, line.vertical, truncate);
      };
      const FillVertex p = edgeCut(lone, other1), q = edgeCut(lone, other2);
      const int32_t loneAlong = line.vertical ? v[lone].x : v[lone].y;
      const bool loneOutside = line.outward < 0 ? loneAlong < line.c : loneAlong > line.c;
      auto shifted = [&](FillVertex w) {
        (line.vertical ? w.x : w.y) += line.outward;
        return w;
      };
      const FillVertex po = shifted(p), qo = shifted(q);
      const FillVertex &lp = loneOutside ? po : p, &lq = loneOutside ? qo : q;
      const FillVertex &kp = loneOutside ? p : po, &kq = loneOutside ? q : qo;
      fillFixed(v[lone], lp, lq, depth + 1);
      fillFixed(kp, v[other1], v[other2], depth + 1);
      fillFixed(kp, v[other2], kq, depth + 1);
      return true;
    }
    return false;
  }

  void fillFixed(const FillVertex& a, const FillVertex& b, const FillVertex& c, int depth) {
    if (code(a) & code(b) & code(c)) return;
    const FillVertex v[3] = {a, b, c};
    if ((code(a) | code(b) | code(c)) && depth < kMaxSplitDepth && split(v, depth)) return;
    scanFixed(a, b, c);
  }

  // An edge of the fixed-point conversion; x in 16.16, 64 bits so that far vertices of
  // hostile drawings cannot overflow it.
  struct FixedEdge {
    int64_t x = 0, step = 0;
    double a[kAttributes] = {}, da[kAttributes] = {};
    // Red, green, blue in 16.16 for shaded triangles.
    int64_t c[3] = {}, dc[3] = {};
    int32_t first = 0, end = 0;
    void setUp(const FillVertex& s, const FillVertex& e, int32_t minY, int32_t endY) {
      const int64_t dy = int64_t(e.y) - s.y;
      step = dy > 0 ? int64_t(65536 / dy) * (int64_t(e.x) - s.x) : 0;
      x = int64_t(s.x) * 65536;
      for (int i = 0; i < kAttributes; ++i) {
        a[i] = s.a[i];
        da[i] = dy > 0 ? (e.a[i] - s.a[i]) / dy : 0.0;
      }
      for (int i = 0; i < 3; ++i) {
        c[i] = int64_t(s.a[i]) * 65536;
        dc[i] = dy > 0 ? int64_t(65536 / dy) * (int64_t(e.a[i]) - int64_t(s.a[i])) : 0;
      }
      first = std::max(s.y, minY);
      end = std::min(e.y, endY);
      advance(int64_t(first) - s.y);
    }
    void advance(int64_t rows) {
      if (rows <= 0) return;
      x += step * rows;
      for (int i = 0; i < 3; ++i)
        c[i] += dc[i] * rows;
      for (int i = 0; i < kAttributes; ++i)
        a[i] += da[i] * double(rows);
    }
  };

  void scanFixed(FillVertex a, FillVertex b, FillVertex c) {
    // 16.16 holds columns and rows up to 32767 and steps over at most 65536 rows; a piece that
    // still reaches beyond them after the splits would lose its slopes, so it is scanned in
    // floating point instead.
    auto far = [](const FillVertex& w) {
      return std::abs(int64_t(w.x)) > 32767 || std::abs(int64_t(w.y)) > 32767;
    };
    if (far(a) || far(b) || far(c)) {
      fixedColor_ = false;
      scanFloat(a, b, c);
      fixedColor_ = kind_ == FillKind::kShaded;
      return;
    }
    if (a.y == b.y && b.y == c.y) {
      if (a.y >= minY_ && a.y < endY_) horizontal(a, c);
      return;
    }
    FillVertex v[3] = {a, b, c};
    std::stable_sort(v, v + 3, [](const FillVertex& p, const FillVertex& q) { return p.y < q.y; });
    const FillVertex &t = v[0], &m = v[1], &bo = v[2];
    FixedEdge lng, upper, lower;
    lng.setUp(t, bo, minY_, endY_);
    upper.setUp(t, m, minY_, endY_);
    if (upper.first >= upper.end) {
      if (t.y == m.y && t.y >= minY_ && t.y < endY_) horizontal(t, m);
    } else {
      const bool shortRight = upper.step >= lng.step;
      walk(shortRight ? lng : upper, shortRight ? upper : lng, upper.first, upper.end);
    }
    lower.setUp(m, bo, minY_, endY_);
    if (lower.first >= lower.end) {
      if (m.y == bo.y && m.y >= minY_ && m.y < endY_) horizontal(m, bo);
      return;
    }
    // The long edge's x at the middle row decides the side.
    const int64_t longAtMiddle = int64_t(t.x) * 65536 + lng.step * (int64_t(m.y) - t.y);
    const bool shortRight = int64_t(m.x) * 65536 >= longAtMiddle;
    FixedEdge longLower;
    longLower.setUp(t, bo, minY_, endY_);
    longLower.advance(int64_t(lower.first) - longLower.first);
    walk(shortRight ? longLower : lower, shortRight ? lower : longLower, lower.first, lower.end);
  }

  void walk(FixedEdge& left, FixedEdge& right, int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) {
      int64_t l = left.x >> 16, e = (right.x >> 16) + 1;
      if (e - l == 1) {
        const int64_t ln = (left.x + left.step) >> 16, rn = (right.x + right.step) >> 16;
        if (right.step < -65536 && ln == rn) l = rn + 1;
        if (right.step >= 131072 && ln == rn) e = rn;
      }
      span(y, l, e, left.a, right.a, left.c, right.c);
      left.advance(1);
      right.advance(1);
    }
  }

  void scanFloat(FillVertex a, FillVertex b, FillVertex c) {
    if (a.y == b.y && b.y == c.y) {
      if (a.y >= minY_ && a.y < endY_) horizontal(a, c);
      return;
    }
    FillVertex v[3] = {a, b, c};
    std::stable_sort(v, v + 3, [](const FillVertex& p, const FillVertex& q) { return p.y < q.y; });
    const FillVertex &t = v[0], &m = v[1], &bo = v[2];
    struct FloatEdge {
      const FillVertex* s;
      double step = 0, da[kAttributes] = {};
      void setUp(const FillVertex& from, const FillVertex& to) {
        s = &from;
        const double dy = double(to.y) - from.y;
        step = dy != 0.0 ? (1.0 / dy) * (double(to.x) - from.x) : 0.0;
        for (int i = 0; i < kAttributes; ++i)
          da[i] = dy != 0.0 ? (to.a[i] - from.a[i]) / dy : 0.0;
      }
      double x(int32_t y) const { return s->x + step * (double(y) - s->y); }
      void at(int32_t y, double* out) const {
        for (int i = 0; i < kAttributes; ++i)
          out[i] = s->a[i] + da[i] * (double(y) - s->y);
      }
    };
    FloatEdge lng, sh;
    lng.setUp(t, bo);
    auto part = [&](const FillVertex& from, const FillVertex& to, bool upperPart) {
      sh.setUp(from, to);
      const int32_t first = std::max(from.y, minY_), end = std::min(to.y, endY_);
      if (first >= end) {
        if (from.y == to.y && from.y >= minY_ && from.y < endY_) horizontal(from, to);
        return;
      }
      const bool shortRight = upperPart ? sh.step >= lng.step : double(m.x) >= lng.x(m.y);
      double la[kAttributes], sa[kAttributes];
      for (int32_t y = first; y < end; ++y) {
        lng.at(y, la);
        sh.at(y, sa);
        const double lx = shortRight ? lng.x(y) : sh.x(y), rx = shortRight ? sh.x(y) : lng.x(y);
        span(y, kvBitmapRoundHalfUp(lx), int64_t(kvBitmapRoundHalfUp(rx)) + 1, shortRight ? la : sa,
             shortRight ? sa : la);
      }
    };
    part(t, m, true);
    part(m, bo, false);
  }

  // The span between two vertices on one row, inclusive, in either order.
  void horizontal(const FillVertex& p, const FillVertex& q) {
    const FillVertex &l = p.x <= q.x ? p : q, &r = &l == &p ? q : p;
    if (fixedColor_) {
      const int64_t lc[3] = {int64_t(l.a[0]) * 65536, int64_t(l.a[1]) * 65536,
                             int64_t(l.a[2]) * 65536};
      const int64_t rc[3] = {int64_t(r.a[0]) * 65536, int64_t(r.a[1]) * 65536,
                             int64_t(r.a[2]) * 65536};
      span(l.y, l.x, int64_t(r.x) + 1, l.a, r.a, lc, rc);
    } else {
      span(l.y, l.x, int64_t(r.x) + 1, l.a, r.a);
    }
  }

  uint8_t* maskByte(int64_t column, int64_t row) const {
    const int64_t c = column - maskColumn_, r = row - maskRow_;
    if (c < 0 || r < 0 || c >= maskStride_ || r >= maskRows_) return nullptr;
    return mask_ + r * maskStride_ + c;
  }

  // Device row y, columns [left, end) before clipping; values at the two ends.
  // With 16.16 colours given (the fixed-point conversion) shading steps in integers.
  void span(int32_t y, int64_t left, int64_t end, const double* la, const double* ra,
            const int64_t* lc = nullptr, const int64_t* rc = nullptr) {
    const int64_t row = int64_t(height_) - 1 - y;
    if (y < minY_ || y >= endY_ || row < 0 || row >= height_) return;
    const int64_t pixels = end - left;
    const int64_t from = std::max<int64_t>(left, minX_), to = std::min<int64_t>(end, endX_);
    if (from >= to || alpha_ == 0) return;
    uint8_t* p = bits_ + size_t(row) * size_t(stride_) + size_t(from) * 3;
    const int64_t count = to - from;
    if (kind_ == FillKind::kFlat) {
      const uint8_t r = uint8_t(color_), g = uint8_t(color_ >> 8), b = uint8_t(color_ >> 16);
      if (mask_) {
        for (int64_t i = 0; i < count; ++i, p += 3) {
          const uint8_t* m = maskByte(from + i, row);
          if (m && *m) KvGsBitmapVectorizeDevice::writePixel(p, r, g, b, alpha_);
        }
      } else if (alpha_ == 255) {
        for (int64_t i = 0; i < count; ++i, p += 3) {
          p[0] = b;
          p[1] = g;
          p[2] = r;
        }
      } else {
        for (int64_t i = 0; i < count; ++i, p += 3)
          KvGsBitmapVectorizeDevice::writePixel(p, r, g, b, alpha_);
      }
      return;
    }
    if (kind_ == FillKind::kShaded && lc && rc) {
      int64_t value[3], inc[3];
      for (int i = 0; i < 3; ++i) {
        inc[i] = pixels > 0 ? ((rc[i] - lc[i]) * (65536 / pixels)) >> 16 : 0;
        value[i] = lc[i] + inc[i] * (from - left);
      }
      auto channel = [](int64_t c) { return uint8_t(std::clamp<int64_t>(c >> 16, 0, 255)); };
      for (int64_t i = 0; i < count; ++i, p += 3) {
        const uint8_t* m = mask_ ? maskByte(from + i, row) : nullptr;
        if (!mask_ || (m && *m))
          KvGsBitmapVectorizeDevice::writePixel(p, channel(value[0]), channel(value[1]),
                                                channel(value[2]), alpha_);
        for (int k = 0; k < 3; ++k)
          value[k] += inc[k];
      }
      return;
    }
    double v[kAttributes], dv[kAttributes];
    for (int i = 0; i < kAttributes; ++i) {
      dv[i] = pixels > 0 ? (ra[i] - la[i]) / double(pixels) : 0.0;
      v[i] = la[i] + dv[i] * double(from - left);
    }
    for (int64_t i = 0; i < count; ++i, p += 3) {
      const bool draw = !mask_ || [&] {
        const uint8_t* m = maskByte(from + i, row);
        return m && *m;
      }();
      if (draw) {
        if (kind_ == FillKind::kShaded) {
          auto channel = [](double c) { return uint8_t(std::clamp(std::trunc(c), 0.0, 255.0)); };
          KvGsBitmapVectorizeDevice::writePixel(p, channel(v[0]), channel(v[1]), channel(v[2]),
                                                alpha_);
        } else {
          int32_t column = kvBitmapRoundHalfUp(v[3]), texRow = kvBitmapRoundHalfUp(v[4]);
          wrapper_(column, texRow, texWidth_, texHeight_);
          if (alpha_ == 255) {
            reader_(texels_, palette_, texRowSize_, column, texRow, p);
          } else {
            uint8_t copy[3] = {p[0], p[1], p[2]};
            reader_(texels_, palette_, texRowSize_, column, texRow, copy);
            KvGsBitmapVectorizeDevice::writePixel(p, copy[2], copy[1], copy[0], alpha_);
          }
        }
      }
      for (int k = 0; k < kAttributes; ++k)
        v[k] += dv[k];
    }
  }

  int32_t width_ = 0, height_ = 0, stride_ = 0;
  int32_t minX_ = 0, minY_ = 0, endX_ = 0, endY_ = 0;
  uint8_t* bits_ = nullptr;
  int32_t maskColumn_ = 0, maskRow_ = 0, maskStride_ = 0, maskRows_ = 0;
  uint8_t* mask_ = nullptr;
  int32_t texWidth_ = 0, texHeight_ = 0;
  uint32_t texRowSize_ = 0;
  const uint8_t* texels_ = nullptr;
  const uint32_t* palette_ = nullptr;
  CoordinateWrapper wrapper_ = clampCoordinates;
  TexelReader reader_ = nullptr;
  FillKind kind_;
  bool fixedColor_ = false;
  uint32_t color_;
  uint8_t alpha_;
};

void KvGsBitmapVectorizeDevice::fillTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                             int32_t x2, int32_t y2, uint32_t color) {
  if (!bits_ || (color >> 24) == 0) return;
  FillVertex v[3];
  v[0].x = x0, v[0].y = y0, v[1].x = x1, v[1].y = y1, v[2].x = x2, v[2].y = y2;
  KvGsTriangleFiller(*this, FillKind::kFlat, color, uint8_t(color >> 24))
      .fill(v[0], v[1], v[2], precision_);
}

void KvGsBitmapVectorizeDevice::fillShadedTriangle(int32_t x0, int32_t y0, uint32_t color0,
                                                   int32_t x1, int32_t y1, uint32_t color1,
                                                   int32_t x2, int32_t y2, uint32_t color2,
                                                   uint8_t alpha) {
  if (!bits_ || alpha == 0) return;
  const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
  const uint32_t cs[3] = {color0, color1, color2};
  FillVertex v[3];
  for (int i = 0; i < 3; ++i) {
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].a[0] = double(cs[i] & 0xFF);
    v[i].a[1] = double(cs[i] >> 8 & 0xFF);
    v[i].a[2] = double(cs[i] >> 16 & 0xFF);
  }
  KvGsTriangleFiller(*this, FillKind::kShaded, 0, alpha).fill(v[0], v[1], v[2], precision_);
}

void KvGsBitmapVectorizeDevice::fillImageTriangle(int32_t x0, int32_t y0, const KvGePoint2d& uv0,
                                                  int32_t x1, int32_t y1, const KvGePoint2d& uv1,
                                                  int32_t x2, int32_t y2, const KvGePoint2d& uv2,
                                                  bool tile, bool untransformed, uint8_t alpha) {
  if (!bits_ || !texels_ || alpha == 0) return;
  const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
  const KvGePoint2d uvs[3] = {uv0, uv1, uv2};
  FillVertex v[3];
  for (int i = 0; i < 3; ++i) {
    double s = uvs[i].x, t = uvs[i].y;
    if (!untransformed) {
      const auto& e = texMapping_.entry;
      const double ms = e[0][0] * s + e[0][1] * t + e[0][3];
      t = e[1][0] * s + e[1][1] * t + e[1][3];
      s = ms;
    }
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].a[3] = s * double(uint32_t(texWidth_));
    v[i].a[4] = t * double(uint32_t(texHeight_));
  }
  KvGsTriangleFiller filler(*this, FillKind::kTextured, 0, alpha);
  filler.useTiling(tile);
  filler.fill(v[0], v[1], v[2], precision_);
}

void KvGsBitmapVectorizeDevice::fillTexturedTriangle(int32_t x0, int32_t y0,
                                                     const KvGePoint3d& point0, int32_t x1,
                                                     int32_t y1, const KvGePoint3d& point1,
                                                     int32_t x2, int32_t y2,
                                                     const KvGePoint3d& point2, uint8_t alpha) {
  const auto& e = texMapping_.entry;
  auto map = [&](const KvGePoint3d& p) {
    return KvGePoint2d(e[0][0] * p.x + e[0][1] * p.y + e[0][2] * p.z + e[0][3],
                       e[1][0] * p.x + e[1][1] * p.y + e[1][2] * p.z + e[1][3]);
  };
  fillImageTriangle(x0, y0, map(point0), x1, y1, map(point1), x2, y2, map(point2), false, true,
                    alpha);
}

void KvGsBitmapVectorizeDevice::setTexture(const KvGiRasterImage& image, bool transparency) {
  const uint32_t w = image.widthPixels(), h = image.heightPixels();
  const uint32_t rowSize = image.rowByteSize();
  if (w > uint32_t(INT32_MAX) || h > uint32_t(INT32_MAX)) throw KvError(eInvalidInput);
  int32_t format = 0;
  bool transparent = false, redFirst = false;
  int32_t kind = 0;
  const int32_t depth = image.bitDepth();
  switch (depth) {
    case 1:
      format = 0;
      break;
    case 4:
      format = 1;
      break;
    case 8:
      format = 2;
      break;
    case 24:
      format = 3;
      break;
    case 32:
      format = 4;
      break;
    default:
      throw KvError(eNotApplicable);
  }
  if (format <= 2) {
    transparent = transparency && image.transparentIndex() >= 0;
  } else {
    const KvGiPixelLayout layout = image.pixelLayout();
    const KvGiPixelLayout rgb24{0, 8, 8, 8, 16, 8, 0, 0, 24};
    const KvGiPixelLayout rgba32{0, 8, 8, 8, 16, 8, 24, 8, 32};
    redFirst = depth == 24 ? layout == rgb24 : layout == rgba32;
    if (depth == 32 && transparency) {
      // Only the kinds the readers know mark a texture as transparent.
      const int32_t mode = image.alphaMode();
      if (mode == 1 || mode == 2) {
        transparent = true;
        kind = mode;
      }
    }
  }
  // The texel rows must hold every row the wrappers can reach.
  const uint64_t minimumRow = (uint64_t(w) * uint32_t(depth) + 7) / 8;
  if (rowSize < minimumRow) throw KvError(eInvalidInput);
  std::vector<uint32_t> palette;
  if (format <= 2) {
    // Every index the format can hold has an entry: a file's pixels may point past its palette.
    palette.assign(size_t(1) << depth, 0xFF000000u);
    const int32_t n = std::min<int32_t>(image.paletteCount(), int32_t(palette.size()));
    for (int32_t i = 0; i < n; ++i)
      palette[size_t(i)] = (image.paletteColor(i) & 0xFFFFFFu) | 0xFF000000u;
    const int32_t t = image.transparentIndex();
    if (transparent && t < int32_t(palette.size())) palette[size_t(t)] &= 0xFFFFFFu;
  }
  std::vector<uint8_t> rows;
  const uint8_t* texels = image.rowData();
  if (!texels && w > 0 && h > 0) {
    try {
      rows.resize(size_t(rowSize) * h);
    } catch (const std::bad_alloc&) {
      throw KvError(eOutOfMemory);
    }
    image.copyRows(rows.data(), 0, h);
    texels = rows.data();
  }
  clearTexture();
  image.addReference();
  texImage_ = &image;
  texWidth_ = int32_t(w);
  texHeight_ = int32_t(h);
  texRowSize_ = rowSize;
  texFormat_ = format;
  texTransparent_ = transparent;
  texRedFirst_ = redFirst;
  texKind_ = kind;
  texPalette_ = std::move(palette);
  texRows_ = std::move(rows);
  texels_ = texels;
}

void KvGsBitmapVectorizeDevice::setTextureMapping(const KvGiRasterImage& image, bool transparency,
                                                  const KvGePoint3d& origin, const KvGeVector3d& u,
                                                  const KvGeVector3d& v) {
  setTexture(image, transparency);
  KvGeMatrix3d m;
  m.makeFromOriginAndAxes(origin, u, v, u.cross(v));
  KvGeMatrix3d inverse;
  if (m.invertAffine(inverse, 1e-300)) m = inverse;
  KvGeMatrix3d scale;
  scale.entry[0][0] = texWidth_ > 0 ? 1.0 / texWidth_ : 0.0;
  scale.entry[1][1] = texHeight_ > 0 ? 1.0 / texHeight_ : 0.0;
  texMapping_ = scale * m;
}

void KvGsBitmapVectorizeDevice::clearTexture() {
  texPalette_.clear();
  texels_ = nullptr;
  texRows_.clear();
  texWidth_ = texHeight_ = 0;
  texRowSize_ = 0;
  if (texImage_) std::exchange(texImage_, nullptr)->release();
}
