#include "KvEntityContainer.h"

#include <unordered_set>
#include <vector>

#include "KvAuditInfo.h"
#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntity.h"
#include "KvDbEntityChain.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEntityImpl.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectImpl.h"
#include "KvDbResidentObject.h"
#include "KvDbSequenceEnd.h"
#include "KvDbUndoFiler.h"
#include "KvError.h"
#include "KvPointerMemo.h"
#include "KvRaise.h"
#include "KvRxChainExtension.h"
#include "KvXDataStore.h"

namespace {

// The stubs of a long list lie wherever their objects were read, so that a walk asking each
// entry's erase state or class would wait on memory once per entry: a reader some entries ahead
// asks for each stub's memory first. Only the stub's address is read; stubs live with the
// database.
class StubsAhead {
 public:
  explicit StubsAhead(const KvObjectEntryList& list) : list_(list), ahead_(list.begin()) {
    for (int32_t i = 0; i < kDistance && !list_.isEnd(ahead_); ++i)
      list_.advance(ahead_);
  }
  void step() {
    if (list_.isEnd(ahead_)) return;
    __builtin_prefetch(list_.at(ahead_).id.stub());
    list_.advance(ahead_);
  }

 private:
  static constexpr int32_t kDistance = 16;
  const KvObjectEntryList& list_;
  KvObjectEntryList::Position ahead_;
};

// The same for a walk that reads each entity in memory as well (its class, its implementation's
// state): besides the stub sixteen entries ahead, the object of the entry eight ahead and, when
// asked, the first lines of the implementation four ahead. Each pointer is read while its holder
// is known to be alive: a stub lives with the database, a resident stub holds its object.
class EntitiesAhead {
 public:
  EntitiesAhead(const KvObjectEntryList& list, bool implementations)
      : list_(list),
        stubs_(list),
        object_(list.begin()),
        impl_(list.begin()),
        implementations_(implementations) {
    for (int32_t i = 0; i < kObjectDistance && !list_.isEnd(object_); ++i)
      list_.advance(object_);
    for (int32_t i = 0; i < kImplDistance && !list_.isEnd(impl_); ++i)
      list_.advance(impl_);
  }
  void step() {
    stubs_.step();
    if (!list_.isEnd(object_)) {
      if (const KvDbObject* object = kvdbResidentObject(list_.at(object_).id))
        __builtin_prefetch(object);
      list_.advance(object_);
    }
    if (!implementations_ || list_.isEnd(impl_)) return;
    if (const KvDbObject* object = kvdbResidentObject(list_.at(impl_).id)) {
      const char* impl = reinterpret_cast<const char*>(KvDbObjectImpl::of(object));
      for (int32_t line = 0; line < kImplLines; ++line)
        __builtin_prefetch(impl + line * 64);
    }
    list_.advance(impl_);
  }

 private:
  static constexpr int32_t kObjectDistance = 8, kImplDistance = 4, kImplLines = 4;
  const KvObjectEntryList& list_;
  StubsAhead stubs_;
  KvObjectEntryList::Position object_, impl_;
  bool implementations_;
};

constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgCreated = 564;
constexpr int32_t kMsgRemoved = 565;
constexpr int32_t kMsgRepaired = 567;
constexpr int32_t kMsgEntryObject = 735;
constexpr int32_t kMsgMultipleEntries = 737;
constexpr int32_t kMsgInvalidSubentity = 740;
constexpr int32_t kMsgLastEntityMismatch = 738;

// The links of the chain's entities, taken out of each entity as the walk passes it.
class TakingLinks : public KvDbEntityLinkSource {
 public:
  bool takeNextLink(const KvDbObjectId& id, KvDbObjectId& next) override {
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForReading, true) != eOk) return false;
    KvDbEntity* entity = KvDbEntity::cast(object.get()).get();
    if (!entity)
      throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbEntity::staticClass());
    KvDbEntityImpl* impl = KvDbEntityImpl::of(entity);
    if (impl->hasNoLinks()) return false;
    next = impl->takeEntityLinks().next;
    return true;
  }
};

}  // namespace

KvEntityContainer::KvEntityContainer(uint32_t pageSize) : KvObjectContainer(pageSize) {}

KvEntityContainer::~KvEntityContainer() = default;

void KvEntityContainer::warnHost(KvResult code, KvDbObjectId id) const {
  KvDbDatabase* database = ownerDatabase();
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (host) host->reportWarningText(host->messageText(code) + KvString(u"\n") + id.handleText());
}

KvDbObjectId KvEntityContainer::prepareEntityId(KvDbEntity* entity, bool& held) {
  held = false;
  KvDbObjectId id = entity->id();
  const KvDbObjectId owner = ownerId();
  if (owner.isNull()) {
    if (!id.isNull()) kvThrowError(eOwnerNotInDatabase);
    held = true;
    return KvDbObjectId();
  }
  if (id.isNull()) return ownerDatabase()->addObject(entity, owner);
  const KvDbObjectId current = entity->ownerObjectId();
  if (!current.isNull()) {
    if (current == owner) return id;
    KvDbDatabase* database = ownerDatabase();
    if (!database || !database->isLoading()) kvThrowError(eAlreadyInDb);
    entity->assignOwnerId(owner);
    return id;
  }
  if (!entity->isOpenForWrite()) entity->upgradeToWrite();
  entity->assignOwnerId(owner);
  return id;
}

void KvEntityContainer::requireAcceptedEntity(const KvDbEntity* entity) const {
  if (!entity) kvThrowError(eNullObjectPointer);
  if (!isAllowedEntityClass(entity->dynamicClass())) kvThrowError(eIllegalEntityType);
}

