// The audit of symbol tables and of what every record shares: entries, names and xref dependence.
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbAuditText.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDbObjectId.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbTemporaryMarks.h"
#include "KvError.h"
#include "KvSymbolNameCursor.h"

namespace {

constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToTrue = 561;
constexpr int32_t kMsgSetToNull = 562;
constexpr int32_t kMsgCreated = 564;
constexpr int32_t kMsgRemoved = 565;
constexpr int32_t kMsgEmptyName = 666;
constexpr int32_t kMsgNameCharacters = 667;
constexpr int32_t kMsgDuplicateName = 669;
constexpr int32_t kMsgXrefBlockRecord = 670;
constexpr int32_t kMsgNotDependentButId = 671;
constexpr int32_t kMsgDependentButId = 672;
constexpr int32_t kMsgNotDependentWithBar = 673;
constexpr int32_t kMsgDependentWithoutBar = 674;
constexpr int32_t kMsgBarInName = 678;
constexpr int32_t kMsgRemovedDependence = 679;
constexpr int32_t kMsgEntryObject = 735;
constexpr int32_t kMsgMultipleEntries = 737;

KvDbHostAppServices* hostOf(const KvDbObject* object) {
  KvDbDatabase* database = KvDbObjectImpl::of(object)->database_;
  return database ? database->hostServices() : nullptr;
}

// Opens for read; null when the id is null, does not open or raises on the way.
KvDbObjectPtr openQuietly(KvDbObjectId id) {
  KvDbObjectPtr object;
  if (id.isNull()) return object;
  try {
    if (id.openCore(object, KvDb::openForReading) != eOk) object = nullptr;
  } catch (const KvError&) {
    object = nullptr;
  }
  return object;
}

KvDbBlockTableRecordPtr openBlock(KvDbObjectId id) {
  const KvDbObjectPtr object = openQuietly(id);
  return object ? KvDbBlockTableRecord::query(object.get()) : KvDbBlockTableRecordPtr();
}

// The live block of the name in the database's block table, or null.
KvDbBlockTableRecordPtr liveBlockNamed(KvDbDatabase* database, const KvString& name) {
  if (!database) return nullptr;
  const KvDbObjectPtr object = openQuietly(database->blockTableId());
  const KvDbSymbolTablePtr table = object ? KvDbSymbolTable::query(object.get()) : nullptr;
  if (!table) return nullptr;
  return openBlock(table->fetchRecordId(name));
}

bool isXrefBlock(const KvDbBlockTableRecord* block) {
  return block->isExternalReference() || block->isOverlaidReference();
}

// The name the audit gives a record: the host's text, "_" and the record's handle in hexadecimal
// digits (no parentheses: the name is to stay one a reader takes).
KvString generatedNameFor(KvDbObjectId id, KvDbHostAppServices* host) {
  if (id.isNull()) return kvdbAuditGeneratedNameForId(id, host);
  return kvdbAuditGeneratedName(host) + u"_" + id.handleValue().toHexText();
}

// The repairs of the record checks need the record writable, and record undo.
void makeWritable(KvDbObject* record) {
  if (!record->isOpenForWrite()) record->upgradeToWrite();
  record->requireOpenForWrite();
}

}  // namespace

// --- table --------------------------------------------------------------------------------------

void KvDbSymbolTableImpl::dropItem(int32_t item) {
  if (item < 0 || size_t(item) >= items_.size()) return;
  items_[size_t(item)] = KvDbObjectId();
  std::erase(index_, item);
  sorted_.noteChange();
}

void KvDbSymbolTableImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbObjectImpl::audit(self, info);
  const bool fixing = info.isFixing();
  KvDbAuditText invalidText, tableDescription;
  auto invalid = [&]() -> const KvString& {
    return invalidText.get([&] { return kvdbMessageText(self, kMsgInvalid); });
  };
  auto tableText = [&]() -> const KvString& {
    return tableDescription.get([&] { return kvdbObjectDescription(self); });
  };
  KvDbHostAppServices* host = hostOf(self);
  int32_t errors = 0;
  const int32_t countedBefore = info.numErrors();

  {
    KvDbTemporaryMarks visited;
    // Repairs of the record checks never add items; the size is read at every step all the same.
    for (size_t i = 0; i < items_.size(); ++i) {
      const KvDbObjectId id = items_[i];
      if (id.isNull() || id.objectErased()) continue;
      KvDbStub* stub = id.stub();
      if (!visited.mark(stub)) {
        ++errors;
        const KvString handle = id.handleText();
        info.printErrorText(tableText(), kvdbMessageText(self, kMsgMultipleEntries, handle.c_str()),
                            invalid(), kvdbMessageText(self, kMsgRemoved));
        if (fixing) dropItem(int32_t(i));
        continue;
      }
      const KvDbObjectPtr object = openQuietly(id);
      const KvDbSymbolTableRecordPtr record =
          object ? KvDbSymbolTableRecord::query(object.get()) : KvDbSymbolTableRecordPtr();
      if (!record || !acceptsRecordClass(object->dynamicClass())) {
        ++errors;
        const KvString shown = object ? kvdbObjectDescription(object.get()) : id.handleText();
        info.printErrorText(tableText(), kvdbMessageText(self, kMsgEntryObject, shown.c_str()),
                            invalid(), kvdbMessageText(self, kMsgRemoved));
        if (fixing) dropItem(int32_t(i));
      }
      if (!record) continue;
      KvDbSymbolTableRecordImpl* r = record->recordImpl();
      r->auditXrefDependence(record.get(), info);
      r->auditName(record.get(), info);
    }
  }
  if (fixing && info.numErrors() > countedBefore) sorted_ = false;

  if (needsUniqueName(nullptr)) {
    sortIfNeeded();
    // Renames mark the index unsorted; the walk keeps the order it started with.
    const std::vector<int32_t> order = index_;
    KvDbObjectPtr previous;
    int32_t previousItem = -1;
    KvString previousName;
    for (const int32_t item : order) {
      if (item < 0 || size_t(item) >= items_.size()) continue;
      const KvDbObjectPtr object = openQuietly(items_[size_t(item)]);
      const KvDbSymbolTableRecordPtr record =
          object ? KvDbSymbolTableRecord::query(object.get()) : KvDbSymbolTableRecordPtr();
      if (!record) continue;
      // An id listed twice is the entry pass's finding, not a second record of the name.
      if (previous && previous->id() == record->id()) continue;
      bool unique = true;
      try {
        unique = needsUniqueName(object.get());
      } catch (const KvError&) {
        // A record of a class the table does not take was reported by the entry pass.
        unique = false;
      }
      if (!unique) continue;
      const KvString name = record->recordImpl()->fetchName();
      const bool duplicate = previous && !name.isEmpty() && name[0] != u'*' &&
                             kvdbCompareRecordNames(name, previousName) == 0;
      if (!duplicate) {
        previous = object;
        previousItem = item;
        previousName = name;
        continue;
      }
      // The record added later gives way; the earlier one stays the one compared with.
      KvDbObjectPtr renamed = object;
      if (item < previousItem) {
        renamed = previous;
        previous = object;
        previousItem = item;
        previousName = name;
      }
      ++errors;
      const KvString newName = generatedNameFor(renamed->id(), host);
      const KvString oldName = KvDbSymbolTableRecordImpl::of(renamed.get())->fetchName();
      info.printErrorText(kvdbObjectDescription(renamed.get()),
                          kvdbMessageText(self, kMsgDuplicateName, oldName.c_str()), invalid(),
                          newName);
      if (!fixing) continue;
      makeWritable(renamed.get());
      KvDbSymbolTableRecordImpl::of(renamed.get())->storeAuditedName(newName);
      sorted_ = false;
    }
  }

  if (errors > 0) {
    info.addErrorsFound(errors);
    if (fixing) info.addErrorsFixed(errors);
  }
}

// --- record checks ------------------------------------------------------------------------------

void KvDbSymbolTableRecordImpl::auditName(KvDbObject* self, KvAuditInfo& info) {
  const KvString name = fetchName();
  int32_t message = kMsgEmptyName;
  int32_t at = -1;
  if (!name.isEmpty()) {
    try {
      at = findInvalidNameChar(name, false);
    } catch (const KvError&) {
      // Longer than any name may be: no reader takes it.
      at = KvSymbolNameCursor::kMaxLength;
    }
    if (at < 0) return;
    message = kMsgNameCharacters;
  }
  KvString replacement = generatedNameFor(id_, hostOf(self));
  if (!name.isEmpty()) {
    // A record of an external reference keeps its prefix when the fault lies behind it.
    const int32_t bar = name.indexOf(u'|');
    if (bar > 0 && at >= bar && replacement.indexOf(u'|') < 0)
      replacement = name.substring(0, bar + 1) + replacement;
  }
  info.addErrorsFound(1);
  info.printErrorText(kvdbObjectDescription(self), kvdbMessageText(self, message),
                      kvdbMessageText(self, kMsgInvalid), replacement);
  if (!info.isFixing()) return;
  makeWritable(self);
  storeAuditedName(replacement);
  markOwnerUnsorted();
  info.addErrorsFixed(1);
}

