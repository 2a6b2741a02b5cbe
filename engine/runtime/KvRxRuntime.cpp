#include "KvRxRuntime.h"

#include "KvCodePageTable.h"
#include "KvCryptoServices.h"
#include "KvDoubleConversion.h"
#include "KvEdCommandStack.h"
#include "KvError.h"
#include "KvFlatMemStream.h"
#include "KvMemoryStream.h"
#include "KvRuntimeInterfaces.h"
#include "KvUnitsFormatter.h"
#include "KvRxDictionary.h"
#include "KvRxVariant.h"
#include "KvRxDynamicLinker.h"
#include "KvRxPropertySystem.h"
#include "KvRxProtocolReactor.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"
#include "KvThreadRegistry.h"

namespace {

void (*gRegisterGraphicsClasses)() = nullptr;
void (*gUnregisterGraphicsClasses)() = nullptr;
KvString gFontServicesName;

const KvString kClassDictionary(u"ClassDictionary");
const KvString kServiceDictionary(u"ServiceDictionary");
const KvString kRegisteredCommands(u"KVRX_REGISTERED_COMMANDS");
const KvString kCryptoServices(u"KvCryptoServices");
const KvString kProtocolReactorManager(kvrxProtocolReactorManagerService);

// The editor classes, parents first.
constexpr void (*kEditorRegistrations[])() = {
    KvEdCommandContext::registerClass,      KvEdCommand::registerClass,
    KvEdCommandStackReactor::registerClass, GroupHolder::registerClass,
    KvEdCommandStack::registerClass,        KvEdUserIO::registerClass,
    KvEdBaseUserIO::registerClass,          KvEdInputTracker::registerClass,
    KvEdIntegerTracker::registerClass,      KvEdRealTracker::registerClass,
    KvEdStringTracker::registerClass,       KvEdPointTracker::registerClass,
    KvEdPointDefTracker::registerClass,     KvEdColorTracker::registerClass,
    KvSSetTracker::registerClass,
};
constexpr void (*kEditorUnregistrations[])() = {
    KvEdCommandContext::unregisterClass,
    KvEdCommand::unregisterClass,
    KvEdCommandStackReactor::unregisterClass,
    GroupHolder::unregisterClass,
    KvEdCommandStack::unregisterClass,
    KvSSetTracker::unregisterClass,
    KvEdIntegerTracker::unregisterClass,
    KvEdRealTracker::unregisterClass,
    KvEdStringTracker::unregisterClass,
    KvEdPointTracker::unregisterClass,
    KvEdPointDefTracker::unregisterClass,
    KvEdColorTracker::unregisterClass,
    KvEdInputTracker::unregisterClass,
    KvEdBaseUserIO::unregisterClass,
    KvEdUserIO::unregisterClass,
};

// The interface classes of the engine's subsystems that the runtime registers itself, parents
// first; the graphics interface's own classes follow through its registration.
constexpr void (*kInterfaceRegistrations[])() = {
    KvGiLayerOverrides::registerClass,
    KvGiAuxiliaryData::registerClass,
    KvGiDrawableSelectPE::registerClass,
    KvGsDevice::registerClass,
    KvGsView::registerClass,
    KvGsModel::registerClass,
    KvGsCache::registerClass,
    KvStreamBuf::registerClass,
    KvMemoryStream::registerClass,
    KvFlatMemStream::registerClass,
    KvFont::registerClass,
    KvGsLight::registerClass,
    KvGsModule::registerClass,
    KvPsPlotStyleServices::registerClass,
    KvPsPlotStyleTable::registerClass,
    KvPsPlotStyle::registerClass,
    KvEdLispEngineReactor::registerClass,
    KvEdLispEngine::registerClass,
    KvEdLispModule::registerClass,
};
constexpr void (*kInterfaceUnregistrations[])() = {
    KvGiAuxiliaryData::unregisterClass,
    KvGiLayerOverrides::unregisterClass,
    KvGiDrawableSelectPE::unregisterClass,
    KvGsDevice::unregisterClass,
    KvGsView::unregisterClass,
    KvGsCache::unregisterClass,
    KvGsModel::unregisterClass,
    KvStreamBuf::unregisterClass,
    KvMemoryStream::unregisterClass,
    KvFlatMemStream::unregisterClass,
    KvFont::unregisterClass,
    KvGsLight::unregisterClass,
    KvGsModule::unregisterClass,
    KvPsPlotStyleServices::unregisterClass,
    KvPsPlotStyleTable::unregisterClass,
    KvPsPlotStyle::unregisterClass,
    KvEdLispEngineReactor::unregisterClass,
    KvEdLispEngine::unregisterClass,
    KvEdLispModule::unregisterClass,
};

constexpr void (*kServiceRegistrations[])() = {
    KvRxRasterServices::registerClass,    KvRxPdfToRasterServices::registerClass,
    KvPdf2ImageConverter::registerClass,  KvRxOverrule::registerClass,
    KvRxThreadPoolService::registerClass, KvSelectionSetIterator::registerClass,
    KvSelectionSet::registerClass,        KvFontServices::registerClass,
    KvUnitsFormatter::registerClass,      KvDbSelectionMethod::registerClass,
    KvDbVisualSelection::registerClass,
};
constexpr void (*kServiceUnregistrations[])() = {
    KvDbVisualSelection::unregisterClass,
    KvDbSelectionMethod::unregisterClass,
    KvUnitsFormatter::unregisterClass,
    KvFontServices::unregisterClass,
    KvSelectionSet::unregisterClass,
    KvSelectionSetIterator::unregisterClass,
    KvRxOverrule::unregisterClass,
    KvRxThreadPoolService::unregisterClass,
    KvRxRasterServices::unregisterClass,
    KvPdf2ImageConverter::unregisterClass,
    KvRxPdfToRasterServices::unregisterClass,
};

template <size_t N>
void runAll(void (*const (&steps)[N])()) {
  for (auto step : steps)
    step();
}

}  // namespace

