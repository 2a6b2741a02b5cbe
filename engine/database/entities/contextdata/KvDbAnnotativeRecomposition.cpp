// The reading side of the per-scale copies that a save for an older version made
// (KvDbAnnotativeDecomposition.h).
#include <memory>
#include <utility>
#include <vector>

#include "KvDbAnnotationScaleReference.h"
#include "KvDbAnnotativeDecomposition.h"
#include "KvDbAnnotativeObjectPEImpl.h"
#include "KvDbAttribute.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDimAssoc.h"
#include "KvDbDimOverrides.h"
#include "KvDbDimension.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEntityImpl.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbMText.h"
#include "KvDbMTextObjectContextData.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbSequenceEnd.h"
#include "KvDbTextObjectContextData.h"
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
    if (const KvDbObjectContextDataPtr data =
            extension->defaultContextData(copy, KvString(kScales)))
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
  if (const KvDbObjectContextDataPtr data = extension->defaultContextData(copy, KvString(kScales)))
    return kvdbDuplicateRepresentation(data.get());
  return extension->newContextData(copy, scale, scale);
}

bool usableLayer(KvDbObjectId id) {
  return !id.isNull() && !id.objectErased() && KvDbLayerTableRecord::cast(id.open().get());
}

// Proxies keep what they stand for in data this program cannot read: they come back as they
// are, without representations.
bool isProxyEntity(const KvDbObject* object) {
  return kvdbDerivesFromBuiltin(object->dynamicClass(), KvDbBuiltinType::kProxyEntity);
}

// The representations of a reference copy's attributes, one list per attribute position.
using AttributeRepresentations = std::vector<std::vector<KvDbObjectContextDataPtr>>;

void collectAttributeRepresentations(KvDbBlockReference* copy, const KvDbObjectContext* scale,
                                     AttributeRepresentations& out) {
  size_t position = 0;
  for (KvDbObjectIteratorPtr it = copy->attributeIterator(); !it->done(); it->step(), ++position) {
    const KvSmartPtr<KvDbAttribute> attribute =
        KvDbAttribute::query(it->entity(KvDb::openForWriting).get());
    if (!attribute) continue;
    // A writer that put the attribute on a per-scale layer of its own gets it moved back first.
    KvDbEntityImpl::of(attribute.get())->restoreAnnotativeLayer(attribute.get());
    if (out.size() <= position) out.resize(position + 1);
    const KvDbObjectContext* own = scale;
    if (const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(attribute.get()))
      if (const KvDbObjectContextDataPtr data =
              extension->defaultContextData(attribute.get(), KvString(kScales)))
        if (data->context()) own = data->context();
    const KvDbObjectContextDataPtr data = own ? representationOf(attribute.get(), own) : nullptr;
    if (!data) continue;
    data->contextDataImpl()->isDefault = out[position].empty();
    out[position].push_back(data);
  }
}

