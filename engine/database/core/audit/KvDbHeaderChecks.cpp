#include "KvDbHeaderChecks.h"

#include <algorithm>
#include <iterator>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvError.h"
#include "KvSysvarErrors.h"

namespace KvDbHeaderCheck {

namespace {

constexpr int32_t kLineWeights[] = {-3, -2, -1, 0,  5,  9,  13,  15,  18,  20,  25,  30,  35, 40,
                                    50, 53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

// A dictionary opened for read; another object under the id raises KvError_NotThatKindOfClass.
KvDbDictionaryPtr openDictionary(KvDbObjectId id) {
  KvDbObjectPtr object = id.openOrThrow(KvDb::openForReading);
  KvDbDictionaryPtr dictionary = KvDbDictionary::cast(object.get());
  if (!dictionary)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbDictionary::staticClass());
  return dictionary;
}

}  // namespace

void refuse(const char16_t* name) { throw kvdbInvalidSysvarValueError(name); }

void refuseOutside(const char16_t* name, int32_t lower, int32_t upper) {
  throw kvdbInvalidSysvarIntRangeError(name, lower, upper);
}

void refuseOutside(const char16_t* name, double lower, double upper) {
  throw kvdbInvalidSysvarRealRangeError(name, lower, upper);
}

void LineWeight::operator()(KvDbDatabase&, const char16_t* name, int32_t value) const {
  if (std::find(std::begin(kLineWeights), std::end(kLineWeights), value) == std::end(kLineWeights))
    refuse(name);
}

void TableRecord::operator()(KvDbDatabase& database, const char16_t* name,
                             KvDbObjectId value) const {
  if (value.isNull()) {
    if (acceptNull) return;
    refuse(name);
  }
  const KvDbObjectId tableId = database.databaseImpl()->header_.ids.*table;
  if (tableId.isNull() || value.database() != &database || value.stub()->owner() != tableId)
    refuse(name);
}

void DictionaryEntry::operator()(KvDbDatabase& database, const char16_t* name,
                                 KvDbObjectId value) const {
  if (value.isNull() && acceptNull) return;
  const KvDbObjectId dictionaryId = (database.*dictionary)(true);
  if (dictionaryId.isNull() || value.isNull() || !openDictionary(dictionaryId)->hasId(value))
    refuse(name);
}

void NamedDictionaryEntry::operator()(KvDbDatabase& database, const char16_t* name,
                                      KvDbObjectId value) const {
  if (value.isNull()) {
    if (acceptNull) return;
    refuse(name);
  }
  const KvDbObjectId named = database.namedObjectsDictionaryId();
  if (named.isNull()) refuse(name);
  const KvDbObjectId dictionaryId = openDictionary(named)->idFor(KvString(key));
  if (dictionaryId.isNull() || !openDictionary(dictionaryId)->hasId(value)) refuse(name);
}

void AnnotativeDwg::operator()(KvDbDatabase& database, const char16_t* name, int8_t value) const {
  if (database.annotativeDwgLockCount() > 0) refuse(name);
  if (value < 0 || value > 1) refuseOutside(name, 0, 1);
}

}  // namespace KvDbHeaderCheck
