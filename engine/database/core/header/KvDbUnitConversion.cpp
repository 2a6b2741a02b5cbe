#include "KvDbUnitConversion.h"

#include <array>
#include <cstddef>

namespace {

// Metres in one unit, at index code - 1. A constant table, so that concurrent first callers
// share nothing being written. Some entries are the result of double arithmetic on purpose:
// files written elsewhere carry factors computed this way, and a rounded literal would differ
// from them in the last place.
constexpr double kUsSurveyFoot = 1200.0 / 3937.0;
constexpr std::array<double, 24> kMetresPerUnit = {
    0.0254,               // 1 inch
    0.3048,               // 2 foot
    1609.344,             // 3 mile
    0.001,                // 4 millimetre
    0.01,                 // 5 centimetre
    1.0,                  // 6 metre
    1000.0,               // 7 kilometre
    2.54e-8,              // 8 microinch
    0.0254 / 1000.0,      // 9 mil
    0.9144,               // 10 yard
    1e-10,                // 11 angstrom
    1e-9,                 // 12 nanometre
    1e-6,                 // 13 micron
    0.1,                  // 14 decimetre
    10.0,                 // 15 decametre
    100.0,                // 16 hectometre
    1e9,                  // 17 gigametre
    1.49598e11,           // 18 astronomical unit
    9.4605284e15,         // 19 light year
    3.08568025e16,        // 20 parsec
    kUsSurveyFoot,        // 21 US survey foot
    100.0 / 3937.0,       // 22 US survey inch
    3.0 * kUsSurveyFoot,  // 23 US survey yard
    1609.3472186944373,   // 24 US survey mile
};

constexpr bool isUnitOfLength(int32_t code) {
  return code >= 1 && code <= int32_t(kMetresPerUnit.size());
}

}  // namespace

double kvdbUnitConversionFactor(int32_t fromCode, int32_t toCode) {
  if (!isUnitOfLength(fromCode) || !isUnitOfLength(toCode)) return 1.0;
  return kMetresPerUnit[size_t(fromCode - 1)] / kMetresPerUnit[size_t(toCode - 1)];
}