KvDbObjectId KvEntityContainer::appendEntity(KvDbEntity* entity) {
  return appendEntityChecked(entity, false);
}

KvDbObjectId KvEntityContainer::appendAcceptedEntity(KvDbEntity* entity) {
  return appendEntityChecked(entity, true);
}

KvDbObjectId KvEntityContainer::appendEntityChecked(KvDbEntity* entity, bool accepted) {
  resolveLinkedList();
  if (ownerId().isNull() && holdsIds_ && !isEmpty()) kvThrowError(eNotInDatabase);
  if (!accepted) requireAcceptedEntity(entity);
  bool held = false;
  const KvDbObjectId id = prepareEntityId(entity, held);
  if (held) {
    pushBack(KvObjectEntry{KvDbObjectId(), entity});
    entity->addReference();
    holdsIds_ = false;
  } else {
    pushBack(KvObjectEntry{id, nullptr});
  }
  return ownerId().isNull() ? KvDbObjectId() : id;
}

KvDbObjectId KvEntityContainer::insertEntityAfter(KvDbEntity* after, KvDbEntity* entity) {
  resolveLinkedList();
  const bool resident = !ownerId().isNull();
  if (!resident && holdsIds_ && !isEmpty()) kvThrowError(eNotInDatabase);
  Position position = begin();
  if (after) {
    KvObjectEntry sought;
    if (!resident) {
      if (after->hasId()) kvThrowError(eOwnerNotInDatabase);
      sought.held = after;
    } else {
      if (!after->hasId()) kvThrowError(eNotInDatabase);
      sought.id = after->id();
    }
    position = find(sought);
    if (!isEnd(position)) advance(position);
  }
  requireAcceptedEntity(entity);
  bool held = false;
  const KvDbObjectId id = prepareEntityId(entity, held);
  if (held) {
    insertAt(position, KvObjectEntry{KvDbObjectId(), entity});
    entity->addReference();
    holdsIds_ = false;
  } else {
    insertAt(position, KvObjectEntry{id, nullptr});
  }
  dropCursor();
  return resident ? id : KvDbObjectId();
}

void KvEntityContainer::removeAt(const Position& position) {
  resolveLinkedList();
  dropCursor();
  const KvObjectEntry removed = KvObjectEntryList::removeAt(position);
  if (removed.held) removed.held->release();
}

void KvEntityContainer::removeEntityId(KvDbObjectId id) {
  resolveLinkedList();
  dropCursor();
  if (id.isNull()) kvThrowError(eInvalidIndex);
  KvObjectEntryList::removeAt(find(KvObjectEntry{id, nullptr}));
}

bool KvEntityContainer::listsEntityId(KvDbObjectId id) {
  resolveLinkedList();
  if (id.isNull() || !holdsIds_) return false;
  for (const Page* page = lastPage(); page; page = page->previous) {
    const KvObjectEntry* slots = page->slots();
    for (uint32_t i = page->count; i-- > 0;)
      if (slots[i].id == id) return true;
  }
  return false;
}

KvDbObjectId KvEntityContainer::firstEntityId() const {
  if (isUnresolved()) return unresolvedFirst_;
  if (ownerId().isNull()) return KvDbObjectId();
  // Most block references hold no attributes: no iterator is made to find that out.
  if (entryCount() == 0) return KvDbObjectId();
  return newIterator(true, true)->objectId();
}

KvDbObjectId KvEntityContainer::nextEntityId(KvDbObjectId previous) {
  resolveLinkedList();
  // Entries have no ids while the owner is not resident.
  if (!holdsIds_) return KvDbObjectId();
  if (previous.isNull() || !hasCursor_) {
    cursor_ = isEmpty() ? end() : begin();
    hasCursor_ = true;
  }
  if (!previous.isNull()) {
    if (isEnd(cursor_) || at(cursor_).id != previous)
      cursor_ = find(KvObjectEntry{previous, nullptr});
    if (!isEnd(cursor_)) stepOn(cursor_);
  }
  skipErasedFrom(cursor_);
  return isEnd(cursor_) ? KvDbObjectId() : at(cursor_).id;
}

void KvEntityContainer::stepOn(Position& p) const {
  advance(p);
  // Walks over a whole list read each entry's stub: asked for some entries ahead, it is there
  // when the walk comes to it.
  constexpr uint32_t kStubLookAhead = 8;
  if (const Page* page = p.page; page && p.index + kStubLookAhead < page->count)
    __builtin_prefetch(page->slots()[p.index + kStubLookAhead].id.stub());
}

void KvEntityContainer::skipErasedFrom(Position& p) const {
  while (!isEnd(p) && at(p).id.objectErased())
    stepOn(p);
}

void KvEntityContainer::copyEntitiesFrom(KvEntityContainer* source) {
  if (!source) return;
  dropCursor();
  forgetUnresolved();
  releaseHeldObjects();
  clear();
  source->resolveLinkedList();
  // A source outside the database hands out the entities it holds: they are copied the same way.
  for (KvDbObjectIteratorPtr it = source->newIterator(true, true); !it->done(); it->step()) {
    const KvDbObjectPtr original = it->entity(KvDb::openForReading, false);
    if (!original) continue;
    const KvRxObjectPtr copy = original->duplicate();
    KvDbEntity* entity = KvDbEntity::cast(copy.get()).get();
    if (!entity)
      throw KvError_NotThatKindOfClass(copy ? copy->dynamicClass() : nullptr,
                                       KvDbEntity::staticClass());
    appendEntity(entity);
  }
}

