#include "KvDbLayoutOperations.h"

#include <algorithm>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseUndo.h"
#include "KvDbDefaultLayouts.h"
#include "KvDbDictionary.h"
#include "KvDbHostAppServices.h"
#include "KvDbLayoutImpl.h"
#include "KvDbLayoutManager.h"
#include "KvDbLayoutServices.h"
#include "KvDbLayoutSwitch.h"
#include "KvDbMessageText.h"
#include "KvDbPlotSettingsValidator.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

constexpr int32_t kMsgLayoutName = 497;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgRemoved = 565;
// Files read from DXF (KvDbDatabase::readFormat).
constexpr int32_t kReadFromDxf = 1;

KvDbLayoutImpl* implOf(const KvDbLayout* layout) { return KvDbLayoutImpl::of(layout); }

int16_t withBit(int16_t flags, int16_t bit, bool on) {
  return on ? int16_t(flags | bit) : int16_t(flags & ~bit);
}

KvSmartPtr<KvDbDictionary> openLayoutDictionary(KvDbDatabase* database, KvDb::OpenMode mode) {
  return KvDbDictionary::cast(database->layoutDictionaryId(true).openOrThrow(mode).get());
}

// Tells the host that a layout's block link names another kind of object.
void reportBadBlockLink(KvDbDatabase* database, KvDbLayout* layout, KvDbObjectId blockId,
                        KvDbAuditInfo* audit) {
  const KvString item =
      KvString(u"Layout ") + layout->nameText() + KvString(u" block ") + blockId.handleText();
  const KvString invalid = kvdbDatabaseMessageText(database, kMsgInvalid);
  const KvString removed = kvdbDatabaseMessageText(database, kMsgRemoved);
  if (audit) {
    audit->printError(layout, item, invalid, removed);
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
  } else if (KvDbHostAppServices* host = database->hostServices()) {
    host->reportWarningText(item + KvString(u": ") + invalid + KvString(u", ") + removed);
  }
}

// The layouts of the database's new default objects.
class KvDbDefaultLayoutsMaker : public KvDbDefaultLayouts {
  KV_RX_DECLARE_MEMBERS(KvDbDefaultLayoutsMaker)
 public:
  void createModelLayout(KvDbDatabase* database, KvDbObjectId block) override {
    kvdbCreateModelLayout(database, block);
  }
  void createPaperLayout(KvDbDatabase* database, KvDbObjectId block, int32_t number) override {
    kvdbCreatePaperLayout(database, block, number);
  }
};

// The host's validator, whose lists live as long as the host; a fresh one without a host.
KvDbPlotSettingsValidatorPtr validatorFor(KvDbDatabase* database) {
  if (KvDbHostAppServices* host = database->hostServices())
    if (const KvDbPlotSettingsValidatorPtr validator =
            KvDbPlotSettingsValidator::query(host->plotSettingsValidator()))
      return validator;
  return KvDbPlotSettingsValidator::cast(KvDbPlotSettingsValidator::pseudoConstructor().get());
}

KvRxObjectPtr constructMaker() { return KvRxObjectImpl<KvDbDefaultLayoutsMaker>::createObject(); }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbDefaultLayoutsMaker, KvRxObject, &constructMaker)

void kvdbRegisterDefaultLayoutsMaker() { KvDbDefaultLayoutsMaker::registerClass(); }
void kvdbUnregisterDefaultLayoutsMaker() { KvDbDefaultLayoutsMaker::unregisterClass(); }

KvDbLayoutPtr kvdbNewLayoutForBlock(KvDbDatabase* database, const KvString& name,
                                    KvDbObjectId blockId) {
  const KvDbLayoutPtr layout = KvDbLayout::createInstance();
  if (!kvdbIsValidLayoutName(name, database)) kvThrowError(eRenameInvalidLayoutName);
  layout->putLayoutName(name);
  if (database->fetchMEASUREMENT() == 1) {
    validatorFor(database)->changePaperUnits(layout.get(), KvDbPlotSettings::kMillimeters);
  }
  layout->addToLayoutDictionary(database, blockId);
  if (const KvDbLayoutManagerPtr manager = kvdbLayoutManagerOf(database))
    manager->broadcastLayoutCreated(name, layout->id());
  return layout;
}

