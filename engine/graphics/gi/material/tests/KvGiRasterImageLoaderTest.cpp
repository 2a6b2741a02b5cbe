#include "KvGiRasterImageLoaderImpl.h"

#include <gtest/gtest.h>

#include <string>

#include "KvFakeSystemServices.h"
#include "KvGiModuleClasses.h"
#include "KvGiModule.h"
#include "KvGiModuleName.h"
#include "KvGiPipelineTestSupport.h"
#include "KvMemoryStream.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvgirasterimageloadertest {

// Answers every load with a 2 x 1 image and remembers what it was asked.
class RecordingLoader : public KvGiRasterImageLoaderPE {
 public:
  KvSmartPtr<KvGiRasterImage> loadRasterImage(const KvString& fileName, KvDbDatabase* database,
                                              int32_t hint) const override {
    ++calls;
    name = fileName;
    lastDatabase = database;
    lastHint = hint;
    KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
    image->setSize(2, 1);
    return image;
  }
  mutable int calls = 0;
  mutable KvString name;
  mutable KvDbDatabase* lastDatabase = reinterpret_cast<KvDbDatabase*>(1);
  mutable int32_t lastHint = -1;
};

class RasterImageLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(runtime_.started()); }
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(RasterImageLoaderTest, WithoutAnExtensionOrRasterServicesNothingIsRead) {
  KvSmartPtr<KvGiRasterImageLoader> loader = KvGiRasterImageLoader::createInstance();
  ASSERT_TRUE(loader);
  EXPECT_EQ(loader->referenceCount(), 1);
  KvSmartPtr<KvGiContext> context(
      new KvRxObjectImpl<KvGiDummyContext<KvGiContext>>(), kvAdopt);
  // No "RxRasterServices" module is linked here.
  EXPECT_FALSE(loader->loadRasterImage(KvString(u"wood.png"), context, 10));
  EXPECT_FALSE(loader->loadRasterImage(KvString(u"wood.png"), nullptr, 10));
}

TEST_F(RasterImageLoaderTest, TheLoadersOwnExtensionComesBeforeTheContexts) {
  KvSmartPtr<KvGiRasterImageLoader> loader = KvGiRasterImageLoader::createInstance();
  KvSmartPtr<KvGiContext> context(
      new KvRxObjectImpl<KvGiDummyContext<KvGiContext>>(), kvAdopt);
  KvSmartPtr<RecordingLoader> forContexts = KvRxObjectImpl<RecordingLoader>::createObject();
  KvSmartPtr<RecordingLoader> forLoaders = KvRxObjectImpl<RecordingLoader>::createObject();
  KvRxClass* contextClass = context->dynamicClass();
  contextClass->addExtension(KvGiRasterImageLoaderPE::staticClass(), forContexts.get());

  KvSmartPtr<KvGiRasterImage> read = loader->loadRasterImage(KvString(u"marble.jpg"), context, 10);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->widthPixels(), 2u);
  EXPECT_EQ(forContexts->calls, 1);
  EXPECT_EQ(forContexts->name, KvString(u"marble.jpg"));
  EXPECT_EQ(forContexts->lastHint, 10);
  EXPECT_EQ(forContexts->lastDatabase, context->database());

  KvGiRasterImageLoader::staticClass()->addExtension(KvGiRasterImageLoaderPE::staticClass(),
                                                     forLoaders.get());
  EXPECT_TRUE(loader->loadRasterImage(KvString(u"oak.bmp"), context, 3));
  EXPECT_EQ(forLoaders->calls, 1);
  EXPECT_EQ(forLoaders->name, KvString(u"oak.bmp"));
  EXPECT_EQ(forContexts->calls, 1) << "the context's was not asked";
  // Without a context only the loader's own can answer.
  EXPECT_TRUE(loader->loadRasterImage(KvString(u"oak.bmp"), nullptr, 3));
  EXPECT_EQ(forLoaders->lastDatabase, nullptr);

  KvGiRasterImageLoader::staticClass()->removeExtension(KvGiRasterImageLoaderPE::staticClass());
  contextClass->removeExtension(KvGiRasterImageLoaderPE::staticClass());
}

