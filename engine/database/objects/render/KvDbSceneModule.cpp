#include "KvDbSceneModule.h"

#include <exception>
#include <utility>

#include "KvDbBackground.h"
#include "KvDbCoreModule.h"
#include "KvDbLight.h"
#include "KvDbMotionPath.h"
#include "KvDbRenderEnvironment.h"
#include "KvDbRenderSettings.h"
#include "KvDbSun.h"
#include "KvError.h"
#include "KvGiModuleName.h"

namespace {

// The order of registration: parents before the classes derived from them.
constexpr KvRxClassRegistration kClasses[] = {
    kvrxRegistrationOf<KvDbSun>(),
    kvrxRegistrationOf<KvDbLight>(),
    kvrxRegistrationOf<KvDbLightList>(),
    kvrxRegistrationOf<KvDbBackground>(),
    kvrxRegistrationOf<KvDbSolidBackground>(),
    kvrxRegistrationOf<KvDbGradientBackground>(),
    kvrxRegistrationOf<KvDbImageBackground>(),
    kvrxRegistrationOf<KvDbGroundPlaneBackground>(),
    kvrxRegistrationOf<KvDbSkyBackground>(),
    kvrxRegistrationOf<KvDbIBLBackground>(),
    kvrxRegistrationOf<KvDbRenderSettings>(),
    kvrxRegistrationOf<KvDbMentalRayRenderSettings>(),
    kvrxRegistrationOf<KvDbRapidRTRenderSettings>(),
    kvrxRegistrationOf<KvDbRenderEnvironment>(),
    kvrxRegistrationOf<KvDbRenderGlobal>(),
    kvrxRegistrationOf<KvDbRenderEntry>(),
    kvrxRegistrationOf<KvDbNamedPath>(),
    kvrxRegistrationOf<KvDbCurvePath>(),
    kvrxRegistrationOf<KvDbPointPath>(),
    kvrxRegistrationOf<KvDbMotionPath>(),
};

// The order of removal: the abstract named path leaves before the paths derived from it, which
// the class dictionary allows because removal goes by name.
constexpr void (*kRemovals[])() = {
    KvDbNamedPath::unregisterClass,
    KvDbCurvePath::unregisterClass,
    KvDbPointPath::unregisterClass,
    KvDbMotionPath::unregisterClass,
    KvDbRenderEntry::unregisterClass,
    KvDbRenderGlobal::unregisterClass,
    KvDbRenderEnvironment::unregisterClass,
    KvDbRapidRTRenderSettings::unregisterClass,
    KvDbMentalRayRenderSettings::unregisterClass,
    KvDbRenderSettings::unregisterClass,
    KvDbIBLBackground::unregisterClass,
    KvDbSkyBackground::unregisterClass,
    KvDbGroundPlaneBackground::unregisterClass,
    KvDbImageBackground::unregisterClass,
    KvDbGradientBackground::unregisterClass,
    KvDbSolidBackground::unregisterClass,
    KvDbBackground::unregisterClass,
    KvDbLightList::unregisterClass,
    KvDbLight::unregisterClass,
    KvDbSun::unregisterClass,
};

}  // namespace

SCENEOEModule::SCENEOEModule() = default;

SCENEOEModule::~SCENEOEModule() = default;

void SCENEOEModule::onLoad() {
  // The object and entity bases the classes derive from live in the core, which stays loaded
  // with them.
  KvRxModuleSteps core;
  core.acquireModule(kvdbCoreModuleName, kvdbCoreModuleEntry);
  // The graphics interface module by name, as the core holds it: absent when the host does not
  // list it.
  KvRxModuleSteps graphics;
  try {
    graphics.acquireListedModule(kKvGiModuleName);
  } catch (...) {
    core.abandon();
    throw;
  }
  size_t registered = 0;
  try {
    for (const KvRxClassRegistration& c : kClasses) {
      c.registerClass();
      ++registered;
    }
  } catch (...) {
    while (registered > 0)
      kClasses[--registered].unregisterClass();
    graphics.abandon();
    core.abandon();
    throw;
  }
  graphicsHold_ = std::move(graphics);
  coreHold_ = std::move(core);
  loaded_ = true;
}

void SCENEOEModule::onUnload() {
  if (!loaded_) throw KvError(eNotInitializedYet);
  loaded_ = false;
  std::exception_ptr first;
  try {
    std::exchange(graphicsHold_, {}).unwind();
  } catch (...) {
    first = std::current_exception();
  }
  for (void (*remove)() : kRemovals) {
    try {
      remove();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  try {
    std::exchange(coreHold_, {}).unwind();
  } catch (...) {
    if (!first) first = std::current_exception();
  }
  if (first) std::rethrow_exception(first);
}

KvRxModule* kvdbSceneModuleEntry(const KvString& name) {
  return KvRxStaticModule<SCENEOEModule>::entry(name);
}
