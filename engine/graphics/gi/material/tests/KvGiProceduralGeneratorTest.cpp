#include "KvGiProceduralGeneratorImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvGiNoiseGeneratorImpl.h"
#include "KvGiPipelineTestSupport.h"

namespace kvgiproceduralgeneratortest {

// An image the test owns.
struct Picture {
  Picture(int32_t w, int32_t h, uint32_t fill = 0xDEADBEEF) : pixels(size_t(w) * h, fill) {
    image.pixels = pixels.data();
    image.width = w;
    image.height = h;
  }
  uint32_t at(int32_t j, int32_t i) const { return pixels[size_t(j) + size_t(i) * image.width]; }
  std::vector<uint32_t> pixels;
  KvGiTextureImage image;
};

KvSmartPtr<KvGiProceduralGeneratorImpl> generator() {
  return KvRxObjectImpl<KvGiProceduralGeneratorImpl>::createObject();
}

// The ramp's order of a colour: lowest and third bytes exchanged.
uint32_t rampOrder(uint32_t c) { return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF); }

const uint32_t kOak = 0x11A06030, kPale = 0x22F0D0B0;

TEST(KvGiProceduralGenerator, TheWoodRampRunsThereAndBack) {
  auto g = generator();
  Picture p(256, 4);
  g->generateWood(kOak, kPale, 1.0, 1.0, 4.0, p.image, 1.0);
  const KvArray<uint32_t>& ramp = g->colorRamp().colors;
  ASSERT_EQ(ramp.length(), 256);
  EXPECT_EQ(g->rampIndex(0.5), 127);
  EXPECT_EQ(ramp[0], rampOrder(kOak));
  EXPECT_EQ(ramp[127], rampOrder(kPale));
  EXPECT_EQ(ramp[255], rampOrder(kOak));
  // Between the stops each channel moves steadily from one colour to the other.
  for (int32_t i = 0; i <= 127; ++i) {
    const double t = i / 127.0;
    for (int shift : {0, 8, 16, 24}) {
      const double a = (rampOrder(kOak) >> shift) & 0xFF, b = (rampOrder(kPale) >> shift) & 0xFF;
      EXPECT_EQ(double((ramp[i] >> shift) & 0xFF), std::trunc(a + (b - a) * t)) << i;
    }
  }
  // Every pixel is a ramp colour in the callers' byte order.
  for (uint32_t pixel : p.pixels) {
    bool found = false;
    for (uint32_t c : ramp) found = found || rampOrder(c) == pixel;
    EXPECT_TRUE(found) << std::hex << pixel;
  }
}

TEST(KvGiProceduralGenerator, EqualParametersPaintEqualImages) {
  Picture a(64, 48), b(64, 48), m1(32, 32), m2(32, 32);
  generator()->generateWood(kOak, kPale, 0.7, 2.0, 3.0, a.image, 5.0);
  generator()->generateWood(kOak, kPale, 0.7, 2.0, 3.0, b.image, 5.0);
  EXPECT_EQ(a.pixels, b.pixels);
  generator()->generateMarble(kOak, kPale, 1.5, 0.8, m1.image, 2.0);
  generator()->generateMarble(kOak, kPale, 1.5, 0.8, m2.image, 2.0);
  EXPECT_EQ(m1.pixels, m2.pixels);
  EXPECT_NE(a.pixels.front(), 0xDEADBEEFu) << "painted";
}

TEST(KvGiProceduralGenerator, WoodWithoutNoiseIsHorizontalBands) {
  Picture p(40, 30);
  auto g = generator();
  g->generateWood(kOak, kPale, 0.0, 1.0, 2.0, p.image, 3.0);
  const KvArray<uint32_t>& ramp = g->colorRamp().colors;
  bool rowsDiffer = false;
  for (int32_t i = 0; i < 30; ++i) {
    // Without noise the index is (L / band width) * y, y = 3 i / 30, taken round the ramp.
    const int64_t index = int64_t((40.0 / 2.0) * (3.0 * i / 30)) % 40;
    for (int32_t j = 0; j < 40; ++j) EXPECT_EQ(p.at(j, i), rampOrder(ramp[int32_t(index)]));
    rowsDiffer = rowsDiffer || p.at(0, i) != p.at(0, 0);
  }
  EXPECT_TRUE(rowsDiffer);
}

