// The multiline style as the core sees it. Its class lives in the entities module and is made
// through its built-in class number; the core fills the standard style through this interface.
#ifndef KV_DB_STANDARD_MLINE_STYLE_H
#define KV_DB_STANDARD_MLINE_STYLE_H

#include <cstdint>

#include "KvDbBuiltinClassTable.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbStandardMlineStyleSource {
 public:
  virtual ~KvDbStandardMlineStyleSource() = default;
  // Turns a new style, not yet in a database, into the standard one: named "Standard", with two
  // elements at offsets 0.5 and -0.5, both of colour ByLayer and the given linetype.
  virtual void makeStandardStyle(KvDbObjectId linetype) = 0;
  // The style's own name (not the dictionary key), as CMLSTYLE shows it.
  virtual KvString styleName() const = 0;
};

// A new standard multiline style (see makeStandardStyle), not yet in a database; null while the
// multiline style class is not registered.
KvDbObjectPtr kvdbCreateStandardMlineStyle(KvDbObjectId linetype);

class KvDbDictionary;

// Whether the object is a multiline style; false for null or while the class is not registered.
bool kvdbIsMlineStyle(const KvDbObject* object);

// The id of the multiline style under "Standard" in the dictionary (open for read or write).
// When the key is missing or holds something else, the dictionary is made writable and a new
// standard style with the database's ByLayer linetype replaces the entry. Null id when no style
// can be made (the class is not registered).
KvDbObjectId kvdbEnsureStandardMlineStyle(KvDbDictionary* dictionary);

#endif  // KV_DB_STANDARD_MLINE_STYLE_H