// Each attribute of the recomposed reference (open for write) takes the representations
// collected for its position; a multiline attribute's held text takes their embedded ones.
void recomposeAttributes(KvDbBlockReference* reference, const AttributeRepresentations& collected) {
  size_t position = 0;
  for (KvDbObjectIteratorPtr it = reference->attributeIterator(); !it->done();
       it->step(), ++position) {
    const KvSmartPtr<KvDbAttribute> attribute =
        KvDbAttribute::query(it->entity(KvDb::openForWriting).get());
    if (!attribute || position >= collected.size() || collected[position].empty()) continue;
    KvDbContextDataSubManager* heldScales = nullptr;
    KvSmartPtr<KvDbMText> held;
    if (attribute->isMTextAttribute()) {
      held = attribute->fetchMText();
      if (held) heldScales = scalesOf(held.get(), true);
      if (heldScales) heldScales->removeAllContextData(true);
    }
    const KvDbObjectId layer = attribute->layerObjectId();
    if (layer.objectErased()) {
      KvDbObjectId former;
      try {
        kvdbAnnotationScaleReference(layer, &former);
      } catch (const KvError&) {
        former = KvDbObjectId();
      }
      if (usableLayer(former)) kvdbPutLayerForFileForm(attribute.get(), former);
    }
    // The save's mark on a multiline attribute of a copy was for the reader alone.
    const KvString multilineMark(kvdbMAttdefDecompositionMark);
    if (attribute->xDataFor(multilineMark))
      attribute->setXData(KvResBuf::createWithString(1001, multilineMark).get());
    KvDbContextDataSubManager* scales = scalesOf(attribute.get(), true);
    if (!scales) continue;
    scales->removeAllContextData(true);
    kvdbWriteAnnotativeXData(attribute.get(), true);
    bool firstHeld = true;
    for (const KvDbObjectContextDataPtr& data : collected[position]) {
      const KvResult added = scales->addContextData(data.get());
      if (added != eOk) kvThrowError(added);
      const KvDbMTextAttributeObjectContextDataPtr text =
          KvDbMTextAttributeObjectContextData::query(data.get());
      const KvDbMTextObjectContextDataPtr embedded = text ? text->fetchMTextData() : nullptr;
      if (!heldScales || !embedded) continue;
      const KvDbObjectContextDataPtr own = kvdbDuplicateRepresentation(embedded.get());
      own->contextDataImpl()->isDefault = firstHeld;
      firstHeld = false;
      heldScales->addContextData(own.get());
    }
    KvDbObjectImpl::of(attribute.get())
        ->contextDataManager()
        ->saveToExtensionDictionary(attribute.get());
    if (heldScales && held && held->hasId())
      KvDbObjectImpl::of(held.get())->contextDataManager()->saveToExtensionDictionary(held.get());
  }
}

// A deep copy of a block entity in the reference's owner, with what it owns (a reference's
// attributes and sequence end), which then takes the reference's identity; the reference keeps
// the copy's and is erased. The extended data and the extension dictionary go along when asked.
KvSmartPtr<KvDbEntity> cloneInPlaceOf(KvDbBlockReference* reference, KvDbObjectId copyId,
                                      bool takeXData, bool takeExtensionDictionary) {
  KvDbDatabase* database = reference->owningDatabase();
  KvStaticRxObject<KvDbIdMappingImpl> map(database, database, KvDbCloneContext::kDeepCopy);
  database->copyObjectsDeep({copyId}, reference->ownerObjectId(), map);
  KvDbCloneIdPair pair;
  pair.key = copyId;
  if (!map.lookup(pair) || pair.value.isNull()) kvThrowError(eInvalidInput);
  const KvSmartPtr<KvDbEntity> clone =
      KvDbEntity::cast(pair.value.openOrThrow(KvDb::openForWriting).get());
  if (!clone) kvThrowError(eNotThatKindOfClass);
  const KvDbObjectId cloneId = clone->id();
  const KvSmartPtr<KvDbBlockReference> nested = KvDbBlockReference::query(clone.get());
  if (nested) kvdbUnregisterBlockReference(nested->blockRecordId(), cloneId);
  reference->swapIdentityWith(cloneId, takeXData, takeExtensionDictionary);
  if (nested) kvdbRegisterBlockReference(nested->blockRecordId(), clone->id());
  return clone;
}

