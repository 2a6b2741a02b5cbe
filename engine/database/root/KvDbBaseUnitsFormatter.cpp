#include "KvDbBaseUnitsFormatter.h"

#include "KvColorText.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvUnitsFormatting.h"

KV_RX_DEFINE_MEMBERS(KvDbBaseUnitsFormatter, KvUnitsFormatter,
                     &kvrxConstructPlain<KvDbBaseUnitsFormatter>)

namespace {

constexpr int32_t kDecimalUnits = 2;
constexpr int32_t kLinearPrecision = 4;
constexpr int32_t kDegreeUnits = 0;

}  // namespace

KvString KvDbBaseUnitsFormatter::formatColor(const KvCmColorBase&) const {
  kvThrowError(eNotImplementedYet);
}

KvCmColorBaseImpl KvDbBaseUnitsFormatter::unformatColor(const KvString& text) const {
  KvCmColorBaseImpl color;
  kvParseColorText(text, color, KvCmEntityColor::kByColor);
  return color;
}

KvString KvDbBaseUnitsFormatter::formatLinear(double value) const {
  return lengthToText(value, kDecimalUnits, kLinearPrecision, 0, 0);
}

double KvDbBaseUnitsFormatter::unformatLinear(const KvString& text) const {
  return kvrxParseDistance(text);
}

KvString KvDbBaseUnitsFormatter::formatAngle(double radians) const {
  return angleToText(radians, kDegreeUnits, 0);
}

double KvDbBaseUnitsFormatter::unformatAngle(const KvString& text) const {
  return textToAngle(text);
}