TEST(KvGiProceduralGenerator, MarbleFollowsTheSineOfTurbulence) {
  Picture p(16, 8);
  auto g = generator();
  g->generateMarble(kOak, kPale, 2.0, 0.5, p.image, 4.0);
  const KvArray<uint32_t>& ramp = g->colorRamp().colors;
  ASSERT_EQ(ramp.length(), 16);
  EXPECT_EQ(ramp[0], rampOrder(kPale)) << "the second colour first";
  EXPECT_EQ(ramp[15], rampOrder(kOak));
  KvStaticRxObject<KvGiNoiseGeneratorImpl> noise;
  noise.setSeed(32000);
  for (int32_t i = 0; i < 8; ++i)
    for (int32_t j = 0; j < 16; ++j) {
      const double x = 4.0 * j / 16, y = 4.0 * i / 8;
      const double t = std::fabs(noise.gradientNoise3d(KvGePoint3d(2 * x / 0.5, 2 * y / 0.5, 0)));
      const double s = std::sin(10.0 * 2.0 * t + x);
      EXPECT_EQ(p.at(j, i), rampOrder(ramp[int32_t((s + 1) * 0.5 * 15)])) << j << "," << i;
    }
}

TEST(KvGiProceduralGenerator, ASetRampIsKeptAndOddInputPaintsSafely) {
  auto g = generator();
  KvGiColorRamp ramp;
  ramp.colors = KvArray<uint32_t>{0x010203, 0x040506, 0x070809};
  ramp.wrap = false;
  g->setColorRamp(ramp);
  Picture p(50, 20);
  // A band width of 0 and an enormous frequency: indices past both ends, clamped without wrap.
  g->generateWood(kOak, kPale, 3.0, 1e12, 0.0, p.image, 2.0);
  g->generateMarble(kOak, kPale, 1e9, 1e-9, p.image, 1e6);
  EXPECT_EQ(g->colorRamp().colors.length(), 3) << "not rebuilt";
  for (uint32_t pixel : p.pixels)
    EXPECT_TRUE(pixel == rampOrder(0x010203) || pixel == rampOrder(0x040506) ||
                pixel == rampOrder(0x070809))
        << std::hex << pixel;
  // No pixels, nothing painted and nothing read.
  KvGiTextureImage none;
  none.width = 10;
  none.height = 10;
  g->generateWood(kOak, kPale, 1, 1, 1, none, 1);
}

TEST(KvGiProceduralGenerator, TheHostsExtensionPaintsWhenAttached) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  KvRxObjectPtr made = KvGiProceduralGenerator::staticClass()->newInstance();
  auto* g = dynamic_cast<KvGiProceduralGenerator*>(made.get());
  ASSERT_NE(g, nullptr);
  Picture p(4, 4, 7);
  EXPECT_FALSE(g->generateByExtension(nullptr, p.image, 1.0));
  EXPECT_EQ(p.pixels, std::vector<uint32_t>(16, 7u)) << "left untouched";

  struct Painter : KvGiProceduralGeneratorPE {
    bool generateProceduralTexture(const KvGiMaterialTexture*, KvGiTextureImage& image,
                                   double scale) override {
      for (int32_t k = 0; k < image.width * image.height; ++k) image.pixels[k] = uint32_t(scale);
      return true;
    }
  };
  KvSmartPtr<Painter> painter = KvRxObjectImpl<Painter>::createObject();
  KvGiProceduralGenerator::staticClass()->addExtension(KvGiProceduralGeneratorPE::staticClass(),
                                                       painter.get());
  EXPECT_TRUE(g->generateByExtension(nullptr, p.image, 9.0));
  EXPECT_EQ(p.pixels, std::vector<uint32_t>(16, 9u));
  KvGiProceduralGenerator::staticClass()->removeExtension(KvGiProceduralGeneratorPE::staticClass());
}

