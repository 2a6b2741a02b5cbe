#include "KvCommonDeviceProps.h"

#include "KvError.h"
#include "KvGsDbBridgeAccessors.h"
#include "KvGsDbBridgeInterfaces.h"
#include "KvRaise.h"
#include "KvRxPropDesc.h"
#include "KvRxVariant.h"
#include "KvString.h"
#include "KvVariant.h"

KV_RX_DEFINE_MEMBERS(KvCommonDeviceProps, KvRxDictionary, nullptr)

namespace {

// Use kind 2 of the host's thread counts and bit 1 of its multithreading settings.
constexpr int32_t kRegenUseKind = 2;
constexpr int16_t kRegenMtBit = 0x2;

const KvCommonDeviceProps& propsOf(const KvRxObject* object) {
  const auto* props = dynamic_cast<const KvCommonDeviceProps*>(object);
  if (!props)
    kvrxThrowNotThatKindOfClass(object ? object->dynamicClass() : nullptr,
                                KvCommonDeviceProps::staticClass());
  return *props;
}

KvCommonDeviceProps& propsOf(KvRxObject* object) {
  return const_cast<KvCommonDeviceProps&>(propsOf(static_cast<const KvRxObject*>(object)));
}

// The name of each descriptor class is built on first use and kept to program exit.
template <class Derived>
class NamedPropDesc : public KvRxPropDesc {
 public:
  KvString propertyName() const override {
    static const KvString name(Derived::kName);
    return name;
  }
};

// A boolean property: read as a new boxed boolean, written from a boxed boolean only.
template <class Derived, bool (KvCommonDeviceProps::*Get)() const,
          void (KvCommonDeviceProps::*Set)(bool)>
class BoolPropDesc : public NamedPropDesc<Derived> {
 public:
  KvRxObjectPtr readValue(const KvRxObject* object) const override {
    return KvRxVariant::createBool((propsOf(object).*Get)());
  }
  void writeValue(KvRxObject* object, const KvRxObject* value) const override {
    KvCommonDeviceProps& props = propsOf(object);
    const bool on = KvRxVariant::unbox(value).boolValue();
    (props.*Set)(on);
  }
};

class _DoubleBufferEnabled_PropDesc
    : public BoolPropDesc<_DoubleBufferEnabled_PropDesc, &KvCommonDeviceProps::doubleBufferEnabled,
                          &KvCommonDeviceProps::setDoubleBufferEnabled> {
 public:
  static constexpr const char16_t* kName = u"DoubleBufferEnabled";
};

class _DrawSelection_PropDesc
    : public BoolPropDesc<_DrawSelection_PropDesc, &KvCommonDeviceProps::drawSelection,
                          &KvCommonDeviceProps::setDrawSelection> {
 public:
  static constexpr const char16_t* kName = u"DrawSelection";
};

class _DrawDragging_PropDesc
    : public BoolPropDesc<_DrawDragging_PropDesc, &KvCommonDeviceProps::drawDragging,
                          &KvCommonDeviceProps::setDrawDragging> {
 public:
  static constexpr const char16_t* kName = u"DrawDragging";
};

class _BlocksCache_PropDesc
    : public BoolPropDesc<_BlocksCache_PropDesc, &KvCommonDeviceProps::blocksCache,
                          &KvCommonDeviceProps::setBlocksCache> {
 public:
  static constexpr const char16_t* kName = u"BlocksCache";
};

class _DynamicSubEntHlt_PropDesc
    : public BoolPropDesc<_DynamicSubEntHlt_PropDesc, &KvCommonDeviceProps::dynamicSubEntHlt,
                          &KvCommonDeviceProps::setDynamicSubEntHlt> {
 public:
  static constexpr const char16_t* kName = u"DynamicSubEntHlt";
};

class _EnableMultithread_PropDesc
    : public BoolPropDesc<_EnableMultithread_PropDesc, &KvCommonDeviceProps::multithreadEnabled,
                          &KvCommonDeviceProps::setMultithreadEnabled> {
 public:
  static constexpr const char16_t* kName = u"EnableMultithread";
};

class _ForcePartialUpdate_PropDesc
    : public BoolPropDesc<_ForcePartialUpdate_PropDesc, &KvCommonDeviceProps::forcePartialUpdate,
                          &KvCommonDeviceProps::setForcePartialUpdate> {
 public:
  static constexpr const char16_t* kName = u"ForcePartialUpdate";
};

// Read as a 16-bit integer; written from a boolean or an 8- or 16-bit integer.
class _MaxRegenThreads_PropDesc : public NamedPropDesc<_MaxRegenThreads_PropDesc> {
 public:
  static constexpr const char16_t* kName = u"MaxRegenThreads";
  KvRxObjectPtr readValue(const KvRxObject* object) const override {
    return KvRxVariant::createInt16(int16_t(propsOf(object).maxRegenThreads()));
  }
  void writeValue(KvRxObject* object, const KvRxObject* value) const override {
    KvCommonDeviceProps& props = propsOf(object);
    const KvVariant& v = KvRxVariant::unbox(value);
    uint16_t count = 0;
    switch (v.type()) {
      case KvVariant::kBool:
        count = v.boolValue() ? 1 : 0;
        break;
      case KvVariant::kInt8:
        count = uint16_t(int16_t(v.int8Value()));
        break;
      case KvVariant::kInt16:
        count = uint16_t(v.int16Value());
        break;
      default:
        throw KvError_InvalidVariantType();
    }
    props.setMaxRegenThreads(count);
  }
};

// The converter object itself, not boxed; any runtime object, or null, is taken.
class _ColorConverter_PropDesc : public NamedPropDesc<_ColorConverter_PropDesc> {
 public:
  static constexpr const char16_t* kName = u"ColorConverter";
  KvRxObjectPtr readValue(const KvRxObject* object) const override {
    return propsOf(object).colorConverter();
  }
  void writeValue(KvRxObject* object, const KvRxObject* value) const override {
    propsOf(object).setColorConverter(const_cast<KvRxObject*>(value));
  }
};

class _Deviation_PropDesc : public NamedPropDesc<_Deviation_PropDesc> {
 public:
  static constexpr const char16_t* kName = u"Deviation";
  KvRxObjectPtr readValue(const KvRxObject* object) const override {
    return KvRxVariant::createDouble(propsOf(object).deviation());
  }
  void writeValue(KvRxObject* object, const KvRxObject* value) const override {
    KvCommonDeviceProps& props = propsOf(object);
    const double deviation = KvRxVariant::unbox(value).doubleValue();
    props.setDeviation(deviation);
  }
};

// The multithreading settings of the database's host services, when the database has its
// extension and the host answers them.
KvGsDbHostServicesBridge* hostSettingsOf(const KvRxObject* database) {
  if (!database) return nullptr;
  return dynamic_cast<KvGsDbHostServicesBridge*>(kvgsDatabaseService(database));
}

}  // namespace

