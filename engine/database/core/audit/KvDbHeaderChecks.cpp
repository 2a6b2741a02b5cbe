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
  KvSysVarValueCheck(name, &database, value)
      .requireSymbolTableRecord(database.databaseImpl()->header_.ids.*table, acceptNull);
}

void DictionaryEntry::operator()(KvDbDatabase& database, const char16_t* name,
                                 KvDbObjectId value) const {
  if (value.isNull() && acceptNull) return;
  KvSysVarValueCheck(name, &database, value).requireDictionaryEntry((database.*dictionary)(true));
}

}  // namespace KvDbHeaderCheck
