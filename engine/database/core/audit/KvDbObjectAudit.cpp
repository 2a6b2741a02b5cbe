#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbHeaderValueAudit.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbXDataAudit.h"
#include "KvError.h"

namespace M = KvDbAuditMsg;

// The checks every object shares: the extension dictionary, the persistent reactors and the
// extended data.
void KvDbObjectImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  const bool fixing = info.isFixing();
  KvDbDatabase* database = database_;
  int32_t errors = 0;
  const KvString invalid = kvdbDatabaseMessageText(database, M::kInvalid);

  // The extension dictionary must open, be a dictionary and not be the root dictionary.
  const KvDbObjectId xdict = extensionDictionary_;
  if (!xdict.isNull() && !xdict.objectErased()) {
    KvDbObjectPtr object;
    try {
      if (xdict.openCore(object, KvDb::openForReading) != eOk) object = nullptr;
    } catch (const KvError&) {
      object = nullptr;
    }
    const bool root = database && xdict == database->namedObjectsDictionaryId();
    if (!object || !KvDbDictionary::castByBuiltinClass(object.get()) || root) {
      ++errors;
      const KvString shown = object ? kvdbObjectDescription(object.get()) : xdict.handleText();
      info.printErrorText(
          kvdbObjectDescription(self),
          kvdbDatabaseMessageText(database, M::kExtensionDictionaryId, shown.c_str()), invalid,
          kvdbDatabaseMessageText(database, M::kSetToNull));
      if (fixing) extensionDictionary_ = KvDbObjectId();
    }
  }

  // Reactors that no longer exist at all go; erased ones stay.
  for (int32_t i = 0; i < persistentReactors_.length();) {
    const KvDbObjectId reactor = persistentReactors_[i];
    bool opens = reactor.isNull();
    if (!opens) {
      try {
        KvDbObjectPtr object;
        opens = reactor.openCore(object, KvDb::openForReading, true) == eOk;
      } catch (const KvError&) {
        opens = false;
      }
    }
    if (opens) {
      ++i;
      continue;
    }
    ++errors;
    const KvString handle = reactor.handleText();
    info.printErrorText(kvdbObjectDescription(self),
                        kvdbDatabaseMessageText(database, M::kReactorId, handle.c_str()), invalid,
                        kvdbDatabaseMessageText(database, M::kRemoved));
    if (fixing)
      persistentReactors_.removeAt(i);
    else
      ++i;
  }

  if (errors > 0) {
    info.addErrorsFound(errors);
    if (fixing) info.addErrorsFixed(errors);
  }
  kvdbAuditXData(self, *this, info);
}

void KvDbObject::auditObject(KvAuditInfo& info) {
  if (!info.isFixing()) {
    requireOpenForRead();
    impl_->audit(this, info);
    return;
  }
  requireOpenForWrite(true, true);
  const int32_t before = info.numErrors();
  impl_->audit(this, info);
  // Opening for write marked the object changed; a clean audit must not make it one.
  if (info.numErrors() == before) impl_->setModified(false);
}

bool KvDbObjectImpl::answersImplementationQuery(int32_t first, int32_t /*second*/) const {
  return !extensionDictionary_.isNull() && first > 13;
}
