// Copying database objects: into an existing object of the same class, as a deep copy within a
// database and as a copy for another database. Every copy travels through a DWG filer over
// memory, so each class copies exactly what it files.
#include <string>

#include "KvDbCloneFilers.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbIdMapping.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectOverrule.h"
#include "KvDbProxyData.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbUndoXlateFiler.h"
#include "KvError.h"

using namespace KvDbObjectState;

namespace {

// What a copy carries of an object, as its class files it; the copy keeps its own identity.
class CopyFiler : public KvDbUndoXlateFiler {
 public:
  using KvDbUndoXlateFiler::KvDbUndoXlateFiler;
  KvDb::FilerKind filerKind() const override { return KvDb::kCopyFiler; }
};

// Keys of anonymous dictionary entries: the dictionary numbers them itself.
const KvChar kAnonymousKey[] = u"*A";

KvDbObjectId ownIdOf(KvDbDatabase* database) {
  return database ? KvDbObjectImpl::of(database)->id_ : KvDbObjectId();
}

// A new, empty object of the source's class. A proxy copy stands for the same class as its
// source; a copy into another database finds that class among the destination's classes, adding
// it when the destination does not list it.
KvDbObjectPtr newObjectLike(const KvDbObject& source, KvDbDatabase* destination, bool lookUp) {
  const KvRxClass* c = source.dynamicClass();
  const KvRxObjectPtr made = c ? c->newInstance() : KvRxObjectPtr();
  KvDbObjectPtr copy = KvDbObject::cast(made.get());
  if (!copy) throw KvError(eNotApplicable);
  if (const KvDbProxyData* from = kvdbProxyDataOf(&source)) {
    KvRxClass* original = from->originalClass();
    if (lookUp && original && destination) {
      int32_t at = destination->drawingClassIndex(original->className());
      if (at < 0) {
        destination->addDrawingClass(original, false);
        at = destination->drawingClassIndex(original->className());
      }
      if (KvRxClass* listed = destination->drawingClassAt(at)) original = listed;
    }
    kvdbProxyDataOf(copy.get())->setOriginalClass(original);
  }
  return copy;
}

// The owner of a copy asked for (primary): the given owner, or the destination database.
void setCloneOwner(KvDbObject& copy, KvDbObject* owner, KvDbDatabase* destination) {
  copy.assignOwnerId(owner ? owner->id() : ownIdOf(destination));
}

bool isAlreadyMapped(const KvDbIdMapping& map, KvDbObjectId id) {
  KvDbCloneIdPair pair{id, KvDbObjectId()};
  return map.lookup(pair) && (pair.cloned || !pair.value.isNull());
}

// Enters a copy: a mark the clone filer set on the pair before (owner translated, for an owned
// object queued under its owner's copy) stays.
void recordCopy(KvDbIdMapping& map, KvDbObjectId id, KvDbObjectId copy, bool primary) {
  KvDbCloneIdPair pair{id};
  map.lookup(pair);
  pair.value = copy;
  pair.cloned = true;
  pair.primary = primary;
  map.record(pair);
}

KvString decimal(int32_t n) { return KvString(std::to_string(n).c_str(), kvCodePageUtf8); }

}  // namespace

// --- assignFrom ---------------------------------------------------------------------------------

void KvDbObject::assignFrom(const KvRxObject* other) {
  if (!other) throw KvError(eNullObjectPointer);
  const KvSmartPtr<KvDbObject> source = KvDbObject::cast(other);
  if (source->dynamicClass() != dynamicClass()) throw KvError(eWrongObjectType);
  if (source.get() == this) return;
  KvDbDatabase* database = source->impl_->database_;
  if (database) {
    if (!impl_->database_)
      impl_->database_ = database;
    else if (impl_->database_ != database)
      throw KvError(eWrongDatabase);
  }
  requireOpenForWrite();
  // The copy filer carries the extension dictionary's id; two objects cannot both own it.
  const KvArray<KvDbObjectId> reactors = impl_->persistentReactors();
  const KvDbObjectId dictionary = impl_->extensionDictionary();
  KvSmartPtr<CopyFiler> filer(new KvRxObjectImpl<CopyFiler>(database), kvAdopt);
  source->writeToDwgFiler(*filer);
  filer->seek(0, KvDb::kSeekFromStart);
  readFromDwgFiler(*filer);
  if (!reactors.isEmpty() || !impl_->persistentReactors().isEmpty())
    impl_->persistentReactorsToChange() = reactors;
  impl_->setExtensionDictionary(dictionary);
  kvdbNotifyCopied(*source, *this);
}

