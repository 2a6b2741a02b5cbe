#include "KvDbLayoutSwitch.h"

#include <cmath>

#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseUndo.h"
#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbLoadSteps.h"
#include "KvDbRawHeader.h"
#include "KvDbTileMode.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvRaise.h"

namespace {

constexpr double kPaperSizeTolerance = 1e-10;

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

void activatePaper(KvDbDatabase* database, const KvDbLayoutImpl& impl) {
  database->assignPSLTSCALE((impl.layoutControlFlags & KvDbLayoutControlFlags::kPsltscale) != 0);
  database->assignPLIMCHECK((impl.layoutControlFlags & KvDbLayoutControlFlags::kLimCheck) != 0);
  database->assignPINSBASE(impl.insertionBase);
  const bool hasPaper = std::fabs(impl.paperHeight) > kPaperSizeTolerance &&
                        std::fabs(impl.paperWidth) > kPaperSizeTolerance;
  if (hasPaper) {
    database->assignPLIMMIN(impl.limMin);
    database->assignPLIMMAX(impl.limMax);
  }
  database->assignPEXTMIN(impl.extMin);
  database->assignPEXTMAX(impl.extMax);
}

// Model space shows the active viewport, made when missing, whose UCS becomes the drawing's.
void activateModel(KvDbDatabase* database) {
  const KvDbObjectId tableId = database->viewportTableId();
  if (tableId.isNull()) return;
  const KvSmartPtr<KvDbViewportTable> table =
      KvSmartPtr<KvDbViewportTable>::fromObject(tableId.openOrThrow(KvDb::openForReading).get());
  const KvDbObjectId activeId = table->activeViewportId();
  KvSmartPtr<KvDbViewportTableRecord> active;
  if (activeId.isNull()) {
    table->upgradeToWrite();
    active = KvDbViewportTableRecord::createInstance();
    active->putName(KvString(u"*Active"));
    table->addRecord(active.get());
  } else {
    active = KvSmartPtr<KvDbViewportTableRecord>::fromObject(
        activeId.openOrThrow(KvDb::openForReading).get());
  }
  KvDbViewportTableRecord::applyUcsToDrawing(active.get(), true);
}

// The one switch behind TILEMODE and the current layout: model space (tileMode true) or the
// layout of a paper-space block, which becomes the active one first when it is not (null: the
// active one). Writes one undo record (code 2) naming the layout left and the paper-space block
// that was active.
void switchSpace(KvDbDatabase* database, bool tileMode, KvDbObjectId paperBlock) {
  const KvDbObjectId modelBlock = database->modelSpaceBlockId();
  const KvDbObjectId activePaper = database->paperSpaceBlockId();
  if (paperBlock.isNull()) paperBlock = activePaper;
  const bool wasModel = database->fetchTILEMODE();
  const bool paperChanges = !tileMode && paperBlock != activePaper;
  if (wasModel == tileMode && !paperChanges) return;
  const KvDbObjectId leftId = layoutOfBlock(wasModel ? modelBlock : activePaper);
  const KvDbObjectId newId = layoutOfBlock(tileMode ? modelBlock : paperBlock);
  // Both layouts open before anything changes, so that a missing one leaves everything as it was.
  const KvSmartPtr<KvDbLayout> left =
      KvDbLayout::cast(leftId.openOrThrow(KvDb::openForReading).get());
  const KvSmartPtr<KvDbLayout> layout =
      KvDbLayout::cast(newId.openOrThrow(KvDb::openForReading).get());
  layout->layoutImpl()->syncViewportLists();

  kvdbAnnounceTileModeWillChange(database);
  database->requireOpenForWrite(false, true);
  kvdbRecordLayoutSwitch(database, leftId, activePaper);
  if (!wasModel && !database->isBeingUndone()) keepPaperValues(database, *left);
  if (paperChanges) {
    const KvSmartPtr<KvDbBlockTable> table =
        KvDbBlockTable::query(database->blockTableId().openOrThrow(KvDb::openForReading).get());
    if (!table) kvThrowError(eNotThatKindOfClass);
    kvdbActivatePaperSpaceBlock(table.get(), paperBlock);
  }
  kvdbRawHeader(database).vars.TILEMODE = tileMode;
  if (tileMode)
    activateModel(database);
  else
    activatePaper(database, *layout->layoutImpl());
  kvdbAnnounceTileModeChanged(database);
}

}  // namespace

void kvdbSwitchTileMode(KvDbDatabase* database, bool tileMode) {
  if (database->fetchTILEMODE() == tileMode) return;
  switchSpace(database, tileMode, KvDbObjectId());
}

void kvdbSwitchCurrentLayout(KvDbDatabase* database, KvDbObjectId layoutId,
                             KvDbObjectId currentLayoutId) {
  if (!database) kvThrowError(eNoDatabase);
  const KvDbObjectId block =
      KvDbLayout::cast(layoutId.openOrThrow(KvDb::openForReading).get())->spaceBlockId();
  if (layoutId == currentLayoutId) return;
  if (block == database->modelSpaceBlockId())
    switchSpace(database, true, KvDbObjectId());
  else
    switchSpace(database, false, block);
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
