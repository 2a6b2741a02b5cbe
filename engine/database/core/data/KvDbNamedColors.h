// Colour-book colours of entities. A named colour is stored once as a colour object (DXF
// "DBCOLOR", class "AcDbColor") in the "ACAD_COLOR" dictionary of the named-objects dictionary,
// keyed "<book or UNNAMED>$<colour name>"; entities refer to it by id. The colour-object class
// lives in a later library, so the entity base reaches it through the registered class and the
// interface below.
#ifndef KV_DB_NAMED_COLORS_H
#define KV_DB_NAMED_COLORS_H

#include "KvCmColor.h"
#include "KvDbObject.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbEntity;

// Implemented by the colour-object class.
class KvDbColorHolder {
 public:
  // The held colour with its names; the object must be open for read.
  virtual KvCmColor heldColor() const = 0;
  // The object must be open for write.
  virtual void assignHeldColor(const KvCmColor& color) = 0;

 protected:
  ~KvDbColorHolder() = default;
};

inline constexpr const KvChar* kvdbColorClassName = u"AcDbColor";

// The registered colour-object class, null while it is not registered.
KvRxClass* kvdbColorClass();
// The colour interface of the object, null for objects of other classes.
KvDbColorHolder* kvdbCastToColorObject(KvDbObject* object);
// A new colour object; eNotInitializedYet while its class is not registered.
KvDbObjectPtr kvdbCreateColorObject();
// The colour of the colour object of the id. The id must open (the open error otherwise); an
// object of another class raises the not-that-kind-of-class error.
KvCmColor kvdbColorOfObject(KvDbObjectId id);

// The colour object stored under the key in "ACAD_COLOR" (the dictionary is created when
// missing). A missing key whose colour is a true colour gets a new colour object holding the
// colour with the names split from the key; otherwise the null id.
KvDbObjectId kvdbFindOrCreateColorObject(KvDbDatabase* database, const KvString& key,
                                         const KvCmColor& color);
// Gives the entity (open for write) the colour object of the key as its colour id when that
// object's colour equals the entity's packed colour, else clears the id. A key without "$", or
// an entity without a database, leaves the id unchanged.
void kvdbColorIdForName(KvDbEntity* entity, const KvString& key);

#endif  // KV_DB_NAMED_COLORS_H
