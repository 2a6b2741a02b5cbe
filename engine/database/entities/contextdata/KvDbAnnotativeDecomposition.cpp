#include "KvDbAnnotativeDecomposition.h"

#include <cmath>
#include <string>
#include <vector>

#include "KvDbAnnotationScaleReference.h"
#include "KvDbAttribute.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDimAssoc.h"
#include "KvDbDimOverrides.h"
#include "KvDbDimension.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEntityImpl.h"
#include "KvDbFcf.h"
#include "KvDbHostAppServices.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbMText.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbRecomposeData.h"
#include "KvDbScale.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvFormatDouble.h"
#include "KvResBuf.h"

namespace {

constexpr const KvChar* kAnnotativeApp = u"AcadAnnotative";
constexpr const KvChar* kScales = u"ACDB_ANNOTATIONSCALES";
// Release 12 and older (AC1009).
constexpr int32_t kLastWithoutAnnotation = 16;
// R14 (AC1014): DXF of this version and older is left alone.
constexpr int32_t kLastDxfLeftAlone = 21;
// 2010 (AC1024): holds annotation scaling itself.
constexpr int32_t kFirstWithAnnotation = 29;
// 2013 (AC1027): the last version whose copies keep every representation.
constexpr int32_t kLastWithFidelity = 31;
constexpr int32_t kDwg = 0;
constexpr double kFactorCounts = 1e-10;

KvDbContextDataSubManager* scalesOf(const KvDbObject* object) {
  KvDbObjectContextDataManager* manager =
      object ? KvDbObjectImpl::of(object)->contextDataManager() : nullptr;
  return manager ? manager->subManager(KvString(kScales)) : nullptr;
}

KvDbObjectContextDataManager* managerOf(const KvDbObject* object) {
  return object ? KvDbObjectImpl::of(object)->contextDataManager() : nullptr;
}

// The bare application item: the object keeps no data of the application.
void dropXData(KvDbObject* object, const KvChar* application) {
  if (!object->xDataFor(KvString(application))) return;
  object->setXData(KvResBuf::createWithString(1001, application).get());
}

bool carriesMark(KvDbObjectId id, const KvChar* application) {
  if (id.isNull()) return false;
  KvDbObjectPtr object;
  if (id.openCore(object, KvDb::openForReading, true) != eOk || !object) return false;
  if (object->xDataFor(KvString(application))) return true;
  // A save for an older version may have given the application the shorter name its file holds,
  // under which the mark was then written.
  const KvString saved = kvdbSaveRecordName(object->owningDatabase(), KvString(application));
  return saved != KvString(application) && object->xDataFor(saved) != nullptr;
}

// A layer made for the scale by an earlier save or decomposition.
bool namesScale(KvDbObjectId layer, KvDbObjectId scaleId) {
  if (layer.isNull()) return false;
  try {
    return kvdbAnnotationScaleReference(layer) == scaleId;
  } catch (const KvError&) {
    return false;
  }
}

bool isDimensionOrTolerance(const KvDbObject* object) {
  return KvSmartPtr<KvDbDimension>::queryFrom(object) || KvDbFcf::query(object);
}

// The DIMSCALE that shows the copy at its scale's size; nothing for a factor that does not count.
void storeDimscaleFor(KvDbObject* object, double factor) {
  if (!(std::fabs(factor) > kFactorCounts)) return;
  KvDbDimOverrides::writeOverrideList(*object, 40, KvResBuf::createWithReal(1040, 1.0 / factor));
}

double factorOf(KvDbObjectId scaleId) {
  const KvDbObjectPtr object = scaleId.openOrThrow(KvDb::openForReading);
  const KvSmartPtr<KvDbScale> scale = KvDbScale::query(object.get());
  if (!scale) throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbScale::staticClass());
  return scale->fetchScaleRatio();
}

KvDbObjectId scaleIdOf(const KvDbObjectContextData* data) {
  const KvDbObjectContext* context = data ? data->context() : nullptr;
  return context ? context->uniqueIdentifier() : KvDbObjectId();
}

