// The overrule bases of the entity operations. A host derives one, registers it on an entity
// class for its kind (kvrxAddOverrule) and switches overruling on; the entity's public forms then
// hand their calls to it. Each operation's default runs the entity's own body, so a derived
// overrule replaces only what it changes and can pass a call on by calling the base.
#ifndef KV_DB_ENTITY_OVERRULES_H
#define KV_DB_ENTITY_OVERRULES_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObject.h"
#include "KvDbSubentPath.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiOverrule.h"
#include "KvResult.h"
#include "KvRuntimeInterfaces.h"

class KvDbEntity;
class KvRxClass;
class KvGeExtents3d;
class KvGePlane;

// The overrule kinds of the entity operations; 0 is the drawable's, 1 and 2 the object's.
namespace KvDbOverruleKind {
inline constexpr int32_t kGeometry = 3;
inline constexpr int32_t kHighlight = 4;
inline constexpr int32_t kSubentity = 5;
inline constexpr int32_t kGrip = 6;
inline constexpr int32_t kTransform = 7;
inline constexpr int32_t kOsnap = 8;
inline constexpr int32_t kVisibility = 9;
}  // namespace KvDbOverruleKind

class KvDbGeometryOverrule : public KvRxOverrule {
  KV_RX_DECLARE_MEMBERS(KvDbGeometryOverrule)
 public:
  virtual KvResult geometricExtents(const KvDbEntity* entity, KvGeExtents3d& extents);
  virtual KvResult intersectWith(const KvDbEntity* entity, const KvDbEntity* other, int32_t type,
                                 KvArray<KvGePoint3d>& points, intptr_t thisMarker,
                                 intptr_t otherMarker);
  virtual KvResult intersectWithProjected(const KvDbEntity* entity, const KvDbEntity* other,
                                          int32_t type, const KvGePlane& plane,
                                          KvArray<KvGePoint3d>& points, intptr_t thisMarker,
                                          intptr_t otherMarker);
};

// Highlighting works on the graphics system's cache, which a conversion never builds; hosts that
// bring one reach it through here.
class KvDbHighlightOverrule : public KvRxOverrule {
  KV_RX_DECLARE_MEMBERS(KvDbHighlightOverrule)
 public:
  virtual void highlight(const KvDbEntity* entity, const KvDbFullSubentPath* path,
                         bool highlight);
};

class KvDbSubentityOverrule : public KvRxOverrule {
  KV_RX_DECLARE_MEMBERS(KvDbSubentityOverrule)
 public:
  virtual KvResult compoundTransform(const KvDbEntity* entity, KvGeMatrix3d& matrix);
  virtual KvResult subentPathsAtMarker(const KvDbEntity* entity, int32_t type, intptr_t marker,
                                       const KvGePoint3d& pick, const KvGeMatrix3d& view,
                                       KvArray<KvDbFullSubentPath>& paths,
                                       const KvArray<KvDbObjectId>* insertStack);
  virtual KvResult markersAtSubentPath(const KvDbEntity* entity, const KvDbFullSubentPath& path,
                                       KvArray<intptr_t>& markers);
  virtual KvResult gripPointsAtSubentPath(const KvDbEntity* entity,
                                          const KvDbFullSubentPath& path,
                                          KvArray<KvDbGripData>& grips, double viewUnitSize,
                                          int32_t gripSize, const KvGeVector3d& viewDirection,
                                          uint32_t flags);
  virtual KvResult moveGripPointsAtSubentPaths(KvDbEntity* entity,
                                               const KvArray<KvDbFullSubentPath>& paths,
                                               const KvArray<void*>& appData,
                                               const KvGeVector3d& offset, uint32_t flags);
  virtual KvResult addSubentPaths(KvDbEntity* entity, const KvArray<KvDbFullSubentPath>& paths);
  virtual KvResult deleteSubentPaths(KvDbEntity* entity,
                                     const KvArray<KvDbFullSubentPath>& paths);
  virtual KvSmartPtr<KvDbEntity> subentObject(const KvDbEntity* entity,
                                              const KvDbFullSubentPath& path);
  virtual KvResult transformSubentPaths(KvDbEntity* entity,
                                        const KvArray<KvDbFullSubentPath>& paths,
                                        const KvGeMatrix3d& matrix);
  virtual KvResult subentGripStatus(KvDbEntity* entity, int32_t status,
                                    const KvDbFullSubentPath& path);
  virtual KvResult subentClassId(const KvDbEntity* entity, const KvDbFullSubentPath& path,
                                 KvRxClass*& partClass);
  virtual void subentExtraOperation(KvDbEntity* entity, int32_t operation,
                                    const KvArray<KvDbFullSubentPath>& paths);
};