KvDbLayoutPtr kvdbCreateModelLayout(KvDbDatabase* database, KvDbObjectId modelSpaceBlock) {
  const KvDbLayoutPtr layout = kvdbNewLayoutForBlock(database, KvString(u"Model"), modelSpaceBlock);
  layout->putTabOrder(0);
  layout->putModelLayout(true);
  const KvDbPlotSettingsValidatorPtr validator = validatorFor(database);
  validator->changeStandardScaleType(layout.get(), KvDbPlotSettings::kScaleToFit);
  validator->changePlotType(layout.get(), KvDbPlotSettings::kDisplay);
  validator->changeDevice(layout.get(), KvString(u"None"), KvString());
  KvDbLayoutImpl* impl = implOf(layout.get());
  impl->limMax = database->fetchLIMMAX();
  impl->insertionBase = database->fetchINSBASE();
  impl->extMin = database->fetchEXTMIN();
  impl->extMax = database->fetchEXTMAX();
  impl->layoutControlFlags = withBit(impl->layoutControlFlags, KvDbLayoutControlFlags::kLimCheck,
                                     database->fetchLIMCHECK());
  return layout;
}

KvDbLayoutPtr kvdbCreatePaperLayout(KvDbDatabase* database, KvDbObjectId blockId, int32_t number) {
  const KvString name = kvdbDatabaseMessageText(database, kMsgLayoutName, number);
  const KvDbLayoutPtr layout = kvdbNewLayoutForBlock(database, name, blockId);
  layout->putTabOrder(int16_t(number));
  if (number == 1) {
    KvDbLayoutImpl* impl = implOf(layout.get());
    impl->limMax = database->fetchPLIMMAX();
    impl->extMin = database->fetchPEXTMIN();
    impl->extMax = database->fetchPEXTMAX();
    impl->insertionBase = database->fetchPINSBASE();
    impl->layoutControlFlags = withBit(impl->layoutControlFlags, KvDbLayoutControlFlags::kPsltscale,
                                       database->fetchPSLTSCALE());
    impl->layoutControlFlags = withBit(impl->layoutControlFlags, KvDbLayoutControlFlags::kLimCheck,
                                       database->fetchPLIMCHECK());
  }
  return layout;
}

KvDbObjectId kvdbLayoutIdByName(KvDbDatabase* database, const KvString& name) {
  return openLayoutDictionary(database, KvDb::openForReading)->idFor(name);
}

int32_t kvdbLayoutCount(KvDbDatabase* database) {
  return openLayoutDictionary(database, KvDb::openForReading)->entryCount();
}

void kvdbFixLayoutsAfterLoad(KvDbDatabase* database, KvDbAuditInfo* audit) {
  const KvSmartPtr<KvDbDictionary> dictionary =
      openLayoutDictionary(database, KvDb::openForWriting);
  // A Release 12 DWG file's viewports are built as a Release 12 DXF file's are: they carry their
  // numbers and status, and no VX record of the database names them.
  const bool fromDxf =
      database->readFormat() == kReadFromDxf || database->fileVersion() <= KvDb::kDwgAC1009;
  const KvDbObjectId modelBlock = database->modelSpaceBlockId();
  const KvDbObjectId paperBlock = database->paperSpaceBlockId();
  bool modelSeen = false;
  bool paperSeen = false;
  std::vector<KvDbLayoutPtr> layouts;
  layouts.reserve(size_t(dictionary->entryCount()));
  // Entries are collected first: removing one while walking would move the walk.
  std::vector<KvDbObjectId> entries;
  for (auto it = dictionary->createIterator(0); !it->atEnd(); it->advance())
    entries.push_back(it->id());
  for (const KvDbObjectId& entryId : entries) {
    const KvDbObjectPtr entry = entryId.open(KvDb::openForWriting);
    const KvDbLayoutPtr layout = KvDbLayout::query(entry.get());
    if (!layout) {
      dictionary->removeId(entryId);
      continue;
    }
    KvDbLayoutImpl* impl = implOf(layout.get());
    const KvDbObjectId blockId = impl->blockTableRecordId;
    // Counted before the block is opened: a layout of an erased space block still stands for it,
    // so no layout is made for a block that is gone.
    if (blockId == modelBlock)
      modelSeen = true;
    else if (blockId == paperBlock)
      paperSeen = true;
    KvDbObjectPtr blockObject;
    if (!blockId.isNull()) blockId.openCore(blockObject, KvDb::openForWriting);
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(blockObject.get());
    if (!block) {
      // A link to another kind of object is reported and the layout dropped, rather than
      // stopping the repair and with it the whole read for one damaged link.
      if (blockObject) reportBadBlockLink(database, layout.get(), blockId, audit);
      layout->setErased(true);
      continue;
    }
    if (block->owningLayoutId() != layout->id()) block->putLayoutId(layout->id());
    if (fromDxf) layout->rebuildViewportListsFromBlock();
    layouts.push_back(layout);
  }
  // A drawing without a space block has nothing for a layout of that space to describe.
  if (!modelSeen && !modelBlock.isNull())
    layouts.push_back(kvdbCreateModelLayout(database, modelBlock));
  if (!paperSeen && !paperBlock.isNull()) {
    const KvDbLayoutPtr layout = kvdbCreatePaperLayout(database, paperBlock, 1);
    if (fromDxf)
      layout->rebuildViewportListsFromBlock();
    else if (database->fileVersion() <= KvDb::kDwgAC1015)
      layout->rebuildViewportListsFromVxTable(database);
    layouts.push_back(layout);
  }
  // Stable, so layouts that share a tab order keep their key order whatever their number.
  std::stable_sort(layouts.begin(), layouts.end(),
                   [](const KvDbLayoutPtr& a, const KvDbLayoutPtr& b) {
                     return implOf(a.get())->tabOrder < implOf(b.get())->tabOrder;
                   });
  // Renumbered in place: neither undo nor a modification belongs to a repair after reading.
  int32_t order = 0;
  for (const KvDbLayoutPtr& layout : layouts)
    implOf(layout.get())->tabOrder = order++;
}

