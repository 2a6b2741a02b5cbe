// A cloned record joining its destination table: the name it takes there depends on the kind of
// clone operation (binding or attaching an external reference, a plain copy) and on what the map
// says about names the table holds already. A collision never fails the operation.
#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvDbIdMapping.h"
#include "KvDbObjectImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTableRecord.h"
#include "KvError.h"

namespace {

enum class AddOutcome { kAdded, kDuplicate, kSettled };

// A name mode that neither attaches nor strips prefixes: composeXrefName then binds.
constexpr int32_t kBindingForm = 0;

KvDbObjectId ownIdOf(KvDbDatabase* database) {
  return database ? KvDbObjectImpl::of(database)->id_ : KvDbObjectId();
}

void warnSourceHost(const KvDbIdMapping& map, KvResult code, KvDbObjectId id) {
  KvDbDatabase* source = map.sourceDatabase();
  KvDbHostAppServices* host = source ? source->hostServices() : nullptr;
  if (host) host->reportWarningText(host->messageText(code) + KvString(u"\n") + id.handleText());
}

// A clone that stands for nothing in the destination: it belongs to no table, and left alive it
// would be written as a record without owner.
void dropClone(KvDbSymbolTableRecord* record, const KvDbIdMapping& map) {
  if (!record->hasId()) return;
  record->assignOwnerId(ownIdOf(map.destinationDatabase()));
  record->setErased(true);
}

// One add. While renaming, a duplicate name only reports itself: the caller tries the next name.
AddOutcome addOnce(KvDbCloneIdPair& pair, KvDbSymbolTable* table, KvDbIdMapping& map,
                   KvDbSymbolTableRecord* record, bool renaming) {
  // An empty name is replaced once; the generated name is never empty.
  for (int32_t attempt = 0;; ++attempt) {
    try {
      table->addRecord(record);
      return AddOutcome::kAdded;
    } catch (const KvError& error) {
      switch (error.resultCode()) {
        case eDuplicateRecordName: {
          if (renaming) return AddOutcome::kDuplicate;
          const KvDbObjectId existing = kvdbDuplicateRecordIdOf(error);
          const int32_t mode = map.duplicatePolicy();
          if (mode == 3 || mode == 4) return AddOutcome::kDuplicate;
          if (mode == KvDbDuplicateRecord::kReplace && !existing.isNull() && record->hasId()) {
            // The clone takes the existing record's place (its id, handle and table entry); the
            // record it replaced, now at the clone's former id, is superseded.
            const KvDbObjectId former = record->id();
            record->swapIdentityWith(existing, false, false);
            KvDbObjectPtr superseded;
            if (former.openCore(superseded, KvDb::openForWriting, true) == eOk)
              superseded->setErased(true);
            pair.value = existing;
            map.record(pair);
            return AddOutcome::kSettled;
          }
          pair.value = existing;
          pair.cloned = false;
          map.record(pair);
          dropClone(record, map);
          return AddOutcome::kSettled;
        }
        case eNotThatKindOfClass:
          warnSourceHost(map, eNotThatKindOfClass, pair.key);
          pair.value = KvDbObjectId();
          pair.cloned = false;
          map.record(pair);
          dropClone(record, map);
          return AddOutcome::kSettled;
        case eEmptyRecordName: {
          if (attempt > 0) throw;
          warnSourceHost(map, eEmptyRecordName, pair.key);
          const KvDbObjectId existing = table->fetchRecordId(KvString());
          if (!existing.isNull() && !existing.objectErased()) {
            pair.value = existing;
            pair.cloned = false;
            map.record(pair);
            dropClone(record, map);
            return AddOutcome::kAdded;
          }
          if (record->hasId()) record->assignOwnerId(KvDbObjectId());
          KvDbDatabase* destination = map.destinationDatabase();
          KvDbHostAppServices* host = destination ? destination->hostServices() : nullptr;
          const bool attaching = map.cloneContext() == KvDbCloneContext::kXrefAttach;
          const KvDbObjectId from = attaching || !record->hasId() ? pair.key : record->id();
          KvString name = kvdbAuditGeneratedNameForId(from, host);
          if (attaching) name += u"_";
          record->putName(name);
          break;
        }
        default:
          throw;
      }
    }
  }
}

// Tries numbered names until one is free. Only a duplicate name leads to the next number, and
// the numbers are bounded: a record the table refuses for another reason is not retried, and a
// table that holds every numbered name does not keep the operation going for ever.
template <class NameFor>
bool addUnderNumberedName(KvDbCloneIdPair& pair, KvDbSymbolTable* table, KvDbIdMapping& map,
                          KvDbSymbolTableRecord* record, NameFor&& nameFor) {
  for (int32_t n = 0; n < kvdbCloneRenameAttempts; ++n) {
    nameFor(n);
    switch (addOnce(pair, table, map, record, true)) {
      case AddOutcome::kAdded:
        return true;
      case AddOutcome::kSettled:
        return false;
      case AddOutcome::kDuplicate:
        break;
    }
  }
  warnSourceHost(map, eDuplicateRecordName, pair.key);
  pair.value = KvDbObjectId();
  pair.cloned = false;
  map.record(pair);
  dropClone(record, map);
  return false;
}

KvString xrefBlockName(const KvDbIdMapping& map) {
  KvDbObjectPtr block;
  if (map.contextBlockId().openCore(block, KvDb::openForReading, true) != eOk) return KvString();
  const KvDbSymbolTableRecordPtr record = KvDbSymbolTableRecord::query(block.get());
  return record ? record->fetchName() : KvString();
}

}  // namespace

