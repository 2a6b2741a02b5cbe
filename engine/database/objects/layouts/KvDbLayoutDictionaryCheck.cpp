#include "KvDbLayoutDictionaryCheck.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseDictionaries.h"
#include "KvDbDictionary.h"
#include "KvDbHeaderValueAudit.h"
#include "KvDbLayout.h"
#include "KvDbLayoutOperations.h"
#include "KvDbMessageText.h"
#include "KvDbSymbolTable.h"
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

constexpr int32_t kMsgLayoutName = 497;
constexpr int32_t kMsgCreated = 564;

// A paper-space block record: the database's own, or one named "*Paper_Space" with whatever
// follows (ignoring case), as the other layouts' blocks are named.
bool isPaperSpaceBlock(const KvDbBlockTableRecord* block, KvDbObjectId paperSpace) {
  if (block->id() == paperSpace) return true;
  const KvString name = block->fetchName();
  static constexpr KvChar kPrefix[] = u"*Paper_Space";
  const int32_t length = int32_t(std::char_traits<KvChar>::length(kPrefix));
  return name.length() >= length && name.substring(0, length).compareIgnoringCase(kPrefix) == 0;
}

// Every paper-space block record must belong to a layout of the dictionary that names it back:
// a reader of the file finds the paper spaces through the layouts, and one without a layout is
// a block that nothing shows, which other readers throw away. Each one is an error, reported
// with the block; when fixing, a layout is made for it, named "Layout%d" from the layout count
// up to the first free name, and it takes the viewports the block holds.
int32_t auditPaperSpaceLayouts(KvDbDatabase* database, KvAuditInfo& info, bool fixing,
                               KvDbObjectId layoutsId,
                               const std::unordered_set<const KvDbStub*>& reported) {
  std::vector<KvDbObjectId> orphans;
  std::vector<KvString> descriptions;
  {
    const KvDbDictionaryPtr layouts = KvDbDictionary::cast(layoutsId.openOrThrow().get());
    const KvSmartPtr<KvDbSymbolTable> table =
        KvDbSymbolTable::cast(database->blockTableId().openOrThrow().get());
    const KvDbObjectId modelSpace = database->modelSpaceBlockId();
    const KvDbObjectId paperSpace = database->paperSpaceBlockId();
    for (auto it = table->newIterator(true, true); !it->done(); it->step(true, true)) {
      if (it->recordId() == modelSpace) continue;
      const KvSmartPtr<KvDbBlockTableRecord> block =
          KvDbBlockTableRecord::query(openOrNull(it->recordId()).get());
      if (!block || !isPaperSpaceBlock(block.get(), paperSpace)) continue;
      const KvDbObjectId layoutId = block->owningLayoutId();
      if (reported.count(layoutId.stub()) != 0) continue;
      const KvSmartPtr<KvDbLayout> layout = KvDbLayout::query(openOrNull(layoutId).get());
      if (layout && layouts->hasId(layoutId) && layout->spaceBlockId() == block->id()) continue;
      orphans.push_back(block->id());
      descriptions.push_back(kvdbObjectDescription(block.get()));
    }
  }
  const KvString invalid = kvdbDatabaseMessageText(database, M::kInvalid);
  const KvString created = kvdbDatabaseMessageText(database, kMsgCreated);
  for (size_t i = 0; i < orphans.size(); ++i) {
    info.printErrorText(descriptions[i], KvString(u"Paper Space has no Layout"), invalid, created);
    if (!fixing) continue;
    const KvDbLayoutPtr layout = kvdbNewLayoutForBlock(
        database, kvdbDatabaseMessageText(database, kMsgLayoutName, kvdbLayoutCount(database)),
        orphans[i]);
    layout->rebuildViewportListsFromBlock();
  }
  return int32_t(orphans.size());
}

}  // namespace

int32_t kvdbAuditLayoutDictionary(KvDbDatabase* database, KvAuditInfo& info, bool fixing) {
  // A named objects dictionary that does not open, or is of another class, was reported
  // before this step, and mended when fixing.
  const KvDbDictionaryPtr named = KvDbDictionary::castByBuiltinClass(
      openOrNull(database->namedObjectsDictionaryId()).get());
  if (!named) return 0;
  const KvDbObjectId layoutsId = named->idFor(KvString(KvDbWellKnownDictionaries::kLayout.key));
  if (layoutsId.isNull()) return 0;
  // Closed before the paper-space check, which may add layouts to it.
  KvDbDictionaryPtr layouts =
      KvDbDictionary::cast(layoutsId.openOrThrow(KvDb::openForWriting).get());
  // Repairs remove entries, so the walk goes over the ids as they were at the start.
  std::vector<KvDbObjectId> entries;
  for (KvSmartPtr<KvDbDictionaryIterator> it = layouts->createIterator(); !it->atEnd();
       it->advance())
    entries.push_back(it->id());

  const KvString dictionaryText =
      kvdbDatabaseMessageText(database, M::kDictionaryName, KvDbWellKnownDictionaries::kLayout.key);
  const KvString invalid = kvdbDatabaseMessageText(database, M::kInvalid);
  const KvString removed = kvdbDatabaseMessageText(database, M::kRemoved);
  const KvString repaired = kvdbDatabaseMessageText(database, M::kRepaired);
  int32_t errors = 0;
  std::unordered_set<const KvDbStub*> reported;
  for (const KvDbObjectId entry : entries) {
    const KvString entryHandle = entry.handleText();
    const KvSmartPtr<KvDbLayout> layout = KvDbLayout::query(openOrNull(entry).get());
    if (!layout) {
      ++errors;
      reported.insert(entry.stub());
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
      reported.insert(entry.stub());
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
    reported.insert(entry.stub());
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
  layouts = nullptr;
  // Without fixing, a block whose layout was reported above is that finding, not a second one.
  if (fixing) reported.clear();
  return errors + auditPaperSpaceLayouts(database, info, fixing, layoutsId, reported);
}
