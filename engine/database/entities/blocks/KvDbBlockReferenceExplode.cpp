// Exploding a block reference. Into loose entities through the explode object; into a block
// record by deep-cloning the block's entities and placing the clones under the insertion matrix,
// where nothing is lost: what cannot take the matrix is copied, exploded further, or kept
// untransformed in an anonymous "*E" block that is inserted with the matrix instead.
#include <cmath>
#include <map>
#include <memory>

#include "KvDbBlockReference.h"
#include "KvDbBlockReferenceImpl.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbSortentsTable.h"
#include "KvDbSpatialFilter.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvRxEvent.h"
#include "KvXDataStore.h"

namespace {

constexpr double kScaleTolerance = 1e-10;

KvDbBlockTableRecordPtr openBlockOf(const KvDbBlockReference& reference) {
  const KvDbObjectPtr object = reference.blockRecordId().openOrThrow(KvDb::openForReading);
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::query(object.get());
  if (!block)
    kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbBlockTableRecord::staticClass());
  return block;
}

KvRxEventImpl* eventService(KvSmartPtr<KvRxEvent>& holder) {
  holder = kvrxEventService();
  return KvRxEventImpl::query(holder.get()).get();
}

// The "*E" block of one placement and its reference, made when the first entity needs them.
struct Leftovers {
  KvDbBlockTableRecordPtr block;
  KvSmartPtr<KvDbBlockReference> reference;
  bool referencePlaced = false;
};

}  // namespace

// --- loose entities -----------------------------------------------------------------------------

KvResult KvDbBlockReference::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  if (!openBlockOf(*this)->isExplodable()) return eCannotExplodeEntity;
  // Through its drawing, clipped by its spatial filter when it has one. The class lives in the
  // entities module itself, so there is no module to load and none that can be missing.
  return kvdbExplodeBlockReference(this, pieces);
}

void KvDbBlockReference::replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                                            KvSmartPtr<KvDbObject>& replacement,
                                            KvDbObjectId& replacementId, bool& keepData) const {
  KvDbEntity::replacementForSave(version, maintenanceRelease, replacement, replacementId, keepData);
  if (version > KvDb::kDwgAC1009 || replacement || !replacementId.isNull()) return;
  if (dynamicClass() != KvDbBlockReference::staticClass() || !owningDatabase()) return;
  if (!referenceImpl()->activeSpatialFilter(this)) return;
  // The pieces join a new block of the drawing, where the save converts each in turn.
  KvArray<KvDbObjectPtr> pieces;
  bool clippedAway = false;
  KvResult result = kvdbExplodeBlockReference(this, pieces, &clippedAway);
  // A clip that leaves nothing saves as a reference to an empty block: the whole block would
  // show where nothing should.
  if (result != eOk && !clippedAway) return;
  const KvDbObjectPtr made = kvdbPiecesToBlockForSave(
      &result, const_cast<KvDbBlockReference*>(this), pieces, false, clippedAway);
  if (result != eOk || !made) return;
  replacement = made;
  keepData = true;
}

// --- per entity ---------------------------------------------------------------------------------

KvResult kvdbTransformOrCopyEntity(KvDbEntity* entity, const KvGeMatrix3d& matrix,
                                   KvSmartPtr<KvDbEntity>& holder) {
  holder = KvSmartPtr<KvDbEntity>();
  const bool plainReference = entity->dynamicClass() == KvDbBlockReference::staticClass();
  if (matrix.isUniformOrthogonal() && (matrix.determinant3x3() > 0.0 || plainReference)) {
    const KvResult result = entity->transformEntity(matrix);
    if (result == eOk) holder = KvSmartPtr<KvDbEntity>(entity);
    return result;
  }
  KvSmartPtr<KvDbEntity> copy;
  const KvResult result = entity->transformedCopy(matrix, copy);
  if (result == eOk && copy) holder = copy;
  return result == eOk && !copy ? eNullObjectPointer : result;
}

bool kvdbExplodeAndTransform(KvDbEntity* entity, const KvGeMatrix3d& matrix,
                             KvArray<KvSmartPtr<KvDbEntity>>& pieces) {
  pieces.clear();
  KvArray<KvDbObjectPtr> exploded;
  entity->explodeEntity(exploded);
  if (exploded.isEmpty()) return false;
  for (const KvDbObjectPtr& object : exploded) {
    const KvSmartPtr<KvDbEntity> piece = KvDbEntity::cast(object.get());
    KvSmartPtr<KvDbEntity> holder;
    kvdbTransformOrCopyEntity(piece.get(), matrix, holder);
    if (!holder) {
      pieces.clear();
      return false;
    }
    pieces.pushBack(holder);
  }
  return true;
}

