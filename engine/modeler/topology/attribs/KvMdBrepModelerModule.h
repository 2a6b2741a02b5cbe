#ifndef KV_MD_BREP_MODELER_MODULE_H
#define KV_MD_BREP_MODELER_MODULE_H

// The modeller as a runtime module of its own, "KvBrepModeler.dll", although it is linked into
// the program: its module object comes from its entry function, not from a file. Loading it
// registers the seven attribute classes, which the modeller creates by name; unloading removes
// them. The "ModelerGeometry" module loads it first in its own load and releases it last in its
// own unload; the module counts its users, so that loads and releases nest.

#include "KvRxDynamicLinker.h"
#include "KvString.h"

class KvMdBrepModelerModule : public KvRxModule {
 public:
  // The entry function: a new module object under that name with reference count 0. It neither
  // registers nor loads anything; the runtime does that when it adopts the object.
  static KvRxModule* entry(const KvString& name);
  static KvRxModule* createModuleObject(const KvString& name);

  // Registers the attribute classes, the base class first; a class registered already raises
  // eExtendedError.
  void onLoad() override;
  // Removes them in the reverse order, so that no subclass outlives the class it names as its
  // parent; a class not registered raises eNotInitializedYet.
  void onUnload() override;
};

// The name the modeller is loaded under.
extern const KvChar* const kvmdBrepModelerModuleName;

// Makes sure the modeller is loaded and adds one reference to it. A failed load raises
// eNotInitializedYet; an error of the module's own load reaches the caller. Either way the
// modeller stays unloaded.
void kvmdLoadBrepModelerModule();
// Releases one reference and unloads the modeller when none is left; raises eNotInitializedYet
// while it is not loaded.
void kvmdUnloadBrepModelerModule();

#endif  // KV_MD_BREP_MODELER_MODULE_H