// --- propagation -------------------------------------------------------------------------------

template <class Fn>
void KvEntityContainer::eachEntryForWrite(Fn&& fn) {
  resolveLinkedList();
  for (KvDbObjectIteratorPtr it = newIterator(true, false); !it->done(); it->step(true, false)) {
    const KvDbObjectPtr object = it->entity(KvDb::openForWriting, true);
    // An entry that is no entity (undo puts back what it recorded unchecked) takes nothing.
    if (const KvSmartPtr<KvDbEntity> entity = KvSmartPtr<KvDbEntity>::queryFrom(object.get()))
      fn(entity.get());
  }
}

void KvEntityContainer::propagateColorIndex(int16_t index) {
  eachEntryForWrite([&](KvDbEntity* e) { e->putColorIndex(index, false); });
}

void KvEntityContainer::propagateColor(const KvCmColor& color) {
  eachEntryForWrite([&](KvDbEntity* e) { e->setColorValue(color, false); });
}

void KvEntityContainer::propagateTransparency(uint32_t transparency) {
  eachEntryForWrite([&](KvDbEntity* e) { e->putTransparency(transparency, false); });
}

void KvEntityContainer::propagateDatabaseDefaults(KvDbDatabase* database) {
  eachEntryForWrite([&](KvDbEntity* e) { e->applyDatabaseDefaults(database, true); });
}

void KvEntityContainer::propagateColorId(KvDbObjectId colorId) {
  eachEntryForWrite([&](KvDbEntity* e) { e->putColorId(colorId, false); });
}

void KvEntityContainer::propagateLayer(KvDbObjectId layer) {
  eachEntryForWrite([&](KvDbEntity* e) { e->putLayerId(layer, false, true); });
}

void KvEntityContainer::propagateLinetype(KvDbObjectId linetype) {
  eachEntryForWrite([&](KvDbEntity* e) { e->putLinetypeId(linetype, false); });
}

void KvEntityContainer::propagateMaterial(KvDbObjectId material) {
  eachEntryForWrite([&](KvDbEntity* e) { e->putMaterialId(material, false); });
}

void KvEntityContainer::propagateVisualStyle(KvDbObjectId style, int32_t kind) {
  eachEntryForWrite([&](KvDbEntity* e) { e->putVisualStyleId(style, kind, false); });
}

void KvEntityContainer::propagatePlotStyleName(int8_t type, KvDbObjectId id) {
  eachEntryForWrite([&](KvDbEntity* e) { e->assignPlotStyleName(type, id, false); });
}

void KvEntityContainer::propagateMaterialMapper(const KvGiMapper* mapper) {
  eachEntryForWrite([&](KvDbEntity* e) { e->putMaterialMapper(mapper, false); });
}

void KvEntityContainer::propagateLinetypeScale(double scale) {
  eachEntryForWrite([&](KvDbEntity* e) { e->putLinetypeScale(scale, false); });
}

void KvEntityContainer::propagateVisibility(int32_t visibility) {
  eachEntryForWrite([&](KvDbEntity* e) { e->putVisibility(visibility, false); });
}

void KvEntityContainer::propagateLineWeight(int32_t lineWeight) {
  eachEntryForWrite([&](KvDbEntity* e) { e->putLineWeight(lineWeight, false); });
}

void KvEntityContainer::propagateProperties(const KvDbEntity* source) {
  eachEntryForWrite([&](KvDbEntity* e) { e->copyPropertiesFrom(source, false); });
}

// --- conversions -------------------------------------------------------------------------------

namespace {

// An entity in memory, not open, whose class converts as the entity base does (a line, a circle:
// most of a large drawing); null for any other, which is opened and converted in full.
const KvDbEntityImpl* plainlyConverted(const KvDbObject* object) {
  // Entity classes are instances of KvDbEntity, as a block's entity list takes them: the class
  // tells it at the price of a walk up a few parents, where a cast of the object would search
  // its whole type graph.
  const KvRxClass* c = object ? object->dynamicClass() : nullptr;
  if (!c || !c->derivesFrom(KvDbEntity::staticClass())) return nullptr;
  const KvDbEntityImpl* impl = KvDbEntityImpl::of(static_cast<const KvDbEntity*>(object));
  // One that somebody holds open keeps the full conversion: its write open and close are what
  // leave it closed for write before the writers meet it.
  if (impl->currentOpenMode() != -1) return nullptr;
  return impl->addsToConversions(object) ? nullptr : impl;
}

// The after-load conversion of such an entity when the base part has nothing to do for it
// either (no extension dictionary to look at, no colour object, no extended data that could hold
// round-trip records, no annotative representations): it only notes that the entity is
// converted, which needs no write open. False when the entity is to be converted in full.
bool loadedWithoutChange(KvDbObjectId id, KvDb::DwgVersion version) {
  const KvDbObject* object = kvdbResidentObject(id);
  const KvDbEntityImpl* impl = plainlyConverted(object);
  if (!impl) return false;
  KvDbStub* stub = id.stub();
  if (stub->hasFlag(KvDbStubFlags::kConvertedAfterLoad)) return true;
  if (version > KvDb::kDwgAC1009 && !impl->extensionDictionary().isNull()) return false;
  if (!impl->colorId().isNull() || impl->contextDataManager()) return false;
  if (impl->xData_ && !impl->xData_->bytes().isEmpty()) return false;
  stub->setFlags(KvDbStubFlags::kConvertedAfterLoad);
  return true;
}

// Whether the class of an entity the save walk meets carries an annotative extension, asked once
// per class of the walk instead of once per entity. Only entities of the plain classes ask it,
// whose lookup answers for their class alone; a change to any class's extensions mid-walk (a
// module loaded by a conversion) makes every class be asked again.
class AnnotativeClasses {
 public:
  bool mayHaveOne(const KvDbObject* object) {
    const uint64_t generation = kvrxExtensionGeneration();
    if (generation != generation_) {
      classes_ = {};
      generation_ = generation;
    }
    return classes_.get(object->dynamicClass(), [object] {
      return !KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(object).isNull();
    });
  }

