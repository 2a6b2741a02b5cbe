#include "KvDbObjectsModule.h"

#include <utility>

#include "CAseDLPNTableRecord.h"
#include "KvApLongTransactionManagerImpl.h"
#include "KvDbColor.h"
#include "KvDbCoreModule.h"
#include "KvDbDataTable.h"
#include "KvDbDatabasePE.h"
#include "KvDbGraph.h"
#include "KvDbGeoData.h"
#include "KvDbGroup.h"
#include "KvDbHyperlink.h"
#include "KvDbIdBuffer.h"
#include "KvDbIndex.h"
#include "KvDbInterfaceClasses.h"
#include "KvDbLayerFilter.h"
#include "KvLyLayerFilter.h"
#include "KvDbLayerIndex.h"
#include "KvDbLayerStateManager.h"
#include "KvDbLayout.h"
#include "KvDbLayoutDictionaryAudit.h"
#include "KvDbLayoutDictionaryCheck.h"
#include "KvDbLayoutManager.h"
#include "KvDbLayoutOperations.h"
#include "KvDbLayoutSaveDetach.h"
#include "KvDbLayoutSwitch.h"
#include "KvDbLayoutUpdater.h"
#include "KvDbLoadSteps.h"
#include "KvDbLongTransaction.h"
#include "KvDbMaterial.h"
#include "KvDbModelDocViewStyle.h"
#include "KvDbObjectsProtocolExtensions.h"
#include "KvDbPlaceHolder.h"
#include "KvDbPlotSettings.h"
#include "KvDbPlotSettingsValidator.h"
#include "KvDbAbstractPlotData.h"
#include "KvDbSetPlotSettingsPE.h"
#include "KvDbSequenceEnd.h"
#include "KvDbSpatialIndex.h"
#include "KvDbSpatialFilter.h"
#include "KvDbStandardStyleMakerImpl.h"
#include "KvDbSceneModule.h"
#include "KvDbVXTableRebuild.h"
#include "KvDbVbaProject.h"
#include "KvVLObject.h"
#include "KvDbVisualStyle.h"
#include "KvDbVisualStyleSysVars.h"
#include "KvDbXrefGraph.h"
#include "KvDbXrefResolve.h"
#include "KvError.h"
#include "KvDbGeoDataDrawables.h"
#include "KvGsLayoutHelper.h"
#include "KvRxModuleSteps.h"

namespace {

// Parents first, in the order of registration; unloading removes them in reverse. The entity
// classes that layouts hold (the paper-space viewport, the OLE frames) are the entities module's.
constexpr KvRxClassRegistration kClasses[] = {
    kvrxRegistrationOf<KvDbPlaceHolder>(),
    kvrxRegistrationOf<KvDbGraphNode>(),
    kvrxRegistrationOf<KvDbObjectIdGraphNode>(),
    kvrxRegistrationOf<KvDbXrefGraphNode>(),
    kvrxRegistrationOf<CAseDLPNTableRecord>(),
    kvrxRegistrationOf<KvDbJoinEntityPE>(),
    kvrxRegistrationOf<KvDbUnderlayFile>(),
    kvrxRegistrationOf<KvDbUnderlayHostPE>(),
    kvrxRegistrationOf<KvDbUnderlayItem>(),
    kvrxRegistrationOf<KvDbDgnUnderlayItem>(),
    kvrxRegistrationOf<KvDbLayerStateManager>(),
    kvrxRegistrationOf<KvDbLayerStateManagerReactor>(),
    kvrxRegistrationOf<KvDbIdBuffer>(),
    kvrxRegistrationOf<KvDbIdBufferIterator>(),
    kvrxRegistrationOf<KvDbSequenceEnd>(),
    kvrxRegistrationOf<KvDbPlotSettings>(),
    kvrxRegistrationOf<KvDbLayout>(),
    kvrxRegistrationOf<KvDbPlotSettingsValidator>(),
    kvrxRegistrationOf<KvDbPlotSettingsValidatorPE>(),
    {kvdbRegisterPlotSettingsPlotData, kvdbUnregisterPlotSettingsPlotData},
    {kvdbRegisterSetPlotSettingsPE, kvdbUnregisterSetPlotSettingsPE},
    kvrxRegistrationOf<KvDbLayoutManagerReactor>(),
    kvrxRegistrationOf<KvDbLayoutManager>(),
    {kvdbRegisterDefaultLayoutsMaker, kvdbUnregisterDefaultLayoutsMaker},
    // The layout helpers that bind a device to a layout, and their device-state filer.
    {kvgsRegisterLayoutHelperClasses, kvgsUnregisterLayoutHelperClasses},
    kvrxRegistrationOf<KvDbGroup>(),
    kvrxRegistrationOf<KvDbGroupIterator>(),
    kvrxRegistrationOf<KvDbLongTransaction>(),
    {kvdbRegisterXrefResolver, kvdbUnregisterXrefResolver},
    {kvdbProvideFullLongTransactionManager, kvdbWithdrawFullLongTransactionManager},
    kvrxRegistrationOf<KvDbVbaProject>(),
    kvrxRegistrationOf<KvVLObject>(),
    kvrxRegistrationOf<KvDbMaterial>(),
    kvrxRegistrationOf<KvDbVisualStyle>(),
    kvrxRegistrationOf<KvDbStandardStyleMakerImpl>(),
    kvrxRegistrationOf<KvDbColor>(),
    kvrxRegistrationOf<KvDbFilter>(),
    kvrxRegistrationOf<KvDbSpatialFilter>(),
    kvrxRegistrationOf<KvDbBlockIterator>(),
    kvrxRegistrationOf<KvDbFilteredBlockIterator>(),
    kvrxRegistrationOf<KvDbLayerFilter>(),
    kvrxRegistrationOf<KvDbIndex>(),
    kvrxRegistrationOf<KvDbSpatialIndex>(),
    kvrxRegistrationOf<KvDbLayerIndex>(),
    kvrxRegistrationOf<KvDbLayerIndexIterator>(),
    kvrxRegistrationOf<KvDbGeoData>(),
    kvrxRegistrationOf<KvDbGeoDataPE>(),
    // With the geographic data class it extends, here rather than in the core below it.
    kvrxRegistrationOf<KvDbGeoDataChunksPE>(),
    kvrxRegistrationOf<KvDbModelDocViewStyle>(),
    kvrxRegistrationOf<KvDbSectionViewStyle>(),
    kvrxRegistrationOf<KvDbDetailViewStyle>(),
    kvrxRegistrationOf<KvDbDataCell>(),
    kvrxRegistrationOf<KvDbDataColumn>(),
    kvrxRegistrationOf<KvDbDataTable>(),
    {kvlyRegisterLayerFilterClasses, kvlyUnregisterLayerFilterClasses},
    // The base protocol extensions of the database and of the classes above, once they exist.
    {kvdbAttachDatabasePE, kvdbDetachDatabasePE},
    {kvdbAttachObjectProtocolExtensions, kvdbDetachObjectProtocolExtensions},
    {kvdbAttachLongTransactionPE, kvdbDetachLongTransactionPE},
    // The root module registers the hyperlink extension's class; its object joins the entity and
    // block record classes once the core has registered them.
    {kvdbAttachHyperlinkPE, kvdbDetachHyperlinkPE},
};

}  // namespace