// The entries other applications keep in the copy's extension dictionary move to the recomposed
// object's; the copy's representations are not among them (the collected ones are its own).
void takeDictionaryEntries(KvDbObjectId from, KvDbObject* to) {
  if (from.isNull()) return;
  KvDbObjectPtr object;
  if (from.openCore(object, KvDb::openForWriting) != eOk || !object) return;
  const KvDbDictionaryPtr source = KvDbDictionary::castByBuiltinClass(object.get());
  if (!source) return;
  std::vector<std::pair<KvString, KvDbObjectId>> entries;
  for (KvSmartPtr<KvDbDictionaryIterator> it = source->createIterator(1); !it->atEnd();
       it->advance())
    if (!(it->key() == KvString(kvdbContextDataManagerKey)))
      entries.push_back({it->key(), it->id()});
  if (entries.empty()) return;
  to->ensureExtensionDictionary();
  const KvDbDictionaryPtr target = KvDbDictionary::castByBuiltinClass(
      to->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
  if (!target) return;
  for (const auto& entry : entries) {
    KvDbObjectPtr held;
    if (entry.second.openCore(held, KvDb::openForWriting) != eOk || !held) continue;
    source->removeKey(entry.first);
    target->store(entry.first, held.get());
  }
}

// The reference and its attributes end on the reference's layer, its sequence end too.
void sequenceEndOnLayerOf(KvDbBlockReference* reference) {
  if (const KvSmartPtr<KvDbSequenceEnd> end = reference->openSequenceEnd(KvDb::openForWriting))
    kvdbPutLayerForFileForm(end.get(), reference->layerObjectId());
}

// The reference's placement, made a rigid motion with the same origin when it is not one.
void applyPlacement(KvDbEntity* recomposed, const KvGeMatrix3d& insertion) {
  if (insertion == KvGeMatrix3d::kIdentity) return;
  const KvGeMatrix3d applied = insertion.isUniformOrthogonal()
                                   ? insertion
                                   : KvGeMatrix3d::translationMatrix(insertion.translationPart());
  recomposed->transformByMatrix(applied);
}

// The block a decomposed reference shows, open for write; null when it is none.
KvSmartPtr<KvDbBlockTableRecord> blockForWrite(KvDbObjectId blockId) {
  KvDbObjectPtr object;
  if (blockId.openCore(object, KvDb::openForWriting) != eOk || !object) return nullptr;
  return KvDbBlockTableRecord::query(object.get());
}

// What stood for the object leaves the drawing: the block's entities, the reference (still in
// the drawing under a copy's id after an exchange of identities) and the block.
void retireDecomposition(KvDbBlockReference* reference, const KvDbEntity* recomposed,
                         KvDbBlockTableRecord* block, KvDbObjectId blockId) {
  for (KvDbObjectIteratorPtr it = block->newEntityIterator(); !it->done(); it->step()) {
    KvDbObjectPtr copy;
    if (it->objectId().openCore(copy, KvDb::openForWriting) == eOk && copy) copy->setErased(true);
  }
  kvdbUnregisterBlockReference(blockId, recomposed->id());
  if (reference->hasId()) {
    kvdbUnregisterBlockReference(blockId, reference->id());
    reference->setErased(true);
  }
  block->setErased(true);
}

}  // namespace

