#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbHeaderValueAudit.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbXrecord.h"
#include "KvError.h"

namespace M = KvDbAuditMsg;

namespace {

// The round-trip entry must be an xrecord: a save for an older version parks data there, and a
// load takes an entry of another class as absent.
void auditRoundTripEntry(KvDbObject* self, KvAuditInfo& info) {
  const KvString key(kvdbRoundTripEntryKey);
  const KvDbObjectPtr other = kvdbExtensionEntryNotXrecord(self, key);
  if (!other) return;
  KvDbDatabase* database = self->owningDatabase();
  info.addErrorsFound(1);
  const KvRxClass* c = other->dynamicClass();
  const KvString className = c ? c->className() : KvString();
  // An object the entry names but another owner holds (a damaged file may name the named
  // objects dictionary or an entity there) is still in use: only the entry goes, and the line
  // says so.
  KvString repair = kvdbDatabaseMessageText(database, M::kRemoved);
  if (!kvdbExtensionEntryIsOwned(self, other.get())) {
    KvDbObjectPtr owner;
    const KvDbObjectId ownerId = other->ownerObjectId();
    const bool opens =
        !ownerId.isNull() && ownerId.openCore(owner, KvDb::openForReading) == eOk && owner;
    const KvString ownerText = opens ? kvdbObjectDescription(owner.get())
                                     : (ownerId.isNull() ? KvString(u"the database")
                                                         : ownerId.handleText());
    repair = KvString(u"Entry removed, ") + kvdbObjectDescription(other.get()) +
             KvString(u" kept in ") + ownerText;
  }
  info.printError(self, kvdbDatabaseMessageText(database, M::kEntryObject, key.c_str()),
                  kvdbDatabaseMessageText(database, M::kCannotCast, className.c_str(),
                                          u"AcDbXrecord"),
                  repair);
  if (!info.isFixing()) return;
  info.addErrorsFixed(1);
  self->upgradeToWrite();
  kvdbRemoveExtensionEntry(self, key);
}

}  // namespace

// The checks every object shares: the extension dictionary, the persistent reactors and the
// extended data.
void KvDbObjectImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  const bool fixing = info.isFixing();
  KvDbDatabase* database = database_;
  int32_t errors = 0;
  // Formatted only for a finding: most objects have none.
  auto invalid = [database] { return kvdbDatabaseMessageText(database, M::kInvalid); };

  // Both live in the block of rare fields, which nearly every object lacks.
  if (rare_) {
    // The extension dictionary must open, be a dictionary and not be the root dictionary.
    const KvDbObjectId xdict = extensionDictionary();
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
            kvdbDatabaseMessageText(database, M::kExtensionDictionaryId, shown.c_str()), invalid(),
            kvdbDatabaseMessageText(database, M::kSetToNull));
        if (fixing) setExtensionDictionary(KvDbObjectId());
      } else {
        auditRoundTripEntry(self, info);
      }
    }

    // Reactors that no longer exist at all go; erased ones stay.
    for (int32_t i = 0; i < persistentReactors().length();) {
      const KvDbObjectId reactor = persistentReactors()[i];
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
                          kvdbDatabaseMessageText(database, M::kReactorId, handle.c_str()),
                          invalid(), kvdbDatabaseMessageText(database, M::kRemoved));
      if (fixing)
        persistentReactorsToChange().removeAt(i);
      else
        ++i;
    }
  }

  if (errors > 0) {
    info.addErrorsFound(errors);
    if (fixing) info.addErrorsFixed(errors);
  }
  auditXData(self, info);
}

KvDbDictionaryPtr KvDbObjectImpl::openXDictRepairingOwner(KvDbObject* self, KvAuditInfo* info) {
  if (extensionDictionary().isNull()) return KvDbDictionaryPtr();
  KvDbObjectPtr object;
  if (extensionDictionary().openCore(object, KvDb::openForWriting) != eOk)
    return KvDbDictionaryPtr();
  KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  if (!dictionary) return KvDbDictionaryPtr();
  const KvDbObjectId owner = dictionary->ownerObjectId();
  if (owner == id_) return dictionary;
  KvDbDatabase* database = database_;
  if (info) {
    info->addErrorsFound(1);
    info->addErrorsFixed(1);
    const KvString found = owner.handleText();
    const KvString mine = id_.handleText();
    info->printErrorText(kvdbObjectDescription(self),
                         kvdbDatabaseMessageText(database, M::kOwnerId, found.c_str()),
                         kvdbDatabaseMessageText(database, M::kInvalid),
                         kvdbDatabaseMessageText(database, M::kSetToText, mine.c_str()));
  } else if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr) {
    host->reportError(KvError_WithId(eInvalidOwnerObject, extensionDictionary()));
  }
  dictionary->assignOwnerId(id_);
  return dictionary;
}

void KvDbObject::auditObject(KvAuditInfo& info) {
  if (!info.isFixing()) {
    requireOpenForRead();
    impl_->audit(this, info);
    return;
  }
  requireOpenForWrite(true, true);
  const int32_t before = info.countedErrors();
  impl_->audit(this, info);
  // Opening for write marked the object changed; a clean audit must not make it one.
  if (info.countedErrors() == before) impl_->setModified(false);
}

bool KvDbObjectImpl::answersImplementationQuery(int32_t first, int32_t /*second*/) const {
  return !extensionDictionary().isNull() && first > 13;
}
