// The reading side of the per-scale copies that a save for an older version made
// (KvDbAnnotativeDecomposition.h).
#include <memory>
#include <vector>

#include "KvDbAnnotationScaleReference.h"
#include "KvDbAnnotativeDecomposition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDimOverrides.h"
#include "KvDbDimension.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEntityImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvResBuf.h"

namespace {

constexpr const KvChar* kScales = u"ACDB_ANNOTATIONSCALES";

struct Copy {
  KvDbObjectId id;
  KvDbObjectContextPtr scale;
  KvDbObjectId formerLayer;
};

KvDbContextDataSubManager* scalesOf(const KvDbObject* object, bool create) {
  KvDbObjectContextDataManager* manager = KvDbObjectImpl::of(object)->contextDataManager();
  if (!manager) return nullptr;
  KvDbContextDataSubManager* scales = manager->subManager(KvString(kScales));
  if (!scales && create) {
    auto made = std::make_unique<KvDbContextDataSubManager>(KvString(kScales));
    scales = made.get();
    if (manager->addSubManager(made) != eOk) return nullptr;
  }
  return scales;
}

// The copy's scale: its default representation's context, else the one its per-scale layer
// records; the layer's former layer in either case. False when no scale is found.
bool scaleOfCopy(KvDbDatabase* database, KvDbEntity* copy, Copy& out) {
  KvDbObjectId former;
  KvDbObjectId recorded;
  try {
    recorded = kvdbAnnotationScaleReference(copy->layerObjectId(), &former);
  } catch (const KvError&) {
    recorded = KvDbObjectId();
  }
  out.formerLayer = former;
  if (const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(copy))
    if (const KvDbObjectContextDataPtr data = extension->defaultContextData(copy, KvString(kScales)))
      if (KvDbObjectContext* context = data->context()) {
        out.scale = KvDbObjectContextPtr(context);
        return true;
      }
  out.scale = kvdbAnnotationScaleContextOf(database, recorded);
  return out.scale != nullptr;
}

KvDbObjectContextDataPtr representationOf(KvDbEntity* copy, const KvDbObjectContext* scale) {
  const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(copy);
  if (!extension) return nullptr;
  if (const KvDbObjectContextDataPtr data = extension->defaultContextData(copy, KvString(kScales))) {
    const KvDbObjectContextDataPtr own =
        KvDbObjectContextData::cast(data->dynamicClass()->newInstance().get());
    if (!own) return nullptr;
    own->assignFrom(data.get());
    if (KvDbObjectContext* context = data->context()) own->setContext(context);
    return own;
  }
  return extension->newContextData(copy, scale, scale);
}

bool usableLayer(KvDbObjectId id) {
  return !id.isNull() && !id.objectErased() && KvDbLayerTableRecord::cast(id.open().get());
}

}  // namespace

bool kvdbRecomposeFromCopies(KvDbBlockReference* reference, const KvString& mark) {
  KvDbDatabase* database = reference->owningDatabase();
  if (!database || !reference->hasId()) return false;
  const KvDbObjectId blockId = reference->blockRecordId();
  KvDbObjectPtr blockObject;
  if (blockId.openCore(blockObject, KvDb::openForWriting) != eOk || !blockObject) return false;
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(blockObject.get());
  if (!block) return false;

  // Every copy's scale before anything changes.
  std::vector<Copy> copies;
  for (KvDbObjectIteratorPtr it = block->newEntityIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDbEntity> copy = KvDbEntity::cast(it->entity(KvDb::openForReading).get());
    Copy found;
    found.id = it->objectId();
    if (!copy || !kvdbObjectContextPE(copy.get()) || !scaleOfCopy(database, copy.get(), found))
      return false;
    copies.push_back(found);
  }
  if (copies.empty()) return false;

  const KvSmartPtr<KvDbEntity> first =
      KvDbEntity::cast(copies.front().id.openOrThrow(KvDb::openForWriting).get());
  const KvSmartPtr<KvDbEntity> recomposed =
      KvDbEntity::cast(first->dynamicClass()->newInstance().get());
  if (!recomposed) kvThrowError(eNotThatKindOfClass);
  recomposed->assignFrom(first.get());

  std::vector<KvDbObjectContextDataPtr> collected;
  std::vector<KvDbObjectId> seen;
  for (const Copy& c : copies) {
    const KvDbObjectId scaleId = c.scale->uniqueIdentifier();
    bool known = false;
    for (const KvDbObjectId& s : seen)
      known = known || s == scaleId;
    if (known) continue;
    seen.push_back(scaleId);
    const KvSmartPtr<KvDbEntity> copy = KvDbEntity::cast(c.id.openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectContextDataPtr data = representationOf(copy.get(), c.scale.get());
    if (!data) return false;
    data->contextDataImpl()->isDefault = collected.empty();
    collected.push_back(data);
  }

  const KvGeMatrix3d insertion = reference->insertTransform();
  reference->passIdentityTo(recomposed.get(), false, false);
  if (usableLayer(copies.front().formerLayer))
    recomposed->putLayerId(copies.front().formerLayer, false, true);

  KvDbContextDataSubManager* scales = scalesOf(recomposed.get(), true);
  if (!scales) kvThrowError(eNotImplementedYet);
  scales->removeAllContextData(true);
  for (const KvDbObjectContextDataPtr& data : collected) {
    const KvResult added = scales->addContextData(data.get());
    if (added != eOk) kvThrowError(added);
  }
  KvDbObjectImpl::of(recomposed.get())->contextDataManager()->saveToExtensionDictionary(recomposed.get());
  if (KvSmartPtr<KvDbDimension>::queryFrom(recomposed.get())) {
    KvDbDimOverrides::writeOverrideList(*recomposed, 40, KvResBuf::createWithReal(1040, 0.0));
    // The dimension draws through its default representation's block, the one its copy brought:
    // without it the read's rebuild would give every representation a block anew and leave the
    // copies' blocks behind.
    KvDbEntityImpl::of(recomposed.get())->applyContextData(recomposed.get(), collected.front().get());
  }
  if (recomposed->xDataFor(mark)) recomposed->setXData(KvResBuf::createWithString(1001, mark).get());
  if (!(mark == KvString(kvdbNonAnnotativeHatchMark)))
    if (const KvSmartPtr<KvDbAnnotativeObjectPE> annotative =
            KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(recomposed.get()))
      annotative->setAnnotative(recomposed.get(), true);

  // The copies and their block leave the drawing.
  for (const Copy& c : copies) {
    KvDbObjectPtr copy;
    if (c.id.openCore(copy, KvDb::openForWriting) == eOk && copy) copy->setErased(true);
  }
  kvdbUnregisterBlockReference(blockId, recomposed->id());
  block->setErased(true);

  if (insertion != KvGeMatrix3d::kIdentity) {
    const KvGeMatrix3d applied = insertion.isUniformOrthogonal()
                                     ? insertion
                                     : KvGeMatrix3d::translationMatrix(insertion.translationPart());
    recomposed->transformByMatrix(applied);
  }
  // What was read is the object as it was saved: nothing of it is to be rebuilt on its close (a
  // dimension would otherwise make its blocks anew beside the ones its representations name).
  KvDbObjectImpl::of(recomposed.get())->clearState(KvDbObjectState::kModified);
  return true;
}
