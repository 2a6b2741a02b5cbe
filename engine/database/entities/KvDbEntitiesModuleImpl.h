// The entities library as a module of the runtime: loading it registers the curve base, the
// abstract vertex and dimension entries of the DWG class map, the basic entity classes, the
// paper-space viewport and the OLE frames; unloading removes them.
#ifndef KV_DB_ENTITIES_MODULE_IMPL_H
#define KV_DB_ENTITIES_MODULE_IMPL_H

#include "KvDbDatabase.h"
#include "KvDbEntitiesModule.h"
#include "KvGePoint3d.h"
#include "KvRxDynamicLinker.h"
#include "KvRxModuleSteps.h"
#include "KvString.h"

class KvAuditInfo;
class KvDbLine;

// The explode, style and curve services live in this library and are called directly by the
// code above it; the module's interface carries what the core, below it, must reach by name. No
// caller keeps a plain explode object, so only the viewport's is made on the heap.
//
// The module keeps the database core module loaded while it is loaded: its classes live in the
// core's DWG class map. Loading twice without unloading fails with eExtendedError at the first
// class (the curve base); a load that fails undoes what it did before the failure.
class KvDbEntitiesModuleImpl : public KvDbEntitiesModule {
 public:
  KvDbEntitiesModuleImpl();
  ~KvDbEntitiesModuleImpl() override;

  void onLoad() override;
  // Undoes the load in reverse, going on past a step that fails and raising that step's error at
  // the end; eNotInitializedYet when the module is not loaded.
  void onUnload() override;

  void auditDatabase(KvDbDatabase* database, KvDbAuditInfo* auditInfo) override;
  std::unique_ptr<KvAuditInfo> newAuditInfo() override;
  KvDbObjectId buildArrowheadBlock(KvDbDatabase* database, const KvString& name) override;
  void ensureCurrentMLeaderStyle(KvDbDatabase* database, KvDbAuditInfo* auditInfo) override;
  void ensureCurrentTableStyle(KvDbDatabase* database) override;
  void createDefaultScaleList(KvDbDatabase* database) override;
  void syncAnnotationScales(KvDbDatabase* database) override;
  void prepareScaleListAfterRead(KvDbDatabase* database, KvDbAuditInfo* recoveryAuditInfo) override;
  void fireAnnotationScaleChanged(KvDbDatabase* database, KvDbObjectContext* scale,
                                  bool initial) override;
  void fireObjectAnnotationScaleChanged(KvDbDatabase* database, KvDbObject* object,
                                        const KvDbObjectContext* scale, bool initial) override;
  bool readScaleObject(const KvDbObject* object, KvString& name, bool& isUnitScale) override;
  // A new line between the two points (equal points give a degenerate line). eNotInitializedYet
  // when the line class is not registered.
  KvSmartPtr<KvDbLine> createLine(const KvGePoint3d& start, const KvGePoint3d& end) const;
  KvResult entityToGeCurve(const KvDbEntity* entity, std::unique_ptr<KvGeCurve3d>& curve) override;
  KvResult clipBoundaryFromPolyline(KvDbObjectId entity, KvArray<KvGePoint2d>& points,
                                    const KvGeMatrix3d& matrix,
                                    const KvArray<KvGePoint2d>& current) override;
  // The entity drawn into the explode engine at the display regeneration kind
  // (KvGiDrawObjectForExplode.cpp).
  KvResult explodeGeometry(const KvDbEntity* entity,
                           KvArray<KvSmartPtr<KvDbObject>>& pieces) override;
  KvResult explodeToEntities(const KvDbEntity* entity,
                             KvArray<KvSmartPtr<KvDbObject>>& pieces) override;
  void release12ReplacementForSave(const KvDbEntity& entity, KvDb::DwgVersion version,
                                   KvSmartPtr<KvDbObject>& replacement, bool& keepData) override;
  // The viewport explode's services (views/KvDbViewportExplodeGeometry.cpp).
  KvSmartPtr<KvDbViewportExplodeObject> newViewportExplodeObject() override;
  KvGeMatrix3d viewportModelToPaperTransform(const KvDbEntity* viewport) override;
  // The field engine's driver (KvFdFieldEngine.h).
  KvResult evaluateFields(KvDbDatabase* database, int32_t occasions,
                          const KvArray<KvDbObjectId>* objectIds,
                          const KvArray<KvDbObjectId>* fieldIds, const KvString& evaluatorId,
                          int32_t options, int32_t* found, int32_t* evaluated) override;
  // The layout setups of KvDbLayoutViewsSetup.h.
  KvSmartPtr<KvGsDevice> setupActiveLayoutViews(KvGsDevice* device, KvGiContext* context) override;
  KvSmartPtr<KvGsDevice> setupLayoutViews(KvDbObjectId layoutId, KvGsDevice* device,
                                          KvGiContext* context) override;

 private:
  // What undoes each completed step of the load, in load order.
  KvRxModuleSteps unloadSteps_;
  bool loaded_ = false;
};

// The entry function of the module table: a new module object under the name.
KvRxModule* kvdbEntitiesModuleEntry(const KvString& name);

#endif  // KV_DB_ENTITIES_MODULE_IMPL_H
