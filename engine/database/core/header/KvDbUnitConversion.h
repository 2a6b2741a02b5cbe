// Factors between the units of length that drawings name by their insertion-units code (the
// INSUNITS header variable and the like fields of blocks).
#ifndef KV_DB_UNIT_CONVERSION_H
#define KV_DB_UNIT_CONVERSION_H

#include <cstdint>

// The factor that turns a length in the unit fromCode into one in the unit toCode. Codes 1 to
// 24 are units of length; any other code (0 is unitless) on either side gives 1.0.
double kvdbUnitConversionFactor(int32_t fromCode, int32_t toCode);

#endif  // KV_DB_UNIT_CONVERSION_H
