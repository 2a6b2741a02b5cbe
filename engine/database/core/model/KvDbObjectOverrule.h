// The overrule of an object's open, close, erase and copy steps. A host derives one, registers
// it on an object class for kind 1 (kvrxAddOverrule) and switches overruling on; the object's
// steps then hand their calls to it. Each operation's default runs the object's own step, so a
// derived overrule replaces only what it changes and can pass a call on by calling the base.
// The database object itself is never overruled: its opening and closing hold the drawing up.
#ifndef KV_DB_OBJECT_OVERRULE_H
#define KV_DB_OBJECT_OVERRULE_H

#include <cstdint>

#include "KvDbObject.h"
#include "KvGiOverrule.h"
#include "KvResult.h"
#include "KvRuntimeInterfaces.h"

class KvDbIdMapping;

namespace KvDbOverruleKind {
inline constexpr int32_t kObject = 1;
inline constexpr int32_t kProperties = 2;
}  // namespace KvDbOverruleKind

class KvDbObjectOverrule : public KvRxOverrule {
  KV_RX_DECLARE_MEMBERS(KvDbObjectOverrule)
 public:
  virtual KvResult open(KvDbObject* object, KvDb::OpenMode mode);
  virtual void close(KvDbObject* object);
  virtual KvResult erase(KvDbObject* object, bool erasing);
  virtual KvSmartPtr<KvDbObject> deepCopy(KvDbObject* object, KvDbObject* owner, KvDbIdMapping& map,
                                          bool primary);
  virtual KvSmartPtr<KvDbObject> copyForOtherDatabase(KvDbObject* object, KvDbObject* owner,
                                                      KvDbIdMapping& map, bool primary);
};

// Answers KvDbObject::queryProperty for the objects of the class it is registered on (kind 2);
// the default gives the object's own answer.
class KvDbPropertiesOverrule : public KvRxOverrule {
  KV_RX_DECLARE_MEMBERS(KvDbPropertiesOverrule)
 public:
  virtual KvResult query(const KvDbObject* object, const KvString& name, KvRxValue& value);
};

// The object overrule that takes the steps of the object named by id; null while overruling is
// off, when none applies, and for the database object (the id its database has for itself).
// Every open and close asks, so the common answer (overruling off) is given at the call.
KvDbObjectOverrule* kvdbFindObjectOverrule(const KvDbObject* object, KvDbObjectId id);
inline KvDbObjectOverrule* kvdbObjectOverrule(const KvDbObject* object, KvDbObjectId id) {
  return kvrxIsOverruling() ? kvdbFindObjectOverrule(object, id) : nullptr;
}

#endif  // KV_DB_OBJECT_OVERRULE_H
