// What the object base needs of the field classes, which live in the entities library above the
// core: the core reaches a field only as a database object and the database's field list through
// this interface, created by its registered class name.
#ifndef KV_DB_OBJECT_FIELDS_H
#define KV_DB_OBJECT_FIELDS_H

#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbDatabase;

// The key of an object's field dictionary in its extension dictionary, and of the field list in
// the root dictionary with the name of the list's class.
inline constexpr KvChar kvdbFieldDictionaryKey[] = u"ACAD_FIELD";
inline constexpr KvChar kvdbFieldListKey[] = u"ACAD_FIELDLIST";
inline constexpr KvChar kvdbFieldListClassName[] = u"AcDbFieldList";

// Implemented by the field list: the ids of a database's fields, each once, in the order added.
// Removal is KvDbObject::removeField, which the list overrides.
class KvDbFieldIdList {
 public:
  // Needs write access when the id is new; an id listed already changes nothing.
  virtual void addField(KvDbObjectId fieldId) = 0;

 protected:
  ~KvDbFieldIdList() = default;
};

// Lists the field in the database's field list, which is made under "ACAD_FIELDLIST" of the root
// dictionary the first time. Nothing happens for a null id, or while no class of the list's name
// is registered (a drawing can only be given a list by the program that has the class).
void kvdbAddToFieldList(KvDbDatabase* database, KvDbObjectId fieldId);
// Takes the field out of the database's field list when there is one.
void kvdbRemoveFromFieldList(KvDbDatabase* database, KvDbObjectId fieldId);

#endif  // KV_DB_OBJECT_FIELDS_H
