// The runtime's units formatter: the one door to its distance and angle texts and its angle
// reader (KvUnitsFormatting.h), for the database's formatters, field values, the expression
// evaluator and dimension texts. Protocol extensions of formatters are looked up on this class.
#ifndef KV_UNITS_FORMATTER_H
#define KV_UNITS_FORMATTER_H

#include <cstdint>

#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvRuntimeTypes.h"
#include "KvString.h"

class KvUnitsFormatter : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvUnitsFormatter)

 public:
  // A distance as text in the units settings (see KvUnitsFormatting.h). Twelve units make a foot
  // in the engineering and architectural forms: these are lengths, never square measures. Null
  // separators, or ".", keep the decimal point and no thousands separator.
  static KvString lengthToText(double value, int32_t units, int32_t precision,
                               int32_t zeroSuppression, int32_t unitMode,
                               const KvChar* decimalSeparator = nullptr,
                               const KvChar* thousandsSeparator = nullptr);
  // An angle in radians as text, first brought to its place within one turn: -pi/2 reads as
  // three quarters of a turn.
  static KvString angleToText(double angle, int32_t units, int32_t precision,
                              int32_t zeroSuppression = 0, int32_t unitMode = 0,
                              const KvChar* decimalSeparator = nullptr);
  // The angle a text gives, in radians within [0, 2 pi). eInvalidInput for text that is no
  // angle.
  static double textToAngle(const KvString& text);
};

#endif  // KV_UNITS_FORMATTER_H
