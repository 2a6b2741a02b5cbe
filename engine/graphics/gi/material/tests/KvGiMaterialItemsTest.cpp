#include "KvGiMaterialItemsImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "KvGiMaterialClasses.h"
#include "KvGiMaterialTexture.h"
#include "KvGiModuleClasses.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiProceduralGeneratorImpl.h"
#include "KvGiRasterImage.h"
#include "KvGiRasterImageLoader.h"
#include "KvRxClass.h"
#include "KvTestSupport.h"

namespace kvgimaterialitemstest {
namespace {

class MaterialItemsTest : public ::testing::Test {
 protected:
  KvSmartPtr<KvGiMaterialTextureEntry> entry() {
    return KvGiMaterialTextureEntry::cast(
        KvGiMaterialTextureEntry::staticClass()->newInstance().get());
  }
  static KvRxClass* dataClass() { return KvGiDefaultMaterialTextureDataImpl::staticClass(); }
  static std::vector<uint32_t> pixelsOf(const KvGiMaterialTextureEntry& e, uint32_t& width,
                                        uint32_t& height) {
    KvArray<uint32_t> pixels;
    e.textureData()->textureData(pixels, width, height);
    return std::vector<uint32_t>(pixels.data(), pixels.data() + pixels.length());
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvGiTextureDeviceDesc device_;
};

// Told about file loads, in order.
class LoadLog : public KvStaticRxObject<KvGiMaterialTextureLoadPE> {
 public:
  void notifyLoadStarting(const KvString&, KvDbDatabase*) override { calls.push_back("start"); }
  void notifyLoadSucceeded(const KvString&, KvDbDatabase*) override { calls.push_back("ok"); }
  void notifyLoadFailed(const KvString&, KvDbDatabase*) override { calls.push_back("failed"); }
  std::vector<std::string> calls;
};

KvSmartPtr<KvGiMaterialTextureManager> newCache() {
  return KvGiMaterialTextureManager::cast(
      KvGiMaterialTextureManager::staticClass()->newInstance().get());
}

KvSmartPtr<KvGiMaterialTextureData> newData() {
  return KvGiMaterialTextureData::cast(
      KvGiDefaultMaterialTextureDataImpl::staticClass()->newInstance().get());
}

// A host's loader: loads the textures it is told to and counts its calls.
class Loader : public KvStaticRxObject<KvGiMaterialTextureLoaderExt> {
 public:
  bool canLoad(const KvGiMaterialTexture*) override { return true; }
  KvSmartPtr<KvGiMaterialTextureData> loadTextureData(KvGiTextureDeviceDesc, KvRxClass*,
                                                      KvGiContext*, KvGiMaterialTextureEntry*,
                                                      KvSmartPtr<KvGiMaterialTexture>) override {
    ++calls;
    return data;
  }
  KvSmartPtr<KvGiMaterialTextureData> data = newData();
  int calls = 0;
};

// The default pixel store keeps width x height values and gives back the height they make.
TEST_F(MaterialItemsTest, TheDefaultStoreKeepsTheImagesPixelsAndSize) {
  const struct {
    int32_t width;
    int32_t height;
    uint32_t outWidth;
    uint32_t outHeight;
  } kCases[] = {{8, 8, 8, 8}, {3, 2, 3, 2}, {1, 5, 1, 5}, {0, 4, 0, 0}, {4, 0, 0, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    std::vector<uint32_t> source(size_t(std::max(c.width * c.height, 1)));
    for (size_t i = 0; i < source.size(); ++i) source[i] = 0xFF000000u | uint32_t(i * 7 + 1);
    const KvSmartPtr<KvGiMaterialTextureData> data = newData();
    EXPECT_FALSE(data->haveData());
    KvGiTextureImage image;
    image.pixels = source.data();
    image.width = c.width;
    image.height = c.height;
    data->setTextureData(device_, image);
    EXPECT_EQ(data->haveData(), c.outWidth != 0);
    KvArray<uint32_t> pixels;
    pixels.append(0xDEADBEEFu);  // emptied before the copy is appended
    uint32_t width = 99, height = 99;
    data->textureData(pixels, width, height);
    EXPECT_EQ(width, c.outWidth);
    EXPECT_EQ(height, c.outHeight);
    ASSERT_EQ(uint32_t(pixels.length()), c.outWidth * c.outHeight);
    for (int32_t i = 0; i < pixels.length(); ++i) EXPECT_EQ(pixels[i], source[size_t(i)]) << i;
  }
}

// The opacity pattern: row 3 + 100 x opacity of the stipple table, clamped.
TEST_F(MaterialItemsTest, OpacityPicksItsStippleRow) {
  const struct {
    double opacity;
    int row;
    int set;
  } kCases[] = {{0.0, 3, 2}, {1.0, 99, 64}, {-1.0, 0, 0}, {0.5, 53, -1}, {0.2, 23, -1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.opacity);
    const KvSmartPtr<KvGiMaterialTextureEntry> e = entry();
    ASSERT_TRUE(e->loadOpacityPattern(device_, dataClass(), nullptr, c.opacity, 0));
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = pixelsOf(*e, width, height);
    ASSERT_EQ(width, 8u);
    ASSERT_EQ(height, 8u);
    int set = 0;
    for (int i = 0; i < 64; ++i) {
      const bool on = (KvGiMaterialTextureEntryImpl::kOpacityStipplePatterns[c.row][i / 8] >>
                       (i % 8)) & 1;
      EXPECT_EQ(pixels[size_t(i)], on ? 0xFFFFFFFFu : 0u) << i;
      set += pixels[size_t(i)] != 0;
    }
    if (c.set >= 0) EXPECT_EQ(set, c.set);
  }
  // Each row keeps every bit of the row before it.
  for (int r = 1; r < 100; ++r)
    for (int b = 0; b < 8; ++b) {
      const uint8_t before = KvGiMaterialTextureEntryImpl::kOpacityStipplePatterns[r - 1][b];
      EXPECT_EQ(KvGiMaterialTextureEntryImpl::kOpacityStipplePatterns[r][b] & before, before)
          << r;
    }
}

// A file that cannot be read: the extension hears the start and the failure; no data.
TEST_F(MaterialItemsTest, AFileThatCannotBeReadIsToldAndLeavesNoData) {
  LoadLog log;
  KvGiMaterialTextureEntry::staticClass()->addExtension(KvGiMaterialTextureLoadPE::staticClass(),
                                                        &log);
  const KvSmartPtr<KvGiMaterialTextureEntry> e = entry();
  EXPECT_FALSE(e->loadFromFile(device_, dataClass(), nullptr, KvString(u"no-such-file.png"),
                               nullptr));
  EXPECT_FALSE(e->isValid());
  EXPECT_EQ(log.calls, (std::vector<std::string>{"start", "failed"}));
  // Through a cache that has the file: its very data object and no notices.
  const KvSmartPtr<KvGiMaterialTextureManager> cache = newCache();
  const KvSmartPtr<KvGiMaterialTextureData> cached = newData();
  cache->storeByFileName(KvString(u"cached.png"), cached.get());
  log.calls.clear();
  EXPECT_TRUE(
      e->loadFromFile(device_, dataClass(), nullptr, KvString(u"cached.png"), cache.get()));
  EXPECT_EQ(e->textureData().get(), cached.get());
  EXPECT_TRUE(log.calls.empty());
  KvGiMaterialTextureEntry::staticClass()->removeExtension(
      KvGiMaterialTextureLoadPE::staticClass());
}

// Reads every file as the same 2 x 1 image and remembers the hint it was given.
class OneImageFiles : public KvGiRasterImageLoaderPE {
 public:
  KvSmartPtr<KvGiRasterImage> loadRasterImage(const KvString&, KvDbDatabase*,
                                              int32_t hint) const override {
    ++calls;
    lastHint = hint;
    KvGiPixelBlockBGRA32 block;
    block.pixels = pixels;
    block.width = 2;
    block.height = 1;
    return KvGiRasterImageBGRA32Holder::create(block, 2);
  }
  uint32_t pixels[2] = {0xFF112233u, 0xFF445566u};
  mutable int calls = 0;
  mutable int32_t lastHint = -1;
};

// A file that reads: the extension hears the start and the success, the pixels arrive, and the
// cache keeps them for the next entry, which reads no file and sends no notices.
TEST_F(MaterialItemsTest, AFileThatReadsIsToldCopiedAndCached) {
  LoadLog log;
  KvGiMaterialTextureEntry::staticClass()->addExtension(KvGiMaterialTextureLoadPE::staticClass(),
                                                        &log);
  const KvSmartPtr<OneImageFiles> files = KvRxObjectImpl<OneImageFiles>::createObject();
  KvGiRasterImageLoader::staticClass()->addExtension(KvGiRasterImageLoaderPE::staticClass(),
                                                     files.get());
  const KvSmartPtr<KvGiMaterialTextureManager> cache = newCache();
  const KvSmartPtr<KvGiMaterialTextureEntry> e = entry();
  EXPECT_TRUE(e->loadFromFile(device_, dataClass(), nullptr, KvString(u"oak.png"), cache.get()));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"start", "ok"}));
  EXPECT_EQ(files->lastHint, 10);
  uint32_t width = 0, height = 0;
  EXPECT_EQ(pixelsOf(*e, width, height), (std::vector<uint32_t>{0xFF112233u, 0xFF445566u}));
  EXPECT_EQ(width, 2u);
  EXPECT_EQ(height, 1u);
  EXPECT_EQ(cache->findByFileName(KvString(u"oak.png")).get(), e->textureData().get());