// A raster-services module that reads every stream as a 3 x 1 image and counts its reads.
class CountingServices : public KvRxRasterServices {
 public:
  void onLoad() override {}
  void onUnload() override {}
  bool isFormatSupported(uint32_t) const override { return true; }
  KvSmartPtr<KvGiRasterImage> loadImage(KvStreamBuf* stream) override {
    ++reads;
    if (!stream) return {};
    KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
    image->setSize(3, 1);
    return image;
  }
  bool saveImage(KvGiRasterImage*, KvStreamBuf*, uint32_t) override { return false; }
  static inline int reads = 0;
};

// A module under the services' name that is no raster-services module.
class NotServices : public KvRxModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
};

KvRxModule* countingServicesEntry(const KvString& name) {
  return KvRxStaticModule<CountingServices>::entry(name);
}
KvRxModule* notServicesEntry(const KvString& name) {
  return KvRxStaticModule<NotServices>::entry(name);
}

constexpr KvRxStaticModuleRecord kWithServices[] = {{kKvGiModuleName, &kvgiModuleEntry},
                                                     {u"RxRasterServices", &countingServicesEntry},
                                                     {nullptr, nullptr}};
constexpr KvRxStaticModuleRecord kWithImpostor[] = {{kKvGiModuleName, &kvgiModuleEntry},
                                                     {u"RxRasterServices", &notServicesEntry},
                                                     {nullptr, nullptr}};

// Runs the graphics module with the given module table; only "wood.png" exists as a file.
class WithModules {
 public:
  explicit WithModules(const KvRxStaticModuleRecord* table) {
    kvrxSetStaticModuleTable(table);
    system_.onAccessFile = [](const KvString& name, uint32_t) { return name == KvString(u"wood.png"); };
    system_.onCreateFile = [](const KvString& name, uint32_t, uint32_t, uint32_t) {
      KvSmartPtr<KvStreamBuf> stream;
      if (name == KvString(u"wood.png")) stream = KvMemoryStream::createNew(64);
      return stream;
    };
    started_ = kvrxStartRuntime(&system_);
    if (started_) kvgiAcquireModule();
  }
  ~WithModules() {
    while (kvgiModule()) kvgiReleaseModule();
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  bool started() const { return started_; }

 private:
  KvFakeSystemServices system_;
  bool started_ = false;
};

// Without an extension anywhere the raster services read the file by its name as given; a file
// that is not there reads as nothing.
TEST(KvGiRasterImageLoaderModule, WithoutAnExtensionTheRasterServicesReadTheNamedFile) {
  WithModules runtime(kWithServices);
  ASSERT_TRUE(runtime.started());
  CountingServices::reads = 0;
  KvSmartPtr<KvGiRasterImageLoader> loader = KvGiRasterImageLoader::createInstance();
  KvSmartPtr<KvGiContext> context(new KvRxObjectImpl<KvGiDummyContext<KvGiContext>>(), kvAdopt);
  const KvSmartPtr<KvGiRasterImage> read = loader->loadRasterImage(KvString(u"wood.png"), context, 10);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->widthPixels(), 3u);
  EXPECT_EQ(CountingServices::reads, 1);
  EXPECT_TRUE(loader->loadRasterImage(KvString(u"wood.png"), nullptr, 10));
  EXPECT_FALSE(loader->loadRasterImage(KvString(u"oak.png"), context, 10));
  EXPECT_EQ(CountingServices::reads, 2) << "a missing file is not handed to the services";
}

// A module under that name of another class is a fault of the installation, not "no image".
TEST(KvGiRasterImageLoaderModule, AModuleOfAnotherClassRaisesNotThatKindOfClass) {
  WithModules runtime(kWithImpostor);
  ASSERT_TRUE(runtime.started());
  KvSmartPtr<KvGiRasterImageLoader> loader = KvGiRasterImageLoader::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { loader->loadRasterImage(KvString(u"wood.png"), nullptr, 10); }),
            eNotThatKindOfClass);
}

TEST(KvGiRasterImageLoader, IsMadeOnlyThroughItsRegisteredClass) {
  EXPECT_EQ(KvGiRasterImageLoader::staticClass(), nullptr);
  EXPECT_THROW(KvGiRasterImageLoader::createInstance(), KvError);
}

}  // namespace kvgirasterimageloadertest
