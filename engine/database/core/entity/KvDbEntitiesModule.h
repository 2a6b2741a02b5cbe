// The entities module as the core sees it: it is loaded by name, so the core reaches its audit
// and style entries only through this interface.
#ifndef KV_DB_ENTITIES_MODULE_H
#define KV_DB_ENTITIES_MODULE_H

#include <memory>

#include "KvArray.h"
#include "KvDbDwgVersion.h"
#include "KvDbObjectId.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvRxDynamicLinker.h"
#include "KvResult.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvAuditInfo;
class KvDbAuditInfo;
class KvDbDatabase;
class KvDbEntity;
class KvDbObject;
class KvGeCurve3d;
class KvGiContext;
class KvGsDevice;
class KvDbObjectContext;
class KvDbViewportExplodeObject;
class KvGeMatrix3d;

// The name under which the module table holds the entities module.
inline constexpr const KvChar* kvdbEntitiesModuleName = u"VZ_DbEntities";

class KvDbEntitiesModule : public KvRxModule {
 public:
  // The name the module table holds the module under.
  virtual KvString moduleName() const { return KvString(kvdbEntitiesModuleName); }
  // Audits every object of the database, counting and (when the information says so) fixing.
  virtual void auditDatabase(KvDbDatabase* database, KvDbAuditInfo* auditInfo) = 0;
  // The audit information a recover reports into.
  virtual std::unique_ptr<KvAuditInfo> newAuditInfo() = 0;
  // Makes the block of a standard arrowhead in the database and gives its id; the null id for a
  // name that is no standard arrowhead. The default makes none.
  virtual KvDbObjectId buildArrowheadBlock(KvDbDatabase* database, const KvString& name);
  // Makes CMLEADERSTYLE name a multileader style; auditInfo may be null.
  virtual void ensureCurrentMLeaderStyle(KvDbDatabase* database, KvDbAuditInfo* auditInfo) = 0;
  // Makes CTABLESTYLE name a table style, creating "Standard" in an empty dictionary. The
  // default does nothing: a module without table styles leaves CTABLESTYLE as it is.
  virtual void ensureCurrentTableStyle(KvDbDatabase* database);
  // Gives the database's scale list the default scales when it is empty. The default does
  // nothing: a module without annotation scaling leaves the list as it is.
  virtual void createDefaultScaleList(KvDbDatabase* database);
  // Fills the database's annotation scale collections from its scale list once. The default does
  // nothing.
  virtual void syncAnnotationScales(KvDbDatabase* database);
  // The last step of every drawing read: the scale list fetched with creation and the annotation
  // scale collections filled from it. recoveryAuditInfo is the audit information of a recovery
  // in progress, null otherwise: without it a scale-list entry that stays a proxy raises
  // eDwgNeedsRecovery. The default does nothing.
  virtual void prepareScaleListAfterRead(KvDbDatabase* database, KvDbAuditInfo* recoveryAuditInfo);
  // Tells the annotation-scale reactors that the database's current scale is now scale (null
  // allowed); initial when none was current before. The default does nothing.
  virtual void fireAnnotationScaleChanged(KvDbDatabase* database, KvDbObjectContext* scale,
                                          bool initial);
  // The same for the annotation scale recorded for one object (a viewport); initial when the
  // object had none before. The default does nothing.
  virtual void fireObjectAnnotationScaleChanged(KvDbDatabase* database, KvDbObject* object,
                                                const KvDbObjectContext* scale, bool initial);
  // Whether the object is a SCALE object; when it is, its name and its unit-scale flag (DXF 290).
  // The default knows no scale objects and answers false.
  virtual bool readScaleObject(const KvDbObject* object, KvString& name, bool& isUnitScale);
  // Puts an object (open) that still stands in its decomposed annotative form back together
  // through its class's object-context extension (kvdbComposeAnnotativeObject). A KvError of the
  // composition leaves the object as it was.
  virtual void composeAnnotativeObject(KvDbObject* object);
  // The geometry curve of a curve entity (open for read), owned by the caller: a line gives a
  // segment, an arc or circle a circular arc, an ellipse an elliptical arc. The entity's own
  // result when it has no curve; eNotThatKindOfClass for an entity that is no curve. The default
  // gives eNotImplementedYet.
  virtual KvResult entityToGeCurve(const KvDbEntity* entity, std::unique_ptr<KvGeCurve3d>& curve);
  // The entity (open for read) exploded into new objects through its graphics; the default
  // (KvDbEntityOperations.cpp) gives eNotImplementedYet.
  virtual KvResult explodeGeometry(const KvDbEntity* entity,
                                   KvArray<KvSmartPtr<KvDbObject>>& pieces);
  // The same drawn as an explode (regeneration kind 5), which draws what a display may hide
  // (a proxy's graphics whatever PROXYSHOW holds); the default gives eNotImplementedYet.
  virtual KvResult explodeToEntities(const KvDbEntity* entity,
                                     KvArray<KvSmartPtr<KvDbObject>>& pieces);
  // What a save to Release 12 or older writes in place of an entity that version has no kind
  // for: its Release 12 explosion (kvdbRelease12ReplacementForSave). The default gives none.
  virtual void release12ReplacementForSave(const KvDbEntity& entity, KvDb::DwgVersion version,
                                           KvSmartPtr<KvDbObject>& replacement, bool& keepData);
  // A new explode object for a paper-space viewport's explode; the default raises
  // eNotImplementedYet.
  virtual KvSmartPtr<KvDbViewportExplodeObject> newViewportExplodeObject();
  // The transform that takes model space, as the viewport (open for read) shows it, onto the
  // viewport's rectangle on paper. The default raises eNotImplementedYet.
  virtual KvGeMatrix3d viewportModelToPaperTransform(const KvDbEntity* viewport);
  // The clip boundary of a lightweight or 2D polyline as a closed 2D polygon, transformed by the
  // matrix and intersected with current when that has points (kvdbClipBoundaryFromPolyline).
  // The default gives eNotImplementedYet.
  virtual KvResult clipBoundaryFromPolyline(KvDbObjectId entity, KvArray<KvGePoint2d>& points,
                                            const KvGeMatrix3d& matrix,
                                            const KvArray<KvGePoint2d>& current);
  // Evaluates fields of the database as the field engine's driver does (kvdbEvaluateFields):
  // the given field ids, else the fields the given objects keep, else every field of the
  // drawing; option 0x1 adds nested objects and child fields. The default gives
  // eNotImplementedYet: without the field engine nothing is evaluated.
  virtual KvResult evaluateFields(KvDbDatabase* database, int32_t occasions,
                                  const KvArray<KvDbObjectId>* objectIds,
                                  const KvArray<KvDbObjectId>* fieldIds,
                                  const KvString& evaluatorId, int32_t options, int32_t* found,
                                  int32_t* evaluated);
  // A layout helper over the device with one view per viewport: for the active layout of the
  // context's database, or for the given layout. The context must be a drawing context over a
  // database. The defaults raise eNotImplementedYet: the viewport entity that the setups walk
  // lives in the entities library.
  virtual KvSmartPtr<KvGsDevice> setupActiveLayoutViews(KvGsDevice* device, KvGiContext* context);
  virtual KvSmartPtr<KvGsDevice> setupLayoutViews(KvDbObjectId layoutId, KvGsDevice* device,
                                                  KvGiContext* context);
};

// The module loaded by name with a reference held by the result. A module that cannot be loaded
// raises the linker's error; one that is not an entities module raises
// KvError_NotThatKindOfClass.
KvSmartPtr<KvDbEntitiesModule> kvdbLoadEntitiesModule();

#endif  // KV_DB_ENTITIES_MODULE_H
