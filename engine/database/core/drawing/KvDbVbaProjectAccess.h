// The bytes of a drawing's VBA project for the DWG writers that keep them in a section of their
// own. The project's class belongs to a module above the DWG writers; that module provides this
// service under its name in the runtime's service dictionary when it loads and withdraws it when
// it unloads.
#ifndef KV_DB_VBA_PROJECT_ACCESS_H
#define KV_DB_VBA_PROJECT_ACCESS_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbDatabase;
class KvDbObject;

class KvDbVbaProjectAccess : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbVbaProjectAccess)
 public:
  // A copy of the bytes of project, an object of the built-in VBA project class (type 81).
  virtual void projectData(const KvDbObject* project, KvArray<uint8_t>& data) const = 0;
};

inline constexpr const KvChar* kvdbVbaProjectAccessService = u"kvdbVbaProjectAccess";

// The provided service, or null when no module provides one.
KvSmartPtr<KvDbVbaProjectAccess> kvdbVbaProjectAccess();
// Both need the runtime's service dictionary (eNotInitializedYet).
void kvdbProvideVbaProjectAccess(KvDbVbaProjectAccess* access);
void kvdbWithdrawVbaProjectAccess();

// The id of the project kept under "VBAProject" in the dictionary "ACAD_VBA" of the named
// objects: the one project whose bytes a DWG file of 2004 or later carries in its section. Null
// when there is none (or it is erased); eNotThatKindOfClass when "ACAD_VBA" is not a dictionary.
KvDbObjectId kvdbVbaProjectId(KvDbDatabase* database);

// The bytes of the project kept under "VBAProject" in the dictionary "ACAD_VBA" of the named
// objects; empty when there is none. eNotThatKindOfClass when "ACAD_VBA" is not a dictionary or
// its entry not a VBA project; eNotInitializedYet when a project exists but no module provides
// the access to it.
KvArray<uint8_t> kvdbVbaProjectBytes(KvDbDatabase* database);

#endif  // KV_DB_VBA_PROJECT_ACCESS_H
