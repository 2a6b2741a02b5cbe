#include "KvRecomputeDimBlockModule.h"

#include <iterator>
#include <optional>
#include <vector>

#include "KvDbArcDimension.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbConversionScope.h"

#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDimRecomputePEImpl.h"
#include "KvDbDimension.h"
#include "KvDbDimensionKinds.h"
#include "KvDbDimensionRecomputePE.h"
#include "KvDbDwgClassMap.h"
#include "KvDbLoadSteps.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderRecomputePEImpl.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"

namespace {

// Objects of the file, not members of the module: they hold no state and the dynamic linker
// keeps one module of this name, so one set serves.
KvStaticRxObject<KvDbAlignedDimRecomputePEImpl> gAligned;
KvStaticRxObject<KvDbRotatedDimRecomputePEImpl> gRotated;
KvStaticRxObject<KvDb3PointAngularDimRecomputePEImpl> g3PointAngular;
KvStaticRxObject<KvDb2LineAngularDimRecomputePEImpl> g2LineAngular;
KvStaticRxObject<KvDbRadialDimRecomputePEImpl> gRadial;
KvStaticRxObject<KvDbDiametricDimRecomputePEImpl> gDiametric;
KvStaticRxObject<KvDbRadialDimLargeRecomputePEImpl> gRadialLarge;
KvStaticRxObject<KvDbArcDimRecomputePEImpl> gArc;
KvStaticRxObject<KvDbOrdinateDimRecomputePEImpl> gOrdinate;
KvStaticRxObject<KvDbMLeaderRecomputePEImpl> gMLeader;

// Every dimension class with the extension that rebuilds it.
struct Attachment {
  KvRxClass* (*dimensionClass)();
  KvRxObject* extension;
};
const Attachment kAttachments[] = {
    {&KvDbAlignedDimension::staticClass, &gAligned},
    {&KvDbRotatedDimension::staticClass, &gRotated},
    {&KvDb3PointAngularDimension::staticClass, &g3PointAngular},
    {&KvDb2LineAngularDimension::staticClass, &g2LineAngular},
    {&KvDbRadialDimension::staticClass, &gRadial},
    {&KvDbDiametricDimension::staticClass, &gDiametric},
    {&KvDbRadialDimensionLarge::staticClass, &gRadialLarge},
    {&KvDbArcDimension::staticClass, &gArc},
    {&KvDbOrdinateDimension::staticClass, &gOrdinate},
};

bool needsBlock(const KvDbDimension& dimension) {
  const KvDbObjectId blockId = dimension.fetchDimBlockId();
  if (blockId.isNull() || blockId.objectErased()) return true;
  const KvSmartPtr<KvDbObject> opened = blockId.open();
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::query(opened.get());
  return !block || block->nextEntityId(KvDbObjectId()).isNull();
}

void recomputeAfterLoad(KvDbDatabase* database, int32_t, int32_t) {
  kvRecomputeDimBlocksOfDrawing(database);
}

}  // namespace

void kvRecomputeDimBlocksOfDrawing(KvDbDatabase* database) {
  if (!database) return;
  // The dimensions first: rebuilding adds blocks to the table being walked.
  std::vector<KvDbObjectId> dimensions;
  const KvSmartPtr<KvDbSymbolTable> table =
      KvDbSymbolTable::cast(database->blockTableId().openOrThrow().get());
  // Every entity of every block is asked: the dimension class is fetched once for them all.
  const KvRxClass* const dimensionClass = KvDbDimension::staticClass();
  for (auto it = table->newIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDbObject> record = it->recordId().open();
    const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::query(record.get());
    if (!block) continue;
    for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
         id = block->nextEntityId(id))
      if (const KvRxClass* c = id.objectClass(); c && c->derivesFrom(dimensionClass))
        dimensions.push_back(id);
  }
  for (const KvDbObjectId& id : dimensions) {
    // A measurement worked out alone is one the file had no place for (DXF before Release
    // 2000), not an edit: the close, inside the scope, keeps the block the file drew.
    std::optional<KvDbConversionScope> keepingTheFilesBlock;
    const KvSmartPtr<KvDbObject> object = id.open();
    const KvSmartPtr<KvDbDimension> dimension = KvSmartPtr<KvDbDimension>::queryFrom(object.get());
    if (!dimension || !KvDbDimensionRecomputePE::extensionOf(dimension.get())) continue;
    const bool rebuild = needsBlock(*dimension);
    if (!rebuild && dimension->fetchMeasurement() >= 0.0) continue;
    if (!rebuild) keepingTheFilesBlock.emplace(database);
    dimension->upgradeToWrite();
    if (rebuild)
      dimension->recomputeDimBlock(true);
    else
      KvDbDimensionRecomputePE::extensionOf(dimension.get())->updateMeasurement(dimension.get());
  }
}

void KvRecomputeDimBlockModule::onLoad() {
  if (!kvdbBuiltinClass(KvDbBuiltinType::kDimension)) throw KvError(eNotInitializedYet);
  // The dimension classes live in the entities module: it stays loaded while this one is.
  if (KvRxModule* owner = kvdbBuiltinClass(KvDbBuiltinType::kDimension)->owningModule())
    dimensionClassesModule_ = KvSmartPtr<KvRxModule>(owner);
  const KvRxClass* extension = KvDbDimensionRecomputePE::staticClass();
  for (const Attachment& a : kAttachments) a.dimensionClass()->addExtension(extension, a.extension);
  KvDbMLeader::staticClass()->addExtension(KvDbMLeaderRecomputePE::staticClass(), &gMLeader);
  kvdbProvideLoadStepFunction(kvdbRecomputeDimBlocksAfterLoadStep, recomputeAfterLoad);
  loaded_ = true;
}

void KvRecomputeDimBlockModule::onUnload() {
  // After a failed load the extensions on the classes are another party's: none is taken off.
  if (!loaded_) throw KvError(eNotInitializedYet);
  loaded_ = false;
  kvdbWithdrawLoadStep(kvdbRecomputeDimBlocksAfterLoadStep);
  if (KvRxClass* mleader = KvDbMLeader::staticClass())
    mleader->removeExtension(KvDbMLeaderRecomputePE::staticClass());
  const KvRxClass* extension = KvDbDimensionRecomputePE::staticClass();
  for (auto it = std::rbegin(kAttachments); it != std::rend(kAttachments); ++it)
    if (KvRxClass* c = it->dimensionClass()) c->removeExtension(extension);
  dimensionClassesModule_ = nullptr;
}

// A failed allocation leaves as std::bad_alloc, whose text is the standard library's own.
KvRxModule* createRecomputeDimBlockModule(const KvString& name) {
  return KvRxStaticModule<KvRecomputeDimBlockModule>::entry(name);
}
