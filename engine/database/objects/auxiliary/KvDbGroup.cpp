#include "KvDbGroup.h"

#include <unordered_set>
#include <utility>

#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbDictionary.h"
#include "KvDbEntity.h"
#include "KvDbIdArrayFiling.h"
#include "KvDbIdMapping.h"
#include "KvDbMessageText.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"

namespace {

const KvChar kSubclassName[] = u"AcDbGroup";
constexpr int kDescriptionGroup = 300;
constexpr int kFlagsGroup = 70;
constexpr int kSelectableGroup = 71;
constexpr int kMemberGroup = 340;

// Host message texts of the group audit.
constexpr int32_t kMsgMissingReactor = 716;  // "Entity %ls in group does not have group ..."
constexpr int32_t kMsgInvalid = 546;         // "Invalid"
constexpr int32_t kMsgAddReactor = 717;      // "Add persistent reactor"
constexpr int32_t kMsgEntryObject = 735;     // "Entry object %ls"
constexpr int32_t kMsgRemoved = 565;         // "Removed"

class KvDbGroupImpl : public KvDbObjectImpl {
 public:
  KvString description;
  KvArray<KvDbObjectId> members;
  uint16_t flags = 0;
  bool selectable = true;

  void audit(KvDbObject* self, KvAuditInfo& info) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
};

KvDbGroupImpl* implOf(const KvDbGroup* group) {
  return static_cast<KvDbGroupImpl*>(KvDbObjectImpl::of(group));
}

// Opens a member for write, erased ones included; null when it does not open.
KvSmartPtr<KvDbObject> openMember(KvDbObjectId id) {
  KvSmartPtr<KvDbObject> member;
  if (id.isNull()) return member;
  try {
    if (id.openCore(member, KvDb::openForWriting, true) != eOk) member = nullptr;
  } catch (const KvError&) {
    member = nullptr;
  }
  return member;
}

void KvDbGroupImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbObjectImpl::audit(self, info);
  const bool fixing = info.isFixing();
  const KvDbObjectId groupId = self->id();
  int32_t errors = 0;
  for (int32_t i = 0; i < members.length(); ++i) {
    const KvDbObjectId id = members[i];
    if (id.isNull() || id.objectErased()) continue;
    KvSmartPtr<KvDbObject> object;
    try {
      if (id.openCore(object, KvDb::openForReading) != eOk) object = nullptr;
    } catch (const KvError&) {
      object = nullptr;
    }
    KvDbObject* entity =
        object && object->dynamicClass() &&
                object->dynamicClass()->derivesFrom(KvDbEntity::staticClass())
            ? object.get()
            : nullptr;
    const KvString handle = id.handleText();
    if (entity) {
      if (entity->hasPersistentReactor(groupId)) continue;
      ++errors;
      info.printError(self, kvdbMessageText(self, kMsgMissingReactor, handle.c_str()),
                      kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgAddReactor));
      if (fixing) {
        entity->upgradeToWrite();
        entity->attachPersistentReactor(groupId);
      }
    } else {
      ++errors;
      info.printError(self, kvdbMessageText(self, kMsgEntryObject, handle.c_str()),
                      kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgRemoved));
      // The entry stays in the list as a null id and is no longer written.
      if (fixing) members.writableAt(i) = KvDbObjectId();
    }
  }
  info.addErrorsFound(errors);
  if (fixing) info.addErrorsFixed(errors);
}

void KvDbGroupImpl::upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbObjectImpl::upgradeAfterLoad(self, format, version);
  if ((flags & KvDbGroup::kUnnamed) == 0) return;
  for (const KvDbObjectId& id : members)
    if (!id.isNull()) return;
  // An unnamed group without members has nothing to say; a partially loaded drawing may not
  // have read the members yet and keeps it.
  KvDbDatabase* database = self->owningDatabase();
  if (database && kvdbLoadsOnDemand(database)) return;
  if (!self->isOpenForWrite()) self->upgradeToWrite();
  self->setErased(true);
}