 private:
  uint64_t generation_ = 0;
  // The plain classes are a handful (lines, circles, arcs, points, block references and three
  // kinds of vertex).
  KvPointerMemo<KvRxClass, bool, 16> classes_;
};

// The same before a save: no extension dictionary, no extended data the target needs in another
// layout, no annotative extension that could act on the entity (asked as the full conversion
// asks it: a host may register one, which is then asked in full), and no round-trip record the
// target would need. It notes the conversion, steps the conversion meter and asks the host's
// round-trip setting, as the full conversion does.
bool savedWithoutChange(KvDbObjectId id, int32_t format, KvDb::DwgVersion version,
                        AnnotativeClasses& annotativeClasses) {
  const KvDbObject* object = kvdbResidentObject(id);
  const KvDbEntityImpl* impl = plainlyConverted(object);
  if (!impl || !impl->database_) return false;
  KvDbStub* stub = id.stub();
  if (stub->hasFlag(KvDbStubFlags::kConvertedForSave)) return false;
  if (!impl->extensionDictionary().isNull()) return false;
  if (impl->xData_ && version <= KvDb::kDwgAC1014) return false;
  const bool roundTrip = format == kFileTypeDwg && version > KvDb::kDwgAC1009;
  if (roundTrip && version <= KvDb::kDwgAC1021) return false;
  if (annotativeClasses.mayHaveOne(object))
    if (const KvSmartPtr<KvDbAnnotativeObjectPE> annotative =
            KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(object))
      if (!annotative->leavesAsIs(object, format, int32_t(version))) return false;
  stub->setFlags(KvDbStubFlags::kConvertedForSave, kvdbStubsOnOneThread(impl->database_));
  KvDbDatabaseImpl::of(impl->database_)->stepConversionMeter();
  if (roundTrip)
    if (KvDbHostAppServices* host = impl->database_->hostServices()) host->fetchSAVEROUNDTRIP();
  return true;
}

}  // namespace

void KvEntityContainer::composeEntitiesForLoad(KvDbObject*, int32_t format,
                                               KvDb::DwgVersion version) {
  resolveLinkedList();
  // Most lists of references and the like are empty: no iterator is made for them.
  if (!holdsIds_ || (!isUnresolved() && entryCount() == 0)) return;
  KvDbObjectIteratorPtr it = newIterator(true, true);
  while (!it->done()) {
    if (loadedWithoutChange(it->objectId(), version)) {
      it->step(true, true);
      continue;
    }
    const KvDbObjectPtr entity = it->entity(KvDb::openForWriting, false);
    it->step(true, true);
    if (entity) entity->upgradeOnce(format, version);
  }
}

void KvEntityContainer::decomposeEntitiesForSave(KvDbObject*, int32_t format,
                                                 KvDb::DwgVersion version) {
  resolveLinkedList();
  if (!holdsIds_ || entryCount() == 0) return;
  AnnotativeClasses annotativeClasses;
  // The entries walked in place, as an iterator over them walks: every entity of the drawing
  // passes here before each save. Each entity is stepped past before it is downgraded, as the
  // iterator's walk did.
  Position p = begin();
  EntitiesAhead ahead(*this, true);
  skipErasedFrom(p);
  while (!isEnd(p)) {
    ahead.step();
    const KvDbObjectId id = at(p).id;
    KvDbObjectPtr entity;
    if (!savedWithoutChange(id, format, version, annotativeClasses) && !id.isNull() &&
        id.openCore(entity, KvDb::openForWriting, false) != eOk)
      entity = nullptr;
    stepOn(p);
    skipErasedFrom(p);
    if (!entity) continue;
    KvDbObjectImpl::of(entity.get())->downgradeForSave(entity.get(), format, version);
    if (entity->isOpenForWrite()) entity->downgradeToRead();
  }
}

// --- filing ----------------------------------------------------------------------------------

namespace {

// Live ids of the list, in order; the filing forms leave erased and null entries out, and the
// entities the save in progress leaves out of its file.
template <class Fn>
void eachLiveId(const KvObjectContainer& list, Fn&& fn) {
  for (KvDbObjectIteratorPtr it = list.newIterator(true, true); !it->done(); it->step(true, true))
    if (!kvdbLeftOutOfFile(it->objectId())) fn(it->objectId());
}

// Whether a DWG entity list names the entry: erased ones only for id translation, and none that
// the save leaves out.
bool filedInList(const KvDbObjectId& id, bool erasedToo) {
  if (kvdbLeftOutOfFile(id)) return false;
  return erasedToo ? !id.isNull() : !id.objectErased();
}

}  // namespace

