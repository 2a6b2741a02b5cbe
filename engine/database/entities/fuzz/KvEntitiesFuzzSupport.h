// What the entity library's fuzz targets share: the engine started once for the whole fuzzing
// process with the core, objects and entities modules, and a filer controller that loads nothing
// on demand.
#pragma once

#include <cstdint>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbFilerController.h"
#include "KvDbObjectsModule.h"
#include "KvGiClasses.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

class KvFuzzFilerController : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
};

// The one drawing of the process; with its default contents it has the tables, so that names
// and linetype indexes resolve.
template <bool kDefaultContents = false>
KvDbDatabase* kvFuzzDrawing() {
  static KvQuietSystemServices services;
  static const KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {nullptr, nullptr},
  };
  static const KvSmartPtr<KvDbDatabase> database = [] {
    kvgiInstallClassRegistration();
    kvrxSetStaticModuleTable(kModules);
    kvrxStartRuntime(&services);
    kvrxLoadModuleByName(KvString(kvdbObjectsModuleName));
    kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName));
    kvdbRegisterDxfFilerClasses();
    KvSmartPtr<KvDbDatabase> made =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    if (kDefaultContents) made->createDefaultObjects(0);
    return made;
  }();
  return database.get();
}