void kvdbNotifyCopied(const KvDbObject& source, const KvDbObject& copy) {
  KvDbObjectImpl* from = KvDbObjectImpl::of(&source);
  // The source is marked as notifying for the whole walk, whatever a reactor raises.
  struct NotifyingMark {
    KvDbObjectImpl* impl;
    ~NotifyingMark() { impl->clearState(kNotifying); }
  } mark{from};
  from->setState(kNotifying);
  const KvArray<KvSmartPtr<KvDbObjectReactor>> transient = from->transientReactors();
  for (const KvSmartPtr<KvDbObjectReactor>& r : transient)
    if (from->transientReactors().contains(r)) r->onCopied(&source, &copy);
  // The owner is usually the one making the copy, and open while it does: it is left out.
  const KvDbObjectId owner = from->ownerId();
  const KvArray<KvDbObjectId> persistent = from->persistentReactors();
  for (const KvDbObjectId& id : persistent) {
    KvDbObjectPtr reactor;
    if (id == owner || id.openCore(reactor, KvDb::openForNotifying, true) != eOk) continue;
    reactor->reactToCopied(&source, &copy);
    KvDbObjectImpl::of(reactor.get())->clearState(kOpenForNotify);
  }
}

// --- copies through an id map -------------------------------------------------------------------

KvDbObjectPtr KvDbObject::copyDeep(KvDbObject* owner, KvDbIdMapping& map, bool primary) {
  requireOpenForRead();
  if (KvDbObjectOverrule* overrule = kvdbObjectOverrule(this, impl_->id_))
    return overrule->deepCopy(this, owner, map, primary);
  return copyDeepDefault(owner, map, primary);
}

KvDbObjectPtr KvDbObject::copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                               bool primary) {
  requireOpenForRead();
  if (KvDbObjectOverrule* overrule = kvdbObjectOverrule(this, impl_->id_))
    return overrule->copyForOtherDatabase(this, owner, map, primary);
  return copyForOtherDatabaseDefault(owner, map, primary);
}

KvDbObjectPtr KvDbObject::copyDeepDefault(KvDbObject* owner, KvDbIdMapping& map, bool primary) {
  requireOpenForRead();
  const KvDbObjectId id = impl_->id_;
  if (isAlreadyMapped(map, id)) return KvDbObjectPtr();
  KvDbDatabase* destination = map.destinationDatabase();
  if (!destination) throw KvError(eNoDatabase);
  if (primary && owner) owner->requireOpenForRead();
  KvDbObjectPtr copy = newObjectLike(*this, destination, false);
  destination->addObject(copy.get());
  const KvSmartPtr<KvDbDeepCloneFiler> filer = KvDbDeepCloneFiler::createFor(map);
  writeToDwgFiler(*filer);
  filer->startReadBack();
  copy->readFromDwgFiler(*filer);
  if (primary) setCloneOwner(*copy, owner, destination);
  recordCopy(map, id, copy->id(), primary);
  copy->impl_->setState(kUndoOff);
  filer->copyPending();
  return copy;
}

KvDbObjectPtr KvDbObject::copyForOtherDatabaseDefault(KvDbObject* owner, KvDbIdMapping& map,
                                                      bool primary) {
  KvDbDatabase* destination = map.destinationDatabase();
  if (owner) {
    owner->requireOpenForRead();
    if (!destination || owner->impl_->database_ != destination) {
      KvError error(eInvalidOwnerObject);
      error.setPrevious(KvError(eWrongDatabase));
      throw error;
    }
  }
  requireOpenForRead();
  if (!destination) throw KvError(eNoDatabase);
  // An object erased for good is as erased as one kept for undo: it gives no copy either.
  if (impl_->id_.isNull() && impl_->hasState(KvDbObjectState::kErasedForever))
    return KvDbObjectPtr();
  const KvDbObjectId id = impl_->id_;
  const KvDbObjectId sourceOwner = impl_->ownerId();
  KvDbDatabase* source = impl_->database_;
  if (map.cloneContext() == KvDbCloneContext::kXrefBind && source && !sourceOwner.isNull() &&
      sourceOwner == source->paperSpaceBlockId())
    return KvDbObjectPtr();
  if (isAlreadyMapped(map, id)) return KvDbObjectPtr();
  if (primary && !sourceOwner.isNull() && kvdbCloneIdOf(map, sourceOwner).isNull()) {
    // The owner stands for itself in the destination; without it the filer would copy it too.
    map.record(KvDbCloneIdPair{sourceOwner, owner ? owner->impl_->id_ : ownIdOf(destination)});
  }
  const KvSmartPtr<KvDbWblockCloneFiler> filer = KvDbWblockCloneFiler::createFor(map);
  writeToDwgFiler(*filer);
  // A new object in the whole-drawing context (6) too, where the source itself would move: an
  // object resident in one database cannot be added to another.
  KvDbObjectPtr copy = newObjectLike(*this, destination, true);
  destination->addObject(copy.get());
  filer->startReadBack();
  copy->readFromDwgFiler(*filer);
  if (primary) setCloneOwner(*copy, owner, destination);
  copy->impl_->setState(kUndoOff);
  recordCopy(map, id, copy->id(), primary);
  filer->copyPending();
  if (!id.isNull() && id.objectErased()) {
    copy->setErased(true);
    map.forget(id);
    return KvDbObjectPtr();
  }
  return copy;
}

