// Raster images under a perspective: an image that stays a rectangle is only placed anew; one
// that does not is resampled into the plane of its quadrilateral. The resampled pixels are
// checked against the transform itself: every destination pixel, taken back through the
// inverse of the perspective matrix, lands on the source position whose colour it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "KvError.h"
#include "KvGiConveyorClasses.h"
#include "KvGiPerspectivePreprocessorImpl.h"
#include "KvGiPerspectiveRasterImage.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRasterImage.h"
#include "KvGiXformImpl.h"
#include "KvRxDynamicLinker.h"
#include "KvThreadPool.h"

namespace kvgiperspectiverasterimagetest {

using P3 = KvGePoint3d;
using V3 = KvGeVector3d;

// A 32-bit image whose pixel (x, y) has red 3x, green 4y, blue 7 and alpha 255.
struct CodedImage {
  CodedImage(uint32_t w, uint32_t h) : pixels(size_t(w) * h) {
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        pixels[size_t(y) * w + x] = 0xFF000000u | (3 * x % 256) << 16 | (4 * y % 256) << 8 | 7;
    block.pixels = pixels.data();
    block.width = w;
    block.height = h;
    image = KvGiRasterImageBGRA32Holder::create(block, 0);
  }
  std::vector<uint32_t> pixels;
  KvGiPixelBlockBGRA32 block;
  KvSmartPtr<KvGiRasterImage> image;
};

KvGeMatrix3d perspective(double px, double py) {
  KvGeMatrix3d m;
  m.entry[3][0] = px;
  m.entry[3][1] = py;
  return m;
}

// The new image's pixel rows as 32-bit values.
uint32_t pixelOf(const KvGiRasterImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = image.rowData() + size_t(y) * image.rowByteSize() + 4 * size_t(x);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST(PerspectiveRasterImage, AnImageThatStaysARectangleIsOnlyPlacedAnew) {
  CodedImage src(16, 8);
  KvGeMatrix3d rotated = KvGeMatrix3d::rotationMatrix(0.4, V3(0, 0, 1));
  rotated.entry[0][3] = 5;
  struct Case {
    const char* name;
    KvGeMatrix3d m;
  };
  const Case cases[] = {
      {"identity", KvGeMatrix3d()},
      {"rotation and move", rotated},
      // A perspective along the view direction keeps the image's rectangle a rectangle.
      {"perspective along z", [] {
         KvGeMatrix3d m;
         m.entry[3][2] = 0.1;
         return m;
       }()},
  };
  for (const Case& c : cases) {
    P3 origin(1, 2, 0);
    V3 u(0.5, 0, 0), v(0, 0.5, 0);
    std::vector<KvGePoint2d> boundary = {{0, 0}, {3, 0}, {3, 3}};
    KvSmartPtr<KvGiRasterImage> result;
    makePerspectiveImage(result, *src.image, origin, u, v, boundary, c.m, false);
    EXPECT_EQ(result.get(), nullptr) << c.name;
    const P3 o = c.m * P3(1, 2, 0);
    EXPECT_TRUE(origin.isEqualTo(o)) << c.name;
    EXPECT_TRUE((origin + u * 16.0).isEqualTo(c.m * P3(9, 2, 0))) << c.name;
    EXPECT_TRUE((origin + v * 8.0).isEqualTo(c.m * P3(1, 6, 0))) << c.name;
    ASSERT_EQ(boundary.size(), 3u) << c.name;
    EXPECT_EQ(boundary[1].x, 3.0) << c.name;
  }
}

// The new image lies over the largest rectangle along one of the quadrilateral's edges (the
// earlier of equal ones), its shorter side as many pixels as the source's, rounded half up; the
// force flag resamples even a rectangle.
TEST(PerspectiveRasterImage, TheLargestFrameAlongAnEdgeAndTheSourcesShorterSideSizeTheImage) {
  CodedImage src(4, 2);
  // x += y / 4 makes the image a parallelogram (0, 0), (4, 0), (4.5, 2), (0.5, 2): the frames
  // along the slanted edges (area 11.76) beat those along the level ones (area 9), and of the two
  // slanted edges the first wins. Its sides 3.03 and 3.88 scale to 2 and 2.56 pixels.
  KvGeMatrix3d shear;
  shear.entry[0][1] = 0.25;
  const V3 slanted = V3(0.5, 2, 0).unitCopy();
  struct Case {
    const char* name;
    KvGeMatrix3d m;
    bool force;
    uint32_t width, height;
    V3 along;
  };
  const Case cases[] = {
      {"sheared", shear, false, 2, 3, slanted},
      {"forced rectangle", KvGeMatrix3d(), true, 4, 2, V3(1, 0, 0)},
  };
  for (const Case& c : cases) {
    P3 origin(0, 0, 0);
    V3 u(1, 0, 0), v(0, 1, 0);
    std::vector<KvGePoint2d> boundary;
    KvSmartPtr<KvGiRasterImage> result;
    makePerspectiveImage(result, *src.image, origin, u, v, boundary, c.m, c.force);
    ASSERT_NE(result.get(), nullptr) << c.name;
    EXPECT_EQ(result->widthPixels(), c.width) << c.name;
    EXPECT_EQ(result->heightPixels(), c.height) << c.name;
    EXPECT_NEAR(u.unitCopy().dotProduct(c.along), 1.0, 1e-12) << c.name;
  }
}

TEST(PerspectiveRasterImage, AnImageWithACornerInTheEyesPlaneIsNotPlaced) {
  CodedImage src(8, 8);
  // w = 1 + 0.1 x vanishes at x = -10, the image's origin.
  P3 origin(-10, 0, 0);
  V3 u(1, 0, 0), v(0, 1, 0);
  std::vector<KvGePoint2d> boundary;
  KvSmartPtr<KvGiRasterImage> result;
  EXPECT_FALSE(makePerspectiveImage(result, *src.image, origin, u, v, boundary,
                                    perspective(0.1, 0), false));
  EXPECT_EQ(result.get(), nullptr);
  EXPECT_TRUE(origin.isEqualTo(P3(-10, 0, 0)));
  EXPECT_EQ(u.x, 1.0);
  EXPECT_EQ(u.y, 0.0);
  // Away from it the same transform places it.
  origin = P3(0, 0, 0);
  EXPECT_TRUE(makePerspectiveImage(result, *src.image, origin, u, v, boundary,
                                   perspective(0.1, 0), false));
}

TEST(PerspectiveRasterImage, ResampledPixelsHoldTheColourOfWhereTheTransformTakesThem) {
  const uint32_t w = 64, h = 48;
  CodedImage src(w, h);
  const KvGeMatrix3d m = perspective(0.01, 0.004);
  // (x, y, z) / (1 + px x + py y) is undone by the same with -px, -py.
  const KvGeMatrix3d back = perspective(-0.01, -0.004);
  P3 origin(0, 0, 0);
  V3 u(1, 0, 0), v(0, 1, 0);
  std::vector<KvGePoint2d> boundary;
  KvSmartPtr<KvGiRasterImage> result;
  makePerspectiveImage(result, *src.image, origin, u, v, boundary, m, false);
  ASSERT_NE(result.get(), nullptr);
  // The shorter side keeps the source's shorter side.
  EXPECT_EQ(std::min(result->widthPixels(), result->heightPixels()), h);
  EXPECT_EQ(result->bitDepth(), 32);
  auto* image = dynamic_cast<KvGiPerspectiveRasterImage*>(result.get());
  ASSERT_NE(image, nullptr);
  // The source's corners, through the mapping from the destination, are the unit square's.
  const double unit[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const KvGiPerspectiveMapping& map = image->mapping();
  for (int k = 0; k < 4; ++k) {
    const KvGePoint2d d = map.toDestination(unit[k][0], unit[k][1]);
    const KvGePoint2d s = map.toSource(d.x, d.y);
    EXPECT_NEAR(s.x, unit[k][0], 1e-12) << k;
    EXPECT_NEAR(s.y, unit[k][1], 1e-12) << k;
  }
  int inside = 0, outside = 0;
  for (uint32_t i = 0; i < result->heightPixels(); ++i)
    for (uint32_t j = 0; j < result->widthPixels(); ++j) {
      const P3 world = origin + u * (j + 0.5) + v * (i + 0.5);
      const P3 at = back * world;
      EXPECT_NEAR(at.z, 0.0, 1e-9);
      const uint32_t p = pixelOf(*result, j, i);
      if (at.x >= 1 && at.x <= w - 2 && at.y >= 1 && at.y <= h - 2) {
        ++inside;
        ASSERT_NEAR(double((p >> 16) & 0xFF), 3 * at.x, 2.0) << j << " " << i;
        ASSERT_NEAR(double((p >> 8) & 0xFF), 4 * at.y, 2.0) << j << " " << i;
        ASSERT_EQ(p >> 24, 255u) << j << " " << i;
      } else if (at.x < -1.5 || at.y < -1.5 || at.x > w + 0.5 || at.y > h + 0.5) {
        // Beyond the source: transparent.
        ++outside;
        ASSERT_EQ(p >> 24, 0u) << j << " " << i;
      }
    }
  EXPECT_GT(inside, int(w * h) / 2);
  EXPECT_GT(outside, 0);
}

TEST(PerspectiveRasterImage, TheBoundaryIsMappedOntoTheSamePlacesOfTheNewImage) {
  const uint32_t w = 40, h = 30;
  CodedImage src(w, h);
  const KvGeMatrix3d m = perspective(-0.008, 0.012);
  struct Case {
    std::vector<KvGePoint2d> given, expectedSource;
  };
  const Case cases[] = {
      // None given: the source's pixel rectangle widened by half a pixel.
      {{}, {{-0.5, -0.5}, {-0.5, h - 0.5}, {w - 0.5, h - 0.5}, {w - 0.5, -0.5}}},
      {{{3, 4}, {20, 2}, {11, 25}}, {{3, 4}, {20, 2}, {11, 25}}},
  };
  for (const Case& c : cases) {
    P3 origin(2, 1, 0);
    V3 u(0.5, 0, 0), v(0, 0.5, 0);
    std::vector<KvGePoint2d> boundary = c.given;
    KvSmartPtr<KvGiRasterImage> result;
    makePerspectiveImage(result, *src.image, origin, u, v, boundary, m, false);
    ASSERT_NE(result.get(), nullptr);
    ASSERT_EQ(boundary.size(), c.expectedSource.size());
    const double newH = result->heightPixels();
    for (size_t k = 0; k < boundary.size(); ++k) {
      // Source pixels count y downward from the top row; the image's v runs upward.
      const KvGePoint2d& s = c.expectedSource[k];
      const P3 expected = m * (P3(2, 1, 0) + V3(0.5, 0, 0) * s.x + V3(0, 0.5, 0) * (h - s.y));
      const P3 got = origin + u * boundary[k].x + v * (newH - boundary[k].y);
      EXPECT_NEAR(got.distanceTo(expected), 0.0, 1e-9) << k;
    }
  }
}

TEST(PerspectiveRasterImage, AQuadrilateralSqueezedBeyondThePixelBudgetIsOnlyPlacedAnew) {
  // 5,000 pixels square, seen nearly edge-on: the resampled image would need far more pixels
  // than the budget. The source's pixels are never read.
  KvGiPixelBlockBGRA32 block;
  block.width = 5000;
  block.height = 5000;
  const KvSmartPtr<KvGiRasterImage> src = KvGiRasterImageBGRA32Holder::create(block, 0);
  const KvGeMatrix3d m = perspective(0.002, 0.0);
  P3 origin(0, 0, 0);
  V3 u(1, 0, 0), v(0, 1, 0);
  std::vector<KvGePoint2d> boundary;
  KvSmartPtr<KvGiRasterImage> result;
  makePerspectiveImage(result, *src, origin, u, v, boundary, m, false);
  EXPECT_EQ(result.get(), nullptr);
  EXPECT_TRUE(origin.isEqualTo(P3(0, 0, 0)));
  EXPECT_TRUE((origin + u * 5000.0).isEqualTo(m * P3(5000, 0, 0)));
  EXPECT_TRUE(boundary.empty());
}

TEST(PerspectiveRasterImage, PixelsAreReadAndWrittenAtEveryDepth) {
  struct Case {
    int32_t depth;
    uint32_t value, mask;
  };
  const Case cases[] = {{1, 1, 0x1}, {4, 0xA, 0xF}, {8, 0xC3, 0xFF}, {16, 0xBEEF, 0xFFFF},
                        {24, 0x123456, 0xFFFFFF}, {32, 0x80123456, 0xFFFFFFFF}};
  for (const Case& c : cases) {
    // An editor over an image of nine by three pixels of the depth, all zero.
    class Blank : public KvGiRasterImagePixelsEditor {
     public:
      void make(int32_t depth) {
        width_ = 9;
        height_ = 3;
        depth_ = depth;
        rowSize_ = (9 * uint32_t(depth) + 7) / 8;
        sizeBuffer();
      }
    };
    KvSmartPtr<Blank> img = KvRxObjectImpl<Blank>::createObject();
    img->make(c.depth);
    img->setPixelAt(4, 1, c.value);
    img->setPixelAt(9, 1, c.value);  // outside: ignored
    img->setPixelAt(-1, 0, c.value);
    for (int64_t y = 0; y < 3; ++y)
      for (int64_t x = 0; x < 9; ++x) {
        const uint32_t got = img->pixelAt(x, y) & c.mask;
        const uint32_t want = (x == 4 && y == 1) ? c.value : 0;
        // 24-bit pixels read opaque.
        EXPECT_EQ(got, want & c.mask) << c.depth << " at " << x << "," << y;
      }
    // Positions beyond the image read the nearest pixel; a 32-bit one reads transparent.
    const uint32_t clamped = img->pixelAt(4, 7);
    EXPECT_EQ(clamped & c.mask & 0x00FFFFFF, 0u) << c.depth;
    img->setPixelAt(4, 2, c.value);
    const uint32_t below = img->pixelAt(4, 9);
    EXPECT_EQ(below & 0x00FFFFFF & c.mask, c.value & 0x00FFFFFF & c.mask) << c.depth;
    if (c.depth == 32) EXPECT_EQ(below >> 24, 0u);
    if (c.depth == 24) EXPECT_EQ(below >> 24, 0xFFu);
  }
}

TEST(PerspectiveRasterImage, SamplingAnAreaOfOneColourGivesThatColour) {
  // Bilinear weights that do not sum to a whole would darken every blended pixel.
  std::vector<uint32_t> white(64, 0xFFFFFFFFu);
  KvGiPixelBlockBGRA32 block{white.data(), 8, 8};
  const KvSmartPtr<KvGiRasterImage> src = KvGiRasterImageBGRA32Holder::create(block, 0);
  KvSmartPtr<KvGiRasterImagePixelsAccessor> at =
      KvRxObjectImpl<KvGiRasterImagePixelsAccessor>::createObject();
  at->bind(src.get());
  for (const double x : {0.0, 0.3, 1.5, 2.77, 5.01, 6.999})
    for (const double y : {0.0, 0.45, 3.3, 6.6}) EXPECT_EQ(at->sampleAt(x, y), 0xFFFFFFFFu) << x << "," << y;
  // Left of the first pixel the blend runs toward the transparent outside, never past it.
  EXPECT_EQ(at->sampleAt(-1.2, 3) >> 24, 0u);
  EXPECT_GT(at->sampleAt(-0.3, 3) >> 24, 0u);
  EXPECT_LT(at->sampleAt(-0.3, 3) >> 24, 255u);
}

TEST(PerspectiveRasterImage, ACopyMadeBeforeTheRowsWereAskedForHoldsThePixels) {
  CodedImage src(24, 12);
  const KvSmartPtr<KvGiPerspectivePreprocessorImage> wrapped =
      KvRxObjectImpl<KvGiPerspectivePreprocessorImage>::createObject();
  wrapped->assignWrapped(src.image.get());
  const KvSmartPtr<KvGiPerspectivePreprocessorContext> context =
      KvRxObjectImpl<KvGiPerspectivePreprocessorContext>::createObject();
  wrapped->assignContext(context.get());
  // The wrapper's copy leads to the same context.
  const KvRxObjectPtr wrapperCopy = wrapped->duplicate();
  auto* copied = dynamic_cast<KvGiPerspectivePreprocessorImage*>(wrapperCopy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->context(), context.get());
  EXPECT_EQ(copied->wrapped(), src.image.get());

  P3 origin(0, 0, 0);
  V3 u(1, 0, 0), v(0, 1, 0);
  std::vector<KvGePoint2d> boundary;
  KvSmartPtr<KvGiRasterImage> result, twin;
  makePerspectiveImage(result, *wrapped, origin, u, v, boundary, perspective(0.03, 0.01), false);
  ASSERT_NE(result.get(), nullptr);
  // The placement and boundary came back changed: the twin starts from the same input.
  P3 origin2(0, 0, 0);
  V3 u2(1, 0, 0), v2(0, 1, 0);
  std::vector<KvGePoint2d> boundary2;
  makePerspectiveImage(twin, *wrapped, origin2, u2, v2, boundary2, perspective(0.03, 0.01), false);
  const KvRxObjectPtr early = result->duplicate();
  auto* copy = dynamic_cast<KvGiRasterImage*>(early.get());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->widthPixels(), twin->widthPixels());
  ASSERT_EQ(copy->heightPixels(), twin->heightPixels());
  const size_t bytes = size_t(twin->rowByteSize()) * twin->heightPixels();
  EXPECT_EQ(std::memcmp(copy->rowData(), twin->rowData(), bytes), 0);
  // Some pixel is not blank.
  std::vector<uint8_t> rows(bytes);
  copy->copyRows(rows.data(), 0, copy->heightPixels());
  EXPECT_NE(std::count(rows.begin(), rows.end(), uint8_t(0)), std::ptrdiff_t(bytes));
}

// A runtime whose module table also offers the thread pool.
class PooledRuntime {
 public:
  PooledRuntime() {
    static bool classes = (kvgiInstallClassRegistration(), true);
    (void)classes;
    kvrxSetThreadPoolSize(4);
    kvrxSetStaticModuleTable(kModules);
    started_ = kvrxStartRuntime(&system_);
    if (started_) kvgiAcquireModule();
  }
  ~PooledRuntime() {
    while (kvgiModule()) kvgiReleaseModule();
    if (started_) kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
    kvrxSetThreadPoolSize(0);
  }
  bool started() const { return started_; }

 private:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kKvGiModuleName, &kvgiModuleEntry},
      {kvrxThreadPoolModuleName, &kvrxThreadPoolModuleEntry},
      {nullptr, nullptr}};
  KvFakeSystemServices system_;
  bool started_ = false;
};

