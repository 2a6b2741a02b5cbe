#include "KvDbDimAssoc.h"

#include <algorithm>
#include <set>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEvalWatcherPE.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbExtensionRecords.h"
#include "KvDbIOModule.h"
#include "KvDbIdMapping.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"
#include "KvResultMessages.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kClassName[] = u"AcDbDimAssoc";
const KvChar kOsnapName[] = u"AcDbOsnapPointRef";
const KvChar kDimAssocKey[] = u"ACAD_DIMASSOC";

constexpr int32_t kMsgDimensionId = 715;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgRemoved = 565;

class KvDbDimAssocImpl : public KvDbObjectImpl {
 public:
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  uint32_t presenceFlags() const {
    uint32_t flags = 0;
    for (int32_t i = 0; i < KvDbDimAssoc::kSlotCount; ++i)
      if (slots[i]) flags |= 1u << i;
    return flags;
  }

  KvDbObjectId dimensionId;
  uint8_t rotatedDimensionType = 1;
  bool transSpaceFlag = false;
  std::array<KvSmartPtr<KvDbOsnapPointRef>, KvDbDimAssoc::kSlotCount> slots;
  // Set on the copies this object makes: a copy leaves the dimension's links alone.
  bool isCopy = false;
};

KvDbDimAssocImpl* assocOf(const KvDbDimAssoc* assoc) {
  return static_cast<KvDbDimAssocImpl*>(KvDbObjectImpl::of(assoc));
}

void detachReactorFrom(KvDbObjectId watched, KvDbObjectId reactor) {
  if (watched.isNull()) return;
  KvDbObjectPtr object;
  if (watched.openCore(object, KvDb::openForWriting) != eOk || !object) return;
  object->detachPersistentReactor(reactor);
}

void KvDbDimAssocImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbObjectImpl::audit(self, info);
  if (self->isMarkedErased()) return;
  KvDbObjectPtr dimension;
  if (!dimensionId.isNull() && dimensionId.openCore(dimension, KvDb::openForReading) == eOk &&
      dimension)
    return;
  info.addErrorsFound(1);
  const KvString value =
      kvrxFormatMessage(kMsgDimensionId, dimensionId.handleText().c_str());
  info.printError(self, value, KvString(kvrxMessageText(kMsgInvalid)),
                  KvString(kvrxMessageText(kMsgRemoved)));
  if (!info.isFixing()) return;
  // The objects it names stop watching it before it goes, so no reactor list keeps its id.
  for (const KvDbObjectId& id : static_cast<KvDbDimAssoc*>(self)->collectReferencedIds())
    detachReactorFrom(id, self->id());
  // Erased as an object, not only flagged, and counted as fixed: the removal reported is the
  // repair, and a report of one error found that the audit mended must not read as unmended.
  self->setErased(true);
  info.addErrorsFixed(1);
}

void KvDbDimAssocImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                        KvDb::DwgVersion version) {
  if (version <= KvDb::kDwgAC1009 || (!kvdbSaveRoundTrip(self) && version <= KvDb::kDwgAC1015)) {
    self->setErased(true);
    return;
  }
  KvDbObjectImpl::downgradeForSave(self, format, version);
  // No filer reaches this conversion: a proxy stands in for a database-resident association
  // only, since handing over its identity needs an id.
  if (version <= KvDb::kDwgAC1014 && !self->id().isNull()) kvdbSaveAsProxy(self, format, version);
}

}  // namespace

// --- class --------------------------------------------------------------------------------------

KvRxClass* KvDbDimAssoc::staticClass() { return gClass; }

void KvDbDimAssoc::registerClass() {
  kvdbRegisterEntitiesClass(gClass, kClassName, KvDbObject::staticClass(), &KvDbDimAssoc::createObject);
}

void KvDbDimAssoc::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbDimAssoc::dynamicClass() const { return gClass; }

KvRxObject* KvDbDimAssoc::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbDimAssoc::createObject() { return KvRxObjectPtr(new KvDbDimAssoc(), kvAdopt); }