bool kvdbAddRecordWithRecovery(KvDbCloneIdPair& pair, KvDbSymbolTable* table, KvDbIdMapping& map,
                               KvDbSymbolTableRecord* record) {
  if (!table || !record) throw KvError(eNullObjectPointer);
  return addOnce(pair, table, map, record, false) == AddOutcome::kAdded;
}

bool KvDbSymbolTableRecordImpl::addCloneToTable(KvDbCloneIdPair& pair, KvDbSymbolTable* table,
                                                KvDbIdMapping& map, KvDbSymbolTableRecord* record) {
  const bool added = kvdbAddRecordWithRecovery(pair, table, map, record);
  KvDbObjectPtr mapped;
  if (!pair.value.isNull() && pair.value.openCore(mapped, KvDb::openForWriting) == eOk) {
    KvDbSymbolTableRecordImpl* r = KvDbSymbolTableRecordImpl::of(mapped.get());
    if (r->flags_ & 0x10) {
      mapped->requireOpenForWrite();
      r->flags_ = uint8_t(r->flags_ | 0x20);
    }
  }
  return added;
}

bool kvdbAppendXrefRecord(KvDbCloneIdPair& pair, KvDbSymbolTable* table, KvDbIdMapping& map,
                          KvDbSymbolTableRecord* record) {
  KvDbSymbolTableRecordImpl* r = KvDbSymbolTableRecordImpl::of(record);
  switch (map.cloneContext()) {
    case KvDbCloneContext::kXrefBind: {
      const KvString xrefName = xrefBlockName(map);
      const KvString base = record->fetchName();
      return addUnderNumberedName(pair, table, map, record, [&](int32_t n) {
        // Always the bound form: the map's duplicate handling (stripping prefixes, say) would
        // otherwise pick another form and the name would never carry the xref's.
        r->composeXrefName(KvDbCloneContext::kXrefBind, kBindingForm, base, n, xrefName);
        r->markOwnerUnsorted();
      });
    }
    case KvDbCloneContext::kXrefAttach: {
      const KvString xrefName = xrefBlockName(map);
      record->requireOpenForWrite();
      r->putXrefBlockId(map.contextBlockId());
      r->composeXrefName(KvDbCloneContext::kXrefAttach, 3, record->fetchName(), 0, xrefName);
      return r->addCloneToTable(pair, table, map, record);
    }
    case KvDbCloneContext::kXrefInsert:
      return kvdbAddRecordWithRecovery(pair, table, map, record);
    default:
      return true;
  }
}

bool KvDbSymbolTableRecord::addCloneToOwner(KvDbCloneIdPair& pair, KvDbObject* owner,
                                            KvDbIdMapping& map) {
  const KvDbSymbolTablePtr table = KvDbSymbolTable::query(owner);
  if (!table) return KvDbObject::addCloneToOwner(pair, owner, map);
  requireOpenForWrite();
  table->upgradeToWrite();
  if (!map.contextBlockId().isNull()) return kvdbAppendXrefRecord(pair, table.get(), map, this);
  KvDbSymbolTableRecordImpl* r = recordImpl();
  switch (map.duplicatePolicy()) {
    case 4: {
      const KvString base = fetchName();
      return addUnderNumberedName(pair, table.get(), map, this, [&](int32_t n) {
        r->composeXrefName(0, 4, base, n, KvString());
        r->markOwnerUnsorted();
      });
    }
    case 5:
      r->composeXrefName(0, 5, fetchName(), 0, KvString());
      return kvdbAddRecordWithRecovery(pair, table.get(), map, this);
    default:
      return kvdbAddRecordWithRecovery(pair, table.get(), map, this);
  }
}

void KvDbSymbolTableRecordImpl::renameClone(KvDbSymbolTableRecord* self, KvDbCloneIdPair& pair,
                                            KvDbIdMapping& map, KvDbIdMapping& second) {
  const KvDbObjectPtr sourceObject = pair.key.openOrThrow(KvDb::openForReading, true);
  const KvDbSymbolTableRecordPtr source = KvDbSymbolTableRecord::require(sourceObject.get());
  const KvString sourceName = source->fetchName();
  KvDbObjectId result = self->id();
  if (map.duplicatePolicy() == 3) {
    const KvString xrefName = xrefBlockName(map);
    bool named = false;
    for (int32_t n = 0; n < kvdbCloneRenameAttempts && !named; ++n) {
      KvString name;
      name.setFormatted(u"%ls$%d$%ls", xrefName.c_str(), n, sourceName.c_str());
      try {
        self->putName(name);
        named = true;
      } catch (const KvError& error) {
        if (error.resultCode() != eDuplicateRecordName) throw;
      }
    }
    if (!named) throw KvError(eDuplicateRecordName);
  } else {
    try {
      self->putName(sourceName);
    } catch (const KvError& error) {
      if (error.resultCode() != eDuplicateRecordName) throw;
      result = kvdbDuplicateRecordIdOf(error);
      pair.value = result;
      map.record(pair);
      self->assignOwnerId(ownIdOf(map.destinationDatabase()));
    }
  }
  KvDbCloneIdPair own{self->id(), result};
  own.cloned = true;
  own.ownerTranslated = true;
  second.record(own);
}