// The copy made by a copy operation, as a group; its flag bit 0x2 says whether it was made for a
// bind or an insert of another drawing.
KvSmartPtr<KvDbObject> markCopy(KvSmartPtr<KvDbObject> copy, bool forBindOrInsert) {
  if (!copy) return copy;
  const KvSmartPtr<KvDbGroup> group = KvDbGroup::cast(copy.get());
  if (!group) throw KvError_NotThatKindOfClass(copy->dynamicClass(), KvDbGroup::staticClass());
  KvDbGroupImpl* impl = implOf(group.get());
  if (forBindOrInsert)
    impl->flags |= KvDbGroup::kCopiedForOtherDatabase;
  else
    impl->flags &= uint16_t(~KvDbGroup::kCopiedForOtherDatabase);
  return copy;
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbGroupIterator, KvRxObject, nullptr)

KvRxClass* KvDbGroup::staticClass() { return kvdbBuiltinClass(kBuiltinNumber); }

KvRxClass* KvDbGroup::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbGroup::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbObject::extensionFor(requested);
}

void KvDbGroup::registerClass() {
  kvdbRegisterBuiltinClass(kBuiltinNumber, &KvDbGroup::pseudoConstructor,
                           KvDbObject::staticClass());
}

void KvDbGroup::unregisterClass() { kvdbUnregisterBuiltinClass(kBuiltinNumber); }

KvRxObjectPtr KvDbGroup::pseudoConstructor() { return KvRxObjectPtr(new KvDbGroup(), kvAdopt); }

KvSmartPtr<KvDbGroup> KvDbGroup::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbGroup>(kBuiltinNumber);
}

KvDbGroup::KvDbGroup() : KvDbObject(new KvDbGroupImpl()) {}

KvDbGroup::~KvDbGroup() = default;

KvString KvDbGroup::description() const {
  requireOpenForRead();
  return implOf(this)->description;
}

void KvDbGroup::setDescription(const KvString& description) {
  requireOpenForWrite();
  implOf(this)->description = description;
}

KvArray<KvDbObjectId> KvDbGroup::memberIds() const {
  requireOpenForRead();
  return implOf(this)->members;
}

void KvDbGroup::appendMember(KvDbObjectId id) {
  requireOpenForWrite();
  implOf(this)->members.pushBack(id);
}

uint16_t KvDbGroup::flags() const {
  requireOpenForRead();
  return implOf(this)->flags;
}

void KvDbGroup::setFlags(uint16_t flags) {
  requireOpenForWrite();
  implOf(this)->flags = flags;
}

bool KvDbGroup::isSelectable() const {
  requireOpenForRead();
  return implOf(this)->selectable;
}

void KvDbGroup::setSelectable(bool selectable) {
  requireOpenForWrite();
  implOf(this)->selectable = selectable;
}

void KvDbGroup::beforeClose() {
  KvDbDatabase* database = hasId() ? owningDatabase() : nullptr;
  const bool quiet = !database || database->isLoading() || isBeingUndone() || isUndoRecordingOff();
  if (!quiet) {
    const KvDbObjectId self = id();
    const bool erased = isMarkedErased();
    const bool eraseChanged = eraseStateChangedSinceOpen();
    if (erased && eraseChanged) {
      for (const KvDbObjectId& member : implOf(this)->members)
        if (const KvSmartPtr<KvDbObject> object = openMember(member))
          object->detachPersistentReactor(self);
    } else if (!erased && (eraseChanged || testState0x200())) {
      for (const KvDbObjectId& member : implOf(this)->members) {
        const KvSmartPtr<KvDbObject> object = openMember(member);
        if (object && !object->hasPersistentReactor(self)) object->attachPersistentReactor(self);
      }
    }
  }
  KvDbObject::beforeClose();
}

void KvDbGroup::reactToCopied(const KvDbObject* object, const KvDbObject* copy) {
  KvDbObject::reactToCopied(object, copy);
  if (!copy || !copy->isOpenForWrite() || !hasId()) return;
  KvDbObject* writable = const_cast<KvDbObject*>(copy);
  if (writable->hasPersistentReactor(id())) writable->detachPersistentReactor(id());
}

KvSmartPtr<KvDbObject> KvDbGroup::copyDeep(KvDbObject* owner, KvDbIdMapping& map, bool primary) {
  return markCopy(copyDeepDefault(owner, map, primary), false);
}