TEST(KvGiProceduralGenerator, BlendsByEachOfTheFourCurves) {
  struct Case {
    uint32_t a, b;
    double t;
    int kind;
    bool wrap;
    uint32_t expected;
  };
  const Case cases[] = {
      {0x00000000, 0xFFFFFFFF, 0.25, 0, false, 0x3F3F3F3F},  // 63.75
      {0x00000000, 0xFFFFFFFF, 0.25, 1, false, 0x03030303},  // 2^2 / 256 x 255
      {0x00000000, 0xFFFFFFFF, 0.25, 2, false, 0xBFBFBFBF},  // 255 - 2^6 / 256 x 255
      {0x00000000, 0xFFFFFFFF, 0.25, 3, false, 0x25252525},  // (1 - cos(pi / 4)) / 2 x 255
      {0xFFFFFFFF, 0x00000000, 0.25, 0, false, 0xBFBFBFBF},
      {0xFFFFFFFF, 0x00000000, 0.25, 1, false, 0xFBFBFBFB},
      {0xFFFFFFFF, 0x00000000, 0.25, 2, false, 0x3F3F3F3F},
      {0xFFFFFFFF, 0x00000000, 0.25, 3, false, 0xD9D9D9D9},
      {0x00000000, 0xFFFFFFFF, 1.25, 3, true, 0x25252525},  // only the fraction counts
      {0x00000000, 0xFFFFFFFF, 1.25, 1, false, 0xFFFFFFFF},  // clamped to 1
      {0x00FF0010, 0x10000030, 0.5, 0, false, 0x087F0020},  // channel by channel
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvgiBlendColors(c.a, c.b, c.t, c.kind, c.wrap), c.expected)
        << "kind " << c.kind << " t " << c.t << " wrap " << c.wrap;
}

TEST(KvGiProceduralGenerator, RampPositionsWrapOrStopAtTheEnds) {
  struct Case {
    bool wrap;
    double position;
    int32_t expected;
  };
  // A ramp of 11 colours: position p gives index p x 10.
  const Case cases[] = {
      {false, 0.55, 5}, {false, -0.5, 0}, {false, 1.7, 10}, {true, 1.25, 2},
      {true, -0.25, 7}, {true, 1.0, 10},  {true, 0.0, 0},
  };
  for (const Case& c : cases) {
    auto g = generator();
    KvGiColorRamp ramp;
    ramp.colors.resize(11);
    ramp.wrap = c.wrap;
    g->setColorRamp(ramp);
    EXPECT_EQ(g->rampIndex(c.position), c.expected) << c.position << " wrap " << c.wrap;
  }
}

TEST(KvGiProceduralGenerator, WoodIndicesPastTheRampComeRoundWithWrap) {
  // Without noise the index of row i is (L / bandWidth) x y x frequency: here 4 x i, so rows
  // 1 and 2 run past a ramp of 5 colours and come round to 4 mod 5 and 8 mod 5.
  auto g = generator();
  KvGiColorRamp ramp;
  ramp.colors = KvArray<uint32_t>{0x10, 0x20, 0x30, 0x40, 0x50};
  ramp.wrap = true;
  g->setColorRamp(ramp);
  Picture p(1, 3);
  g->generateWood(kOak, kPale, 0.0, 4.0, 5.0 / 3.0, p.image, 1.0);
  EXPECT_EQ(p.at(0, 0), rampOrder(0x10));
  EXPECT_EQ(p.at(0, 1), rampOrder(0x50));
  EXPECT_EQ(p.at(0, 2), rampOrder(0x40));
}

}  // namespace kvgiproceduralgeneratortest
