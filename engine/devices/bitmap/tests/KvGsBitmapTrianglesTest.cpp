// Filled, shaded and textured triangles of the bitmap device in both scan conversions, and the
// texture's set-up, texel formats, transparency and coordinate wrapping. Expected pixels come
// from the geometry and the texture's own colours, worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "KvAnsiString.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiRasterImage.h"
#include "KvGiRasterImageWrappers.h"
#include "KvGsBitmapVectorizeDevice.h"

namespace kvgsbitmaptrianglestest {
namespace {

// Background colour word: red 40, green 80, blue 120.
constexpr uint8_t kBgRed = 40, kBgGreen = 80, kBgBlue = 120;
constexpr uint32_t kBgWord = uint32_t(kBgRed) | uint32_t(kBgGreen) << 8 | uint32_t(kBgBlue) << 16;

KvSmartPtr<KvGsBitmapVectorizeDevice> makeTriDevice(int32_t width, int32_t height, bool precise) {
  KvSmartPtr<KvGsBitmapVectorizeDevice> device = KvGsBitmapVectorizeDevice::createNew();
  device->resize(KvGsDCRect{0, height, width, 0});
  device->assignBackgroundColor(kBgWord);
  device->prepareRaster();
  device->assignPrecisionMode(precise);
  return device;
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The pixel at device (x, y): memory row height - 1 - y, bytes blue, green, red.
Rgb triPixel(const KvGsBitmapVectorizeDevice& device, int32_t x, int32_t y) {
  const size_t stride = (size_t(device.width()) * 3 + 3) / 4 * 4;
  const uint8_t* p = device.pixels() + size_t(device.height() - 1 - y) * stride + size_t(x) * 3;
  return {p[2], p[1], p[0]};
}

const Rgb kBg{kBgRed, kBgGreen, kBgBlue};

// The signed distances of a point from the three edges, positive inside, for either winding.
double insideDistance(const int32_t (&v)[6], double px, double py) {
  double area = (v[2] - v[0]) * double(v[5] - v[1]) - (v[4] - v[0]) * double(v[3] - v[1]);
  const double sign = area >= 0 ? 1.0 : -1.0;
  double least = 1e300;
  for (int e = 0; e < 3; ++e) {
    const double ax = v[2 * e], ay = v[2 * e + 1];
    const double bx = v[(2 * e + 2) % 6], by = v[(2 * e + 3) % 6];
    const double cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    least = std::min(least, sign * cross / std::hypot(bx - ax, by - ay));
  }
  return least;
}

TEST(BitmapTriangles, TrianglesWhollyOutsideTheClipDrawNothingInEitherConversion) {
  const int32_t cases[][6] = {
      {-9, 2, -1, 5, -4, 12},  // left
      {21, 2, 30, 8, 25, 15},  // right
      {2, -9, 12, -2, 7, -5},  // above
      {2, 21, 12, 29, 7, 25},  // below
      {-40, -40, -30, 60, -2, 10},
  };
  for (const bool precise : {false, true}) {
    for (const auto& c : cases) {
      const auto device = makeTriDevice(20, 20, precise);
      device->fillTriangle(c[0], c[1], c[2], c[3], c[4], c[5], 0xFFFFFFFF);
      for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
          ASSERT_EQ(triPixel(*device, x, y), kBg) << precise << " at " << x << "," << y;
    }
  }
}

TEST(BitmapTriangles, TrianglesCrossingTheClipAreDrawnOnlyInsideAndCoverTheirInterior) {
  struct Case {
    KvGsDCRect clip;
    int32_t minX, maxX, minY, maxY;  // the clip in device terms, inclusive
    int32_t v[6];
  };
  const Case cases[] = {
      // Across the left edge, then the right, top and bottom ones, then two at once.
      {{6, 24, 23, 0}, 6, 23, 0, 23, {0, 2, 19, 10, 0, 21}},
      {{0, 24, 12, 0}, 0, 12, 0, 23, {3, 4, 22, 12, 2, 20}},
      {{0, 24, 23, 0}, 0, 23, 0, 23, {2, -7, 20, 9, 5, 18}},
      {{0, 20, 23, 4}, 0, 23, 3, 19, {4, 2, 21, 9, 7, 23}},
      {{5, 19, 18, 3}, 5, 18, 2, 18, {-3, -2, 23, 6, 9, 27}},
  };
  const uint32_t ink = 0xFF10E0F0;
  const Rgb inkRgb{0xF0, 0xE0, 0x10};
  for (const bool precise : {false, true}) {
    for (const Case& c : cases) {
      const auto device = makeTriDevice(24, 24, precise);
      device->setClipRect(c.clip);
      ASSERT_EQ(device->clipMinColumn(), c.minX);
      ASSERT_EQ(device->clipMaxColumn(), c.maxX);
      // Device y = height - 1 - memory row.
      ASSERT_EQ(24 - 1 - device->clipMaxRow(), c.minY);
      ASSERT_EQ(24 - 1 - device->clipMinRow(), c.maxY);
      device->fillTriangle(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5], ink);
      int drawnInside = 0;
      for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 24; ++x) {
          const Rgb p = triPixel(*device, x, y);
          const bool inClip = x >= c.minX && x <= c.maxX && y >= c.minY && y <= c.maxY;
          const double d = insideDistance(c.v, x, y);
          if (!inClip) {
            ASSERT_EQ(p, kBg) << precise << " outside the clip at " << x << "," << y;
          } else if (d >= 1.5) {
            ASSERT_EQ(p, inkRgb) << precise << " inside at " << x << "," << y;
            ++drawnInside;
          } else if (d <= -2.0) {
            // The fixed-point edges floor a truncated step and the cut points are truncated:
            // each may put the edge up to a pixel out, so only pixels two clear are checked.
            ASSERT_EQ(p, kBg) << precise << " beyond an edge at " << x << "," << y;
          }
        }
      }
      EXPECT_GT(drawnInside, 10);
    }
  }
}

