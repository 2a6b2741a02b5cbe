#include "KvGsTraitsClasses.h"

#include <cstddef>

#include "KvGiBackgroundTraitsImpl.h"
#include "KvGiLightTraitsImpl.h"
#include "KvGiRenderSettingsTraitsImpl.h"
#include "KvGiViewportTraitsImpl.h"

namespace {

struct TraitsClassRow {
  KvGsClassGetter staticClass;
  void (*registerClass)();
  void (*unregisterClass)();
};

template <class T>
constexpr TraitsClassRow rowOf() {
  return {&T::staticClass, &T::registerClass, &T::unregisterClass};
}

constexpr TraitsClassRow kTraitsClasses[] = {
    rowOf<KvGiPointLightTraitsImpl>(),
    rowOf<KvGiSpotLightTraitsImpl>(),
    rowOf<KvGiDistantLightTraitsImpl>(),
    rowOf<KvGiWebLightTraitsImpl>(),
    rowOf<KvGiLightTraitsVpDepImpl>(),
    rowOf<KvGiSolidBackgroundTraitsImpl>(),
    rowOf<KvGiGradientBackgroundTraitsImpl>(),
    rowOf<KvGiImageBackgroundTraitsImpl>(),
    rowOf<KvGiGroundPlaneBackgroundTraitsImpl>(),
    rowOf<KvGiSkyBackgroundTraitsImpl>(),
    rowOf<KvGiIBLBackgroundTraitsImpl>(),
    rowOf<KvGiViewportTraitsImpl>(),
    rowOf<KvGiVisualStyleTraitsImpl>(),
    rowOf<KvGiRenderEnvironmentTraitsImpl>(),
    rowOf<KvGiRenderSettingsTraitsImpl>(),
    rowOf<KvGiMentalRayRenderSettingsTraitsImpl>(),
    rowOf<KvGiRapidRTRenderSettingsTraitsImpl>(),
};

constexpr size_t kTraitsClassCount = std::size(kTraitsClasses);

constexpr auto kGetters = [] {
  struct Getters {
    KvGsClassGetter items[kTraitsClassCount];
  } g{};
  for (size_t i = 0; i < kTraitsClassCount; ++i)
    g.items[i] = kTraitsClasses[i].staticClass;
  return g;
}();

}  // namespace

void kvgsRegisterTraitsClasses() {
  size_t done = 0;
  try {
    for (; done < kTraitsClassCount; ++done)
      kTraitsClasses[done].registerClass();
  } catch (...) {
    while (done > 0)
      kTraitsClasses[--done].unregisterClass();
    throw;
  }
}

void kvgsUnregisterTraitsClasses() {
  for (size_t i = kTraitsClassCount; i > 0; --i) {
    const TraitsClassRow& row = kTraitsClasses[i - 1];
    if (row.staticClass()) row.unregisterClass();
  }
}

std::span<const KvGsClassGetter> kvgsTraitsClassesInOrder() { return kGetters.items; }
