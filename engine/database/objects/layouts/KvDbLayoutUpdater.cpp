#include "KvDbLayoutUpdater.h"

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbLoadSteps.h"
#include "KvDbRawHeader.h"

namespace {

using KvDbLayoutControlFlags::kLimCheck;
using KvDbLayoutControlFlags::kPsltscale;

// The header values are read straight from the block: the notification comes from inside a
// setter, with the database open for write.
const KvDbHeader::Variables& headerOf(const KvDbDatabase* database) {
  return kvdbRawHeader(database).vars;
}

// Copies into the layout of the model or the paper space block, erased layouts included. The
// copy is a plain store: it records no undo of its own, since undoing the header change runs the
// setter, and so this copy, again. A space block without a layout (a drawing read from a version
// that has none, before its layouts are made) has nothing to keep in step.
template <typename Copy>
void copyInto(const KvDbDatabase* database, bool paper, Copy copy) {
  KvDbDatabase* db = const_cast<KvDbDatabase*>(database);
  const KvDbObjectId blockId = paper ? db->paperSpaceBlockId() : db->modelSpaceBlockId();
  const KvSmartPtr<KvDbBlockTableRecord> block =
      KvDbBlockTableRecord::query(blockId.openOrThrow(KvDb::openForReading).get());
  const KvDbObjectId layoutId = block->owningLayoutId();
  if (layoutId.isNull()) return;
  const KvSmartPtr<KvDbLayout> layout =
      KvDbLayout::cast(layoutId.openOrThrow(KvDb::openForWriting, true).get());
  copy(*layout->layoutImpl(), headerOf(database));
}

void setFlag(int16_t& flags, int16_t bit, bool on) {
  flags = on ? int16_t(flags | bit) : int16_t(flags & ~bit);
}

using Impl = KvDbLayoutImpl;
using Vars = KvDbHeader::Variables;

}  // namespace

KvDbLayoutUpdater* KvDbLayoutUpdater::instance() {
  static KvDbLayoutUpdater updater;
  return &updater;
}

void KvDbLayoutUpdater::changedINSBASE(const KvDbDatabase* d) {
  copyInto(d, false, [](Impl& l, const Vars& v) { l.insertionBase = v.INSBASE; });
}
void KvDbLayoutUpdater::changedEXTMIN(const KvDbDatabase* d) {
  copyInto(d, false, [](Impl& l, const Vars& v) { l.extMin = v.EXTMIN; });
}
void KvDbLayoutUpdater::changedEXTMAX(const KvDbDatabase* d) {
  copyInto(d, false, [](Impl& l, const Vars& v) { l.extMax = v.EXTMAX; });
}
void KvDbLayoutUpdater::changedLIMMIN(const KvDbDatabase* d) {
  copyInto(d, false, [](Impl& l, const Vars& v) { l.limMin = v.LIMMIN; });
}
void KvDbLayoutUpdater::changedLIMMAX(const KvDbDatabase* d) {
  copyInto(d, false, [](Impl& l, const Vars& v) { l.limMax = v.LIMMAX; });
}
void KvDbLayoutUpdater::changedLIMCHECK(const KvDbDatabase* d) {
  copyInto(d, false,
           [](Impl& l, const Vars& v) { setFlag(l.layoutControlFlags, kLimCheck, v.LIMCHECK); });
}
void KvDbLayoutUpdater::changedPINSBASE(const KvDbDatabase* d) {
  copyInto(d, true, [](Impl& l, const Vars& v) { l.insertionBase = v.PINSBASE; });
}
void KvDbLayoutUpdater::changedPLIMCHECK(const KvDbDatabase* d) {
  copyInto(d, true,
           [](Impl& l, const Vars& v) { setFlag(l.layoutControlFlags, kLimCheck, v.PLIMCHECK); });
}
void KvDbLayoutUpdater::changedPEXTMIN(const KvDbDatabase* d) {
  copyInto(d, true, [](Impl& l, const Vars& v) { l.extMin = v.PEXTMIN; });
}
void KvDbLayoutUpdater::changedPEXTMAX(const KvDbDatabase* d) {
  copyInto(d, true, [](Impl& l, const Vars& v) { l.extMax = v.PEXTMAX; });
}
void KvDbLayoutUpdater::changedPLIMMIN(const KvDbDatabase* d) {
  copyInto(d, true, [](Impl& l, const Vars& v) { l.limMin = v.PLIMMIN; });
}
void KvDbLayoutUpdater::changedPLIMMAX(const KvDbDatabase* d) {
  copyInto(d, true, [](Impl& l, const Vars& v) { l.limMax = v.PLIMMAX; });
}
void KvDbLayoutUpdater::changedPUCSNAME(const KvDbDatabase* d) {
  copyInto(d, true, [](Impl& l, const Vars& v) { l.namedUcsId = v.PUCSNAME; });
}
void KvDbLayoutUpdater::changedPSLTSCALE(const KvDbDatabase* d) {
  copyInto(d, true, [](Impl& l, const Vars& v) {
    l.syncViewportLists();
    setFlag(l.layoutControlFlags, kPsltscale, v.PSLTSCALE);
  });
}

void kvdbProvideLayoutUpdater() {
  kvdbProvideLoadStepFunction(kvdbAddLayoutUpdaterStep,
                              [](KvDbDatabase* database, int32_t, int32_t) {
                                // Added once: a database read into after its default objects were
                                // made already has it.
                                database->removeReactor(KvDbLayoutUpdater::instance());
                                database->addReactor(KvDbLayoutUpdater::instance());
                              });
}

void kvdbWithdrawLayoutUpdater() { kvdbWithdrawLoadStep(kvdbAddLayoutUpdaterStep); }