KvDbObjectsModule::KvDbObjectsModule() = default;

KvDbObjectsModule::~KvDbObjectsModule() = default;

void KvDbObjectsModule::onLoad() {
  KvRxModuleSteps undo;
  try {
    // The placeholder's class lives in the core's DWG class map.
    undo.acquireModule(kvdbCoreModuleName, kvdbCoreModuleEntry);
    undo.registerClasses(kClasses);
    // The drawing's scene objects (the sun of viewports and views among them) come with it. The
    // module is loaded without a hold of this module's, so that it can still be closed on its
    // own; the runtime's shutdown closes it with the rest.
    if (!kvrxLoadModuleOrEntry(KvString(kvdbSceneModuleName), kvdbSceneModuleEntry))
      throw KvError(eLoadFailed);
    kvdbProvideLoadStepFunction(
        kvdbFixLayoutsAfterLoadStep,
        [](KvDbDatabase* database, int32_t, int32_t) { kvdbFixLayoutsAfterLoad(database); });
    undo.add([] { kvdbWithdrawLoadStep(kvdbFixLayoutsAfterLoadStep); });
    kvdbProvideLayoutSaveDetach();
    undo.add(kvdbWithdrawLayoutSaveDetach);
    kvdbProvideTileModeSwitch();
    undo.add(kvdbWithdrawTileModeSwitch);
    kvdbProvideDatabaseLayoutOperations();
    undo.add(kvdbWithdrawDatabaseLayoutOperations);
    kvdbProvideLayoutUpdater();
    undo.add(kvdbWithdrawLayoutUpdater);
    kvdbProvideLayoutDictionaryAudit(kvdbAuditLayoutDictionary);
    undo.add(kvdbWithdrawLayoutDictionaryAudit);
    kvdbProvideVbaProjectBytes();
    undo.add(kvdbWithdrawVbaProjectBytes);
    kvdbProvideGeoDataCoordinateSystem();
    undo.add(kvdbWithdrawGeoDataCoordinateSystem);
    kvdbProvideVXTableSteps();
    undo.add(kvdbWithdrawVXTableSteps);
    // The VS variables read visual styles, whose class lives here.
    kvdbRegisterVisualStyleSysVars();
    undo.add(kvdbRemoveVisualStyleSysVars);
  } catch (...) {
    undo.abandon();
    throw;
  }
  unloadSteps_ = std::move(undo);
  loaded_ = true;
}

void KvDbObjectsModule::onUnload() {
  if (!loaded_) throw KvError(eNotInitializedYet);
  loaded_ = false;
  std::exchange(unloadSteps_, {}).unwind();
}

KvRxModule* kvdbObjectsModuleEntry(const KvString& name) {
  return KvRxStaticModule<KvDbObjectsModule>::entry(name);
}
