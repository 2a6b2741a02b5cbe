#ifndef KV_GS_CLASS_CREATION_H
#define KV_GS_CLASS_CREATION_H

#include "KvError.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

// A new instance of T made through T's registered class, so that a constructor installed on the
// class is honoured. Raises eNotInitializedYet while the class is not registered and
// NotThatKindOfClass when the class hands out nothing or an object that is not a T.
template <class T>
KvSmartPtr<T> kvgsCreateThroughClass() {
  const KvRxClass* c = T::staticClass();
  if (!c) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = c->newInstance();
  if (!made) kvrxThrowNotThatKindOfClass(nullptr, c);
  return T::cast(made.get());
}

#endif  // KV_GS_CLASS_CREATION_H