// A module that loads under the pool's name but offers no pool.
class NotAPool : public KvRxModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
};

TEST(PerspectiveRasterImage, AThreadPoolModuleOfAnotherKindIsNotThatKindOfClass) {
  static bool classes = (kvgiInstallClassRegistration(), true);
  (void)classes;
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kKvGiModuleName, &kvgiModuleEntry},
      {kvrxThreadPoolModuleName, KvRxStaticModule<NotAPool>::entry},
      {nullptr, nullptr}};
  kvrxSetStaticModuleTable(kModules);
  KvFakeSystemServices system;
  const bool started = kvrxStartRuntime(&system);
  ASSERT_TRUE(started);
  kvgiAcquireModule();
  KvResult raised = eOk;
  {
    const KvSmartPtr<KvGiPerspectivePreprocessorContext> context =
        KvRxObjectImpl<KvGiPerspectivePreprocessorContext>::createObject();
    try {
      context->lookUpThreadPool();
    } catch (const KvError& e) {
      raised = e.resultCode();
    }
  }
  EXPECT_EQ(raised, eNotThatKindOfClass);
  while (kvgiModule()) kvgiReleaseModule();
  kvrxStopRuntime();
  kvrxSetStaticModuleTable(nullptr);
}

TEST(PerspectiveRasterImage, LargeImagesOfAPreprocessorAreFilledInBandsOnThePoolAlike) {
  PooledRuntime runtime;
  ASSERT_TRUE(runtime.started());
  struct Case {
    uint32_t w, h;
    int32_t jobs;  // on the pool
  };
  // 800 x 600 gives an image of 600 rows of some 800 pixels: 7 blocks of 65,536, the pool's
  // 4 jobs. 200 x 150 stays below two blocks: the calling thread.
  const Case cases[] = {{800, 600, 4}, {200, 150, 1}};
  for (const Case& c : cases) {
    CodedImage src(c.w, c.h);
    const KvSmartPtr<KvGiPerspectivePreprocessorImage> wrapped =
        KvRxObjectImpl<KvGiPerspectivePreprocessorImage>::createObject();
    wrapped->assignWrapped(src.image.get());
    const KvSmartPtr<KvGiPerspectivePreprocessorContext> context =
        KvRxObjectImpl<KvGiPerspectivePreprocessorContext>::createObject();
    wrapped->assignContext(context.get());
    const KvGeMatrix3d m = perspective(0.0011, -0.0007);
    KvSmartPtr<KvGiRasterImage> pooled, alone;
    for (auto* out : {&pooled, &alone}) {
      P3 origin(0, 0, 0);
      V3 u(1, 0, 0), v(0, 1, 0);
      std::vector<KvGePoint2d> boundary;
      const KvGiRasterImage& from = out == &pooled ? static_cast<const KvGiRasterImage&>(*wrapped)
                                                   : *src.image;
      makePerspectiveImage(*out, from, origin, u, v, boundary, m, false);
      ASSERT_NE(out->get(), nullptr);
    }
    ASSERT_EQ(pooled->widthPixels(), alone->widthPixels());
    ASSERT_EQ(pooled->heightPixels(), alone->heightPixels());
    const size_t bytes = size_t(pooled->rowByteSize()) * pooled->heightPixels();
    EXPECT_EQ(std::memcmp(pooled->rowData(), alone->rowData(), bytes), 0) << c.w;
    EXPECT_EQ(static_cast<KvGiPerspectiveRasterImage*>(pooled.get())->jobsUsed(), c.jobs) << c.w;
    EXPECT_EQ(static_cast<KvGiPerspectiveRasterImage*>(alone.get())->jobsUsed(), 1) << c.w;
    if (c.jobs > 1) EXPECT_EQ(context->threadCount(), 4);
  }
}