// A copy of the entity's layer for the scale: recorded, marked and in the table.
KvDbObjectId createScaleLayer(KvDbSymbolTable* table, KvDbEntity* entity, const KvString& name,
                              KvDbObjectId scaleId) {
  KvDbDatabase* database = entity->owningDatabase();
  const KvDbObjectId formerId = entity->layerObjectId();
  const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
  const KvSmartPtr<KvDbLayerTableRecord> former =
      KvDbLayerTableRecord::query(formerId.openOrThrow(KvDb::openForReading).get());
  if (former) {
    layer->putColor(former->fetchColor());
    layer->putLinetypeId(former->fetchLinetypeId());
    layer->putLineweight(former->fetchLineweight());
    layer->putPlotStyleNameId(former->fetchPlotStyleNameId());
    layer->putMaterialId(former->fetchMaterialId());
    layer->putPlottable(former->isPlottable());
    layer->putOff(former->isOff());
    layer->putFrozen(former->isFrozen());
    layer->putLocked(former->isLocked());
  }
  layer->putName(name);
  const KvDbObjectId id = table->addRecord(layer.get());
  // Transparency, description and whatever else other applications keep on the layer live in
  // its extended data; without them the copies would show differently from the entity.
  if (former)
    if (const KvResBufPtr settings = former->xDataFor()) layer->setXData(settings.get());
  const KvSmartPtr<KvDbXrecord> record = layer->openExtensionXrecord(KvString(kvdbScaleInfoKey), 1);
  const KvResBufPtr chain = KvResBuf::createWithInt16(70, 1);
  chain->linkNext(KvResBuf::createWithObjectId(340, scaleId).get())
      ->linkNext(KvResBuf::createWithObjectId(340, formerId).get())
      ->linkNext(KvResBuf::createWithInt16(70, -1).get());
  const KvResult stored = record->storeResBufChain(chain.get(), database);
  if (stored != eOk) throw KvError(stored);
  kvdbWriteDecompositionMark(layer.get(), kvdbDecompositionMark);
  return id;
}

// The representation becomes the owner's only one and its default.
void forgetRepresentations(KvDbObject* owner);

void keepOnly(KvDbObject* owner, KvDbContextDataSubManager* scales,
              const KvDbObjectContextData* data) {
  forgetRepresentations(owner);
  const KvDbObjectContextDataPtr copy = kvdbDuplicateRepresentation(data);
    copy->contextDataImpl()->isDefault = true;
  const KvResult added = scales->addContextData(copy.get());
  if (added != eOk) throw KvError(added);
  if (owner->hasId()) managerOf(owner)->saveToExtensionDictionary(owner);
}

// A copy keeps no representation: neither in memory nor the persistent ones its extension
// dictionary was cloned with, which a later read would take for its own.
void forgetRepresentations(KvDbObject* owner) {
  if (KvDbContextDataSubManager* scales = scalesOf(owner)) scales->entries().clear();
  const KvDbObjectId dictionaryId = owner->extensionDictionaryId();
  if (dictionaryId.isNull()) return;
  KvDbObjectPtr object;
  if (dictionaryId.openCore(object, KvDb::openForWriting) != eOk || !object) return;
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  const KvString key(kvdbContextDataManagerKey);
  if (!dictionary || !dictionary->hasKey(key)) return;
  const KvDbObjectId entry = dictionary->removeKey(key);
  KvDbObjectPtr held;
  if (!entry.isNull() && entry.openCore(held, KvDb::openForWriting) == eOk && held)
    held->setErased(true);
}

// The entity stays itself with the state of its current scale.
void decomposeSingle(KvDbEntity* entity, KvDbObjectContextPE* extension, bool fidelity,
                     const KvDbObjectContextData* defaultData) {
  KvDbDatabase* database = entity->owningDatabase();
  KvDbContextDataSubManager* scales = scalesOf(entity);
  const KvDbObjectContextPtr current = database->currentAnnotationScale();
  const KvDbObjectContextDataPtr data =
      current ? extension->contextDataFor(entity, current.get()) : KvDbObjectContextDataPtr();
  if (data) {
    if (!data->isOpenForWrite()) data->upgradeToWrite();
    data->assignFrom(entity);
    if (!fidelity && !data->isDefaultRepresentation()) scales->setDefaultContext(current.get());
    managerOf(entity)->saveToExtensionDictionary(entity);
  }
  if (!fidelity) return;
  const KvDbObjectId scaleId = scaleIdOf(data ? data.get() : defaultData);
  if (!scaleId.isNull()) kvdbPlaceOnScaleLayer(entity, scaleId);
  if (isDimensionOrTolerance(entity) && current)
    if (!current->uniqueIdentifier().isNull())
      storeDimscaleFor(entity, factorOf(current->uniqueIdentifier()));
  kvdbAddRecomposeId(database, entity->id());
}

