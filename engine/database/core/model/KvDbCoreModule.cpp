#include "KvDbCoreModule.h"
#include "KvAbstractViewAttachment.h"

#include <cstdint>
#include <utility>

#include "KvAbstractViewPE.h"
#include "KvApLongTransactionManager.h"
#include "KvDbAbstractViewTable.h"
#include "KvDbAbstractViewTableRecord.h"
#include "KvDbAbstractViewportDataForTabRec.h"
#include "KvDbAnnotationScaleReactorMgr.h"
#include "KvDbObjectContextPE.h"
#include "KvDbBaseProtocolExtensions.h"
#include "KvDbBlockBegin.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbCloneFilers.h"
#include "KvDbCompoundObjectId.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbCrypt.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDgnLSPE.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntity.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEntityOverrules.h"
#include "KvDbEvalWatcherPE.h"
#include "KvDbFiler.h"
#include "KvDbFilerController.h"
#include "KvDbGeoCoordinateSystem.h"
#include "KvDbHostAppServices.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbObject.h"
#include "KvDbObjectOverrule.h"
#include "KvDbObjectIterator.h"
#include "KvDbObjectReactor.h"
#include "KvDbRegAppTable.h"
#include "KvDbSelectionClasses.h"
#include "KvDbSortentsTable.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbUCSTableRecord.h"
#include "KvDbUnitsFormatter.h"
#include "KvDbVXTable.h"
#include "KvDbViewTableRecord.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiModuleName.h"
#include "KvProxyClass.h"
#include "KvResBuf.h"
#include "KvRxDictionary.h"
#include "KvRxEvent.h"
#include "KvRxModuleSteps.h"
#include "KvSysVarInfo.h"
#include "KvXDataIterator.h"