TEST(BitmapTriangles, ShadedTrianglesInterpolateTheVertexColoursAndAlphaZeroDrawsNothing) {
  // Red at (3, 3), green at (27, 3), blue at (3, 27): at (x, y) the weights are
  // green (x - 3) / 24, blue (y - 3) / 24, red the rest. A row runs from column 3 to the
  // hypotenuse at 27 - (y - 3), and its values step by their difference over the span's
  // width, one more than that distance: pixel x carries the colour of the point
  // 3 + (x - 3) (24 - (y - 3)) / (25 - (y - 3)) on the row.
  const int32_t samples[][2] = {{11, 11}, {5, 5}, {15, 6}, {6, 17}, {20, 5}};
  for (const bool precise : {false, true}) {
    const auto device = makeTriDevice(30, 30, precise);
    device->fillShadedTriangle(3, 3, 0x0000FF, 27, 3, 0x00FF00, 3, 27, 0xFF0000, 255);
    for (const auto& s : samples) {
      const double reach = 24.0 - (s[1] - 3);
      const double along = (s[0] - 3) * reach / (reach + 1.0);
      const double g = along / 24.0, b = (s[1] - 3) / 24.0, r = 1.0 - g - b;
      const Rgb p = triPixel(*device, s[0], s[1]);
      EXPECT_NEAR(p.r, 255 * r, 2.0) << precise << " at " << s[0] << "," << s[1];
      EXPECT_NEAR(p.g, 255 * g, 2.0) << precise << " at " << s[0] << "," << s[1];
      EXPECT_NEAR(p.b, 255 * b, 2.0) << precise << " at " << s[0] << "," << s[1];
    }
    const auto untouched = makeTriDevice(30, 30, precise);
    untouched->fillShadedTriangle(3, 3, 0x0000FF, 27, 3, 0x00FF00, 3, 27, 0xFF0000, 0);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 30; ++x)
        ASSERT_EQ(triPixel(*untouched, x, y), kBg);
  }
}

// A 4 x 2 true-colour image whose pixel (x, y) is columnRgb(x, y).
Rgb columnRgb(int32_t x, int32_t y) { return {10 + 60 * x, 200 - 40 * x, 30 * x + 100 * y}; }

