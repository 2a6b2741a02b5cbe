// The graphics-system module "VZ_Gs.dll": loading it registers the graphics system's classes,
// attaches the filer-creator and transient-manager extensions, resolves the database bridge,
// looks up the thread pool and creates the cache redirection manager; unloading undoes exactly
// what the load did, in reverse order. Vectorization modules acquire it through
// KvGsBaseModule. Load and unload run on one thread.
#ifndef KV_GS_MODULE_H
#define KV_GS_MODULE_H

#include <cstdint>
#include <map>
#include <mutex>

#include "KvGsBaseVectorizeDevice.h"
#include "KvGsInterfaces.h"
#include "KvGsMtServices.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDynamicLinker.h"
#include "KvString.h"

inline constexpr const KvChar* kKvGsModuleName = u"VZ_Gs.dll";

class KvGsModuleObject : public KvRxModule {
 public:
  // A load that fails part way undoes what it did before the error goes on, so that the next
  // load starts from nothing.
  void onLoad() override;
  void onUnload() override;
};

// The loader's entry: a new module object under the name, with no references.
KvRxModule* kvgsCreateGsModuleObject(const KvString& name);
// Loads the module on first use and adds one reference.
void kvgsAcquireGsModule();
// Gives one reference back; the last one unloads the module. eNotInitializedYet without an
// acquire.
void kvgsReleaseGsModule();
// The loaded module, or null.
KvGsModuleObject* kvgsGsModule();

// The traits implementation classes are registered by their own library (kvgsRegisterTraitsClasses
// and its removal, unless replaced here), in two groups: the load calls the registration of the
// view group after the module's view and extents classes and that of the render group after its
// culling volumes; the unload (or a failed load) calls the removal of each group, which passes
// over classes that are not registered. Null functions leave them out.
enum class KvGsTraitsClassGroup;  // KvGsTraitsClasses.h
using KvGsClassesFunction = void (*)(KvGsTraitsClassGroup group);
void kvgsSetTraitsClassRegistration(KvGsClassesFunction registerClasses,
                                    KvGsClassesFunction unregisterClasses);

// The names of the classes the module registers itself, in the order it registers them (the
// traits classes are not among them).
int32_t kvgsModuleClassCount();
const KvChar* kvgsModuleClassName(int32_t index);

// The filer creator and the transient-manager extension object the module attaches.
KvRxObject* kvgsModuleFilerCreator();
KvRxObject* kvgsModuleTransientManagerPE();
// The thread-pool service found at load and the two objects taken from it: KvGsMtServices.h.

// The entity nodes' shared metafiles by key, with the lock that guards them; null while the
// module is not loaded.
struct KvGsSharedMetafileMap {
  std::recursive_mutex lock;
  std::map<uint64_t, KvRxObjectPtr> metafiles;
};
KvGsSharedMetafileMap* kvgsSharedMetafileMap();

// The first protocol extension for the extension class on the object's class or one of its
// parents, below the root class; null when there is none or either is null.
KvRxObjectPtr kvgsFindExtension(const KvRxObject* object, const KvRxClass* extensionClass);

// The database's protocol-extension classes, found by name so that the graphics system links
// nothing of the database. A class the class dictionary does not hold leaves its entry
// unresolved, which is no error; every accessor of such an entry answers null.
struct KvGsDbBridgeEntry {
  KvSmartPtr<KvRxClass> classObject;
  const KvChar* className;
  bool resolved;
};
inline constexpr int32_t kvgsDbBridgeSize = 13;
KvGsDbBridgeEntry* kvgsDbBridge();
// Once per module load: nothing when entry 0 is resolved already. A dictionary entry that is no
// class raises NotThatKindOfClass.
void kvgsResolveDbBridge();
void kvgsClearDbBridge();

KvRxObjectPtr kvgsDatabasePE(const KvRxObject* object);
KvRxObjectPtr kvgsLayoutPE(const KvRxObject* object);
KvRxObjectPtr kvgsAbstractViewPE(const KvRxObject* object);
KvRxObjectPtr kvgsBlockPE(const KvRxObject* object);
KvRxObjectPtr kvgsBlockRefPE(const KvRxObject* object);
KvRxObjectPtr kvgsLongTransactionPE(const KvRxObject* object);
KvRxObjectPtr kvgsAnnotationScalePE(const KvRxObject* object);
// The classes of entries 3, 8 and 9, or null.
KvRxClass* kvgsVisualStylePEClass();
KvRxClass* kvgsSortEntsPEClass();
KvRxClass* kvgsLongTransactionPEClass();

// The base of vectorization modules: loading one acquires the graphics-system module, unloading
// it gives it back.
class KvGsBaseModule : public KvGsModule {
  KV_RX_DECLARE_MEMBERS(KvGsBaseModule)

 public:
  void onLoad() override;
  void onUnload() override;

  // A device of the module's screen or bitmap kind, holding the module; null when the module
  // makes no device of that kind.
  KvSmartPtr<KvGsDevice> createDevice();
  KvSmartPtr<KvGsDevice> createBitmapDevice() override;

 protected:
  virtual KvSmartPtr<KvGsBaseVectorizeDevice> createScreenDeviceImpl() = 0;
  // None by default.
  virtual KvSmartPtr<KvGsBaseVectorizeDevice> createBitmapDeviceImpl() { return {}; }

 private:
  KvSmartPtr<KvGsDevice> adopt(KvSmartPtr<KvGsBaseVectorizeDevice> device);
};

#endif  // KV_GS_MODULE_H