KvSmartPtr<KvDbObject> KvDbGroup::copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                                       bool primary) {
  const int32_t context = map.cloneContext();
  return markCopy(copyForOtherDatabaseDefault(owner, map, primary),
                  context == KvDbCloneContext::kXrefBind || context == KvDbCloneContext::kXrefInsert);
}

bool KvDbGroup::addCloneToOwner(KvDbCloneIdPair&, KvDbObject* owner, KvDbIdMapping& map) {
  KvSmartPtr<KvDbDictionary> dictionary =
      owner ? KvDbDictionary::castByBuiltinClass(owner) : KvSmartPtr<KvDbDictionary>();
  if (!dictionary) {
    KvDbDatabase* destination = map.destinationDatabase();
    KvDbObjectId groups;
    try {
      if (destination) groups = destination->groupDictionaryId(true);
    } catch (const KvError&) {
      // A drawing that cannot give a group dictionary (none for its named objects) is no owner.
      groups = KvDbObjectId();
    }
    KvSmartPtr<KvDbObject> opened;
    if (!groups.isNull() && groups.openCore(opened, KvDb::openForWriting) == eOk)
      dictionary = KvDbDictionary::castByBuiltinClass(opened.get());
  }
  if (!dictionary) throw KvError(eInvalidOwnerObject);
  if (!dictionary->isOpenForWrite()) dictionary->upgradeToWrite();
  requireOpenForWrite();
  const KvDbObjectId formerOwner = ownerObjectId();
  if (!formerOwner.isNull()) detachPersistentReactor(formerOwner);
  // A copy never carries its source's name: two groups of one name cannot share a dictionary.
  implOf(this)->flags |= kUnnamed;
  dictionary->store(KvString(u"*A"), this);
  return true;
}

void KvDbGroup::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbGroupImpl* impl = implOf(this);
  filer.writeString(impl->description);
  filer.writeInt16(int16_t(impl->flags));
  filer.writeInt16(impl->selectable ? 1 : 0);
  kvdbWriteIdArray(filer, impl->members);
}

void KvDbGroup::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvString description = filer.readString();
  const uint16_t flags = uint16_t(filer.readInt16());
  const bool selectable = filer.readInt16() > 0;
  KvArray<KvDbObjectId> members;
  kvdbReadIdArray(filer, members, false);
  KvDbGroupImpl* impl = implOf(this);
  impl->description = std::move(description);
  impl->flags = flags;
  impl->selectable = selectable;
  impl->members = std::move(members);
}

void KvDbGroup::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbGroupImpl* impl = implOf(this);
  filer.writeSubclassMarker(KvString(kSubclassName));
  filer.writeString(kDescriptionGroup, impl->description);
  filer.writeInt16(kFlagsGroup, int16_t(impl->flags));
  filer.writeInt16(kSelectableGroup, impl->selectable ? 1 : 0);
  for (const KvDbObjectId& id : impl->members)
    if (!id.isNull() && !id.objectErased()) filer.writeObjectId(kMemberGroup, id);
}

KvResult KvDbGroup::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbGroupImpl* impl = implOf(this);
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  // A record listing the same member twice keeps it once.
  std::unordered_set<const void*> listed;
  for (const KvDbObjectId& member : impl->members)
    listed.insert(member.stub());
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case kFlagsGroup:
        impl->flags = uint16_t(filer.readInt16());
        break;
      case kSelectableGroup:
        impl->selectable = filer.readInt16() != 0;
        break;
      case kDescriptionGroup:
        filer.readString(impl->description);
        break;
      case kMemberGroup: {
        KvDbObjectId id;
        filer.readObjectId(id);
        if (!listed.insert(id.stub()).second) break;
        impl->members.pushBack(id);
        if (bag && hasId()) {
          const KvSmartPtr<KvDbObject> object = openMember(id);
          if (object && !object->hasPersistentReactor(this->id()))
            object->attachPersistentReactor(this->id());
        }
        break;
      }
      default:
        break;
    }
  }
  return eOk;
}

void KvDbGroup::writeR12DxfFields(KvDbDxfFiler&) const { requireOpenForRead(); }

KvResult KvDbGroup::readR12DxfFields(KvDbDxfFiler&) { return eNotApplicable; }
