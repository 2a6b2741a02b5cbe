// The protocol extensions that the entity defaults consult. Other modules implement them and
// attach them to entity classes (KvRxClass::addExtension); an entity finds the one of its class
// or of a class above it.
#ifndef KV_DB_ENTITY_EXTENSIONS_H
#define KV_DB_ENTITY_EXTENSIONS_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbSubentPath.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbEntity;
class KvDbObject;
class KvGePlane;
class KvGiSubEntityTraits;
class KvGiWorldDraw;

// Draws graphics an entity keeps instead of geometry (a proxy entity's).
class KvDbEntityWithGrDataPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbEntityWithGrDataPE)
 public:
  // True when the drawing is complete without viewport drawing.
  virtual bool drawWorld(const KvDbEntity* entity, KvGiWorldDraw* worldDraw) = 0;
};

// Whether an object of an annotative class is annotative. The default answer reads the
// annotative extended data.
class KvDbAnnotativeObjectPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbAnnotativeObjectPE)
 public:
  virtual bool isAnnotative(const KvDbObject* object) const;
  virtual KvResult setAnnotative(KvDbObject* object, bool annotative) = 0;
  // Before the object (open for write) is saved as fileType (0 DWG) of version: true when it was
  // replaced by plain objects that show every scale, and must not be converted further. The
  // default keeps every object as it is.
  virtual bool decomposeForSave(KvDbObject* object, int32_t fileType, int32_t version);
  // True only when decomposeForSave would surely leave the object as it is for that save, which
  // then need not open it for write; the default cannot tell and answers false.
  virtual bool leavesAsIs(const KvDbObject* object, int32_t fileType, int32_t version) const;
  // The flag as the object's own extended data carries it.
  virtual bool readAnnotativeXData(const KvDbObject* object) const;
  // Stores the flag in the object's extended data (open for write); a class that keeps its state
  // elsewhere answers eNotImplementedYet, as does this default.
  virtual KvResult writeAnnotativeXData(KvDbObject* object, bool annotative);
  // Sizes that depend on the annotation scale set back to their unscaled values; no class does
  // that yet: eNotImplementedYet.
  virtual KvResult resetScaleDependentData(KvDbObject* object);
};

// Whether an annotative object turns to face the paper in every viewport.
class KvDbPaperOrientationPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbPaperOrientationPE)
 public:
  virtual bool paperOrientation(const KvDbObject* object) const = 0;
  virtual KvResult setPaperOrientation(KvDbObject* object, bool on) = 0;
};

// Grip, stretch and snap points of entity classes that have them.
class KvDbGripPointsPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbGripPointsPE)
 public:
  virtual KvResult gripPoints(const KvDbEntity* entity, KvArray<KvGePoint3d>& points) = 0;
  virtual KvResult moveGripPointsByIndex(KvDbEntity* entity, const KvArray<int32_t>& indices,
                                         const KvGeVector3d& offset) = 0;
  virtual KvResult stretchPoints(const KvDbEntity* entity, KvArray<KvGePoint3d>& points) = 0;
  virtual KvResult moveStretchPointsByIndex(KvDbEntity* entity, const KvArray<int32_t>& indices,
                                            const KvGeVector3d& offset) = 0;
  // insertion is null for the form without a matrix.
  virtual KvResult snapPoints(const KvDbEntity* entity, int32_t mode, intptr_t marker,
                              const KvGePoint3d& pick, const KvGePoint3d& last,
                              const KvGeMatrix3d& view, KvArray<KvGePoint3d>& points,
                              const KvGeMatrix3d* insertion) = 0;
  // The grip-data and sub-entity forms; an extension that knows none of them answers
  // eNotImplementedYet.
  virtual KvResult gripDataPoints(const KvDbEntity* entity, KvArray<KvDbGripData>& grips,
                                  double viewUnitSize, int32_t gripSize,
                                  const KvGeVector3d& viewDirection, uint32_t flags);
  virtual KvResult moveGripData(KvDbEntity* entity, const KvArray<void*>& appData,
                                const KvGeVector3d& offset, uint32_t flags);
  virtual KvResult gripPointsAtSubentPath(const KvDbEntity* entity,
                                          const KvDbFullSubentPath& path,
                                          KvArray<KvDbGripData>& grips, double viewUnitSize,
                                          int32_t gripSize, const KvGeVector3d& viewDirection,
                                          uint32_t flags);
  virtual KvResult moveGripPointsAtSubentPaths(KvDbEntity* entity,
                                               const KvArray<KvDbFullSubentPath>& paths,
                                               const KvArray<void*>& appData,
                                               const KvGeVector3d& offset, uint32_t flags);
};

// DGN linestyle modifiers that an entity keeps in its extended data.
class KvDbDgnLSModifiersPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbDgnLSModifiersPE)
 public:
  // Sets the modifiers on the traits; false when the entity has none to apply.
  virtual bool applyModifiers(const KvDbEntity* entity, KvGiSubEntityTraits* traits) = 0;
};

class KvDbEntityIntersectionPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbEntityIntersectionPE)
 public:
  virtual KvResult intersectWith(const KvDbEntity* entity, const KvDbEntity* other, int32_t type,
                                 KvArray<KvGePoint3d>& points, intptr_t thisMarker,
                                 intptr_t otherMarker) = 0;
  virtual KvResult intersectWithProjected(const KvDbEntity* entity, const KvDbEntity* other,
                                          int32_t type, const KvGePlane& plane,
                                          KvArray<KvGePoint3d>& points, intptr_t thisMarker,
                                          intptr_t otherMarker) = 0;
};

// The extension of the entity's class (or a class above it), with a reference; null when none.
KvSmartPtr<KvDbEntityWithGrDataPE> kvdbEntityWithGrDataExtension(const KvDbEntity* entity);
KvSmartPtr<KvDbDgnLSModifiersPE> kvdbDgnLSModifiersExtension(const KvDbEntity* entity);
KvSmartPtr<KvDbGripPointsPE> kvdbGripPointsExtension(const KvDbEntity* entity);
KvSmartPtr<KvDbEntityIntersectionPE> kvdbIntersectionExtension(const KvDbEntity* entity);

#endif  // KV_DB_ENTITY_EXTENSIONS_H