void KvEntityContainer::writeDwgEntityList(KvDbDwgFiler& filer) {
  resolveLinkedList();
  const KvDb::FilerKind kind = filer.filerKind();
  if (kind == KvDb::kFileFiler && filer.dwgVersion() <= KvDb::kDwgAC1015) {
    writeR15EntityList(filer);
    return;
  }
  if (kind == KvDb::kUndoFiler) {
    if (!filer.usesSplitStreams()) return;
    filer.writeBool(true);
    writeIdsForUndo(filer);
    return;
  }
  if (!holdsIds_) {
    filer.writeInt32(0);
    return;
  }
  const bool erasedToo = kind == KvDb::kIdTranslationFiler;
  // A filer of owner references and reals alone drops the count: the list is walked once.
  if (!filer.takesOwnersAndRealsOnly()) {
    int32_t count = 0;
    StubsAhead ahead(*this);
    for (Position p = begin(); !isEnd(p); advance(p)) {
      ahead.step();
      if (filedInList(at(p).id, erasedToo)) ++count;
    }
    filer.writeInt32(count);
  }
  StubsAhead again(*this);
  for (Position p = begin(); !isEnd(p); advance(p)) {
    again.step();
    const KvDbObjectId& id = at(p).id;
    if (filedInList(id, erasedToo)) filer.writeHardOwnerRef(id);
  }
}

void KvEntityContainer::readDwgEntityList(KvDbDwgFiler& filer) {
  const KvDb::FilerKind kind = filer.filerKind();
  if (kind == KvDb::kFileFiler && filer.dwgVersion() <= KvDb::kDwgAC1015) {
    readR15EntityList(filer);
    return;
  }
  if (kind == KvDb::kUndoFiler) {
    if (!filer.usesSplitStreams() || !filer.readBool()) return;
  }
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  if (kind == KvDb::kCopyFiler) {
    // A fresh copy owns nothing: the references are consumed and dropped.
    for (int32_t i = 0; i < count; ++i) {
      KvDbObjectId id;
      filer.readHardOwnerRef(id);
    }
    return;
  }
  replaceEntries(count, [&] {
    KvDbObjectId id;
    filer.readHardOwnerRef(id);
    return id;
  });
}

void KvEntityContainer::writeR15EntityList(KvDbDwgFiler& filer) {
  KvDbObjectId first, last;
  eachLiveId(*this, [&](const KvDbObjectId& id) {
    if (first.isNull()) first = id;
    last = id;
  });
  filer.writeSoftPointerRef(first);
  filer.writeSoftPointerRef(last);
  // The chain runs past the entities the save leaves out: they have no record to link to.
  KvDbObjectIteratorPtr it = newIterator(true, true);
  const auto skipLeftOut = [&] {
    while (!it->done() && kvdbLeftOutOfFile(it->objectId()))
      it->step(true, true);
  };
  KvDbObjectId previous;
  skipLeftOut();
  while (!it->done()) {
    const KvDbObjectId id = it->objectId();
    const KvDbObjectPtr object = id.openOrThrow(KvDb::openForReading);
    it->step(true, true);
    skipLeftOut();
    KvDbEntity* entity = KvDbEntity::cast(object.get()).get();
    if (!entity) continue;
    KvDbEntityImpl* impl = KvDbEntityImpl::of(entity);
    if (!impl->hasNoLinks()) warnHost(eSelfReference, id);
    impl->putEntityLinks(KvDbEntityLinks{previous, it->done() ? KvDbObjectId() : it->objectId()});
    filer.addReference(id, KvDb::kHardOwnershipRef);
    previous = id;
  }
}

void KvEntityContainer::readR15EntityList(KvDbDwgFiler& filer) {
  KvDbObjectId first, last;
  filer.readSoftPointerRef(first);
  filer.readSoftPointerRef(last);
  releaseHeldObjects();
  clear();
  dropCursor();
  unresolvedFirst_ = first;
  unresolvedLast_ = last;
  resolveListAfterLoad(filer);
}

void KvEntityContainer::resolveListAfterLoad(KvDbDwgFiler& filer) {
  if (unresolvedFirst_.isNull()) {
    unresolvedLast_ = KvDbObjectId();
    return;
  }
  if (KvDbAuditInfo* audit = filer.auditInfo())
    resolveLinkedListAudited(audit);
  else
    resolveLinkedList();
}

namespace {

// The chain walk gives a vector; it is appended to the pages in one pass.
void appendIds(KvObjectEntryList& list, const std::vector<KvDbObjectId>& ids) {
  for (const KvDbObjectId& id : ids)
    list.pushBack(KvObjectEntry{id, nullptr});
}

}  // namespace

void KvEntityContainer::resolveLinkedList() {
  if (!isUnresolved()) return;
  const KvDbEntityChainLinks links{unresolvedFirst_, unresolvedLast_};
  forgetUnresolved();
  dropCursor();
  TakingLinks source;
  std::vector<KvDbObjectId> ids;
  try {
    kvdbWalkEntityChain(links, source, nullptr, ids);
  } catch (...) {
    appendIds(*this, ids);
    throw;
  }
  appendIds(*this, ids);
  if (ids.empty() || ids.back() != links.last) warnHost(eInvalidInput, ownerId());
}

