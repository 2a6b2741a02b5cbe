// The bitmap-device module loaded by name from a static module table: the classes it registers
// and takes out again, the devices it makes and the views they make, and the preview device a
// host finds through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BitmapModule.h"
#include "ExBitmap2ScreenDevice.h"
#include "ExBitmapDevice.h"
#include "ExGsBitmapVectorizeView.h"
#include "KvCommonDeviceProps.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvGsModule.h"
#include "KvGsPreview.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvRxVariant.h"
#include "KvString.h"

namespace kvbitmapmoduletest {
namespace {

const KvRxStaticModuleRecord kBitmapTestModules[] = {{kKvGiModuleName, &kvgiModuleEntry},
                                                     {kKvGsModuleName, &kvgsCreateGsModuleObject},
                                                     {u"WinBitmap.vxv", &kvBitmapModuleEntry},
                                                     {nullptr, nullptr}};

// Each class of the module with the parent it is registered under.
const std::vector<std::pair<std::string, std::string>> kBitmapClasses = {
    {"KvRxPropDesc", "KvRxObject"},
    {"KvCommonDeviceProps", "KvRxDictionary"},
    {"GDI_BMP", "KvGiRasterImage"},
    {"KvGsBitmapVectorizeDevice", "KvGsBaseVectorizeDevice"},
    {"KvGsBitmapVectorizeView", "KvGsViewImpl"},
    {"ExBitmapDevice", "KvGsBitmapVectorizeDevice"},
    {"ExGsWin32Device", "KvCommonDeviceProps"},
    {"ExBitmap2ScreenDevice", "KvGsBitmapVectorizeDevice"},
    {"ExGsBitmapVectorizeView", "KvGsBitmapVectorizeView"},
};

KvString wideName(const std::string& s) { return KvString(std::u16string(s.begin(), s.end())); }

KvSmartPtr<KvRxClass> classNamed(const std::string& name) {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  if (!classes || !classes->containsKey(wideName(name))) return {};
  const KvRxObjectPtr found = classes->lookup(wideName(name));
  return KvSmartPtr<KvRxClass>(dynamic_cast<KvRxClass*>(found.get()));
}

class BitmapModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kBitmapTestModules);
    ASSERT_TRUE(kvrxStartRuntime(&system_));
  }
  void TearDown() override {
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  static KvSmartPtr<KvGsBaseModule> openBitmapModule() {
    const KvSmartPtr<KvRxModule> module =
        kvrxDynamicLinker()->openModule(KvString(kvBitmapModuleName), false);
    return KvSmartPtr<KvGsBaseModule>(dynamic_cast<KvGsBaseModule*>(module.get()));
  }

  KvFakeSystemServices system_;
};

TEST_F(BitmapModuleTest, LoadingRegistersItsClassesUnderTheirParentsAndUnloadingTakesThemOut) {
  for (const auto& [name, parent] : kBitmapClasses)
    EXPECT_FALSE(classNamed(name)) << name;
  {
    const KvSmartPtr<KvGsBaseModule> module = openBitmapModule();
    ASSERT_TRUE(module);
    EXPECT_NE(kvgsGsModule(), nullptr) << "the graphics system comes with it";
    ASSERT_EQ(BitmapModule::classCount(), int32_t(kBitmapClasses.size()));
    for (int32_t i = 0; i < BitmapModule::classCount(); ++i) {
      const auto& [name, parent] = kBitmapClasses[size_t(i)];
      EXPECT_TRUE(KvString(BitmapModule::className(i)) == wideName(name)) << i;
      const KvSmartPtr<KvRxClass> cls = classNamed(name);
      ASSERT_TRUE(cls) << name;
      ASSERT_NE(cls->parentClass(), nullptr) << name;
      EXPECT_TRUE(cls->parentClass()->className() == wideName(parent)) << name;
    }
    EXPECT_EQ(ExBitmapDevice::staticClass(), classNamed("ExBitmapDevice").get());
  }
  EXPECT_TRUE(kvrxDynamicLinker()->closeModule(KvString(kvBitmapModuleName)));
  for (const auto& [name, parent] : kBitmapClasses)
    EXPECT_FALSE(classNamed(name)) << name;
  EXPECT_EQ(ExBitmapDevice::staticClass(), nullptr);
  EXPECT_EQ(kvgsGsModule(), nullptr) << "its reference to the graphics system is given back";
}

