#include "KvDbLayoutSwitch.h"

#include <cmath>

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

}  // namespace

void kvdbSwitchTileMode(KvDbDatabase* database, bool tileMode) {
  if (database->fetchTILEMODE() == tileMode) return;
  const KvDbObjectId modelBlock = database->modelSpaceBlockId();
  const KvDbObjectId paperBlock = database->paperSpaceBlockId();
  const KvDbObjectId leftId = layoutOfBlock(tileMode ? paperBlock : modelBlock);
  const KvDbObjectId newId = layoutOfBlock(tileMode ? modelBlock : paperBlock);
  // Both layouts open before anything changes, so that a missing one leaves TILEMODE as it was.
  const KvSmartPtr<KvDbLayout> left =
      KvDbLayout::cast(leftId.openOrThrow(KvDb::openForReading).get());
  const KvSmartPtr<KvDbLayout> layout =
      KvDbLayout::cast(newId.openOrThrow(KvDb::openForReading).get());
  layout->layoutImpl()->syncViewportLists();

  kvdbAnnounceTileModeWillChange(database);
  database->requireOpenForWrite(false, true);
  kvdbRecordTileModeSwitch(database);
  if (tileMode && !database->isBeingUndone()) keepPaperValues(database, *left);
  kvdbRawHeader(database).vars.TILEMODE = tileMode;
  if (tileMode)
    activateModel(database);
  else
    activatePaper(database, *layout->layoutImpl());
  kvdbAnnounceTileModeChanged(database);
}

void kvdbSwitchCurrentLayout(KvDbDatabase* database, KvDbObjectId layoutId,
                             KvDbObjectId currentLayoutId) {
  if (!database) kvThrowError(eNoDatabase);
  const KvDbObjectId block =
      KvDbLayout::cast(layoutId.openOrThrow(KvDb::openForReading).get())->spaceBlockId();
  if (layoutId == currentLayoutId) return;
  if (block == database->modelSpaceBlockId())
    kvdbSwitchTileMode(database, true);
  else if (block == database->paperSpaceBlockId())
    kvdbSwitchTileMode(database, false);
  else
    kvThrowError(eNotImplementedYet);
}

void kvdbProvideTileModeSwitch() {
  kvdbProvideLoadStepFunction(kvdbSwitchTileModeStep,
                              [](KvDbDatabase* database, int32_t value, int32_t) {
                                kvdbSwitchTileMode(database, value != 0);
                              });
}

void kvdbWithdrawTileModeSwitch() { kvdbWithdrawLoadStep(kvdbSwitchTileModeStep); }