void KvEntityContainer::resolveLinkedListAudited(KvDbAuditInfo* audit) {
  if (!isUnresolved()) return;
  if (!audit) {
    resolveLinkedList();
    return;
  }
  const KvDbEntityChainLinks links{unresolvedFirst_, unresolvedLast_};
  forgetUnresolved();
  dropCursor();
  TakingLinks source;
  std::vector<KvDbObjectId> ids;
  kvdbWalkEntityChain(links, source, audit, ids);
  appendIds(*this, ids);
  const KvDbObjectId reached = ids.empty() ? KvDbObjectId() : ids.back();
  if (reached == links.last) return;

  KvDbDatabase* database = ownerDatabase();
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  KvDbObjectPtr owner;
  if (!ownerId().isNull()) ownerId().openCore(owner, KvDb::openForReading);
  const KvString reachedText = reached.handleText();
  const KvString lastText = links.last.handleText();
  audit->printError(
      owner.get(),
      host ? host->formatMessageText(kMsgLastEntityMismatch, reachedText.c_str(), lastText.c_str())
           : KvString(),
      host ? host->messageText(kMsgInvalid) : KvString(),
      host ? host->messageText(kMsgRepaired) : KvString());
  audit->addErrorsFound(1);
  audit->addErrorsFixed(1);

  // The tail, from the recorded last entity back along the previous links. Every entity is
  // taken at most once, so that a cycle in a damaged file ends the walk.
  std::vector<KvDbObjectId> tail;
  std::unordered_set<const KvDbStub*> seen;
  seen.reserve(ids.size());
  for (const KvDbObjectId& id : ids)
    seen.insert(id.stub());
  KvDbObjectId current = links.last;
  while (!current.isNull() && seen.insert(current.stub()).second) {
    KvDbObjectPtr object;
    try {
      if (current.openCore(object, KvDb::openForReading, true) != eOk) break;
    } catch (const KvError&) {
      break;
    }
    KvDbEntity* entity = KvDbEntity::cast(object.get()).get();
    if (!entity) break;
    tail.push_back(current);
    current = KvDbEntityImpl::of(entity)->takeEntityLinks().previous;
  }
  for (auto it = tail.rbegin(); it != tail.rend(); ++it)
    pushBack(KvObjectEntry{*it, nullptr});
}

void KvEntityContainer::writeEntitiesDxf(KvDbDxfFiler& filer) {
  if (filer.filerKind() != KvDb::kFileFiler) return;
  resolveLinkedList();
  if (!holdsIds_) return;
  for (KvDbObjectIteratorPtr it = newIterator(true, true); !it->done(); it->step(true, true))
    it->objectId().openOrThrow(KvDb::openForReading)->writeDxf(filer);
}

// --- audit -------------------------------------------------------------------------------------

namespace {

// One finding about the owner: the message of the id with its argument, "Invalid" and the
// action's text, all from the host's table.
void reportFinding(KvDbAuditInfo* audit, KvDbHostAppServices* host, const KvDbObject* owner,
                   int32_t message, const KvString& argument, int32_t action) {
  if (!audit) return;
  audit->printError(owner, host ? host->formatMessageText(message, argument.c_str()) : KvString(),
                    host ? host->messageText(kMsgInvalid) : KvString(),
                    host ? host->messageText(action) : KvString());
}

}  // namespace

void KvEntityContainer::auditEntityList(KvDbAuditInfo* audit) {
  if (audit)
    resolveLinkedListAudited(audit);
  else
    resolveLinkedList();
  const KvDbObjectId ownerObjectId = ownerId();
  if (ownerObjectId.isNull() || !holdsIds_) return;
  const KvDbObjectPtr owner = ownerObjectId.openOrThrow(KvDb::openForWriting, true);
  KvDbDatabase* database = ownerDatabase();
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  const bool fixing = audit && audit->isFixing();
  int32_t errors = 0;
  // The marks that find an entry listed twice are cleared through the list itself, plus the few
  // entries the audit takes out of it: a list of a million entities would otherwise keep a second
  // list of their stubs, grown by doubling, at the moment the drawing holds the most memory.
  struct ListMarks {
    const KvEntityContainer& list;
    const bool alone;
    std::vector<KvDbStub*> takenOut;
    // Whether the stub was marked already (listed before in this pass); marks it.
    bool seenBefore(KvDbStub* stub) const {
      if (stub->hasFlag(KvDbStubFlags::kTemporaryMark)) return true;
      stub->setFlags(KvDbStubFlags::kTemporaryMark, alone);
      return false;
    }
    ~ListMarks() {
      for (Position p = list.begin(); !list.isEnd(p); list.advance(p))
        if (KvDbStub* stub = list.at(p).id.stub())
          stub->clearFlags(KvDbStubFlags::kTemporaryMark, alone);
      for (KvDbStub* stub : takenOut)
        stub->clearFlags(KvDbStubFlags::kTemporaryMark, alone);
    }
  } marks{*this, kvdbStubsOnOneThread(database), {}};
  // Whether a class may stand in the list depends on the class alone, and a list holds a few
  // classes among many entries: each is asked once.
  KvPointerMemo<KvRxClass, bool, 16> allowed;
  auto allowedClass = [&](const KvRxClass* c) {
    return allowed.get(c, [&] { return isAllowedEntityClass(c); });
  };
  EntitiesAhead ahead(*this, false);
  for (Position p = begin(); !isEnd(p); advance(p)) {
    ahead.step();
    KvDbObjectId& id = at(p).id;
    if (id.objectErased()) continue;
    KvDbStub* stub = id.stub();
    if (marks.seenBefore(stub)) {
      ++errors;
      reportFinding(audit, host, owner.get(), kMsgMultipleEntries, id.handleText(), kMsgRemoved);
      if (fixing) {
        id = KvDbObjectId();
        continue;
      }
    }
    // The class of an entity in memory is told without opening it (the audit opens every entity
    // for its own checks anyway). One still to be read is opened here, as is one whose class is
    // refused, so that the finding is made of the open object.
    if (const KvDbObject* resident = kvdbResidentObject(id))
      if (allowedClass(resident->dynamicClass())) continue;
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForReading, false) != eOk || !object) continue;
    const KvRxClass* c = object->dynamicClass();
    if (allowedClass(c)) continue;
    ++errors;
    reportFinding(audit, host, owner.get(), kMsgInvalidSubentity,
                  kvdbObjectDescription(object.get()), kMsgRemoved);
    if (fixing) {
      marks.takenOut.push_back(stub);
      id = KvDbObjectId();
    }
  }
  if (errors == 0 || !audit) return;
  dropCursor();
  audit->addErrorsFound(errors);
  if (fixing) audit->addErrorsFixed(errors);
}