bool kvdbRecomposeFromCopies(KvDbBlockReference* reference, const KvString& mark) {
  KvDbDatabase* database = reference->owningDatabase();
  if (!database || !reference->hasId()) return false;
  const KvDbObjectId blockId = reference->blockRecordId();
  const KvSmartPtr<KvDbBlockTableRecord> block = blockForWrite(blockId);
  if (!block) return false;

  // Every copy's scale before anything changes. A proxy as first copy is the whole object: the
  // copies after it are not looked at.
  std::vector<Copy> copies;
  bool proxy = false;
  for (KvDbObjectIteratorPtr it = block->newEntityIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDbEntity> copy = KvDbEntity::cast(it->entity(KvDb::openForReading).get());
    Copy found;
    found.id = it->objectId();
    if (!copy) return false;
    proxy = copies.empty() && isProxyEntity(copy.get());
    if ((!proxy && !kvdbObjectContextPE(copy.get())) || !scaleOfCopy(database, copy.get(), found))
      return false;
    copies.push_back(found);
    if (proxy) break;
  }
  if (copies.empty()) return false;

  std::vector<KvDbObjectContextDataPtr> collected;
  AttributeRepresentations attributes;
  std::vector<KvDbObjectId> seen;
  // Another program's copy may keep a default representation of its own, which then is what
  // the object put back together shows.
  bool firstHasOwn = false;
  for (const Copy& c : copies) {
    if (proxy) break;
    const KvDbObjectId scaleId = c.scale->uniqueIdentifier();
    bool known = false;
    for (const KvDbObjectId& s : seen)
      known = known || s == scaleId;
    if (known) continue;
    seen.push_back(scaleId);
    const KvSmartPtr<KvDbEntity> copy =
        KvDbEntity::cast(c.id.openOrThrow(KvDb::openForWriting).get());
    if (collected.empty())
      if (const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(copy.get()))
        firstHasOwn = extension->defaultContextData(copy.get(), KvString(kScales)) != nullptr;
    const KvDbObjectContextDataPtr data = representationOf(copy.get(), c.scale.get());
    if (!data) return false;
    data->contextDataImpl()->isDefault = collected.empty();
    collected.push_back(data);
    if (const KvSmartPtr<KvDbBlockReference> nested = KvDbBlockReference::query(copy.get()))
      collectAttributeRepresentations(nested.get(), c.scale.get(), attributes);
  }

  const KvGeMatrix3d insertion = reference->insertTransform();
  const KvDbObjectId firstId = copies.front().id;
  const bool isReference =
      KvDbBlockReference::query(firstId.openOrThrow(KvDb::openForReading).get()) != nullptr;
  KvSmartPtr<KvDbEntity> recomposed;
  if (proxy || isReference) {
    // What the copy owns comes along only with a deep copy.
    recomposed = cloneInPlaceOf(reference, firstId, false, false);
  } else {
    const KvSmartPtr<KvDbEntity> first =
        KvDbEntity::cast(firstId.openOrThrow(KvDb::openForWriting).get());
    recomposed = KvDbEntity::cast(first->dynamicClass()->newInstance().get());
    if (!recomposed) kvThrowError(eNotThatKindOfClass);
    recomposed->assignFrom(first.get());
    reference->passIdentityTo(recomposed.get(), false, false);
    // A dimension's association names the copy that held it: it names what is put back instead.
    kvdbPassDimAssocTo(first.get(), recomposed.get());
    takeDictionaryEntries(first->extensionDictionaryId(), recomposed.get());
  }
  if (usableLayer(copies.front().formerLayer))
    kvdbPutLayerForFileForm(recomposed.get(), copies.front().formerLayer);

  if (!proxy) {
    KvDbContextDataSubManager* scales = scalesOf(recomposed.get(), true);
    if (!scales) kvThrowError(eNotImplementedYet);
    scales->removeAllContextData(true);
    for (const KvDbObjectContextDataPtr& data : collected) {
      const KvResult added = scales->addContextData(data.get());
      if (added != eOk) kvThrowError(added);
    }
    KvDbObjectImpl::of(recomposed.get())
        ->contextDataManager()
        ->saveToExtensionDictionary(recomposed.get());
    if (firstHasOwn && !KvSmartPtr<KvDbDimension>::queryFrom(recomposed.get()))
      KvDbEntityImpl::of(recomposed.get())
          ->applyContextData(recomposed.get(), collected.front().get());
  }
  if (const KvSmartPtr<KvDbBlockReference> whole = KvDbBlockReference::query(recomposed.get())) {
    recomposeAttributes(whole.get(), attributes);
    sequenceEndOnLayerOf(whole.get());
  }
  if (KvSmartPtr<KvDbDimension>::queryFrom(recomposed.get())) {
    KvDbDimOverrides::writeOverrideList(*recomposed, 40, KvResBuf::createWithReal(1040, 0.0));
    // The dimension draws through its default representation's block, the one its copy brought:
    // without it the read's rebuild would give every representation a block anew and leave the
    // copies' blocks behind.
    KvDbEntityImpl::of(recomposed.get())
        ->applyContextData(recomposed.get(), collected.front().get());
  }
  if (recomposed->xDataFor(mark))
    recomposed->setXData(KvResBuf::createWithString(1001, mark).get());
  if (!(mark == KvString(kvdbNonAnnotativeHatchMark)))
    if (const KvSmartPtr<KvDbAnnotativeObjectPE> annotative =
            KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(recomposed.get()))
      // A block reference answers eNotApplicable: it is annotative through its block.
      annotative->setAnnotative(recomposed.get(), true);

  retireDecomposition(reference, recomposed.get(), block.get(), blockId);

  applyPlacement(recomposed.get(), insertion);
  // What was read is the object as it was saved: nothing of it is to be rebuilt on its close (a
  // dimension would otherwise make its blocks anew beside the ones its representations name).
  KvDbObjectImpl::of(recomposed.get())->clearState(KvDbObjectState::kModified);
  return true;
}

