#include "KvDbRootModule.h"

#include <utility>

#include "KvAbstractViewAttachment.h"
#include "KvAbstractViewPeForGsView.h"
#include "KvDbBaseUnitsFormatter.h"
#include "KvDbFontServices.h"
#include "KvDbHyperlink.h"
#include "KvDbTextIterator.h"
#include "KvDbTextIteratorService.h"
#include "KvError.h"
#include "KvFontMapper.h"
#include "KvFontTable.h"
#include "KvGeHeapPool.h"
#include "KvGiClasses.h"
#include "KvGiDefaultContext.h"
#include "KvGiTextMeasurer.h"
#include "KvOleItemHandler.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvShxFont.h"
#include "KvTrueTypeFontWin.h"

namespace {

constexpr KvRxClassRegistration kFontClasses[] = {
    kvrxRegistrationOf<KvShxFont>(),          kvrxRegistrationOf<KvShxBigFont>(),
    kvrxRegistrationOf<KvTrueTypeFontBase>(), kvrxRegistrationOf<KvTrueTypeFont>(),
    kvrxRegistrationOf<KvTrueTypeEngine>(),   kvrxRegistrationOf<KvTrueTypeFontWin>(),
    kvrxRegistrationOf<KvTrueTypeEngineWin>(),
};
constexpr KvRxClassRegistration kServiceClasses[] = {
    kvrxRegistrationOf<KvGiDefaultContext>(),
    kvrxRegistrationOf<KvDbFontServices>(),
};
constexpr KvRxClassRegistration kHyperlinkClasses[] = {
    kvrxRegistrationOf<KvDbEntityHyperlinkPE>(),
};
constexpr KvRxClassRegistration kOleClasses[] = {
    kvrxRegistrationOf<KvOleItemHandler>(),
    kvrxRegistrationOf<KvOleItemHandlerBase>(),
    kvrxRegistrationOf<KvOleItemInitStream>(),
};
// The geometry alternative that self-painting drawables (embedded objects) may offer.
constexpr KvRxClassRegistration kSelfDrawClasses[] = {
    kvrxRegistrationOf<KvGiSelfGiDrawablePE>(),
};
constexpr KvRxClassRegistration kUnitsClasses[] = {
    kvrxRegistrationOf<KvDbBaseUnitsFormatter>(),
};

// Puts the object into the root dictionary under the name until the module ends.
void storeService(KvRxModuleSteps& undo, const KvChar* name, KvRxObject* object) {
  KvRxDictionary* root = kvrxRootDictionary();
  if (!root) return;
  root->store(KvString(name), object);
  undo.add([name] {
    if (KvRxDictionary* dictionary = kvrxRootDictionary()) dictionary->removeByKey(KvString(name));
  });
}

}  // namespace

void KvDbRootModuleObject::onLoad() {
  if (loaded_) kvThrowError(eExtendedError);
  KvRxModuleSteps undo;
  try {
    // The font classes, the TrueType engine, the font table and services, the default drawing
    // context, the base protocol extensions and the hyperlink, OLE and units classes join here,
    // in that order, as their libraries provide them; each registration adds its removal step.
    undo.registerClasses(kFontClasses);
    storeService(undo, kvTrueTypeEngineName, kvTrueTypeEngine());
    kvFontTableInstance();
    undo.add([] { kvFontTableRelease(); });
    undo.registerClasses(kServiceClasses);
    const KvRxObjectPtr services = KvDbFontServices::staticClass()->newInstance();
    if (!KvDbFontServices::cast(services.get())) kvThrowError(eNotThatKindOfClass);
    storeService(undo, u"KvDbFontServices", services.get());
    undo.registerClasses(kOleClasses);
    undo.registerClasses(kSelfDrawClasses);
    // Graphics-system views answer the view protocol while the database core has it registered:
    // now when it has, else when the core registers it.
    kvdbSetAbstractViewAttachment(kvdbAttachAbstractViewForGsView);
    undo.add([] {
      kvdbAttachAbstractViewForGsView(false);
      kvdbSetAbstractViewAttachment(nullptr);
    });
    kvdbAttachAbstractViewForGsView(true);
    undo.registerClasses(kHyperlinkClasses);
    undo.registerClasses(kUnitsClasses);
    if (kvrxServiceDictionary()) {
      kvdbProvideRootTextIteratorMaker();
      undo.add(kvdbWithdrawTextIteratorMaker);
      kvdbProvideFontTextMeasurer();
      undo.add(kvdbWithdrawFontTextMeasurer);
    }
  } catch (...) {
    undo.abandon();
    throw;
  }
  unloadSteps_ = std::move(undo);
  loaded_ = true;
}

void KvDbRootModuleObject::onUnload() {
  if (!loaded_) kvThrowError(eNotInitializedYet);
  loaded_ = false;
  // No value-type descriptors of geometry, colour or rendering types are kept by this module:
  // nothing in the system ever creates one, so an end has none to remove from the dictionary.
  std::exchange(unloadSteps_, {}).unwind();
  // The next start reads the font map again and reports substitutions again.
  kvFontMapperRelease();
  kvFontWarningsClear();
  // The geometry pools keep every released node for reuse while geometry work may run; once the
  // database services are gone nothing draws from them, so their free lists go back to the system.
  KvGeHeapPool::purgeAll();
}

KvRxModule* kvDbRootModuleEntry(const KvString& name) {
  return KvRxStaticModule<KvDbRootModuleObject>::entry(name);
}

KvRxModule* kvDbRootModuleAcquire() {
  KvRxModule* module = kvrxLoadModuleOrEntry(KvString(kvDbRootModuleName), kvDbRootModuleEntry);
  if (!module) kvThrowError(eLoadFailed);
  module->addReference();
  return module;
}

void kvDbRootModuleRelease() {
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (!linker) kvThrowError(eNotInitializedYet);
  const KvString name(kvDbRootModuleName);
  int32_t left = 0;
  {
    // The pointer found holds a reference of its own besides the acquisitions.
    const KvSmartPtr<KvRxModule> module = linker->findModule(name);
    if (!module || module->referenceCount() <= 1) kvThrowError(eNotInitializedYet);
    module->release();
    left = module->referenceCount() - 1;
  }
  if (left == 0) linker->closeModule(name);
}

KvDbRootModuleObject* kvDbRootModule() {
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (!linker) return nullptr;
  const KvSmartPtr<KvRxModule> module = linker->findModule(KvString(kvDbRootModuleName));
  return dynamic_cast<KvDbRootModuleObject*>(module.get());
}
