// The dimension's block: fetched or made for a rebuild, the effective style it is built from,
// and the rebuild itself through the recompute extension of the dimension's class.
#include <cmath>

#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDimOverrides.h"
#include "KvDbDimStyleOverrideList.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimension.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbDimensionRecomputePE.h"
#include "KvDbEntityExtensions.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"

namespace {

KvSmartPtr<KvDbObject> newAnonymousBlock() {
  KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"*D"));
  return KvSmartPtr<KvDbObject>(block.get());
}

}  // namespace

KvSmartPtr<KvDbObject> KvDbDimension::fetchInMemoryBlock() const {
  requireOpenForRead();
  return dimensionImpl()->inMemoryBlock_;
}

void KvDbDimension::putInMemoryBlock(KvDbObject* block) {
  requireOpenForWrite();
  KvDbDimensionImpl* impl = dimensionImpl();
  impl->inMemoryBlock_ = KvSmartPtr<KvDbObject>(block);
  if (block) impl->blockId_ = KvDbObjectId();
}

KvSmartPtr<KvDbObject> KvDbDimension::fetchDimBlock(bool forWrite) {
  KvDbDimensionImpl* impl = dimensionImpl();
  const bool resident = !id().isNull();
  if (resident && forWrite) {
    requireOpenForWrite();
    // The dimension's own block, not that of a scale representation: the rebuild asks for it
    // only when it draws no representation, and must not fill a representation's block.
    KvSmartPtr<KvDbObject> existing;
    if (!impl->blockId_.isNull() &&
        impl->blockId_.openCore(existing, KvDb::openForWriting, true) == eOk &&
        KvDbBlockTableRecord::query(existing.get()) && impl->blockExclusive_) {
      if (existing->isMarkedErased()) existing->setErased(false);
      return existing;
    }
    KvDbDatabase* database = owningDatabase();
    const KvSmartPtr<KvDbObject> tableObject =
        database->blockTableId().openOrThrow(KvDb::openForWriting);
    const KvDbBlockTablePtr table = KvDbBlockTablePtr::fromObject(tableObject.get());
    const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"*D"));
    table->addRecord(block.get());
    block->openBlockBegin(KvDb::openForWriting);
    block->openBlockEnd(KvDb::openForWriting);
    putDimBlockId(block->id(), true);
    // The dimension hard-points its block: a purge before the next save keeps it.
    kvdbMarkHardPointed(block->id());
    return KvSmartPtr<KvDbObject>(block.get());
  }
  if (resident || !forWrite) {
    requireOpenForRead();
    if (!impl->blockId_.isNull()) {
      KvSmartPtr<KvDbObject> block = impl->blockId_.open();
      if (KvDbBlockTableRecord::query(block.get())) return block;
    }
    return resident ? KvSmartPtr<KvDbObject>() : impl->inMemoryBlock_;
  }
  requireOpenForWrite();
  // The dimension's own in-memory block is filled again, id or not: a new one for each rebuild
  // would only let the old one go.
  if (impl->inMemoryBlock_ && impl->blockExclusive_) return impl->inMemoryBlock_;
  putInMemoryBlock(newAnonymousBlock().get());
  return impl->inMemoryBlock_;
}

KvSmartPtr<KvDbBlockTableRecord> KvDbDimension::fetchDrawingBlock(
    const KvDbDimensionObjectContextData* representation) const {
  requireOpenForRead();
  const KvDbDimensionImpl* impl = dimensionImpl();
  KvDbBlockTableRecordPtr block;
  if (representation) block = KvDbBlockTableRecord::query(representation->fetchBlockId().open().get());
  if (!block) block = KvDbBlockTableRecord::query(impl->blockId_.open().get());
  if (!block) block = KvDbBlockTableRecord::query(impl->inMemoryBlock_.get());
  return block;
}

