// The database root module: the services of fonts, text, drawing contexts and base protocol
// extensions that the database modules share. The core module acquires it when it starts and
// releases it when it ends; it is loaded while any acquisition holds it.
#ifndef KV_DB_ROOT_MODULE_H
#define KV_DB_ROOT_MODULE_H

#include "KvDbCoreModule.h"
#include "KvFontTable.h"
#include "KvRxDynamicLinker.h"
#include "KvRxModuleSteps.h"
#include "KvString.h"

class KvDbRootModuleObject : public KvRxModule {
 public:
  // Registers the root services in their fixed order; a second start without an end raises
  // eExtendedError. onUnload removes them in the reverse order (eNotInitializedYet without a
  // start).
  void onLoad() override;
  void onUnload() override;

  // The process's shared fonts, from the start to the end of the module; null outside.
  KvFontTable* fontTable() const { return kvFontTableGlobal(); }

 private:
  bool loaded_ = false;
  KvRxModuleSteps unloadSteps_;
};

KvRxModule* kvDbRootModuleEntry(const KvString& name);

// Loads the module when none is loaded (from the static module table, else through its entry)
// and returns it with one more reference, which kvDbRootModuleRelease gives back.
KvRxModule* kvDbRootModuleAcquire();
// Gives back one reference; the last one unloads the module through the dynamic linker.
// eNotInitializedYet when no root module is loaded.
void kvDbRootModuleRelease();
// The loaded root module, or null.
KvDbRootModuleObject* kvDbRootModule();

#endif  // KV_DB_ROOT_MODULE_H
