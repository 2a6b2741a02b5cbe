#include "KvDbCoreModule.h"

#include <array>
#include <cstdint>
#include <optional>

#include "KvDbAbstractViewTable.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFiler.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbObjectReactor.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbRegAppTable.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbSymbolTables.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvGiModule.h"
#include "KvProxyClass.h"
#include "KvResBuf.h"
#include "KvRxDictionary.h"
#include "KvRxEvent.h"
#include "KvSysVarInfo.h"
#include "KvXDataIterator.h"

namespace {

// Set while a module object exists: the map is looked up for every object a loader creates, so
// it is one pointer read away.
KvDbDwgClassMap* gDwgClassMap = nullptr;
KvDbCoreModule* gCoreModule = nullptr;

// --- modules this one keeps loaded ---------------------------------------------------------

struct DependentModule {
  const KvChar* name;
  KvRxModuleEntry entry;
};

// Obtained in this order at load, released in reverse at unload. The root module
// ({u"VZ_DbRoot.dll", <its entry>}) joins here, before the graphics interface, once its library
// provides it.
constexpr std::array<DependentModule, 1> kDependentModules{{
    {kKvGiModuleName, kvgiModuleEntry},
}};

KvRxModule* acquireModule(const DependentModule& dependent) {
  // The loader's answer carries no reference; the one taken here keeps the module loaded.
  KvRxModule* module = kvrxLoadModuleOrEntry(KvString(dependent.name), dependent.entry);
  if (!module) throw KvError(eLoadFailed);
  module->addReference();
  return module;
}

void releaseModule(KvRxModule* module) {
  const KvString name = module->loadName();
  module->release();
  if (module->referenceCount() <= 0)
    if (KvRxDynamicLinker* linker = kvrxDynamicLinker()) linker->closeModule(name);
}

// --- classes -------------------------------------------------------------------------------

struct ClassRegistration {
  void (*registerClass)();
  void (*unregisterClass)();
};

template <class T>
constexpr ClassRegistration registrationOf() {
  return {T::registerClass, T::unregisterClass};
}

// A built-in class of the core: its number, pseudo-constructor and, for a parent outside the
// DWG class map, the parent's class.
struct CoreBuiltin {
  uint16_t number;
  KvPseudoConstructor constructor;
  KvRxClass* (*outsideParent)();
};

// One row per class, in the order of kvdbCoreBuiltinNumbers, as the classes arrive, such as
// {4, kvrxConstructPlain<KvDbBlockBegin>, KvDbEntity::staticClass}.
constexpr std::array<CoreBuiltin, 10> kCoreBuiltins{{
    {42, &KvDbDictionary::newInstance, &KvDbObject::staticClass},
    {50, &KvDbLayerTable::pseudoConstructor, &KvDbSymbolTable::staticClass},
    {52, &KvDbTextStyleTable::pseudoConstructor, &KvDbSymbolTable::staticClass},
    {56, &KvDbLinetypeTable::pseudoConstructor, &KvDbSymbolTable::staticClass},
    {57, &KvDbLinetypeTableRecord::pseudoConstructor, &KvDbSymbolTableRecord::staticClass},
    {60, &KvDbViewTable::pseudoConstructor, &KvDbSymbolTable::staticClass},
    {62, &KvDbUCSTable::pseudoConstructor, &KvDbSymbolTable::staticClass},
    {66, &KvDbRegAppTable::pseudoConstructor, &KvDbSymbolTable::staticClass},
    {67, &KvDbRegAppTableRecord::pseudoConstructor, &KvDbSymbolTableRecord::staticClass},
    {79, &KvDbXrecord::newInstance, &KvDbObject::staticClass},
}};

// Until the root module exists, the one class of it from which a class registered here derives:
// the base of the host application services. It goes with the root module's row above.
constexpr ClassRegistration kRootModuleClasses[] = {
    registrationOf<KvDbBaseHostAppServices>(),
};

// The database classes, parents first, in the order of registration; unloading removes them in
// reverse. The classes of this list that the database layer does not provide yet are named in
// comments at their places.
constexpr ClassRegistration kDatabaseClasses[] = {
    registrationOf<KvDbObject>(),
    // AcDbEntity,
    registrationOf<KvDbSymbolTable>(),
    registrationOf<KvDbSymbolTableRecord>(),
    // AcDbPlotSettings, KvDbPlotSettingsValidator, KvDbPlotSettingsValidatorPE,
    // KvDbSetPlotSettingsPE,
    registrationOf<KvDbAbstractViewTable>(),
    // AcDbAbstractViewTableRecord, AcDbIdBuffer.
    {kvdbRegisterCoreClasses, kvdbUnregisterCoreClasses},
    registrationOf<KvDbFiler>(),
    registrationOf<KvDbDwgFiler>(),
    registrationOf<KvDbDxfFiler>(),
    // AcDbImage,
    registrationOf<KvDbSymbolTableIterator>(),
    // KvDbBlockTableIterator,
    registrationOf<KvDbLinetypeTableIterator>(),
    registrationOf<KvDbDictionaryIterator>(),
    registrationOf<KvDbDictionaryWithDefault>(),
    registrationOf<KvDbObjectReactor>(),
    registrationOf<KvDbXrecordIterator>(),
    registrationOf<KvDbFilerController>(),
    // KvDbDeepCloneFiler, KvDbWblockCloneFiler, KvDbBlockIterator, KvDbFilteredBlockIterator,
    // AcDbIndex, AcDbFilter, AcDbSpatialIndex, AcDbSpatialFilter, AcDbLayerFilter, AcDbLayerIndex.
    registrationOf<KvDbDatabase>(),
    registrationOf<KvDbDatabaseReactor>(),
    // KvDbGraphNode, KvDbObjectIdGraphNode, KvDbIdMapping,
    // KvDbIdMappingIter, KvDbIdMappingImpl, KvDbIdMappingIterImpl, KvDbObjectIterator,
    // KvDbSelectionSetIterator, KvDbSelectionSet.
    registrationOf<KvDbTransactionReactor>(),
    // KvDbXlateFilerImpl,
    // KvDbXrefGraphNode, KvGiContextForDbDatabase, KvGsLayoutHelper, KvGsPaperLayoutHelper,
    // KvGsModelLayoutHelper, KvLyLayerFilterManager, KvLyLayerFilterManagerImpl,
    // AcLyLayerFilter, KvLyRootFilter, AcLyLayerGroup, KvLyInUseFilter, KvFileDependencyInfo,
    // KvFileDependencyManager.
    registrationOf<KvProxyClass>(),
    // KvDbDatabaseSummaryInfo.
    registrationOf<KvXDataIterator>(),
    // KvRxEventReactor, KvEditorReactor.
    registrationOf<KvDbHostAppServices>(),
    registrationOf<KvResBuf>(),
    // KvDbCommandContext, KvDbCrypt, KvDbUserIO, KvDbUnitsFormatter, AcDbDictionaryVar,
    // AcDbColor, AcDbVisualStyle, KvGiFaceStyleImpl, KvGiEdgeStyleImpl, KvGiDisplayStyleImpl,
    // KvGiVisualStyleImpl, AcDbSortentsTable, AcDbMaterial, KvDbLayoutManagerReactor,
    // KvDbAbstractViewportData, KvDbAbstractViewportDataForAbstractViewTabRec,
    // KvDbAbstractViewportDataForDbViewTabRec, KvDbAbstractViewportDataForDbViewport,
    // KvDbAbstractViewportDataForDbVpTabRec, KvDbAbstractPlotData,
    // KvDbAbstractPlotDataForDbPlotSettings, KvDbAbstractPlotDataForDbViewport, AcDbGeoData,
    // KvDbGeoCoordinateSystemCategory, KvDbGeoCoordinateSystem,
    // KvDbGeoCoordinateSystemTransformer.
};

template <size_t N>
void registerAll(const ClassRegistration (&classes)[N], std::vector<std::function<void()>>& undo) {
  for (const ClassRegistration& c : classes) {
    c.registerClass();
    undo.emplace_back(c.unregisterClass);
  }
}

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

KvDbCoreModule::KvDbCoreModule() { gDwgClassMap = &classMap_; }

KvDbCoreModule::~KvDbCoreModule() {
  if (gDwgClassMap == &classMap_) gDwgClassMap = nullptr;
  if (gCoreModule == this) gCoreModule = nullptr;
}

void KvDbCoreModule::onLoad() {
  KvDbCoreModule* const outer = gCoreModule;
  gCoreModule = this;
  std::vector<std::function<void()>> undo;
  try {
    for (const DependentModule& dependent : kDependentModules) {
      KvRxModule* module = acquireModule(dependent);
      undo.emplace_back([module] { releaseModule(module); });
    }
    registerAll(kRootModuleClasses, undo);

    // One application event object answers under both names.
    kvrxRegisterEventClasses();
    undo.emplace_back(kvrxUnregisterEventClasses);
    if (KvRxDictionary* root = kvrxRootDictionary()) {
      const KvRxObjectPtr events = KvEditorImpl::staticClass()->newInstance();
      root->store(KvString(u"KvEditor"), events.get());
      root->store(KvString(u"KvRxEvent"), events.get());
      undo.emplace_back([root] {
        root->removeByKey(KvString(u"KvRxEvent"));
        root->removeByKey(KvString(u"KvEditor"));
      });
    }

    registerAll(kDatabaseClasses, undo);

    // Removal is listed first so that a build that fails half-way is taken back too.
    undo.emplace_back(kvdbRemoveSysVarDictionaries);
    kvdbRegisterDimSysVars();

    // Then, as their classes arrive: the protocol extensions of the viewport, view and plot
    // classes; the overrules and extension interfaces; the dimension system variables; the
    // annotation classes with the object-context extension of AcDbObject; the long-transaction
    // manager under "KvApLongTransactionManager"; the base protocol extensions of the
    // format-neutral layer; match properties, layer states and the geographic extensions; the
    // annotation-scale reactor manager under "ANNOTATION_SCALE_REACTOR_MANAGER".
  } catch (...) {
    for (auto step = undo.rbegin(); step != undo.rend(); ++step) {
      try {
        (*step)();
      } catch (const KvError&) {
        // The load's own error is the one to report.
      }
    }
    gCoreModule = outer;
    throw;
  }
  unloadSteps_ = std::move(undo);
  loaded_ = true;
}

void KvDbCoreModule::onUnload() {
  if (!loaded_) throw KvError(eNotInitializedYet);
  loaded_ = false;
  std::vector<std::function<void()>> steps = std::move(unloadSteps_);
  unloadSteps_.clear();
  std::optional<KvError> firstError;
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    try {
      (*step)();
    } catch (const KvError& e) {
      if (!firstError) firstError = e;
    }
  }
  if (gCoreModule == this) gCoreModule = nullptr;
  if (firstError) throw *firstError;
}

KvRxModule* kvdbCoreModuleEntry(const KvString& name) {
  return KvRxStaticModule<KvDbCoreModule>::entry(name);
}

KvDbCoreModule* kvdbCoreModule() { return gCoreModule; }

KvDbDwgClassMap* kvdbDwgClassMap() { return gDwgClassMap; }

KvRxClass* kvdbBuiltinClass(uint16_t number) {
  if (number >= KvDbDwgClassMap::kEntryCount) throw KvError(eInvalidInput);
  return gDwgClassMap ? gDwgClassMap->builtinClass(number) : nullptr;
}
