#include "KvDbSysVarCheck.h"

#include <cmath>

#include "KvDbDatabase.h"
#include "KvDbLineWeight.h"
#include "KvSysVarValueCheck.h"
#include "KvSysvarErrors.h"

namespace {

constexpr double kRangeSlack = 1e-10;

}  // namespace

void KvDbSysVarCheck::refuse() const { throw kvdbInvalidSysvarValueError(KvString(name_)); }

void KvDbSysVarCheck::isBool(int32_t value) const {
  if (value != 0 && value != 1) throw kvdbInvalidSysvarIntRangeError(KvString(name_), 0, 1);
}

void KvDbSysVarCheck::int16InRange(int16_t value, int16_t lower, int16_t upper) const {
  const uint16_t v = uint16_t(value);
  if (v < uint16_t(lower) || v > uint16_t(upper))
    throw kvdbInvalidSysvarIntRangeError(KvString(name_), lower, upper);
}

void KvDbSysVarCheck::uint8InRange(uint8_t value, uint8_t lower, uint8_t upper) const {
  if (value < lower || value > upper)
    throw kvdbInvalidSysvarIntRangeError(KvString(name_), lower, upper);
}

void KvDbSysVarCheck::doubleInRange(double value, double lower, double upper) const {
  if (!(value >= lower && value <= upper))
    throw kvdbInvalidSysvarRealRangeError(KvString(name_), lower, upper);
}

void KvDbSysVarCheck::doubleInRangeTol(double value, double lower, double upper) const {
  if (!(value >= lower - kRangeSlack && value <= upper + kRangeSlack))
    throw kvdbInvalidSysvarRealRangeError(KvString(name_), lower, upper);
}

void KvDbSysVarCheck::nonNegative(double value) const {
  if (!(value >= 0) || std::isinf(value)) refuse();
}

void KvDbSysVarCheck::positive(double value) const {
  if (!(value > 0) || std::isinf(value)) refuse();
}

void KvDbSysVarCheck::lineWeight(int32_t value, bool allowNegative) const {
  if (value < 0) {
    if (!allowNegative || value < -3) refuse();
    return;
  }
  // The index list also holds the three special values; only the weights themselves count here.
  if (kvdbLineWeightIndex(value) < 0) refuse();
}

KvDbDatabase* KvDbSysVarCheck::databaseFor(KvDbObjectId id) const {
  if (database_) return database_;
  if (KvDbDatabase* own = id.owningDatabase()) return own;
  refuse();
}

void KvDbSysVarCheck::recordInTable(KvDbObjectId id, KvDbObjectId tableId, bool allowNull) const {
  KvSysVarValueCheck(name_, database_, id).requireSymbolTableRecord(tableId, allowNull);
}

void KvDbSysVarCheck::blockId(KvDbObjectId id) const {
  if (id.isNull()) return;
  recordInTable(id, databaseFor(id)->blockTableId(), true);
}

void KvDbSysVarCheck::textStyleId(KvDbObjectId id, bool allowNull) const {
  if (id.isNull() && allowNull) return;
  if (id.isNull()) refuse();
  recordInTable(id, databaseFor(id)->textStyleTableId(), allowNull);
}

void KvDbSysVarCheck::linetypeId(KvDbObjectId id, bool allowNull) const {
  if (id.isNull() && allowNull) return;
  if (id.isNull()) refuse();
  recordInTable(id, databaseFor(id)->linetypeTableId(), allowNull);
}
