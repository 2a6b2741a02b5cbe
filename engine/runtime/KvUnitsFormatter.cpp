#include "KvUnitsFormatter.h"

#include <cmath>
#include <numbers>

#include "KvUnitsFormatting.h"

KV_RX_DEFINE_MEMBERS(KvUnitsFormatter, KvRxObject, nullptr)

KvString KvUnitsFormatter::lengthToText(double value, int32_t units, int32_t precision,
                                        int32_t zeroSuppression, int32_t unitMode,
                                        const KvChar* decimalSeparator,
                                        const KvChar* thousandsSeparator) {
  KvString text;
  kvrxFormatDistance(text, value, false, units, precision, zeroSuppression, unitMode,
                     decimalSeparator, thousandsSeparator);
  return text;
}

KvString KvUnitsFormatter::angleToText(double angle, int32_t units, int32_t precision,
                                       int32_t zeroSuppression, int32_t unitMode,
                                       const KvChar* decimalSeparator) {
  KvString text;
  kvrxFormatAngle(text, kvrxTurnOfAngle(angle), units, precision, zeroSuppression, unitMode,
                  decimalSeparator);
  return text;
}

double KvUnitsFormatter::textToAngle(const KvString& text) {
  constexpr double kTurn = 2 * std::numbers::pi;
  const double angle = kvrxParseAngle(text);
  double within = std::fmod(angle, kTurn);
  if (within < 0) within += kTurn;
  // A tiny negative angle lands on a whole turn itself; that is the start of the turn.
  return within >= kTurn ? 0.0 : within;
}