KvSmartPtr<KvDbDimAssoc> KvDbDimAssoc::createInstance() {
  if (!gClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gClass->newInstance();
  const KvDbDimAssocPtr assoc = query(made.get());
  if (!assoc) throw KvError_NotThatKindOfClass(made ? made->dynamicClass() : nullptr, gClass);
  return assoc;
}

KvDbDimAssoc::KvDbDimAssoc() : KvDbObject(new KvDbDimAssocImpl()) {}

// --- fields -------------------------------------------------------------------------------------

KvDbObjectId KvDbDimAssoc::dimensionId() const {
  requireOpenForRead();
  return assocOf(this)->dimensionId;
}

void KvDbDimAssoc::setDimensionId(KvDbObjectId dimension) {
  requireOpenForWrite();
  assocOf(this)->dimensionId = dimension;
}

uint8_t KvDbDimAssoc::rotatedDimensionType() const {
  requireOpenForRead();
  return assocOf(this)->rotatedDimensionType;
}

void KvDbDimAssoc::setRotatedDimensionType(uint8_t type) {
  requireOpenForWrite();
  assocOf(this)->rotatedDimensionType = type;
}

bool KvDbDimAssoc::transSpaceFlag() const {
  requireOpenForRead();
  return assocOf(this)->transSpaceFlag;
}

void KvDbDimAssoc::setTransSpaceFlag(bool flag) {
  requireOpenForWrite();
  assocOf(this)->transSpaceFlag = flag;
}

KvSmartPtr<KvDbOsnapPointRef> KvDbDimAssoc::pointRef(int32_t slot) const {
  requireOpenForRead();
  if (slot < 0 || slot >= kSlotCount) throw KvError_InvalidIndex();
  return assocOf(this)->slots[slot];
}

void KvDbDimAssoc::setPointRef(int32_t slot, KvDbOsnapPointRef* ref) {
  requireOpenForWrite();
  if (slot < 0 || slot >= kSlotCount) throw KvError_InvalidIndex();
  assocOf(this)->slots[slot] = KvSmartPtr<KvDbOsnapPointRef>(ref);
}

// --- links --------------------------------------------------------------------------------------

std::vector<KvDbObjectId> KvDbDimAssoc::collectReferencedIds() const {
  requireOpenForRead();
  // In the order the slots name them, each once: ids compare by where their stubs live, which
  // no caller should see.
  std::set<KvDbObjectId> seen;
  std::vector<KvDbObjectId> ids;
  for (const auto& ref : assocOf(this)->slots) {
    if (!ref) continue;
    for (const KvDbPointRefPath* path : {&ref->mainPath, &ref->intersectionPath})
      for (const KvDbObjectId& id : path->ids)
        if (!id.isNull() && seen.insert(id).second) ids.push_back(id);
  }
  return ids;
}

KvResult KvDbDimAssoc::dropPointRef(int32_t slot) {
  if (uint32_t(slot) >= uint32_t(kSlotCount)) return eInvalidIndex;
  requireOpenForWrite();
  KvDbDimAssocImpl* impl = assocOf(this);
  const KvSmartPtr<KvDbOsnapPointRef> ref = impl->slots[slot];
  if (!ref) return eOk;
  const auto firstOf = [](const KvDbPointRefPath& p) {
    return p.ids.empty() ? KvDbObjectId() : p.ids.front();
  };
  const auto inUse = [&](KvDbObjectId id) {
    for (int32_t i = 0; i < kSlotCount; ++i) {
      const KvSmartPtr<KvDbOsnapPointRef>& other = impl->slots[i];
      if (i == slot || !other) continue;
      if (firstOf(other->mainPath) == id || firstOf(other->intersectionPath) == id) return true;
    }
    return false;
  };
  for (const KvDbPointRefPath* path : {&ref->mainPath, &ref->intersectionPath}) {
    const KvDbObjectId first = firstOf(*path);
    if (first.isNull() || inUse(first)) continue;
    detachReactorFrom(first, id());
    if (path->ids.size() > 1) detachReactorFrom(path->ids[1], id());
  }
  impl->slots[slot] = nullptr;
  if (impl->presenceFlags() == 0) detachFromGeometry();
  return eOk;
}

void KvDbDimAssoc::detachFromGeometry() {
  requireOpenForWrite();
  KvDbDimAssocImpl* impl = assocOf(this);
  for (const KvDbObjectId& watched : collectReferencedIds()) detachReactorFrom(watched, id());
  if (impl->dimensionId.isNull() || impl->dimensionId.objectErased() || impl->isCopy) return;
  const KvDbObjectPtr dimension = impl->dimensionId.openOrThrow(KvDb::openForWriting);
  dimension->detachPersistentReactor(id());
  const KvDbObjectId dictionaryId = dimension->extensionDictionaryId();
  if (dictionaryId.isNull()) return;
  KvDbObjectPtr object;
  if (dictionaryId.openCore(object, KvDb::openForWriting) == eOk) {
    if (const KvSmartPtr<KvDbDictionary> dictionary =
            KvSmartPtr<KvDbDictionary>::queryFrom(object.get()))
      dictionary->removeKey(KvString(kDimAssocKey));
  }
  object = nullptr;
  dimension->dropEmptyExtensionDictionary();
}

namespace {

// The extension dictionary of the object, open for write; null without one.
KvSmartPtr<KvDbDictionary> openExtensionDictionary(const KvDbObject* object) {
  const KvDbObjectId dictionaryId = object->extensionDictionaryId();
  KvDbObjectPtr opened;
  if (dictionaryId.isNull() || dictionaryId.openCore(opened, KvDb::openForWriting) != eOk)
    return nullptr;
  return KvSmartPtr<KvDbDictionary>::queryFrom(opened.get());
}

}  // namespace

void kvdbPassDimAssocTo(KvDbObject* from, KvDbObject* to) {
  const KvString key(kDimAssocKey);
  const KvSmartPtr<KvDbDictionary> source = openExtensionDictionary(from);
  if (!source || !source->hasKey(key)) return;
  const KvDbObjectId associationId = source->idFor(key);
  KvDbObjectPtr object;
  if (associationId.openCore(object, KvDb::openForWriting) != eOk || !object) return;
  const KvDbDimAssocPtr association = KvDbDimAssoc::query(object.get());
  if (!association) return;
  to->ensureExtensionDictionary();
  const KvSmartPtr<KvDbDictionary> target = openExtensionDictionary(to);
  if (!target) return;
  if (target->hasKey(key)) {
    const KvDbObjectId before = target->removeKey(key);
    to->detachPersistentReactor(before);
    KvDbObjectPtr held;
    if (before.openCore(held, KvDb::openForWriting) == eOk && held) held->setErased(true);
  }
  source->removeKey(key);
  // The dictionary that held the entry watched the association too.
  association->detachPersistentReactor(source->id());
  from->detachPersistentReactor(associationId);
  target->store(key, association.get());
  association->setDimensionId(to->id());
  to->attachPersistentReactor(associationId);
}

namespace {

// The copy keeps only the references whose objects the copy takes along.
KvSmartPtr<KvDbObject> pruneCopy(const KvSmartPtr<KvDbObject>& made, KvDbIdMapping& map) {
  if (!made) return made;
  const KvDbDimAssocPtr copy = KvDbDimAssoc::query(made.get());
  if (!copy) throw KvError_NotThatKindOfClass(made->dynamicClass(), KvDbDimAssoc::staticClass());
  assocOf(copy.get())->isCopy = true;
  for (int32_t i = 0; i < KvDbDimAssoc::kSlotCount; ++i) {
    const KvSmartPtr<KvDbOsnapPointRef> ref = assocOf(copy.get())->slots[i];
    if (!ref) continue;
    std::vector<KvDbPointRefPath> paths;
    ref->collectPaths(paths, true);
    bool outside = false;
    for (const KvDbPointRefPath& path : paths) {
      for (const KvDbObjectId& id : path.ids) {
        KvDbCloneIdPair pair;
        pair.key = id;
        if (!map.lookup(pair)) {
          outside = true;
          break;
        }
      }
      if (outside) break;
    }
    if (outside) copy->dropPointRef(i);
  }
  return made;
}

}  // namespace

KvSmartPtr<KvDbObject> KvDbDimAssoc::copyDeep(KvDbObject* owner, KvDbIdMapping& map,
                                               bool primary) {
  return pruneCopy(copyDeepDefault(owner, map, primary), map);
}

KvSmartPtr<KvDbObject> KvDbDimAssoc::copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                                           bool primary) {
  return pruneCopy(copyForOtherDatabaseDefault(owner, map, primary), map);
}