void kvrxSetGraphicsClassRegistration(void (*registerClasses)(), void (*unregisterClasses)()) {
  gRegisterGraphicsClasses = registerClasses;
  gUnregisterGraphicsClasses = unregisterClasses;
}

KvString kvrxFontServicesName() { return gFontServicesName; }

bool kvrxStartRuntime(KvRxSystemServices* services) {
  if (KvRxDynamicLinker* root = kvrxDynamicLinker()) {
    root->addReference();
    return false;
  }
  kvrxInitCodePages();
  kvrxCheckPowersOfFive();
  kvrxSetClassDictionaryCache(nullptr);
  gFontServicesName = KvString(u"KvDbFontServices");

  // These classes exist before the class dictionary does: they are reached through their
  // static slots only.
  KvRxClass::registerClass();
  KvRxIterator::registerClass();
  KvRxDictionaryIterator::registerClass();
  KvRxDictionary::registerClass();
  KvRxVariant::registerClass();
  KvRxModule::registerClass();
  KvRxDLinkerReactor::registerClass();
  KvRxDynamicLinker::registerClass();

  KvSmartPtr<KvRxDynamicLinker> linker = kvrxCreateDynamicLinker(services);
  kvrxSetDynamicLinker(linker.detach());  // the root keeps the start-up's reference
  KvRxDictionary* root = kvrxRootDictionary();
  KvRxDictionaryPtr classes = kvrxCreateCaseInsensitiveDictionary();
  root->store(kClassDictionary, classes.get());
  root->store(kServiceDictionary, kvrxCreateCaseInsensitiveDictionary().get());
  kvrxSetClassDictionaryCache(classes.get());
  KvRxDictionaryPtr serviceDictionary = kvrxServiceDictionary();

  KvCryptoServices::registerClass();
  KvCryptoServicesWinImpl::registerClass();
  serviceDictionary->store(kCryptoServices, KvCryptoServicesWinImpl::staticClass());

  runAll(kEditorRegistrations);
  if (!KvEdCommandStack::staticClass()) throw KvError(eNotInitializedYet);
  root->store(kRegisteredCommands, KvEdCommandStack::staticClass()->newInstance().get());

  runAll(kInterfaceRegistrations);
  kvrxRegisterProtocolReactorClasses();
  serviceDictionary->store(
      kProtocolReactorManager,
      KvRxObjectImpl<KvRxProtocolReactorManagerFactoryImpl>::createObject().get());
  runAll(kServiceRegistrations);
  if (gRegisterGraphicsClasses) gRegisterGraphicsClasses();

  kvrxInitPropertySystem();
  return true;
}

void kvrxStopRuntime() {
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (!linker) throw KvError(eNotInitializedYet);
  if (linker->referenceCount() != 1) {
    linker->release();
    return;
  }
  kvrxClearOverruleChains();
  if (!linker->closeUnusedModules())
    throw KvError(KvString(u"Can't unload locked modules\n") + kvrxLockedModulesText());

  kvrxUninitPropertySystem();
  if (gUnregisterGraphicsClasses) gUnregisterGraphicsClasses();
  runAll(kServiceUnregistrations);
  KvRxDictionary* root = kvrxRootDictionary();
  KvRxDictionaryPtr serviceDictionary = kvrxServiceDictionary();
  serviceDictionary->removeByKey(kProtocolReactorManager);
  kvrxUnregisterProtocolReactorClasses();
  root->removeByKey(kRegisteredCommands);
  runAll(kEditorUnregistrations);
  runAll(kInterfaceUnregistrations);
  serviceDictionary->removeByKey(kCryptoServices);
  KvCryptoServicesWinImpl::unregisterClass();
  KvCryptoServices::unregisterClass();

  kvrxSetClassDictionaryCache(nullptr);
  serviceDictionary = nullptr;
  root->removeByKey(kServiceDictionary);
  root->removeByKey(kClassDictionary);
  kvrxSetDynamicLinker(nullptr);
  linker->release();

  KvRxModule::unregisterClass();
  KvRxDLinkerReactor::unregisterClass();
  KvRxDynamicLinker::unregisterClass();
  KvRxVariant::unregisterClass();
  KvRxDictionary::unregisterClass();
  KvRxDictionaryIterator::unregisterClass();
  KvRxIterator::unregisterClass();
  KvRxClass::unregisterClass();
  gFontServicesName.clear();
  kvrxReleaseCodePages();
  kvrxActiveThreads().freeThreadMap();
}
