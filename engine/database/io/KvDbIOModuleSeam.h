// For tests: the two things the I/O module's read and save reach through one seam, so that a test
// can put scripted loaders, writers and a scripted header conversion in their place while a
// KvDbIOModuleSeamOverride lives. The module's own answers are the classes the release table
// names and kvdbConvertHeaderForVersion; nothing but the module and its tests includes this.
#ifndef KV_DB_IOMODULE_SEAM_H
#define KV_DB_IOMODULE_SEAM_H

#include <cstdint>

#include "KvDbDwgReleases.h"

class KvDbDatabase;
class KvRxClass;

struct KvDbIOModuleSeam {
  // The registered class that creates the controller a row of the release table names; null
  // while none is registered.
  KvRxClass* (*classOf)(KvDbControllerClass rowClass);
  // The header round trip after a load (afterLoad: the version is 33 and fileType the type read)
  // and before a save (the target version and file type).
  void (*convertHeader)(KvDbDatabase* database, int32_t version, int32_t fileType,
                        bool afterLoad);
};

// The seam the module uses now: its own, or the innermost override's.
const KvDbIOModuleSeam& kvdbIOModuleSeam();

// Puts a seam in place for its lifetime; a null member keeps the module's own. Overrides nest
// and end in the reverse order; the module is not to be used on other threads meanwhile.
class KvDbIOModuleSeamOverride {
 public:
  explicit KvDbIOModuleSeamOverride(const KvDbIOModuleSeam& seam);
  ~KvDbIOModuleSeamOverride();
  KvDbIOModuleSeamOverride(const KvDbIOModuleSeamOverride&) = delete;
  KvDbIOModuleSeamOverride& operator=(const KvDbIOModuleSeamOverride&) = delete;

 private:
  KvDbIOModuleSeam seam_;
  const KvDbIOModuleSeam* previous_;
};

#endif  // KV_DB_IOMODULE_SEAM_H