KvSmartPtr<KvGiRasterImageBuffer> makeTrueColorImage(int32_t depth, bool redFirst) {
  auto image = KvGiRasterImageBuffer::createNew();
  image->setColorDepth(depth);
  if (redFirst)
    image->setPixelLayout(depth == 24 ? KvGiPixelLayout{0, 8, 8, 8, 16, 8, 0, 0, 24}
                                      : KvGiPixelLayout{0, 8, 8, 8, 16, 8, 24, 8, 32});
  image->setSize(4, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      const Rgb c = columnRgb(x, y);
      image->setPixelColor(x, y, uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b));
    }
  return image;
}

// Every pixel of the triangle (2, 2), (12, 2), (2, 12) samples the one texture coordinate.
TEST(BitmapTriangles, TextureCoordinatesAreClampedOrTiledAtTheImageEdges) {
  const struct {
    double u;
    bool tile;
    int32_t column;
  } cases[] = {
      {1.0, false, 3}, {1.0, true, 0}, {-0.25, false, 0}, {-0.25, true, 3},
      {0.5, false, 2}, {1.5, true, 2}, {7.0, false, 3},   {-2.0, true, 0},
  };
  for (const bool precise : {false, true}) {
    for (const int32_t depth : {24, 32}) {
      for (const bool redFirst : {false, true}) {
        const auto image = makeTrueColorImage(depth, redFirst);
        for (const auto& c : cases) {
          const auto device = makeTriDevice(16, 16, precise);
          device->setTexture(*image, false);
          ASSERT_TRUE(device->hasTexture());
          const KvGePoint2d uv(c.u, 0.0);
          device->fillImageTriangle(2, 2, uv, 12, 2, uv, 2, 12, uv, c.tile, true, 255);
          const Rgb want = columnRgb(c.column, 0);
          int drawn = 0;
          for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
              const Rgb p = triPixel(*device, x, y);
              if (p == kBg) continue;
              ++drawn;
              ASSERT_EQ(p, want) << "u " << c.u << " tile " << c.tile << " depth " << depth
                                 << " red first " << redFirst << " precise " << precise;
            }
          EXPECT_GT(drawn, 30);
        }
      }
    }
  }
}

TEST(BitmapTriangles, ImagesOfDepthsWithoutATexelReaderAreNotApplicableAndKeepTheTexture) {
  const auto kept = makeTrueColorImage(24, false);
  for (const int32_t depth : {16, 2}) {
    const auto device = makeTriDevice(8, 8, false);
    device->setTexture(*kept, false);
    auto image = KvGiRasterImageBuffer::createNew();
    image->setColorDepth(depth);
    image->setSize(2, 2);
    try {
      device->setTexture(*image, false);
      ADD_FAILURE() << "depth " << depth << " was taken";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eNotApplicable);
      EXPECT_EQ(e.description(), KvString("Not applicable"));
    }
    ASSERT_TRUE(device->hasTexture());
    const KvGePoint2d uv(0.0, 0.0);
    device->fillImageTriangle(1, 1, uv, 6, 1, uv, 1, 6, uv, false, true, 255);
    EXPECT_EQ(triPixel(*device, 2, 2), columnRgb(0, 0));
    device->clearTexture();
    EXPECT_FALSE(device->hasTexture());
  }
}

// An image that reports a transparent palette index of the caller's choice.
class TransparentIndexImage : public KvGiRasterImageWrapper {
 public:
  int32_t transparentIndex() const override { return index; }
  int32_t index = -1;
};

