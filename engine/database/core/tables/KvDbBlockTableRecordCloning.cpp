// Block records copied into another database. External references name outside drawings: while
// one drawing is bound or attached into another, a reference the destination knows by name
// stands for itself there instead of arriving twice, and overlays, which never travel with the
// drawing that attaches them, all become one placeholder block.
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbIdMapping.h"
#include "KvDbObjectImpl.h"
#include "KvDbStandardRecordRepair.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"

namespace {

bool isReference(uint8_t flags) {
  return (flags & (KvDbBlockFlags::kExternalReference | KvDbBlockFlags::kOverlaidReference)) != 0;
}

}  // namespace

KvDbObjectPtr KvDbBlockTableRecord::copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                                         bool primary) {
  KvDbBlockTableRecordImpl* r = blockImpl();
  requireOpenForRead();
  const KvDbObjectId self = r->id_;
  KvDbCloneIdPair held{self, KvDbObjectId()};
  if (map.lookup(held) && (held.cloned || !held.value.isNull())) return KvDbObjectPtr();
  KvDbDatabase* destination = map.destinationDatabase();
  if (!destination) throw KvError(eNoDatabase);

  if (!map.contextBlockId().isNull() && (r->flags_ & KvDbBlockFlags::kOverlaidReference)) {
    KvDbCloneIdPair pair{self, kvdbReferenceGraphBlockId(destination)};
    pair.cloned = true;
    pair.ownerTranslated = true;
    pair.primary = primary;
    map.record(pair);
    return KvDbObjectPtr();
  }

  KvDbDatabase* source = r->database_;
  KvDbCloneIdPair tablePair{source ? source->blockTableId() : KvDbObjectId(), KvDbObjectId()};
  const bool tableMapped = !tablePair.key.isNull() && map.lookup(tablePair) && tablePair.cloned;

  if (isReference(r->flags_) && !tableMapped) {
    const KvDbObjectPtr table = destination->blockTableId().openOrThrow(KvDb::openForReading);
    const KvDbObjectId existing = KvDbSymbolTable::cast(table.get())->fetchRecordId(r->fetchName());
    if (!existing.isNull() && existing.database() == destination) {
      KvDbCloneIdPair pair{self, existing};
      pair.ownerTranslated = true;
      pair.primary = primary;
      map.record(pair);
      return KvDbObjectPtr();
    }
  }

  const KvDbObjectPtr copy = copyForOtherDatabaseDefault(owner, map, primary);
  if (!copy) return copy;
  const KvDbBlockTableRecordPtr clone = KvDbBlockTableRecord::query(copy.get());
  if (!clone)
    kvrxThrowNotThatKindOfClass(copy->dynamicClass(), KvDbBlockTableRecord::staticClass());
  KvDbBlockTableRecordImpl* c = clone->blockImpl();
  if (isReference(c->flags_)) {
    if (!clone->isOpenForWrite()) clone->upgradeToWrite();
    clone->requireOpenForWrite();
    if (r->statusWord_ & KvDbBlockStatus::kUnloaded) {
      // An unloaded reference is not resolved again by loading: it keeps the state it had,
      // which the record's copied fields do not carry.
      c->flags_ = uint8_t((c->flags_ & ~0x20) | (r->flags_ & 0x20));
    } else {
      // A loaded one is resolved only once its own drawing resolves it.
      c->flags_ = uint8_t(c->flags_ & ~0x20);
      c->statusWord_ = uint16_t(c->statusWord_ & ~KvDbBlockStatus::kNoFurtherResolution);
    }
  }
  if (tableMapped) c->name_ = r->name_;
  return copy;
}

bool KvDbBlockTableRecordImpl::addCloneToTable(KvDbCloneIdPair& pair, KvDbSymbolTable* table,
                                               KvDbIdMapping& map, KvDbSymbolTableRecord* record) {
  const bool added = KvDbSymbolTableRecordImpl::addCloneToTable(pair, table, map, record);
  KvDbObjectPtr sourceObject;
  if (map.contextBlockId().isNull() ||
      pair.key.openCore(sourceObject, KvDb::openForReading, true) != eOk)
    return added;
  const KvDbBlockTableRecordPtr source = KvDbBlockTableRecord::query(sourceObject.get());
  if (!source || !isReference(source->blockImpl()->flags_) || pair.value.isNull()) return added;
  const KvDbObjectPtr xrefObject = map.contextBlockId().openOrThrow(KvDb::openForWriting);
  const KvDbBlockTableRecordPtr xref = KvDbBlockTableRecord::query(xrefObject.get());
  if (!xref)
    kvrxThrowNotThatKindOfClass(xrefObject->dynamicClass(), KvDbBlockTableRecord::staticClass());
  xref->addNestedXrefId(pair.value);
  return added;
}

bool KvDbBlockTableRecordImpl::composeXrefName(int32_t contextKind, int32_t mode,
                                               const KvString& baseName, int32_t number,
                                               const KvString& xrefName) {
  const bool overlaid = (flags_ & KvDbBlockFlags::kOverlaidReference) != 0;
  if (flags_ & KvDbBlockFlags::kExternalReference) {
    if (!overlaid) return false;
    if (mode != 1 && mode != 4 && mode != 5) return false;
  }
  const bool starred = !name_.isEmpty() && name_[0] == u'*';
  if (!(flags_ & KvDbBlockFlags::kAnonymous) && !starred) {
    if (overlaid && mode != 5) mode = 4;
    KvDbSymbolTableRecordImpl::composeXrefName(contextKind, mode, baseName, number, xrefName);
    fullName_ = name_;
    return true;
  }
  if (mode == 3 && contextKind == 4) {
    const KvString tail(u"|REF");
    if (name_.length() < tail.length() || name_.substring(name_.length() - tail.length()) != tail)
      name_ += tail;
  } else if (mode == 5) {
    const int32_t bar = name_.indexOf(u'|', 1);
    if (bar >= 1) name_ = name_.firstChars(bar);
  }
  fullName_ = name_;
  return true;
}
