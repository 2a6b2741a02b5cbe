// The dimension's block: fetched or made for a rebuild, the effective style it is built from,
// and the rebuild itself through the recompute extension of the dimension's class.
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDimStyleOverrideList.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimension.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionRecomputePE.h"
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
  if (impl->inMemoryBlock_ && impl->blockExclusive_) return impl->inMemoryBlock_;
  putInMemoryBlock(newAnonymousBlock().get());
  return impl->inMemoryBlock_;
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
  // The drawing's current values, so that the dimension looks as before under the new style.
  const KvDbDimStyleTableRecordPtr values = KvDbDimStyleTableRecord::createInstance();
  KvDbObjectId childStyle;
  database->dimVarsForDimensionClass(dynamicClass(), values.get(), childStyle);
  kvdbWriteDimStyleOverrides(current, *this, *values);
}

void KvDbDimension::recomputeDimBlock(bool force) {
  if (isConstraintDimension()) return;
  const KvSmartPtr<KvDbDimensionRecomputePE> recompute =
      KvDbDimensionRecomputePE::extensionOf(this);
  if (!recompute) return;
  const KvDbObjectImpl* impl = KvDbObjectImpl::of(this);
  if (!force && (!impl->hasState(KvDbObjectState::kModified) || isBeingUndone() ||
                 isMarkedErased()))
    return;
  replaceErasedStyle();
  recompute->recomputeDimBlock(this, nullptr);
}
