#include "KvDb3dProfile.h"

#include "KvDbSurfaceProfile.h"
#include "KvError.h"
#include "KvRaise.h"

KV_RX_DEFINE_MEMBERS(KvDb3dProfileData, KvRxObject, kvrxConstructPlain<KvDb3dProfileData>)
KV_RX_DEFINE_MEMBERS(KvDb3dProfile, KvRxObject, kvrxConstructPlain<KvDb3dProfile>)

KvSmartPtr<KvDb3dProfileData> KvDb3dProfileData::createInstance() {
  KvRxClass* c = staticClass();
  if (!c) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = c->newInstance();
  KvSmartPtr<KvDb3dProfileData> data = query(made.get());
  if (!data) kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr, c);
  return data;
}

void KvDb3dProfileData::setEntity(KvDbEntity* entity, bool copyEntity) {
  entity_ = nullptr;
  if (copyEntity && entity) {
    // The normal form of a profile, not a plain duplicate: a copy of a polyline's record alone
    // would name vertices it does not hold.
    KvDbEntityPtr asEntity = kvdbNormalizeProfile(entity);
    if (!asEntity) kvrxThrowNotThatKindOfClass(entity->dynamicClass(), KvDbEntity::staticClass());
    entity_ = asEntity;
    privateCopy_ = true;
  } else {
    entity_ = KvDbEntityPtr(entity);
    privateCopy_ = false;
  }
  if (entity) {
    entity->requireOpenForRead();
    const KvDbObjectId id = entity->id();
    if (!id.isNull()) addEntityPath(id);
  }
  markers[0] = 255;
  secondSetting = 0;
}

void KvDb3dProfileData::addEntityPath(const KvDbObjectId& id) {
  if (!partPaths_.empty() || id.isNull()) return;
  KvDbFullSubentPath path;
  path.objectIds.pushBack(id);
  entityPaths_.push_back(path);
}

void KvDb3dProfileData::assign(const KvDb3dProfileData& other) {
  if (&other == this) return;
  entityPaths_.clear();
  partPaths_.clear();
  markers[0] = 255;
  firstSetting = 0;
  secondSetting = 0;
  setEntity(other.entity_.get(), true);
  entityPaths_ = other.entityPaths_;
  partPaths_ = other.partPaths_;
  markers[0] = other.markers[0];
  markers[1] = other.markers[1];
  firstSetting = other.firstSetting;
  secondSetting = other.secondSetting;
  privateCopy_ = other.privateCopy_;
}

void KvDb3dProfileData::assignFrom(const KvRxObject* source) {
  if (const auto* data = dynamic_cast<const KvDb3dProfileData*>(source)) assign(*data);
}

void KvDb3dProfile::assignFrom(const KvRxObject* source) {
  const auto* profile = dynamic_cast<const KvDb3dProfile*>(source);
  if (!profile) return;
  if (!data_) data_ = KvDb3dProfileData::createInstance();
  if (profile->data_) data_->assign(*profile->data_);
}