// --- sequence-end containers -------------------------------------------------------------------

KvEntitySeqEndContainer::KvEntitySeqEndContainer(uint32_t pageSize) : KvEntityContainer(pageSize) {}

KvEntitySeqEndContainer::~KvEntitySeqEndContainer() = default;

void KvEntitySeqEndContainer::clearEntries() {
  KvEntityContainer::clearEntries();
  sequenceEnd_ = KvDbObjectId();
}

KvSmartPtr<KvDbSequenceEnd> KvEntitySeqEndContainer::openSequenceEnd(KvDb::OpenMode mode) const {
  KvDbObjectPtr object;
  if (sequenceEnd_.isNull() || sequenceEnd_.openCore(object, mode, false) != eOk)
    return KvSmartPtr<KvDbSequenceEnd>();
  KvSmartPtr<KvDbSequenceEnd> end = KvDbSequenceEnd::cast(object.get());
  if (!end)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbSequenceEnd::staticClass());
  return end;
}

void KvEntitySeqEndContainer::ensureSequenceEnd() {
  const KvDbObjectId owner = ownerId();
  if (!sequenceEnd_.isNull() || owner.isNull() || owner.objectErased()) return;
  // An undo replay gives the owner the list it recorded, without the sequence end when the end's
  // addition is what it takes back: one made as the replay closes the owner would outlive the
  // undo, live and owned by no one, and keep a save's handles from being handed out again.
  if (KvDbUndoFiler::replaysOnThisThread(ownerDatabase())) return;
  const KvSmartPtr<KvDbSequenceEnd> end = KvDbSequenceEnd::createInstance();
  const KvDbObjectPtr ownerObject = owner.openOrThrow(KvDb::openForReading);
  const KvDbEntity* ownerEntity = KvDbEntity::cast(ownerObject.get()).get();
  if (!ownerEntity)
    throw KvError_NotThatKindOfClass(ownerObject->dynamicClass(), KvDbEntity::staticClass());
  end->copyPropertiesFrom(ownerEntity, false);
  sequenceEnd_ = ownerDatabase()->addObject(end.get(), owner);
}

KvDbObjectId KvEntitySeqEndContainer::nextEntityId(KvDbObjectId previous) {
  if (!previous.isNull() && previous == sequenceEnd_) return KvDbObjectId();
  const KvDbObjectId next = KvEntityContainer::nextEntityId(previous);
  return next.isNull() ? sequenceEnd_ : next;
}

template <class Fn>
void KvEntitySeqEndContainer::onSequenceEnd(Fn&& fn) {
  if (const KvSmartPtr<KvDbSequenceEnd> end = openSequenceEnd(KvDb::openForWriting)) fn(end.get());
}

void KvEntitySeqEndContainer::propagateColorIndex(int16_t index) {
  KvEntityContainer::propagateColorIndex(index);
  onSequenceEnd([&](KvDbEntity* e) { e->putColorIndex(index, false); });
}

void KvEntitySeqEndContainer::propagateColor(const KvCmColor& color) {
  KvEntityContainer::propagateColor(color);
  onSequenceEnd([&](KvDbEntity* e) { e->setColorValue(color, false); });
}

void KvEntitySeqEndContainer::propagateTransparency(uint32_t transparency) {
  KvEntityContainer::propagateTransparency(transparency);
  onSequenceEnd([&](KvDbEntity* e) { e->putTransparency(transparency, false); });
}

void KvEntitySeqEndContainer::propagateDatabaseDefaults(KvDbDatabase* database) {
  KvEntityContainer::propagateDatabaseDefaults(database);
  onSequenceEnd([&](KvDbEntity* e) { e->applyDatabaseDefaults(database, false); });
}

void KvEntitySeqEndContainer::propagateColorId(KvDbObjectId colorId) {
  KvEntityContainer::propagateColorId(colorId);
  onSequenceEnd([&](KvDbEntity* e) { e->putColorId(colorId, false); });
}

void KvEntitySeqEndContainer::propagateLayer(KvDbObjectId layer) {
  KvEntityContainer::propagateLayer(layer);
  onSequenceEnd([&](KvDbEntity* e) { e->putLayerId(layer, false, true); });
}

void KvEntitySeqEndContainer::propagateLinetype(KvDbObjectId linetype) {
  KvEntityContainer::propagateLinetype(linetype);
  onSequenceEnd([&](KvDbEntity* e) { e->putLinetypeId(linetype, false); });
}

void KvEntitySeqEndContainer::propagateMaterial(KvDbObjectId material) {
  KvEntityContainer::propagateMaterial(material);
  onSequenceEnd([&](KvDbEntity* e) { e->putMaterialId(material, false); });
}

void KvEntitySeqEndContainer::propagateVisualStyle(KvDbObjectId style, int32_t kind) {
  KvEntityContainer::propagateVisualStyle(style, kind);
  onSequenceEnd([&](KvDbEntity* e) { e->putVisualStyleId(style, kind, false); });
}

