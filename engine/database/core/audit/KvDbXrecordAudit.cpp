#include <cstdint>
#include <string>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbHeaderValueAudit.h"
#include "KvDbMessageText.h"
#include "KvDbAuditText.h"
#include "KvDbObjectId.h"
#include "KvDbXrecord.h"
#include "KvDbXrecordImpl.h"

namespace M = KvDbAuditMsg;

namespace {

constexpr int32_t kMsgCloningFlag = 596;   // "Duplicate record cloning (merge) flag (%d)"
constexpr int32_t kMsgInvalidCode = 762;   // "XRecord contains invalid groupcode"

constexpr int32_t kFirstCloningMode = 0;
constexpr int32_t kLastCloningMode = 5;
constexpr int32_t kRepairedCloningMode = 1;

KvString decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  return KvString(std::u16string(digits.begin(), digits.end()));
}

}  // namespace

void KvDbXrecordImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbObjectImpl::audit(self, info);
  const bool fixing = info.isFixing();
  const KvDbDatabase* database = database_;
  int32_t errors = 0;
  // Reports name the xrecord by its handle: a drawing holds thousands of them.
  KvDbAuditText name;
  const auto report = [&](const KvString& value, const KvString& validation,
                          const KvString& defaultValue) {
    ++errors;
    info.printErrorText(name.get([self] { return kvdbObjectDescription(self); }), value,
                        validation, defaultValue);
  };

  const int32_t mode = flags_ & kCloningModeBits;
  if (mode > kLastCloningMode) {
    report(kvdbDatabaseMessageText(database, kMsgCloningFlag, mode),
           kvdbDatabaseMessageText(database, M::kNotIntRange, kFirstCloningMode, kLastCloningMode),
           kvdbDatabaseMessageText(database, M::kSetToInt, kRepairedCloningMode));
    if (fixing) flags_ = uint8_t((flags_ & ~kCloningModeBits) | kRepairedCloningMode);
  }

  // The DXF writer decodes every item and writes it as a group of its code: data that stops
  // decoding would fail the whole file, and a group 0 would end the record early for every
  // reader. Both are found before a save rather than by it.
  const DataCheck found = checkData(fixing);
  if (found.failure != eOk) {
    report(found.failure == eInvalidGroupCode
               ? kvdbDatabaseMessageText(database, kMsgInvalidCode)
               : kvdbDatabaseMessageText(database, int32_t(found.failure)),
           kvdbDatabaseMessageText(database, M::kInvalid),
           kvdbDatabaseMessageText(database, M::kRemoved));
  }
  if (found.foreignItems > 0) {
    KvString value = kvdbDatabaseMessageText(database, kMsgInvalidCode) + u" " +
                     decimal(found.firstForeignCode);
    if (found.foreignItems > 1)
      value += KvString(u" (") + decimal(found.foreignItems) + u" items)";
    report(value, kvdbDatabaseMessageText(database, M::kInvalid),
           kvdbDatabaseMessageText(database, M::kRemoved));
  }

  info.addErrorsFound(errors);
  if (fixing) info.addErrorsFixed(errors);
}
