#include "KvDbDimDefaults.h"

#include "KvCmEntityColor.h"

namespace {

// The numeric defaults come from the one list of dimension variables, by DIMSTYLE group code,
// so that these functions, the dimension-variable set and the round trip cannot disagree.
double listedDefault(int16_t groupCode, int32_t measurement) {
  const bool metric = measurement != 0;
  switch (groupCode) {
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metricDefault) \
  case code:                                                           \
    return metric ? double(metricDefault) : double(imperial);
#include "KvDbDimVarList.inc"
    default:
      return 0.0;
  }
}

int32_t listedInteger(int16_t groupCode, int32_t measurement) {
  return int32_t(listedDefault(groupCode, measurement));
}

}  // namespace

int32_t kvdbDimDefaultAltPrecision(int32_t m) { return listedInteger(171, m); }
double kvdbDimDefaultAltFactor(int32_t m) { return listedDefault(143, m); }
KvString kvdbDimDefaultEmptyText(int32_t) { return KvString(); }
int32_t kvdbDimDefaultFitMode(int32_t m) { return listedInteger(289, m); }
double kvdbDimDefaultCenterMark(int32_t m) { return listedDefault(141, m); }
KvCmColor kvdbDimDefaultByBlockColor(int32_t) { return KvCmColor(KvCmEntityColor::kByBlock); }
int32_t kvdbDimDefaultPrecision(int32_t m) { return listedInteger(271, m); }
double kvdbDimDefaultLineIncrement(int32_t m) { return listedDefault(43, m); }
int32_t kvdbDimDefaultDecimalSeparator(int32_t m) { return listedInteger(278, m); }
double kvdbDimDefaultExtension(int32_t m) { return listedDefault(44, m); }
double kvdbDimDefaultExtensionOffset(int32_t m) { return listedDefault(42, m); }
double kvdbDimDefaultGap(int32_t m) { return listedDefault(147, m); }
int32_t kvdbDimDefaultDecimalUnits(int32_t m) { return listedInteger(277, m); }
int32_t kvdbDimDefaultTextAbove(int32_t m) { return listedInteger(77, m); }
double kvdbDimDefaultArrowAndTextSize(int32_t m) { return listedDefault(41, m); }
int32_t kvdbDimDefaultZero(int32_t) { return 0; }
KvDbObjectId kvdbDimDefaultNullId(int32_t) { return KvDbObjectId(); }