// One copy per representation in a new anonymous block whose reference takes the entity's
// place. Runs inside a transaction of its own.
bool decomposeIntoBlock(KvDbEntity* entity, int32_t fileType, int32_t version) {
  KvDbDatabase* database = entity->owningDatabase();
  KvDbContextDataSubManager* scales = scalesOf(entity);
  // The representations first: the walk below copies the entity, whose list stays as it is.
  std::vector<KvDbObjectContextDataPtr> representations;
  for (const KvDbContextDataEntry& entry : scales->entries())
    if (entry.data) representations.push_back(entry.data);
  const KvDbObjectId entityId = entity->id();
  const bool reference = KvDbBlockReference::query(entity) != nullptr;
  const KvDbObjectId formerBlock =
      reference ? KvDbBlockReference::cast(entity)->blockRecordId() : KvDbObjectId();

  database->startTransaction();
  try {
    const KvSmartPtr<KvDbSymbolTable> table =
        KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get());
    if (!table) kvThrowError(eNotThatKindOfClass);
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"*U"));
    block->putBlockScaling(1);
    const KvDbObjectId blockId = table->addRecord(block.get());
    const KvSmartPtr<KvDbBlockReference> replacement = KvDbBlockReference::createInstance();
    replacement->putBlockRecordId(blockId);
    replacement->copyPropertiesFrom(entity);

    bool first = true;
    for (const KvDbObjectContextDataPtr& data : representations) {
      KvStaticRxObject<KvDbIdMappingImpl> map(database, database, KvDbCloneContext::kDeepCopy);
      database->copyObjectsDeep({entityId}, blockId, map);
      KvDbCloneIdPair pair;
      pair.key = entityId;
      if (!map.lookup(pair) || pair.value.isNull()) kvThrowError(eInvalidInput);
      const KvSmartPtr<KvDbEntity> copy =
          KvDbEntity::cast(pair.value.openOrThrow(KvDb::openForWriting).get());
      if (!copy) kvThrowError(eNotThatKindOfClass);
      KvDbEntityImpl::of(copy.get())->applyContextData(copy.get(), data.get());
      if (const KvSmartPtr<KvDbBlockReference> nested = KvDbBlockReference::query(copy.get()))
        kvdbApplyRepresentationToBlockReference(nested.get(), data.get());
      else
        forgetRepresentations(copy.get());
      dropXData(copy.get(), kAnnotativeApp);
      const KvDbObjectId scaleId = scaleIdOf(data.get());
      if (!scaleId.isNull()) {
        kvdbPlaceOnScaleLayer(copy.get(), scaleId);
        if (isDimensionOrTolerance(copy.get())) storeDimscaleFor(copy.get(), factorOf(scaleId));
      }
      // A copy keeps only the references its deep copy took along, none of a dimension's
      // association: the association itself goes with the copy the read takes back.
      if (first) kvdbPassDimAssocTo(entity, copy.get());
      first = false;
      // Converted here: the save's walk over the blocks may not come to a block made during it.
      KvDbObjectImpl::of(copy.get())->downgradeForSave(copy.get(), fileType,
                                                        KvDb::DwgVersion(version));
    }

    const KvDbObjectId dictionaryId = entity->extensionDictionaryId();
    if (reference) {
      // A reference keeps its attributes only as the object it is: a hand-over would leave the
      // save's undo a new reference without them. The two exchange identities instead, and the
      // reference leaves the drawing under the replacement's first one.
      const KvSmartPtr<KvDbBlockTableRecord> owner = KvDbBlockTableRecord::query(
          entity->ownerObjectId().openOrThrow(KvDb::openForWriting).get());
      if (!owner) kvThrowError(eNotThatKindOfClass);
      const KvDbObjectId placed = owner->addEntity(replacement.get());
      kvdbUnregisterBlockReference(blockId, placed);
      entity->swapIdentityWith(placed, false, false);
      kvdbUnregisterBlockReference(formerBlock, entity->id());
      entity->setErased(true);
    } else {
      entity->passIdentityTo(replacement.get(), false, false);
    }
    // The representations stayed with the entity, which has left the drawing: no object of the
    // file may own them.
    if (!dictionaryId.isNull()) {
      KvDbObjectPtr dictionary;
      if (dictionaryId.openCore(dictionary, KvDb::openForWriting) == eOk && dictionary)
        dictionary->setErased(true);
    }
    KvDbObjectImpl::of(replacement.get())
        ->downgradeForSave(replacement.get(), fileType, KvDb::DwgVersion(version));
    kvdbWriteDecompositionMark(
        replacement.get(),
        KvDbMText::query(entity) ? kvdbMTextDecompositionMark : kvdbDecompositionMark);
    kvdbAddRecomposeId(database, replacement->id());
    if (!formerBlock.isNull()) kvdbUnregisterBlockReference(formerBlock, replacement->id());
    kvdbRegisterBlockReference(blockId, replacement->id());
    database->endTransaction();
  } catch (const KvError&) {
    database->abortTransaction();
    return false;
  } catch (...) {
    database->abortTransaction();
    throw;
  }
  return true;
}

}  // namespace