namespace {

KvDbCoreModule* gCoreModule = nullptr;

// --- classes -------------------------------------------------------------------------------

// A built-in class of the core: its number, pseudo-constructor and, for a parent outside the
// DWG class map, the parent's class.
struct CoreBuiltin {
  uint16_t number;
  KvPseudoConstructor constructor;
  KvRxClass* (*outsideParent)();
};

// One row per class, in the order of kvdbCoreBuiltinNumbers, as the classes arrive, such as
// {4, kvrxConstructPlain<KvDbBlockBegin>, KvDbEntity::staticClass}. Numbers 7, 34, 76, 80 and 82
// of that list (block reference, viewport, long transaction, placeholder, layout) are registered
// by the entities and objects modules: their classes are implemented there, above the core.
constexpr CoreBuiltin kCoreBuiltins[] = {
    {4, &KvDbBlockBegin::pseudoConstructor, &KvDbEntity::staticClass},
    {5, &KvDbBlockEnd::pseudoConstructor, &KvDbEntity::staticClass},
    {42, &KvDbDictionary::newInstance, &KvDbObject::staticClass},
    {48, &KvDbBlockTable::pseudoConstructor, &KvDbSymbolTable::staticClass},
    {49, &KvDbBlockTableRecord::pseudoConstructor, &KvDbSymbolTableRecord::staticClass},
    {50, &KvDbLayerTable::pseudoConstructor, &KvDbSymbolTable::staticClass},
    {51, &KvDbLayerTableRecord::pseudoConstructor, &KvDbSymbolTableRecord::staticClass},
    {52, &KvDbTextStyleTable::pseudoConstructor, &KvDbSymbolTable::staticClass},
    {53, &KvDbTextStyleTableRecord::pseudoConstructor, &KvDbSymbolTableRecord::staticClass},
    {56, &KvDbLinetypeTable::pseudoConstructor, &KvDbSymbolTable::staticClass},
    {57, &KvDbLinetypeTableRecord::pseudoConstructor, &KvDbSymbolTableRecord::staticClass},
    {60, &KvDbViewTable::pseudoConstructor, &KvDbSymbolTable::staticClass},
    {61, &KvDbViewTableRecord::pseudoConstructor, &KvDbAbstractViewTableRecord::staticClass},
    {62, &KvDbUCSTable::pseudoConstructor, &KvDbSymbolTable::staticClass},
    {63, &KvDbUCSTableRecord::pseudoConstructor, &KvDbSymbolTableRecord::staticClass},
    {64, &KvDbViewportTable::pseudoConstructor, &KvDbSymbolTable::staticClass},
    {65, &KvDbViewportTableRecord::pseudoConstructor, &KvDbAbstractViewTableRecord::staticClass},
    {66, &KvDbRegAppTable::pseudoConstructor, &KvDbSymbolTable::staticClass},
    {67, &KvDbRegAppTableRecord::pseudoConstructor, &KvDbSymbolTableRecord::staticClass},
    {70, &KvDbVXTable::pseudoConstructor, &KvDbSymbolTable::staticClass},
    {71, &KvDbVXTableRecord::pseudoConstructor, &KvDbSymbolTableRecord::staticClass},
    {79, &KvDbXrecord::newInstance, &KvDbObject::staticClass},
};

// The one class of the root services from which a class registered here derives: the base of
// the host application services. The core registers it itself, since the root module may be
// absent.
constexpr KvRxClassRegistration kRootModuleClasses[] = {
    kvrxRegistrationOf<KvDbBaseHostAppServices>(),
    kvrxRegistrationOf<KvAbstractViewPE>(),
};

// The database classes, parents first, in the order of registration; unloading removes them in
// reverse. The classes of this list that the database layer does not provide yet are named in
// comments at their places.
constexpr KvRxClassRegistration kDatabaseClasses[] = {
    kvrxRegistrationOf<KvDbObject>(),
    kvrxRegistrationOf<KvDbEntity>(),
    kvrxRegistrationOf<KvDbSymbolTable>(),
    kvrxRegistrationOf<KvDbSymbolTableRecord>(),
    // AcDbPlotSettings, KvDbPlotSettingsValidator, KvDbPlotSettingsValidatorPE,
    // KvDbSetPlotSettingsPE,
    kvrxRegistrationOf<KvDbAbstractViewTable>(),
    kvrxRegistrationOf<KvDbAbstractViewTableRecord>(),
    // AcDbIdBuffer.
    {kvdbRegisterCoreClasses, kvdbUnregisterCoreClasses},
    kvrxRegistrationOf<KvDbFiler>(),
    kvrxRegistrationOf<KvDbDwgFiler>(),
    kvrxRegistrationOf<KvDbDxfFiler>(),
    // AcDbImage,
    kvrxRegistrationOf<KvDbSymbolTableIterator>(),
    kvrxRegistrationOf<KvDbBlockTableIterator>(),
    kvrxRegistrationOf<KvDbLinetypeTableIterator>(),
    kvrxRegistrationOf<KvDbDictionaryIterator>(),
    kvrxRegistrationOf<KvDbDictionaryWithDefault>(),
    kvrxRegistrationOf<KvDbObjectReactor>(),
    kvrxRegistrationOf<KvDbXrecordIterator>(),
    kvrxRegistrationOf<KvDbFilerController>(),
    kvrxRegistrationOf<KvDbDeepCloneFiler>(),
    kvrxRegistrationOf<KvDbWblockCloneFiler>(),
    // KvDbBlockIterator, KvDbFilteredBlockIterator,
    // AcDbIndex, AcDbFilter, AcDbSpatialIndex, AcDbSpatialFilter, AcDbLayerFilter, AcDbLayerIndex.
    kvrxRegistrationOf<KvDbDatabase>(),
    kvrxRegistrationOf<KvDbDatabaseReactor>(),
    // KvDbGraphNode, KvDbObjectIdGraphNode,
    kvrxRegistrationOf<KvDbIdMapping>(),
    kvrxRegistrationOf<KvDbIdMappingIter>(),
    kvrxRegistrationOf<KvDbIdMappingImpl>(),
    kvrxRegistrationOf<KvDbIdMappingIterImpl>(),
    {kvdbRegisterCompoundIdClasses, kvdbUnregisterCompoundIdClasses},
    kvrxRegistrationOf<KvDbObjectIterator>(),
    kvrxRegistrationOf<KvDbSelectionFilter>(),
    kvrxRegistrationOf<KvDbParametrizedSFilter>(),
    kvrxRegistrationOf<KvDbSelectionSetIterator>(),
    kvrxRegistrationOf<KvDbSelectionSet>(),
    kvrxRegistrationOf<KvDbTransactionReactor>(),
    kvrxRegistrationOf<KvDbXlateFilerImpl>(),
    // The database's drawing context with its raster image loader.
    {kvdbRegisterGiContextClasses, kvdbUnregisterGiContextClasses},
    // KvDbXrefGraphNode, KvGsLayoutHelper, KvGsPaperLayoutHelper,
    // KvGsModelLayoutHelper, KvFileDependencyInfo, KvFileDependencyManager. (The layer filter
    // classes, which read and evaluate layers through the wildcard matcher of the root services,
    // are registered by the objects module.)
    kvrxRegistrationOf<KvProxyClass>(),
    kvrxRegistrationOf<KvDbDatabaseSummaryInfo>(),
    kvrxRegistrationOf<KvXDataIterator>(),
    // KvRxEventReactor, KvEditorReactor.
    kvrxRegistrationOf<KvDbHostAppServices>(),
    kvrxRegistrationOf<KvResBuf>(),
    // KvDbCommandContext,
    kvrxRegistrationOf<KvDbCrypt>(), kvrxRegistrationOf<KvDbCryptImpl>(),
    // KvDbUserIO,
    kvrxRegistrationOf<KvDbUnitsFormatter>(),
    kvrxRegistrationOf<KvDbDictionaryVar>(),
    // AcDbColor, AcDbVisualStyle, KvGiFaceStyleImpl, KvGiEdgeStyleImpl, KvGiDisplayStyleImpl,
    // KvGiVisualStyleImpl,
    kvrxRegistrationOf<KvDbSortentsTable>(),
    // AcDbMaterial, KvDbLayoutManagerReactor,
    kvrxRegistrationOf<KvDbAbstractViewportData>(),
    // The record kinds' classes with their instances on the VIEW and VPORT classes; the
    // viewport entity's (KvDbAbstractViewportDataForDbViewport) comes with its class.
    {kvdbRegisterViewRecordViewportData, kvdbUnregisterViewRecordViewportData},
    // KvDbAbstractPlotData,
    // KvDbAbstractPlotDataForDbPlotSettings, KvDbAbstractPlotDataForDbViewport, AcDbGeoData,
    kvrxRegistrationOf<KvDbGeoCoordinateSystemCategory>(),
    kvrxRegistrationOf<KvDbGeoCoordinateSystem>(),
    kvrxRegistrationOf<KvDbGeoCoordinateSystemTransformer>(),
};

// The overrule classes and extension interfaces, registered after the database classes. The
// classes of this group that the database layer does not provide yet are named in comments.
constexpr KvRxClassRegistration kExtensionInterfaces[] = {
    kvrxRegistrationOf<KvDbObjectOverrule>(), kvrxRegistrationOf<KvDbGripOverrule>(),
    kvrxRegistrationOf<KvDbPropertiesOverrule>(),
    kvrxRegistrationOf<KvDbOsnapOverrule>(), kvrxRegistrationOf<KvDbTransformOverrule>(),
    kvrxRegistrationOf<KvDbSubentityOverrule>(), kvrxRegistrationOf<KvDbHighlightOverrule>(),
    kvrxRegistrationOf<KvDbVisibilityOverrule>(), kvrxRegistrationOf<KvDbGeometryOverrule>(),
    kvrxRegistrationOf<KvDbGripPointsPE>(), kvrxRegistrationOf<KvDbEvalWatcherPE>(),
    kvrxRegistrationOf<KvDbDgnLSPE>(),
    kvrxRegistrationOf<KvDbDgnLSModifiersPE>(), kvrxRegistrationOf<KvDbEntityIntersectionPE>(),
    kvrxRegistrationOf<KvEdSSetTracker>(),
    // The entity's stored-graphics, annotative and paper-orientation extensions.
    kvrxRegistrationOf<KvDbEntityWithGrDataPE>(), kvrxRegistrationOf<KvDbAnnotativeObjectPE>(),
    kvrxRegistrationOf<KvDbPaperOrientationPE>(),
    // The coordinate-system extensions; removed in the reverse order, early in the unload.
    kvrxRegistrationOf<KvDbGeoCoordinateSystemPE>(),
    kvrxRegistrationOf<KvDbGeoCoordinateSystemCategoryPE>(),
    kvrxRegistrationOf<KvDbGeoCoordinateSystemTransformerPE>(),
    // KvDbLayoutManager.
};

}  // namespace