// ---- the database's layout operations ------------------------------------------------------------

namespace {

KvDbObjectId blockLayout(KvDbObjectId blockId) {
  return KvSmartPtr<KvDbBlockTableRecord>::fromObject(
             blockId.openOrThrow(KvDb::openForReading).get())
      ->owningLayoutId();
}

// The ids of the layout dictionary in the order the entries were added.
std::vector<std::pair<KvString, KvDbObjectId>> layoutsInStoredOrder(KvDbDatabase* database) {
  const KvSmartPtr<KvDbDictionary> dictionary =
      openLayoutDictionary(database, KvDb::openForReading);
  std::vector<std::pair<KvString, KvDbObjectId>> entries;
  for (auto it = dictionary->createIterator(1); !it->atEnd(); it->advance())
    entries.emplace_back(it->key(), it->id());
  return entries;
}

void eraseLayoutNamed(KvDbDatabase* database, const KvString& name) {
  const KvDbObjectId layoutId = kvdbLayoutIdByName(database, name);
  if (layoutId.isNull() || layoutId.objectErased()) kvThrowError(eInvalidKey);
  kvdbBroadcastLayoutEvent(
      database, [&](KvDbLayoutManagerReactor& r) { r.onLayoutToBeErased(name, layoutId); });
  const auto abort = [&](KvResult code) {
    kvdbBroadcastLayoutEvent(
        database, [&](KvDbLayoutManagerReactor& r) { r.onLayoutEraseAborted(name, layoutId); });
    kvThrowError(code);
  };
  KvDbObjectId blockId;
  {
    const KvDbLayoutPtr layout = KvDbLayout::cast(layoutId.openOrThrow(KvDb::openForReading).get());
    blockId = layout->spaceBlockId();
  }
  const KvDbObjectId modelBlock = database->modelSpaceBlockId();
  if (blockId == modelBlock) abort(eDelIsModelSpace);

  bool announce = false;
  bool recordAfter = false;
  if (blockId == database->paperSpaceBlockId()) {
    const KvDbObjectId modelLayout = blockLayout(modelBlock);
    KvDbObjectId candidate;
    for (const auto& entry : layoutsInStoredOrder(database))
      if (entry.second != modelLayout && entry.second != layoutId) candidate = entry.second;
    if (candidate.isNull()) abort(eDelLastLayout);
    if (database->fetchTILEMODE()) {
      // Model space stays current; the candidate's block takes the paper-space slot. The swap
      // goes through the block table opened for write, so undo gives it back.
      const KvDbLayoutPtr next = KvDbLayout::cast(candidate.openOrThrow(KvDb::openForReading).get());
      next->layoutImpl()->syncViewportLists();
      if (next->spaceBlockId() != database->paperSpaceBlockId()) {
        // Undo replays the record as a switch to the model layout (current already) that gives
        // the paper-space slot back to the block recorded.
        database->requireOpenForWrite(false, true);
        kvdbRecordLayoutSwitch(database, modelLayout, database->paperSpaceBlockId());
        const KvSmartPtr<KvDbBlockTable> table = KvDbBlockTable::query(
            database->blockTableId().openOrThrow(KvDb::openForWriting).get());
        if (!table) kvThrowError(eNotThatKindOfClass);
        kvdbActivatePaperSpaceBlock(table.get(), next->spaceBlockId());
        next->layoutImpl()->activate(next.get());
      }
      announce = true;
    } else {
      const KvDbObjectId current = database->currentSpaceLayoutId();
      if (current != candidate) {
        kvdbRecordLayoutPair(database, true, current, candidate);
        kvdbSwitchLayout(database, candidate, current);
        recordAfter = true;
      }
      announce = true;
    }
  }

  int32_t tabOrder = 0;
  {
    const KvSmartPtr<KvDbBlockTableRecord> block = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        blockId.openOrThrow(KvDb::openForWriting).get());
    const KvDbLayoutPtr layout =
        KvDbLayout::cast(layoutId.openOrThrow(KvDb::openForWriting).get());
    tabOrder = layout->fetchTabOrder();
    layout->setErased(true);
    block->setErased(true);
  }
  for (const auto& entry : layoutsInStoredOrder(database)) {
    const KvDbLayoutPtr other = KvDbLayout::query(entry.second.openOrThrow(KvDb::openForReading).get());
    if (!other || other->fetchTabOrder() <= tabOrder) continue;
    other->upgradeToWrite();
    other->putTabOrder(int16_t(other->fetchTabOrder() - 1));
  }
  if (announce) {
    const KvDbObjectId current = database->currentSpaceLayoutId();
    if (recordAfter) kvdbRecordLayoutPair(database, false, layoutId, current);
    const KvString currentName =
        KvDbLayout::cast(current.openOrThrow(KvDb::openForReading).get())->nameText();
    kvdbBroadcastLayoutEvent(database, [&](KvDbLayoutManagerReactor& r) {
      r.onLayoutActivated(currentName, current);
    });
  }
  kvdbBroadcastLayoutEvent(
      database, [&](KvDbLayoutManagerReactor& r) { r.onLayoutErased(name, layoutId); });
}