KvDbObjectContextDataPtr kvdbDuplicateRepresentation(const KvDbObjectContextData* data) {
  const KvDbObjectContextDataPtr copy =
      KvDbObjectContextData::cast(data->dynamicClass()->newInstance().get());
  if (!copy) throw KvError(eNotThatKindOfClass);
  copy->assignFrom(data);
  if (KvDbObjectContext* context = data->context()) copy->setContext(context);
  return copy;
}

KvString kvdbScaleLayerName(const KvString& layer, double factor, int32_t number) {
  KvString text;
  kvrxFormatDouble(text, 1.0 / factor, 'g', 4, 0);
  KvString name = layer + KvString(u" @ ") + text;
  if (number > 0)
    name = name + KvString(u" (") +
           KvString(std::to_string(number).c_str(), kvCodePageUtf8) + KvString(u")");
  return name;
}

void kvdbWriteDecompositionMark(KvDbObject* object, const KvChar* application) {
  if (KvDbDatabase* database = object->owningDatabase()) database->ensureRegApp(application);
  const KvResBufPtr chain = KvResBuf::createWithString(1001, application);
  chain->linkNext(KvResBuf::createWithString(1000, u"AnnotativeData").get())
      ->linkNext(KvResBuf::createWithString(1002, u"{").get())
      ->linkNext(KvResBuf::createWithInt16(1070, 1).get())
      ->linkNext(KvResBuf::createWithInt16(1070, 1).get())
      ->linkNext(KvResBuf::createWithString(1002, u"}").get());
  object->setXData(chain.get());
}

void kvdbPlaceOnScaleLayer(KvDbEntity* entity, KvDbObjectId scaleId) {
  KvDbDatabase* database = scaleId.database();
  if (!database) kvThrowError(eNoDatabase);
  const double factor = factorOf(scaleId);
  // No name can stand for a scale without drawing units.
  if (!(std::fabs(factor) > kFactorCounts)) return;
  const KvDbObjectId current = entity->layerObjectId();
  if (namesScale(current, scaleId) && carriesMark(current, kvdbDecompositionMark)) return;
  const KvString layerName = entity->fetchLayerName();
  const KvSmartPtr<KvDbSymbolTable> table =
      KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get());
  if (!table) kvThrowError(eNotThatKindOfClass);
  auto named = [&](int32_t number) { return kvdbScaleLayerName(layerName, factor, number); };
  // The numbered names from first on: the first that stands for the scale, else the first free.
  auto numbered = [&](int32_t first) {
    for (int32_t n = first;; ++n) {
      const KvDbObjectId found = table->fetchRecordId(named(n));
      if (found.isNull()) return createScaleLayer(table.get(), entity, named(n), scaleId);
      if (namesScale(found, scaleId)) return found;
    }
  };
  KvDbObjectId target;
  const KvDbObjectId first = table->fetchRecordId(named(1));
  if (!first.isNull()) {
    target = namesScale(first, scaleId) ? first : numbered(2);
  } else {
    const KvDbObjectId plain = table->fetchRecordId(named(0));
    if (plain.isNull()) {
      target = createScaleLayer(table.get(), entity, named(0), scaleId);
    } else if (namesScale(plain, scaleId)) {
      target = plain;
    } else if (carriesMark(plain, kvdbDecompositionMark)) {
      // Made for another scale whose text reads the same: it takes the first number.
      const KvSmartPtr<KvDbSymbolTableRecord> other =
          KvDbSymbolTableRecord::cast(plain.openOrThrow(KvDb::openForWriting).get());
      other->putName(named(1));
      target = createScaleLayer(table.get(), entity, named(2), scaleId);
    } else {
      // The drawing's own layer keeps its name.
      target = numbered(1);
    }
  }
  kvdbPutLayerForFileForm(entity, target);
}

