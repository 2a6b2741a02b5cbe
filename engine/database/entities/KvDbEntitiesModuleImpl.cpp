#include "KvDbEntitiesModuleImpl.h"

#include <utility>

#include "KvAuditInfo.h"
#include "KvDbAnnotationScale.h"
#include "KvDbAnnotationScaleReactorMgr.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbArc.h"
#include "KvDbArcDimension.h"
#include "KvDbArrowheadBuilder.h"
#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbAuditController.h"
#include "KvDbBlockRefPE.h"
#include "KvDbBreakData.h"
#include "KvDbParentTransformOfChild.h"
#include "KvDbDimensionRecomputePE.h"
#include "KvDbDimensionWatchers.h"
#include "KvDbPolylineVertexCache.h"
#include "KvDbShModelerHistory.h"
#include "KvDbTableWatcher.h"
#include "KvDbBlockReference.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbCircle.h"
#include "KvDbCoreModule.h"
#include "KvDbCurve.h"
#include "KvDbDatabaseCollection.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDataLink.h"
#include "KvDbDictionary.h"
#include "KvDbDimStyleTable.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimensionKinds.h"
#include "KvDbEllipse.h"
#include "KvDbEntity.h"
#include "KvDbLayoutViewsSetup.h"
#include "KvGsLayoutHelper.h"
#include "KvGeCurve3d.h"
#include "KvDb3dSolid.h"
#include "KvDb3dProfile.h"
#include "KvDbEmbeddedAsmPE.h"
#include "KvDbExtrudedSurface.h"
#include "KvDbLoftedSurface.h"
#include "KvDbRevolvedSurface.h"
#include "KvDbSurface.h"
#include "KvDbSweptSurface.h"
#include "KvGiSectionGeometryManagerImpl.h"
#include "KvDbSection.h"
#include "KvDbSectionManager.h"
#include "KvAveModule.h"
#include "KvDbBody.h"
#include "KvDbFace.h"
#include "KvDbRegion.h"
#include "KvDbHatch.h"
#include "KvDbHatchPE.h"
#include "KvDbBaseHatchPEImpl.h"
#include "HatchXDataFiler.h"
#include "KvDbHelix.h"
#include "KvHatchPatternManager.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvModelerModuleState.h"
#include "KvThreadRegistry.h"
#include "KvDbFcf.h"
#include "KvDbGeoPositionMarker.h"
#include "KvDbField.h"
#include "KvDbFieldList.h"
#include "KvDbHyperlink.h"
#include "KvValue.h"
#include "KvFdFieldEngine.h"
#include "KvDbLayoutPaperPE.h"
#include "KvDbLayoutEntityClasses.h"
#include "KvDbXrefPlaceholderTextMaker.h"
#include "KvDbLeader.h"
#include "KvDbLine.h"
#include "KvDbLoadSteps.h"
#include "KvDbMInsertBlock.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMLeaderRecomputePE.h"
#include "KvDbCellStyleMap.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableGeometry.h"
#include "KvDbTableStyle.h"
#include "KvDbTableTemplate.h"
#include "KvDbMText.h"
#include "KvDbMline.h"
#include "KvDbMlineStyle.h"
#include "KvDbObjectContextData.h"
#include "KvDbAnnotScaleObjectContextData.h"
#include "KvDbBlkRefObjectContextData.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbFcfObjectContextData.h"
#include "KvDbHatchScaleContextData.h"
#include "KvDbLeaderObjectContextData.h"
#include "KvDbMLeaderObjectContextData.h"
#include "KvDbObjectContextClassPEs.h"
#include "KvDbAnnotativeObjectPEImpl.h"
#include "KvDbTextObjectContextData.h"
#include "KvDbPoint.h"
#include "KvDbDimAssoc.h"
#include "KvDbPointRef.h"
#include "KvDbPolyFaceMesh.h"
#include "KvDbPolygonMesh.h"
#include "KvDbPolyline.h"
#include "KvDbScale.h"
#include "KvDbScaleList.h"
#include "KvDbShape.h"
#include "KvDbSolid.h"
#include "KvDbSubDMesh.h"
#include "KvDbText.h"
#include "KvDbUnderlayDefinition.h"
#include "KvDbUnderlayReference.h"
#include "KvDbXline.h"
#include "KvDbSpline.h"
#include "KvError.h"
#include "KvRxDictionary.h"