void KvEntitySeqEndContainer::propagatePlotStyleName(int8_t type, KvDbObjectId id) {
  KvEntityContainer::propagatePlotStyleName(type, id);
  onSequenceEnd([&](KvDbEntity* e) { e->assignPlotStyleName(type, id, false); });
}

void KvEntitySeqEndContainer::propagateMaterialMapper(const KvGiMapper* mapper) {
  KvEntityContainer::propagateMaterialMapper(mapper);
  onSequenceEnd([&](KvDbEntity* e) { e->putMaterialMapper(mapper, false); });
}

void KvEntitySeqEndContainer::propagateLinetypeScale(double scale) {
  KvEntityContainer::propagateLinetypeScale(scale);
  onSequenceEnd([&](KvDbEntity* e) { e->putLinetypeScale(scale, false); });
}

void KvEntitySeqEndContainer::propagateVisibility(int32_t visibility) {
  KvEntityContainer::propagateVisibility(visibility);
  onSequenceEnd([&](KvDbEntity* e) { e->putVisibility(visibility, false); });
}

void KvEntitySeqEndContainer::propagateLineWeight(int32_t lineWeight) {
  KvEntityContainer::propagateLineWeight(lineWeight);
  onSequenceEnd([&](KvDbEntity* e) { e->putLineWeight(lineWeight, false); });
}

void KvEntitySeqEndContainer::propagateProperties(const KvDbEntity* source) {
  KvEntityContainer::propagateProperties(source);
  onSequenceEnd([&](KvDbEntity* e) { e->copyPropertiesFrom(source, false); });
}

void KvEntitySeqEndContainer::composeEntitiesForLoad(KvDbObject* owner, int32_t format,
                                                     KvDb::DwgVersion version) {
  KvEntityContainer::composeEntitiesForLoad(owner, format, version);
  onSequenceEnd([&](KvDbEntity* e) { e->upgradeOnce(format, version); });
}

void KvEntitySeqEndContainer::decomposeEntitiesForSave(KvDbObject* owner, int32_t format,
                                                       KvDb::DwgVersion version) {
  KvEntityContainer::decomposeEntitiesForSave(owner, format, version);
  onSequenceEnd([&](KvDbEntity* e) {
    KvDbObjectImpl::of(e)->downgradeForSave(e, format, version);
    if (e->isOpenForWrite()) e->downgradeToRead();
  });
}

void KvEntitySeqEndContainer::auditEntityList(KvDbAuditInfo* audit) {
  KvEntityContainer::auditEntityList(audit);
  if (!needsSequenceEnd() && sequenceEnd_.isNull()) return;
  KvDbObjectPtr end;
  if (!sequenceEnd_.isNull() && sequenceEnd_.openCore(end, KvDb::openForReading, false) == eOk &&
      KvSmartPtr<KvDbSequenceEnd>::queryFrom(end.get()))
    return;
  end = nullptr;
  const KvDbObjectPtr owner = ownerId().openOrThrow(KvDb::openForWriting, true);
  KvDbDatabase* database = ownerDatabase();
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (audit) {
    audit->addErrorsFound(1);
    reportFinding(audit, host, owner.get(), kMsgEntryObject, KvString(u"SEQEND"), kMsgCreated);
  }
  if (!audit || !audit->isFixing()) return;
  owner->requireOpenForWrite();
  sequenceEnd_ = KvDbObjectId();
  ensureSequenceEnd();
  audit->addErrorsFixed(1);
}

void KvEntitySeqEndContainer::writeDwgEntityList(KvDbDwgFiler& filer) {
  KvEntityContainer::writeDwgEntityList(filer);
  filer.writeHardOwnerRef(sequenceEnd_);
}

void KvEntitySeqEndContainer::readDwgEntityList(KvDbDwgFiler& filer) {
  KvEntityContainer::readDwgEntityList(filer);
  KvDbObjectId end;
  filer.readHardOwnerRef(end);
  sequenceEnd_ = filer.filerKind() == KvDb::kCopyFiler ? KvDbObjectId() : end;
}

void KvEntitySeqEndContainer::writeEntitiesDxf(KvDbDxfFiler& filer) {
  KvEntityContainer::writeEntitiesDxf(filer);
  if (filer.filerKind() != KvDb::kFileFiler) return;
  const KvSmartPtr<KvDbSequenceEnd> end = openSequenceEnd(KvDb::openForReading);
  if (end) {
    end->writeDxf(filer);
    return;
  }
  // The owner's record has announced its members: without the end a reader takes the next
  // entity for one of them and refuses the file, so the owner fails here and the writer takes
  // back all it wrote.
  if (!needsSequenceEnd()) return;
  const KvDbObjectId owner = ownerId();
  const KvRxClass* ownerClass = owner.objectClass();
  throw KvError_WithId(eIncompleteComplexObject, owner,
                       ownerClass ? ownerClass->className() : KvString());
}

void kvdbSubObjectModified(KvDbEntity* owner, const KvDbObject* subObject) {
  using namespace KvDbObjectState;
  KvDbObjectImpl* impl = KvDbObjectImpl::of(owner);
  if (impl->hasState(kModified | kGraphicsModified)) return;
  KvEntityContainer* container = KvDbEntityImpl::of(owner)->subEntityContainer();
  if (!container || !container->isAllowedEntityClass(subObject->dynamicClass())) return;
  owner->requireOpenForWrite(false, true);
  kvdbRecordTouchUndo(owner);
  impl->notifySubObjectModified(owner, subObject);
}