void kvdbApplyRepresentationToBlockReference(KvDbBlockReference* reference,
                                             KvDbObjectContextData* data) {
  KvDbDatabase* database = reference->owningDatabase();
  if (KvDbContextDataSubManager* scales = scalesOf(reference)) keepOnly(reference, scales, data);
  const KvDbObjectContext* context = data->context();
  for (KvDbObjectIteratorPtr it = reference->attributeIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDbAttribute> attribute =
        KvDbAttribute::query(it->entity(KvDb::openForWriting).get());
    if (!attribute) continue;
    if (attribute->isMTextAttribute()) {
      kvdbWriteDecompositionMark(attribute.get(), kvdbMAttdefDecompositionMark);
      kvdbAddRecomposeId(database, attribute->id());
    }
    KvDbContextDataSubManager* scales = scalesOf(attribute.get());
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(attribute.get());
    if (!scales || !extension || !context) continue;
    const KvDbObjectContextDataPtr own = extension->contextDataFor(attribute.get(), context);
    if (!own || !extension->defaultContextData(attribute.get(), KvString(kScales))) continue;
    KvDbEntityImpl::of(attribute.get())->applyContextData(attribute.get(), own.get());
    keepOnly(attribute.get(), scales, own.get());
  }
}

bool kvdbDecompositionLeavesAsIs(int32_t fileType, int32_t version) {
  // The early answers of kvdbDecomposeForSave that do not look at the object; Release 12 and
  // older may drop the object's annotative data, so they are never left alone here.
  if (fileType == kDwg && version >= kFirstWithAnnotation) return true;
  if (version <= kLastWithoutAnnotation) return false;
  return fileType != kDwg && !(version > kLastDxfLeftAlone && version < kFirstWithAnnotation);
}

bool kvdbDecomposeForSave(KvDbObject* object, int32_t fileType, int32_t version) {
  KvDbEntity* entity = KvDbEntity::cast(object).get();
  KvDbDatabase* database = object ? object->owningDatabase() : nullptr;
  if (!entity || !database || !object->hasId()) return false;
  if (fileType == kDwg && version >= kFirstWithAnnotation) return false;
  if (version <= kLastWithoutAnnotation) {
    if (object->xDataFor(KvString(kAnnotativeApp))) {
      KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
      const bool changed = impl->hasState(KvDbObjectState::kModified);
      dropXData(object, kAnnotativeApp);
      if (!changed) impl->setModified(false);
    }
    return false;
  }
  // DXF of 2010 and later holds the annotative objects as they are, as DWG does.
  if (fileType != kDwg && !(version > kLastDxfLeftAlone && version < kFirstWithAnnotation))
    return false;
  if (carriesMark(entity->layerObjectId(), kvdbDecompositionMark)) return false;
  KvDbContextDataSubManager* scales = scalesOf(object);
  if (!scales || scales->entries().empty()) return false;
  KvDbHostAppServices* host = database->hostServices();
  const bool fidelity = (!host || host->fetchSAVEFIDELITY() != 0) && version <= kLastWithFidelity;
  const KvSmartPtr<KvDbAnnotativeObjectPE> annotative =
      KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(object);
  if (!annotative || !annotative->isAnnotative(object)) return false;
  if (KvDbAttribute::query(object)) {
    KvDbObjectPtr owner;
    if (object->ownerObjectId().openCore(owner, KvDb::openForReading) == eOk && owner)
      if (const KvSmartPtr<KvDbAnnotativeObjectPE> ownerAnnotative =
              KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(owner.get()))
        if (KvDbBlockReference::query(owner.get()) && ownerAnnotative->isAnnotative(owner.get()))
          return false;
  }
  const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(object);
  if (!extension) return false;
  const KvDbObjectContextDataPtr defaultData = extension->defaultContextData(object, KvString(kScales));
  if (fidelity && scales->entries().size() > 1)
    return decomposeIntoBlock(entity, fileType, version);
  decomposeSingle(entity, extension.get(), fidelity, defaultData.get());
  return false;
}