namespace {

// Fields carry hyperlinks as entities do, through the same extension object; it exists once
// the objects module (loaded before this one by the drawing kit) has registered its class.
void attachFieldHyperlinkPE() {
  if (KvDbEntityHyperlinkPE::staticClass())
    KvDbField::staticClass()->addExtension(KvDbEntityHyperlinkPE::staticClass(),
                                           &kvdbEntityHyperlinkPE());
}

void detachFieldHyperlinkPE() {
  if (KvDbEntityHyperlinkPE::staticClass() && KvDbField::staticClass())
    KvDbField::staticClass()->removeExtension(KvDbEntityHyperlinkPE::staticClass());
}

// The collection of open databases, published under its class name for code that visits every
// open drawing; it lists the databases made while the module is loaded.
void publishDatabaseCollection() {
  if (KvRxDictionary* root = kvrxRootDictionary())
    root->store(KvDbDatabaseCollection::staticClass()->className(),
                KvDbDatabaseCollection::staticClass()->newInstance().get());
}

void withdrawDatabaseCollection() {
  if (KvRxDictionary* root = kvrxRootDictionary())
    root->removeByKey(KvDbDatabaseCollection::staticClass()->className());
}

// The section service derives from the graphics interface's class, which a host without the
// graphics module classes lacks; the service is then left out.
void registerSectionGeometryManager() {
  if (KvGiSectionGeometryManager::staticClass()) KvGiSectionGeometryManagerImpl::registerClass();
}

void unregisterSectionGeometryManager() {
  if (KvGiSectionGeometryManagerImpl::staticClass())
    KvGiSectionGeometryManagerImpl::unregisterClass();
}

// An abstract entry of the DWG class map, under which vertices or dimensions derive; its
// pseudo-constructor raises eNotApplicable.
template <KvDbBuiltinType Number>
KvRxClassRegistration abstractEntry() {
  return {[] { kvdbRegisterBuiltinClass(Number, nullptr, KvDbEntity::staticClass()); },
          [] { kvdbUnregisterBuiltinClass(Number); }};
}

// Parents first, in the order of registration; unloading removes them in reverse. The built-in
// classes follow in ascending type number.
const KvRxClassRegistration kClasses[] = {
    kvrxRegistrationOf<KvDbCurve>(),
    abstractEntry<KvDbBuiltinType::kVertex>(),
    abstractEntry<KvDbBuiltinType::kDimension>(),
    kvrxRegistrationOf<KvDbText>(),
    kvrxRegistrationOf<KvDbAttribute>(),
    kvrxRegistrationOf<KvDbAttributeDefinition>(),
    kvrxRegistrationOf<KvDbBlockReference>(),
    kvrxRegistrationOf<KvDbMInsertBlock>(),
    {kvdbAttachBlockRefPE, kvdbDetachBlockRefPE},
    kvrxRegistrationOf<KvDb2dVertex>(),
    kvrxRegistrationOf<KvDb3dPolylineVertex>(),
    kvrxRegistrationOf<KvDbPolygonMeshVertex>(),
    kvrxRegistrationOf<KvDbPolyFaceMeshVertex>(),
    kvrxRegistrationOf<KvDbFaceRecord>(),
    kvrxRegistrationOf<KvDb2dPolyline>(),
    kvrxRegistrationOf<KvDb3dPolyline>(),
    kvrxRegistrationOf<KvDbArc>(),
    kvrxRegistrationOf<KvDbCircle>(),
    kvrxRegistrationOf<KvDbLine>(),
    kvrxRegistrationOf<KvDbOrdinateDimension>(),
    kvrxRegistrationOf<KvDbRotatedDimension>(),
    kvrxRegistrationOf<KvDbAlignedDimension>(),
    kvrxRegistrationOf<KvDb3PointAngularDimension>(),
    kvrxRegistrationOf<KvDb2LineAngularDimension>(),
    kvrxRegistrationOf<KvDbRadialDimension>(),
    kvrxRegistrationOf<KvDbDiametricDimension>(),
    kvrxRegistrationOf<KvDbPoint>(),
    kvrxRegistrationOf<KvDbFace>(),
    kvrxRegistrationOf<KvDbPolyFaceMesh>(),
    kvrxRegistrationOf<KvDbPolygonMesh>(),
    kvrxRegistrationOf<KvDbSolid>(),
    kvrxRegistrationOf<KvDbTrace>(),
    kvrxRegistrationOf<KvDbShape>(),
    kvrxRegistrationOf<KvDbEllipse>(),
    kvrxRegistrationOf<KvDbMText>(),
    kvrxRegistrationOf<KvDbSpline>(),
    kvrxRegistrationOf<KvDbDimStyleTable>(),
    kvrxRegistrationOf<KvDbDimStyleTableRecord>(),
    kvrxRegistrationOf<KvDbMlineStyle>(),
    kvrxRegistrationOf<KvDbPolyline>(),
    kvrxRegistrationOf<KvDbCurvePE>(),
    kvrxRegistrationOf<KvDbSplinePE>(),
    // Annotation scaling: the SCALE object, contexts, context data base, manager, collections.
    // Registered by this module, not the core: they live in this library, above the core, which
    // cannot name them; so they also leave in the reverse of this order.
    kvrxRegistrationOf<KvDbScale>(),
    kvrxRegistrationOf<KvDbObjectContext>(),
    kvrxRegistrationOf<KvDbAnnotationScale>(),
    kvrxRegistrationOf<KvDbAnnotationScaleView>(),
    kvrxRegistrationOf<KvDbObjectContextData>(),
    kvrxRegistrationOf<KvDbAnnotScaleObjectContextData>(),
    kvrxRegistrationOf<KvDbMTextObjectContextData>(),
    kvrxRegistrationOf<KvDbBlkRefObjectContextData>(),
    kvrxRegistrationOf<KvDbDimensionObjectContextData>(),
    kvrxRegistrationOf<KvDbAlignedDimensionObjectContextData>(),
    kvrxRegistrationOf<KvDbAngularDimensionObjectContextData>(),
    kvrxRegistrationOf<KvDbDiametricDimensionObjectContextData>(),
    kvrxRegistrationOf<KvDbOrdinateDimensionObjectContextData>(),
    kvrxRegistrationOf<KvDbRadialDimensionObjectContextData>(),
    kvrxRegistrationOf<KvDbRadialDimensionLargeObjectContextData>(),
    kvrxRegistrationOf<KvDbFcfObjectContextData>(),
    kvrxRegistrationOf<KvDbHatchScaleContextData>(),
    kvrxRegistrationOf<KvDbHatchViewContextData>(),
    kvrxRegistrationOf<KvDbLeaderObjectContextData>(),
    kvrxRegistrationOf<KvDbMLeaderObjectContextData>(),
    kvrxRegistrationOf<KvDbTextObjectContextData>(),
    kvrxRegistrationOf<KvDbMTextAttributeObjectContextData>(),
    kvrxRegistrationOf<KvDbObjectContextManager>(),
    kvrxRegistrationOf<KvDbObjectContextCollection>(),
    kvrxRegistrationOf<KvDbObjectContextCollectionIterator>(),
    kvrxRegistrationOf<KvDbAnnotationScaleCollection>(),
    kvrxRegistrationOf<KvDbAnnotationScaleCollectionIterator>(),
    kvrxRegistrationOf<KvDbAnnotationScaleViewCollection>(),
    kvrxRegistrationOf<KvDbAnnotationScaleViewCollectionIterator>(),
    kvrxRegistrationOf<KvDbMLeaderStyle>(),
    kvrxRegistrationOf<KvDbMLeader>(),
    kvrxRegistrationOf<KvDbMLeaderRecomputePE>(),
    kvrxRegistrationOf<KvDbBreakData>(),
    kvrxRegistrationOf<KvDbBreakPointRef>(),
    kvrxRegistrationOf<KvDbTableStyle>(),
    kvrxRegistrationOf<KvDbCellStyleMap>(),
    kvrxRegistrationOf<KvDbTableGeometry>(),
    kvrxRegistrationOf<KvDbLinkedData>(),
    kvrxRegistrationOf<KvDbLinkedTableData>(),
    kvrxRegistrationOf<KvDbFormattedTableData>(),
    kvrxRegistrationOf<KvDbTableContent>(),
    kvrxRegistrationOf<KvDbTableTemplate>(),
    kvrxRegistrationOf<KvDbTableIterator>(),
    kvrxRegistrationOf<KvDbTable>(),
    {kvdbAttachTableWatcher, kvdbDetachTableWatcher},
    kvrxRegistrationOf<KvDbArcDimension>(),
    kvrxRegistrationOf<KvDbRadialDimensionLarge>(),
    kvrxRegistrationOf<KvDbDimAssoc>(),
    kvrxRegistrationOf<KvDbPointRef>(),
    kvrxRegistrationOf<KvDbOsnapPointRef>(),
    kvrxRegistrationOf<KvDbHatch>(),
    kvrxRegistrationOf<HatchXDataFiler>(),
    {kvdbAttachBaseHatchPE, kvdbDetachBaseHatchPE},
    kvrxRegistrationOf<KvDbHatchPE>(),
    kvrxRegistrationOf<KvHatchPatternManager>(),
    kvrxRegistrationOf<KvDbDimensionRecomputePE>(),
    kvrxRegistrationOf<KvDbLeader>(),
    kvrxRegistrationOf<KvDbFcf>(),
    {kvdbAttachDimensionWatchers, kvdbDetachDimensionWatchers},
    kvrxRegistrationOf<KvDbMline>(),
    // The modeller's interfaces before the entities that hold a modeller, parents first.
    kvrxRegistrationOf<KvModelerGeometry>(),
    kvrxRegistrationOf<KvModelerGeometryCreator>(),
    kvrxRegistrationOf<KvDbShModelerHistory>(),
    kvrxRegistrationOf<KvModelerTools>(),
    kvrxRegistrationOf<KvDummyModelerGeometry>(),
    kvrxRegistrationOf<KvModelerGeometryOnDemand>(),
    kvrxRegistrationOf<KvDbRegion>(),
    kvrxRegistrationOf<KvDb3dSolid>(),
    kvrxRegistrationOf<KvDbBody>(),
    kvrxRegistrationOf<KvDbSurface>(),
    kvrxRegistrationOf<KvDbSweptSurface>(),
    kvrxRegistrationOf<KvDbPlaneSurface>(),
    kvrxRegistrationOf<KvDbRevolvedSurface>(),
    kvrxRegistrationOf<KvDbExtrudedSurface>(),
    kvrxRegistrationOf<KvDbLoftedSurface>(),
    kvrxRegistrationOf<KvDbNurbSurface>(),
    kvrxRegistrationOf<KvDbEmbeddedASMEntPropsPE>(),
    {kvdbAttachEmbeddedAsmPE, kvdbDetachEmbeddedAsmPE},
    kvrxRegistrationOf<KvDbRay>(),
    kvrxRegistrationOf<KvDbXline>(),
    kvrxRegistrationOf<KvDbSubDMesh>(),
    // Values before fields, the field value after its parent class.
    kvrxRegistrationOf<KvValue>(),
    kvrxRegistrationOf<KvFieldValue>(),
    kvrxRegistrationOf<KvDbField>(),
    kvrxRegistrationOf<KvDbFieldList>(),
    kvrxRegistrationOf<KvDbHelix>(),
    kvrxRegistrationOf<KvDb3dProfile>(),
    kvrxRegistrationOf<KvDb3dProfileData>(),
    {attachFieldHyperlinkPE, detachFieldHyperlinkPE},
    kvrxRegistrationOf<KvDbDataLinkUpdatePE>(),
    kvrxRegistrationOf<KvDbDataLinkManager>(),
    kvrxRegistrationOf<KvDbDataLink>(),
    kvrxRegistrationOf<KvDbGeoPositionMarker>(),
    kvrxRegistrationOf<KvDbUnderlayDefinition>(),
    kvrxRegistrationOf<KvDbDwfDefinition>(),
    kvrxRegistrationOf<KvDbDgnDefinition>(),
    kvrxRegistrationOf<KvDbPdfDefinition>(),
    kvrxRegistrationOf<KvDbNavisworksDefinition>(),
    kvrxRegistrationOf<KvDbUnderlayReference>(),
    kvrxRegistrationOf<KvDbPdfReference>(),
    kvrxRegistrationOf<KvDbDwfReference>(),
    kvrxRegistrationOf<KvDbDgnReference>(),
    kvrxRegistrationOf<KvDbNavisworksReference>(),
    // The object-context extensions of the annotative entity classes, once those are registered.
    {kvdbRegisterContextClassExtensions, kvdbUnregisterContextClassExtensions},
    {kvdbRegisterAnnotativeExtensions, kvdbUnregisterAnnotativeExtensions},
    // The field engine's classes, and the engine itself under "FieldEngine".
    {kvFdRegisterFieldEngine, kvFdUnregisterFieldEngine},
    {registerSectionGeometryManager, unregisterSectionGeometryManager},
    kvrxRegistrationOf<KvDbSectionManager>(),
    kvrxRegistrationOf<KvDbSectionSettings>(),
    kvrxRegistrationOf<KvDbSection>(),
    kvrxRegistrationOf<KvAveModule>(),
    // Hyperlink lists are runtime objects of this class, whichever module makes them.
    kvrxRegistrationOf<KvDbHyperlinkCollection>(),
    // The collection of open databases is made through its class, which this module provides.
    kvrxRegistrationOf<KvDbDatabaseCollection>(),
    {publishDatabaseCollection, withdrawDatabaseCollection},
};

}  // namespace

