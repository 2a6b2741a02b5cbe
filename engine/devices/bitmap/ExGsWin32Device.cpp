#include "ExGsWin32Device.h"

#include <algorithm>

#include "KvError.h"
#include "KvRaise.h"
#include "KvRxPropDesc.h"
#include "KvRxVariant.h"
#include "KvString.h"
#include "KvVariant.h"

KV_RX_DEFINE_MEMBERS(ExGsWin32Device, KvCommonDeviceProps, nullptr)

namespace {

ExGsWin32Device& windowDeviceOf(const KvRxObject* object) {
  auto* device = dynamic_cast<ExGsWin32Device*>(const_cast<KvRxObject*>(object));
  if (!device)
    kvrxThrowNotThatKindOfClass(object ? object->dynamicClass() : nullptr,
                                ExGsWin32Device::staticClass());
  return *device;
}

// A boolean or a signed integer of 8 to 64 bits, sign-extended as an integer of its size is.
int64_t integerValue(const KvRxObject* value) {
  const KvVariant& v = KvRxVariant::unbox(value);
  switch (v.type()) {
    case KvVariant::kBool:
      return v.boolValue() ? 1 : 0;
    case KvVariant::kInt8:
      return v.int8Value();
    case KvVariant::kInt16:
      return v.int16Value();
    case KvVariant::kInt32:
      return v.int32Value();
    case KvVariant::kInt64:
      return v.int64Value();
    default:
      throw KvError_InvalidVariantType();
  }
}

template <class Derived>
class WindowPropDesc : public KvRxPropDesc {
 public:
  KvString propertyName() const override {
    static const KvString name(Derived::kName);
    return name;
  }
};

// Handles are addresses: read as 64-bit integers so that none is cut.
class _WindowHDC_PropDesc : public WindowPropDesc<_WindowHDC_PropDesc> {
 public:
  static constexpr const char16_t* kName = u"WindowHDC";
  KvRxObjectPtr readValue(const KvRxObject* object) const override {
    return KvRxVariant::createInt64(int64_t(windowDeviceOf(object).windowDc()));
  }
  void writeValue(KvRxObject* object, const KvRxObject* value) const override {
    ExGsWin32Device& device = windowDeviceOf(object);
    device.assignWindowDc(uintptr_t(integerValue(value)));
  }
};

class _WindowHWND_PropDesc : public WindowPropDesc<_WindowHWND_PropDesc> {
 public:
  static constexpr const char16_t* kName = u"WindowHWND";
  KvRxObjectPtr readValue(const KvRxObject* object) const override {
    return KvRxVariant::createInt64(int64_t(windowDeviceOf(object).windowHandle()));
  }
  void writeValue(KvRxObject* object, const KvRxObject* value) const override {
    ExGsWin32Device& device = windowDeviceOf(object);
    device.assignWindowHandle(uintptr_t(integerValue(value)));
  }
};

class _DPI_PropDesc : public WindowPropDesc<_DPI_PropDesc> {
 public:
  static constexpr const char16_t* kName = u"DPI";
  KvRxObjectPtr readValue(const KvRxObject* object) const override {
    return KvRxVariant::createInt32(windowDeviceOf(object).resolutionInUse());
  }
  void writeValue(KvRxObject* object, const KvRxObject* value) const override {
    ExGsWin32Device& device = windowDeviceOf(object);
    const int64_t dpi = integerValue(value);
    device.assignResolution(int32_t(std::clamp<int64_t>(dpi, INT32_MIN, INT32_MAX)));
  }
};

// Equal resolutions give the vertical one, which is the same value.
int32_t smallerResolution(const KvHostSurface& surface) {
  return std::min(surface.resolutionX(), surface.resolutionY());
}

}  // namespace

ExGsWin32Device::~ExGsWin32Device() = default;

KvRxDictionary* ExGsWin32Device::descriptorMap() const {
  static KvRxPropDescMapHolder holder(&ExGsWin32Device::fillDescriptorMap);
  return holder.map();
}

void ExGsWin32Device::fillDescriptorMap(KvRxDictionary* map) {
  KvCommonDeviceProps::fillDescriptorMap(map);
  kvrxStorePropDesc(map, kvrxMakePropDesc<_WindowHDC_PropDesc>());
  kvrxStorePropDesc(map, kvrxMakePropDesc<_WindowHWND_PropDesc>());
  kvrxStorePropDesc(map, kvrxMakePropDesc<_DPI_PropDesc>());
}

void ExGsWin32Device::assignWindowDc(uintptr_t dc) {
  windowDc_ = dc;
  onWindowDcChanged();
}

int32_t ExGsWin32Device::screenColorDepth() const {
  const KvHostSurface* s = surface();
  return s ? s->bitsPerPixel() : 24;
}

int32_t ExGsWin32Device::resolutionInUse() const {
  if (resolution_ > 0) return resolution_;
  int32_t found = 0;
  if (const KvHostSurface* s = surface()) {
    found = smallerResolution(*s);
  } else if (KvHostWindow* w = window()) {
    if (KvHostSurface* lent = w->acquireSurface()) {
      found = smallerResolution(*lent);
      w->releaseSurface(lent);
    }
  } else {
    // Neither handle: hosts read 1 as "no window given yet".
    return 1;
  }
  // A surface that does not know its resolution (or a window that lends none) would read 0, a
  // divisor to whoever scales by it: it reads as a common screen instead.
  return found > 0 ? found : kDefaultResolution;
}