// --- filing -------------------------------------------------------------------------------------

void KvDbDimAssoc::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbObject::writeDwgFields(filer);
  const KvDbDimAssocImpl* impl = assocOf(this);
  filer.writeInt32(int32_t(impl->presenceFlags()));
  filer.writeBool(impl->transSpaceFlag);
  filer.writeUInt8(impl->rotatedDimensionType);
  filer.writeSoftPointerRef(impl->dimensionId);
  for (const auto& ref : impl->slots)
    if (ref) ref->writeDwgFields(filer);
}

void KvDbDimAssoc::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbDimAssocImpl* impl = assocOf(this);
  const uint32_t flags = uint32_t(filer.readInt32());
  impl->transSpaceFlag = filer.readBool();
  impl->rotatedDimensionType = filer.readUInt8();
  // Written as a soft pointer: read as one, so that the link stays the kind it was.
  filer.readSoftPointerRef(impl->dimensionId);
  for (int32_t i = 0; i < kSlotCount; ++i) {
    if (!(flags & (1u << i))) continue;
    const KvSmartPtr<KvDbOsnapPointRef> ref = KvDbOsnapPointRef::createInstance();
    ref->readDwgFields(filer);
    impl->slots[i] = ref;
  }
}

void KvDbDimAssoc::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbObject::writeDxfFields(filer);
  const KvDbDimAssocImpl* impl = assocOf(this);
  filer.writeSubclassMarker(KvString(kClassName));
  filer.writeObjectId(330, impl->dimensionId);
  filer.writeInt32(90, int32_t(impl->presenceFlags()));
  filer.writeInt16(70, impl->transSpaceFlag ? 1 : 0);
  filer.writeInt16(71, impl->rotatedDimensionType);
  for (const auto& ref : impl->slots)
    if (ref) ref->writeDxfFields(filer);
}