// Records the images the transform node passes on.
class ImageSink : public kvgi_pipeline_test::Sink {
 public:
  void rasterImageProc(const P3& origin, const V3& u, const V3& v, const KvGiRasterImage* image,
                       int32_t count, const KvGePoint2d*, bool, double, double, double) override {
    images.push_back(image);
    origins.push_back(origin);
    us.push_back(u);
    vs.push_back(v);
    counts.push_back(count);
  }
  std::vector<KvSmartPtr<const KvGiRasterImage>> images;
  std::vector<P3> origins;
  std::vector<V3> us, vs;
  std::vector<int32_t> counts;
};

TEST(PerspectiveRasterImage, TheTransformNodeResamplesImagesOnlyUnderAPerspective) {
  kvgi_pipeline_test::Runtime runtime;
  kvgiInstallConveyorClasses();
  CodedImage src(32, 16);
  struct Case {
    KvGeMatrix3d m;
    bool resampled;
  };
  const Case cases[] = {{KvGeMatrix3d::translationMatrix(V3(3, 0, 0)), false},
                        {perspective(0.02, 0.0), true}};
  for (const Case& c : cases) {
    ImageSink sink;
    KvSmartPtr<KvGiXform> node =
        KvSmartPtr<KvGiXform>::fromObject(KvGiXform::staticClass()->newInstance().get());
    node->outputSide().attachDestination(sink);
    node->setTransform(c.m);
    KvGiConveyorEntryPoint entry;
    node->inputSide().attachSource(entry);
    entry.destination().rasterImageProc(P3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), src.image.get(), 0,
                                        nullptr, false, 50, 50, 0);
    ASSERT_EQ(sink.images.size(), 1u);
    EXPECT_EQ(sink.images[0].get() != src.image.get(), c.resampled);
    if (c.resampled) {
      EXPECT_EQ(std::min(sink.images[0]->widthPixels(), sink.images[0]->heightPixels()), 16u);
      EXPECT_EQ(sink.counts[0], 4) << "the default boundary comes along";
    } else {
      EXPECT_TRUE(sink.origins[0].isEqualTo(P3(3, 0, 0)));
      EXPECT_EQ(sink.counts[0], 0);
    }
  }
}

}  // namespace kvgiperspectiverasterimagetest