  log.calls.clear();
  const KvSmartPtr<KvGiMaterialTextureEntry> second = entry();
  EXPECT_TRUE(
      second->loadFromFile(device_, dataClass(), nullptr, KvString(u"oak.png"), cache.get()));
  EXPECT_EQ(second->textureData().get(), e->textureData().get());
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(files->calls, 1) << "decoded once per cache";
  // A map of the file's name loads the file through its image-file texture.
  KvGiMaterialChannelMap map;
  map.setSourceFileName(KvString(u"oak.png"));
  const KvSmartPtr<KvGiMaterialTextureEntry> third = entry();
  EXPECT_TRUE(third->loadFromMap(device_, dataClass(), nullptr, map, cache.get()));
  EXPECT_EQ(third->textureData().get(), e->textureData().get());
  ASSERT_TRUE(third->loadFromMap(device_, dataClass(), nullptr, map, nullptr));
  EXPECT_EQ(files->calls, 2) << "without a cache the file is read again";
  EXPECT_EQ(pixelsOf(*third, width, height), (std::vector<uint32_t>{0xFF112233u, 0xFF445566u}));
  KvGiRasterImageLoader::staticClass()->removeExtension(KvGiRasterImageLoaderPE::staticClass());
  KvGiMaterialTextureEntry::staticClass()->removeExtension(
      KvGiMaterialTextureLoadPE::staticClass());
}

// An image held in memory is copied in the entry's pixel layout (blue low, alpha high).
TEST_F(MaterialItemsTest, ARasterTextureIsCopiedPixelForPixel) {
  const uint32_t source[6] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u,
                              0xFF102030u, 0xFFFFFFFFu, 0xFF000000u};
  KvGiPixelBlockBGRA32 block;
  block.pixels = source;
  block.width = 3;
  block.height = 2;
  const KvSmartPtr<KvGiRasterImage> image = KvGiRasterImageBGRA32Holder::create(block, 2);
  const KvSmartPtr<KvGiRasterImageTexture> texture = KvGiRasterImageTexture::createInstance();
  texture->setRasterImage(image.get());
  const KvSmartPtr<KvGiMaterialTextureEntry> e = entry();
  const KvSmartPtr<KvGiMaterialTextureManager> cache = newCache();
  ASSERT_TRUE(e->loadFromTexture(device_, dataClass(), nullptr,
                                 KvSmartPtr<KvGiMaterialTexture>(texture.get()), cache.get()));
  ASSERT_EQ(cache->cachedCount(), 1u) << "stored in the cache it was asked of first";
  EXPECT_EQ(cache->cachedDataAt(0).get(), e->textureData().get());
  // A second entry through the same cache gets the very same data.
  const KvSmartPtr<KvGiMaterialTextureEntry> second = entry();
  ASSERT_TRUE(second->loadFromTexture(device_, dataClass(), nullptr,
                                      KvSmartPtr<KvGiMaterialTexture>(texture.get()),
                                      cache.get()));
  EXPECT_EQ(second->textureData().get(), e->textureData().get());
  uint32_t width = 0, height = 0;
  const std::vector<uint32_t> pixels = pixelsOf(*e, width, height);
  ASSERT_EQ(width, 3u);
  ASSERT_EQ(height, 2u);
  // Rows may come either way up; the colours of each row are those of one source row.
  for (uint32_t row = 0; row < 2; ++row) {
    const uint32_t* got = &pixels[row * 3];
    const bool same = std::equal(got, got + 3, source) || std::equal(got, got + 3, source + 3);
    EXPECT_TRUE(same) << row;
  }
  EXPECT_NE(pixels[0], pixels[3]);