void KvDbSymbolTableRecordImpl::auditXrefDependence(KvDbObject* self, KvAuditInfo& info) {
  using namespace KvDbRecordFlags;
  const bool fixing = info.isFixing();
  KvDbAuditText recordText, invalid;
  const KvString name = fetchName();
  const int32_t bar = name.indexOf(u'|');
  const KvString prefix = bar >= 1 ? name.substring(0, bar) : KvString();
  // One error for the situation met (a dependence on a block id that does not open, or a record
  // not dependent that has an id or a bar), one more for each rename; not one per line printed.
  int32_t errors = 0;
  auto report = [&](const KvString& value, const KvString& repair) {
    info.printErrorText(recordText.get([&] { return kvdbObjectDescription(self); }), value,
                        invalid.get([&] { return kvdbMessageText(self, kMsgInvalid); }), repair);
  };
  enum class Then { kNothing, kBarRename, kMissingBar } then = Then::kNothing;
  KvDbBlockTableRecordPtr block;

  bool removedDependence = false;
  if (flags_ & kXrefDependent) {
    block = openBlock(xrefBlockId_);
    if (!block) errors = 1;
    if (!block && bar >= 1) {
      const KvDbBlockTableRecordPtr found = liveBlockNamed(database_, prefix);
      if (found && found->isExternalReference() && !found->fetchPathName().isEmpty()) {
        const KvString foundName = found->fetchName();
        report(kvdbMessageText(self, kMsgDependentButId, foundName.c_str()),
               kvdbMessageText(self, kMsgCreated));
        if (fixing) {
          makeWritable(self);
          xrefBlockId_ = found->id();
        }
        block = found;
      }
    }
    if (!block || !isXrefBlock(block.get()) || block->fetchPathName().isEmpty()) {
      const KvString handle = xrefBlockId_.handleText();
      report(kvdbMessageText(self, kMsgXrefBlockRecord, handle.c_str()),
             kvdbMessageText(self, kMsgRemovedDependence));
      if (fixing) {
        makeWritable(self);
        flags_ &= uint8_t(~(kXrefDependent | kXrefResolved));
        xrefBlockId_ = KvDbObjectId();
      }
      block = nullptr;
      removedDependence = true;
      then = Then::kBarRename;
    } else {
      then = Then::kMissingBar;
    }
  } else if (!xrefBlockId_.isNull()) {
    errors = 1;
    block = openBlock(xrefBlockId_);
    if (block && bar >= 1 && block->fetchName().compareCodeUnits(prefix) == 0) {
      const KvString shown = kvdbObjectDescription(block.get());
      report(kvdbMessageText(self, kMsgNotDependentWithBar, shown.c_str()),
             kvdbMessageText(self, kMsgSetToTrue));
      if (fixing) {
        makeWritable(self);
        flags_ |= kXrefDependent;
      }
      then = Then::kMissingBar;
    } else {
      const KvString handle = xrefBlockId_.handleText();
      report(kvdbMessageText(self, kMsgNotDependentButId, handle.c_str()),
             kvdbMessageText(self, kMsgSetToNull));
      if (fixing) {
        makeWritable(self);
        xrefBlockId_ = KvDbObjectId();
      }
      block = nullptr;
      then = Then::kBarRename;
    }
  } else if (bar > 0) {
    errors = 1;
    // A block of the prefix that is no external reference is taken as no block: the bar goes.
    const KvDbBlockTableRecordPtr found = liveBlockNamed(database_, prefix);
    if (found && isXrefBlock(found.get())) {
      const KvString shown = kvdbObjectDescription(found.get());
      report(kvdbMessageText(self, kMsgNotDependentWithBar, shown.c_str()),
             kvdbMessageText(self, kMsgSetToTrue));
      if (fixing) {
        makeWritable(self);
        flags_ |= kXrefDependent;
        if (KvDbSymbolTableRecordImpl::of(found.get())->flags_ & kXrefResolved)
          flags_ |= kXrefResolved;
        else
          flags_ &= uint8_t(~kXrefResolved);
        xrefBlockId_ = found->id();
      }
      block = found;
      then = Then::kMissingBar;
    } else {
      then = Then::kBarRename;
    }
  }

  if (then == Then::kBarRename && bar > 0) {
    const KvString generated = generatedNameFor(id_, hostOf(self));
    ++errors;
    report(kvdbMessageText(self, kMsgBarInName), generated);
    if (fixing) {
      makeWritable(self);
      storeAuditedName(generated);
      markOwnerUnsorted();
    }
  } else if (then == Then::kMissingBar && bar < 0 && block && !name.isEmpty()) {
    const KvString expected = block->fetchName() + u"|" + name;
    ++errors;
    report(kvdbMessageText(self, kMsgDependentWithoutBar, name.c_str()), expected);
    if (fixing) {
      makeWritable(self);
      storeAuditedName(expected);
      markOwnerUnsorted();
    }
  }

  // A dependence removed from a block that opens but is no external reference would count
  // nothing when no rename follows; a repair made and reported is counted all the same.
  if (removedDependence && errors == 0) errors = 1;
  if (errors > 0) {
    info.addErrorsFound(errors);
    if (fixing) info.addErrorsFixed(errors);
  }
}