KvCommonDeviceProps::~KvCommonDeviceProps() = default;

KvRxDictionary* KvCommonDeviceProps::descriptorMap() const {
  static KvRxPropDescMapHolder holder(&KvCommonDeviceProps::fillDescriptorMap);
  return holder.map();
}

void KvCommonDeviceProps::fillDescriptorMap(KvRxDictionary* map) {
  kvrxStorePropDesc(map, kvrxMakePropDesc<_DoubleBufferEnabled_PropDesc>());
  kvrxStorePropDesc(map, kvrxMakePropDesc<_DrawSelection_PropDesc>());
  kvrxStorePropDesc(map, kvrxMakePropDesc<_DrawDragging_PropDesc>());
  kvrxStorePropDesc(map, kvrxMakePropDesc<_BlocksCache_PropDesc>());
  kvrxStorePropDesc(map, kvrxMakePropDesc<_DynamicSubEntHlt_PropDesc>());
  kvrxStorePropDesc(map, kvrxMakePropDesc<_EnableMultithread_PropDesc>());
  kvrxStorePropDesc(map, kvrxMakePropDesc<_ForcePartialUpdate_PropDesc>());
  kvrxStorePropDesc(map, kvrxMakePropDesc<_MaxRegenThreads_PropDesc>());
  kvrxStorePropDesc(map, kvrxMakePropDesc<_ColorConverter_PropDesc>());
  kvrxStorePropDesc(map, kvrxMakePropDesc<_Deviation_PropDesc>());
}

bool KvCommonDeviceProps::regenMultithreaded(const KvRxObject* database) const {
  if (multithreadEnabled()) return true;
  const KvGsDbHostServicesBridge* host = hostSettingsOf(database);
  return host && (host->fetchMtMode() & kRegenMtBit) != 0;
}

uint32_t KvCommonDeviceProps::regenThreadCount(const KvRxObject* database) const {
  if (multithreadEnabled()) return maxRegenThreads();
  KvGsDbHostServicesBridge* host = hostSettingsOf(database);
  if (!host) return 1;
  // A host that answers less than one thread still leaves the calling thread.
  const int32_t count = host->threadCount(kRegenUseKind);
  return count < 1 ? 1u : uint32_t(count);
}

void KvCommonDeviceProps::setColorConverter(KvRxObject* converter) {
  colorConverter_.assign(converter);
}