KvDbEntitiesModuleImpl::KvDbEntitiesModuleImpl() = default;

KvDbEntitiesModuleImpl::~KvDbEntitiesModuleImpl() = default;

void KvDbEntitiesModuleImpl::onLoad() {
  KvRxModuleSteps undo;
  try {
    undo.acquireModule(kvdbCoreModuleName, kvdbCoreModuleEntry);
    // Worker threads kept for the modeller are forgotten once every class has gone.
    undo.add(kvdbClearModelerThreadRegistry);
    // No module of this program registers "KvTfObjectPE", so no such module is called here.
    undo.registerClasses(kClasses);
    // The layouts (objects module) reach these through interfaces of their own.
    undo.registerClasses(kvdbLayoutEntityClasses());
    // Applications attach their drawing of a paper layout's sheet under this class.
    KvDbLayoutPaperPE::registerClass();
    undo.add(KvDbLayoutPaperPE::unregisterClass);
    // Compound ids ask block references and viewports for their transforms.
    kvdbAttachParentTransformPEs();
    undo.add(kvdbDetachParentTransformPEs);
    kvdbRegisterXrefPlaceholderText();
    undo.add(kvdbUnregisterXrefPlaceholderText);
    kvdbProvideLoadStepFunction(
        kvdbCheckScaleListAfterLoadStep, [](KvDbDatabase* database, int32_t, int32_t) {
          kvdbPrepareScaleListAfterRead(database, kvdbRecoverAuditInfo(database));
        });
    undo.add([] { kvdbWithdrawLoadStep(kvdbCheckScaleListAfterLoadStep); });
    kvdbProvideLoadStepFunction(kvdbBuildVertexCachesAfterLoadStep,
                                [](KvDbDatabase* database, int32_t, int32_t) {
                                  kvdbBuildVertexCachesAfterRead(database);
                                });
    undo.add([] { kvdbWithdrawLoadStep(kvdbBuildVertexCachesAfterLoadStep); });
    // Last in, first out: the modeller hears of worker threads only while the module is whole.
    kvrxActiveThreads().attachReactor(kvdbThreadsCounterReactor());
    undo.add([] { kvrxActiveThreads().detachReactor(kvdbThreadsCounterReactor()); });
  } catch (...) {
    undo.abandon();
    throw;
  }
  unloadSteps_ = std::move(undo);
  loaded_ = true;
}

