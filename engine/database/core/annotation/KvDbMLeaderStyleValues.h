// What the header variables need of the current multileader style. The style class lives in the
// entities library; the core reaches it through this interface, which the style implements.
#ifndef KV_DB_MLEADER_STYLE_VALUES_H
#define KV_DB_MLEADER_STYLE_VALUES_H

#include "KvDbObjectId.h"

class KvDbObject;

class KvDbMLeaderStyleValues {
 public:
  // Both need the style open for read.
  virtual bool isAnnotative() const = 0;
  virtual double fetchScale() const = 0;

 protected:
  ~KvDbMLeaderStyleValues() = default;
};

// The style behind an open object: null when the object is no multileader style (an object of
// the class registered as "AcDbMLeaderStyle" that implements the interface).
const KvDbMLeaderStyleValues* kvdbMLeaderStyleValuesOf(const KvDbObject* object);

// The current multileader style open for read, held in held; null when the id is null, does not
// open or names another class.
const KvDbMLeaderStyleValues* kvdbOpenMLeaderStyleValues(KvDbObjectId id,
                                                         KvSmartPtr<KvDbObject>& held);

#endif  // KV_DB_MLEADER_STYLE_VALUES_H
