#include "KvDbLayoutDictionaryCheck.h"

#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbHeaderValueAudit.h"
#include "KvDbLayout.h"
#include "KvDbMessageText.h"
#include "KvError.h"

namespace {

namespace M = KvDbAuditMsg;

// The object at the id when it opens, null when it does not (erased, unloadable or failing).
KvDbObjectPtr openOrNull(KvDbObjectId id) {
  if (id.isNull()) return nullptr;
  try {
    return id.open(KvDb::openForReading);
  } catch (const KvError&) {
    return nullptr;
  }
}

}  // namespace

int32_t kvdbAuditLayoutDictionary(KvDbDatabase* database, KvAuditInfo& info, bool fixing) {
  const KvDbDictionaryPtr named = KvDbDictionary::cast(
      database->namedObjectsDictionaryId().openOrThrow(KvDb::openForReading).get());
  const KvDbObjectId layoutsId = named->idFor(KvString(u"ACAD_LAYOUT"));
  if (layoutsId.isNull()) return 0;
  const KvDbDictionaryPtr layouts =
      KvDbDictionary::cast(layoutsId.openOrThrow(KvDb::openForWriting).get());
  // Repairs remove entries, so the walk goes over the ids as they were at the start.
  std::vector<KvDbObjectId> entries;
  for (KvSmartPtr<KvDbDictionaryIterator> it = layouts->createIterator(); !it->atEnd();
       it->advance())
    entries.push_back(it->id());

  const KvString dictionaryText =
      kvdbDatabaseMessageText(database, M::kDictionaryName, u"ACAD_LAYOUT");
  const KvString invalid = kvdbDatabaseMessageText(database, M::kInvalid);
  const KvString removed = kvdbDatabaseMessageText(database, M::kRemoved);
  const KvString repaired = kvdbDatabaseMessageText(database, M::kRepaired);
  int32_t errors = 0;
  for (const KvDbObjectId entry : entries) {
    const KvString entryHandle = entry.handleText();
    const KvSmartPtr<KvDbLayout> layout = KvDbLayout::query(openOrNull(entry).get());
    if (!layout) {
      ++errors;
      info.printErrorText(dictionaryText,
                          kvdbDatabaseMessageText(database, M::kLayoutId, entryHandle.c_str()),
                          invalid, removed);
      if (fixing) layouts->removeId(entry);
      continue;
    }
    const KvDbObjectId blockId = layout->spaceBlockId();
    const KvSmartPtr<KvDbBlockTableRecord> block =
        KvDbBlockTableRecord::query(openOrNull(blockId).get());
    if (!block) {
      ++errors;
      info.printErrorText(
          dictionaryText,
          kvdbDatabaseMessageText(database, M::kLayoutInvalidBlock, entryHandle.c_str()), invalid,
          removed);
      if (fixing) layouts->removeId(entry);
      continue;
    }
    const KvDbObjectId pointedAt = block->owningLayoutId();
    if (pointedAt == entry) continue;
    ++errors;
    const bool otherLayout = !pointedAt.isNull() && layouts->hasId(pointedAt) &&
                             KvDbLayout::query(openOrNull(pointedAt).get());
    info.printErrorText(dictionaryText,
                        kvdbDatabaseMessageText(database, M::kLayoutNotPointedBack,
                                                entryHandle.c_str(), blockId.handleText().c_str()),
                        invalid, otherLayout ? removed : repaired);
    if (!fixing) continue;
    if (otherLayout) {
      layouts->removeId(entry);
    } else {
      block->upgradeToWrite();
      block->putLayoutId(entry);
    }
  }
  return errors;
}