TEST(BitmapTriangles, PaletteTexturesLeaveTheTransparentIndexUndrawnOnlyWhenAsked) {
  const std::vector<KvGiPaletteEntry> palette = {
      {30, 20, 10, 0}, {50, 100, 200, 0}, {0, 255, 0, 0}, {255, 0, 255, 0}};
  const Rgb colors[] = {{10, 20, 30}, {200, 100, 50}, {0, 255, 0}, {255, 0, 255}};
  const struct {
    int32_t depth;
    int32_t index;        // the palette index at the sampled column
    int32_t transparent;  // the image's transparent index
    bool asked;
    bool drawn;
  } cases[] = {
      {4, 2, 2, true, false}, {4, 2, 2, false, true}, {4, 1, 2, true, true},
      {4, 3, -1, true, true}, {8, 2, 2, true, false}, {8, 3, 2, true, true},
      {1, 1, 1, true, false}, {1, 1, 0, true, true},  {1, 0, 0, false, true},
  };
  for (const auto& c : cases) {
    auto buffer = KvGiRasterImageBuffer::createNew();
    buffer->setColorDepth(c.depth);
    buffer->setPalette(c.depth == 1
                           ? std::vector<KvGiPaletteEntry>(palette.begin(), palette.begin() + 2)
                           : palette);
    buffer->setSize(3, 1);
    // Columns 0 and 2 hold another index, column 1 the sampled one.
    const int32_t other = c.index == 0 ? 1 : 0;
    for (int32_t x = 0; x < 3; ++x) {
      const Rgb& k = colors[x == 1 ? c.index : other];
      buffer->setPixelColor(x, 0, uint32_t(k.r) << 16 | uint32_t(k.g) << 8 | uint32_t(k.b));
    }
    KvSmartPtr<TransparentIndexImage> image = KvRxObjectImpl<TransparentIndexImage>::createObject();
    image->assignWrapped(buffer.get());
    image->index = c.transparent;
    for (const bool precise : {false, true}) {
      const auto device = makeTriDevice(12, 12, precise);
      device->setTexture(*image, c.asked);
      // u = 1/2 over three columns: s = 1.5, rounded half up to column 2 would be wrong; 0.4
      // gives s = 1.2, column 1.
      const KvGePoint2d uv(0.4, 0.0);
      device->fillImageTriangle(1, 1, uv, 10, 1, uv, 1, 10, uv, false, true, 255);
      const Rgb want = c.drawn ? colors[c.index] : kBg;
      EXPECT_EQ(triPixel(*device, 3, 3), want)
          << "depth " << c.depth << " index " << c.index << " transparent " << c.transparent
          << " asked " << c.asked << " precise " << precise;
    }
  }
}

// kvBlendBytes' rule worked out another way: c plus the floor of (s - c) × alpha / 256 ...
// which equals c - ((c - s) × alpha >> 8) only when the shift floors; here in doubles.
int blendedChannel(int c, int s, int alpha) {
  return c - int(std::floor(double((c - s) * alpha) / 256.0));
}

TEST(BitmapTriangles, AlphaTexelsAreSkippedKeptOrBlendedByTheImagesTransparencyKind) {
  const Rgb texel{250, 10, 130};
  const struct {
    int32_t mode;
    bool asked;
    int alpha;
    int expect;  // 0 background, 1 texel, 2 blended
  } cases[] = {
      {1, true, 255, 1}, {1, true, 254, 0}, {1, true, 0, 0},    {2, true, 128, 2}, {2, true, 37, 2},
      {2, true, 0, 0},   {2, true, 255, 1}, {2, false, 128, 1}, {0, true, 0, 1},   {1, false, 3, 1},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> pixels(4, uint32_t(texel.b) | uint32_t(texel.g) << 8 |
                                        uint32_t(texel.r) << 16 | uint32_t(c.alpha) << 24);
    const KvGiPixelBlockBGRA32 block{pixels.data(), 2, 2};
    const KvSmartPtr<KvGiRasterImage> image = KvGiRasterImageBGRA32::create(&block, c.mode);
    for (const bool precise : {false, true}) {
      const auto device = makeTriDevice(10, 10, precise);
      device->setTexture(*image, c.asked);
      const KvGePoint2d uv(0.25, 0.25);
      device->fillImageTriangle(1, 1, uv, 9, 1, uv, 1, 9, uv, false, true, 255);
      Rgb want = kBg;
      if (c.expect == 1) want = texel;
      if (c.expect == 2)
        want = {blendedChannel(kBg.r, texel.r, c.alpha), blendedChannel(kBg.g, texel.g, c.alpha),
                blendedChannel(kBg.b, texel.b, c.alpha)};
      EXPECT_EQ(triPixel(*device, 3, 3), want)
          << "mode " << c.mode << " asked " << c.asked << " alpha " << c.alpha;
    }
  }
}