void kvdbAddEntitiesToBlock(KvDbBlockTableRecord* block,
                            const KvArray<KvSmartPtr<KvDbEntity>>& entities,
                            KvArray<KvDbObjectId>* ids) {
  for (const KvSmartPtr<KvDbEntity>& entity : entities) {
    const KvDbObjectId id = block->addEntity(entity.get());
    if (ids) ids->pushBack(id);
  }
}

void kvdbCopyXDataToPieces(const KvArray<KvSmartPtr<KvDbEntity>>& pieces,
                           const KvDbEntity* source) {
  const KvXDataStore* data = KvDbObjectImpl::of(source)->xData_.get();
  for (int32_t i = 1; i < pieces.length(); ++i) {
    KvDbObjectImpl* piece = KvDbObjectImpl::of(pieces[i].get());
    piece->xData_ = data ? std::make_unique<KvXDataStore>(*data) : nullptr;
  }
}

// --- placing clones under a matrix --------------------------------------------------------------

bool kvdbCloneEntitiesTransformed(const KvArray<KvDbObjectId>& clones,
                                  KvDbBlockTableRecord* target, const KvGeMatrix3d& matrix,
                                  KvArray<KvDbObjectId>* placedIds, KvDbIdMapping* map,
                                  const KvGeVector3d* normal) {
  if (!target) throw KvError(eNullObjectPointer);
  KvDbDatabase* database = target->owningDatabase();
  if (!database) throw KvError(eNoDatabase);
  if (!target->isOpenForWrite()) target->upgradeToWrite();
  bool placed = false;
  Leftovers leftovers;
  std::map<KvDbObjectId, KvDbObjectId> replaced;

  auto placeLeftoverReference = [&] {
    if (leftovers.block && !leftovers.referencePlaced) {
      const KvDbObjectId id = target->addEntity(leftovers.reference.get());
      leftovers.referencePlaced = true;
      if (placedIds) placedIds->pushBack(id);
    }
  };
  auto markPlaced = [&] {
    placed = true;
    placeLeftoverReference();
  };

  for (const KvDbObjectId& cloneId : clones) {
    const KvDbObjectPtr object = cloneId.openOrThrow(KvDb::openForWriting);
    const KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(object.get());
    entity->assignOwnerId(KvDbObjectId());

    KvSmartPtr<KvDbEntity> holder;
    kvdbTransformOrCopyEntity(entity.get(), matrix, holder);
    if (holder) {
      markPlaced();
      const KvDbObjectId id = target->addEntity(holder.get());
      if (placedIds) placedIds->pushBack(id);
      if (holder.get() != entity.get()) {
        if (map) replaced[cloneId] = id;
        // The copy took the clone's place: the clone itself is of no further use, and left
        // alive without owner it would be written as an orphan.
        entity->setErased(true);
      }
      continue;
    }

    KvArray<KvSmartPtr<KvDbEntity>> pieces;
    bool routed = false;
    const KvSmartPtr<KvDbBlockReference> nested =
        KvSmartPtr<KvDbBlockReference>::queryFrom(entity.get());
    if (nested && (!map || map->cloneContext() == KvDbCloneContext::kDeepCopy)) {
      KvGe::ErrorCondition status = KvGe::kOk;
      if (!normal || nested->fetchNormal().parallelWithin(*normal, kvgeDefaultTolerance, status)) {
        KvSmartPtr<KvDbEntity> copy;
        if (nested->referenceImpl()->transformedCopyBody(nested.get(), matrix, copy) == eOk &&
            copy) {
          pieces.pushBack(copy);
          routed = true;
        }
      }
    } else {
      routed = kvdbExplodeAndTransform(entity.get(), matrix, pieces);
    }

    if (!routed) {
      if (!leftovers.block) {
        leftovers.block = KvDbBlockTableRecord::createInstance();
        leftovers.block->putName(KvString(u"*E"));
        database->addObject(leftovers.block.get());
        leftovers.reference = KvDbBlockReference::createInstance();
        if (placed) placeLeftoverReference();
      }
      leftovers.block->addEntity(entity.get());
      continue;
    }
    markPlaced();
    kvdbCopyXDataToPieces(pieces, entity.get());
    entity->passIdentityTo(pieces[0].get(), true, true);
    kvdbAddEntitiesToBlock(target, pieces, placedIds);
  }

  if (placed && leftovers.block) {
    if (leftovers.reference->putInsertTransform(matrix) != eOk) return false;
    const KvDbObjectPtr tableObject = database->blockTableId().openOrThrow(KvDb::openForWriting);
    const KvDbSymbolTablePtr table = KvDbSymbolTable::query(tableObject.get());
    if (!table)
      kvrxThrowNotThatKindOfClass(tableObject->dynamicClass(), KvDbSymbolTable::staticClass());
    const KvDbObjectId blockId = table->addRecord(leftovers.block.get());
    leftovers.reference->putBlockRecordId(blockId);
  }

  if (map && !replaced.empty()) {
    for (KvDbCloneIdPair pair : kvdbLivePairs(*map)) {
      const auto copy = replaced.find(pair.value);
      if (copy == replaced.end()) continue;
      pair.value = copy->second;
      map->record(pair);
    }
  }
  return placed;
}

