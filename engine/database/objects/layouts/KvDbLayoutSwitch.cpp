#include "KvDbLayoutSwitch.h"

#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseUndo.h"
#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbLayoutManager.h"
#include "KvDbLoadSteps.h"
#include "KvDbRawHeader.h"
#include "KvDbTileMode.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvRaise.h"

namespace {

KvDbObjectId layoutOfBlock(KvDbObjectId blockId) {
  return KvSmartPtr<KvDbBlockTableRecord>::fromObject(
             blockId.openOrThrow(KvDb::openForReading).get())
      ->owningLayoutId();
}

void setFlag(int16_t& flags, int16_t bit, bool on) {
  flags = on ? int16_t(flags | bit) : int16_t(flags & ~bit);
}

// The header values of the current paper layout, which the header holds while it is current.
void keepPaperValues(KvDbDatabase* database, KvDbLayout& layout) {
  layout.upgradeToWrite();
  KvDbLayoutImpl* impl = layout.layoutImpl();
  setFlag(impl->layoutControlFlags, KvDbLayoutControlFlags::kPsltscale, database->fetchPSLTSCALE());
  setFlag(impl->layoutControlFlags, KvDbLayoutControlFlags::kLimCheck, database->fetchPLIMCHECK());
  impl->insertionBase = database->fetchPINSBASE();
  impl->extMin = database->fetchPEXTMIN();
  impl->extMax = database->fetchPEXTMAX();
  impl->limMin = database->fetchPLIMMIN();
  impl->limMax = database->fetchPLIMMAX();
}

KvString layoutName(const KvDbLayout& layout) { return layout.nameText(); }

}  // namespace

void kvdbSwitchLayout(KvDbDatabase* database, KvDbObjectId newLayoutId, KvDbObjectId oldLayoutId) {
  if (!database) kvThrowError(eNoDatabase);
  // The new layout is opened first, so that an id of another kind changes nothing at all.
  const KvSmartPtr<KvDbLayout> layout =
      KvDbLayout::cast(newLayoutId.openOrThrow(KvDb::openForReading).get());
  KvSmartPtr<KvDbLayout> left;
  if (!oldLayoutId.isNull()) {
    KvDbObjectPtr object;
    if (oldLayoutId.openCore(object, KvDb::openForReading) == eOk && object)
      left = KvDbLayout::query(object.get());
  }
  if (left)
    kvdbBroadcastLayoutEvent(database, [&](KvDbLayoutManagerReactor& r) {
      r.onLayoutToBeDeactivated(layoutName(*left), oldLayoutId);
    });

  layout->layoutImpl()->syncViewportLists();
  const KvDbObjectId block = layout->spaceBlockId();
  const KvDbObjectId modelBlock = database->modelSpaceBlockId();
  const KvDbObjectId activePaper = database->paperSpaceBlockId();
  const bool model = block == modelBlock;
  const bool swap = !model && block != activePaper;

  database->requireOpenForWrite(false, true);
  kvdbRecordLayoutSwitch(database, oldLayoutId, block != activePaper ? activePaper : KvDbObjectId());
  // The header holds the values of the current paper layout: the layout left keeps them all, not
  // only PSLTSCALE, and before the swap, since afterwards the header belongs to the new layout.
  if (left && !database->isBeingUndone() && !left->layoutImpl()->isModelLayout() &&
      !database->fetchTILEMODE())
    keepPaperValues(database, *left);
  if (swap) {
    const KvSmartPtr<KvDbBlockTable> table =
        KvDbBlockTable::query(database->blockTableId().openOrThrow(KvDb::openForWriting).get());
    if (!table) kvThrowError(eNotThatKindOfClass);
    kvdbActivatePaperSpaceBlock(table.get(), block);
  }
  if (database->fetchTILEMODE() != model) {
    kvdbAnnounceTileModeWillChange(database);
    kvdbRawHeader(database).vars.TILEMODE = model;
    // The changed notifications go out when the new layout is closed (KvDbLayout::beforeClose).
    KvDbLayoutImpl* impl = layout->layoutImpl();
    impl->runtimeFlags =
        int16_t(impl->runtimeFlags | KvDbLayoutRuntimeFlags::kTileModeChangePending);
  }
  layout->layoutImpl()->activate(layout.get());
  // No paper-space tracking fields are kept after a swap: nothing in this system reads them.
}

void kvdbSwitchTileMode(KvDbDatabase* database, bool tileMode) {
  if (database->fetchTILEMODE() == tileMode) return;
  const KvDbObjectId layoutId =
      layoutOfBlock(tileMode ? database->modelSpaceBlockId() : database->paperSpaceBlockId());
  kvdbActivateLayout(database, layoutId);
}

void kvdbActivateLayout(KvDbDatabase* database, KvDbObjectId layoutId) {
  if (!database) kvThrowError(eNoDatabase);
  const KvDbObjectId current = database->currentSpaceLayoutId();
  if (layoutId == current) return;
  kvdbRecordLayoutPair(database, true, current, layoutId);
  kvdbSwitchLayout(database, layoutId, current);
  kvdbRecordLayoutPair(database, false, current, layoutId);
  const KvSmartPtr<KvDbLayout> layout =
      KvDbLayout::cast(layoutId.openOrThrow(KvDb::openForReading).get());
  const KvString name = layout->nameText();
  kvdbBroadcastLayoutEvent(database,
                           [&](KvDbLayoutManagerReactor& r) { r.onLayoutActivated(name, layoutId); });
}

void kvdbSwitchCurrentLayout(KvDbDatabase* database, KvDbObjectId layoutId,
                             KvDbObjectId currentLayoutId) {
  if (!database) kvThrowError(eNoDatabase);
  KvDbLayout::cast(layoutId.openOrThrow(KvDb::openForReading).get());
  if (layoutId == currentLayoutId) return;
  kvdbSwitchLayout(database, layoutId, currentLayoutId);
}

void kvdbProvideTileModeSwitch() {
  kvdbProvideLoadStepFunction(kvdbSwitchTileModeStep,
                              [](KvDbDatabase* database, int32_t value, int32_t) {
                                kvdbSwitchTileMode(database, value != 0);
                              });
  kvdbProvideObjectStepFunction(kvdbMakeLayoutCurrentStep, [](KvDbObject* layout, int32_t) {
    KvDbDatabase* database = layout->owningDatabase();
    if (!database) kvThrowError(eNoDatabase);
    kvdbSwitchCurrentLayout(database, layout->id(), database->currentSpaceLayoutId());
  });
}

void kvdbWithdrawTileModeSwitch() {
  kvdbWithdrawLoadStep(kvdbMakeLayoutCurrentStep);
  kvdbWithdrawLoadStep(kvdbSwitchTileModeStep);
}