bool kvdbRecomposeFromNestedReferences(KvDbBlockReference* reference) {
  KvDbDatabase* database = reference->owningDatabase();
  if (!database || !reference->hasId()) return false;
  const KvDbObjectId blockId = reference->blockRecordId();
  const KvSmartPtr<KvDbBlockTableRecord> block = blockForWrite(blockId);
  if (!block) return false;

  // Every entity must be a reference before anything changes.
  std::vector<KvDbObjectId> nested;
  for (KvDbObjectIteratorPtr it = block->newEntityIterator(); !it->done(); it->step()) {
    if (!KvDbBlockReference::query(it->entity(KvDb::openForReading).get())) return false;
    nested.push_back(it->objectId());
  }
  if (nested.empty()) return false;

  AttributeRepresentations attributes;
  for (const KvDbObjectId& id : nested) {
    const KvSmartPtr<KvDbBlockReference> one =
        KvDbBlockReference::query(id.openOrThrow(KvDb::openForWriting).get());
    collectAttributeRepresentations(one.get(), nullptr, attributes);
  }
  // The reference's own representations stay its own: they come along with its dictionary, and
  // the copy in its place takes them over in memory too.
  std::vector<KvDbObjectContextDataPtr> own;
  if (const KvDbContextDataSubManager* scales = scalesOf(reference, false))
    for (const KvDbContextDataEntry& entry : scales->entries())
      if (entry.data) own.push_back(kvdbDuplicateRepresentation(entry.data.get()));

  // The first nested reference's block representation is kept apart while the dictionaries are
  // exchanged.
  const KvString representationKey(u"AcDbBlockRepresentation");
  KvDbObjectId keptRepresentation;
  const KvGeMatrix3d insertion = reference->insertTransform();
  const KvDbObjectId layer = reference->layerObjectId();
  const KvSmartPtr<KvDbEntity> recomposed = cloneInPlaceOf(reference, nested.front(), true, true);
  // The reference the drawing showed keeps its layer; the nested ones lie where the other
  // writer put them.
  if (usableLayer(layer)) kvdbPutLayerForFileForm(recomposed.get(), layer);
  // The exchange gave the copy's dictionary to the reference that leaves.
  const KvDbObjectId cloneDictionary = reference->extensionDictionaryId();
  if (!cloneDictionary.isNull()) {
    KvDbObjectPtr object;
    if (cloneDictionary.openCore(object, KvDb::openForWriting) == eOk && object)
      if (const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get()))
        if (dictionary->hasKey(representationKey))
          keptRepresentation = dictionary->removeKey(representationKey);
  }
  const KvSmartPtr<KvDbBlockReference> whole = KvDbBlockReference::query(recomposed.get());
  if (KvDbContextDataSubManager* scales =
          own.empty() ? nullptr : scalesOf(recomposed.get(), true)) {
    scales->removeAllContextData(true);
    for (const KvDbObjectContextDataPtr& data : own) {
      const KvResult added = scales->addContextData(data.get());
      if (added != eOk) kvThrowError(added);
    }
    KvDbObjectImpl::of(recomposed.get())
        ->contextDataManager()
        ->saveToExtensionDictionary(recomposed.get());
  }
  recomposeAttributes(whole.get(), attributes);
  sequenceEndOnLayerOf(whole.get());
  if (!keptRepresentation.isNull()) {
    recomposed->ensureExtensionDictionary();
    const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(
        recomposed->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    KvDbObjectPtr entry;
    if (dictionary && keptRepresentation.openCore(entry, KvDb::openForWriting) == eOk && entry)
      dictionary->store(representationKey, entry.get());
  }
  // The mark came along with the extended data; left on, every later audit would look for
  // nested references again.
  const KvString mark(kvdbAttributeDecompositionMark);
  if (recomposed->xDataFor(mark))
    recomposed->setXData(KvResBuf::createWithString(1001, mark).get());

  retireDecomposition(reference, recomposed.get(), block.get(), blockId);
  applyPlacement(recomposed.get(), insertion);
  KvDbObjectImpl::of(recomposed.get())->clearState(KvDbObjectState::kModified);
  return true;
}
