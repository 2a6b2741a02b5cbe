#include "KvMdBrepModelerModule.h"

#include "KvError.h"
#include "KvMdAttrib.h"
#include "KvMdAttribs.h"

namespace {

using ClassStep = void (*)();

// Registration order: the base first, since every other class names it as its parent.
constexpr ClassStep kRegistrations[] = {
    &KvMdAttrib::registerClass,
    &KvMdUnknownAttrib::registerClass,
    &KvMdBxAttrib::registerClass,
    &KvMdBxAttribBodyBoolean::registerClass,
    &KvMdAcisColorAttrib::registerClass,
    &KvMdAcisMaterialAttrib::registerClass,
    &KvMdAuxillarySeamEdgeAttrib::registerClass,
};

// The same classes, last registered first: the base leaves only when none of its subclasses is
// left pointing at it.
constexpr ClassStep kUnregistrations[] = {
    &KvMdAuxillarySeamEdgeAttrib::unregisterClass,
    &KvMdAcisMaterialAttrib::unregisterClass,
    &KvMdAcisColorAttrib::unregisterClass,
    &KvMdBxAttribBodyBoolean::unregisterClass,
    &KvMdBxAttrib::unregisterClass,
    &KvMdUnknownAttrib::unregisterClass,
    &KvMdAttrib::unregisterClass,
};

static_assert(sizeof(kRegistrations) == sizeof(kUnregistrations));

// The loaded module object, null while the modeller is not loaded. Only the load and unload of
// the "ModelerGeometry" module use it, on the thread that loads or unloads that module.
KvRxModule* gLoaded = nullptr;

}  // namespace

const KvChar* const kvmdBrepModelerModuleName = u"KvBrepModeler.dll";

KvRxModule* KvMdBrepModelerModule::entry(const KvString& name) { return createModuleObject(name); }

KvRxModule* KvMdBrepModelerModule::createModuleObject(const KvString& name) {
  return KvRxStaticModule<KvMdBrepModelerModule>::entry(name);
}

void KvMdBrepModelerModule::onLoad() {
  size_t done = 0;
  try {
    for (const ClassStep step : kRegistrations) {
      step();
      ++done;
    }
  } catch (...) {
    // A refused load leaves none of its classes behind: the ones registered go again, last first.
    const size_t count = sizeof(kUnregistrations) / sizeof(kUnregistrations[0]);
    for (size_t i = count - done; i < count; ++i) {
      try {
        kUnregistrations[i]();
      } catch (const KvError&) {
      }
    }
    throw;
  }
}

void KvMdBrepModelerModule::onUnload() {
  for (const ClassStep step : kUnregistrations)
    step();
}

void kvmdLoadBrepModelerModule() {
  KvRxModule* module = gLoaded;
  if (!module) {
    module =
        kvrxLoadModuleOrEntry(KvString(kvmdBrepModelerModuleName), &KvMdBrepModelerModule::entry);
    if (!module) throw KvError(eNotInitializedYet);
    gLoaded = module;
  }
  module->addReference();
}

void kvmdUnloadBrepModelerModule() {
  KvRxModule* module = gLoaded;
  if (!module) throw KvError(eNotInitializedYet);
  module->release();
  if (module->referenceCount() > 0) return;
  gLoaded = nullptr;
  if (KvRxDynamicLinker* linker = kvrxDynamicLinker())
    linker->closeModule(KvString(kvmdBrepModelerModuleName));
}