class KvDbDatabaseLayoutOperations : public KvDbLayoutServices {
 public:
  void activateLayout(KvDbDatabase* database, KvDbObjectId layoutId) override {
    kvdbActivateLayout(database, layoutId);
  }

  KvString activeLayoutName(KvDbDatabase* database, bool includeModel) override {
    const KvDbObjectId block =
        includeModel ? database->currentSpaceBlockId() : database->paperSpaceBlockId();
    const KvDbObjectId layoutId = blockLayout(block);
    for (const auto& entry : layoutsInStoredOrder(database))
      if (entry.second == layoutId) return entry.first;
    return KvString();
  }

  KvDbObjectId layoutIdByName(KvDbDatabase* database, const KvString& name) override {
    return kvdbLayoutIdByName(database, name);
  }

  void eraseLayout(KvDbDatabase* database, const KvString& name) override {
    eraseLayoutNamed(database, name);
  }

  KvDbObjectId addLayout(KvDbDatabase* database, const KvString& name,
                         KvDbObjectId* blockId) override {
    const KvSmartPtr<KvDbSymbolTable> table = KvSmartPtr<KvDbSymbolTable>::fromObject(
        database->blockTableId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"*Paper_Space"));
    const KvDbObjectId newBlock = table->addRecord(block.get());
    const KvDbLayoutPtr layout = kvdbNewLayoutForBlock(database, name, newBlock);
    if (blockId) *blockId = newBlock;
    return layout->id();
  }

  int32_t layoutCount(KvDbDatabase* database) override { return kvdbLayoutCount(database); }

  void announceLayoutActivated(KvDbDatabase* database, KvDbObjectId layoutId) override {
    KvDbObjectPtr object;
    if (layoutId.isNull() || layoutId.openCore(object, KvDb::openForReading) != eOk) return;
    const KvDbLayoutPtr layout = KvDbLayout::query(object.get());
    if (!layout) return;
    const KvString name = layout->nameText();
    kvdbBroadcastLayoutEvent(
        database, [&](KvDbLayoutManagerReactor& r) { r.onLayoutActivated(name, layoutId); });
  }

  void changeLayoutName(KvDbDatabase* database, const KvString& oldName,
                        const KvString& newName) override {
    const KvDbObjectId layoutId = kvdbLayoutIdByName(database, oldName);
    kvdbBroadcastLayoutEvent(database, [&](KvDbLayoutManagerReactor& r) {
      r.onLayoutToBeRenamed(oldName, newName, layoutId);
    });
    try {
      const KvDbLayoutPtr layout =
          KvDbLayout::cast(layoutId.openOrThrow(KvDb::openForWriting).get());
      layout->putLayoutName(newName);
    } catch (...) {
      kvdbBroadcastLayoutEvent(database, [&](KvDbLayoutManagerReactor& r) {
        r.onLayoutRenameAborted(oldName, newName, layoutId);
      });
      throw;
    }
    kvdbBroadcastLayoutEvent(database, [&](KvDbLayoutManagerReactor& r) {
      r.onLayoutRenamed(oldName, newName, layoutId);
    });
  }
};

}  // namespace

void kvdbProvideDatabaseLayoutOperations() {
  const KvSmartPtr<KvDbLayoutServices> operations =
      KvRxObjectImpl<KvDbDatabaseLayoutOperations>::createObject();
  kvdbProvideLayoutServices(operations.get());
}

void kvdbWithdrawDatabaseLayoutOperations() { kvdbWithdrawLayoutServices(); }