void KvDbEntitiesModuleImpl::onUnload() {
  if (!loaded_) throw KvError(eNotInitializedYet);
  loaded_ = false;
  // The load's own steps undone newest first, in place of the six unload groups of a fixed
  // order: children and extensions still go before the classes they hang on, no file or caller
  // sees the order, and one list cannot drift from the load as two hand-kept lists can (a load
  // that fails half-way unwinds through the same list).
  std::exchange(unloadSteps_, {}).unwind();
  // No code of this program publishes value types to a property system, so there are no
  // value-type descriptors left to remove here.
}

void KvDbEntitiesModuleImpl::auditDatabase(KvDbDatabase* database, KvDbAuditInfo* auditInfo) {
  if (!database || !auditInfo) throw KvError(eNullObjectPointer);
  kvdbAuditDatabase(database, *auditInfo);
}

std::unique_ptr<KvAuditInfo> KvDbEntitiesModuleImpl::newAuditInfo() {
  return std::make_unique<KvDbAuditInfo>();
}

void KvDbEntitiesModuleImpl::ensureCurrentMLeaderStyle(KvDbDatabase* database,
                                                       KvDbAuditInfo* auditInfo) {
  kvdbEnsureCurrentMLeaderStyle(database, auditInfo);
}

void KvDbEntitiesModuleImpl::ensureCurrentTableStyle(KvDbDatabase* database) {
  kvdbEnsureCurrentTableStyle(database);
}

