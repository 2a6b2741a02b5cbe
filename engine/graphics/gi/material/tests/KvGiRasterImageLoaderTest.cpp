#include "KvGiRasterImageLoaderImpl.h"

#include <gtest/gtest.h>

#include <string>

#include "KvGiModuleClasses.h"
#include "KvGiPipelineTestSupport.h"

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

TEST(KvGiRasterImageLoader, IsMadeOnlyThroughItsRegisteredClass) {
  EXPECT_EQ(KvGiRasterImageLoader::staticClass(), nullptr);
  EXPECT_THROW(KvGiRasterImageLoader::createInstance(), KvError);
}

}  // namespace kvgirasterimageloadertest