  // A raster-image file texture without its image reads nothing.
  LoadLog log;
  KvGiMaterialTextureEntry::staticClass()->addExtension(KvGiMaterialTextureLoadPE::staticClass(),
                                                        &log);
  const KvSmartPtr<KvGiRasterImageFileTexture> file = KvGiRasterImageFileTexture::createInstance();
  file->setSourceFileName(KvString(u"no-such-file.png"));
  EXPECT_FALSE(e->loadFromTexture(device_, dataClass(), nullptr,
                                  KvSmartPtr<KvGiMaterialTexture>(file.get()), nullptr));
  EXPECT_TRUE(log.calls.empty());
  KvGiMaterialTextureEntry::staticClass()->removeExtension(
      KvGiMaterialTextureLoadPE::staticClass());
}

// Wood and marble are generated at the entry's size; colours become opaque pixels.
TEST_F(MaterialItemsTest, ProceduralTexturesAreGeneratedAtTheEntrysSize) {
  const KvSmartPtr<KvGiMaterialTextureEntry> e = entry();
  EXPECT_EQ(e->proceduralWidth(), 256u);
  e->setProceduralSize(16, 8);
  const KvSmartPtr<KvGiWoodTexture> wood = KvGiWoodTexture::createInstance();
  KvGiMaterialColor c1, c2;
  c1.color = KvCmEntityColor(0xC2FF8000u);
  c2.color = KvCmEntityColor(0xC20000FFu);
  wood->setColor1(c1);
  wood->setColor2(c2);
  wood->setParameter1(0.5);
  wood->setParameter2(2.0);
  wood->setParameter3(0.3);
  ASSERT_TRUE(e->loadFromTexture(device_, dataClass(), nullptr,
                                 KvSmartPtr<KvGiMaterialTexture>(wood.get()), nullptr));
  uint32_t width = 0, height = 0;
  const std::vector<uint32_t> pixels = pixelsOf(*e, width, height);
  EXPECT_EQ(width, 16u);
  EXPECT_EQ(height, 8u);
  for (uint32_t p : pixels) EXPECT_EQ(p >> 24, 0xFFu) << "opaque";

  KvCmEntityColor indexed;
  indexed.assignColorIndex(1);
  const struct {
    KvCmEntityColor color;
    bool second;
    uint32_t expected;
  } kCases[] = {
      {KvCmEntityColor(0xC0000000u), false, 0xFF000000u},  // by layer: black first
      {KvCmEntityColor(0xC0000000u), true, 0xFFFFFFFFu},   // and white second
      {indexed, false, 0xFFFF0000u},
      {KvCmEntityColor(0xC2FF8000u), false, 0xFFFF8000u},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(kvgiProceduralColor(c.color, c.second), c.expected) << std::hex << c.expected;
}

// The generator receives the texture's colours, its numbers in stored order and the entry's
// scale; a procedural texture that is neither wood nor marble is painted only by an extension.
TEST_F(MaterialItemsTest, ProceduralTexturesHandTheirNumbersInOrder) {
  KvGiMaterialColor c1, c2;
  c1.color = KvCmEntityColor(0xC2FF8000u);
  c2.color = KvCmEntityColor(0xC20000FFu);
  auto painted = [&](KvGiMaterialTexture* texture) {
    const KvSmartPtr<KvGiMaterialTextureEntry> e = entry();
    e->setProceduralSize(16, 8);
    e->setProceduralScale(2.5);
    EXPECT_TRUE(e->loadFromTexture(device_, dataClass(), nullptr,
                                   KvSmartPtr<KvGiMaterialTexture>(texture), nullptr));
    uint32_t width = 0, height = 0;
    return pixelsOf(*e, width, height);
  };
  auto direct = [](auto paint) {
    const auto g = KvRxObjectImpl<KvGiProceduralGeneratorImpl>::createObject();
    std::vector<uint32_t> pixels(16 * 8);
    KvGiTextureImage image;
    image.pixels = pixels.data();
    image.width = 16;
    image.height = 8;
    paint(*g, image);
    return pixels;
  };
  const KvSmartPtr<KvGiWoodTexture> wood = KvGiWoodTexture::createInstance();
  wood->setColor1(c1);
  wood->setColor2(c2);
  wood->setParameter1(0.5);
  wood->setParameter2(2.0);
  wood->setParameter3(0.3);
  EXPECT_EQ(painted(wood.get()),
            direct([](KvGiProceduralGeneratorImpl& g, KvGiTextureImage& image) {
              g.generateWood(0xFFFF8000u, 0xFF0000FFu, 0.5, 2.0, 0.3, image, 2.5);
            }));
  const KvSmartPtr<KvGiMarbleTexture> marble = KvGiMarbleTexture::createInstance();
  marble->setColor1(c1);
  marble->setColor2(c2);
  marble->setParameter1(3.0);
  marble->setParameter2(0.7);
  EXPECT_EQ(painted(marble.get()),
            direct([](KvGiProceduralGeneratorImpl& g, KvGiTextureImage& image) {
              g.generateMarble(0xFFFF8000u, 0xFF0000FFu, 3.0, 0.7, image, 2.5);
            }));

  const KvSmartPtr<KvGiMaterialTextureEntry> e = entry();
  const KvSmartPtr<KvGiGenericTexture> generic = KvGiGenericTexture::createInstance();
  EXPECT_FALSE(e->loadFromTexture(device_, dataClass(), nullptr,
                                  KvSmartPtr<KvGiMaterialTexture>(generic.get()), nullptr));
  EXPECT_FALSE(e->isValid());
}

// Colour methods: true colour as it is, indexed and the frozen-layer method through the palette,
// every other method black first and white second.
TEST_F(MaterialItemsTest, TextureColoursBecomeOpaquePixels) {
  const struct {
    uint32_t color;
    bool second;
    uint32_t expected;
  } kCases[] = {
      {0xC3000001u, false, 0xFFFF0000u}, {0xC3000005u, true, 0xFF0000FFu},
      {0xC7000003u, true, 0xFF00FF00u},  {0xC2102030u, true, 0xFF102030u},
      {0xC1000000u, true, 0xFFFFFFFFu},  {0xC8000000u, false, 0xFF000000u},
      {0xC4000001u, false, 0xFF000000u},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(kvgiProceduralColor(KvCmEntityColor(c.color), c.second), c.expected)
        << std::hex << c.color;
}

// The data class decides what holds the pixels: a class that makes nothing fails the load and
// leaves no data; one that makes something else is refused.
TEST_F(MaterialItemsTest, TheDataClassMustMakeTextureData) {
  const KvSmartPtr<KvGiMaterialTextureEntry> e = entry();
  ASSERT_TRUE(e->loadOpacityPattern(device_, dataClass(), nullptr, 0.5, 0));
  KvRxClassDescription nothing;
  nothing.name = KvString(u"KvTestMakesNothing");
  nothing.parent = KvRxObject::staticClass();
  nothing.constructor = []() { return KvRxObjectPtr(); };
  KvRxClass* makesNothing = kvrxRegisterClass(nothing);
  EXPECT_FALSE(e->loadOpacityPattern(device_, makesNothing, nullptr, 0.5, 0));
  kvrxUnregisterClass(makesNothing);
  EXPECT_EQ(e->textureData().get(), nullptr) << "the old data is dropped";
  EXPECT_FALSE(e->isValid());
  EXPECT_EQ(errorRaisedBy([&] {
              e->loadOpacityPattern(device_, KvGiWoodTexture::staticClass(), nullptr, 0.5, 0);
            }),
            eNotThatKindOfClass);
}

// A map without a texture object for source 2 loads nothing and keeps what the entry held.
TEST_F(MaterialItemsTest, AMapWithoutTextureKeepsTheEntry) {
  const KvSmartPtr<KvGiMaterialTextureEntry> e = entry();
  ASSERT_TRUE(e->loadOpacityPattern(device_, dataClass(), nullptr, 1.0, 0));
  const KvGiMaterialTextureData* held = e->textureData().get();
  KvGiMaterialChannelMap map;
  map.setSource(2);
  EXPECT_FALSE(e->loadFromMap(device_, dataClass(), nullptr, map, nullptr));
  EXPECT_EQ(e->textureData().get(), held);
  map.setSource(5);
  EXPECT_FALSE(e->loadFromMap(device_, dataClass(), nullptr, map, nullptr));
  EXPECT_TRUE(e->isValid());
}

TEST_F(MaterialItemsTest, ItemsHoldTheirChannelEntries) {
  const KvSmartPtr<KvGiMaterialItem> item =
      KvGiMaterialItem::cast(KvGiMaterialItem::staticClass()->newInstance().get());
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->hasChannelEntry());
  const KvSmartPtr<KvGiMaterialTextureEntry> a = item->createChannelEntry();
  const KvSmartPtr<KvGiMaterialTextureEntry> b = item->createChannelEntry();
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(item->channelEntry().get(), b.get());
  EXPECT_EQ(a->referenceCount(), 1) << "only the caller keeps the first";
  item->setMaterialKey(42);
  EXPECT_FALSE(item->isKeyDifferent(42));
  EXPECT_TRUE(item->isKeyDifferent(0));

  const KvSmartPtr<KvGiMaterialRenderItem> render =
      KvGiMaterialRenderItem::cast(KvGiMaterialRenderItem::staticClass()->newInstance().get());
  ASSERT_TRUE(render);
  EXPECT_FALSE(render->hasChannelEntry());
  render->createChannelEntry();
  EXPECT_TRUE(render->hasChannelEntry()) << "the inner item's";
  for (int32_t k = 1; k <= 7; ++k) {
    EXPECT_FALSE(render->hasChannelEntryAt(k));
    const KvSmartPtr<KvGiMaterialTextureEntry> made = render->createChannelEntryAt(k);
    EXPECT_TRUE(render->hasChannelEntryAt(k));
    EXPECT_EQ(render->channelEntryAt(k).get(), made.get());
    EXPECT_NE(made.get(), render->channelEntry().get());
  }
  render->resetChannelEntryAt(3);
  EXPECT_FALSE(render->hasChannelEntryAt(3));
  EXPECT_TRUE(render->hasChannelEntryAt(4));
  EXPECT_EQ(errorRaisedBy([&] { render->hasChannelEntryAt(0); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { render->createChannelEntryAt(8); }), eInvalidIndex);
}

// What each cache mode keeps and finds.
// What an entry or an item creates comes through its registered class; without the class the
// creation fails with eNotInitializedYet and is not made some other way.
TEST_F(MaterialItemsTest, CreationNeedsTheRegisteredClasses) {
  const KvSmartPtr<KvGiMaterialItem> item = KvGiMaterialItem::cast(
      KvGiMaterialItem::staticClass()->newInstance().get());
  const KvSmartPtr<KvGiMaterialRenderItem> render = KvGiMaterialRenderItem::cast(
      KvGiMaterialRenderItem::staticClass()->newInstance().get());
  const KvSmartPtr<KvGiMaterialTextureEntry> e = entry();
  const KvSmartPtr<KvGiWoodTexture> wood = KvGiWoodTexture::createInstance();
  ASSERT_TRUE(item && render && e);

  KvGiMaterialTextureEntry::unregisterClass();
  EXPECT_EQ(errorRaisedBy([&] { item->createChannelEntry(); }), eNotInitializedYet);
  EXPECT_EQ(errorRaisedBy([&] { render->createChannelEntryAt(1); }), eNotInitializedYet);
  EXPECT_FALSE(item->hasChannelEntry());
  KvGiMaterialTextureEntry::registerClass();

  KvGiProceduralGenerator::unregisterClass();
  EXPECT_EQ(errorRaisedBy([&] {
              e->loadFromTexture(device_, dataClass(), nullptr,
                                 KvSmartPtr<KvGiMaterialTexture>(wood.get()), nullptr);
            }),
            eNotInitializedYet);
  KvGiProceduralGenerator::registerClass();

  KvGiRasterImageLoader::unregisterClass();
  EXPECT_EQ(errorRaisedBy([&] {
              e->loadFromFile(device_, dataClass(), nullptr, KvString(u"oak.png"), nullptr);
            }),
            eNotInitializedYet);
  KvGiRasterImageLoader::registerClass();

  KvRxClass* renderClass = KvGiMaterialRenderItem::staticClass();
  KvGiMaterialItem::unregisterClass();
  EXPECT_EQ(errorRaisedBy([&] { renderClass->newInstance(); }), eNotInitializedYet);
  KvGiMaterialItem::registerClass();
  kvgiInstallMaterialClasses();
  EXPECT_TRUE(item->createChannelEntry());
}

TEST_F(MaterialItemsTest, TheCacheModeDecidesWhatIsKept) {
  const KvSmartPtr<KvGiWoodTexture> wood = KvGiWoodTexture::createInstance();
  const KvSmartPtr<KvGiMaterialTextureData> a = newData(), b = newData();
  const struct {
    int32_t mode;
    bool woodKept, fileKept;
  } kCases[] = {{0, false, true}, {1, true, true}, {2, false, false}, {9, false, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    const KvSmartPtr<KvGiMaterialTextureManager> cache = newCache();
    cache->setCacheMode(c.mode);
    cache->storeByTexture(wood.get(), a.get());
    EXPECT_EQ(cache->findByTexture(wood.get()).get(), c.woodKept ? a.get() : nullptr);
    cache->storeByFileName(KvString(u"a.png"), b.get());
    EXPECT_EQ(cache->findByFileName(KvString(u"a.png")).get(), c.fileKept ? b.get() : nullptr);
    EXPECT_EQ(cache->findByFileName(KvString(u"A.png")).get(), nullptr) << "case matters";
    EXPECT_EQ(cache->cachedCount(), uint32_t(c.woodKept) + uint32_t(c.fileKept));
  }
}

TEST_F(MaterialItemsTest, TheCacheKeepsOnePairPerTexture) {
  const KvSmartPtr<KvGiMaterialTextureManager> cache = newCache();
  const KvSmartPtr<KvGiMaterialTextureData> a = newData(), b = newData(), other = newData();
  cache->storeByFileName(KvString(u"x.png"), a.get());
  const KvGiMaterialTexture* first = cache->cachedTextureAt(0).get();
  cache->storeByFileName(KvString(u"x.png"), b.get());
  ASSERT_EQ(cache->cachedCount(), 1u);
  EXPECT_EQ(cache->cachedTextureAt(0).get(), first) << "the first texture object stays";
  EXPECT_EQ(cache->cachedDataAt(0).get(), b.get());
  EXPECT_EQ(errorRaisedBy([&] { cache->cachedTextureAt(1); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { cache->cachedDataAt(1); }), eInvalidIndex);
  cache->removeData(other.get());
  EXPECT_EQ(cache->cachedCount(), 1u);
  EXPECT_TRUE(cache->containsData(b.get()));
  cache->removeData(b.get());
  EXPECT_EQ(cache->cachedCount(), 0u);

  // Mode 1 looks a map up by its texture object even when it names a file.
  cache->setCacheMode(KvGiMaterialTextureManager::kCacheAllTextures);
  const KvSmartPtr<KvGiRasterImageFileTexture> file = KvGiRasterImageFileTexture::createInstance();
  file->setSourceFileName(KvString(u"named.png"));
  KvGiMaterialChannelMap map;
  map.setTexture(file.get());
  ASSERT_EQ(map.source(), 1);
  cache->storeByMap(map, a.get());
  EXPECT_EQ(cache->cachedTextureAt(0).get(), file.get());
  EXPECT_EQ(cache->findByMap(map).get(), a.get());
}

// Mode 2 finds nothing but still asks the host's loader, without keeping its data.
TEST_F(MaterialItemsTest, TheLoaderExtensionLoadsWhatIsNotCached) {
  Loader loader;
  const KvSmartPtr<KvGiMaterialTextureManager> cache = newCache();
  cache->setLoaderExtension(&loader);
  EXPECT_EQ(cache->loaderExtension().get(), &loader);
  const KvSmartPtr<KvGiWoodTexture> wood = KvGiWoodTexture::createInstance();
  cache->setCacheMode(KvGiMaterialTextureManager::kCacheNothing);
  EXPECT_EQ(cache->loadByTexture(device_, dataClass(), nullptr, nullptr, wood.get()).get(),
            loader.data.get());
  EXPECT_EQ(cache->cachedCount(), 0u);
  cache->setCacheMode(KvGiMaterialTextureManager::kCacheAllTextures);
  cache->loadByTexture(device_, dataClass(), nullptr, nullptr, wood.get());
  cache->loadByTexture(device_, dataClass(), nullptr, nullptr, wood.get());
  EXPECT_EQ(loader.calls, 2) << "the second load of the pair is a hit";
  EXPECT_EQ(cache->cachedCount(), 1u);
}

// Which way each kind of map is looked up, stored and loaded in each mode: by its texture object
// only in mode 1 (loads always), else by its file name where it has one, else not at all.
TEST_F(MaterialItemsTest, MapsAreCachedByTextureOrFileNameAsTheModeSays) {
  const KvSmartPtr<KvGiRasterImageFileTexture> named = KvGiRasterImageFileTexture::createInstance();
  named->setSourceFileName(KvString(u"named.png"));
  KvGiMaterialChannelMap fileMap;  // source 1, its texture names "named.png"
  fileMap.setTexture(named.get());
  KvGiMaterialChannelMap woodMap;  // source 2, a texture object that names no file
  woodMap.setTexture(KvGiWoodTexture::createInstance().get());
  KvGiMaterialChannelMap noSource = fileMap;  // a source that uses no texture
  noSource.setSource(5);
  KvGiMaterialChannelMap bare;  // source 1 without a texture
  const struct {
    const char* what;
    const KvGiMaterialChannelMap* map;
    int32_t mode;
    bool stored;       // storeByMap leaves a pair
    bool byFileName;   // and that pair is the file name's (an image-file texture of the name)
    bool loaded;       // loadByMap reaches the host's loader
  } kCases[] = {
      {"file map, mode 0", &fileMap, 0, true, true, true},
      {"file map, mode 1", &fileMap, 1, true, false, true},
      {"file map, mode 2", &fileMap, 2, false, false, true},
      {"texture map, mode 0", &woodMap, 0, false, false, true},
      {"texture map, mode 1", &woodMap, 1, true, false, true},
      {"texture map, mode 2", &woodMap, 2, false, false, true},
      {"no source, mode 1", &noSource, 1, false, false, false},
      {"no texture, mode 1", &bare, 1, false, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Loader loader;
    const KvSmartPtr<KvGiMaterialTextureManager> cache = newCache();
    cache->setCacheMode(c.mode);
    const KvSmartPtr<KvGiMaterialTextureData> data = newData();
    cache->storeByMap(*c.map, data.get());
    ASSERT_EQ(cache->cachedCount(), c.stored ? 1u : 0u);
    EXPECT_EQ(cache->findByMap(*c.map).get(), c.stored ? data.get() : nullptr);
    if (c.stored) {
      const KvSmartPtr<KvGiMaterialTexture> key = cache->cachedTextureAt(0);
      EXPECT_EQ(key.get() == c.map->texture(), !c.byFileName);
      // A raster-image-file texture is not equal to the plain image-file texture of its name.
      EXPECT_EQ(cache->findByFileName(KvString(u"named.png")).get(),
                c.byFileName ? data.get() : nullptr);
    }
    cache->clearCache();
    EXPECT_EQ(cache->cachedCount(), 0u);
    cache->setLoaderExtension(&loader);
    EXPECT_EQ(cache->loadByMap(device_, dataClass(), nullptr, nullptr, *c.map).get(),
              c.loaded ? loader.data.get() : nullptr);
    EXPECT_EQ(loader.calls, c.loaded ? 1 : 0);
  }
}

// In the default mode only image files and raster images are kept, whatever class derives from
// them; every other texture is refused on store and on lookup.
TEST_F(MaterialItemsTest, TheDefaultModeKeepsImageFilesAndRasterImagesOnly) {
  const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setSize(1, 1);
  const KvSmartPtr<KvGiRasterImageTexture> raster = KvGiRasterImageTexture::createInstance();
  raster->setRasterImage(image.get());
  const KvSmartPtr<KvGiImageFileTexture> file = KvGiImageFileTexture::createInstance();
  file->setSourceFileName(KvString(u"f.png"));
  const KvSmartPtr<KvGiRasterImageFileTexture> rasterFile =
      KvGiRasterImageFileTexture::createInstance();
  rasterFile->setSourceFileName(KvString(u"r.png"));
  const struct {
    const char* what;
    KvSmartPtr<KvGiMaterialTexture> texture;
    bool kept;
  } kCases[] = {{"image file", file, true},
                {"raster image file", rasterFile, true},
                {"raster image", raster, true},
                {"wood", KvGiWoodTexture::createInstance(), false},
                {"marble", KvGiMarbleTexture::createInstance(), false},
                {"generic", KvGiGenericTexture::createInstance(), false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvGiMaterialTextureManager> cache = newCache();
    const KvSmartPtr<KvGiMaterialTextureData> data = newData();
    cache->storeByTexture(c.texture.get(), data.get());
    EXPECT_EQ(cache->cachedCount(), c.kept ? 1u : 0u);
    EXPECT_EQ(cache->findByTexture(c.texture.get()).get(), c.kept ? data.get() : nullptr);
  }
}

// Removing a pair closes the gap in the insertion order; a loader that declines loads nothing.
TEST_F(MaterialItemsTest, RemovalKeepsTheOrderAndADecliningLoaderLoadsNothing) {
  class Declining : public Loader {
   public:
    bool canLoad(const KvGiMaterialTexture*) override { return false; }
  } declining;  // outlives the cache that refers to it
  const KvSmartPtr<KvGiMaterialTextureManager> cache = newCache();
  const KvSmartPtr<KvGiMaterialTextureData> a = newData(), b = newData(), c = newData();
  cache->storeByFileName(KvString(u"a.png"), a.get());
  cache->storeByFileName(KvString(u"b.png"), b.get());
  cache->storeByFileName(KvString(u"c.png"), c.get());
  cache->removeData(a.get());
  ASSERT_EQ(cache->cachedCount(), 2u);
  EXPECT_EQ(cache->cachedDataAt(0).get(), b.get());
  EXPECT_EQ(cache->cachedDataAt(1).get(), c.get());
  EXPECT_FALSE(cache->containsData(a.get()));
  EXPECT_EQ(errorRaisedBy([&] { cache->cachedDataAt(2); }), eInvalidIndex);

  cache->setLoaderExtension(&declining);
  EXPECT_FALSE(cache->loadByFileName(device_, dataClass(), nullptr, nullptr, KvString(u"d.png")));
  EXPECT_EQ(declining.calls, 0);
  EXPECT_EQ(cache->cachedCount(), 2u);
  // A hit needs no loader at all.
  EXPECT_EQ(cache->loadByFileName(device_, dataClass(), nullptr, nullptr, KvString(u"c.png")).get(),
            c.get());
}

}  // namespace
}  // namespace kvgimaterialitemstest
