#include "KvRxJoinedClass.h"

KvRxObject* kvrxJoinedFaceFor(const KvRxObject* face, const KvRxClass* faceClass,
                              const KvRxClass* requested) {
  const KvRxClass* root = KvRxObject::staticClass();
  // Class chains are short and acyclic; the bound only guards a damaged dictionary.
  int32_t steps = 0;
  for (const KvRxClass* c = faceClass; c && c != root && steps < 64; c = c->parentClass(), ++steps)
    if (c == requested) {
      face->addReference();
      return const_cast<KvRxObject*>(face);
    }
  return nullptr;
}