// --- placing a copy in its destination dictionary -----------------------------------------------

void KvDbObject::placeCopyInOwner(KvDbCloneIdPair& pair, KvDbObject* destinationOwner,
                                  KvDbIdMapping& map) {
  const KvSmartPtr<KvDbDictionary> dictionary =
      destinationOwner ? KvDbDictionary::castByBuiltinClass(destinationOwner)
                       : KvSmartPtr<KvDbDictionary>();
  if (!dictionary) throw KvError(eInvalidOwnerObject);
  requireOpenForRead();
  const KvDbObjectId sourceOwner = impl_->ownerId();
  detachPersistentReactor(sourceOwner);
  const KvDbObjectId self = impl_->id_;
  if (dictionary->hasId(self)) return;

  KvString key(kAnonymousKey);
  KvDbObjectPtr sourceObject;
  if (!sourceOwner.isNull() && sourceOwner.openCore(sourceObject, KvDb::openForReading) == eOk) {
    if (const KvSmartPtr<KvDbDictionary> from =
            KvDbDictionary::castByBuiltinClass(sourceObject.get())) {
      const KvString held = from->keyOfId(pair.key);
      if (!held.isEmpty() && !held.view().starts_with(kAnonymousKey)) key = held;
    }
  }
  KvDbCloneIdPair ownerPair{sourceOwner, KvDbObjectId()};
  const bool ownerCloned = map.lookup(ownerPair) && ownerPair.cloned;
  KvDbObjectPtr block;
  if (!map.contextBlockId().isNull() && !ownerCloned &&
      map.contextBlockId().openCore(block, KvDb::openForReading) == eOk) {
    const KvSmartPtr<KvDbSymbolTableRecord> record = KvDbSymbolTableRecord::query(block.get());
    const KvString blockName = record ? record->fetchName() : KvString();
    if (map.cloneContext() == KvDbCloneContext::kXrefBind) {
      // Every retry takes a new number; the dictionary holds finitely many keys.
      KvString tried;
      for (int32_t n = 0;; ++n) {
        tried = blockName + u"$" + decimal(n) + u"$" + key;
        if (!dictionary->hasKey(tried)) break;
      }
      key = tried;
    } else if (map.cloneContext() != KvDbCloneContext::kXrefInsert) {
      key = blockName + u"|" + key;
    }
  }

  const KvDbObjectId existing = dictionary->idFor(key);
  if (!existing.isNull() && !(key == kAnonymousKey)) {
    pair.value = existing;
    if (map.duplicatePolicy() == KvDbDuplicateRecord::kReplace) {
      const KvDbObjectId dictionaryId = dictionary->id();
      swapIdentityWith(existing, false, false);
      // The entry now sits at the id this copy had.
      KvDbObjectPtr entry;
      if (self.openCore(entry, KvDb::openForWriting, true) == eOk)
        entry->detachPersistentReactor(dictionaryId);
      attachPersistentReactor(dictionaryId);
    } else {
      assignOwnerId(ownIdOf(map.destinationDatabase()));
      pair.ownerTranslated = false;
    }
    map.record(pair);
    return;
  }
  dictionary->store(key, this);
  if (dictionary->impl()->hasState(kUndoOff)) assignOwnerId(sourceOwner);
}