class KvDbGripOverrule : public KvRxOverrule {
  KV_RX_DECLARE_MEMBERS(KvDbGripOverrule)
 public:
  virtual KvResult gripPoints(const KvDbEntity* entity, KvArray<KvGePoint3d>& points);
  virtual KvResult moveGripPointsByIndex(KvDbEntity* entity, const KvArray<int32_t>& indices,
                                         const KvGeVector3d& offset);
  virtual KvResult stretchPoints(const KvDbEntity* entity, KvArray<KvGePoint3d>& points);
  virtual KvResult moveStretchPointsByIndex(KvDbEntity* entity, const KvArray<int32_t>& indices,
                                            const KvGeVector3d& offset);
  // Default: nothing.
  virtual void gripStatusNotify(KvDbEntity* entity, int32_t status);
  virtual KvResult gripDataPoints(const KvDbEntity* entity, KvArray<KvDbGripData>& grips,
                                  double viewUnitSize, int32_t gripSize,
                                  const KvGeVector3d& viewDirection, uint32_t flags);
  virtual KvResult moveGripData(KvDbEntity* entity, const KvArray<void*>& appData,
                                const KvGeVector3d& offset, uint32_t flags);
};

class KvDbTransformOverrule : public KvRxOverrule {
  KV_RX_DECLARE_MEMBERS(KvDbTransformOverrule)
 public:
  virtual KvResult transformBy(KvDbEntity* entity, const KvGeMatrix3d& matrix);
  virtual KvResult transformedCopy(const KvDbEntity* entity, const KvGeMatrix3d& matrix,
                                   KvSmartPtr<KvDbEntity>& copy);
  virtual KvResult explode(const KvDbEntity* entity, KvArray<KvDbObjectPtr>& pieces);
  // Defaults: true and false.
  virtual bool cloneForDragging(KvDbEntity* entity);
  virtual bool hideForDragging(const KvDbEntity* entity);
};

class KvDbOsnapOverrule : public KvRxOverrule {
  KV_RX_DECLARE_MEMBERS(KvDbOsnapOverrule)
 public:
  // insertion is null for the form without a matrix.
  virtual KvResult snapPoints(const KvDbEntity* entity, int32_t mode, intptr_t marker,
                              const KvGePoint3d& pick, const KvGePoint3d& last,
                              const KvGeMatrix3d& view, KvArray<KvGePoint3d>& points,
                              const KvGeMatrix3d* insertion);
  // Default: the entity's own answer (KvDbEntity::isContentSnappableDefault).
  virtual bool isContentSnappable(const KvDbEntity* entity);
};

class KvDbVisibilityOverrule : public KvRxOverrule {
  KV_RX_DECLARE_MEMBERS(KvDbVisibilityOverrule)
 public:
  virtual int32_t fetchVisibility(const KvDbEntity* entity);
  virtual void putVisibility(KvDbEntity* entity, int32_t visibility, bool subEntities);
};

// The overrule of the kind for the entity, cast to its base; null when none applies.
template <class Overrule>
Overrule* kvdbEntityOverrule(const KvRxObject* entity, int32_t kind) {
  // Another class's overrule on the chain of the kind is not one to call.
  return static_cast<Overrule*>(
      KvSmartPtr<Overrule>::queryFrom(kvrxFindOverrule(entity, kind)).get());
}

#endif  // KV_DB_ENTITY_OVERRULES_H