TEST(BitmapTriangles, ATriangleAlphaBlendsTheTexelOverThePixel) {
  const auto image = makeTrueColorImage(24, false);
  for (const int alpha : {0, 64, 200}) {
    const auto device = makeTriDevice(10, 10, false);
    device->setTexture(*image, false);
    const KvGePoint2d uv(0.0, 0.0);
    device->fillImageTriangle(1, 1, uv, 9, 1, uv, 1, 9, uv, false, true, uint8_t(alpha));
    const Rgb t = columnRgb(0, 0);
    const Rgb want = alpha == 0
                         ? kBg
                         : Rgb{blendedChannel(kBg.r, t.r, alpha), blendedChannel(kBg.g, t.g, alpha),
                               blendedChannel(kBg.b, t.b, alpha)};
    EXPECT_EQ(triPixel(*device, 3, 3), want) << alpha;
  }
}

TEST(BitmapTriangles, TheTextureMappingTakesDevicePointsToImageFractions) {
  const auto image = makeTrueColorImage(24, false);
  const struct {
    KvGePoint3d origin;
    KvGeVector3d u, v;
  } frames[] = {
      {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}},
      {{2, 3, 0}, {2, 1, 0}, {-1, 3, 0}},
  };
  const KvGePoint3d points[] = {{12, 3, 0}, {0, 0, 0}, {7.5, -2, 0}};
  for (const auto& f : frames) {
    const auto device = makeTriDevice(8, 8, false);
    device->setTextureMapping(*image, false, f.origin, f.u, f.v);
    const auto& e = device->textureMapping().entry;
    for (const KvGePoint3d& p : points) {
      // Solve p - origin = i u + j v by Cramer's rule.
      const double dx = p.x - f.origin.x, dy = p.y - f.origin.y;
      const double det = f.u.x * f.v.y - f.u.y * f.v.x;
      const double i = (dx * f.v.y - dy * f.v.x) / det, j = (f.u.x * dy - f.u.y * dx) / det;
      EXPECT_NEAR(e[0][0] * p.x + e[0][1] * p.y + e[0][2] * p.z + e[0][3], i / 4.0, 1e-12);
      EXPECT_NEAR(e[1][0] * p.x + e[1][1] * p.y + e[1][2] * p.z + e[1][3], j / 2.0, 1e-12);
    }
  }
  // Through the mapping, device points sample the texel under them.
  const auto device = makeTriDevice(24, 24, false);
  device->setTextureMapping(*image, false, {0, 0, 0}, {5, 0, 0}, {0, 5, 0});
  device->fillTexturedTriangle(0, 1, {11, 1, 0}, 20, 1, {11, 1, 0}, 0, 20, {11, 1, 0}, 255);
  EXPECT_EQ(triPixel(*device, 4, 4), columnRgb(2, 0));  // 11 / 5 = 2.2 texels
}

// Vertices far outside the 32-bit 16.16 range: a triangle wholly off the buffer draws nothing
// and one around the whole buffer fills all of it, in every kind and both conversions.
TEST(BitmapTriangles, FarVerticesNeitherOverflowNorLoseTheTriangle) {
  // Its long side is x + y = 1e9.
  const int32_t around[6] = {-1000000000, -1000000000, 2000000000,
                             -1000000000, -1000000000, 2000000000};
  const int32_t off[6] = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN + 1, 0};
  const auto image = makeTrueColorImage(24, false);
  const KvGePoint2d uv(0.0, 0.0);
  for (const bool precise : {false, true}) {
    for (int kind = 0; kind < 3; ++kind) {
      for (const bool covering : {false, true}) {
        const int32_t(&v)[6] = covering ? around : off;
        const auto device = makeTriDevice(12, 10, precise);
        device->setTexture(*image, false);
        if (kind == 0) device->fillTriangle(v[0], v[1], v[2], v[3], v[4], v[5], 0xFF0000FF);
        if (kind == 1)
          device->fillShadedTriangle(v[0], v[1], 0xFF, v[2], v[3], 0xFF, v[4], v[5], 0xFF, 255);
        if (kind == 2)
          device->fillImageTriangle(v[0], v[1], uv, v[2], v[3], uv, v[4], v[5], uv, false, true,
                                    255);
        const Rgb want = !covering ? kBg : kind == 2 ? columnRgb(0, 0) : Rgb{255, 0, 0};
        for (int32_t y = 0; y < 10; ++y)
          for (int32_t x = 0; x < 12; ++x)
            ASSERT_EQ(triPixel(*device, x, y), want)
                << "kind " << kind << " covering " << covering << " precise " << precise << " at "
                << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace kvgsbitmaptrianglestest
