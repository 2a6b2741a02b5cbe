#include "KvDbLayoutOperations.h"

#include <algorithm>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDefaultLayouts.h"
#include "KvDbDictionary.h"
#include "KvDbHostAppServices.h"
#include "KvDbLayoutImpl.h"
#include "KvDbLayoutManager.h"
#include "KvDbMessageText.h"
#include "KvDbPlotSettingsValidator.h"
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
    const KvDbPlotSettingsValidatorPtr validator =
        KvDbPlotSettingsValidator::cast(KvDbPlotSettingsValidator::pseudoConstructor().get());
    validator->changePaperUnits(layout.get(), KvDbPlotSettings::kMillimeters);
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
  const KvDbPlotSettingsValidatorPtr validator =
      KvDbPlotSettingsValidator::cast(KvDbPlotSettingsValidator::pseudoConstructor().get());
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
    KvDbObjectPtr blockObject;
    if (!blockId.isNull()) blockId.openCore(blockObject, KvDb::openForWriting);
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(blockObject.get());
    if (!block) {
      if (blockObject) reportBadBlockLink(database, layout.get(), blockId, audit);
      layout->setErased(true);
      continue;
    }
    if (blockId == modelBlock)
      modelSeen = true;
    else if (blockId == paperBlock)
      paperSeen = true;
    if (block->owningLayoutId() != layout->id()) block->putLayoutId(layout->id());
    if (fromDxf) layout->rebuildViewportListsFromBlock();
    layouts.push_back(layout);
  }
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