void KvDbEntitiesModuleImpl::createDefaultScaleList(KvDbDatabase* database) {
  kvdbCreateDefaultScaleList(database);
}

void KvDbEntitiesModuleImpl::syncAnnotationScales(KvDbDatabase* database) {
  if (!database) throw KvError(eNoDatabase);
  KvDbAnnotationScaleCollection::syncFromScaleList(database->scaleListDictionaryId(true));
}

void KvDbEntitiesModuleImpl::prepareScaleListAfterRead(KvDbDatabase* database,
                                                       KvDbAuditInfo* recoveryAuditInfo) {
  kvdbPrepareScaleListAfterRead(database, recoveryAuditInfo);
}

void KvDbEntitiesModuleImpl::fireAnnotationScaleChanged(KvDbDatabase* database,
                                                        KvDbObjectContext* scale, bool initial) {
  fireObjectAnnotationScaleChanged(database, nullptr, scale, initial);
}

void KvDbEntitiesModuleImpl::fireObjectAnnotationScaleChanged(KvDbDatabase* database,
                                                              KvDbObject* object,
                                                              const KvDbObjectContext* scale,
                                                              bool initial) {
  const KvSmartPtr<KvDbAnnotationScaleReactorMgr> manager = kvdbAnnotationScaleReactorMgr();
  if (!manager) return;
  const KvSmartPtr<KvDbAnnotationScale> annotationScale = KvDbAnnotationScale::query(scale);
  manager->fireAnnotationScaleChanged(database, object, annotationScale.get(), initial);
}

