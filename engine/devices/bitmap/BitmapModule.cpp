#include "BitmapModule.h"

#include <iterator>
#include <utility>

#include "ExBitmap2ScreenDevice.h"
#include "ExBitmapDevice.h"
#include "ExGsBitmapVectorizeView.h"
#include "ExGsWin32Device.h"
#include "GDI_BMP.h"
#include "KvCommonDeviceProps.h"
#include "KvError.h"
#include "KvGsBitmapVectorizeDevice.h"
#include "KvGsBitmapVectorizeView.h"
#include "KvRaise.h"
#include "KvRxPropDesc.h"

namespace {

struct ModuleClass {
  const KvChar* name;
  KvRxClassRegistration registration;
};

// Each after its parent; the parents outside the module come from the graphics system, the
// graphics interface and the runtime.
constexpr ModuleClass kModuleClasses[] = {
    {u"KvRxPropDesc", kvrxRegistrationOf<KvRxPropDesc>()},
    {u"KvCommonDeviceProps", kvrxRegistrationOf<KvCommonDeviceProps>()},
    {u"GDI_BMP", kvrxRegistrationOf<GDI_BMP>()},
    {u"KvGsBitmapVectorizeDevice", kvrxRegistrationOf<KvGsBitmapVectorizeDevice>()},
    {u"KvGsBitmapVectorizeView", kvrxRegistrationOf<KvGsBitmapVectorizeView>()},
    {u"ExBitmapDevice", kvrxRegistrationOf<ExBitmapDevice>()},
    {u"ExGsWin32Device", kvrxRegistrationOf<ExGsWin32Device>()},
    {u"ExBitmap2ScreenDevice", kvrxRegistrationOf<ExBitmap2ScreenDevice>()},
    {u"ExGsBitmapVectorizeView", kvrxRegistrationOf<ExGsBitmapVectorizeView>()},
};

}  // namespace

int32_t BitmapModule::classCount() { return int32_t(std::size(kModuleClasses)); }

const KvChar* BitmapModule::className(int32_t index) {
  if (index < 0 || index >= classCount()) kvThrowError(eInvalidIndex);
  return kModuleClasses[index].name;
}

// The module registers its classes, unlike a module whose classes exist from program start:
// here a class has no runtime class (no name, parent or extensions) until it is registered.
void BitmapModule::onLoad() {
  KvGsBaseModule::onLoad();
  KvRxModuleSteps steps;
  steps.add([] { kvgsReleaseGsModule(); });
  try {
    KvRxClassRegistration registrations[std::size(kModuleClasses)];
    for (size_t i = 0; i < std::size(kModuleClasses); ++i)
      registrations[i] = kModuleClasses[i].registration;
    steps.registerClasses(registrations);
  } catch (...) {
    steps.abandon();
    throw;
  }
  unloadSteps_ = std::move(steps);
}

void BitmapModule::onUnload() { std::exchange(unloadSteps_, {}).unwind(); }

KvSmartPtr<KvGsBaseVectorizeDevice> BitmapModule::createScreenDeviceImpl() {
  return KvSmartPtr<KvGsBaseVectorizeDevice>(ExBitmap2ScreenDevice::createNew().get());
}

KvSmartPtr<KvGsBaseVectorizeDevice> BitmapModule::createBitmapDeviceImpl() {
  return KvSmartPtr<KvGsBaseVectorizeDevice>(ExBitmapDevice::createNew().get());
}

KvRxModule* kvBitmapModuleEntry(const KvString& name) {
  return KvRxStaticModule<BitmapModule>::entry(name);
}