// --- into a block record ------------------------------------------------------------------------

KvResult KvDbBlockReference::explodeToBlock(KvDbBlockTableRecord* target,
                                            KvArray<KvDbObjectId>* ids) const {
  if (!target) throw KvError(eNullObjectPointer);
  requireOpenForRead();
  const KvDbBlockTableRecordPtr block = openBlockOf(*this);
  if (!block->isExplodable()) return eCannotExplodeEntity;

  // External references are not loaded into databases of their own in this system: their
  // entities come from the reference's drawing like any other block's.
  KvDbDatabase* source = owningDatabase();
  KvDbDatabase* destination = target->owningDatabase();
  if (!source) throw KvError(eNoDatabase);
  if (!destination) throw KvError(eInvalidInput);
  KvStaticRxObject<KvDbIdMappingImpl> map(source, destination, KvDbCloneContext::kDeepCopy);
  map.setDuplicatePolicy(KvDbDuplicateRecord::kIgnore);
  if (source != destination) source->mapStandardObjects(map);

  const KvDbObjectId targetId = target->id();
  const bool sorted = ids && destination->databaseImpl()->header_.vars.DRAWORDERCTL > 1 &&
                      ownerObjectId() == targetId;
  const KvDbObjectIteratorPtr it = block->newEntityIterator(true, true, sorted);
  if (it->done()) return eOk;

  const KvGeMatrix3d matrix = insertTransform();
  const bool identity = matrix.isEqualTo(KvGeMatrix3d(), 1e-10);

  KvSmartPtr<KvRxEvent> service;
  KvRxEventImpl* events = eventService(service);
  if (events) events->fireCloneStarting(destination, map);
  destination->startTransaction();
  try {
    KvArray<KvDbObjectId> clones;
    for (; !it->done(); it->step()) {
      const KvDbObjectPtr entity = it->entity();
      if (!entity) continue;
      if (source != destination)
        entity->copyForOtherDatabase(target, map, true);
      else
        entity->copyDeep(target, map, true);
      KvDbCloneIdPair pair{entity->id(), KvDbObjectId()};
      if (!map.lookup(pair) || !pair.cloned || pair.value.isNull()) continue;
      if (identity) {
        pair.value.stub()->setOwner(targetId);
        pair.ownerTranslated = false;
        map.record(pair);
        if (ids) clones.pushBack(pair.value);
      } else {
        pair.ownerTranslated = true;
        map.record(pair);
        clones.pushBack(pair.value);
      }
    }
    if (identity) {
      KvDbCloneIdPair blockPair{block->id(), targetId};
      blockPair.cloned = true;
      blockPair.ownerTranslated = true;
      map.record(blockPair);
    }
    if (events) events->fireCloneTranslationStarting(map);
    kvdbTranslateClones(map);
    if (identity) {
      map.forget(block->id());
      if (ids)
        for (const KvDbObjectId& id : clones)
          ids->pushBack(id);
    } else {
      KvArray<KvDbObjectId> placedIds;
      if (!kvdbCloneEntitiesTransformed(clones, target, matrix, ids ? &placedIds : nullptr, &map,
                                        &referenceImpl()->normal_)) {
        if (events) events->fireCloneAborted(map);
        destination->abortTransaction();
        return eCannotExplodeEntity;
      }
      if (ids)
        for (const KvDbObjectId& id : placedIds)
          ids->pushBack(id);
    }
    destination->endTransaction();
    if (events) events->fireCloneFinished(map);
    return eOk;
  } catch (const KvError& error) {
    if (events) events->fireCloneAborted(map);
    destination->abortTransaction();
    return error.resultCode();
  } catch (...) {
    if (events) events->fireCloneAborted(map);
    destination->abortTransaction();
    throw;
  }
}

KvResult KvDbBlockReference::explodeToOwnerSpace() {
  requireOpenForRead();
  if (!hasId()) return eNotInDatabase;
  // The factors of the current annotation scale, where the reference has them, not the own ones:
  // they are the factors of the insertion matrix the explode places the entities with.
  const std::array<double, 3> scale = fetchScaleFactors();
  if (std::fabs(std::fabs(scale[0]) - std::fabs(scale[1])) > kScaleTolerance ||
      std::fabs(std::fabs(scale[1]) - std::fabs(scale[2])) > kScaleTolerance)
    return eNotApplicable;
  KvDbObjectPtr owner;
  if (ownerObjectId().openCore(owner, KvDb::openForWriting) != eOk) return eInvalidOwnerObject;
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::query(owner.get());
  if (!block) return eInvalidOwnerObject;
  return explodeToBlock(block.get(), nullptr);
}