bool KvDbEntitiesModuleImpl::readScaleObject(const KvDbObject* object, KvString& name,
                                             bool& isUnitScale) {
  const KvDbScalePtr scale = KvDbScale::query(object);
  if (!scale) return false;
  name = scale->fetchScaleName();
  isUnitScale = scale->fetchIsUnitScale();
  return true;
}

KvDbObjectId KvDbEntitiesModuleImpl::buildArrowheadBlock(KvDbDatabase* database,
                                                         const KvString& name) {
  return kvdbBuildStandardArrowheadBlock(database, name.wideText());
}

KvSmartPtr<KvDbLine> KvDbEntitiesModuleImpl::createLine(const KvGePoint3d& start,
                                                        const KvGePoint3d& end) const {
  if (!KvDbLine::staticClass()) throw KvError(eNotInitializedYet);
  KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putStartPoint(start);
  line->putEndPoint(end);
  return line;
}

KvResult KvDbEntitiesModuleImpl::entityToGeCurve(const KvDbEntity* entity,
                                                 std::unique_ptr<KvGeCurve3d>& curve) {
  const KvSmartPtr<KvDbCurve> asCurve = KvSmartPtr<KvDbCurve>::queryFrom(entity);
  if (!asCurve) return eNotThatKindOfClass;
  return asCurve->toGeCurve(curve);
}

KvResult KvDbEntitiesModuleImpl::clipBoundaryFromPolyline(KvDbObjectId entity,
                                                          KvArray<KvGePoint2d>& points,
                                                          const KvGeMatrix3d& matrix,
                                                          const KvArray<KvGePoint2d>& current) {
  return kvdbClipBoundaryFromPolyline(entity, points, matrix, current);
}

KvResult KvDbEntitiesModuleImpl::evaluateFields(KvDbDatabase* database, int32_t occasions,
                                                const KvArray<KvDbObjectId>* objectIds,
                                                const KvArray<KvDbObjectId>* fieldIds,
                                                const KvString& evaluatorId, int32_t options,
                                                int32_t* found, int32_t* evaluated) {
  return kvdbEvaluateFields(database, occasions, objectIds, fieldIds, evaluatorId, options, found,
                            evaluated);
}

KvSmartPtr<KvGsDevice> KvDbEntitiesModuleImpl::setupActiveLayoutViews(KvGsDevice* device,
                                                                      KvGiContext* context) {
  return KvSmartPtr<KvGsDevice>(kvdbSetupActiveLayoutViews(device, context).get());
}

KvSmartPtr<KvGsDevice> KvDbEntitiesModuleImpl::setupLayoutViews(KvDbObjectId layoutId,
                                                                KvGsDevice* device,
                                                                KvGiContext* context) {
  return KvSmartPtr<KvGsDevice>(kvdbSetupLayoutViews(layoutId, device, context).get());
}

KvRxModule* kvdbEntitiesModuleEntry(const KvString& name) {
  return KvRxStaticModule<KvDbEntitiesModuleImpl>::entry(name);
}
