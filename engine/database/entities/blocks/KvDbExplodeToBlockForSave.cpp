#include "KvDbExplodeToBlockForSave.h"

#include "KvDbEntityImpl.h"

#include "KvArray.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntityImpl.h"
#include "KvDbHostAppServices.h"
#include "KvError.h"
#include "KvGiDrawObjectForExplode.h"

namespace {

const KvChar kContextDataKey[] = u"AcDbContextDataManager";

// The entity stays; the host hears which one and why. Release 12 has no proxies: the writers
// leave such an entity out rather than keep it, and the warning says so.
KvDbObjectPtr keep(KvResult* result, const KvDbEntity* entity, KvResult why,
                   bool leftOut = false) {
  if (result) *result = why;
  KvDbDatabase* database = entity->owningDatabase();
  if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr) {
    const KvString reason = host->messageText(why);
    host->reportWarningText(
        kvdbObjectDescription(entity) + KvString(u": cannot be exploded for the older version (") +
        (reason.isEmpty() ? KvString(u"no pieces") : reason) +
        KvString(leftOut ? u"): left out" : u"): kept as it is"));
  }
  return nullptr;
}

// The piece's context data of annotative scales belonged to the entity it was made from.
void dropContextData(KvDbObject* piece) {
  const KvDbObjectId dictionaryId = piece->extensionDictionaryId();
  if (dictionaryId.isNull()) return;
  KvDbObjectPtr object;
  if (dictionaryId.openCore(object, KvDb::openForWriting) != eOk) return;
  if (const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get()))
    if (dictionary->hasKey(KvString(kContextDataKey)))
      dictionary->removeKey(KvString(kContextDataKey));
}

}  // namespace

KvDbObjectPtr kvdbExplodeToBlockForSave(KvResult* result, KvDbEntity* entity,
                                        KvDb::DwgVersion version, bool replaceInPlace) {
  if (result) *result = eOk;
  if (!entity) kvThrowError(eNullObjectPointer);
  KvDbDatabase* database = entity->owningDatabase();
  // The module must be there and be the entities module, as for every explode service.
  const KvSmartPtr<KvDbEntitiesModule> module = kvdbLoadEntitiesModule();
  if (version <= KvDb::kDwgAC1009 && !database) kvThrowError(eNoDatabase);

  KvArray<KvDbObjectPtr> pieces;
  KvResult exploded = eOk;
  try {
    if (version <= KvDb::kDwgAC1009) {
      // Release 12 holds only its own kinds: the entity is drawn into them, every curve kind
      // tessellated to the host's deviation.
      KvDbHostAppServices* host = database->hostServices();
      KvArray<double> deviations;
      deviations.resize(5, host ? host->fetchR12SaveDeviation() : 0.0);
      kvdbExplodeAsR12(entity, deviations, pieces);
    } else {
      // The entity's own explode, where the module's drawing explode could serve: every class
      // replaced this way explodes itself, into its own kinds of pieces, and an explode overrule
      // on it is honoured.
      exploded = entity->explodeEntity(pieces);
    }
  } catch (const KvError& e) {
    exploded = e.resultCode();
  }
  // A failed explode keeps the entity whole, pieces or not: the pieces of a failure may be only
  // part of it, and putting them in its place would lose the rest without a word.
  if (exploded != eOk) return keep(result, entity, exploded, version <= KvDb::kDwgAC1009);
  if (pieces.isEmpty() && version <= KvDb::kDwgAC1009) {
    // Release 12 has no proxies to keep the entity in: its writers leave it out, and count it
    // with the others of its kind. A warning that it is kept would be false.
    if (result) *result = eNotApplicable;
    return nullptr;
  }
  return kvdbPiecesToBlockForSave(result, entity, pieces, replaceInPlace);
}

KvDbObjectPtr kvdbPiecesToBlockForSave(KvResult* result, KvDbEntity* entity,
                                       KvArray<KvDbObjectPtr>& pieces, bool replaceInPlace,
                                       bool allowEmpty) {
  if (result) *result = eOk;
  KvDbDatabase* database = entity->owningDatabase();
  // An entity that explodes into nothing stays, named to the host, instead of being erased: the
  // file would otherwise lose it without a word.
  if (pieces.isEmpty() && !allowEmpty) return keep(result, entity, eNotApplicable);
  KvArray<KvDbEntityPtr> entities;
  for (int32_t i = 0; i < pieces.length(); ++i) {
    KvDbEntityPtr piece = KvSmartPtr<KvDbEntity>::queryFrom(pieces[i].get());
    if (!piece) return keep(result, entity, eNotThatKindOfClass);
    entities.pushBack(piece);
  }

  if (entities.length() == 1) {
    const KvDbEntityPtr piece = entities[0];
    if (!replaceInPlace && piece->id().isNull()) return KvDbObjectPtr(piece.get());
    if (!database) kvThrowError(eNoDatabase);
    if (!piece->id().isNull()) {
      // A piece already in the drawing trades places with the entity, which then goes.
      const KvDbObjectId pieceId = piece->id();
      entity->swapIdentityWith(pieceId, true, true);
      pieceId.openOrThrow(KvDb::openForWriting, true)->setErased(true);
    } else {
      entity->passIdentityTo(piece.get(), true, true);
      // The identity alone leaves the members of a piece that owns some (the vertices of a
      // polyface mesh) outside the drawing, and no file would hold them: the piece's joining of
      // its owner brings them in.
      if (KvDbEntityImpl::of(piece.get())->subEntityContainer())
        piece->assignOwnerId(piece->ownerObjectId());
      dropContextData(piece.get());
    }
    return nullptr;
  }

  if (!database) kvThrowError(eNoDatabase);
  // The owner is checked before the block is made, so a refusal leaves no block behind.
  if (replaceInPlace) {
    const KvDbObjectPtr owner = entity->ownerObjectId().openOrThrow(KvDb::openForWriting);
    if (!KvDbBlockTableRecord::query(owner.get()))
      throw KvError_NotThatKindOfClass(owner->dynamicClass(), KvDbBlockTableRecord::staticClass());
  }
  const KvDbObjectPtr tableObject = database->blockTableId().openOrThrow(KvDb::openForWriting);
  const KvDbBlockTablePtr table = KvDbBlockTable::query(tableObject.get());
  if (!table)
    throw KvError_NotThatKindOfClass(tableObject->dynamicClass(), KvDbBlockTable::staticClass());
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"*X"));
  table->addRecord(block.get());
  for (int32_t i = 0; i < entities.length(); ++i)
    block->addEntity(entities[i].get());
  const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
  reference->copyPropertiesFrom(entity, true);
  reference->putBlockRecordId(block->id());
  if (!replaceInPlace) return KvDbObjectPtr(reference.get());
  entity->passIdentityTo(reference.get(), false, false);
  return nullptr;
}

void kvdbRelease12ReplacementForSave(const KvDbEntity& entity, KvDb::DwgVersion version,
                                     KvSmartPtr<KvDbObject>& replacement, bool& keepData) {
  if (version > KvDb::kDwgAC1009 || !entity.owningDatabase()) return;
  KvResult result = eOk;
  // Not in place: the save itself hands the entity's identity to what it writes instead.
  const KvDbObjectPtr piece =
      kvdbExplodeToBlockForSave(&result, const_cast<KvDbEntity*>(&entity), version, false);
  if (result != eOk || !piece) return;
  replacement = piece;
  keepData = true;
}