KvSmartPtr<KvDbBlockTableRecord> KvDbDimensionImpl::ensureDrawingBlock(
    KvDbDimension* self, bool recomputeWhenMissing,
    const KvDbDimensionObjectContextData* representation) {
  KvDbBlockTableRecordPtr block = self->fetchDrawingBlock(representation);
  // Only a dimension open for write can take a new block; one open for read shows nothing.
  if (block || !recomputeWhenMissing || !hasState(KvDbObjectState::kOpenForWrite)) return block;
  self->recomputeDimBlock(true);
  return self->fetchDrawingBlock(representation);
}

// A kind that keeps no definition point per scale (the arc and large radial dimensions) answers
// and takes its own, not the origin: a caller's list would otherwise lose group 10.
KvGePoint3d KvDbDimensionImpl::fetchContextPoint(const KvDbDimensionObjectContextData*) const {
  return definitionPoint_;
}

void KvDbDimensionImpl::putContextPoint(KvDbDimensionObjectContextData*, const KvGePoint3d& point) {
  definitionPoint_ = point;
}

KvGePoint3d KvDbDimensionImpl::perScaleDefinitionPoint(
    const KvDbDimensionObjectContextData* context) const {
  return context && context->pointCount() > 0 ? context->fetchPoint(0) : definitionPoint_;
}

void KvDbDimensionImpl::putPerScaleDefinitionPoint(KvDbDimensionObjectContextData* context,
                                                    const KvGePoint3d& point) {
  if (!context || context->isDefaultRepresentation() || context->pointCount() == 0)
    definitionPoint_ = point;
  else
    context->putPoint(0, point);
}

void KvDbDimension::fetchEffectiveStyle(KvDbDimStyleTableRecord& record) const {
  requireOpenForRead();
  kvdbApplyDimStyleOverrides(dimensionImpl()->dimStyleId_, *this, record);
}

void KvDbDimension::replaceErasedStyle() {
  requireOpenForRead();
  KvDbDatabase* database = owningDatabase();
  const KvDbObjectId style = dimensionImpl()->dimStyleId_;
  if (!database || (!style.isNull() && !style.objectErased())) return;
  const KvDbObjectId current = database->fetchDIMSTYLE();
  if (current.isNull() || current.objectErased()) return;
  requireOpenForWrite();
  putDimensionStyle(current);
  keepLooksUnderStyle(current);
}

void KvDbDimension::keepLooksUnderStyle(KvDbObjectId style) {
  KvDbDatabase* database = owningDatabase();
  if (!database || style.isNull()) return;
  // The drawing's current values, so that the dimension looks as before under the new style.
  const KvDbDimStyleTableRecordPtr values = KvDbDimStyleTableRecord::createInstance();
  KvDbObjectId childStyle;
  database->dimVarsForDimensionClass(dynamicClass(), values.get(), childStyle);
  kvdbWriteDimStyleOverrides(style, *this, *values);
}

// A new dimension built outside the drawing brings its block along: the block goes into the
// block table as the dimension's own.
void KvDbDimensionImpl::adoptInMemoryBlock() {
  if (!inMemoryBlock_ || !database_ || id_.isNull()) return;
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecordPtr::queryFrom(inMemoryBlock_.get());
  if (!block) return;
  const KvSmartPtr<KvDbObject> tableObject =
      database_->blockTableId().openOrThrow(KvDb::openForWriting);
  KvDbBlockTablePtr::fromObject(tableObject.get())->addRecord(block.get());
  blockId_ = block->id();
  inMemoryBlock_ = nullptr;
}

void KvDbDimensionImpl::copyFromContextData(const KvDbDimensionObjectContextData& context) {
  const KvGePoint2d at = context.fetchTextPosition();
  textPosition_ = KvGePoint3d(at.x, at.y, textPosition_.z);
  textRotation_ = context.fetchTextRotation();
  userTextPosition_ = !context.fetchDefaultTextPosition();
  flipArrow1_ = context.fetchFirstArrowFlipped();
  flipArrow2_ = context.fetchSecondArrowFlipped();
}

