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

namespace {

// The render group is the last rows of the table, from the render environment traits on.
constexpr size_t kRenderGroupStart = 13;
static_assert(kTraitsClasses[kRenderGroupStart].staticClass ==
              &KvGiRenderEnvironmentTraitsImpl::staticClass);

struct RowRange {
  size_t begin, end;
};

RowRange rowsOf(KvGsTraitsClassGroup group) {
  switch (group) {
    case KvGsTraitsClassGroup::kView:
      return {0, kRenderGroupStart};
    case KvGsTraitsClassGroup::kRender:
      return {kRenderGroupStart, kTraitsClassCount};
    case KvGsTraitsClassGroup::kAll:
      break;
  }
  return {0, kTraitsClassCount};
}

}  // namespace

void kvgsRegisterTraitsClasses(KvGsTraitsClassGroup group) {
  const RowRange rows = rowsOf(group);
  size_t done = rows.begin;
  try {
    for (; done < rows.end; ++done)
      kTraitsClasses[done].registerClass();
  } catch (...) {
    while (done > rows.begin)
      kTraitsClasses[--done].unregisterClass();
    throw;
  }
}

void kvgsUnregisterTraitsClasses(KvGsTraitsClassGroup group) {
  const RowRange rows = rowsOf(group);
  for (size_t i = rows.end; i > rows.begin; --i) {
    const TraitsClassRow& row = kTraitsClasses[i - 1];
    if (row.staticClass()) row.unregisterClass();
  }
}

std::span<const KvGsClassGetter> kvgsTraitsClassesInOrder() { return kGetters.items; }
