// The scene module ("SCENEOE"): the database classes of rendering and animation. Loading it
// takes a reference on the graphics-interface module (when the host lists it) and registers its
// twenty classes in a fixed order: the sun, the light and the light list, the backgrounds (their
// abstract base first), the render settings, the render environment, global object and entry,
// and the paths (the named path before the curve and point paths, then the motion path).
// Unloading gives the reference back first and removes the classes, the abstract named path
// before the paths derived from it, then the rest in the reverse of their registration.
#ifndef KV_DB_SCENE_MODULE_H
#define KV_DB_SCENE_MODULE_H

#include "KvRxDynamicLinker.h"
#include "KvRxModuleSteps.h"
#include "KvString.h"

inline constexpr const KvChar* kvdbSceneModuleName = u"SCENEOE";

class SCENEOEModule : public KvRxModule {
 public:
  SCENEOEModule();
  ~SCENEOEModule() override;

  // Loading twice without unloading fails at the first class; a load that fails undoes what it
  // did before the failure.
  void onLoad() override;
  // Goes on past a step that fails and raises that step's error at the end; eNotInitializedYet
  // when the module is not loaded.
  void onUnload() override;

 private:
  // Keep the database core, and the graphics interface module when the host lists it, loaded
  // while the module is.
  KvRxModuleSteps coreHold_;
  KvRxModuleSteps graphicsHold_;
  bool loaded_ = false;
};

// The entry function of the module table.
KvRxModule* kvdbSceneModuleEntry(const KvString& name);

#endif  // KV_DB_SCENE_MODULE_H