void kvdbTakeFitOverridesOfScale(KvDbObject& dimension,
                                 const KvDbDimensionObjectContextData& context) {
  namespace Bit = KvDbDimensionContextOverride;
  const KvDbDimensionObjectContextDataImpl* data = context.dimensionDataImpl();
  const uint8_t bits = data->overrideFlags;
  // A value a file brought out of range stays the representation's alone: the dimension keeps
  // what it had, and the audit of the overrides has nothing to repair.
  auto take = [&](uint8_t bit, auto&& set) {
    if (!(bits & bit)) return;
    try {
      set();
    } catch (const KvError&) {
    }
  };
  take(Bit::kDimtofl,
       [&] { KvDbDimOverrides::setDimtofl(dimension, data->dimtofl ? 1 : 0, true); });
  take(Bit::kDimsoxd,
       [&] { KvDbDimOverrides::setDimsoxd(dimension, data->dimsoxd ? 1 : 0, true); });
  take(Bit::kDimatfit, [&] { KvDbDimOverrides::setDimatfit(dimension, data->dimatfit, true); });
  take(Bit::kDimtix, [&] { KvDbDimOverrides::setDimtix(dimension, data->dimtix ? 1 : 0, true); });
  take(Bit::kDimtmove, [&] { KvDbDimOverrides::setDimtmove(dimension, data->dimtmove, true); });
}

void KvDbDimensionImpl::applyContextData(KvDbObject* self, KvDbObjectContextData* data) {
  const KvSmartPtr<KvDbDimensionObjectContextData> context =
      KvDbDimensionObjectContextData::query(data);
  if (!context) return;
  const KvDbObjectId block = context->fetchBlockId();
  if (!block.isNull()) blockId_ = block;
  copyFromContextData(*context);
  if (self) kvdbTakeFitOverridesOfScale(*self, *context);
}

void KvDbDimension::recomputeDimBlock(bool force) {
  if (isConstraintDimension()) return;
  dimensionImpl()->recomputeDimBlock(this, force);
}

void KvDbDimensionImpl::recomputeDimBlock(KvDbDimension* self, bool force) {
  // Newly added objects are always marked changed here, so being new is what tells a dimension
  // that has just come into the drawing with the block it was built with.
  if (hasState(KvDbObjectState::kNew) && inMemoryBlock_ && !id_.isNull()) {
    self->requireOpenForWrite();
    adoptInMemoryBlock();
  }
  const KvSmartPtr<KvDbDimensionRecomputePE> recompute =
      KvDbDimensionRecomputePE::extensionOf(self);
  if (!recompute) return;
  if (!force && (!hasState(KvDbObjectState::kModified) || blockCurrent_ ||
                 self->isBeingUndone() || self->isMarkedErased()))
    return;
  self->replaceErasedStyle();

  // Each annotation-scale representation gets the block of its scale; the default one's block
  // and placement are the dimension's own.
  bool defaultMet = false;
  for (const KvDbDimensionObjectContextDataPtr& data : representations()) {
    recompute->recomputeDimBlock(self, data.get());
    if (!data->isDefaultRepresentation()) continue;
    defaultMet = true;
    self->requireOpenForWrite();
    // A representation keeps no block outside the drawing, so a dimension without an id keeps
    // its own in-memory block.
    if (!id_.isNull()) blockId_ = data->fetchBlockId();
    copyFromContextData(*data);
    kvdbTakeFitOverridesOfScale(*self, *data);
  }
  if (defaultMet) {
    blockExclusive_ = true;
  } else {
    recompute->recomputeDimBlock(self, nullptr);
  }
  blockCurrent_ = true;
}

bool KvDbDimensionImpl::lacksBlock() const {
  if (!database_ || id_.isNull()) return false;
  if (blockId_.isNull() || blockId_.objectErased()) return true;
  KvDbObjectPtr block;
  return blockId_.openCore(block, KvDb::openForReading) != eOk ||
         !KvDbBlockTableRecord::query(block.get());
}

