#include "KvGsBitmapDeviceProps.h"

#include "KvCommonDeviceProps.h"
#include "KvError.h"
#include "KvGsBitmapVectorizeDevice.h"
#include "KvRaise.h"
#include "KvRxPropDesc.h"
#include "KvRxVariant.h"
#include "KvString.h"
#include "KvVariant.h"

namespace {

// The dictionary face and the rasterising device are faces of one object.
KvGsBitmapVectorizeDevice& rasterDeviceOf(const KvRxObject* object) {
  auto* device = dynamic_cast<KvGsBitmapVectorizeDevice*>(const_cast<KvRxObject*>(object));
  if (!device)
    kvrxThrowNotThatKindOfClass(object ? object->dynamicClass() : nullptr,
                                KvCommonDeviceProps::staticClass());
  return *device;
}

template <class Derived, bool (KvGsBitmapVectorizeDevice::*Get)() const,
          void (KvGsBitmapVectorizeDevice::*Set)(bool)>
class RasterFlagPropDesc : public KvRxPropDesc {
 public:
  KvString propertyName() const override {
    static const KvString name(Derived::kName);
    return name;
  }
  KvRxObjectPtr readValue(const KvRxObject* object) const override {
    return KvRxVariant::createBool((rasterDeviceOf(object).*Get)());
  }
  void writeValue(KvRxObject* object, const KvRxObject* value) const override {
    KvGsBitmapVectorizeDevice& device = rasterDeviceOf(object);
    const bool on = KvRxVariant::unbox(value).boolValue();
    (device.*Set)(on);
  }
};

class _EnableSoftwareHLR_PropDesc
    : public RasterFlagPropDesc<_EnableSoftwareHLR_PropDesc,
                                &KvGsBitmapVectorizeDevice::softwareHiddenLines,
                                &KvGsBitmapVectorizeDevice::assignSoftwareHiddenLines> {
 public:
  static constexpr const char16_t* kName = u"EnableSoftwareHLR";
};

class _PrecisionMode_PropDesc
    : public RasterFlagPropDesc<_PrecisionMode_PropDesc, &KvGsBitmapVectorizeDevice::precisionMode,
                                &KvGsBitmapVectorizeDevice::assignPrecisionMode> {
 public:
  static constexpr const char16_t* kName = u"PrecisionMode";
};

}  // namespace

void kvgsStoreRasterFlagProps(KvRxDictionary* map) {
  kvrxStorePropDesc(map, kvrxMakePropDesc<_EnableSoftwareHLR_PropDesc>());
  kvrxStorePropDesc(map, kvrxMakePropDesc<_PrecisionMode_PropDesc>());
}