KvResult KvDbDimAssoc::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kClassName))) return eOk;
  KvDbDimAssocImpl* impl = assocOf(this);
  KvDbOsnapPointRef* current = nullptr;
  int32_t slot = -1;
  uint32_t flags = 0;
  int32_t depth = 0;
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 1: {
        KvString name;
        filer.readString(name);
        if (name != KvString(kOsnapName)) return eInvalidInput;
        if (current && current->lastPointRef()) {
          current = current->lastPointRef().get();
          break;
        }
        do {
          ++slot;
        } while (slot < kSlotCount && !(flags & (1u << slot)));
        if (slot >= kSlotCount) return eInvalidInput;
        const KvSmartPtr<KvDbOsnapPointRef> ref = KvDbOsnapPointRef::createInstance();
        impl->slots[slot] = ref;
        current = ref.get();
        depth = 0;
        break;
      }
      case 70:
        impl->transSpaceFlag = filer.readInt16() != 0;
        break;
      case 71:
        impl->rotatedDimensionType = uint8_t(filer.readInt16());
        break;
      case 90:
        flags = uint32_t(filer.readInt32());
        break;
      case 330:
        filer.readObjectId(impl->dimensionId);
        break;
      default: {
        if (!current) return eInvalidInput;
        switch (code) {
          case 10:
            filer.readPoint3d(current->snapPoint);
            break;
          case 40:
            current->nearParameter = filer.readDouble();
            break;
          case 72:
            current->snapType = filer.readInt16();
            break;
          case 73:
            current->mainPath.subentType = filer.readInt16();
            break;
          case 74:
            current->intersectionPath.subentType = filer.readInt16();
            break;
          case 75:
            if (filer.readInt16() != 0) {
              if (++depth >= KvDbOsnapPointRef::kMaxChainDepth) return eInvalidInput;
              current->setLastPointRef(KvDbOsnapPointRef::createInstance().get());
            }
            break;
          case 91:
            current->mainPath.subentIndex = filer.readInt32();
            break;
          case 92:
            current->intersectionPath.subentIndex = filer.readInt32();
            break;
          case 301:
          case 302: {
            KvString text;
            filer.readString(text);
            (code == 301 ? current->mainPath : current->intersectionPath).texts.push_back(text);
            break;
          }
          case 331:
          case 332: {
            KvDbObjectId id;
            filer.readObjectId(id);
            (code == 331 ? current->mainPath : current->intersectionPath).ids.push_back(id);
            break;
          }
          default:
            filer.readStringValue();
            break;
        }
        break;
      }
    }
  }
  return eOk;
}

// --- notifications ------------------------------------------------------------------------------

namespace {

bool drawingSettled(const KvDbObject* association) {
  const KvDbDatabase* database = KvDbObjectImpl::of(association)->database_;
  return !database || (!database->isLoading() && !database->isConverting());
}

}  // namespace

void KvDbDimAssoc::reactToCopied(const KvDbObject* object, const KvDbObject* copy) {
  KvDbObject::reactToCopied(object, copy);
  requireOpenForNotify();
  if (!drawingSettled(this)) return;
  kvdbNotifyEvalWatcherCopied(this, object, copy);
}

void KvDbDimAssoc::reactToEraseChanged(const KvDbObject* object, bool erased) {
  KvDbObject::reactToEraseChanged(object, erased);
  requireOpenForNotify();
  if (!drawingSettled(this) || (object && object->isBeingUndone())) return;
  kvdbNotifyEvalWatcherErased(this, object, erased);
}

void KvDbDimAssoc::reactToFirstChange(const KvDbObject* object) {
  KvDbObject::reactToFirstChange(object);
  requireOpenForNotify();
  if (!drawingSettled(this) || isBeingUndone()) return;
  kvdbNotifyEvalWatcherFirstChange(this, object);
}

void KvDbDimAssoc::reactToChanged(const KvDbObject* object) {
  KvDbObject::reactToChanged(object);
  requireOpenForNotify();
  if (!drawingSettled(this) || (object && object->isBeingUndone())) return;
  kvdbNotifyEvalWatcherChanged(this, object);
}