bool KvDbDimensionImpl::rebuildMissingBlock(KvDbDimension* self) {
  self->requireOpenForWrite();
  recomputeDimBlock(self, true);
  return !lacksBlock();
}

void KvDbDimension::beforeClose() {
  KvDbDimensionImpl* impl = dimensionImpl();
  namespace State = KvDbObjectState;
  // Not while a save converts the drawing either: the block the drawing brought is what goes
  // into the file, and a conversion's own changes (round-trip records) say nothing new about
  // the dimension's looks.
  const bool upkeep = impl->hasState(State::kOpenForWrite) && impl->database_ &&
                      !impl->database_->isLoading() && !impl->database_->isConverting() &&
                      !impl->hasState(State::kBeingUndone) && !impl->hasState(State::kUndoOff);
  const bool erased = isMarkedErased();
  const bool eraseChanged = eraseStateChangedSinceOpen();
  // An erased dimension stops following its style; a new or unerased one starts to, and so does
  // a changed one that a drawing from elsewhere brought without being among its style's reactors.
  if (upkeep && (impl->hasState(State::kNew | State::kModified) || eraseChanged)) {
    try {
      kvdbDimensionFollowStyle(impl->id_, impl->dimStyleId_, !erased);
    } catch (const KvError& error) {
      if (KvDbHostAppServices* host = impl->database_->hostServices())
        host->reportObjectWarning(error.resultCode(), impl->id_);
    }
  }
  if (upkeep && !erased &&
      impl->hasState(State::kNew | State::kModified | State::kGraphicsModified)) {
    // Closing never fails over what the dimension names (a style of another class, a damaged
    // block): the dimension closes as it is, and the host hears why it was not brought up to
    // date; the audit repairs the cause.
    try {
      keepScaleAndBlock();
    } catch (const KvError& error) {
      if (KvDbHostAppServices* host = impl->database_->hostServices())
        host->reportObjectWarning(error.resultCode(), impl->id_);
    }
  }
  KvDbEntity::beforeClose();
}

void KvDbDimension::keepScaleAndBlock() {
  KvDbDimensionImpl* impl = dimensionImpl();
  namespace State = KvDbObjectState;
  // Annotative: so its class's extension says, or it holds representations at annotation
  // scales (DIMSCALE 0 is then the annotative dimension's own, each scale giving its value).
  const KvSmartPtr<KvDbAnnotativeObjectPE> pe = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(this);
  const KvDbObjectContextDataManager* manager = impl->contextDataManager();
  const KvDbContextDataSubManager* scales =
      manager ? manager->subManager(kvdbAnnotationScalesCollection) : nullptr;
  const bool annotative = (pe && pe->isAnnotative(this)) || (scales && !scales->entries().empty());
  // Read without the getter's warning: a broken override list is reported where it is used.
  const KvDbDimStyleTableRecordPtr effective = KvDbDimStyleTableRecord::createInstance();
  kvdbReadDimStyleOverrides(impl->dimStyleId_, *this, *effective);
  if (std::fabs(effective->fetchDimscale()) <= 1e-10 &&
      !annotative) {
    // A zero scale would draw nothing; the change is the close's own, not the caller's.
    const bool changed = impl->hasState(State::kModified);
    putDimscale(1.0);
    if (!changed) impl->clearState(State::kModified);
  }
  recomputeDimBlock(false);
  kvdbMarkHardPointed(impl->blockId_);
}

KvResult KvDbDimension::geometricExtents(KvGeExtents3d& extents) const {
  if (dimensionImpl()->hasState(KvDbObjectState::kOpenForWrite))
    const_cast<KvDbDimension*>(this)->recomputeDimBlock(false);
  return KvDbEntity::geometricExtents(extents);
}
