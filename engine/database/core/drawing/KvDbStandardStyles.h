// The standard materials and visual styles of a drawing. Their classes belong to the objects
// module, which registers the runtime class "KvDbStandardStyleMaker" whose instances do the
// work; while no module registers it, a drawing gets neither.
#ifndef KV_DB_STANDARD_STYLES_H
#define KV_DB_STANDARD_STYLES_H

#include "KvDbObjectId.h"
#include "KvRxObject.h"

class KvDbDatabase;

class KvDbStandardStyleMaker : public KvRxObject {
 public:
  // A new drawing's "ACAD_MATERIAL" with its three materials and CMATERIAL naming "ByLayer".
  virtual void createStandardMaterials(KvDbDatabase* database) = 0;
  // After a load: the missing standard materials (and a null CMATERIAL) are supplied.
  virtual void ensureStandardMaterials(KvDbDatabase* database) = 0;
  // "ACAD_VISUALSTYLE" with every standard style, missing ones created.
  virtual void createDefaultVisualStyles(KvDbDatabase* database) = 0;
};

// The maker, or null while no module registers one.
KvSmartPtr<KvDbStandardStyleMaker> kvdbStandardStyleMaker();

// What every read of a drawing runs once its objects are converted: the standard materials,
// then the standard visual styles. Does nothing without the objects module.
void kvdbEnsureStandardStyles(KvDbDatabase* database);

// The entry of that name in "ACAD_VISUALSTYLE"; null when the dictionary or the entry is
// missing. createDictionary makes the dictionary with the standard styles when there is none.
KvDbObjectId kvdbVisualStyleNamed(KvDbDatabase* database, const KvString& name,
                                  bool createDictionary);

#endif  // KV_DB_STANDARD_STYLES_H
