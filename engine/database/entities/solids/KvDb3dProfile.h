// A profile for making surfaces and solids: an entity (curve, region, surface or solid), or parts
// of one given by subentity paths. KvDb3dProfile is a handle over shared KvDb3dProfileData;
// both are runtime classes the entities module registers. Nothing here makes surfaces: the
// profile is built, copied and filled only.
#ifndef KV_DB3D_PROFILE_H
#define KV_DB3D_PROFILE_H

#include <cstdint>
#include <vector>

#include "KvDbEntity.h"
#include "KvDbObject.h"
#include "KvDbSubentPath.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDb3dProfileData : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDb3dProfileData)
 public:
  // A new data object made through the registered class: eNotInitializedYet while it is not
  // registered, NotThatKindOfClass when the class makes something else.
  static KvSmartPtr<KvDb3dProfileData> createInstance();

  // Drops the current entity. With copyEntity and an entity, keeps a private duplicate (which
  // must be an entity, else NotThatKindOfClass); otherwise shares the given one (or none). An
  // entity with an object id adds that id as a path (the entity must be open).
  void setEntity(KvDbEntity* entity, bool copyEntity);
  // A path of just the id, part 0 of kind 0, when no part paths are held and the id is not null.
  void addEntityPath(const KvDbObjectId& id);
  // Takes over the other's entity (as a private copy), paths and settings; the held objects are
  // not copied. Nothing for itself.
  void assign(const KvDb3dProfileData& other);
  // The assignment of runtime objects: assign() for profile data, nothing for anything else.
  void assignFrom(const KvRxObject* source) override;

  const KvDbEntityPtr& entity() const { return entity_; }
  bool holdsPrivateCopy() const { return privateCopy_; }
  const std::vector<KvDbFullSubentPath>& entityPaths() const { return entityPaths_; }
  const std::vector<KvDbFullSubentPath>& partPaths() const { return partPaths_; }
  std::vector<KvDbFullSubentPath>& partPaths() { return partPaths_; }
  std::vector<KvDbObjectPtr>& heldObjects() { return heldObjects_; }
  const std::vector<KvDbObjectPtr>& heldObjects() const { return heldObjects_; }
  // Settings the surface making would read; initialised and copied only.
  int32_t firstSetting = 0;
  uint8_t markers[2] = {255, 255};
  int32_t secondSetting = 0;

 private:
  std::vector<KvDbObjectPtr> heldObjects_;
  std::vector<KvDbFullSubentPath> entityPaths_;
  std::vector<KvDbFullSubentPath> partPaths_;
  KvDbEntityPtr entity_;
  bool privateCopy_ = true;
};

class KvDb3dProfile : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDb3dProfile)
 public:
  // Null until the first assignment.
  const KvSmartPtr<KvDb3dProfileData>& data() const { return data_; }
  // From another profile: data of its own made when it has none, then the source's data
  // assigned into them when the source has any. Anything else changes nothing.
  void assignFrom(const KvRxObject* source) override;

 private:
  KvSmartPtr<KvDb3dProfileData> data_;
};

#endif  // KV_DB3D_PROFILE_H