TEST_F(BitmapModuleTest, MakesTheOffscreenAndTheScreenDeviceWithViewsOfItsViewClass) {
  const KvSmartPtr<KvGsBaseModule> module = openBitmapModule();
  ASSERT_TRUE(module);
  const KvSmartPtr<KvGsDevice> bitmap = module->createBitmapDevice();
  const KvSmartPtr<KvGsDevice> screen = module->createDevice();
  ASSERT_TRUE(bitmap);
  ASSERT_TRUE(screen);
  EXPECT_EQ(bitmap->dynamicClass(), ExBitmapDevice::staticClass());
  EXPECT_EQ(screen->dynamicClass(), ExBitmap2ScreenDevice::staticClass());
  for (const KvGsDevice* device : {bitmap.get(), screen.get()}) {
    EXPECT_TRUE(device->isKindOf(KvGsBaseVectorizeDevice::staticClass()));
    EXPECT_TRUE(device->isKindOf(KvGsBitmapVectorizeDevice::staticClass()));
    const auto* vectorizing = dynamic_cast<const KvGsBaseVectorizeDevice*>(device);
    ASSERT_NE(vectorizing, nullptr);
    EXPECT_EQ(vectorizing->moduleName(), KvString(u"WinBitmap.vxv"));
    const KvSmartPtr<KvGsView> view = const_cast<KvGsDevice*>(device)->makeView(nullptr);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->dynamicClass(), ExGsBitmapVectorizeView::staticClass());
    EXPECT_NE(dynamic_cast<ExGsBitmapVectorizeView*>(view.get()), nullptr);
  }

  const KvSmartPtr<KvRxDictionary> bitmapProps = bitmap->deviceProperties();
  const KvSmartPtr<KvRxDictionary> screenProps = screen->deviceProperties();
  ASSERT_TRUE(bitmapProps);
  ASSERT_TRUE(screenProps);
  EXPECT_EQ(KvRxVariant::unbox(bitmapProps->lookup(KvString(u"BitPerPixel")).get()).int32Value(),
            24);
  EXPECT_TRUE(bitmapProps->containsKey(KvString(u"RasterImage")));
  EXPECT_TRUE(screenProps->containsKey(KvString(u"WindowHDC")));
  EXPECT_FALSE(screenProps->containsKey(KvString(u"RasterImage")));

  // Each face cast from the other is the face asked for.
  auto* offscreen = dynamic_cast<ExBitmapDevice*>(bitmap.get());
  ASSERT_NE(offscreen, nullptr);
  EXPECT_EQ(ExBitmapDevice::cast(bitmapProps.get()).get(), offscreen);
  EXPECT_EQ(KvCommonDeviceProps::cast(bitmap.get()).get(),
            static_cast<KvCommonDeviceProps*>(offscreen));
  EXPECT_EQ(KvGsDevice::cast(bitmapProps.get()).get(), bitmap.get());
  auto* window = dynamic_cast<ExBitmap2ScreenDevice*>(screen.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ExGsWin32Device::cast(screen.get()).get(), static_cast<ExGsWin32Device*>(window));
  EXPECT_EQ(ExBitmap2ScreenDevice::cast(screenProps.get()).get(), window);
  EXPECT_FALSE(ExBitmapDevice::query(screen.get()));
}

TEST_F(BitmapModuleTest, AHostWithoutTheOpenGlModuleFindsTheBitmapDevice) {
  const KvSmartPtr<KvGsDevice> device = kvGsBitmapDeviceFromModule();
  ASSERT_TRUE(device);
  EXPECT_NE(dynamic_cast<ExBitmapDevice*>(device.get()), nullptr);
  EXPECT_TRUE(kvrxDynamicLinker()->findModule(KvString(u"WinBitmap.vxv")));
}

}  // namespace
}  // namespace kvbitmapmoduletest