void kvdbRegisterCoreClasses() {
  size_t done = 0;
  try {
    for (const CoreBuiltin& builtin : kCoreBuiltins) {
      kvdbRegisterBuiltinClass(builtin.number, builtin.constructor,
                               builtin.outsideParent ? builtin.outsideParent() : nullptr);
      ++done;
    }
  } catch (...) {
    for (size_t i = 0; i < done; ++i)
      kvdbUnregisterBuiltinClass(kCoreBuiltins[i].number);
    throw;
  }
}

void kvdbUnregisterCoreClasses() {
  // Removed in the order of registration, lowest number first, not in reverse.
  for (const CoreBuiltin& builtin : kCoreBuiltins)
    kvdbUnregisterBuiltinClass(builtin.number);
}

KvDbCoreModule::KvDbCoreModule() { KvDbDwgClassMap::current_ = &classMap_; }

KvDbCoreModule::~KvDbCoreModule() {
  if (KvDbDwgClassMap::current_ == &classMap_) KvDbDwgClassMap::current_ = nullptr;
  if (gCoreModule == this) gCoreModule = nullptr;
}

void KvDbCoreModule::onLoad() {
  KvDbCoreModule* const outer = gCoreModule;
  gCoreModule = this;
  KvRxModuleSteps undo;
  try {
    // A host that runs the core without the root module or the graphics interface module (tests
    // of the core alone) does not list them; the root services and the graphics interface's
    // classes are then simply absent, as the I/O and the entities are until something asks for
    // them. The core links neither: it holds them by name, released in reverse at unload.
    undo.acquireListedModule(kvDbRootModuleName);
    undo.acquireListedModule(kKvGiModuleName);
    undo.registerClasses(kRootModuleClasses);
    kvdbRunAbstractViewAttachment(true);
    undo.add([] { kvdbRunAbstractViewAttachment(false); });

    // One application event object answers under both names.
    kvrxRegisterEventClasses();
    undo.add(kvrxUnregisterEventClasses);
    if (KvRxDictionary* root = kvrxRootDictionary()) {
      const KvRxObjectPtr events = KvEditorImpl::staticClass()->newInstance();
      root->store(KvString(u"KvEditor"), events.get());
      root->store(KvString(u"KvRxEvent"), events.get());
      undo.add([root] {
        root->removeByKey(KvString(u"KvRxEvent"));
        root->removeByKey(KvString(u"KvEditor"));
      });
    }

    undo.registerClasses(kDatabaseClasses);
    undo.registerClasses(kExtensionInterfaces);

    // The drawing readers and writers create their crypt context from the class found here.
    if (KvRxDictionaryPtr services = kvrxServiceDictionary()) {
      services->store(KvString(u"KvDbCrypt"), KvDbCryptImpl::staticClass());
      undo.add([services] { services->removeByKey(KvString(u"KvDbCrypt")); });
    }

    // Removal is listed first so that a build that fails half-way is taken back too.
    undo.add(kvdbRemoveSysVarDictionaries);
    kvdbRegisterDimSysVars();

    kvdbRegisterAnnotationScaleReactorMgr();
    undo.add(kvdbRemoveAnnotationScaleReactorMgr);

    // Every object answers the object-context query; annotative classes replace the default.
    kvdbRegisterObjectContextExtensions();
    undo.add(kvdbUnregisterObjectContextExtensions);

    // The base extensions of the format-neutral layer; the libraries above the core attach those
    // of their own classes when they load.
    kvdbRegisterBaseProtocolExtensions();
    undo.add(kvdbUnregisterBaseProtocolExtensions);
    if (kvrxServiceDictionary()) {
      kvdbProvideLongTransactionManager();
      undo.add(kvdbWithdrawLongTransactionManager);
    }

    // The root, objects and entities modules attach the rest as their classes arrive: those of
    // the viewport, plot-settings and layout classes, the hyperlink extension, layer states and
    // the geographic data extensions. KvDbMatchProperties is not provided: nothing here copies
    // properties from one entity to another.
  } catch (...) {
    undo.abandon();
    gCoreModule = outer;
    throw;
  }
  unloadSteps_ = std::move(undo);
  loaded_ = true;
}

void KvDbCoreModule::onUnload() {
  if (!loaded_) throw KvError(eNotInitializedYet);
  loaded_ = false;
  // The steps still see this module as the core module; it is forgotten even when one fails.
  struct Forget {
    KvDbCoreModule* module;
    ~Forget() {
      if (gCoreModule == module) gCoreModule = nullptr;
    }
  } forget{this};
  // No process-wide name-keyed map is kept beside the name checks (nothing would fill one), so
  // there is none to reset here.
  std::exchange(unloadSteps_, {}).unwind();
}

KvRxModule* kvdbCoreModuleEntry(const KvString& name) {
  return KvRxStaticModule<KvDbCoreModule>::entry(name);
}

KvDbCoreModule* kvdbCoreModule() { return gCoreModule; }

bool kvdbDerivesFromBuiltin(const KvRxClass* c, uint16_t number) {
  const KvRxClass* builtin = kvdbBuiltinClass(number);
  return c && builtin && c->derivesFrom(builtin);
}
